// The clock holds and their shared audio pause, the developer pause and step,
// the animation seek bar's tick, and the shell's queued callbacks.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/SwfRuntime.h"
#include "core/shell/SWFPlayer.h"
#include "display/MovieClip.h"
#include "tests/core/shell/ShellTestSupport.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::Core {
namespace {

Testing::Bytes Frames(int count, double rate = 24.0) {
    Testing::SwfWriter writer(10, {0, 11000, 0, 8000}, rate);
    for (int i = 0; i < count; ++i) writer.ShowFrame();
    return writer.Build();
}

class FakeSeekBar : public ISeekBar {
public:
    SeekBarRequests Update(const SeekBarView& seen, bool enabled) override {
        view = seen;
        lastEnabled = enabled;
        ++updates;
        SeekBarRequests out = next;
        next = SeekBarRequests{};
        out.visible = visible;
        return out;
    }
    void ResetInteraction() override { ++resets; }
    SeekBarView view;
    SeekBarRequests next;
    bool visible = false;
    bool lastEnabled = false;
    int updates = 0;
    int resets = 0;
};

class ShellHoldsTest : public ::testing::Test {
protected:
    void SetUp() override {
        player.isAudioPaused = [this] { return mixerPaused; };
        player.setAudioPaused = [this](bool on) { mixerPaused = on; };
        player.updateHook = [this](SwfRuntime& runtime, double delta, bool singleStep) {
            steps.push_back(singleStep);
            deltas.push_back(delta);
            runtime.fixedStepMode = singleStep;
            const std::int32_t frames = runtime.Update(static_cast<float>(delta));
            runtime.fixedStepMode = false;
            return frames;
        };
        player.seekBarFactory = [this] {
            auto bar = std::make_unique<FakeSeekBar>();
            bar_ = bar.get();
            return std::unique_ptr<ISeekBar>(std::move(bar));
        };
    }
    void Open(int frames) { ASSERT_TRUE(player.OpenBytes(Frames(frames), "file:///h.swf", "h.swf")); }
    bool ClockHeld() const { return player.Runtime()->clockPaused; }

    SWFPlayer player{{"veltrane"}, ShellTesting::FakeEnvironment({})};
    bool mixerPaused = false;
    std::vector<bool> steps;
    std::vector<double> deltas;
    FakeSeekBar* bar_ = nullptr;
};

TEST_F(ShellHoldsTest, TheClockStandsWhileAnyHoldIsSetAndTheMixerGetsItsStateBack) {
    Open(10);
    player.SetDeveloperPause(true);
    player.SetPaused(true);
    player.SetDeveloperPause(false);
    EXPECT_TRUE(ClockHeld());
    EXPECT_TRUE(mixerPaused);
    EXPECT_EQ(player.audioHoldCount, 1);
    player.SetPaused(false);
    EXPECT_FALSE(ClockHeld());
    EXPECT_FALSE(mixerPaused);
    EXPECT_EQ(player.audioHoldCount, 0);
    // A mixer paused before the first hold stays paused after the last one.
    mixerPaused = true;
    player.SetDeveloperPause(true);
    player.SetDeveloperPause(false);
    EXPECT_TRUE(mixerPaused);
    // Pausing without a movie holds nothing.
    player.CloseMovie();
    mixerPaused = false;
    player.SetPaused(true);
    EXPECT_FALSE(player.IsPaused());
    EXPECT_FALSE(mixerPaused);
}

TEST_F(ShellHoldsTest, TheStepKeyPausesFirstThenAdvancesOneFrame) {
    Open(10);
    player.Update(1.0 / 24.0);
    const std::int32_t start = player.Runtime()->rootClip->currentFrame;
    player.StepDeveloperFrame();
    EXPECT_TRUE(player.developerPaused);
    EXPECT_TRUE(ClockHeld());
    steps.clear();
    player.Update(0.5);
    EXPECT_EQ(player.Runtime()->rootClip->currentFrame, start);  // paused: no frame
    player.StepDeveloperFrame();
    player.Update(0.0);
    ASSERT_FALSE(steps.empty());
    EXPECT_TRUE(steps.back());
    EXPECT_NEAR(deltas.back(), 1.02 / 24.0, 1e-9);
    EXPECT_EQ(player.Runtime()->rootClip->currentFrame, start + 1);
    EXPECT_TRUE(ClockHeld());
    // A step is ignored while another hold (the shell's pause) also stands.
    player.SetPaused(true);
    player.StepDeveloperFrame();
    EXPECT_FALSE(player.TakeFrameStep());
    EXPECT_FALSE(player.frameStepRequested);
}

TEST_F(ShellHoldsTest, DeveloperOutputPanelHeight) {
    EXPECT_EQ(SWFPlayer::DeveloperOutputHeight(400, 26), 104);
    EXPECT_EQ(SWFPlayer::DeveloperOutputHeight(200, 26), 0);
    EXPECT_EQ(SWFPlayer::DeveloperOutputHeight(1600, 26), 360);
    EXPECT_EQ(SWFPlayer::DeveloperOutputHeight(400, 0), 0);  // never without the menu bar
}

TEST_F(ShellHoldsTest, OnlyLongAnimationsGetTheSeekBar) {
    Open(200);
    player.Update(0.0);
    EXPECT_EQ(player.SeekBar(), nullptr);
    Open(1500);  // 62.5 seconds at 24 fps
    player.Update(0.0);
    ASSERT_NE(bar_, nullptr);
    EXPECT_EQ(bar_->view.frameCount, 1500);
    EXPECT_FLOAT_EQ(bar_->view.frameRate, 24.0f);
    EXPECT_TRUE(bar_->lastEnabled);
}

TEST_F(ShellHoldsTest, TheSeekBarPausesSeeksAndLetsGoForAnotherMovie) {
    Open(1500);
    player.Update(0.0);
    ASSERT_NE(bar_, nullptr);
    bar_->next.togglePlay = true;
    player.Update(0.0);
    EXPECT_TRUE(player.seekBarPaused);
    EXPECT_TRUE(ClockHeld());
    EXPECT_TRUE(mixerPaused);
    // Seeking goes to the frame and plays on from there; the held clock keeps it there.
    bar_->next.seekFrame = 120;
    player.Update(0.0);
    EXPECT_EQ(player.Runtime()->rootClip->currentFrame, 119);
    EXPECT_TRUE(player.Runtime()->rootClip->playing);
    player.Update(1.0);
    EXPECT_EQ(player.Runtime()->rootClip->currentFrame, 119);
    bar_->next.speed = 2.0;
    player.Update(0.0);
    EXPECT_EQ(player.playbackSpeed, 2.0);
    // While the context menu is open the bar does not react.
    player.contextMenuOpen = true;
    player.Update(0.0);
    EXPECT_FALSE(bar_->lastEnabled);
    player.contextMenuOpen = false;
    // A movie that does not qualify: the bar's pause is gone at once, clock and sound come back.
    Open(20);
    player.Update(0.0);
    EXPECT_FALSE(player.seekBarPaused);
    EXPECT_FALSE(ClockHeld());
    EXPECT_FALSE(mixerPaused);
    EXPECT_EQ(player.audioHoldCount, 0);
}

TEST_F(ShellHoldsTest, QueuedCallbacksRunUntilTheyAnswerFalse) {
    int calls = 0;
    player.QueueCallback([&] { return ++calls < 3; });
    EXPECT_EQ(calls, 1);  // called at once
    player.RunQueuedCallbacks();
    EXPECT_EQ(calls, 2);
    player.RunQueuedCallbacks();
    EXPECT_EQ(calls, 3);
    player.RunQueuedCallbacks();
    EXPECT_EQ(calls, 3);  // gone
    // One queued while the run goes comes after the kept ones, on the next run.
    std::vector<int> order;
    player.QueueCallback([&] {
        order.push_back(1);
        if (order.size() == 2) player.QueueCallback([&] { return order.push_back(2), true; });
        return true;
    });
    player.RunQueuedCallbacks();
    player.RunQueuedCallbacks();
    EXPECT_EQ(order, (std::vector<int>{1, 1, 2, 1, 2}));
    player.QueueCallback(nullptr);
}

}  // namespace
}  // namespace Veltrane::Core
