// ActionScript 1/2 movies in the built program: conformance runs write what
// the frame scripts trace, input scripts reach buttons and key handlers.
#include <gtest/gtest.h>

#include <chrono>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/app/PlayerProcess.h"
#include "tests/support/Avm1Assembler.h"
#include "tests/support/SwfWriter.h"

namespace {

namespace fs = std::filesystem;
using Veltrane::Testing::Avm1Assembler;
using Veltrane::Testing::Avm1Int;
using Veltrane::Testing::Avm1Op;
using Veltrane::Testing::Bytes;
using Veltrane::Testing::SwfRect;
using Veltrane::Testing::SwfWriter;

class Avm1ProgramRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (Veltrane::PlayerProcess::ProgramPath().empty()) GTEST_SKIP() << "run through ctest";
        char pattern[] = "/tmp/veltrane-avm1-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override {
        if (!root.empty()) fs::remove_all(root);
    }
    std::string Write(const std::string& name, const Bytes& bytes) const {
        const std::string path = root + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // A conformance run of |frames| frames; the trace file's text.
    std::string Conform(const std::string& movie, int frames, const std::vector<std::string>& args = {},
                        std::vector<std::string> settings = {}) {
        const std::string out = root + "/out.txt";
        settings.push_back("HOME=" + root);
        settings.push_back("XDG_DATA_HOME=" + root + "/data");
        settings.push_back("VELTRANE_CONFORM=" + std::to_string(frames));
        settings.push_back("VELTRANE_CONFORM_OUT=" + out);
        std::vector<std::string> all = args;
        all.push_back(movie);
        last = Veltrane::PlayerProcess::Start(Veltrane::PlayerProcess::ProgramPath(), all, settings);
        std::ifstream file(out);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }
    std::string root;
    Veltrane::PlayerProcess::Run last;
};

Bytes TraceBlock(const std::string& text) {
    Avm1Assembler as;
    as.Trace(text);
    return as.Build();
}

TEST_F(Avm1ProgramRunTest, FrameScriptsTraceIntoTheConformanceOutput) {
    SwfWriter writer(6, SwfRect{0, 4000, 0, 3000}, 12.0);
    writer.DoAction(TraceBlock("one")).ShowFrame();
    writer.DoAction(TraceBlock("two")).ShowFrame();
    Avm1Assembler third;
    third.SetVariable("n", Avm1Int{6});
    third.Push({std::string("n")}).Op(Avm1Op::GetVariable).Push({Avm1Int{7}}).Op(Avm1Op::Multiply);
    third.Op(Avm1Op::Trace);
    writer.DoAction(third.Build()).ShowFrame();
    const std::string text = Conform(Write("frames.swf", writer.Build()), 4);
    EXPECT_EQ(last.status, 0) << last.log;
    // The root loops: the fourth frame is the first again.
    EXPECT_EQ(text, "one\ntwo\n42\none\n") << last.log;
}

TEST_F(Avm1ProgramRunTest, FlashVarsAreRootVariablesBeforeTheFirstFrame) {
    SwfWriter writer(6, SwfRect{0, 4000, 0, 3000}, 12.0);
    Avm1Assembler as;
    as.Push({std::string("this")}).Op(Avm1Op::GetVariable).Push({std::string("who")}).Op(Avm1Op::GetMember);
    as.Op(Avm1Op::Trace);
    writer.DoAction(as.Build()).ShowFrame();
    const std::string text = Conform(Write("vars.swf", writer.Build()), 1, {"-flashvars", "who=a+b%21&x=1"});
    EXPECT_EQ(last.status, 0) << last.log;
    EXPECT_EQ(text, "a b!\n") << last.log;
}

// DefineButton2 of one record (all four states show |shape|) and its
// conditions: (condition word, action block).
Bytes DefineButton2(uint16_t id, uint16_t shape, const std::vector<std::pair<uint16_t, Bytes>>& conditions) {
    Bytes records = {0x0F, static_cast<uint8_t>(shape), static_cast<uint8_t>(shape >> 8), 1, 0, 0x00, 0x00, 0x00};
    Bytes body = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), 0};
    const size_t offset = 2 + records.size();
    body.push_back(static_cast<uint8_t>(offset));
    body.push_back(static_cast<uint8_t>(offset >> 8));
    body.insert(body.end(), records.begin(), records.end());
    for (size_t i = 0; i < conditions.size(); ++i) {
        Bytes actions = conditions[i].second;
        actions.push_back(0);
        const size_t size = i + 1 == conditions.size() ? 0 : 4 + actions.size();
        body.push_back(static_cast<uint8_t>(size));
        body.push_back(static_cast<uint8_t>(size >> 8));
        body.push_back(static_cast<uint8_t>(conditions[i].first));
        body.push_back(static_cast<uint8_t>(conditions[i].first >> 8));
        body.insert(body.end(), actions.begin(), actions.end());
    }
    return body;
}

TEST_F(Avm1ProgramRunTest, AClickAndAKeyOfTheInputScriptReachTheButtonsConditions) {
    SwfWriter writer(6, SwfRect{0, 4000, 0, 4000}, 30.0);
    writer.DefineShape(1, SwfRect{0, 4000, 0, 4000}, Veltrane::Testing::SwfRgba{0, 128, 255, 255});
    const uint16_t kPress = 0x0004, kRelease = 0x0008, kSpace = 32 << 9;
    writer.Tag(
        34, DefineButton2(
                2, 1,
                {{kPress, TraceBlock("pressed")}, {kRelease, TraceBlock("released")}, {kSpace, TraceBlock("space")}}));
    Veltrane::Testing::SwfPlaceObject place;
    place.depth = 1;
    place.characterId = 2;
    writer.PlaceObject2(place);
    writer.ShowFrame();
    // The window takes the stage size; the button covers the whole stage. Script times count from start-up, and
    // input that comes before the first tick finds no button yet (loading alone can take 0.3 s on a busy
    // machine): the click comes well after it. The run ends by the script's quit, not by a frame count that a
    // fast machine could finish before the input.
    const std::string text = Conform(Write("button.swf", writer.Build()), 100000, {},
                                     {"VELTRANE_INPUT_SCRIPT=3:click:100:100;3.5:tap:Space;4.5:quit:x"});
    EXPECT_EQ(last.status, 0) << last.log;
    EXPECT_EQ(text, "pressed\nreleased\nspace\n") << last.log;
}

TEST_F(Avm1ProgramRunTest, ClicksReachTheMovieBelowTheMenuBarButNotThroughIt) {
    // A button over the stage's top 20 pixels; the window shows the menu bar above the stage.
    SwfWriter writer(6, SwfRect{0, 4000, 0, 4000}, 30.0);
    writer.DefineShape(1, SwfRect{0, 4000, 0, 400}, Veltrane::Testing::SwfRgba{0, 128, 255, 255});
    const uint16_t kPress = 0x0004;
    writer.Tag(34, DefineButton2(2, 1, {{kPress, TraceBlock("pressed")}}));
    Veltrane::Testing::SwfPlaceObject place;
    place.depth = 1;
    place.characterId = 2;
    writer.PlaceObject2(place);
    writer.ShowFrame();
    const std::string movie = Write("strip.swf", writer.Build());
    // A click on the bar (10 pixels down) opens a title's menu and presses nothing; Escape closes the menu. A
    // click 10 pixels into the stage (36 down) then presses the button. The pointer comes off the bar before
    // that press: the movie takes a press only after its pointer was given back to it. The first click waits
    // for the window on a busy machine: steps that arrive in one tick would not show the gating.
    last = Veltrane::PlayerProcess::Start(
        Veltrane::PlayerProcess::ProgramPath(), {movie},
        {"HOME=" + root, "XDG_DATA_HOME=" + root + "/data",
         "VELTRANE_INPUT_SCRIPT=6:click:150:10;6.5:tap:Escape;7:move:150:36;7.5:click:150:36;9:quit:x"});
    EXPECT_EQ(last.status, 0) << last.log;
    std::size_t count = 0;
    for (std::size_t at = last.log.find("[SWF trace] pressed"); at != std::string::npos;
         at = last.log.find("[SWF trace] pressed", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << last.log;
}

TEST_F(Avm1ProgramRunTest, FileExitFromTheMenuBarQuitsTheProgram) {
    SwfWriter writer(6, SwfRect{0, 4000, 0, 4000}, 30.0);
    writer.ShowFrame();
    const std::string movie = Write("plain.swf", writer.Build());
    // "File" is the first title of the bar; "Exit" is its fifth row, two separators down. The clicks come
    // after the first frames (slow on a busy machine), so that each lands in a tick of its own.
    const auto start = std::chrono::steady_clock::now();
    last = Veltrane::PlayerProcess::Start(Veltrane::PlayerProcess::ProgramPath(), {movie},
                                          {"HOME=" + root, "XDG_DATA_HOME=" + root + "/data",
                                           "VELTRANE_INPUT_SCRIPT=3:click:20:13;4:click:60:180;40:quit:x"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(last.status, 0) << last.log;
    // Well before the script's own quit.
    EXPECT_LT(seconds, 30.0) << last.log;
}

TEST_F(Avm1ProgramRunTest, AGetUrlToAWebPageReachesTheRuntimesOpenerNotTheVoid) {
    SwfWriter writer(6, SwfRect{0, 4000, 0, 3000}, 12.0);
    Avm1Assembler as;
    as.GetUrl("http://example.invalid/page", "_blank");
    as.Trace("after");
    writer.DoAction(as.Build()).ShowFrame();
    // The runtime's own handler takes it; an automated run opens no browser.
    const std::string text = Conform(Write("link.swf", writer.Build()), 1);
    EXPECT_EQ(last.status, 0) << last.log;
    EXPECT_EQ(text, "after\n") << last.log;
    EXPECT_EQ(last.log.find("has no host navigation handler"), std::string::npos) << last.log;
}

TEST_F(Avm1ProgramRunTest, TheKeyOfAShellShortcutNeverReachesTheMovie) {
    // A Key listener traces the code of every key that goes down.
    SwfWriter writer(6, SwfRect{0, 4000, 0, 4000}, 30.0);
    Avm1Assembler as;
    as.Push({std::string("k"), Avm1Int{0}}).Op(Avm1Op::InitObject).Op(Avm1Op::SetVariable);
    as.Push({std::string("k")}).Op(Avm1Op::GetVariable).Push({std::string("onKeyDown")});
    as.DefineFunction("", {}, [](Avm1Assembler& body) {
        body.Push({Avm1Int{0}, std::string("Key")}).Op(Avm1Op::GetVariable);
        body.Push({std::string("getCode")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Trace);
    });
    as.Op(Avm1Op::SetMember);
    as.Push({std::string("k")}).Op(Avm1Op::GetVariable).Push({Avm1Int{1}, std::string("Key")});
    as.Op(Avm1Op::GetVariable).Push({std::string("addListener")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Pop);
    as.Op(Avm1Op::Stop);
    writer.DoAction(as.Build()).ShowFrame();
    // Ctrl+Shift+R is the shell's (video recording); the movie sees the modifiers and the Space after it.
    const std::string text =
        Conform(Write("keys.swf", writer.Build()), 100000, {},
                {"VELTRANE_INPUT_SCRIPT=3:down:ControlLeft;3.1:down:ShiftLeft;3.3:tap:KeyR;3.6:up:ShiftLeft;"
                 "3.6:up:ControlLeft;4:tap:Space;5:quit:x"});
    EXPECT_EQ(last.status, 0) << last.log;
    EXPECT_EQ(text, "17\n16\n32\n") << last.log;
}

}  // namespace
