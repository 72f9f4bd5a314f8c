#include <algorithm>
#include <cmath>

#include "display/Stage.h"
#include "input/InputState.h"
#include "input/SwfInputManager.h"
#include "input/SwfInputManagerRecordScope.h"

namespace Veltrane::Input {

using InputSystem::TouchControl;
using InputSystem::TouchPhase;

namespace TouchDetail {

float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

Vector2 Finite(Vector2 v) { return Vector2{Finite(v.x), Finite(v.y)}; }

float Distance(Vector2 a, Vector2 b) {
    const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

}  // namespace TouchDetail

bool SwfInputManager::IsTouchClaimed(int32_t touchId) const {
    return std::find(claimedTouchIds.begin(), claimedTouchIds.end(), touchId) != claimedTouchIds.end();
}

void SwfInputManager::ClearTouchHookState() {
    lastTouchDevice = nullptr;
    touchDownSeen = false;
    touchPressedBetweenFrames = false;
    touchReleasedBetweenFrames = false;
    touchEventPosition = {};
}

void SwfInputManager::RawTouchEvent(const InputSystem::InputEventPtr& event, InputSystem::Touchscreen* touchscreen) {
    RecordTouchEvent(event, touchscreen);
    if (!settings->touchEnabled) return;
    if (touchscreen != lastTouchDevice) {
        lastTouchDevice = touchscreen;
        touchDownSeen = touchButtons != 0;
        touchPressedBetweenFrames = touchReleasedBetweenFrames = false;
    }
    int32_t id = 0;
    if (InputSystem::InputControl::ReadValueFromEvent(&touchscreen->primaryTouch.touchId, event, id) && id > 0) {
        lastTouchEventId = id;
    }
    float press = 0.0f;
    if (InputSystem::InputControl::ReadValueFromEvent(&touchscreen->primaryTouch.press, event, press)) {
        const bool down = press >= 0.5f;
        if (down != touchDownSeen) {
            (down ? touchPressedBetweenFrames : touchReleasedBetweenFrames) = true;
            touchDownSeen = down;
        }
    }
    Vector2 position;
    if (InputSystem::InputControl::ReadValueFromEvent(&touchscreen->primaryTouch.position, event, position)) {
        touchEventPosition = TouchDetail::Finite(position);
    }
}

void SwfInputManager::CancelTouchPointer() {
    if (touchButtons != 0) ApplyPointerButtons(0, 0, touchButtons, 2, currentClickCount);
    primaryTouchId = -1;
    primaryTouchDown = false;
    primaryTouchLongPress = false;
}

bool SwfInputManager::UpdateTouchPointer() {
    if (touchHeldOff || inputBlocked) {
        pointerActive = false;
        if (primaryTouchId >= 0) CancelTouchPointer();
        ClearTouchHookState();
        return true;
    }
    if (!settings->touchEnabled) {
        if (primaryTouchId >= 0) {
            if (touchButtons != 0) ApplyPointerButtons(0, 0, touchButtons, 2, currentClickCount);
            primaryTouchId = -1;
        }
        ClearTouchHookState();
        pendingTouchButtons = 0;
        primaryTouchDown = primaryTouchLongPress = false;
        return false;
    }
    InputSystem::Touchscreen* touchscreen = InputSystem::Touchscreen::GetCurrent();
    if (touchscreen == nullptr) {
        if (primaryTouchId >= 0) CancelTouchPointer();
        suppressTouchPointer = false;
        pinchActive = false;
        ClearTouchHookState();
        return false;
    }
    if (UpdatePinch(touchscreen)) {
        ClearTouchHookState();
        return true;
    }
    if (pendingTouchButtons != 0) {
        const uint32_t taken = pendingTouchButtons;
        pendingTouchButtons = 0;
        pointerActive = true;
        pointerSource = 2;
        ApplyPointerButtons(0, 0, taken, 2, 1);
    }
    bool betweenPressed = false, betweenReleased = false;
    if (touchscreen == lastTouchDevice) {
        if (!IsTouchClaimed(lastTouchEventId) && !IsTouchClaimed(touchscreen->primaryTouch.touchId)) {
            betweenPressed = touchPressedBetweenFrames;
            betweenReleased = touchReleasedBetweenFrames;
        }
        touchPressedBetweenFrames = touchReleasedBetweenFrames = false;
    }
    bool anyActive = false;
    TouchControl* primary = nullptr;
    TouchControl* candidate = nullptr;
    for (TouchControl& slot : touchscreen->touches) {
        const bool down = slot.press.IsPressed();
        anyActive = anyActive || down;
        if (slot.touchId <= 0) continue;
        if (IsTouchClaimed(slot.touchId)) {
            if (slot.touchId == primaryTouchId) {
                pointerActive = false;
                CancelTouchPointer();
            }
            continue;
        }
        if (primaryTouchId >= 0 && slot.touchId == primaryTouchId && (down || slot.press.WasReleasedThisFrame())) {
            primary = &slot;
        } else if (primaryTouchId < 0 && !suppressTouchPointer && candidate == nullptr &&
                   (down || slot.press.WasPressedThisFrame())) {
            candidate = &slot;
        }
    }
    if (suppressTouchPointer) {
        if (anyActive) return true;
        suppressTouchPointer = false;
        return false;
    }
    if (primaryTouchId < 0 && candidate != nullptr) {
        primaryTouchId = candidate->touchId;
        primary = candidate;
    }
    if (primaryTouchId >= 0 && primary == nullptr) {
        CancelTouchPointer();
        suppressTouchPointer = anyActive;
        return true;
    }
    if (primary != nullptr) {
        TouchControl& s = *primary;
        const Vector2 position = TouchDetail::Finite(s.position);
        pointerRawPosition = position;
        pointerActive = true;
        pointerSource = 2;
        touchDrivesPointer = true;
        MovePointer(true, MapPositionToView(position), MapDeltaToView(position, s.delta));
        const double t = GetInputTime();
        const bool wentDown = s.press.WasPressedThisFrame();
        const bool wentUp = s.press.WasReleasedThisFrame();
        const bool down = s.press.IsPressed();
        if (wentDown) {
            primaryTouchDown = true;
            primaryTouchStartTime = t;
            primaryTouchStartPosition = position;
            primaryTouchMoved = false;
            primaryTouchLongPress = false;
        }
        if (primaryTouchDown) {
            const float slop = std::max(0.0f, TouchDetail::Finite(settings->touchSlop));
            const float dx = position.x - primaryTouchStartPosition.x, dy = position.y - primaryTouchStartPosition.y;
            if (dx * dx + dy * dy > slop * slop) primaryTouchMoved = true;
            if (down && !primaryTouchLongPress && settings->longPressRightClick && !primaryTouchMoved &&
                t - primaryTouchStartTime >= std::max(0.1, static_cast<double>(settings->longPressSeconds))) {
                primaryTouchLongPress = true;
            }
        }
        const uint32_t button = primaryTouchLongPress ? 2 : 1;
        const bool tapInOneUpdate = !primaryTouchLongPress && wentDown && wentUp;
        uint32_t held = down ? button : 0;
        if (tapInOneUpdate) {
            // Held until the next update releases it: a source that holds nothing could not
            // release the button later.
            held = 1;
            pendingTouchButtons |= 1;
        }
        const uint32_t pressed = (wentDown || betweenPressed) ? 1 : 0;
        const uint32_t released = ((wentUp && !tapInOneUpdate) ? button : 0) | (betweenReleased ? 1 : 0);
        // A long press moves the held button from left to right: the left one goes up first.
        ApplyPointerButtons(held, pressed, released, 2, std::max(1, s.tapCount));
        if (down && !wentUp) return true;
        primaryTouchDown = primaryTouchLongPress = false;
        primaryTouchId = -1;
        suppressTouchPointer = anyActive;
        return true;
    }
    if (betweenPressed || betweenReleased) {
        pointerRawPosition = touchEventPosition;
        pointerActive = true;
        pointerSource = 2;
        touchDrivesPointer = true;
        MovePointer(false, MapPositionToView(touchEventPosition), Vector2{});
        ApplyPointerButtons(touchDownSeen ? 1 : 0, betweenPressed ? 1 : 0, betweenReleased ? 1 : 0, 2, 1);
        return true;
    }
    if (pointerSource == 2 && !anyActive) {
        pointerActive = false;
        pointerSource = 0;
    }
    return false;
}

bool SwfInputManager::UpdatePinch(InputSystem::Touchscreen* touchscreen) {
    if (!settings->pinchZoomEnabled) {
        pinchActive = false;
        return false;
    }
    TouchControl* s = nullptr;
    TouchControl* r = nullptr;
    int32_t count = 0;
    for (TouchControl& slot : touchscreen->touches) {
        if (!slot.press.IsPressed() || slot.touchId <= 0 || IsTouchClaimed(slot.touchId)) continue;
        ++count;
        if (pinchActive) {
            if (slot.touchId == pinchTouchIds[0]) s = &slot;
            if (slot.touchId == pinchTouchIds[1]) r = &slot;
        } else if (s == nullptr) {
            s = &slot;
        } else if (r == nullptr) {
            r = &slot;
        }
    }
    if (!pinchActive) {
        if (s == nullptr || r == nullptr) return false;
        if (primaryTouchId >= 0) {
            MovePointer(false, Vector2{-100000.0f, -100000.0f}, Vector2{});
            CancelTouchPointer();
        }
        pendingTouchButtons = 0;
        pinchActive = true;
        pinchTouchIds[0] = s->touchId;
        pinchTouchIds[1] = r->touchId;
        const Vector2 p1 = MapPositionToView(s->position), p2 = MapPositionToView(r->position);
        pinchStartDistance = std::max(1.0f, TouchDetail::Distance(p1, p2));
        pinchStartZoom = std::max(1.0f, TouchDetail::Finite(stage->zoom));
        pinchAnchor = ViewToStage(Vector2{(p1.x + p2.x) / 2.0f, (p1.y + p2.y) / 2.0f});
        pointerActive = false;
        return true;
    }
    if (s == nullptr || r == nullptr) {
        pinchActive = false;
        suppressTouchPointer = count > 0;
        return count > 0;
    }
    const Vector2 p1 = MapPositionToView(s->position), p2 = MapPositionToView(r->position);
    const float d = std::max(1.0f, TouchDetail::Distance(p1, p2));
    float zoom = TouchDetail::Finite(d * pinchStartZoom / pinchStartDistance);
    zoom = std::clamp(zoom, 1.0f, 8.0f);
    const Vector2 middle{(p1.x + p2.x) / 2.0f, (p1.y + p2.y) / 2.0f};
    const Vector2 scaleBefore = stage->viewScale, offsetBefore = stage->viewOffset;
    stage->SetZoom(zoom, pinchAnchor, middle);
    const auto moved = [](Vector2 a, Vector2 b) {
        const float dx = a.x - b.x, dy = a.y - b.y;
        return dx * dx + dy * dy >= 1e-10f;
    };
    if (moved(stage->viewScale, scaleBefore) || moved(stage->viewOffset, offsetBefore)) StageViewChanged.Invoke();
    pointerActive = false;
    return true;
}

DisplayObject* SwfInputManager::TouchHitTarget(Vector2 p) {
    const TwipsRect view = stage->GetVisibleRect();
    if (view.IsEmpty() || p.x < static_cast<float>(view.xMin) || p.x > static_cast<float>(view.xMax) ||
        p.y < static_cast<float>(view.yMin) || p.y > static_cast<float>(view.yMax)) {
        return nullptr;
    }
    if (pointerTargetResolver) return pointerTargetResolver(p);
    DisplayObject* target = nullptr;
    stage->FindPointerTarget(p, target);
    return target != nullptr ? target : stage;
}

void SwfInputManager::DispatchTouchContact(int32_t id, const SwfTouchContactState& contact, int32_t phase,
                                           DisplayObject* target, DisplayObject* related, bool cancelled) {
    SwfTouchContactData data;
    data.touchId = id;
    data.isPrimary = contact.isPrimary;
    data.phase = phase;
    data.stagePosition = contact.stagePosition;
    data.viewPosition = contact.viewPosition;
    data.devicePhase = contact.devicePhase;
    data.pressure = contact.pressure;
    data.extent = contact.extent;
    data.cancelled = cancelled;
    data.target = target;
    data.relatedTarget = related;
    TouchContact.Invoke(data);
}

void SwfInputManager::UpdateTouchTarget(int32_t id, SwfTouchContactState& contact, DisplayObject* target) {
    auto it = touchTargets.find(id);
    DisplayObject* old = it != touchTargets.end() ? it->second : nullptr;
    if (target == old) return;
    if (old != nullptr) {
        DispatchTouchContact(id, contact, kTouchRollOut, old, target, false);
        DispatchTouchContact(id, contact, kTouchOut, old, target, false);
    }
    if (target != nullptr) {
        touchTargets[id] = target;
        DispatchTouchContact(id, contact, kTouchOver, target, old, false);
        DispatchTouchContact(id, contact, kTouchRollOver, target, old, false);
    } else {
        touchTargets.erase(id);
    }
}

void SwfInputManager::EndTouch(int32_t id, std::shared_ptr<SwfTouchContactState> contact, bool cancelled, bool notify,
                               Vector2 stagePosition) {
    if (!notify) {
        touchContacts.erase(id);
        touchTargets.erase(id);
        return;
    }
    DisplayObject* target = TouchHitTarget(stagePosition);
    auto targetIt = touchTargets.find(id);
    DisplayObject* previous = targetIt != touchTargets.end() ? targetIt->second : nullptr;
    if (target == nullptr) target = previous;
    DispatchTouchContact(id, *contact, kTouchEnd, target, nullptr, cancelled);
    touchContacts.erase(id);
    if (touchTargets.erase(id) != 0 && previous != nullptr) {
        DispatchTouchContact(id, *contact, kTouchRollOut, previous, nullptr, cancelled);
        DispatchTouchContact(id, *contact, kTouchOut, previous, nullptr, cancelled);
    }
    if (!cancelled && !contact->moved && contact->startTarget != nullptr && contact->startTarget == target) {
        DispatchTouchContact(id, *contact, kTouchTap, target, nullptr, false);
    }
}

void SwfInputManager::EndTouchById(int32_t id, bool cancelled, bool notify) {
    if (id <= 0) return;
    auto it = touchContacts.find(id);
    if (it == touchContacts.end()) return;
    auto contact = it->second;
    EndTouch(id, contact, cancelled, notify, contact->stagePosition);
}

void SwfInputManager::EndAllTouches() {
    if (touchContacts.empty()) {
        touchTargets.clear();
        return;
    }
    const bool notify = TouchContact.HasHandlers();
    while (!touchContacts.empty()) {
        auto it = touchContacts.begin();
        const int32_t id = it->first;
        auto contact = it->second;
        EndTouch(id, contact, true, notify, contact->stagePosition);
        touchContacts.erase(id);  // a handler may have put it back
    }
}

void SwfInputManager::ClearTouchState() {
    touchContacts.clear();
    touchTargets.clear();
    touchIdsSeen.clear();
}

void SwfInputManager::UpdateTouches() {
    if (touchHeldOff || inputBlocked || !settings->touchEnabled) {
        ClearTouchState();
        return;
    }
    InputSystem::Touchscreen* touchscreen = InputSystem::Touchscreen::GetCurrent();
    if (touchscreen == nullptr) {
        EndAllTouches();
        return;
    }
    const bool notify = TouchContact.HasHandlers();
    touchIdsSeen.clear();
    for (TouchControl& slot : touchscreen->touches) {
        const int32_t id = slot.touchId;
        if (id <= 0) continue;
        if (IsTouchClaimed(id)) {
            EndTouchById(id, true, notify);
            continue;
        }
        const bool down = slot.press.IsPressed();
        const bool wentDown = slot.press.WasPressedThisFrame();
        const bool wentUp = slot.press.WasReleasedThisFrame();
        const bool canceled = slot.phase == TouchPhase::Canceled;
        if (!(down || wentDown || wentUp || canceled)) continue;
        const Vector2 position = TouchDetail::Finite(slot.position);
        const Vector2 view = MapPositionToView(position);
        const Vector2 stagePoint = ViewToStage(view);
        const float pressure = slot.pressure > 0.0f && std::isfinite(slot.pressure) ? slot.pressure : 1.0f;
        auto existing = touchContacts.find(id);
        if (existing != touchContacts.end()) {
            auto contact = existing->second;
            contact->isPrimary = contact->isPrimary || id == primaryTouchId;
            const Vector2 old = contact->position;
            contact->position = position;
            contact->viewPosition = view;
            contact->stagePosition = stagePoint;
            contact->devicePhase = static_cast<uint8_t>(slot.phase);
            contact->pressure = pressure;
            contact->extent = slot.extent;
            touchIdsSeen.push_back(id);
            if (down && !wentUp && !canceled) {
                const float dx = position.x - old.x, dy = position.y - old.y;
                const bool moved = slot.phase == TouchPhase::Moved || slot.delta.x != 0.0f || slot.delta.y != 0.0f ||
                                   dx * dx + dy * dy >= 1e-10f;
                if (moved) {
                    contact->moved = true;
                    if (notify) {
                        DisplayObject* target = TouchHitTarget(stagePoint);
                        UpdateTouchTarget(id, *contact, target);
                        DispatchTouchContact(id, *contact, kTouchMove, target, nullptr, false);
                    }
                }
            } else {
                EndTouch(id, contact, canceled, notify, stagePoint);
            }
            continue;
        }
        if (canceled || !(down || wentDown)) continue;
        auto contact = std::make_shared<SwfTouchContactState>();
        touchContacts[id] = contact;
        contact->isPrimary = id == primaryTouchId;
        contact->position = position;
        contact->viewPosition = view;
        contact->stagePosition = stagePoint;
        contact->devicePhase = static_cast<uint8_t>(slot.phase);
        contact->pressure = pressure;
        contact->extent = slot.extent;
        touchIdsSeen.push_back(id);
        if (!notify) continue;
        DisplayObject* target = TouchHitTarget(stagePoint);
        contact->startTarget = target;
        if (target != nullptr) touchTargets[id] = target;
        DispatchTouchContact(id, *contact, kTouchBegin, target, nullptr, false);
        if (target != nullptr) {
            DispatchTouchContact(id, *contact, kTouchOver, target, nullptr, false);
            DispatchTouchContact(id, *contact, kTouchRollOver, target, nullptr, false);
        }
        if (wentUp) EndTouch(id, contact, false, true, stagePoint);
    }
    std::vector<int32_t> stale;
    for (const auto& [id, contact] : touchContacts) {
        if (std::find(touchIdsSeen.begin(), touchIdsSeen.end(), id) == touchIdsSeen.end()) stale.push_back(id);
    }
    for (int32_t id : stale) EndTouchById(id, true, notify);
    if (Gesture.HasHandlers()) gestureRecognizer->Update(touchContacts);
}

}  // namespace Veltrane::Input
