// The clip a function call targets when the clip that defined the function
// has left the display list: the clip now standing at its old path, else the
// caller's.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/avm1/Avm1RuntimeFixture.h"
#include "tests/support/Avm1Assembler.h"

namespace Veltrane::Avm1 {
namespace {

using Testing::Avm1Assembler;
using Testing::Avm1Int;
using Testing::Avm1Op;
using Testing::Bytes;
using Testing::SwfPlaceObject;
using Testing::SwfRect;
using Testing::SwfTagStream;
using Testing::SwfWriter;

// trace(getProperty("", _target)) after calling _root.f().
Bytes CallsF() {
    Avm1Assembler as;
    as.Push({Avm1Int{0}, std::string("f")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Pop);
    return as.Build();
}

// Sprite 10 defines _root.f, which traces its target; sprite 11 has no script.
// Frame 1 places a sprite-10 "a" and calls f; frame 2 puts a sprite-11 "a"
// in its place and calls f; frame 3 removes it and calls f.
Bytes ReplacedDefinerMovie() {
    SwfWriter writer(8, SwfRect{0, 2000, 0, 2000}, 12.0);
    SwfTagStream definer;
    Avm1Assembler define;
    define.Push({std::string("_root")}).Op(Avm1Op::GetVariable).Push({std::string("f")});
    define.DefineFunction("", {}, [](Avm1Assembler& f) {
        f.Push({std::string(""), Avm1Int{11}}).Op(Avm1Op::GetProperty).Op(Avm1Op::Trace);
    });
    define.Op(Avm1Op::SetMember);
    definer.DoAction(define.Build()).ShowFrame().End();
    writer.DefineSprite(10, 1, definer);
    SwfTagStream plain;
    plain.ShowFrame().End();
    writer.DefineSprite(11, 1, plain);

    SwfPlaceObject first;
    first.depth = 1;
    first.characterId = 10;
    first.name = "a";
    writer.PlaceObject2(first).DoAction(CallsF()).ShowFrame();
    SwfPlaceObject second = first;
    second.characterId = 11;
    writer.RemoveObject2(1).PlaceObject2(second).DoAction(CallsF()).ShowFrame();
    Avm1Assembler last;
    last.Push({Avm1Int{0}, std::string("f")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Pop).Op(Avm1Op::Stop);
    writer.RemoveObject2(1).DoAction(last.Build()).ShowFrame();
    return writer.Build();
}

class Avm1FunctionTargetTest : public Avm1HostTesting::Avm1RuntimeFixture {};

TEST_F(Avm1FunctionTargetTest, AGoneDefiningClipIsFoundAgainByItsPath) {
    Load(ReplacedDefinerMovie());
    Frame();
    EXPECT_EQ(std::exchange(traced, {}), (std::vector<std::string>{"/a"}));
    // The new clip at _level0.a stands in for the one that defined f.
    Frame();
    EXPECT_EQ(std::exchange(traced, {}), (std::vector<std::string>{"/a"}));
    // Nothing stands there now: the caller's target, the root.
    Frame();
    EXPECT_EQ(std::exchange(traced, {}), (std::vector<std::string>{"/"}));
}

}  // namespace
}  // namespace Veltrane::Avm1
