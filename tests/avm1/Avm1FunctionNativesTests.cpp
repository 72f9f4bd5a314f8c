#include <cmath>
#include <chrono>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1PrimitiveObject.h"
#include "base/Exception.h"
#include "tests/avm1/Avm1TestSupport.h"

namespace Veltrane::Avm1 {
namespace {

using Avm1Testing::Str;

class Avm1FunctionNativesTest : public Avm1Testing::ScriptTest {
protected:
    Avm1Context* Installed(int version) {
        Avm1Context* context = Context(version);
        Avm1Builtins::InstallFunction(context);
        Avm1Builtins::InstallNumber(context);
        Avm1Builtins::InstallString(context);
        Avm1Builtins::InstallBoolean(context);
        return context;
    }
    // A stand-in for a script function that records its `this` and arguments.
    Avm1Function* Recorder() {
        return Keep(Avm1Function::CreateNative(
            true, [this](Avm1Context*, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
                seenThis = self;
                seenArguments = arguments;
                return Avm1Value::Number(static_cast<double>(arguments.size()));
            }));
    }
    static Avm1Value Method(Avm1Context* context, const char* name, const Avm1Value& self,
                            std::vector<Avm1Value> arguments) {
        Avm1Value function;
        context->GetFunctionPrototype()->TryGetMember(Str(name), context, function);
        return static_cast<Avm1Function*>(function.AsObject())->InvokeAsScriptFrame(context, self, arguments);
    }
    static Avm1Value N(double x) { return Avm1Value::Number(x); }
    Avm1Value seenThis;
    std::vector<Avm1Value> seenArguments;
};

TEST_F(Avm1FunctionNativesTest, CallChoosesThis) {
    Avm1Context* context = Installed(7);
    Avm1Function* f = Recorder();
    Method(context, "call", Avm1Value::Object(f), {});
    EXPECT_EQ(seenThis.AsObject(), context->GetGlobal());
    Method(context, "call", Avm1Value::Object(f), {Avm1Value::Null(), N(1), N(2)});
    EXPECT_EQ(seenThis.AsObject(), context->GetGlobal());
    EXPECT_EQ(seenArguments.size(), 2u);
    Method(context, "call", Avm1Value::Object(f), {N(5)});
    ASSERT_NE(seenThis.AsObject(), nullptr);
    EXPECT_EQ(seenThis.AsObject()->prototype, context->GetNumberPrototype());
    // Not a function as receiver: undefined, nothing called.
    seenArguments.clear();
    EXPECT_TRUE(Method(context, "call", N(3), {}).IsUndefined());
    EXPECT_TRUE(Method(context, "apply", Avm1Value::Object(Keep(Avm1Object::Create())), {}).IsUndefined());
    EXPECT_TRUE(Method(context, "call", Avm1Value::Object(Keep(context->CreateArray(0))), {}).IsUndefined());
}

TEST_F(Avm1FunctionNativesTest, ApplyCollectsArrayLikeArguments) {
    Avm1Context* context = Installed(7);
    Avm1Function* f = Recorder();
    struct Case {
        double length;
        size_t expected;
    };
    for (const Case& test : std::vector<Case>{{2, 2}, {2.9, 2}, {-1, 0}, {0, 0}, {5e-324, 0}, {std::nan(""), 0}}) {
        Avm1Object* list = Keep(Avm1Object::Create());
        list->SetMember(u"length", N(test.length), context);
        list->SetMember(u"0", Avm1Value::FromText(u"a"), context);
        list->SetMember(u"1", Avm1Value::FromText(u"b"), context);
        EXPECT_EQ(Method(context, "apply", Avm1Value::Object(f), {Avm1Value(), Avm1Value::Object(list)})._number,
                  static_cast<double>(test.expected))
            << test.length;
    }
    EXPECT_EQ(Method(context, "apply", Avm1Value::Object(f), {Avm1Value(), Avm1Value::FromText(u"ab")})._number, 0);
    Avm1Array* holes = Keep(context->CreateArray(0));
    holes->Push(N(1));
    holes->SetElement(2, context, N(3));
    Method(context, "apply", Avm1Value::Object(f), {Avm1Value(), Avm1Value::Object(holes)});
    ASSERT_EQ(seenArguments.size(), 3u);
    EXPECT_TRUE(seenArguments[1].IsUndefined());
    // A script-set length of 2^31-1 is refused at once.
    Avm1Object* huge = Keep(Avm1Object::Create());
    huge->SetMember(u"length", N(2147483647), context);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(Method(context, "apply", Avm1Value::Object(f), {Avm1Value(), Avm1Value::Object(huge)}),
                 InvalidOperationException);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

TEST_F(Avm1FunctionNativesTest, FunctionClassAndVersionGate) {
    Avm1Context* five = Installed(5);
    Avm1Context* six = Installed(6);
    EXPECT_FALSE(five->GetGlobal()->IsMemberVisible(u"Function", five));
    EXPECT_TRUE(six->GetGlobal()->IsMemberVisible(u"Function", six));
    Avm1Value functionClass;
    six->GetGlobal()->TryGetMember(u"Function", six, functionClass);
    auto* function = static_cast<Avm1Function*>(functionClass.AsObject());
    Avm1Function* f = Recorder();
    EXPECT_EQ(function->InvokeAsScriptFrame(six, Avm1Value(), {Avm1Value::Object(f)}).AsObject(), f);
    Avm1Object* made = function->InvokeAsScriptFrame(six, Avm1Value(), {}).AsObject();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->prototype, nullptr);
    // call and apply still work in SWF 5.
    Method(five, "call", Avm1Value::Object(f), {N(1), N(2)});
    EXPECT_EQ(seenArguments.size(), 1u);
}

}  // namespace
}  // namespace Veltrane::Avm1
