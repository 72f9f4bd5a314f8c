#include <chrono>
#include <cmath>
#include <limits>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1PrimitiveObject.h"
#include "base/Exception.h"
#include "tests/avm1/Avm1TestSupport.h"

namespace Veltrane::Avm1 {
namespace {

using Avm1Testing::Narrow;
using Avm1Testing::Str;

class Avm1ArrayNativesTest : public Avm1Testing::ScriptTest {
protected:
    Avm1Context* Installed(int version) {
        Avm1Context* context = Context(version);
        Avm1Builtins::InstallArray(context);
        return context;
    }
    static Avm1Value N(double x) { return Avm1Value::Number(x); }
    static Avm1Value S(const char* text) { return Avm1Value::FromString(Str(text)); }
    Avm1Array* Make(Avm1Context* context, std::vector<Avm1Value> values) {
        Avm1Array* array = Keep(context->CreateArray(0));
        for (const Avm1Value& value : values) array->Push(value);
        return array;
    }
    static Avm1Value Call(Avm1Context* context, const char* method, const Avm1Value& self,
                          std::vector<Avm1Value> arguments = {}) {
        Avm1Value function;
        EXPECT_TRUE(context->GetArrayPrototype()->TryGetMember(Str(method), context, function)) << method;
        return static_cast<Avm1Function*>(function.AsObject())->InvokeAsScriptFrame(context, self, arguments);
    }
    static std::string Joined(const Avm1Value& value, Avm1Context* context) {
        return Narrow(Avm1Builtins::ArrayLikeJoin(value.AsObject(), u",", context));
    }
    static Avm1Function* ArrayClass(Avm1Context* context) {
        Avm1Value value;
        context->GetGlobal()->TryGetMember(u"Array", context, value);
        return static_cast<Avm1Function*>(value.AsObject());
    }
};

TEST_F(Avm1ArrayNativesTest, ConstructionFillsByArguments) {
    Avm1Context* context = Installed(7);
    Avm1Function* array = ArrayClass(context);
    struct Case {
        std::vector<Avm1Value> arguments;
        int32_t length;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{N(3)}, 3, ",,"},   {{N(2.7)}, 2, ","}, {{N(-1)}, 0, ""},         {{N(std::nan(""))}, 0, ""},
        {{N(1e300)}, 0, ""}, {{S("3")}, 1, "3"}, {{N(1), N(2)}, 2, "1,2"},
    };
    for (const Case& test : cases) {
        for (bool construct : {true, false}) {
            const Avm1Value made = construct ? array->Construct(context, test.arguments)
                                             : array->InvokeAsScriptFrame(context, Avm1Value(), test.arguments);
            auto* result = dynamic_cast<Avm1Array*>(made.AsObject());
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(result->GetLength(context), test.length);
            EXPECT_EQ(result->prototype, context->GetArrayPrototype());
            if (context->RunningSwfVersion() >= 7 && test.length > 0 &&
                test.text.find_first_not_of(',') == std::string::npos) {
                continue;  // holes print "undefined" from SWF 7
            }
            EXPECT_EQ(Joined(made, context), test.text);
        }
    }
    Avm1Value numeric;
    array->TryGetMember(u"NUMERIC", context, numeric);
    EXPECT_EQ(numeric._number, 16);
    array->PutMember(u"NUMERIC", context, N(3));
    array->TryGetMember(u"NUMERIC", context, numeric);
    EXPECT_EQ(numeric._number, 16);
    EXPECT_TRUE(context->GetArrayPrototype()->GetEnumerableNames(context).empty());
}

TEST_F(Avm1ArrayNativesTest, MethodsOnArraysAndArrayLikeObjects) {
    Avm1Context* context = Installed(6);
    Avm1Array* a = Make(context, {N(1), N(2), N(3)});
    EXPECT_EQ(Call(context, "push", Avm1Value::Object(a))._number, 3);
    EXPECT_EQ(Joined(Call(context, "slice", Avm1Value::Object(a), {N(-2)}), context), "2,3");
    EXPECT_EQ(Joined(Call(context, "slice", Avm1Value::Object(a), {N(1), Avm1Value()}), context), "2,3");
    EXPECT_EQ(Joined(Call(context, "slice", Avm1Value::Object(a), {N(2), N(1)}), context), "");
    EXPECT_TRUE(Call(context, "splice", Avm1Value::Object(a), {N(0), N(-1)}).IsUndefined());
    EXPECT_TRUE(Call(context, "splice", Avm1Value::Object(a), {Avm1Value()}).IsUndefined());
    EXPECT_TRUE(Call(context, "splice", Avm1Value::Object(a), {N(1), Avm1Value()}).IsUndefined());
    EXPECT_EQ(Joined(Call(context, "splice", Avm1Value::Object(a), {N(1)}), context), "2,3");
    EXPECT_EQ(Joined(Avm1Value::Object(a), context), "1");
    Avm1Array* b = Make(context, {N(1), N(2), N(3), N(4)});
    EXPECT_EQ(Joined(Call(context, "splice", Avm1Value::Object(b), {N(1), N(2), S("x"), S("y"), S("z")}), context),
              "2,3");
    EXPECT_EQ(Joined(Avm1Value::Object(b), context), "1,x,y,z,4");
    EXPECT_EQ(Joined(Call(context, "reverse", Avm1Value::Object(b)), context), "4,z,y,x,1");
    EXPECT_EQ(Call(context, "unshift", Avm1Value::Object(b), {N(0)})._number, 6);
    EXPECT_EQ(Narrow(Avm1Value::ToString(Call(context, "shift", Avm1Value::Object(b)), context)), "0");
    EXPECT_EQ(Narrow(Avm1Value::AsString(Call(context, "join", Avm1Value::Object(b), {S("-")}))), "4-z-y-x-1");

    Avm1Array* empty = Make(context, {});
    EXPECT_TRUE(Call(context, "pop", Avm1Value::Object(empty)).IsUndefined());
    EXPECT_EQ(empty->GetLength(context), 0);

    Avm1Object* o = Keep(Avm1Object::Create());
    o->SetMember(u"length", N(2), context);
    o->SetMember(u"0", S("a"), context);
    o->SetMember(u"1", S("b"), context);
    EXPECT_EQ(Narrow(Avm1Value::AsString(Call(context, "pop", Avm1Value::Object(o)))), "b");
    EXPECT_FALSE(o->HasOwnMember(u"1", context));
    EXPECT_EQ(Avm1Builtins::ArrayLikeGetLength(o, context), 2);
    Call(context, "push", Avm1Value::Object(o), {S("c")});
    EXPECT_EQ(Avm1Builtins::ArrayLikeGetLength(o, context), 3);
    EXPECT_EQ(Narrow(Avm1Value::AsString(o->GetMember(u"2", context))), "c");

    Avm1Array* one = Make(context, {N(1), N(2)});
    Avm1Array* three = Make(context, {N(3)});
    Avm1Array* four = Make(context, {N(4)});
    Avm1Array* nested = Make(context, {Avm1Value::Object(four)});
    const Avm1Value joined =
        Call(context, "concat", Avm1Value::Object(one), {Avm1Value::Object(three), Avm1Value::Object(nested)});
    auto* concatenated = dynamic_cast<Avm1Array*>(joined.AsObject());
    ASSERT_NE(concatenated, nullptr);
    EXPECT_EQ(concatenated->GetLength(context), 4);
    EXPECT_EQ(concatenated->GetElement(3).AsObject(), four);
    Avm1Object* like = Keep(Avm1Object::Create());
    like->SetMember(u"length", N(1), context);
    like->SetMember(u"0", S("x"), context);
    EXPECT_EQ(Joined(Call(context, "concat", Avm1Value::Object(like), {N(2)}), context), "x,2");
    auto* withObject = dynamic_cast<Avm1Array*>(
        Call(context, "concat", Avm1Value::Object(three), {Avm1Value::Object(like)}).AsObject());
    ASSERT_NE(withObject, nullptr);
    EXPECT_EQ(withObject->GetElement(1).AsObject(), like);
}

// push and pop take a short path on plain dense arrays: it must give what
// the general one gives, and leave arrays with holes, a read-only or
// non-integer length, or sparse storage to the general one.
TEST_F(Avm1ArrayNativesTest, PushAndPopOnArraysInEveryState) {
    Avm1Context* context = Installed(7);
    auto names = [context](Avm1Array* array) {
        std::string text;
        for (const std::u16string& name : array->GetEnumerableNames(context)) text += Narrow(name) + " ";
        return text;
    };
    const Avm1Value u;

    Avm1Array* plain = Make(context, {N(1), N(2)});
    EXPECT_EQ(Call(context, "push", Avm1Value::Object(plain), {N(3), N(4)})._number, 4);
    EXPECT_EQ(Call(context, "push", Avm1Value::Object(plain))._number, 4);
    EXPECT_EQ(Call(context, "pop", Avm1Value::Object(plain))._number, 4);
    EXPECT_EQ(Joined(Avm1Value::Object(plain), context), "1,2,3");
    EXPECT_EQ(names(plain), "2 1 0 ");

    // A refilled hole gives the elements an order of their own: pushes and
    // pops keep it.
    Avm1Array* ordered = Make(context, {N(1), N(2), N(3)});
    ordered->DeleteMember(u"0", context);
    ordered->PutMember(u"0", context, N(9));
    EXPECT_EQ(Call(context, "push", Avm1Value::Object(ordered), {N(4)})._number, 4);
    EXPECT_EQ(names(ordered), "3 0 2 1 ");
    EXPECT_EQ(Call(context, "pop", Avm1Value::Object(ordered))._number, 4);
    EXPECT_EQ(names(ordered), "0 2 1 ");
    EXPECT_EQ(Call(context, "push", Avm1Value::Object(ordered), {N(5)})._number, 4);
    EXPECT_EQ(names(ordered), "3 0 2 1 ");

    Avm1Array* holed = Keep(context->CreateArray(0));
    holed->PutMember(u"2", context, N(1));
    EXPECT_EQ(Call(context, "push", Avm1Value::Object(holed), {N(5)})._number, 4);
    EXPECT_EQ(Call(context, "pop", Avm1Value::Object(holed))._number, 5);
    EXPECT_EQ(Call(context, "pop", Avm1Value::Object(holed))._number, 1);
    EXPECT_TRUE(Call(context, "pop", Avm1Value::Object(holed)).IsUndefined());
    EXPECT_EQ(holed->GetLength(context), 1);
    EXPECT_EQ(holed->ElementCount(), 0);

    Avm1Array* fixed = Make(context, {N(1), N(2)});
    fixed->SetMemberFlags(u"length", ReadOnly, 0, context);
    EXPECT_EQ(Call(context, "push", Avm1Value::Object(fixed), {N(3)})._number, 3);
    EXPECT_EQ(fixed->GetLength(context), 2);
    EXPECT_EQ(Call(context, "pop", Avm1Value::Object(fixed))._number, 2);
    EXPECT_EQ(fixed->GetLength(context), 2);

    Avm1Array* texted = Make(context, {N(1), N(2)});
    texted->PutMember(u"length", context, S("2"));
    EXPECT_EQ(Call(context, "push", Avm1Value::Object(texted), {N(3)})._number, 3);
    EXPECT_FALSE(texted->hasLengthValue);
    texted->PutMember(u"length", context, S("3"));
    EXPECT_EQ(Call(context, "pop", Avm1Value::Object(texted))._number, 3);
    EXPECT_EQ(Joined(Avm1Value::Object(texted), context), "1,2");

    Avm1Array* sparse = Make(context, {N(1)});
    sparse->MakeSparse();
    EXPECT_EQ(Call(context, "push", Avm1Value::Object(sparse), {N(2), u})._number, 3);
    EXPECT_TRUE(Call(context, "pop", Avm1Value::Object(sparse)).IsUndefined());
    EXPECT_EQ(Call(context, "pop", Avm1Value::Object(sparse))._number, 2);
    EXPECT_EQ(Joined(Avm1Value::Object(sparse), context), "1");
    EXPECT_EQ(sparse->GetLength(context), 1);
}

TEST_F(Avm1ArrayNativesTest, SelfContainingValuesJoinAsEmpty) {
    Avm1Context* context = Installed(6);
    Avm1Array* a = Make(context, {N(1)});
    a->Push(Avm1Value::Object(a));
    EXPECT_EQ(Joined(Avm1Value::Object(a), context), "1,");
    Avm1Object* o = Keep(Avm1Object::Create());
    o->SetMember(u"length", N(2), context);
    o->SetMember(u"0", N(1), context);
    o->SetMember(u"1", Avm1Value::Object(a), context);
    a->Push(Avm1Value::Object(o));
    // A plain object inside prints through its own text, not as a join.
    EXPECT_EQ(Narrow(Avm1Builtins::ArrayLikeJoin(o, u",", context)).substr(0, 5), "1,1,,");
}

// Script-set lengths near 2^31 end with an error at once and change nothing.
TEST_F(Avm1ArrayNativesTest, HugeLengthsFailQuicklyAndChangeNothing) {
    Avm1Context* context = Installed(7);
    Avm1Object* o = Keep(Avm1Object::Create());
    o->SetMember(u"length", N(2147483647), context);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(Call(context, "splice", Avm1Value::Object(o), {N(0), N(0), N(1)}), OverflowException);
    EXPECT_THROW(Call(context, "push", Avm1Value::Object(o), {N(1)}), OverflowException);
    EXPECT_THROW(Call(context, "unshift", Avm1Value::Object(o), {N(1)}), OverflowException);
    for (const char* method : {"sort", "join", "reverse", "shift", "slice", "concat"}) {
        EXPECT_THROW(Call(context, method, Avm1Value::Object(o)), InvalidOperationException) << method;
    }
    EXPECT_FALSE(o->HasOwnMember(u"0", context));
    EXPECT_EQ(Avm1Builtins::ArrayLikeGetLength(o, context), 2147483647);
    Avm1Array* sparse = Make(context, {});
    sparse->SetLength(2147483647, context);
    EXPECT_THROW(Call(context, "sort", Avm1Value::Object(sparse)), InvalidOperationException);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    o->SetMember(u"length", N(-1), context);
    try {
        Call(context, "sort", Avm1Value::Object(o));
        ADD_FAILURE();
    } catch (const ArgumentOutOfRangeException& error) {
        EXPECT_STREQ(error.what(), "Non-negative number required. (Parameter 'capacity')");
    }
}

TEST_F(Avm1ArrayNativesTest, SortOptionsTable) {
    struct Case {
        std::vector<Avm1Value> values;
        std::vector<Avm1Value> arguments;
        std::string result;  // joined result, or "0" for a failed unique sort
        std::string after;   // the array afterwards
    };
    const std::vector<Case> cases = {
        {{N(3), N(1), N(2)}, {}, "1,2,3", "1,2,3"},
        {{N(10), N(9), N(1)}, {}, "1,10,9", "1,10,9"},
        {{N(10), N(9), N(1)}, {N(16)}, "1,9,10", "1,9,10"},
        {{N(10), S("9"), N(1)}, {N(16)}, "1,10,9", "1,10,9"},
        {{S("b"), S("A"), S("a")}, {N(1)}, "a,A,b", "a,A,b"},
        {{N(1), N(2), N(3)}, {N(16), N(2)}, "3,2,1", "3,2,1"},
        {{N(1), N(2), N(2)}, {N(4)}, "0", "1,2,2"},
        {{N(2), N(1)}, {N(4)}, "1,2", "1,2"},
        {{S("b"), S("a")}, {N(8)}, "1,0", "b,a"},
        {{N(10), N(9), N(1)}, {N(18)}, "10,9,1", "10,9,1"},
        {{N(3), N(1)}, {S("x")}, "", "3,1"},
        {{N(3), N(1)}, {Avm1Value::Null()}, "", "3,1"},
        {{N(3), N(1)}, {Avm1Value::Boolean(true)}, "", "3,1"},
    };
    for (const Case& test : cases) {
        Avm1Context* context = Installed(6);
        Avm1Array* array = Make(context, test.values);
        const Avm1Value result = Call(context, "sort", Avm1Value::Object(array), test.arguments);
        const std::string shown =
            result.IsObject() ? Joined(result, context) : Narrow(Avm1Value::ToString(result, context));
        EXPECT_EQ(shown, test.result) << test.after;
        EXPECT_EQ(Joined(Avm1Value::Object(array), context), test.after);
    }
}

TEST_F(Avm1ArrayNativesTest, SortCallsTheComparatorInThePlayersOrder) {
    Avm1Context* context = Installed(7);
    std::vector<std::pair<double, double>> seen;
    Avm1Function* compare = Keep(Avm1Function::CreateNative(
        true, [&seen](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>& arguments) {
            seen.emplace_back(arguments[0]._number, arguments[1]._number);
            return Avm1Value::Number(arguments[0]._number - arguments[1]._number);
        }));
    Avm1Array* array = Make(context, {N(3), N(1), N(2)});
    Call(context, "sort", Avm1Value::Object(array), {Avm1Value::Object(compare)});
    EXPECT_EQ(Joined(Avm1Value::Object(array), context), "1,2,3");
    const std::vector<std::pair<double, double>> expected = {{3, 1}, {3, 2}, {2, 1}};
    EXPECT_EQ(seen, expected);
    // A comparator object that is no function keeps the order.
    Avm1Array* kept = Make(context, {N(3), N(1)});
    Call(context, "sort", Avm1Value::Object(kept), {Avm1Value::Object(Keep(Avm1Object::Create()))});
    EXPECT_EQ(Joined(Avm1Value::Object(kept), context), "3,1");
}

// Sorted, all-equal and rotated inputs take the quicksort's quadratic path;
// these must finish fast with the quicksort's own result.
TEST_F(Avm1ArrayNativesTest, SortAvoidsTheQuadraticCases) {
    Avm1Context* context = Installed(7);
    const int n = 100000;
    const auto started = std::chrono::steady_clock::now();
    for (int pattern = 0; pattern < 4; ++pattern) {
        Avm1Array* array = Make(context, {});
        for (int i = 0; i < n; ++i) {
            double value = pattern == 0 ? i : pattern == 1 ? 7 : pattern == 2 ? (i + 1) % n : n - i;
            array->Push(N(value));
        }
        Call(context, "sort", Avm1Value::Object(array), {N(16)});
        for (int i = 0; i + 1 < n; ++i) {
            ASSERT_LE(array->GetElement(i)._number, array->GetElement(i + 1)._number) << pattern << " at " << i;
        }
        Avm1Array* texts = Make(context, {});
        for (int i = 0; i < n; ++i)
            texts->Push(pattern == 1 ? S("same") : Avm1Value::FromString(Avm1Value::IntegerToString(i + 1000000)));
        Call(context, "sort", Avm1Value::Object(texts));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    // In-order input keeps equal values where they were (case-insensitive ties).
    Avm1Array* ties = Make(context, {S("a"), S("A"), S("b"), S("B")});
    Call(context, "sort", Avm1Value::Object(ties), {N(1)});
    EXPECT_EQ(Joined(Avm1Value::Object(ties), context), "a,A,b,B");
}

// ASnative can put any Array native on any object: none may misread one.
TEST_F(Avm1ArrayNativesTest, EveryNativeOnEveryReceiver) {
    Avm1Context* context = Installed(7);
    Avm1Builtins::InstallNumber(context);
    Avm1Builtins::InstallString(context);
    Avm1Builtins::InstallMath(context);
    Avm1Value math;
    context->GetGlobal()->TryGetMember(u"Math", context, math);
    Avm1Value stringClass;
    context->GetGlobal()->TryGetMember(u"String", context, stringClass);
    const std::vector<Avm1Value> receivers = {
        Avm1Value(),
        Avm1Value::Null(),
        N(5),
        S("abc"),
        Avm1Value::Boolean(true),
        Avm1Value::Object(Keep(Avm1Object::Create())),
        math,
        stringClass,
        Avm1Value::Object(Keep(Avm1PrimitiveObject::Create(context->GetNumberPrototype(), N(3)))),
        static_cast<Avm1Function*>(stringClass.AsObject())->Construct(context, {S("hey")}),
        Avm1Value::Object(ArrayClass(context)),
    };
    for (const char16_t* name : Avm1Builtins::ArrayMethodNames) {
        for (const Avm1Value& receiver : receivers) {
            for (const auto& arguments : std::vector<std::vector<Avm1Value>>{{}, {N(1), N(1), receiver}, {receiver}}) {
                try {
                    Call(context, Narrow(name).c_str(), receiver, arguments);
                } catch (const Exception&) {}
            }
        }
    }
    Avm1Object* object = Keep(Avm1Object::Create());
    ArrayClass(context)->superCallNative(context, Avm1Value::Object(object), {N(1), N(2)});
    EXPECT_EQ(Avm1Builtins::ArrayLikeGetLength(object, context), 0);
    EXPECT_EQ(object->arrayLike, 1);
    Call(context, "push", Avm1Value::Object(object), {N(9)});
    EXPECT_EQ(Narrow(Avm1Value::ToString(Call(context, "pop", Avm1Value::Object(object)), context)), "9");
    EXPECT_EQ(Avm1Builtins::ArrayLikeGetLength(object, context), 0);
}

}  // namespace
}  // namespace Veltrane::Avm1
