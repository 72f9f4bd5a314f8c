// Script work that runs low on native stack goes on on the deep-stack helper
// threads: calls, Try bodies, constructions and blocks move there and come
// back with their results and throws; only when no helper is left does the
// interpreter give up. The tests reach the low-stack roads by using up the
// test thread's stack before they run a script.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1Interpreter.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1RootInstaller.h"
#include "avm1/Avm1ScriptMachineHost.h"
#include "avm1/Avm1Shape.h"
#include "base/AddressSanitizer.h"
#include "base/GcObject.h"
#include "base/LargeStackRunner.h"
#include "base/StackGuard.h"
#include "core/SwfRuntime.h"
#include "display/MovieClip.h"
#include "tests/avm1/Avm1TestSupport.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/support/Avm1Assembler.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::Avm1::LargeStackTesting {
namespace {

using Testing::Avm1Assembler;
using Testing::Avm1Int;
using Testing::Avm1Null;
using Testing::Avm1Op;
using Testing::Avm1Register;
using Testing::Avm1Undefined;

// Little enough that the first nested call finds the stack low, enough for
// the run loop to start.
constexpr int64_t kLowStack = Core::StackGuard::HeadroomBytes + 64 * 1024;

// Recursion depths that need the helpers and fit in them. Sanitizer builds
// have frames many times larger (about 34 KiB a level of sum), and four
// helpers hold fewer than a thousand of their levels.
#ifdef VELTRANE_ASAN
constexpr int kDeep = 600;
#else
constexpr int kDeep = 3000;
#endif
constexpr int kHalfDeep = kDeep / 2;

// What TraceSum(as, n) traces.
std::string SumTrace(int n) { return "bottom|" + std::to_string(n * (n + 1) / 2); }

// Runs the job with about `leave` bytes of this thread's native stack left.
__attribute__((noinline)) void RunWithStackLeft(int64_t leave, const std::function<void()>& job) {
    const int64_t remaining = Core::StackGuard::RemainingBytes();
    if (remaining > leave + 16384) {
        volatile char* pad = static_cast<volatile char*>(__builtin_alloca(8192));
        pad[0] = 1;
        RunWithStackLeft(leave, job);
        __asm__ __volatile__("" : : "r"(pad) : "memory");
        return;
    }
    job();
}

// Runs the job on the helper of that depth (0: this thread).
void AtHelperDepth(int32_t depth, const std::function<void()>& job) {
    if (Core::LargeStackRunner::CurrentDepth() >= depth) {
        job();
        return;
    }
    Core::LargeStackRunner::RunDeeper([&] { AtHelperDepth(depth, job); });
}

void GetVariable(Avm1Assembler& as, const std::string& name) { as.Push({name}).Op(Avm1Op::GetVariable); }

// Goes on at `recurse` unless n is 0: register 1 of a DefineFunction2 body,
// or the variable of a DefineFunction body.
void UnlessZero(Avm1Assembler& f, Avm1Assembler::Label recurse, bool inRegister = true) {
    if (inRegister) {
        f.Push({Avm1Register{1}});
    } else {
        GetVariable(f, "n");
    }
    f.Push({Avm1Int{0}}).Op(Avm1Op::Equals2).Op(Avm1Op::Not).If(recurse);
}

// A body's start: at n (register 1) = 0 it traces "bottom" and gives 0.
void BottomOut(Avm1Assembler& f) {
    auto recurse = f.NewLabel();
    UnlessZero(f, recurse);
    f.Trace(std::string("bottom"));
    f.Push({Avm1Int{0}}).Op(Avm1Op::Return).Bind(recurse);
}

// sum(n) = n + sum(n - 1); sum(0) traces "bottom" and gives 0.
void DefineSum(Avm1Assembler& as) {
    as.DefineFunction2("sum", 2, 0, {{1, "n"}}, [](Avm1Assembler& f) {
        BottomOut(f);
        f.Push({Avm1Register{1}, Avm1Register{1}, Avm1Int{1}}).Op(Avm1Op::Subtract);
        f.Push({Avm1Int{1}, std::string("sum")}).Op(Avm1Op::CallFunction);
        f.Op(Avm1Op::Add2).Op(Avm1Op::Return);
    });
}

void TraceSum(Avm1Assembler& as, int n) {
    as.Push({Avm1Int{n}, Avm1Int{1}, std::string("sum")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Trace);
}

// Pushes the result of ASnative(2, 0)(): whether the running frame was entered by `new`.
void PushConstructing(Avm1Assembler& f) {
    f.Push({Avm1Int{0}, Avm1Int{0}, Avm1Int{2}, Avm1Int{2}, std::string("ASnative")}).Op(Avm1Op::CallFunction);
    f.Push({std::string("")}).Op(Avm1Op::CallMethod);
}

class Avm1LargeStackTest : public Avm1Testing::ScriptTest {
public:
    void SetUp() override {
        if (Core::StackGuard::RemainingBytes() < 0) GTEST_SKIP() << "the stack bounds of this thread are unknown";
        Avm1Builtins::ConnectInstallerSlots();
    }
    // A SWF 8 context with every builtin, its code running on a root clip.
    Avm1Interpreter& Make(int32_t limit) {
        interpreter.reset();
        root = Keep(GcNew<Display::MovieClip>());
        context = Keep(Avm1Context::Create(8, root));
        context->maxRecursionDepth = limit;
        interpreter = std::make_unique<Avm1Interpreter>(context);
        Avm1RootInstaller::Attach(context, Avm1RuntimeServices{});
        interpreter->traceOutput = [this](const std::u16string& text) {
            traces.push_back(Avm1Testing::Narrow(text));
            helperDepths.push_back(Core::LargeStackRunner::CurrentDepth());
        };
        traces.clear();
        helperDepths.clear();
        return *interpreter;
    }
    bool Run(const Avm1Assembler& as) {
        return interpreter->ExecuteBlock(std::make_shared<const std::vector<uint8_t>>(as.BuildWithEnd()), 8, nullptr,
                                         root);
    }
    // Runs the block with the stack nearly used up.
    bool RunLow(const Avm1Assembler& as) {
        bool ran = false;
        RunWithStackLeft(kLowStack, [&] { ran = Run(as); });
        return ran;
    }
    std::string Traced() const {
        std::string all;
        for (const std::string& line : traces) all += (all.empty() ? "" : "|") + line;
        return all;
    }
    int32_t DeepestHelper() const {
        return helperDepths.empty() ? 0 : *std::max_element(helperDepths.begin(), helperDepths.end());
    }
    bool Reported(const std::string& text) const {
        return std::any_of(interpreter->reports.begin(), interpreter->reports.end(),
                           [&](const std::string& report) { return report.find(text) != std::string::npos; });
    }
    // Runs the block on a low stack: it finishes on a helper, tracing that.
    void ExpectFinishedOnAHelper(const Avm1Assembler& as, const std::string& traced) {
        ASSERT_TRUE(RunLow(as));
        EXPECT_FALSE(interpreter->IsHalted()) << interpreter->HaltMessage();
        EXPECT_EQ(Traced(), traced);
        EXPECT_GE(DeepestHelper(), 1);
    }
    // A variable of the root timeline.
    Avm1Value Variable(const char16_t* name) { return context->WrapDisplayObject(root)->GetMember(name, context); }
    void TearDown() override {
        interpreter.reset();
        ScriptTest::TearDown();
    }

    Display::MovieClip* root = nullptr;
    Avm1Context* context = nullptr;
    std::unique_ptr<Avm1Interpreter> interpreter;
    std::vector<std::string> traces;
    std::vector<int32_t> helperDepths;
};

TEST_F(Avm1LargeStackTest, DeepRecursionFinishesOnHelpersWithTheRightResult) {
    // Without a recursion limit only the nesting cap of 4096 stops a call
    // chain: kDeep calls need more stack than the test thread has left.
    Make(0);
    Avm1Assembler as;
    DefineSum(as);
    TraceSum(as, kDeep);
    ExpectFinishedOnAHelper(as, SumTrace(kDeep));
    // The counters came back: with the movie's limit of 256, 255 calls still nest.
    context->maxRecursionDepth = 256;
    Avm1Assembler again;
    TraceSum(again, 254);
    traces.clear();
    ASSERT_TRUE(Run(again));
    EXPECT_EQ(Traced(), "bottom|32385");
    EXPECT_FALSE(interpreter->ExecutionState().inUse);
    EXPECT_TRUE(interpreter->Stack().empty());
}

TEST_F(Avm1LargeStackTest, AScriptThrowOnAHelperReachesTheCallersCatch) {
    Make(0);
    Avm1Assembler as;
    // thrower(n): throws "deep" after n further calls.
    as.DefineFunction2("thrower", 2, 0, {{1, "n"}}, [](Avm1Assembler& f) {
        auto recurse = f.NewLabel();
        UnlessZero(f, recurse);
        f.Trace(std::string("throwing"));
        f.Push({std::string("deep")}).Op(Avm1Op::Throw).Bind(recurse);
        f.Push({Avm1Register{1}, Avm1Int{1}}).Op(Avm1Op::Subtract);
        f.Push({Avm1Int{1}, std::string("thrower")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Return);
    });
    as.Try(
        [](Avm1Assembler& t) {
            t.Push({Avm1Int{kDeep}, Avm1Int{1}, std::string("thrower")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Pop);
            t.Trace(std::string("not reached"));
        },
        std::string("e"),
        [](Avm1Assembler& c) {
            c.Push({std::string("caught ")});
            GetVariable(c, "e");
            c.Op(Avm1Op::Add2).Op(Avm1Op::Trace);
        },
        {});
    ASSERT_TRUE(RunLow(as));
    EXPECT_EQ(Traced(), "throwing|caught deep");
    ASSERT_EQ(helperDepths.size(), 2u);
    EXPECT_GE(helperDepths[0], 1);
    EXPECT_EQ(helperDepths[1], 0);
    // Nothing of the abandoned calls stays counted: the whole depth is there again.
    traces.clear();
    helperDepths.clear();
    Avm1Assembler again;
    DefineSum(again);
    TraceSum(again, kDeep);
    ASSERT_TRUE(RunLow(again));
    EXPECT_EQ(Traced(), SumTrace(kDeep));
    EXPECT_FALSE(interpreter->ExecutionState().inUse);
}

TEST_F(Avm1LargeStackTest, AFailureOnAHelperEndsItsBlockAndLeavesNothingCounted) {
    // fail(n): after n further calls, apply with a length past its cap throws
    // a failure that is not a script exception.
    Make(0);
    Avm1Assembler as;
    DefineSum(as);
    as.DefineFunction2("fail", 2, 0, {{1, "n"}}, [](Avm1Assembler& f) {
        auto recurse = f.NewLabel();
        UnlessZero(f, recurse);
        f.Trace(std::string("failing"));
        f.Push({std::string("length"), Avm1Int{2000000}, Avm1Int{1}}).Op(Avm1Op::InitObject);
        f.Push({Avm1Null{}, Avm1Int{2}});
        GetVariable(f, "sum");
        f.Push({std::string("apply")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Return).Bind(recurse);
        f.Push({Avm1Register{1}, Avm1Int{1}}).Op(Avm1Op::Subtract);
        f.Push({Avm1Int{1}, std::string("fail")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Return);
    });
    as.Try(
        [](Avm1Assembler& t) {
            t.Push({Avm1Int{kDeep}, Avm1Int{1}, std::string("fail")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Pop);
        },
        std::string("e"), [](Avm1Assembler& c) { c.Trace(std::string("caught")); }, {});
    as.Trace(std::string("not reached"));
    EXPECT_FALSE(RunLow(as));
    EXPECT_EQ(Traced(), "failing");
    EXPECT_GE(DeepestHelper(), 1);
    EXPECT_TRUE(Reported("InvalidOperationException: apply was given more than 1048576 arguments."));
    EXPECT_FALSE(interpreter->IsHalted());
    EXPECT_FALSE(interpreter->ExecutionState().inUse);
    // The whole nesting depth is there again, and under the movie's limit
    // of 256 still 255 calls nest.
    traces.clear();
    Avm1Assembler again;
    TraceSum(again, kDeep);
    ASSERT_TRUE(RunLow(again));
    EXPECT_EQ(Traced(), SumTrace(kDeep));
    context->maxRecursionDepth = 256;
    traces.clear();
    Avm1Assembler limited;
    TraceSum(limited, 254);
    ASSERT_TRUE(Run(limited));
    EXPECT_EQ(Traced(), "bottom|32385");
}

TEST_F(Avm1LargeStackTest, TryBodiesNestedThroughCallsMoveToHelpersAndRethrow) {
    // g(n): throws 0 at the bottom; each level catches and throws e + 1 from
    // inside a Try body that the native stack nests.
    Make(0);
    Avm1Assembler as;
    as.DefineFunction("g", {"n"}, [](Avm1Assembler& f) {
        auto recurse = f.NewLabel();
        UnlessZero(f, recurse, false);
        f.Push({Avm1Int{0}}).Op(Avm1Op::Throw).Bind(recurse);
        f.Try(
            [](Avm1Assembler& t) {
                GetVariable(t, "n");
                t.Push({Avm1Int{1}}).Op(Avm1Op::Subtract);
                t.Push({Avm1Int{1}, std::string("g")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Pop);
            },
            std::string("e"),
            [](Avm1Assembler& c) {
                GetVariable(c, "e");
                c.Op(Avm1Op::Increment).Op(Avm1Op::Throw);
            },
            {});
    });
    as.Try(
        [](Avm1Assembler& t) {
            t.Push({Avm1Int{kHalfDeep}, Avm1Int{1}, std::string("g")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Pop);
        },
        std::string("e"),
        [](Avm1Assembler& c) {
            GetVariable(c, "e");
            c.Op(Avm1Op::Trace);
        },
        {});
    ASSERT_TRUE(RunLow(as));
    EXPECT_FALSE(interpreter->IsHalted()) << interpreter->HaltMessage();
    EXPECT_EQ(Traced(), std::to_string(kHalfDeep));
}

TEST_F(Avm1LargeStackTest, RecursionThroughFunctionCallMovesToHelpers) {
    // f(n) = f.call(null, n - 1) + 1: every level enters the native call first.
    Make(0);
    Avm1Assembler as;
    as.DefineFunction2("f", 2, 0, {{1, "n"}}, [](Avm1Assembler& f) {
        BottomOut(f);
        f.Push({Avm1Register{1}, Avm1Int{1}}).Op(Avm1Op::Subtract).Push({Avm1Null{}, Avm1Int{2}});
        GetVariable(f, "f");
        f.Push({std::string("call")}).Op(Avm1Op::CallMethod);
        f.Push({Avm1Int{1}}).Op(Avm1Op::Add2).Op(Avm1Op::Return);
    });
    as.Push({Avm1Int{kHalfDeep}, Avm1Int{1}, std::string("f")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Trace);
    ExpectFinishedOnAHelper(as, "bottom|" + std::to_string(kHalfDeep));
}

TEST_F(Avm1LargeStackTest, ANativeEnteredOnALowStackRunsOnAHelper) {
    // The host calls f.call(null, 5) with the stack nearly used up.
    Make(0);
    Avm1Assembler as;
    DefineSum(as);
    ASSERT_TRUE(Run(as));
    Avm1Object* sum = Variable(u"sum").AsObject();
    ASSERT_NE(sum, nullptr);
    auto* call = dynamic_cast<Avm1Function*>(sum->GetMember(u"call", context).AsObject());
    ASSERT_TRUE(call != nullptr && call->IsNative());
    Avm1Value result;
    RunWithStackLeft(Core::StackGuard::HeadroomBytes / 2, [&] {
        result =
            call->InvokeAsScriptFrame(context, Avm1Value::Object(sum), {Avm1Value::Null(), Avm1Value::Number(5)}, -1);
    });
    ASSERT_TRUE(result.IsNumber());
    EXPECT_EQ(result._number, 15);
    EXPECT_EQ(Traced(), "bottom");
    EXPECT_EQ(DeepestHelper(), 1);
}

TEST_F(Avm1LargeStackTest, EachHelperTakesOverInTurnUntilNoneIsLeft) {
    // burn(f, n) uses up the stack of the thread it runs on and calls f(n);
    // f(n) = burn(f, n - 1) + 1 so moves one helper deeper at every level.
    Make(0);
    Avm1Function* burn =
        Keep(Avm1Function::CreateNative(false, [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>& a) {
            Avm1Value result;
            auto* function = dynamic_cast<Avm1Function*>(a.at(0).AsObject());
            RunWithStackLeft(Core::StackGuard::HeadroomBytes / 2,
                             [&] { result = function->InvokeAsScriptFrame(c, Avm1Value::Null(), {a.at(1)}); });
            return result;
        }));
    context->WrapDisplayObject(root)->SetMember(u"burn", Avm1Value::Object(burn), context);
    Avm1Assembler as;
    as.DefineFunction2("f", 2, 0, {{1, "n"}}, [](Avm1Assembler& f) {
        BottomOut(f);
        f.Push({Avm1Register{1}, Avm1Int{1}}).Op(Avm1Op::Subtract);
        GetVariable(f, "f");
        f.Push({Avm1Int{2}, std::string("burn")}).Op(Avm1Op::CallFunction);
        f.Push({Avm1Int{1}}).Op(Avm1Op::Add2).Op(Avm1Op::Return);
    });
    // f(4) reaches the fourth helper; f(5) would need a fifth.
    as.Push({Avm1Int{4}, Avm1Int{1}, std::string("f")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Trace);
    ASSERT_TRUE(Run(as));
    EXPECT_EQ(Traced(), "bottom|4");
    EXPECT_EQ(helperDepths, (std::vector<int32_t>{4, 0}));
    traces.clear();
    Avm1Assembler further;
    further.Push({Avm1Int{5}, Avm1Int{1}, std::string("f")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Trace);
    EXPECT_FALSE(Run(further));
    EXPECT_TRUE(traces.empty());
    EXPECT_EQ(interpreter->HaltMessage(),
              "Function recursion in 'f' exhausted the native stack at depth 6, before the movie's limit of 0. AVM1 "
              "was halted.");
}

TEST_F(Avm1LargeStackTest, WhenNoHelperIsLeftTheRecursionHaltsWithItsReport) {
    Make(0);
    Avm1Assembler as;
    DefineSum(as);
    TraceSum(as, kDeep);
    bool ran = true;
    AtHelperDepth(Core::LargeStackRunner::MaxDepth, [&] { RunWithStackLeft(kLowStack, [&] { ran = Run(as); }); });
    EXPECT_FALSE(ran);
    ASSERT_TRUE(interpreter->IsHalted());
    const std::string& message = interpreter->HaltMessage();
    EXPECT_EQ(message.rfind("Function recursion in 'sum' exhausted the native stack at depth ", 0), 0u) << message;
    EXPECT_NE(message.find(", before the movie's limit of 0. AVM1 was halted."), std::string::npos) << message;
    EXPECT_TRUE(traces.empty());
}

TEST_F(Avm1LargeStackTest, ABlockStartedOnALowStackRunsOnAHelperOrIsAbandoned) {
    Make(256);
    Avm1Assembler as;
    as.Trace(std::string("ran"));
    bool ran = false;
    RunWithStackLeft(Core::StackGuard::HeadroomBytes / 2, [&] { ran = Run(as); });
    EXPECT_TRUE(ran);
    EXPECT_EQ(Traced(), "ran");
    EXPECT_EQ(DeepestHelper(), 1);

    // On the last helper the block is refused; later blocks run.
    traces.clear();
    ran = true;
    AtHelperDepth(Core::LargeStackRunner::MaxDepth,
                  [&] { RunWithStackLeft(Core::StackGuard::HeadroomBytes / 2, [&] { ran = Run(as); }); });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(traces.empty());
    EXPECT_TRUE(
        Reported("Nested script execution exhausted the native stack; the block was abandoned as at the "
                 "recursion limit."));
    EXPECT_FALSE(interpreter->IsHalted());
    EXPECT_TRUE(Run(as));
    EXPECT_EQ(Traced(), "ran");
}

TEST_F(Avm1LargeStackTest, ThisAndArgumentsSurviveTheHopsOfAMethodRecursion) {
    Make(0);
    Avm1Assembler as;
    as.Push({std::string("o"), Avm1Int{0}, std::string("Object")}).Op(Avm1Op::NewObject).Op(Avm1Op::SetVariable);
    GetVariable(as, "o");
    as.Push({std::string("tag"), std::string("T")}).Op(Avm1Op::SetMember);
    GetVariable(as, "o");
    as.Push({std::string("m")});
    // m(n, extra): at the bottom traces this.tag, arguments.length and arguments[1].
    as.DefineFunction("", {"n"}, [](Avm1Assembler& f) {
        auto recurse = f.NewLabel();
        UnlessZero(f, recurse, false);
        GetVariable(f, "this");
        f.Push({std::string("tag")}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
        GetVariable(f, "arguments");
        f.Push({std::string("length")}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
        GetVariable(f, "arguments");
        f.Push({Avm1Int{1}}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
        f.Push({Avm1Undefined{}}).Op(Avm1Op::Return).Bind(recurse);
        GetVariable(f, "arguments");
        f.Push({Avm1Int{1}}).Op(Avm1Op::GetMember);
        GetVariable(f, "n");
        f.Push({Avm1Int{1}}).Op(Avm1Op::Subtract).Push({Avm1Int{2}});
        GetVariable(f, "this");
        f.Push({std::string("m")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Return);
    });
    as.Op(Avm1Op::SetMember);
    as.Push({std::string("extra"), Avm1Int{kHalfDeep}, Avm1Int{2}, std::string("o")}).Op(Avm1Op::GetVariable);
    as.Push({std::string("m")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Pop);
    ExpectFinishedOnAHelper(as, "T|2|extra");
}

TEST_F(Avm1LargeStackTest, AConstructionDeepInRecursionIsStillOne) {
    // C(n): new C(n - 1) until 0, which traces whether it runs as a construction.
    Make(0);
    Avm1Assembler as;
    as.DefineFunction("C", {"n"}, [](Avm1Assembler& f) {
        auto recurse = f.NewLabel();
        UnlessZero(f, recurse, false);
        PushConstructing(f);
        f.Op(Avm1Op::Trace);
        f.Push({Avm1Undefined{}}).Op(Avm1Op::Return).Bind(recurse);
        GetVariable(f, "n");
        f.Push({Avm1Int{1}}).Op(Avm1Op::Subtract).Push({Avm1Int{1}, std::string("C")}).Op(Avm1Op::NewObject);
        f.Op(Avm1Op::Pop);
    });
    as.Push({Avm1Int{kHalfDeep}, Avm1Int{1}, std::string("C")}).Op(Avm1Op::NewObject).Op(Avm1Op::Pop);
    as.Push({Avm1Int{0}, Avm1Int{1}, std::string("C")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Pop);
    ASSERT_TRUE(RunLow(as));
    EXPECT_FALSE(interpreter->IsHalted()) << interpreter->HaltMessage();
    EXPECT_EQ(Traced(), "true|false");
    ASSERT_EQ(helperDepths.size(), 2u);
    EXPECT_GE(helperDepths[0], 1);
}

TEST_F(Avm1LargeStackTest, ACallOnAHelperKeepsItsArgumentsThisAndPendingFlags) {
    Make(256);
    Avm1Assembler as;
    // f(a, b): traces arguments.length, b, this.tag and whether it constructs.
    as.DefineFunction("f", {"a", "b"}, [](Avm1Assembler& f) {
        GetVariable(f, "arguments");
        f.Push({std::string("length")}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
        GetVariable(f, "b");
        f.Op(Avm1Op::Trace);
        GetVariable(f, "this");
        f.Push({std::string("tag")}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
        PushConstructing(f);
        f.Op(Avm1Op::Trace);
    });
    ASSERT_TRUE(Run(as));
    auto* function = dynamic_cast<Avm1Function*>(Variable(u"f").AsObject());
    ASSERT_NE(function, nullptr);
    Avm1Object* self = Keep(Avm1Object::Create());
    self->SetMember(u"tag", Avm1Value::FromString(u"T"), context);
    const std::vector<Avm1Value> arguments{Avm1Value::Number(1), Avm1Value::FromString(u"two"), Avm1Value::Number(3)};
    for (const bool construct : {true, false}) {
        traces.clear();
        helperDepths.clear();
        interpreter->InvokeFunctionOnLargeStack(function, Avm1Value::Object(self), arguments, -1, construct, false);
        EXPECT_EQ(Traced(), std::string("3|two|T|") + (construct ? "true" : "false"));
        EXPECT_EQ(DeepestHelper(), 1);
    }
}

TEST_F(Avm1LargeStackTest, ObjectsMadeOnAHelperShareTheScriptThreadsShapes) {
    // deep(n) makes {p, q} at its bottom, on a helper; the block makes one too.
    Make(0);
    Avm1Assembler as;
    as.DefineFunction2("deep", 2, 0, {{1, "n"}}, [](Avm1Assembler& f) {
        auto recurse = f.NewLabel();
        UnlessZero(f, recurse);
        f.Trace(std::string("bottom"));
        f.Push({std::string("deepObject"), std::string("p"), Avm1Int{1}, std::string("q"), Avm1Int{2}, Avm1Int{2}});
        f.Op(Avm1Op::InitObject).Op(Avm1Op::SetVariable);
        f.Push({Avm1Undefined{}}).Op(Avm1Op::Return).Bind(recurse);
        f.Push({Avm1Register{1}, Avm1Int{1}}).Op(Avm1Op::Subtract);
        f.Push({Avm1Int{1}, std::string("deep")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Return);
    });
    as.Push({Avm1Int{kDeep}, Avm1Int{1}, std::string("deep")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Pop);
    as.Push({std::string("shallowObject"), std::string("p"), Avm1Int{1}, std::string("q"), Avm1Int{2}, Avm1Int{2}});
    as.Op(Avm1Op::InitObject).Op(Avm1Op::SetVariable);
    ASSERT_TRUE(RunLow(as));
    ASSERT_EQ(Traced(), "bottom");
    EXPECT_GE(DeepestHelper(), 1);
    Avm1Object* deep = Variable(u"deepObject").AsObject();
    Avm1Object* shallow = Variable(u"shallowObject").AsObject();
    ASSERT_TRUE(deep != nullptr && shallow != nullptr && deep->slots && shallow->slots);
    EXPECT_EQ(deep->slots->shape, shallow->slots->shape);
}

TEST_F(Avm1LargeStackTest, AJoinOfASelfContainingArrayFinishesWhenItsInnerJoinRunsOnAHelper) {
    // a = [x]; x.toString() recurses kHalfDeep deep and joins a there, on a
    // helper: that inner join of an array being joined gives "".
    Make(0);
    Avm1Assembler as;
    as.DefineFunction2("deep", 2, 0, {{1, "n"}}, [](Avm1Assembler& f) {
        auto recurse = f.NewLabel();
        UnlessZero(f, recurse);
        f.Trace(std::string("bottom"));
        f.Push({Avm1Int{0}, std::string("a")}).Op(Avm1Op::GetVariable);
        f.Push({std::string("join")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Return).Bind(recurse);
        f.Push({Avm1Register{1}, Avm1Int{1}}).Op(Avm1Op::Subtract);
        f.Push({Avm1Int{1}, std::string("deep")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Return);
    });
    as.Push({std::string("x"), Avm1Int{0}, std::string("Object")}).Op(Avm1Op::NewObject).Op(Avm1Op::SetVariable);
    GetVariable(as, "x");
    as.Push({std::string("toString")});
    as.DefineFunction("", {}, [](Avm1Assembler& f) {
        f.Push({std::string("<"), Avm1Int{kHalfDeep}, Avm1Int{1}, std::string("deep")}).Op(Avm1Op::CallFunction);
        f.Op(Avm1Op::Add2).Push({std::string(">")}).Op(Avm1Op::Add2).Op(Avm1Op::Return);
    });
    as.Op(Avm1Op::SetMember);
    as.Push({std::string("a")});
    GetVariable(as, "x");
    as.Push({Avm1Int{1}}).Op(Avm1Op::InitArray).Op(Avm1Op::SetVariable);
    as.Push({Avm1Int{0}, std::string("a")}).Op(Avm1Op::GetVariable);
    as.Push({std::string("join")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Trace);
    ExpectFinishedOnAHelper(as, "bottom|<>");
}

// A movie whose second frame counts n up and calls itself until n is 200.
Testing::Bytes SelfCallingFrameMovie() {
    Testing::SwfWriter writer(8);
    writer.ShowFrame();
    Avm1Assembler frame;
    auto done = frame.NewLabel();
    auto end = frame.NewLabel();
    frame.Push({std::string("n"), std::string("n")}).Op(Avm1Op::GetVariable).Op(Avm1Op::Increment);
    frame.Op(Avm1Op::SetVariable);
    GetVariable(frame, "n");
    frame.Push({Avm1Int{200}}).Op(Avm1Op::Less2).Op(Avm1Op::Not).If(done);
    frame.Push({Avm1Int{2}}).Op(Avm1Op::Call).Jump(end).Bind(done);
    frame.Trace(std::string("bottom")).Bind(end);
    writer.DoAction(frame.Build());
    writer.ShowFrame();
    writer.End();
    return writer.Build();
}

TEST(Avm1LargeStackFrameCallTest, FrameCallsNestedPastTheStackMoveToAHelper) {
    if (Core::StackGuard::RemainingBytes() < 0) GTEST_SKIP() << "the stack bounds of this thread are unknown";
    Avm1ScriptMachineHost::Install();
    auto runtime = std::make_unique<CoreTesting::RuntimeHolder>();
    (*runtime)->Load(SelfCallingFrameMovie(), Core::SwfQuality::High, false, false);
    (*runtime)->rootClip->InitializeTimeline();
    auto* host = dynamic_cast<Avm1ScriptMachineHost*>((*runtime)->scriptMachines.get());
    ASSERT_NE(host, nullptr);
    Avm1Interpreter* interpreter = host->Interpreter();
    std::vector<std::string> traces;
    int32_t bottomDepth = -1;
    interpreter->traceOutput = [&](const std::u16string& text) {
        traces.push_back(Avm1Testing::Narrow(text));
        if (traces.back() == "bottom") bottomDepth = Core::LargeStackRunner::CurrentDepth();
    };
    Avm1Assembler as;
    as.Push({std::string("n"), Avm1Int{0}}).Op(Avm1Op::SetVariable);
    as.Push({Avm1Int{2}}).Op(Avm1Op::Call);
    GetVariable(as, "n");
    as.Op(Avm1Op::Trace);
    bool ran = false;
    RunWithStackLeft(kLowStack, [&] {
        ran = interpreter->ExecuteBlock(std::make_shared<const std::vector<uint8_t>>(as.BuildWithEnd()), 8, nullptr,
                                        (*runtime)->rootClip);
    });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(interpreter->IsHalted()) << interpreter->HaltMessage();
    EXPECT_EQ(traces, (std::vector<std::string>{"bottom", "200"}));
    EXPECT_GE(bottomDepth, 1);
    runtime.reset();
    Core::SwfRuntime::scriptMachineFactory = nullptr;
}

}  // namespace
}  // namespace Veltrane::Avm1::LargeStackTesting
