#include "core/SwfFrameScheduler.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/Exception.h"

namespace Veltrane::Core {
namespace {

int32_t Tick(SwfFrameScheduler& s, float dt) {
    s.BeginAdvance(dt);
    int32_t frames = 0;
    while (s.ConsumeTick()) ++frames;
    s.EndAdvance();
    return frames;
}

TEST(SwfFrameSchedulerTest, ThirtyFramesOnASixtyHertzDisplayLandOnEverySecondTick) {
    SwfFrameScheduler s;
    s.frameRate = 30.0f;
    const double period = 1.0 / 30.0;
    for (int i = 0; i < 600; ++i) Tick(s, 1.0f / 60.0f);
    EXPECT_FALSE(s.slowDisplay);
    EXPECT_NEAR(s.smoothedDisplayInterval / period, 0.5, 1e-3);
    EXPECT_NEAR(s.phaseTarget, 1.0 / 120.0, 1e-4);
    // Settled: frames alternate 1, 0, 1, 0 ...
    std::string pattern;
    for (int i = 0; i < 8; ++i) pattern += static_cast<char>('0' + Tick(s, 1.0f / 60.0f));
    EXPECT_TRUE(pattern == "10101010" || pattern == "01010101") << pattern;
    // One corrected tick moves the accumulator by at most half a percent of a period.
    s.BeginAdvance(1.0f / 60.0f);
    int granted = 0;
    while (s.ConsumeTick()) ++granted;
    const double before = s.accumulator;
    s.EndAdvance();
    EXPECT_LE(std::fabs(s.accumulator - before), 0.005 * period + 1e-12);
}

TEST(SwfFrameSchedulerTest, MatchingDisplayRateGivesOneFramePerTickWithoutCarry) {
    SwfFrameScheduler s;
    s.frameRate = 60.0f;
    int32_t total = 0;
    for (int i = 0; i < 300; ++i) total += Tick(s, 1.0f / 60.0f * (i % 2 ? 0.999f : 1.001f));
    EXPECT_TRUE(s.slowDisplay);
    // Every tick grants exactly one frame once the display counts as slow.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(Tick(s, 1.0f / 60.0f * 0.995f), 1);
    EXPECT_GT(total, 290);
}

TEST(SwfFrameSchedulerTest, LongTicksAreCappedAndLeftoversDropped) {
    SwfFrameScheduler s;
    s.frameRate = 30.0f;
    s.BeginAdvance(2.0f);
    EXPECT_NEAR(s.accumulator, 4.0 / 30.0, 1e-9);
    int frames = 0;
    while (s.ConsumeTick()) ++frames;
    s.EndAdvance();
    EXPECT_EQ(frames, 4);

    SwfFrameScheduler d;
    d.frameRate = 10.0f;
    d.frameLimit = 1;
    d.BeginAdvance(0.01f);  // a fast display: leftovers carry over as a fraction
    d.accumulator = 0.35;
    EXPECT_TRUE(d.ConsumeTick());
    EXPECT_FALSE(d.ConsumeTick());  // frame limit
    d.EndAdvance();
    EXPECT_EQ(d.droppedFrames, 2u);
    EXPECT_NEAR(d.accumulator, 0.05, 0.001);
}

TEST(SwfFrameSchedulerTest, ZeroTimeAndMisuse) {
    SwfFrameScheduler s;
    const auto before = SwfFrameScheduler::ReadPacingCounters();
    s.BeginAdvance(0.0f);
    EXPECT_FALSE(s.ConsumeTick());
    s.EndAdvance();
    EXPECT_EQ(SwfFrameScheduler::ReadPacingCounters().noFrameUpdates, before.noFrameUpdates + 1);
    EXPECT_EQ(s.accumulator, 0.0);
    EXPECT_EQ(s.smoothedDisplayInterval, 0.0);

    try {
        s.ConsumeTick();
        FAIL();
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "BeginAdvance must be called before consuming scheduler ticks.");
    }
    s.BeginAdvance(0.01f);
    try {
        s.BeginAdvance(0.01f);
        FAIL();
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "A frame-scheduler advance transaction is already open.");
    }
    EXPECT_TRUE(s.ForceTick());
    EXPECT_EQ(s.accumulator, 0.0);  // never below zero through a forced frame
    s.ChargeHeldTime(std::nan(""));
    s.ChargeHeldTime(-5);
    EXPECT_EQ(s.accumulator, 0.0);
    s.ChargeHeldTime(20);
    EXPECT_NEAR(s.accumulator, -0.02, 1e-12);
    s.EndAdvance();
    s.EndAdvance();  // closed: nothing
}

TEST(SwfFrameSchedulerTest, ClockGoingBackwardsOrPausedGrantsNothing) {
    SwfFrameScheduler s;
    s.frameRate = 24.0f;
    EXPECT_EQ(Tick(s, -1.0f), 0);
    EXPECT_EQ(Tick(s, std::nanf("")), 0);
    EXPECT_EQ(s.accumulator, 0.0);
    int32_t frames = 0;
    for (int i = 0; i < 24; ++i) frames += Tick(s, 1.0f / 24.0f);
    EXPECT_GE(frames, 23);
    EXPECT_LE(frames, 24);
}

}  // namespace
}  // namespace Veltrane::Core
