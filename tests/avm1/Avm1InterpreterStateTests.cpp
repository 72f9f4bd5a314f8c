// The interpreter's execution state across runs: the operand stack and the
// global registers a block owns, what a clean movie frame keeps between
// blocks, the fresh state of a nested run, the re-entry guard of watchers
// and accessors, the version of functions defined on a replaced root, and
// what is left of a block that fails.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "avm1/Avm1Function.h"
#include "base/Exception.h"
#include "display/MovieClip.h"
#include "tests/avm1/Avm1CoreBuiltinsScriptSupport.h"

namespace Veltrane::Avm1::Avm1ScriptTesting {
namespace Avm1InterpreterStateTestsDetail {

using Testing::Avm1Int;
using Testing::Avm1Register;
using Testing::Avm1Undefined;
using Testing::Bytes;

class Avm1InterpreterStateTest : public CoreScriptTest {
protected:
    bool RunBlock(int version, const Avm1Assembler& as) {
        return interpreter->ExecuteBlock(std::make_shared<const std::vector<uint8_t>>(as.BuildWithEnd()), version,
                                         nullptr, root);
    }
    std::string Traced() {
        std::string all;
        for (std::size_t i = 0; i < traces.size(); ++i) all += (i == 0 ? "" : "|") + traces[i];
        traces.clear();
        return all;
    }
    bool Warned(const std::string& text) const {
        for (const std::string& warning : warnings)
            if (warning == text) return true;
        return false;
    }
    void DefineNative(const char16_t* name, Avm1NativeMethod method) {
        context->GetGlobal()->SetMember(name, Avm1Value::Object(Avm1Function::CreateNative(false, std::move(method))),
                                        context);
    }
    std::vector<double> StackNumbers() {
        std::vector<double> numbers;
        for (const Avm1Value& value : interpreter->Stack()) numbers.push_back(value.IsNumber() ? value._number : -1);
        return numbers;
    }
};

// Pushes 1 and 2 and leaves them.
Avm1Assembler LeavesTwoValues() {
    Avm1Assembler as;
    as.Push({Avm1Int{1}, Avm1Int{2}});
    return as;
}

// Pops one value and traces it.
Avm1Assembler TracesAPop() {
    Avm1Assembler as;
    as.Op(Avm1Op::Trace);
    return as;
}

TEST_F(Avm1InterpreterStateTest, ACleanFrameKeepsWhatABlockLeftUntilTheNextFrame) {
    Make(8);
    interpreter->ResetExecutionState();
    EXPECT_TRUE(interpreter->ExecutionState().clean);
    ASSERT_TRUE(RunBlock(8, LeavesTwoValues()));
    EXPECT_EQ(StackNumbers(), (std::vector<double>{1, 2}));
    // The next block of the frame finds them below its own values.
    ASSERT_TRUE(RunBlock(8, TracesAPop()));
    EXPECT_EQ(Traced(), "2");
    EXPECT_EQ(StackNumbers(), (std::vector<double>{1}));
    interpreter->ResetExecutionState();
    EXPECT_TRUE(interpreter->Stack().empty());
    ASSERT_TRUE(RunBlock(8, TracesAPop()));
    EXPECT_EQ(Traced(), "undefined");
}

TEST_F(Avm1InterpreterStateTest, WithoutAFrameResetEachBlockStartsAndEndsEmpty) {
    Make(8);
    ASSERT_TRUE(RunBlock(8, LeavesTwoValues()));
    EXPECT_TRUE(interpreter->Stack().empty());
    ASSERT_TRUE(RunBlock(8, TracesAPop()));
    EXPECT_EQ(Traced(), "undefined");
}

TEST_F(Avm1InterpreterStateTest, GlobalRegistersLastOneRunAndAreSharedWithItsPlainFunctions) {
    Make(8);
    interpreter->ResetExecutionState();
    Avm1Assembler as;
    // A DefineFunction body reads and writes the global registers of the run that called it.
    as.DefineFunction("f", {}, [](Avm1Assembler& f) {
        f.Push({Avm1Register{0}}).Op(Avm1Op::Trace);
        f.Push({std::string("set in f")}).StoreRegister(1).Op(Avm1Op::Pop);
    });
    as.Push({std::string("kept")}).StoreRegister(0).Op(Avm1Op::Pop);
    as.Push({Avm1Int{0}, std::string("f")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Pop);
    as.Push({Avm1Register{1}}).Op(Avm1Op::Trace);
    ASSERT_TRUE(RunBlock(8, as));
    EXPECT_EQ(Traced(), "kept|set in f");
    // The next block starts with undefined registers, clean frame or not.
    Avm1Assembler next;
    next.Push({Avm1Register{0}}).Op(Avm1Op::Trace);
    ASSERT_TRUE(RunBlock(8, next));
    EXPECT_EQ(Traced(), "undefined");
}

TEST_F(Avm1InterpreterStateTest, ANestedBlockRunsOnAFreshStateAndGivesTheOuterOneBack) {
    Make(8);
    interpreter->ResetExecutionState();
    Avm1Assembler inner;
    // Pops from an empty stack, overwrites register 1 and leaves a value.
    inner.Op(Avm1Op::Trace);
    inner.Push({std::string("inner")}).StoreRegister(1);
    auto innerCode = std::make_shared<const std::vector<uint8_t>>(inner.BuildWithEnd());
    DefineNative(u"nest", [this, innerCode](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) {
        EXPECT_TRUE(interpreter->ExecuteBlock(innerCode, 8, nullptr, root));
        return Avm1Value();
    });
    Avm1Assembler outer;
    outer.Push({std::string("outer")}).StoreRegister(1);
    outer.Push({Avm1Int{0}, std::string("nest")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Pop);
    outer.Push({Avm1Register{1}}).Op(Avm1Op::Trace);
    outer.Op(Avm1Op::Trace);
    ASSERT_TRUE(RunBlock(8, outer));
    EXPECT_EQ(Traced(), "undefined|outer|outer");
    // The nested state went with its run; the outer block left nothing.
    EXPECT_TRUE(interpreter->Stack().empty());
    EXPECT_FALSE(interpreter->ExecutionState().inUse);
}

TEST_F(Avm1InterpreterStateTest, AFunctionPopsAndLeavesValuesOnTheOneStackOfItsRun) {
    Make(8);
    Avm1Assembler as;
    // f takes the value its caller pushed before the call and leaves one of its own.
    as.DefineFunction("f", {}, [](Avm1Assembler& f) {
        f.Op(Avm1Op::Trace);
        f.Push({std::string("from f")});
    });
    as.Push({std::string("for f")});
    as.Push({Avm1Int{0}, std::string("f")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Pop);
    as.Op(Avm1Op::Trace);
    ASSERT_TRUE(RunBlock(8, as));
    EXPECT_EQ(Traced(), "for f|from f");
}

// count = 0; o = {}; o.watch("p", w) where w counts its calls and stores
// o.p itself; o.p = 1; trace(count).
Avm1Assembler WatcherStoringItsOwnProperty() {
    Avm1Assembler as;
    as.SetVariable("count", Avm1Int{0});
    as.DefineFunction("w", {"name", "old", "value"}, [](Avm1Assembler& w) {
        w.Push({std::string("count"), std::string("count")}).Op(Avm1Op::GetVariable);
        w.Op(Avm1Op::Increment).Op(Avm1Op::SetVariable);
        w.Push({std::string("this")}).Op(Avm1Op::GetVariable).Push({std::string("p"), std::string("value")});
        w.Op(Avm1Op::GetVariable).Op(Avm1Op::Increment).Op(Avm1Op::SetMember);
        w.Push({std::string("value")}).Op(Avm1Op::GetVariable).Op(Avm1Op::Return);
    });
    as.Push({std::string("o"), Avm1Int{0}}).Op(Avm1Op::InitObject).Op(Avm1Op::SetVariable);
    as.Push({std::string("w")}).Op(Avm1Op::GetVariable);
    as.Push({std::string("p"), Avm1Int{2}, std::string("o")}).Op(Avm1Op::GetVariable);
    as.Push({std::string("watch")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Pop);
    as.Push({std::string("o")}).Op(Avm1Op::GetVariable).Push({std::string("p"), Avm1Int{1}}).Op(Avm1Op::SetMember);
    as.Push({std::string("count")}).Op(Avm1Op::GetVariable).Op(Avm1Op::Trace);
    return as;
}

TEST_F(Avm1InterpreterStateTest, AWatcherThatStoresItsOwnPropertyReentersOnlyToTheLimit) {
    struct Case {
        int version;
        const char* traced;
    };
    // Below SWF 7 the nested store is not watched again; from SWF 7 the nesting stops at 65.
    for (const Case& test : {Case{6, "1"}, Case{7, "65"}, Case{8, "65"}}) {
        Make(test.version);
        ASSERT_TRUE(RunBlock(test.version, WatcherStoringItsOwnProperty())) << test.version;
        EXPECT_EQ(Traced(), test.traced) << "SWF " << test.version;
        EXPECT_FALSE(interpreter->IsHalted());
    }
}

TEST_F(Avm1InterpreterStateTest, AGetterThatReadsItselfGetsTheStoredValueInside) {
    Make(6);
    Avm1Assembler as;
    as.SetVariable("reads", Avm1Int{0});
    as.Push({std::string("o"), Avm1Int{0}}).Op(Avm1Op::InitObject).Op(Avm1Op::SetVariable);
    // o.addProperty("x", function () { reads++; return this.x; }, null)
    as.Push({Testing::Avm1Null{}});
    as.DefineFunction("", {}, [](Avm1Assembler& g) {
        g.Push({std::string("reads"), std::string("reads")}).Op(Avm1Op::GetVariable);
        g.Op(Avm1Op::Increment).Op(Avm1Op::SetVariable);
        g.Push({std::string("this")}).Op(Avm1Op::GetVariable).Push({std::string("x")}).Op(Avm1Op::GetMember);
        g.Op(Avm1Op::Return);
    });
    as.Push({std::string("x"), Avm1Int{3}, std::string("o")}).Op(Avm1Op::GetVariable);
    as.Push({std::string("addProperty")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Pop);
    as.Push({std::string("o")}).Op(Avm1Op::GetVariable).Push({std::string("x")}).Op(Avm1Op::GetMember);
    as.Op(Avm1Op::TypeOf).Op(Avm1Op::Trace);
    as.Push({std::string("reads")}).Op(Avm1Op::GetVariable).Op(Avm1Op::Trace);
    ASSERT_TRUE(RunBlock(6, as));
    EXPECT_EQ(Traced(), "undefined|1");
}

// function f() { trace(String(undefined)); } on the root timeline: the text
// of undefined is empty below SWF 7.
Avm1Assembler DefinesTracingFunction() {
    Avm1Assembler as;
    as.DefineFunction("f", {},
                      [](Avm1Assembler& f) { f.Push({Avm1Undefined{}}).Op(Avm1Op::ToString).Op(Avm1Op::Trace); });
    return as;
}

Avm1Assembler CallsF() {
    Avm1Assembler as;
    as.Push({Avm1Int{0}, std::string("f")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Pop);
    return as;
}

TEST_F(Avm1InterpreterStateTest, AFunctionDefinedOnTheRootBeforeItsMovieWasReplacedRunsByTheNewVersion) {
    Make(6);
    ASSERT_TRUE(RunBlock(6, DefinesTracingFunction()));
    ASSERT_TRUE(RunBlock(6, CallsF()));
    // SWF 6 code writes undefined as the empty text.
    EXPECT_EQ(Traced(), "");
    // A SWF 8 root movie without a replacement: the function keeps its own version.
    context->rootVersionOverride = 8;
    ASSERT_TRUE(RunBlock(8, CallsF()));
    EXPECT_EQ(Traced(), "");
    // Once the root movie is replaced the function runs by the root's version.
    ++context->rootGeneration;
    ASSERT_TRUE(RunBlock(8, CallsF()));
    EXPECT_EQ(Traced(), "undefined");
    // A function defined after the replacement keeps its own.
    ASSERT_TRUE(RunBlock(6, DefinesTracingFunction()));
    ASSERT_TRUE(RunBlock(8, CallsF()));
    EXPECT_EQ(Traced(), "");
}

TEST_F(Avm1InterpreterStateTest, AFailingNativeAbandonsItsBlockWithAReportAndKeepsWhatTheBlockMade) {
    Make(8);
    interpreter->ResetExecutionState();
    DefineNative(u"boom", [](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) -> Avm1Value {
        throw ArgumentException("the native failed");
    });
    DefineNative(u"crash", [](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) -> Avm1Value {
        throw std::runtime_error("plain failure");
    });
    Avm1Assembler prefix;
    prefix.SetVariable("made", std::string("yes"));
    prefix.Push({std::string("left")});
    // Called from inside a script function: the failure ends the whole block.
    prefix.DefineFunction("g", {}, [](Avm1Assembler& g) {
        g.Push({Avm1Int{0}, std::string("boom")}).Op(Avm1Op::CallFunction);
    });
    prefix.Push({Avm1Int{0}, std::string("g")}).Op(Avm1Op::CallFunction);
    const std::size_t failedAt = prefix.Build().size();
    Avm1Assembler block = prefix;
    block.Trace(std::string("not reached"));
    EXPECT_FALSE(RunBlock(8, block));
    EXPECT_TRUE(Warned("AVM1 execution failed at offset " + std::to_string(failedAt) +
                       ": ArgumentException: the native failed"));
    EXPECT_EQ(Traced(), "");
    EXPECT_FALSE(interpreter->IsHalted());
    // The clean frame keeps what the block left; the objects it changed stay.
    ASSERT_EQ(interpreter->Stack().size(), 1u);
    EXPECT_EQ(Avm1Value::AsString(*interpreter->Stack().begin()), u"left");
    Avm1Assembler after;
    after.Push({std::string("made")}).Op(Avm1Op::GetVariable).Op(Avm1Op::Trace);
    after.Push({Avm1Int{0}, std::string("crash")}).Op(Avm1Op::CallFunction);
    EXPECT_FALSE(RunBlock(8, after));
    EXPECT_EQ(Traced(), "yes");
    EXPECT_TRUE(Warned("AVM1 execution failed at offset " + std::to_string(after.Build().size()) +
                       ": Exception: plain failure"));
    EXPECT_FALSE(interpreter->IsHalted());
    EXPECT_FALSE(interpreter->ExecutionState().inUse);
}

// _global.boom = function () { throw "boom"; }
Avm1Assembler DefinesAThrowingGlobal() {
    Avm1Assembler as;
    as.Push({std::string("_global")}).Op(Avm1Op::GetVariable).Push({std::string("boom")});
    as.DefineFunction("", {}, [](Avm1Assembler& f) { f.Push({std::string("boom")}).Op(Avm1Op::Throw); });
    as.Op(Avm1Op::SetMember);
    return as;
}

TEST_F(Avm1InterpreterStateTest, AThrowFromAHostCallWithNoRunOpenIsReportedAsUncaught) {
    Make(8);
    ASSERT_TRUE(RunBlock(8, DefinesAThrowingGlobal()));
    auto* boom = dynamic_cast<Avm1Function*>(context->GetGlobal()->GetMember(u"boom", context).AsObject());
    ASSERT_NE(boom, nullptr);
    Avm1Value result = Avm1Value::Number(1);
    EXPECT_NO_THROW(result = boom->InvokeAsScriptFrame(context, Avm1Value(), {}));
    EXPECT_TRUE(result.IsUndefined());
    EXPECT_TRUE(Warned("Uncaught ActionScript exception: boom"));
    EXPECT_EQ(Traced(), "Warning: Uncaught exception, boom");
    EXPECT_FALSE(interpreter->ExecutionState().inUse);

    // Inside a run the same call throws on to the block's Try.
    warnings.clear();
    DefineNative(u"relay", [this, boom](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) {
        return boom->InvokeAsScriptFrame(context, Avm1Value(), {});
    });
    Avm1Assembler as;
    as.Try(
        [](Avm1Assembler& t) {
            t.Push({Avm1Int{0}, std::string("relay")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Pop);
        },
        std::string("e"),
        [](Avm1Assembler& c) {
            c.Push({std::string("caught "), std::string("e")}).Op(Avm1Op::GetVariable).Op(Avm1Op::Add2);
            c.Op(Avm1Op::Trace);
        },
        {});
    ASSERT_TRUE(RunBlock(8, as));
    EXPECT_EQ(Traced(), "caught boom");
    EXPECT_TRUE(warnings.empty());
}

// A SWF 4 function runs by its target's version, but never below 5: its
// comparisons give booleans, not the numbers of SWF 4 code.
TEST_F(Avm1InterpreterStateTest, AnOldFunctionRunsByItsTargetsVersionRaisedToFive) {
    Make(4);
    Avm1Assembler as;
    as.DefineFunction("compare", {}, [](Avm1Assembler& f) {
        f.Push({Avm1Int{1}, Avm1Int{2}}).Op(Avm1Op::Less).Op(Avm1Op::Trace);
    });
    as.Push({Avm1Int{1}, Avm1Int{2}}).Op(Avm1Op::Less).Op(Avm1Op::Trace);
    as.Push({Avm1Int{0}, std::string("compare")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Pop);
    ASSERT_TRUE(RunBlock(4, as));
    EXPECT_EQ(Traced(), "1|true");
}

}  // namespace Avm1InterpreterStateTestsDetail
}  // namespace Veltrane::Avm1::Avm1ScriptTesting
