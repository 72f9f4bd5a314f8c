#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ISwfInputManager.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "display/TextFieldObject.h"
#include "tags/SwfPlaceCommand.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/FakeSeams.h"

namespace Veltrane::CoreTesting {
namespace {

using Core::SwfRuntime;
namespace Flags = Tags::SwfClipEventFlags;

class PointerInput : public Core::ISwfInputManager {
public:
    Types::Vector2 PointerPosition() const override { return position; }
    void NoteUpdateFrames(std::int32_t) override {}
    std::int32_t ClickCount() const override { return clicks; }
    bool MouseLocked() const override { return locked; }
    void ConsumeRightPress() override { ++consumedRightPresses; }
    Types::Vector2 position{100.0f, 100.0f};
    std::int32_t clicks = 1;
    bool locked = false;
    int consumedRightPresses = 0;
};

class PointerScriptHost : public FakeScriptHost {
public:
    void DispatchMouseEvent(Display::DisplayObject&, const std::u16string& type, bool bubbles, std::int32_t delta,
                            std::int32_t, Display::DisplayObject*) override {
        events.push_back(std::string(type.begin(), type.end()) + (bubbles ? "" : "(no bubble)") +
                         (delta != 0 ? " " + std::to_string(delta) : ""));
    }
    void DeliverAvm1PointerEvent(Core::SwfRuntime&, Display::DisplayObject&, std::uint32_t code) override {
        avm1Codes.push_back(code);
    }
    bool InButtonMode(Display::MovieClip&) override { return buttonMode; }
    void DispatchMouseFocusChange(Display::DisplayObject& target) override { focusChanges.push_back(&target); }
    bool HasRightButtonListener(Display::DisplayObject*) override { return rightListener; }
    void DispatchContextMenuEvent(Display::DisplayObject& target) override { contextMenuEvents.push_back(&target); }
    void DispatchMouseLeave() override {
        ++leaves;
        throw std::runtime_error("listener failed");
    }
    std::vector<std::string> events;
    std::vector<std::uint32_t> avm1Codes;
    bool buttonMode = true;
    int leaves = 0;
    std::vector<Display::DisplayObject*> focusChanges;
    bool rightListener = false;
    std::vector<Display::DisplayObject*> contextMenuEvents;
};

// A sprite with the frames "_up", "_over" and "_down", placed at depth 1.
Bytes ButtonSpriteMovie() {
    SwfWriter writer(10);
    writer.DefineShape(1, SwfRect{0, 2000, 0, 2000}, SwfRgba{255, 0, 0, 255});
    SwfTagStream sprite;
    Testing::SwfPlaceObject inner;
    inner.depth = 1;
    inner.characterId = 1;
    sprite.PlaceObject2(inner);
    sprite.FrameLabel("_up");
    sprite.ShowFrame();
    sprite.FrameLabel("_over");
    sprite.ShowFrame();
    sprite.FrameLabel("_down");
    sprite.ShowFrame();
    sprite.End();
    writer.DefineSprite(2, 3, sprite);
    Testing::SwfPlaceObject place;
    place.depth = 1;
    place.characterId = 2;
    place.name = "btn";
    writer.PlaceObject2(place);
    writer.ShowFrame();
    writer.End();
    return writer.Build();
}

class PointerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        rt()->clockSource = [this] { return now; };
        rt()->collectorStep = false;
        rt()->Load(ButtonSpriteMovie(), Core::SwfQuality::High, false, false);
        auto hostPtr = std::make_unique<PointerScriptHost>();
        host = hostPtr.get();
        host->avm1 = false;
        host->avm2 = true;
        rt()->scriptMachines = std::move(hostPtr);
        input = std::make_shared<PointerInput>();
        rt()->inputManager = input;
        now += 100'000'000;
        rt()->Update(0.1f);
        ASSERT_FALSE(rt()->rootClip->children.empty());
        button = rt()->rootClip->children.front()->AsMovieClip();
        ASSERT_NE(button, nullptr);
    }
    SwfRuntime* rt() { return holder.runtime; }

    RuntimeHolder holder;
    std::int64_t now = 1'000'000'000;
    PointerScriptHost* host = nullptr;
    std::shared_ptr<PointerInput> input;
    Display::MovieClip* button = nullptr;
};

TEST_F(PointerFixture, Avm2EventsForEachCode) {
    struct Case {
        std::uint32_t code;
        std::int32_t clicks;
        bool doubleClickEnabled;
        bool atStage;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases = {
        {Flags::MouseMove, 1, false, false, {"mouseMove"}},
        {Flags::MouseUp, 1, false, false, {"mouseUp"}},
        {Flags::Press, 1, false, false, {"mouseDown"}},
        {Flags::Release, 1, false, false, {"click"}},
        {Flags::Release, 2, false, false, {"click"}},
        {Flags::Release, 2, true, false, {"doubleClick"}},
        {Flags::Release, 3, true, false, {"click"}},
        {Flags::ReleaseOutside, 1, false, false, {"releaseOutside"}},
        {Flags::RollOver, 1, false, false, {"rollOver(no bubble)", "mouseOver"}},
        {Flags::DragOver, 1, false, false, {"rollOver(no bubble)", "mouseOver"}},
        {Flags::RollOut, 1, false, false, {"mouseOut", "rollOut(no bubble)"}},
        {Flags::RollOver, 1, false, true, {}},
        {Flags::RollOut, 1, false, true, {}},
        {Flags::KeyDown, 1, false, false, {}},
    };
    for (const Case& c : cases) {
        host->events.clear();
        input->clicks = c.clicks;
        button->doubleClickEnabled = c.doubleClickEnabled ? 1 : 0;
        rt()->OnPointerClipEvent(c.atStage ? static_cast<Display::DisplayObject*>(rt()->stage) : button, c.code);
        EXPECT_EQ(host->events, c.events) << c.code << " clicks " << c.clicks;
    }
}

TEST_F(PointerFixture, DoubleClickSequence) {
    button->doubleClickEnabled = 1;
    const std::vector<std::pair<std::uint32_t, std::int32_t>> sequence = {{Flags::Press, 1},   {Flags::MouseUp, 1},
                                                                          {Flags::Release, 1}, {Flags::Press, 2},
                                                                          {Flags::MouseUp, 2}, {Flags::Release, 2}};
    for (const auto& [code, clicks] : sequence) {
        input->clicks = clicks;
        rt()->OnPointerClipEvent(button, code);
    }
    EXPECT_EQ(host->events,
              (std::vector<std::string>{"mouseDown", "mouseUp", "click", "mouseDown", "mouseUp", "doubleClick"}));
}

TEST_F(PointerFixture, ButtonModeSpritesFollowTheirStateFrames) {
    struct Step {
        std::uint32_t code;
        std::int32_t frame;
    };
    const std::vector<Step> steps = {
        {Flags::RollOver, 1}, {Flags::Press, 2},   {Flags::Release, 1},  {Flags::RollOut, 0},
        {Flags::Press, 2},    {Flags::DragOut, 1}, {Flags::DragOver, 2}, {Flags::ReleaseOutside, 0},
    };
    for (const Step& step : steps) {
        rt()->OnPointerClipEvent(button, step.code);
        EXPECT_EQ(button->currentFrame, step.frame) << step.code;
        EXPECT_FALSE(button->playing);
    }
    // Without buttonMode the frames stay.
    host->buttonMode = false;
    rt()->OnPointerClipEvent(button, Flags::Press);
    EXPECT_EQ(button->currentFrame, 0);
    // A movie's root never follows.
    host->buttonMode = true;
    const std::int32_t rootFrame = rt()->rootClip->currentFrame;
    rt()->OnPointerClipEvent(rt()->rootClip, Flags::Press);
    EXPECT_EQ(rt()->rootClip->currentFrame, rootFrame);
}

TEST_F(PointerFixture, RightButtonAndContextMenu) {
    bool menuShown = true;
    rt()->showContextMenu = [&](Display::DisplayObject*) { return menuShown; };
    rt()->OnMouseButtonEvent(2, true, 1);
    EXPECT_TRUE(host->events.empty());
    EXPECT_EQ(input->consumedRightPresses, 1);
    EXPECT_EQ(rt()->rightPressTarget, nullptr);
    menuShown = false;
    rt()->OnMouseButtonEvent(2, true, 1);
    rt()->OnMouseButtonEvent(2, false, 1);
    EXPECT_EQ(host->events, (std::vector<std::string>{"rightMouseDown", "rightMouseUp", "rightClick"}));
    host->events.clear();
    rt()->OnMouseButtonEvent(4, true, 1);
    input->position = {-5000.0f, -5000.0f};  // released off the stage: no target
    rt()->OnMouseButtonEvent(4, false, 1);
    EXPECT_EQ(host->events, (std::vector<std::string>{"middleMouseDown"}));
}

// ActionScript 3: "contextMenu" before the player's menu; a movie listening
// for the right button gets neither and keeps the press.
TEST_F(PointerFixture, RightButtonListenersKeepThePlayersMenuClosed) {
    int menus = 0;
    rt()->showContextMenu = [&](Display::DisplayObject*) { return ++menus > 0; };
    rt()->OnMouseButtonEvent(2, true, 1);
    EXPECT_EQ(host->contextMenuEvents, (std::vector<Display::DisplayObject*>{button}));
    EXPECT_EQ(menus, 1);
    EXPECT_TRUE(host->events.empty());

    host->rightListener = true;
    rt()->OnMouseButtonEvent(2, true, 1);
    rt()->OnMouseButtonEvent(2, false, 1);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(host->contextMenuEvents.size(), 1u);
    EXPECT_EQ(input->consumedRightPresses, 1);
    EXPECT_EQ(host->events, (std::vector<std::string>{"rightMouseDown", "rightMouseUp", "rightClick"}));
}

TEST_F(PointerFixture, PressesAskActionScript3ForTheFocusChange) {
    rt()->OnPointerClipEvent(button, Flags::Press);
    rt()->OnPointerClipEvent(button, Flags::Release);
    EXPECT_EQ(host->focusChanges, (std::vector<Display::DisplayObject*>{button}));
    host->avm2 = false;
    host->avm1 = true;
    rt()->OnPointerClipEvent(button, Flags::Press);
    EXPECT_EQ(host->focusChanges.size(), 1u);
}

TEST_F(PointerFixture, WheelSteps) {
    EXPECT_EQ(SwfRuntime::WheelStep(0.3f), 1);
    EXPECT_EQ(SwfRuntime::WheelStep(-0.3f), -1);
    EXPECT_EQ(SwfRuntime::WheelStep(2.6f), 3);
    EXPECT_EQ(SwfRuntime::WheelStep(0.0f), 1);
    rt()->OnMouseWheel(-2.6f);
    EXPECT_EQ(host->events, (std::vector<std::string>{"mouseWheel -3"}));
}

TEST_F(PointerFixture, MouseLeaveOnceAndNeverUnderLock) {
    rt()->UpdateMouseLeave();
    input->position = {-100.0f, 50.0f};
    rt()->UpdateMouseLeave();  // the listener throws; the runtime goes on
    rt()->UpdateMouseLeave();
    EXPECT_EQ(host->leaves, 1);
    input->position = {100.0f, 100.0f};
    rt()->UpdateMouseLeave();
    input->locked = true;
    input->position = {-100.0f, 50.0f};
    rt()->UpdateMouseLeave();
    EXPECT_EQ(host->leaves, 1);
    EXPECT_EQ(rt()->ResolvePointerTarget(), rt()->stage);
    input->locked = false;
    EXPECT_EQ(rt()->ResolvePointerTarget(), nullptr);
}

TEST_F(PointerFixture, Avm1DeliveryDropsMoveDownAndUp) {
    host->avm1 = true;
    host->avm2 = false;
    for (std::uint32_t code : {Flags::MouseMove, Flags::MouseDown, Flags::MouseUp, Flags::Press, Flags::RollOut})
        rt()->OnPointerClipEvent(button, code);
    EXPECT_EQ(host->avm1Codes, (std::vector<std::uint32_t>{Flags::Press, Flags::RollOut}));
    EXPECT_TRUE(host->events.empty());
}

TEST_F(PointerFixture, PressFocusesSelectableTextFieldsWithoutActionScript3) {
    host->avm1 = true;
    host->avm2 = false;
    Display::TextFieldObject* field = rt()->CreateScriptTextField(rt()->rootClip, u"f", 20, 0, 0, 100, 20);
    ASSERT_NE(field, nullptr);
    rt()->OnPointerClipEvent(field, Flags::Press);
    EXPECT_EQ(rt()->stage->focusedObject, field);
    rt()->OnPointerClipEvent(button, Flags::Press);
    EXPECT_EQ(rt()->stage->focusedObject, nullptr);
    field->selectable = false;
    rt()->OnPointerClipEvent(field, Flags::Press);
    EXPECT_EQ(rt()->stage->focusedObject, nullptr);
}

TEST_F(PointerFixture, DraggedObjectFollowsThePointerEachFrame) {
    rt()->stage->StartDrag(button, true, false, Types::TwipsRect{}, input->position);
    input->position = {1000.0f, 600.0f};
    now += 100'000'000;
    ASSERT_GE(rt()->Update(0.1f), 1);
    EXPECT_NE(button->matrix.tx, 0.0f);
    const float x = button->matrix.tx;
    rt()->stage->StopDrag();
    input->position = {3000.0f, 600.0f};
    now += 100'000'000;
    rt()->Update(0.1f);
    EXPECT_EQ(button->matrix.tx, x);
}

}  // namespace
}  // namespace Veltrane::CoreTesting
