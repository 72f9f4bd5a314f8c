// Shortest decimal digits that read back to a double, found from the C
// library's 15-, 16- and 17-digit forms and checked exactly with big
// integers against the double's rounding interval. Subnormals get an exact
// digit search of their own.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "avm2/values/Avm2Value.h"
#include "base/BigInteger.h"
#include "base/Char.h"
#include "base/Double.h"
#include "base/NumberFormat.h"

namespace Veltrane::Avm2 {

using DotNet::BigInteger;

namespace {

constexpr std::uint64_t kInfinityPattern = 0x7FF0000000000000ull;

// The pattern as significand x 2^exponent; +Infinity counts as 2^1024.
void Decompose(std::uint64_t pattern, BigInteger& significand, int& exponent) {
    const auto field = static_cast<int>((pattern >> 52) & 0x7FF);
    const std::uint64_t fraction = pattern & 0xFFFFFFFFFFFFFull;
    if (field == 2047) {
        significand = BigInteger(std::uint64_t{1});
        exponent = 1024;
    } else if (field == 0) {
        significand = BigInteger(fraction);
        exponent = -1074;
    } else {
        significand = BigInteger(fraction | (std::uint64_t{1} << 52));
        exponent = field - 1075;
    }
}

BigInteger PowerOfTen(int exponent) { return BigInteger::Pow(BigInteger(10), exponent); }

std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// |candidate x 10^e - x| in a scale shared by every candidate of the same e.
BigInteger ScaledDistance(const BigInteger& candidate, std::int32_t e, std::uint64_t pattern) {
    BigInteger significand;
    int binary = 0;
    Decompose(pattern, significand, binary);
    BigInteger left = candidate;
    BigInteger right = significand;
    if (e >= 0)
        left = BigInteger::Multiply(left, PowerOfTen(e));
    else
        right = BigInteger::Multiply(right, PowerOfTen(-e));
    if (binary >= 0)
        right = BigInteger::ShiftLeft(right, binary);
    else
        left = BigInteger::ShiftLeft(left, -binary);
    BigInteger difference = BigInteger::Subtract(left, right);
    return difference.Sign() < 0 ? BigInteger::Subtract(BigInteger(0), difference) : difference;
}

bool InInterval(const BigInteger& c, std::int32_t e, std::uint64_t a) {
    if (a == 0 || a >= kInfinityPattern || c.Sign() <= 0) return false;
    const bool even = (a & 1) == 0;
    const int lower = Avm2Value::CompareToMidpoint(c, e, a - 1, a);
    if (!(lower > 0 || (lower == 0 && even))) return false;
    const int upper = Avm2Value::CompareToMidpoint(c, e, a, a + 1);
    return upper < 0 || (upper == 0 && even);
}

void RemoveTrailingZeros(BigInteger& c, std::int32_t& e) {
    const BigInteger ten(10);
    while (BigInteger::Compare(c, ten) >= 0) {
        BigInteger remainder;
        BigInteger quotient = BigInteger::DivRem(c, ten, remainder);
        if (!remainder.IsZero()) break;
        c = quotient;
        ++e;
    }
}

bool ReadsBackTo(const std::u16string& text, std::uint64_t pattern) {
    double value = 0;
    return DotNet::Double::TryParse(text.data(), static_cast<std::int32_t>(text.size()), &value) &&
           std::bit_cast<std::uint64_t>(value) == pattern;
}

}  // namespace

std::u16string Avm2Value::FormatSignificant(double x, int digits) {
    std::string formatted;
    DotNet::PrintfC(formatted, "%.*E", digits - 1, x);
    std::string sign;
    if (!formatted.empty() && formatted[0] == '-') {
        sign = "-";
        formatted.erase(0, 1);
    }
    const std::size_t marker = formatted.find('E');
    if (marker == std::string::npos) return Widen(sign + formatted);
    const std::string mantissa = formatted.substr(0, marker);
    const int n = std::atoi(formatted.c_str() + marker + 1);
    std::string significant;
    for (char unit : mantissa)
        if (unit != '.') significant.push_back(unit);
    while (significant.size() > 1 && significant.back() == '0') significant.pop_back();
    std::string text;
    if (n < -5 || n >= digits) {
        text.push_back(significant[0]);
        if (significant.size() > 1) text += "." + significant.substr(1);
        char exponent[16];
        std::snprintf(exponent, sizeof exponent, "E%c%02d", n < 0 ? '-' : '+', n < 0 ? -n : n);
        text += exponent;
    } else if (n < 0) {
        text = "0." + std::string(static_cast<std::size_t>(-n - 1), '0') + significant;
    } else if (significant.size() > static_cast<std::size_t>(n) + 1) {
        text = significant.substr(0, static_cast<std::size_t>(n) + 1) + "." +
               significant.substr(static_cast<std::size_t>(n) + 1);
    } else {
        text = significant + std::string(static_cast<std::size_t>(n) + 1 - significant.size(), '0');
    }
    return Widen(sign + text);
}

bool Avm2Value::ParseExponent(const std::u16string& text, std::int32_t& exponent) {
    exponent = 0;
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && Char::IsWhiteSpace(text[begin])) ++begin;
    while (end > begin && Char::IsWhiteSpace(text[end - 1])) --end;
    bool negative = false;
    if (begin < end && (text[begin] == u'+' || text[begin] == u'-')) {
        negative = text[begin] == u'-';
        ++begin;
    }
    if (begin == end) return false;
    std::int64_t value = 0;
    for (std::size_t i = begin; i < end; ++i) {
        if (text[i] < u'0' || text[i] > u'9') return false;
        value = value * 10 + (text[i] - u'0');
        if (value > (std::int64_t{1} << 31)) return false;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return false;
    exponent = static_cast<std::int32_t>(value);
    return true;
}

bool Avm2Value::ParseDecimalCandidate(const std::u16string& text, BigInteger& digits, std::int32_t& exponent) {
    std::size_t marker = text.find(u'e');
    if (marker == std::u16string::npos) marker = text.find(u'E');
    std::u16string mantissa = text;
    std::int64_t e = 0;
    if (marker != std::u16string::npos) {
        mantissa = text.substr(0, marker);
        std::int32_t read = 0;
        if (!ParseExponent(text.substr(marker + 1), read)) return false;
        e = read;
    }
    const std::size_t point = mantissa.find(u'.');
    if (point != std::u16string::npos) {
        e -= static_cast<std::int64_t>(mantissa.size() - point - 1);
        mantissa.erase(point, 1);
    }
    std::size_t first = 0;
    while (first < mantissa.size() && mantissa[first] == u'0') ++first;
    if (first == mantissa.size()) return false;
    for (std::size_t i = first; i < mantissa.size(); ++i)
        if (mantissa[i] < u'0' || mantissa[i] > u'9') return false;
    if (e < INT32_MIN || e > INT32_MAX) return false;
    digits = BigInteger::Parse(mantissa.data() + first, mantissa.size() - first);
    exponent = static_cast<std::int32_t>(e);
    return true;
}

int Avm2Value::CompareToMidpoint(const BigInteger& c, std::int32_t e, std::uint64_t lo, std::uint64_t hi) {
    BigInteger loSignificand, hiSignificand;
    int loExponent = 0, hiExponent = 0;
    Decompose(lo, loSignificand, loExponent);
    Decompose(hi, hiSignificand, hiExponent);
    const int lowest = loExponent < hiExponent ? loExponent : hiExponent;
    BigInteger sum = BigInteger::Add(BigInteger::ShiftLeft(loSignificand, loExponent - lowest),
                                     BigInteger::ShiftLeft(hiSignificand, hiExponent - lowest));
    BigInteger left = c;
    if (e >= 0)
        left = BigInteger::Multiply(left, PowerOfTen(e));
    else
        sum = BigInteger::Multiply(sum, PowerOfTen(-e));
    const int scale = lowest - 1;
    if (scale >= 0)
        sum = BigInteger::ShiftLeft(sum, scale);
    else
        left = BigInteger::ShiftLeft(left, -scale);
    const int order = BigInteger::Compare(left, sum);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

void Avm2Value::NearestCandidate(BigInteger& c, std::int32_t e, std::uint64_t pattern, double) {
    if (pattern == 0 || pattern >= kInfinityPattern) return;
    const BigInteger one(1);
    const BigInteger below = BigInteger::Subtract(c, one);
    const BigInteger above = BigInteger::Add(c, one);
    const bool belowIn = below.Sign() > 0 && InInterval(below, e, pattern);
    const bool aboveIn = InInterval(above, e, pattern);
    if (!belowIn && !aboveIn) return;
    BigInteger best = c;
    BigInteger bestDistance = ScaledDistance(c, e, pattern);
    auto offer = [&](const BigInteger& candidate) {
        BigInteger distance = ScaledDistance(candidate, e, pattern);
        const int order = BigInteger::Compare(distance, bestDistance);
        if (order < 0 || (order == 0 && BigInteger::Compare(candidate, best) > 0)) {
            best = candidate;
            bestDistance = distance;
        }
    };
    if (belowIn) offer(below);
    if (aboveIn) offer(above);
    c = best;
}

std::u16string Avm2Value::ShortenDigits(const std::u16string& text, std::uint64_t pattern, double x) {
    BigInteger c;
    std::int32_t e = 0;
    if (!ParseDecimalCandidate(text, c, e)) return text;
    RemoveTrailingZeros(c, e);
    NearestCandidate(c, e, pattern, x);
    const BigInteger ten(10);
    const BigInteger one(1);
    while (BigInteger::Compare(c, ten) >= 0) {
        BigInteger r;
        BigInteger q = BigInteger::DivRem(c, ten, r);
        const std::int32_t next = e + 1;
        const bool qIn = InInterval(q, next, pattern);
        if (!r.IsZero()) {
            BigInteger up = BigInteger::Add(q, one);
            const bool upIn = InInterval(up, next, pattern);
            if (!qIn && !upIn) break;
            if (qIn && upIn) {
                const int order =
                    BigInteger::Compare(ScaledDistance(q, next, pattern), ScaledDistance(up, next, pattern));
                c = order < 0 ? q : up;
            } else {
                c = qIn ? q : up;
            }
        } else {
            if (!qIn) break;
            c = q;
        }
        e = next;
        RemoveTrailingZeros(c, e);
    }
    return DigitsToText(c, e);
}

std::u16string Avm2Value::BigIntegerToDecimal(const BigInteger& value) {
    if (value.IsZero()) return u"0";
    BigInteger magnitude = value.Sign() < 0 ? BigInteger::Subtract(BigInteger(0), value) : value;
    const BigInteger billion(1000000000);
    std::vector<std::uint32_t> groups;
    while (!magnitude.IsZero()) {
        BigInteger remainder;
        magnitude = BigInteger::DivRem(magnitude, billion, remainder);
        groups.push_back(static_cast<std::uint32_t>(remainder.ToUInt64()));
    }
    std::string text = value.Sign() < 0 ? "-" : "";
    text += std::to_string(groups.back());
    for (std::size_t i = groups.size() - 1; i-- > 0;) {
        char group[16];
        std::snprintf(group, sizeof group, "%09u", groups[i]);
        text += group;
    }
    return Widen(text);
}

std::u16string Avm2Value::DigitsToText(const BigInteger& c, std::int32_t e) {
    std::u16string digits = BigIntegerToDecimal(c);
    std::int64_t exponent = e;
    while (digits.size() > 1 && digits.back() == u'0') {
        digits.pop_back();
        ++exponent;
    }
    exponent += static_cast<std::int64_t>(digits.size()) - 1;
    std::u16string text(1, digits[0]);
    if (digits.size() > 1) text += u"." + digits.substr(1);
    return text + u"e" + Widen(std::to_string(exponent));
}

std::optional<std::u16string> Avm2Value::ExactSubnormalDigits(std::uint64_t pattern) {
    const std::uint64_t m = pattern & 0xFFFFFFFFFFFFFull;
    if (m == 0) return std::nullopt;
    constexpr std::uint64_t kLow = std::uint64_t{1} << 51;
    int k = 1;
    std::uint64_t c = m;
    while (c < kLow) {
        c <<= 1;
        ++k;
    }
    const int p = 1074 + k;
    const BigInteger fivePower = BigInteger::Pow(BigInteger(5), p);
    const BigInteger v = BigInteger::Multiply(BigInteger(2 * c), fivePower);
    const std::u16string d = BigIntegerToDecimal(v);
    const auto length = static_cast<int>(d.size());
    const int last = (length - 1 < 16 ? length - 1 : 16) + 1;
    for (int i = 1; i <= last; ++i) {
        BigInteger candidate = BigInteger::Parse(d.data(), static_cast<std::size_t>(i));
        if (i < length && d[static_cast<std::size_t>(i)] >= u'5') candidate = BigInteger::Add(candidate, BigInteger(1));
        const BigInteger w = BigInteger::Multiply(candidate, PowerOfTen(length - i));
        BigInteger difference = BigInteger::Subtract(w, v);
        const bool below = difference.Sign() < 0;
        if (below) difference = BigInteger::Subtract(BigInteger(0), difference);
        BigInteger t = BigInteger::ShiftLeft(difference, 1);
        if (c == kLow && below) t = BigInteger::ShiftLeft(t, 1);
        if (BigInteger::Compare(t, fivePower) >= 0) continue;
        std::u16string digits = BigIntegerToDecimal(candidate);
        int exponent = length - p - 1;
        if (static_cast<int>(digits.size()) > i) {
            digits.resize(static_cast<std::size_t>(i));
            exponent = length - p;
        }
        while (!digits.empty() && digits.back() == u'0') digits.pop_back();
        if (digits.empty()) digits = u"0";
        if (digits.size() >= 2) digits.insert(1, 1, u'.');
        return digits + u"E" + Widen(std::to_string(exponent));
    }
    return std::nullopt;
}

std::u16string Avm2Value::ShortestDigits(double x) {
    const std::uint64_t a = std::bit_cast<std::uint64_t>(x);
    BigInteger c;
    std::int32_t e = 0;
    if (((a >> 52) & 0x7FF) != 0) {
        std::u16string text = FormatSignificant(x, 15);
        if (ReadsBackTo(text, a)) return text;
        for (int digits = 16; digits <= 17; ++digits) {
            text = FormatSignificant(x, digits);
            if (ReadsBackTo(text, a) && ParseDecimalCandidate(text, c, e) && InInterval(c, e, a))
                return ShortenDigits(text, a, x);
        }
        return FormatSignificant(x, 17);
    }
    if (std::optional<std::u16string> exact = ExactSubnormalDigits(a)) return *exact;
    for (int digits = 15; digits <= 17; ++digits) {
        std::u16string text = FormatSignificant(x, digits);
        if (ParseDecimalCandidate(text, c, e) && InInterval(c, e, a)) return ShortenDigits(text, a, x);
    }
    return FormatSignificant(x, 17);
}

}  // namespace Veltrane::Avm2
