#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/Exception.h"
#include "base/LargeStackRunner.h"
#include "base/ParallelHelpers.h"
#include "base/StackGuard.h"

namespace Veltrane::Core {
namespace LargeStackRunnerTestsDetail {

TEST(StackGuardTest, FreshThreadKnowsNoLimitUntilItIsComputed) {
    std::thread([] {
        EXPECT_FALSE(StackGuard::RemainingBelow(int64_t{1} << 40));
        const int64_t remaining = StackGuard::RemainingBytes();
        ASSERT_GT(remaining, 0);
        EXPECT_TRUE(StackGuard::RemainingBelow(int64_t{1} << 40));
        EXPECT_FALSE(StackGuard::RemainingBelow(1024));
        EXPECT_TRUE(StackGuard::HasHeadroom());
    }).join();
    std::thread([] {
        EXPECT_FALSE(StackGuard::RemainingBelow(int64_t{1} << 40));
        EXPECT_TRUE(StackGuard::HasHeadroom());  // computes the limit too
        EXPECT_TRUE(StackGuard::RemainingBelow(int64_t{1} << 40));
    }).join();
}

// Recurses until less than the given amount of stack remains.
__attribute__((noinline)) int RecurseUntilBelow(int64_t bytes, int depth) {
    volatile char pad[1024];
    std::memset(const_cast<char*>(pad), depth & 0xFF, sizeof pad);
    if (StackGuard::RemainingBelow(bytes)) return depth;
    const int reached = RecurseUntilBelow(bytes, depth + 1);
    pad[5] = pad[3];  // keeps the frame alive across the call
    return reached;
}

__attribute__((noinline)) int64_t RemainingBehindPad() {
    volatile char pad[4096];
    pad[0] = 1;
    const int64_t remaining = StackGuard::RemainingBytes();
    pad[1] = pad[0];  // keeps the frame alive across the call
    return remaining;
}

TEST(StackGuardTest, RemainingBytesShrinkAsTheStackGrows) {
    ASSERT_GT(StackGuard::RemainingBytes(), 0);
    const int64_t outer = StackGuard::RemainingBytes();
    const int64_t inner = RemainingBehindPad();
    EXPECT_LT(inner, outer - 4000);
    // Deep recursion stops on the guard, well before the end of the stack.
    std::thread([] {
        const int64_t start = StackGuard::RemainingBytes();
        ASSERT_GT(start, 400000);
        const int depth = RecurseUntilBelow(start - 300000, 0);
        EXPECT_GT(depth, 100);
        EXPECT_LT(depth, 400);
    }).join();
}

TEST(LargeStackRunnerTest, JobsRunOnHelpersWithEightMegabyteStacks) {
    EXPECT_EQ(LargeStackRunner::CurrentDepth(), 0);
    EXPECT_TRUE(LargeStackRunner::CanRunDeeper());
    std::thread::id helperThread;
    int64_t helperRemaining = 0;
    int32_t helperDepth = 0;
    LargeStackRunner::RunDeeper([&] {
        helperThread = std::this_thread::get_id();
        helperRemaining = StackGuard::RemainingBytes();
        helperDepth = LargeStackRunner::CurrentDepth();
    });
    EXPECT_NE(helperThread, std::this_thread::get_id());
    EXPECT_EQ(helperDepth, 1);
    EXPECT_GT(helperRemaining, 7 * 1024 * 1024);
    EXPECT_LE(helperRemaining, 8 * 1024 * 1024);
    // The same helper serves the next request.
    std::thread::id again;
    LargeStackRunner::RunDeeper([&] { again = std::this_thread::get_id(); });
    EXPECT_EQ(again, helperThread);
}

TEST(LargeStackRunnerTest, FourthHelperCannotGoDeeper) {
    std::vector<int32_t> depths;
    bool canRunDeeperAtFour = true;
    std::string message;
    std::function<void()> descend = [&] {
        depths.push_back(LargeStackRunner::CurrentDepth());
        if (LargeStackRunner::CurrentDepth() == 4) {
            canRunDeeperAtFour = LargeStackRunner::CanRunDeeper();
            try {
                LargeStackRunner::RunDeeper([] {});
            } catch (const IndexOutOfRangeException& error) {
                message = error.what();
            }
            return;
        }
        LargeStackRunner::RunDeeper(descend);
    };
    descend();
    EXPECT_EQ(depths, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(canRunDeeperAtFour);
    EXPECT_EQ(message, "No deeper script stack helper exists.");
}

TEST(LargeStackRunnerTest, ExceptionsCrossBackToTheCallerIntact) {
    try {
        LargeStackRunner::RunDeeper([] { throw InvalidOperationException("script failed"); });
        FAIL() << "no exception";
    } catch (const SystemException& error) {
        EXPECT_STREQ(error.TypeName(), "InvalidOperationException");
        EXPECT_STREQ(error.what(), "script failed");
    }
    // Through two helpers, a standard exception.
    try {
        LargeStackRunner::RunDeeper([] { LargeStackRunner::RunDeeper([] { throw std::out_of_range("deep"); }); });
        FAIL() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "deep");
    }
    // The helpers serve the next requests normally.
    int ran = 0;
    LargeStackRunner::RunDeeper([&] { LargeStackRunner::RunDeeper([&] { ++ran; }); });
    EXPECT_EQ(ran, 1);
}

TEST(LargeStackRunnerTest, JobsSeeTheCallersScriptWorker) {
    int worker = 0;
    CurrentScriptWorker() = &worker;
    void* seen = nullptr;
    void* seenDeeper = nullptr;
    LargeStackRunner::RunDeeper([&] {
        seen = CurrentScriptWorker();
        LargeStackRunner::RunDeeper([&] { seenDeeper = CurrentScriptWorker(); });
    });
    CurrentScriptWorker() = nullptr;
    EXPECT_EQ(seen, &worker);
    EXPECT_EQ(seenDeeper, &worker);
    void* afterJob = &worker;
    LargeStackRunner::RunDeeper([&] { afterJob = CurrentScriptWorker(); });
    EXPECT_EQ(afterJob, nullptr);
}

TEST(LargeStackRunnerTest, ScrubbingRunsOnEveryHelperButNotFromAHelper) {
    LargeStackRunner::RunDeeper([] {});  // at least helper 1 exists
    LargeStackRunner::ScrubIdleHelpers();
    int ranOnHelper = 0;
    LargeStackRunner::RunDeeper([&] {
        LargeStackRunner::ScrubIdleHelpers();  // does nothing here
        ++ranOnHelper;
    });
    EXPECT_EQ(ranOnHelper, 1);
}

TEST(ParallelHelpersTest, OnlyExactlyOneEnablesHelpers) {
    const struct {
        const char* value;
        bool disabled;
    } cases[] = {{nullptr, true}, {"", true},   {"0", true},  {"1", false},  {" 1", true},
                 {"1 ", true},    {"11", true}, {"10", true}, {"true", true}};
    for (const auto& c : cases) {
        EXPECT_EQ(ParallelHelpersDisabledFor(c.value), c.disabled) << (c.value ? c.value : "(unset)");
    }
    const char* environment = std::getenv("VELTRANE_ALL_CORES");
    EXPECT_EQ(ParallelHelpersDisabled(), ParallelHelpersDisabledFor(environment));
}

}  // namespace LargeStackRunnerTestsDetail
}  // namespace Veltrane::Core
