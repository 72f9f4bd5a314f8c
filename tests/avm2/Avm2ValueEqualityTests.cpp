#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "avm2/runtime/Avm2Object.h"
#include "avm2/values/Avm2Value.h"
#include "base/GcHeap.h"

namespace Veltrane::Avm2 {
namespace {

Avm2Value Str(const char16_t* text) { return Avm2Value::FromString(text); }
Avm2Value Num(double value) { return Avm2Value::FromNumber(value); }

// A number-valued object ("valueOf" gives 5), and a date-like one that
// answers its string for the string hint.
class FiveObject final : public Avm2Object {
public:
    Avm2Value DefaultValue(bool stringHint) override { return stringHint ? Str(u"five") : Num(5); }
};
class DateLikeObject final : public Avm2Object {
public:
    Avm2Value DefaultValue(bool stringHint) override { return stringHint ? Str(u"five") : Num(5); }
    Avm2Value ToPrimitive() override { return DefaultValue(true); }
};
// Breaks the promise of a primitive: the comparison must still end.
class LoopingObject final : public Avm2Object {
public:
    Avm2Value ToPrimitive() override { return Avm2Value::FromObject(GcNew<LoopingObject>()); }
};

TEST(Avm2ValueEqualityTest, StrictEquals) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Avm2Value rope = Avm2Value::Concat(Avm2Value::FromString(std::u16string(600, u'r')),
                                             Avm2Value::FromString(std::u16string(600, u'r')));
    const Avm2Value flat = Avm2Value::FromString(std::u16string(1200, u'r'));
    Avm2Object* object = Avm2Object::New();
    const struct {
        Avm2Value a, b;
        bool equal;
    } cases[] = {
        {Avm2Value::FromInt(1), Num(1.0), true},
        {Num(nan), Num(nan), false},
        {Num(0.0), Num(-0.0), true},
        {Avm2Value::Null(), Avm2Value::Undefined(), false},
        {Str(u"ab"), Str(u"ab"), true},
        {rope, flat, true},
        {Avm2Value::FromObject(object), Avm2Value::FromObject(Avm2Object::New()), false},
        {Avm2Value::FromObject(object), Avm2Value::FromObject(object), true},
        {Avm2Value::FromBool(true), Num(1), false},
        {Avm2Value::FromNamespace(AbcNamespace(AbcNamespaceKind::Package, u"u")),
         Avm2Value::FromNamespace(AbcNamespace(AbcNamespaceKind::Namespace, u"u")), true},
    };
    int row = 0;
    for (const auto& c : cases) EXPECT_EQ(Avm2Value::StrictEquals(c.a, c.b), c.equal) << "row " << row++;
}

TEST(Avm2ValueEqualityTest, LooseEquals) {
    const Avm2Value five = Avm2Value::FromObject(GcNew<FiveObject>());
    const Avm2Value date = Avm2Value::FromObject(GcNew<DateLikeObject>());
    const struct {
        Avm2Value a, b;
        bool equal;
    } cases[] = {
        {Avm2Value::Null(), Avm2Value::Undefined(), true},
        {Avm2Value::Null(), Num(0), false},
        {Avm2Value::Null(), Avm2Value::FromBool(false), false},
        {Avm2Value::Null(), Str(u""), false},
        {Avm2Value::FromBool(true), Num(1), true},
        {Avm2Value::FromBool(true), Str(u"1"), true},
        {Avm2Value::FromBool(false), Str(u""), true},
        {Avm2Value::FromBool(false), Str(u"0"), true},
        {Str(u"1e3"), Avm2Value::FromInt(1000), true},
        {five, Num(5), true},
        {five, Str(u"five"), false},
        {date, Str(u"five"), true},
        {date, Num(5), false},
        {Avm2Value::FromNamespace(AbcNamespace::Public()), Str(u""), false},
        {Avm2Value::FromObject(GcNew<LoopingObject>()), Num(1), false},
    };
    int row = 0;
    for (const auto& c : cases) EXPECT_EQ(Avm2Value::LooseEquals(c.a, c.b), c.equal) << "row " << row++;
}

TEST(Avm2ValueEqualityTest, TypeOfAndDebugText) {
    EXPECT_EQ(Avm2Value::TypeOf(Avm2Value::Null()), u"object");
    EXPECT_EQ(Avm2Value::TypeOf(Avm2Value::FromNamespace(AbcNamespace::Public())), u"object");
    EXPECT_EQ(Avm2Value::TypeOf(Avm2Value::FromInt(3)), u"number");
    EXPECT_EQ(Avm2Value::TypeOf(Avm2Value::Undefined()), u"undefined");
    EXPECT_EQ(Avm2Value::ToDebugString(Avm2Value::FromBool(true)), u"Boolean:true");
    EXPECT_EQ(Avm2Value::ToDebugString(Num(1.5)), u"Number:1.5");
    EXPECT_EQ(Avm2Value::ToDebugString(Avm2Value::Null()), u"Null:null");
}

}  // namespace
}  // namespace Veltrane::Avm2
