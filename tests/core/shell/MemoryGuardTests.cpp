#include <gtest/gtest.h>

#include "core/shell/MemoryGuard.h"

namespace Veltrane::Core {
namespace {

struct FakeProcess {
    std::int64_t bytes = 100 << 20;
    std::uint64_t collections = 5;
    int forced = 0;
    void Install(MemoryGuard& guard) {
        guard.footprint = [this] { return bytes; };
        guard.collectionCount = [this] { return collections; };
        guard.collect = [this] {
            ++forced;
            ++collections;
            bytes -= 32 << 20;
        };
    }
};

TEST(MemoryGuard, CollectsAfter64MiBOfGrowthInTheBackground) {
    MemoryGuard guard;
    FakeProcess process;
    process.Install(guard);
    EXPECT_FALSE(guard.Check(false, 0.0f));  // baseline
    process.bytes += 63 << 20;
    EXPECT_FALSE(guard.Check(false, 2.0f));
    process.bytes += 1 << 20;
    EXPECT_FALSE(guard.Check(false, 3.0f));  // not yet time for a check
    EXPECT_TRUE(guard.Check(false, 4.0f));
    EXPECT_EQ(process.forced, 1);
    EXPECT_EQ(guard.memoryBaseline, process.bytes);
}

TEST(MemoryGuard, FocusOrACollectionRestartsTheMeasurement) {
    MemoryGuard guard;
    FakeProcess process;
    process.Install(guard);
    guard.Check(false, 0.0f);
    process.bytes += 80 << 20;
    EXPECT_FALSE(guard.Check(true, 2.0f));
    EXPECT_EQ(guard.memoryBaseline, -1);
    EXPECT_FALSE(guard.Check(false, 2.5f));  // new baseline at the larger size
    process.bytes += 70 << 20;
    ++process.collections;  // one ran on its own
    EXPECT_FALSE(guard.Check(false, 4.5f));
    EXPECT_EQ(process.forced, 0);
}

TEST(MemoryGuard, ReadsThisProcessFootprint) { EXPECT_GT(MemoryGuard::ProcessFootprint(), 0); }

}  // namespace
}  // namespace Veltrane::Core
