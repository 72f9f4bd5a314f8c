#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "base/GcHeap.h"
#include "display/MovieClip.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/support/FrameLoopMovies.h"

namespace Veltrane::CoreTesting {
namespace {

std::int64_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0;
    std::int64_t resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
}

// 10,000 ticks of one frame each over a movie that places and removes 1,000
// objects a frame: the collector's step keeps up and memory stays flat.
TEST(FrameLoopSoak, PlacingAndRemovingKeepsMemoryFlat) {
    RuntimeHolder holder;
    Core::SwfRuntime* runtime = holder.runtime;
    std::int64_t now = 1'000'000'000;
    runtime->clockSource = [&now] { return now; };
    runtime->Load(Testing::ChurnMovie(1000, 10), Core::SwfQuality::High, false, false);

    constexpr int kTicks = 10000;
    constexpr int kWarmUp = 500;
    std::int64_t residentStart = ResidentBytes();
    std::int64_t residentAfterWarmUp = 0;
    std::uint64_t liveAfterWarmUp = 0;
    std::uint64_t mostLive = 0;
    int frames = 0;
    for (int tick = 0; tick < kTicks; ++tick) {
        now += 41'666'667;
        frames += runtime->Update(1.0f / 24.0f);
        mostLive = std::max(mostLive, GcHeap::Instance().LiveObjectCount());
        if (tick % 1000 == 0 && std::getenv("VELTRANE_SOAK_TRACE") != nullptr)
            std::printf("[soak] tick %d resident %.1f MiB live %llu collections %llu\n", tick,
                        ResidentBytes() / 1048576.0,
                        static_cast<unsigned long long>(GcHeap::Instance().LiveObjectCount()),
                        static_cast<unsigned long long>(GcHeap::Instance().CollectionCount()));
        if (tick == kWarmUp) {
            GcHeap::Instance().CollectNow(false);
            residentAfterWarmUp = ResidentBytes();
            liveAfterWarmUp = GcHeap::Instance().LiveObjectCount();
        }
    }
    const std::int64_t residentPeak = ResidentBytes();
    GcHeap::Instance().CollectNow(false);
    const std::int64_t residentEnd = ResidentBytes();
    std::printf(
        "[soak] %d ticks, %d frames; resident %.1f MiB at start, %.1f MiB after %d ticks, %.1f MiB at end "
        "(%.1f MiB before the last full collection); live objects %llu after warm-up, at most %llu\n",
        kTicks, frames, residentStart / 1048576.0, residentAfterWarmUp / 1048576.0, kWarmUp, residentEnd / 1048576.0,
        residentPeak / 1048576.0, static_cast<unsigned long long>(liveAfterWarmUp),
        static_cast<unsigned long long>(mostLive));
    EXPECT_EQ(frames, kTicks);
    EXPECT_EQ(runtime->rootClip->children.size(), 1000u);
    // Flat: after a full collection the end is where the warm-up was; between
    // paced collections the dead of a few hundred frames wait.
    EXPECT_LT(residentEnd - residentAfterWarmUp, 16 * 1048576);
    EXPECT_EQ(GcHeap::Instance().LiveObjectCount(), liveAfterWarmUp);
    EXPECT_LT(mostLive, 400000u);
}

}  // namespace
}  // namespace Veltrane::CoreTesting
