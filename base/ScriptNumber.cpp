#include "base/ScriptNumber.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/BigInteger.h"
#include "base/Double.h"

namespace Veltrane::DotNet {

namespace ScriptNumberDetail {

constexpr uint64_t ScriptNaNBits = 0xFFF8000000000000ull;
constexpr int64_t ExponentLimit = std::numeric_limits<int32_t>::max();

double ScriptNaN() {
    double d;
    std::memcpy(&d, &ScriptNaNBits, sizeof d);
    return d;
}

[[gnu::always_inline]] inline bool IsScriptDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

[[gnu::always_inline]] inline bool IsScriptSpace(char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 ||
           c == 0x205F || c == 0x3000;
}

[[gnu::always_inline]] inline bool IsAvm1Space(char16_t c) { return (c >= 0x09 && c <= 0x0D) || c == 0x20; }

// Reads a run of exponent digits. The engines keep the value in 32 bits; it
// saturates there instead of overflowing (every such exponent already means
// zero or infinity).
int64_t ReadSaturatedExponent(const char16_t* text, int32_t length, int32_t& i) {
    int64_t value = 0;
    for (; i < length && IsScriptDigit(text[i]); ++i) {
        value = std::min<int64_t>(value * 10 + (text[i] - u'0'), ExponentLimit);
    }
    return value;
}

// 10^(2^i) for each bit of a 64-bit count, each the rounded square of the
// one before (infinite from 10^512 on).
const std::array<double, 64>& SquaredTens() {
    static const std::array<double, 64> table = [] {
        std::array<double, 64> t{};
        double f = 10.0;
        for (double& entry : t) {
            entry = f;
            f = f * f;
        }
        return t;
    }();
    return table;
}

// 10^n for n >= 0 in the order of operations of the ActionScript 3 engine.
double BuiltPowerOfTen(int64_t n) {
    double p = (n & 1) != 0 ? 10.0 : 1.0;
    double s = 10.0;
    for (;;) {
        s = s * s;
        if ((n & 2) != 0) {
            p = p * s;
        }
        if (n <= 3) {
            break;
        }
        n >>= 1;
    }
    return p;
}

double ScaleByBuiltPower(double m, int64_t l) {
    if (l > 0) {
        return m * BuiltPowerOfTen(l);
    }
    if (l < 0) {
        if (l <= -308) {
            m = m / BuiltPowerOfTen(-307 - l);
            l = -307;
        }
        m = m / BuiltPowerOfTen(-l);
    }
    return m;
}

}  // namespace ScriptNumberDetail

int32_t SkipScriptSpace(const char16_t* text, int32_t end, int32_t start) {
    using namespace ScriptNumberDetail;
    if (start >= end) {
        return start;
    }
    while (start < end && IsScriptSpace(text[start])) {
        ++start;
    }
    return start;
}

double ParseAvm1Decimal(const char16_t* text, int32_t length, bool strict) {
    using namespace ScriptNumberDetail;
    int32_t i = 0;
    while (i < length && IsAvm1Space(text[i])) {
        ++i;
    }
    if (i == length) {
        return ScriptNaN();
    }
    bool negative = false;
    if (text[i] == u'+' || text[i] == u'-') {
        negative = text[i] == u'-';
        ++i;
        if (i == length) {
            return ScriptNaN();
        }
    }
    if (!IsScriptDigit(text[i]) && text[i] != u'.') {
        return ScriptNaN();
    }
    const int32_t mantissaStart = i;
    int64_t integerDigits = 0;
    for (; i < length && IsScriptDigit(text[i]); ++i) {
        ++integerDigits;
    }
    if (i < length && text[i] == u'.') {
        ++i;
        while (i < length && IsScriptDigit(text[i])) {
            ++i;
        }
    }
    // Decimal weight of the first mantissa digit.
    int64_t k = integerDigits - 1;
    if (i < length && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < length && (text[i] == u'+' || text[i] == u'-')) {
            negativeExponent = text[i] == u'-';
            ++i;
        }
        const int64_t x = ReadSaturatedExponent(text, length, i);
        k += negativeExponent ? -x : x;
    }
    if (strict && i < length) {
        return ScriptNaN();
    }

    const std::array<double, 64>& factors = SquaredTens();
    double sum = 0.0;
    for (int32_t j = mantissaStart; j < length; ++j) {
        const char16_t c = text[j];
        if (c == u'.') {
            continue;
        }
        if (!IsScriptDigit(c)) {
            break;
        }
        double term = static_cast<double>(c - u'0');
        if (k > 0) {
            uint64_t bits = static_cast<uint64_t>(k);
            for (int b = 0; bits != 0; ++b, bits >>= 1) {
                if ((bits & 1u) != 0) {
                    term = term * factors[static_cast<size_t>(b)];
                }
            }
        } else if (k < 0) {
            uint64_t bits = static_cast<uint64_t>(-k);
            for (int b = 0; bits != 0; ++b, bits >>= 1) {
                if ((bits & 1u) != 0) {
                    term = term / factors[static_cast<size_t>(b)];
                }
            }
        }
        sum = sum + term;
        --k;
    }
    return negative ? -sum : sum;
}

bool ParseAvm2Decimal(const char16_t* text, int32_t length, int swfVersion, bool strict, double* result) {
    using namespace ScriptNumberDetail;
    *result = ScriptNaN();
    int32_t i = SkipScriptSpace(text, length, 0);
    if (i == length) {
        *result = 0.0;
        return strict;
    }
    const bool negative = text[i] == u'-';
    if (text[i] == u'+' || text[i] == u'-') {
        ++i;
    }
    const int32_t mantissaStart = i;
    int64_t mantissaDigits = 0;
    for (; i < length && IsScriptDigit(text[i]); ++i) {
        ++mantissaDigits;
    }
    if (i < length && text[i] == u'.') {
        ++i;
        for (; i < length && IsScriptDigit(text[i]); ++i) {
            ++mantissaDigits;
        }
    }
    int64_t x = 0;
    if (i < length && (text[i] == u'e' || text[i] == u'E')) {
        if (i + 1 < length && text[i + 1] == u'-' && i + 2 == length) {
            return false;
        }
        ++i;
        bool negativeExponent = false;
        if (i < length && (text[i] == u'+' || text[i] == u'-')) {
            negativeExponent = text[i] == u'-';
            ++i;
        }
        x = ReadSaturatedExponent(text, length, i);
        if (negativeExponent) {
            x = -x;
        }
    }
    const int32_t afterNumber = i;
    const int32_t t = SkipScriptSpace(text, length, afterNumber);

    if (mantissaDigits == 0) {
        static constexpr char16_t Word[] = u"Infinity";
        if (length - t >= 8 && std::equal(Word, Word + 8, text + t) &&
            (t + 8 == length || IsScriptSpace(text[t + 8]))) {
            *result = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
            return true;
        }
        return false;
    }
    if (strict && t < length && text[t] != 0) {
        return false;
    }

    const int32_t walkEnd = swfVersion < 11 ? length : afterNumber;
    int64_t fractionCount = -1;
    double value;
    if (mantissaDigits <= 15) {
        double m = 0.0;
        for (int32_t j = mantissaStart; j < walkEnd; ++j) {
            const char16_t c = text[j];
            if (c == u'.') {
                fractionCount = 0;
            } else if (IsScriptDigit(c)) {
                m = m * 10.0 + static_cast<double>(c - u'0');
                if (fractionCount >= 0) {
                    ++fractionCount;
                }
            } else {
                break;
            }
        }
        const int64_t l = x - std::max<int64_t>(fractionCount, 0);
        value = m == 0.0 ? m : ScaleByBuiltPower(m, l);
    } else {
        // Exact accumulation; digits past the ones that can affect rounding
        // only shift the exponent and leave a sticky mark (linear in length).
        DecimalDigitBuffer digits;
        for (int32_t j = mantissaStart; j < walkEnd; ++j) {
            const char16_t c = text[j];
            if (c == u'.') {
                fractionCount = 0;
            } else if (IsScriptDigit(c)) {
                digits.Push(static_cast<unsigned>(c - u'0'));
                if (fractionCount >= 0) {
                    ++fractionCount;
                }
            } else {
                break;
            }
        }
        const int64_t l = x - std::max<int64_t>(fractionCount, 0) + digits.Seal();
        BigInteger v =
            digits.Empty() ? BigInteger() : BigInteger::Parse(digits.Digits().data(), digits.Digits().size());
        if (l >= 309) {
            value = v.IsZero() ? 0.0 : std::numeric_limits<double>::infinity();
        } else {
            if (l > 0 && !v.IsZero()) {
                v = BigInteger::Multiply(v, BigInteger::Pow(BigInteger(10), static_cast<int>(l)));
            }
            value = v.ToDouble();
            if (l < 0) {
                if (std::isinf(value)) {
                    // The mantissa alone is past the double range but the
                    // exponent brings it back: round the exact quotient.
                    value = Double::DigitsToDouble(digits.Digits(), static_cast<int>(std::max<int64_t>(l, -200000)));
                } else {
                    value = ScaleByBuiltPower(value, l);
                }
            }
        }
    }
    *result = negative ? -value : value;
    return true;
}

}  // namespace Veltrane::DotNet
