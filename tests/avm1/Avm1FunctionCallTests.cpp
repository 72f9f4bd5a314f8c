// Calls of script functions: the direct road the call actions take for
// nested calls (arguments kept apart from the operand stack, limits,
// throws, activation objects), and the old binding rules for calls that
// SWF 5 code or a SWF 5 movie's event makes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1Interpreter.h"
#include "avm1/Avm1ScriptMachineHost.h"
#include "core/SwfRuntime.h"
#include "display/MovieClip.h"
#include "tests/avm1/Avm1TestSupport.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/support/Avm1Assembler.h"
#include "tests/support/Avm1SamplePrograms.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::Avm1::FunctionCallTesting {
namespace {

using Testing::Avm1Assembler;
using Testing::Avm1Int;
using Testing::Avm1Op;
using Testing::Avm1Register;
using Testing::Bytes;

void CallByName(Avm1Assembler& as, const std::string& name, int arguments = 0) {
    as.Push({Avm1Int{arguments}, name}).Op(Avm1Op::CallFunction);
}

void GetVariable(Avm1Assembler& as, const std::string& name) { as.Push({name}).Op(Avm1Op::GetVariable); }

class Avm1FunctionCallTest : public Avm1Testing::ScriptTest {
public:
    Avm1Interpreter& Make(int32_t limit = 256) {
        interpreter.reset();
        context = BareContext(8);
        context->maxRecursionDepth = limit;
        interpreter = std::make_unique<Avm1Interpreter>(context);
        interpreter->traceOutput = [this](const std::u16string& text) { traces.push_back(Avm1Testing::Narrow(text)); };
        traces.clear();
        return *interpreter;
    }
    bool Run(const Avm1Assembler& as) {
        return interpreter->ExecuteBlock(std::make_shared<const std::vector<uint8_t>>(as.BuildWithEnd()), 8);
    }
    std::string Traced() const {
        std::string all;
        for (const std::string& line : traces) all += (all.empty() ? "" : "|") + line;
        return all;
    }
    void TearDown() override {
        interpreter.reset();
        ScriptTest::TearDown();
    }

    Avm1Context* context = nullptr;
    std::unique_ptr<Avm1Interpreter> interpreter;
    std::vector<std::string> traces;
};

// r(n): "bottom" after n further nested calls of itself.
void DefineCountdown(Avm1Assembler& as) {
    as.DefineFunction2("r", 2, 0, {{1, "n"}}, [](Avm1Assembler& f) {
        auto recurse = f.NewLabel();
        f.Push({Avm1Register{1}, Avm1Int{0}}).Op(Avm1Op::Equals2).Op(Avm1Op::Not).If(recurse);
        f.Push({std::string("bottom")}).Op(Avm1Op::Return).Bind(recurse);
        f.Push({Avm1Register{1}, Avm1Int{1}}).Op(Avm1Op::Subtract).Push({Avm1Int{1}, std::string("r")});
        f.Op(Avm1Op::CallFunction).Op(Avm1Op::Return);
    });
}

TEST_F(Avm1FunctionCallTest, UnderTheLimitOf256AtMost255CallsNest) {
    struct Case {
        int depth;  // calls that nest: r(depth - 1)
        bool halts;
    };
    for (const Case& test : {Case{255, false}, Case{256, true}}) {
        Make();
        Avm1Assembler as;
        DefineCountdown(as);
        as.Push({Avm1Int{test.depth - 1}, Avm1Int{1}, std::string("r")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Trace);
        EXPECT_EQ(Run(as), !test.halts) << test.depth;
        EXPECT_EQ(interpreter->IsHalted(), test.halts) << test.depth;
        if (test.halts) {
            EXPECT_EQ(interpreter->HaltMessage(),
                      "256 levels of function recursion were exceeded in 'r'; this is probably an infinite loop. "
                      "AVM1 was halted.");
        } else {
            EXPECT_EQ(Traced(), "bottom");
        }
    }
}

TEST_F(Avm1FunctionCallTest, ArgumentsStayTheCallsWhenTheCalleeRewritesTheStackBelowIt) {
    Make();
    Avm1Assembler as;
    // f pops what lies below its own part of the stack, pushes over it, and
    // only then asks for its arguments.
    as.DefineFunction2("f", 1, 0, {}, [](Avm1Assembler& f) {
        f.Op(Avm1Op::Pop).Op(Avm1Op::Pop).Op(Avm1Op::Pop);
        f.Push({std::string("x"), std::string("y"), std::string("z"), std::string("w")});
        GetVariable(f, "arguments");
        f.Push({std::string("length")}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
        GetVariable(f, "arguments");
        f.Push({Avm1Int{0}}).Op(Avm1Op::GetMember);
        GetVariable(f, "arguments");
        f.Push({Avm1Int{2}}).Op(Avm1Op::GetMember).Op(Avm1Op::Add2).Op(Avm1Op::Trace);
    });
    as.Push({std::string("below"), std::string("c"), std::string("b"), std::string("a")});
    CallByName(as, "f", 3);
    as.Op(Avm1Op::Pop);
    ASSERT_TRUE(Run(as));
    EXPECT_EQ(Traced(), "3|ac");
}

// A DefineFunction2 body's parameters take their arguments by register:
// missing ones are undefined, surplus ones stay in `arguments`, a register
// two parameters share holds the later one's, register 0 makes a local, and
// a register past the count takes nothing. Called from a block and from
// inside another call.
TEST_F(Avm1FunctionCallTest, ParametersTakeTheirArgumentsByRegister) {
    using Parameters = std::vector<std::pair<uint8_t, std::string>>;
    struct Case {
        const char* name;
        uint8_t registerCount;
        Parameters parameters;
        int arguments;  // pushed: 10, 20, 30, ... (the first argument last)
        const char* traced;
    };
    const Case cases[] = {
        {"two of two", 3, {{1, "a"}, {2, "b"}}, 2, "10|20|undefined|2"},
        {"one of two", 3, {{1, "a"}, {2, "b"}}, 1, "10|undefined|undefined|1"},
        {"three of two", 3, {{1, "a"}, {2, "b"}}, 3, "10|20|undefined|3"},
        {"shared register", 3, {{1, "a"}, {1, "b"}}, 1, "undefined|undefined|undefined|1"},
        {"shared register, both given", 3, {{1, "a"}, {1, "b"}}, 2, "20|undefined|undefined|2"},
        {"register 0 is a local", 3, {{0, "a"}, {2, "b"}}, 2, "undefined|20|10|2"},
        {"register past the count", 2, {{1, "a"}, {5, "b"}}, 2, "10|undefined|undefined|2"},
    };
    for (const Case& test : cases) {
        for (const bool nested : {false, true}) {
            Make();
            Avm1Assembler as;
            // Traces r1, r2, the variable `a` and arguments.length.
            as.DefineFunction2("f", test.registerCount, 0, test.parameters, [](Avm1Assembler& f) {
                f.Push({Avm1Register{1}}).Op(Avm1Op::Trace).Push({Avm1Register{2}}).Op(Avm1Op::Trace);
                GetVariable(f, "a");
                f.Op(Avm1Op::Trace);
                GetVariable(f, "arguments");
                f.Push({std::string("length")}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
            });
            const int count = test.arguments;
            auto call = [count](Avm1Assembler& a) {
                for (int i = count; i >= 1; --i) a.Push({Avm1Int{i * 10}});
                CallByName(a, "f", count);
                a.Op(Avm1Op::Pop);
            };
            if (nested) {
                as.DefineFunction2("g", 1, 0, {}, call);
                CallByName(as, "g");
                as.Op(Avm1Op::Pop);
            } else {
                call(as);
            }
            ASSERT_TRUE(Run(as)) << test.name;
            EXPECT_EQ(Traced(), test.traced) << test.name << (nested ? ", nested" : "");
        }
    }
}

TEST_F(Avm1FunctionCallTest, AThrowLeavesNestedCallsForTheCallersTry) {
    Make();
    Avm1Assembler as;
    as.DefineFunction2("t", 1, 0, {}, [](Avm1Assembler& f) { f.Push({std::string("boom")}).Op(Avm1Op::Throw); });
    as.DefineFunction2("middle", 1, 0, {}, [](Avm1Assembler& f) {
        CallByName(f, "t");
        f.Op(Avm1Op::Pop).Trace(std::string("not reached"));
    });
    as.Try([](Avm1Assembler& body) { CallByName(body, "middle"); }, std::string("e"),
           [](Avm1Assembler& body) {
               body.Push({std::string("caught ")});
               GetVariable(body, "e");
               body.Op(Avm1Op::Add2).Op(Avm1Op::Trace);
           },
           {});
    // The limits came back down: deep calls still run afterwards.
    DefineCountdown(as);
    as.Push({Avm1Int{200}, Avm1Int{1}, std::string("r")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Trace);
    ASSERT_TRUE(Run(as));
    EXPECT_EQ(Traced(), "caught boom|bottom");
}

// A nested call runs inside its caller's loop until an action needs the
// run loop: the rest of the body runs there, and its result, the caller's
// place and `arguments.caller` are as with a call of its own.
TEST_F(Avm1FunctionCallTest, ACallThatNeedsTheRunLoopFinishesThereForItsCaller) {
    Make();
    Avm1Assembler as;
    // leaf(n): traces whether mid called it, then gives n * 10.
    as.DefineFunction2("leaf", 2, 0, {{1, "n"}}, [](Avm1Assembler& f) {
        GetVariable(f, "arguments");
        f.Push({std::string("caller")}).Op(Avm1Op::GetMember);
        GetVariable(f, "mid");
        f.Op(Avm1Op::StrictEquals).Op(Avm1Op::Trace);
        f.Push({Avm1Register{1}, Avm1Int{10}}).Op(Avm1Op::Multiply).Op(Avm1Op::Return);
    });
    // mid(n): leaf(n) + leaf(n + 1) - 1, in actions of the fast loop only.
    as.DefineFunction2("mid", 2, 0, {{1, "n"}}, [](Avm1Assembler& f) {
        f.Push({Avm1Register{1}, Avm1Int{1}, std::string("leaf")}).Op(Avm1Op::CallFunction);
        f.Push({Avm1Register{1}, Avm1Int{1}}).Op(Avm1Op::Add2);
        f.Push({Avm1Int{1}, std::string("leaf")}).Op(Avm1Op::CallFunction);
        f.Op(Avm1Op::Add2).Push({Avm1Int{1}}).Op(Avm1Op::Subtract).Op(Avm1Op::Return);
    });
    // outer(): mid(2) and mid(4), then whatever its body left.
    as.DefineFunction2("outer", 1, 0, {}, [](Avm1Assembler& f) {
        f.Push({Avm1Int{2}, Avm1Int{1}, std::string("mid")}).Op(Avm1Op::CallFunction);
        f.Push({Avm1Int{4}, Avm1Int{1}, std::string("mid")}).Op(Avm1Op::CallFunction);
        f.Op(Avm1Op::Multiply).Op(Avm1Op::Return);
    });
    CallByName(as, "outer");
    as.Op(Avm1Op::Trace);
    ASSERT_TRUE(Run(as));
    EXPECT_EQ(Traced(), "true|true|true|true|4361");
}

// Nested calls hand their results back through the shared operand stack:
// what a body leaves below its return value stays there for its callers.
TEST_F(Avm1FunctionCallTest, NestedCallsReturnTheirValuesOverWhatTheyLeft) {
    Make();
    Avm1Assembler as;
    Testing::DefineFib(as);
    // leave(n): leaves "n" below its result n at every level.
    as.DefineFunction2("leave", 2, 0, {{1, "n"}}, [](Avm1Assembler& f) {
        auto recurse = f.NewLabel();
        f.Push({Avm1Register{1}}).Op(Avm1Op::ToString).Push({Avm1Register{1}, Avm1Int{0}}).Op(Avm1Op::Equals2);
        f.Op(Avm1Op::Not).If(recurse).Push({Avm1Int{0}}).Op(Avm1Op::Return).Bind(recurse);
        f.Push({Avm1Register{1}, Avm1Int{1}}).Op(Avm1Op::Subtract).Push({Avm1Int{1}, std::string("leave")});
        f.Op(Avm1Op::CallFunction).Push({Avm1Int{1}}).Op(Avm1Op::Add2).Op(Avm1Op::Return);
    });
    as.Push({Avm1Int{15}, Avm1Int{1}, std::string("fib")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Trace);
    as.Push({Avm1Int{3}, Avm1Int{1}, std::string("leave")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Trace);
    for (int i = 0; i < 4; ++i) as.Op(Avm1Op::Trace);
    ASSERT_TRUE(Run(as));
    EXPECT_EQ(Traced(), "610|3|0|1|2|3");
}

// A failure that is not a script throw (here the operand stack's cap)
// leaves every call the loop entered: the limits come back down, so calls
// nest to the full depth again afterwards.
TEST_F(Avm1FunctionCallTest, AFailureInsideNestedCallsEndsThemAll) {
    Make();
    context->scriptTimeoutSeconds = 600;
    Avm1Assembler as;
    as.DefineFunction2("fill", 1, 0, {}, [](Avm1Assembler& f) {
        auto top = f.NewLabel();
        f.Bind(top).Push({Avm1Int{0}, Avm1Int{0}, Avm1Int{0}, Avm1Int{0}}).Jump(top);
    });
    as.DefineFunction2("outer", 1, 0, {}, [](Avm1Assembler& f) {
        CallByName(f, "fill");
        f.Op(Avm1Op::Return);
    });
    CallByName(as, "outer");
    as.Op(Avm1Op::Trace);
    EXPECT_FALSE(Run(as));
    bool reported = false;
    for (const std::string& line : interpreter->reports)
        reported = reported || line.find("The AVM1 operand stack exceeded its maximum capacity.") != std::string::npos;
    EXPECT_TRUE(reported);
    EXPECT_TRUE(traces.empty());
    Avm1Assembler again;
    DefineCountdown(again);
    again.Push({Avm1Int{254}, Avm1Int{1}, std::string("r")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Trace);
    ASSERT_TRUE(Run(again));
    EXPECT_EQ(Traced(), "bottom");
}

TEST_F(Avm1FunctionCallTest, ActivationsOutliveTheirCallWhileScriptHoldsThem) {
    struct Case {
        const char* name;
        std::function<void(Avm1Assembler&)> program;
        const char* traced;
    };
    // other() has a local y; its call takes a recycled activation object.
    auto other = [](Avm1Assembler& as) {
        as.DefineFunction2("other", 1, 0, {}, [](Avm1Assembler& f) {
            f.Push({std::string("y"), std::string("leaked")}).Op(Avm1Op::DefineLocal);
            f.Push({std::string("x"), std::string("other's")}).Op(Avm1Op::DefineLocal);
        });
    };
    const std::vector<Case> cases = {
        {"ClosureKeepsItsLocals",
         [&](Avm1Assembler& as) {
             other(as);
             as.DefineFunction2("make", 1, 0, {}, [](Avm1Assembler& f) {
                 f.Push({std::string("x"), std::string("kept")}).Op(Avm1Op::DefineLocal);
                 f.DefineFunction("", {}, [](Avm1Assembler& g) {
                     GetVariable(g, "x");
                     g.Op(Avm1Op::Return);
                 });
                 f.Op(Avm1Op::Return);
             });
             as.Push({std::string("g")});
             CallByName(as, "make");
             as.Op(Avm1Op::SetVariable);
             CallByName(as, "other");
             as.Op(Avm1Op::Pop);
             CallByName(as, "g");
             as.Op(Avm1Op::Trace);
         },
         "kept"},
        // A function found among the caller's locals is called with the
        // activation as `this`; a script that keeps it must not see the
        // next call's locals in it.
        {"ActivationGivenAsThis",
         [&](Avm1Assembler& as) {
             other(as);
             as.DefineFunction2("getThis", 1, 0, {}, [](Avm1Assembler& f) {
                 GetVariable(f, "this");
                 f.Op(Avm1Op::Return);
             });
             as.DefineFunction2("outer", 1, 0, {}, [](Avm1Assembler& f) {
                 f.Push({std::string("inner")});
                 GetVariable(f, "getThis");
                 f.Op(Avm1Op::DefineLocal);
                 CallByName(f, "inner");
                 f.Op(Avm1Op::Return);
             });
             as.Push({std::string("o")});
             CallByName(as, "outer");
             as.Op(Avm1Op::SetVariable);
             CallByName(as, "other");
             as.Op(Avm1Op::Pop);
             GetVariable(as, "o");
             as.Push({std::string("y")}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
             GetVariable(as, "o");
             as.Push({std::string("inner")}).Op(Avm1Op::GetMember).Op(Avm1Op::TypeOf).Op(Avm1Op::Trace);
         },
         "undefined|function"},
    };
    for (const Case& test : cases) {
        Make();
        Avm1Assembler as;
        test.program(as);
        ASSERT_TRUE(Run(as)) << test.name;
        EXPECT_EQ(Traced(), test.traced) << test.name;
    }
}

// A movie whose root holds a clip "a"; its scripts run as blocks of any
// SWF version on either clip.
Bytes ClipMovie() {
    Testing::SwfWriter writer(8);
    Testing::SwfTagStream sprite;
    sprite.ShowFrame();
    writer.DefineSprite(2, 1, sprite);
    Testing::SwfPlaceObject place;
    place.depth = 1;
    place.characterId = 2;
    place.name = "a";
    writer.PlaceObject2(place);
    writer.ShowFrame();
    writer.End();
    return writer.Build();
}

class Avm1LegacyCallTest : public ::testing::Test {
public:
    void SetUp() override {
        Avm1ScriptMachineHost::Install();
        runtime = std::make_unique<CoreTesting::RuntimeHolder>();
        (*runtime)->Load(ClipMovie(), Core::SwfQuality::High, false, false);
        (*runtime)->rootClip->InitializeTimeline();
        Display::MovieClip::InitializeChildTimelines((*runtime)->rootClip);
        Core::ClipActionRecord record;
        while ((*runtime)->TakeNextClipAction(record)) {}
        auto* host = dynamic_cast<Avm1ScriptMachineHost*>((*runtime)->scriptMachines.get());
        ASSERT_NE(host, nullptr);
        context = host->Context();
        interpreter = host->Interpreter();
        interpreter->traceOutput = [this](const std::u16string& text) { traces.push_back(Avm1Testing::Narrow(text)); };
        root = (*runtime)->rootClip;
        clipA = root->AsContainer()->GetChildByName(u"a", Display::NameLookupMode::Exact);
        ASSERT_NE(clipA, nullptr);
        // Each timeline has its own v. Clip a defines _root.f; the root
        // defines a.g. Both trace v.
        auto traceV = [](Avm1Assembler& f) {
            GetVariable(f, "v");
            f.Op(Avm1Op::Trace);
        };
        Avm1Assembler onA;
        onA.SetVariable("v", std::string("on a"));
        GetVariable(onA, "_root");
        onA.Push({std::string("f")}).DefineFunction("", {}, traceV).Op(Avm1Op::SetMember);
        Run(onA, 8, clipA);
        Avm1Assembler onRoot;
        onRoot.SetVariable("v", std::string("on root"));
        GetVariable(onRoot, "a");
        onRoot.Push({std::string("g")}).DefineFunction("", {}, traceV).Op(Avm1Op::SetMember);
        Run(onRoot, 8, root);
    }
    void TearDown() override {
        runtime.reset();
        Core::SwfRuntime::scriptMachineFactory = nullptr;
    }
    std::string Run(const Avm1Assembler& as, int version, Display::DisplayObject* clip) {
        traces.clear();
        interpreter->ExecuteBlock(std::make_shared<const std::vector<uint8_t>>(as.BuildWithEnd()), version, nullptr,
                                  clip);
        std::string all;
        for (const std::string& line : traces) all += (all.empty() ? "" : "|") + line;
        return all;
    }

    std::unique_ptr<CoreTesting::RuntimeHolder> runtime;
    Avm1Context* context = nullptr;
    Avm1Interpreter* interpreter = nullptr;
    Display::MovieClip* root = nullptr;
    Display::DisplayObject* clipA = nullptr;
    std::vector<std::string> traces;
};

TEST_F(Avm1LegacyCallTest, SwfFiveCallersBindSwfEightFunctionsByTheOldRules) {
    struct Case {
        const char* name;
        int callerVersion;
        bool method;  // a.g() rather than f()
        const char* traced;
    };
    // SWF 6+ code: the defining clip. SWF 5 code: the clip of `this`, else
    // the caller's.
    const std::vector<Case> cases = {
        {"FunctionFromSwf8", 8, false, "on a"},
        {"FunctionFromSwf5", 5, false, "on root"},
        {"MethodFromSwf8", 8, true, "on root"},
        {"MethodFromSwf5", 5, true, "on a"},
    };
    for (const Case& test : cases) {
        Avm1Assembler as;
        if (test.method) {
            as.Push({Avm1Int{0}});
            GetVariable(as, "a");
            as.Push({std::string("g")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Pop);
        } else {
            CallByName(as, "f");
            as.Op(Avm1Op::Pop);
        }
        EXPECT_EQ(Run(as, test.callerVersion, root), test.traced) << test.name;
    }
}

TEST_F(Avm1LegacyCallTest, AnEventOfASwfFiveMovieCallsByTheOldRules) {
    auto* f = dynamic_cast<Avm1Function*>(context->WrapDisplayObject(root)->GetMember(u"f", context).AsObject());
    ASSERT_NE(f, nullptr);
    struct Case {
        int eventVersion;  // 0: no event
        const char* traced;
    };
    for (const Case& test : {Case{0, "on a"}, Case{5, "on root"}, Case{4, "on root"}, Case{6, "on a"}}) {
        traces.clear();
        {
            const Avm1Interpreter::EventVersionScope event(interpreter, test.eventVersion);
            f->InvokeAsScriptFrame(context, Avm1Value(), {});
        }
        EXPECT_EQ(interpreter->EventSwfVersion(), 0);
        ASSERT_EQ(traces.size(), 1u) << test.eventVersion;
        EXPECT_EQ(traces[0], test.traced) << test.eventVersion;
    }
}

// Players before 24 made `arguments` from the builtin Array, whatever
// _global.Array holds now; later ones from _global.Array.
TEST_F(Avm1LegacyCallTest, ArgumentsOfPlayersBefore24ComeFromTheBuiltinArray) {
    Avm1Assembler setUp;
    setUp.Push({std::string("builtin")});
    GetVariable(setUp, "Array");
    setUp.Op(Avm1Op::SetVariable);
    GetVariable(setUp, "_global");
    setUp.Push({std::string("Array")}).DefineFunction("", {}, [](Avm1Assembler&) {}).Op(Avm1Op::SetMember);
    setUp.DefineFunction2("h", 1, 0, {}, [](Avm1Assembler& f) {
        for (const char* name : {"builtin", "Array"}) {
            GetVariable(f, "arguments");
            f.Push({std::string("constructor")}).Op(Avm1Op::GetMember);
            GetVariable(f, name);
            f.Op(Avm1Op::StrictEquals).Op(Avm1Op::Trace);
        }
    });
    Run(setUp, 8, root);
    Avm1Assembler call;
    call.Push({Avm1Int{7}});
    CallByName(call, "h", 1);
    call.Op(Avm1Op::Pop);
    struct Case {
        int32_t player;
        const char* traced;
    };
    for (const Case& test : {Case{23, "true|false"}, Case{24, "false|true"}}) {
        context->playerVersion = test.player;
        EXPECT_EQ(Run(call, 8, root), test.traced) << test.player;
    }
}

// A DefineFunction2 body that preloads or suppresses `this` reads its own
// from register 1 or not at all; the name `this` gives its caller's.
TEST_F(Avm1FunctionCallTest, PreloadedOrSuppressedThisLeavesTheNameToTheCallersThis) {
    struct Case {
        uint16_t flags;
        const char* traced;  // `this.name` by name, then register 1's name
    };
    for (const Case& test : {Case{0x0, "o|undefined"}, Case{0x1, "p|o"}, Case{0x2, "p|undefined"}}) {
        Make();
        Avm1Assembler as;
        for (const char* name : {"o", "p"}) {
            as.Push({std::string(name), std::string("name"), std::string(name), Avm1Int{1}}).Op(Avm1Op::InitObject);
            as.Op(Avm1Op::SetVariable);
        }
        GetVariable(as, "o");
        as.Push({std::string("f")}).DefineFunction2("", 2, test.flags, {}, [](Avm1Assembler& f) {
            GetVariable(f, "this");
            f.Push({std::string("name")}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
            f.Push({Avm1Register{1}, std::string("name")}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
        });
        as.Op(Avm1Op::SetMember);
        // p.g calls o.f, so p is the caller's `this`.
        GetVariable(as, "p");
        as.Push({std::string("g")}).DefineFunction2("", 1, 0, {}, [](Avm1Assembler& g) {
            g.Push({Avm1Int{0}});
            GetVariable(g, "o");
            g.Push({std::string("f")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Pop);
        });
        as.Op(Avm1Op::SetMember);
        as.Push({Avm1Int{0}});
        GetVariable(as, "p");
        as.Push({std::string("g")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Pop);
        EXPECT_TRUE(Run(as));
        EXPECT_EQ(Traced(), test.traced) << test.flags;
    }
}

}  // namespace
}  // namespace Veltrane::Avm1::FunctionCallTesting
