#include <gtest/gtest.h>

#include <thread>

#include "base/TextEncoding.h"
#include "core/IMovieClipTimelines.h"
#include "display/MovieClip.h"
#include "display/ShapeObject.h"
#include "display/Stage.h"
#include "parsing/SwfHeader.h"
#include "tags/SwfMorphShapeCharacter.h"
#include "tags/SwfShapeCharacter.h"
#include "tests/core/CoreTestSupport.h"

namespace Veltrane::CoreTesting {
namespace {

using Core::SwfQuality;

TEST(SwfRuntimeLoad, WriterMovieLoadsHeadless) {
    RuntimeHolder runtime;
    runtime->Load(SimpleMovie(8, SwfRect{0, 11000, 0, 8000}, 30.0), SwfQuality::High, false, false);

    ASSERT_NE(runtime->stage, nullptr);
    ASSERT_NE(runtime->rootClip, nullptr);
    EXPECT_EQ(runtime->stageSettings.frameRect, (Types::TwipsRect{0, 11000, 0, 8000}));
    EXPECT_FLOAT_EQ(runtime->stageSettings.viewportWidth, 550.0f);
    EXPECT_FLOAT_EQ(runtime->stageSettings.viewportHeight, 400.0f);
    EXPECT_FLOAT_EQ(runtime->frameRate, 30.0f);
    EXPECT_TRUE(runtime->stageSettings.hasBackgroundColor);
    EXPECT_EQ(runtime->stageSettings.backgroundColor.r, 0x33);
    EXPECT_EQ(runtime->stageSettings.backgroundColor.b, 0x99);

    // The root is the stage's child at depth 0 and has no name in an ActionScript 1/2 movie.
    EXPECT_EQ(runtime->rootClip->parent, runtime->stage);
    EXPECT_EQ(runtime->rootClip->depth, 0);
    EXPECT_FALSE(runtime->rootClip->name.has_value());
    EXPECT_EQ(runtime->movieContexts.size(), 1u);
    EXPECT_EQ(runtime->movieContexts[0]->root, runtime->rootClip);
    EXPECT_TRUE(runtime->clockStarted);

    Core::SwfMovieContext* owner = nullptr;
    std::uint16_t ownerId = 0;
    std::shared_ptr<Tags::SwfCharacter> character;
    EXPECT_TRUE(runtime->ResolveCharacter(nullptr, 1, owner, ownerId, character));
    EXPECT_EQ(owner, runtime->movieContexts[0]);
    EXPECT_EQ(ownerId, 1);
    EXPECT_FALSE(runtime->ResolveCharacter(nullptr, 2, owner, ownerId, character));

    Display::DisplayObject* shape = runtime->InstantiateFrom(nullptr, 1, nullptr, nullptr);
    ASSERT_NE(shape, nullptr);
    EXPECT_STREQ(shape->GetClassName(), "ShapeObject");
    EXPECT_EQ(shape->characterId, 1);
    EXPECT_EQ(static_cast<Display::ShapeObject*>(shape)->bounds, (Types::TwipsRect{0, 200, 0, 200}));
}

TEST(SwfRuntimeLoad, ActionScript3RootIsNamedRoot1AndKeepsMismatchedBytes) {
    SwfWriter writer(10);
    writer.FileAttributes(true);
    writer.ShowFrame();
    writer.End();
    Bytes bytes = writer.Build();

    RuntimeHolder runtime;
    runtime->Load(bytes, SwfQuality::High, false, false);
    EXPECT_EQ(runtime->rootClip->name.value_or(u""), u"root1");
    EXPECT_EQ(runtime->keptFileBytes, nullptr);  // rebuilt from the parsed movie

    // A wrong length field keeps the file byte for byte.
    bytes[4] = static_cast<std::uint8_t>(bytes[4] + 1);
    runtime->Load(bytes, SwfQuality::High, false, false);
    ASSERT_NE(runtime->keptFileBytes, nullptr);
    EXPECT_EQ(*runtime->keptFileBytes, bytes);

    // A compressed file matches however its length field reads.
    runtime->Load(writer.Build(Testing::SwfCompression::Zlib), SwfQuality::High, false, false);
    EXPECT_EQ(runtime->keptFileBytes, nullptr);
}

TEST(SwfRuntimeLoad, FrameRateAndViewportAreClamped) {
    struct Case {
        double rate;
        SwfRect stage;
        float expectedRate;
        float width;
        float height;
    };
    const Case cases[] = {
        // The reader gives a zero rate the default of 12; 8.8 fixed point tops out below 256.
        {0.0, SwfRect{0, 11000, 0, 8000}, 12.0f, 550.0f, 400.0f},
        {255.0, SwfRect{0, 11000, 0, 8000}, 255.0f, 550.0f, 400.0f},
        {24.0, SwfRect{100, 0, 0, 8000}, 24.0f, 1.0f, 400.0f},
        {24.0, SwfRect{0, 10, 0, 10}, 24.0f, 1.0f, 1.0f},
    };
    RuntimeHolder runtime;
    for (const Case& c : cases) {
        runtime->Load(SimpleMovie(8, c.stage, c.rate), SwfQuality::High, false, false);
        EXPECT_FLOAT_EQ(runtime->frameRate, c.expectedRate) << c.rate;
        EXPECT_FLOAT_EQ(runtime->stageSettings.viewportWidth, c.width);
        EXPECT_FLOAT_EQ(runtime->stageSettings.viewportHeight, c.height);
    }
    runtime->viewportGiven = true;
    runtime->viewportWidth = 1100.0f;
    runtime->viewportHeight = 400.0f;
    runtime->Load(SimpleMovie(), SwfQuality::High, false, false);
    EXPECT_FLOAT_EQ(runtime->stageSettings.viewportWidth, 1100.0f);
}

TEST(SwfRuntimeLoad, LaunchOptionsReachTheStage) {
    struct Case {
        const char* label;
        std::int32_t scale;
        bool center;
        std::int32_t hostScale;
        bool hostScaleGiven;
        std::int32_t align;
        bool menu;
        // Expected stage state.
        std::int32_t effectiveAlign;
        Types::Vector2 viewScale;
        Types::Vector2 viewOffset;
    };
    // A 400 by 200 movie in an 800 by 800 viewport.
    const Case cases[] = {
        {"defaults", 0, false, 0, false, 0, true, 0, {2.0f, 2.0f}, {0.0f, 200.0f}},
        {"exact fit, menu off", 2, false, 0, false, 0, false, 0, {2.0f, 4.0f}, {0.0f, 0.0f}},
        {"no border", 1, false, 0, false, 0, true, 0, {4.0f, 4.0f}, {-400.0f, 0.0f}},
        {"no scale, top left", 3, false, 0, false, 5, true, 5, {1.0f, 1.0f}, {0.0f, 0.0f}},
        // Centring cancels the alignment for the effective value but not the requested one.
        {"centred alignment", 0, true, 0, false, 5, true, 0, {2.0f, 2.0f}, {0.0f, 200.0f}},
        {"no scale centred keeps the requested corner", 3, true, 0, false, 5, true, 0, {1.0f, 1.0f}, {0.0f, 0.0f}},
        // The host scale overrides the movie's mode and ignores its alignment.
        {"host exact fit", 3, false, 2, true, 5, true, 5, {2.0f, 4.0f}, {0.0f, 0.0f}},
        {"host scale zero is show all", 2, false, 0, true, 0, true, 0, {2.0f, 2.0f}, {0.0f, 200.0f}},
        {"host scale not given", 0, false, 2, false, 0, true, 0, {2.0f, 2.0f}, {0.0f, 200.0f}},
    };
    RuntimeHolder runtime;
    runtime->viewportGiven = true;
    runtime->viewportWidth = 800.0f;
    runtime->viewportHeight = 800.0f;
    for (const Case& c : cases) {
        runtime->scaleMode = c.scale;
        runtime->centerStage = c.center;
        runtime->hostScale = c.hostScale;
        runtime->hostScaleGiven = c.hostScaleGiven;
        runtime->stageAlign = c.align;
        runtime->showMenu = c.menu;
        runtime->Load(SimpleMovie(8, SwfRect{0, 8000, 0, 4000}, 24.0), SwfQuality::High, false, false);
        const Display::Stage& stage = *runtime->stage;
        EXPECT_EQ(stage.scaleMode, c.scale) << c.label;
        EXPECT_EQ(stage.center, c.center ? 1 : 0) << c.label;
        EXPECT_EQ(stage.hostScaleMode, c.hostScale) << c.label;
        EXPECT_EQ(stage.hostScaleActive, c.hostScaleGiven ? 1 : 0) << c.label;
        EXPECT_EQ(stage.requestedAlign, c.align) << c.label;
        EXPECT_EQ(stage.effectiveAlign, c.effectiveAlign) << c.label;
        EXPECT_EQ(stage.showMenu, c.menu ? 1 : 0) << c.label;
        // The view was computed with the options in place, not before them.
        EXPECT_FLOAT_EQ(stage.viewScale.x, c.viewScale.x) << c.label;
        EXPECT_FLOAT_EQ(stage.viewScale.y, c.viewScale.y) << c.label;
        EXPECT_FLOAT_EQ(stage.viewOffset.x, c.viewOffset.x) << c.label;
        EXPECT_FLOAT_EQ(stage.viewOffset.y, c.viewOffset.y) << c.label;
    }
}

TEST(SwfRuntimeLoad, DefaultMenuIsOfferedUnlessTurnedOff) {
    RuntimeHolder runtime;
    runtime->Load(SimpleMovie(), SwfQuality::High, false, false);
    EXPECT_EQ(runtime->stage->showMenu, 1);
    runtime->showMenu = false;
    runtime->Load(SimpleMovie(), SwfQuality::High, false, false);
    EXPECT_EQ(runtime->stage->showMenu, 0);
    // A script's choice lasts only for its movie: the next load takes the option again.
    runtime->showMenu = true;
    runtime->stage->showMenu = 0;
    runtime->Load(SimpleMovie(), SwfQuality::High, false, false);
    EXPECT_EQ(runtime->stage->showMenu, 1);
}

TEST(SwfRuntimeLoad, UnloadReturnsToTheConstructedState) {
    RuntimeHolder runtime;
    runtime->Unload();  // nothing loaded: nothing happens
    EXPECT_EQ(runtime->movie, nullptr);

    runtime->Load(SimpleMovie(), SwfQuality::High, true, false);
    EXPECT_TRUE(runtime->audioEnabled);
    runtime->Unload();
    runtime->Unload();
    EXPECT_EQ(runtime->movie, nullptr);
    EXPECT_EQ(runtime->stage, nullptr);
    EXPECT_EQ(runtime->rootClip, nullptr);
    EXPECT_TRUE(runtime->movieContexts.empty());
    EXPECT_EQ(runtime->moviesByUrl.Count(), 0);
    EXPECT_FALSE(runtime->clockStarted);
    EXPECT_FALSE(runtime->audioEnabled);
    EXPECT_TRUE(runtime->soundEnabled);
    EXPECT_EQ(runtime->MovieTimeNanoseconds(), 0);
}

TEST(SwfRuntimeLoad, ParseFailureThrowsAndLeavesAnUnloadedRuntime) {
    RuntimeHolder runtime;
    runtime->Load(SimpleMovie(), SwfQuality::High, false, false);
    const Bytes garbage = {'X', 'Y', 'Z', 1, 2, 3, 4, 5, 6, 7};
    EXPECT_ANY_THROW(runtime->Load(garbage, SwfQuality::High, false, false));
    EXPECT_EQ(runtime->stage, nullptr);
    EXPECT_TRUE(runtime->movieContexts.empty());
    runtime->Unload();
}

// The collector frees everything a load made once the runtime lets go; no
// shared ownership cycle keeps movies or contexts alive (the leak checker
// of sanitizer builds sees the rest).
TEST(SwfRuntimeLoad, HundredLoadsAndUnloadsLeaveNothingBehind) {
    TempFolder folder;
    SwfWriter library(8);
    library.DefineShape(3, SwfRect{0, 100, 0, 100}, SwfRgba{0, 255, 0, 255});
    ExportAssets(library, {{3, "hero"}});
    library.ShowFrame();
    library.End();
    folder.Write("lib.swf", library.Build());
    SwfWriter main(8);
    ImportAssets(main, "lib.swf", {{7, "hero"}});
    main.ShowFrame();
    main.End();
    const Bytes mainBytes = main.Build();

    GcHeap& heap = GcHeap::Instance();
    heap.CollectNow(false);
    const std::uint64_t before = heap.LiveObjectCount();
    std::weak_ptr<Tags::SwfMovie> firstMovie;
    {
        RuntimeHolder runtime;
        runtime->fileImports = true;
        runtime->movieUrl = u"file://" + TextEncoding::Utf8ToUtf16(folder.Path().string()) + u"/main.swf";
        for (int i = 0; i < 100; ++i) {
            runtime->Load(i % 2 == 0 ? mainBytes : SimpleMovie(), SwfQuality::High, i % 3 == 0, false);
            if (i == 0) {
                firstMovie = runtime->movie;
                ASSERT_EQ(runtime->movieContexts.size(), 2u);
            }
            runtime->Unload();
            heap.CollectNow(false);
        }
    }
    heap.CollectNow(false);
    EXPECT_EQ(heap.LiveObjectCount(), before);
    EXPECT_TRUE(firstMovie.expired());
}

TEST(SwfRuntimeLoad, QualitySelection) {
    RuntimeHolder runtime;
    EXPECT_EQ(runtime->SelectQuality(SwfQuality::Auto), SwfQuality::High);
    runtime->Load(SimpleMovie(), SwfQuality::Auto, false, false);
    EXPECT_EQ(runtime->quality, SwfQuality::High);
    runtime->Load(SimpleMovie(), SwfQuality::Low, false, false);
    EXPECT_EQ(runtime->quality, SwfQuality::Low);
}

TEST(SwfRuntimeLoad, AutoQualityCountsPlainShapeEdges) {
    RuntimeHolder runtime;
    runtime->Load(SimpleMovie(), SwfQuality::High, false, false);
    auto& shape = static_cast<Tags::SwfShapeCharacter&>(*runtime->movie->FindCharacter(1));
    auto second = std::make_shared<Tags::SwfShapeCharacter>();
    runtime->movie->Characters.Set(2, second);
    // Morph shapes are not counted.
    auto morph = std::make_shared<Tags::SwfMorphShapeCharacter>();
    runtime->movie->Characters.Set(3, morph);
    const std::pair<std::int32_t, SwfQuality> cases[] = {{100000, SwfQuality::High},
                                                         {100001, SwfQuality::Medium},
                                                         {500000, SwfQuality::Medium},
                                                         {500001, SwfQuality::Low}};
    for (const auto& [edges, expected] : cases) {
        shape.SetEdgeCount(edges - 1);
        second->SetEdgeCount(1);
        EXPECT_EQ(runtime->SelectQuality(SwfQuality::Auto), expected) << edges;
    }
    EXPECT_EQ(runtime->SelectQuality(SwfQuality::Best), SwfQuality::Best);
}

TEST(SwfRuntimeLoad, StageQualityNames) {
    RuntimeHolder runtime;
    runtime->stageQualityOption = u"  16x16linear ";
    runtime->Load(SimpleMovie(), SwfQuality::High, false, false);
    EXPECT_EQ(runtime->stageQualityName, u"16X16");

    runtime->stageQualityOption = u"ultra";
    runtime->Load(SimpleMovie(), SwfQuality::High, false, false);
    EXPECT_EQ(runtime->stageQualityName, u"HIGH");
    EXPECT_EQ(runtime.diagnostics->IssueCount(Core::SwfDiagnosticCategories::Avm1,
                                              "Unknown quality setting 'ultra'; the current quality is kept."),
              1);
    runtime->SetStageQualityName(u" best ");
    EXPECT_EQ(runtime->stageQualityName, u"BEST");
    runtime->SetStageQualityName(u"   ");
    EXPECT_EQ(runtime->stageQualityName, u"BEST");
}

TEST(SwfRuntimeLoad, ExplicitLocalGivesActionScript3FileUrlsTheLocalhostHost) {
    SwfWriter as3(10);
    as3.FileAttributes(true);
    as3.ShowFrame();
    as3.End();
    RuntimeHolder runtime;
    runtime->explicitLocal = true;
    runtime->movieUrl = u"file:///games/a.swf";
    runtime->Load(SimpleMovie(), SwfQuality::High, false, false);
    EXPECT_EQ(runtime->movieUrl, u"file:///games/a.swf");
    runtime->Load(as3.Build(), SwfQuality::High, false, false);
    EXPECT_EQ(runtime->movieUrl, u"file://localhost/games/a.swf");
    EXPECT_EQ(Core::SwfRuntime::CurrentMovieUrl(), u"file://localhost/games/a.swf");
    // The main context is entered under the canonical form, without the host.
    EXPECT_NE(runtime->moviesByUrl.Find(u"file:///games/a.swf"), nullptr);
}

// Loads on a worker thread publish for that thread only.
TEST(SwfRuntimeLoad, PublishedMovieUrlIsPerThread) {
    RuntimeHolder runtime;
    runtime->movieUrl = u"http://main.example/a.swf";
    runtime->Load(SimpleMovie(), SwfQuality::High, false, false);
    std::u16string seenOnWorker = u"unset";
    std::thread worker([&seenOnWorker] { seenOnWorker = Core::SwfRuntime::CurrentMovieUrl(); });
    worker.join();
    EXPECT_EQ(seenOnWorker, u"");
    EXPECT_EQ(Core::SwfRuntime::CurrentMovieUrl(), u"http://main.example/a.swf");
    EXPECT_EQ(Core::SwfRuntime::CurrentMovie(), runtime->movie);
}

class RecordingScriptHost : public Core::IScriptMachineHost {
public:
    explicit RecordingScriptHost(std::vector<std::string>* log) : log_(log) {}
    void SetUp(Core::SwfRuntime&, bool actionScript3) override { log_->push_back(actionScript3 ? "setup2" : "setup1"); }
    void ShutDown(Core::SwfRuntime&) noexcept override { log_->push_back("shutdown"); }
    bool HasAvm1() const override { return true; }
    bool HasAvm2() const override { return false; }
    void RunInitActionsForSprite(Core::SwfMovieContext&, std::uint16_t, Display::MovieClip&) override {}
    bool IsSpriteOnlyClass(Core::SwfMovieContext&, Display::MovieClip&) override { return false; }
    void* TakeRegisteredConstructor(Display::DisplayObject&) override { return nullptr; }
    std::int32_t CountUnloadHandlers(Display::DisplayObject&) override { return 0; }
    std::shared_ptr<Tags::SwfFontCharacter> ResolveScriptFont(Display::TextFieldObject&, const std::u16string&, bool,
                                                              bool, std::int32_t&) override {
        return nullptr;
    }
    void ForgetUnloadedClip(Display::DisplayObject&) override {}
    void CloneGraphicsSurface(Display::DisplayObject&, Display::DisplayObject&) override {}
    void BindRegisteredClass(Core::SwfMovieContext*, std::uint16_t, Display::MovieClip&) override {}
    void CopyInitObject(Display::MovieClip&, GcObject&) override {}
    bool RunPendingRegisteredConstructor(Display::MovieClip&) override { return false; }
    void RunClipActions(Display::DisplayObject&, const std::shared_ptr<std::vector<std::uint8_t>>&) override {}
    std::int32_t AddNavigationHandler(NavigationHandler) override { return 0; }
    void RemoveNavigationHandler(std::int32_t) override {}
    std::int32_t AddFsCommandHandler(FsCommandHandler) override { return 0; }
    void RemoveFsCommandHandler(std::int32_t) override {}

private:
    std::vector<std::string>* log_;
};

std::vector<std::string>* g_scriptLog = nullptr;

TEST(SwfRuntimeLoad, ScriptMachineSeamIsCalledLastAndShutDownFirst) {
    std::vector<std::string> log;
    g_scriptLog = &log;
    Core::SwfRuntime::scriptMachineFactory = [](Core::SwfRuntime&) -> std::unique_ptr<Core::IScriptMachineHost> {
        return std::make_unique<RecordingScriptHost>(g_scriptLog);
    };
    {
        RuntimeHolder runtime;
        runtime->Load(SimpleMovie(), SwfQuality::High, false, false);
        EXPECT_NE(runtime->stage, nullptr);
        runtime->Unload();
    }
    Core::SwfRuntime::scriptMachineFactory = nullptr;
    EXPECT_EQ(log, (std::vector<std::string>{"setup1", "shutdown"}));
}

}  // namespace
}  // namespace Veltrane::CoreTesting
