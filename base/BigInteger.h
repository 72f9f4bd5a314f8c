#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace Veltrane::DotNet {

// Arbitrary-precision signed integer: a sign (-1, 0, +1) and a magnitude of
// 32-bit limbs, least significant first, with no zero limb at the top. Zero is
// sign 0 with an empty magnitude. Plain schoolbook algorithms throughout.
class BigInteger {
public:
    using Limbs = std::vector<uint32_t>;

    BigInteger() = default;
    BigInteger(int64_t value);
    BigInteger(uint64_t value);
    // Any other integer type widens to one of the two above.
    template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_signed_v<T>) BigInteger(T value)
        : BigInteger(static_cast<int64_t>(value)) {}
    template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_unsigned_v<T>) BigInteger(T value)
        : BigInteger(static_cast<uint64_t>(value)) {}

    int32_t Sign() const { return sign_; }
    const Limbs& Magnitude() const { return magnitude_; }
    bool IsZero() const { return sign_ == 0; }

    // Little-endian two's complement bytes; an empty range is zero.
    static BigInteger FromBytes(const uint8_t* bytes, size_t length);
    // Decimal digits only (no sign, no white space); else FormatException.
    static BigInteger Parse(const char* text, size_t length);
    static BigInteger Parse(const char16_t* text, size_t length);
    // Two's complement hexadecimal ("FF" is -1, "0FF" is 255); surrounding
    // ASCII white space is trimmed.
    static BigInteger ParseHex(const char* text, size_t length);

    static BigInteger Add(const BigInteger& a, const BigInteger& b);
    static BigInteger Subtract(const BigInteger& a, const BigInteger& b);
    static BigInteger Multiply(const BigInteger& a, const BigInteger& b);
    // Quotient truncated toward zero; the remainder takes the dividend's sign.
    static BigInteger DivRem(const BigInteger& dividend, const BigInteger& divisor, BigInteger& remainder);
    static BigInteger Divide(const BigInteger& dividend, const BigInteger& divisor);
    static BigInteger Remainder(const BigInteger& dividend, const BigInteger& divisor);
    static BigInteger Pow(const BigInteger& value, int exponent);
    static BigInteger ModPow(const BigInteger& value, const BigInteger& exponent, const BigInteger& modulus);
    static BigInteger ShiftLeft(const BigInteger& value, int64_t count);
    static BigInteger ShiftLeft(const BigInteger& value, int count) {
        return ShiftLeft(value, static_cast<int64_t>(count));
    }
    // Floor division by 2^count (so -1 stays -1).
    static BigInteger ShiftRight(const BigInteger& value, int64_t count);
    static BigInteger ShiftRight(const BigInteger& value, int count) {
        return ShiftRight(value, static_cast<int64_t>(count));
    }
    static int Compare(const BigInteger& a, const BigInteger& b);

    int32_t ToInt32() const;
    int64_t ToInt64() const;
    uint64_t ToUInt64() const;
    // Nearest double, ties to even; +infinity past the double range.
    double ToDouble() const;
    std::string ToString() const;
    std::vector<uint8_t> ToByteArray() const;
    // Significant bits of the magnitude (also for negative values).
    int64_t GetBitLength() const;

    static Limbs AddMagnitudes(const Limbs& a, const Limbs& b);
    static Limbs MultiplyMagnitudes(const Limbs& a, const Limbs& b);
    // magnitude = magnitude * multiplier + addend, in place.
    static void MultiplyAddSmall(Limbs& magnitude, uint32_t multiplier, uint32_t addend);
    static void DivRemMagnitudes(const Limbs& dividend, const Limbs& divisor, Limbs& quotient, Limbs& remainder);

    friend bool operator==(const BigInteger& a, const BigInteger& b) {
        return a.sign_ == b.sign_ && a.magnitude_ == b.magnitude_;
    }

private:
    BigInteger(int32_t sign, Limbs magnitude);

    int32_t sign_ = 0;
    Limbs magnitude_;
};

}  // namespace Veltrane::DotNet
