#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1Value.h"
#include "base/Exception.h"
#include "base/GcHeap.h"
#include "base/GcString.h"
#include "tests/avm1/Avm1TestSupport.h"

namespace Veltrane::Avm1 {
namespace Avm1ValueTestsDetail {

using Avm1Testing::Narrow;
using Avm1Testing::ScriptTest;
using Avm1Testing::Str;

class Avm1ValueTest : public ScriptTest {};

TEST_F(Avm1ValueTest, NumberToStringTable) {
    struct Case {
        double input;
        const char* expected;
    };
    const double belowMicro = std::nextafter(1e-6, 0.0);
    const double below1e21 = std::nextafter(1e21, 0.0);
    const Case cases[] = {
        {0.1, "0.1"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {0.1 + 0.2, "0.3"},
        {123.456, "123.456"},
        {100.5, "100.5"},
        {4294967296.0, "4294967296"},
        {2147483648.5, "2147483648.5"},
        {1e15, "1e+15"},
        {999999999999999.9, "1000000000000000"},
        {9007199254740992.0, "9.00719925474099e+15"},
        {1.2345678901234568e20, "1.23456789012346e+20"},
        {1e21, "1e+21"},
        {0.00001, "0.00001"},
        {0.00001234, "0.00001234"},
        {0.000001, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {-0.001, "-0.001"},
        {belowMicro, "1e-6"},
        {-belowMicro, "-1e-6"},
        {below1e21, "1e+21"},
        {-below1e21, "-1e+21"},
        {5e-324, "4.94065645841247e-324"},
        {std::numeric_limits<double>::max(), "1.79769313486231e+308"},
        {-0.0, "0"},
        {0.0, "0"},
        {std::nan(""), "NaN"},
        {INFINITY, "Infinity"},
        {-INFINITY, "-Infinity"},
        {-2147483648.0, "-2147483648"},
        {4095, "4095"},
        {4096, "4096"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Narrow(Avm1Value::NumberToString(c.input)), c.expected) << c.input;
    }
}

TEST_F(Avm1ValueTest, ParseNumberByVersion) {
    struct Case {
        int version;
        const char* text;
        double expected;  // NaN for NaN
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {6, "0x1F", 31},
        {6, "0x-1F", -31},
        {6, "-0x1F", nan},
        {6, "0X", nan},
        {6, "0x-", nan},
        {6, "0xFFFFFFFF", -1},
        {6, "0x100000000", 0},
        {6, "010", 8},
        {6, "-010", -8},
        {6, "08", 8},
        {6, "0.5", 0.5},
        {6, " 010", 10},
        {6, "", nan},
        {6, "5 ", nan},
        {6, "0", 0},
        {7, "0x1f", 31},
        {7, "1e3", 1000},
        {5, "010", 10},
        {5, "12abc", nan},
        {4, "12abc", 12},
        {4, "abc", 0},
        {4, "", 0},
        {6, "077777777777", -1},
    };
    for (const Case& c : cases) {
        const std::u16string text = Str(c.text);
        const double result = Avm1Value::ParseNumber(text.data(), static_cast<int32_t>(text.size()), c.version);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(result)) << c.version << " '" << c.text << "' gave " << result;
        } else {
            EXPECT_EQ(result, c.expected) << c.version << " '" << c.text << "'";
        }
    }
}

TEST_F(Avm1ValueTest, ToStringAndToNumberOfEveryKindByVersion) {
    struct Case {
        int version;  // 0 = no context
        Avm1Value value;
        const char* text;
        double number;  // NaN for NaN
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {0, Avm1Value::Undefined(), "undefined", nan}, {6, Avm1Value::Undefined(), "", 0},
        {7, Avm1Value::Undefined(), "undefined", nan}, {5, Avm1Value::Undefined(), "", 0},
        {0, Avm1Value::Null(), "null", nan},           {6, Avm1Value::Null(), "null", 0},
        {7, Avm1Value::Null(), "null", nan},           {4, Avm1Value::Boolean(true), "1", nan},
        {5, Avm1Value::Boolean(true), "true", nan},    {0, Avm1Value::Boolean(false), "false", nan},
        {8, Avm1Value::Number(2.5), "2.5", nan},       {6, Avm1Value::FromString(u"0x10"), "", 16},
        {5, Avm1Value::FromString(u"0x10"), "", nan},  {7, Avm1Value::FromString(u" 12"), "", 12},
    };
    for (const Case& c : cases) {
        Avm1Context* context = c.version == 0 ? nullptr : Context(c.version);
        EXPECT_EQ(Narrow(Avm1Value::ToString(c.value, context)), c.text) << c.version;
        const double number = Avm1Value::ToNumber(c.value, context);
        if (std::isnan(c.number)) {
            EXPECT_TRUE(std::isnan(number)) << c.version << " " << c.text;
        } else {
            EXPECT_EQ(number, c.number) << c.version << " " << c.text;
        }
    }
}

TEST_F(Avm1ValueTest, ObjectConversionsGoThroughValueOfAndToString) {
    Avm1Object* plain = Keep(Avm1Object::Create());
    EXPECT_EQ(Narrow(Avm1Value::ToString(Avm1Value::Object(plain), nullptr)), "[object Object]");
    EXPECT_EQ(Narrow(Avm1Value::ToString(Avm1Value::Object(plain), Context(7))), "[type Object]");
    EXPECT_TRUE(std::isnan(Avm1Value::ToNumber(Avm1Value::Object(plain), Context(7))));

    Avm1Object* numeric = Keep(Avm1Object::Create());
    numeric->SetMember(u"valueOf", Avm1Value::Object(Keep(Avm1Testing::Returns(Avm1Value::Number(42)))), nullptr);
    numeric->SetMember(u"toString", Avm1Value::Object(Keep(Avm1Testing::Returns(Avm1Value::FromString(u"n")))),
                       nullptr);
    EXPECT_EQ(Avm1Value::ToNumber(Avm1Value::Object(numeric), Context(7)), 42);
    EXPECT_EQ(Narrow(Avm1Value::ToString(Avm1Value::Object(numeric), Context(7))), "n");

    // valueOf answering an object: NaN from SWF 5, 0 below.
    Avm1Object* selfish = Keep(Avm1Object::Create());
    selfish->SetMember(u"valueOf", Avm1Value::Object(Keep(Avm1Testing::ReturnsThis())), nullptr);
    EXPECT_TRUE(std::isnan(Avm1Value::ToNumber(Avm1Value::Object(selfish), Context(5))));
    EXPECT_EQ(Avm1Value::ToNumber(Avm1Value::Object(selfish), Context(4)), 0);
    EXPECT_EQ(selfish->ToPrimitive(Context(7)).AsObject(), selfish);

    Avm1Value nullObject;
    nullObject.Type = Avm1ValueType::Object;
    EXPECT_EQ(Narrow(Avm1Value::ToString(nullObject, Context(7))), "null");
    EXPECT_EQ(Narrow(Avm1Value::TypeOf(nullObject)), "object");
}

TEST_F(Avm1ValueTest, TypeOfStringToBooleanAndToInt32) {
    EXPECT_EQ(Narrow(Avm1Value::TypeOf(Avm1Value())), "undefined");
    EXPECT_EQ(Narrow(Avm1Value::TypeOf(Avm1Value::Null())), "null");
    EXPECT_EQ(Narrow(Avm1Value::TypeOf(Avm1Value::Object(Keep(Avm1Testing::ReturnsThis())))), "function");
    Avm1Value odd;
    odd.Type = static_cast<Avm1ValueType>(9);
    EXPECT_EQ(Narrow(Avm1Value::TypeOf(odd)), "undefined");
    EXPECT_FALSE(Avm1Value::StrictEquals(odd, odd));

    EXPECT_FALSE(Avm1Value::StringToBoolean(Avm1Value::FromString(u"0"), 6));
    EXPECT_TRUE(Avm1Value::StringToBoolean(Avm1Value::FromString(u"0"), 7));
    EXPECT_FALSE(Avm1Value::StringToBoolean(Avm1Value::FromString(u"abc"), 6));
    for (int version : {4, 5, 6, 7, 8}) EXPECT_FALSE(Avm1Value::StringToBoolean(Avm1Value::EmptyString(), version));

    EXPECT_EQ(Avm1Value::ToInt32(Avm1Value::Number(4294967297.0), nullptr), 1);
    EXPECT_EQ(Avm1Value::ToInt32(Avm1Value::Number(2147483648.0), nullptr), -2147483647 - 1);
    EXPECT_EQ(Avm1Value::ToInt32(Avm1Value::Number(-1.9), nullptr), -1);
    EXPECT_EQ(Avm1Value::ToInt32(Avm1Value::Number(INFINITY), nullptr), 0);
    EXPECT_EQ(Avm1Value::ToInt32(Avm1Value::FromString(u"12"), nullptr), 12);
    EXPECT_EQ(Avm1Value::ToInt32(Avm1Value::Number(1e300), nullptr), 0);
}

TEST_F(Avm1ValueTest, StrictAndLooseEquality) {
    uint64_t bits = 0x7FF8000000000001ull;
    double nanA;
    std::memcpy(&nanA, &bits, sizeof nanA);
    bits = 0x7FF8000000000002ull;
    double nanB;
    std::memcpy(&nanB, &bits, sizeof nanB);
    EXPECT_TRUE(Avm1Value::StrictEquals(Avm1Value::Number(nanA), Avm1Value::Number(nanA)));
    EXPECT_FALSE(Avm1Value::StrictEquals(Avm1Value::Number(nanA), Avm1Value::Number(nanB)));
    EXPECT_TRUE(Avm1Value::StrictEquals(Avm1Value::Number(0.0), Avm1Value::Number(-0.0)));
    EXPECT_TRUE(Avm1Value::StrictEquals(Avm1Value::FromString(u"ab"), Avm1Value::FromString(u"ab")));

    Avm1Context* seven = Context(7);
    struct Case {
        Avm1Value a;
        Avm1Value b;
        bool equal;
    };
    Avm1Object* undefinedValue = Keep(Avm1Object::Create());
    undefinedValue->SetMember(u"valueOf", Avm1Value::Object(Keep(Avm1Testing::Returns(Avm1Value()))), nullptr);
    const Case cases[] = {
        {Avm1Value::Null(), Avm1Value(), true},
        {Avm1Value::FromString(u"5"), Avm1Value::Number(5), true},
        {Avm1Value::Boolean(true), Avm1Value::Number(1), true},
        {Avm1Value::FromString(u"1"), Avm1Value::Boolean(true), true},
        {Avm1Value(), Avm1Value::Number(0), false},
        {Avm1Value::Object(undefinedValue), Avm1Value(), true},
        {Avm1Value::Number(nanA), Avm1Value::Number(nanA), true},
        {Avm1Value::Number(nanA), Avm1Value::Number(nanB), false},
        {Avm1Value::FromString(u"abc"), Avm1Value::Number(0), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Avm1Value::LooseEquals(c.a, c.b, seven), c.equal)
            << Narrow(Avm1Value::ToText(c.a, seven)) << " == " << Narrow(Avm1Value::ToText(c.b, seven));
    }
    // Two distinct movie-clip objects with the same path are equal.
    Avm1Object* clipA = Keep(Avm1Object::Create());
    Avm1Object* clipB = Keep(Avm1Object::Create());
    for (Avm1Object* clip : {clipA, clipB}) {
        clip->isDisplayWrapper = 1;
        clip->SetMember(u"toString", Avm1Value::Object(Keep(Avm1Testing::Returns(Avm1Value::FromString(u"_level0.a")))),
                        nullptr);
    }
    EXPECT_TRUE(Avm1Value::LooseEquals(Avm1Value::Object(clipA), Avm1Value::Object(clipB), seven));
}

TEST_F(Avm1ValueTest, RopesFromTheThresholdFlattenOnceAndIteratively) {
    const Avm1Value a = Avm1Value::FromString(std::u16string(512, u'a'));
    const Avm1Value b511 = Avm1Value::FromString(std::u16string(511, u'b'));
    const Avm1Value b512 = Avm1Value::FromString(std::u16string(512, u'b'));
    EXPECT_EQ(Avm1Value::ConcatStrings(a, b511)._isRope, 0);
    Avm1Value rope = Avm1Value::ConcatStrings(a, b512);
    EXPECT_EQ(rope._isRope, 1);
    const std::u16string& first = Avm1Value::AsString(rope);
    EXPECT_EQ(first, std::u16string(512, u'a') + std::u16string(512, u'b'));
    EXPECT_EQ(&Avm1Value::AsString(rope), &first);

    // A very deep rope (a loop of appends) flattens without recursion.
    Avm1Value text = Avm1Value::FromString(std::u16string(1024, u'x'));
    GcHeap::Instance().Pin(text._ref);
    GcObject* pinned = text._ref;
    for (int i = 0; i < 200000; ++i) text = Avm1Value::ConcatText(text, u"y", 1, false);
    GcHeap::Instance().Pin(text._ref);
    EXPECT_EQ(Avm1Value::StringLength(text), 1024 + 200000);
    const std::u16string& flat = Avm1Value::AsString(text);
    EXPECT_EQ(flat.size(), 201024u);
    EXPECT_EQ(flat.back(), u'y');
    EXPECT_EQ(flat.front(), u'x');
    GcHeap::Instance().Unpin(text._ref);
    GcHeap::Instance().Unpin(pinned);

    EXPECT_EQ(Avm1Value::ConcatStrings(Avm1Value::EmptyString(), Avm1Value::EmptyString())._ref, GcString::Empty());
}

TEST_F(Avm1ValueTest, ConcatenationPastTheLengthLimitStopsInsteadOfWrapping) {
    // A rope claiming the maximum length stands in for 31 doublings.
    Avm2::Avm2Rope* huge = Avm2::Avm2Rope::Create(nullptr, nullptr, 2147483647);
    Avm1Value big;
    big.Type = Avm1ValueType::String;
    big._ref = huge;
    big._isRope = 1;
    EXPECT_THROW(Avm1Value::ConcatStrings(big, Avm1Value::FromString(u"x")), InvalidOperationException);
    EXPECT_THROW(Avm1Value::ConcatText(big, u"x", 1, true), InvalidOperationException);
    EXPECT_NO_THROW(Avm1Value::ConcatStrings(big, Avm1Value::EmptyString()));
}

TEST_F(Avm1ValueTest, IntegerCacheIndexAndCanonicalNaN) {
    EXPECT_EQ(Avm1Value::CachedIntegerString(7), Avm1Value::CachedIntegerString(7));
    EXPECT_NE(Avm1Value::CachedIntegerString(4096), Avm1Value::CachedIntegerString(4096));
    EXPECT_EQ(Narrow(Avm1Value::IntegerToString(-12)), "-12");
    int32_t index = 0;
    EXPECT_TRUE(Avm1Value::TryGetIndex(0, index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(Avm1Value::TryGetIndex(2147483646.0, index));
    for (double refused : {2147483647.0, 1.5, -1.0, std::nan("")}) {
        EXPECT_FALSE(Avm1Value::TryGetIndex(refused, index));
        EXPECT_EQ(index, -1);
    }
    uint64_t signalling = 0x7FF0000000000001ull;
    double value;
    std::memcpy(&value, &signalling, sizeof value);
    const Avm1Value quiet = Avm1Value::CopyCanonical(Avm1Value::Number(value));
    uint64_t bits;
    std::memcpy(&bits, &quiet._number, sizeof bits);
    EXPECT_EQ(bits, signalling | (uint64_t{1} << 51));
}

}  // namespace Avm1ValueTestsDetail
}  // namespace Veltrane::Avm1

namespace Veltrane::Avm1 {
namespace Avm1RecursionTestsDetail {

using Avm1Testing::ScriptTest;

class Avm1RecursionTest : public ScriptTest {};

// A valueOf that converts its own object again, with no interpreter to
// count calls: the native stack check ends it with an error.
TEST_F(Avm1RecursionTest, ConversionsThatRecurseEndWithAnErrorNotAStackOverflow) {
    Avm1Context* context = BareContext(7);
    Avm1Object* object = Keep(Avm1Object::Create());
    object->SetMember(u"valueOf",
                      Avm1Value::Object(Keep(Avm1Function::CreateNative(
                          true,
                          [](Avm1Context* ctx, const Avm1Value& self, const std::vector<Avm1Value>&) {
                              return Avm1Value::Number(Avm1Value::ToNumber(self, ctx) + 1);
                          }))),
                      nullptr);
    EXPECT_THROW(Avm1Value::ToNumber(Avm1Value::Object(object), context), InsufficientExecutionStackException);
    // A getter reading itself without a guard ends the same way.
    Avm1Object* getterOwner = Keep(Avm1Object::Create());
    getterOwner->DefineScriptAccessor(
        u"loop",
        Keep(Avm1Function::CreateNative(true,
                                        [](Avm1Context* ctx, const Avm1Value& self, const std::vector<Avm1Value>&) {
                                            return self.AsObject()->GetMember(u"loop", ctx);
                                        })),
        nullptr, context);
    EXPECT_THROW(getterOwner->GetMember(u"loop", context), InsufficientExecutionStackException);
}

}  // namespace Avm1RecursionTestsDetail
}  // namespace Veltrane::Avm1
