#include "base/Double.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "base/BigInteger.h"
#include "base/Char.h"

namespace Veltrane::DotNet {

namespace DoubleParseDetail {

constexpr double PowersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr uint64_t NegativeNaNBits = 0xFFF8000000000000ull;

// Exponent digits stop adding to the value past this; far beyond any digit
// count a text can have, so the sum with the digit shifts stays exact.
constexpr int64_t ExponentSaturation = int64_t{1} << 40;
// Any exponent past this gives zero or infinity for the at most
// MaxSignificantDigits + 1 digits that reach the conversion.
constexpr int64_t ExponentClamp = 200000;

double FromBits(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

bool ScaledBitAt(const BigInteger::Limbs& limbs, int64_t index) {
    const size_t limb = static_cast<size_t>(index / 32);
    return limb < limbs.size() && ((limbs[limb] >> (index % 32)) & 1u) != 0;
}

bool ScaledAnyBitBelow(const BigInteger::Limbs& limbs, int64_t index) {
    const size_t whole = static_cast<size_t>(index / 32);
    for (size_t i = 0; i < whole && i < limbs.size(); ++i) {
        if (limbs[i] != 0) {
            return true;
        }
    }
    const unsigned part = static_cast<unsigned>(index % 32);
    return part != 0 && whole < limbs.size() && (limbs[whole] & ((1u << part) - 1u)) != 0;
}

// Bits [start, start + count) of a magnitude, count <= 64.
uint64_t ScaledBits(const BigInteger::Limbs& limbs, int64_t start, int count) {
    if (count <= 0) {
        return 0;
    }
    const size_t w = static_cast<size_t>(start / 32);
    const unsigned shift = static_cast<unsigned>(start % 32);
    auto limbAt = [&limbs](size_t i) -> uint64_t { return i < limbs.size() ? limbs[i] : 0u; };
    const uint64_t low = limbAt(w) | (limbAt(w + 1) << 32);
    uint64_t out = low >> shift;
    if (shift != 0) {
        out |= limbAt(w + 2) << (64 - shift);
    }
    return count >= 64 ? out : out & ((uint64_t{1} << count) - 1u);
}

// 10^k as a BigInteger; powers that fit 64 bits skip the squaring products.
BigInteger BigPowerOfTen(int k) {
    if (k < 20) {
        uint64_t p = 1;
        for (int i = 0; i < k; ++i) {
            p *= 10;
        }
        return BigInteger(p);
    }
    return BigInteger::Pow(BigInteger(10), k);
}

// Hot in every loop here; large unity units otherwise keep it out of line.
[[gnu::always_inline]] inline bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The nearest double to mantissa x 10^exponent (mantissa below 10^19,
// |exponent| <= 27) through the x87 extended format, whose 64-bit significand
// holds the mantissa and the powers of ten up to 10^27 exactly, so the product
// or quotient is rounded once. Rounding that again to a double gives the
// nearest double unless the extended result lies within one of its units of a
// midpoint between two doubles: false then, for an exact method to decide.
bool ExtendedFastPath(uint64_t mantissa, int64_t exponent, double& value) {
    if constexpr (std::numeric_limits<long double>::digits != 64) {
        return false;
    } else {
        static constexpr long double Powers[28] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
                                                   1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
                                                   1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
        const long double m = static_cast<long double>(mantissa);
        const long double x = exponent >= 0 ? m * Powers[exponent] : m / Powers[-exponent];
        uint64_t significand;
        std::memcpy(&significand, &x, sizeof significand);
        // The 11 bits below a double's last bit: 0x400 is the midpoint.
        const uint64_t low = significand & 0x7FF;
        if (low - 0x3FF <= 2) {
            return false;
        }
        value = static_cast<double>(x);
        return true;
    }
}

// The nearest double to an unsigned decimal text the parser has checked
// (digits, an optional point, an optional exponent), from std::from_chars,
// which rounds exactly as the digit-buffer path does. False for texts it
// leaves to that path: results out of range (zero or infinity from non-zero
// digits, where the exponent rules above decide) and texts too long for the
// stack copy.
bool FromCharsExact(const char16_t* text, int32_t length, double& value) {
    // Well past the 17 digits and exponent any writer of doubles produces.
    constexpr int32_t MaxCopied = 128;
    if (length > MaxCopied) {
        return false;
    }
    char narrow[MaxCopied];
    for (int32_t k = 0; k < length; ++k) {
        narrow[k] = static_cast<char>(text[k]);
    }
    const std::from_chars_result r = std::from_chars(narrow, narrow + length, value);
    return r.ec == std::errc{} && r.ptr == narrow + length;
}

double DecimalToDouble(std::string_view digits, int64_t exponent) {
    while (!digits.empty() && digits.back() == '0') {
        digits.remove_suffix(1);
        ++exponent;
    }
    if (digits.empty()) {
        return 0.0;
    }
    // Direct callers may pass any number of digits: cut them the way the
    // parser does, so the cost stays bounded.
    std::string capped;
    if (digits.size() > static_cast<size_t>(Double::MaxSignificantDigits)) {
        const std::string_view tail = digits.substr(static_cast<size_t>(Double::MaxSignificantDigits));
        const bool sticky = tail.find_first_not_of('0') != std::string_view::npos;
        exponent += static_cast<int64_t>(tail.size());
        capped.assign(digits.substr(0, static_cast<size_t>(Double::MaxSignificantDigits)));
        if (sticky) {
            capped.push_back('1');
            --exponent;
        }
        digits = capped;
    }
    const int64_t n = static_cast<int64_t>(digits.size());
    if (n + exponent > 310) {
        return std::numeric_limits<double>::infinity();
    }
    if (n + exponent < -326) {
        return 0.0;
    }
    const int e = static_cast<int>(exponent);
    if (n < 16 && e >= -22 && e <= 22) {
        uint64_t m = 0;
        for (char c : digits) {
            m = m * 10 + static_cast<uint64_t>(c - '0');
        }
        const double v = static_cast<double>(m);
        return e >= 0 ? v * PowersOfTen[e] : v / PowersOfTen[-e];
    }
    const BigInteger m = BigInteger::Parse(digits.data(), digits.size());
    if (e >= 0) {
        return Double::RoundScaled(BigInteger::Multiply(m, BigPowerOfTen(e)), 0, false);
    }
    const BigInteger d = BigPowerOfTen(-e);
    const int64_t s = std::max<int64_t>(0, d.GetBitLength() - m.GetBitLength() + 56);
    BigInteger r;
    const BigInteger q = BigInteger::DivRem(BigInteger::ShiftLeft(m, s), d, r);
    return Double::RoundScaled(q, static_cast<int>(-s), !r.IsZero());
}

}  // namespace DoubleParseDetail

double Double::DigitsToDouble(std::string_view digits, int exponent) {
    using namespace DoubleParseDetail;
    return DecimalToDouble(digits, exponent);
}

double Double::RoundScaled(const BigInteger& value, int binaryExponent, bool sticky) {
    using namespace DoubleParseDetail;
    const int64_t d = value.GetBitLength();
    const int64_t b = binaryExponent;
    if (d + b > 1024) {
        return std::numeric_limits<double>::infinity();
    }
    const int64_t g = d + b >= -1021 ? d - 53 : -1074 - b;
    // Read straight from the limbs: q has at most 54 bits.
    const BigInteger::Limbs& limbs = value.Magnitude();
    uint64_t q;
    if (g <= 0) {
        q = ScaledBits(limbs, 0, static_cast<int>(d)) << -g;
    } else {
        if (g > d + 1) {
            return 0.0;
        }
        q = ScaledBits(limbs, g, static_cast<int>(std::max<int64_t>(d - g, 0)));
        // The dropped part against half of the last kept bit's weight.
        const bool halfBit = ScaledBitAt(limbs, g - 1);
        const bool belowHalf = ScaledAnyBitBelow(limbs, g - 1);
        if (halfBit && (belowHalf || sticky || (q & 1u) != 0)) {
            ++q;
        }
    }
    if (q == 0) {
        return 0.0;
    }
    int64_t e = g + b;
    constexpr uint64_t Hidden = uint64_t{1} << 52;
    if (q >= (Hidden << 1)) {
        q >>= 1;
        ++e;
    }
    if (q >= Hidden) {
        if (e > 971) {
            return std::numeric_limits<double>::infinity();
        }
        return FromBits((static_cast<uint64_t>(e + 1075) << 52) | (q - Hidden));
    }
    return FromBits(q);
}

bool Double::EqualsAsciiIgnoreCase(const char16_t* text, int32_t length, const char* ascii, int32_t asciiLength) {
    if (length != asciiLength) {
        return false;
    }
    for (int32_t i = 0; i < length; ++i) {
        char16_t a = text[i];
        char16_t b = static_cast<unsigned char>(ascii[i]);
        if (a >= u'a' && a <= u'z') {
            a = static_cast<char16_t>(a - 32);
        }
        if (b >= u'a' && b <= u'z') {
            b = static_cast<char16_t>(b - 32);
        }
        if (a != b) {
            return false;
        }
    }
    return true;
}

bool Double::TryParse(const char16_t* text, int32_t count, double* result) {
    using namespace DoubleParseDetail;
    *result = 0.0;
    int32_t begin = 0;
    int32_t end = count;
    while (begin < end && Char::IsWhiteSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && Char::IsWhiteSpace(text[end - 1])) {
        --end;
    }
    if (begin == end) {
        return false;
    }
    const char16_t* trimmed = text + begin;
    const int32_t length = end - begin;
    int32_t i = 0;
    bool negative = false;
    if (trimmed[0] == u'-' || trimmed[0] == u'+') {
        negative = trimmed[0] == u'-';
        ++i;
        if (i == length) {
            return false;
        }
    }
    if (!IsAsciiDigit(trimmed[i]) && trimmed[i] != u'.') {
        const bool signed_ = i == 1;
        if ((!signed_ && EqualsAsciiIgnoreCase(trimmed, length, "NaN", 3)) ||
            (signed_ && EqualsAsciiIgnoreCase(trimmed + 1, length - 1, "NaN", 3))) {
            *result = FromBits(NegativeNaNBits);
            return true;
        }
        if ((!signed_ && EqualsAsciiIgnoreCase(trimmed, length, "Infinity", 8)) ||
            (signed_ && EqualsAsciiIgnoreCase(trimmed + 1, length - 1, "Infinity", 8))) {
            *result = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
            return true;
        }
        return false;
    }

    // One pass checks the grammar and gathers the first significant digits
    // in an integer; texts past the exact fast path go to std::from_chars,
    // and only what it cannot take (out of range, very long) to the digit
    // buffer.
    uint64_t mantissa = 0;
    int32_t significant = 0;
    const int32_t integerStart = i;
    // Leading zeros skipped, up to 19 digits into the integer, the rest only
    // counted: a run of any length costs one compare per unit.
    auto scanRun = [&]() {
        const int32_t start = i;
        while (i < length && IsAsciiDigit(trimmed[i])) {
            ++i;
        }
        int32_t k = start;
        if (significant == 0) {
            while (k < i && trimmed[k] == u'0') {
                ++k;
            }
        }
        const int32_t take = std::min(i - k, 19 - significant);
        for (int32_t j = 0; j < take; ++j) {
            mantissa = mantissa * 10 + static_cast<unsigned>(trimmed[k + j] - u'0');
        }
        significant += i - k;
    };
    scanRun();
    const int32_t integerEnd = i;
    int32_t fractionStart = i;
    int32_t fractionEnd = i;
    if (i < length && trimmed[i] == u'.') {
        fractionStart = ++i;
        scanRun();
        fractionEnd = i;
    }
    if (integerEnd == integerStart && fractionEnd == fractionStart) {
        return false;
    }
    int64_t written = 0;
    if (i < length && (trimmed[i] == u'e' || trimmed[i] == u'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < length && (trimmed[i] == u'-' || trimmed[i] == u'+')) {
            negativeExponent = trimmed[i] == u'-';
            ++i;
        }
        if (i == length || !IsAsciiDigit(trimmed[i])) {
            return false;
        }
        for (; i < length && IsAsciiDigit(trimmed[i]); ++i) {
            if (written < ExponentSaturation) {
                written = written * 10 + (trimmed[i] - u'0');
            }
        }
        if (negativeExponent) {
            written = -written;
        }
    }
    if (i != length) {
        return false;
    }

    // Every fraction digit moves the point, stored or not.
    int64_t exponent = written - (fractionEnd - fractionStart);
    double value;
    if (significant < 16 && exponent >= -22 && exponent <= 22) {
        // Below 10^15 and an exact power of ten: one rounding, the same result
        // as with trailing zeros folded into the exponent first.
        const double m = static_cast<double>(mantissa);
        value = exponent >= 0 ? m * PowersOfTen[exponent] : m / PowersOfTen[-exponent];
    } else if (significant <= 19 && exponent >= -27 && exponent <= 27 && ExtendedFastPath(mantissa, exponent, value)) {
        // Up to 19 digits: one rounding in the x87 format, checked clear of a
        // midpoint between doubles.
    } else if (!FromCharsExact(trimmed + integerStart, length - integerStart, value)) {
        DecimalDigitBuffer digits;
        digits.PushRun(trimmed + integerStart, trimmed + integerEnd);
        digits.PushRun(trimmed + fractionStart, trimmed + fractionEnd);
        // Digits cut off by the buffer move the decimal point instead.
        exponent += digits.Seal();
        exponent = std::clamp(exponent, -ExponentClamp, ExponentClamp);
        value = DecimalToDouble(digits.Digits(), exponent);
    }
    *result = negative ? -value : value;
    return true;
}

}  // namespace Veltrane::DotNet
