// What a load with input joins to the runtime beyond the input manager's
// pointer and key routing: the on-screen keyboard of devices that have one
// (its script events, the caret of the field it opens for, the ActionScript 3
// query, the focus changes it follows, the text typed on it) and the three
// input-batch handlers.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "base/SwfDiagnostics.h"
#include "core/SwfInputMethod.h"
#include "core/SwfRuntime.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "display/TextFieldObject.h"
#include "input/SwfInputManager.h"
#include "input/SwfSoftKeyboard.h"
#include "tags/SwfPlaceCommand.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/FakeSeams.h"

namespace Veltrane::CoreTesting {
namespace {

class FakeKeyboard : public Input::ISwfSoftKeyboardPlatform {
public:
    void Open(const std::u16string& t, bool, bool, std::int32_t) override {
        text = t;
        active = true;
        ++opens;
    }
    void Close() override {
        if (active) ++closes;
        active = false;
    }
    bool IsActive() override { return active; }
    std::u16string GetText() override { return text; }
    void GetArea(float& x, float& y, float& w, float& h) override { x = y = w = h = 0.0f; }
    std::u16string text;
    bool active = false;
    int opens = 0;
    int closes = 0;
};

// An ActionScript 3 machine that records soft-keyboard events and answers the
// needsSoftKeyboard query for the objects it is told.
class KeyboardScript : public FakeScriptHost {
public:
    KeyboardScript() {
        avm1 = false;
        avm2 = true;
    }
    bool DispatchSoftKeyboardEvent(Display::DisplayObject*, const std::u16string& type,
                                   const std::u16string& trigger) override {
        events.push_back(std::string(type.begin(), type.end()) + " " + std::string(trigger.begin(), trigger.end()));
        if (throws) throw InvalidOperationException("listener failed");
        return !(preventActivating && type == u"softKeyboardActivating");
    }
    bool NeedsSoftKeyboard(Display::DisplayObject& object) override { return &object == wants; }
    bool SetTextSelection(Display::TextFieldObject& field, std::int32_t begin, std::int32_t end) override {
        selections.push_back({&field, begin, end});
        return true;
    }
    struct Selection {
        Display::TextFieldObject* field;
        std::int32_t begin;
        std::int32_t end;
    };
    std::vector<std::string> events;
    std::vector<Selection> selections;
    Display::DisplayObject* wants = nullptr;
    bool throws = false;
    bool preventActivating = false;
};

class SoftKeyboardFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform = std::make_shared<FakeKeyboard>();
        rt()->softKeyboardFactory = [this]() -> Input::SwfSoftKeyboard* {
            ++made;
            return new Input::SwfSoftKeyboard(platform);
        };
        Load();
    }
    void Load() {
        rt()->Load(SimpleMovie(8), Core::SwfQuality::High, false, true);
        field = rt()->CreateScriptTextField(rt()->rootClip, u"input", 10, 0, 0, 200, 40);
        label = rt()->CreateScriptTextField(rt()->rootClip, u"label", 11, 0, 50, 200, 40);
        field->isInput = true;
        field->selectable = true;
        field->SetText(u"hello");
        field->caretIndex = 0;
        label->isInput = false;
    }
    KeyboardScript& UseScript() {
        auto script = std::make_unique<KeyboardScript>();
        KeyboardScript& ref = *script;
        rt()->scriptMachines = std::move(script);
        return ref;
    }
    Core::SwfRuntime* rt() { return holder.runtime; }

    RuntimeHolder holder;
    std::shared_ptr<FakeKeyboard> platform;
    int made = 0;
    Display::TextFieldObject* field = nullptr;
    Display::TextFieldObject* label = nullptr;
};

TEST(SwfRuntimeSoftKeyboard, TheDesktopHasNone) {
    RuntimeHolder runtime;
    runtime->Load(SimpleMovie(8), Core::SwfQuality::High, false, true);
    EXPECT_EQ(runtime->softKeyboard, nullptr);
    Display::TextFieldObject* field = runtime->CreateScriptTextField(runtime->rootClip, u"f", 3, 0, 0, 50, 20);
    field->isInput = true;
    runtime->stage->SetFocus(field, true);  // nobody to open
    runtime->UpdateInput();
}

TEST_F(SoftKeyboardFixture, FocusOnAnInputFieldOpensItWithTheCaretAtTheEndAndFocusElsewhereClosesIt) {
    ASSERT_NE(rt()->softKeyboard, nullptr);
    EXPECT_EQ(made, 1);
    rt()->stage->SetFocus(field, true);
    EXPECT_TRUE(platform->active);
    EXPECT_EQ(platform->text, u"hello");
    EXPECT_EQ(rt()->softKeyboard->activeTarget, field);
    EXPECT_EQ(field->caretIndex, 5);
    const Core::SwfRuntime::TextSelection selection = rt()->GetTextFieldSelection(field);
    EXPECT_EQ(selection.begin, 5);
    EXPECT_EQ(selection.end, 5);
    rt()->stage->SetFocus(label, true);
    EXPECT_FALSE(platform->active);
    EXPECT_EQ(rt()->softKeyboard->activeTarget, nullptr);
}

TEST_F(SoftKeyboardFixture, TextTypedOnTheKeyboardReachesTheFocusedField) {
    rt()->stage->SetFocus(field, true);
    platform->text = u"hello!";
    rt()->UpdateInput();
    EXPECT_EQ(field->text, u"hello!");
    // The user put the keyboard away: the next update notices.
    platform->active = false;
    rt()->UpdateInput();
    EXPECT_EQ(rt()->softKeyboard->activeTarget, nullptr);
}

TEST_F(SoftKeyboardFixture, APressOnTheFocusedFieldBringsItBackAfterTheUserPutItAway) {
    rt()->stage->SetFocus(field, true);
    platform->active = false;
    rt()->UpdateInput();
    ASSERT_EQ(rt()->softKeyboard->activeTarget, nullptr);
    ASSERT_EQ(rt()->stage->focusedObject, field);
    rt()->OnPointerClipEvent(field, Tags::SwfClipEventFlags::Press);
    EXPECT_EQ(rt()->softKeyboard->activeTarget, field);
    EXPECT_TRUE(platform->active);
}

TEST_F(SoftKeyboardFixture, ActionScript3SeesItsEventsAndMayPreventTheKeyboard) {
    KeyboardScript& script = UseScript();
    rt()->stage->SetFocus(field, true);
    EXPECT_EQ(script.events,
              (std::vector<std::string>{"softKeyboardActivating userTriggered", "softKeyboardActivate userTriggered"}));
    // The caret goes through the machine's own selection.
    ASSERT_EQ(script.selections.size(), 1u);
    EXPECT_EQ(script.selections[0].field, field);
    EXPECT_EQ(script.selections[0].begin, 5);
    EXPECT_EQ(script.selections[0].end, 5);
    rt()->stage->SetFocus(label, true);
    EXPECT_EQ(script.events.back(), "softKeyboardDeactivate userTriggered");

    script.events.clear();
    script.preventActivating = true;
    const int opens = platform->opens;
    rt()->stage->SetFocus(field, true);
    EXPECT_EQ(script.events, std::vector<std::string>{"softKeyboardActivating userTriggered"});
    EXPECT_EQ(platform->opens, opens);
    EXPECT_EQ(rt()->softKeyboard->activeTarget, nullptr);
}

TEST_F(SoftKeyboardFixture, AFailingListenerIsReportedAndTheKeyboardStillOpens) {
    KeyboardScript& script = UseScript();
    script.throws = true;
    rt()->stage->SetFocus(field, true);
    EXPECT_TRUE(platform->active);
    EXPECT_TRUE(HasIssue(*rt()->diagnostics, "Soft keyboard event failed: InvalidOperationException: listener failed"));
}

TEST_F(SoftKeyboardFixture, OnlyActionScript3ObjectsThatAskForItOpenItBesideInputFields) {
    Display::MovieClip* clip = rt()->CreateEmptyMovieClip(rt()->rootClip, u"pad", 20);
    ASSERT_NE(clip, nullptr);
    // Without ActionScript 3 nobody can ask.
    EXPECT_FALSE(rt()->NeedsSoftKeyboard(clip));
    rt()->stage->SetFocus(clip, true);
    EXPECT_FALSE(platform->active);
    rt()->stage->SetFocus(nullptr, true);

    KeyboardScript& script = UseScript();
    EXPECT_FALSE(rt()->NeedsSoftKeyboard(clip));
    script.wants = clip;
    EXPECT_TRUE(rt()->NeedsSoftKeyboard(clip));
    EXPECT_FALSE(rt()->NeedsSoftKeyboard(nullptr));
    rt()->stage->SetFocus(clip, true);
    EXPECT_TRUE(platform->active);
    EXPECT_EQ(platform->text, u"");
}

TEST_F(SoftKeyboardFixture, UnloadClosesItQuietlyAndTheNextLoadTakesItBack) {
    UseScript();
    rt()->stage->SetFocus(field, true);
    Input::SwfSoftKeyboard* keyboard = rt()->softKeyboard;
    Display::Stage* oldStage = rt()->stage;
    rt()->Unload();
    EXPECT_FALSE(platform->active);
    EXPECT_EQ(keyboard->activeTarget, nullptr);
    EXPECT_FALSE(keyboard->dispatchSoftKeyboardEvent);
    EXPECT_FALSE(keyboard->prepareTextField);
    EXPECT_FALSE(keyboard->needsSoftKeyboardQuery);
    EXPECT_FALSE(oldStage->FocusChanged.HasHandlers());

    Load();
    EXPECT_EQ(rt()->softKeyboard, keyboard);
    EXPECT_EQ(made, 1);
    rt()->stage->SetFocus(field, true);
    EXPECT_TRUE(platform->active);
    EXPECT_EQ(field->caretIndex, 5);
}

TEST_F(SoftKeyboardFixture, InputBatchesClearConsumedKeyPressesFlushPendingOnesAndButtonsRedraw) {
    rt()->stage->SetFocus(label, true);
    rt()->stage->SetFocus(field, true);
    field->SetText(u"");
    rt()->SetTextFieldSelection(field, 0, 0);
    Input::SwfInputManager* manager = rt()->movieInput;

    // A keyPress handler consumed "a" in an earlier batch; a new batch starts clean.
    rt()->CountConsumedKeyPress('a');
    manager->BeginInputBatch();
    manager->InsertText(u"a");
    EXPECT_EQ(field->text, u"a");
    // Within one batch the consumed character is still dropped.
    rt()->CountConsumedKeyPress('b');
    manager->InsertText(u"b");
    EXPECT_EQ(field->text, u"a");
    rt()->pendingKeyPresses.push_back({'c', 67, true});
    manager->EndInputBatch();
    EXPECT_TRUE(rt()->pendingKeyPresses.empty());

    const std::uint64_t before = rt()->userInputCount;
    manager->ButtonVisualStateChanged.Invoke();
    EXPECT_EQ(rt()->userInputCount, before + 1);

    rt()->Unload();
    EXPECT_FALSE(manager->InputBatchBegan.HasHandlers());
    EXPECT_FALSE(manager->InputBatchEnded.HasHandlers());
    EXPECT_FALSE(manager->ButtonVisualStateChanged.HasHandlers());
}

TEST(SwfRuntimeInputMethodText, CommittedTextReachesTheCompositionListenersAndEmptyTextDoesNot) {
    RuntimeHolder runtime;
    runtime->Load(SimpleMovie(8), Core::SwfQuality::High, false, true);
    std::vector<std::u16string> heard;
    runtime->InputMethod().compositionCommitted.Add([&](const std::u16string& text) { heard.push_back(text); });
    Input::SwfInputManager* manager = runtime->movieInput;
    manager->TextInput.Invoke(u"\x65E5\x672C");
    manager->TextInput.Invoke(u"");
    EXPECT_EQ(heard, std::vector<std::u16string>{u"\x65E5\x672C"});
    runtime->Unload();
    EXPECT_FALSE(manager->TextInput.HasHandlers());
}

}  // namespace
}  // namespace Veltrane::CoreTesting
