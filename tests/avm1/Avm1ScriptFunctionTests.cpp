// Script functions as objects (what DefineFunction records on them), how
// their frames know they were entered by `new`, and the builtins that depend
// on the running frame: the constructor-call query, set() by target path,
// ASSetPropFlags on `arguments` and Math.pow by player version.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "avm1/Avm1Function.h"
#include "base/Exception.h"
#include "display/MovieClip.h"
#include "tests/avm1/Avm1CoreBuiltinsScriptSupport.h"

// Inside the script helpers' namespace, so that their names win over the
// helpers of other test files built in the same unit.
namespace Veltrane::Avm1::Avm1ScriptTesting {
namespace Avm1ScriptFunctionTestsDetail {

using Testing::Avm1Constant;
using Testing::Avm1Int;
using Testing::Avm1Register;

class Avm1ScriptFunctionTest : public CoreScriptTest {
protected:
    Avm1Function* Global(const char16_t* name) {
        return dynamic_cast<Avm1Function*>(context->GetGlobal()->GetMember(name, context).AsObject());
    }
    Avm1Function* OnRoot(const char16_t* name) {
        return dynamic_cast<Avm1Function*>(context->WrapDisplayObject(root)->GetMember(name, context).AsObject());
    }
    void RunBytes(int version, const std::function<void(Avm1Assembler&)>& program) {
        Avm1Assembler as;
        program(as);
        interpreter->ExecuteBlock(std::make_shared<const std::vector<uint8_t>>(as.BuildWithEnd()), version, nullptr,
                                  root);
    }
};

TEST_F(Avm1ScriptFunctionTest, DefinitionFieldsAreRecordedOnTheFunction) {
    Make(8);
    RunBytes(8, [](Avm1Assembler& as) {
        as.ConstantPool({"k"});
        as.DefineFunction2("f", 4, Avm1Function::PreloadThisFlag | Avm1Function::SuppressSuperFlag,
                           {{2, "a"}, {0, "b"}},
                           [](Avm1Assembler& f) { f.Push({Avm1Constant{0}}).Op(Avm1Op::Return); });
        as.DefineFunction("g", {"this", "x"}, [](Avm1Assembler& g) { g.Push({std::string("this")}); });
    });
    Avm1Function* f = OnRoot(u"f");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->name, u"f");
    ASSERT_EQ(f->parameters.size(), 2u);
    EXPECT_EQ(f->parameters[0].name, u"a");
    EXPECT_EQ(f->parameters[0].registerIndex, 2);
    EXPECT_EQ(f->parameters[1].registerIndex, 0);
    EXPECT_EQ(f->registerCount, 4);
    EXPECT_EQ(f->flags, Avm1Function::PreloadThisFlag | Avm1Function::SuppressSuperFlag);
    EXPECT_EQ(f->isFunction2, 1);
    EXPECT_EQ(f->swfVersion, 8);
    ASSERT_NE(f->constantPool, nullptr);
    EXPECT_EQ(f->constantPool->values.size(), 1u);
    EXPECT_EQ(f->definingClip, root);
    EXPECT_EQ(f->rootGeneration, context->rootGeneration);
    ASSERT_GE(f->scopeChain.size(), 2u);
    EXPECT_EQ(f->scopeChain[1], context->WrapDisplayObject(root));
    ASSERT_TRUE(f->code);
    EXPECT_GT(f->codeLength, 0);
    EXPECT_LE(f->codeStart + f->codeLength, static_cast<int32_t>(f->code->size()));
    EXPECT_FALSE(f->NeedsSuper());
    EXPECT_FALSE(f->HasThisParameter());
    EXPECT_EQ(f->GetDisplayName(), u"f@" + Avm1Value::IntegerToText(f->codeStart));

    Avm1Function* g = OnRoot(u"g");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->isFunction2, 0);
    EXPECT_TRUE(g->HasThisParameter());
    EXPECT_TRUE(g->NeedsSuper());
    // The function keeps its body: a call runs without the defining block.
    EXPECT_EQ(Run(8, {Trace(Call("f"))}), "k");
}

TEST_F(Avm1ScriptFunctionTest, ScriptFormNeedsCode) {
    try {
        Avm1Function::CreateScript(nullptr, 0, 0);
        FAIL();
    } catch (const ArgumentNullException& error) {
        EXPECT_STREQ(error.what(), "Value cannot be null. (Parameter 'code')");
    }
}

TEST_F(Avm1ScriptFunctionTest, AParameterNamedThisShadowsThis) {
    EXPECT_EQ(Run(7, {SetVar("o", Obj({})), SetMem(Var("o"), "f", Fn({"this"}, Var("this"))),
                      SetMem(Var("o"), "g", Fn({"x"}, Get(Var("this"), "tag"))), SetMem(Var("o"), "tag", S("o")),
                      Trace(Method(Var("o"), "f", {N(5)})), Trace(Method(Var("o"), "g", {N(5)}))}),
              "5|o");
}

TEST_F(Avm1ScriptFunctionTest, FramesKnowWhetherNewEnteredThem) {
    const Expr query = Method(Call("ASnative", {N(2), N(0)}), "");
    RunCases({
        {"NewAndPlainCall",
         7,
         {SetVar("F", Proc({}, {Trace(query)})), Do(New("F")), Do(Call("F")), Trace(query)},
         "true|false|false"},
        // A plain call made inside a constructor is not a constructor frame,
        // and the constructor's frame still is after it returns.
        {"NestedCall",
         7,
         {SetVar("G", Proc({}, {Trace(query)})), SetVar("F", Proc({}, {Do(Call("G")), Trace(query)})), Do(New("F"))},
         "false|true"},
        {"NewMethod",
         6,
         {SetVar("o", Obj({{"K", Proc({}, {Trace(query)})}})), Do(NewMethod(Var("o"), "K")), Do(Method(Var("o"), "K"))},
         "true|false"},
        // A native constructor leaves no mark behind for the next script call.
        {"NativeConstructorLeavesNoMark",
         7,
         {SetVar("F", Proc({}, {Trace(query)})), Do(New("Object")), Do(Call("F"))},
         "false"},
    });
}

TEST_F(Avm1ScriptFunctionTest, SetResolvesClipPathsFromTheCurrentTarget) {
    Make(7);
    auto* hud = Keep(GcNew<Display::MovieClip>());
    hud->name = u"hud";
    root->AddChild(hud);
    Run(7, {Do(Call("set", {S("/hud:lives"), N(3)})), Do(Call("set", {S("_root.hud.score"), N(4)})),
            Do(Call("set", {S("hud.bonus"), N(6)})), Do(Call("set", {S("nothere.x"), N(5)})),
            Do(Call("set", {S("plain"), N(7)}))});
    Avm1Object* hudObject = context->WrapDisplayObject(hud);
    Avm1Object* rootObject = context->WrapDisplayObject(root);
    EXPECT_EQ(Avm1Value::ToText(hudObject->GetMember(u"lives", context), context), u"3");
    EXPECT_EQ(Avm1Value::ToText(hudObject->GetMember(u"score", context), context), u"4");
    EXPECT_EQ(Avm1Value::ToText(hudObject->GetMember(u"bonus", context), context), u"6");
    // A path that names no clip stores the member on the base.
    EXPECT_EQ(Avm1Value::ToText(rootObject->GetMember(u"x", context), context), u"5");
    EXPECT_EQ(Avm1Value::ToText(rootObject->GetMember(u"plain", context), context), u"7");
    // A path to an object that is no clip does not count.
    Run(7, {SetVar("o", Obj({})), Do(Call("set", {S("o.y"), N(8)})), Trace(Get(Var("o"), "y")), Trace(Var("y"))});
    EXPECT_EQ(traces, (std::vector<std::string>{"undefined", "8"}));
}

TEST_F(Avm1ScriptFunctionTest, SetPropFlagsLeavesArgumentsAloneOnNewerPlayers) {
    const std::vector<Expr> program = {
        SetVar("f", Proc({"a"}, {Do(Call("ASSetPropFlags", {Var("arguments"), S("0"), N(1)})),
                                 Trace(Method(Var("arguments"), "isPropertyEnumerable", {S("0")}))})),
        Do(Call("f", {N(1)})),
        // Any other array still changes.
        SetVar("b", Arr({N(1)})), Do(Call("ASSetPropFlags", {Var("b"), S("0"), N(1)})),
        Trace(Method(Var("b"), "isPropertyEnumerable", {S("0")}))};
    for (const auto& [player, traced] : std::vector<std::pair<int, const char*>>{{10, "false|false"},
                                                                                 {12, "false|false"},
                                                                                 {13, "true|false"},
                                                                                 {14, "false|false"},
                                                                                 {15, "true|false"},
                                                                                 {32, "true|false"}}) {
        Make(7);
        context->playerVersion = player;
        EXPECT_EQ(Run(7, program), traced) << "player " << player;
    }
}

TEST_F(Avm1ScriptFunctionTest, MathPowBelowPlayer11IsTheLegacyPower) {
    const std::vector<Expr> program = {
        Trace(Eq(Method(Var("Math"), "pow", {N(2), N(0.5)}), Method(Var("Math"), "sqrt", {N(2)}))),
        Trace(Method(Var("Math"), "pow", {N(2), N(3)}))};
    for (const auto& [player, traced] :
         std::vector<std::pair<int, const char*>>{{9, "false|8"}, {10, "false|8"}, {11, "true|8"}}) {
        Make(7);
        context->playerVersion = player;
        EXPECT_EQ(Run(7, program), traced) << "player " << player;
    }
}

// One call site reads push from arrays of every kind: the inline cache it
// fills on plain arrays must give way to own members, other prototypes and
// a replaced Array.prototype.push.
TEST_F(Avm1ScriptFunctionTest, ArrayMethodReadsThroughTheCacheFollowChanges) {
    EXPECT_EQ(Run(7, {SetVar("f", Fn({"x"}, Method(Var("x"), "push", {N(1)}))), SetVar("a", Arr({})),
                      Trace(Call("f", {Var("a")})), Trace(Call("f", {Var("a")})), SetVar("b", Arr({N(9)})),
                      SetMem(Var("b"), "push", Fn({}, S("own"))), Trace(Call("f", {Var("b")})), SetVar("c", Arr({})),
                      SetMem(Var("c"), "__proto__", Obj({{"push", Fn({}, S("proto"))}})), Trace(Call("f", {Var("c")})),
                      Trace(Call("f", {Var("a")})), SetMem(Path("Array.prototype"), "push", Fn({}, S("patched"))),
                      Trace(Call("f", {Var("a")})), Trace(Call("f", {Arr({})})), Trace(Get(Var("a"), "length"))}),
              "1|2|own|proto|3|patched|patched|3");
}

}  // namespace Avm1ScriptFunctionTestsDetail
}  // namespace Veltrane::Avm1::Avm1ScriptTesting
