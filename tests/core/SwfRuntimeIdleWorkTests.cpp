// The idle pass after a tick and the script-update brackets of the frame loop,
// seen through a recording script host.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/core/CoreTestSupport.h"
#include "tests/core/FakeSeams.h"

namespace Veltrane::CoreTesting {
namespace {

constexpr std::int64_t kMs = 1'000'000;

class RecordingHost : public FakeScriptHost {
public:
    void BeginScriptUpdate() override {
        events.push_back("begin");
        ++depth;
    }
    void EndScriptUpdate() override {
        events.push_back("end");
        --depth;
    }
    bool AdvanceTimelines(Core::SwfRuntime&) override {
        events.push_back(depth > 0 ? "advance(in)" : "advance(out)");
        return false;
    }
    void RunPostActions(Core::SwfRuntime&) override { events.push_back(depth > 0 ? "post(in)" : "post(out)"); }
    void RunFramePhases(Core::SwfRuntime&, double) override {
        events.push_back(depth > 0 ? "phases(in)" : "phases(out)");
    }
    void RunIdleWork(Core::SwfRuntime&, std::int64_t deadline, bool) override { idleDeadlines.push_back(deadline); }

    std::vector<std::string> events;
    std::vector<std::int64_t> idleDeadlines;
    int depth = 0;
};

Bytes TwoFrameMovie() {
    SwfWriter writer(8, SwfRect{0, 2000, 0, 2000}, 24.0);
    writer.ShowFrame();
    writer.ShowFrame();
    writer.End();
    return writer.Build();
}

class IdleWorkFixture : public ::testing::Test {
protected:
    void SetUp() override {
        holder->clockSource = [this] { return now; };
        holder->collectorStep = false;
        holder->Load(TwoFrameMovie(), Core::SwfQuality::High, false, false);
        auto recording = std::make_unique<RecordingHost>();
        host = recording.get();
        holder->scriptMachines = std::move(recording);
        holder->idleWork = [this](std::int64_t deadline, bool allowVmIdle, bool cacheFlag) {
            hookCalls.push_back({deadline, allowVmIdle, cacheFlag});
        };
    }

    struct HookCall {
        std::int64_t deadline;
        bool allowVmIdle;
        bool cacheFlag;
    };
    RuntimeHolder holder;
    RecordingHost* host = nullptr;
    std::vector<HookCall> hookCalls;
    std::int64_t now = 1'000 * kMs;
};

TEST_F(IdleWorkFixture, TheScriptStepIsCappedAtFourMillisecondsAndNeedsOne) {
    struct Case {
        const char* name;
        std::int64_t left;
        bool allowVmIdle;
        bool runs;
        std::int64_t expectedLeft;
    };
    const Case cases[] = {
        {"long deadline", 12 * kMs, true, true, 4 * kMs}, {"short deadline", 2 * kMs, true, true, 2 * kMs},
        {"exactly one", 1 * kMs, true, true, 1 * kMs},    {"under one", 800'000, true, false, 0},
        {"not allowed", 12 * kMs, false, false, 0},
    };
    for (const Case& test : cases) {
        host->idleDeadlines.clear();
        hookCalls.clear();
        holder->RunIdleWork(now + test.left, test.allowVmIdle, false);
        ASSERT_EQ(hookCalls.size(), 1u) << test.name;
        EXPECT_EQ(hookCalls[0].deadline, now + test.left) << test.name;
        EXPECT_EQ(hookCalls[0].allowVmIdle, test.allowVmIdle) << test.name;
        EXPECT_FALSE(hookCalls[0].cacheFlag) << test.name;
        if (test.runs) {
            EXPECT_EQ(host->idleDeadlines, (std::vector<std::int64_t>{now + test.expectedLeft})) << test.name;
        } else {
            EXPECT_TRUE(host->idleDeadlines.empty()) << test.name;
        }
    }
}

TEST_F(IdleWorkFixture, SuspendedAndWorkerRuntimesDoNoIdleWork) {
    holder->suspended = true;
    holder->RunIdleWork(now + 10 * kMs, true, true);
    holder->suspended = false;
    holder->workerMode = true;
    holder->RunIdleWork(now + 10 * kMs, true, true);
    holder->workerMode = false;
    EXPECT_TRUE(hookCalls.empty());
    EXPECT_TRUE(host->idleDeadlines.empty());
    holder->RunIdleWork(now + 10 * kMs, true, true);
    EXPECT_EQ(hookCalls.size(), 1u);
}

TEST_F(IdleWorkFixture, ATickWithoutFramesIdlesWithTheScriptStep) {
    holder->playing = false;
    holder->Update(0.0f);
    ASSERT_EQ(hookCalls.size(), 1u);
    EXPECT_TRUE(hookCalls[0].cacheFlag);
    EXPECT_TRUE(hookCalls[0].allowVmIdle);
    ASSERT_EQ(host->idleDeadlines.size(), 1u);
    EXPECT_LE(host->idleDeadlines[0], now + Core::SwfRuntime::kVmIdleCap);
}

TEST_F(IdleWorkFixture, EachMovieFrameAndThePostActionsRunInsideAScriptUpdate) {
    host->events.clear();
    now += 42 * kMs;
    ASSERT_EQ(holder->Update(1.0f / 24.0f), 1);
    EXPECT_EQ(host->depth, 0);
    const std::vector<std::string> expected = {"begin",       "post(in)", "end",        "begin",
                                               "advance(in)", "post(in)", "phases(in)", "end"};
    EXPECT_EQ(host->events, expected);
}

}  // namespace
}  // namespace Veltrane::CoreTesting
