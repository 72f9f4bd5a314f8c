#include <cmath>

#include "base/Exception.h"
#include "display/ButtonObject.h"
#include "display/Stage.h"
#include "display/TextFieldObject.h"
#include "input/InputState.h"
#include "input/SwfInputManager.h"
#include "input/SwfInputManagerRecordScope.h"

namespace Veltrane::Input {

namespace PointerDetail {

constexpr uint32_t kButtonBits[3] = {1, 2, 4};

bool WheelCounts(float w) {
    if (!std::isfinite(w)) return false;
    const float a = std::fabs(w);
    return a >= std::max(a * 1e-6f, 1.1210388e-44f) && a != 0.0f;
}

float Finite(float value) { return std::isfinite(value) ? value : 0.0f; }

Vector2 Finite(Vector2 v) { return Vector2{Finite(v.x), Finite(v.y)}; }

}  // namespace PointerDetail

Vector2 SwfInputManager::MapPositionToView(Vector2 p) {
    p = PointerDetail::Finite(p);
    if (pointerPositionMapper) return PointerDetail::Finite(pointerPositionMapper(p));
    const float height = static_cast<float>(std::max(1, InputSystem::CurrentWindowHeight()));
    return Vector2{p.x, height - p.y};
}

Vector2 SwfInputManager::MapDeltaToView(Vector2 position, Vector2 delta) {
    position = PointerDetail::Finite(position);
    delta = PointerDetail::Finite(delta);
    if (pointerPositionMapper) {
        const Vector2 a = MapPositionToView(position);
        const Vector2 b = MapPositionToView(Vector2{position.x - delta.x, position.y - delta.y});
        return Vector2{a.x - b.x, a.y - b.y};
    }
    return Vector2{delta.x, -delta.y};
}

Vector2 SwfInputManager::ViewToStage(Vector2 view) {
    const Vector2 twips = stage->ScreenToTwips(view);
    // Whole twips, half to even; non-finite positions stay at the origin.
    return Vector2{std::nearbyint(PointerDetail::Finite(twips.x)), std::nearbyint(PointerDetail::Finite(twips.y))};
}

void SwfInputManager::ResetEventHookState() {
    lastMouseDevice = nullptr;
    mouseButtonsSeen = 0;
    mousePressedBetweenFrames = 0;
    mouseReleasedBetweenFrames = 0;
    ClearTouchHookState();
}

void SwfInputManager::RawEventHook(const InputSystem::InputEventPtr& event, InputSystem::InputDevice* device) {
    if (disposed || !windowFocused) return;
    if (recorder && recorder->IsPlayingBack() && !InputSystem::IsReplaying()) return;
    if (auto* touchscreen = dynamic_cast<InputSystem::Touchscreen*>(device)) {
        RawTouchEvent(event, touchscreen);
        return;
    }
    auto* mouse = dynamic_cast<InputSystem::Mouse*>(device);
    if (mouse == nullptr) return;
    if (mouse != lastMouseDevice) {
        lastMouseDevice = mouse;
        mouseButtonsSeen = mouseButtons;
        mousePressedBetweenFrames = mouseReleasedBetweenFrames = 0;
    }
    const InputSystem::ButtonControl* controls[3] = {&mouse->leftButton, &mouse->rightButton, &mouse->middleButton};
    for (int i = 0; i < 3; ++i) {
        float value = 0.0f;
        if (!InputSystem::InputControl::ReadValueFromEvent(controls[i], event, value)) continue;
        const bool down = value >= 0.5f;
        const uint32_t bit = PointerDetail::kButtonBits[i];
        if (down == ((mouseButtonsSeen & bit) != 0)) continue;
        mouseButtonsSeen ^= bit;
        (down ? mousePressedBetweenFrames : mouseReleasedBetweenFrames) |= bit;
    }
}

void SwfInputManager::UpdateMouse(bool drivePointer) {
    InputSystem::Mouse* mouse = InputSystem::Mouse::GetCurrent();
    if (!settings->mouseEnabled || mouseSuspended || inputBlocked || IsMouseIgnored() || mouse == nullptr) {
        if (pointerSource == 1) {
            pointerActive = false;
            pointerSource = 0;
        }
        if (mouseButtons != 0) ApplyPointerButtons(0, 0, mouseButtons, 1, currentClickCount);
        ResetEventHookState();
        return;
    }
    const Vector2 p = PointerDetail::Finite(mouse->position);
    const Vector2 d = PointerDetail::Finite(mouse->delta);
    const float dx = p.x - lastMousePosition.x, dy = p.y - lastMousePosition.y;
    bool skipMove = false;
    if (dx * dx + dy * dy >= 1e-10f || mouse->leftButton.value >= 0.5f || mouse->rightButton.value >= 0.5f) {
        lastMousePosition = p;
        mouseHasMoved = true;
        touchDrivesPointer = false;
    } else {
        lastMousePosition = p;
        if (mouse->middleButton.value >= 0.5f) {
            mouseHasMoved = true;
            touchDrivesPointer = false;
        } else if (touchDrivesPointer) {
            skipMove = true;
        }
    }
    if (!skipMove && !(!mouseHasMoved && InputSystem::Touchscreen::GetCurrent() != nullptr)) {
        pointerRawPosition = p;
        if (drivePointer) {
            pointerActive = true;
            pointerSource = 1;
            MovePointer(mouseLocked, MapPositionToView(p), MapDeltaToView(p, d));
        }
    }
    const InputSystem::ButtonControl* controls[3] = {&mouse->leftButton, &mouse->rightButton, &mouse->middleButton};
    uint32_t held = 0, pressed = 0, released = 0;
    for (int i = 0; i < 3; ++i) {
        const uint32_t bit = PointerDetail::kButtonBits[i];
        if (controls[i]->value >= 0.5f) held |= bit;
        if (controls[i]->WasPressedThisFrame()) pressed |= bit;
        if (controls[i]->WasReleasedThisFrame()) released |= bit;
    }
    if (mouse == lastMouseDevice) {
        pressed |= mousePressedBetweenFrames;
        released |= mouseReleasedBetweenFrames;
    }
    lastMouseDevice = mouse;
    mouseButtonsSeen = held;
    mousePressedBetweenFrames = mouseReleasedBetweenFrames = 0;
    ApplyPointerButtons(held, pressed, released, 1, std::max(1, mouse->clickCount));
    const float w = PointerDetail::Finite(mouse->scroll.y * settings->wheelScale);
    if (!PointerDetail::WheelCounts(w)) return;
    wheelDelta = w;
    MouseWheel.Invoke(w);
}

void SwfInputManager::MovePointer(bool useGivenDelta, Vector2 position, Vector2 delta) {
    position = PointerDetail::Finite(position);
    delta = PointerDetail::Finite(delta);
    if (mouseLocked) {
        delta = Vector2{delta.x * settings->mouseLockSensitivity.x, delta.y * settings->mouseLockSensitivity.y};
        delta = PointerDetail::Finite(delta);
        position = StageCentre();
    } else if (!useGivenDelta && hasPointerViewPosition) {
        delta = Vector2{position.x - pointerViewPosition.x, position.y - pointerViewPosition.y};
    }
    const bool hadPosition = hasPointerViewPosition;
    const Vector2 previousStage = pointerStagePosition;
    pointerViewPosition = position;
    hasPointerViewPosition = true;
    pointerStagePosition = ViewToStage(position);
    pointerViewDelta.x += delta.x;
    pointerViewDelta.y += delta.y;
    if (mouseLocked) {
        const Vector2 a = ViewToStage(delta), b = ViewToStage(Vector2{});
        pointerStageDelta.x += a.x - b.x;
        pointerStageDelta.y += a.y - b.y;
    } else if (hadPosition) {
        pointerStageDelta.x += pointerStagePosition.x - previousStage.x;
        pointerStageDelta.y += pointerStagePosition.y - previousStage.y;
    }
    const float rx = pointerStagePosition.x - lastReportedPointerPosition.x;
    const float ry = pointerStagePosition.y - lastReportedPointerPosition.y;
    if (!hadPosition || delta.x != 0.0f || delta.y != 0.0f || rx * rx + ry * ry >= 1e-10f) {
        pointerMovedThisFrame = true;
        lastReportedPointerPosition = pointerStagePosition;
    }
}

void SwfInputManager::SetSourceButtons(int32_t source, uint32_t buttons) {
    switch (source) {
    case 1: mouseButtons = buttons; break;
    case 2: touchButtons = buttons; break;
    case 3: externalPointerButtons = buttons; break;
    case 4: virtualButtons = buttons; break;
    default:
        throw ArgumentOutOfRangeException(
            "A pointer button transition requires a concrete source. (Parameter 'source')");
    }
}

uint32_t SwfInputManager::ApplyPointerButtons(uint32_t down, uint32_t pressedExtra, uint32_t releasedExtra,
                                              int32_t source, int32_t clickArg) {
    down &= 7;
    pressedExtra &= 7;
    releasedExtra &= 7;
    uint32_t prev = 0;
    switch (source) {
    case 1: prev = mouseButtons; break;
    case 2: prev = touchButtons; break;
    case 3: prev = externalPointerButtons; break;
    case 4: prev = virtualButtons; break;
    default: break;
    }
    const uint32_t oldUnion = pointerButtons;
    const uint32_t newlyDown = (down & ~prev) | pressedExtra;
    SetSourceButtons(source, down);
    const uint32_t all = mouseButtons | touchButtons | externalPointerButtons | virtualButtons;
    const uint32_t pressed = newlyDown & ~oldUnion;
    const int32_t c = std::max(1, clickArg);
    for (uint32_t bit : PointerDetail::kButtonBits) {
        if ((pressed & bit) == 0) continue;
        const auto code = static_cast<int32_t>(bit);
        AddKeyHold(code);
        ToggleKeyState(code);
        int32_t eventClicks = c;
        if (bit == 1) {
            const double t = GetInputTime();
            const Vector2 q = hasPointerViewPosition ? pointerViewPosition : Vector2{};
            const float dx = q.x - lastClickPosition.x, dy = q.y - lastClickPosition.y;
            if (clickCount > 0 && t - lastClickTime <= 0.5 && dx * dx + dy * dy <= 25.0f) {
                ++clickCount;
            } else {
                clickCount = 1;
            }
            lastClickTime = t;
            lastClickPosition = q;
            if (source == 3 && clickArg > 0) clickCount = clickArg;
            eventClicks = clickCount;
        }
        lastKeyCode = code;
        lastCharCode = 0;
        currentClickCount = eventClicks;
        buttonsPressedThisFrame |= bit;
        MouseButtonChanged.Invoke(SwfMouseButtonEventData{code, true, source, eventClicks});
    }
    const uint32_t released = ~all & (prev | newlyDown) & ((prev & ~down) | releasedExtra) & 7;
    for (uint32_t bit : PointerDetail::kButtonBits) {
        if ((released & bit) == 0 || ((oldUnion | newlyDown) & bit) == 0) continue;
        const auto code = static_cast<int32_t>(bit);
        RemoveKeyHold(code);
        lastKeyCode = code;
        lastCharCode = 0;
        buttonsReleasedThisFrame |= bit;
        MouseButtonChanged.Invoke(SwfMouseButtonEventData{code, false, source, c});
    }
    pointerButtons = all;
    return all;
}

void SwfInputManager::ScrollWheel(float delta) {
    RecordScope scope(*this, 7);
    if (scope.Skip()) return;
    if (PayloadWriter* w = scope.Writer()) w->WriteFloat(delta);
    if (disposed || !PointerDetail::WheelCounts(delta)) return;
    wheelDelta = delta;
    MouseWheel.Invoke(delta);
}

void SwfInputManager::SetExternalPointer(bool down, Vector2 position) {
    RecordScope scope(*this, 4);
    if (scope.Skip()) return;
    if (PayloadWriter* w = scope.Writer()) {
        w->WriteFloat(position.x);
        w->WriteFloat(position.y);
        w->WriteBool(down);
    }
    SetExternalPointerState(down ? 1 : 0, 0, false, position);
}

void SwfInputManager::SetExternalPointerState(uint32_t buttons, int32_t clicks, bool forceUpdate, Vector2 position) {
    RecordScope scope(*this, 5);
    if (scope.Skip()) return;
    if (PayloadWriter* w = scope.Writer()) {
        w->WriteFloat(position.x);
        w->WriteFloat(position.y);
        w->WriteVarUInt(buttons);
        w->WriteZigZag(clicks);
        w->WriteBool(forceUpdate);
    }
    if (disposed) return;
    ResetPointerMotion();
    forcePointerUpdate = forceUpdate;
    pointerActive = true;
    pointerSource = 3;
    MovePointer(false, position, Vector2{});
    ApplyPointerButtons(buttons, 0, 0, 3, clicks <= 0 ? 0 : clicks);
    UpdatePointerTarget();
}

void SwfInputManager::ResetPointerMotion() {
    removedObject = nullptr;
    forcePointerUpdate = false;
    buttonsPressedThisFrame = buttonsReleasedThisFrame = 0;
    pointerMovedThisFrame = false;
    wheelDelta = 0.0f;
    pointerStageDelta = {};
    pointerViewDelta = {};
}

bool SwfInputManager::RefreshPointerTarget() {
    RecordScope scope(*this, 6);
    if (scope.Skip() || disposed || !pointerActive) return false;
    DisplayObject* before = pointerTarget;
    ResetPointerMotion();
    UpdatePointerTarget();
    return pointerTarget != before;
}

DisplayObject* SwfInputManager::SetPointerTarget(DisplayObject* target) {
    DisplayObject* old = pointerTarget;
    if (old != nullptr && old != target) SetButtonVisualState(old, 0, false);
    pointerTarget = target;
    pointerTargetIdentity = IdentityOf(target);
    pointerTargetExplicit = target != nullptr;
    if (target != nullptr) SetButtonVisualState(target, 1, true);
    return old;
}

void SwfInputManager::OnObjectRemoved(DisplayObject* object) {
    if (object == nullptr) return;
    if (object == pointerTarget) {
        pointerTarget = nullptr;
        pointerTargetIdentity = nullptr;
        if (object == pressedTarget) {
            pressedTarget = nullptr;
            pressedTargetIdentity = nullptr;
        }
    } else if (object == pressedTarget) {
        pressedTarget = nullptr;
        pressedTargetIdentity = nullptr;
    } else {
        removedObject = object;
        return;
    }
    SetButtonVisualState(object, 0, false);
    removedObject = object;
}

bool SwfInputManager::IsMenuButton(DisplayObject* object) {
    Display::ButtonObject* button = object != nullptr ? object->AsButton() : nullptr;
    return button != nullptr && button->trackAsMenu != 0;
}

void SwfInputManager::SetButtonVisualState(DisplayObject* object, int32_t state, bool inside) {
    if (object == nullptr) return;
    Display::ButtonObject* button = object->AsButton();
    if (button == nullptr || button->enabled == 0) return;
    const bool pressed = state == 2;
    if (button->currentState == state && (button->pointerInside != 0) == inside && (button->pressed != 0) == pressed)
        return;
    button->pointerInside = inside ? 1 : 0;
    button->pressed = pressed ? 1 : 0;
    // Through the button, so a button that rebuilds its states does so now.
    button->SetState(state);
    ButtonVisualStateChanged.Invoke();
}

void SwfInputManager::CopyButtonVisualState(DisplayObject* from, DisplayObject* to) {
    if (from == nullptr || to == nullptr || from->AsButton() == nullptr || to->AsButton() == nullptr) return;
    Display::ButtonObject* source = from->AsButton();
    Display::ButtonObject* target = to->AsButton();
    if (target->currentState == source->currentState && target->pointerInside == source->pointerInside &&
        target->pressed == source->pressed) {
        return;
    }
    target->pointerInside = source->pointerInside;
    target->pressed = source->pressed;
    target->SetState(source->currentState);
    ButtonVisualStateChanged.Invoke();
}

void SwfInputManager::RaiseClipEvent(DisplayObject* object, uint32_t flags) { ClipEventRaised.Invoke(object, flags); }

GcObject* SwfInputManager::IdentityOf(DisplayObject* object) {
    return object != nullptr && avm1TargetIdentityOf ? avm1TargetIdentityOf(object) : nullptr;
}

bool SwfInputManager::IsOnDisplayList(DisplayObject* object) {
    for (DisplayObject* node = object; node != nullptr; node = node->parent) {
        if (node == stage) return true;
    }
    return false;
}

DisplayObject* SwfInputManager::Reacquire(DisplayObject* object, GcObject*& identity) {
    if (object == nullptr || IsOnDisplayList(object)) return object;
    if (identity == nullptr || !avm1ObjectForIdentity) {
        identity = nullptr;
        return nullptr;
    }
    DisplayObject* found = avm1ObjectForIdentity(identity);
    if (found != nullptr && IsOnDisplayList(found) &&
        (found == object || (avm1IdentityMatches && avm1IdentityMatches(identity, found)))) {
        CopyButtonVisualState(object, found);
        return found;
    }
    identity = nullptr;
    return nullptr;
}

void SwfInputManager::RevalidatePointerTargets(DisplayObject* hit) {
    if (!avm1ObjectForIdentity) return;
    if (pointerTarget != nullptr && !IsOnDisplayList(pointerTarget) && hit != nullptr && IsOnDisplayList(hit) &&
        (hit == pointerTarget || (pointerTargetIdentity != nullptr && avm1IdentityMatches &&
                                  avm1IdentityMatches(pointerTargetIdentity, hit)))) {
        CopyButtonVisualState(pointerTarget, hit);
        pointerTarget = hit;
    } else {
        pointerTarget = Reacquire(pointerTarget, pointerTargetIdentity);
    }
    pressedTarget = Reacquire(pressedTarget, pressedTargetIdentity);
    menuTarget = Reacquire(menuTarget, menuTargetIdentity);
}

DisplayObject* SwfInputManager::HitTestAt(bool& inside, bool& broadcast) {
    const TwipsRect view = stage->GetVisibleRect();
    const Vector2 p = pointerStagePosition;
    inside = pointerActive && !view.IsEmpty() && p.x >= static_cast<float>(view.xMin) &&
             p.x <= static_cast<float>(view.xMax) && p.y >= static_cast<float>(view.yMin) &&
             p.y <= static_cast<float>(view.yMax);
    broadcast = true;
    if (inside) {
        if (pointerTargetResolver) return pointerTargetResolver(p);
        DisplayObject* target = nullptr;
        stage->FindPointerTarget(p, target);
        return target != nullptr ? target : stage;
    }
    if (mouseLocked) return stage;
    broadcast = false;
    return nullptr;
}

void SwfInputManager::UpdatePointerTarget() {
    const uint32_t saved = consumedButtonPresses;
    consumedButtonPresses = 0;
    const uint32_t a = buttonsPressedThisFrame, b = buttonsReleasedThisFrame;
    if (!pointerActive && a == 0 && b == 0 && pointerTarget == nullptr) return;
    const bool leftPressed = (a & 1) != 0, leftReleased = (b & 1) != 0;
    primaryButtonDown = leftPressed != leftReleased ? leftReleased : (pointerButtons & 1) != 0;
    struct Dispatching {
        bool& flag;
        explicit Dispatching(bool& f) : flag(f) { flag = true; }
        ~Dispatching() { flag = false; }
    } dispatching(dispatchingPointerEvents);

    bool inside = false, broadcast = true;
    DisplayObject* hit = HitTestAt(inside, broadcast);
    hitObject = hit;
    RevalidatePointerTargets(hit);

    if (pointerMovedThisFrame || forcePointerUpdate) {
        if (broadcast) BroadcastClipEvent.Invoke(kClipMouseMove);
        if (pointerMovedThisFrame && hit != nullptr) RaiseClipEvent(hit, kClipMouseMove);
    }

    bool rollOverRaised = false;
    DisplayObject* w = pointerTarget;
    const bool explicitHold =
        pointerTargetExplicit && !pointerMovedThisFrame && !forcePointerUpdate && !leftPressed && !leftReleased;
    if (hit != w && !explicitHold) {
        pointerTargetExplicit = false;
        const bool dragging = ((pointerButtons & 1) != 0 || (leftReleased && !leftPressed)) && pressedTarget != nullptr;
        if (dragging) {
            if (w != nullptr) {
                // A pressed button that rebuilds its states shows Over while dragged off.
                Display::ButtonObject* button = w->AsButton();
                const bool over = w == pressedTarget && button != nullptr && button->stateChanged && !IsMenuButton(w);
                SetButtonVisualState(w, over ? 1 : 0, over);
                RaiseClipEvent(w, kClipDragOut);
                if (w == menuTarget) {
                    menuTarget = nullptr;
                    menuTargetIdentity = nullptr;
                }
            }
            if (hit != nullptr) {
                const bool downState = hit == pressedTarget || IsMenuButton(hit);
                SetButtonVisualState(hit, downState ? 2 : 1, true);
                RaiseClipEvent(hit, kClipDragOver);
                if (hit != pressedTarget && IsMenuButton(hit)) {
                    menuTarget = hit;
                    menuTargetIdentity = IdentityOf(hit);
                }
            }
        } else {
            if (w != nullptr) {
                SetButtonVisualState(w, 0, false);
                rollRelatedObject = hit == stage ? nullptr : hit;
                RaiseClipEvent(w, kClipRollOut);
            }
            if (hit != nullptr) {
                rollOverRaised = true;
                SetButtonVisualState(hit, 1, true);
                rollRelatedObject = w == stage ? nullptr : w;
                RaiseClipEvent(hit, kClipRollOver);
            }
            rollRelatedObject = nullptr;
        }
        pointerTarget = hit == removedObject ? nullptr : hit;
        pointerTargetIdentity = IdentityOf(pointerTarget);
    }

    if (leftPressed) {
        primaryButtonDown = true;
        ++pressCount;
        if (broadcast) BroadcastClipEvent.Invoke(kClipMouseDown);
        pressedTarget = hit;
        pressedTargetIdentity = IdentityOf(hit);
        menuTarget = nullptr;
        menuTargetIdentity = nullptr;
        lastPressTarget = hit;
        releasedInside = false;
        if (avm1Mode) {
            for (DisplayObject* node = hit; node != nullptr; node = node->parent) {
                auto* field = dynamic_cast<Display::TextFieldObject*>(node);
                if (field != nullptr && field->visible && field->isInput && field->selectable) {
                    stage->SetFocus(field, 0);
                    break;
                }
            }
        }
        SetButtonVisualState(hit, 2, true);
        if (pressedTarget != nullptr) RaiseClipEvent(pressedTarget, kClipPress);
        if (leftReleased && hit != nullptr && avm1ObjectForIdentity && !IsOnDisplayList(hit)) {
            hit = HitTestAt(inside, broadcast);
            hitObject = hit;
            RevalidatePointerTargets(hit);
        }
    }
    if ((a & 6 & ~saved) != 0 && !leftPressed && broadcast) BroadcastClipEvent.Invoke(kClipMouseDown);

    if (leftReleased) {
        primaryButtonDown = false;
        ++releaseCount;
        if (broadcast) BroadcastClipEvent.Invoke(kClipMouseUp);
        lastReleaseTarget = hit;
        if (hit != nullptr) RaiseClipEvent(hit, kClipMouseUp);
        if (DisplayObject* p = pressedTarget) {
            const bool matches = hit != nullptr && pressedTargetIdentity != nullptr && avm1IdentityMatches &&
                                 avm1IdentityMatches(pressedTargetIdentity, hit);
            const bool within = p == hit || matches;
            bool menuRelease = false;
            if (!within && menuTarget != nullptr) {
                menuRelease =
                    menuTarget == hit || (hit != nullptr && menuTargetIdentity != nullptr && avm1IdentityMatches &&
                                          avm1IdentityMatches(menuTargetIdentity, hit));
            }
            releasedInside = within || menuRelease;
            SetButtonVisualState(p, within ? 1 : 0, within);
            RaiseClipEvent(p, within ? kClipRelease : kClipReleaseOutside);
            if (menuRelease) {
                SetButtonVisualState(menuTarget, 1, true);
                RaiseClipEvent(menuTarget, kClipRelease);
            } else if (hit != nullptr && !within && !rollOverRaised) {
                SetButtonVisualState(hit, 1, true);
                RaiseClipEvent(hit, kClipRollOver);
            }
            pressedTarget = nullptr;
            menuTarget = nullptr;
            pressedTargetIdentity = nullptr;
            menuTargetIdentity = nullptr;
        }
    }
    if ((b & 6) != 0 && !leftReleased && broadcast) BroadcastClipEvent.Invoke(kClipMouseUp);
}

}  // namespace Veltrane::Input
