#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "core/ISwfInputManager.h"
#include "core/SwfFrameScheduler.h"
#include "display/MovieClip.h"
#include "display/MovieClipHost.h"
#include "display/Stage.h"
#include "display/TextFieldObject.h"
#include "parsing/SwfParser.h"
#include "tests/core/CoreTestSupport.h"

namespace Veltrane::CoreTesting {
namespace {

using Core::SwfRuntime;
using Testing::SwfMatrix;
using Testing::SwfPlaceObject;

constexpr int kFrames = 60;
constexpr std::int64_t kMs = 1'000'000;

// Depth 1 holds shape 1 and moves 20 twips right every frame; frame k places
// shape 1 at depth 100 + k and frame k + 3 removes it again.
Bytes SixtyFrameMovie(double rate = 24.0) {
    SwfWriter writer(8, SwfRect{0, 11000, 0, 8000}, rate);
    writer.DefineShape(1, SwfRect{0, 200, 0, 200}, SwfRgba{255, 0, 0, 255});
    for (int k = 0; k < kFrames; ++k) {
        SwfPlaceObject mover;
        mover.depth = 1;
        mover.move = k > 0;
        if (k == 0) mover.characterId = 1;
        SwfMatrix m;
        m.translateX = k * 20;
        mover.matrix = m;
        writer.PlaceObject2(mover);
        if (k >= 3) writer.RemoveObject2(static_cast<std::uint16_t>(100 + k - 3));
        SwfPlaceObject added;
        added.depth = static_cast<std::uint16_t>(100 + k);
        added.characterId = 1;
        writer.PlaceObject2(added);
        writer.ShowFrame();
    }
    writer.End();
    return writer.Build();
}

// What the display list must hold at frame k: depth to x translation.
std::map<std::int32_t, float> ExpectedChildren(int k) {
    std::map<std::int32_t, float> expected;
    expected[1] = static_cast<float>(k * 20);
    for (int j = std::max(0, k - 2); j <= k; ++j) expected[100 + j] = 0.0f;
    return expected;
}

std::map<std::int32_t, float> ActualChildren(Display::MovieClip* root) {
    std::map<std::int32_t, float> actual;
    for (Display::DisplayObject* child : root->children) actual[child->depth] = child->matrix.tx;
    return actual;
}

// A runtime over the sixty-frame movie with a clock the test moves.
class FrameLoopFixture : public ::testing::Test {
protected:
    void SetUp() override {
        runtime()->clockSource = [this] { return now; };
        runtime()->collectorStep = false;
        runtime()->Load(SixtyFrameMovie(), Core::SwfQuality::High, false, false);
    }
    SwfRuntime* runtime() { return holder.runtime; }

    // A tick dt seconds after the last one.
    std::int32_t Tick(double dt) {
        now += static_cast<std::int64_t>(dt * 1e9);
        return runtime()->Update(static_cast<float>(dt));
    }

    RuntimeHolder holder;
    std::int64_t now = 1'000 * kMs;
};

// The frames a tick owes: the scheduler's own answer under the frame loop's
// limits (normal limit, or the catch-up count from the smoothed interval).
class SchedulerModel {
public:
    explicit SchedulerModel(float rate) { scheduler.frameRate = rate; }
    int Tick(float dt) {
        const double period = 1.0 / scheduler.frameRate;
        const double clamped = std::clamp(static_cast<double>(dt), 0.001, 0.1);
        smoothed = smoothed > 0.0 ? 0.9 * smoothed + 0.1 * clamped : clamped;
        const int normal = scheduler.frameLimit;
        if (smoothed / period >= 1.5) {
            const int n = static_cast<int>(std::min(std::ceil(smoothed / period), 32.0));
            if (n > normal) scheduler.frameLimit = n;
        }
        scheduler.BeginAdvance(dt);
        int frames = 0;
        while (scheduler.ConsumeTick()) ++frames;
        scheduler.EndAdvance();
        scheduler.frameLimit = normal;
        return frames;
    }
    Core::SwfFrameScheduler scheduler;
    double smoothed = 0.0;
};

TEST_F(FrameLoopFixture, EveryFrameMatchesTheTimeline) {
    Display::MovieClip* root = runtime()->rootClip;
    ASSERT_NE(root, nullptr);
    int framesSeen = 0;
    // 24 fps at 60 Hz for 200 ticks: more than two loops of the movie.
    for (int tick = 0; tick < 300; ++tick) {
        const int ran = Tick(1.0 / 60.0);
        ASSERT_LE(ran, 1);
        framesSeen += ran;
        if (ran == 0) continue;
        const int k = (framesSeen - 1) % kFrames;
        ASSERT_EQ(root->currentFrame, k) << "tick " << tick;
        ASSERT_EQ(ActualChildren(root), ExpectedChildren(k)) << "frame " << k << " after " << framesSeen;
    }
    EXPECT_EQ(framesSeen, 120);
}

struct TickCase {
    const char* name;
    std::vector<double> ticks;
};

TEST_F(FrameLoopFixture, FramesRunAreWhatTheSchedulerOwes) {
    const std::vector<TickCase> cases = {
        {"steady 60 Hz", std::vector<double>(120, 1.0 / 60.0)},
        {"steady 24 Hz", std::vector<double>(48, 1.0 / 24.0)},
        {"steady 144 Hz", std::vector<double>(288, 1.0 / 144.0)},
        {"late every third", {0.016, 0.016, 0.05, 0.016, 0.016, 0.05, 0.016, 0.016, 0.05, 0.016, 0.016, 0.05}},
        {"very late", {0.016, 0.016, 2.0, 0.016, 5.0, 0.016, 0.016, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0.016}},
        {"zero and negative", {0.016, 0.0, -0.5, 0.0, 0.05, -1.0, 0.016, 0.016}},
        {"jitter", {0.010, 0.030, 0.012, 0.025, 0.017, 0.001, 0.060, 0.016, 0.033, 0.008}},
    };
    for (const TickCase& c : cases) {
        RuntimeHolder fresh;
        fresh.runtime->clockSource = [this] { return now; };
        fresh.runtime->collectorStep = false;
        fresh.runtime->Load(SixtyFrameMovie(), Core::SwfQuality::High, false, false);
        SchedulerModel model(24.0f);
        int total = 0;
        for (std::size_t i = 0; i < c.ticks.size(); ++i) {
            now += static_cast<std::int64_t>(std::max(c.ticks[i], 0.0) * 1e9);
            const int ran = fresh.runtime->Update(static_cast<float>(c.ticks[i]));
            ASSERT_EQ(ran, model.Tick(static_cast<float>(c.ticks[i]))) << c.name << " tick " << i;
            ASSERT_LE(ran, 32) << c.name;
            total += ran;
        }
        if (total > 0) {
            EXPECT_EQ(fresh.runtime->rootClip->currentFrame, (total - 1) % kFrames) << c.name;
        }
    }
}

TEST_F(FrameLoopFixture, SteadyTicksGiveTheFrameRate) {
    int total = 0;
    for (int i = 0; i < 600; ++i) total += Tick(1.0 / 60.0);
    EXPECT_EQ(total, 240);  // 10 s at 24 fps
}

TEST_F(FrameLoopFixture, PausedTicksRunNoFrameButDrainQueues) {
    Tick(1.0 / 24.0);
    const std::int32_t frame = runtime()->rootClip->currentFrame;
    runtime()->playing = false;
    int drained = 0;
    runtime()->networkOwner->Post([&](SwfRuntime&) { ++drained; });
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Tick(0.1), 0);
    EXPECT_EQ(drained, 1);
    EXPECT_EQ(runtime()->rootClip->currentFrame, frame);
    // Time spent paused is not owed afterwards.
    runtime()->playing = true;
    EXPECT_EQ(Tick(1.0 / 24.0), 1);
}

TEST_F(FrameLoopFixture, ClockGoingBackwardsRunsNothingExtra) {
    int total = 0;
    for (int i = 0; i < 24; ++i) total += Tick(1.0 / 24.0);
    now -= 10'000 * kMs;  // the steady clock jumps back
    EXPECT_EQ(runtime()->Update(-10.0f), 0);
    EXPECT_EQ(runtime()->Update(0.0f), 0);
    total += Tick(1.0 / 24.0);
    EXPECT_EQ(total, 25);
}

TEST_F(FrameLoopFixture, SuspendedTicksDoNothingAtAll) {
    runtime()->suspended = true;
    int drained = 0;
    runtime()->networkOwner->Post([&](SwfRuntime&) { ++drained; });
    EXPECT_EQ(Tick(1.0), 0);
    EXPECT_EQ(drained, 0);
    runtime()->suspended = false;
    Tick(0.0);
    EXPECT_EQ(drained, 1);
}

TEST_F(FrameLoopFixture, ShellPumpRunsAtMostSixteenRounds) {
    int calls = 0;
    runtime()->shellPump = [&] {
        ++calls;
        return true;
    };
    Tick(0.0);
    EXPECT_EQ(calls, SwfRuntime::kMaxPumpRounds);
    calls = 0;
    runtime()->shellPump = [&] { return ++calls < 3; };
    Tick(0.0);
    EXPECT_EQ(calls, 3);
}

TEST_F(FrameLoopFixture, FixedStepRunsOneFrameAndAdvancesTheClockOnePeriod) {
    runtime()->fixedStepMode = true;
    runtime()->clockAccumulates = true;
    const std::int64_t before = runtime()->clockAccumulated;
    EXPECT_EQ(Tick(1.0), 1);
    EXPECT_EQ(runtime()->clockAccumulated - before, static_cast<std::int64_t>(1e9 / 24.0));
}

TEST_F(FrameLoopFixture, RecordedFramesRunWhateverTheTimeSaysButBounded) {
    runtime()->recordedFrames = [] { return 40; };
    EXPECT_EQ(Tick(0.0), 40);
    runtime()->recordedFrames = [] { return 0; };
    EXPECT_EQ(Tick(1.0), 0);
    // A damaged record cannot hang the player.
    runtime()->recordedFrames = [] { return 2'000'000'000; };
    EXPECT_EQ(Tick(0.0), SwfRuntime::kMaxRecordedFramesPerTick);
}

TEST_F(FrameLoopFixture, FrameRateIsClampedAtTheStage) {
    runtime()->stage->frameRate = 5000.0f;
    EXPECT_EQ(Tick(0.004), 4);
    EXPECT_FLOAT_EQ(runtime()->scheduler.frameRate, 1000.0f);
    runtime()->stage->frameRate = 0.0f;
    int total = 0;
    for (int i = 0; i < 100; ++i) total += Tick(0.1);
    EXPECT_EQ(total, 0);
    EXPECT_FLOAT_EQ(runtime()->scheduler.frameRate, 0.01f);
}

TEST_F(FrameLoopFixture, CatchUpRaisesTheLimitOnlyPastOnePointFive) {
    // At 60 fps: a late tick of 5.4 periods after steady ticks of 3.4 periods
    // keeps the normal limit of 4; after steady ticks of 4.2 periods the limit
    // is 5 for the tick.
    const double period = 1.0 / 60.0;
    for (double steady : {3.4, 4.2}) {
        RuntimeHolder fresh;
        fresh.runtime->clockSource = [this] { return now; };
        fresh.runtime->collectorStep = false;
        fresh.runtime->Load(SixtyFrameMovie(60.0), Core::SwfQuality::High, false, false);
        for (int i = 0; i < 60; ++i) fresh.runtime->Update(static_cast<float>(steady * period));
        EXPECT_EQ(fresh.runtime->Update(static_cast<float>(5.4 * period)), steady < 4.0 ? 4 : 5) << steady;
        EXPECT_EQ(fresh.runtime->scheduler.frameLimit, 4);
    }
}

TEST_F(FrameLoopFixture, SchedulerTransactionIsClosedWhenAFrameThrows) {
    // A shell pump cannot make a frame throw; a missing stage can.
    Tick(1.0 / 24.0);
    Display::Stage* stage = runtime()->stage;
    runtime()->stage = nullptr;
    EXPECT_THROW(Tick(1.0 / 24.0), std::exception);
    runtime()->stage = stage;
    EXPECT_FALSE(runtime()->scheduler.open);
    EXPECT_FALSE(SwfRuntime::InFrame());
    EXPECT_EQ(Tick(1.0 / 24.0), 1);
}

TEST_F(FrameLoopFixture, UnloadedRuntimeTicksQuietly) {
    runtime()->Unload();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Tick(0.1), 0);
}

class CountingInput : public Core::ISwfInputManager {
public:
    Types::Vector2 PointerPosition() const override { return {}; }
    void NoteUpdateFrames(std::int32_t frames) override { notes.push_back(frames); }
    std::vector<std::int32_t> notes;
};

TEST_F(FrameLoopFixture, InputManagerHearsTheFramesOfEveryUpdate) {
    auto input = std::make_shared<CountingInput>();
    runtime()->inputManager = input;
    Tick(1.0 / 24.0);
    Tick(0.0);
    EXPECT_EQ(input->notes, (std::vector<std::int32_t>{1, 0}));
}

TEST_F(FrameLoopFixture, PendingRemovalWaitsForUnloadHandlers) {
    Tick(1.0 / 24.0);
    Display::MovieClip* root = runtime()->rootClip;
    Display::MovieClip* clip = runtime()->CreateEmptyMovieClip(root, u"held", 500);
    ASSERT_NE(clip, nullptr);
    clip->pendingUnloadCount = 1;
    runtime()->DeferRemoval(clip);
    Tick(1.0 / 24.0);
    EXPECT_EQ(clip->parent, root);
    clip->pendingUnloadCount = 0;
    Tick(1.0 / 24.0);
    EXPECT_EQ(clip->parent, nullptr);
    EXPECT_TRUE(runtime()->pendingRemovals.empty());
}

// --- Idle deadlines ---

struct IdleCase {
    const char* name;
    SwfRuntime::IdleInputs in;
    bool run;
    std::int64_t deadlineFromNow;
    bool allowVmIdle;
};

TEST(FrameLoopIdle, DeadlineRules) {
    const std::int64_t now = 10'000 * kMs;
    const double period24 = 1.0 / 24.0;
    auto in = [&](int frames, bool plays, double rate, bool slow, double acc, std::int64_t last, std::int64_t prev) {
        SwfRuntime::IdleInputs v;
        v.now = now;
        v.framesRun = frames;
        v.rootPlays = plays;
        v.frameRate = rate;
        v.slowDisplay = slow;
        v.accumulator = acc;
        v.lastTickTime = last;
        v.previousTickTime = prev;
        return v;
    };
    const std::vector<IdleCase> cases = {
        // No frame ran, nothing plays: the default 2 ms.
        {"paused", in(0, false, 24, false, 0, now, now - 16 * kMs), true, 2 * kMs, true},
        // No frame, 24 fps, empty accumulator: next frame 41.67 ms away, next tick 16 ms: up to 16.67 ms.
        {"long gap", in(0, true, 24, false, 0, now, now - 16 * kMs), true, 16'666'666, true},
        // Next frame due in 4 ms, next tick in 4 ms: ends 3 ms before, under the 2 ms default: default.
        {"frame soon", in(0, true, 24, false, period24 - 0.004, now, now - 4 * kMs), true, 2 * kMs, true},
        // Next frame in 10 ms, next tick in 8 ms: 10 - 3 = 7 ms.
        {"ends before frame", in(0, true, 24, false, period24 - 0.010, now, now - 8 * kMs), true,
         static_cast<std::int64_t>(std::llround((0.010) * 1e9)) - 3 * kMs, true},
        // Slow display: the whole period counts.
        {"slow display", in(0, true, 24, true, 0.04, now, now - 50 * kMs), true, 16'666'666, true},
        // No previous tick: only the frame due counts.
        {"first tick", in(0, true, 60, false, 0, now, 0), true, 16'666'666 - 3 * kMs, true},
        // Frames ran: min(2 ms, last tick + period / 3).
        {"after frames", in(1, true, 24, false, 0, now, now - 16 * kMs), true, 2 * kMs, false},
        {"after frames, fast movie", in(1, true, 500, false, 0, now, now - 16 * kMs), true, 666'666, false},
        // A third of a 1000 fps period is under 0.5 ms: nothing runs.
        {"after frames, fastest movie", in(1, true, 1000, false, 0, now, now - 16 * kMs), false, 0, false},
        // Less than 0.5 ms left: nothing runs.
        {"after frames, late", in(2, true, 24, false, 0, now - 14 * kMs, now - 30 * kMs), false, 0, false},
    };
    for (const IdleCase& c : cases) {
        const SwfRuntime::IdlePlan plan = SwfRuntime::PlanIdleWork(c.in);
        EXPECT_EQ(plan.run, c.run) << c.name;
        EXPECT_EQ(plan.allowVmIdle, c.allowVmIdle) << c.name;
        if (c.run) {
            EXPECT_NEAR(static_cast<double>(plan.deadline - now), static_cast<double>(c.deadlineFromNow), 2.0)
                << c.name;
        }
    }
}

TEST(FrameLoopIdle, CaretBlinksEveryHalfSecondAfterReset) {
    EXPECT_TRUE(SwfRuntime::CaretVisible(0.0, 0.0));
    EXPECT_TRUE(SwfRuntime::CaretVisible(0.49, 0.0));
    EXPECT_FALSE(SwfRuntime::CaretVisible(0.5, 0.0));
    EXPECT_FALSE(SwfRuntime::CaretVisible(0.99, 0.0));
    EXPECT_TRUE(SwfRuntime::CaretVisible(1.0, 0.0));
    EXPECT_TRUE(SwfRuntime::CaretVisible(3.3, 3.0));
    EXPECT_FALSE(SwfRuntime::CaretVisible(3.8, 3.0));
}

TEST(FrameLoopIdle, FrameRateClamp) {
    EXPECT_DOUBLE_EQ(SwfRuntime::ClampFrameRate(0.0), 0.01);
    EXPECT_DOUBLE_EQ(SwfRuntime::ClampFrameRate(-3.0), 0.01);
    EXPECT_DOUBLE_EQ(SwfRuntime::ClampFrameRate(std::nan("")), 0.01);
    EXPECT_DOUBLE_EQ(SwfRuntime::ClampFrameRate(5000.0), 1000.0);
    EXPECT_DOUBLE_EQ(SwfRuntime::ClampFrameRate(24.0), 24.0);
}

}  // namespace
}  // namespace Veltrane::CoreTesting

namespace Veltrane::CoreTesting {
namespace {

TEST(MovieContextHost, PlayerWarningsFollowTheMovieVersion) {
    for (std::uint8_t version : {6, 7}) {
        RuntimeHolder holder;
        std::vector<std::u16string> traced;
        holder.diagnostics->SetTraceCallback([&](const std::u16string& text) { traced.push_back(text); });
        holder.runtime->Load(SimpleMovie(version), Core::SwfQuality::High, false, false);
        Core::SwfMovieContext* context = holder.runtime->movieContexts.front();
        auto* warnings = dynamic_cast<Display::IMovieClipPlayerWarningHost*>(context->clipHost.get());
        ASSERT_NE(warnings, nullptr);
        warnings->ReportPlayerWarning(u"careful");
        EXPECT_EQ(traced.size(), version >= 7 ? 1u : 0u) << int(version);
        auto* stacked = dynamic_cast<Display::IMovieClipStackedPlacementHost*>(context->clipHost.get());
        ASSERT_NE(stacked, nullptr);
        EXPECT_FALSE(stacked->UsesStackedPlacement());
    }
    RuntimeHolder old;
    old.runtime->Load(SimpleMovie(5), Core::SwfQuality::High, false, false);
    EXPECT_TRUE(
        dynamic_cast<Display::IMovieClipStackedPlacementHost*>(old.runtime->movieContexts.front()->clipHost.get())
            ->UsesStackedPlacement());
}

}  // namespace
}  // namespace Veltrane::CoreTesting

namespace Veltrane::CoreTesting {
namespace {

TEST(FrameLoopCaret, EditableFocusedFieldRedrawsWhenTheCaretBlinks) {
    RuntimeHolder holder;
    Core::SwfRuntime* rt = holder.runtime;
    rt->collectorStep = false;
    rt->Load(SimpleMovie(8), Core::SwfQuality::High, false, false);
    Display::TextFieldObject* field = rt->CreateScriptTextField(rt->rootClip, u"f", 5, 0, 0, 100, 20);
    field->isInput = true;
    rt->stage->SetFocus(field, true);
    const std::uint64_t before = rt->userInputCount;
    rt->Update(0.3f);  // 0.3: still visible
    EXPECT_EQ(rt->userInputCount, before);
    rt->Update(0.3f);  // 0.6: hidden
    EXPECT_EQ(rt->userInputCount, before + 1);
    rt->Update(0.3f);  // 0.9: hidden
    rt->Update(0.2f);  // 1.1: visible
    EXPECT_EQ(rt->userInputCount, before + 2);
    field->isInput = false;
    rt->Update(0.5f);  // a dynamic field has no caret
    EXPECT_EQ(rt->userInputCount, before + 2);
}

}  // namespace
}  // namespace Veltrane::CoreTesting

namespace Veltrane::CoreTesting {
namespace {

// A SWF 8 movie loaded under a SWF 6 main movie reports no player warnings;
// under a SWF 7 main movie it does.
TEST(MovieContextHost, PlayerWarningsOfLoadedMoviesFollowTheMainMovieToo) {
    for (std::uint8_t mainVersion : {6, 7}) {
        RuntimeHolder holder;
        std::vector<std::u16string> traced;
        holder.diagnostics->SetTraceCallback([&](const std::u16string& text) { traced.push_back(text); });
        holder.runtime->Load(SimpleMovie(mainVersion), Core::SwfQuality::High, false, false);
        Parsing::SwfParser parser(holder.diagnostics);
        const Bytes loadedBytes = SimpleMovie(8);
        Core::SwfMovieContext* loaded = holder.runtime->CreateMovieContext(parser.Parse(loadedBytes), 1, 2);
        holder.runtime->movieContexts.push_back(loaded);
        auto* warnings = dynamic_cast<Display::IMovieClipPlayerWarningHost*>(loaded->clipHost.get());
        ASSERT_NE(warnings, nullptr);
        traced.clear();
        warnings->ReportPlayerWarning(u"careful");
        EXPECT_EQ(traced.size(), mainVersion >= 7 ? 1u : 0u) << int(mainVersion);
    }
}

}  // namespace
}  // namespace Veltrane::CoreTesting
