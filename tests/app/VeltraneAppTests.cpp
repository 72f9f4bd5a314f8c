// The application as far as this build has it: start-up facts, the frame
// clock and a frame that clears the window.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <array>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "gfx/FrameClock.h"
#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"
#include "input/InputState.h"
#include "platform/HttpTransfer.h"
#include "platform/LinuxHost.h"
#include "base/AppServices.h"
#include "platform/ScreenMetrics.h"
#include "app/VeltraneApp.h"
#include "tests/support/StderrCapture.h"

namespace {

struct MovieCase {
    std::vector<std::string> args;
    const char* movie;
};

class NamedMovieTest : public ::testing::TestWithParam<MovieCase> {};

TEST_P(NamedMovieTest, FindsTheMovie) { EXPECT_EQ(Veltrane::FindNamedMovie(GetParam().args), GetParam().movie); }

INSTANTIATE_TEST_SUITE_P(Arguments, NamedMovieTest,
                         ::testing::Values(MovieCase{{}, ""}, MovieCase{{"game.swf"}, "game.swf"},
                                           MovieCase{{"-swf", "a.swf", "b.swf"}, "a.swf"},
                                           MovieCase{{"-SWF", "a.swf"}, "a.swf"},
                                           MovieCase{{"-flashvars", "x=1", "b.swf"}, "b.swf"},
                                           MovieCase{{"--width", "800", "c.swf", "d.swf"}, "d.swf"},
                                           MovieCase{{"--width=800", "c.swf"}, "c.swf"},
                                           MovieCase{{"-veltrane-movie-url", "https://e/m.swf"}, "https://e/m.swf"},
                                           MovieCase{{"--fullscreen", "-veltrane-direct-game"}, ""},
                                           MovieCase{{"-swf"}, ""}));

TEST(ProxySetting, OptionThenEnvironment) {
    const char* saved = std::getenv("VELTRANE_PROXY");
    const std::string copy = saved ? saved : "";
    setenv("VELTRANE_PROXY", "env:1", 1);
    EXPECT_EQ(Veltrane::FindProxySetting({"--proxy", "opt:2"}), "opt:2");
    EXPECT_EQ(Veltrane::FindProxySetting({"--proxy=opt:3"}), "opt:3");
    EXPECT_EQ(Veltrane::FindProxySetting({}), "env:1");
    if (saved) {
        setenv("VELTRANE_PROXY", copy.c_str(), 1);
    } else {
        unsetenv("VELTRANE_PROXY");
    }
}

TEST(VeltraneAppRun, StartsAndClearsTheWindowToBlack) {
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    // The proxy is process-wide: later transfer tests must not go through it.
    struct ProxyRestore {
        std::string saved = Veltrane::Platform::HttpProxy;
        ~ProxyRestore() { Veltrane::Platform::HttpProxy = saved; }
    } proxyRestore;
    {
        Veltrane::Platform::LinuxHost host;
        host.glLoader = &Veltrane::Gfx::LoadGLEntryPoints;
        ASSERT_TRUE(host.Create(320, 240));
        Veltrane::VeltraneApp app;
        host.application = &app;
        Veltrane::Testing::StderrCapture capture;
        ASSERT_TRUE(app.Initialize(host, {"--proxy", "proxy.test:8080", "movie.swf"}));
        const std::string log = capture.Finish();
        EXPECT_NE(log.find("[Veltrane] Veltrane Player 1.8.0 starting\n"), std::string::npos) << log;
        // The named movie opens on the first frame, not while the application starts.
        EXPECT_EQ(log.find("movie.swf"), std::string::npos) << log;
        EXPECT_EQ(Veltrane::Platform::HttpProxy, "proxy.test:8080");
        EXPECT_EQ(Veltrane::ScreenMetrics::width, host.GetPixelWidth());
        // The input devices come from the host: gamepads, touch and the input method's switch.
        Veltrane::InputSystem::InputState& live = Veltrane::InputSystem::InputState::GetLive();
        ASSERT_TRUE(live.gamepadCountProvider && live.gamepadStateProvider && live.imeHandler);
        EXPECT_EQ(live.gamepadCountProvider(), host.GetGamepadCount());
        EXPECT_EQ(live.touchSupported, host.HasTouchScreen());

        using namespace Veltrane::Gfx;
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        app.Frame();
        app.Frame();
        glFinish();
        uint8_t pixel[4] = {9, 9, 9, 9};
        glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(pixel[0], 0);
        EXPECT_EQ(pixel[1], 0);
        EXPECT_EQ(pixel[2], 0);
        EXPECT_EQ(pixel[3], 255);
        EXPECT_EQ(app.FrameCount(), 2);
        EXPECT_GE(Veltrane::FrameClock::FrameDeltaTime, 0.0f);
        EXPECT_LE(Veltrane::FrameClock::FrameDeltaTime, 1.0f / 3.0f);

        // Kind 0 asks the host to quit.
        Veltrane::Platform::Event quit;
        quit.type = Veltrane::Platform::EventKind::Quit;
        app.HandleEvent(quit);
        EXPECT_EQ(host.quitRequested, 1);

        std::vector<float> samples(8, 1.0f);
        app.FillAudio(samples.data(), 4);
        for (float sample : samples) EXPECT_EQ(sample, 0.0f);
        app.Shutdown();
        EXPECT_FALSE(live.gamepadCountProvider || live.gamepadStateProvider || live.imeHandler);
        host.application = nullptr;
        host.Release();
    }
    SDL_Quit();
}

TEST(VeltraneAppRun, ServicesAndScriptReplayReachTheHost) {
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    setenv("VELTRANE_INPUT_SCRIPT", "0:down:KeyA;0:quit:", 1);
    {
        Veltrane::Platform::LinuxHost host;
        host.glLoader = &Veltrane::Gfx::LoadGLEntryPoints;
        ASSERT_TRUE(host.Create(320, 240));
        Veltrane::VeltraneApp app;
        host.application = &app;
        Veltrane::Testing::StderrCapture capture;
        ASSERT_TRUE(app.Initialize(host, {"--fullscreen", "-veltrane-direct-game"}));
        EXPECT_EQ(Veltrane::AppServices::PersistentDataPath, host.GetUserDataPath());
        EXPECT_EQ(Veltrane::AppServices::DocumentsPath, host.GetDocumentsPath());
        Veltrane::AppServices::Quit();
        EXPECT_EQ(host.quitRequested, 1);
        host.quitRequested = 0;

        // The first frame loads the script and delivers what is due: the quit.
        app.Frame();
        const std::string log = capture.Finish();
        EXPECT_NE(log.find("[Veltrane] VELTRANE_INPUT_SCRIPT: 2 events\n"), std::string::npos) << log;
        EXPECT_EQ(host.quitRequested, 1);
        EXPECT_EQ(app.PhaseTimes().hostFrames, 1);

        // Pointer moves coalesce until something else of that pointer comes.
        using Veltrane::Platform::EventKind;
        auto pointer = [](EventKind kind, float x, int32_t id = 0) {
            Veltrane::Platform::Event event;
            event.type = kind;
            event.x = x;
            event.pointerId = id;
            return event;
        };
        app.HandleEvent(pointer(EventKind::PointerMoved, 1));
        app.HandleEvent(pointer(EventKind::PointerMoved, 2));
        app.HandleEvent(pointer(EventKind::PointerMoved, 7, 1));
        app.HandleEvent(pointer(EventKind::PointerMoved, 3));
        ASSERT_EQ(app.PendingEvents().size(), 2u);
        EXPECT_EQ(app.PendingEvents()[0].x, 3.0f);
        app.HandleEvent(pointer(EventKind::PointerDown, 3));
        app.HandleEvent(pointer(EventKind::PointerMoved, 4));
        EXPECT_EQ(app.PendingEvents().size(), 4u);
        app.Frame();
        EXPECT_TRUE(app.PendingEvents().empty());

        app.Shutdown();
        // The hook goes with the application.
        host.quitRequested = 0;
        Veltrane::AppServices::Quit();
        EXPECT_EQ(host.quitRequested, 0);
        host.application = nullptr;
        host.Release();
    }
    unsetenv("VELTRANE_INPUT_SCRIPT");
    SDL_Quit();
}

}  // namespace

namespace {

struct NormaliseCase {
    std::vector<std::string> input;
    std::vector<std::string> output;
    bool fullScreen = false;
    std::string proxy = {};
};

TEST(ProgramCacheFolderTest, TheXdgCacheFolderUnlessSwitchedOff) {
    struct Case {
        std::map<std::string, std::string> environment;
        std::string folder;
    };
    const std::vector<Case> cases = {
        {{{"XDG_CACHE_HOME", "/c"}, {"HOME", "/h"}}, "/c/veltrane/programs"},
        {{{"XDG_CACHE_HOME", "relative"}, {"HOME", "/h"}}, "/h/.cache/veltrane/programs"},
        {{{"XDG_CACHE_HOME", ""}, {"HOME", "/h"}}, "/h/.cache/veltrane/programs"},
        {{{"HOME", "/h"}, {"VELTRANE_PROGRAM_CACHE", "0"}}, ""},
        {{{"HOME", "/h"}, {"VELTRANE_PROGRAM_CACHE", "1"}}, "/h/.cache/veltrane/programs"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        const auto environment = [&c](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(Veltrane::ProgramCacheFolder(environment), c.folder);
    }
}

TEST(IdleDeadlineTest, Table) {
    std::array<int64_t, 30> full{};
    full.fill(16'666'667);
    std::array<int64_t, 30> notFull = full;
    notFull[29] = 0;
    std::array<int64_t, 30> fast = full;
    fast[3] = 2'000'000;
    const int64_t now = 1'000'000'000;
    struct Case {
        const char* name;
        const std::array<int64_t, 30>* intervals;
        double rate;
        double limit;
        int64_t frameStart;
        int64_t frameEnd;
        int64_t expected;
    } cases[] = {
        // 16.67 ms to the next frame, 2 ms of work and 3 ms kept back.
        {"paced at 60", &full, 60.0, 0.0, 0, 2'000'000, now + 16'666'666 - 2'000'000 - 3'000'000},
        {"ring not full", &notFull, 60.0, 0.0, 0, 2'000'000, 0},
        {"one short interval", &fast, 60.0, 0.0, 0, 2'000'000, 0},
        {"movie rate 24 within intervals", &full, 24.0, 0.0, 0, 2'000'000, now + 16'666'667 - 5'000'000},
        {"rate 300 period too short", &full, 300.0, 0.0, 0, 2'000'000, 0},
        {"no rate is 60", &full, 0.0, 0.0, 0, 2'000'000, now + 16'666'666 - 5'000'000},
        {"limit 30 keeps intervals", &full, 60.0, 30.0, 0, 2'000'000, now + 16'666'667 - 5'000'000},
        {"work filled the frame", &full, 60.0, 0.0, 0, 13'000'000, 0},
        {"no work time known", &full, 60.0, 0.0, 5, 5, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Veltrane::IdleDeadline(*c.intervals, c.rate, c.limit, c.frameStart, c.frameEnd, now), c.expected)
            << c.name;
    }
}

TEST(CrashTestModeTest, Table) {
    EXPECT_EQ(Veltrane::CrashTestMode("-veltrane-crash-test"), "fault");
    EXPECT_EQ(Veltrane::CrashTestMode("-veltrane-crash-test="), "fault");
    EXPECT_EQ(Veltrane::CrashTestMode("-veltrane-crash-test=abort"), "abort");
    EXPECT_EQ(Veltrane::CrashTestMode("-veltrane-crash-testing"), "fault");
    EXPECT_EQ(Veltrane::CrashTestMode("-veltrane-crash"), "");
    EXPECT_EQ(Veltrane::CrashTestMode("-swf"), "");
}

TEST(NormaliseArgumentsTest, Table) {
    const NormaliseCase cases[] = {
        {{"game.swf"}, {"-swf", "game.swf"}},
        {{"a.swf", "b.swf"}, {"-swf", "b.swf"}},
        {{"HTTPS://x/m.swf"}, {"-veltrane-movie-url", "HTTPS://x/m.swf"}},
        {{"file:///tmp/my%20game.swf"}, {"-swf", "/tmp/my game.swf"}},
        {{"FILE://localhost/tmp/a%2"}, {"-swf", "/tmp/a%2"}},
        {{"file://localhost"}, {"-swf", "localhost"}},
        {{"file:///tmp/a%00b.swf"}, {"-swf", "/tmp/a%00b.swf"}},
        {{"-SWF", "named.swf", "other.swf"}, {"-SWF", "named.swf"}},
        {{"--fullscreen", "-FullScreen", "--full-screen"}, {}, true},
        {{"--proxy", "p:1", "--quality=high", "--unknown", "-veltrane-direct-game"},
         {"-veltrane-direct-game"},
         false,
         "p:1"},
        {{"--proxy=p:2"}, {}, false, "p:2"},
        {{"-P", "a&b=c=d+e%", "--parameter=n="}, {"-flashvars", "a%26b=c=d%2Be%25&n="}},
        {{"-flashvars", "x=1", "-P", "y=2"}, {"-flashvars", "x=1&y=2"}},
        {{"-P", "=nameless"}, {}},
        {{"-veltrane-crash-test=abort", "-", "-veltrane-save-id"}, {"-veltrane-crash-test=abort", "-"}},
        {{"-Veltrane-Save-Id", "s1"}, {"-Veltrane-Save-Id", "s1"}},
    };
    for (const NormaliseCase& c : cases) {
        const Veltrane::NormalisedArguments result = Veltrane::NormaliseArguments(c.input);
        std::string joined;
        for (const std::string& arg : c.input) joined += arg + " ";
        EXPECT_EQ(result.args, c.output) << joined;
        EXPECT_EQ(result.fullScreen, c.fullScreen) << joined;
        EXPECT_EQ(result.proxy, c.proxy) << joined;
    }
}

}  // namespace
