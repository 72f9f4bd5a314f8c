#include "base/BigInteger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/Exception.h"

namespace Veltrane::DotNet {
namespace {

BigInteger BigFromText(const std::string& text) {
    if (!text.empty() && text[0] == '-') {
        return BigInteger::Subtract(BigInteger(0), BigInteger::Parse(text.data() + 1, text.size() - 1));
    }
    return BigInteger::Parse(text.data(), text.size());
}

BigInteger BigPowerOfTwo(int bits) { return BigInteger::ShiftLeft(BigInteger(1), bits); }

std::string BigHexBytes(const std::vector<uint8_t>& bytes) {
    static const char* Digits = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) {
            out.push_back(' ');
        }
        out.push_back(Digits[bytes[i] >> 4]);
        out.push_back(Digits[bytes[i] & 15]);
    }
    return out;
}

template <typename Fn>
std::string BigThrownMessage(Fn&& fn) {
    try {
        fn();
    } catch (const Exception& e) {
        return std::string(e.TypeName()) + ": " + e.what();
    }
    return "no exception";
}

TEST(BigIntegerTest, ZeroIsCanonicalEverywhere) {
    const std::vector<BigInteger> zeros = {
        BigInteger(0),
        BigInteger(uint64_t{0}),
        BigInteger::Parse("0", 1),
        BigInteger::Parse("000", 3),
        BigInteger::Add(BigInteger(5), BigInteger(-5)),
        BigInteger::Subtract(BigInteger(7), BigInteger(7)),
        BigInteger::Multiply(BigInteger(0), BigInteger(-9)),
        BigInteger::Remainder(BigInteger(10), BigInteger(5)),
        BigInteger::Divide(BigInteger(1), BigInteger(3)),
        BigInteger::ShiftRight(BigInteger(3), 2),
        BigInteger::FromBytes(nullptr, 0),
        BigInteger::FromBytes(reinterpret_cast<const uint8_t*>("\0\0\0\0\0"), 5),
        BigInteger::ParseHex("0000000000", 10),
    };
    for (const BigInteger& z : zeros) {
        EXPECT_EQ(z.Sign(), 0);
        EXPECT_TRUE(z.Magnitude().empty());
        EXPECT_EQ(z.ToString(), "0");
        EXPECT_EQ(BigHexBytes(z.ToByteArray()), "00");
        EXPECT_EQ(z.GetBitLength(), 0);
    }
}

TEST(BigIntegerTest, AddAndSubtractSigns) {
    EXPECT_EQ(BigInteger::Add(BigInteger(-5), BigInteger(3)).ToString(), "-2");
    EXPECT_EQ(BigInteger::Subtract(BigInteger(3), BigInteger(5)).ToString(), "-2");
    EXPECT_EQ(BigInteger::Add(BigInteger(-5), BigInteger(-3)).ToString(), "-8");
    // Carry across limbs and borrow back.
    const BigInteger big = BigInteger(uint64_t{0xFFFFFFFFFFFFFFFFull});
    const BigInteger sum = BigInteger::Add(big, BigInteger(1));
    EXPECT_EQ(sum.ToString(), "18446744073709551616");
    EXPECT_EQ(sum.Magnitude().size(), 3u);
    EXPECT_EQ(BigInteger::Subtract(sum, BigInteger(1)), big);
    EXPECT_EQ(BigInteger::Subtract(BigInteger(1), sum).ToString(), "-18446744073709551615");
}

TEST(BigIntegerTest, DivRemTruncatesTowardZero) {
    struct Case {
        int64_t a, b, q, r;
    };
    const Case cases[] = {{-7, 2, -3, -1}, {7, -2, -3, 1}, {1, 3, 0, 1}, {-7, -2, 3, -1}, {6, 3, 2, 0}};
    for (const Case& c : cases) {
        BigInteger r;
        const BigInteger q = BigInteger::DivRem(BigInteger(c.a), BigInteger(c.b), r);
        EXPECT_EQ(q, BigInteger(c.q)) << c.a << " / " << c.b;
        EXPECT_EQ(r, BigInteger(c.r)) << c.a << " % " << c.b;
    }
}

TEST(BigIntegerTest, LongDivisionReconstructsDividend) {
    // Multi-limb divisors exercise the estimate correction and the add-back step.
    const std::vector<std::string> dividends = {
        "340282366920938463463374607431768211455",
        "123456789012345678901234567890123456789012345678901234567890",
        "79228162514264337593543950336",
        "18446744073709551616000000000000000000000000001",
    };
    const std::vector<std::string> divisors = {
        "18446744073709551615",          "4294967297",
        "79228162514264337589248983040", "340282366920938463444927863358058659840",
        "9223372036854775808",           "1000000007",
    };
    for (const std::string& a : dividends) {
        for (const std::string& b : divisors) {
            for (int signs = 0; signs < 4; ++signs) {
                const BigInteger x = BigFromText((signs & 1 ? "-" : "") + a);
                const BigInteger y = BigFromText((signs & 2 ? "-" : "") + b);
                BigInteger r;
                const BigInteger q = BigInteger::DivRem(x, y, r);
                EXPECT_EQ(BigInteger::Add(BigInteger::Multiply(q, y), r), x) << a << " / " << b;
                // |r| < |y| and r has x's sign (or is zero).
                const BigInteger absR = r.Sign() < 0 ? BigInteger::Subtract(BigInteger(0), r) : r;
                const BigInteger absY = y.Sign() < 0 ? BigInteger::Subtract(BigInteger(0), y) : y;
                EXPECT_LT(BigInteger::Compare(absR, absY), 0);
                EXPECT_TRUE(r.IsZero() || r.Sign() == x.Sign());
            }
        }
    }
    // The quotient estimate from the top limbs overshoots here.
    const BigInteger x = BigFromText("5192296858534827628530496329220096");  // 2^112
    const BigInteger y = BigFromText("1208925819614629174706177");           // 2^80 + 1
    BigInteger r;
    const BigInteger q = BigInteger::DivRem(x, y, r);
    EXPECT_EQ(q.ToString(), "4294967295");
    EXPECT_EQ(r.ToString(), "1208925819614624879738881");
}

TEST(BigIntegerTest, DivisionByZeroThrowsItsOwnClass) {
    const std::string expected = "DivideByZeroException: Attempted to divide by zero.";
    EXPECT_EQ(BigThrownMessage([] { BigInteger::Divide(BigInteger(5), BigInteger(0)); }), expected);
    EXPECT_EQ(BigThrownMessage([] { BigInteger::Remainder(BigInteger(5), BigInteger(0)); }), expected);
    EXPECT_EQ(BigThrownMessage([] { BigInteger::ModPow(BigInteger(5), BigInteger(3), BigInteger(0)); }), expected);
    EXPECT_THROW(BigInteger::Divide(BigInteger(5), BigInteger(0)), DotNet::DivideByZeroException);
    bool caughtGeneral = false;
    try {
        BigInteger::Divide(BigInteger(1), BigInteger(0));
    } catch (const Veltrane::DivideByZeroException&) {
        caughtGeneral = true;
    } catch (const DotNet::DivideByZeroException&) {}
    EXPECT_FALSE(caughtGeneral);
}

TEST(BigIntegerTest, PowFollowsSigns) {
    EXPECT_EQ(BigInteger::Pow(BigInteger(-2), 3), BigInteger(-8));
    EXPECT_EQ(BigInteger::Pow(BigInteger(0), 0), BigInteger(1));
    EXPECT_EQ(BigInteger::Pow(BigInteger(10), 30).ToString(), "1" + std::string(30, '0'));
    EXPECT_EQ(BigThrownMessage([] { BigInteger::Pow(BigInteger(3), -1); }),
              "ArgumentOutOfRangeException: Non-negative number required. (Parameter 'exponent')");
}

TEST(BigIntegerTest, ModPowTable) {
    struct Case {
        int64_t v, e, m, expected;
    };
    const Case cases[] = {
        {4, 13, 497, 445}, {-4, 13, 497, -445}, {-4, 2, 497, 16},
        {12345, 0, 7, 1},  {12345, 5, 1, 0},    {12345, 5, -1, 0},
        {3, 4, -5, 1},     {0, 0, 7, 1},        {2, 256, 1000000007, 792845266},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BigInteger::ModPow(BigInteger(c.v), BigInteger(c.e), BigInteger(c.m)), BigInteger(c.expected))
            << c.v << "^" << c.e << " mod " << c.m;
    }
    EXPECT_EQ(BigThrownMessage([] { BigInteger::ModPow(BigInteger(3), BigInteger(-1), BigInteger(7)); }),
              "ArgumentOutOfRangeException: The number must be greater than or equal to zero. (Parameter 'exponent')");
}

TEST(BigIntegerTest, ModPowMatchesFermatOnALargePrime) {
    // 2^127 - 1 is prime: a^(p-1) = 1 (mod p).
    const BigInteger p = BigInteger::Subtract(BigPowerOfTwo(127), BigInteger(1));
    const BigInteger pm1 = BigInteger::Subtract(p, BigInteger(1));
    EXPECT_EQ(BigInteger::ModPow(BigFromText("98765432109876543210987654321"), pm1, p), BigInteger(1));
}

TEST(BigIntegerTest, Shifts) {
    EXPECT_EQ(BigInteger::ShiftRight(BigInteger(-1), 100), BigInteger(-1));
    EXPECT_EQ(BigInteger::ShiftRight(BigInteger(-3), 1), BigInteger(-2));
    EXPECT_EQ(BigInteger::ShiftRight(BigInteger(3), 1), BigInteger(1));
    EXPECT_EQ(BigInteger::ShiftLeft(BigInteger(-3), 2), BigInteger(-12));
    EXPECT_EQ(BigInteger::ShiftRight(BigInteger(-4), 2), BigInteger(-1));
    const BigInteger v = BigFromText("-123456789012345678901234567");
    EXPECT_EQ(BigInteger::ShiftLeft(v, -1), BigInteger::ShiftRight(v, 1));
    EXPECT_EQ(BigInteger::ShiftRight(v, -5), BigInteger::ShiftLeft(v, 5));
    EXPECT_EQ(BigInteger::ShiftLeft(BigInteger(1), int64_t{64}).ToString(), "18446744073709551616");
    EXPECT_EQ(BigInteger::ShiftRight(BigInteger::ShiftLeft(v, 77), 77), v);
}

TEST(BigIntegerTest, CompareOrdersBySignThenMagnitude) {
    const std::vector<BigInteger> ordered = {
        BigFromText("-100000000000000000000"),
        BigInteger(-5),
        BigInteger(-4),
        BigInteger(0),
        BigInteger(4),
        BigInteger(5),
        BigFromText("100000000000000000000"),
    };
    for (size_t i = 0; i < ordered.size(); ++i) {
        for (size_t j = 0; j < ordered.size(); ++j) {
            const int expected = i < j ? -1 : (i > j ? 1 : 0);
            EXPECT_EQ(BigInteger::Compare(ordered[i], ordered[j]), expected) << i << " vs " << j;
        }
    }
}

TEST(BigIntegerTest, ByteFormExamplesAndRoundTrips) {
    struct Case {
        int64_t value;
        const char* bytes;
    };
    const Case cases[] = {
        {0, "00"},
        {1, "01"},
        {127, "7F"},
        {128, "80 00"},
        {255, "FF 00"},
        {256, "00 01"},
        {-1, "FF"},
        {-128, "80"},
        {-129, "7F FF"},
        {-256, "00 FF"},
        {4294967296, "00 00 00 00 01"},
        {-2147483648LL, "00 00 00 80"},
        {-2147483649LL, "FF FF FF 7F FF"},
    };
    for (const Case& c : cases) {
        const BigInteger v(c.value);
        const std::vector<uint8_t> bytes = v.ToByteArray();
        EXPECT_EQ(BigHexBytes(bytes), c.bytes) << c.value;
        EXPECT_EQ(BigInteger::FromBytes(bytes.data(), bytes.size()), v) << c.value;
    }
    const uint8_t ff[] = {0xFF};
    EXPECT_EQ(BigInteger::FromBytes(ff, 1), BigInteger(-1));
    const uint8_t ff00[] = {0xFF, 0x00};
    EXPECT_EQ(BigInteger::FromBytes(ff00, 2), BigInteger(255));
    // The most negative value of a width has no room for the add-one carry.
    const uint8_t minFive[] = {0, 0, 0, 0, 0x80};
    EXPECT_EQ(BigInteger::FromBytes(minFive, 5).ToString(), "-549755813888");
    const uint8_t minEight[] = {0, 0, 0, 0, 0, 0, 0, 0x80};
    EXPECT_EQ(BigInteger::FromBytes(minEight, 8), BigInteger(std::numeric_limits<int64_t>::min()));
}

TEST(BigIntegerTest, ParseHexIsTwosComplement) {
    auto hex = [](const char* t) { return BigInteger::ParseHex(t, std::strlen(t)); };
    EXPECT_EQ(hex("FF"), BigInteger(-1));
    EXPECT_EQ(hex("0FF"), BigInteger(255));
    EXPECT_EQ(hex(" 7f "), BigInteger(127));
    EXPECT_EQ(hex("80"), BigInteger(-128));
    EXPECT_EQ(hex("\t0123456789abcdefABCDEF\n").ToString(), "1375488932539311409843695");
    EXPECT_EQ(hex("8000000000000000"), BigInteger(std::numeric_limits<int64_t>::min()));
    const std::string message = "FormatException: The value could not be parsed.";
    EXPECT_EQ(BigThrownMessage([&] { hex(""); }), message);
    EXPECT_EQ(BigThrownMessage([&] { hex("   "); }), message);
    EXPECT_EQ(BigThrownMessage([&] { hex("G"); }), message);
    EXPECT_EQ(BigThrownMessage([&] { hex("1 2"); }), message);
}

TEST(BigIntegerTest, ParseAcceptsOnlyDigits) {
    for (const char* bad : {"", "-1", "+1", " 1", "1.0", "1 ", "1e3"}) {
        EXPECT_EQ(BigThrownMessage([&] { BigInteger::Parse(bad, std::strlen(bad)); }),
                  "FormatException: The value could not be parsed.")
            << bad;
    }
    EXPECT_EQ(BigInteger::Parse("1234567890123456789", 19), BigInteger(int64_t{1234567890123456789}));
    const std::u16string wide = u"98765432109876543210";
    EXPECT_EQ(BigInteger::Parse(wide.data(), wide.size()).ToString(), "98765432109876543210");
    const std::u16string wideBad = u"12\u0663";
    EXPECT_THROW(BigInteger::Parse(wideBad.data(), wideBad.size()), FormatException);
    // U+0131 narrows to '1' but is not a digit.
    const std::u16string narrowing = u"\u0131";
    EXPECT_THROW(BigInteger::Parse(narrowing.data(), narrowing.size()), FormatException);
}

TEST(BigIntegerTest, ToStringPadsLowerChunks) {
    EXPECT_EQ(BigInteger(int64_t{-1234567890123}).ToString(), "-1234567890123");
    EXPECT_EQ(BigInteger(1000000000).ToString(), "1000000000");
    EXPECT_EQ(BigInteger(uint64_t{1000000000000000001ull}).ToString(), "1000000000000000001");
    const std::string long_ = "1000000000000000000000000000000000000000000000000000000000000000000000007";
    EXPECT_EQ(BigFromText(long_).ToString(), long_);
}

TEST(BigIntegerTest, IntegerConversionLimits) {
    const BigInteger minInt64(std::numeric_limits<int64_t>::min());
    EXPECT_EQ(minInt64.ToInt64(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(BigThrownMessage([] { BigPowerOfTwo(63).ToInt64(); }),
              "OverflowException: Value was either too large or too small for an Int64.");
    EXPECT_EQ(BigInteger(-2147483648LL).ToInt32(), -2147483647 - 1);
    EXPECT_EQ(BigThrownMessage([] { BigInteger(2147483648LL).ToInt32(); }),
              "OverflowException: Value was either too large or too small for an Int32.");
    EXPECT_EQ(BigThrownMessage([] { BigInteger(-2147483649LL).ToInt32(); }),
              "OverflowException: Value was either too large or too small for an Int32.");
    EXPECT_EQ(BigThrownMessage([] { BigInteger(-1).ToUInt64(); }),
              "OverflowException: Value was either too large or too small for a UInt64.");
    EXPECT_EQ(BigInteger(uint64_t{0xFFFFFFFFFFFFFFFFull}).ToUInt64(), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_THROW(BigPowerOfTwo(64).ToUInt64(), OverflowException);
}

TEST(BigIntegerTest, ToDoubleRoundsToNearestEven) {
    const BigInteger two53 = BigPowerOfTwo(53);
    EXPECT_EQ(BigInteger::Add(two53, BigInteger(1)).ToDouble(), 9007199254740992.0);
    EXPECT_EQ(BigInteger::Add(two53, BigInteger(3)).ToDouble(), 9007199254740996.0);
    // Just above half rounds up even from an even mantissa.
    const BigInteger aboveHalf = BigInteger::Add(BigPowerOfTwo(60), BigInteger::Add(BigPowerOfTwo(7), BigInteger(1)));
    EXPECT_EQ(aboveHalf.ToDouble(), std::ldexp(1.0, 60) + 256.0);
    EXPECT_EQ(BigPowerOfTwo(1024).ToDouble(), std::numeric_limits<double>::infinity());
    // The largest double plus just under half an ulp stays finite; half an ulp rounds up to infinity.
    const BigInteger maxDouble = BigInteger::Subtract(BigPowerOfTwo(1024), BigPowerOfTwo(971));
    EXPECT_EQ(maxDouble.ToDouble(), std::numeric_limits<double>::max());
    EXPECT_EQ(BigInteger::Add(maxDouble, BigInteger::Subtract(BigPowerOfTwo(970), BigInteger(1))).ToDouble(),
              std::numeric_limits<double>::max());
    EXPECT_EQ(BigInteger::Add(maxDouble, BigPowerOfTwo(970)).ToDouble(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(BigInteger(-5).ToDouble(), -5.0);
    EXPECT_EQ(BigInteger(0).ToDouble(), 0.0);
    EXPECT_FALSE(std::signbit(BigInteger(0).ToDouble()));
}

TEST(BigIntegerTest, ToDoubleConvertsValuesBelowMinusTwoToThe63) {
    // Negative values beyond the Int64 range convert by their magnitude.
    const BigInteger below = BigInteger::Subtract(BigInteger(std::numeric_limits<int64_t>::min()), BigInteger(1));
    EXPECT_EQ(below.ToDouble(), -9223372036854775808.0);
    EXPECT_EQ(BigFromText("-1" + std::string(30, '0')).ToDouble(), -1e30);
    EXPECT_EQ(BigInteger::Subtract(BigInteger(0), BigPowerOfTwo(1100)).ToDouble(),
              -std::numeric_limits<double>::infinity());
    const BigInteger negTie = BigInteger::Subtract(BigInteger(0), BigInteger::Add(BigPowerOfTwo(53), BigInteger(3)));
    EXPECT_EQ(negTie.ToDouble(), -9007199254740996.0);
}

TEST(BigIntegerTest, MagnitudeHelpers) {
    BigInteger::Limbs m{0xFFFFFFFFu};
    BigInteger::MultiplyAddSmall(m, 0xFFFFFFFFu, 0xFFFFFFFFu);
    EXPECT_EQ(m, (BigInteger::Limbs{0x00000000u, 0xFFFFFFFFu}));
    BigInteger::Limbs empty;
    BigInteger::MultiplyAddSmall(empty, 10, 0);
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(BigInteger::MultiplyMagnitudes({}, {5}).empty());
    EXPECT_EQ(BigInteger::AddMagnitudes({0xFFFFFFFFu}, {1u}), (BigInteger::Limbs{0u, 1u}));
    BigInteger::Limbs q, r;
    BigInteger::DivRemMagnitudes({5u}, {7u, 1u}, q, r);
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(r, BigInteger::Limbs{5u});
    EXPECT_THROW(BigInteger::DivRemMagnitudes({5u}, {}, q, r), DotNet::DivideByZeroException);
}

}  // namespace
}  // namespace Veltrane::DotNet
