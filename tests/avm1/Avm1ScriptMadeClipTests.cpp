// Clips that scripts make from library symbols (attachMovie, duplicateMovieClip)
// in writer-made movies: the registered class, the init object and the events
// the new clip sees, in the order a script observes them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "tests/avm1/Avm1DisplayTestSupport.h"
#include "tests/avm1/Avm1RuntimeFixture.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::Avm1 {
namespace Avm1ScriptMadeClipTestsDetail {

using namespace DisplayTesting;
using Testing::SwfRect;
using Testing::SwfTagStream;
using Testing::SwfWriter;

class Avm1ScriptMadeClipTest : public Avm1HostTesting::Avm1RuntimeFixture {
protected:
    // trace(prefix + this[member])
    static void TraceMember(Avm1Assembler& as, const std::string& prefix, const std::string& member) {
        as.Push({prefix, std::string("this")}).Op(Avm1Op::GetVariable);
        as.Push({member}).Op(Avm1Op::GetMember).Op(Avm1Op::Add2).Op(Avm1Op::Trace);
    }

    // Defines Ctor (tracing its clip's name, its speed and whether it is a Ctor)
    // with an onLoad on its prototype, extending MovieClip, and registers it for "Linkage".
    static void RegisterTracingClass(Avm1Assembler& script) {
        script.DefineFunction("Ctor", {}, [](Avm1Assembler& f) {
            TraceMember(f, "ctor ", "_name");
            TraceMember(f, "speed ", "speed");
            f.Push({std::string("this")}).Op(Avm1Op::GetVariable);
            f.Push({std::string("Ctor")}).Op(Avm1Op::GetVariable).Op(Avm1Op::InstanceOf).Op(Avm1Op::Trace);
        });
        // Ctor.prototype.__proto__ = MovieClip.prototype, as a class extending MovieClip.
        script.Push({std::string("Ctor")}).Op(Avm1Op::GetVariable);
        script.Push({std::string("prototype")}).Op(Avm1Op::GetMember).Push({std::string("__proto__")});
        script.Push({std::string("MovieClip")}).Op(Avm1Op::GetVariable);
        script.Push({std::string("prototype")}).Op(Avm1Op::GetMember).Op(Avm1Op::SetMember);
        script.Push({std::string("Ctor")}).Op(Avm1Op::GetVariable);
        script.Push({std::string("prototype")}).Op(Avm1Op::GetMember).Push({std::string("onLoad")});
        script.DefineFunction("", {}, [](Avm1Assembler& f) { TraceMember(f, "onLoad ", "_name"); });
        script.Op(Avm1Op::SetMember);
        script.Push({std::string("Ctor")}).Op(Avm1Op::GetVariable);
        script.Push({std::string("Linkage"), Avm1Int{2}, std::string("Object")}).Op(Avm1Op::GetVariable);
        script.Push({std::string("registerClass")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Pop);
    }

    // function <name>() { trace("<name> " + this._name); }, extending MovieClip,
    // registered for the linkage name.
    static void RegisterNamedClass(Avm1Assembler& script, const std::string& name, const std::string& linkage) {
        script.DefineFunction(name, {}, [&name](Avm1Assembler& f) { TraceMember(f, name + " ", "_name"); });
        script.Push({name}).Op(Avm1Op::GetVariable);
        script.Push({std::string("prototype")}).Op(Avm1Op::GetMember).Push({std::string("__proto__")});
        script.Push({std::string("MovieClip")}).Op(Avm1Op::GetVariable);
        script.Push({std::string("prototype")}).Op(Avm1Op::GetMember).Op(Avm1Op::SetMember);
        script.Push({name}).Op(Avm1Op::GetVariable);
        script.Push({linkage, Avm1Int{2}, std::string("Object")}).Op(Avm1Op::GetVariable);
        script.Push({std::string("registerClass")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Pop);
    }

    // A single-frame sprite of |frames| frames.
    static void DefineEmptySprite(SwfWriter& writer, std::uint16_t id, std::uint16_t frames) {
        SwfTagStream inner;
        for (std::uint16_t i = 0; i < frames; ++i) inner.ShowFrame();
        inner.End();
        writer.DefineSprite(id, frames, inner);
    }

    // A SWF 6 movie whose sprite 11 is exported as "Linkage"; |more| adds tags
    // before frame 1 runs the script.
    void LoadWithScript(const Avm1Assembler& script, const std::function<void(SwfWriter&)>& more = {}) {
        SwfWriter writer(6, SwfRect{0, 4000, 0, 4000}, 12.0);
        DefineEmptySprite(writer, 11, 1);
        CoreTesting::ExportAssets(writer, {{11, "Linkage"}});
        if (more) more(writer);
        writer.DoAction(script.Build()).ShowFrame();
        writer.End();
        Load(writer.Build());
    }

    // this.attachMovie(linkage, name, depth)
    static void Attach(Avm1Assembler& script, const std::string& linkage, const std::string& name, std::int32_t depth) {
        script.Push({Avm1Int{depth}, name, linkage, Avm1Int{3}, std::string("this")});
        script.Op(Avm1Op::GetVariable).Push({std::string("attachMovie")}).Op(Avm1Op::CallMethod);
    }
};

TEST_F(Avm1ScriptMadeClipTest, DuplicatingAnAttachedClipBuildsTheCopyWithItsClassAndInitObject) {
    Avm1Assembler script;
    RegisterTracingClass(script);
    Obj({{"speed", V(Avm1Int{7})}})(script);
    script.Push({Avm1Int{5}, std::string("m"), std::string("Linkage"), Avm1Int{4}, std::string("this")});
    script.Op(Avm1Op::GetVariable).Push({std::string("attachMovie")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Pop);
    // m.duplicateMovieClip("d", 6, {speed: 9, _x: 15})
    Obj({{"speed", V(Avm1Int{9})}, {"_x", V(Avm1Int{15})}})(script);
    script.Push({Avm1Int{6}, std::string("d"), Avm1Int{3}, std::string("m")}).Op(Avm1Op::GetVariable);
    script.Push({std::string("duplicateMovieClip")}).Op(Avm1Op::CallMethod);
    script.Op(Avm1Op::PushDuplicate).Push({std::string("speed")}).Op(Avm1Op::GetMember);
    script.Push({std::string("after ")}).Op(Avm1Op::StackSwap).Op(Avm1Op::Add2).Op(Avm1Op::Trace);
    script.Push({std::string("_x")}).Op(Avm1Op::GetMember);
    script.Push({std::string("x ")}).Op(Avm1Op::StackSwap).Op(Avm1Op::Add2).Op(Avm1Op::Trace);
    script.Op(Avm1Op::Stop);
    LoadWithScript(script);

    Frame();
    Frame();
    // The copy is bound and constructed at once, seeing its init object; its
    // Load is queued behind the original's.
    EXPECT_EQ(Traced(),
              "ctor m\nspeed 7\ntrue\n"
              "ctor d\nspeed 9\ntrue\n"
              "after 9\nx 15\n"
              "onLoad m\nonLoad d\n");
}

TEST_F(Avm1ScriptMadeClipTest, AttachMovieBindsTheClassOfTheNameItWasGiven) {
    // Sprite 11 is exported as "Linkage" and again as "Second", each with a class.
    Avm1Assembler script;
    RegisterNamedClass(script, "First", "Linkage");
    RegisterNamedClass(script, "Second", "Second");
    Attach(script, "Second", "b", 2);
    script.Op(Avm1Op::Pop);
    Attach(script, "Linkage", "a", 1);
    script.Op(Avm1Op::Pop).Op(Avm1Op::Stop);
    LoadWithScript(script, [](SwfWriter& writer) { CoreTesting::ExportAssets(writer, {{11, "Second"}}); });

    Frame();
    EXPECT_EQ(Traced(), "Second b\nFirst a\n");
}

TEST_F(Avm1ScriptMadeClipTest, AttachMovieMakesOnlySymbolsThatResolveThroughImports) {
    // The library's sprite 7 (4 frames) is imported as id 40 and exported
    // again as "Borrowed"; "Ghost" exports an id nothing defines.
    SwfWriter library(6, SwfRect{0, 2000, 0, 2000}, 12.0);
    DefineEmptySprite(library, 7, 4);
    CoreTesting::ExportAssets(library, {{7, "part"}});
    library.ShowFrame().End();
    runtime->movieUrl = u"http://site.example/main.swf";
    runtime->hostImportResolver = [&library](const Core::ImportRequest&) {
        auto source = std::make_shared<Core::SwfImportSource>();
        source->bytes = library.Build();
        return source;
    };

    Avm1Assembler script;
    Attach(script, "Ghost", "g", 1);
    script.Op(Avm1Op::TypeOf).Op(Avm1Op::Trace);
    Attach(script, "Borrowed", "b", 2);
    script.Push({std::string("_totalframes")}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
    script.Op(Avm1Op::Stop);
    LoadWithScript(script, [](SwfWriter& writer) {
        CoreTesting::ImportAssets(writer, "http://cdn.example/lib.swf", {{40, "part"}});
        CoreTesting::ExportAssets(writer, {{40, "Borrowed"}, {30, "Ghost"}});
    });

    Frame();
    EXPECT_EQ(Traced(), "undefined\n4\n");
    EXPECT_EQ(
        runtime->diagnostics->IssueCount(Core::SwfDiagnosticCategories::Avm1,
                                         "attachMovie('Ghost') failed: no library symbol is exported under that name."),
        1);
    // Nothing was placed for the dangling export.
    for (const std::string& line : runtime->diagnostics->IssueLines())
        EXPECT_EQ(line.find("character 30"), std::string::npos) << line;
}

TEST_F(Avm1ScriptMadeClipTest, ATimelineClipReadsObjectPrototypeOnceWhileItsConstructWaits) {
    // this.c.__proto__ == Object.prototype, then == MovieClip.prototype
    auto protoIs = [](const std::string& owner) {
        Avm1Assembler as;
        for (const std::string& of : {std::string("Object"), std::string("MovieClip")}) {
            as.Push({std::string("_root")}).Op(Avm1Op::GetVariable);
            as.Push({std::string("c")}).Op(Avm1Op::GetMember).Push({std::string("__proto__")}).Op(Avm1Op::GetMember);
            as.Push({of}).Op(Avm1Op::GetVariable).Push({std::string("prototype")}).Op(Avm1Op::GetMember);
            as.Op(Avm1Op::StrictEquals);
            as.Push({owner + " " + of + " "}).Op(Avm1Op::StackSwap).Op(Avm1Op::Add2).Op(Avm1Op::Trace);
        }
        return as.Build();
    };
    // Clip c (sprite 11) is placed in root frame 2 (construct pending) and in
    // frame 1 of a second movie (never pending); sprite 12's init actions run
    // from the initialize queue, before the construct queue.
    for (const bool laterFrame : {true, false}) {
        SCOPED_TRACE(laterFrame ? "frame 2" : "frame 1");
        traced.clear();
        SwfWriter writer(6, SwfRect{0, 4000, 0, 4000}, 12.0);
        DefineEmptySprite(writer, 11, 1);
        if (laterFrame) writer.ShowFrame();
        DefineEmptySprite(writer, 12, 1);
        Testing::SwfPlaceObject place;
        place.depth = 1;
        place.characterId = 11;
        place.name = "c";
        writer.PlaceObject2(place);
        writer.DoInitAction(12, protoIs("init"));
        writer.DoAction(protoIs("frame")).ShowFrame();
        Avm1Assembler stop;
        stop.Op(Avm1Op::Stop);
        writer.DoAction(stop.Build()).ShowFrame();
        writer.End();
        Load(writer.Build());
        Frame();
        Frame();
        Frame();
        EXPECT_EQ(Traced(), laterFrame ? "init Object true\ninit MovieClip true\n"
                                         "frame Object false\nframe MovieClip true\n"
                                       : "init Object false\ninit MovieClip true\n"
                                         "frame Object false\nframe MovieClip true\n");
    }
}

}  // namespace Avm1ScriptMadeClipTestsDetail
}  // namespace Veltrane::Avm1
