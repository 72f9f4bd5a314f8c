#include <algorithm>
#include <cmath>

#include "base/Exception.h"
#include "display/Stage.h"
#include "input/InputState.h"
#include "input/SwfInputManager.h"
#include "input/SwfInputManagerRecordScope.h"

namespace Veltrane::Input {

namespace VirtualDetail {

constexpr float kTinySquared = 9.9999994e-11f;
constexpr size_t kTouchEventQueueLimit = 256;

bool Holds(const std::vector<int32_t>& set, int32_t value) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

// Resets a flag to its old value on the way out, also when a handler throws.
struct FlagScope {
    bool& flag;
    bool saved;
    FlagScope(bool& f, bool value) : flag(f), saved(f) { flag = value; }
    ~FlagScope() { flag = saved; }
};

}  // namespace VirtualDetail

Vector2 SwfInputManager::StageToView(Vector2 twips) { return stage->TwipsToScreen(twips); }

Vector2 SwfInputManager::StageCentre() const {
    const Vector2 size = stage->GetStageSize();
    return Vector2{size.x / 2.0f, size.y / 2.0f};
}

bool SwfInputManager::OwnerHoldsKey(int32_t keyCode) const {
    for (const auto& [owner, keys] : virtualKeysByOwner) {
        if (VirtualDetail::Holds(keys, keyCode)) return true;
    }
    return false;
}

void SwfInputManager::AnnounceVirtualKey(int32_t keyCode, int32_t charCode, bool down) {
    lastKeyCode = keyCode;
    lastCharCode = charCode;
    lastKeyFromKeyboard = lastKeyRepeat = lastKeyFromDevice = false;
    KeyEventRaised.Invoke(SwfKeyEventData{keyCode, charCode, down, false, 0, false});
    BroadcastClipEvent.Invoke(down ? kClipKeyDown : kClipKeyUp);
}

void SwfInputManager::SetOwnerKeyState(const void* owner, int32_t keyCode, bool down, int32_t charCode) {
    RecordScope scope(*this, 18);
    if (scope.Skip()) return;
    if (PayloadWriter* w = scope.Writer()) {
        w->WriteVarUInt(OwnerRecordId(owner));
        w->WriteZigZag(keyCode);
        w->WriteBool(down);
        w->WriteZigZag(charCode);
    }
    if (owner == nullptr) throw ArgumentNullException("owner");
    if (disposed || keyCode == 123 || keyCode < 1 || keyCode > 255 || (down && !windowFocused)) return;
    if (down) {
        std::vector<int32_t>& keys = virtualKeysByOwner[owner];
        if (VirtualDetail::Holds(keys, keyCode)) {
            std::erase_if(pendingVirtualReleases,
                          [&](const PendingVirtualRelease& r) { return r.owner == owner && r.keyCode == keyCode; });
            return;
        }
        keys.push_back(keyCode);
        virtualKeyGenerations[keyCode] = virtualInputGeneration;
        const bool wasDown = IsKeyDown(keyCode);
        AddKeyHold(keyCode);
        if (wasDown) return;
        ToggleKeyState(keyCode);
        if (IsRepeatableKeyCode(keyCode) && settings->keyRepeatEnabled) {
            auto state = std::make_shared<VirtualKeyRepeatState>();
            state->nextRepeatTime = GetInputTime() + GetKeyRepeatDelay();
            state->charCode = charCode;
            virtualKeyRepeats[keyCode] = state;
        }
        AnnounceVirtualKey(keyCode, charCode, true);
        return;
    }
    auto owned = virtualKeysByOwner.find(owner);
    if (owned == virtualKeysByOwner.end() || !VirtualDetail::Holds(owned->second, keyCode)) return;
    if (!releasingVirtualInput) {
        auto generation = virtualKeyGenerations.find(keyCode);
        if (generation != virtualKeyGenerations.end() && generation->second == virtualInputGeneration) {
            // The movie has not run a frame since the press: it gets one with the key down.
            const bool queued =
                std::any_of(pendingVirtualReleases.begin(), pendingVirtualReleases.end(),
                            [&](const PendingVirtualRelease& r) { return r.owner == owner && r.keyCode == keyCode; });
            if (!queued) pendingVirtualReleases.push_back(PendingVirtualRelease{owner, keyCode});
            return;
        }
    }
    std::erase_if(pendingVirtualReleases,
                  [&](const PendingVirtualRelease& r) { return r.owner == owner && r.keyCode == keyCode; });
    std::erase(owned->second, keyCode);
    if (owned->second.empty()) virtualKeysByOwner.erase(owned);
    RemoveKeyHold(keyCode);
    if (!OwnerHoldsKey(keyCode)) virtualKeyRepeats.erase(keyCode);
    if (IsKeyDown(keyCode)) return;
    AnnounceVirtualKey(keyCode, charCode, false);
}

void SwfInputManager::ProcessPendingVirtualReleases() {
    // A copy: releases change the list while it is walked.
    const std::vector<PendingVirtualRelease> pending = pendingVirtualReleases;
    for (const PendingVirtualRelease& entry : pending) {
        auto generation = virtualKeyGenerations.find(entry.keyCode);
        if (generation != virtualKeyGenerations.end() && generation->second == virtualInputGeneration) continue;
        std::erase_if(pendingVirtualReleases, [&](const PendingVirtualRelease& r) {
            return r.owner == entry.owner && r.keyCode == entry.keyCode;
        });
        VirtualDetail::FlagScope releasing(releasingVirtualInput, true);
        SetOwnerKeyState(entry.owner, entry.keyCode, false, 0);
    }
}

void SwfInputManager::UpdateVirtualKeyRepeat() {
    if (disposed || virtualKeyRepeats.empty()) return;
    if (!settings->keyRepeatEnabled) {
        virtualKeyRepeats.clear();
        return;
    }
    const double now = GetInputTime();
    const double interval = GetKeyRepeatInterval();
    const int32_t limit = settings->maxRepeatsPerUpdate;
    virtualKeyScratch.clear();
    for (const auto& [code, state] : virtualKeyRepeats) {
        if (!OwnerHoldsKey(code)) {
            virtualKeyScratch.push_back(code);
        } else if (state->nextRepeatTime <= now && IsRepeatableKeyCode(code) && IsKeyDown(code)) {
            virtualKeyScratch.push_back(code);
        }
    }
    for (int32_t code : virtualKeyScratch) {
        if (!OwnerHoldsKey(code)) {
            virtualKeyRepeats.erase(code);
            continue;
        }
        auto it = virtualKeyRepeats.find(code);
        if (it == virtualKeyRepeats.end()) continue;
        VirtualKeyRepeatState& state = *it->second;
        if (state.nextRepeatTime > now) continue;
        double t = state.nextRepeatTime;
        for (int32_t n = 1;; ++n) {
            pendingKeyDowns.push_back(SwfKeyEventData{code, state.charCode, true, true, 0, false});
            t += interval;
            if (!(t <= now && n < limit)) break;
        }
        if (t <= now) {
            t += (std::floor((now - t) / interval) + 1.0) * interval;
            if (!std::isfinite(t)) t = now + interval;
        }
        state.nextRepeatTime = t;
    }
}

void SwfInputManager::SetOwnerPointerButtons(const void* owner, int32_t buttons) {
    RecordScope scope(*this, 19);
    if (scope.Skip()) return;
    if (PayloadWriter* w = scope.Writer()) {
        w->WriteVarUInt(OwnerRecordId(owner));
        w->WriteVarUInt(static_cast<uint32_t>(buttons));
    }
    if (owner == nullptr) throw ArgumentNullException("owner");
    if (disposed) return;
    if ((buttons & 7) != 0 && windowFocused) {
        virtualButtonsByOwner[owner] = buttons & 7;
    } else {
        virtualButtonsByOwner.erase(owner);
    }
    uint32_t all = 0;
    for (const auto& [holder, mask] : virtualButtonsByOwner) all |= static_cast<uint32_t>(mask);
    if (all == virtualButtons) return;
    ResetPointerMotion();
    if (all != 0 && windowFocused && !releasingOwner) {
        if (!hasPointerViewPosition) MovePointer(false, StageCentre(), Vector2{});
        pointerActive = true;
        pointerSource = 4;
    }
    ApplyPointerButtons(all, 0, 0, 4, 1);
    UpdatePointerTarget();
}

void SwfInputManager::PlaceVirtualPointer(Vector2 view) {
    const TwipsRect frame = stage->frameRect;
    const Vector2 a = StageToView(Vector2{static_cast<float>(frame.xMin), static_cast<float>(frame.yMin)});
    const Vector2 b = StageToView(Vector2{static_cast<float>(frame.xMax), static_cast<float>(frame.yMax)});
    const auto clamp = [](float v, float p, float q) {
        if (!std::isfinite(v)) v = p;
        return std::clamp(v, std::min(p, q), std::max(p, q));
    };
    view = Vector2{clamp(view.x, a.x, b.x), clamp(view.y, a.y, b.y)};
    ResetPointerMotion();
    pointerActive = true;
    pointerSource = 4;
    touchDrivesPointer = true;
    MovePointer(false, view, Vector2{});
    UpdatePointerTarget();
}

void SwfInputManager::SetVirtualPointerPosition(Vector2 fraction) {
    RecordScope scope(*this, 20);
    if (scope.Skip()) return;
    if (PayloadWriter* w = scope.Writer()) {
        w->WriteFloat(fraction.x);
        w->WriteFloat(fraction.y);
    }
    if (disposed || !windowFocused) return;
    const auto unit = [](float f) { return std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f; };
    const TwipsRect frame = stage->frameRect;
    const Vector2 twips{
        static_cast<float>(frame.xMin) + unit(fraction.x) * static_cast<float>(frame.xMax - frame.xMin),
        static_cast<float>(frame.yMin) + unit(fraction.y) * static_cast<float>(frame.yMax - frame.yMin)};
    PlaceVirtualPointer(StageToView(twips));
}

void SwfInputManager::MoveVirtualPointer(Vector2 delta) {
    RecordScope scope(*this, 21);
    if (scope.Skip()) return;
    if (PayloadWriter* w = scope.Writer()) {
        w->WriteFloat(delta.x);
        w->WriteFloat(delta.y);
    }
    if (disposed || !windowFocused) return;
    const Vector2 start = hasPointerViewPosition ? pointerViewPosition : StageCentre();
    const Vector2 d = MapDeltaToView(pointerRawPosition, Vector2{delta.x, -delta.y});
    PlaceVirtualPointer(Vector2{start.x + d.x, start.y + d.y});
}

void SwfInputManager::NudgeVirtualPointer(Vector2 offset, float reach) {
    RecordScope scope(*this, 22);
    if (scope.Skip()) return;
    if (PayloadWriter* w = scope.Writer()) {
        w->WriteFloat(offset.x);
        w->WriteFloat(offset.y);
        w->WriteFloat(reach);
    }
    if (disposed || !windowFocused) return;
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y)) return;
    if (offset.x * offset.x + offset.y * offset.y < VirtualDetail::kTinySquared) return;
    const TwipsRect frame = stage->frameRect;
    const float width = static_cast<float>(frame.xMax - frame.xMin);
    const float height = static_cast<float>(frame.yMax - frame.yMin);
    const Vector2 centre{static_cast<float>(frame.xMin) + width / 2.0f, static_cast<float>(frame.yMin) + height / 2.0f};
    const Vector2 start = hasPointerViewPosition ? pointerStagePosition : centre;
    Vector2 p{start.x + offset.x * width, start.y + offset.y * width};
    if (reach < 1.0f) {
        const float rx = reach * width / 2.0f, ry = reach * height / 2.0f;
        if (rx > 0.0f && ry > 0.0f) {
            const float ex = (p.x - centre.x) / rx, ey = (p.y - centre.y) / ry;
            const float sum = ex * ex + ey * ey;
            if (sum > 1.0f) {
                const float scale = std::sqrt(sum);
                p = Vector2{centre.x + (p.x - centre.x) / scale, centre.y + (p.y - centre.y) / scale};
            }
        }
    }
    PlaceVirtualPointer(StageToView(p));
}

void SwfInputManager::SetOwnerStick(const void* owner, int32_t stick, Vector2 value) {
    RecordScope scope(*this, 23);
    if (scope.Skip()) return;
    if (PayloadWriter* w = scope.Writer()) {
        w->WriteVarUInt(OwnerRecordId(owner));
        w->WriteZigZag(stick);
        w->WriteFloat(value.x);
        w->WriteFloat(value.y);
    }
    if (owner == nullptr) return;
    bool keep = stick > 0 && !disposed && std::isfinite(value.x) && std::isfinite(value.y);
    if (keep) {
        const double lengthSquared = static_cast<double>(value.x) * value.x + static_cast<double>(value.y) * value.y;
        if (lengthSquared < VirtualDetail::kTinySquared) {
            keep = false;
        } else if (lengthSquared > 1.0) {
            const double length = std::sqrt(lengthSquared);
            value = Vector2{static_cast<float>(value.x / length), static_cast<float>(value.y / length)};
        }
    }
    auto it = std::find_if(virtualSticks.begin(), virtualSticks.end(),
                           [&](const VirtualStick& s) { return s.owner == owner; });
    if (it != virtualSticks.end()) {
        if (keep) {
            it->stick = stick;
            it->value = value;
        } else {
            virtualSticks.erase(it);
        }
    } else if (keep) {
        virtualSticks.push_back(VirtualStick{owner, stick, value});
    }
}

bool SwfInputManager::GetStrongestStick(int32_t stick, Vector2& out) const {
    bool found = false;
    float best = -1.0f;
    for (const VirtualStick& entry : virtualSticks) {
        if (entry.stick != stick) continue;
        const float length = entry.value.x * entry.value.x + entry.value.y * entry.value.y;
        if (length > best) {
            best = length;
            out = entry.value;
            found = true;
        }
    }
    return found;
}

void SwfInputManager::ReleaseOwner(const void* owner, bool immediate) {
    RecordScope scope(*this, 24);
    if (scope.Skip()) return;
    if (PayloadWriter* w = scope.Writer()) {
        w->WriteVarUInt(OwnerRecordId(owner));
        w->WriteBool(immediate);
    }
    if (owner == nullptr) return;
    SetOwnerStick(owner, 0, Vector2{});
    auto owned = virtualKeysByOwner.find(owner);
    if (owned != virtualKeysByOwner.end()) {
        const std::vector<int32_t> codes = owned->second;
        VirtualDetail::FlagScope releasing(releasingVirtualInput, releasingVirtualInput || immediate);
        for (int32_t code : codes) SetOwnerKeyState(owner, code, false, 0);
    }
    VirtualDetail::FlagScope releasing(releasingOwner, releasingOwner || immediate);
    VirtualDetail::FlagScope active(pointerActive, immediate ? false : pointerActive);
    SetOwnerPointerButtons(owner, 0);
    if (!immediate) active.saved = pointerActive;
}

void SwfInputManager::ReleaseAllVirtualInput() {
    std::vector<const void*> owners;
    for (const auto& [owner, keys] : virtualKeysByOwner) owners.push_back(owner);
    for (const auto& [owner, mask] : virtualButtonsByOwner) {
        if (std::find(owners.begin(), owners.end(), owner) == owners.end()) owners.push_back(owner);
    }
    {
        VirtualDetail::FlagScope releasing(releasingVirtualInput, true);
        for (const void* owner : owners) ReleaseOwner(owner, false);
    }
    pendingVirtualReleases.clear();
    virtualSticks.clear();
}

void SwfInputManager::ResetVirtualInput() {
    virtualKeysByOwner.clear();
    virtualButtonsByOwner.clear();
    virtualSticks.clear();
    virtualKeyRepeats.clear();
    virtualKeyScratch.clear();
    pendingVirtualReleases.clear();
    virtualKeyGenerations.clear();
    claimedTouchIds.clear();
    touchIdsToUnclaim.clear();
    reservedKeys.clear();
    reservedKeysHeld.clear();
    touchEventQueue.clear();
    virtualButtons = 0;
    touchEventQueueOverflowed = false;
    touchHeldOff = false;
    mouseSuspended = false;
    keyboardSuspended = false;
    ignoreMouseUntilReleased = false;
    InputReleased.Invoke();
}

void SwfInputManager::SetTouchClaimed(int32_t touchId, bool claimed) {
    RecordScope scope(*this, 25);
    if (scope.Skip()) return;
    if (PayloadWriter* w = scope.Writer()) {
        w->WriteZigZag(touchId);
        w->WriteBool(claimed);
    }
    if (touchId < 0 || disposed) return;
    if (claimed) {
        // Claims end with their touch at the latest (EndFrameTouchClaims), so the set stays small
        // unless a caller claims ids that never touch; those go oldest first.
        if (!IsTouchClaimed(touchId)) {
            if (claimedTouchIds.size() >= 256) claimedTouchIds.erase(claimedTouchIds.begin());
            claimedTouchIds.push_back(touchId);
        }
        std::erase(touchIdsToUnclaim, touchId);
    } else if (IsTouchClaimed(touchId) && !VirtualDetail::Holds(touchIdsToUnclaim, touchId)) {
        touchIdsToUnclaim.push_back(touchId);
    }
}

void SwfInputManager::EndFrameTouchClaims() {
    touchEventQueue.clear();
    touchEventQueueOverflowed = false;
    touchHeldOff = false;
    for (int32_t id : touchIdsToUnclaim) std::erase(claimedTouchIds, id);
    touchIdsToUnclaim.clear();
    InputSystem::Touchscreen* touchscreen = InputSystem::Touchscreen::GetCurrent();
    if (touchscreen == nullptr) {
        claimedTouchIds.clear();
        return;
    }
    std::erase_if(claimedTouchIds, [&](int32_t id) {
        for (const InputSystem::TouchControl& slot : touchscreen->touches) {
            if (slot.touchId == id && (slot.press.IsPressed() || slot.press.WasReleasedThisFrame())) return false;
        }
        return true;
    });
}

void SwfInputManager::NoteMovieFramesRun(int32_t framesRun) {
    if (framesRun > 0) ++virtualInputGeneration;
}

void SwfInputManager::RecordTouchEvent(const InputSystem::InputEventPtr& event, InputSystem::Touchscreen* touchscreen) {
    if (touchEventQueueOverflowed || !event.touchState) return;
    const InputSystem::TouchState& state = *event.touchState;
    if (state.touchId <= 0) return;
    if (state.phase != InputSystem::TouchPhase::Began && state.phase != InputSystem::TouchPhase::Ended &&
        state.phase != InputSystem::TouchPhase::Canceled) {
        return;
    }
    if (touchEventQueue.size() >= VirtualDetail::kTouchEventQueueLimit) {
        touchEventQueue.clear();
        touchEventQueueOverflowed = true;
        return;
    }
    touchEventQueue.push_back(
        TouchEventRecord{state.touchId, touchscreen->deviceId, state.position, static_cast<uint8_t>(state.phase)});
}

bool SwfInputManager::DrainTouchEvents(std::vector<TouchEventRecord>& out) {
    out = std::move(touchEventQueue);
    touchEventQueue.clear();
    const bool complete = !touchEventQueueOverflowed;
    touchEventQueueOverflowed = false;
    return complete;
}

void SwfInputManager::ClearTouchEvents() {
    touchEventQueue.clear();
    touchEventQueueOverflowed = false;
}

void SwfInputManager::GetMouseButtonsBetweenFrames(uint32_t& pressed, uint32_t& released) const {
    if (lastMouseDevice != nullptr && lastMouseDevice == InputSystem::Mouse::GetCurrent()) {
        pressed = mousePressedBetweenFrames;
        released = mouseReleasedBetweenFrames;
        return;
    }
    pressed = released = 0;
}

}  // namespace Veltrane::Input
