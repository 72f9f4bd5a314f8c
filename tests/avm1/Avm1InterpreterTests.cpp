// The interpreter run on assembled byte code: each action family as a table
// of programs and the text they trace, then the untrusted-code limits.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "avm1/Avm1Interpreter.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1Math.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1Profiler.h"
#include "base/Exception.h"
#include "display/SwfBitmapSurface.h"
#include "base/GcHeap.h"
#include "tests/avm1/Avm1TestSupport.h"
#include "tests/support/Avm1Assembler.h"

namespace Veltrane::Avm1 {
namespace {

using Testing::Avm1Assembler;
using Testing::Avm1Constant;
using Testing::Avm1Float;
using Testing::Avm1Int;
using Testing::Avm1Null;
using Testing::Avm1Op;
using Testing::Avm1Register;
using Testing::Avm1Undefined;
using Testing::Bytes;

class Avm1InterpreterTest : public Avm1Testing::ScriptTest {
public:
    Avm1Interpreter& Make(int version = 8) {
        Avm1Context* context = BareContext(version);
        lastContext = context;
        interpreter = std::make_unique<Avm1Interpreter>(context);
        interpreter->traceOutput = [this](const std::u16string& text) { traces.push_back(Avm1Testing::Narrow(text)); };
        return *interpreter;
    }
    bool Run(const Bytes& code, int version = 8) {
        if (!interpreter) Make(version);
        return interpreter->ExecuteBlock(std::make_shared<const std::vector<uint8_t>>(code), version);
    }
    std::string Traced() {
        std::string all;
        for (const std::string& line : traces) all += (all.empty() ? "" : "|") + line;
        return all;
    }
    bool Reported(const std::string& part) {
        for (const std::string& report : interpreter->reports) {
            if (report.find(part) != std::string::npos) return true;
        }
        return false;
    }
    void TearDown() override {
        interpreter.reset();
        ScriptTest::TearDown();
    }

    std::unique_ptr<Avm1Interpreter> interpreter;
    std::vector<std::string> traces;
    Avm1Context* lastContext = nullptr;
};

struct Case {
    const char* name;
    int version;
    std::function<void(Avm1Assembler&)> program;
    const char* traced;
};

Avm1Assembler::Body Binary(Testing::Avm1PushValue a, Testing::Avm1PushValue b, Avm1Op op) {
    return [a, b, op](Avm1Assembler& as) { as.Push({a, b}).Op(op).Op(Avm1Op::Trace); };
}

void RunCases(Avm1InterpreterTest& test, const std::vector<Case>& cases);

TEST_F(Avm1InterpreterTest, ArithmeticComparisonLogicalAndStringActions) {
    const std::vector<Case> cases = {
        {"Add", 8, Binary(Avm1Int{2}, 3.5, Avm1Op::Add), "5.5"},
        {"Subtract", 8, Binary(Avm1Int{2}, Avm1Int{5}, Avm1Op::Subtract), "-3"},
        {"Multiply", 8, Binary(Avm1Float{1.5f}, Avm1Int{4}, Avm1Op::Multiply), "6"},
        {"Divide", 8, Binary(Avm1Int{1}, Avm1Int{4}, Avm1Op::Divide), "0.25"},
        {"DivideByZeroSwf4", 4, Binary(Avm1Int{1}, Avm1Int{0}, Avm1Op::Divide), "#ERROR#"},
        {"DivideByZero", 8, Binary(Avm1Int{1}, Avm1Int{0}, Avm1Op::Divide), "Infinity"},
        {"Modulo", 8, Binary(Avm1Int{7}, Avm1Int{3}, Avm1Op::Modulo), "1"},
        {"EqualsSwf4GivesNumber", 4, Binary(Avm1Int{3}, std::string("3"), Avm1Op::Equals), "1"},
        {"EqualsSwf5GivesBoolean", 5, Binary(Avm1Int{3}, Avm1Int{4}, Avm1Op::Equals), "false"},
        {"Less", 8, Binary(Avm1Int{3}, Avm1Int{4}, Avm1Op::Less), "true"},
        {"Less2Strings", 8, Binary(std::string("b"), std::string("a"), Avm1Op::Less2), "false"},
        {"Less2NaN", 8, Binary(std::string("x"), Avm1Int{1}, Avm1Op::Less2), "undefined"},
        {"Greater", 8, Binary(Avm1Int{5}, Avm1Int{4}, Avm1Op::Greater), "true"},
        {"Add2Concatenates", 8, Binary(std::string("a"), Avm1Int{1}, Avm1Op::Add2), "a1"},
        {"Add2Numbers", 8, Binary(true, Avm1Int{1}, Avm1Op::Add2), "2"},
        {"Equals2", 8, Binary(std::string("1"), Avm1Int{1}, Avm1Op::Equals2), "true"},
        {"StrictEquals", 8, Binary(std::string("1"), Avm1Int{1}, Avm1Op::StrictEquals), "false"},
        {"And", 8, Binary(Avm1Int{1}, Avm1Int{0}, Avm1Op::And), "false"},
        {"Or", 8, Binary(Avm1Int{1}, Avm1Int{0}, Avm1Op::Or), "true"},
        {"Not", 8, [](Avm1Assembler& as) { as.Push({Avm1Int{0}}).Op(Avm1Op::Not).Op(Avm1Op::Trace); }, "true"},
        {"StringEquals", 8, Binary(std::string("ab"), std::string("ab"), Avm1Op::StringEquals), "true"},
        {"StringLess", 8, Binary(std::string("ab"), std::string("b"), Avm1Op::StringLess), "true"},
        {"StringGreater", 8, Binary(std::string("ab"), std::string("b"), Avm1Op::StringGreater), "false"},
        {"StringAdd", 8, Binary(std::string("ab"), Avm1Int{7}, Avm1Op::StringAdd), "ab7"},
        {"StringLength", 8,
         [](Avm1Assembler& as) { as.Push({std::string("hello")}).Op(Avm1Op::StringLength).Op(Avm1Op::Trace); }, "5"},
        {"StringExtract", 8,
         [](Avm1Assembler& as) {
             as.Push({std::string("hello"), Avm1Int{2}, Avm1Int{3}}).Op(Avm1Op::StringExtract).Op(Avm1Op::Trace);
         },
         "ell"},
        {"StringExtractPastEnd", 8,
         [](Avm1Assembler& as) {
             as.Push({std::string("hello"), Avm1Int{9}, Avm1Int{3}}).Op(Avm1Op::StringExtract).Op(Avm1Op::Trace);
         },
         ""},
        {"ToInteger", 8, [](Avm1Assembler& as) { as.Push({-2.7}).Op(Avm1Op::ToInteger).Op(Avm1Op::Trace); }, "-2"},
        {"CharToAscii", 8,
         [](Avm1Assembler& as) { as.Push({std::string("A")}).Op(Avm1Op::CharToAscii).Op(Avm1Op::Trace); }, "65"},
        {"AsciiToChar", 8, [](Avm1Assembler& as) { as.Push({Avm1Int{66}}).Op(Avm1Op::AsciiToChar).Op(Avm1Op::Trace); },
         "B"},
        {"BitAnd", 8, Binary(Avm1Int{6}, Avm1Int{3}, Avm1Op::BitAnd), "2"},
        {"BitOr", 8, Binary(Avm1Int{6}, Avm1Int{3}, Avm1Op::BitOr), "7"},
        {"BitXor", 8, Binary(Avm1Int{6}, Avm1Int{3}, Avm1Op::BitXor), "5"},
        {"BitLShift", 8, Binary(Avm1Int{1}, Avm1Int{33}, Avm1Op::BitLShift), "2"},
        {"BitRShift", 8, Binary(Avm1Int{-8}, Avm1Int{1}, Avm1Op::BitRShift), "-4"},
        {"BitURShift", 8, Binary(Avm1Int{-1}, Avm1Int{28}, Avm1Op::BitURShift), "15"},
        {"Increment", 8, [](Avm1Assembler& as) { as.Push({Avm1Int{4}}).Op(Avm1Op::Increment).Op(Avm1Op::Trace); }, "5"},
        {"Decrement", 8, [](Avm1Assembler& as) { as.Push({Avm1Int{4}}).Op(Avm1Op::Decrement).Op(Avm1Op::Trace); }, "3"},
        {"TypeOf", 8, [](Avm1Assembler& as) { as.Push({Avm1Null{}}).Op(Avm1Op::TypeOf).Op(Avm1Op::Trace); }, "null"},
        {"ToNumber", 8, [](Avm1Assembler& as) { as.Push({std::string("12")}).Op(Avm1Op::ToNumber).Op(Avm1Op::Trace); },
         "12"},
        {"ToString", 8, [](Avm1Assembler& as) { as.Push({Avm1Undefined{}}).Op(Avm1Op::ToString).Op(Avm1Op::Trace); },
         "undefined"},
    };
    RunCases(*this, cases);
}

TEST_F(Avm1InterpreterTest, StackRegisterAndControlFlowActions) {
    const std::vector<Case> cases = {
        {"PushDuplicate", 8,
         [](Avm1Assembler& as) {
             as.Push({Avm1Int{3}}).Op(Avm1Op::PushDuplicate).Op(Avm1Op::Multiply).Op(Avm1Op::Trace);
         },
         "9"},
        {"StackSwap", 8, Binary(Avm1Int{1}, Avm1Int{5}, Avm1Op::StackSwap), "1"},
        {"Pop", 8,
         [](Avm1Assembler& as) {
             as.Push({Avm1Int{1}, Avm1Int{2}}).Op(Avm1Op::Pop).Op(Avm1Op::Trace);
         },
         "1"},
        {"PopEmptyGivesUndefined", 8, [](Avm1Assembler& as) { as.Op(Avm1Op::Pop).Op(Avm1Op::Trace); }, "undefined"},
        {"GlobalRegisters", 8,
         [](Avm1Assembler& as) {
             as.Push({std::string("r")}).StoreRegister(2).Op(Avm1Op::Pop).Push({Avm1Register{2}}).Op(Avm1Op::Trace);
         },
         "r"},
        {"ConstantPool", 8,
         [](Avm1Assembler& as) {
             as.ConstantPool({"zero", "one"})
                 .Push({Avm1Constant{1}, Avm1Constant{0, true}})
                 .Op(Avm1Op::Trace)
                 .Op(Avm1Op::Trace);
         },
         "zero|one"},
        {"JumpSkips", 8,
         [](Avm1Assembler& as) {
             auto end = as.NewLabel();
             as.Jump(end).Trace(std::string("skipped")).Bind(end).Trace(std::string("after"));
         },
         "after"},
        {"LoopCountsDown", 8,
         [](Avm1Assembler& as) {
             auto top = as.NewLabel();
             auto done = as.NewLabel();
             as.SetVariable("i", Avm1Int{3}).Bind(top);
             as.Push({std::string("i")}).Op(Avm1Op::GetVariable).Op(Avm1Op::Not).If(done);
             as.Push({std::string("i")}).Op(Avm1Op::GetVariable).Op(Avm1Op::Trace);
             as.Push({std::string("i"), std::string("i")}).Op(Avm1Op::GetVariable).Op(Avm1Op::Decrement);
             as.Op(Avm1Op::SetVariable).Jump(top).Bind(done);
         },
         "3|2|1"},
        {"TryCatchFinally", 8,
         [](Avm1Assembler& as) {
             as.Try([](Avm1Assembler& t) { t.Push({std::string("boom")}).Op(Avm1Op::Throw).Trace(std::string("no")); },
                    std::string("e"),
                    [](Avm1Assembler& c) { c.Push({std::string("e")}).Op(Avm1Op::GetVariable).Op(Avm1Op::Trace); },
                    [](Avm1Assembler& f) { f.Trace(std::string("finally")); });
         },
         "boom|finally"},
        {"CatchIntoRegister", 8,
         [](Avm1Assembler& as) {
             as.Try([](Avm1Assembler& t) { t.Push({Avm1Int{7}}).Op(Avm1Op::Throw); }, uint8_t{1},
                    [](Avm1Assembler& c) { c.Push({Avm1Register{1}}).Op(Avm1Op::Trace); }, {});
         },
         "7"},
    };
    RunCases(*this, cases);
}

TEST_F(Avm1InterpreterTest, ObjectCallAndVariableActions) {
    const std::vector<Case> cases = {
        {"Variables", 8,
         [](Avm1Assembler& as) {
             as.SetVariable("x", Avm1Int{4}).Push({std::string("x")}).Op(Avm1Op::GetVariable).Op(Avm1Op::Trace);
         },
         "4"},
        {"InitObjectAndMembers", 8,
         [](Avm1Assembler& as) {
             as.Push({std::string("o"), std::string("a"), Avm1Int{1}, Avm1Int{1}})
                 .Op(Avm1Op::InitObject)
                 .Op(Avm1Op::SetVariable);
             as.Push({std::string("o")})
                 .Op(Avm1Op::GetVariable)
                 .Push({std::string("b"), Avm1Int{2}})
                 .Op(Avm1Op::SetMember);
             as.Push({std::string("o")})
                 .Op(Avm1Op::GetVariable)
                 .Push({std::string("a")})
                 .Op(Avm1Op::GetMember)
                 .Op(Avm1Op::Trace);
             as.Push({std::string("o")})
                 .Op(Avm1Op::GetVariable)
                 .Push({std::string("b")})
                 .Op(Avm1Op::GetMember)
                 .Op(Avm1Op::Trace);
         },
         "1|2"},
        {"InitArrayOrder", 8,
         [](Avm1Assembler& as) {
             as.Push({std::string("c"), std::string("b"), std::string("a"), Avm1Int{3}}).Op(Avm1Op::InitArray);
             as.Push({std::string("1")}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
         },
         "b"},
        {"DefineFunctionAndCall", 8,
         [](Avm1Assembler& as) {
             as.DefineFunction("twice", {"n"}, [](Avm1Assembler& f) {
                 f.Push({std::string("n")})
                     .Op(Avm1Op::GetVariable)
                     .Push({Avm1Int{2}})
                     .Op(Avm1Op::Multiply)
                     .Op(Avm1Op::Return);
             });
             as.Push({Avm1Int{21}, Avm1Int{1}, std::string("twice")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Trace);
         },
         "42"},
        {"DefineFunction2Registers", 8,
         [](Avm1Assembler& as) {
             as.DefineFunction2("sub", 3, 0, {{1, "a"}, {2, "b"}}, [](Avm1Assembler& f) {
                 f.Push({Avm1Register{1}, Avm1Register{2}}).Op(Avm1Op::Subtract).Op(Avm1Op::Return);
             });
             as.Push({Avm1Int{2}, Avm1Int{10}, Avm1Int{2}, std::string("sub")})
                 .Op(Avm1Op::CallFunction)
                 .Op(Avm1Op::Trace);
         },
         "8"},
        {"LocalsStayLocal", 8,
         [](Avm1Assembler& as) {
             as.SetVariable("v", std::string("outer"));
             as.DefineFunction("f", {}, [](Avm1Assembler& f) {
                 f.Push({std::string("v"), std::string("inner")}).Op(Avm1Op::DefineLocal);
             });
             as.Push({Avm1Int{0}, std::string("f")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Pop);
             as.Push({std::string("v")}).Op(Avm1Op::GetVariable).Op(Avm1Op::Trace);
         },
         "outer"},
        {"ThrowCrossesCalls", 8,
         [](Avm1Assembler& as) {
             as.DefineFunction("f", {}, [](Avm1Assembler& f) { f.Push({std::string("up")}).Op(Avm1Op::Throw); });
             as.Try(
                 [](Avm1Assembler& t) {
                     t.Push({Avm1Int{0}, std::string("f")}).Op(Avm1Op::CallFunction);
                 },
                 std::string("e"),
                 [](Avm1Assembler& c) { c.Push({std::string("e")}).Op(Avm1Op::GetVariable).Op(Avm1Op::Trace); }, {});
         },
         "up"},
        {"Enumerate2ListsNamesAboveTheEndMarker", 8,
         [](Avm1Assembler& as) {
             auto loop = as.NewLabel();
             auto done = as.NewLabel();
             as.Push({std::string("a"), Avm1Int{1}, std::string("b"), Avm1Int{2}, Avm1Int{2}}).Op(Avm1Op::InitObject);
             as.Op(Avm1Op::Enumerate2).Bind(loop).StoreRegister(0).Push({Avm1Null{}}).Op(Avm1Op::Equals2).If(done);
             as.Push({Avm1Register{0}}).Op(Avm1Op::Trace).Jump(loop).Bind(done);
         },
         "a|b"},
        {"WithScopesLookups", 8,
         [](Avm1Assembler& as) {
             as.Push({std::string("k"), Avm1Int{5}, Avm1Int{1}}).Op(Avm1Op::InitObject);
             as.With([](Avm1Assembler& w) { w.Push({std::string("k")}).Op(Avm1Op::GetVariable).Op(Avm1Op::Trace); });
         },
         "5"},
    };
    RunCases(*this, cases);
}

// Defines C, makes o = new C() and leaves o in register 1.
void WithInstance(Avm1Assembler& as) {
    as.DefineFunction("C", {}, [](Avm1Assembler&) {});
    as.DefineFunction("I", {}, [](Avm1Assembler&) {});
    as.Push({Avm1Int{0}, std::string("C")}).Op(Avm1Op::NewObject).StoreRegister(1).Op(Avm1Op::Pop);
}

Avm1Assembler& Var(Avm1Assembler& as, const std::string& name) { return as.Push({name}).Op(Avm1Op::GetVariable); }

TEST_F(Avm1InterpreterTest, ObjectModelActions) {
    const std::vector<Case> cases = {
        {"InstanceOf", 8,
         [](Avm1Assembler& as) {
             WithInstance(as);
             as.Push({Avm1Register{1}});
             Var(as, "C").Op(Avm1Op::InstanceOf).Op(Avm1Op::Trace);
             as.Push({Avm1Int{0}}).Op(Avm1Op::InitObject);
             Var(as, "C").Op(Avm1Op::InstanceOf).Op(Avm1Op::Trace);
             as.Push({Avm1Int{3}});
             Var(as, "C").Op(Avm1Op::InstanceOf).Op(Avm1Op::Trace);
         },
         "true|false|false"},
        {"CastOp", 8,
         [](Avm1Assembler& as) {
             WithInstance(as);
             Var(as, "C").Push({Avm1Register{1}}).Op(Avm1Op::CastOp).Op(Avm1Op::TypeOf).Op(Avm1Op::Trace);
             Var(as, "I").Push({Avm1Register{1}}).Op(Avm1Op::CastOp).Op(Avm1Op::Trace);
         },
         "object|null"},
        {"ImplementsOp", 8,
         [](Avm1Assembler& as) {
             WithInstance(as);
             Var(as, "I").Push({Avm1Int{1}});
             Var(as, "C").Op(Avm1Op::ImplementsOp);
             as.Push({Avm1Register{1}});
             Var(as, "I").Op(Avm1Op::InstanceOf).Op(Avm1Op::Trace);
             // An interface that lists itself does not loop.
             Var(as, "I").Push({Avm1Int{1}});
             Var(as, "I").Op(Avm1Op::ImplementsOp);
             as.Push({Avm1Register{1}});
             Var(as, "I").Op(Avm1Op::InstanceOf).Op(Avm1Op::Trace);
         },
         "true|true"},
        {"ExtendsAndSuper", 8,
         [](Avm1Assembler& as) {
             as.DefineFunction("A", {}, [](Avm1Assembler& f) {
                 f.Push({std::string("this")}).Op(Avm1Op::GetVariable).Push({std::string("x"), std::string("A ran")});
                 f.Op(Avm1Op::SetMember);
             });
             Var(as, "A").Push({std::string("prototype")}).Op(Avm1Op::GetMember).Push({std::string("hello")});
             as.DefineFunction("", {}, [](Avm1Assembler& f) { f.Push({std::string("A")}).Op(Avm1Op::Return); });
             as.Op(Avm1Op::SetMember);
             as.DefineFunction("B", {}, [](Avm1Assembler& f) {
                 f.Push({Avm1Int{0}, std::string("super")}).Op(Avm1Op::GetVariable).Push({Avm1Undefined{}});
                 f.Op(Avm1Op::CallMethod).Op(Avm1Op::Pop);
             });
             Var(as, "B");
             Var(as, "A").Op(Avm1Op::Extends);
             Var(as, "B").Push({std::string("prototype")}).Op(Avm1Op::GetMember).Push({std::string("hello")});
             as.DefineFunction("", {}, [](Avm1Assembler& f) {
                 f.Push({Avm1Int{0}, std::string("super")}).Op(Avm1Op::GetVariable).Push({std::string("hello")});
                 f.Op(Avm1Op::CallMethod).Push({std::string("+B")}).Op(Avm1Op::Add2).Op(Avm1Op::Return);
             });
             as.Op(Avm1Op::SetMember);
             as.Push({Avm1Int{0}, std::string("B")}).Op(Avm1Op::NewObject).StoreRegister(1);
             as.Push({std::string("x")}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
             as.Push({Avm1Int{0}, Avm1Register{1}, std::string("hello")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Trace);
             as.Push({Avm1Register{1}});
             Var(as, "A").Op(Avm1Op::InstanceOf).Op(Avm1Op::Trace);
         },
         "A ran|A+B|true"},
        {"DeleteAndDelete2", 8,
         [](Avm1Assembler& as) {
             as.SetVariable("x", Avm1Int{1});
             as.Push({std::string("x")}).Op(Avm1Op::Delete2).Op(Avm1Op::Trace);
             Var(as, "x").Op(Avm1Op::Trace);
             as.Push({std::string("a"), Avm1Int{1}, Avm1Int{1}}).Op(Avm1Op::InitObject).StoreRegister(1);
             as.Push({std::string("a")}).Op(Avm1Op::Delete).Op(Avm1Op::Trace);
             as.Push({Avm1Register{1}, std::string("a")}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
             as.Push({std::string("nothing")}).Op(Avm1Op::Delete2).Op(Avm1Op::Trace);
         },
         "true|undefined|true|undefined|false"},
        {"DefineFunction2Preloads", 8,
         [](Avm1Assembler& as) {
             // this, arguments and _global preloaded; the parameter in register 4.
             as.DefineFunction2("f", 5, 0x105, {{4, "p"}}, [](Avm1Assembler& f) {
                 f.Push({Avm1Register{1}, std::string("tag")}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
                 f.Push({Avm1Register{2}, std::string("length")}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
                 f.Push({Avm1Register{3}}).Op(Avm1Op::TypeOf).Op(Avm1Op::Trace);
                 f.Push({Avm1Register{4}}).Op(Avm1Op::Trace);
             });
             as.Push({std::string("tag"), std::string("me"), std::string("f")});
             Var(as, "f").Push({Avm1Int{2}}).Op(Avm1Op::InitObject).StoreRegister(1).Op(Avm1Op::Pop);
             as.Push({std::string("arg"), Avm1Int{1}, Avm1Register{1}, std::string("f")}).Op(Avm1Op::CallMethod);
         },
         "me|1|object|arg"},
        {"ArgumentsObject", 8,
         [](Avm1Assembler& as) {
             as.DefineFunction("f", {}, [](Avm1Assembler& f) {
                 Var(f, "arguments").Push({std::string("length")}).Op(Avm1Op::GetMember);
                 Var(f, "arguments").Push({Avm1Int{1}}).Op(Avm1Op::GetMember).Op(Avm1Op::Add2).Op(Avm1Op::Trace);
                 Var(f, "arguments").Push({std::string("callee")}).Op(Avm1Op::GetMember);
                 Var(f, "f").Op(Avm1Op::StrictEquals).Op(Avm1Op::Trace);
             });
             as.Push({Avm1Int{7}, Avm1Int{5}, Avm1Int{2}, std::string("f")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Pop);
         },
         "9|true"},
        {"ClosuresKeepTheirActivation", 8,
         [](Avm1Assembler& as) {
             as.DefineFunction("make", {}, [](Avm1Assembler& f) {
                 f.Push({std::string("n"), Avm1Int{0}}).Op(Avm1Op::DefineLocal);
                 f.DefineFunction("", {}, [](Avm1Assembler& g) {
                     g.Push({std::string("n")});
                     Var(g, "n").Op(Avm1Op::Increment).Op(Avm1Op::SetVariable);
                     Var(g, "n").Op(Avm1Op::Return);
                 });
                 f.Op(Avm1Op::Return);
             });
             as.Push({std::string("c"), Avm1Int{0}, std::string("make")}).Op(Avm1Op::CallFunction);
             as.Op(Avm1Op::SetVariable);
             as.Push({Avm1Int{0}, std::string("c")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Pop);
             as.Push({Avm1Int{0}, std::string("c")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Trace);
             Var(as, "n").Op(Avm1Op::Trace);
         },
         "2|undefined"},
        {"DefineLocal2KeepsValues", 8,
         [](Avm1Assembler& as) {
             as.DefineFunction("f", {}, [](Avm1Assembler& f) {
                 f.Push({std::string("v"), Avm1Int{3}}).Op(Avm1Op::DefineLocal);
                 f.Push({std::string("v")}).Op(Avm1Op::DefineLocal2);
                 f.Push({std::string("w")}).Op(Avm1Op::DefineLocal2);
                 Var(f, "v").Op(Avm1Op::Trace);
                 Var(f, "w").Op(Avm1Op::TypeOf).Op(Avm1Op::Trace);
             });
             as.Push({Avm1Int{0}, std::string("f")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Pop);
         },
         "3|undefined"},
        {"StoreRegisterOnAnEmptyStack", 8,
         [](Avm1Assembler& as) { as.StoreRegister(1).Op(Avm1Op::Trace).Push({Avm1Register{1}}).Op(Avm1Op::Trace); },
         "undefined|undefined"},
        {"ThisIsCaseInsensitiveInSwf6Only", 6,
         [](Avm1Assembler& as) {
             as.Push({std::string("k"), Avm1Int{4}, Avm1Int{1}}).Op(Avm1Op::InitObject);
             as.With([](Avm1Assembler& w) {
                 w.DefineFunction("", {}, [](Avm1Assembler& f) {
                     Var(f, "THIS").Push({std::string("k")}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
                 });
                 w.StoreRegister(2).Op(Avm1Op::Pop);
             });
             as.Push({std::string("k"), Avm1Int{5}, Avm1Int{1}}).Op(Avm1Op::InitObject).StoreRegister(3);
             as.Push({std::string("m"), Avm1Register{2}}).Op(Avm1Op::SetMember);
             as.Push({Avm1Int{0}, Avm1Register{3}, std::string("m")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Pop);
         },
         "5"},
    };
    RunCases(*this, cases);
}

// Member reads and stores in a function's loop answer from the site's cache;
// a member deleted and added again after another one moves to another slot,
// and the cached sites must follow it.
TEST_F(Avm1InterpreterTest, CachedMemberSitesFollowAMovedMember) {
    Avm1Assembler as;
    as.DefineFunction2("work", 8, 0, {}, [](Avm1Assembler& f) {
        f.Push({std::string("a"), Avm1Int{1}, std::string("b"), Avm1Int{2}, Avm1Int{2}})
            .Op(Avm1Op::InitObject)
            .StoreRegister(3)
            .Op(Avm1Op::Pop);
        f.Push({Avm1Int{0}}).StoreRegister(2).Op(Avm1Op::Pop);
        f.Push({Avm1Int{0}}).StoreRegister(1).Op(Avm1Op::Pop);
        auto loop = f.NewLabel();
        auto done = f.NewLabel();
        auto keep = f.NewLabel();
        f.Bind(loop);
        f.Push({Avm1Register{1}, Avm1Int{10}}).Op(Avm1Op::Less2).Op(Avm1Op::Not).If(done);
        f.Push({Avm1Register{1}, Avm1Int{4}}).Op(Avm1Op::Equals2).Op(Avm1Op::Not).If(keep);
        f.Push({Avm1Register{3}, std::string("a")}).Op(Avm1Op::Delete).Op(Avm1Op::Pop);
        f.Push({Avm1Register{3}, std::string("c"), Avm1Int{7}}).Op(Avm1Op::SetMember);
        f.Push({Avm1Register{3}, std::string("a"), Avm1Int{100}}).Op(Avm1Op::SetMember);
        f.Bind(keep);
        f.Push({Avm1Register{2}, Avm1Register{3}, std::string("a")}).Op(Avm1Op::GetMember).Op(Avm1Op::Add2);
        f.StoreRegister(2).Op(Avm1Op::Pop);
        f.Push({Avm1Register{3}, std::string("b"), Avm1Register{3}, std::string("b")}).Op(Avm1Op::GetMember);
        f.Op(Avm1Op::Increment).Op(Avm1Op::SetMember);
        f.Push({Avm1Register{1}}).Op(Avm1Op::Increment).StoreRegister(1).Op(Avm1Op::Pop).Jump(loop).Bind(done);
        f.Push({Avm1Register{2}}).Op(Avm1Op::Trace);
        f.Push({Avm1Register{3}, std::string("a")}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
        f.Push({Avm1Register{3}, std::string("b")}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
    });
    as.Push({Avm1Int{0}, std::string("work")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Pop);
    ASSERT_TRUE(Run(as.BuildWithEnd()));
    EXPECT_EQ(Traced(), "604|100|12");
}

TEST_F(Avm1InterpreterTest, NewOfSomethingThatIsNoConstructorWarns) {
    Make();
    EXPECT_TRUE(Run(
        Avm1Assembler().Push({Avm1Int{0}, std::string("Foo")}).Op(Avm1Op::NewObject).Op(Avm1Op::Trace).BuildWithEnd()));
    EXPECT_TRUE(Reported("new Foo() failed: 'Foo' is not a constructor."));
    EXPECT_EQ(Traced(), "undefined");
}

TEST_F(Avm1InterpreterTest, DecodedCodeIsKeptPerBufferAndPurged) {
    Make();
    auto code = std::make_shared<const std::vector<uint8_t>>(Avm1Assembler().Trace(std::string("x")).BuildWithEnd());
    for (int i = 0; i < 3; ++i) interpreter->ExecuteBlock(code, 8);
    EXPECT_EQ(interpreter->DecodedBufferCount(), 1u);
    // Buffers nobody holds any more are dropped once the cache is full.
    for (int i = 0; i < 200; ++i) {
        interpreter->ExecuteBlock(
            std::make_shared<const std::vector<uint8_t>>(Avm1Assembler().Trace(std::string("y")).BuildWithEnd()), 8);
    }
    EXPECT_LE(interpreter->DecodedBufferCount(), 2 * Avm1Interpreter::DecodedCachePurgeAt);
    EXPECT_EQ(traces.size(), 203u);
}

void RunCases(Avm1InterpreterTest& test, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Avm1Assembler as;
        c.program(as);
        test.interpreter.reset();
        test.traces.clear();
        test.Make(c.version);
        EXPECT_TRUE(test.Run(as.BuildWithEnd(), c.version));
        EXPECT_EQ(test.Traced(), c.traced);
    }
}

TEST_F(Avm1InterpreterTest, UrlActionsGoThroughTheContextRouting) {
    Make();
    std::vector<std::string> urls;
    std::vector<std::string> commands;
    Avm1Context* context = BareContext(8);
    interpreter = std::make_unique<Avm1Interpreter>(context);
    context->navigationRequested.Add([&](const Avm1NavigationRequest& request) {
        urls.push_back(Avm1Testing::Narrow(request.url) + " " + Avm1Testing::Narrow(request.target) + " " +
                       std::to_string(request.method) + (request.fromGetUrl2 ? " 2" : ""));
    });
    Avm1Assembler as;
    as.GetUrl("http://a.example/x", "_blank");
    as.Push({std::string("page.html"), std::string("frame")}).GetUrl2(0x02);
    as.GetUrl("fscommand:quit", "now");
    EXPECT_TRUE(Run(as.BuildWithEnd()));
    EXPECT_EQ(urls, (std::vector<std::string>{"http://a.example/x _blank 0", "page.html frame 2 2"}));
    EXPECT_TRUE(Reported("Unhandled FSCommand 'quit'."));
    context->fsCommandRequested.Add(
        [&](const Avm1FsCommandRequest& request) { commands.push_back(Avm1Testing::Narrow(request.command)); });
    EXPECT_TRUE(Run(Avm1Assembler().GetUrl("FSCommand:fullscreen", "true").BuildWithEnd()));
    EXPECT_EQ(commands, (std::vector<std::string>{"fullscreen"}));
    // A payload without its terminator.
    Run({0x83, 0x02, 0x00, 'a', 'b'});
    EXPECT_TRUE(Reported("GetUrl payload is missing its URL terminator."));
}

// --- Untrusted byte code ---

TEST_F(Avm1InterpreterTest, JumpOutsideTheBufferStops) {
    Make();
    Run({0x99, 0x02, 0x00, 0x00, 0x10, 0x00});
    EXPECT_TRUE(Reported("jumped outside the bytecode buffer."));
    Run({0x99, 0x02, 0x00, 0xF0, 0xFF});
    EXPECT_TRUE(Reported("jumped outside the bytecode buffer."));
}

TEST_F(Avm1InterpreterTest, JumpToTheBufferEndEndsNormally) {
    Make();
    interpreter->reports.clear();
    EXPECT_TRUE(Run({0x99, 0x02, 0x00, 0x00, 0x00}));
    EXPECT_TRUE(interpreter->reports.empty());
}

TEST_F(Avm1InterpreterTest, RecordsPastTheBlockAndTruncatedValues) {
    Make();
    Run({0x96, 0x0A, 0x00, 0x07, 0x01});
    EXPECT_TRUE(Reported("declares a body past the end of its block."));
    Run({0x96});
    // An integer then a float cut short: the whole record is dropped.
    Run({0x96, 0x09, 0x00, 0x07, 0x05, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x26});
    EXPECT_TRUE(Reported("Push value Float is truncated; the entire action was ignored."));
    EXPECT_EQ(Traced(), "undefined");
    // A function body longer than the buffer.
    Run({0x9B, 0x05, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x7F});
    EXPECT_TRUE(Reported("declares a body past the end of its block."));
    EXPECT_FALSE(interpreter->IsHalted());
}

TEST_F(Avm1InterpreterTest, UnderflowReadsUndefined) {
    Make();
    EXPECT_TRUE(Run({0x0A, 0x47, 0x4D, 0x4E, 0x4F, 0x3D, 0x52, 0x26}));
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0], "undefined");
}

TEST_F(Avm1InterpreterTest, HugeInitCountsAreClampedToTheStack) {
    Make();
    Avm1Assembler as;
    as.Push({Avm1Int{1}, Avm1Int{2}, 2147483647.0}).Op(Avm1Op::InitArray);
    as.Push({std::string("length")}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
    as.Push({std::string("k"), Avm1Int{1}, 1e300}).Op(Avm1Op::InitObject).Op(Avm1Op::TypeOf).Op(Avm1Op::Trace);
    EXPECT_TRUE(Run(as.BuildWithEnd()));
    EXPECT_EQ(Traced(), "2|object");
}

TEST_F(Avm1InterpreterTest, OperandStackIsCapped) {
    Make();
    // Growing to the cap takes a while on a loaded machine: the time-out must not come first.
    lastContext->scriptTimeoutSeconds = 600;
    Avm1Assembler as;
    auto top = as.NewLabel();
    as.Bind(top).Push({Avm1Int{1}, Avm1Int{1}, Avm1Int{1}, Avm1Int{1}}).Jump(top);
    EXPECT_FALSE(Run(as.BuildWithEnd()));
    // The block is abandoned and reported; the movie's later scripts still run.
    EXPECT_FALSE(interpreter->IsHalted());
    EXPECT_TRUE(Reported("AVM1 execution failed at offset "));
    EXPECT_TRUE(Reported(": OutOfMemoryException: The AVM1 operand stack exceeded its maximum capacity."));
    EXPECT_TRUE(interpreter->Stack().empty());
    EXPECT_TRUE(Run(Avm1Assembler().Trace(std::string("next")).BuildWithEnd()));
    EXPECT_EQ(Traced(), "next");
}

TEST_F(Avm1InterpreterTest, ActionBudgetEndsEndlessLoops) {
    Make();
    interpreter->actionBudget = 10000;
    Avm1Assembler as;
    auto top = as.NewLabel();
    as.Bind(top).Jump(top);
    EXPECT_FALSE(Run(as.BuildWithEnd()));
    EXPECT_TRUE(interpreter->IsHalted());
    // Once halted nothing runs again.
    EXPECT_FALSE(Run(Avm1Assembler().Trace(std::string("x")).BuildWithEnd()));
    EXPECT_TRUE(traces.empty());
}

Bytes Recursing() {
    Avm1Assembler as;
    as.DefineFunction("r", {}, [](Avm1Assembler& f) {
        f.Push({Avm1Int{0}, std::string("r")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Return);
    });
    as.Push({Avm1Int{0}, std::string("r")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Pop).Trace(std::string("after"));
    return as.BuildWithEnd();
}

TEST_F(Avm1InterpreterTest, RecursionLimitHalts) {
    Avm1Interpreter& machine = Make();
    EXPECT_FALSE(Run(Recursing()));
    EXPECT_EQ(machine.HaltMessage(),
              "256 levels of function recursion were exceeded in 'r'; this is probably an infinite loop. AVM1 was "
              "halted.");
}

TEST_F(Avm1InterpreterTest, HighRecursionLimitsStillEndBeforeTheNativeStack) {
    Avm1Context* context = BareContext(8);
    context->maxRecursionDepth = 65535;
    interpreter = std::make_unique<Avm1Interpreter>(context);
    EXPECT_FALSE(Run(Recursing()));
    EXPECT_TRUE(interpreter->IsHalted());
    EXPECT_TRUE(interpreter->Stack().empty());
}

TEST_F(Avm1InterpreterTest, RecursionLimitOfZeroUsesTheDefault) {
    Make();
    BareContext(8);
    interpreter.reset();
    Avm1Context* context = BareContext(8);
    context->maxRecursionDepth = 0;
    interpreter = std::make_unique<Avm1Interpreter>(context);
    interpreter->traceOutput = [this](const std::u16string& text) { traces.push_back(Avm1Testing::Narrow(text)); };
    Avm1Assembler as;
    as.DefineFunction("f", {}, [](Avm1Assembler& f) { f.Push({Avm1Int{1}}).Op(Avm1Op::Return); });
    as.Push({Avm1Int{0}, std::string("f")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Trace);
    EXPECT_TRUE(Run(as.BuildWithEnd()));
    EXPECT_EQ(Traced(), "1");
}

TEST_F(Avm1InterpreterTest, DeeplyNestedTryBlocksStayOnTheStack) {
    // 5,000 nested Try records: each level runs its body one native level deeper.
    Bytes code;
    const int levels = 5000;
    std::vector<size_t> sizes;
    Bytes inner = {0x96, 0x02, 0x00, 0x08, 0x00, 0x26};  // never reached without a pool: pushes undefined
    Bytes body = inner;
    for (int i = 0; i < levels && body.size() + 10 < 65535; ++i) {
        Bytes wrapped = {
            0x8F, 0x08, 0x00, 0x00, static_cast<uint8_t>(body.size()), static_cast<uint8_t>(body.size() >> 8), 0x00,
            0x00, 0x00, 0x00, 0x00};
        wrapped.insert(wrapped.end(), body.begin(), body.end());
        body = std::move(wrapped);
    }
    Make();
    Run(body);
    EXPECT_TRUE(traces.size() == 1 || interpreter->IsHalted());
}

TEST_F(Avm1InterpreterTest, ConstantPoolOutlivesTheBufferThatDeclaredIt) {
    Make();
    // Frame one declares the pool; later blocks read it after its buffer is gone.
    Run(Avm1Assembler().ConstantPool({"kept", "also"}).BuildWithEnd());
    for (int i = 0; i < 200; ++i) Run(Avm1Assembler().Op(Avm1Op::Play).BuildWithEnd());
    GcHeap::Instance().CollectNow(false);
    traces.clear();
    Run(Avm1Assembler().Push({Avm1Constant{0}, Avm1Constant{1}}).Op(Avm1Op::Add2).Op(Avm1Op::Trace).BuildWithEnd());
    EXPECT_EQ(Traced(), "keptalso");
}

TEST_F(Avm1InterpreterTest, MemberOfANullVariableWarnsOnlyRightAfterItsRead) {
    Make(6);
    Avm1Assembler as;
    as.SetVariable("n", Avm1Null{});
    as.Push({std::string("n")}).Op(Avm1Op::GetVariable).Push({std::string("foo")}).Op(Avm1Op::GetMember);
    as.Op(Avm1Op::Trace);
    EXPECT_TRUE(Run(as.BuildWithEnd(), 6));
    EXPECT_TRUE(Reported("Warning: 'n' has no property 'foo'"));
    // The read gives undefined, which Trace writes as "undefined" in every version.
    EXPECT_EQ(Traced(), "undefined");
    interpreter->reports.clear();
    Avm1Assembler between;
    between.SetVariable("n", Avm1Null{});
    between.Push({std::string("n")}).Op(Avm1Op::GetVariable).Op(Avm1Op::PushDuplicate).Op(Avm1Op::Pop);
    between.Push({std::string("foo")}).Op(Avm1Op::GetMember).Op(Avm1Op::Pop);
    EXPECT_TRUE(Run(between.BuildWithEnd(), 6));
    EXPECT_FALSE(Reported("has no property"));
}

// Nested With blocks, each over a fresh object; the innermost body traces.
Bytes NestedWith(int levels) {
    Avm1Assembler as;
    std::function<void(Avm1Assembler&, int)> nest = [&nest](Avm1Assembler& a, int left) {
        if (left == 0) {
            a.Trace(std::string("inside"));
            return;
        }
        a.Push({Avm1Int{0}}).Op(Avm1Op::InitObject);
        a.With([&nest, left](Avm1Assembler& w) { nest(w, left - 1); });
    };
    nest(as, levels);
    as.Trace(std::string("after"));
    return as.BuildWithEnd();
}

TEST_F(Avm1InterpreterTest, AtMostThirteenWithScopesAtOnce) {
    Make();
    EXPECT_TRUE(Run(NestedWith(13)));
    EXPECT_EQ(Traced(), "inside|after");
    traces.clear();
    EXPECT_TRUE(Run(NestedWith(14)));
    EXPECT_EQ(Traced(), "after");
}

// f() traces "f"; g() calls f and traces "g"; thrower() throws "x".
void DefineCallees(Avm1Assembler& as) {
    as.DefineFunction("f", {}, [](Avm1Assembler& f) { f.Trace(std::string("f")); });
    as.DefineFunction("g", {}, [](Avm1Assembler& g) {
        g.Push({Avm1Int{0}, std::string("f")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Pop);
        g.Trace(std::string("g"));
    });
    as.DefineFunction("thrower", {}, [](Avm1Assembler& t) { t.Push({std::string("x")}).Op(Avm1Op::Throw); });
}

void CallByName(Avm1Assembler& as, const std::string& name) {
    as.Push({Avm1Int{0}, name}).Op(Avm1Op::CallFunction).Op(Avm1Op::Pop);
}

TEST_F(Avm1InterpreterTest, TimelineCallsOfScriptFunctionsRunTheClipActionsQueuedSinceTheScriptBegan) {
    Make();
    std::vector<int64_t> markers;
    lastContext->clipActionSequence = [] { return int64_t{41}; };
    lastContext->runClipActionsAfter = [&](int64_t marker) {
        markers.push_back(marker);
        traces.push_back("queued");
    };
    Avm1Function* native = Keep(Avm1Function::CreateNative(
        true, [](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) { return Avm1Value(); }));
    interpreter->Globals()->SetMember(u"n", Avm1Value::Object(native), lastContext);

    Avm1Assembler as;
    DefineCallees(as);
    CallByName(as, "f");  // after the call returns
    CallByName(as, "g");  // once: g's own call of f is no timeline call
    CallByName(as, "n");  // a native: nothing
    // o.m() with m = f: a method call counts too.
    as.Push({std::string("o"), std::string("m"), std::string("f")}).Op(Avm1Op::GetVariable);
    as.Push({Avm1Int{1}}).Op(Avm1Op::InitObject).Op(Avm1Op::SetVariable);
    as.Push({Avm1Int{0}, std::string("o")}).Op(Avm1Op::GetVariable);
    as.Push({std::string("m")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Pop);
    // A call that throws has not returned.
    as.Try([](Avm1Assembler& body) { CallByName(body, "thrower"); }, std::string("e"),
           [](Avm1Assembler& handler) { handler.Trace(std::string("caught")); }, {});
    EXPECT_TRUE(Run(as.BuildWithEnd()));
    EXPECT_EQ(Traced(), "f|queued|f|g|queued|f|queued|caught");
    EXPECT_EQ(markers, (std::vector<int64_t>{41, 41, 41}));

    // Without the host's sequence nothing is asked for.
    traces.clear();
    lastContext->clipActionSequence = nullptr;
    Avm1Assembler again;
    CallByName(again, "f");
    EXPECT_TRUE(Run(again.BuildWithEnd()));
    EXPECT_EQ(Traced(), "f");
}

TEST_F(Avm1InterpreterTest, ClipActionsRunAfterACallDoNotAskAgainForTheirOwnCalls) {
    Make();
    Avm1Assembler define;
    DefineCallees(define);
    ASSERT_TRUE(Run(define.BuildWithEnd()));
    int64_t sequence = 0;
    int asked = 0;
    lastContext->clipActionSequence = [&] { return ++sequence; };
    // Each queued action calls f from a timeline block of its own.
    Avm1Assembler action;
    CallByName(action, "f");
    const Avm1Code actionCode = std::make_shared<const std::vector<uint8_t>>(action.BuildWithEnd());
    lastContext->runClipActionsAfter = [&](int64_t) {
        ++asked;
        interpreter->ExecuteBlock(actionCode, 8);
        interpreter->ExecuteBlock(actionCode, 8);
    };
    Avm1Assembler as;
    CallByName(as, "f");
    CallByName(as, "f");
    EXPECT_TRUE(Run(as.BuildWithEnd()));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Traced(), "f|f|f|f|f|f");
    EXPECT_FALSE(interpreter->IsHalted());
}

// i = 0; do { i = i + 1 } while (i < count); trace("done")
void CountingLoop(Avm1Assembler& as, int32_t count) {
    as.SetVariable("i", Avm1Int{0});
    auto top = as.NewLabel();
    as.Bind(top);
    as.Push({std::string("i"), std::string("i")}).Op(Avm1Op::GetVariable);
    as.Push({Avm1Int{1}}).Op(Avm1Op::Add2).Op(Avm1Op::SetVariable);
    as.Push({std::string("i")}).Op(Avm1Op::GetVariable).Push({Avm1Int{count}}).Op(Avm1Op::Less2).If(top);
    as.Trace(std::string("done"));
}

TEST_F(Avm1InterpreterTest, TimeTheHostSpendsWaitingOnTheGpuIsNotChargedToTheScript) {
    struct StallCase {
        const char* name;
        bool reported;  // the wait shows in the host's stall count
        bool finishes;
    };
    for (const StallCase& test : {StallCase{"reported", true, true}, StallCase{"unreported", false, false}}) {
        Make();
        traces.clear();
        lastContext->scriptTimeoutSeconds = 1;
        int calls = 0;
        int64_t stalled = 0;
        // The first check inside the run waits longer than the time-out, as a slow readback would.
        interpreter->excludedNanoseconds = [&] {
            if (calls++ == 1) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1200));
                if (test.reported) stalled += 1'200'000'000;
            }
            return stalled;
        };
        Avm1Assembler as;
        CountingLoop(as, 20000);
        Run(as.BuildWithEnd());
        EXPECT_GE(calls, 2) << test.name;
        EXPECT_EQ(Traced(), test.finishes ? "done" : "") << test.name;
        EXPECT_EQ(interpreter->IsHalted(), !test.finishes) << test.name;
        EXPECT_EQ(Reported("-second ScriptLimits timeout"), !test.finishes) << test.name;
    }
}

TEST_F(Avm1InterpreterTest, TimeThePlayerSpendsDrawingForAScriptIsNotChargedToIt) {
    Make();
    lastContext->scriptTimeoutSeconds = 1;
    // Stands for BitmapData.draw: the player draws for longer than the time-out
    // and books that time as native drawing.
    Avm1Function* draw =
        Keep(Avm1Function::CreateNative(true, [](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1200));
            Display::SwfBitmapSurface::AddNativeDrawingNanoseconds(1'200'000'000);
            return Avm1Value();
        }));
    interpreter->Globals()->SetMember(u"draw", Avm1Value::Object(draw), lastContext);
    Avm1Assembler as;
    as.Push({Avm1Int{0}, std::string("draw")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Pop);
    CountingLoop(as, 20000);
    Run(as.BuildWithEnd());
    EXPECT_EQ(Traced(), "done");
    EXPECT_FALSE(interpreter->IsHalted());
}

TEST_F(Avm1InterpreterTest, AFunctionTheHostCallsIsTimedFromItsOwnStart) {
    Make();
    lastContext->scriptTimeoutSeconds = 1;
    Avm1Assembler as;
    as.DefineFunction("spin", {}, [](Avm1Assembler& body) { CountingLoop(body, 20000); });
    ASSERT_TRUE(Run(as.BuildWithEnd()));
    // Longer than the time-out after the last block began.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    auto* spin = dynamic_cast<Avm1Function*>(interpreter->Globals()->GetMember(u"spin", lastContext).AsObject());
    ASSERT_NE(spin, nullptr);
    spin->InvokeAsScriptFrame(lastContext, Avm1Value(), {});
    EXPECT_EQ(Traced(), "done");
    EXPECT_FALSE(interpreter->IsHalted()) << interpreter->HaltMessage();
}

TEST_F(Avm1InterpreterTest, ScriptTimeCountsFromTheStartOfTheOutermostUpdate) {
    Make();
    lastContext->scriptTimeoutSeconds = 1;
    Avm1Assembler as;
    for (int i = 0; i < 25; ++i) as.Op(Avm1Op::GetTime).Op(Avm1Op::Pop);
    CountingLoop(as, 20000);
    const Bytes code = as.BuildWithEnd();
    interpreter->BeginUpdateExecution();
    interpreter->BeginUpdateExecution();
    interpreter->EndUpdateExecution();
    // The update began longer than the time-out ago: the block's own start does not count.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_FALSE(Run(code));
    interpreter->EndUpdateExecution();
    EXPECT_EQ(Traced(), "");
    const std::string& message = interpreter->HaltMessage();
    const std::string head = "Script '[timeline]' exceeded the movie's 1-second ScriptLimits timeout at action offset ";
    const std::string tail = " on [no target] (getTimer reads 25, compatibility offset 2ms) and AVM1 was halted.";
    ASSERT_GT(message.size(), head.size() + tail.size()) << message;
    EXPECT_EQ(message.substr(0, head.size()), head);
    EXPECT_EQ(message.substr(message.size() - tail.size()), tail);
    EXPECT_EQ(lastContext->getTimerCalls, 0u);  // reset when the update ended
    try {
        interpreter->EndUpdateExecution();
        ADD_FAILURE() << "an end without a begin was accepted";
    } catch (const InvalidOperationException& error) {
        EXPECT_STREQ(error.what(), "AVM1 update execution boundary ended without a matching begin.");
    }
}

TEST_F(Avm1InterpreterTest, UncaughtExceptionsAreReportedAndTraced) {
    struct ThrowCase {
        const char* name;
        std::function<void(Avm1Assembler&)> push;
        std::string text;
    };
    const std::vector<ThrowCase> cases = {
        {"string", [](Avm1Assembler& as) { as.Push({std::string("x")}); }, "x"},
        {"number", [](Avm1Assembler& as) { as.Push({Avm1Int{7}}); }, "7"},
        {"toString throws",
         [](Avm1Assembler& as) {
             as.Push({std::string("toString")});
             as.DefineFunction("", {}, [](Avm1Assembler& body) { body.Push({std::string("no")}).Op(Avm1Op::Throw); });
             as.Push({Avm1Int{1}}).Op(Avm1Op::InitObject);
         },
         "[type Object]"},
    };
    for (const ThrowCase& test : cases) {
        Make();
        traces.clear();
        Avm1Assembler as;
        test.push(as);
        as.Op(Avm1Op::Throw);
        EXPECT_FALSE(Run(as.BuildWithEnd())) << test.name;
        EXPECT_TRUE(Reported("Uncaught ActionScript exception: " + test.text)) << test.name;
        EXPECT_EQ(Traced(), "Warning: Uncaught exception, " + test.text) << test.name;
        // The next block runs normally.
        Avm1Assembler next;
        next.Trace(std::string("next"));
        EXPECT_TRUE(Run(next.BuildWithEnd())) << test.name;
    }
}

TEST_F(Avm1InterpreterTest, TheCallerOfArgumentsIsTheCallingFunctionOrNative) {
    Make();
    // f and p trace whether arguments.caller is the value of `expect`.
    auto check = [](Avm1Assembler& body, bool inRegister) {
        if (inRegister) {
            body.Push({Avm1Register{1}});
        } else {
            body.Push({std::string("arguments")}).Op(Avm1Op::GetVariable);
        }
        body.Push({std::string("caller")}).Op(Avm1Op::GetMember);
        body.Push({std::string("expect")}).Op(Avm1Op::GetVariable).Op(Avm1Op::StrictEquals).Op(Avm1Op::Trace);
    };
    Avm1Function* native = Keep(Avm1Function::CreateNative(
        true, [this](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>& arguments) -> Avm1Value {
            const std::u16string name = Avm1Value::ToText(arguments.at(0), lastContext);
            auto* callee = dynamic_cast<Avm1Function*>(interpreter->Globals()->GetMember(name, lastContext).AsObject());
            if (callee != nullptr) callee->InvokeAsScriptFrame(lastContext, Avm1Value(), {});
            return Avm1Value();
        }));
    interpreter->Globals()->SetMember(u"n", Avm1Value::Object(native), lastContext);
    Avm1Assembler as;
    as.DefineFunction("f", {}, [&](Avm1Assembler& body) { check(body, false); });
    as.DefineFunction2("p", 2, Testing::kPreloadArguments, {}, [&](Avm1Assembler& body) { check(body, true); });
    as.DefineFunction("g", {}, [](Avm1Assembler& body) {
        body.Push({std::string("expect"), std::string("g")}).Op(Avm1Op::GetVariable).Op(Avm1Op::SetVariable);
        CallByName(body, "f");
        CallByName(body, "p");
    });
    // From the timeline: null.
    as.Push({std::string("expect"), Avm1Null{}}).Op(Avm1Op::SetVariable);
    CallByName(as, "f");
    CallByName(as, "p");
    // From a script function: that function.
    CallByName(as, "g");
    // From a native: the native.
    as.Push({std::string("expect"), std::string("n")}).Op(Avm1Op::GetVariable).Op(Avm1Op::SetVariable);
    for (const char* name : {"f", "p"}) {
        as.Push({std::string(name), Avm1Int{1}, std::string("n")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Pop);
    }
    ASSERT_TRUE(Run(as.BuildWithEnd()));
    EXPECT_EQ(Traced(), "true|true|true|true|true|true");
    EXPECT_EQ(interpreter->RunningNative(), nullptr);
}

TEST_F(Avm1InterpreterTest, AStoreObserverThatGrowsTheStackLeavesTheRunningLoopSound) {
    Make();
    // The observed object; its stores call back into a script that fills the stack far past its first slots.
    Avm1Object* watched = Keep(Avm1Object::Create());
    watched->notifyStores = 1;
    interpreter->Globals()->SetMember(u"o", Avm1Value::Object(watched), lastContext);
    Avm1Assembler filler;
    for (int i = 0; i < 300; ++i) filler.Push({Avm1Int{i}});
    const auto fill = std::make_shared<const std::vector<uint8_t>>(filler.BuildWithEnd());
    int observed = 0;
    lastContext->memberStoreObserver = [&](Avm1Object*, const std::u16string&, const Avm1Value&) {
        ++observed;
        interpreter->ExecuteBlock(fill, 8);
    };
    // o.a = 0, then o.a = o.a + 1 in a loop: the stores after the first go through the member cache.
    Avm1Assembler as;
    as.Push({std::string("o")}).Op(Avm1Op::GetVariable).StoreRegister(0).Op(Avm1Op::Pop);
    as.Push({Avm1Register{0}, std::string("a"), Avm1Int{0}}).Op(Avm1Op::SetMember);
    as.Push({Avm1Int{0}}).StoreRegister(1).Op(Avm1Op::Pop);
    auto top = as.NewLabel();
    as.Bind(top);
    as.Push({std::string("mark"), Avm1Register{0}, std::string("a"), Avm1Register{0}, std::string("a")});
    as.Op(Avm1Op::GetMember).Op(Avm1Op::Increment).Op(Avm1Op::SetMember).Op(Avm1Op::Pop);
    as.Push({Avm1Register{1}}).Op(Avm1Op::Increment).StoreRegister(1);
    as.Push({Avm1Int{20}}).Op(Avm1Op::Less2).If(top);
    as.Push({Avm1Register{0}, std::string("a")}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
    ASSERT_TRUE(Run(as.BuildWithEnd()));
    EXPECT_EQ(Traced(), "20");
    EXPECT_EQ(observed, 21);
}

TEST_F(Avm1InterpreterTest, NativesThatNeedTheirCallersFrameRunInsideIt) {
    for (const bool profiling : {false, true}) {
        Make();
        traces.clear();
        Avm1Profiler::Instance().enabled = profiling;
        Avm1Function* seen = nullptr;
        int32_t depth = -1;
        Avm1Function* native = Keep(Avm1Function::CreateNative(
            true, [&](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>& arguments) -> Avm1Value {
                seen = interpreter->RunningNative();
                depth = interpreter->RunningNativeDepth();
                if (!arguments.empty()) throw Avm1ThrownException{arguments[0]};
                return Avm1Value();
            }));
        native->runsInScriptFrame = 1;
        interpreter->Globals()->SetMember(u"n", Avm1Value::Object(native), lastContext);
        Avm1Assembler as;
        CallByName(as, "n");
        as.Try(
            [](Avm1Assembler& body) {
                body.Push({std::string("x"), Avm1Int{1}, std::string("n")});
                body.Op(Avm1Op::CallFunction).Op(Avm1Op::Pop);
            },
            std::string("e"), [](Avm1Assembler& handler) { handler.Trace(std::string("caught")); }, {});
        const bool ran = Run(as.BuildWithEnd());
        Avm1Profiler::Instance().enabled = false;
        Avm1Profiler::Instance().Reset();
        EXPECT_TRUE(ran) << profiling;
        EXPECT_EQ(seen, native) << profiling;
        EXPECT_EQ(depth, 1) << profiling;  // the timeline frame that called it
        EXPECT_EQ(Traced(), "caught") << profiling;
        // Put back after the call, also when it threw.
        EXPECT_EQ(interpreter->RunningNative(), nullptr) << profiling;
        EXPECT_EQ(interpreter->RunningNativeDepth(), -1) << profiling;
    }
}

TEST(Avm1LegacyPow, FixedPointPathMatchesOldPlayers) {
    uint64_t bits = 0;
    const double root2 = Avm1Math::LegacyPow(2, 0.5);
    std::memcpy(&bits, &root2, sizeof bits);
    EXPECT_EQ(bits, 0x3FF6A09E667F3BCCu);
    EXPECT_EQ(Avm1Math::LegacyPow(10, 0.5), 3.16227766016838);
    // Outside the fixed-point path: the platform result.
    EXPECT_TRUE(std::isnan(Avm1Math::LegacyPow(-8, 1.0 / 3)));
    EXPECT_EQ(Avm1Math::LegacyPow(10, 400.5), std::pow(10, 400.5));
    EXPECT_EQ(Avm1Math::LegacyPow(1.7, 3), std::pow(1.7, 3));
    EXPECT_EQ(Avm1Math::Exp2Minus1(0), 0.0);
    EXPECT_EQ(Avm1Math::FromFixed(Avm1Math::FixedOne()), 1.0);
    // Bits past the 53rd exactly one half: ties go to the even neighbour.
    const uint64_t odd = (uint64_t{1} << 52) + 1;
    const DotNet::BigInteger tie = DotNet::BigInteger(uint64_t{2 * odd + 1});
    EXPECT_EQ(Avm1Math::FromFixed(tie), std::ldexp(static_cast<double>(odd + 1), 54 - 245));
    const DotNet::BigInteger evenTie = DotNet::BigInteger(uint64_t{2 * (odd + 1) + 1});
    EXPECT_EQ(Avm1Math::FromFixed(evenTie), std::ldexp(static_cast<double>(odd + 1), 54 - 245));
}

}  // namespace
}  // namespace Veltrane::Avm1
