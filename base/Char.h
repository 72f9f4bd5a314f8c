#pragma once

#include <cstdint>

namespace Veltrane::Char {

// The program's one white-space test for UTF-16 units: U+0009-U+000D, U+0020,
// U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
constexpr bool IsWhiteSpace(std::uint16_t unit) noexcept {
    if (unit < 0x80) return unit == 0x20 || (unit >= 0x09 && unit <= 0x0D);
    if (unit < 0x1680) return unit == 0x85 || unit == 0xA0;
    return unit == 0x1680 || (unit >= 0x2000 && unit <= 0x200A) || unit == 0x2028 || unit == 0x2029 || unit == 0x202F ||
           unit == 0x205F || unit == 0x3000;
}

}  // namespace Veltrane::Char

namespace Veltrane {

// Unicode General_Category. The numbering is part of the interface: callers
// test categories as bit masks over these values.
enum class UnicodeCategory : std::uint8_t {
    Lu = 0,
    Ll = 1,
    Lt = 2,
    Lm = 3,
    Lo = 4,
    Mn = 5,
    Mc = 6,
    Me = 7,
    Nd = 8,
    Nl = 9,
    No = 10,
    Zs = 11,
    Zl = 12,
    Zp = 13,
    Cc = 14,
    Cf = 15,
    Cs = 16,
    Co = 17,
    Pc = 18,
    Pd = 19,
    Ps = 20,
    Pe = 21,
    Pi = 22,
    Pf = 23,
    Po = 24,
    Sm = 25,
    Sc = 26,
    Sk = 27,
    So = 28,
    Cn = 29,
};

}  // namespace Veltrane

// Culture-independent classification and case mapping of single UTF-16 code
// units (Unicode 16.0 data, base/tables/CharTables.cpp). Surrogate units are
// never paired up, and case mapping is simple mapping: one unit in, one out.
namespace Veltrane::Char {

UnicodeCategory GetUnicodeCategory(char16_t c);

char16_t ToLowerInvariantNonAscii(char16_t c);
char16_t ToUpperInvariantNonAscii(char16_t c);

// ASCII is answered here so that tight loops skip the call.
inline char16_t ToLowerInvariant(char16_t c) {
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    return ToLowerInvariantNonAscii(c);
}

inline char16_t ToUpperInvariant(char16_t c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    return ToUpperInvariantNonAscii(c);
}

// Decimal digits (General_Category Nd) of any script.
bool IsDigit(char16_t c);

// Letters (Lu, Ll, Lt, Lm, Lo) and decimal digits (Nd).
bool IsLetterOrDigit(char16_t c);

}  // namespace Veltrane::Char
