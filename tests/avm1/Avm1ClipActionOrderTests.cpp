// Clip actions a frame script queues through one of its own functions (a
// clip it duplicates) run as soon as that call returns, before the script
// goes on; what a native call queues waits for the frame's drain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avm1/Avm1ScriptMachineHost.h"
#include "base/SwfDiagnostics.h"
#include "tags/SwfPlaceCommand.h"
#include "tests/avm1/Avm1HostTestMovies.h"
#include "tests/avm1/Avm1RuntimeFixture.h"
#include "tests/avm1/Avm1TestSupport.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/support/Avm1Assembler.h"

namespace Veltrane::Avm1 {
namespace {

using Testing::Avm1Assembler;
using Testing::Avm1Int;
using Testing::Avm1Op;
using Testing::Bytes;
using Testing::SwfRect;
using Testing::SwfWriter;
namespace Flags = Tags::SwfClipEventFlags;

class Avm1ClipActionOrderTest : public Avm1HostTesting::Avm1RuntimeFixture {
protected:
    // Where the line was traced; -1 when it was not.
    int Position(const std::string& line) const {
        for (std::size_t i = 0; i < traced.size(); ++i) {
            if (traced[i] == line) return static_cast<int>(i);
        }
        return -1;
    }
};

// c.duplicateMovieClip(name, depth) with the arguments pushed as given.
void Duplicate(Avm1Assembler& as, const std::string& name, int32_t depth) {
    as.Push({Avm1Int{depth}, name, Avm1Int{2}, std::string("c")}).Op(Avm1Op::GetVariable);
    as.Push({std::string("duplicateMovieClip")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Pop);
}

void Call(Avm1Assembler& as, const std::string& function) {
    as.Push({Avm1Int{0}, function}).Op(Avm1Op::CallFunction).Op(Avm1Op::Pop);
}

TEST_F(Avm1ClipActionOrderTest, ActionsQueuedByAScriptFunctionRunWhenTheTimelineCallReturns) {
    SwfWriter writer(6, SwfRect{0, 4000, 0, 4000}, 12.0);
    Testing::SwfTagStream sprite;
    sprite.ShowFrame();
    writer.DefineSprite(3, 1, sprite);
    // Every copy of c traces its name when it is initialised.
    Avm1Assembler initialize;
    initialize.Push({std::string("this")}).Op(Avm1Op::GetVariable);
    initialize.Push({std::string("_name")}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
    writer.Tag(26, Avm1HostTesting::PlaceWithClipActions(1, 3, "c", {{Flags::Initialize, initialize.Build()}}));

    Avm1Assembler script;
    script.DefineFunction("byFunction", {}, [](Avm1Assembler& f) { Duplicate(f, "d", 2); });
    script.DefineFunction("outer", {}, [](Avm1Assembler& f) {
        Call(f, "byFunction2");
        f.Trace(std::string("outer done"));
    });
    script.DefineFunction("byFunction2", {}, [](Avm1Assembler& f) { Duplicate(f, "inner", 3); });
    Call(script, "byFunction");
    script.Trace(std::string("after d"));
    Call(script, "outer");
    script.Trace(std::string("after outer"));
    Duplicate(script, "n", 4);  // a native call straight from the timeline
    script.Trace(std::string("after native"));
    script.Op(Avm1Op::Stop);
    writer.DoAction(script.Build()).ShowFrame();
    Load(writer.Build());
    Frame();
    Frame();

    std::string all;
    for (const std::string& line : traced) all += line + "\n";
    for (const char* line : {"d", "after d", "outer done", "inner", "after outer", "after native", "n"})
        ASSERT_NE(Position(line), -1) << line << " in\n" << all;
    EXPECT_LT(Position("d"), Position("after d")) << all;
    // Only the timeline's call counts: the inner call's actions wait for outer to return.
    EXPECT_LT(Position("outer done"), Position("inner")) << all;
    EXPECT_LT(Position("inner"), Position("after outer")) << all;
    EXPECT_LT(Position("after native"), Position("n")) << all;
}

}  // namespace
}  // namespace Veltrane::Avm1
