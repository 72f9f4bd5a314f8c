#include "base/Double.h"

#include <algorithm>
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

bool IsAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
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
        return Double::RoundScaled(BigInteger::Multiply(m, BigInteger::Pow(BigInteger(10), e)), 0, false);
    }
    const BigInteger d = BigInteger::Pow(BigInteger(10), -e);
    const int64_t s = std::max<int64_t>(0, d.GetBitLength() - m.GetBitLength() + 56);
    BigInteger r;
    const BigInteger q = BigInteger::DivRem(BigInteger::ShiftLeft(m, s), d, r);
    return Double::RoundScaled(q, static_cast<int>(-s), !r.IsZero());
}

}  // namespace DoubleParseDetail

using namespace DoubleParseDetail;

double Double::DigitsToDouble(std::string_view digits, int exponent) {
    return DecimalToDouble(digits, exponent);
}

double Double::RoundScaled(const BigInteger& value, int binaryExponent, bool sticky) {
    const int64_t d = value.GetBitLength();
    const int64_t b = binaryExponent;
    if (d + b > 1024) {
        return std::numeric_limits<double>::infinity();
    }
    const int64_t g = d + b >= -1021 ? d - 53 : -1074 - b;
    uint64_t q;
    if (g <= 0) {
        q = BigInteger::ShiftLeft(value, -g).ToUInt64();
    } else {
        if (g > d + 1) {
            return 0.0;
        }
        const BigInteger shifted = BigInteger::ShiftRight(value, g);
        const BigInteger rem = BigInteger::Subtract(value, BigInteger::ShiftLeft(shifted, g));
        const BigInteger half = BigInteger::ShiftLeft(BigInteger(1), g - 1);
        q = shifted.ToUInt64();
        const int c = BigInteger::Compare(rem, half);
        if (c > 0 || (c == 0 && (sticky || (q & 1u) != 0))) {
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

    DecimalDigitBuffer digits;
    int64_t exponent = 0;
    bool sawDigit = false;
    for (; i < length && IsAsciiDigit(trimmed[i]); ++i) {
        digits.Push(static_cast<unsigned>(trimmed[i] - u'0'));
        sawDigit = true;
    }
    if (i < length && trimmed[i] == u'.') {
        ++i;
        for (; i < length && IsAsciiDigit(trimmed[i]); ++i) {
            digits.Push(static_cast<unsigned>(trimmed[i] - u'0'));
            --exponent;
            sawDigit = true;
        }
    }
    if (!sawDigit) {
        return false;
    }
    // Digits cut off by the buffer move the decimal point instead.
    exponent += digits.Seal();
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
        int64_t written = 0;
        for (; i < length && IsAsciiDigit(trimmed[i]); ++i) {
            if (written < ExponentSaturation) {
                written = written * 10 + (trimmed[i] - u'0');
            }
        }
        exponent += negativeExponent ? -written : written;
    }
    if (i != length) {
        return false;
    }
    exponent = std::clamp(exponent, -ExponentClamp, ExponentClamp);
    double value = DecimalToDouble(digits.Digits(), exponent);
    if (negative) {
        value = -value;
    }
    *result = value;
    return true;
}

}  // namespace Veltrane::DotNet
