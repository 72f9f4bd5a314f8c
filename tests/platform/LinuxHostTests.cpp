// The host with a real SDL window and OpenGL 3.3 core context (offscreen
// driver), its window services, gamepads, audio output and dialogs.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/EventTranslator.h"
#include "platform/LinuxHost.h"
#include "tests/support/StderrCapture.h"

namespace {

using Veltrane::Platform::LinuxHost;

class HostWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) << SDL_GetError(); }
    void TearDown() override {
        host.Release();
        SDL_Quit();
    }
    LinuxHost host;
};

TEST_F(HostWindowTest, CreatesAHiddenWindowWithAnOpenGl33CoreContext) {
    Veltrane::Testing::StderrCapture capture;
    ASSERT_TRUE(host.Create(800, 600));
    const std::string log = capture.Finish();
    EXPECT_EQ(log.rfind("[Veltrane] OpenGL ", 0), 0u) << log;

    ASSERT_NE(host.window, nullptr);
    ASSERT_NE(host.glContext, nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(host.window) & SDL_WINDOW_HIDDEN);
    int major = 0, minor = 0, profile = 0;
    // Straight from the context: the platform's tests know no graphics layer.
    using GetIntegerFunction = void (*)(unsigned int name, int* value);
    constexpr unsigned int kGlMajorVersion = 0x821B;
    constexpr unsigned int kGlMinorVersion = 0x821C;
    const auto getInteger = reinterpret_cast<GetIntegerFunction>(SDL_GL_GetProcAddress("glGetIntegerv"));
    ASSERT_NE(getInteger, nullptr);
    getInteger(kGlMajorVersion, &major);
    getInteger(kGlMinorVersion, &minor);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_GE(major * 10 + minor, 33);
    EXPECT_EQ(profile, SDL_GL_CONTEXT_PROFILE_CORE);
    EXPECT_GT(host.GetPixelWidth(), 0);
    EXPECT_GT(host.GetPixelHeight(), 0);
    EXPECT_FALSE(host.resourcesPath.empty());
    EXPECT_GE(host.GetTime(), 0.0);
    EXPECT_LT(host.GetTime(), 60.0);

    host.Release();
    EXPECT_EQ(host.window, nullptr);
    EXPECT_EQ(host.glContext, nullptr);
    host.Release();
}

TEST_F(HostWindowTest, ReleaseWithoutCreationDoesNothing) {
    host.Release();
    EXPECT_EQ(host.window, nullptr);
}

TEST_F(HostWindowTest, WindowServicesWithoutAWindowGiveNeutralAnswers) {
    int32_t w = 5, h = 6;
    EXPECT_FALSE(host.GetWindowedSize(w, h));
    EXPECT_EQ(w, 5);
    EXPECT_FALSE(host.ResizeWindow(800, 600, 0));
    EXPECT_EQ(host.GetDisplayScale(), 1.0f);
    EXPECT_FALSE(host.IsWindowOccluded());
    host.SetFullscreen(true);
    EXPECT_FALSE(host.IsFullscreen());
}

TEST_F(HostWindowTest, AspectConstraintCountsTheExtraHeight) {
    ASSERT_TRUE(host.Create(800, 600));
    SDL_SetWindowSize(host.window, 1000, 750);
    SDL_SyncWindow(host.window);
    int w = 0, h = 0;
    SDL_GetWindowSize(host.window, &w, &h);
    ASSERT_EQ(w, 1000);
    if (SDL_GetWindowDisplayScale(host.window) != 1.0f || SDL_GetWindowPixelDensity(host.window) != 1.0f) {
        GTEST_SKIP() << "display scale is not 1";
    }
    host.SetWindowAspect(800, 600, 0);
    EXPECT_NEAR(host.appliedAspect, 1.33333f, 1e-4);
    host.SetWindowAspect(800, 600, 24);
    EXPECT_NEAR(host.appliedAspect, 1000.0f / 774.0f, 1e-4);
    EXPECT_NEAR(host.appliedAspect, 1.29199f, 1e-4);
    host.SetWindowAspect(0, 0, 0);
    EXPECT_EQ(host.appliedAspect, 0.0f);
    // Fullscreen removes the constraint.
    host.SetWindowAspect(800, 600, 0);
    host.fullscreen = 1;
    host.ApplyWindowAspect();
    EXPECT_EQ(host.appliedAspect, 0.0f);
}

TEST_F(HostWindowTest, ResizeFitsTheUsableAreaAndKeepsTheAspect) {
    ASSERT_TRUE(host.Create(320, 240));
    SDL_Rect usable{};
    ASSERT_TRUE(SDL_GetDisplayUsableBounds(SDL_GetDisplayForWindow(host.window), &usable));
    ASSERT_TRUE(host.ResizeWindow(usable.w * 4, usable.w * 2, 0));
    SDL_SyncWindow(host.window);
    int w = 0, h = 0, x = 0, y = 0;
    SDL_GetWindowSize(host.window, &w, &h);
    SDL_GetWindowPosition(host.window, &x, &y);
    EXPECT_LE(w, usable.w);
    EXPECT_LE(h, usable.h);
    EXPECT_NEAR(static_cast<double>(w) / h, 2.0, 0.01);
    EXPECT_GE(x, usable.x);
    EXPECT_GE(y, usable.y);
    int32_t ww = 0, wh = 0;
    ASSERT_TRUE(host.GetWindowedSize(ww, wh));
    EXPECT_GT(ww, 0);
    EXPECT_FALSE(host.ResizeWindow(0, 100, 0));
    host.fullscreen = 1;
    EXPECT_FALSE(host.ResizeWindow(100, 100, 0));
    EXPECT_FALSE(host.GetWindowedSize(ww, wh));
}

TEST_F(HostWindowTest, CursorsAreCreatedOnFirstUse) {
    ASSERT_TRUE(host.Create(320, 240));
    // An unknown kind is kept and shows the arrow.
    const auto unknown = static_cast<Veltrane::Platform::CursorKind>(4);
    host.SetCursor(unknown);
    EXPECT_EQ(host.cursorKind, unknown);
    host.SetCursor(Veltrane::Platform::CursorKind::Hand);
    host.SetCursor(Veltrane::Platform::CursorKind::IBeam);
    host.SetCursor(Veltrane::Platform::CursorKind::Hidden);
    std::vector<uint8_t> pixels(32 * 32 * 4, 255);
    host.SetCustomCursor(pixels.data(), 32, 32, 100, -5);
    EXPECT_EQ(host.cursorKind, Veltrane::Platform::CursorKind::Hidden);
    host.SetCustomCursor(nullptr, 32, 32, 0, 0);
    EXPECT_EQ(host.customCursor, nullptr);
}

TEST(InitialWindowSize, ScalesAndFitsTheUsableArea) {
    using Veltrane::Platform::LinuxHostDetail::ScaleInitialWindowSize;
    auto same = ScaleInitialWindowSize(800, 600, 2.0f, 2.0f, 0, 0);
    EXPECT_EQ(same.width, 800);
    EXPECT_EQ(same.height, 600);
    auto shrunk = ScaleInitialWindowSize(800, 600, 1.5f, 1.0f, 1000, 1000);
    EXPECT_EQ(shrunk.width, 950);
    EXPECT_EQ(shrunk.height, 712);
    auto big = ScaleInitialWindowSize(800, 600, 1.0f, 1.0f, 4000, 4000);
    EXPECT_EQ(big.width, 800);
    EXPECT_EQ(big.height, 600);
    EXPECT_FALSE(ScaleInitialWindowSize(800, 600, 0.0f, 1.0f, 1000, 1000).changed);
}

TEST(HostSettings, FrameRateLimit) {
    LinuxHost host;
    host.SetFrameRateLimit(50.0f);
    EXPECT_DOUBLE_EQ(host.minimumFrameInterval, 0.02);
    host.SetFrameRateLimit(0.0f);
    EXPECT_DOUBLE_EQ(host.minimumFrameInterval, 0.0);
    host.wallpaperMode = 1;
    host.SetFrameRateLimit(60.0f);
    EXPECT_DOUBLE_EQ(host.minimumFrameInterval, 1.0 / 30.0);
    host.SetFrameRateLimit(0.0f);
    EXPECT_DOUBLE_EQ(host.minimumFrameInterval, 1.0 / 30.0);
    host.SetFrameRateLimit(24.0f);
    EXPECT_NEAR(host.minimumFrameInterval, 1.0 / 24.0, 1e-9);
}

TEST(HostSettings, FixedAnswers) {
    LinuxHost host;
    EXPECT_EQ(host.GetPlatform(), Veltrane::Platform::HostPlatform::Linux);
    EXPECT_FALSE(host.HasTouchScreen());
    EXPECT_EQ(host.GetDocumentProvider(), nullptr);
    EXPECT_EQ(host.GetGamepadCount(), 4);
    std::string account = "x", error;
    bool called = false;
    host.GoogleSignIn([&](const std::string& a, const std::string& e) {
        called = true;
        account = a;
        error = e;
    });
    EXPECT_TRUE(called);
    EXPECT_EQ(account, "");
    EXPECT_EQ(error, "Google sign-in is not available here.");
    std::string path = "p";
    EXPECT_FALSE(host.CreateGameShortcut({}, path, error));
    EXPECT_EQ(path, "");
    bool restart = true;
    EXPECT_FALSE(host.InstallUpdate("/tmp/none.pkg", restart, error));
    EXPECT_FALSE(restart);
    EXPECT_EQ(host.relaunchPath, "");
    EXPECT_FALSE(host.CanUseDesktopWallpaper());
    EXPECT_FALSE(host.SetScreensaverMovie({}, error));
    EXPECT_EQ(error, "This device cannot use a movie as its screen saver.");
}

// SDL reads the locale once per process: each case runs in a process of its
// own with the locale variables set and the expected answer named.
TEST(PreferredLocaleProcess, LanguageAndCountry) {
    const char* expected = std::getenv("VELTRANE_TEST_EXPECT_LOCALE");
    if (!std::getenv("VELTRANE_SEPARATE_PROCESS") || !expected) GTEST_SKIP() << "needs its own process";
    LinuxHost host;
    EXPECT_EQ(host.GetPreferredLocale(), expected);
}

TEST(Rumble, StrengthsAndDurations) {
    using Veltrane::Platform::RumbleMilliseconds;
    using Veltrane::Platform::RumbleStrength;
    EXPECT_EQ(RumbleStrength(1.5f), 65535);
    EXPECT_EQ(RumbleStrength(-0.2f), 0);
    EXPECT_EQ(RumbleStrength(0.5f), 32767);
    EXPECT_EQ(RumbleMilliseconds(0.25f), 250u);
    EXPECT_EQ(RumbleMilliseconds(120.0f), 60000u);
    // A zero length stops the pad; it is not a minute of rumble.
    EXPECT_EQ(RumbleMilliseconds(0.0f), 0u);
    EXPECT_EQ(RumbleMilliseconds(-1.0f), 0u);
}

// A virtual pad that records the motor values SDL hands it.
struct VirtualPad {
    SDL_JoystickID id = 0;
    SDL_Joystick* joystick = nullptr;
    Uint16 low = 1, high = 1;
    int rumbles = 0;

    static bool SDLCALL OnRumble(void* userdata, Uint16 low, Uint16 high) {
        auto* pad = static_cast<VirtualPad*>(userdata);
        pad->low = low;
        pad->high = high;
        ++pad->rumbles;
        return true;
    }

    bool Attach(const char* name) {
        SDL_VirtualJoystickDesc desc;
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
        desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
        desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
        desc.vendor_id = 0x1234;
        desc.product_id = 0x5678;
        desc.name = name;
        desc.userdata = this;
        desc.Rumble = &VirtualPad::OnRumble;
        id = SDL_AttachVirtualJoystick(&desc);
        if (id == 0) return false;
        joystick = SDL_OpenJoystick(id);
        return joystick != nullptr;
    }
    void Detach() {
        if (joystick) SDL_CloseJoystick(joystick);
        joystick = nullptr;
        SDL_DetachVirtualJoystick(id);
    }
};

class RecordingApp final : public Veltrane::Platform::Application {
public:
    bool Initialize(Veltrane::Platform::Host&, const std::vector<std::string>&) override { return true; }
    void HandleEvent(const Veltrane::Platform::Event& event) override { events.push_back(event); }
    void Frame() override {}
    int64_t NextFrameDelay() override { return 0; }
    void FillAudio(float*, int32_t) override {}
    void Shutdown() override {}
    std::vector<Veltrane::Platform::Event> events;
};

void DrainEventsInto(LinuxHost& host) {
    SDL_UpdateJoysticks();
    SDL_Event event;
    while (SDL_PollEvent(&event)) Veltrane::Platform::EventTranslator::Dispatch(host, event);
}

TEST_F(HostWindowTest, GamepadSlotsStatesAndRumble) {
    RecordingApp app;
    host.application = &app;
    host.windowFocused = 1;
    DrainEventsInto(host);
    VirtualPad pads[5];
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(pads[i].Attach("Test Pad")) << SDL_GetError();
    DrainEventsInto(host);

    // Four slots; the fifth pad is ignored.
    std::vector<int> connected;
    for (const auto& event : app.events) {
        if (event.type == Veltrane::Platform::EventKind::GamepadConnected) connected.push_back(event.gamepadIndex);
    }
    EXPECT_EQ(connected, (std::vector<int>{0, 1, 2, 3}));
    for (int slot = 0; slot < 4; ++slot) EXPECT_NE(host.gamepads[slot], nullptr);

    // Extreme stick, pressed trigger and button on the first pad.
    SDL_SetJoystickVirtualAxis(pads[0].joystick, SDL_GAMEPAD_AXIS_LEFTX, -32768);
    SDL_SetJoystickVirtualAxis(pads[0].joystick, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 32767);
    SDL_SetJoystickVirtualButton(pads[0].joystick, SDL_GAMEPAD_BUTTON_EAST, true);
    DrainEventsInto(host);
    host.PollGamepads();
    Veltrane::Platform::GamepadState state;
    ASSERT_TRUE(host.GetGamepadState(0, state));
    EXPECT_EQ(state.name, "Test Pad");
    EXPECT_EQ(state.vendor, 0x1234);
    EXPECT_EQ(state.axes[0], -1.0f);
    EXPECT_EQ(state.triggers[1], 1.0f);
    EXPECT_EQ(state.buttons[7], 1.0f);
    EXPECT_EQ(state.buttons[1], 1.0f);
    EXPECT_EQ(state.triggers[0], 0.0f);
    EXPECT_EQ(state.buttons[6], 0.0f);

    // Unfocused: inputs read 0, the pad stays connected.
    host.windowFocused = 0;
    ASSERT_TRUE(host.GetGamepadState(0, state));
    EXPECT_EQ(state.buttons[1], 0.0f);
    EXPECT_EQ(state.axes[0], 0.0f);
    EXPECT_EQ(state.name, "Test Pad");
    Veltrane::Platform::GamepadState untouched;
    untouched.name = "keep";
    EXPECT_FALSE(host.GetGamepadState(4, untouched));
    EXPECT_FALSE(host.GetGamepadState(-1, untouched));
    EXPECT_EQ(untouched.name, "keep");

    // Rumble values reach the pad; a zero length stops it.
    host.RumbleGamepad(0, false, 1.5f, -0.2f, 0.25f, 0);
    EXPECT_EQ(pads[0].low, 65535);
    EXPECT_EQ(pads[0].high, 0);
    host.RumbleGamepad(0, false, 1.0f, 1.0f, 0.0f, 0);
    EXPECT_EQ(pads[0].low, 0);
    EXPECT_EQ(pads[0].high, 0);
    host.RumbleGamepad(7, false, 1.0f, 1.0f, 1.0f, 0);

    // Removing the second pad frees slot 1 for the next one.
    app.events.clear();
    pads[1].Detach();
    DrainEventsInto(host);
    host.PollGamepads();
    ASSERT_FALSE(app.events.empty());
    EXPECT_EQ(app.events.back().type, Veltrane::Platform::EventKind::GamepadDisconnected);
    EXPECT_EQ(app.events.back().gamepadIndex, 1);
    EXPECT_EQ(host.gamepadStates[1].connected, 0);
    EXPECT_EQ(host.gamepadStates[1].name, "");
    VirtualPad late;
    ASSERT_TRUE(late.Attach("Late Pad"));
    DrainEventsInto(host);
    ASSERT_FALSE(app.events.empty());
    EXPECT_EQ(app.events.back().type, Veltrane::Platform::EventKind::GamepadConnected);
    EXPECT_EQ(app.events.back().gamepadIndex, 1);

    host.Release();
    late.Detach();
    for (VirtualPad& pad : pads) {
        if (pad.joystick) pad.Detach();
    }
}

TEST(AudioOutput, FillsWholeFramesOnly) {
    ASSERT_TRUE(SDL_Init(SDL_INIT_AUDIO)) << SDL_GetError();
    const SDL_AudioSpec spec{SDL_AUDIO_F32LE, 2, 48000};
    SDL_AudioStream* stream = SDL_CreateAudioStream(&spec, &spec);
    ASSERT_NE(stream, nullptr);
    Veltrane::Platform::AudioContext context;
    std::vector<int32_t> calls;
    context.fill = [&](float* samples, int32_t frames) {
        calls.push_back(frames);
        for (int32_t i = 0; i < frames * 2; ++i) samples[i] = 0.25f;
    };
    LinuxHost::OnAudioOutput(&context, stream, 7, 7);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(SDL_GetAudioStreamAvailable(stream), 0);
    LinuxHost::OnAudioOutput(&context, stream, 4096, 4096);
    EXPECT_EQ(calls, std::vector<int32_t>{512});
    EXPECT_EQ(SDL_GetAudioStreamAvailable(stream), 4096);
    // A request far larger than any device period is served in bounded pieces.
    SDL_ClearAudioStream(stream);
    calls.clear();
    LinuxHost::OnAudioOutput(&context, stream, 8 * 10000 + 5, 0);
    int32_t total = 0;
    for (int32_t frames : calls) {
        EXPECT_LE(frames, 4096);
        total += frames;
    }
    EXPECT_EQ(total, 10000);
    // Without a fill function the stream gets silence.
    SDL_ClearAudioStream(stream);
    Veltrane::Platform::AudioContext silent;
    LinuxHost::OnAudioOutput(&silent, stream, 64, 64);
    float back[16] = {1};
    ASSERT_EQ(SDL_GetAudioStreamData(stream, back, sizeof back), 64);
    for (float sample : back) EXPECT_EQ(sample, 0.0f);
    SDL_DestroyAudioStream(stream);
    SDL_Quit();
}

TEST(Microphone, RecordsMonoAtTheDefaultRate) {
    ASSERT_TRUE(SDL_Init(SDL_INIT_AUDIO)) << SDL_GetError();
    {
        LinuxHost host;
        std::atomic<int> blocks{0};
        std::atomic<bool> mono{true};
        auto microphone =
            host.OpenMicrophone("no such microphone", 0, [&](const float* samples, int32_t count, int32_t channels) {
                if (channels != 1 || count <= 0 || !samples) mono = false;
                ++blocks;
            });
        if (!microphone) {
            SDL_Quit();
            GTEST_SKIP() << "no recording device: " << SDL_GetError();
        }
        EXPECT_TRUE(microphone->IsOpen());
        EXPECT_EQ(microphone->GetSampleRate(), 44100);
        EXPECT_EQ(microphone->GetChannelCount(), 1);
        for (int i = 0; i < 200 && blocks == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_GT(blocks.load(), 0);
        EXPECT_TRUE(mono.load());
        microphone.reset();
    }
    SDL_Quit();
}

TEST(CameraFormats, CheapestModeWins) {
    using Veltrane::Platform::CameraFormat;
    using Veltrane::Platform::ChooseCameraFormat;
    const std::vector<CameraFormat> formats{{640, 480, 30, 1}, {1280, 720, 30, 1}};
    EXPECT_EQ(ChooseCameraFormat(formats, 1280, 720, 60), 1);
    EXPECT_EQ(ChooseCameraFormat(formats, 1280, 720, 0), 1);
    EXPECT_EQ(ChooseCameraFormat(formats, 700, 500, 30), 0);
    // A bad denominator counts as rate 0; ties keep the first.
    EXPECT_EQ(ChooseCameraFormat({{640, 480, 30, 0}, {640, 480, 0, 1}}, 640, 480, 30), 0);
    EXPECT_EQ(ChooseCameraFormat({}, 640, 480, 30), -1);
}

TEST(FileDialogs, FilterPatterns) {
    using Veltrane::Platform::DialogFilterPattern;
    EXPECT_EQ(DialogFilterPattern({"Movies", {"swf", "spl"}}), "swf;spl");
    EXPECT_EQ(DialogFilterPattern({"All", {}}), "*");
}

TEST_F(HostWindowTest, DialogOutcomeArrivesThroughTheTaskQueue) {
    // Headless, SDL cannot show a dialog and reports failure; the callback
    // still runs once, later, on the draining thread.
    bool called = false;
    std::string chosen = "unset";
    std::string log;
    {
        Veltrane::Testing::StderrCapture capture;
        host.ShowOpenFileDialog({{"Movies", {"swf"}}}, [&](const std::string& path, std::vector<uint8_t>) {
            called = true;
            chosen = path;
        });
        EXPECT_FALSE(called);
        for (int i = 0; i < 200 && !called; ++i) {
            host.RunPostedTasks();
            if (!called) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        log = capture.Finish();
    }
    // The tests run with the offscreen video driver, where no dialog can open:
    // a callback that never arrives is a lost outcome.
    ASSERT_TRUE(called) << "the dialog's callback did not arrive within 2 s\n" << log;
    EXPECT_EQ(chosen, "");
    EXPECT_NE(log.find("[Veltrane] warning: The file dialog failed: "), std::string::npos) << log;
}

}  // namespace
