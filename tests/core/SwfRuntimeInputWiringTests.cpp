// The input manager a load makes and joins to the runtime, and its removal at unload.
#include <gtest/gtest.h>

#include "core/ISwfInputManager.h"
#include "core/SwfRuntime.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "display/TextFieldObject.h"
#include "input/SwfInputManager.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/FakeSeams.h"

namespace Veltrane::Core {
namespace {

TEST(SwfRuntimeInputWiring, ALoadWithInputMakesTheManagerAndUnloadTakesItApart) {
    CoreTesting::RuntimeHolder runtime;
    runtime->Load(CoreTesting::SimpleMovie(6), SwfQuality::High, false, true);
    Input::SwfInputManager* manager = runtime->movieInput;
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(runtime->inputManager, nullptr);
    EXPECT_EQ(manager->stage, runtime->stage);
    EXPECT_TRUE(manager->avm1Mode);
    EXPECT_TRUE(manager->ClipEventRaised.HasHandlers());
    EXPECT_TRUE(manager->KeyEventRaised.HasHandlers());
    // The manager's pointer is the runtime's pointer, in stage twips.
    manager->SetExternalPointerState(0, 0, true, {10.0f, 5.0f});
    const Types::Vector2 at = runtime->inputManager->PointerPosition();
    EXPECT_EQ(at.x, 200.0f);
    EXPECT_EQ(at.y, 100.0f);

    runtime->Unload();
    EXPECT_EQ(runtime->movieInput, nullptr);
    EXPECT_EQ(runtime->inputManager, nullptr);
    EXPECT_TRUE(manager->disposed);
    EXPECT_FALSE(manager->ClipEventRaised.HasHandlers());
    EXPECT_FALSE(manager->KeyEventRaised.HasHandlers());
    EXPECT_FALSE(manager->BroadcastClipEvent.HasHandlers());
}

TEST(SwfRuntimeInputWiring, TheHostsWindowFocusReachesTheManagerAndTheTracker) {
    CoreTesting::RuntimeHolder runtime;
    runtime->Load(CoreTesting::SimpleMovie(6), SwfQuality::High, false, true);
    runtime->hostWindowFocused = false;
    runtime->UpdateInput();
    EXPECT_FALSE(runtime->movieInput->windowFocused);
    EXPECT_FALSE(runtime->focusTracker.current);
    runtime->hostWindowFocused = true;
    runtime->UpdateInput();
    EXPECT_TRUE(runtime->movieInput->windowFocused);
}

TEST(SwfRuntimeInputWiring, TheInputMethodFollowsTheFocusOfInputFields) {
    CoreTesting::RuntimeHolder runtime;
    runtime->Load(CoreTesting::SimpleMovie(6), SwfQuality::High, false, true);
    Display::TextFieldObject* field = runtime->CreateScriptTextField(runtime->rootClip, u"f", 3, 0, 0, 50, 20);
    Display::TextFieldObject* label = runtime->CreateScriptTextField(runtime->rootClip, u"g", 4, 0, 30, 50, 20);
    field->isInput = true;
    label->isInput = false;
    runtime->stage->SetFocus(field, true);
    EXPECT_TRUE(runtime->movieInput->imeEnabled);
    runtime->stage->SetFocus(label, true);
    EXPECT_FALSE(runtime->movieInput->imeEnabled);
    field->selectable = false;
    runtime->stage->SetFocus(field, true);
    EXPECT_FALSE(runtime->movieInput->imeEnabled);

    const std::uint64_t before = runtime->userInputCount;
    runtime->movieInput->StageViewChanged.Invoke();
    EXPECT_EQ(runtime->userInputCount, before + 1);
    Input::SwfInputManager* manager = runtime->movieInput;
    runtime->Unload();
    EXPECT_FALSE(manager->StageViewChanged.HasHandlers());
}

TEST(SwfRuntimeInputWiring, ALoadWithoutInputMakesNoManager) {
    CoreTesting::RuntimeHolder runtime;
    runtime->Load(CoreTesting::SimpleMovie(6), SwfQuality::High, false, false);
    EXPECT_EQ(runtime->movieInput, nullptr);
    EXPECT_EQ(runtime->inputManager, nullptr);
    runtime->UpdateInput();  // nothing to update
}

TEST(SwfRuntimeInputWiring, KeysOfTheManagerReachTheRuntime) {
    CoreTesting::RuntimeHolder runtime;
    runtime->Load(CoreTesting::SimpleMovie(6), SwfQuality::High, false, true);
    const std::uint64_t before = runtime->userInputCount;
    runtime->movieInput->InjectKey(65, 97, true, 0);
    EXPECT_TRUE(runtime->inputManager->IsKeyDown(65));
    EXPECT_EQ(runtime->inputManager->CurrentKeyState().keyCode, 65);
    EXPECT_GT(runtime->userInputCount, before);
    runtime->movieInput->InjectKey(65, 97, false, 0);
    EXPECT_FALSE(runtime->inputManager->IsKeyDown(65));
}

}  // namespace
}  // namespace Veltrane::Core

namespace Veltrane::Core {
namespace {

// Tab into an input field selects all its text; other fields and objects keep theirs.
TEST(SwfRuntimeInputWiring, TabbingIntoAnInputFieldSelectsAllItsText) {
    CoreTesting::RuntimeHolder runtime;
    runtime->Load(CoreTesting::SimpleMovie(6), SwfQuality::High, false, true);
    Display::TextFieldObject* first = runtime->CreateScriptTextField(runtime->rootClip, u"a", 3, 0, 0, 80, 20);
    Display::TextFieldObject* second = runtime->CreateScriptTextField(runtime->rootClip, u"b", 4, 0, 40, 80, 20);
    for (Display::TextFieldObject* field : {first, second}) {
        field->isInput = true;
        field->SetText(u"hello");
    }
    second->selectable = false;
    Input::SwfInputManager* manager = runtime->movieInput;

    ASSERT_TRUE(manager->TabFocus(false));
    ASSERT_EQ(runtime->stage->focusedObject, first);
    SwfRuntime::TextSelection s = runtime->GetTextFieldSelection(first);
    EXPECT_EQ(s.begin, 0);
    EXPECT_EQ(s.end, 5);

    ASSERT_TRUE(manager->TabFocus(false));
    ASSERT_EQ(runtime->stage->focusedObject, second);
    s = runtime->GetTextFieldSelection(second);
    EXPECT_EQ(s.begin, s.end);  // not selectable: nothing selected

    // The focus names a field no longer on this stage: it is dropped.
    Display::TextFieldObject* gone = runtime->CreateScriptTextField(runtime->rootClip, u"c", 5, 0, 80, 80, 20);
    gone->isInput = true;
    runtime->rootClip->RemoveChild(gone);
    runtime->stage->focusedObject = gone;
    runtime->SelectAllOnKeyboardFocus(gone);
    EXPECT_EQ(runtime->stage->focusedObject, nullptr);
    runtime->SelectAllOnKeyboardFocus(runtime->rootClip);  // not a field: nothing
    runtime->SelectAllOnKeyboardFocus(nullptr);
}

// The stage asks the runtime for the SWF version of a text field's or any
// object's movie (layout rules, bitmap size limits) and, with input, whether
// a clip acts as a button.
TEST(SwfRuntimeInputWiring, TheStageAsksTheRuntimeForVersionsAndButtonClips) {
    struct Row {
        std::uint8_t version;
        bool largeBitmapAllowed;
    };
    for (const Row row : {Row{5, false}, Row{9, false}, Row{10, true}}) {
        CoreTesting::RuntimeHolder runtime;
        runtime->Load(CoreTesting::SimpleMovie(row.version), SwfQuality::High, false, true);
        Display::Stage* stage = runtime->stage;
        Display::TextFieldObject* field = runtime->CreateScriptTextField(runtime->rootClip, u"t", 3, 0, 0, 80, 20);
        ASSERT_TRUE(stage->textFieldVersion);
        ASSERT_TRUE(stage->objectVersion);
        EXPECT_EQ(stage->textFieldVersion(*field), row.version);
        EXPECT_EQ(stage->objectVersion(*runtime->rootClip), row.version);
        EXPECT_EQ(stage->IsBitmapSizeAllowed(runtime->rootClip, 4000.0f, 10.0f), row.largeBitmapAllowed);

        Display::MovieClip* clip = runtime->CreateEmptyMovieClip(runtime->rootClip, u"b", 4);
        ASSERT_TRUE(stage->buttonClipPredicate);
        EXPECT_FALSE(stage->buttonClipPredicate(clip));  // no script machine says so
        runtime->avm1ButtonLikeClip = [clip](Display::MovieClip* c) { return c == clip; };
        EXPECT_TRUE(stage->buttonClipPredicate(clip));
        EXPECT_FALSE(stage->buttonClipPredicate(runtime->rootClip));
        EXPECT_FALSE(stage->buttonClipPredicate(nullptr));
        runtime->Unload();
        EXPECT_FALSE(stage->buttonClipPredicate);
        EXPECT_FALSE(stage->textFieldVersion);
    }
}

// An ActionScript 1/2 script's tabEnabled takes a field out of the Tab order.
class TabFlagScript : public CoreTesting::FakeScriptHost {
public:
    std::optional<bool> GetScriptFlag(Display::DisplayObject& object, const std::u16string& name) override {
        asked.push_back(name);
        if (&object == hidden && name == u"tabEnabled") return false;
        return std::nullopt;
    }
    Display::DisplayObject* hidden = nullptr;
    std::vector<std::u16string> asked;
};

TEST(SwfRuntimeInputWiring, AScriptsTabEnabledShapesTheTabOrder) {
    CoreTesting::RuntimeHolder runtime;
    runtime->Load(CoreTesting::SimpleMovie(6), SwfQuality::High, false, true);
    Display::TextFieldObject* first = runtime->CreateScriptTextField(runtime->rootClip, u"a", 3, 0, 0, 80, 20);
    Display::TextFieldObject* second = runtime->CreateScriptTextField(runtime->rootClip, u"b", 4, 0, 40, 80, 20);
    first->isInput = true;
    second->isInput = true;
    auto script = std::make_unique<TabFlagScript>();
    script->hidden = first;
    TabFlagScript& ref = *script;
    runtime->scriptMachines = std::move(script);
    Input::SwfInputManager* manager = runtime->movieInput;
    ASSERT_TRUE(manager->TabFocus(false));
    EXPECT_EQ(runtime->stage->focusedObject, second);
    ASSERT_TRUE(manager->TabFocus(false));
    EXPECT_EQ(runtime->stage->focusedObject, second);  // the only candidate
    EXPECT_FALSE(ref.asked.empty());
    runtime->Unload();
    EXPECT_FALSE(manager->scriptFlagQuery);
}

TEST(SwfRuntimeInputWiring, ActionScript3MoviesHaveNoScriptFlagQuery) {
    CoreTesting::RuntimeHolder runtime;
    CoreTesting::SwfWriter writer(10, CoreTesting::SwfRect{0, 4000, 0, 4000}, 24.0);
    writer.FileAttributes(true);
    writer.ShowFrame();
    writer.End();
    runtime->Load(writer.Build(), SwfQuality::High, false, true);
    EXPECT_FALSE(runtime->movieInput->scriptFlagQuery);
}

// An ActionScript 3 machine hears of each keyboard focus move first and may stop it.
class FocusScript : public CoreTesting::FakeScriptHost {
public:
    bool DispatchKeyFocusChange(Display::DisplayObject* current, Display::DisplayObject* next, bool shift,
                                std::int32_t keyCode) override {
        calls.push_back({current, next, shift, keyCode});
        return prevent;
    }
    struct Call {
        Display::DisplayObject* current;
        Display::DisplayObject* next;
        bool shift;
        std::int32_t keyCode;
    };
    std::vector<Call> calls;
    bool prevent = false;
};

TEST(SwfRuntimeInputWiring, ActionScript3MayPreventAKeyboardFocusMove) {
    CoreTesting::RuntimeHolder runtime;
    runtime->Load(CoreTesting::SimpleMovie(9), SwfQuality::High, false, true);
    Display::TextFieldObject* field = runtime->CreateScriptTextField(runtime->rootClip, u"a", 3, 0, 0, 80, 20);
    field->isInput = true;
    Input::SwfInputManager* manager = runtime->movieInput;

    // ActionScript 1/2 (here: no machine) is not asked.
    ASSERT_TRUE(manager->TabFocus(false));
    EXPECT_EQ(runtime->stage->focusedObject, field);
    runtime->stage->SetFocus(nullptr, true);

    auto script = std::make_unique<FocusScript>();
    script->avm1 = false;
    script->avm2 = true;
    script->prevent = true;
    FocusScript& ref = *script;
    runtime->scriptMachines = std::move(script);
    EXPECT_TRUE(manager->TabFocus(true));
    EXPECT_EQ(runtime->stage->focusedObject, nullptr);
    ASSERT_EQ(ref.calls.size(), 1u);
    EXPECT_EQ(ref.calls[0].current, nullptr);
    EXPECT_EQ(ref.calls[0].next, field);
    EXPECT_TRUE(ref.calls[0].shift);
    ref.prevent = false;
    EXPECT_TRUE(manager->TabFocus(false));
    EXPECT_EQ(runtime->stage->focusedObject, field);
    runtime->Unload();
    EXPECT_FALSE(manager->focusTraversalHook);
}

}  // namespace
}  // namespace Veltrane::Core
