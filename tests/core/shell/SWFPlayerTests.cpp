#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>

#include "avm1/Avm1ScriptMachineHost.h"
#include "avm2/Avm2ExecutionOptions.h"
#include "base/Log.h"
#include "base/SwfDiagnostics.h"
#include "core/SwfMovieContext.h"
#include "core/SwfRuntime.h"
#include "display/MovieClip.h"
#include "input/InputState.h"
#include "core/shell/MovieFile.h"
#include "core/shell/SWFPlayer.h"
#include "tests/core/CoreTestSupport.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "tests/core/shell/ShellTestSupport.h"
#include "tests/support/Avm1Assembler.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::Core {
namespace {

using ShellTesting::FakeEnvironment;

using Testing::Bytes;
using Testing::SwfCompression;
using Testing::SwfRect;
using Testing::SwfWriter;

std::mutex logLock;
std::vector<std::string> logLines;

void CaptureLog(LogLevel level, const std::string& text) {
    std::lock_guard<std::mutex> guard(logLock);
    logLines.push_back(std::to_string(static_cast<int>(level)) + " " + text);
}

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("veltrane-shell-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        logLines.clear();
        Log::SetSink(CaptureLog);
    }
    void TearDown() override {
        Log::SetSink(nullptr);
        std::filesystem::remove_all(folder);
    }
    std::string Write(const std::string& name, const Bytes& bytes) {
        std::filesystem::path path = folder / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    std::vector<std::string> ErrorLines() const {
        std::vector<std::string> lines;
        for (const std::string& line : logLines) {
            if (line.rfind("2 ", 0) == 0) lines.push_back(line.substr(2));
        }
        return lines;
    }

    std::filesystem::path folder;
};

Bytes SimpleMovie(std::uint16_t frames, SwfRect stage = {0, 11000, 0, 8000}, double rate = 24.0) {
    SwfWriter writer(10, stage, rate);
    for (std::uint16_t i = 0; i < frames; ++i) writer.Tag(1, {});
    return writer.Build();
}

TEST_F(ShellTest, OpeningErrorsNameTheFileAndTheCause) {
    Bytes good = SimpleMovie(2);
    Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    Bytes corruptCompressed = {'C', 'W', 'S', 10, 200, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::filesystem::create_directories(folder / "dir.swf");
    struct Case {
        std::string path;
        std::string cause;
    };
    const Case cases[] = {
        {(folder / "missing.swf").string(), "does not exist"},
        {(folder / "dir.swf").string(), "is a folder"},
        {Write("empty.swf", {}), "is empty"},
        {Write("text.swf", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}), "not a SWF movie"},
        {Write("short.swf", {'F', 'W', 'S', 10}), "truncated"},
        {Write("half.swf", truncated), "truncated"},
        {Write("corrupt.swf", corruptCompressed), "Failed to load"},
    };
    SWFPlayer player({"veltrane"}, FakeEnvironment({}));
    player.Initialize();
    ASSERT_TRUE(player.OpenFile(Write("good.swf", good)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        logLines.clear();
        EXPECT_FALSE(player.OpenFile(c.path));
        std::vector<std::string> errors = ErrorLines();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.path), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(c.cause), std::string::npos) << errors[0];
        EXPECT_EQ(player.LastOpenError(), errors[0]);
    }
    // A failed open before the load keeps the playing movie; the player stays usable.
    EXPECT_TRUE(player.OpenFile(Write("again.swf", good)));
    EXPECT_TRUE(player.LastOpenError().empty());
}

TEST_F(ShellTest, GarbageBytesLeaveNoRuntime) {
    SWFPlayer player({"veltrane"}, FakeEnvironment({}));
    player.Initialize();
    EXPECT_FALSE(player.OpenBytes({}, "file:///x.swf", "x.swf"));
    EXPECT_EQ(player.LastOpenError(), "SWF byte array is empty.");
    Bytes garbage(20, 0xAB);
    EXPECT_FALSE(player.OpenBytes(garbage, "file:///x.swf", "x.swf"));
    EXPECT_FALSE(player.HasMovie());
}

TEST_F(ShellTest, PresentationFollowsTheStage) {
    SWFPlayer player({"veltrane"}, FakeEnvironment({}));
    player.Initialize();
    PresentationSize seen;
    player.presentationChanged = [&](const PresentationSize& size) { seen = size; };
    ASSERT_TRUE(player.OpenFile(Write("m.swf", SimpleMovie(3, {0, 6400, 0, 4801}, 30.0))));
    EXPECT_EQ(seen.width, 320);
    EXPECT_EQ(seen.height, 241);
    EXPECT_FLOAT_EQ(seen.frameRate, 30.0f);
}

TEST_F(ShellTest, StartMovieComesFromTheCommandLine) {
    std::string path = Write("start.swf", SimpleMovie(1));
    SWFPlayer player({"veltrane", "-swf", path, "-veltrane-nonsense"}, FakeEnvironment({}));
    player.Initialize();
    EXPECT_EQ(player.LaunchProblems().size(), 1u);
    EXPECT_TRUE(player.OpenStartMovie());
    EXPECT_TRUE(player.HasMovie());
}

TEST_F(ShellTest, AMovieOpenedFromAFileReadsItsImportedLibraryBesideIt) {
    SwfWriter library(8);
    library.DefineShape(3, SwfRect{0, 100, 0, 100}, Testing::SwfRgba{0, 255, 0, 255});
    CoreTesting::ExportAssets(library, {{3, "hero"}});
    library.ShowFrame();
    library.End();
    Write("lib.swf", library.Build());
    SwfWriter movie(8);
    CoreTesting::ImportAssets(movie, "lib.swf", {{7, "hero"}});
    movie.ShowFrame();
    movie.End();

    SWFPlayer player({"veltrane"}, FakeEnvironment({}));
    player.Initialize();
    ASSERT_TRUE(player.OpenFile(Write("main.swf", movie.Build())));
    ASSERT_NE(player.Runtime(), nullptr);
    Core::SwfMovieContext* owner = nullptr;
    std::uint16_t ownerId = 0;
    std::shared_ptr<Tags::SwfCharacter> character;
    EXPECT_TRUE(player.Runtime()->ResolveCharacter(nullptr, 7, owner, ownerId, character));
    EXPECT_EQ(ownerId, 3);
}

TEST_F(ShellTest, ActionScript3MovieSaysItsScriptsDoNotRun) {
    SwfWriter writer(10, {0, 11000, 0, 8000}, 24.0);
    writer.Tag(69, {0x08, 0, 0, 0});  // FileAttributes: ActionScript 3
    writer.Tag(1, {});
    SWFPlayer player({"veltrane"}, FakeEnvironment({}));
    player.Initialize();
    ASSERT_TRUE(player.OpenFile(Write("as3.swf", writer.Build())));
    EXPECT_TRUE(player.IsActionScript3());
    int lines = 0;
    for (const std::string& line : logLines)
        lines += line.find("its scripts do not run yet") != std::string::npos ? 1 : 0;
    EXPECT_EQ(lines, 1);
}

TEST_F(ShellTest, ConformanceRunSingleStepsWritesTracesAndQuits) {
    std::string out = (folder / "trace.txt").string();
    std::string movie = Write("c.swf", SimpleMovie(5, {0, 11000, 0, 8000}, 25.0));
    SWFPlayer player({"veltrane", "-swf", movie},
                     FakeEnvironment({{"VELTRANE_CONFORM", "3"}, {"VELTRANE_CONFORM_OUT", out}}));
    player.Initialize();
    EXPECT_TRUE(player.conformMode);
    std::vector<std::pair<double, bool>> calls;
    std::int32_t frame = 0;
    player.updateHook = [&](SwfRuntime& runtime, double dt, bool singleStep) {
        calls.emplace_back(dt, singleStep);
        if (!singleStep) return 0;
        runtime.diagnostics->Trace(u"frame " + std::u16string(1, static_cast<char16_t>(u'1' + frame++)));
        return 1;
    };
    ASSERT_TRUE(player.OpenStartMovie());
    int ticks = 0;
    while (!player.QuitRequested() && ticks < 100) {
        player.Update(1.0);
        ++ticks;
    }
    EXPECT_TRUE(player.QuitRequested());
    EXPECT_EQ(player.ExitStatus(), 0);
    EXPECT_EQ(ticks, 3 + 9);
    ASSERT_EQ(calls.size(), 12u);
    EXPECT_TRUE(calls[0].second);
    EXPECT_NEAR(calls[0].first, 1.02 / 25.0, 1e-9);
    EXPECT_FALSE(calls[3].second);
    EXPECT_EQ(calls[3].first, 0.0);
    std::ifstream file(out, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "frame 1\nframe 2\nframe 3\n");
}

TEST_F(ShellTest, ConformanceRunPlaysTheTimelineOneFrameATick) {
    std::string movie = Write("t.swf", SimpleMovie(10, {0, 11000, 0, 8000}, 20.0));
    SWFPlayer player({"veltrane", "-swf", movie}, FakeEnvironment({{"VELTRANE_CONFORM", "4"}}));
    player.Initialize();
    ASSERT_TRUE(player.OpenStartMovie());
    int ticks = 0;
    std::vector<std::int32_t> frames;
    while (!player.QuitRequested() && ticks < 100) {
        player.Update(5.0);  // a long stall still runs one frame per tick
        frames.push_back(player.Runtime()->rootClip->currentFrame);
        ++ticks;
    }
    EXPECT_TRUE(player.QuitRequested());
    EXPECT_EQ(player.conformFrames, 4);
    ASSERT_GE(frames.size(), 4u);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(frames[i], frames[i - 1] + 1) << i;
    // The post-roll steps run no frames.
    EXPECT_EQ(frames.back(), frames[3]);
}

TEST_F(ShellTest, ConformanceRunWithABrokenMovieExitsNonZero) {
    std::string movie = Write("bad.swf", {'n', 'o', 'p', 'e'});
    SWFPlayer player({"veltrane", "-swf", movie}, FakeEnvironment({{"VELTRANE_CONFORM", "2"}}));
    player.Initialize();
    EXPECT_FALSE(player.OpenStartMovie());
    EXPECT_TRUE(player.QuitRequested());
    EXPECT_NE(player.ExitStatus(), 0);
}

TEST_F(ShellTest, UnwritableConformOutputWarnsAndGoesOn) {
    SWFPlayer player({"veltrane"}, FakeEnvironment({{"VELTRANE_CONFORM", "1"},
                                                    {"VELTRANE_CONFORM_OUT", (folder / "no/such/dir/t").string()},
                                                    {"VELTRANE_CONFORM_VERSION", "9"}}));
    player.Initialize();
    EXPECT_EQ(player.conformTarget, 1);
    EXPECT_EQ(player.playerVersion, 9);
    bool warned = false;
    for (const std::string& line : logLines) warned |= line.find("1 VELTRANE_CONFORM_OUT could not be written: ") == 0;
    EXPECT_TRUE(warned);
}

TEST(ShellEnvironment, IntegersReadLikeAtoi) {
    auto environment = FakeEnvironment({{"A", "12abc"}, {"B", ""}, {"C", "x"}, {"D", "-4"}});
    EXPECT_EQ(SWFPlayer::ReadIntEnvironment(environment, "A"), 12);
    EXPECT_EQ(SWFPlayer::ReadIntEnvironment(environment, "B"), 0);
    EXPECT_EQ(SWFPlayer::ReadIntEnvironment(environment, "C"), 0);
    EXPECT_EQ(SWFPlayer::ReadIntEnvironment(environment, "D"), -4);
    EXPECT_EQ(SWFPlayer::ReadIntEnvironment(environment, "unset"), 0);
}

}  // namespace
}  // namespace Veltrane::Core

namespace Veltrane::Core {
namespace {

TEST(ShellControls, RenderScaleAndVolumeClamp) {
    const std::pair<int, int> cases[] = {{40, 50},   {100, 100},  {102, 100}, {103, 105},
                                         {398, 400}, {1000, 400}, {75, 75}};
    for (const auto& [given, expected] : cases) EXPECT_EQ(SWFPlayer::ClampRenderScalePercent(given), expected) << given;
    SWFPlayer player({"veltrane"}, ShellTesting::FakeEnvironment({}));
    player.SetVolume(1.5f);
    EXPECT_EQ(player.volume, 1.0f);
    player.SetVolume(-0.2f);
    EXPECT_EQ(player.volume, 0.0f);
    // Pausing without a movie holds nothing.
    player.SetPaused(true);
    EXPECT_FALSE(player.IsPaused());
    player.PlayMovie();
    player.GotoMovieFrame(3);
}

TEST(ShellControls, GotoKeepsPlayingAndPauseHoldsTheTimeline) {
    SWFPlayer player({"veltrane"}, ShellTesting::FakeEnvironment({}));
    SwfWriter writer(10, {0, 11000, 0, 8000}, 24.0);
    for (int i = 0; i < 6; ++i) writer.Tag(1, {});
    ASSERT_TRUE(player.OpenBytes(writer.Build(), "file:///g.swf", "g.swf"));
    int frames = 0;
    player.updateHook = [&](SwfRuntime&, double, bool) { return ++frames, 1; };
    player.GotoMovieFrame(1);
    EXPECT_EQ(player.Runtime()->rootClip->currentFrame, 0);
    EXPECT_TRUE(player.Runtime()->rootClip->playing);
    player.SetPaused(true);
    EXPECT_TRUE(player.IsPaused());
    player.Update(0.1);
    EXPECT_EQ(frames, 0);
    player.SetPaused(false);
    player.Update(0.1);
    EXPECT_EQ(frames, 1);
    player.StopMovie();
    EXPECT_FALSE(player.Runtime()->rootClip->playing);
}

// A movie whose first frame glows an opaque red bitmap into an empty one
// through BitmapData.applyFilter and traces a pixel of the result.
Bytes GlowFilterMovie() {
    using Testing::Avm1Assembler;
    using Testing::Avm1Int;
    using Testing::Avm1Op;
    using Testing::Avm1PushValue;
    Avm1Assembler a;
    const auto path = [&a](std::initializer_list<const char*> parts) {
        bool first = true;
        for (const char* part : parts) {
            a.Push({std::string(part)}).Op(first ? Avm1Op::GetVariable : Avm1Op::GetMember);
            first = false;
        }
    };
    // Arguments are pushed last first.
    const auto construct = [&](std::initializer_list<const char*> package, const char* name,
                               const std::vector<Avm1PushValue>& reversed) {
        a.Push(reversed);
        a.Push({Avm1Int{static_cast<std::int32_t>(reversed.size())}});
        path(package);
        a.Push({std::string(name)}).Op(Avm1Op::NewMethod);
    };
    a.Push({std::string("src")});
    construct({"flash", "display"}, "BitmapData", {4294901760.0, true, Avm1Int{8}, Avm1Int{8}});
    a.Op(Avm1Op::SetVariable);
    a.Push({std::string("dst")});
    construct({"flash", "display"}, "BitmapData", {Avm1Int{0}, true, Avm1Int{8}, Avm1Int{8}});
    a.Op(Avm1Op::SetVariable);
    // dst.applyFilter(src, src.rectangle, new flash.geom.Point(0, 0), new flash.filters.GlowFilter())
    construct({"flash", "filters"}, "GlowFilter", {});
    construct({"flash", "geom"}, "Point", {Avm1Int{0}, Avm1Int{0}});
    path({"src", "rectangle"});
    path({"src"});
    a.Push({Avm1Int{4}});
    path({"dst"});
    a.Push({std::string("applyFilter")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Pop);
    // trace(dst.getPixel32(4, 4))
    a.Push({Avm1Int{4}, Avm1Int{4}, Avm1Int{2}});
    path({"dst"});
    a.Push({std::string("getPixel32")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Trace);
    SwfWriter writer(8, {0, 2000, 0, 2000}, 24.0);
    writer.DoAction(a.BuildWithEnd());
    writer.ShowFrame();
    return writer.Build();
}

TEST_F(ShellTest, WithoutGraphicsScriptsFilterBitmapsOnTheCpu) {
    const std::string movie = Write("glow.swf", GlowFilterMovie());
    const std::string out = (folder / "trace.txt").string();
    SWFPlayer player({"veltrane", "-swf", movie},
                     FakeEnvironment({{"VELTRANE_CONFORM", "1"}, {"VELTRANE_CONFORM_OUT", out}}));
    player.graphicsAvailable = [] { return false; };
    // The script runs on the machine the application installs, for this test only.
    const auto factory = SwfRuntime::scriptMachineFactory;
    Avm1::Avm1ScriptMachineHost::Install();
    player.Initialize();
    const bool opened = player.OpenStartMovie();
    SwfRuntime::scriptMachineFactory = factory;
    ASSERT_TRUE(opened);
    // No renderer draw: the script's filter takes its CPU path.
    EXPECT_FALSE(static_cast<bool>(player.Runtime()->drawToBitmap));
    for (int ticks = 0; !player.QuitRequested() && ticks < 100; ++ticks) player.Update(1.0);
    EXPECT_TRUE(player.QuitRequested());
    std::ifstream file(out, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The source's opaque red stays over its own glow.
    EXPECT_EQ(text, "-65536\n");
}

TEST(ShellControls, TheRendererDrawIsInstalledOnlyWithGraphics) {
    for (const bool available : {false, true}) {
        SWFPlayer player({"veltrane"}, ShellTesting::FakeEnvironment({}));
        player.graphicsAvailable = [available] { return available; };
        SwfWriter writer(10, {0, 2000, 0, 2000}, 24.0);
        writer.ShowFrame();
        ASSERT_TRUE(player.OpenBytes(writer.Build(), "file:///d.swf", "d.swf"));
        EXPECT_EQ(static_cast<bool>(player.Runtime()->drawToBitmap), available);
        player.CloseMovie();
    }
}

TEST(ShellIdleWork, BuildsTheMoviesLargerShapesAheadAndDoesNothingWithoutAMovie) {
    SWFPlayer player({"veltrane"}, ShellTesting::FakeEnvironment({}));
    const auto deadline = [](int milliseconds) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   (std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds)).time_since_epoch())
            .count();
    };
    player.RunIdleWork(deadline(20));  // no movie yet

    SwfWriter writer(8);
    writer.DefinePolygon(9, 64, {200, 40, 40, 255});
    writer.ShowFrame();
    writer.End();
    ASSERT_TRUE(player.OpenBytes(writer.Build(), "file:///shapes.swf", "shapes.swf"));
    ASSERT_FALSE(player.Runtime()->movieContexts.empty());
    Rendering::SwfMeshCache* cache = player.Runtime()->movieContexts[0]->meshCache.get();
    ASSERT_NE(cache, nullptr);
    ASSERT_EQ(cache->AheadCount(), 1u);
    std::shared_ptr<Rendering::ShapeMesh> built;
    for (int round = 0; round < 200 && !cache->TryGetCached(Rendering::SwfMeshCache::ShapeKey(9), built); ++round)
        player.RunIdleWork(deadline(20));
    EXPECT_NE(built, nullptr);
}

TEST(ShellQuality, AQualityChangeReachesEveryMovieContextsMeshes) {
    SWFPlayer player({"veltrane"}, ShellTesting::FakeEnvironment({}));
    SwfWriter writer(8);
    writer.DefinePolygon(9, 8, {200, 40, 40, 255});
    writer.ShowFrame();
    writer.End();
    ASSERT_TRUE(player.OpenBytes(writer.Build(), "file:///q.swf", "q.swf"));
    ASSERT_FALSE(player.Runtime()->movieContexts.empty());
    SwfMovieContext* context = player.Runtime()->movieContexts[0];
    ASSERT_NE(context, nullptr);
    ASSERT_NE(context->meshCache, nullptr);
    // Shell value, mesh level; automatic is high for a small movie, out of range clamps.
    struct Case {
        std::int32_t value;
        std::int32_t level;
    };
    for (const Case& c : {Case{0, 0}, Case{3, 3}, Case{1, 1}, Case{4, 2}, Case{-5, 0}, Case{2, 2}, Case{9, 2}}) {
        player.SetQuality(c.value);
        EXPECT_EQ(context->meshCache->Quality(), c.level) << c.value;
        EXPECT_EQ(context->quality, c.level) << c.value;
        EXPECT_EQ(static_cast<std::int32_t>(player.Runtime()->quality), c.level) << c.value;
        // The stage quality scripts read stays the movie's.
        EXPECT_EQ(player.Runtime()->stageQualityName, u"HIGH") << c.value;
    }
}

// The shell's quality and stage quality settings are what a movie loads
// with: the runtime, its movie contexts and their meshes, and the stage.
TEST(ShellQuality, TheShellsSettingsReachTheMovieAtLoad) {
    SwfWriter writer(8);
    writer.DefinePolygon(9, 8, {200, 40, 40, 255});
    writer.ShowFrame();
    writer.End();
    const auto bytes = writer.Build();
    struct Case {
        std::int32_t quality;
        const char* stageQuality;
        SwfQuality runtimeQuality;
        std::int32_t level;
        const char16_t* stageName;
    };
    const Case cases[] = {
        {4, "", SwfQuality::High, 2, u"HIGH"},        {0, "", SwfQuality::Low, 0, u"HIGH"},
        {1, "", SwfQuality::Medium, 1, u"HIGH"},      {3, "", SwfQuality::Best, 3, u"HIGH"},
        {2, " low ", SwfQuality::High, 2, u"LOW"},    {4, "16x16", SwfQuality::High, 2, u"16X16"},
        {0, "nonsense", SwfQuality::Low, 0, u"HIGH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.quality) + " '" + c.stageQuality + "'");
        SWFPlayer player({"veltrane"}, ShellTesting::FakeEnvironment({}));
        player.SetQuality(c.quality);
        player.stageQuality = c.stageQuality;
        ASSERT_TRUE(player.OpenBytes(bytes, "file:///q.swf", "q.swf"));
        SwfRuntime* runtime = player.Runtime();
        EXPECT_EQ(runtime->quality, c.runtimeQuality);
        EXPECT_EQ(runtime->stageQualityName, c.stageName);
        ASSERT_FALSE(runtime->movieContexts.empty());
        SwfMovieContext* context = runtime->movieContexts[0];
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context->quality, c.level);
        ASSERT_NE(context->meshCache, nullptr);
        EXPECT_EQ(context->meshCache->Quality(), c.level);
    }
}

TEST(ShellLoad, EveryRuntimeTakesTheShellsExecutionOptions) {
    SWFPlayer player({"veltrane"}, ShellTesting::FakeEnvironment({}));
    SwfWriter writer(8);
    writer.ShowFrame();
    writer.End();
    const Bytes movie = writer.Build();
    ASSERT_TRUE(player.OpenBytes(movie, "file:///a.swf", "a.swf"));
    // The process's defaults when the shell was given none.
    const std::shared_ptr<Avm2::Avm2ExecutionOptions> defaults = Avm2::Avm2ExecutionOptions::Default();
    EXPECT_EQ(player.Runtime()->avm2ExecutionOptions, defaults);
    EXPECT_EQ(player.executionOptions, defaults);
    EXPECT_TRUE(defaults->IsOn(Avm2::Avm2ExecutionSwitch::QuickenedTier));
    EXPECT_FALSE(defaults->IsOn(Avm2::Avm2ExecutionSwitch::QuickenedBlocks));
    EXPECT_EQ(defaults->switches.size(), 18u);

    auto own = std::make_shared<Avm2::Avm2ExecutionOptions>();
    own->switches[0] = 0;
    player.executionOptions = own;
    ASSERT_TRUE(player.OpenBytes(movie, "file:///b.swf", "b.swf"));
    EXPECT_EQ(player.Runtime()->avm2ExecutionOptions, own);
}

TEST(ShellLoad, TheRuntimeGetsTheShellsInputSettingsBeforeItLoads) {
    SWFPlayer player({"veltrane"}, ShellTesting::FakeEnvironment({}));
    for (const bool focused : {false, true}) {
        player.windowFocused = focused;
        SwfWriter writer(8);
        writer.ShowFrame();
        writer.End();
        ASSERT_TRUE(player.OpenBytes(writer.Build(), "file:///i.swf", "i.swf"));
        SwfRuntime* runtime = player.Runtime();
        // One configuration, made once, shared by every movie the shell opens.
        ASSERT_NE(player.inputConfiguration, nullptr);
        EXPECT_EQ(runtime->inputConfiguration, player.inputConfiguration);
        EXPECT_EQ(runtime->initialFocus, std::optional<bool>(focused));
        EXPECT_EQ(runtime->focusTracker.current, focused);
        // Without a camera a window point maps to rows from the window's top.
        ASSERT_TRUE(runtime->pointerMapping);
        const Types::Vector2 mapped = runtime->pointerMapping({5.0f, 2.0f});
        EXPECT_EQ(mapped.x, 5.0f);
        EXPECT_EQ(mapped.y, static_cast<float>(std::max(1, InputSystem::CurrentWindowHeight())) - 2.0f);
        // The host's touch support, read when asked.
        ASSERT_TRUE(runtime->touchInputAvailable);
        for (const bool touch : {true, false}) {
            InputSystem::SetTouchSupported(touch);
            EXPECT_EQ(runtime->touchInputAvailable(), touch);
        }
        // No session recorder exists: host events are not recorded.
        EXPECT_FALSE(runtime->recordHostEvent);
    }
}

}  // namespace
}  // namespace Veltrane::Core
