// Each thread that is no helper has deep-stack helpers of its own: threads
// running scripts at the same time never hand jobs to the same helper, and the
// helpers end with their thread.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "base/LargeStackRunner.h"

namespace Veltrane::Core {
namespace LargeStackChainTestsDetail {

// The kernel's id of the calling thread.
long ThreadId() { return syscall(SYS_gettid); }

bool ThreadExists(long id) {
    struct stat info {};
    return stat(("/proc/self/task/" + std::to_string(id)).c_str(), &info) == 0;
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
    long helpers[2] = {0, 0};
    std::thread([&] {
        LargeStackRunner::RunDeeper([&] {
            helpers[0] = ThreadId();
            LargeStackRunner::RunDeeper([&] { helpers[1] = ThreadId(); });
        });
    }).join();
    for (const long helper : helpers) {
        ASSERT_GT(helper, 0);
        bool exists = ThreadExists(helper);
        for (int i = 0; i < 200 && exists; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            exists = ThreadExists(helper);
        }
        EXPECT_FALSE(exists) << helper;
    }
}

}  // namespace LargeStackChainTestsDetail
}  // namespace Veltrane::Core
