#include <limits>

#include "base/Exception.h"
#include "tests/input/SwfInputManagerTestSupport.h"

namespace Veltrane::InputTesting {
namespace {

using Lines = std::vector<std::string>;

// One frame of host events and what the manager reports for it.
struct Frame {
    std::vector<Platform::Event> events;
    Lines expected;
    double dt = 0.1;
};

struct Sequence {
    const char* name;
    std::vector<Frame> frames;
};

class ManagerSequenceTest : public ManagerFixture {
protected:
    void Run(const Sequence& sequence) {
        SCOPED_TRACE(sequence.name);
        int index = 0;
        for (const Frame& frame : sequence.frames) {
            SCOPED_TRACE(index++);
            EXPECT_EQ(StepEvents(frame.events, frame.dt), frame.expected);
        }
    }
};

TEST_F(ManagerSequenceTest, KeysWithModifiersRepeatsAndLockKeys) {
    const Sequence sequences[] = {
        {"a typed with its character in the same update",
         {{{KeyEvent(true, "KeyA", "a"), CharEvent('a')}, {"down 65 97", "char 97 typed"}},
          {{KeyEvent(false, "KeyA", "a")}, {"up 65 97"}}}},
        {"shift gives the capital and never repeats",
         {{{KeyEvent(true, "ShiftLeft")}, {"down 16 0"}},
          {{KeyEvent(true, "KeyA", "a")}, {"down 65 65"}},
          {{}, {}, 0.45},
          {{}, {"down 65 65 repeat"}, 0.07},  // the first repeat after 0.5 s, Shift itself silent
          {{KeyEvent(false, "KeyA", "a"), KeyEvent(false, "ShiftLeft")}, {"up 65 97", "up 16 0"}}}},
        {"a stall queues at most eight repeats",
         {{{KeyEvent(true, "KeyX", "x")}, {"down 88 120"}},
          {{},
           {"down 88 120 repeat", "down 88 120 repeat", "down 88 120 repeat", "down 88 120 repeat",
            "down 88 120 repeat", "down 88 120 repeat", "down 88 120 repeat", "down 88 120 repeat"},
           2.0},
          {{KeyEvent(false, "KeyX", "x")}, {"up 88 120"}}}},
        {"caps lock toggles the letters; with shift they go back to lower case",
         {{{KeyEvent(true, "CapsLock"), KeyEvent(false, "CapsLock")}, {"down 20 0", "up 20 0"}},
          {{KeyEvent(true, "KeyB", "b"), KeyEvent(false, "KeyB", "b")}, {"down 66 66", "up 66 66"}},
          {{KeyEvent(true, "ShiftRight"), KeyEvent(true, "KeyB", "b")}, {"down 66 98", "down 16 0"}},
          {{KeyEvent(false, "KeyB", "b"), KeyEvent(false, "ShiftRight")}, {"up 66 66", "up 16 0"}},
          {{KeyEvent(true, "CapsLock"), KeyEvent(false, "CapsLock")}, {"down 20 0", "up 20 0"}}}},
        {"a layout label decides letters and punctuation",
         {{{KeyEvent(true, "KeyQ", "\xC3\xA9")}, {"down 233 233"}},  // é: the character is its own code
          {{KeyEvent(true, "ShiftLeft"), KeyEvent(false, "KeyQ", "\xC3\xA9")}, {"down 16 0", "up 233 201"}},
          {{KeyEvent(false, "ShiftLeft")}, {"up 16 0"}},
          {{KeyEvent(true, "Semicolon", ";"), KeyEvent(false, "Semicolon", ";")}, {"down 186 59", "up 186 59"}}}},
        {"out-of-range and unknown keys do nothing",
         {{{KeyEvent(true, "F25"), KeyEvent(true, "keya"), KeyEvent(true, ""), KeyEvent(true, "IntlRo")}, {}},
          {{KeyEvent(false, "IntlRo")}, {}}}},
        {"function and navigation keys use the fixed table",
         {{{KeyEvent(true, "F1"), KeyEvent(true, "ArrowUp"), KeyEvent(true, "Numpad7")},
           {"down 38 0", "down 103 55", "down 112 0"}},  // in key order
          {{KeyEvent(false, "F1"), KeyEvent(false, "ArrowUp"), KeyEvent(false, "Numpad7")},
           {"up 38 0", "up 103 55", "up 112 0"}}}},
    };
    for (const Sequence& sequence : sequences) Run(sequence);
    EXPECT_FALSE(manager->IsKeyToggled(20));
}

TEST_F(ManagerSequenceTest, TextSurrogatesAndComposition) {
    const Sequence sequences[] = {
        {"a surrogate pair split across two events is one character",
         {{{CharEvent(0xD83D)}, {}}, {{CharEvent(0xDE00)}, {"char 128512 typed"}}}},
        {"a high surrogate followed by a letter keeps only the letter",
         {{{CharEvent(0xD83D), CharEvent('a')}, {"char 97 typed"}}, {{CharEvent(0xDE00)}, {}}}},
        {"code points above the range are dropped", {{{CharEvent(0x110000), CharEvent(-5)}, {}}}},
        {"a composition ends with the committed character as one text",
         {{{CompositionEvent("ka")}, {"ime 2"}},
          {{CompositionEvent("k"), CompositionEvent("ka")}, {"ime 2"}},  // once per frame, the latest
          {{CompositionEvent(""), CharEvent(0x304B)}, {"ime 0", "char 12363 typed", "text 1"}}}},
    };
    for (const Sequence& sequence : sequences) Run(sequence);
}

TEST_F(ManagerSequenceTest, PointerOverNestedObjects) {
    const Sequence sequences[] = {
        {"move onto A, press and release on it",
         {{{Move(50, 50)}, {"all move", "clip A move", "clip A rollOver"}},
          {{Down(50, 50)}, {"button 1 down source 1 clicks 1", "all mouseDown", "clip A press"}},
          {{Up(50, 50)}, {"button 1 up source 1 clicks 1", "all mouseUp", "clip A mouseUp", "clip A release"}}}},
        {"the deepest interactive object wins; roll out before roll over",
         {{{Move(280, 280)}, {"all move", "clip D move", "clip A rollOut", "clip D rollOver"}},
          {{Move(220, 220)}, {"all move", "clip C move", "clip D rollOut", "clip C rollOver"}}}},
        {"press on the button, drag to A, release outside",
         {{{Move(250, 50)}, {"all move", "clip B move", "clip C rollOut", "clip B rollOver"}},
          {{Down(250, 50)}, {"button 1 down source 1 clicks 1", "all mouseDown", "clip B press"}},
          {{Move(50, 50)}, {"all move", "clip A move", "clip B dragOut", "clip A dragOver"}},
          {{Up(50, 50)},
           {"button 1 up source 1 clicks 1", "all mouseUp", "clip A mouseUp", "clip B releaseOutside",
            "clip A rollOver"}}}},
        {"right button and wheel",
         {{{Down(50, 50, 1), Wheel(3)}, {"button 2 down source 1 clicks 1", "wheel 3", "all mouseDown"}},
          {{Up(50, 50, 1)}, {"button 2 up source 1 clicks 1", "all mouseUp"}}}},
        {"outside the stage nothing is broadcast and the target rolls out",
         {{{Move(500, 50)}, {"clip A rollOut"}},
          {{Down(500, 50)}, {"button 1 down source 1 clicks 1"}},
          {{Up(500, 50)}, {"button 1 up source 1 clicks 1"}}}},
        {"NaN coordinates keep the pointer where it was",
         {{{Move(50, 50)}, {"all move", "clip A move", "clip A rollOver"}},
          {{Move(std::numeric_limits<float>::quiet_NaN(), 5)}, {}},
          {{Move(5, std::numeric_limits<float>::infinity())}, {}}}},
    };
    for (const Sequence& sequence : sequences) Run(sequence);
    EXPECT_EQ(manager->pointerStagePosition.x, 1000.0f);
    EXPECT_EQ(manager->pointerStagePosition.y, 1000.0f);
}

TEST_F(ManagerSequenceTest, ButtonVisualStatesFollowThePointer) {
    Step({Move(250, 50)});
    EXPECT_EQ(b->currentState, Display::ButtonObject::kOverState);
    EXPECT_TRUE(b->pointerInside);
    Step({Down(250, 50)});
    EXPECT_EQ(b->currentState, Display::ButtonObject::kDownState);
    EXPECT_TRUE(b->pressed);
    Step({Move(50, 50)});
    // Pressed and dragged off: a button without a state switch shows Up.
    EXPECT_EQ(b->currentState, Display::ButtonObject::kUpState);
    EXPECT_FALSE(b->pointerInside);
    EXPECT_FALSE(b->pressed);
    EXPECT_EQ(a->parent, stage);
    Step({Move(250, 50)});
    EXPECT_EQ(b->currentState, Display::ButtonObject::kDownState);
    Step({Up(250, 50)});
    EXPECT_EQ(b->currentState, Display::ButtonObject::kOverState);
}

TEST_F(ManagerSequenceTest, ButtonsWithAStateSwitchShowOverWhenDraggedOffAndSeeEverySwitch) {
    std::vector<std::pair<std::int32_t, std::int32_t>> switches;
    b->stateChanged = [&](Display::ButtonObject* button) {
        switches.emplace_back(button->previousState, button->currentState);
    };
    Step({Move(250, 50)});
    Step({Down(250, 50)});
    Step({Move(50, 50)});
    EXPECT_EQ(b->currentState, Display::ButtonObject::kOverState);
    EXPECT_FALSE(b->pressed);
    Step({Move(250, 50)});
    Step({Up(250, 50)});
    const std::vector<std::pair<std::int32_t, std::int32_t>> expected{{0, 1}, {1, 2}, {2, 1}, {1, 2}, {2, 1}};
    EXPECT_EQ(switches, expected);
}

TEST_F(ManagerSequenceTest, ClickCountsNeedTimeAndDistance) {
    Step({Move(50, 50)});
    Lines clicks;
    manager->MouseButtonChanged.Add([&](const Input::SwfMouseButtonEventData& e) {
        if (e.down) clicks.push_back(std::to_string(e.clickCount));
    });
    Step({Down(50, 50), Up(50, 50)}, 0.1);
    Step({Down(53, 54), Up(53, 54)}, 0.5);  // 0.5 s and 5 pixels: a double click
    Step({Down(53, 54), Up(53, 54)}, 0.51);
    Step({Down(60, 54), Up(60, 54)}, 0.1);  // more than 5 pixels
    EXPECT_EQ(clicks, (Lines{"1", "2", "1", "1"}));
}

TEST_F(ManagerSequenceTest, PressAndReleaseBetweenUpdatesStillArrive) {
    Step({Move(50, 50)});
    // Both edges in one device update: the raw hook keeps them.
    EXPECT_EQ(Step({Down(50, 50), Up(50, 50)}),
              (Lines{"button 1 down source 1 clicks 1", "button 1 up source 1 clicks 1", "all mouseDown",
                     "clip A press", "all mouseUp", "clip A mouseUp", "clip A release"}));
}

TEST_F(ManagerSequenceTest, PressInAnInputFieldFocusesIt) {
    Step({Move(50, 225)});
    EXPECT_EQ(Step({Down(50, 225)}), (Lines{"button 1 down source 1 clicks 1", "all mouseDown", "clip T press"}));
    EXPECT_EQ(stage->focusedObject, t);
    Step({Up(50, 225)});
}

TEST_F(ManagerSequenceTest, TouchContactsAndTapOnOneObject) {
    InputSystem::SetTouchSupported(true);
    EXPECT_EQ(Step({TouchDown(0, 50, 50)}),
              (Lines{"button 1 down source 2 clicks 1", "all move", "clip A move", "clip A rollOver", "all mouseDown",
                     "clip A press", "touch 1 begin A", "touch 1 over A", "touch 1 rollOver A"}));
    EXPECT_EQ(Step({TouchUp(0, 50, 50)}),
              (Lines{"button 1 up source 2 clicks 1", "all mouseUp", "clip A mouseUp", "clip A release",
                     "touch 1 end A", "touch 1 rollOut A", "touch 1 out A", "touch 1 tap A"}));
    // A tap inside one update: pressed now, released in the next update.
    Lines first = Step({TouchDown(3, 20, 20), TouchUp(3, 20, 20)});
    EXPECT_EQ(first[0], "button 1 down source 2 clicks 1");
    EXPECT_EQ(Step({}).front(), "button 1 up source 2 clicks 1");
}

TEST_F(ManagerSequenceTest, TouchMovingOffAndHugeIds) {
    InputSystem::SetTouchSupported(true);
    Step({TouchDown(2147483646, 50, 50)});
    Lines moved = Step({TouchMove(2147483646, 250, 50)});
    EXPECT_NE(std::find(moved.begin(), moved.end(), "touch 2147483647 rollOut A"), moved.end());
    EXPECT_NE(std::find(moved.begin(), moved.end(), "touch 2147483647 move B"), moved.end());
    Lines ended = Step({TouchUp(2147483646, 250, 50)});
    EXPECT_EQ(std::find(ended.begin(), ended.end(), "touch 2147483647 tap B"), ended.end());
    // Id -1 would make touch id 0, the empty slot's: it is refused.
    Step({});
    EXPECT_EQ(Step({TouchDown(-1, 50, 50)}), Lines{});
    EXPECT_EQ(Step({TouchUp(-1, 50, 50)}), Lines{});
    EXPECT_TRUE(manager->touchContacts.empty());
}

TEST_F(ManagerSequenceTest, LongPressBecomesTheRightButton) {
    InputSystem::SetTouchSupported(true);
    Step({TouchDown(0, 50, 50)});
    Lines held = Step({}, 0.6);
    EXPECT_EQ(held[0], "button 2 down source 2 clicks 1");
    EXPECT_EQ(held[1], "button 1 up source 2 clicks 1");
    EXPECT_EQ(Step({TouchUp(0, 50, 50)})[0], "button 2 up source 2 clicks 1");
    // Moving beyond the slop first keeps the left button.
    Step({TouchDown(0, 50, 50)}, 1.0);
    Step({TouchMove(0, 70, 50)});
    for (const auto& line : Step({}, 0.6)) EXPECT_NE(line, "button 2 down source 2 clicks 1");
    Step({TouchUp(0, 70, 50)});
}

TEST_F(ManagerSequenceTest, PinchZoomsBetweenOneAndEight) {
    InputSystem::SetTouchSupported(true);
    Step({TouchDown(0, 100, 100)});
    Lines start = Step({TouchDown(1, 120, 100)});
    EXPECT_NE(std::find(start.begin(), start.end(), "button 1 up source 2 clicks 1"), start.end());
    Lines spread = Step({TouchMove(1, 140, 100)});
    EXPECT_EQ(spread.front(), "view");
    EXPECT_FLOAT_EQ(stage->zoom, 2.0f);
    Step({TouchMove(1, 399, 100)});
    EXPECT_FLOAT_EQ(stage->zoom, 8.0f);
    Step({TouchMove(1, 100, 100)});
    EXPECT_FLOAT_EQ(stage->zoom, 1.0f);
    // Lifting one finger ends the pinch; the other does not take the pointer until it lifts.
    Step({TouchUp(1, 100, 100)});
    for (const auto& line : Step({TouchMove(0, 50, 50)})) EXPECT_EQ(line.find("button"), std::string::npos) << line;
    Step({TouchUp(0, 50, 50)});
    EXPECT_FALSE(manager->pinchActive);
}

TEST_F(ManagerFixture, FocusLossReleasesHeldKeysAndButtons) {
    bool focused = true;
    manager->hostWindowFocused = [&] { return focused; };
    Step({Move(50, 50)});
    Step({KeyEvent(true, "KeyA", "a"), Down(50, 50)});
    focused = false;
    Lines lost = Step({});
    EXPECT_EQ(lost, (Lines{"unfocused", "up 65 0", "button 1 up source 1 clicks 1", "clip A dragOut",
                           "clip A releaseOutside"}));
    EXPECT_EQ(Step({Up(50, 50)}), Lines{});
    focused = true;
    // The key is still down on the device: it stays away until released.
    EXPECT_EQ(Step({}), (Lines{"focused", "clip A rollOver"}));
    EXPECT_EQ(Step({KeyEvent(false, "KeyA", "a")}), Lines{});
    EXPECT_FALSE(manager->IsKeyDown(65));
}

TEST_F(ManagerFixture, ShutdownSilencesEverything) {
    int batches = 0;
    manager->InputBatchBegan.Add([&] { ++batches; });
    Step({});
    EXPECT_EQ(batches, 1);
    manager->Shutdown();
    EXPECT_EQ(Step({KeyEvent(true, "KeyA", "a"), Move(50, 50), Down(50, 50)}), Lines{});
    EXPECT_EQ(batches, 1);
    EXPECT_FALSE(manager->InsertText(u"x"));
    Step({KeyEvent(false, "KeyA", "a"), Up(50, 50)});
}

TEST_F(ManagerFixture, BatchesNestAndUnmatchedEndsAreIgnored) {
    Lines log;
    manager->InputBatchBegan.Add([&] { log.push_back("began"); });
    manager->InputBatchEnded.Add([&] { log.push_back("ended"); });
    manager->EndInputBatch();
    manager->BeginInputBatch();
    manager->BeginInputBatch();
    manager->EndInputBatch();
    manager->EndInputBatch();
    EXPECT_EQ(log, (Lines{"began", "ended"}));
}

TEST_F(ManagerFixture, InjectedKeysShareHoldsWithPhysicalKeys) {
    Step({KeyEvent(true, "ShiftLeft")});
    manager->InjectKey(16, 0, true, 0);
    EXPECT_EQ(transcript.back(), "down 16 0");
    EXPECT_FALSE(manager->lastKeyFromDevice);
    transcript.clear();
    manager->InjectKey(16, 0, false, 0);
    EXPECT_TRUE(transcript.empty());
    EXPECT_EQ(Step({KeyEvent(false, "ShiftLeft")}), Lines{"up 16 0"});
    // An inject from a key handler keeps the rest of the frame's events.
    int injected = 0;
    manager->KeyEventRaised.Add([&](const Input::SwfKeyEventData& e) {
        if (e.keyCode == 65 && e.down && injected++ == 0) manager->InjectKey(8, 8, true, 0);
    });
    EXPECT_EQ(Step({KeyEvent(true, "KeyA", "a"), KeyEvent(true, "KeyB", "b")}),
              (Lines{"down 65 97", "down 8 8", "down 66 98"}));
    manager->InjectKey(8, 8, false, 0);
    Step({KeyEvent(false, "KeyA", "a"), KeyEvent(false, "KeyB", "b")});
}

TEST_F(ManagerFixture, InsertedTextIsCheckedWhole) {
    EXPECT_FALSE(manager->InsertCharacter(0x110000));
    EXPECT_FALSE(manager->InsertCharacter(0xDC00));
    EXPECT_TRUE(manager->InsertCharacter(0x1F600));
    EXPECT_FALSE(manager->InsertText(u"ab\xD83D"));
    EXPECT_FALSE(manager->InsertText(u"\xDE00"));
    EXPECT_TRUE(manager->InsertText(u""));
    EXPECT_TRUE(manager->InsertText(u"a\xD83D\xDE00"));
    EXPECT_EQ(transcript, (Lines{"char 128512", "char 97", "char 128512"}));
}

TEST_F(ManagerFixture, WheelIgnoresNaNInfinityAndZero) {
    for (float w : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.0f}) {
        manager->ScrollWheel(w);
    }
    EXPECT_TRUE(transcript.empty());
    manager->ScrollWheel(-2.0f);
    EXPECT_EQ(transcript, Lines{"wheel -2"});
}

TEST_F(ManagerFixture, SourceOutsideOneToFourThrows) {
    EXPECT_THROW(manager->SetSourceButtons(5, 1), ArgumentOutOfRangeException);
    EXPECT_THROW(manager->ApplyPointerButtons(1, 0, 0, 0, 1), ArgumentOutOfRangeException);
    EXPECT_THROW(SwfInputManager(nullptr), ArgumentNullException);
}

TEST_F(ManagerFixture, ExternalPointerAndVirtualHoldsDoNotDoublePress) {
    Step({Move(50, 50)});
    Step({Down(50, 50)});
    transcript.clear();
    manager->ApplyPointerButtons(1, 0, 0, 4, 1);  // the virtual pointer presses the held left button
    manager->ApplyPointerButtons(0, 0, 0, 1, 1);  // the mouse lets go
    EXPECT_TRUE(transcript.empty());
    manager->ApplyPointerButtons(0, 0, 0, 4, 1);
    EXPECT_EQ(transcript, Lines{"button 1 up source 4 clicks 1"});
    Step({Up(50, 50)});
}

TEST_F(ManagerFixture, LockKeysFollowTheResolverUnlessItThrows) {
    manager->lockKeyStateResolver = [](Key key) -> std::optional<bool> {
        if (key == Key::ScrollLock) throw std::runtime_error("no scroll lock");
        return key == Key::CapsLock;
    };
    Step({});
    EXPECT_TRUE(manager->IsKeyToggled(20));
    EXPECT_FALSE(manager->IsKeyToggled(144));
    EXPECT_FALSE(manager->lockKeyStateResolver);
    EXPECT_FALSE(manager->SetLockKeyState(65, true));
    EXPECT_TRUE(manager->SetLockKeyState(144, true));
    EXPECT_TRUE(manager->IsKeyToggled(144));
}

TEST_F(ManagerFixture, ConfigurationRecordHasFortyFiveBytes) {
    const std::string bytes = Input::SerializeInputConfiguration(Input::SwfInputConfiguration{});
    ASSERT_EQ(bytes.size(), 45u);
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 1);
    // keyRepeatInterval 1/30 at bytes 20..23, maxRepeatsPerUpdate 8 as zigzag 16 after it.
    EXPECT_EQ(bytes.substr(20, 4), std::string("\x89\x88\x08\x3D", 4));
    EXPECT_EQ(static_cast<uint8_t>(bytes[24]), 16);
    auto parsed = Input::ParseInputConfiguration(bytes);
    ASSERT_NE(parsed, nullptr);
    EXPECT_FLOAT_EQ(parsed->keyRepeatInterval, 1.0f / 30.0f);
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_EQ(Input::ParseInputConfiguration(bytes.substr(0, cut)), nullptr);
    EXPECT_EQ(Input::ParseInputConfiguration(std::string("\x02") + bytes.substr(1)), nullptr);
}

TEST_F(ManagerFixture, KeyBindingsLaterWinsAndKeyZeroIsNeverIndexed) {
    auto first = std::make_shared<Input::SwfKeyBinding>(Input::SwfKeyBinding{15, 32, 32, 32});
    auto second = std::make_shared<Input::SwfKeyBinding>(Input::SwfKeyBinding{15, 13, -1, -1});
    auto zero = std::make_shared<Input::SwfKeyBinding>(Input::SwfKeyBinding{0, 40, -1, -1});
    manager->SetKeyBindings({first, nullptr, second, zero});
    EXPECT_EQ(manager->keyBindingsByKey.size(), 1u);
    EXPECT_EQ(Step({KeyEvent(true, "KeyA", "a")}), Lines{"down 13 97"});
    EXPECT_EQ(Step({KeyEvent(false, "KeyA", "a")}), Lines{"up 13 97"});
}

}  // namespace
}  // namespace Veltrane::InputTesting

namespace Veltrane::InputTesting {
namespace {

TEST_F(ManagerFixture, FreedReservedKeyStaysWithheldUntilReleased) {
    manager->SetReservedKey(65, true);
    manager->SetReservedKey(0, true);
    manager->SetReservedKey(256, true);
    EXPECT_EQ(manager->reservedKeys, std::vector<int32_t>{65});
    EXPECT_EQ(Step({KeyEvent(true, "KeyA", "a"), KeyEvent(true, "KeyB", "b")}), Lines{"down 66 98"});
    manager->SetReservedKey(65, false);
    EXPECT_EQ(Step({}), Lines{});
    EXPECT_EQ(Step({KeyEvent(false, "KeyA", "a")}), Lines{});
    EXPECT_EQ(Step({KeyEvent(true, "KeyA", "a")}), Lines{"down 65 97"});
    Step({KeyEvent(false, "KeyA", "a"), KeyEvent(false, "KeyB", "b")});
}

TEST_F(ManagerFixture, OverlayReleasesTheButtonAndIgnoresItUntilLetGo) {
    Step({Move(50, 50)});
    Step({Down(50, 50)});
    manager->SetBlocked(true);
    Lines blocked = Step({});
    ASSERT_FALSE(blocked.empty());
    EXPECT_EQ(blocked.front(), "button 1 up source 1 clicks 1");
    manager->SetBlocked(false);
    EXPECT_EQ(Step({}), Lines{});  // still held from the overlay: no press
    EXPECT_EQ(Step({Up(50, 50)}), Lines{});
    Step({});  // one idle update lifts the gate
    Lines pressed = Step({Down(50, 50)});
    ASSERT_FALSE(pressed.empty());
    EXPECT_EQ(pressed.front(), "button 1 down source 1 clicks 1");
    Step({Up(50, 50)});
}

TEST_F(ManagerFixture, AlwaysFocusedIgnoresFocusLossAndPollsSwallowErrors) {
    SwfInputManager::SetAlwaysFocused(true);
    manager->SetFocused(false);
    EXPECT_TRUE(manager->windowFocused);
    SwfInputManager::SetAlwaysFocused(false);
    int polls = 0;
    manager->auxiliaryInputPoll = [&] {
        ++polls;
        throw std::runtime_error("sensor gone");
    };
    Step({});
    EXPECT_EQ(polls, 1);
}

TEST_F(ManagerFixture, ResetForgetsHeldInputWithoutEvents) {
    Step({Move(50, 50)});
    Step({KeyEvent(true, "KeyA", "a"), Down(50, 50)});
    manager->SetReservedKey(66, true);
    transcript.clear();
    manager->Reset();
    EXPECT_EQ(transcript, Lines{});
    EXPECT_TRUE(manager->keysDown.empty());
    EXPECT_TRUE(manager->reservedKeys.empty());
    EXPECT_EQ(manager->pointerTarget, nullptr);
    // Keys held across the reset stay away until released.
    // The pointer starts afresh, and the mouse button, still down, presses again; the key does not.
    EXPECT_EQ(Step({}), (Lines{"button 1 down source 1 clicks 1", "all move", "clip A move", "clip A rollOver",
                               "all mouseDown", "clip A press"}));
    Lines released = Step({KeyEvent(false, "KeyA", "a"), Up(50, 50)});
    ASSERT_FALSE(released.empty());
    EXPECT_EQ(released.front(), "button 1 up source 1 clicks 1");
}

}  // namespace
}  // namespace Veltrane::InputTesting

namespace Veltrane::InputTesting {
namespace {

TEST(F12Reservation, OnlyOneOrTrueInAnyCase) {
    for (const char* yes : {"1", "true", "TRUE", "True"}) EXPECT_TRUE(SwfInputManager::ParseF12Reservation(yes)) << yes;
    for (const char* no : {" 1", "yes", "true ", "", "0", "truee", "tru\xC5"}) {
        EXPECT_FALSE(SwfInputManager::ParseF12Reservation(no)) << no;
    }
    EXPECT_FALSE(SwfInputManager::ParseF12Reservation(nullptr));
}

}  // namespace
}  // namespace Veltrane::InputTesting

namespace Veltrane::InputTesting {
namespace {

// Also run as a process of its own with VELTRANE_RESERVE_F12=TRUE (tests/input/CMakeLists.txt).
class F12Process : public ManagerFixture {};

TEST_F(F12Process, KeyFollowsTheEnvironment) {
    const bool reserved = SwfInputManager::ParseF12Reservation(std::getenv("VELTRANE_RESERVE_F12"));
    EXPECT_EQ(SwfInputManager::IsF12Reserved(), reserved);
    EXPECT_EQ(Step({KeyEvent(true, "F12")}), reserved ? Lines{} : Lines{"down 123 0"});
    EXPECT_EQ(Step({KeyEvent(false, "F12")}), reserved ? Lines{} : Lines{"up 123 0"});
}

}  // namespace
}  // namespace Veltrane::InputTesting

namespace Veltrane::InputTesting {
namespace {

// The release dispatches its own key-ups only: the last frame's key-down, still in the queue
// between frames, is not dispatched a second time.
TEST_F(ManagerFixture, NewBindingsReleaseHeldKeysWithoutRepeatingTheFrame) {
    Step({KeyEvent(true, "KeyA", "a")});
    transcript.clear();
    manager->SetKeyBindings({});
    EXPECT_EQ(transcript, Lines{"up 65 0"});
    EXPECT_EQ(manager->pendingKeyDowns.size(), 1u);  // the frame's queue is left as it was
    EXPECT_EQ(Step({KeyEvent(false, "KeyA", "a")}), Lines{});
}

}  // namespace
}  // namespace Veltrane::InputTesting
