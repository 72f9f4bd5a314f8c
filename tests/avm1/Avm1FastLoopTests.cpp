// The run loop's fused and specialised steps (a push and the operation after
// it, Not then If, StoreRegister then Pop) and its member-site hits must give
// what the actions give one by one: on other types, at block ends, when a
// branch lands between the two, near the stack's cap and under a budget.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1Interpreter.h"
#include "tests/avm1/Avm1TestSupport.h"
#include "tests/support/Avm1Assembler.h"

namespace Veltrane::Avm1 {
namespace FastLoopTesting {

using Testing::Avm1Assembler;
using Testing::Avm1Int;
using Testing::Avm1Op;
using Testing::Avm1Register;
using Testing::Bytes;

struct Case {
    const char* name;
    int version;
    std::function<void(Avm1Assembler&)> program;
    const char* traced;
};

class Avm1FastLoopTest : public Avm1Testing::ScriptTest {
public:
    Avm1Interpreter& Make(int version = 8) {
        context = BareContext(version);
        interpreter = std::make_unique<Avm1Interpreter>(context);
        interpreter->traceOutput = [this](const std::u16string& text) { traces.push_back(Avm1Testing::Narrow(text)); };
        traces.clear();
        return *interpreter;
    }
    bool Run(const Bytes& code, int version = 8) {
        return interpreter->ExecuteBlock(std::make_shared<const std::vector<uint8_t>>(code), version);
    }
    std::string Traced() const {
        std::string all;
        for (const std::string& line : traces) all += (all.empty() ? "" : "|") + line;
        return all;
    }
    bool Reported(const std::string& part) const {
        for (const std::string& report : interpreter->reports) {
            if (report.find(part) != std::string::npos) return true;
        }
        return false;
    }
    // Each case's program in a fresh context: what it traced, and no report.
    void RunCases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Make(c.version);
            Avm1Assembler as;
            c.program(as);
            EXPECT_TRUE(Run(as.BuildWithEnd(), c.version));
            EXPECT_EQ(Traced(), c.traced);
            EXPECT_TRUE(interpreter->reports.empty()) << interpreter->reports.front();
        }
    }
    void TearDown() override {
        interpreter.reset();
        ScriptTest::TearDown();
    }

    Avm1Context* context = nullptr;
    std::unique_ptr<Avm1Interpreter> interpreter;
    std::vector<std::string> traces;
};

void SetRegister(Avm1Assembler& as, uint8_t number, Testing::Avm1PushValue value) {
    as.Push({value}).StoreRegister(number).Op(Avm1Op::Pop);
}

// Counts r1 from 0 to `count` around the body (the shape of a for loop).
void CountedLoop(Avm1Assembler& as, int32_t count, const std::function<void(Avm1Assembler&)>& body) {
    auto top = as.NewLabel();
    auto done = as.NewLabel();
    SetRegister(as, 1, Avm1Int{0});
    as.Bind(top).Push({Avm1Register{1}, Avm1Int{count}}).Op(Avm1Op::Less2).Op(Avm1Op::Not).If(done);
    body(as);
    as.Push({Avm1Register{1}}).Op(Avm1Op::Increment).StoreRegister(1).Op(Avm1Op::Pop).Jump(top).Bind(done);
}

TEST_F(Avm1FastLoopTest, FusedStepsGiveWhatTheActionsGiveOneByOne) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"PairsOfRegistersAndNumbers", 8,
         [](Avm1Assembler& as) {
             SetRegister(as, 1, Avm1Int{5});
             as.Push({Avm1Register{1}, Avm1Int{2}}).Op(Avm1Op::Add2).Op(Avm1Op::Trace);
             as.Push({Avm1Register{1}, 2.5}).Op(Avm1Op::Subtract).Op(Avm1Op::Trace);
             as.Push({Avm1Int{2}, Avm1Register{1}}).Op(Avm1Op::Multiply).Op(Avm1Op::Trace);
             as.Push({Avm1Register{1}, Avm1Register{1}}).Op(Avm1Op::Less2).Op(Avm1Op::Trace);
             as.Push({Avm1Int{2}, Avm1Register{1}}).Op(Avm1Op::Less2).Op(Avm1Op::Trace);
             as.Push({Avm1Register{1}, Avm1Int{1}}).Op(Avm1Op::Add).Op(Avm1Op::Trace);
         },
         "7|2.5|10|false|true|6"},
        {"CallsByNameTakeTheirCountAndNameFromThePush", 8,
         [](Avm1Assembler& as) {
             as.ConstantPool({"add3"});
             as.DefineFunction2("add3", 4, 0, {{1, "a"}, {2, "b"}, {3, "c"}}, [](Avm1Assembler& f) {
                 f.Push({Avm1Register{1}, Avm1Register{2}}).Op(Avm1Op::Multiply);
                 f.Push({Avm1Register{3}}).Op(Avm1Op::Add2).Op(Avm1Op::Return);
             });
             // a * b + c with a = 2, b = 3, c = 4.
             as.Push({Avm1Int{4}, Avm1Int{3}, Avm1Int{2}, Avm1Int{3}, std::string("add3")});
             as.Op(Avm1Op::CallFunction).Op(Avm1Op::Trace);
             // The name from the pool.
             as.Push({Avm1Int{1}, Avm1Int{1}, Avm1Int{1}, Avm1Int{3}, Testing::Avm1Constant{0}});
             as.Op(Avm1Op::CallFunction).Op(Avm1Op::Trace);
             // Nine arguments: the run loop's call, which passes them all.
             as.Push({Avm1Int{1}, Avm1Int{2}, Avm1Int{3}, Avm1Int{4}, Avm1Int{5}, Avm1Int{6}, Avm1Int{7}, Avm1Int{8},
                      Avm1Int{9}, Avm1Int{9}, std::string("add3")});
             as.Op(Avm1Op::CallFunction).Op(Avm1Op::Trace);
             // A name that is no function, and a count below zero.
             as.Push({Avm1Int{0}, std::string("nothing")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Trace);
             as.Push({Avm1Int{-1}, std::string("add3")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Trace);
             // A branch onto the call takes the count and name on the stack.
             auto call = as.NewLabel();
             as.Push({Avm1Int{5}, Avm1Int{4}, Avm1Int{3}, Avm1Int{3}, std::string("add3")}).Jump(call);
             as.Push({Avm1Int{0}, Avm1Int{0}, Avm1Int{0}, Avm1Int{3}, std::string("nothing")});
             as.Bind(call).Op(Avm1Op::CallFunction).Op(Avm1Op::Trace);
         },
         "10|2|79|undefined|NaN|17"},
        {"StringsAndBooleansTakeThePlainPush", 8,
         [](Avm1Assembler& as) {
             SetRegister(as, 1, std::string("a"));
             SetRegister(as, 2, true);
             as.Push({Avm1Register{1}, Avm1Int{1}}).Op(Avm1Op::Add2).Op(Avm1Op::Trace);
             as.Push({Avm1Register{1}, Avm1Int{1}}).Op(Avm1Op::Less2).Op(Avm1Op::Trace);
             as.Push({Avm1Register{2}, Avm1Int{1}}).Op(Avm1Op::Add2).Op(Avm1Op::Trace);
             as.Push({Avm1Register{1}}).Op(Avm1Op::Increment).Op(Avm1Op::Trace);
             as.Push({Avm1Register{2}}).Op(Avm1Op::Decrement).Op(Avm1Op::Trace);
         },
         "a1|undefined|2|NaN|0"},
        {"RegistersPastTheCountReadUndefined", 8,
         [](Avm1Assembler& as) {
             as.Push({Avm1Register{9}, Avm1Int{1}}).Op(Avm1Op::Add2).Op(Avm1Op::Trace);
             as.Push({Avm1Register{9}}).Op(Avm1Op::Increment).Op(Avm1Op::Trace);
             as.Push({Avm1Register{9}}).Op(Avm1Op::Trace);
             as.Push({Avm1Int{3}}).StoreRegister(9).Op(Avm1Op::Trace);
         },
         "NaN|NaN|undefined|3"},
        {"NaNComparesUndefined", 8,
         [nan](Avm1Assembler& as) {
             SetRegister(as, 1, nan);
             as.Push({Avm1Register{1}, Avm1Int{1}}).Op(Avm1Op::Less2).Op(Avm1Op::Trace);
             as.Push({Avm1Int{1}, nan}).Op(Avm1Op::Less2).Op(Avm1Op::Trace);
             // Not of undefined is true: a loop on a NaN bound is left at once.
             auto skip = as.NewLabel();
             as.Push({Avm1Register{1}, Avm1Int{10}}).Op(Avm1Op::Less2).Op(Avm1Op::Not).If(skip);
             as.Trace(std::string("inside")).Bind(skip).Trace(std::string("after"));
         },
         "undefined|undefined|after"},
        {"NotThenIfOnEachKind", 8,
         [](Avm1Assembler& as) {
             for (Testing::Avm1PushValue value :
                  std::vector<Testing::Avm1PushValue>{true, false, Avm1Int{0}, std::string("x")}) {
                 auto skip = as.NewLabel();
                 as.Push({value}).Op(Avm1Op::Not).If(skip).Trace(std::string("stay")).Bind(skip);
                 as.Trace(std::string("."));
             }
         },
         "stay|.|.|.|stay|."},
        {"NotThenIfBeforeSwf5GivesNumbers", 4,
         [](Avm1Assembler& as) {
             auto skip = as.NewLabel();
             as.Push({true}).Op(Avm1Op::Not).Op(Avm1Op::PushDuplicate).Op(Avm1Op::Trace);
             as.If(skip).Trace(std::string("stay")).Bind(skip);
             auto next = as.NewLabel();
             as.Push({Avm1Int{0}}).Op(Avm1Op::Not).If(next).Trace(std::string("stay")).Bind(next);
             as.Trace(std::string("end"));
         },
         "0|stay|end"},
        {"BranchIntoTheSecondOfAPair", 8,
         [](Avm1Assembler& as) {
             SetRegister(as, 1, Avm1Int{100});
             auto compare = as.NewLabel();
             as.Push({Avm1Int{1}, Avm1Int{2}}).Jump(compare);
             as.Push({Avm1Register{1}, Avm1Int{10}}).Bind(compare).Op(Avm1Op::Less2).Op(Avm1Op::Trace);
             auto branch = as.NewLabel();
             auto skip = as.NewLabel();
             as.Push({true}).Jump(branch).Push({true}).Op(Avm1Op::Not).Bind(branch).If(skip);
             as.Trace(std::string("stay")).Bind(skip).Trace(std::string("jumped"));
             auto store = as.NewLabel();
             as.Push({std::string("kept"), Avm1Int{4}}).Jump(store).Push({Avm1Int{5}}).StoreRegister(1);
             as.Bind(store).Op(Avm1Op::Pop).Op(Avm1Op::Trace);
         },
         "true|jumped|kept"},
        {"PairsSplitByABlockEnd", 8,
         [](Avm1Assembler& as) {
             // The try block ends after its first action: the second runs
             // after the block, once.
             as.Try([](Avm1Assembler& t) { t.Push({Avm1Int{3}, Avm1Int{4}}); }, std::string("e"), {}, {});
             as.Op(Avm1Op::Add2).Op(Avm1Op::Trace);
             as.Push({std::string("below")});
             as.Try([](Avm1Assembler& t) { t.Push({Avm1Int{9}}).StoreRegister(1); }, std::string("e"), {}, {});
             as.Op(Avm1Op::Pop).Op(Avm1Op::Trace);
             auto skip = as.NewLabel();
             as.Try([](Avm1Assembler& t) { t.Push({true}).Op(Avm1Op::Not); }, std::string("e"), {}, {});
             as.If(skip).Trace(std::string("stay")).Bind(skip);
             as.Try([](Avm1Assembler& t) { t.Push({Avm1Register{1}}); }, std::string("e"), {}, {});
             as.Op(Avm1Op::Increment).Op(Avm1Op::Trace);
         },
         "7|below|stay|10"},
        {"LoopsSumAndCount", 8,
         [](Avm1Assembler& as) {
             SetRegister(as, 2, Avm1Int{0});
             CountedLoop(as, 10, [](Avm1Assembler& b) {
                 b.Push({Avm1Register{2}, Avm1Register{1}}).Op(Avm1Op::Add2).StoreRegister(2).Op(Avm1Op::Pop);
             });
             as.Push({Avm1Register{2}}).Op(Avm1Op::Trace).Push({Avm1Register{1}}).Op(Avm1Op::Trace);
             // Counting down with Decrement and a product.
             SetRegister(as, 3, Avm1Int{1});
             auto top = as.NewLabel();
             auto done = as.NewLabel();
             SetRegister(as, 1, Avm1Int{5});
             as.Bind(top).Push({Avm1Int{0}, Avm1Register{1}}).Op(Avm1Op::Less2).Op(Avm1Op::Not).If(done);
             as.Push({Avm1Register{3}, Avm1Register{1}}).Op(Avm1Op::Multiply).StoreRegister(3).Op(Avm1Op::Pop);
             as.Push({Avm1Register{1}}).Op(Avm1Op::Decrement).StoreRegister(1).Op(Avm1Op::Pop).Jump(top).Bind(done);
             as.Push({Avm1Register{3}}).Op(Avm1Op::Trace);
         },
         "45|10|120"},
        {"LoopTestsOnNaNAndAtABlockEnd", 8,
         [nan](Avm1Assembler& as) {
             SetRegister(as, 3, nan);
             // Later passes run each test as one step: the NaN bound is
             // never entered, and the test cut by the try block's end
             // branches after the block.
             CountedLoop(as, 3, [](Avm1Assembler& b) {
                 auto skip = b.NewLabel();
                 b.Push({Avm1Register{3}, Avm1Int{10}}).Op(Avm1Op::Less2).Op(Avm1Op::Not).If(skip);
                 b.Trace(std::string("nan")).Bind(skip);
                 auto out = b.NewLabel();
                 b.Try(
                     [](Avm1Assembler& t) {
                         t.Push({Avm1Register{1}, Avm1Int{2}}).Op(Avm1Op::Less2).Op(Avm1Op::Not);
                     },
                     std::string("e"), {}, {});
                 b.If(out).Trace(std::string("in")).Bind(out).Trace(std::string("."));
             });
         },
         "in|.|in|.|."},
        {"SteppedRegisterStoredElsewhere", 8,
         [](Avm1Assembler& as) {
             CountedLoop(as, 3, [](Avm1Assembler& b) {
                 b.Push({Avm1Register{1}}).Op(Avm1Op::Increment).StoreRegister(2).Op(Avm1Op::Pop);
                 b.Push({Avm1Register{1}}).Op(Avm1Op::Decrement).StoreRegister(9).Op(Avm1Op::Pop);
                 b.Push({Avm1Register{2}}).Op(Avm1Op::Trace);
             });
             as.Push({Avm1Register{9}}).Op(Avm1Op::Trace);
         },
         "1|2|3|undefined"},
        {"PairsStoredToRegisters", 8,
         [](Avm1Assembler& as) {
             SetRegister(as, 2, Avm1Int{0});
             SetRegister(as, 3, Avm1Int{10});
             CountedLoop(as, 4, [](Avm1Assembler& b) {
                 b.Push({Avm1Register{2}, Avm1Register{1}}).Op(Avm1Op::Add2).StoreRegister(2).Op(Avm1Op::Pop);
                 b.Push({Avm1Register{3}, Avm1Register{1}}).Op(Avm1Op::Subtract).StoreRegister(3).Op(Avm1Op::Pop);
                 b.Push({Avm1Register{1}, Avm1Int{3}}).Op(Avm1Op::Multiply).StoreRegister(9).Op(Avm1Op::Pop);
                 b.Push({Avm1Register{2}}).Op(Avm1Op::Trace).Push({Avm1Register{3}}).Op(Avm1Op::Trace);
                 // A branch onto the StoreRegister stores what it brings.
                 auto sum = b.NewLabel();
                 auto store = b.NewLabel();
                 b.Push({Avm1Register{1}}).If(sum).Push({std::string("x")}).Jump(store);
                 b.Bind(sum).Push({Avm1Register{1}, Avm1Int{100}}).Op(Avm1Op::Add2);
                 b.Bind(store).StoreRegister(0).Op(Avm1Op::Pop).Push({Avm1Register{0}}).Op(Avm1Op::Trace);
                 // Cut by a try block's end: the store runs after the block.
                 b.Try(
                     [](Avm1Assembler& t) {
                         t.Push({Avm1Register{1}, Avm1Int{1}}).Op(Avm1Op::Add2);
                     },
                     std::string("e"), {}, {});
                 b.StoreRegister(0).Op(Avm1Op::Pop).Push({Avm1Register{0}}).Op(Avm1Op::Trace);
             });
             as.Push({Avm1Register{9}}).Op(Avm1Op::Trace);
         },
         "0|10|x|1|1|9|101|2|3|7|102|3|6|4|103|4|undefined"},
    };
    RunCases(cases);
}

// The cap counts both values of a fused pair, as the plain Push does: with
// one slot left the pair overflows, with two it fits.
TEST_F(Avm1FastLoopTest, AFusedPairAtTheStackCapCountsBothPushes) {
    for (const int32_t left : {1, 2}) {
        SCOPED_TRACE(left);
        Make();
        context->scriptTimeoutSeconds = 600;
        const int32_t fill = Avm1Interpreter::MaxStackSlots - left;
        Avm1Assembler as;
        CountedLoop(as, fill / 4, [](Avm1Assembler& b) { b.Push({Avm1Int{0}, Avm1Int{0}, Avm1Int{0}, Avm1Int{0}}); });
        for (int32_t i = 0; i < fill % 4; ++i) as.Push({Avm1Int{0}});
        as.Push({Avm1Register{1}, Avm1Int{1}}).Op(Avm1Op::Add2).Op(Avm1Op::Trace);
        const bool finished = Run(as.BuildWithEnd());
        if (left == 1) {
            EXPECT_FALSE(finished);
            EXPECT_TRUE(Reported("The AVM1 operand stack exceeded its maximum capacity."));
            EXPECT_TRUE(traces.empty());
        } else {
            EXPECT_TRUE(finished);
            EXPECT_EQ(Traced(), std::to_string(fill / 4 + 1));
        }
    }
}

// A push fused with the member read after it needs room for every value it
// names, as the plain Push does. The stack is filled to 5 below the cap,
// then each pass reads (3 values, 4 named) and pops 2: the third pass has
// room for three of its four values and overflows.
TEST_F(Avm1FastLoopTest, AFusedMemberReadAtTheStackCapCountsEveryPush) {
    Make();
    context->scriptTimeoutSeconds = 600;
    constexpr int32_t kFill = Avm1Interpreter::MaxStackSlots - 5;
    Avm1Assembler as;
    as.Push({std::string("a"), Avm1Int{5}, Avm1Int{1}}).Op(Avm1Op::InitObject).StoreRegister(3).Op(Avm1Op::Pop);
    CountedLoop(as, kFill / 4, [](Avm1Assembler& b) { b.Push({Avm1Int{0}, Avm1Int{0}, Avm1Int{0}, Avm1Int{0}}); });
    for (int32_t i = 0; i < kFill % 4; ++i) as.Push({Avm1Int{0}});
    CountedLoop(as, 3, [](Avm1Assembler& b) {
        b.Push({Avm1Int{0}, Avm1Int{0}, Avm1Register{3}, std::string("a")}).Op(Avm1Op::GetMember);
        b.Op(Avm1Op::Pop).Op(Avm1Op::Pop);
    });
    as.Trace(std::string("finished"));
    EXPECT_FALSE(Run(as.BuildWithEnd()));
    EXPECT_TRUE(Reported("The AVM1 operand stack exceeded its maximum capacity."));
    EXPECT_TRUE(traces.empty());
}

// The script time-out still ends an endless loop whose only backward branch
// is a loop test run as one step.
TEST_F(Avm1FastLoopTest, TheTimeOutEndsALoopOfFusedSteps) {
    Make();
    context->scriptTimeoutSeconds = 1;
    Avm1Assembler as;
    auto top = as.NewLabel();
    SetRegister(as, 1, Avm1Int{0});
    as.Bind(top).Push({Avm1Register{1}}).Op(Avm1Op::Increment).StoreRegister(1).Op(Avm1Op::Pop);
    as.Push({Avm1Register{1}, Avm1Int{0}}).Op(Avm1Op::Less2).Op(Avm1Op::Not).If(top);
    as.Trace(std::string("finished"));
    EXPECT_FALSE(Run(as.BuildWithEnd()));
    EXPECT_TRUE(interpreter->IsHalted());
    EXPECT_TRUE(Reported("-second ScriptLimits timeout"));
    EXPECT_TRUE(traces.empty());
}

// Under an action budget every action of a fused step still counts.
TEST_F(Avm1FastLoopTest, ABudgetCountsEachActionOfAFusedStep) {
    auto loop = [](int32_t count) {
        Avm1Assembler as;
        SetRegister(as, 2, Avm1Int{0});
        CountedLoop(as, count, [](Avm1Assembler& b) {
            b.Push({Avm1Register{2}, Avm1Int{3}}).Op(Avm1Op::Add2).StoreRegister(2).Op(Avm1Op::Pop);
        });
        as.Push({Avm1Register{2}}).Op(Avm1Op::Trace);
        return as.BuildWithEnd();
    };
    // Each pass runs 13 actions: 100 passes fit 2000 actions, 200 do not.
    Make().actionBudget = 2000;
    EXPECT_TRUE(Run(loop(100)));
    EXPECT_EQ(Traced(), "300");
    Make().actionBudget = 2000;
    EXPECT_FALSE(Run(loop(200)));
    EXPECT_TRUE(interpreter->IsHalted());
    EXPECT_TRUE(traces.empty());
}

// A call whose count and name come with the push before it counts both
// records, and its callee's actions, as the separate records do.
TEST_F(Avm1FastLoopTest, ABudgetCountsACallByNameAsItsRecords) {
    auto spent = [this](bool together) {
        Avm1Assembler as;
        as.DefineFunction2("one", 1, 0, {}, [](Avm1Assembler& f) { f.Push({Avm1Int{1}}).Op(Avm1Op::Return); });
        CountedLoop(as, 50, [together](Avm1Assembler& b) {
            if (together) {
                b.Push({Avm1Int{0}, Avm1Int{0}, std::string("one")});
            } else {
                b.Push({Avm1Int{0}, Avm1Int{0}}).Push({std::string("one")});
            }
            b.Op(Avm1Op::CallFunction).Op(Avm1Op::Add2).Op(Avm1Op::Pop);
        });
        Make().actionBudget = 100000;
        EXPECT_TRUE(Run(as.BuildWithEnd()));
        return 100000 - interpreter->actionBudget;
    };
    // The second form has one Push more in each of the 50 passes.
    EXPECT_EQ(spent(false) - spent(true), 50);
}

// CallMethod runs in the loop for an object and a non-empty name: script
// methods in place with the object as `this`, natives called from there;
// the run loop keeps calls of the object itself and more than 8 arguments.
TEST_F(Avm1FastLoopTest, MethodCallsGiveWhatTheRunLoopGives) {
    Make();
    Avm1Builtins::InstallArray(context);
    Avm1Assembler as;
    auto method = [&as](const std::string& name, uint8_t registers,
                        const std::vector<std::pair<uint8_t, std::string>>& params, const Avm1Assembler::Body& body) {
        as.Push({std::string("o")}).Op(Avm1Op::GetVariable).Push({std::string(name)});
        as.DefineFunction2("", registers, 0, params, body).Op(Avm1Op::SetMember);
    };
    // Arguments (last first), their count, the object, the name, CallMethod, Trace.
    auto call = [&as](const std::string& object, const std::string& name, const std::vector<int>& arguments) {
        for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) as.Push({Avm1Int{*it}});
        as.Push({Avm1Int{static_cast<int>(arguments.size())}, object}).Op(Avm1Op::GetVariable);
        as.Push({name}).Op(Avm1Op::CallMethod).Op(Avm1Op::Trace);
    };
    auto thisMember = [](Avm1Assembler& f, const std::string& name) {
        f.Push({std::string("this")}).Op(Avm1Op::GetVariable).Push({name}).Op(Avm1Op::GetMember);
    };
    // o = {v: 5}; o.m(a) = this.v + a; o.n() = this.m(10); o.t() throws;
    // o.count() = arguments.length.
    as.Push({std::string("o"), std::string("v"), Avm1Int{5}, Avm1Int{1}}).Op(Avm1Op::InitObject);
    as.Op(Avm1Op::SetVariable);
    method("m", 2, {{1, "a"}}, [thisMember](Avm1Assembler& f) {
        thisMember(f, "v");
        f.Push({Avm1Register{1}}).Op(Avm1Op::Add2).Op(Avm1Op::Return);
    });
    method("n", 1, {}, [](Avm1Assembler& f) {
        f.Push({Avm1Int{10}, Avm1Int{1}, std::string("this")}).Op(Avm1Op::GetVariable);
        f.Push({std::string("m")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Return);
    });
    method("t", 1, {}, [](Avm1Assembler& f) { f.Push({std::string("boom")}).Op(Avm1Op::Throw); });
    method("count", 1, {}, [](Avm1Assembler& f) {
        f.Push({std::string("arguments")}).Op(Avm1Op::GetVariable);
        f.Push({std::string("length")}).Op(Avm1Op::GetMember).Op(Avm1Op::Return);
    });
    call("o", "m", {2});
    call("o", "n", {});
    call("o", "missing", {1});
    call("o", "count", {1, 2, 3, 4, 5, 6, 7, 8, 9});
    as.Try([&call](Avm1Assembler&) { call("o", "t", {}); }, std::string("e"),
           [](Avm1Assembler& body) {
               body.Push({std::string("caught ")}).Push({std::string("e")}).Op(Avm1Op::GetVariable);
               body.Op(Avm1Op::Add2).Op(Avm1Op::Trace);
           },
           {});
    // The object itself, called by an empty name.
    as.Push({Avm1Int{4}, Avm1Int{1}, std::string("o")}).Op(Avm1Op::GetVariable);
    as.Push({std::string("m")}).Op(Avm1Op::GetMember).Push({std::string("")}).Op(Avm1Op::CallMethod);
    as.Op(Avm1Op::Trace);
    // An array's natives.
    as.Push({std::string("a"), Avm1Int{2}, Avm1Int{1}, Avm1Int{2}}).Op(Avm1Op::InitArray).Op(Avm1Op::SetVariable);
    call("a", "push", {3});
    call("a", "pop", {});
    as.Push({std::string("a")}).Op(Avm1Op::GetVariable).Push({std::string("length")}).Op(Avm1Op::GetMember);
    as.Op(Avm1Op::Trace);
    ASSERT_TRUE(Run(as.BuildWithEnd()));
    EXPECT_EQ(Traced(), "7|15|undefined|9|caught boom|NaN|3|3|2");
}

// One member site that sees other names, equal names in new strings, and
// names found ignoring case before SWF 7.
TEST_F(Avm1FastLoopTest, MemberSitesFollowTheNameOnTheStack) {
    const std::vector<Case> cases = {
        {"NamesThatChange", 8,
         [](Avm1Assembler& as) {
             as.Push({std::string("a"), Avm1Int{1}, std::string("b"), Avm1Int{2}, Avm1Int{2}});
             as.Op(Avm1Op::InitObject).StoreRegister(3).Op(Avm1Op::Pop);
             SetRegister(as, 2, std::string("a"));
             SetRegister(as, 0, std::string("b"));
             // The names of the passes: a a b a a b a (a name matched
             // twice, then another, then the first again).
             CountedLoop(as, 7, [](Avm1Assembler& b) {
                 b.Push({Avm1Register{3}, Avm1Register{2}, Avm1Register{3}, Avm1Register{2}}).Op(Avm1Op::GetMember);
                 b.Op(Avm1Op::Increment).Op(Avm1Op::SetMember);
                 b.Push({Avm1Register{3}, Avm1Register{2}}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
                 auto keep = b.NewLabel();
                 b.Push({Avm1Register{1}, Avm1Int{3}}).Op(Avm1Op::Modulo).Op(Avm1Op::Not).If(keep);
                 // Swap r2 and r0 through the stack.
                 b.Push({Avm1Register{2}, Avm1Register{0}}).StoreRegister(2).Op(Avm1Op::Pop);
                 b.StoreRegister(0).Op(Avm1Op::Pop).Bind(keep);
             });
         },
         "2|3|3|4|5|4|6"},
        {"NamesBuiltEachPass", 8,
         [](Avm1Assembler& as) {
             as.Push({std::string("ab"), Avm1Int{10}, Avm1Int{1}}).Op(Avm1Op::InitObject).StoreRegister(3);
             as.Op(Avm1Op::Pop);
             CountedLoop(as, 3, [](Avm1Assembler& b) {
                 b.Push({Avm1Register{3}, std::string("a"), std::string("b")}).Op(Avm1Op::Add2);
                 b.Push({Avm1Register{3}, std::string("a"), std::string("b")}).Op(Avm1Op::Add2);
                 b.Op(Avm1Op::GetMember).Op(Avm1Op::Increment).Op(Avm1Op::SetMember);
                 b.Push({Avm1Register{3}, std::string("a"), std::string("b")}).Op(Avm1Op::Add2);
                 b.Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
             });
         },
         "11|12|13"},
        {"ReadsOfOnePushSite", 8,
         [](Avm1Assembler& as) {
             as.ConstantPool({"a"});
             as.Push({std::string("a"), Avm1Int{5}, Avm1Int{1}}).Op(Avm1Op::InitObject).StoreRegister(2);
             as.Op(Avm1Op::Pop);
             // r3 is the object on even passes and a number on odd ones.
             CountedLoop(as, 4, [](Avm1Assembler& b) {
                 auto odd = b.NewLabel();
                 auto chosen = b.NewLabel();
                 b.Push({Avm1Register{1}, Avm1Int{2}}).Op(Avm1Op::Modulo).If(odd);
                 b.Push({Avm1Register{2}}).StoreRegister(3).Op(Avm1Op::Pop).Jump(chosen);
                 b.Bind(odd).Push({Avm1Int{7}}).StoreRegister(3).Op(Avm1Op::Pop).Bind(chosen);
                 b.Push({std::string("x"), Avm1Register{3}, std::string("a")}).Op(Avm1Op::GetMember);
                 b.Op(Avm1Op::Add2).Op(Avm1Op::Trace);
                 b.Push({Avm1Register{3}, Testing::Avm1Constant{0}}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
                 b.Push({Avm1Register{9}, std::string("a")}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
                 // Cut by a try block's end: the read runs after the block.
                 b.Try([](Avm1Assembler& t) { t.Push({Avm1Register{3}, std::string("a")}); }, std::string("e"), {}, {});
                 b.Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
             });
         },
         "x5|5|undefined|5|xundefined|undefined|undefined|undefined|x5|5|undefined|5|xundefined|undefined|undefined|"
         "undefined"},
        {"CaseIgnoredBeforeSwf7", 6,
         [](Avm1Assembler& as) {
             as.Push({std::string("a"), Avm1Int{1}, Avm1Int{1}}).Op(Avm1Op::InitObject).StoreRegister(3);
             as.Op(Avm1Op::Pop);
             CountedLoop(as, 3, [](Avm1Assembler& b) {
                 b.Push({Avm1Register{3}, std::string("A"), Avm1Register{3}, std::string("a")}).Op(Avm1Op::GetMember);
                 b.Op(Avm1Op::Increment).Op(Avm1Op::SetMember);
                 b.Push({Avm1Register{3}, std::string("A")}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
             });
         },
         "2|3|4"},
        {"MemberReadsStepped", 8,
         [](Avm1Assembler& as) {
             as.Push({std::string("a"), Avm1Int{1}, std::string("b"), std::string("5"), std::string("s"),
                      std::string("x"), Avm1Int{3}});
             as.Op(Avm1Op::InitObject).StoreRegister(3).Op(Avm1Op::Pop);
             as.Push({std::string("a"), Avm1Int{100}, Avm1Int{1}}).Op(Avm1Op::InitObject).StoreRegister(2);
             as.Op(Avm1Op::Pop);
             // Strings step through the plain actions on the first pass,
             // numbers after; the last store goes to another object.
             CountedLoop(as, 3, [](Avm1Assembler& b) {
                 b.Push({Avm1Register{3}, std::string("a"), Avm1Register{3}, std::string("a")}).Op(Avm1Op::GetMember);
                 b.Op(Avm1Op::Increment).Op(Avm1Op::SetMember);
                 b.Push({Avm1Register{3}, std::string("b"), Avm1Register{3}, std::string("b")}).Op(Avm1Op::GetMember);
                 b.Op(Avm1Op::Decrement).Op(Avm1Op::SetMember);
                 b.Push({Avm1Register{3}, std::string("s"), Avm1Register{3}, std::string("s")}).Op(Avm1Op::GetMember);
                 b.Op(Avm1Op::Increment).Op(Avm1Op::SetMember);
                 b.Push({Avm1Register{2}, std::string("a"), Avm1Register{3}, std::string("a")}).Op(Avm1Op::GetMember);
                 b.Op(Avm1Op::Decrement).Op(Avm1Op::SetMember);
                 b.Push({Avm1Register{3}, std::string("a")}).Op(Avm1Op::GetMember).Op(Avm1Op::Increment);
                 b.Op(Avm1Op::Trace);
                 b.Push({Avm1Register{3}, std::string("b")}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
                 b.Push({Avm1Register{3}, std::string("s")}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
                 b.Push({Avm1Register{2}, std::string("a")}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
             });
             // A branch onto the Increment steps what it brings.
             CountedLoop(as, 2, [](Avm1Assembler& b) {
                 auto read = b.NewLabel();
                 auto step = b.NewLabel();
                 b.Push({Avm1Register{1}}).If(read).Push({Avm1Int{10}}).Jump(step);
                 b.Bind(read).Push({Avm1Register{3}, std::string("a")}).Op(Avm1Op::GetMember);
                 b.Bind(step).Op(Avm1Op::Increment).Op(Avm1Op::Trace);
             });
             // Cut by a try block's end before the Increment, then before
             // the SetMember.
             CountedLoop(as, 2, [](Avm1Assembler& b) {
                 b.Try(
                     [](Avm1Assembler& t) {
                         t.Push({Avm1Register{3}, std::string("a")}).Op(Avm1Op::GetMember);
                     },
                     std::string("e"), {}, {});
                 b.Op(Avm1Op::Increment).Op(Avm1Op::Trace);
             });
             CountedLoop(as, 2, [](Avm1Assembler& b) {
                 b.Try(
                     [](Avm1Assembler& t) {
                         t.Push({Avm1Register{3}, std::string("a"), Avm1Register{3}, std::string("a")});
                         t.Op(Avm1Op::GetMember).Op(Avm1Op::Increment);
                     },
                     std::string("e"), {}, {});
                 b.Op(Avm1Op::SetMember);
             });
             as.Push({Avm1Register{3}, std::string("a")}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
             // Stores to another name, to a new member, and to a number
             // (which keeps nothing).
             SetRegister(as, 0, Avm1Int{7});
             CountedLoop(as, 3, [](Avm1Assembler& b) {
                 b.Push({Avm1Register{3}, std::string("a"), Avm1Register{3}, std::string("a")}).Op(Avm1Op::GetMember);
                 b.Op(Avm1Op::Increment).Op(Avm1Op::SetMember);
                 b.Push({Avm1Register{0}, std::string("a"), Avm1Register{3}, std::string("a")}).Op(Avm1Op::GetMember);
                 b.Op(Avm1Op::Increment).Op(Avm1Op::SetMember);
                 b.Push({Avm1Register{2}, std::string("c"), Avm1Register{3}, std::string("a")}).Op(Avm1Op::GetMember);
                 b.Op(Avm1Op::Decrement).Op(Avm1Op::SetMember);
                 b.Push({Avm1Register{2}, std::string("c")}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
             });
             as.Push({Avm1Register{3}, std::string("a")}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
             as.Push({Avm1Register{0}}).Op(Avm1Op::Trace);
         },
         "3|4|NaN|1|4|3|NaN|2|5|2|NaN|3|11|5|5|5|6|6|7|8|9|7"},
    };
    RunCases(cases);
}

}  // namespace FastLoopTesting
}  // namespace Veltrane::Avm1
