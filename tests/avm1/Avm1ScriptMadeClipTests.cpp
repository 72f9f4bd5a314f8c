// Clips that scripts make from library symbols (attachMovie, duplicateMovieClip)
// in writer-made movies: the registered class, the init object and the events
// the new clip sees, in the order a script observes them.
#include <gtest/gtest.h>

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

    // A SWF 6 movie whose sprite 11 is exported as "Linkage"; frame 1 runs the script.
    void LoadWithScript(const Avm1Assembler& script) {
        SwfWriter writer(6, SwfRect{0, 4000, 0, 4000}, 12.0);
        SwfTagStream inner;
        inner.ShowFrame().End();
        writer.DefineSprite(11, 1, inner);
        CoreTesting::ExportAssets(writer, {{11, "Linkage"}});
        writer.DoAction(script.Build()).ShowFrame();
        writer.End();
        Load(writer.Build());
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

}  // namespace Avm1ScriptMadeClipTestsDetail
}  // namespace Veltrane::Avm1
