// Frame pacing against a controlled clock, posted tasks and quitting.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "platform/LinuxHost.h"
#include "platform/MainLoop.h"
#include "tests/support/StderrCapture.h"

namespace {

using Veltrane::Platform::DecideFrame;
using Veltrane::Platform::FrameStep;

constexpr double kThirtieth = 1.0 / 30.0;

TEST(FramePacing, LateWakeKeepsTheFixedStep) {
    // Last frame at 1.0 s; the loop wakes 10 ms after the frame was due.
    const FrameStep step = DecideFrame(kThirtieth, 1.0, 1.0 + kThirtieth + 0.010);
    EXPECT_TRUE(step.run);
    EXPECT_DOUBLE_EQ(step.frameTime, 1.0 + kThirtieth);
}

TEST(FramePacing, StallJumpsToNow) {
    const FrameStep step = DecideFrame(kThirtieth, 1.0, 1.1);
    EXPECT_TRUE(step.run);
    EXPECT_DOUBLE_EQ(step.frameTime, 1.1);
}

struct WaitCase {
    double remaining;
    bool run;
    int32_t waitMilliseconds;
};

class FramePacingWaitTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(FramePacingWaitTest, WaitsWholeMillisecondsOfAtLeastOne) {
    const WaitCase& c = GetParam();
    const double last = 5.0;
    const FrameStep step = DecideFrame(kThirtieth, last, last + kThirtieth - c.remaining);
    EXPECT_EQ(step.run, c.run);
    if (!c.run) {
        EXPECT_EQ(step.waitMilliseconds, c.waitMilliseconds);
    }
}

INSTANTIATE_TEST_SUITE_P(Remaining, FramePacingWaitTest,
                         ::testing::Values(WaitCase{0.0004, true, 0}, WaitCase{0.00049, true, 0},
                                           WaitCase{0.0006, false, 1}, WaitCase{0.0019, false, 1},
                                           WaitCase{0.0021, false, 2}, WaitCase{0.0255, false, 25},
                                           WaitCase{kThirtieth, false, 33}));

TEST(FramePacing, NoIntervalRunsEveryTurnAtNow) {
    const FrameStep step = DecideFrame(0.0, 3.0, 3.001);
    EXPECT_TRUE(step.run);
    EXPECT_DOUBLE_EQ(step.frameTime, 3.001);
    EXPECT_TRUE(DecideFrame(-1.0, 3.0, 2.0).run);
}

class CountingApplication final : public Veltrane::Platform::Application {
public:
    bool Initialize(Veltrane::Platform::Host&, const std::vector<std::string>&) override { return true; }
    void HandleEvent(const Veltrane::Platform::Event&) override {}
    void Frame() override {
        ++frames;
        if (frames == quitAfter) {
            SDL_Event quit{};
            quit.type = SDL_EVENT_QUIT;
            SDL_PushEvent(&quit);
        }
    }
    int64_t NextFrameDelay() override {
        ++delays;
        return 0;
    }
    void FillAudio(float*, int32_t) override {}
    void Shutdown() override {}
    int frames = 0;
    int delays = 0;
    int quitAfter = -1;
};

class MainLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS)) << SDL_GetError();
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
        host.application = &app;
    }
    void TearDown() override { SDL_Quit(); }

    Veltrane::Platform::LinuxHost host;
    CountingApplication app;
};

TEST_F(MainLoopTest, PacedFramesFollowTheClock) {
    host.minimumFrameInterval = kThirtieth;
    double now = 0.0;
    std::vector<int32_t> waits;
    int presents = 0;
    Veltrane::Platform::MainLoop loop(host);
    loop.clock = [&] { return now; };
    loop.waitForEvent = [&](int32_t ms) {
        waits.push_back(ms);
        now += ms / 1000.0;
    };
    loop.present = [&] { ++presents; };

    // First turn: the frame is overdue (last frame time 0 lies in the past).
    now = 1.0;
    ASSERT_TRUE(loop.RunTurn());
    EXPECT_EQ(app.frames, 1);
    EXPECT_DOUBLE_EQ(host.lastFrameTime, 1.0);

    // Too early: the loop waits 33 ms and runs nothing.
    ASSERT_TRUE(loop.RunTurn());
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0], 33);
    EXPECT_EQ(app.frames, 1);

    // 10 ms late: the frame time stays one interval after the last one.
    now = 1.0 + kThirtieth + 0.010;
    ASSERT_TRUE(loop.RunTurn());
    EXPECT_EQ(app.frames, 2);
    EXPECT_DOUBLE_EQ(host.lastFrameTime, 1.0 + kThirtieth);
    EXPECT_EQ(presents, 2);
    EXPECT_EQ(app.delays, 2);

    // A stall of 0.1 s: the frame time jumps to now.
    now = 1.0 + kThirtieth + 0.1;
    ASSERT_TRUE(loop.RunTurn());
    EXPECT_DOUBLE_EQ(host.lastFrameTime, now);
}

TEST_F(MainLoopTest, PushedQuitEndsTheLoopAfterItsFrame) {
    app.quitAfter = 5;
    Veltrane::Platform::MainLoop loop(host);
    loop.present = [] {};
    loop.Run();
    EXPECT_EQ(app.frames, 5);
    EXPECT_EQ(host.quitRequested, 1);
}

TEST_F(MainLoopTest, TasksRunInOrderAndPostedTasksWaitForTheNextTurn) {
    std::vector<int> ran;
    host.PostToMainThread([&] {
        ran.push_back(1);
        host.PostToMainThread([&] { ran.push_back(3); });
    });
    host.PostToMainThread([&] { ran.push_back(2); });
    host.RunPostedTasks();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    host.RunPostedTasks();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST_F(MainLoopTest, TasksFromTwoThreadsKeepEachThreadsOrder) {
    std::vector<int> ran;
    auto poster = [&](int base) {
        for (int i = 0; i < 500; ++i) host.PostToMainThread([&ran, base, i] { ran.push_back(base + i); });
    };
    std::thread a(poster, 0), b(poster, 1000);
    a.join();
    b.join();
    host.RunPostedTasks();
    ASSERT_EQ(ran.size(), 1000u);
    int lastA = -1, lastB = 999;
    for (int value : ran) {
        if (value < 1000) {
            EXPECT_GT(value, lastA);
            lastA = value;
        } else {
            EXPECT_GT(value, lastB);
            lastB = value;
        }
    }
}

TEST_F(MainLoopTest, QuitRequestedByATaskEndsTheLoopBeforeAFrame) {
    host.PostToMainThread([&] { host.RequestQuit(); });
    Veltrane::Platform::MainLoop loop(host);
    loop.present = [] {};
    EXPECT_FALSE(loop.RunTurn());
    EXPECT_EQ(app.frames, 0);
}

class WallpaperWatchTest : public MainLoopTest {
protected:
    void SetUp() override {
        MainLoopTest::SetUp();
        char pattern[] = "/tmp/veltrane-wallpaper-watch-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        movie = folder + "/wallpaper.swf";
        std::ofstream(movie) << "FWS";
        host.wallpaperMode = 1;
        host.wallpaperMoviePath = movie;
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        MainLoopTest::TearDown();
    }
    std::string folder, movie;
};

class EventRecorder final : public Veltrane::Platform::Application {
public:
    bool Initialize(Veltrane::Platform::Host&, const std::vector<std::string>&) override { return true; }
    void HandleEvent(const Veltrane::Platform::Event& event) override { types.push_back(static_cast<int>(event.type)); }
    void Frame() override { ++frames; }
    int64_t NextFrameDelay() override { return 0; }
    void FillAudio(float*, int32_t) override {}
    void Shutdown() override {}
    std::vector<int> types;
    int frames = 0;
};

TEST_F(WallpaperWatchTest, ReplacedMovieIsDroppedInAndRemovedMovieEndsTheRun) {
    EventRecorder recorder;
    host.application = &recorder;
    double now = 0.0;
    std::vector<int32_t> waits;
    Veltrane::Platform::MainLoop loop(host);
    loop.clock = [&] { return now; };
    loop.waitForEvent = [&](int32_t ms) { waits.push_back(ms); };
    loop.present = [] {};

    // The first check only records the time; without a visible window the
    // wallpaper waits out of sight in 250 ms steps.
    Veltrane::Testing::StderrCapture capture;
    ASSERT_TRUE(loop.RunTurn());
    EXPECT_TRUE(recorder.types.empty());
    EXPECT_EQ(host.wallpaperPaused, 1);
    EXPECT_EQ(waits, std::vector<int32_t>{250});
    EXPECT_EQ(recorder.frames, 0);

    // A new movie before the next check is seen only at the check.
    timespec times[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, movie.c_str(), times, 0), 0);
    now = 0.2;
    ASSERT_TRUE(loop.RunTurn());
    EXPECT_TRUE(recorder.types.empty());
    now = 0.5;
    ASSERT_TRUE(loop.RunTurn());
    EXPECT_EQ(recorder.types, std::vector<int>{18});

    std::filesystem::remove(movie);
    now = 1.0;
    EXPECT_FALSE(loop.RunTurn());
    EXPECT_EQ(host.quitRequested, 1);
    const std::string log = capture.Finish();
    EXPECT_NE(log.find("[Veltrane] [Veltrane wallpaper] Out of sight: waiting.\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[Veltrane] [Veltrane wallpaper] The wallpaper was removed.\n"), std::string::npos) << log;
}

}  // namespace
