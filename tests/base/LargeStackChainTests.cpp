// Each thread that is no helper has deep-stack helpers of its own: threads
// running scripts at the same time never hand jobs to the same helper, and the
// helpers end with their thread.
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/LargeStackRunner.h"

namespace Veltrane::Core {
namespace LargeStackChainTestsDetail {

// Threads of this process now.
int ThreadCount() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) {
            if (entry->d_name[0] != '.') ++count;
        }
        closedir(tasks);
    }
    return count;
}

TEST(LargeStackChainTest, ThreadsRunningAtTheSameTimeHaveHelpersOfTheirOwn) {
    // Each job waits until the other thread's job runs too: with one shared
    // helper per level they could never both run.
    std::mutex mutex;
    std::condition_variable signal;
    int running = 0;
    bool bothRan[2] = {false, false};
    std::thread::id helpers[2];
    auto work = [&](int index) {
        LargeStackRunner::RunDeeper([&] {
            helpers[index] = std::this_thread::get_id();
            std::unique_lock<std::mutex> lock(mutex);
            ++running;
            signal.notify_all();
            bothRan[index] = signal.wait_for(lock, std::chrono::seconds(10), [&] { return running == 2; });
        });
    };
    std::thread first(work, 0);
    std::thread second(work, 1);
    first.join();
    second.join();
    EXPECT_TRUE(bothRan[0]);
    EXPECT_TRUE(bothRan[1]);
    EXPECT_NE(helpers[0], helpers[1]);
}

TEST(LargeStackChainTest, HelpersEndWithTheirThread) {
    const int before = ThreadCount();
    ASSERT_GT(before, 0);
    int32_t deepest = 0;
    std::thread([&] {
        LargeStackRunner::RunDeeper(
            [&] { LargeStackRunner::RunDeeper([&] { deepest = LargeStackRunner::CurrentDepth(); }); });
    }).join();
    EXPECT_EQ(deepest, 2);
    int after = ThreadCount();
    for (int i = 0; i < 200 && after > before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        after = ThreadCount();
    }
    EXPECT_EQ(after, before);
}

}  // namespace LargeStackChainTestsDetail
}  // namespace Veltrane::Core
