// The movie-side input manager joined to the runtime: Load makes it for the
// stage, installs the runtime's answers to its queries and subscribes the
// runtime's routing to its events; Unload takes it apart again. The host
// feeds the device layer; the shell runs UpdateInput once per tick.
#include <memory>

#include "base/GcHeap.h"
#include "core/ISwfInputManager.h"
#include "core/SwfInputMethod.h"
#include "core/SwfRuntime.h"
#include "display/ButtonObject.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "display/TextFieldObject.h"
#include "input/SwfInputManager.h"
#include "input/SwfSoftKeyboard.h"
#include "tags/SwfPlaceCommand.h"

namespace Veltrane::Core {

namespace {

namespace Flags = Tags::SwfClipEventFlags;

// The runtime's view of the manager.
class InputManagerView final : public ISwfInputManager {
public:
    explicit InputManagerView(Input::SwfInputManager* manager) : manager_(manager) {}

    Types::Vector2 PointerPosition() const override { return manager_->pointerStagePosition; }
    void NoteUpdateFrames(std::int32_t frames) override { manager_->NoteMovieFramesRun(frames); }
    bool IsKeyDown(std::int32_t keyCode) const override { return manager_->IsKeyDown(keyCode); }
    SwfCurrentKeyState CurrentKeyState() const override {
        SwfCurrentKeyState state;
        state.keyCode = manager_->lastKeyCode;
        state.charCode = manager_->lastCharCode;
        // A keyboard key also arrives as typed text; its keyPress waits for it
        // and goes at the end of the update when no text came.
        state.textInput = manager_->lastKeyFromKeyboard;
        state.repeat = manager_->lastKeyRepeat;
        state.deferred = true;
        return state;
    }
    bool DeliveringTypedText() const override { return manager_->charactersFromKeyPresses; }
    std::int32_t ClickCount() const override {
        return manager_->currentClickCount > 0 ? manager_->currentClickCount : 1;
    }
    bool NavigateTabFocus(bool backward) override { return manager_->TabFocus(backward); }
    bool NavigateArrowFocus(std::int32_t keyCode) override { return manager_->ArrowFocus(keyCode); }
    bool MouseLocked() const override { return manager_->mouseLocked; }
    bool PrimaryButtonDown() const override { return manager_->primaryButtonDown; }
    Display::DisplayObject* RelatedObject() const override { return manager_->rollRelatedObject; }
    bool ImeEnabled() const override { return manager_->imeEnabled; }
    void SetImeEnabled(bool enabled) override { manager_->SetImeEnabled(enabled); }
    void SetImeComposition(const std::u16string& text, std::int32_t first, std::int32_t second) override {
        manager_->SetImeComposition(text, first, second);
    }
    void InsertText(const std::u16string& text) override { manager_->InsertText(text); }

private:
    Input::SwfInputManager* manager_;
};

bool IsMouseCode(std::uint32_t code) {
    return code == Flags::MouseMove || code == Flags::MouseDown || code == Flags::MouseUp;
}

}  // namespace

void SwfRuntime::ConnectInputManager() {
    if (stage == nullptr) return;
    auto* manager = GcNew<Input::SwfInputManager>(stage);
    movieInput = manager;
    inputManager = std::make_shared<InputManagerView>(manager);
    manager->avm1Mode = !(movie && movie->IsActionScript3);
    // A script's tabEnabled and tabChildren shape the Tab order of ActionScript 1/2 movies,
    // whose pointer targets are kept by their path from the stage.
    if (manager->avm1Mode) {
        manager->avm1TargetIdentityOf = [this](Display::DisplayObject* object) {
            return CreateAvm1PointerTargetIdentity(object);
        };
        manager->avm1IdentityMatches = [this](GcObject* identity, Display::DisplayObject* object) {
            return object != nullptr && ResolveAvm1PointerTargetIdentity(identity) == object;
        };
        manager->avm1ObjectForIdentity = [this](GcObject* identity) {
            return ResolveAvm1PointerTargetIdentity(identity);
        };
        manager->scriptFlagQuery = [this](Display::DisplayObject* object,
                                          const std::u16string& name) -> std::optional<bool> {
            if (object == nullptr || !scriptMachines) return std::nullopt;
            return scriptMachines->GetScriptFlag(*object, name);
        };
    }
    // ActionScript 1/2 clips with button handlers are pointer and Tab targets.
    stage->buttonClipPredicate = [this](Display::MovieClip* clip) {
        return clip != nullptr && avm1ButtonLikeClip && avm1ButtonLikeClip(clip);
    };
    // The manager converts and zooms through the stage it was made for.
    manager->pointerTargetResolver = [this](Types::Vector2 point) { return ResolvePointerTargetAtPoint(point); };
    manager->hostWindowFocused = [this] { return hostWindowFocused; };
    if (pointerMapping) manager->pointerPositionMapper = pointerMapping;
    manager->SetInputSettings(inputConfiguration ? inputConfiguration
                                                 : std::make_shared<Input::SwfInputConfiguration>());
    // Before the subscriptions: the first focus is a start value, not a change.
    const bool focused = initialFocus.value_or(hostWindowFocused);
    manager->SetFocused(focused);
    focusTracker.known = true;
    focusTracker.current = focused;
    focusTracker.lastDispatched = focused;
    manager->focusTraversalHook = [this](Display::DisplayObject* current, Display::DisplayObject* next, bool shift) {
        return KeyFocusChangePrevented(current, next, shift);
    };
    manager->keyboardFocusChanged = [this](Display::DisplayObject* object) { SelectAllOnKeyboardFocus(object); };

    inputSubscriptions_.clear();
    inputSubscriptions_.push_back(manager->ClipEventRaised.Add(
        [this](Display::DisplayObject* target, std::uint32_t code) { OnPointerClipEvent(target, code); }));
    inputSubscriptions_.push_back(manager->BroadcastClipEvent.Add([this](std::uint32_t code) {
        if (IsMouseCode(code)) {
            NotifyUserInput();
            if (!scriptMachines || !scriptMachines->HasAvm1()) return;
            if (scriptMachines->HasAvm2())
                OnMixedAvm1GlobalInputEvent(code);
            else
                scriptMachines->DispatchAvm1GlobalEvent(*this, code);
            return;
        }
        OnAvm1GlobalKeyEvent(code);
    }));
    inputSubscriptions_.push_back(manager->KeyEventRaised.Add([this](const Input::SwfKeyEventData& key) {
        OnKeyEvent(key.keyCode, key.charCode, key.down, key.repeat, key.physicalKey);
    }));
    inputSubscriptions_.push_back(manager->MouseButtonChanged.Add(
        [this](const Input::SwfMouseButtonEventData& e) { OnMouseButtonEvent(e.button, e.down, e.clickCount); }));
    inputSubscriptions_.push_back(manager->MouseWheel.Add([this](float delta) { OnMouseWheel(delta); }));
    inputSubscriptions_.push_back(
        manager->TouchContact.Add([this](const Input::SwfTouchContactData& data) { OnTouchContact(data); }));
    inputSubscriptions_.push_back(
        manager->Gesture.Add([this](const Input::SwfGestureEventData& data) { OnGestureEvent(data); }));
    inputSubscriptions_.push_back(
        manager->CharacterTyped.Add([this](std::int32_t c) { HandleTypedCharacter(static_cast<std::uint32_t>(c)); }));
    inputSubscriptions_.push_back(manager->ImeCompositionChanged.Add(
        [this](const std::u16string& text, std::int32_t a, std::int32_t b) { UpdateComposition(text, a, b); }));
    // Text the input method committed: the scripts' composition listeners hear of it.
    inputSubscriptions_.push_back(manager->TextInput.Add([this](const std::u16string& text) {
        if (!text.empty()) InputMethod().compositionCommitted.Invoke(text);
    }));
    inputSubscriptions_.push_back(
        manager->WindowFocusChanged.Add([this](bool focused) { HandleWindowFocus(focused); }));
    // A pinch zoom moved the view: redraw.
    inputSubscriptions_.push_back(manager->StageViewChanged.Add([this] { NotifyUserInput(); }));
    // The input method is on while a selectable input field has the focus.
    stageFocusSubscription_ = stage->FocusChanged.Add([this](Display::DisplayObject*, Display::DisplayObject* now) {
        if (movieInput == nullptr) return;
        auto* field = dynamic_cast<Display::TextFieldObject*>(now);
        movieInput->SetImeEnabled(field != nullptr && field->isInput && field->selectable);
    });
    ConnectSoftKeyboard();
    // Characters a keyPress handler consumed are dropped from the typed text of
    // the same input batch only.
    inputSubscriptions_.push_back(manager->InputBatchBegan.Add([this] { consumedKeyPresses.Clear(); }));
    inputSubscriptions_.push_back(manager->InputBatchEnded.Add([this] { FlushPendingKeyPresses(); }));
    inputSubscriptions_.push_back(manager->ButtonVisualStateChanged.Add([this] { NotifyUserInput(); }));
}

void SwfRuntime::ConnectSoftKeyboard() {
    if (softKeyboard == nullptr && softKeyboardFactory) {
        softKeyboard = softKeyboardFactory();
        // The runtime traces it; the collector frees it with the runtime.
        if (softKeyboard != nullptr && softKeyboard->registeredFlag == 0) GcHeap::Instance().Register(softKeyboard);
    }
    if (softKeyboard == nullptr) return;
    softKeyboard->dispatchSoftKeyboardEvent = [this](Display::DisplayObject* target, const std::u16string& type,
                                                     const std::u16string& trigger) {
        return OnSoftKeyboardEvent(target, type, trigger);
    };
    softKeyboard->prepareTextField = [this](Display::DisplayObject* object) {
        PutCaretAtEnd(dynamic_cast<Display::TextFieldObject*>(object));
    };
    softKeyboard->needsSoftKeyboardQuery = [this](Display::DisplayObject* object) { return NeedsSoftKeyboard(object); };
    softKeyboardFocusSubscription_ =
        stage->FocusChanged.Add([this](Display::DisplayObject*, Display::DisplayObject* now) {
            if (softKeyboard != nullptr) softKeyboard->HandleFocusChange(now);
        });
}

void SwfRuntime::DisconnectSoftKeyboard() {
    if (stage != nullptr && softKeyboardFocusSubscription_ != 0)
        stage->FocusChanged.Remove(softKeyboardFocusSubscription_);
    softKeyboardFocusSubscription_ = 0;
    if (softKeyboard == nullptr) return;
    // Hooks first: the keyboard closes without script events of a movie that is going.
    softKeyboard->dispatchSoftKeyboardEvent = nullptr;
    softKeyboard->prepareTextField = nullptr;
    softKeyboard->needsSoftKeyboardQuery = nullptr;
    softKeyboard->Deactivate();
}

void SwfRuntime::DisconnectInputManager() {
    Input::SwfInputManager* manager = movieInput;
    inputManager.reset();
    movieInput = nullptr;
    if (manager == nullptr) return;
    // The event order of Load; ids were kept in that order.
    std::size_t i = 0;
    auto next = [&]() { return i < inputSubscriptions_.size() ? inputSubscriptions_[i++] : 0; };
    manager->ClipEventRaised.Remove(next());
    manager->BroadcastClipEvent.Remove(next());
    manager->KeyEventRaised.Remove(next());
    manager->MouseButtonChanged.Remove(next());
    manager->MouseWheel.Remove(next());
    manager->TouchContact.Remove(next());
    manager->Gesture.Remove(next());
    manager->CharacterTyped.Remove(next());
    manager->ImeCompositionChanged.Remove(next());
    manager->TextInput.Remove(next());
    manager->WindowFocusChanged.Remove(next());
    manager->StageViewChanged.Remove(next());
    manager->InputBatchBegan.Remove(next());
    manager->InputBatchEnded.Remove(next());
    manager->ButtonVisualStateChanged.Remove(next());
    inputSubscriptions_.clear();
    if (stage != nullptr && stageFocusSubscription_ != 0) stage->FocusChanged.Remove(stageFocusSubscription_);
    stageFocusSubscription_ = 0;
    if (stage != nullptr) stage->buttonClipPredicate = nullptr;
    DisconnectSoftKeyboard();
    manager->pointerTargetResolver = nullptr;
    manager->hostWindowFocused = nullptr;
    manager->keyboardFocusChanged = nullptr;
    manager->focusTraversalHook = nullptr;
    manager->scriptFlagQuery = nullptr;
    manager->avm1TargetIdentityOf = nullptr;
    manager->avm1IdentityMatches = nullptr;
    manager->avm1ObjectForIdentity = nullptr;
    manager->Shutdown();
}

void SwfRuntime::UpdateInput() {
    if (movieInput == nullptr || suspended) return;
    movieInput->Update();
    // What the user typed on the on-screen keyboard reaches the focused field.
    if (softKeyboard != nullptr) softKeyboard->SyncText(movieInput);
}

}  // namespace Veltrane::Core
