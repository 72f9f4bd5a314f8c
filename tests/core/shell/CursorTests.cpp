// Cursor pictures scaled to the screen, and the shell's default and movie cursors.
#include <gtest/gtest.h>

#include <vector>

#include "core/shell/CursorImage.h"
#include "core/shell/SWFPlayer.h"
#include "gfx/GLState.h"
#include "tests/core/shell/ShellTestSupport.h"

namespace Veltrane::Core {
namespace {

CursorImage Solid(std::int32_t w, std::int32_t h, std::uint32_t colour) {
    return CursorImage{w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, colour)};
}

TEST(CursorImage, ScreenScaleAndSideLimits) {
    EXPECT_EQ(CursorScreenScale(1080), 1.0f);
    EXPECT_EQ(CursorScreenScale(1100), 1.0f);  // within 0.03
    EXPECT_EQ(CursorScreenScale(2160), 2.0f);
    EXPECT_EQ(CursorScreenScale(100), 0.5f);
    EXPECT_EQ(CursorScreenScale(10000), 3.0f);
    EXPECT_EQ(CursorScreenScale(0), 1.0f);

    EXPECT_FALSE(ScaleCursorImage(Solid(32, 32, 0xFF0000FF), 1.0f));
    const auto twice = ScaleCursorImage(Solid(32, 32, 0xFF0000FF), 2.0f);
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->width, 64);
    EXPECT_EQ(twice->pixels[100], 0xFF0000FFu);
    const auto small = ScaleCursorImage(Solid(10, 10, 0xFF00FF00), 0.5f);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 8);
    const auto large = ScaleCursorImage(Solid(100, 20, 0xFF00FF00), 3.0f);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->width, 128);
    EXPECT_EQ(large->height, 60);
}

TEST(CursorImage, TransparentPixelsDoNotDarkenTheEdges) {
    // Half opaque white, half fully transparent black: scaled down, the colour stays white.
    CursorImage image{4, 2, {0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0}};
    const auto scaled = ScaleCursorImage(image, 0.5f);
    ASSERT_TRUE(scaled);
    for (std::uint32_t p : scaled->pixels) {
        if ((p >> 24) == 0) {
            EXPECT_EQ(p, 0u);
        } else {
            EXPECT_EQ(p & 0xFFFFFF, 0xFFFFFFu);
        }
    }
}

TEST(CursorImage, TheShellsOwnArrowHasItsTipAtTheHotSpot) {
    const CursorImage arrow = DefaultArrowCursor();
    ASSERT_EQ(arrow.width, 32);
    ASSERT_EQ(arrow.height, 32);
    ASSERT_EQ(arrow.pixels.size(), 32u * 32u);
    auto at = [&](int x, int y) {
        return arrow.pixels[static_cast<std::size_t>(y) * 32 + static_cast<std::size_t>(x)];
    };
    auto alpha = [&](int x, int y) { return at(x, y) >> 24; };
    // The tip, drawn at the hot spot (2, 2) of the unscaled image, is dark and opaque.
    EXPECT_GT(alpha(2, 2), 200u);
    EXPECT_LT(at(2, 2) & 0xFFu, 60u);
    // White inside, clear outside.
    EXPECT_EQ(at(5, 14), 0xFFFFFFFFu);
    EXPECT_EQ(alpha(25, 5), 0u);
    EXPECT_EQ(alpha(0, 0), 0u);
    EXPECT_EQ(alpha(30, 30), 0u);
}

TEST(CursorImage, NativeCursorsAreChecked) {
    NativeCursor cursor;
    cursor.width = 2;
    cursor.height = 2;
    cursor.frames = {{1, 2, 3}};
    std::vector<CursorImage> frames;
    std::string error;
    EXPECT_FALSE(NativeCursorFrames(cursor, frames, error));
    EXPECT_EQ(error, "Source array was not long enough.");
    // A script cannot ask for a huge cursor.
    cursor.width = 100000;
    cursor.height = 100000;
    cursor.frames = {{}};
    EXPECT_FALSE(NativeCursorFrames(cursor, frames, error));
    EXPECT_TRUE(frames.empty());
}

struct CursorCall {
    std::int32_t width = 0;
    std::int32_t hotX = 0;
    std::int32_t hotY = 0;
    std::uint32_t first = 0;
};

class ShellCursorTest : public ::testing::Test {
protected:
    void SetUp() override {
        player.loadDefaultCursor = [] { return std::optional<CursorImage>(Solid(32, 32, 0xFF808080)); };
        player.setPlatformCursor = [this](const CursorImage* image, std::int32_t x, std::int32_t y) {
            calls.push_back(image ? CursorCall{image->width, x, y, image->pixels[0]} : CursorCall{});
        };
    }
    void TearDown() override { Gfx::GLState::SetBackbufferSize(1, 1); }
    SWFPlayer player{{"veltrane"}, ShellTesting::FakeEnvironment({})};
    std::vector<CursorCall> calls;
};

TEST_F(ShellCursorTest, TheDefaultCursorFollowsTheScreenHeight) {
    Gfx::GLState::SetBackbufferSize(3840, 2160);
    player.ApplyDefaultCursor();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].width, 64);
    EXPECT_EQ(calls[0].hotX, 4);
    EXPECT_EQ(calls[0].hotY, 4);
    player.ApplyDefaultCursor();  // already applied
    EXPECT_EQ(calls.size(), 1u);
    Gfx::GLState::SetBackbufferSize(1920, 1080);
    player.UpdateCursor(0.0, 1080);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].width, 32);
    EXPECT_FALSE(player.scaledDefaultCursor);
    EXPECT_EQ(calls[1].hotX, 2);
}

TEST_F(ShellCursorTest, AMovieCursorAnimatesAndGoesBackToTheDefault) {
    Gfx::GLState::SetBackbufferSize(1920, 1080);
    player.ApplyDefaultCursor();
    NativeCursor cursor;
    cursor.width = 2;
    cursor.height = 2;
    cursor.frames = {std::vector<std::uint32_t>(4, 0xFF0000FF), std::vector<std::uint32_t>(4, 0xFF00FF00)};
    cursor.hotSpotX = 1;
    cursor.frameRate = 2.0;
    ASSERT_TRUE(player.SetMovieCursor(&cursor));
    EXPECT_EQ(calls.back().first, 0xFF0000FFu);
    player.UpdateCursor(0.25, 1080);
    EXPECT_EQ(calls.back().first, 0xFF0000FFu);
    player.UpdateCursor(0.3, 1080);
    EXPECT_EQ(calls.back().first, 0xFF00FF00u);
    player.UpdateCursor(0.5, 1080);
    EXPECT_EQ(calls.back().first, 0xFF0000FFu);
    // A one-frame cursor does not animate.
    cursor.frames.resize(1);
    ASSERT_TRUE(player.SetMovieCursor(&cursor));
    const std::size_t count = calls.size();
    player.UpdateCursor(1.0, 1080);
    EXPECT_EQ(calls.size(), count);
    // Removing it brings the shell's cursor back at once.
    ASSERT_TRUE(player.SetMovieCursor(nullptr));
    EXPECT_EQ(calls.back().first, 0xFF808080u);
    EXPECT_TRUE(player.defaultCursorApplied);
}

}  // namespace
}  // namespace Veltrane::Core
