#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "tests/core/CoreTestSupport.h"

namespace Veltrane::CoreTesting {
namespace {

constexpr std::int64_t kSecond = 1000000000;

class Clock : public ::testing::Test {
protected:
    void SetUp() override {
        runtime->clockSource = [this] { return now; };
    }
    void Load() { runtime->Load(SimpleMovie(), Core::SwfQuality::High, false, false); }

    RuntimeHolder runtime;
    std::int64_t now = 1000 * kSecond;
};

TEST_F(Clock, ZeroBeforeLoadThenWallTime) {
    EXPECT_EQ(runtime->MovieTimeNanoseconds(), 0);
    now += kSecond;
    EXPECT_EQ(runtime->MovieTimeNanoseconds(), 0);
    Load();
    now += 3 * kSecond;
    EXPECT_EQ(runtime->MovieTimeNanoseconds(), 3 * kSecond);
    EXPECT_DOUBLE_EQ(runtime->MovieTimeMilliseconds(), 3000.0);
}

TEST_F(Clock, PausedIntervalsAreLeftOut) {
    Load();
    now += kSecond;
    runtime->SetClockRunning(true);
    now += 5 * kSecond;
    runtime->SetClockRunning(true);  // pausing twice changes nothing
    EXPECT_EQ(runtime->MovieTimeNanoseconds(), kSecond);
    runtime->SetClockRunning(false);
    now += 2 * kSecond;
    EXPECT_EQ(runtime->MovieTimeNanoseconds(), 3 * kSecond);
}

TEST_F(Clock, PlaybackSpeed) {
    Load();
    runtime->SetPlaybackSpeed(2.0);
    now += 3 * kSecond;
    EXPECT_EQ(runtime->MovieTimeNanoseconds(), 6 * kSecond);
    for (double bad : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        runtime->SetPlaybackSpeed(bad);
        EXPECT_EQ(runtime->requestedSpeed, 1.0);
    }
    now += kSecond;
    EXPECT_EQ(runtime->MovieTimeNanoseconds(), 7 * kSecond);
}

// Huge speeds are capped: scaled time never overflows into undefined behaviour.
TEST_F(Clock, HugeSpeedsStayRepresentable) {
    Load();
    runtime->SetPlaybackSpeed(1.0e300);
    now += 1000000 * kSecond;
    const std::int64_t time = runtime->MovieTimeNanoseconds();
    EXPECT_GT(time, 0);
    EXPECT_LE(time, std::numeric_limits<std::int64_t>::max());
}

TEST_F(Clock, SpeedBeforeLoadIsAppliedWhenTheClockStarts) {
    runtime->SetPlaybackSpeed(0.5);
    Load();
    now += 4 * kSecond;
    EXPECT_EQ(runtime->MovieTimeNanoseconds(), 2 * kSecond);
}

TEST_F(Clock, ManualClockStaysStopped) {
    runtime->clockManual = true;
    Load();
    EXPECT_TRUE(runtime->clockStarted);
    EXPECT_FALSE(runtime->clockRunning);
    runtime->SetClockRunning(false);
    now += kSecond;
    EXPECT_EQ(runtime->MovieTimeNanoseconds(), 0);
}

}  // namespace
}  // namespace Veltrane::CoreTesting

namespace Veltrane::CoreTesting {
namespace {

TEST(SwfRuntimeVolumes, ClampedAndNaNIgnored) {
    RuntimeHolder runtime;
    runtime->SetHostVolume(1.7f);
    EXPECT_EQ(runtime->hostVolume, 1.0f);
    runtime->SetHostVolume(0.25f);
    runtime->SetHostVolume(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(runtime->hostVolume, 0.25f);
    runtime->SetMixerVolume(-2.0f);
    EXPECT_EQ(runtime->mixerVolume, 0.0f);
    runtime->SetMixerPan(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(runtime->mixerPan, 0.0f);
    runtime->SetMixerPan(-4.0f);
    EXPECT_EQ(runtime->mixerPan, -1.0f);
}

// Background results reach the runtime only on its own thread, and never
// after it is gone.
TEST(SwfRuntimeNetworkOwner, ResultsRunOnTheRuntimeThreadAndStopWithIt) {
    std::shared_ptr<Core::SwfRuntime::NetworkOwner> owner;
    int delivered = 0;
    {
        RuntimeHolder runtime;
        owner = runtime->networkOwner;
        std::thread worker([&owner, &delivered] {
            for (int i = 0; i < 100; ++i) EXPECT_TRUE(owner->Post([&delivered](Core::SwfRuntime&) { ++delivered; }));
        });
        worker.join();
        EXPECT_EQ(delivered, 0);
        EXPECT_EQ(runtime->RunNetworkResults(), 100u);
        EXPECT_EQ(delivered, 100);

        // Unload drops what the old movie's requests would still deliver.
        runtime->Load(SimpleMovie(), Core::SwfQuality::High, false, false);
        owner->Post([&delivered](Core::SwfRuntime&) { ++delivered; });
        runtime->Unload();
        EXPECT_EQ(runtime->RunNetworkResults(), 0u);
    }
    // The holder let the collector free the runtime.
    EXPECT_FALSE(owner->IsAlive());
    EXPECT_FALSE(owner->Post([&delivered](Core::SwfRuntime&) { ++delivered; }));
    EXPECT_EQ(delivered, 100);
}

}  // namespace
}  // namespace Veltrane::CoreTesting
