// The text of ActionScript 3 numbers: ECMAScript's Number-to-String layout
// over the shortest round-trip digits, with this player's fixed points (the
// cut of long mantissas in the positive exponent form, 2^1022 and 2^1023).
//
// Fast path: the shortest digits of the base library's formatter are the
// digits the exact search finds whenever they are 15 or fewer, and whenever
// no two candidates of the same length can be equally near (an exact tie
// needs a double whose whole decimal expansion has at most 18 digits). The
// tie cases and subnormals take the exact search.
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "avm2/values/Avm2Value.h"
#include "base/NumberFormat.h"

namespace Veltrane::Avm2 {

namespace {

constexpr std::int32_t kTableLow = -1024;
constexpr std::int32_t kTableHigh = 32767;

struct SmallIntegerTable {
    std::array<std::u16string, kTableHigh - kTableLow + 1> texts;
    SmallIntegerTable() {
        char buffer[16];
        for (std::int32_t value = kTableLow; value <= kTableHigh; ++value) {
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
            texts[static_cast<std::size_t>(value - kTableLow)].assign(buffer, end);
        }
    }
};

// Filled whole at first use: a one-time initialisation is the simplest fill
// that several script threads can race on safely.
const SmallIntegerTable& IntegerTexts() {
    static const SmallIntegerTable table;
    return table;
}

std::u16string Widen(const char* text, int length) { return std::u16string(text, text + length); }

// Could two candidates of `count` digits lie equally near x? Only when x's
// whole decimal expansion has count + 1 significant digits, the last a 5;
// then `exact` receives those digits.
bool ExactTie(std::uint64_t bits, int count, unsigned __int128& exact) noexcept {
    std::uint64_t m = (bits & 0xFFFFFFFFFFFFFull) | (std::uint64_t{1} << 52);
    int e = static_cast<int>((bits >> 52) & 0x7FF) - 1075;
    const int zeros = std::countr_zero(m);
    m >>= zeros;
    e += zeros;
    int digits = 0;
    if (e >= 0) {
        // x = (2N + 1) x 5^s x 2^(s - 1): m holds 5^(e + 1), which a 53-bit
        // m can only for e up to 21.
        if (e > 21 || m % 5 != 0) return false;
        exact = static_cast<unsigned __int128>(m) << e;
        while (exact % 10 == 0) exact /= 10;
        if (exact % 10 != 5) return false;
        for (unsigned __int128 rest = exact; rest != 0; rest /= 10) ++digits;
        return digits == count + 1;
    }
    // x = m x 5^n / 10^n: the digits of m x 5^n, which end in 5.
    constexpr std::uint64_t kLimit = 1000000000000000000ull;
    std::uint64_t product = m;
    for (int i = 0; i < -e; ++i) {
        product *= 5;
        if (product >= kLimit) return false;
    }
    for (std::uint64_t power = 1; power <= product && digits < 19; power *= 10) ++digits;
    exact = product;
    return digits == count + 1;
}

// Significant digits (no trailing zeros) and the exponent of the first one.
struct Digits {
    char digits[24];
    int count = 0;
    int exponent = 0;
};

// Of two equally near candidates the exact search keeps the larger: the
// exact digits rounded half up to one digit fewer.
void RoundTieUp(unsigned __int128 exact, Digits& out) {
    std::uint64_t low = static_cast<std::uint64_t>(exact / 10);
    std::uint64_t shown = 0;
    for (int i = 0; i < out.count; ++i) shown = shown * 10 + static_cast<std::uint64_t>(out.digits[i] - '0');
    // The shown digits lost their trailing zeros; put them back to compare.
    std::uint64_t scaledLow = low;
    int lowDigits = 0;
    for (std::uint64_t rest = low; rest != 0; rest /= 10) ++lowDigits;
    for (int i = out.count; i < lowDigits; ++i) shown *= 10;
    if (shown != scaledLow) return;  // already the larger one
    std::uint64_t up = low + 1;
    int upDigits = 0;
    for (std::uint64_t rest = up; rest != 0; rest /= 10) ++upDigits;
    if (upDigits > lowDigits) ++out.exponent;
    char text[24];
    const int length = static_cast<int>(std::to_chars(text, text + sizeof text, up).ptr - text);
    out.count = length;
    std::memcpy(out.digits, text, static_cast<std::size_t>(length));
    while (out.count > 1 && out.digits[out.count - 1] == '0') --out.count;
}

bool FastDigits(double magnitude, Digits& out) {
    char buffer[48];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    if (result.ec != std::errc()) return false;
    const char* p = buffer;
    const char* end = result.ptr;
    out.count = 0;
    for (; p != end && *p != 'e'; ++p)
        if (*p != '.' && out.count < static_cast<int>(sizeof out.digits)) out.digits[out.count++] = *p;
    if (p == end) return false;
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
    out.exponent = exponent;
    while (out.count > 1 && out.digits[out.count - 1] == '0') --out.count;
    return true;
}

void SlowDigits(double magnitude, Digits& out) {
    std::u16string mantissa;
    std::int32_t exponent = 0;
    Avm2Value::SplitExponent(Avm2Value::ShortestDigits(magnitude), mantissa, exponent);
    out.count = 0;
    for (char16_t unit : mantissa)
        if (unit >= u'0' && unit <= u'9' && out.count < static_cast<int>(sizeof out.digits))
            out.digits[out.count++] = static_cast<char>(unit);
    out.exponent = exponent;
}

int WriteInteger(std::int64_t value, char* buffer) {
    return static_cast<int>(std::to_chars(buffer, buffer + 24, value).ptr - buffer);
}

}  // namespace

std::u16string Avm2Value::IntToString(std::int32_t value) {
    if (value >= kTableLow && value <= kTableHigh)
        return IntegerTexts().texts[static_cast<std::size_t>(value - kTableLow)];
    char buffer[16];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return Widen(buffer, static_cast<int>(end - buffer));
}

int Avm2Value::NumberToChars(double x, char* buffer) {
    if (x >= kTableLow && x <= kTableHigh && x == std::trunc(x))
        return WriteInteger(static_cast<std::int64_t>(x), buffer);
    if (std::isnan(x)) {
        std::memcpy(buffer, "NaN", 3);
        return 3;
    }
    if (std::isinf(x)) {
        if (x > 0) {
            std::memcpy(buffer, "Infinity", 8);
            return 8;
        }
        std::memcpy(buffer, "-Infinity", 9);
        return 9;
    }
    if (x == 0) {
        buffer[0] = '0';
        return 1;
    }
    const bool negative = x < 0;
    const double magnitude = std::fabs(x);
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(magnitude);
    int length = 0;
    if (negative) buffer[length++] = '-';
    if (bits == 0x7FE0000000000000ull || bits == 0x7FD0000000000000ull) {
        std::memcpy(buffer + length, "1e+308", 6);
        return length + 6;
    }
    if (magnitude <= 9007199254740992.0 && magnitude == std::trunc(magnitude))
        return length + WriteInteger(static_cast<std::int64_t>(magnitude), buffer + length);

    Digits digits;
    const bool normal = ((bits >> 52) & 0x7FF) != 0;
    unsigned __int128 exact = 0;
    if (!normal || !FastDigits(magnitude, digits))
        SlowDigits(magnitude, digits);
    else if (digits.count > 15 && ExactTie(bits, digits.count, exact))
        RoundTieUp(exact, digits);

    if (magnitude >= 1e-6 && magnitude < 1e21) {
        const int before = digits.exponent + 1;
        if (before <= 0) {
            buffer[length++] = '0';
            buffer[length++] = '.';
            for (int i = 0; i < -before; ++i) buffer[length++] = '0';
            std::memcpy(buffer + length, digits.digits, static_cast<std::size_t>(digits.count));
            return length + digits.count;
        }
        if (before >= digits.count) {
            std::memcpy(buffer + length, digits.digits, static_cast<std::size_t>(digits.count));
            length += digits.count;
            for (int i = digits.count; i < before; ++i) buffer[length++] = '0';
            return length;
        }
        std::memcpy(buffer + length, digits.digits, static_cast<std::size_t>(before));
        length += before;
        buffer[length++] = '.';
        std::memcpy(buffer + length, digits.digits + before, static_cast<std::size_t>(digits.count - before));
        return length + digits.count - before;
    }
    // Exponent form; a positive exponent keeps at most 15 significant digits
    // (the mantissa text is cut at 16 units, "d." and 14 more).
    int count = digits.count;
    if (digits.exponent > 0 && count > 15) count = 15;
    buffer[length++] = digits.digits[0];
    if (count > 1) {
        buffer[length++] = '.';
        std::memcpy(buffer + length, digits.digits + 1, static_cast<std::size_t>(count - 1));
        length += count - 1;
    }
    buffer[length++] = 'e';
    buffer[length++] = digits.exponent >= 0 ? '+' : '-';
    return length + WriteInteger(digits.exponent >= 0 ? digits.exponent : -digits.exponent, buffer + length);
}

std::u16string Avm2Value::NumberToString(double x) {
    if (x >= kTableLow && x <= kTableHigh && x == std::trunc(x)) return IntToString(static_cast<std::int32_t>(x));
    char buffer[kNumberTextCapacity];
    const int length = NumberToChars(x, buffer);
    return Widen(buffer, length);
}

namespace {
std::size_t FindMarker(const std::u16string& text) {
    const std::size_t marker = text.find(u'e');
    return marker != std::u16string::npos ? marker : text.find(u'E');
}
}  // namespace

std::u16string Avm2Value::ToFixedLayout(const std::u16string& text) {
    const std::size_t marker = FindMarker(text);
    if (marker == std::u16string::npos) return text;
    std::int32_t exponent = 0;
    if (!ParseExponent(text.substr(marker + 1), exponent)) return text;
    std::u16string digits = text.substr(0, marker);
    std::int64_t before = static_cast<std::int64_t>(digits.size());
    const std::size_t point = digits.find(u'.');
    if (point != std::u16string::npos) {
        before = static_cast<std::int64_t>(point);
        digits.erase(point, 1);
    }
    const std::int64_t d = before + exponent;
    const auto count = static_cast<std::int64_t>(digits.size());
    // Exponents come from digit searches of doubles: a few hundred at most.
    if (d <= 0) return u"0." + std::u16string(static_cast<std::size_t>(-d), u'0') + digits;
    if (d >= count) return digits + std::u16string(static_cast<std::size_t>(d - count), u'0');
    return digits.substr(0, static_cast<std::size_t>(d)) + u"." + digits.substr(static_cast<std::size_t>(d));
}

void Avm2Value::SplitExponent(const std::u16string& text, std::u16string& mantissa, std::int32_t& exponent) {
    const std::size_t marker = FindMarker(text);
    if (marker != std::u16string::npos && ParseExponent(text.substr(marker + 1), exponent)) {
        mantissa = text.substr(0, marker);
        return;
    }
    std::u16string digits = text;
    std::size_t p = digits.size();
    const std::size_t point = digits.find(u'.');
    if (point != std::u16string::npos) {
        p = point;
        digits.erase(point, 1);
    }
    std::size_t i = 0;
    while (i < digits.size() && digits[i] == u'0') ++i;
    if (i == digits.size()) {
        mantissa = u"0";
        exponent = 0;
        return;
    }
    exponent = static_cast<std::int32_t>(static_cast<std::int64_t>(p) - 1 - static_cast<std::int64_t>(i));
    std::u16string rest = digits.substr(i);
    while (rest.size() > 1 && rest.back() == u'0') rest.pop_back();
    mantissa = rest.size() == 1 ? rest : rest.substr(0, 1) + u"." + rest.substr(1);
}

}  // namespace Veltrane::Avm2
