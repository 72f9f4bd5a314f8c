// A movie runtime with the ActionScript 1/2 machine and the display builtins
// installed, and a small script builder over the assembler for the display
// builtin tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1DisplayBuiltins.h"
#include "avm1/Avm1Interpreter.h"
#include "avm1/Avm1RootInstaller.h"
#include "avm1/Avm1ScriptMachineHost.h"
#include "display/MovieClip.h"
#include "tests/avm1/Avm1TestSupport.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/support/Avm1Assembler.h"

namespace Veltrane::Avm1::DisplayTesting {

using Testing::Avm1Assembler;
using Testing::Avm1Int;
using Testing::Avm1Null;
using Testing::Avm1Op;
using Testing::Avm1PushValue;
using Testing::Avm1Undefined;
using Testing::Bytes;
using Push = std::function<void(Avm1Assembler&)>;

// A value pushed as it is.
inline Push V(Avm1PushValue value) {
    return [value](Avm1Assembler& as) { as.Push({value}); };
}

// "this", or "this.a.b": the object a dotted path names, member by member.
inline Push P(const std::string& path) {
    return [path](Avm1Assembler& as) {
        std::size_t start = 0;
        bool first = true;
        while (start <= path.size()) {
            std::size_t end = path.find('.', start);
            if (end == std::string::npos) end = path.size();
            const std::string segment = path.substr(start, end - start);
            as.Push({segment});
            as.Op(first ? Avm1Op::GetVariable : Avm1Op::GetMember);
            first = false;
            start = end + 1;
        }
    };
}

// new Array(...) / an object literal.
inline Push Arr(std::vector<Push> items) {
    return [items](Avm1Assembler& as) {
        for (auto it = items.rbegin(); it != items.rend(); ++it) (*it)(as);
        as.Push({Avm1Int{static_cast<int32_t>(items.size())}}).Op(Avm1Op::InitArray);
    };
}

inline Push Obj(std::vector<std::pair<std::string, Push>> members) {
    return [members](Avm1Assembler& as) {
        for (const auto& [name, value] : members) {
            as.Push({name});
            value(as);
        }
        as.Push({Avm1Int{static_cast<int32_t>(members.size())}}).Op(Avm1Op::InitObject);
    };
}

// object.method(args...), leaving the result.
inline Push Call(Push object, const std::string& method, std::vector<Push> args = {}) {
    return [object, method, args](Avm1Assembler& as) {
        for (auto it = args.rbegin(); it != args.rend(); ++it) (*it)(as);
        as.Push({Avm1Int{static_cast<int32_t>(args.size())}});
        object(as);
        as.Push({method}).Op(Avm1Op::CallMethod);
    };
}

// new _global[name](args...).
inline Push New(const std::string& name, std::vector<Push> args = {}) {
    return [name, args](Avm1Assembler& as) {
        for (auto it = args.rbegin(); it != args.rend(); ++it) (*it)(as);
        as.Push({Avm1Int{static_cast<int32_t>(args.size())}, name}).Op(Avm1Op::NewObject);
    };
}

inline Push Get(Push object, const std::string& member) {
    return [object, member](Avm1Assembler& as) {
        object(as);
        as.Push({member}).Op(Avm1Op::GetMember);
    };
}

inline Push TypeOf(Push value) {
    return [value](Avm1Assembler& as) {
        value(as);
        as.Op(Avm1Op::TypeOf);
    };
}

// Statements.
inline Push Trace(Push value) {
    return [value](Avm1Assembler& as) {
        value(as);
        as.Op(Avm1Op::Trace);
    };
}

inline Push Do(Push value) {
    return [value](Avm1Assembler& as) {
        value(as);
        as.Op(Avm1Op::Pop);
    };
}

inline Push Set(Push object, const std::string& member, Push value) {
    return [object, member, value](Avm1Assembler& as) {
        object(as);
        as.Push({member});
        value(as);
        as.Op(Avm1Op::SetMember);
    };
}

inline Push Var(const std::string& name, Push value) {
    return [name, value](Avm1Assembler& as) {
        as.Push({name});
        value(as);
        as.Op(Avm1Op::SetVariable);
    };
}

// A sprite (id 2) of five frames showing a 10 x 10 pixel red square (shape 1)
// at its origin, frame 3 labelled "intro", exported as "box"; the root places
// it twice: "a" at depth 1 and "b" at depth 2.
inline Bytes ClipMovie(uint8_t version) {
    Testing::SwfWriter writer(version, Testing::SwfRect{0, 11000, 0, 8000}, 24.0);
    writer.DefineShape(1, Testing::SwfRect{0, 200, 0, 200}, Testing::SwfRgba{255, 0, 0, 255});
    Testing::SwfTagStream sprite;
    Testing::SwfPlaceObject inner;
    inner.depth = 1;
    inner.characterId = 1;
    sprite.PlaceObject2(inner);
    sprite.ShowFrame();
    sprite.ShowFrame();
    sprite.FrameLabel("intro");
    sprite.ShowFrame();
    sprite.ShowFrame();
    sprite.ShowFrame();
    sprite.End();
    writer.DefineSprite(2, 5, sprite);
    CoreTesting::ExportAssets(writer, {{2, "box"}});
    for (uint16_t depth : {1, 2}) {
        Testing::SwfPlaceObject place;
        place.depth = depth;
        place.characterId = 2;
        place.name = depth == 1 ? "a" : "b";
        writer.PlaceObject2(place);
    }
    writer.ShowFrame();
    writer.End();
    return writer.Build();
}

// The runtime with the machine, the builtins and the display host.
class DisplayMovie {
public:
    explicit DisplayMovie(const Bytes& movie) {
        Avm1ScriptMachineHost::Install();
        Avm1DisplayBuiltins::FillInstallerSlots();
        runtime->Load(movie, Core::SwfQuality::High, false, false);
        // The first frame places the timeline children.
        runtime->rootClip->AdvanceFrame();
        host = dynamic_cast<Avm1ScriptMachineHost*>(runtime->scriptMachines.get());
        context = host->Context();
        context->installBuiltins = [](Avm1Context* c) { Avm1RootInstaller::InstallAll(c); };
        for (int version : {6, 7}) context->CreateBuiltinSet(version >= 7);
        context->AttachPendingPrototypes();
        Avm1DisplayBuiltins::ConnectRuntime(context, *runtime);
        context->warn = [this](const char*, const std::string& message) { warnings.push_back(message); };
        host->Interpreter()->traceOutput = [this](const std::u16string& text) {
            traces.push_back(Avm1Testing::Narrow(text));
        };
    }
    ~DisplayMovie() {
        Core::SwfRuntime::scriptMachineFactory = nullptr;
        Avm1RootInstaller::slots = Avm1InstallerSlots{};
    }

    // Runs statements on the root clip and returns what they traced, joined by "|".
    std::string Run(const std::vector<Push>& statements) {
        traces.clear();
        Avm1Assembler as;
        for (const Push& statement : statements) statement(as);
        runtime->scriptMachines->RunClipActions(*runtime->rootClip,
                                                std::make_shared<std::vector<uint8_t>>(as.BuildWithEnd()));
        std::string all;
        for (const std::string& report : host->Interpreter()->reports) ADD_FAILURE() << "script report: " << report;
        host->Interpreter()->reports.clear();
        for (const std::string& line : traces) all += (all.empty() ? "" : "|") + line;
        return all;
    }

    Display::MovieClip* Child(const char16_t* name) {
        Display::DisplayObject* child = runtime->rootClip->GetChildByName(name, Display::NameLookupMode::Exact);
        return child != nullptr ? child->AsMovieClip() : nullptr;
    }

    CoreTesting::RuntimeHolder runtime;
    Avm1ScriptMachineHost* host = nullptr;
    Avm1Context* context = nullptr;
    std::vector<std::string> traces;
    std::vector<std::string> warnings;
};

}  // namespace Veltrane::Avm1::DisplayTesting
