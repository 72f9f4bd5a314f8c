// The shell's controls that need no picture: render-scale steps and messages,
// the anti-aliasing rule, speed steps, keyboard chords and projector fscommands.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "base/AppServices.h"
#include "base/Log.h"
#include "base/SwfDiagnostics.h"
#include "avm1/Avm1NavigationRequest.h"
#include "core/SwfPresentation.h"
#include "core/SwfRuntime.h"
#include "core/shell/SWFPlayer.h"
#include "display/Stage.h"
#include "gfx/GLState.h"
#include "platform/Event.h"
#include "tests/core/shell/ShellTestSupport.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::Core {
namespace {

using Testing::SwfRect;
using Testing::SwfWriter;

std::mutex toolsLogLock;
std::vector<std::string> toolsLog;

void CaptureToolsLog(LogLevel, const std::string& text) {
    std::lock_guard<std::mutex> guard(toolsLogLock);
    toolsLog.push_back(text);
}

class ShellToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        toolsLog.clear();
        Log::SetSink(CaptureToolsLog);
        player.toolsMessageShown = [this](const std::string& text) { messages.push_back(text); };
    }
    void TearDown() override {
        Log::SetSink(nullptr);
        AppServices::quitHook = nullptr;
    }
    void Open(SwfRect stage = {0, 11000, 0, 8000}) {
        SwfWriter writer(10, stage, 24.0);
        writer.Tag(1, {});
        writer.Tag(1, {});
        ASSERT_TRUE(player.OpenBytes(writer.Build(), "file:///t.swf", "t.swf")) << player.LastOpenError();
    }
    void Key(Platform::EventKind kind, const std::string& code) {
        Platform::Event event;
        event.type = kind;
        event.code = code;
        player.QueueKeyEvent(event);
    }
    // Holds the modifiers, taps the key, lets go, and runs one tick.
    void Chord(const std::vector<std::string>& modifiers, const std::string& key) {
        for (const std::string& m : modifiers) Key(Platform::EventKind::KeyDown, m);
        Key(Platform::EventKind::KeyDown, key);
        player.Update(0.0);
        Key(Platform::EventKind::KeyUp, key);
        for (const std::string& m : modifiers) Key(Platform::EventKind::KeyUp, m);
        player.Update(0.0);
    }

    SWFPlayer player{{"veltrane"}, ShellTesting::FakeEnvironment({})};
    std::vector<std::string> messages;
};

TEST(ShellPresentation, RenderScaleStepsAndFitNumbers) {
    const struct {
        int percent, direction, expected;
    } steps[] = {{37, 0, 50},   {100, 1, 100},  {101, 1, 105}, {102, 0, 100},
                 {103, 0, 105}, {104, -1, 100}, {999, 0, 400}, {77, 0, 77}};
    for (const auto& s : steps)
        EXPECT_EQ(SWFPlayer::StepRenderScale(s.percent, s.direction), s.expected) << s.percent << " " << s.direction;

    const struct {
        double value;
        int decimals;
        const char* text;
    } numbers[] = {{2.5, 3, "2.5"},   {0.0004, 3, "0"}, {640, 1, "640"},    {2.0 / 3.0, 3, "0.667"},
                   {-0.0001, 3, "0"}, {2, 3, "2"},      {412.35, 0, "412"}, {-1.25, 1, "-1.3"}};
    for (const auto& n : numbers) EXPECT_EQ(SWFPlayer::FormatFitNumber(n.value, n.decimals), n.text) << n.value;
}

TEST_F(ShellToolsTest, ManualRenderScaleFollowsTheStageScaleAndIsReported) {
    Open({0, 550 * 20, 0, 400 * 20});
    player.SetupCamera();
    // Information lines are kept only above the default level.
    player.Diagnostics()->SetLevel(2);
    // The stage shown at half its size: a manual 100% draws at twice the screen's size.
    Gfx::GLState::SetBackbufferSize(275, 200);
    player.renderScaleAuto = false;
    player.SetRenderScalePercent(100);
    EXPECT_FLOAT_EQ(player.appliedRenderScale, 2.0f);
    EXPECT_FLOAT_EQ(player.GetPresentation()->resolutionScale, 2.0f);
    EXPECT_EQ(player.Diagnostics()->IssueCount(SwfDiagnosticCategory::Rendering,
                                               "Resolution 100% of the game: drawn at 2 of the screen's size"),
              1);
    // The fit of the stage is logged once.
    EXPECT_EQ(player.lastViewportFitText,
              "Stage 550x400 in viewport 275x200 [ShowAll/Center] -> scale (0.5,0.5) offset (0,0)");
    player.SetRenderScaleAuto(true);
    EXPECT_FLOAT_EQ(player.appliedRenderScale, 1.0f);
    EXPECT_EQ(player.Diagnostics()->IssueCount(SwfDiagnosticCategory::Rendering,
                                               "Resolution auto: drawn at the screen's size"),
              1);
    Gfx::GLState::SetBackbufferSize(1, 1);
}

TEST_F(ShellToolsTest, AntialiasingFollowsQualityAndPixelScale) {
    Open();
    player.SetupCamera();
    SwfPresentation& presentation = *player.GetPresentation();
    const struct {
        const char16_t* text;
        int shellQuality;
        float scale;
        int samples;
    } cases[] = {{u"8X8", 4, 2.0f, 4},  {u"MEDIUM", 4, 3.0f, 1}, {u"HIGH", 0, 1.0f, 1},
                 {u"BEST", 1, 1.0f, 2}, {u"LOW", 4, 1.0f, 1},    {u"16X16", 2, 1.0f, 8}};
    for (const auto& c : cases) {
        player.Runtime()->stageQualityName = c.text;
        player.quality = c.shellQuality;
        presentation.effectiveScale = c.scale;
        const StageAntialiasing choice = player.StageAntialiasSamples();
        EXPECT_EQ(choice.samples, c.samples) << std::string(c.text, c.text + 3) << " " << c.shellQuality;
        EXPECT_FLOAT_EQ(choice.pixelScaleSquared, c.scale * c.scale);
    }
}

TEST_F(ShellToolsTest, SlowDrawingHasHysteresis) {
    // 30 fps: slow above 8.33 ms, fast again below 5.56 ms.
    player.NoteDrawTime(0.009, 30.0f);
    EXPECT_TRUE(player.drawIsSlow);
    player.averageDrawSeconds = 0.006;
    player.NoteDrawTime(0.006, 30.0f);
    EXPECT_TRUE(player.drawIsSlow);
    player.averageDrawSeconds = 0.005;
    player.NoteDrawTime(0.005, 30.0f);
    EXPECT_FALSE(player.drawIsSlow);
}

TEST_F(ShellToolsTest, SpeedStepsAndMessages) {
    player.SetPlaybackSpeed(8.0);
    EXPECT_EQ(player.playbackSpeed, 4.0);
    player.SetPlaybackSpeed(0.1);
    player.SetPlaybackSpeed(0.1);  // already in force: no message
    player.SetPlaybackSpeed(2.0);
    player.SetPlaybackSpeed(1.0);
    player.StepPlaybackSpeed(-1);
    player.StepPlaybackSpeed(-1);
    player.StepPlaybackSpeed(-1);  // stays at 1/4
    EXPECT_EQ(messages, (std::vector<std::string>{"Speed 4x", "Speed 1/4x", "Speed 2x", "Normal speed", "Speed 1/2x",
                                                  "Speed 1/4x"}));
    EXPECT_EQ(toolsLog.back(), "[Veltrane tools] Speed 1/4x");
    // Outside the table, a step goes to 0.5 up.
    player.playbackSpeed = 0.3;
    player.StepPlaybackSpeed(1);
    EXPECT_EQ(player.playbackSpeed, 0.5);
    // Closing the movie brings normal speed back.
    Open();
    player.CloseMovie();
    EXPECT_EQ(player.playbackSpeed, 1.0);
}

TEST_F(ShellToolsTest, ChordsRunTheirCommandsAndReserveOnlyTheirKey) {
    Open();
    std::vector<std::pair<int, bool>> reserved;
    // Escape's reservation follows the movie's full screen every tick; the chords' keys are the point here.
    player.reserveKey = [&](int code, bool on) {
        if (code != 27) reserved.emplace_back(code, on);
    };
    Chord({"ControlLeft", "ShiftLeft"}, "ArrowRight");
    EXPECT_EQ(messages, std::vector<std::string>{"Speed 2x"});
    EXPECT_EQ(reserved, (std::vector<std::pair<int, bool>>{{39, true}, {39, false}}));
    Chord({"ControlRight", "ShiftRight"}, "Digit0");
    EXPECT_EQ(player.playbackSpeed, 1.0);
    // Alt with the command key, or no command key, leaves the key to the movie.
    Chord({"ControlLeft", "AltLeft", "ShiftLeft"}, "ArrowRight");
    Chord({"ShiftLeft"}, "ArrowRight");
    EXPECT_EQ(player.playbackSpeed, 1.0);
    // Ctrl+= zooms in, Ctrl+3 shows all again.
    Chord({"ControlLeft"}, "Equal");
    EXPECT_EQ(player.Runtime()->stage->zoom, 2.0f);
    Chord({"ControlLeft"}, "Digit3");
    EXPECT_EQ(player.Runtime()->stage->zoom, 1.0f);
    // A screenshot before any picture was presented says so.
    Chord({"ControlLeft", "ShiftLeft"}, "KeyS");
    EXPECT_EQ(messages.back(), "No picture to save yet");
    // Ctrl+Q quits through the application.
    int quits = 0;
    AppServices::quitHook = [&] { ++quits; };
    Chord({"ControlLeft"}, "KeyQ");
    EXPECT_EQ(quits, 1);
    player.reserveKey = nullptr;
}

TEST_F(ShellToolsTest, ProjectorFsCommands) {
    Open();
    int quits = 0;
    AppServices::quitHook = [&] { ++quits; };
    std::vector<bool> fullScreen;
    player.setFullScreen = [&](bool on) { fullScreen.push_back(on); };

    player.HandleFsCommand(u"trapallkeys", u"true");
    EXPECT_TRUE(player.trapAllKeys);
    Chord({"ControlLeft"}, "KeyQ");
    EXPECT_EQ(quits, 0);  // every shortcut is off
    player.HandleFsCommand(u" TrapAllKeys ", u" FALSE ");
    EXPECT_FALSE(player.trapAllKeys);
    player.HandleFsCommand(u"trapallkeys", u"on");  // only "true", "1" and "yes" count
    EXPECT_FALSE(player.trapAllKeys);

    player.HandleFsCommand(u"allowscale", u"false");
    EXPECT_EQ(player.Runtime()->stage->scaleMode, 3);
    player.HandleFsCommand(u"allowscale", u"1");
    EXPECT_EQ(player.Runtime()->stage->scaleMode, 0);
    player.HandleFsCommand(u"showmenu", u"no");
    EXPECT_EQ(player.Runtime()->stage->showMenu, 0);
    player.HandleFsCommand(u"fullscreen", u"yes");
    EXPECT_EQ(fullScreen, std::vector<bool>{true});
    // A movie cannot start programs.
    player.HandleFsCommand(u"exec", u"/bin/sh");
    player.HandleFsCommand(u"quit", u"");
    EXPECT_EQ(quits, 0);  // served by the next tick
    player.Update(0.0);
    EXPECT_EQ(quits, 1);
    // A new movie starts with the keys its own.
    player.HandleFsCommand(u"trapallkeys", u"yes");
    Open();
    EXPECT_FALSE(player.trapAllKeys);
}

TEST_F(ShellToolsTest, FsCommandsOfTheMovieReachTheShell) {
    Open();
    Avm1::Avm1FsCommandRequest request;
    request.command = u"allowscale";
    request.arguments = u"false";
    player.Runtime()->fsCommandRequested.Invoke(request);
    EXPECT_EQ(player.Runtime()->stage->scaleMode, 3);
}

}  // namespace
}  // namespace Veltrane::Core

namespace Veltrane::Core {
namespace {

TEST(ShortcutKeys, PressesCountOnceAndFocusLossLetsGo) {
    ShortcutKeys keys;
    // Down and up between two ticks: one press, held for that tick, then gone.
    keys.Press("KeyS");
    keys.Release("KeyS");
    keys.BeginTick();
    EXPECT_TRUE(keys.WentDown("KeyS"));
    EXPECT_TRUE(keys.IsDown("KeyS"));
    EXPECT_TRUE(keys.WentUp("KeyS"));
    keys.BeginTick();
    EXPECT_FALSE(keys.WentDown("KeyS"));
    EXPECT_FALSE(keys.IsDown("KeyS"));
    // A held key's repeats are not new presses.
    keys.Press("ControlLeft");
    keys.BeginTick();
    keys.Press("ControlLeft");
    keys.BeginTick();
    EXPECT_FALSE(keys.WentDown("ControlLeft"));
    EXPECT_TRUE(keys.IsDown("ControlLeft"));
    keys.ReleaseAll();
    keys.BeginTick();
    EXPECT_FALSE(keys.IsDown("ControlLeft"));
}

}  // namespace
}  // namespace Veltrane::Core
