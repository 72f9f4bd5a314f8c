#include "base/BigInteger.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "base/Exception.h"

namespace Veltrane::DotNet {

namespace BigIntegerDetail {

using Limbs = BigInteger::Limbs;

constexpr const char* ParseFailedMessage = "The value could not be parsed.";
constexpr const char* DivideByZeroMessage = "Attempted to divide by zero.";

void TrimTop(Limbs& limbs) {
    while (!limbs.empty() && limbs.back() == 0) {
        limbs.pop_back();
    }
}

int CompareMagnitudes(const Limbs& a, const Limbs& b) {
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    for (size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

// a - b for a >= b.
Limbs SubtractMagnitudes(const Limbs& a, const Limbs& b) {
    Limbs out(a.size());
    int64_t borrow = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        int64_t t = static_cast<int64_t>(a[i]) - borrow - (i < b.size() ? static_cast<int64_t>(b[i]) : 0);
        borrow = t < 0 ? 1 : 0;
        out[i] = static_cast<uint32_t>(t + (borrow << 32));
    }
    TrimTop(out);
    return out;
}

Limbs ShiftLeftMagnitude(const Limbs& a, uint64_t bits) {
    const size_t whole = static_cast<size_t>(bits / 32);
    const unsigned part = static_cast<unsigned>(bits % 32);
    Limbs out(a.size() + whole + (part != 0 ? 1 : 0), 0);
    if (part == 0) {
        std::copy(a.begin(), a.end(), out.begin() + static_cast<ptrdiff_t>(whole));
    } else {
        uint32_t carry = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            out[i + whole] = (a[i] << part) | carry;
            carry = a[i] >> (32 - part);
        }
        out[a.size() + whole] = carry;
    }
    TrimTop(out);
    return out;
}

Limbs ShiftRightMagnitude(const Limbs& a, uint64_t bits) {
    const uint64_t whole = bits / 32;
    const unsigned part = static_cast<unsigned>(bits % 32);
    if (whole >= a.size()) {
        return {};
    }
    const size_t w = static_cast<size_t>(whole);
    Limbs out(a.size() - w);
    for (size_t i = 0; i < out.size(); ++i) {
        uint32_t low = a[i + w] >> part;
        if (part != 0 && i + w + 1 < a.size()) {
            low |= a[i + w + 1] << (32 - part);
        }
        out[i] = low;
    }
    TrimTop(out);
    return out;
}

int64_t BitLengthOf(const Limbs& a) {
    if (a.empty()) {
        return 0;
    }
    return static_cast<int64_t>(a.size()) * 32 - std::countl_zero(a.back());
}

bool BitAt(const Limbs& a, int64_t index) {
    const size_t limb = static_cast<size_t>(index / 32);
    return limb < a.size() && ((a[limb] >> (index % 32)) & 1u) != 0;
}

bool AnyBitBelow(const Limbs& a, int64_t index) {
    const size_t whole = static_cast<size_t>(index / 32);
    for (size_t i = 0; i < whole && i < a.size(); ++i) {
        if (a[i] != 0) {
            return true;
        }
    }
    const unsigned part = static_cast<unsigned>(index % 32);
    return part != 0 && whole < a.size() && (a[whole] & ((1u << part) - 1u)) != 0;
}

// Bits [start, start + count) of the magnitude, count <= 64.
uint64_t BitsAt(const Limbs& a, int64_t start, int count) {
    uint64_t out = 0;
    for (int i = count; i-- > 0;) {
        out = (out << 1) | (BitAt(a, start + i) ? 1u : 0u);
    }
    return out;
}

// Nearest double to a magnitude, ties to even.
double MagnitudeToDouble(const Limbs& a) {
    const int64_t d = BitLengthOf(a);
    if (d <= 64) {
        uint64_t v = 0;
        for (size_t i = a.size(); i-- > 0;) {
            v = (v << 32) | a[i];
        }
        if (d <= 53) {
            return static_cast<double>(v);
        }
    }
    if (d >= 1025) {
        return std::numeric_limits<double>::infinity();
    }
    const int64_t drop = d - 53;
    uint64_t q = BitsAt(a, drop, 53);
    const bool half = BitAt(a, drop - 1);
    const bool below = AnyBitBelow(a, drop - 1);
    if (half && (below || (q & 1u) != 0)) {
        ++q;
    }
    return std::ldexp(static_cast<double>(q), static_cast<int>(drop));
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool IsHexTrimSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace BigIntegerDetail

BigInteger::BigInteger(int32_t sign, Limbs magnitude) : sign_(sign), magnitude_(std::move(magnitude)) {
    using namespace BigIntegerDetail;
    TrimTop(magnitude_);
    if (magnitude_.empty()) {
        sign_ = 0;
    }
}

BigInteger::BigInteger(int64_t value) {
    using namespace BigIntegerDetail;
    if (value == 0) {
        return;
    }
    sign_ = value < 0 ? -1 : 1;
    // -2^63 has magnitude 2^63: negate in unsigned arithmetic.
    const uint64_t m = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    magnitude_.push_back(static_cast<uint32_t>(m));
    if ((m >> 32) != 0) {
        magnitude_.push_back(static_cast<uint32_t>(m >> 32));
    }
}

BigInteger::BigInteger(uint64_t value) {
    using namespace BigIntegerDetail;
    if (value == 0) {
        return;
    }
    sign_ = 1;
    magnitude_.push_back(static_cast<uint32_t>(value));
    if ((value >> 32) != 0) {
        magnitude_.push_back(static_cast<uint32_t>(value >> 32));
    }
}

BigInteger BigInteger::FromBytes(const uint8_t* bytes, size_t length) {
    using namespace BigIntegerDetail;
    if (length == 0) {
        return {};
    }
    const bool negative = (bytes[length - 1] & 0x80u) != 0;
    Limbs limbs((length + 3) / 4, 0);
    for (size_t i = 0; i < length; ++i) {
        limbs[i / 4] |= static_cast<uint32_t>(bytes[i]) << (8 * (i % 4));
    }
    if (negative) {
        // value - 2^(8n) = -(2^(8n) - value): invert within 8n bits, add one.
        // The top bit is set, so the inverted bits are never all ones and
        // adding one cannot carry out.
        const size_t bits = length * 8;
        for (uint32_t& limb : limbs) {
            limb = ~limb;
        }
        if (bits % 32 != 0) {
            limbs.back() &= (1u << (bits % 32)) - 1u;
        }
        for (uint32_t& limb : limbs) {
            if (++limb != 0) {
                break;
            }
        }
        return BigInteger(-1, std::move(limbs));
    }
    return BigInteger(1, std::move(limbs));
}

BigInteger BigInteger::Parse(const char* text, size_t length) {
    using namespace BigIntegerDetail;
    if (length == 0) {
        throw FormatException(ParseFailedMessage);
    }
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            throw FormatException(ParseFailedMessage);
        }
    }
    Limbs limbs;
    limbs.reserve(length / 9 + 1);
    static constexpr uint32_t Powers[10] = {1u,      10u,      100u,      1000u,      10000u,
                                            100000u, 1000000u, 10000000u, 100000000u, 1000000000u};
    for (size_t i = 0; i < length;) {
        const size_t k = std::min<size_t>(9, length - i);
        uint32_t chunk = 0;
        for (size_t j = 0; j < k; ++j) {
            chunk = chunk * 10u + static_cast<uint32_t>(text[i + j] - '0');
        }
        MultiplyAddSmall(limbs, Powers[k], chunk);
        i += k;
    }
    return BigInteger(1, std::move(limbs));
}

BigInteger BigInteger::Parse(const char16_t* text, size_t length) {
    using namespace BigIntegerDetail;
    std::string narrow(length, '\0');
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < u'0' || text[i] > u'9') {
            throw FormatException(ParseFailedMessage);
        }
        narrow[i] = static_cast<char>(text[i]);
    }
    return Parse(narrow.data(), narrow.size());
}

BigInteger BigInteger::ParseHex(const char* text, size_t length) {
    using namespace BigIntegerDetail;
    size_t begin = 0;
    size_t end = length;
    while (begin < end && IsHexTrimSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && IsHexTrimSpace(text[end - 1])) {
        --end;
    }
    if (begin == end) {
        throw FormatException(ParseFailedMessage);
    }
    const size_t count = end - begin;
    Limbs limbs((count + 7) / 8, 0);
    for (size_t i = 0; i < count; ++i) {
        const int v = HexDigitValue(text[end - 1 - i]);
        if (v < 0) {
            throw FormatException(ParseFailedMessage);
        }
        limbs[i / 8] |= static_cast<uint32_t>(v) << (4 * (i % 8));
    }
    BigInteger value(1, std::move(limbs));
    if (HexDigitValue(text[begin]) >= 8) {
        // Two's complement: the first digit carries the sign.
        return Subtract(value, ShiftLeft(BigInteger(1), static_cast<int64_t>(4 * count)));
    }
    return value;
}

BigInteger::Limbs BigInteger::AddMagnitudes(const Limbs& a, const Limbs& b) {
    using namespace BigIntegerDetail;
    const Limbs& longer = a.size() >= b.size() ? a : b;
    const Limbs& shorter = a.size() >= b.size() ? b : a;
    Limbs out(longer.size() + 1, 0);
    uint64_t carry = 0;
    for (size_t i = 0; i < longer.size(); ++i) {
        uint64_t t = static_cast<uint64_t>(longer[i]) + carry + (i < shorter.size() ? shorter[i] : 0u);
        out[i] = static_cast<uint32_t>(t);
        carry = t >> 32;
    }
    out[longer.size()] = static_cast<uint32_t>(carry);
    TrimTop(out);
    return out;
}

BigInteger::Limbs BigInteger::MultiplyMagnitudes(const Limbs& a, const Limbs& b) {
    using namespace BigIntegerDetail;
    if (a.empty() || b.empty()) {
        return {};
    }
    Limbs out(a.size() + b.size(), 0);
    for (size_t i = 0; i < a.size(); ++i) {
        uint64_t carry = 0;
        const uint64_t ai = a[i];
        if (ai == 0) {
            continue;
        }
        for (size_t j = 0; j < b.size(); ++j) {
            uint64_t t = ai * b[j] + out[i + j] + carry;
            out[i + j] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        out[i + b.size()] = static_cast<uint32_t>(carry);
    }
    TrimTop(out);
    return out;
}

void BigInteger::MultiplyAddSmall(Limbs& magnitude, uint32_t multiplier, uint32_t addend) {
    using namespace BigIntegerDetail;
    uint64_t carry = addend;
    for (uint32_t& limb : magnitude) {
        uint64_t t = static_cast<uint64_t>(limb) * multiplier + carry;
        limb = static_cast<uint32_t>(t);
        carry = t >> 32;
    }
    if (carry != 0) {
        magnitude.push_back(static_cast<uint32_t>(carry));
    }
    TrimTop(magnitude);
}

void BigInteger::DivRemMagnitudes(const Limbs& dividend, const Limbs& divisor, Limbs& quotient, Limbs& remainder) {
    using namespace BigIntegerDetail;
    if (divisor.empty()) {
        throw DivideByZeroException(DivideByZeroMessage);
    }
    if (CompareMagnitudes(dividend, divisor) < 0) {
        Limbs r = dividend;
        quotient.clear();
        remainder = std::move(r);
        return;
    }
    if (divisor.size() == 1) {
        const uint64_t d = divisor[0];
        Limbs q(dividend.size(), 0);
        uint64_t rem = 0;
        for (size_t i = dividend.size(); i-- > 0;) {
            const uint64_t cur = (rem << 32) | dividend[i];
            q[i] = static_cast<uint32_t>(cur / d);
            rem = cur % d;
        }
        TrimTop(q);
        quotient = std::move(q);
        remainder.clear();
        if (rem != 0) {
            remainder.push_back(static_cast<uint32_t>(rem));
        }
        return;
    }

    // Knuth, algorithm D: normalise so the divisor's top limb has its top bit set.
    const size_t n = divisor.size();
    const size_t m = dividend.size() - n;
    const int s = std::countl_zero(divisor.back());
    Limbs vn(n);
    Limbs un(dividend.size() + 1);
    for (size_t i = n; i-- > 1;) {
        vn[i] = s == 0 ? divisor[i] : (divisor[i] << s) | (divisor[i - 1] >> (32 - s));
    }
    vn[0] = divisor[0] << s;
    un[dividend.size()] = s == 0 ? 0u : dividend.back() >> (32 - s);
    for (size_t i = dividend.size() - 1; i > 0; --i) {
        un[i] = s == 0 ? dividend[i] : (dividend[i] << s) | (dividend[i - 1] >> (32 - s));
    }
    un[0] = dividend[0] << s;

    constexpr uint64_t Base = uint64_t{1} << 32;
    Limbs q(m + 1, 0);
    for (size_t j = m + 1; j-- > 0;) {
        const uint64_t num = (static_cast<uint64_t>(un[j + n]) << 32) | un[j + n - 1];
        uint64_t qhat = num / vn[n - 1];
        uint64_t rhat = num % vn[n - 1];
        while (qhat >= Base || qhat * vn[n - 2] > ((rhat << 32) | un[j + n - 2])) {
            --qhat;
            rhat += vn[n - 1];
            if (rhat >= Base) {
                break;
            }
        }
        int64_t k = 0;
        int64_t t = 0;
        for (size_t i = 0; i < n; ++i) {
            const uint64_t p = qhat * vn[i];
            t = static_cast<int64_t>(un[i + j]) - k - static_cast<int64_t>(p & 0xFFFFFFFFu);
            un[i + j] = static_cast<uint32_t>(t);
            k = static_cast<int64_t>(p >> 32) - (t >> 32);
        }
        t = static_cast<int64_t>(un[j + n]) - k;
        un[j + n] = static_cast<uint32_t>(t);
        if (t < 0) {
            --qhat;
            uint64_t carry = 0;
            for (size_t i = 0; i < n; ++i) {
                const uint64_t sum = static_cast<uint64_t>(un[i + j]) + vn[i] + carry;
                un[i + j] = static_cast<uint32_t>(sum);
                carry = sum >> 32;
            }
            un[j + n] = static_cast<uint32_t>(un[j + n] + carry);
        }
        q[j] = static_cast<uint32_t>(qhat);
    }

    Limbs r(n);
    for (size_t i = 0; i < n; ++i) {
        r[i] = s == 0 ? un[i] : (un[i] >> s) | (un[i + 1] << (32 - s));
    }
    TrimTop(q);
    TrimTop(r);
    quotient = std::move(q);
    remainder = std::move(r);
}

BigInteger BigInteger::Add(const BigInteger& a, const BigInteger& b) {
    using namespace BigIntegerDetail;
    if (a.IsZero()) {
        return b;
    }
    if (b.IsZero()) {
        return a;
    }
    if (a.sign_ == b.sign_) {
        return BigInteger(a.sign_, AddMagnitudes(a.magnitude_, b.magnitude_));
    }
    const int c = CompareMagnitudes(a.magnitude_, b.magnitude_);
    if (c == 0) {
        return {};
    }
    if (c > 0) {
        return BigInteger(a.sign_, SubtractMagnitudes(a.magnitude_, b.magnitude_));
    }
    return BigInteger(b.sign_, SubtractMagnitudes(b.magnitude_, a.magnitude_));
}

BigInteger BigInteger::Subtract(const BigInteger& a, const BigInteger& b) {
    BigInteger negated = b;
    negated.sign_ = -negated.sign_;
    return Add(a, negated);
}

BigInteger BigInteger::Multiply(const BigInteger& a, const BigInteger& b) {
    return BigInteger(a.sign_ * b.sign_, MultiplyMagnitudes(a.magnitude_, b.magnitude_));
}

BigInteger BigInteger::DivRem(const BigInteger& dividend, const BigInteger& divisor, BigInteger& remainder) {
    using namespace BigIntegerDetail;
    Limbs q;
    Limbs r;
    DivRemMagnitudes(dividend.magnitude_, divisor.magnitude_, q, r);
    BigInteger quotient(dividend.sign_ * divisor.sign_, std::move(q));
    remainder = BigInteger(dividend.sign_, std::move(r));
    return quotient;
}

BigInteger BigInteger::Divide(const BigInteger& dividend, const BigInteger& divisor) {
    BigInteger remainder;
    return DivRem(dividend, divisor, remainder);
}

BigInteger BigInteger::Remainder(const BigInteger& dividend, const BigInteger& divisor) {
    BigInteger remainder;
    DivRem(dividend, divisor, remainder);
    return remainder;
}

BigInteger BigInteger::Pow(const BigInteger& value, int exponent) {
    using namespace BigIntegerDetail;
    if (exponent < 0) {
        throw ArgumentOutOfRangeException("Non-negative number required. (Parameter 'exponent')");
    }
    BigInteger result(1);
    BigInteger base = value;
    unsigned e = static_cast<unsigned>(exponent);
    while (e != 0) {
        if ((e & 1u) != 0) {
            result = Multiply(result, base);
        }
        e >>= 1;
        if (e == 0) {
            break;
        }
        base = Multiply(base, base);
    }
    return result;
}

BigInteger BigInteger::ModPow(const BigInteger& value, const BigInteger& exponent, const BigInteger& modulus) {
    using namespace BigIntegerDetail;
    if (exponent.sign_ < 0) {
        throw ArgumentOutOfRangeException("The number must be greater than or equal to zero. (Parameter 'exponent')");
    }
    if (modulus.IsZero()) {
        throw DivideByZeroException(DivideByZeroMessage);
    }
    const BigInteger m(1, modulus.magnitude_);
    if (m.magnitude_.size() == 1 && m.magnitude_[0] == 1) {
        return {};
    }
    const BigInteger base = Remainder(BigInteger(value.IsZero() ? 0 : 1, value.magnitude_), m);
    BigInteger result(1);
    bool started = false;
    const std::vector<uint8_t> bytes = exponent.ToByteArray();
    for (size_t i = bytes.size(); i-- > 0;) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool set = ((bytes[i] >> bit) & 1u) != 0;
            if (!started) {
                if (set) {
                    started = true;
                    result = base;
                }
                continue;
            }
            result = Remainder(Multiply(result, result), m);
            if (set) {
                result = Remainder(Multiply(result, base), m);
            }
        }
    }
    const bool oddExponent = !exponent.IsZero() && (exponent.magnitude_[0] & 1u) != 0;
    if (value.sign_ < 0 && oddExponent && !result.IsZero()) {
        result.sign_ = -1;
    }
    return result;
}

BigInteger BigInteger::ShiftLeft(const BigInteger& value, int64_t count) {
    using namespace BigIntegerDetail;
    if (count < 0) {
        return ShiftRight(value,
                          count == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -count);
    }
    if (count == 0 || value.IsZero()) {
        return value;
    }
    return BigInteger(value.sign_, ShiftLeftMagnitude(value.magnitude_, static_cast<uint64_t>(count)));
}

BigInteger BigInteger::ShiftRight(const BigInteger& value, int64_t count) {
    using namespace BigIntegerDetail;
    if (count < 0) {
        return ShiftLeft(value,
                         count == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -count);
    }
    if (count == 0 || value.IsZero()) {
        return value;
    }
    if (value.sign_ > 0) {
        return BigInteger(1, ShiftRightMagnitude(value.magnitude_, static_cast<uint64_t>(count)));
    }
    // Floor: -(((|v| - 1) >> n) + 1).
    const Limbs one{1u};
    Limbs shifted = ShiftRightMagnitude(SubtractMagnitudes(value.magnitude_, one), static_cast<uint64_t>(count));
    return BigInteger(-1, AddMagnitudes(shifted, one));
}

int BigInteger::Compare(const BigInteger& a, const BigInteger& b) {
    using namespace BigIntegerDetail;
    if (a.sign_ != b.sign_) {
        return a.sign_ < b.sign_ ? -1 : 1;
    }
    if (a.sign_ == 0) {
        return 0;
    }
    const int c = CompareMagnitudes(a.magnitude_, b.magnitude_);
    return a.sign_ > 0 ? c : -c;
}

int32_t BigInteger::ToInt32() const {
    using namespace BigIntegerDetail;
    if (sign_ == 0) {
        return 0;
    }
    if (magnitude_.size() > 1) {
        throw OverflowException("Value was either too large or too small for an Int32.");
    }
    const uint32_t limb = magnitude_[0];
    if (sign_ > 0) {
        if (limb < 0x80000000u) {
            return static_cast<int32_t>(limb);
        }
    } else if (limb <= 0x80000000u) {
        return static_cast<int32_t>(0u - limb);
    }
    throw OverflowException("Value was either too large or too small for an Int32.");
}

int64_t BigInteger::ToInt64() const {
    using namespace BigIntegerDetail;
    if (sign_ == 0) {
        return 0;
    }
    if (magnitude_.size() > 2) {
        throw OverflowException("Value was either too large or too small for an Int64.");
    }
    uint64_t m = magnitude_[0];
    if (magnitude_.size() == 2) {
        m |= static_cast<uint64_t>(magnitude_[1]) << 32;
    }
    constexpr uint64_t Limit = uint64_t{1} << 63;
    if (sign_ > 0) {
        if (m < Limit) {
            return static_cast<int64_t>(m);
        }
    } else if (m <= Limit) {
        return static_cast<int64_t>(0 - m);
    }
    throw OverflowException("Value was either too large or too small for an Int64.");
}

uint64_t BigInteger::ToUInt64() const {
    using namespace BigIntegerDetail;
    if (sign_ == 0) {
        return 0;
    }
    if (sign_ < 0 || magnitude_.size() > 2) {
        throw OverflowException("Value was either too large or too small for a UInt64.");
    }
    uint64_t m = magnitude_[0];
    if (magnitude_.size() == 2) {
        m |= static_cast<uint64_t>(magnitude_[1]) << 32;
    }
    return m;
}

double BigInteger::ToDouble() const {
    using namespace BigIntegerDetail;
    if (sign_ == 0) {
        return 0.0;
    }
    // The magnitude is rounded on its own, so every negative value converts
    // (ties to even are symmetric), not only those down to -2^63.
    const double m = MagnitudeToDouble(magnitude_);
    return sign_ < 0 ? -m : m;
}

std::string BigInteger::ToString() const {
    using namespace BigIntegerDetail;
    if (sign_ == 0) {
        return "0";
    }
    std::vector<uint32_t> chunks;
    Limbs work = magnitude_;
    while (!work.empty()) {
        uint64_t rem = 0;
        for (size_t i = work.size(); i-- > 0;) {
            const uint64_t cur = (rem << 32) | work[i];
            work[i] = static_cast<uint32_t>(cur / 1000000000u);
            rem = cur % 1000000000u;
        }
        TrimTop(work);
        chunks.push_back(static_cast<uint32_t>(rem));
    }
    std::string out;
    out.reserve(chunks.size() * 9 + 1);
    if (sign_ < 0) {
        out.push_back('-');
    }
    out += std::to_string(chunks.back());
    for (size_t i = chunks.size() - 1; i-- > 0;) {
        char buffer[9];
        uint32_t v = chunks[i];
        for (int j = 8; j >= 0; --j) {
            buffer[j] = static_cast<char>('0' + v % 10u);
            v /= 10u;
        }
        out.append(buffer, 9);
    }
    return out;
}

std::vector<uint8_t> BigInteger::ToByteArray() const {
    using namespace BigIntegerDetail;
    if (sign_ == 0) {
        return {0x00};
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(magnitude_.size() * 4 + 1);
    for (uint32_t limb : magnitude_) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(limb >> (8 * i)));
        }
    }
    while (bytes.size() > 1 && bytes.back() == 0) {
        bytes.pop_back();
    }
    if (sign_ > 0) {
        if ((bytes.back() & 0x80u) != 0) {
            bytes.push_back(0x00);
        }
        return bytes;
    }
    unsigned carry = 1;
    for (uint8_t& b : bytes) {
        const unsigned t = static_cast<unsigned>(static_cast<uint8_t>(~b)) + carry;
        b = static_cast<uint8_t>(t);
        carry = t >> 8;
    }
    if ((bytes.back() & 0x80u) == 0) {
        bytes.push_back(0xFF);
    }
    while (bytes.size() > 1 && bytes.back() == 0xFF && (bytes[bytes.size() - 2] & 0x80u) != 0) {
        bytes.pop_back();
    }
    return bytes;
}

int64_t BigInteger::GetBitLength() const {
    using namespace BigIntegerDetail;
    return BitLengthOf(magnitude_);
}

}  // namespace Veltrane::DotNet
