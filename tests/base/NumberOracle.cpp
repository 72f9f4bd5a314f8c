// The number conversions the base library had before its shortest digits came
// from std::to_chars and its exact parsing from std::from_chars: printf and
// strtod round trips, and BigInteger quotients. Kept as the reference the
// library is compared against, bit for bit and character for character.
#include "tests/base/NumberOracle.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "base/BigInteger.h"
#include "base/Char.h"
#include "base/Double.h"
#include "base/NumberFormat.h"

namespace Veltrane::NumberOracle {

namespace {

std::to_chars_result FitText(char* first, char* last, const std::string& text) {
    if (text.size() > static_cast<size_t>(last - first)) {
        return {last, std::errc::value_too_large};
    }
    std::memcpy(first, text.data(), text.size());
    return {first + text.size(), std::errc{}};
}

void AppendNaNText(std::string& text, bool quiet, bool zeroPayload, bool negative) {
    if (!quiet) {
        text += "nan(snan)";
    } else if (negative && zeroPayload) {
        text += "nan(ind)";
    } else {
        text += "nan";
    }
}

// Digits of a "%.*e" text: '0'-'9' in order up to 'e' (at most 32), then the
// exponent after it.
void ReadPrintedDigits(const std::string& text, DotNet::DecimalDigits& out) {
    out.count = 0;
    out.exponent = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] >= '0' && text[i] <= '9' && out.count < 32) {
            out.digits[out.count++] = text[i];
        }
    }
    if (i < text.size()) {
        out.exponent = std::atoi(text.c_str() + i + 1);
    }
}

bool NudgeUp(DotNet::DecimalDigits& r) {
    for (int i = r.count - 1; i >= 0; --i) {
        if (r.digits[i] == '9') {
            r.digits[i] = '0';
        } else {
            ++r.digits[i];
            return true;
        }
    }
    return false;
}

bool NudgeDown(DotNet::DecimalDigits& r) {
    for (int i = r.count - 1; i >= 0; --i) {
        if (r.digits[i] == '0') {
            r.digits[i] = '9';
        } else {
            --r.digits[i];
            break;
        }
    }
    return r.count > 0 && r.digits[0] != '0';
}

struct DoubleLimits {
    using Value = double;
    static constexpr double IntegerLimit = 9007199254740992.0;  // 2^53
    static constexpr int FirstPrecision = 16;
    static constexpr int MaxDigits = 17;
    static constexpr double SmallestNormal = 2.2250738585072014e-308;
    static constexpr int NudgeSum = 28;
    static bool RoundTrips(const DotNet::DecimalDigits& d, double v) { return DotNet::RoundTripsDouble(d, v); }
};

struct FloatLimits {
    using Value = float;
    static constexpr double IntegerLimit = 16777216.0;  // 2^24
    static constexpr int FirstPrecision = 8;
    static constexpr int MaxDigits = 9;
    static constexpr float SmallestNormal = 1.1754944e-38f;
    static constexpr int NudgeSum = 12;
    static bool RoundTrips(const DotNet::DecimalDigits& d, float v) { return DotNet::RoundTripsFloat(d, v); }
};

// Shortest digits that read back to a (a > 0, finite): printf's correctly
// rounded digits at a binary-searched precision, with one-digit nudges where
// printf's rounding misses the shortest text (subnormals, 16-17 digits).
template <typename Limits>
DotNet::DecimalDigits ShortestDigits(typename Limits::Value a) {
    DotNet::DecimalDigits best;
    const double wide = static_cast<double>(a);
    if (wide < Limits::IntegerLimit && wide == std::floor(wide)) {
        uint64_t v = static_cast<uint64_t>(wide);
        char buffer[24];
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
        (void)ec;
        int length = static_cast<int>(end - buffer);
        best.exponent = length - 1;
        while (length > 1 && buffer[length - 1] == '0') {
            --length;
        }
        std::memcpy(best.digits, buffer, static_cast<size_t>(length));
        best.count = length;
        return best;
    }
    std::string text;
    DotNet::PrintfC(text, "%.*e", Limits::FirstPrecision, wide);
    ReadPrintedDigits(text, best);
    int lo = 1;
    int hi = Limits::MaxDigits;
    for (;;) {
        const int mid = (lo + hi) / 2;
        DotNet::PrintfC(text, "%.*e", mid - 1, wide);
        DotNet::DecimalDigits r;
        ReadPrintedDigits(text, r);
        bool ok = Limits::RoundTrips(r, a);
        if (!ok && (a < Limits::SmallestNormal || lo + hi >= Limits::NudgeSum)) {
            DotNet::DecimalDigits up = r;
            if (NudgeUp(up) && Limits::RoundTrips(up, a)) {
                r = up;
                ok = true;
            } else {
                DotNet::DecimalDigits down = r;
                if (NudgeDown(down) && Limits::RoundTrips(down, a)) {
                    r = down;
                    ok = true;
                }
            }
        }
        if (ok) {
            best = r;
            hi = mid;
            if (lo >= mid) {
                break;
            }
        } else {
            lo = mid + 1;
            if (lo >= hi) {
                break;
            }
        }
    }
    return best;
}

void AppendFixed(std::string& text, const DotNet::DecimalDigits& d, double a) {
    const int n = d.count;
    const int x = d.exponent;
    const int h = x - n + 1;
    if (h == 0) {
        text.append(d.digits, static_cast<size_t>(n));
    } else if (h > 0) {
        // The exact value of the binary number, not the shortest digits padded.
        std::string printed;
        DotNet::PrintfC(printed, "%.*f", 0, a);
        text += printed;
    } else if (x < 0) {
        text += "0.";
        text.append(static_cast<size_t>(-x - 1), '0');
        text.append(d.digits, static_cast<size_t>(n));
    } else {
        text.append(d.digits, static_cast<size_t>(x + 1));
        text.push_back('.');
        text.append(d.digits + x + 1, static_cast<size_t>(n - x - 1));
    }
}

template <typename Limits>
std::to_chars_result FormatCore(char* first, char* last, typename Limits::Value value, std::chars_format form,
                                bool quietNaN, bool zeroPayload) {
    std::string text;
    const bool negative = std::signbit(value);
    if (negative) {
        text.push_back('-');
    }
    if (std::isinf(value)) {
        text += "inf";
        return FitText(first, last, text);
    }
    if (std::isnan(value)) {
        AppendNaNText(text, quietNaN, zeroPayload, negative);
        return FitText(first, last, text);
    }
    const typename Limits::Value a = std::fabs(value);
    if (a == 0) {
        text += form == std::chars_format::scientific ? "0e+00" : "0";
        return FitText(first, last, text);
    }
    const DotNet::DecimalDigits d = ShortestDigits<Limits>(a);
    const int n = d.count;
    const int h = d.exponent - n + 1;
    bool scientific;
    if (form == std::chars_format::scientific) {
        scientific = true;
    } else if (form == std::chars_format::fixed) {
        scientific = false;
    } else if (n == 1) {
        scientific = h < -3 || h > 4;
    } else {
        scientific = h < -n - 3 || h > 5;
    }
    if (scientific) {
        std::string sci;
        DotNet::ComposeScientific(sci, d);
        text += sci;
    } else {
        AppendFixed(text, d, static_cast<double>(a));
    }
    return FitText(first, last, text);
}

void DoubleNaNKind(double value, bool& quiet, bool& zeroPayload) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    quiet = (bits & 0x0008000000000000ull) != 0;
    zeroPayload = (bits & 0x0007FFFFFFFFFFFFull) == 0;
}

void FloatNaNKind(float value, bool& quiet, bool& zeroPayload) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    quiet = (bits & 0x00400000u) != 0;
    zeroPayload = (bits & 0x003FFFFFu) == 0;
}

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

// 10^k as a DotNet::BigInteger; powers that fit 64 bits skip the squaring products.
DotNet::BigInteger BigPowerOfTen(int k) {
    if (k < 20) {
        uint64_t p = 1;
        for (int i = 0; i < k; ++i) {
            p *= 10;
        }
        return DotNet::BigInteger(p);
    }
    return DotNet::BigInteger::Pow(DotNet::BigInteger(10), k);
}

// Hot in every loop here; large unity units otherwise keep it out of line.
[[gnu::always_inline]] inline bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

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
    if (digits.size() > static_cast<size_t>(DotNet::Double::MaxSignificantDigits)) {
        const std::string_view tail = digits.substr(static_cast<size_t>(DotNet::Double::MaxSignificantDigits));
        const bool sticky = tail.find_first_not_of('0') != std::string_view::npos;
        exponent += static_cast<int64_t>(tail.size());
        capped.assign(digits.substr(0, static_cast<size_t>(DotNet::Double::MaxSignificantDigits)));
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
    const DotNet::BigInteger m = DotNet::BigInteger::Parse(digits.data(), digits.size());
    if (e >= 0) {
        return DotNet::Double::RoundScaled(DotNet::BigInteger::Multiply(m, BigPowerOfTen(e)), 0, false);
    }
    const DotNet::BigInteger d = BigPowerOfTen(-e);
    const int64_t s = std::max<int64_t>(0, d.GetBitLength() - m.GetBitLength() + 56);
    DotNet::BigInteger r;
    const DotNet::BigInteger q = DotNet::BigInteger::DivRem(DotNet::BigInteger::ShiftLeft(m, s), d, r);
    return DotNet::Double::RoundScaled(q, static_cast<int>(-s), !r.IsZero());
}

}  // namespace

std::to_chars_result FormatDoubleCore(char* first, char* last, double value, std::chars_format form) {
    bool quiet = false;
    bool zeroPayload = false;
    DoubleNaNKind(value, quiet, zeroPayload);
    return FormatCore<DoubleLimits>(first, last, value, form, quiet, zeroPayload);
}

std::to_chars_result FormatFloatCore(char* first, char* last, float value, std::chars_format form) {
    bool quiet = false;
    bool zeroPayload = false;
    FloatNaNKind(value, quiet, zeroPayload);
    return FormatCore<FloatLimits>(first, last, value, form, quiet, zeroPayload);
}

bool TryParseDouble(const char16_t* text, int32_t count, double* result) {
    *result = 0.0;
    int32_t begin = 0;
    int32_t end = count;
    while (begin < end && Veltrane::Char::IsWhiteSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && Veltrane::Char::IsWhiteSpace(text[end - 1])) {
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
        if ((!signed_ && DotNet::Double::EqualsAsciiIgnoreCase(trimmed, length, "NaN", 3)) ||
            (signed_ && DotNet::Double::EqualsAsciiIgnoreCase(trimmed + 1, length - 1, "NaN", 3))) {
            *result = FromBits(NegativeNaNBits);
            return true;
        }
        if ((!signed_ && DotNet::Double::EqualsAsciiIgnoreCase(trimmed, length, "Infinity", 8)) ||
            (signed_ && DotNet::Double::EqualsAsciiIgnoreCase(trimmed + 1, length - 1, "Infinity", 8))) {
            *result = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
            return true;
        }
        return false;
    }

    // One pass checks the grammar and gathers up to 19 significant digits
    // in an integer; the digit buffer is only built when that is not enough.
    const int32_t integerStart = i;
    while (i < length && IsAsciiDigit(trimmed[i])) {
        ++i;
    }
    const int32_t integerEnd = i;
    int32_t fractionStart = i;
    int32_t fractionEnd = i;
    if (i < length && trimmed[i] == u'.') {
        fractionStart = ++i;
        while (i < length && IsAsciiDigit(trimmed[i])) {
            ++i;
        }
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
    uint64_t mantissa = 0;
    int significant = 0;
    for (int32_t j = integerStart; j < fractionEnd && significant < 16; ++j) {
        if (j == integerEnd) {
            j = fractionStart;
            if (j == fractionEnd) {
                break;
            }
        }
        const unsigned digit = static_cast<unsigned>(trimmed[j] - u'0');
        if (significant == 0 && digit == 0) {
            continue;
        }
        mantissa = mantissa * 10 + digit;
        ++significant;
    }
    double value;
    if (significant < 16 && exponent >= -22 && exponent <= 22) {
        // Below 10^15 and an exact power of ten: one rounding, the same result
        // as with trailing zeros folded into the exponent first.
        const double m = static_cast<double>(mantissa);
        value = exponent >= 0 ? m * PowersOfTen[exponent] : m / PowersOfTen[-exponent];
    } else {
        DotNet::DecimalDigitBuffer digits;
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

}  // namespace Veltrane::NumberOracle
