// Scripts for the core builtin tests: expressions written as small trees
// that emit AVM1 byte code, run by the interpreter over a fully installed
// builtin set, with trace() collected.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1BuiltinsHost.h"
#include "avm1/Avm1Interpreter.h"
#include "avm1/Avm1RootInstaller.h"
#include "display/MovieClip.h"
#include "tests/avm1/Avm1TestSupport.h"
#include "tests/support/Avm1Assembler.h"

namespace Veltrane::Avm1::Avm1ScriptTesting {

using Testing::Avm1Assembler;
using Testing::Avm1Op;

using Expr = std::function<void(Avm1Assembler&)>;

inline Expr Lit(Testing::Avm1PushValue value) {
    return [value](Avm1Assembler& as) { as.Push({value}); };
}
inline Expr S(const std::string& text) { return Lit(text); }
inline Expr N(double x) { return Lit(x); }
inline Expr B(bool x) { return Lit(x); }
inline Expr Null() { return Lit(Testing::Avm1Null{}); }
inline Expr Undef() { return Lit(Testing::Avm1Undefined{}); }
inline Expr Var(const std::string& name) {
    return [name](Avm1Assembler& as) { as.Push({name}).Op(Avm1Op::GetVariable); };
}
inline Expr Get(Expr object, const std::string& name) {
    return [object, name](Avm1Assembler& as) {
        object(as);
        as.Push({name}).Op(Avm1Op::GetMember);
    };
}
// A dotted path from a variable: Path("System.capabilities.os").
inline Expr Path(const std::string& dotted) {
    std::size_t dot = dotted.find('.');
    Expr result = Var(dotted.substr(0, dot));
    while (dot != std::string::npos) {
        const std::size_t next = dotted.find('.', dot + 1);
        result = Get(result, dotted.substr(dot + 1, next == std::string::npos ? std::string::npos : next - dot - 1));
        dot = next;
    }
    return result;
}
inline void PushArguments(Avm1Assembler& as, const std::vector<Expr>& arguments) {
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) (*it)(as);
    as.Push({static_cast<double>(arguments.size())});
}
inline Expr Call(const std::string& function, std::vector<Expr> arguments = {}) {
    return [function, arguments](Avm1Assembler& as) {
        PushArguments(as, arguments);
        as.Push({function}).Op(Avm1Op::CallFunction);
    };
}
inline Expr Method(Expr object, const std::string& name, std::vector<Expr> arguments = {}) {
    return [object, name, arguments](Avm1Assembler& as) {
        PushArguments(as, arguments);
        object(as);
        as.Push({name}).Op(Avm1Op::CallMethod);
    };
}
inline Expr New(const std::string& className, std::vector<Expr> arguments = {}) {
    return [className, arguments](Avm1Assembler& as) {
        PushArguments(as, arguments);
        as.Push({className}).Op(Avm1Op::NewObject);
    };
}
inline Expr NewMethod(Expr object, const std::string& name, std::vector<Expr> arguments = {}) {
    return [object, name, arguments](Avm1Assembler& as) {
        PushArguments(as, arguments);
        object(as);
        as.Push({name}).Op(Avm1Op::NewMethod);
    };
}
inline Expr Arr(std::vector<Expr> elements) {
    return [elements](Avm1Assembler& as) {
        PushArguments(as, elements);
        as.Op(Avm1Op::InitArray);
    };
}
inline Expr Obj(std::vector<std::pair<std::string, Expr>> members) {
    return [members](Avm1Assembler& as) {
        for (auto it = members.rbegin(); it != members.rend(); ++it) {
            as.Push({it->first});
            it->second(as);
        }
        as.Push({static_cast<double>(members.size())}).Op(Avm1Op::InitObject);
    };
}
inline Expr Op2(Expr a, Expr b, Avm1Op op) {
    return [a, b, op](Avm1Assembler& as) {
        a(as);
        b(as);
        as.Op(op);
    };
}
inline Expr Eq(Expr a, Expr b) { return Op2(a, b, Avm1Op::StrictEquals); }
inline Expr TypeOf(Expr a) {
    return [a](Avm1Assembler& as) {
        a(as);
        as.Op(Avm1Op::TypeOf);
    };
}
inline Expr Delete(Expr object, const std::string& name) {
    return [object, name](Avm1Assembler& as) {
        object(as);
        as.Push({name}).Op(Avm1Op::Delete);
    };
}
// A function whose body returns the expression (parameters as variables).
inline Expr Fn(std::vector<std::string> params, Expr body) {
    return [params, body](Avm1Assembler& as) {
        as.DefineFunction("", params, [body](Avm1Assembler& inner) {
            body(inner);
            inner.Op(Avm1Op::Return);
        });
    };
}
// A function whose body runs statements and returns undefined.
inline Expr Proc(std::vector<std::string> params, std::vector<Expr> statements) {
    return [params, statements](Avm1Assembler& as) {
        as.DefineFunction("", params, [statements](Avm1Assembler& inner) {
            for (const Expr& statement : statements) statement(inner);
        });
    };
}

// Statements.
inline Expr Trace(Expr value) {
    return [value](Avm1Assembler& as) {
        value(as);
        as.Op(Avm1Op::Trace);
    };
}
inline Expr SetVar(const std::string& name, Expr value) {
    return [name, value](Avm1Assembler& as) {
        as.Push({name});
        value(as);
        as.Op(Avm1Op::SetVariable);
    };
}
inline Expr SetMem(Expr object, const std::string& name, Expr value) {
    return [object, name, value](Avm1Assembler& as) {
        object(as);
        as.Push({name});
        value(as);
        as.Op(Avm1Op::SetMember);
    };
}
inline Expr Do(Expr value) {
    return [value](Avm1Assembler& as) {
        value(as);
        as.Op(Avm1Op::Pop);
    };
}

struct ScriptCase {
    const char* name;
    int version;
    std::vector<Expr> statements;
    const char* traced;
};

// A context of the version with every builtin installed through the root
// installer, and an interpreter whose trace output the test reads.
class CoreScriptTest : public Avm1Testing::ScriptTest {
protected:
    void SetUp() override { Avm1Builtins::ConnectInstallerSlots(); }
    void TearDown() override {
        interpreter.reset();
        ScriptTest::TearDown();
    }
    Avm1Context* Make(int version, std::shared_ptr<Avm1BuiltinsHost> host = nullptr) {
        interpreter.reset();
        traces.clear();
        warnings.clear();
        // Top-level code runs on a root clip, as frame code does.
        root = Keep(GcNew<Display::MovieClip>());
        context = Keep(Avm1Context::Create(version, root));
        context->builtinsHost = std::move(host);
        context->warn = [this](const char*, const std::string& text) { warnings.push_back(text); };
        interpreter = std::make_unique<Avm1Interpreter>(context);
        interpreter->traceOutput = [this](const std::u16string& text) { traces.push_back(Avm1Testing::Narrow(text)); };
        Avm1RootInstaller::Attach(context, Avm1RuntimeServices{});
        return context;
    }
    std::string Run(int version, const std::vector<Expr>& statements) {
        if (context == nullptr || context->rootSwfVersion != version || !interpreter) Make(version);
        traces.clear();
        Avm1Assembler as;
        for (const Expr& statement : statements) statement(as);
        interpreter->ExecuteBlock(std::make_shared<const std::vector<uint8_t>>(as.BuildWithEnd()), version, nullptr,
                                  root);
        std::string all;
        for (std::size_t i = 0; i < traces.size(); ++i) all += (i == 0 ? "" : "|") + traces[i];
        return all;
    }
    void RunCases(const std::vector<ScriptCase>& cases) {
        for (const ScriptCase& test : cases) {
            Make(test.version);
            EXPECT_EQ(Run(test.version, test.statements), test.traced) << test.name << " (SWF " << test.version << ")";
        }
    }

    Display::MovieClip* root = nullptr;
    Avm1Context* context = nullptr;
    std::unique_ptr<Avm1Interpreter> interpreter;
    std::vector<std::string> traces;
    std::vector<std::string> warnings;
};

}  // namespace Veltrane::Avm1::Avm1ScriptTesting
