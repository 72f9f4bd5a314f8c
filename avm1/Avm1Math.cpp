#include "avm1/Avm1Math.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace Veltrane::Avm1::Avm1Math {

using DotNet::BigInteger;

const BigInteger& FixedOne() {
    static const BigInteger one = BigInteger::ShiftLeft(BigInteger(int64_t{1}), 192);
    return one;
}

// The series of 1/(i·2^i) over i = 1..231 with 16 guard bits.
const BigInteger& Ln2Fixed() {
    static const BigInteger ln2 = [] {
        const BigInteger scale = BigInteger::ShiftLeft(FixedOne(), 16);
        BigInteger sum;
        for (int i = 1; i <= 231; ++i) {
            const BigInteger divisor = BigInteger::ShiftLeft(BigInteger(int64_t{i}), i);
            sum = BigInteger::Add(sum, BigInteger::Divide(scale, divisor));
        }
        return BigInteger::ShiftRight(sum, 16);
    }();
    return ln2;
}

BigInteger ToFixed(double x) {
    uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    const int64_t exponent = static_cast<int64_t>((bits >> 52) & 0x7FF);
    uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
    if (exponent != 0) mantissa |= uint64_t{1} << 52;
    const int64_t shift = exponent != 0 ? exponent - 883 : -882;
    BigInteger value(mantissa);
    value = shift >= 0 ? BigInteger::ShiftLeft(value, shift) : BigInteger::ShiftRight(value, -shift);
    return (bits >> 63) != 0 ? BigInteger::Subtract(BigInteger(), value) : value;
}

double FromFixed(const BigInteger& value) {
    if (value.IsZero()) return 0.0;
    const bool negative = value.Sign() < 0;
    const BigInteger magnitude = negative ? BigInteger::Subtract(BigInteger(), value) : value;
    const int64_t c = magnitude.GetBitLength();
    uint64_t m = 0;
    if (c < 54) {
        m = BigInteger::ShiftLeft(magnitude, 53 - c).ToUInt64();
    } else {
        const BigInteger high = BigInteger::ShiftRight(magnitude, c - 53);
        m = high.ToUInt64();
        const BigInteger rest = BigInteger::Subtract(magnitude, BigInteger::ShiftLeft(high, c - 53));
        const BigInteger half = BigInteger::ShiftLeft(BigInteger(int64_t{1}), c - 54);
        const int order = BigInteger::Compare(rest, half);
        if (order > 0 || (order == 0 && (m & 1) != 0)) ++m;
    }
    const double result = std::ldexp(static_cast<double>(m), static_cast<int>(c - 245));
    return negative ? -result : result;
}

double Exp2Minus1(double x) {
    if (x == 0) return 0.0;
    const BigInteger z = BigInteger::ShiftRight(BigInteger::Multiply(ToFixed(x), Ln2Fixed()), 192);
    BigInteger term = z;
    BigInteger sum = z;
    if (!z.IsZero()) {
        for (int i = 2; i <= 399; ++i) {
            term =
                BigInteger::Divide(BigInteger::ShiftRight(BigInteger::Multiply(term, z), 192), BigInteger(int64_t{i}));
            sum = BigInteger::Add(sum, term);
            if (term.IsZero()) break;
        }
    }
    return FromFixed(sum);
}

double LegacyPow(double x, double y) {
    if (std::isinf(x) || std::isnan(x) || std::isnan(y)) return std::pow(x, y);
    if (y == std::floor(y) || x <= 0 || std::isinf(y)) return std::pow(x, y);
    const double d = (std::log(x) / 0.6931471805599453) * y;
    if (std::isnan(d) || std::fabs(d) > 1000) return std::pow(x, y);
    const double n = std::floor(d);
    return std::exp2(n) * (1 + Exp2Minus1(d - n));
}

}  // namespace Veltrane::Avm1::Avm1Math
