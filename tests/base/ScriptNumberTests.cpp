#include "base/ScriptNumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace Veltrane::DotNet {
namespace {

constexpr double ScriptInf = std::numeric_limits<double>::infinity();

uint64_t ScriptBitsOf(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

std::u16string ScriptWiden(const std::string& s) { return std::u16string(s.begin(), s.end()); }

double Avm1(const std::u16string& text, bool strict) {
    return ParseAvm1Decimal(text.data(), static_cast<int32_t>(text.size()), strict);
}

double Avm1(const std::string& text, bool strict = true) { return Avm1(ScriptWiden(text), strict); }

struct Avm2Outcome {
    bool ok;
    double value;
};

Avm2Outcome Avm2(const std::u16string& text, bool strict = true, int swfVersion = 20) {
    double value = 12345.0;
    const bool ok = ParseAvm2Decimal(text.data(), static_cast<int32_t>(text.size()), swfVersion, strict, &value);
    return {ok, value};
}

Avm2Outcome Avm2(const std::string& text, bool strict = true, int swfVersion = 20) {
    return Avm2(ScriptWiden(text), strict, swfVersion);
}

constexpr uint64_t ScriptNaNBits = 0xFFF8000000000000ull;

TEST(ScriptNumberTest, Avm1NoNumberIsNaN) {
    for (const char* text : {"", "  ", "+", "-", "e5", "x1", "+-1"}) {
        for (bool strict : {true, false}) {
            EXPECT_EQ(ScriptBitsOf(Avm1(std::string(text), strict)), ScriptNaNBits) << text << " " << strict;
        }
    }
    // U+00A0 is not white space for this reader.
    EXPECT_TRUE(std::isnan(Avm1(u"\u00A01", false)));
}

TEST(ScriptNumberTest, Avm1Grammar) {
    EXPECT_EQ(Avm1("."), 0.0);
    EXPECT_EQ(ScriptBitsOf(Avm1("-.")), 0x8000000000000000ull);
    EXPECT_EQ(ScriptBitsOf(Avm1("-0")), 0x8000000000000000ull);
    EXPECT_EQ(Avm1(".e5"), 0.0);
    EXPECT_EQ(Avm1("1e-"), 1.0);
    EXPECT_EQ(Avm1("1e"), 1.0);
    EXPECT_EQ(Avm1("1E3"), 1000.0);
    EXPECT_EQ(Avm1("\t\n 25e-1"), 2.5);
    EXPECT_TRUE(std::isnan(Avm1("12 ", true)));
    EXPECT_EQ(Avm1("12 ", false), 12.0);
    EXPECT_EQ(Avm1("12abc", false), 12.0);
    EXPECT_EQ(Avm1("1.2.3", false), 1.23);
    EXPECT_EQ(Avm1("1..5", false), 1.5);
    EXPECT_TRUE(std::isnan(Avm1("1.2.3", true)));
    EXPECT_EQ(Avm1("-2.5e+1x", false), -25.0);
}

TEST(ScriptNumberTest, Avm1SumsDigitByDigit) {
    EXPECT_EQ(Avm1("9.95"), 9.950000000000001);
    EXPECT_EQ(Avm1("3.14159"), 3.1415900000000003);
    EXPECT_EQ(Avm1("0.1"), 0.1);
    EXPECT_EQ(Avm1("1.1"), 1.1);
    EXPECT_EQ(Avm1("123.456"), 123.456);
    EXPECT_EQ(Avm1("1e309"), ScriptInf);
}

TEST(ScriptNumberTest, Avm1HugeExponentsSaturate) {
    // Exponents past 32 bits must not wrap around (4294967297 would read as 1).
    EXPECT_EQ(Avm1("1e4294967297"), ScriptInf);
    EXPECT_EQ(Avm1("1e99999999999999999999"), ScriptInf);
    EXPECT_EQ(Avm1("1e-4294967297"), 0.0);
    EXPECT_EQ(Avm1("-1e-99999999999999999999"), -0.0);
    EXPECT_TRUE(std::signbit(Avm1("-1e-99999999999999999999")));
}

TEST(ScriptNumberTest, Avm1LongMantissas) {
    EXPECT_NEAR(Avm1(std::string(400, '1') + "e-390"), 1.1111111111111111e9, 1e-6);
    const double ninth = Avm1("0." + std::string(1 << 20, '1'));
    EXPECT_NEAR(ninth, 1.0 / 9.0, 1e-15);
    EXPECT_EQ(Avm1(std::string(1 << 20, '1')), ScriptInf);
}

TEST(ScriptNumberTest, Avm2EmptyText) {
    const Avm2Outcome strictEmpty = Avm2("");
    EXPECT_TRUE(strictEmpty.ok);
    EXPECT_EQ(ScriptBitsOf(strictEmpty.value), 0u);
    const Avm2Outcome strictSpace = Avm2(u"  \u200B\u3000");
    EXPECT_TRUE(strictSpace.ok);
    EXPECT_EQ(ScriptBitsOf(strictSpace.value), 0u);
    const Avm2Outcome lenientEmpty = Avm2("", false);
    EXPECT_FALSE(lenientEmpty.ok);
    EXPECT_EQ(ScriptBitsOf(lenientEmpty.value), 0u);
}

TEST(ScriptNumberTest, Avm2Exponents) {
    EXPECT_EQ(Avm2("1e").value, 1.0);
    EXPECT_EQ(Avm2("1e+").value, 1.0);
    const Avm2Outcome dangling = Avm2("1e-");
    EXPECT_FALSE(dangling.ok);
    EXPECT_EQ(ScriptBitsOf(dangling.value), ScriptNaNBits);
    EXPECT_FALSE(Avm2("1ex").ok);
    EXPECT_TRUE(Avm2("1ex", false).ok);
    EXPECT_EQ(Avm2("1ex", false).value, 1.0);
    EXPECT_EQ(Avm2("1e-x", false).value, 1.0);
    EXPECT_EQ(Avm2("2.5E+2").value, 250.0);
}

TEST(ScriptNumberTest, Avm2Infinity) {
    for (bool strict : {true, false}) {
        EXPECT_EQ(Avm2("Infinity", strict).value, ScriptInf);
        EXPECT_EQ(Avm2("+Infinity", strict).value, ScriptInf);
        EXPECT_EQ(Avm2("-Infinity", strict).value, -ScriptInf);
        EXPECT_FALSE(Avm2("infinity", strict).ok);
        EXPECT_FALSE(Avm2("Infinityx", strict).ok);
        const Avm2Outcome spaced = Avm2("Infinity  x", strict);
        EXPECT_TRUE(spaced.ok);
        EXPECT_EQ(spaced.value, ScriptInf);
        EXPECT_EQ(Avm2("- Infinity", strict).value, -ScriptInf);
        EXPECT_FALSE(Avm2(".", strict).ok);
        EXPECT_FALSE(Avm2("Inf", strict).ok);
        EXPECT_FALSE(Avm2("-", strict).ok);
    }
    // U+00A0 after the word is not script white space.
    EXPECT_FALSE(Avm2(u"Infinity\u00A0").ok);
}

TEST(ScriptNumberTest, Avm2WalkDependsOnSwfVersion) {
    EXPECT_EQ(Avm2("1.2.3", false, 10).value, 12.3);
    EXPECT_EQ(Avm2("1.2.3", false, 11).value, 1.2);
    EXPECT_FALSE(Avm2("1.2.3", true, 10).ok);
    // Sixteen or more digits walk the same way on the exact path.
    EXPECT_EQ(Avm2("1.000000000000000.5", false, 10).value, static_cast<double>(10000000000000005ull) / 10.0);
    EXPECT_EQ(Avm2("1.000000000000000.5", false, 11).value, 1.0);
}

TEST(ScriptNumberTest, Avm2ScalesByBuiltPowers) {
    EXPECT_EQ(Avm2("7e23").value, 6.999999999999999e23);
    EXPECT_EQ(Avm2("1e300").value, 1.0000000000000006e300);
    EXPECT_EQ(Avm2("1e23").value, 1e23);
    EXPECT_EQ(Avm2("123.456").value, 123.456);
    EXPECT_EQ(Avm2("0.1").value, 0.1);
    EXPECT_EQ(Avm2("1000000000000000e285").value, 1e300);
    EXPECT_EQ(Avm2("12345678901234567890").value, 12345678901234567890.0);
}

TEST(ScriptNumberTest, Avm2ZerosAndRange) {
    const Avm2Outcome zero = Avm2("0e400");
    EXPECT_TRUE(zero.ok);
    EXPECT_EQ(ScriptBitsOf(zero.value), 0u);
    EXPECT_EQ(ScriptBitsOf(Avm2("-0e400").value), 0x8000000000000000ull);
    EXPECT_EQ(Avm2("1e400").value, ScriptInf);
    EXPECT_EQ(ScriptBitsOf(Avm2("1e-400").value), 0u);
    EXPECT_EQ(Avm2("0000000000000000000e999").value, 0.0);
}

TEST(ScriptNumberTest, Avm2StrictStopsAtNul) {
    const std::u16string text = std::u16string(u"12") + u'\0' + u"x";
    const Avm2Outcome r = Avm2(text);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.value, 12.0);
    EXPECT_FALSE(Avm2("12 x").ok);
    EXPECT_EQ(Avm2(u" 12\u2003").value, 12.0);
    EXPECT_FALSE(Avm2(u"12\u00A0").ok);
}

TEST(ScriptNumberTest, Avm2HugeExponentsSaturate) {
    EXPECT_EQ(Avm2("1e4294967297").value, ScriptInf);
    EXPECT_EQ(Avm2("1e99999999999999999999").value, ScriptInf);
    EXPECT_EQ(Avm2("1e-4294967297").value, 0.0);
    EXPECT_EQ(Avm2("12345678901234567e4294967297").value, ScriptInf);
    EXPECT_EQ(Avm2("12345678901234567e-4294967297").value, 0.0);
    EXPECT_EQ(Avm2("0e99999999999999999999").value, 0.0);
}

TEST(ScriptNumberTest, Avm2LongMantissaWithNegativeExponent) {
    // The mantissa alone overflows a double; the exponent brings it back.
    EXPECT_EQ(Avm2(std::string(400, '1') + "e-390").value, 1111111111.1111112);
    EXPECT_EQ(Avm2("0." + std::string(400, '1')).value, 0.1111111111111111);
    EXPECT_EQ(Avm2("-" + std::string(310, '9') + "e-310").value, -1.0);
}

TEST(ScriptNumberTest, Avm2MegabyteDigitRuns) {
    const std::string ones(1 << 20, '1');
    EXPECT_EQ(Avm2(ones).value, ScriptInf);
    EXPECT_EQ(Avm2("0." + ones).value, 0.1111111111111111);
    EXPECT_EQ(Avm2(ones + "e-1048575").value, 1.1111111111111112);
    EXPECT_EQ(Avm2("0." + std::string(1 << 20, '0') + "5").value, 0.0);
    // Halfway between two doubles, decided by a digit a megabyte away.
    const std::string half = "9007199254740993";
    const std::string zeros(1 << 20, '0');
    EXPECT_EQ(Avm2(half + zeros + "e-1048576").value, 9007199254740992.0);
    EXPECT_EQ(Avm2(half + zeros + "1e-1048577").value, 9007199254740994.0);
}

TEST(ScriptNumberTest, SkipScriptSpace) {
    const std::u16string text = u"\t\u200B\u205F\u3000x\u00A0";
    EXPECT_EQ(SkipScriptSpace(text.data(), static_cast<int32_t>(text.size()), 0), 4);
    EXPECT_EQ(SkipScriptSpace(text.data(), static_cast<int32_t>(text.size()), 5), 5);
    EXPECT_EQ(SkipScriptSpace(text.data(), 3, 0), 3);
    EXPECT_EQ(SkipScriptSpace(text.data(), 3, 7), 7);
    const std::u16string notSpace = u"\u0085\u1680\u202F\uFEFF";
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(SkipScriptSpace(notSpace.data(), 4, i), i);
    }
}

}  // namespace
}  // namespace Veltrane::DotNet
