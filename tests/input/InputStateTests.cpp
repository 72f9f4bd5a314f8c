#include "input/InputState.h"

#include <gtest/gtest.h>

#include "base/Exception.h"

namespace Veltrane::InputSystem {
namespace {

Platform::Event KeyEvent(bool down, const std::string& code, const std::string& label = "") {
    Platform::Event e;
    e.type = static_cast<Platform::EventKind>(down ? 6 : 7);
    e.code = code;
    e.keyText = label;
    return e;
}

Platform::Event Pointer(uint8_t type, float x, float y, uint8_t kind = 0, int32_t button = 0, int32_t id = 0) {
    Platform::Event e;
    e.type = static_cast<Platform::EventKind>(type);
    e.x = x;
    e.y = y;
    e.pointerKind = kind;
    e.button = button;
    e.pointerId = id;
    return e;
}

// The live state is process-wide: every test starts from a fresh update with a known window.
class InputStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetWindowHeightProvider([] { return 600; });
        SetTouchSupported(false);
        Update(time_);
    }
    void TearDown() override {
        for (auto id : subscriptions_) OnEvent().Remove(id);
        // Release everything a test left down.
        for (KeyControl* key : Keyboard::GetCurrent()->allKeys) key->value = 0.0f;
        Mouse* mouse = Mouse::GetCurrent();
        mouse->leftButton.value = mouse->rightButton.value = mouse->middleButton.value = 0.0f;
        time_ += 100.0;
    }
    void Step(std::initializer_list<Platform::Event> events, double dt = 0.1) {
        time_ += dt;
        for (const auto& e : events) QueueHostEvent(e, time_);
        Update(time_);
    }
    int32_t Count() { return InputState::GetLive().updateCount; }
    void Listen(std::vector<std::string>& log) {
        subscriptions_.push_back(OnEvent().Add([&log](const InputEventPtr& e, InputDevice* device) {
            log.push_back(device->name + (e.carriesState ? "+" : "-"));
        }));
    }

    static double time_;
    std::vector<int32_t> subscriptions_;
};
double InputStateTest::time_ = 1000.0;

TEST(KeyCodeNamesTest, TableHoldsTheKeysByTheirCodeNames) {
    EXPECT_EQ(KeyCodeNameCount(), 122u);
    const std::pair<const char*, uint32_t> cases[] = {
        {"OSLeft", 57},      {"MetaLeft", 57}, {"OSRight", 58}, {"F13", 112},       {"F12", 105}, {"F24", 123},
        {"Digit9", 49},      {"Digit0", 50},   {"Numpad0", 84}, {"KeyA", 15},       {"KeyZ", 40}, {"Space", 1},
        {"NumpadEqual", 83}, {"IntlYen", 108}, {"Escape", 60},  {"ContextMenu", 59}};
    for (const auto& [name, value] : cases) {
        auto key = KeyFromCodeName(name);
        ASSERT_TRUE(key.has_value()) << name;
        EXPECT_EQ(static_cast<uint32_t>(*key), value) << name;
    }
    for (const char* missing : {"", "keya", "KEYA", "Fn", "F25"}) EXPECT_FALSE(KeyFromCodeName(missing)) << missing;
}

TEST_F(InputStateTest, FreshKeyboardShowsDefaultNamesAndLeavesOutKey111) {
    InputState fresh;
    EXPECT_EQ(fresh.keyboard.keys[1].displayName, u"Space");
    EXPECT_EQ(fresh.keyboard.keys[10].displayName, u"\\");
    EXPECT_EQ(fresh.keyboard.keys[31].displayName, u"Q");
    EXPECT_EQ(fresh.keyboard.keys[60].displayName, u"");
    EXPECT_EQ(fresh.keyboard.allKeys.size(), 122u);
    EXPECT_EQ(Keyboard::GetKey(0), nullptr);
    EXPECT_EQ(Keyboard::GetKey(124), nullptr);
    KeyControl* k111 = Keyboard::GetKey(111);
    ASSERT_NE(k111, nullptr);
    const auto& all = Keyboard::GetCurrent()->allKeys;
    EXPECT_EQ(std::find(all.begin(), all.end(), k111), all.end());
}

TEST_F(InputStateTest, KeyPressAndReleaseFollowTheUpdateCount) {
    KeyControl* a = Keyboard::GetKey(static_cast<uint32_t>(Key::KeyA));
    std::vector<float> seenValues;
    subscriptions_.push_back(OnEvent().Add([&](const InputEventPtr& e, InputDevice*) {
        float v = -1;
        if (InputControl::ReadValueFromEvent(a, e, v)) seenValues.push_back(a->value * 10 + v);  // old*10 + new
    }));
    // Down and up in one update: both edges this frame, value 0.
    Step({KeyEvent(true, "KeyA"), KeyEvent(false, "KeyA")});
    EXPECT_TRUE(a->WasPressedThisFrame());
    EXPECT_TRUE(a->WasReleasedThisFrame());
    EXPECT_EQ(a->value, 0.0f);
    EXPECT_EQ(seenValues, (std::vector<float>{1.0f, 10.0f}));  // subscribers see the old value
    // Auto-repeat: announced twice, pressed once.
    seenValues.clear();
    Step({KeyEvent(true, "KeyA")});
    const int32_t pressedAt = a->pressedFrame;
    Step({KeyEvent(true, "KeyA")});
    EXPECT_EQ(seenValues.size(), 2u);
    EXPECT_EQ(a->pressedFrame, pressedAt);
    EXPECT_FALSE(a->WasPressedThisFrame());
    // A key up for a key that is not down keeps its old release frame.
    Step({KeyEvent(false, "KeyA")});
    const int32_t releasedAt = a->releasedFrame;
    Step({KeyEvent(false, "KeyA")});
    EXPECT_EQ(a->releasedFrame, releasedAt);
    // Unknown names change nothing and announce nothing.
    seenValues.clear();
    std::vector<std::string> log;
    Listen(log);
    Step({KeyEvent(true, "keya"), KeyEvent(true, "")});
    EXPECT_TRUE(log.empty());
}

TEST_F(InputStateTest, KeyLabelsReplaceTheDisplayNameOnDownAndUp) {
    KeyControl* q = Keyboard::GetKey(static_cast<uint32_t>(Key::KeyQ));
    Step({KeyEvent(true, "KeyQ", "a")});
    EXPECT_EQ(q->displayName, u"a");
    Step({KeyEvent(false, "KeyQ", "\xC3\xA9")});
    EXPECT_EQ(q->displayName, u"\u00e9");
    Step({KeyEvent(true, "KeyQ", "")});
    EXPECT_EQ(q->displayName, u"\u00e9");
    Step({KeyEvent(false, "KeyQ", "q")});
}

TEST_F(InputStateTest, TextInputSplitsSurrogatesAndDropsInvalidCodePoints) {
    std::u16string typed;
    auto id = Keyboard::GetCurrent()->onTextInput.Add([&](char16_t unit) { typed.push_back(unit); });
    Platform::Event e;
    e.type = static_cast<Platform::EventKind>(8);
    for (int32_t cp : {0x1F600, 0x110000, 0x41, -5}) {
        e.charCode = cp;
        QueueHostEvent(e, time_);
    }
    Update(time_ += 0.1);
    Keyboard::GetCurrent()->onTextInput.Remove(id);
    EXPECT_EQ(typed, (std::u16string{0xD83D, 0xDE00, u'A'}));
}

TEST_F(InputStateTest, MouseClicksCountWithinHalfASecondAndFourPixels) {
    struct Case {
        const char* what;
        double gap;
        float dx;
        int32_t secondButton;
        int32_t expected;
    };
    const Case cases[] = {
        {"close in time and space", 0.3, 3, 0, 2},  {"five pixels apart", 0.3, 5, 0, 1},
        {"another button", 0.3, 0, 1, 1},           {"exactly half a second", 0.5, 0, 0, 2},
        {"just over half a second", 0.51, 0, 0, 1},
    };
    for (const auto& c : cases) {
        Step({Pointer(10, 100, 100), Pointer(11, 100, 100)}, 10.0);
        EXPECT_EQ(Mouse::GetCurrent()->clickCount, 1) << c.what;
        // The two presses are compared with their own event times.
        time_ += c.gap;
        QueueHostEvent(Pointer(10, 100 + c.dx, 100, 0, c.secondButton), time_);
        QueueHostEvent(Pointer(11, 100 + c.dx, 100, 0, c.secondButton), time_);
        Update(time_);
        EXPECT_EQ(Mouse::GetCurrent()->clickCount, c.expected) << c.what;
    }
}

TEST_F(InputStateTest, MouseMovementAccumulatesWithinAnUpdateAndFlipsY) {
    Step({Pointer(9, 10, 590)});
    Mouse* mouse = Mouse::GetCurrent();
    EXPECT_EQ(mouse->position.x, 10.0f);
    EXPECT_EQ(mouse->position.y, 10.0f);
    Step({Pointer(9, 20, 590), Pointer(9, 30, 585)});
    EXPECT_EQ(mouse->position.x, 30.0f);
    EXPECT_EQ(mouse->position.y, 15.0f);
    EXPECT_EQ(mouse->delta.x, 20.0f);
    EXPECT_EQ(mouse->delta.y, 5.0f);
    Step({});
    EXPECT_EQ(mouse->delta.x, 0.0f);
    // Buttons: right is 1, middle 2, anything else left; cancel does not release.
    Step({Pointer(10, 0, 0, 0, 1), Pointer(10, 0, 0, 0, 7)});
    EXPECT_TRUE(mouse->rightButton.IsPressed());
    EXPECT_TRUE(mouse->leftButton.IsPressed());
    Step({Pointer(12, 0, 0, 0, 1)});
    EXPECT_TRUE(mouse->rightButton.IsPressed());
    Step({Pointer(11, 0, 0, 0, 1), Pointer(11, 0, 0, 0, 0)});
    EXPECT_FALSE(mouse->rightButton.IsPressed());
    EXPECT_TRUE(mouse->rightButton.WasReleasedThisFrame());
}

TEST_F(InputStateTest, WheelAmountsAddUpWithinOneUpdate) {
    std::vector<std::string> log;
    Listen(log);
    Platform::Event wheel;
    wheel.type = static_cast<Platform::EventKind>(13);
    wheel.deltaX = 1;
    wheel.deltaY = -2;
    Step({wheel, wheel});
    EXPECT_EQ(Mouse::GetCurrent()->scroll.x, 2.0f);
    EXPECT_EQ(Mouse::GetCurrent()->scroll.y, -4.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"Mouse-", "Mouse-"}));
    Step({});
    EXPECT_EQ(Mouse::GetCurrent()->scroll.y, 0.0f);
}

TEST_F(InputStateTest, TouchSlotsPhasesAndPrimaryTouch) {
    EXPECT_EQ(Touchscreen::GetCurrent(), nullptr);
    // A touch pointer-up alone does not turn touch on and is dropped.
    std::vector<std::string> log;
    Listen(log);
    Step({Pointer(11, 5, 5, 1, 0, 40)});
    EXPECT_EQ(Touchscreen::GetCurrent(), nullptr);
    EXPECT_TRUE(log.empty());
    Step({Pointer(10, 100, 100, 1, 0, 0)});
    Touchscreen* screen = Touchscreen::GetCurrent();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->primaryTouchId, 1);
    EXPECT_EQ(screen->touches[0].phase, TouchPhase::Began);
    EXPECT_EQ(screen->touches[0].position.y, 500.0f);
    // A second touch does not become primary while the first is down.
    Step({Pointer(10, 200, 200, 1, 0, 1)});
    EXPECT_EQ(screen->touches[0].phase, TouchPhase::Stationary);
    EXPECT_EQ(screen->primaryTouchId, 1);
    // First ends: no primary; the next new touch becomes primary although the second is down.
    Step({Pointer(11, 100, 100, 1, 0, 0)});
    EXPECT_EQ(screen->primaryTouchId, 0);
    EXPECT_EQ(screen->touches[0].phase, TouchPhase::Ended);
    EXPECT_EQ(screen->primaryTouch.phase, TouchPhase::Ended);
    Step({Pointer(10, 300, 300, 1, 0, 2)});
    EXPECT_EQ(screen->touches[0].touchId, 3);  // the ended slot was freed at the start of the update
    EXPECT_EQ(screen->primaryTouchId, 3);
    Step({Pointer(11, 0, 0, 1, 0, 1), Pointer(11, 0, 0, 1, 0, 2)});
    Step({});
    for (auto& slot : screen->touches) EXPECT_EQ(slot.phase, TouchPhase::None);
}

TEST_F(InputStateTest, EleventhTouchTakesAnEndedSlotOrSlotZero) {
    std::vector<Platform::Event> downs;
    for (int32_t i = 0; i < 10; ++i) downs.push_back(Pointer(10, 10.0f * i, 10, 1, 0, 100 + i));
    time_ += 1;
    for (auto& e : downs) QueueHostEvent(e, time_);
    Update(time_);
    Touchscreen* screen = Touchscreen::GetCurrent();
    Step({Pointer(10, 500, 10, 1, 0, 200)});
    EXPECT_EQ(screen->touches[0].touchId, 201);
    // Ending one frees it for the next touch in the same update.
    Step({Pointer(11, 30, 10, 1, 0, 103), Pointer(10, 600, 10, 1, 0, 300)});
    EXPECT_EQ(screen->touches[3].touchId, 301);
    std::vector<Platform::Event> ups;
    for (auto& slot : screen->touches) ups.push_back(Pointer(11, 0, 0, 1, 0, slot.touchId - 1));
    time_ += 1;
    for (auto& e : ups) QueueHostEvent(e, time_);
    Update(time_);
    Step({});
}

TEST_F(InputStateTest, TapsCountWithinHalfASecondAndTwentyPixels) {
    SetTouchSupported(true);
    Step({Pointer(10, 100, 100, 1, 0, 7), Pointer(11, 100, 100, 1, 0, 7)}, 10);
    time_ += 0.2;
    std::vector<int32_t> taps;
    subscriptions_.push_back(OnEvent().Add([&](const InputEventPtr& e, InputDevice*) {
        if (e.touchState && e.touchState->phase == TouchPhase::Began) taps.push_back(e.touchState->tapCount);
    }));
    QueueHostEvent(Pointer(10, 115, 100, 1, 0, 7), time_);
    QueueHostEvent(Pointer(11, 115, 100, 1, 0, 7), time_);
    time_ += 0.2;
    QueueHostEvent(Pointer(10, 140, 100, 1, 0, 7), time_);
    QueueHostEvent(Pointer(11, 140, 100, 1, 0, 7), time_);
    Update(time_);
    EXPECT_EQ(taps, (std::vector<int32_t>{2, 1}));
    InputEventPtr none;
    EXPECT_THROW(none.ReadTouchState(), InvalidOperationException);
}

TEST_F(InputStateTest, EventsQueuedBySubscribersWaitForTheNextUpdate) {
    int32_t seen = 0;
    subscriptions_.push_back(OnEvent().Add([&](const InputEventPtr&, InputDevice*) {
        ++seen;
        QueueHostEvent(Pointer(9, 1, 1), time_);
    }));
    Step({Pointer(9, 2, 2)});
    EXPECT_EQ(seen, 1);
    Step({});
    EXPECT_EQ(seen, 2);
    for (auto id : subscriptions_) OnEvent().Remove(id);
    subscriptions_.clear();
    Step({});
}

TEST_F(InputStateTest, GamepadsConnectSwitchAndDisconnect) {
    int32_t count = 4;
    Platform::GamepadState pads[4];
    SetGamepadProviders([&] { return count; },
                        [&](int32_t i, Platform::GamepadState& s) {
                            if (i < 0 || i >= 4) return false;
                            s = pads[i];
                            return true;
                        });
    InputState& live = InputState::GetLive();
    // Slots persist for the process: only a first run sees index 0 still empty.
    const bool fresh = live.gamepadSlots.empty();
    pads[2].connected = 1;
    Step({});
    ASSERT_GE(live.gamepadSlots.size(), 3u);
    if (fresh) {
        EXPECT_FALSE(live.gamepadSlots[0]);
    }
    Gamepad* third = live.gamepadSlots[2].get();
    EXPECT_EQ(third->index, 2);
    EXPECT_EQ(third->displayName, "Gamepad");
    EXPECT_EQ(Gamepad::GetCurrent(), third);
    pads[0].connected = 1;
    pads[0].name = "Pad";
    Step({});
    Gamepad* first = live.gamepadSlots[0].get();
    EXPECT_EQ(Gamepad::GetCurrent(), first);
    EXPECT_EQ(first->displayName, "Pad");
    // A button on the other pad makes it current; holding it does not switch again.
    pads[2].buttons[0] = 1.0f;
    Step({});
    EXPECT_EQ(Gamepad::GetCurrent(), third);
    EXPECT_TRUE(third->buttonSouth.WasPressedThisFrame());
    pads[0].axes[1] = 1.0f;  // pushed down: y up is negative
    pads[0].triggers[0] = 0.7f;
    Step({});
    EXPECT_EQ(Gamepad::GetCurrent(), first);
    EXPECT_EQ(first->leftStick.y, -1.0f);
    EXPECT_EQ(first->leftTrigger.value, 0.7f);
    EXPECT_TRUE(first->leftTrigger.WasPressedThisFrame());
    // Unplug and replug: same object, same id, current again.
    const int32_t id = third->deviceId;
    pads[2].connected = 0;
    Step({});
    EXPECT_EQ(Gamepad::GetAll().size(), 1u);
    pads[2].connected = 1;
    Step({});
    EXPECT_EQ(live.gamepadSlots[2].get(), third);
    EXPECT_EQ(third->deviceId, id);
    EXPECT_EQ(Gamepad::GetCurrent(), third);
    // A negative count disconnects everything; a huge one does not walk two billion indexes.
    count = -2;
    Step({});
    EXPECT_TRUE(Gamepad::GetAll().empty());
    EXPECT_EQ(Gamepad::GetCurrent(), nullptr);
    count = 0x7FFFFFFF;
    Step({});
    SetGamepadProviders(nullptr, nullptr);
}

TEST_F(InputStateTest, RecordedFramesReplayToTheSameStates) {
    std::vector<RecordedFrame> frames;
    SetRecorder([&](const RecordedFrame& f) { frames.push_back(f); });
    Step({KeyEvent(true, "KeyW"), Pointer(9, 40, 100)});
    Step({});
    Step({KeyEvent(false, "KeyW"), Pointer(10, 41, 100)});
    SetRecorder(nullptr);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].events.size(), 2u);
    EXPECT_TRUE(frames[1].events.empty());
    EXPECT_EQ(frames[0].height, 600);

    ResetReplay();
    const int32_t generation = GetReplayGeneration();
    SetWindowHeightProvider([] { return 300; });  // replay uses the recorded height
    for (size_t i = 0; i < frames.size(); ++i) {
        ApplyRecordedFrame(frames[i]);
        EXPECT_FALSE(IsReplaying());
        bool was = false;
        EnterReplay(was);
        KeyControl* w = Keyboard::GetKey(static_cast<uint32_t>(Key::KeyW));
        if (i == 0) {
            EXPECT_TRUE(w->WasPressedThisFrame());
        }
        if (i == 2) {
            EXPECT_TRUE(w->WasReleasedThisFrame());
            EXPECT_EQ(Mouse::GetCurrent()->position.y, 500.0f);
            EXPECT_EQ(Mouse::GetCurrent()->clickCount, 1);
        }
        // Nested brackets keep the replay state current until the outermost exit.
        bool inner = false;
        EnterReplay(inner);
        EXPECT_TRUE(inner);
        ExitReplay(inner);
        EXPECT_TRUE(IsReplaying());
        ExitReplay(was);
        EXPECT_FALSE(IsReplaying());
    }
    EXPECT_EQ(GetReplayGeneration(), generation);
    bool was = false;
    EnterReplay(was);
    ResetReplay();
    EXPECT_FALSE(IsReplaying());
    EXPECT_EQ(GetReplayGeneration(), generation + 1);
}

TEST_F(InputStateTest, RecordingCarriesOnlyChangedGamepadsAndReplaySkipsHighIndexes) {
    Platform::GamepadState pad;
    pad.connected = 1;
    pad.name = "P";
    bool plugged = true;
    SetGamepadProviders([] { return 4; },
                        [&](int32_t i, Platform::GamepadState& s) {
                            if (i != 1 || !plugged) return false;
                            s = pad;
                            return true;
                        });
    std::vector<RecordedFrame> frames;
    SetRecorder([&](const RecordedFrame& f) { frames.push_back(f); });
    Step({});
    Step({});
    plugged = false;
    Step({});
    Step({});
    SetRecorder(nullptr);
    SetGamepadProviders(nullptr, nullptr);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].gamepadCount, 4);
    ASSERT_EQ(frames[0].gamepads.size(), 1u);
    EXPECT_EQ(frames[0].gamepads[0].index, 1);
    EXPECT_TRUE(frames[1].gamepads.empty());
    ASSERT_EQ(frames[2].gamepads.size(), 1u);
    EXPECT_EQ(frames[2].gamepads[0].state.connected, 0);
    EXPECT_TRUE(frames[3].gamepads.empty());

    ResetReplay();
    RecordedFrame frame;
    frame.gamepadCount = 66;
    frame.gamepads.push_back({65, pad});
    frame.gamepads.push_back({64, pad});
    ApplyRecordedFrame(frame);
    bool was = false;
    EnterReplay(was);
    EXPECT_EQ(Gamepad::GetAll().size(), 1u);
    EXPECT_EQ(Gamepad::GetCurrent()->index, 64);
    ExitReplay(was);
}

}  // namespace
}  // namespace Veltrane::InputSystem
