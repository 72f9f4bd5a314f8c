#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/shell/SWFPlayer.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "tests/core/shell/ShellTestSupport.h"
#include "tests/gfx/GfxTestContext.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::Core {
namespace {

using Testing::SwfRect;
using Testing::SwfWriter;

class SWFPlayerDrawTest : public Gfx::Testing::GLContextTest {
protected:
    void TearDown() override {
        Gfx::GLState::SetRenderTarget(nullptr, 0, -1);
        Gfx::GLState::Reset();
    }
};

// The hidden test window's back buffer.
constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;

// Pixel (x, y) of the back buffer, y counted from the top.
void BackbufferPixel(int32_t x, int32_t y, uint8_t out[4]) { Gfx::Testing::ReadPixelRgba(0, x, kHeight - 1 - y, out); }

void ExpectColour(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t pixel[4] = {};
    BackbufferPixel(x, y, pixel);
    EXPECT_NEAR(pixel[0], r, 3) << x << "," << y;
    EXPECT_NEAR(pixel[1], g, 3) << x << "," << y;
    EXPECT_NEAR(pixel[2], b, 3) << x << "," << y;
}

TEST_F(SWFPlayerDrawTest, OneFrameShowsTheBackgroundAndTheShapeOfFrameOne) {
    // A stage of the window's size; a red square over its top-left quarter on a blue background.
    SwfWriter writer(10, SwfRect{0, kWidth * 20, 0, kHeight * 20}, 24.0);
    writer.SetBackgroundColor({20, 40, 200, 255});
    writer.DefineShape(1, SwfRect{0, kWidth * 10, 0, kHeight * 10}, {230, 30, 20, 255});
    Testing::SwfPlaceObject place;
    place.depth = 1;
    place.characterId = 1;
    writer.PlaceObject2(place);
    writer.ShowFrame();

    SWFPlayer player({"veltrane"}, ShellTesting::FakeEnvironment({}));
    player.Initialize();
    ASSERT_TRUE(player.OpenBytes(writer.Build(), "file:///draw.swf", "draw.swf")) << player.LastOpenError();
    Gfx::GLState::SetBackbufferSize(kWidth, kHeight);
    while (Gfx::glGetError() != 0) {}
    player.Update(1.0 / 24.0);
    player.DrawStage(kWidth, kHeight);
    EXPECT_EQ(Gfx::glGetError(), 0u);

    for (auto [x, y] : {std::pair{4, 4}, {28, 20}, {10, 12}}) ExpectColour(x, y, 230, 30, 20);
    for (auto [x, y] : {std::pair{40, 4}, {60, 44}, {4, 40}, {36, 28}}) ExpectColour(x, y, 20, 40, 200);

    // Closing releases the renderer and its caches; a later draw leaves the buffer alone.
    player.CloseMovie();
    player.DrawStage(kWidth, kHeight);
    EXPECT_EQ(Gfx::glGetError(), 0u);
}

}  // namespace
}  // namespace Veltrane::Core
