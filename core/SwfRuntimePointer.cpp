// The runtime's side of pointer input: the target under the pointer, the side
// effects of a press (focus, text selection), delivery to the script machine
// of the movie, button state frames of ActionScript 3 sprites, the right and
// middle buttons, the wheel and the pointer leaving the stage.
#include <cmath>

#include "core/ISwfInputManager.h"
#include "core/SwfRuntime.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "display/TextFieldObject.h"
#include "input/SwfSoftKeyboard.h"
#include "parsing/SwfHeader.h"
#include "tags/SwfPlaceCommand.h"
#include "tags/SwfTimeline.h"

namespace Veltrane::Core {

namespace Flags = Tags::SwfClipEventFlags;

namespace {

bool Contains(const Types::TwipsRect& r, Types::Vector2 p) {
    if (r.xMax < r.xMin || r.yMax < r.yMin) return false;
    return p.x >= static_cast<float>(r.xMin) && p.x <= static_cast<float>(r.xMax) &&
           p.y >= static_cast<float>(r.yMin) && p.y <= static_cast<float>(r.yMax);
}

constexpr std::uint32_t kButtonCodes = Flags::Press | Flags::Release | Flags::ReleaseOutside | Flags::RollOver |
                                       Flags::RollOut | Flags::DragOver | Flags::DragOut;

}  // namespace

Display::DisplayObject* SwfRuntime::ResolvePointerTarget() const {
    if (stage == nullptr || !inputManager) return nullptr;
    const Types::Vector2 p = inputManager->PointerPosition();
    if (Contains(stage->GetVisibleRect(), p)) return ResolvePointerTargetAtPoint(p);
    return inputManager->MouseLocked() ? stage : nullptr;
}

std::int32_t SwfRuntime::WheelStep(float delta) {
    const auto step = static_cast<std::int32_t>(std::lround(static_cast<double>(delta)));
    if (step != 0) return step;
    return delta >= 0.0f ? 1 : -1;
}

bool SwfRuntime::GotoButtonStateFrame(Display::MovieClip* clip, std::uint32_t code) {
    if (clip == nullptr || !clip->timeline) return false;
    const char16_t* label = nullptr;
    if (code == Flags::Press || code == Flags::DragOver)
        label = u"_down";
    else if (code == Flags::Release || code == Flags::RollOver || code == Flags::DragOut)
        label = u"_over";
    else if (code == Flags::ReleaseOutside || code == Flags::RollOut)
        label = u"_up";
    if (label == nullptr) return false;
    const std::int32_t frame = clip->timeline->FindFrameLabel(label);
    if (frame < 0) return false;
    clip->GotoFrame(frame, true);
    return true;
}

void SwfRuntime::OnPointerClipEvent(Display::DisplayObject* target, std::uint32_t code) {
    NotifyUserInput();
    if (target == nullptr) return;
    const bool avm1 = scriptMachines && scriptMachines->HasAvm1();
    const bool avm2 = scriptMachines && scriptMachines->HasAvm2();
    if (code == Flags::Press && stage != nullptr && avm2) scriptMachines->DispatchMouseFocusChange(*target);
    if (code == Flags::Press && stage != nullptr && !avm2) {
        auto* field = dynamic_cast<Display::TextFieldObject*>(target);
        if (field != nullptr && field->selectable)
            stage->SetFocus(field, false);
        else if (dynamic_cast<Display::TextFieldObject*>(stage->focusedObject) != nullptr)
            stage->SetFocus(nullptr, true);
    }
    // A press on the focused object brings back an on-screen keyboard the user put away.
    if (code == Flags::Press && softKeyboard != nullptr && stage != nullptr && stage->focusedObject == target)
        softKeyboard->HandlePress(target);
    if (code == Flags::Press) {
        if (auto* field = dynamic_cast<Display::TextFieldObject*>(target)) {
            SelectTextAtPointer(field, inputManager ? inputManager->ClickCount() : 1);
            ActivateTextLinkAtPointer(field);
        }
    }
    const bool moveOrButton = code == Flags::MouseMove || code == Flags::MouseDown || code == Flags::MouseUp;
    if (avm2 && avm1) {
        for (Display::DisplayObject* o = target; o != nullptr; o = o->parent) {
            Display::MovieClip* clip = o->AsMovieClip();
            if (clip != nullptr && clip->isAvm1RootInAvm2) {
                if (!moveOrButton) scriptMachines->DeliverAvm1PointerEvent(*this, *target, code);
                return;
            }
        }
        DispatchAvm2PointerEvent(target, code);
    } else if (avm2) {
        DispatchAvm2PointerEvent(target, code);
    } else if (avm1 && !moveOrButton) {
        scriptMachines->DeliverAvm1PointerEvent(*this, *target, code);
    }
}

void SwfRuntime::DispatchAvm2PointerEvent(Display::DisplayObject* target, std::uint32_t code) {
    if (target == nullptr || !scriptMachines) return;
    if ((code & kButtonCodes) != 0) {
        for (Display::DisplayObject* o = target; o != nullptr; o = o->parent) {
            if (Display::MovieClip* clip = o->AsMovieClip()) {
                if (!clip->isMovieRoot && scriptMachines->InButtonMode(*clip)) GotoButtonStateFrame(clip, code);
                break;
            }
        }
    }
    const std::int32_t clicks = inputManager ? inputManager->ClickCount() : 1;
    Display::DisplayObject* related =
        inputManager && (code == Flags::RollOver || code == Flags::RollOut) ? inputManager->RelatedObject() : nullptr;
    auto send = [&](const char16_t* type, bool bubbles) {
        scriptMachines->DispatchMouseEvent(*target, type, bubbles, 0, clicks, related);
    };
    const bool isStage = target == stage;
    switch (code) {
    case Flags::MouseMove: send(u"mouseMove", true); break;
    case Flags::MouseUp: send(u"mouseUp", true); break;
    case Flags::Press: send(u"mouseDown", true); break;
    case Flags::Release: send(clicks == 2 && target->doubleClickEnabled != 0 ? u"doubleClick" : u"click", true); break;
    case Flags::ReleaseOutside: send(u"releaseOutside", true); break;
    case Flags::RollOver:
    case Flags::DragOver:
        if (!isStage) {
            send(u"rollOver", false);
            send(u"mouseOver", true);
        }
        break;
    case Flags::RollOut:
    case Flags::DragOut:
        if (!isStage) {
            send(u"mouseOut", true);
            send(u"rollOut", false);
        }
        break;
    default: break;
    }
}

void SwfRuntime::OnMouseButtonEvent(std::int32_t button, bool down, std::int32_t clickCount) {
    NotifyUserInput();
    if (stage != nullptr) {
        const std::int32_t version = movie && movie->Header ? movie->Header->Version : 10;
        if (button == 1) {
            if (down || version < 9) stage->SetKeyboardFocusMode(false);
            return;
        }
        if (button == 2 && version < 9) stage->SetKeyboardFocusMode(false);
    }
    if (button != 2 && button != 4) return;
    const bool avm2 = scriptMachines && scriptMachines->HasAvm2();
    Display::DisplayObject* target = ResolvePointerTarget();
    if (down && button == 2) {
        rightPressTarget = target;
        // A movie that listens for the right button keeps it to itself.
        if (!avm2 || !scriptMachines->HasRightButtonListener(target)) {
            if (avm2 && target != nullptr) scriptMachines->DispatchContextMenuEvent(*target);
            if (showContextMenu && showContextMenu(target)) {
                rightPressTarget = nullptr;
                if (inputManager) inputManager->ConsumeRightPress();
                return;
            }
        }
        if (target != nullptr && avm2)
            scriptMachines->DispatchMouseEvent(*target, u"rightMouseDown", true, 0, clickCount, nullptr);
        return;
    }
    if (down) {
        middlePressTarget = target;
        if (target != nullptr && avm2)
            scriptMachines->DispatchMouseEvent(*target, u"middleMouseDown", true, 0, clickCount, nullptr);
        return;
    }
    Display::DisplayObject*& remembered = button == 2 ? rightPressTarget : middlePressTarget;
    Display::DisplayObject* pressed = remembered;
    remembered = nullptr;
    if (target == nullptr || !avm2) return;
    scriptMachines->DispatchMouseEvent(*target, button == 2 ? u"rightMouseUp" : u"middleMouseUp", true, 0, clickCount,
                                       nullptr);
    if (target == pressed)
        scriptMachines->DispatchMouseEvent(*target, button == 2 ? u"rightClick" : u"middleClick", true, 0, clickCount,
                                           nullptr);
}

void SwfRuntime::OnMouseWheel(float delta) {
    NotifyUserInput();
    Display::DisplayObject* target = ResolvePointerTarget();
    if (target == nullptr) return;
    const std::int32_t step = WheelStep(delta);
    if (scriptMachines && scriptMachines->HasAvm2())
        scriptMachines->DispatchMouseEvent(*target, u"mouseWheel", true, step,
                                           inputManager ? inputManager->ClickCount() : 1, nullptr);
    auto* field = dynamic_cast<Display::TextFieldObject*>(target);
    if (field != nullptr && field->mouseWheelEnabled) {
        const std::int32_t wanted = std::max(1, field->GetScrollV() - step);
        field->layoutResults.scrollV = std::min(wanted, std::max(1, field->GetMaxScrollV()));
    }
}

void SwfRuntime::UpdateMouseLeave() {
    if (!scriptMachines || !scriptMachines->HasAvm2() || stage == nullptr || !inputManager) return;
    if (inputManager->MouseLocked() || Contains(stage->GetVisibleRect(), inputManager->PointerPosition())) {
        pointerInside = true;
        return;
    }
    if (!pointerInside) return;
    pointerInside = false;
    try {
        scriptMachines->DispatchMouseLeave();
    } catch (...) {
        // A failing "mouseLeave" listener must not end the tick.
    }
}

}  // namespace Veltrane::Core
