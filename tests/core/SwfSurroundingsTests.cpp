#include <gtest/gtest.h>

#include "display/Stage.h"
#include "tests/core/CoreTestSupport.h"

namespace Veltrane::CoreTesting {
namespace {

using Core::SwfRuntime;

// A 550 x 400 stage; with |backdrop| an opaque rectangle three stages wide and
// high centred on it.
Bytes SurroundedMovie(bool backdrop) {
    SwfWriter writer(8, SwfRect{0, 11000, 0, 8000});
    writer.DefineShape(1, SwfRect{-11000, 22000, -8000, 16000}, SwfRgba{0, 80, 0, 255});
    writer.DefineShape(2, SwfRect{1000, 2000, 1000, 2000}, SwfRgba{200, 0, 0, 255});
    Testing::SwfPlaceObject place;
    place.depth = 1;
    place.characterId = backdrop ? 1 : 2;
    writer.PlaceObject2(place);
    writer.ShowFrame();
    writer.End();
    return writer.Build();
}

class SurroundingsFixture : public ::testing::Test {
protected:
    void Start(bool backdrop, float viewportWidth) {
        rt()->collectorStep = false;
        rt()->Load(SurroundedMovie(backdrop), Core::SwfQuality::High, false, false);
        rt()->Update(0.1f);  // the first frame places the art
        Display::Stage* stage = rt()->stage;
        stage->hostScaleActive = 1;
        stage->hostScaleMode = 0;
        stage->SetViewportSize(viewportWidth, 400.0f);
        stage->UpdateViewTransform();
    }
    SwfRuntime* rt() { return holder.runtime; }
    RuntimeHolder holder;
};

TEST_F(SurroundingsFixture, OpaqueBackdropSetsTheFlagAfterTwoEvaluations) {
    Start(true, 1100.0f);
    rt()->UpdateSurroundings(0.5f);
    EXPECT_FLOAT_EQ(rt()->surroundings.share, 1.0f);
    EXPECT_FALSE(rt()->paintsSurroundings);
    rt()->UpdateSurroundings(0.5f);
    EXPECT_TRUE(rt()->paintsSurroundings);
    EXPECT_GE(rt()->surroundings.backdropShare, 0.97f);
}

TEST_F(SurroundingsFixture, OnlySmallArtOnStageNeverSetsIt) {
    Start(false, 1100.0f);
    for (int i = 0; i < 10; ++i) rt()->UpdateSurroundings(0.5f);
    EXPECT_FALSE(rt()->paintsSurroundings);
    EXPECT_LT(rt()->surroundings.share, 0.0f);
}

TEST_F(SurroundingsFixture, NoBandsNoVerdict) {
    Start(true, 551.0f);  // one pixel: 10 twips a side, under the 20-twip margin
    for (int i = 0; i < 10; ++i) rt()->UpdateSurroundings(0.5f);
    EXPECT_FALSE(rt()->paintsSurroundings);
    EXPECT_TRUE(rt()->surroundings.bands.empty());
}

TEST_F(SurroundingsFixture, NothingWithoutTheOverride) {
    Start(true, 1100.0f);
    rt()->stage->hostScaleActive = 0;
    for (int i = 0; i < 4; ++i) rt()->UpdateSurroundings(0.5f);
    EXPECT_FALSE(rt()->paintsSurroundings);
    EXPECT_EQ(rt()->surroundings.clock, 0.0);
}

}  // namespace
}  // namespace Veltrane::CoreTesting
