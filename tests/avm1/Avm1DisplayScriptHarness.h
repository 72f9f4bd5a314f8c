// Runs small ActionScript programs through the interpreter over a context
// with the core and display builtins installed. Programs are written with a
// few expression builders that emit byte code through the test assembler.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "avm1/Avm1BitmapData.h"
#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1ContextMenu.h"
#include "avm1/Avm1GeometryBuiltins.h"
#include "avm1/Avm1Interpreter.h"
#include "avm1/Avm1RootInstaller.h"
#include "avm1/Avm1StageBuiltins.h"
#include "display/MovieClip.h"
#include "tests/avm1/Avm1TestSupport.h"
#include "tests/support/Avm1Assembler.h"

namespace Veltrane::Avm1::Avm1Script {

using Testing::Avm1Assembler;
using Testing::Avm1Op;
using E = Avm1Assembler::Body;  // pushes one value
using Body = Avm1Assembler::Body;

inline E Num(double value) {
    return [value](Avm1Assembler& as) { as.Push({value}); };
}
inline E Txt(const std::string& text) {
    return [text](Avm1Assembler& as) { as.Push({text}); };
}
inline E Undef() {
    return [](Avm1Assembler& as) { as.Push({Testing::Avm1Undefined{}}); };
}
inline E Null() {
    return [](Avm1Assembler& as) { as.Push({Testing::Avm1Null{}}); };
}
inline E Bool(bool value) {
    return [value](Avm1Assembler& as) { as.Push({value}); };
}
inline E M(E object, const std::string& name) {
    return [object, name](Avm1Assembler& as) {
        object(as);
        as.Push({name}).Op(Avm1Op::GetMember);
    };
}
// A variable, or a dotted path starting at one ("flash.geom.Point").
inline E V(const std::string& path) {
    return [path](Avm1Assembler& as) {
        std::size_t start = 0, dot = path.find('.');
        as.Push({path.substr(0, dot)}).Op(Avm1Op::GetVariable);
        while (dot != std::string::npos) {
            start = dot + 1;
            dot = path.find('.', start);
            as.Push({path.substr(start, dot == std::string::npos ? std::string::npos : dot - start)})
                .Op(Avm1Op::GetMember);
        }
    };
}
inline void PushArguments(Avm1Assembler& as, const std::vector<E>& arguments) {
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) (*it)(as);
    as.Push({static_cast<double>(arguments.size())});
}
inline E Call(E object, const std::string& method, std::vector<E> arguments = {}) {
    return [object, method, arguments](Avm1Assembler& as) {
        PushArguments(as, arguments);
        object(as);
        as.Push({method}).Op(Avm1Op::CallMethod);
    };
}
// new <path>(arguments), the class found by a dotted path.
inline E New(const std::string& path, std::vector<E> arguments = {}) {
    return [path, arguments](Avm1Assembler& as) {
        PushArguments(as, arguments);
        const std::size_t dot = path.rfind('.');
        if (dot == std::string::npos) {
            as.Push({path}).Op(Avm1Op::NewObject);
            return;
        }
        V(path.substr(0, dot))(as);
        as.Push({path.substr(dot + 1)}).Op(Avm1Op::NewMethod);
    };
}
// A plain call of the function a path names, `this` undefined.
inline E CallValue(const std::string& path, std::vector<E> arguments = {}) {
    return [path, arguments](Avm1Assembler& as) {
        PushArguments(as, arguments);
        V(path)(as);
        as.Push({Testing::Avm1Undefined{}}).Op(Avm1Op::CallMethod);
    };
}
inline E Obj(std::vector<std::pair<std::string, E>> members) {
    return [members](Avm1Assembler& as) {
        for (const auto& [name, value] : members) {
            as.Push({name});
            value(as);
        }
        as.Push({static_cast<double>(members.size())}).Op(Avm1Op::InitObject);
    };
}
inline E Arr(std::vector<E> elements) {
    return [elements](Avm1Assembler& as) {
        PushArguments(as, elements);
        as.Op(Avm1Op::InitArray);
    };
}
inline E Bin(E a, E b, Avm1Op op) {
    return [a, b, op](Avm1Assembler& as) {
        a(as);
        b(as);
        as.Op(op);
    };
}
inline E TypeOf(E value) {
    return [value](Avm1Assembler& as) {
        value(as);
        as.Op(Avm1Op::TypeOf);
    };
}
// An anonymous function whose body runs the statements (parameters are variables).
inline E Func(std::vector<std::string> parameters, std::vector<Body> statements) {
    return [parameters, statements](Avm1Assembler& as) {
        as.DefineFunction("", parameters, [statements](Avm1Assembler& body) {
            for (const Body& statement : statements) statement(body);
        });
    };
}

// Statements.
inline Body Set(const std::string& name, E value) {
    return [name, value](Avm1Assembler& as) {
        as.Push({name});
        value(as);
        as.Op(Avm1Op::SetVariable);
    };
}
inline Body SetM(E object, const std::string& name, E value) {
    return [object, name, value](Avm1Assembler& as) {
        object(as);
        as.Push({name});
        value(as);
        as.Op(Avm1Op::SetMember);
    };
}
inline Body Tr(E value) {
    return [value](Avm1Assembler& as) {
        value(as);
        as.Op(Avm1Op::Trace);
    };
}
inline Body Do(E value) {
    return [value](Avm1Assembler& as) {
        value(as);
        as.Op(Avm1Op::Pop);
    };
}
inline Body Return(E value) {
    return [value](Avm1Assembler& as) {
        value(as);
        as.Op(Avm1Op::Return);
    };
}

// The display installers in the hub's order (geometry before BitmapData).
inline void InstallDisplay(Avm1Context* context) {
    Avm1GeometryBuiltins::Install(context);
    Avm1StageBuiltins::Install(context);
    Avm1ContextMenuBuiltins::Install(context);
    Avm1BitmapDataBuiltins::Install(context);
}

class ScriptRunner : public Avm1Testing::ScriptTest {
public:
    Avm1Context* Make(int version) {
        // Top-level code runs on a root clip, as frame code does: functions
        // then find the timeline's variables through their scope.
        root = Keep(GcNew<Display::MovieClip>());
        context = Keep(Avm1Context::Create(version, root));
        if (beforeInstall) beforeInstall(context);
        context->installBuiltins = [](Avm1Context* c) {
            Avm1RootInstaller::InstallAll(c);
            InstallDisplay(c);
        };
        // The root's set exists from the start: fill it now.
        context->installBuiltins(context);
        // hex(v): the 32 bits of v as lower-case hexadecimal, for pixel checks.
        Avm1Function* hex = Avm1Function::CreateNative(
            true, [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>& arguments) {
                const uint32_t v = arguments.empty() ? 0u : static_cast<uint32_t>(Avm1Value::ToInt32(arguments[0], c));
                static const char* const kDigits = "0123456789abcdef";
                std::u16string text;
                for (int shift = 28; shift >= 0; shift -= 4) text.push_back(kDigits[(v >> shift) & 15]);
                return Avm1Value::FromString(text);
            });
        context->GetGlobal()->SetMember(u"hex", Avm1Value::Object(hex), context);
        interpreter = std::make_unique<Avm1Interpreter>(context);
        interpreter->traceOutput = [this](const std::u16string& text) { traces.push_back(Avm1Testing::Narrow(text)); };
        return context;
    }
    // Runs the statements; the traces joined with "|".
    std::string Run(const std::vector<Body>& statements, int version = 8) {
        if (!interpreter) Make(version);
        traces.clear();
        Avm1Assembler as;
        for (const Body& statement : statements) statement(as);
        interpreter->ExecuteBlock(std::make_shared<const std::vector<uint8_t>>(as.BuildWithEnd()), version, nullptr,
                                  root);
        std::string all;
        for (const std::string& line : traces) all += (all.empty() ? "" : "|") + line;
        return all;
    }
    template <class T>
    T* Hold(T* object) {
        return Keep(object);
    }
    void TearDown() override {
        interpreter.reset();
        ScriptTest::TearDown();
    }

    std::function<void(Avm1Context*)> beforeInstall;
    Display::MovieClip* root = nullptr;
    Avm1Context* context = nullptr;
    std::unique_ptr<Avm1Interpreter> interpreter;
    std::vector<std::string> traces;
};

struct ScriptCase {
    const char* name;
    std::vector<Body> program;
    const char* traced;
    int version = 8;
};

inline void RunCases(const std::vector<ScriptCase>& cases, const std::function<void(ScriptRunner&)>& prepare = {}) {
    for (const ScriptCase& item : cases) {
        SCOPED_TRACE(item.name);
        struct Runner : ScriptRunner {
            void TestBody() override {}
        } runner;
        runner.Make(item.version);
        if (prepare) prepare(runner);
        EXPECT_EQ(runner.Run(item.program, item.version), item.traced) << item.name;
        runner.TearDown();
    }
}

}  // namespace Veltrane::Avm1::Avm1Script
