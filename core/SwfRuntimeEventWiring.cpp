// What the runtime answers the stage and the input manager once a movie is
// loaded. The routing operations of the frame loop join with it.
#include "core/ISwfInputManager.h"
#include "core/SwfRuntime.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "display/TextFieldObject.h"

namespace Veltrane::Core {

namespace {
// The key code a focus change reports when no key is known.
constexpr std::int32_t kTabKeyCode = 9;
}  // namespace

Display::DisplayObject* SwfRuntime::ResolvePointerTargetAtPoint(Types::Vector2 point) const {
    if (stage == nullptr) return nullptr;
    Display::DisplayObject* target = stage->GetTopmostObjectAt(point);
    if (target != nullptr && avm1ButtonLikeClip) {
        // ActionScript 1/2: the nearest button, selectable field or button-like clip.
        Display::DisplayObject* found = nullptr;
        for (Display::DisplayObject* at = target; at != nullptr && at != stage && found == nullptr; at = at->parent) {
            if (at->AsButton() != nullptr) {
                found = at;
            } else if (auto* field = dynamic_cast<Display::TextFieldObject*>(at)) {
                if (field->selectable || field->isInput) found = at;
            } else if (Display::MovieClip* clip = at->AsMovieClip()) {
                if (avm1ButtonLikeClip(clip)) found = at;
            }
        }
        target = found;
    }
    return target != nullptr ? target : stage;
}

bool SwfRuntime::FocusRectangleShown() const {
    if (stage == nullptr || stage->focusedObject == nullptr || stage->keyboardFocusMode == 0) return false;
    Display::DisplayObject* focused = stage->focusedObject;
    if (focused == stage || dynamic_cast<Display::TextFieldObject*>(focused) != nullptr) return false;
    if (!FocusRectangleOn(focused)) return false;
    if (Display::MovieClip* clip = focused->AsMovieClip(); clip != nullptr && clip->isMovieRoot != 0) return false;
    const Types::TwipsRect bounds = focused->GetFocusRectBounds();
    return bounds.xMax >= bounds.xMin && bounds.yMax >= bounds.yMin;
}

void SwfRuntime::HandleWindowFocus(bool focused) {
    if (!focusTracker.known) {
        focusTracker.known = true;
        focusTracker.lastDispatched = focused;
    }
    focusTracker.current = focused;
    if (!focused && stage != nullptr && stage->focusedObject != nullptr) stage->SetFocus(nullptr, 0);
}

void SwfRuntime::PutCaretAtEnd(Display::TextFieldObject* field) {
    if (field == nullptr) return;
    const auto end = static_cast<std::int32_t>(field->text.size());
    SetTextFieldSelection(field, end, end);
}

bool SwfRuntime::KeyFocusChangePrevented(Display::DisplayObject* current, Display::DisplayObject* next, bool shift) {
    // ActionScript 1/2 follows the stage focus the input manager moves.
    if (!scriptMachines || !scriptMachines->HasAvm2()) return false;
    const std::int32_t keyCode = inputManager ? inputManager->CurrentKeyState().keyCode : kTabKeyCode;
    return scriptMachines->DispatchKeyFocusChange(current, next, shift, keyCode);
}

void SwfRuntime::SelectAllOnKeyboardFocus(Display::DisplayObject* object) {
    if (stage == nullptr || dynamic_cast<Display::TextFieldObject*>(object) == nullptr) return;
    Display::TextFieldObject* candidate = nullptr;
    if (auto* focused = dynamic_cast<Display::TextFieldObject*>(stage->focusedObject)) {
        // A focus left on a field of another stage is stale.
        if (focused->GetStage() != stage) {
            stage->SetFocus(nullptr, false);
            return;
        }
        if (focused->isInput && focused->selectable) candidate = focused;
    }
    if (object == candidate) ExecuteTextCommand("SelectAll");
}

bool SwfRuntime::NeedsSoftKeyboard(Display::DisplayObject* object) {
    if (object == nullptr || !scriptMachines || !scriptMachines->HasAvm2()) return false;
    return scriptMachines->NeedsSoftKeyboard(*object);
}

}  // namespace Veltrane::Core
