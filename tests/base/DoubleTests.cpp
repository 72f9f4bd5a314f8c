#include "base/Double.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "base/BigInteger.h"

namespace Veltrane::DotNet {
namespace {

uint64_t ParseBitsOf(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

std::u16string ParseWiden(const std::string& s) { return std::u16string(s.begin(), s.end()); }

struct ParseOutcome {
    bool ok;
    double value;
};

ParseOutcome ParseText(const std::u16string& text) {
    double value = 12345.0;
    const bool ok = Double::TryParse(text.data(), static_cast<int32_t>(text.size()), &value);
    return {ok, value};
}

ParseOutcome ParseText(const std::string& text) { return ParseText(ParseWiden(text)); }

constexpr double Inf = std::numeric_limits<double>::infinity();

TEST(DoubleParseTest, AcceptedTexts) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"0", 0.0},
        {"12.5", 12.5},
        {"  42  ", 42.0},
        {"5.", 5.0},
        {".5", 0.5},
        {"5.e2", 500.0},
        {"1E+02", 100.0},
        {"1e0000001", 10.0},
        {"0000.5000", 0.5},
        {"+7", 7.0},
        {"0e999999", 0.0},
        {"1e309", Inf},
        {"1e400", Inf},
        {"-1e400", -Inf},
        {"1e9999999", Inf},
        {"9007199254740993", 9007199254740992.0},
        {"9007199254740993.0000000001", 9007199254740994.0},
        {"9007199254740995", 9007199254740996.0},
        {"1.7976931348623158e308", std::numeric_limits<double>::max()},
        {"1.7976931348623159e308", Inf},
        {"123456789012345678901234567890", 1.2345678901234568e29},
        {"0.1", 0.1},
        {"123.456", 123.456},
        {"1e23", 1e23},
        {"8.98846567431158e307", 8.98846567431158e307},
        {"2.5e-324", 4.9406564584124654e-324},
        {"4.9e-324", 4.9406564584124654e-324},
        {"2.4e-324", 0.0},
        {"infinity", Inf},
        {"+INFINITY", Inf},
        {"-Infinity", -Inf},
    };
    for (const Case& c : cases) {
        const ParseOutcome r = ParseText(std::string(c.text));
        EXPECT_TRUE(r.ok) << c.text;
        EXPECT_EQ(ParseBitsOf(r.value), ParseBitsOf(c.value)) << c.text << " gave " << r.value;
    }
}

TEST(DoubleParseTest, SignedZerosAndSubnormals) {
    EXPECT_EQ(ParseBitsOf(ParseText(std::string("-0")).value), 0x8000000000000000ull);
    EXPECT_EQ(ParseBitsOf(ParseText(std::string("-0.0")).value), 0x8000000000000000ull);
    EXPECT_EQ(ParseBitsOf(ParseText(std::string("-1e-400")).value), 0x8000000000000000ull);
    EXPECT_EQ(ParseBitsOf(ParseText(std::string("2.2250738585072011e-308")).value), 0x000FFFFFFFFFFFFFull);
    EXPECT_EQ(ParseBitsOf(ParseText(std::string("2.2250738585072014e-308")).value), 0x0010000000000000ull);
}

TEST(DoubleParseTest, WordsGiveTheNegativeQuietNaN) {
    for (const char* word : {"NaN", "nan", "NAN", "+nan", "-NaN", " NaN\t"}) {
        const ParseOutcome r = ParseText(std::string(word));
        EXPECT_TRUE(r.ok) << word;
        EXPECT_EQ(ParseBitsOf(r.value), 0xFFF8000000000000ull) << word;
    }
}

TEST(DoubleParseTest, RejectedTextsStorePositiveZero) {
    for (const char* text :
         {"",      "   ",  "+",     "-",   ".",    ".e2",  ".e1",  "1e",         "1e+", "1e-x", "1 2",   "1..2",
          "1e2.5", "0x10", "1,000", "Inf", "+Inf", "NaN0", "NaNx", "- Infinity", "--1", "+-1",  "1e2e3", "Infinityx"}) {
        const ParseOutcome r = ParseText(std::string(text));
        EXPECT_FALSE(r.ok) << text;
        EXPECT_EQ(ParseBitsOf(r.value), 0u) << text;
    }
}

TEST(DoubleParseTest, WhiteSpaceIsTheProgramsSet) {
    EXPECT_EQ(ParseText(u"  12.5\u00A0").value, 12.5);
    EXPECT_TRUE(ParseText(u"\u3000\u2028-3\u0085\u1680").ok);
    EXPECT_FALSE(ParseText(u"\u200B1").ok);
    EXPECT_FALSE(ParseText(u"1\uFEFF").ok);
    // Full-width and other script digits are not digits here.
    EXPECT_FALSE(ParseText(u"\uFF11").ok);
}

TEST(DoubleParseTest, EqualsAsciiIgnoreCase) {
    const std::u16string text = u"iNfInItY";
    EXPECT_TRUE(Double::EqualsAsciiIgnoreCase(text.data(), 8, "Infinity", 8));
    EXPECT_FALSE(Double::EqualsAsciiIgnoreCase(text.data(), 7, "Infinity", 8));
    EXPECT_TRUE(Double::EqualsAsciiIgnoreCase(text.data(), 0, "", 0));
    // Only ASCII letters fold: U+0131 (dotless i) is not 'I'.
    const std::u16string dotless = u"\u0131";
    EXPECT_FALSE(Double::EqualsAsciiIgnoreCase(dotless.data(), 1, "I", 1));
    const std::u16string at = u"@";
    EXPECT_FALSE(Double::EqualsAsciiIgnoreCase(at.data(), 1, "`", 1));
}

TEST(DoubleParseTest, DigitsToDoubleAndRoundScaled) {
    EXPECT_EQ(Double::DigitsToDouble("", 5), 0.0);
    EXPECT_EQ(Double::DigitsToDouble("25", -1), 2.5);
    EXPECT_EQ(Double::DigitsToDouble("1000", -3), 1.0);
    EXPECT_EQ(Double::DigitsToDouble("17976931348623157", 292), std::numeric_limits<double>::max());
    // 3 x 2^-2 exactly, and ties at the last bit.
    EXPECT_EQ(Double::RoundScaled(BigInteger(3), -2, false), 0.75);
    const BigInteger tieEven = BigInteger::Add(BigInteger::ShiftLeft(BigInteger(1), 54), BigInteger(2));
    EXPECT_EQ(Double::RoundScaled(tieEven, 0, false), 18014398509481984.0);
    EXPECT_EQ(Double::RoundScaled(tieEven, 0, true), 18014398509481988.0);
    // Subnormal results, the smallest one and half of it.
    EXPECT_EQ(Double::RoundScaled(BigInteger(1), -1074, false), 4.9406564584124654e-324);
    EXPECT_EQ(Double::RoundScaled(BigInteger(1), -1075, false), 0.0);
    EXPECT_EQ(Double::RoundScaled(BigInteger(1), -1075, true), 4.9406564584124654e-324);
    EXPECT_EQ(Double::RoundScaled(BigInteger(3), -1076, false), 4.9406564584124654e-324);
    EXPECT_EQ(Double::RoundScaled(BigInteger(1), -1080, true), 0.0);
    // Rounding that carries out of the subnormal range into the smallest normal.
    const BigInteger allOnes = BigInteger::Subtract(BigInteger::ShiftLeft(BigInteger(1), 53), BigInteger(1));
    EXPECT_EQ(ParseBitsOf(Double::RoundScaled(allOnes, -1075, false)), 0x0010000000000000ull);
    EXPECT_EQ(Double::RoundScaled(BigInteger(1), 1024, false), Inf);
    EXPECT_EQ(Double::RoundScaled(allOnes, 971, false), std::numeric_limits<double>::max());
    EXPECT_EQ(Double::RoundScaled(BigInteger(0), 0, true), 0.0);
}

TEST(DoubleParseTest, MatchesCorrectlyRoundedReference) {
    // glibc's strtod rounds correctly; compare on random decimals of all lengths.
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 4000; ++i) {
        const int digitCount = 1 + static_cast<int>(random() % (i % 10 == 0 ? 900 : 30));
        std::string text;
        for (int d = 0; d < digitCount; ++d) {
            text.push_back(static_cast<char>('0' + random() % 10));
        }
        const int point = static_cast<int>(random() % (digitCount + 1));
        text.insert(static_cast<size_t>(point), ".");
        if (text == ".") {
            text = "0";
        }
        const int exponent = static_cast<int>(random() % 700) - 350 - (i % 3 == 0 ? digitCount : 0);
        text += "e" + std::to_string(exponent);
        const ParseOutcome r = ParseText(text);
        ASSERT_TRUE(r.ok) << text;
        ASSERT_EQ(ParseBitsOf(r.value), ParseBitsOf(std::strtod(text.c_str(), nullptr))) << text;
    }
}

TEST(DoubleParseTest, NearHalfwayWithLongTails) {
    // 2^53 + 1 is halfway between two doubles; what follows far beyond the
    // kept digits still decides the rounding.
    const std::string half = "9007199254740993";
    const std::string zeros(2000, '0');
    EXPECT_EQ(ParseText(half + "." + zeros).value, 9007199254740992.0);
    EXPECT_EQ(ParseText(half + "." + zeros + "1").value, 9007199254740994.0);
    EXPECT_EQ(ParseText(half + zeros + "1e-2001").value, 9007199254740994.0);
    EXPECT_EQ(ParseText(half + zeros + "e-2000").value, 9007199254740992.0);
    // The same through DigitsToDouble with an over-long digit string.
    EXPECT_EQ(Double::DigitsToDouble(half + zeros + "1", -2001), 9007199254740994.0);
    EXPECT_EQ(Double::DigitsToDouble(half + zeros, -2000), 9007199254740992.0);
    // Just below the halfway point: ...92.99999... rounds down.
    EXPECT_EQ(ParseText("9007199254740992." + std::string(3000, '9')).value, 9007199254740992.0);
}

TEST(DoubleParseTest, MegabyteDigitRunsConvertQuickly) {
    // One million digits: linear work, and the value is still exact.
    const std::string ones(1 << 20, '1');
    EXPECT_EQ(ParseText(ones).value, Inf);
    EXPECT_EQ(ParseText("0." + ones).value, 0.1111111111111111);
    EXPECT_EQ(ParseText(ones + "e-1048575").value, 1.1111111111111112);
    EXPECT_EQ(ParseText("0." + std::string(1 << 20, '0') + "3e1048578").value, 30.0);
    EXPECT_EQ(Double::DigitsToDouble(ones, -(1 << 20)), 0.1111111111111111);
    // A long fraction with an exponent past the old accumulation limit.
    EXPECT_EQ(ParseText("0." + std::string(1000000, '0') + "1e1000005").value, 10000.0);
    EXPECT_EQ(ParseText(ones + "e-1500000").value, 0.0);
}

}  // namespace
}  // namespace Veltrane::DotNet
