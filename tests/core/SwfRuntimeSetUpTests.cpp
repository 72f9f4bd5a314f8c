// The runtime's set-up pieces: execution options, the device-font provider
// of each load, the frame-time ring and recordable host calls.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "display/TextFieldObject.h"
#include "input/SwfInputManager.h"
#include "rendering/fonts/SwfDeviceFontProvider.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/FakeSeams.h"

namespace Veltrane::Avm2 {
// Stands in for the ActionScript 3 machine's options, which the runtime only holds.
class Avm2ExecutionOptions {};
}  // namespace Veltrane::Avm2

namespace Veltrane::CoreTesting {
namespace {

TEST(SwfRuntimeSetUp, ExecutionOptionsAreRequiredWhenGiven) {
    try {
        Core::SwfRuntime::Create(nullptr, std::shared_ptr<Avm2::Avm2ExecutionOptions>());
        FAIL() << "no exception";
    } catch (const ArgumentNullException& error) {
        EXPECT_NE(std::string(error.what()).find("avm2ExecutionOptions"), std::string::npos) << error.what();
    }
    auto options = std::make_shared<Avm2::Avm2ExecutionOptions>();
    Core::SwfRuntime* runtime = Core::SwfRuntime::Create(nullptr, options);
    GcHeap::Instance().Pin(runtime);
    EXPECT_EQ(runtime->avm2ExecutionOptions, options);
    EXPECT_TRUE(runtime->diagnostics);
    GcHeap::Instance().Unpin(runtime);
}

// A text field (DefineEditText 2) placed at depth 1.
Bytes FieldMovie() {
    SwfWriter writer(8);
    Testing::SwfByteWriter edit;
    edit.U16(2).Rect(SwfRect{0, 2000, 0, 400}).U8(0x80).U8(0x00).String("").String("hello");
    writer.Tag(37, edit.Data());
    Testing::SwfPlaceObject place;
    place.characterId = 2;
    writer.PlaceObject2(place).ShowFrame().End();
    return writer.Build();
}

TEST(SwfRuntimeSetUp, EveryLoadMakesTheDeviceFontProviderItsFieldsUse) {
    RuntimeHolder runtime;
    EXPECT_FALSE(runtime->deviceFontProvider);
    runtime->Load(FieldMovie(), Core::SwfQuality::High, false, false);
    std::shared_ptr<Rendering::SwfDeviceFontProvider> first = runtime->deviceFontProvider;
    ASSERT_TRUE(first);
    runtime->Update(1.0f);
    ASSERT_EQ(runtime->rootClip->children.size(), 1u);
    auto* placed = dynamic_cast<Display::TextFieldObject*>(runtime->rootClip->children[0]);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->deviceFontProvider, first.get());
    Display::TextFieldObject* made =
        runtime->CreateScriptTextField(runtime->rootClip, u"t", 5, 0.0f, 0.0f, 100.0f, 20.0f);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->deviceFontProvider, first.get());

    runtime->Unload();
    EXPECT_TRUE(first->IsShutDown());
    runtime->Load(FieldMovie(), Core::SwfQuality::High, false, false);
    ASSERT_TRUE(runtime->deviceFontProvider);
    EXPECT_NE(runtime->deviceFontProvider, first);
    EXPECT_FALSE(runtime->deviceFontProvider->IsShutDown());
}

TEST(SwfRuntimeSetUp, TheClockPauseIsARecordableHostEvent) {
    RuntimeHolder runtime;
    runtime->Load(SimpleMovie(8), Core::SwfQuality::High, false, false);
    std::vector<std::vector<std::uint8_t>> recorded;
    bool replaying = false;
    runtime->recordHostEvent = [&](std::int32_t kind, std::int32_t subKind, const std::vector<std::uint8_t>& payload) {
        EXPECT_EQ(kind, 8);
        EXPECT_EQ(subKind, 6);
        recorded.push_back(payload);
        return replaying;
    };
    runtime->SetClockRunning(true);
    EXPECT_TRUE(runtime->clockPaused);
    EXPECT_FALSE(runtime->clockRunning);
    runtime->SetClockRunning(false);
    EXPECT_TRUE(runtime->clockRunning);
    EXPECT_EQ(recorded, (std::vector<std::vector<std::uint8_t>>{{1}, {0}}));

    // While a record plays, the host's own pause changes nothing.
    replaying = true;
    runtime->SetClockRunning(true);
    EXPECT_FALSE(runtime->clockPaused);
    EXPECT_TRUE(runtime->clockRunning);
}

TEST(SwfRuntimeSetUp, SoundOnOrOffIsARecordableHostEvent) {
    RuntimeHolder runtime;
    runtime->Load(SimpleMovie(8), Core::SwfQuality::High, false, false);
    std::vector<std::vector<std::uint8_t>> recorded;
    bool replaying = false;
    runtime->recordHostEvent = [&](std::int32_t kind, std::int32_t subKind, const std::vector<std::uint8_t>& payload) {
        EXPECT_EQ(kind, 8);
        EXPECT_EQ(subKind, 7);
        recorded.push_back(payload);
        return replaying;
    };
    runtime->SetSoundEnabled(false);
    EXPECT_FALSE(runtime->soundEnabled);
    runtime->SetSoundEnabled(true);
    EXPECT_TRUE(runtime->soundEnabled);
    EXPECT_EQ(recorded, (std::vector<std::vector<std::uint8_t>>{{0}, {1}}));

    // While a record plays, the host's own switch changes nothing.
    replaying = true;
    runtime->SetSoundEnabled(false);
    EXPECT_TRUE(runtime->soundEnabled);
}

TEST(SwfRuntimeSetUp, TheInputLaunchOptionsReachTheInputManager) {
    RuntimeHolder runtime;
    auto configuration = std::make_shared<Input::SwfInputConfiguration>();
    runtime->inputConfiguration = configuration;
    runtime->initialFocus = false;
    runtime->pointerMapping = [](Types::Vector2 p) { return Types::Vector2{p.x * 2.0f, p.y}; };
    runtime->Load(SimpleMovie(8), Core::SwfQuality::High, false, true);
    Input::SwfInputManager* manager = runtime->movieInput;
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->settings, configuration);
    EXPECT_FALSE(manager->windowFocused);
    ASSERT_TRUE(manager->pointerPositionMapper);
    EXPECT_FLOAT_EQ(manager->pointerPositionMapper(Types::Vector2{3.0f, 4.0f}).x, 6.0f);
    // The first focus is where the tracker starts, not a change to report.
    EXPECT_TRUE(runtime->focusTracker.known);
    EXPECT_FALSE(runtime->focusTracker.lastDispatched);

    // Without options: a configuration of the manager's own and the host's focus.
    runtime->Unload();
    runtime->inputConfiguration.reset();
    runtime->initialFocus.reset();
    runtime->hostWindowFocused = true;
    runtime->Load(SimpleMovie(8), Core::SwfQuality::High, false, true);
    ASSERT_NE(runtime->movieInput, nullptr);
    EXPECT_TRUE(runtime->movieInput->settings);
    EXPECT_TRUE(runtime->movieInput->windowFocused);
}

FakeScriptHost* g_machine = nullptr;

TEST(SwfRuntimeSetUp, SlowActionScript3FramesCapTheFramesOfATick) {
    Core::SwfRuntime::scriptMachineFactory = [](Core::SwfRuntime&) -> std::unique_ptr<Core::IScriptMachineHost> {
        auto host = std::make_unique<FakeScriptHost>();
        host->avm1 = false;
        host->avm2 = true;
        g_machine = host.get();
        return host;
    };
    SwfWriter writer(10, SwfRect{0, 11000, 0, 8000}, 24.0);
    writer.FileAttributes(true);
    writer.ShowFrame().End();
    const Bytes movie = writer.Build();
    for (const bool skips : {false, true}) {
        RuntimeHolder runtime;
        runtime->Load(movie, Core::SwfQuality::High, false, false);
        ASSERT_NE(g_machine, nullptr);
        g_machine->skipsSlowFrames = skips;
        runtime->Update(0.0f);
        // Recent frames took a tenth of a second each: one frame a tick fits.
        for (int i = 0; i < 9; ++i) runtime->frameTimes.Add(0.1);
        const std::int32_t ran = runtime->Update(0.1f);
        if (skips) {
            EXPECT_EQ(ran, 1);
        } else {
            EXPECT_GE(ran, 2);
        }
        runtime->Unload();
        EXPECT_EQ(runtime->frameTimes.Count(), 0);
    }
    Core::SwfRuntime::scriptMachineFactory = nullptr;
    g_machine = nullptr;
}

TEST(SwfRuntimeSetUp, ActionScript3TimelineChildrenAreBookedUntilTheFramePhasesTakeThem) {
    Core::SwfRuntime::scriptMachineFactory = [](Core::SwfRuntime&) -> std::unique_ptr<Core::IScriptMachineHost> {
        auto host = std::make_unique<FakeScriptHost>();
        host->avm1 = false;
        host->avm2 = true;
        g_machine = host.get();
        return host;
    };
    // Sprite 2 placed at depth 1 in frame 1 and removed in frame 2.
    SwfWriter writer(10, SwfRect{0, 11000, 0, 8000}, 24.0);
    writer.FileAttributes(true);
    SwfTagStream sprite;
    sprite.ShowFrame().End();
    writer.DefineSprite(2, 1, sprite);
    Testing::SwfPlaceObject place;
    place.characterId = 2;
    writer.PlaceObject2(place).ShowFrame();
    writer.RemoveObject2(1);
    writer.ShowFrame().End();
    const Bytes movie = writer.Build();

    for (const bool takenBeforeRemoval : {false, true}) {
        RuntimeHolder runtime;
        runtime->Load(movie, Core::SwfQuality::High, false, false);
        ASSERT_NE(g_machine, nullptr);
        runtime->fixedStepMode = true;
        runtime->Update(1.0f / 24.0f);
        ASSERT_EQ(runtime->rootClip->children.size(), 1u);
        Display::DisplayObject* child = runtime->rootClip->children[0];
        EXPECT_TRUE(runtime->addedChildren.ContainsKey(child));
        EXPECT_EQ(child->name.value_or(u"-"), u"instance1");
        if (takenBeforeRemoval) runtime->addedChildren.Clear();
        runtime->Update(1.0f / 24.0f);
        EXPECT_TRUE(runtime->rootClip->children.empty());
        EXPECT_FALSE(runtime->addedChildren.ContainsKey(child));
        if (takenBeforeRemoval) {
            EXPECT_EQ(g_machine->removedEvents, (std::vector<Display::DisplayObject*>{child}));
            EXPECT_EQ(g_machine->frameScriptTrees, (std::vector<Display::DisplayObject*>{child}));
        } else {
            // Added and removed before the frame phases saw it: no events at all.
            EXPECT_TRUE(g_machine->removedEvents.empty());
            EXPECT_TRUE(g_machine->frameScriptTrees.empty());
        }
    }
    Core::SwfRuntime::scriptMachineFactory = nullptr;
    g_machine = nullptr;
}

}  // namespace
}  // namespace Veltrane::CoreTesting
