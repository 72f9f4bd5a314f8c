// The hand-over around deep-stack jobs (how a host moves its current OpenGL
// context to a helper and back) and ending a thread's helpers on demand.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/Exception.h"
#include "base/LargeStackRunner.h"
#include "tests/base/LargeStackTestSupport.h"

namespace Veltrane::Core {
namespace LargeStackHandOverTestsDetail {

using namespace LargeStackTesting;

// Each test runs on a thread of its own, so it starts with no helpers and no
// hand-over, and leaves none behind for the other tests.
void OnFreshThread(const std::function<void()>& body) { std::thread(body).join(); }

// Notes each step with the depth it ran at; "job" marks the job itself.
class RecordingHandOver final : public StackHandOver {
public:
    explicit RecordingHandOver(bool moves) : moves_(moves) {}
    bool LeaveCaller() noexcept override {
        Note("leave-caller");
        return moves_;
    }
    void EnterHelper() noexcept override { Note("enter-helper"); }
    void LeaveHelper() noexcept override { Note("leave-helper"); }
    void EnterCaller() noexcept override { Note("enter-caller"); }
    void Note(const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex_);
        steps_.push_back(what + "@" + std::to_string(LargeStackRunner::CurrentDepth()));
    }
    std::vector<std::string> Steps() {
        std::lock_guard<std::mutex> lock(mutex_);
        return steps_;
    }

private:
    const bool moves_;
    std::mutex mutex_;
    std::vector<std::string> steps_;
};

TEST(LargeStackHandOverTest, StepsRunOnBothSidesOfEveryJobAndHop) {
    const std::vector<std::string> plain = {"leave-caller@0", "enter-helper@1", "job@1", "leave-helper@1",
                                            "enter-caller@0"};
    const std::vector<std::string> nested = {"leave-caller@0", "enter-helper@1", "leave-caller@1",
                                             "enter-helper@2", "job@2",          "leave-helper@2",
                                             "enter-caller@1", "leave-helper@1", "enter-caller@0"};
    const struct {
        const char* name;
        bool moves;
        bool nestedHop;
        bool throws;
        std::vector<std::string> steps;
    } cases[] = {
        {"one hop", true, false, false, plain},
        {"one hop, the job throws", true, false, true, plain},
        {"two hops", true, true, false, nested},
        {"two hops, the inner job throws through both", true, true, true, nested},
        {"nothing to move", false, false, false, {"leave-caller@0", "job@1"}},
        {"nothing to move, two hops, the job throws", false, true, true, {"leave-caller@0", "leave-caller@1", "job@2"}},
    };
    for (const auto& c : cases) {
        OnFreshThread([&] {
            auto handOver = std::make_shared<RecordingHandOver>(c.moves);
            LargeStackRunner::SetHandOver(handOver);
            auto job = [&] {
                handOver->Note("job");
                if (c.throws) throw InvalidOperationException("script failed");
            };
            bool caught = false;
            try {
                if (c.nestedHop) {
                    LargeStackRunner::RunDeeper([&] { LargeStackRunner::RunDeeper(job); });
                } else {
                    LargeStackRunner::RunDeeper(job);
                }
            } catch (const InvalidOperationException&) {
                caught = true;
            }
            EXPECT_EQ(caught, c.throws) << c.name;
            EXPECT_EQ(handOver->Steps(), c.steps) << c.name;
        });
    }
}

TEST(LargeStackHandOverTest, RemovedHandOverIsNoLongerCalled) {
    OnFreshThread([] {
        auto handOver = std::make_shared<RecordingHandOver>(true);
        LargeStackRunner::SetHandOver(handOver);
        LargeStackRunner::SetHandOver(nullptr);
        int ran = 0;
        LargeStackRunner::RunDeeper([&] { ++ran; });
        EXPECT_EQ(ran, 1);
        EXPECT_TRUE(handOver->Steps().empty());
    });
}

TEST(LargeStackHandOverTest, JobMayReplaceTheHandOverItRunsUnder) {
    // The steps of the running job still reach the hand-over it started with.
    OnFreshThread([] {
        std::weak_ptr<RecordingHandOver> watched;
        std::vector<std::string> steps;
        {
            auto handOver = std::make_shared<RecordingHandOver>(true);
            watched = handOver;
            LargeStackRunner::SetHandOver(std::move(handOver));
        }
        LargeStackRunner::RunDeeper([&] {
            LargeStackRunner::SetHandOver(nullptr);
            steps = watched.lock()->Steps();
        });
        EXPECT_EQ(steps, (std::vector<std::string>{"leave-caller@0", "enter-helper@1"}));
        EXPECT_TRUE(watched.expired());
    });
}

// Runs on helpers 1 to levels, noting each helper's thread.
void TouchHelpers(int levels, std::vector<long>& threads) {
    std::function<void()> descend = [&] {
        exitNote.touched = true;
        threads.push_back(ThreadId());
        if (LargeStackRunner::CurrentDepth() < levels) LargeStackRunner::RunDeeper(descend);
    };
    LargeStackRunner::RunDeeper(descend);
}

TEST(LargeStackHandOverTest, EndHelpersJoinsEveryHelperAndLaterJobsStartNewOnes) {
    OnFreshThread([] {
        auto handOver = std::make_shared<RecordingHandOver>(true);
        LargeStackRunner::SetHandOver(handOver);
        std::vector<long> threads;
        TouchHelpers(3, threads);
        ASSERT_EQ(threads.size(), 3u);
        // From a helper it does nothing: the helpers below it keep serving.
        int ranDeeper = 0;
        LargeStackRunner::RunDeeper([&] {
            LargeStackRunner::EndHelpers();
            LargeStackRunner::RunDeeper([&] { ++ranDeeper; });
        });
        EXPECT_EQ(ranDeeper, 1);
        for (const long thread : threads) EXPECT_TRUE(ThreadExists(thread)) << thread;

        const int before = endedHelpers.load();
        LargeStackRunner::EndHelpers();
        // Joined: the destructors ran and the threads are gone on return.
        EXPECT_EQ(endedHelpers.load() - before, 3);
        for (const long thread : threads) EXPECT_FALSE(ThreadExists(thread)) << thread;
        LargeStackRunner::EndHelpers();  // nothing left to end

        // New helpers serve later jobs, under the same hand-over.
        const size_t stepsBefore = handOver->Steps().size();
        std::vector<long> again;
        TouchHelpers(2, again);
        ASSERT_EQ(again.size(), 2u);
        EXPECT_NE(again[0], ThreadId());
        EXPECT_EQ(handOver->Steps().size() - stepsBefore, 8u);
        LargeStackRunner::EndHelpers();
        EXPECT_EQ(endedHelpers.load() - before, 5);
    });
}

TEST(LargeStackHandOverTest, ThreadThatNeverHadHelpersEndsNone) {
    OnFreshThread([] {
        LargeStackRunner::EndHelpers();
        int ran = 0;
        LargeStackRunner::RunDeeper([&] { ++ran; });
        EXPECT_EQ(ran, 1);
    });
}

TEST(LargeStackHandOverTest, HelpersAreJoinedWhenTheirThreadEnds) {
    const int before = endedHelpers.load();
    std::vector<long> threads;
    OnFreshThread([&] { TouchHelpers(2, threads); });
    // No waiting: the owner's end joined them.
    EXPECT_EQ(endedHelpers.load() - before, 2);
    ASSERT_EQ(threads.size(), 2u);
    for (const long thread : threads) EXPECT_FALSE(ThreadExists(thread)) << thread;
}

int64_t VirtualSizeBytes() {
    std::ifstream statm("/proc/self/statm");
    int64_t pages = 0;
    statm >> pages;
    return pages * sysconf(_SC_PAGESIZE);
}

// Runs in a process of its own: the address-space limit holds for every
// thread, and the C library reuses the stacks of ended threads, which would
// let the helper start anyway.
TEST(LargeStackHandOverProcess, HelperThatCannotStartMovesNothing) {
    if (std::getenv("VELTRANE_TEST_HELPER_START_LIMIT") == nullptr) GTEST_SKIP() << "runs in its own process";
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
#endif
    OnFreshThread([] {
        auto handOver = std::make_shared<RecordingHandOver>(true);
        LargeStackRunner::SetHandOver(handOver);
        std::string message;
        rlimit original{};
        ASSERT_EQ(getrlimit(RLIMIT_AS, &original), 0);
        rlimit limited = original;
        // Far less than a helper's stack.
        limited.rlim_cur = static_cast<rlim_t>(VirtualSizeBytes() + (1 << 20));
        ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
        try {
            LargeStackRunner::RunDeeper([] {});
        } catch (const OutOfMemoryException& error) {
            message = error.what();
        }
        EXPECT_EQ(setrlimit(RLIMIT_AS, &original), 0);
        EXPECT_EQ(message, "The deep script stack thread could not be started.");
        EXPECT_TRUE(handOver->Steps().empty());
        // Once memory is back the helper starts.
        int ran = 0;
        LargeStackRunner::RunDeeper([&] { ++ran; });
        EXPECT_EQ(ran, 1);
        EXPECT_EQ(handOver->Steps().size(), 4u);
    });
}

}  // namespace LargeStackHandOverTestsDetail
}  // namespace Veltrane::Core
