// A goto that jumps over frames still creates and unloads the clips those
// frames placed and removed when they could run unload script; other
// skipped placements only use up their instance numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "display/MovieClip.h"
#include "tests/avm1/Avm1HostTestMovies.h"
#include "tests/avm1/Avm1RuntimeFixture.h"
#include "tests/support/Avm1Assembler.h"

namespace Veltrane::Avm1::RewindReplayTesting {
namespace {

using Testing::Avm1Assembler;
using Testing::Avm1Op;
using Testing::Bytes;
using Testing::SwfPlaceObject;
using Testing::SwfRect;
using Testing::SwfTagStream;
using Testing::SwfWriter;
namespace Flags = Tags::SwfClipEventFlags;

Bytes TraceBlock(const std::string& text) {
    Avm1Assembler as;
    as.Trace(text);
    return as.Build();
}

// Frame 1 jumps to frame 4 at once; frame 2 places sprite 10 as "t" (with
// |unloadHandler|, an onClipEvent(unload) block) and an unnamed sprite at
// depth 2; frame 3 removes both; frame 4 places an unnamed sprite at depth 3.
Bytes SkippedClipsMovie(bool unloadHandler) {
    SwfWriter writer(6, SwfRect{0, 4000, 0, 4000}, 12.0);
    SwfTagStream inner;
    inner.ShowFrame().End();
    writer.DefineSprite(10, 1, inner);
    Avm1Assembler jump;
    jump.GotoFrame(3).Op(Avm1Op::Stop);
    writer.DoAction(jump.Build()).ShowFrame();
    std::vector<std::pair<uint32_t, Bytes>> blocks;
    if (unloadHandler) blocks.push_back({Flags::Unload, TraceBlock("t unload")});
    blocks.push_back({Flags::Load, TraceBlock("t load")});
    writer.Tag(26, Avm1HostTesting::PlaceWithClipActions(1, 10, "t", blocks));
    SwfPlaceObject unnamed;
    unnamed.depth = 2;
    unnamed.characterId = 10;
    writer.PlaceObject2(unnamed);
    writer.ShowFrame();
    writer.RemoveObject2(1);
    writer.RemoveObject2(2);
    writer.ShowFrame();
    unnamed.depth = 3;
    writer.PlaceObject2(unnamed);
    writer.DoAction(TraceBlock("root f4")).ShowFrame();
    return writer.Build();
}

class Avm1RewindReplayTest : public Avm1HostTesting::Avm1RuntimeFixture {
protected:
    std::vector<std::string> TakeTraced() { return std::exchange(traced, {}); }
    std::string NameAtDepth(std::int32_t depth) {
        for (Display::DisplayObject* child : runtime->rootClip->children) {
            if (child != nullptr && child->depth == depth) return Avm1Testing::Narrow(child->name.value_or(u""));
        }
        return "(none)";
    }
};

TEST_F(Avm1RewindReplayTest, ASkippedClipWithAnUnloadHandlerIsMadeAndUnloaded) {
    Load(SkippedClipsMovie(true));
    Frame();
    Frame();
    const std::vector<std::string> lines = TakeTraced();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "t unload"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "root f4"), 1);
    // Only the clip placed in frame 4 is left.
    EXPECT_EQ(runtime->rootClip->children.size(), 1u);
}

TEST_F(Avm1RewindReplayTest, SkippedClipsWithoutUnloadScriptOnlyUseTheirInstanceNumbers) {
    Load(SkippedClipsMovie(false));
    Frame();
    Frame();
    const std::vector<std::string> lines = TakeTraced();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "t load"), 0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "root f4"), 1);
    // The unnamed clip of frame 2 took "instance1" although it was never
    // made; the one of frame 4 is the second.
    EXPECT_EQ(NameAtDepth(3), "instance2");
}

}  // namespace
}  // namespace Veltrane::Avm1::RewindReplayTesting
