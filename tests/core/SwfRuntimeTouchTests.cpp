#include <gtest/gtest.h>

#include <string>

#include "input/SwfGestureRecognizer.h"
#include "input/SwfInputManager.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/FakeSeams.h"

namespace Veltrane::CoreTesting {
namespace {

using Core::SwfRuntime;

TEST(SwfRuntimeTouch, ContactKindsNameTheirEventsAndOnlyTheRollsDoNotBubble) {
    const struct {
        std::int32_t phase;
        const char16_t* type;
        bool bubbles;
    } cases[] = {{0, u"touchBegin", true},    {1, u"touchMove", true}, {2, u"touchEnd", true},
                 {3, u"touchOver", true},     {4, u"touchOut", true},  {5, u"touchRollOver", false},
                 {6, u"touchRollOut", false}, {7, u"tap", true}};
    for (const auto& c : cases) {
        Input::SwfTouchContactData data;
        data.phase = c.phase;
        data.touchId = 4;
        data.isPrimary = true;
        data.stagePosition = {200.0f, 400.0f};
        data.pressure = 0.5f;
        data.extent = {3.0f, 5.0f};
        std::optional<Core::SwfTouchDelivery> delivery = SwfRuntime::MakeTouchDelivery(data);
        ASSERT_TRUE(delivery) << c.phase;
        EXPECT_EQ(delivery->type, c.type);
        EXPECT_EQ(delivery->bubbles, c.bubbles) << c.phase;
        EXPECT_EQ(delivery->touchPointId, 4);
        EXPECT_TRUE(delivery->primary);
        EXPECT_FLOAT_EQ(delivery->stageY, 400.0f);
        EXPECT_FLOAT_EQ(delivery->sizeY, 5.0f);
    }
    for (const std::int32_t phase : {-1, 8}) {
        Input::SwfTouchContactData data;
        data.phase = phase;
        EXPECT_FALSE(SwfRuntime::MakeTouchDelivery(data)) << phase;
    }
}

TEST(SwfRuntimeTouch, GesturesNameTheirClassPhaseAndOffsets) {
    const struct {
        std::int32_t kind;
        std::int32_t phase;
        float offsetX;
        float offsetY;
        const char16_t* type;
        const char16_t* className;
        const char16_t* phaseName;
        float expectX;
        float expectY;
    } cases[] = {
        {1, 0, 0, 0, u"gestureTwoFingerTap", u"flash.events::GestureEvent", u"begin", 0, 0},
        {2, 1, 40, -20, u"gesturePan", u"flash.events::TransformGestureEvent", u"update", 2, -1},
        {3, 2, 0, 0, u"gestureZoom", u"flash.events::TransformGestureEvent", u"end", 0, 0},
        {4, 3, 0, 0, u"gestureRotate", u"flash.events::TransformGestureEvent", u"all", 0, 0},
        {5, 9, 0, 0, u"gesturePressAndTap", u"flash.events::PressAndTapGestureEvent", u"update", 0, 0},
        // A swipe keeps the sign of its stronger axis; x wins a tie.
        {6, 2, 3, -5, u"gestureSwipe", u"flash.events::TransformGestureEvent", u"end", 0, -1},
        {6, 2, -2, 2, u"gestureSwipe", u"flash.events::TransformGestureEvent", u"end", -1, 0},
        {6, 2, 0, 0, u"gestureSwipe", u"flash.events::TransformGestureEvent", u"end", 1, 0},
    };
    for (const auto& c : cases) {
        Input::SwfGestureEventData data;
        data.kind = c.kind;
        data.phase = c.phase;
        data.offset = {c.offsetX, c.offsetY};
        data.scale = 1.5f;
        data.rotation = 90.0f;
        data.tapPosition = {7.0f, 9.0f};
        std::optional<Core::SwfGestureDelivery> delivery = SwfRuntime::MakeGestureDelivery(data);
        ASSERT_TRUE(delivery) << c.kind;
        EXPECT_EQ(delivery->type, c.type);
        EXPECT_EQ(delivery->className, c.className);
        EXPECT_EQ(delivery->phase, c.phaseName) << c.kind << " " << c.phase;
        EXPECT_FLOAT_EQ(delivery->offsetX, c.expectX) << c.kind;
        EXPECT_FLOAT_EQ(delivery->offsetY, c.expectY) << c.kind;
        EXPECT_FLOAT_EQ(delivery->scaleY, 1.5f);
        EXPECT_NEAR(delivery->rotation, 1.5707963f, 1e-5f);
        EXPECT_EQ(delivery->hasTapPosition, c.kind == 5);
    }
    for (const std::int32_t kind : {0, 7}) {
        Input::SwfGestureEventData data;
        data.kind = kind;
        EXPECT_FALSE(SwfRuntime::MakeGestureDelivery(data)) << kind;
    }
}

TEST(SwfRuntimeTouch, TheInputModeDecidesWhatActionScript3ReceivesAndActionScript12ReceivesNothing) {
    RuntimeHolder runtime;
    runtime->Load(SimpleMovie(10), Core::SwfQuality::High, false, true);
    FakeScriptHost* host = nullptr;
    runtime->scriptMachines = std::unique_ptr<Core::IScriptMachineHost>(host = new FakeScriptHost());
    Input::SwfTouchContactData touch;
    touch.phase = Input::kTouchBegin;
    Input::SwfGestureEventData gesture;
    gesture.kind = 3;
    gesture.position = {100.0f, 100.0f};

    const struct {
        bool avm2;
        std::optional<std::u16string> mode;
        bool touchAvailable;
        std::size_t touches;
        std::size_t gestures;
    } cases[] = {
        {false, u"touchPoint", true, 0, 0},  // ActionScript 1/2: the pointer emulation only
        {true, std::nullopt, true, 1, 0},    // touch hardware: touchPoint
        {true, std::nullopt, false, 0, 0},   // none
        {true, u"gesture", true, 0, 1},     {true, u"none", true, 0, 0},
    };
    for (const auto& c : cases) {
        host->avm1 = !c.avm2;
        host->avm2 = c.avm2;
        host->multitouchMode = c.mode;
        host->touches.clear();
        host->gestures.clear();
        runtime->touchInputAvailable = [&c] { return c.touchAvailable; };
        const std::uint64_t inputs = runtime->userInputCount;
        runtime->OnTouchContact(touch);
        runtime->OnGestureEvent(gesture);
        EXPECT_EQ(host->touches.size(), c.touches);
        ASSERT_EQ(host->gestures.size(), c.gestures);
        // Only what is delivered counts as the user's input.
        EXPECT_EQ(runtime->userInputCount, inputs + c.touches + c.gestures);
        // Nothing under the point: the stage is the target.
        if (c.gestures == 1) {
            EXPECT_EQ(host->gestures[0].target, runtime->stage);
        }
    }
    runtime->scriptMachines.reset();
}

}  // namespace
}  // namespace Veltrane::CoreTesting
