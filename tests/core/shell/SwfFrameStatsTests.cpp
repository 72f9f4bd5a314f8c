// The frame sampler's share of the performance scopes: it declares the main
// thread and drains the nine totals once a tick.
#include <gtest/gtest.h>

#include <thread>

#include "base/SwfPerfScope.h"
#include "core/SwfRuntime.h"
#include "display/SwfBitmapSurface.h"
#include "gfx/GLState.h"
#include "core/shell/SWFPlayer.h"
#include "core/shell/SwfFrameStats.h"
#include "tests/core/shell/ShellTestSupport.h"
#include "tests/gfx/GfxTestContext.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::Core {
namespace {

constexpr std::size_t Index(SwfPerfCategory c) { return static_cast<std::size_t>(c); }

class SwfFrameStatsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SwfPerfScope::SetMainThread(std::thread::id{});
        SwfPerfScope::ResetTotals();
    }
    void TearDown() override {
        SwfPerfScope::SetMainThread(std::thread::id{});
        SwfPerfScope::ResetTotals();
    }
};

TEST_F(SwfFrameStatsTest, EachSampleTakesTheLastTicksTotalsAndZeroesThem) {
    SwfFrameStats stats;
    // Before the first sample no thread is the main thread.
    { SwfPerfScope early(SwfPerfCategory::TextRender); }
    stats.SampleFrame("Game", 0.0f);
    for (std::int64_t time : stats.categoryTimes) EXPECT_EQ(time, 0);

    { SwfPerfScope tick(SwfPerfCategory::MeshBuild); }
    const std::int64_t built = SwfPerfScope::Totals()[Index(SwfPerfCategory::MeshBuild)];
    ASSERT_GT(built, 0);
    stats.SampleFrame("Game", 0.016f);
    EXPECT_EQ(stats.categoryTimes[Index(SwfPerfCategory::MeshBuild)], built);
    for (std::int64_t total : SwfPerfScope::Totals()) EXPECT_EQ(total, 0);

    // A tick without work gives zeros again.
    stats.SampleFrame("", 0.016f);
    for (std::int64_t time : stats.categoryTimes) EXPECT_EQ(time, 0);
}

TEST_F(SwfFrameStatsTest, TheShellsTickSamplesBeforeTheRuntimesUpdate) {
    SWFPlayer player({"veltrane"}, ShellTesting::FakeEnvironment({}));
    Testing::SwfWriter writer(10, {0, 11000, 0, 8000}, 24.0);
    for (int i = 0; i < 4; ++i) writer.Tag(1, {});
    ASSERT_TRUE(player.OpenBytes(writer.Build(), "file:///t.swf", "t.swf"));
    player.Update(0.05);
    // The update of the first tick is in the totals until the next tick takes them.
    const std::int64_t firstUpdate = SwfPerfScope::Totals()[Index(SwfPerfCategory::RuntimeUpdate)];
    EXPECT_GT(firstUpdate, 0);
    player.Update(0.05);
    EXPECT_EQ(player.frameStats.categoryTimes[Index(SwfPerfCategory::RuntimeUpdate)], firstUpdate);
    EXPECT_GT(SwfPerfScope::Totals()[Index(SwfPerfCategory::RuntimeUpdate)], 0);
}

TEST_F(SwfFrameStatsTest, AScriptsBitmapDrawIsTimedByTheShell) {
    if (!Gfx::Testing::EnsureGLContext()) GTEST_SKIP() << "no GL context";
    SWFPlayer player({"veltrane"}, ShellTesting::FakeEnvironment({}));
    Testing::SwfWriter writer(10, {0, 2000, 0, 2000}, 24.0);
    writer.Tag(1, {});
    ASSERT_TRUE(player.OpenBytes(writer.Build(), "file:///d.swf", "d.swf"));
    player.Update(0.05);
    ASSERT_TRUE(static_cast<bool>(player.Runtime()->drawToBitmap));
    SwfPerfScope::ResetTotals();
    auto surface = std::make_shared<Display::SwfBitmapSurface>(8, 8, true, 0u);
    player.Runtime()->drawToBitmap(player.Runtime()->rootClip, surface, Types::Matrix2D(), Types::ColorTransform());
    EXPECT_GT(SwfPerfScope::Totals()[Index(SwfPerfCategory::BitmapDraw)], 0);
    EXPECT_EQ(SwfPerfScope::Depth(SwfPerfCategory::BitmapDraw), 0);
    Gfx::GLState::SetRenderTarget(nullptr, 0, -1);
    Gfx::GLState::Reset();
}

}  // namespace
}  // namespace Veltrane::Core
