#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "avm2/runtime/Avm2Object.h"
#include "avm2/values/Avm2Value.h"
#include "base/GcHeap.h"

namespace Veltrane::Avm2 {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

void ExpectSame(double actual, double expected, const std::u16string& text) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << std::string(text.begin(), text.end());
    } else {
        EXPECT_EQ(actual, expected) << std::string(text.begin(), text.end());
        EXPECT_EQ(std::signbit(actual), std::signbit(expected)) << std::string(text.begin(), text.end());
    }
}

TEST(Avm2ValueConversionTest, StringToNumber) {
    const struct {
        std::u16string text;
        double expected;
    } cases[] = {
        {u"", 0},        {u"   ", 0},      {u" 12 ", 12},       {u"0x1A", 26},
        {u"-0x1A", -26}, {u"+0x1a", 26},   {u"0x", kNaN},       {u"0x1G", kNaN},
        {u"-0", -0.0},   {u"1e3", 1000},   {u"Infinity", kInf}, {u"-Infinity", -kInf},
        {u"abc", kNaN},  {u"12abc", kNaN}, {u"-0x0", -0.0},     {u"\u3000 7.5\t", 7.5},
    };
    for (const auto& c : cases) ExpectSame(Avm2Value::StringToNumber(c.text), c.expected, c.text);
}

TEST(Avm2ValueConversionTest, PrefixReaders) {
    EXPECT_EQ(Avm2Value::ParseFloatPrefix(u"3.5abc"), 3.5);
    EXPECT_TRUE(std::isnan(Avm2Value::ParseFloatPrefix(u"abc")));
    const struct {
        std::u16string text;
        int radix;
        double value;
        int end;
    } cases[] = {
        {u"ff", 16, 255, 2},
        {u"12z", 10, 12, 2},
        {u"z", 10, 0, 0},
        {u"99999999999999999999", 10, 1e20, 20},
        // Past 2^53 the digits are kept exactly and rounded once, ties to even.
        {u"9007199254740993", 10, 9007199254740992.0, 16},
        {u"9007199254740995", 10, 9007199254740996.0, 16},
    };
    for (const auto& c : cases) {
        std::int32_t end = -1;
        EXPECT_EQ(Avm2Value::ParseIntPrefix(c.text, 0, c.radix, end), c.value);
        EXPECT_EQ(end, c.end);
    }
}

TEST(Avm2ValueConversionTest, LongDigitRunsStayLinearAndReachInfinity) {
    const std::u16string digits(1 << 20, u'7');
    std::int32_t end = 0;
    EXPECT_EQ(Avm2Value::ParseIntPrefix(digits, 0, 10, end), kInf);
    EXPECT_EQ(end, 1 << 20);
}

TEST(Avm2ValueConversionTest, ToInt32) {
    const struct {
        double value;
        std::int32_t expected;
    } cases[] = {
        {4294967296.0, 0},
        {2147483648.0, -2147483647 - 1},
        {-1.5, -1},
        {kNaN, 0},
        {1e300, 0},
        {-2147483649.0, 2147483647},
        {kInf, 0},
        {4294967295.0, -1},
        {1e19 + 12345, static_cast<std::int32_t>(static_cast<std::uint32_t>(std::fmod(1e19 + 12345, 4294967296.0)))},
    };
    for (const auto& c : cases) EXPECT_EQ(Avm2Value::ToInt32(Avm2Value::FromNumber(c.value)), c.expected) << c.value;
    EXPECT_EQ(Avm2Value::ToInt32(Avm2Value::FromString(u"0x10")), 16);
}

TEST(Avm2ValueConversionTest, ToBooleanAndToNumberOfEveryType) {
    EXPECT_FALSE(Avm2Value::ToBoolean(Avm2Value::FromNumber(kNaN)));
    EXPECT_FALSE(Avm2Value::ToBoolean(Avm2Value::FromNumber(-0.0)));
    EXPECT_FALSE(Avm2Value::ToBoolean(Avm2Value::FromString(u"")));
    EXPECT_TRUE(Avm2Value::ToBoolean(Avm2Value::FromObject(Avm2Object::New())));
    EXPECT_TRUE(Avm2Value::ToBoolean(Avm2Value::FromNamespace(AbcNamespace::Public())));
    EXPECT_EQ(Avm2Value::ToNumber(Avm2Value::Null()), 0);
    EXPECT_TRUE(std::isnan(Avm2Value::ToNumber(Avm2Value::Undefined())));
    EXPECT_TRUE(std::isnan(Avm2Value::ToNumber(Avm2Value::FromNamespace(AbcNamespace::Public()))));
}

// An object whose primitive value is again an object.
class StubbornObject final : public Avm2Object {
public:
    Avm2Value DefaultValue(bool) override { return Avm2Value::FromObject(this); }
};

TEST(Avm2ValueConversionTest, ToString) {
    EXPECT_EQ(Avm2Value::ToString(Avm2Value::FromUInt(4294967295u)), u"4294967295");
    EXPECT_EQ(Avm2Value::ToString(Avm2Value::FromBool(true)), u"true");
    EXPECT_EQ(Avm2Value::ToString(Avm2Value::FromInt(-7)), u"-7");
    EXPECT_EQ(Avm2Value::ToString(Avm2Value::Undefined()), u"undefined");
    EXPECT_EQ(Avm2Value::ToString(Avm2Value::FromObject(Avm2Object::New())), u"[object Object]");
    EXPECT_EQ(Avm2Value::ToString(Avm2Value::FromObject(GcNew<StubbornObject>())), u"[object Object]");
    EXPECT_EQ(Avm2Value::ToString(Avm2Value::FromNamespace(AbcNamespace(AbcNamespaceKind::Package, u"a.b"))), u"a.b");
}

TEST(Avm2ValueConversionTest, ParseVersionIsPerThread) {
    Avm2Value::SetParseSwfVersion(9);
    int seenOnOtherThread = 0;
    std::thread other([&] { seenOnOtherThread = Avm2Value::ParseSwfVersion(); });
    other.join();
    EXPECT_EQ(seenOnOtherThread, 30);
    EXPECT_EQ(Avm2Value::ParseSwfVersion(), 9);
    Avm2Value::SetParseSwfVersion(30);
}

}  // namespace
}  // namespace Veltrane::Avm2
