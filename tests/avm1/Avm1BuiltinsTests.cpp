#include <algorithm>
#include <cmath>
#include <limits>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1PrimitiveObject.h"
#include "tests/avm1/Avm1TestSupport.h"

namespace Veltrane::Avm1 {
namespace {

using Avm1Testing::Narrow;
using Avm1Testing::Str;

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

class Avm1BuiltinsTest : public Avm1Testing::ScriptTest {
protected:
    Avm1Context* Installed(int version) {
        Avm1Context* context = Context(version);
        Avm1Builtins::InstallNumber(context);
        Avm1Builtins::InstallBoolean(context);
        Avm1Builtins::InstallMath(context);
        return context;
    }
    static Avm1Function* Member(Avm1Object* object, const char* name, Avm1Context* context) {
        Avm1Value value;
        EXPECT_TRUE(object->TryGetMember(Str(name), context, value)) << name;
        auto* function = dynamic_cast<Avm1Function*>(value.AsObject());
        EXPECT_NE(function, nullptr) << name;
        return function;
    }
    static Avm1Object* Global(Avm1Context* context, const char* name) {
        Avm1Value value;
        context->GetGlobal()->TryGetMember(Str(name), context, value);
        return value.AsObject();
    }
    static Avm1Value Call(Avm1Context* context, Avm1Function* function, const Avm1Value& self,
                          std::vector<Avm1Value> arguments = {}) {
        return function->InvokeAsScriptFrame(context, self, arguments);
    }
    static double MathCall(Avm1Context* context, const char* name, std::vector<Avm1Value> arguments) {
        const Avm1Value result = Call(context, Member(Global(context, "Math"), name, context), Avm1Value(), arguments);
        EXPECT_TRUE(result.IsNumber());
        return result._number;
    }
    static Avm1Value N(double x) { return Avm1Value::Number(x); }
    static Avm1Value S(const char* text) { return Avm1Value::FromString(Str(text)); }
};

TEST_F(Avm1BuiltinsTest, MathMissingArgumentsFollowTheSwfVersion) {
    struct Case {
        int version;
        const char* name;
        std::vector<Avm1Value> arguments;
        double expected;
    };
    const std::vector<Case> cases = {
        {6, "abs", {}, NaN},
        {6, "min", {N(1)}, NaN},
        {6, "min", {}, Inf},
        {6, "max", {}, -Inf},
        {6, "atan2", {N(1)}, NaN},
        {7, "abs", {}, NaN},
        {7, "min", {N(1)}, NaN},
        {7, "max", {}, -Inf},
        {7, "round", {N(-2.5)}, -2},
        {7, "round", {N(2.5)}, 3},
        {7, "max", {N(1), N(5), N(9)}, 5},
        {7, "min", {N(3), N(2), N(1)}, 2},
        {7, "abs", {S("-4")}, 4},
        {7, "floor", {Avm1Value::Boolean(true)}, 1},
        {7, "sqrt", {N(16)}, 4},
        {7, "ceil", {N(1.2)}, 2},
        {7, "atan2", {N(0), N(1)}, 0},
        {6, "pow", {N(2), N(3)}, 8},
    };
    for (const Case& test : cases) {
        Avm1Context* context = Installed(test.version);
        const double result = MathCall(context, test.name, test.arguments);
        if (std::isnan(test.expected)) {
            EXPECT_TRUE(std::isnan(result)) << test.version << " " << test.name;
        } else {
            EXPECT_EQ(result, test.expected) << test.version << " " << test.name;
        }
    }
}

TEST_F(Avm1BuiltinsTest, MathMinAndMaxOrderSignedZeros) {
    Avm1Context* context = Installed(7);
    EXPECT_TRUE(std::signbit(MathCall(context, "min", {N(0.0), N(-0.0)})));
    EXPECT_TRUE(std::signbit(MathCall(context, "min", {N(-0.0), N(0.0)})));
    EXPECT_FALSE(std::signbit(MathCall(context, "max", {N(-0.0), N(0.0)})));
    EXPECT_FALSE(std::signbit(MathCall(context, "max", {N(0.0), N(-0.0)})));
}

TEST_F(Avm1BuiltinsTest, MathPowFollowsThePlayerVersion) {
    Avm1Context* context = Installed(7);
    context->playerVersion = 9;
    EXPECT_TRUE(std::isnan(MathCall(context, "pow", {N(Inf), N(2)})));
    EXPECT_EQ(MathCall(context, "pow", {N(Inf), N(0)}), 1.0);
    EXPECT_TRUE(std::isnan(MathCall(context, "pow", {N(2), N(NaN)})));
    context->playerVersion = 11;
    EXPECT_EQ(MathCall(context, "pow", {N(Inf), N(2)}), Inf);
    EXPECT_EQ(MathCall(context, "pow", {N(1), N(NaN)}), 1.0);
    Avm1Context* old = Installed(6);
    old->playerVersion = 11;
    EXPECT_EQ(MathCall(old, "pow", {N(1)}), 1.0);
    EXPECT_TRUE(std::isnan(MathCall(old, "pow", {N(2)})));
}

TEST_F(Avm1BuiltinsTest, MathRandomIsInTheUnitIntervalAndUsesTheInstalledSource) {
    Avm1Context* context = Installed(6);
    for (int i = 0; i < 1000; ++i) {
        const double r = MathCall(context, "random", {N(5)});
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
    }
    Avm1Builtins::nextRandom = [](Avm1Context*) -> uint32_t { return 0x7FFFFFFFu; };
    EXPECT_EQ(MathCall(context, "random", {}), 2147483647.0 * 4.656612873077393e-10);
    Avm1Builtins::nextRandom = nullptr;
}

TEST_F(Avm1BuiltinsTest, MathMembersAreHiddenAndProtoIsReadOnly) {
    Avm1Context* context = Installed(7);
    Avm1Object* math = Global(context, "Math");
    ASSERT_NE(math, nullptr);
    EXPECT_TRUE(math->GetEnumerableNames(context).empty());
    Avm1Value pi;
    ASSERT_TRUE(math->TryGetMember(u"PI", context, pi));
    EXPECT_EQ(pi._number, 3.141592653589793);
    EXPECT_EQ(math->prototype, context->GetObjectPrototype());
    const auto names = math->GetOwnMemberNames(context);
    std::vector<std::string> expected = {"PI", "E", "LN2", "LN10", "LOG2E", "LOG10E", "SQRT2", "SQRT1_2"};
    for (const char16_t* name : Avm1Builtins::MathFunctionNames) expected.push_back(Narrow(name));
    std::vector<std::string> actual;
    for (const auto& name : names) {
        if (name != u"__proto__" && name != u"constructor") actual.push_back(Narrow(name));
    }
    EXPECT_EQ(actual, expected);
}

TEST_F(Avm1BuiltinsTest, NumberToStringRadixTable) {
    Avm1Context* context = Installed(7);
    Avm1Function* toString = Member(context->GetNumberPrototype(), "toString", context);
    struct Case {
        double number;
        std::vector<Avm1Value> arguments;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {255, {N(16)}, "ff"},       {-255, {N(2)}, "-11111111"},     {3.7, {N(2)}, "11"},
        {255, {N(10)}, "255"},      {255, {N(37)}, "255"},           {255, {N(16.9)}, "ff"},
        {255, {N(NaN)}, "255"},     {255, {N(2147483647)}, "255"},   {255, {N(-1e300)}, "255"},
        {0, {N(2)}, "0"},           {1e10, {N(16)}, "-80000000"},    {NaN, {N(2)}, "-10000000000000000000000000000000"},
        {-Inf, {N(36)}, "-zik0zk"}, {2147483647, {N(36)}, "zik0zj"}, {1.5, {}, "1.5"},
    };
    for (const Case& test : cases) {
        const Avm1Value result = Call(context, toString, N(test.number), test.arguments);
        EXPECT_EQ(Narrow(Avm1Value::AsString(result)), test.expected) << test.number;
    }
}

TEST_F(Avm1BuiltinsTest, NumberAndBooleanClassFunctions) {
    Avm1Context* six = Installed(6);
    Avm1Context* seven = Installed(7);
    auto* number = dynamic_cast<Avm1Function*>(Global(seven, "Number"));
    auto* boolean6 = dynamic_cast<Avm1Function*>(Global(six, "Boolean"));
    auto* boolean7 = dynamic_cast<Avm1Function*>(Global(seven, "Boolean"));
    ASSERT_TRUE(number && boolean6 && boolean7);
    EXPECT_EQ(Call(seven, number, Avm1Value())._number, 0.0);
    EXPECT_EQ(Call(seven, number, Avm1Value(), {S("12")})._number, 12.0);
    EXPECT_TRUE(Call(seven, boolean7, Avm1Value()).IsUndefined());
    EXPECT_FALSE(Avm1Value::ToBoolean(Call(six, boolean6, Avm1Value(), {S("0")}), six));
    EXPECT_TRUE(Avm1Value::ToBoolean(Call(seven, boolean7, Avm1Value(), {S("0")}), seven));
    EXPECT_TRUE(
        Avm1Value::ToBoolean(Call(seven, boolean7, Avm1Value(), {Avm1Value::Object(Avm1Object::Create())}), seven));

    const Avm1Value wrapped = number->Construct(seven, {N(5)});
    ASSERT_NE(wrapped.AsObject(), nullptr);
    EXPECT_EQ(wrapped.AsObject()->prototype, seven->GetNumberPrototype());
    EXPECT_EQ(Narrow(Avm1Value::AsString(
                  Call(seven, Member(seven->GetNumberPrototype(), "toString", seven), wrapped, {N(2)}))),
              "101");
    const Avm1Value falseWrapper = boolean7->Construct(seven, {});
    EXPECT_EQ(
        Narrow(Avm1Value::AsString(Call(seven, Member(seven->GetBooleanPrototype(), "toString", seven), falseWrapper))),
        "false");

    // A subclass instance built through the super-constructor answers valueOf.
    Avm1Object* instance = Keep(Avm1Object::Create());
    number->superCallNative(seven, Avm1Value::Object(instance), {N(7)});
    EXPECT_EQ(Call(seven, Member(seven->GetNumberPrototype(), "valueOf", seven), Avm1Value::Object(instance))._number,
              7.0);
    // Constants are plain members: enumerable and writable.
    number->SetMember(u"MAX_VALUE", N(1), seven);
    Avm1Value max;
    number->TryGetMember(u"MAX_VALUE", seven, max);
    EXPECT_EQ(max._number, 1.0);
    Avm1Value minValue;
    number->TryGetMember(u"MIN_VALUE", seven, minValue);
    EXPECT_EQ(minValue._number, 5e-324);
}

// Any native can be put on any object: each prototype method answers a
// foreign receiver with its "no value" result, never by misreading it.
TEST_F(Avm1BuiltinsTest, EveryNativeOnEveryReceiver) {
    Avm1Context* context = Installed(7);
    Avm1Object* numberWrapper = Keep(Avm1PrimitiveObject::Create(context->GetNumberPrototype(), N(3)));
    Avm1Object* stringWrapper = Keep(Avm1PrimitiveObject::Create(context->GetObjectPrototype(), S("x")));
    const std::vector<Avm1Value> receivers = {
        Avm1Value(),
        Avm1Value::Null(),
        N(5),
        S("5"),
        Avm1Value::Boolean(true),
        Avm1Value::Object(Keep(Avm1Object::Create())),
        Avm1Value::Object(Keep(context->CreateArray(2))),
        Avm1Value::Object(Global(context, "Math")),
        Avm1Value::Object(Global(context, "Number")),
        Avm1Value::Object(numberWrapper),
        Avm1Value::Object(stringWrapper),
    };
    struct Method {
        Avm1Object* owner;
        const char* name;
        Avm1ValueType accepts;
    };
    const std::vector<Method> methods = {
        {context->GetNumberPrototype(), "toString", Avm1ValueType::Number},
        {context->GetNumberPrototype(), "valueOf", Avm1ValueType::Number},
        {context->GetBooleanPrototype(), "toString", Avm1ValueType::Boolean},
        {context->GetBooleanPrototype(), "valueOf", Avm1ValueType::Boolean},
    };
    for (const Method& method : methods) {
        Avm1Function* function = Member(method.owner, method.name, context);
        for (const Avm1Value& receiver : receivers) {
            Avm1Value primitive;
            const bool accepted = Avm1Builtins::TryGetPrimitive(receiver, method.accepts, primitive);
            const Avm1Value result = Call(context, function, receiver, {N(16)});
            EXPECT_EQ(result.IsUndefined(), !accepted) << method.name << " on " << Narrow(Avm1Value::TypeOf(receiver));
        }
    }
    for (const char16_t* name : Avm1Builtins::MathFunctionNames) {
        Avm1Function* function = Member(Global(context, "Math"), Narrow(name).c_str(), context);
        for (const Avm1Value& receiver : receivers)
            EXPECT_TRUE(Call(context, function, receiver, {receiver}).IsNumber());
    }
    for (const char* name : {"Number", "Boolean"}) {
        auto* function = dynamic_cast<Avm1Function*>(Global(context, name));
        for (const Avm1Value& receiver : receivers) {
            Call(context, function, receiver, {receiver});
            function->superCallNative(context, receiver, {receiver});
        }
    }
}

TEST_F(Avm1BuiltinsTest, StringMethodTable) {
    struct Case {
        int version;
        int player;
        const char* text;
        const char* method;
        std::vector<Avm1Value> arguments;
        const char* expected;  // text result, or a number printed as text
    };
    const Avm1Value U;
    const std::vector<Case> cases = {
        {7, 32, "abc", "charAt", {N(-1)}, ""},
        {7, 32, "abc", "charAt", {N(3)}, ""},
        {7, 32, "abc", "charAt", {}, "a"},
        {5, 32, "abc", "charCodeAt", {N(5)}, "0"},
        {4, 32, "abc", "charCodeAt", {N(5)}, "NaN"},
        {6, 32, "abc", "charCodeAt", {N(5)}, "NaN"},
        {5, 32, "abc", "charCodeAt", {N(-1)}, "NaN"},
        {7, 32, "abc", "charCodeAt", {N(1)}, "98"},
        {7, 32, "abc", "indexOf", {S(""), N(3)}, "3"},
        {7, 32, "abc", "indexOf", {S(""), N(4)}, "-1"},
        {7, 32, "abc", "indexOf", {S("c"), N(-5)}, "2"},
        {7, 32, "abc", "indexOf", {}, "undefined"},
        {7, 32, "abcabc", "lastIndexOf", {S("b"), N(3)}, "1"},
        {7, 32, "abcabc", "lastIndexOf", {S("b")}, "4"},
        {7, 32, "abc", "lastIndexOf", {S(""), N(10)}, "3"},
        {7, 32, "abc", "lastIndexOf", {S("a"), N(-1)}, "-1"},
        {7, 32, "abc", "lastIndexOf", {S("c"), N(2147483647)}, "2"},
        {7, 32, "abc", "lastIndexOf", {S("bc"), N(1)}, "1"},
        {7, 32, "abc", "lastIndexOf", {S("bc"), N(0)}, "-1"},
        {7, 32, "hello", "substring", {N(4), N(1)}, "ell"},
        {7, 10, "abc", "substring", {N(3), N(0)}, "abc"},
        {7, 9, "abc", "substring", {N(3), N(0)}, ""},
        {7, 32, "abcdef", "substr", {N(-2)}, "ef"},
        {7, 32, "abcdef", "substr", {N(1), N(-3)}, "bcd"},
        {7, 32, "abcdef", "substr", {N(4), N(-1)}, ""},
        {7, 32, "abc", "substr", {N(2), N(2147483647)}, "c"},
        {7, 32, "abc", "substr", {N(-2147483648.0), N(-2147483648.0)}, ""},
        {7, 32, "abcdef", "slice", {N(-3), N(-1)}, "de"},
        {7, 32, "abc", "slice", {N(2), N(1)}, ""},
        {7, 32, "abc", "concat", {N(1), S("x")}, "abc1x"},
        {7, 32, "aBc", "toUpperCase", {}, "ABC"},
        {7, 32, "aBc", "toLowerCase", {}, "abc"},
    };
    for (const Case& test : cases) {
        Avm1Context* context = Context(test.version);
        context->playerVersion = test.player;
        Avm1Builtins::InstallString(context);
        const Avm1Value result =
            Call(context, Member(context->GetStringPrototype(), test.method, context), S(test.text), test.arguments);
        const std::u16string shown =
            result.IsString() ? Avm1Value::AsString(result) : Avm1Value::ToString(result, context);
        EXPECT_EQ(Narrow(shown), test.expected) << test.text << "." << test.method << " swf " << test.version;
    }
}

TEST_F(Avm1BuiltinsTest, StringSplitBySwfVersion) {
    struct Case {
        int version;
        const char* text;
        std::vector<Avm1Value> arguments;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {6, "a,b,c", {S(","), N(2)}, {"a", "b"}},
        {6, "abc", {S("")}, {"a", "b", "c"}},
        {6, "", {S(",")}, {""}},
        {6, "", {S("")}, {}},
        {6, "abc", {}, {"abc"}},
        {6, "a,b,", {S(",")}, {"a", "b", ""}},
        {6, "a--b--c", {S("--")}, {"a", "b", "c"}},
        {6, "a,b", {S(","), N(0)}, {}},
        {6, "a,b", {S(","), N(-3)}, {}},
        {5, "a,b", {}, {"a", "b"}},
        {5, "a--b", {S("--")}, {"a--b"}},
        {5, "a,b", {S(","), N(0)}, {}},
        {5, "", {S(",")}, {""}},
        {5, "a,,b", {S(",")}, {"a", "", "b"}},
        {5, "ab", {S("")}, {"ab"}},
    };
    for (const Case& test : cases) {
        Avm1Context* context = Context(test.version);
        Avm1Builtins::InstallString(context);
        const Avm1Value result =
            Call(context, Member(context->GetStringPrototype(), "split", context), S(test.text), test.arguments);
        auto* array = dynamic_cast<Avm1Array*>(result.AsObject());
        ASSERT_NE(array, nullptr) << test.text << " swf " << test.version << " " << Narrow(Avm1Value::TypeOf(result));
        std::vector<std::string> pieces;
        for (int32_t i = 0; i < array->GetLength(context); ++i) {
            pieces.push_back(Narrow(Avm1Value::AsString(array->GetElement(i))));
        }
        EXPECT_EQ(pieces, test.expected) << test.text << " swf " << test.version;
    }
}

TEST_F(Avm1BuiltinsTest, StringClassFunctionAndWrappers) {
    Avm1Context* context = Context(7);
    auto* string = Avm1Builtins::InstallString(context);
    EXPECT_EQ(context->GetStringConstructor(), string);
    EXPECT_EQ(Narrow(Avm1Value::AsString(Call(context, string, Avm1Value()))), "");
    EXPECT_EQ(Narrow(Avm1Value::AsString(Call(context, string, Avm1Value(), {N(12)}))), "12");
    const Avm1Value wrapper = string->Construct(context, {S("hello")});
    Avm1Object* object = wrapper.AsObject();
    ASSERT_NE(object, nullptr);
    Avm1Value length;
    ASSERT_TRUE(object->TryGetMember(u"length", context, length));
    EXPECT_EQ(length._number, 5.0);
    for (const auto& name : object->GetEnumerableNames(context)) EXPECT_NE(name, u"length");
    Avm1Function* fromCharCode = Member(string, "fromCharCode", context);
    EXPECT_EQ(Narrow(Avm1Value::AsString(Call(context, fromCharCode, Avm1Value(), {N(72), N(105), N(0), N(33)}))),
              "Hi");
    EXPECT_EQ(Narrow(Avm1Value::AsString(Call(context, fromCharCode, Avm1Value(), {N(65601)}))), "A");
    Avm1Object* plain = Keep(Avm1Object::Create());
    EXPECT_TRUE(Call(context, Member(context->GetStringPrototype(), "toString", context), Avm1Value::Object(plain))
                    .IsUndefined());
    EXPECT_TRUE(
        Call(context, Member(context->GetStringPrototype(), "valueOf", context), Avm1Value::Object(plain)).IsString());
    EXPECT_EQ(
        Narrow(Avm1Value::AsString(Call(context, Member(context->GetStringPrototype(), "toString", context), wrapper))),
        "hello");
}

// String natives read any receiver through its text; none may crash.
TEST_F(Avm1BuiltinsTest, StringNativesOnForeignReceivers) {
    Avm1Context* context = Installed(7);
    Avm1Builtins::InstallString(context);
    Avm1Array* array = Keep(context->CreateArray(0));
    array->Push(N(1));
    array->SetElement(1, context, Avm1Value::Object(array));
    const std::vector<Avm1Value> receivers = {
        Avm1Value(),
        Avm1Value::Null(),
        N(5),
        Avm1Value::Boolean(false),
        Avm1Value::Object(Keep(Avm1Object::Create())),
        Avm1Value::Object(array),
        Avm1Value::Object(Global(context, "Math")),
        Avm1Value::Object(Global(context, "String")),
    };
    for (const char16_t* name : Avm1Builtins::StringMethodNames) {
        Avm1Function* function = Member(context->GetStringPrototype(), Narrow(name).c_str(), context);
        for (const Avm1Value& receiver : receivers) {
            Call(context, function, receiver, {N(1), N(2)});
            Call(context, function, receiver, {});
        }
    }
}

TEST_F(Avm1BuiltinsTest, VersionText) {
    Avm1Context* context = Context(7);
    EXPECT_EQ(Narrow(Avm1Builtins::GetVersionString(context)), "LNX 32,0,0,0");
    EXPECT_EQ(Narrow(Avm1Builtins::GetVersionString(nullptr)), "LNX 32,0,0,0");
    for (const auto& [version, text] : std::vector<std::pair<int, const char*>>{{0, "1"}, {-5, "1"}, {11, "11"}}) {
        context->playerVersion = version;
        EXPECT_EQ(Narrow(Avm1Builtins::GetVersionString(context)), std::string("LNX ") + text + ",0,0,0");
    }
    Avm1Builtins::platformCode = []() -> const char16_t* { return u"MAC"; };
    EXPECT_EQ(Narrow(Avm1Builtins::GetVersionString(context)), "MAC 11,0,0,0");
    Avm1Builtins::platformCode = nullptr;
}

// Each installed class lists its own members in the installers' order, with
// the enumerable ones exactly as the install steps give them.
TEST_F(Avm1BuiltinsTest, InstalledMembersFollowTheInstallOrder) {
    Avm1Context* context = Installed(7);
    Avm1Builtins::InstallString(context);
    Avm1Builtins::InstallArray(context);
    Avm1Builtins::InstallFunction(context);
    struct Row {
        Avm1Object* owner;
        std::vector<std::string> order;
        std::vector<std::string> enumerable;
    };
    const std::vector<Row> rows = {
        {context->GetNumberPrototype(), {"toString", "valueOf"}, {}},
        {Global(context, "Number"),
         {"prototype", "MAX_VALUE", "MIN_VALUE", "NaN", "POSITIVE_INFINITY", "NEGATIVE_INFINITY"},
         {"MAX_VALUE", "MIN_VALUE", "NaN", "POSITIVE_INFINITY", "NEGATIVE_INFINITY"}},
        {context->GetBooleanPrototype(), {"toString", "valueOf"}, {}},
        {Global(context, "Boolean"), {"prototype"}, {}},
        {context->GetStringPrototype(),
         {"valueOf", "toString", "toUpperCase", "toLowerCase", "charAt", "charCodeAt", "concat", "indexOf",
          "lastIndexOf", "slice", "substring", "split", "substr"},
         {}},
        {Global(context, "String"), {"fromCharCode", "prototype"}, {}},
        {context->GetArrayPrototype(),
         {"push", "pop", "shift", "unshift", "join", "toString", "reverse", "concat", "slice", "splice", "sort",
          "sortOn", "constructor"},
         {}},
        {Global(context, "Array"),
         {"prototype", "CASEINSENSITIVE", "DESCENDING", "UNIQUESORT", "RETURNINDEXEDARRAY", "NUMERIC"},
         {}},
        {context->GetFunctionPrototype(), {"call", "apply", "constructor"}, {}},
        {Global(context, "Function"), {"prototype"}, {}},
    };
    for (const Row& row : rows) {
        ASSERT_NE(row.owner, nullptr);
        std::vector<std::string> order;
        for (const auto& name : row.owner->GetOwnMemberNames(context)) {
            if (name != u"__proto__" && name != u"__constructor__" &&
                !(name == u"constructor" && row.order.back() != "constructor")) {
                order.push_back(Narrow(name));
            }
        }
        EXPECT_EQ(order, row.order);
        std::vector<std::string> enumerable;
        std::vector<std::u16string> names;
        row.owner->AppendOwnEnumerableNames(names, context);
        for (const auto& name : names) enumerable.push_back(Narrow(name));
        std::sort(enumerable.begin(), enumerable.end());
        std::vector<std::string> expected = row.enumerable;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(enumerable, expected) << row.order.front();
    }
}

}  // namespace
}  // namespace Veltrane::Avm1
