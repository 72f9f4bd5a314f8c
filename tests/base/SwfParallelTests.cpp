#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/ParallelHelpers.h"
#include "base/SwfParallel.h"

using Veltrane::Core::SwfParallel;

TEST(SwfParallelTest, HelperThreadCountRule) {
    EXPECT_EQ(SwfParallel::HelperThreadCountFor(2), 1);
    EXPECT_EQ(SwfParallel::HelperThreadCountFor(4), 3);
    EXPECT_EQ(SwfParallel::HelperThreadCountFor(9), 8);
    EXPECT_EQ(SwfParallel::HelperThreadCountFor(16), 8);
}

TEST(SwfParallelTest, EmptyAndSerialLoops) {
    int calls = 0;
    SwfParallel::For(0, 8, [&](int) { ++calls; });
    EXPECT_EQ(calls, 0);
    SwfParallel::For(5, 8, std::function<void(int)>());
    std::vector<int> order;
    const auto caller = std::this_thread::get_id();
    SwfParallel::For(10, 1, [&](int i) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        order.push_back(i);
    });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(SwfParallelTest, ExceptionAfterAllIndices) {
    std::atomic<int> ran{0};
    EXPECT_THROW(SwfParallel::For(20, SwfParallel::HelperThreadCount(),
                                  [&](int i) {
                                      ran.fetch_add(1);
                                      if (i == 5 || i == 9) throw std::runtime_error("boom");
                                  }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 20);
}

// Run with VELTRANE_ALL_CORES=1 in a process of its own.
TEST(SwfParallelProcess, HelpersBoundConcurrencyAndRunEachIndexOnce) {
    if (Veltrane::Core::ParallelHelpersDisabled()) GTEST_SKIP() << "needs VELTRANE_ALL_CORES=1";
    std::vector<std::atomic<int>> hits(100);
    std::atomic<int> running{0};
    std::atomic<int> peak{0};
    SwfParallel::For(100, 4, [&](int i) {
        const int now = running.fetch_add(1) + 1;
        int seen = peak.load();
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {}
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        hits[i].fetch_add(1);
        running.fetch_sub(1);
    });
    for (auto& h : hits) EXPECT_EQ(h.load(), 1);
    EXPECT_LE(peak.load(), 4);
    EXPECT_LE(SwfParallel::PoolThreadCount(), 7);
    std::atomic<int> total{0};
    SwfParallel::For(100, 20, [&](int) { total.fetch_add(1); });
    EXPECT_EQ(total.load(), 100);
    EXPECT_LE(SwfParallel::PoolThreadCount(), 7);
}
