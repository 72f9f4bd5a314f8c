#include <gtest/gtest.h>

#include "display/MovieClip.h"
#include "display/Stage.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/FakeSeams.h"

namespace Veltrane::CoreTesting {
namespace {

// Frame 1 places sprite 2 at depth 5, frame 2 removes it.
Bytes PlaceThenRemoveMovie() {
    SwfWriter writer(8);
    writer.DefineShape(1, SwfRect{0, 200, 0, 200}, SwfRgba{255, 0, 0, 255});
    SwfTagStream sprite;
    Testing::SwfPlaceObject inner;
    inner.depth = 1;
    inner.characterId = 1;
    sprite.PlaceObject2(inner);
    sprite.ShowFrame();
    sprite.End();
    writer.DefineSprite(2, 1, sprite);
    Testing::SwfPlaceObject place;
    place.depth = 5;
    place.characterId = 2;
    writer.PlaceObject2(place);
    writer.ShowFrame();
    writer.RemoveObject2(5);
    writer.ShowFrame();
    writer.End();
    return writer.Build();
}

class DeferredRemovalFixture : public ::testing::Test {
protected:
    void SetUp() override {
        rt()->collectorStep = false;
        rt()->Load(PlaceThenRemoveMovie(), Core::SwfQuality::High, false, false);
        auto host = std::make_unique<FakeScriptHost>();
        script = host.get();
        rt()->scriptMachines = std::move(host);
        rt()->Update(1.0f / 24.0f);
        ASSERT_EQ(rt()->rootClip->children.size(), 1u);
        clip = rt()->rootClip->children.front()->AsMovieClip();
        ASSERT_NE(clip, nullptr);
    }
    Core::SwfRuntime* rt() { return holder.runtime; }
    RuntimeHolder holder;
    FakeScriptHost* script = nullptr;
    Display::MovieClip* clip = nullptr;
};

TEST_F(DeferredRemovalFixture, ClipWithUnloadHandlersWaitsAtANegativeDepth) {
    script->unloadHandlers = 1;
    rt()->Update(1.0f / 24.0f);
    EXPECT_EQ(clip->parent, rt()->rootClip);
    EXPECT_EQ(clip->depth, -6);
    EXPECT_TRUE(clip->unloadPending);
    EXPECT_EQ(rt()->pendingRemovals.size(), 1u);
    // Its handlers ran: the next frame removes it.
    clip->pendingUnloadCount = 0;
    script->unloadHandlers = 0;
    rt()->Update(1.0f / 24.0f);
    EXPECT_EQ(clip->parent, nullptr);
}

TEST_F(DeferredRemovalFixture, ClipWithoutHandlersGoesAtOnce) {
    script->unloadHandlers = 0;
    rt()->Update(1.0f / 24.0f);
    EXPECT_EQ(clip->parent, nullptr);
    EXPECT_TRUE(rt()->pendingRemovals.empty());
}

TEST_F(DeferredRemovalFixture, NegativeDepthIsKept) {
    script->unloadHandlers = 1;
    rt()->rootClip->MoveChildToDepth(clip, -3);
    ASSERT_TRUE(rt()->DeferAvm1Removal(clip, false));
    EXPECT_EQ(clip->depth, -3);  // not -(-3 + 1) = 2
    EXPECT_EQ(clip->parent, rt()->rootClip);
}

TEST_F(DeferredRemovalFixture, NotDeferredWithoutActionScript1) {
    script->unloadHandlers = 1;
    script->avm1 = false;
    EXPECT_FALSE(rt()->DeferAvm1Removal(clip, false));
    script->avm1 = true;
    EXPECT_FALSE(rt()->DeferAvm1Removal(rt()->rootClip, false));
    EXPECT_TRUE(rt()->DeferAvm1Removal(clip, true));
    EXPECT_EQ(clip->depth, 5);
}

}  // namespace
}  // namespace Veltrane::CoreTesting
