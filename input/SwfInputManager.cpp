#include "input/SwfInputManager.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "base/Exception.h"
#include "base/GcTracer.h"
#include "display/Stage.h"
#include "input/Cursor.h"
#include "input/InputState.h"
#include "input/SwfInputManagerRecordScope.h"
#include "platform/Log.h"

namespace Veltrane::Input {

namespace ManagerDetail {

std::atomic<bool> alwaysFocused{false};

}  // namespace ManagerDetail

SwfInputManager::SwfInputManager(Display::Stage* stageArgument) {
    settings = std::make_shared<SwfInputConfiguration>();
    cursorBackend = std::make_shared<UnityCursorBackend>();
    stage = stageArgument;
    if (stage == nullptr) throw ArgumentNullException("stage");
    windowFocused = true;
    gestureRecognizer = std::make_unique<SwfGestureRecognizer>(stage);
    gestureRecognizer->clock = [this] { return GetInputTime(); };
    gestureRecognizer->GestureRecognized.Add([this](const SwfGestureEventData& e) { Gesture.Invoke(e); });
    inputSystemSubscription =
        InputSystem::OnEvent().Add([this](const InputSystem::InputEventPtr& event, InputSystem::InputDevice* device) {
            RawEventHook(event, device);
        });
}

SwfInputManager::~SwfInputManager() {
    if (inputSystemSubscription != 0) InputSystem::OnEvent().Remove(inputSystemSubscription);
    inputSystemSubscription = 0;
    ClearKeyboardSubscription();
}

void SwfInputManager::Trace(GcTracer& tracer) {
    tracer.Mark(stage);
    for (GcObject* object : {static_cast<GcObject*>(pointerTarget), static_cast<GcObject*>(rollRelatedObject),
                             static_cast<GcObject*>(pressedTarget), static_cast<GcObject*>(menuTarget),
                             pointerTargetIdentity, pressedTargetIdentity, menuTargetIdentity,
                             static_cast<GcObject*>(hitObject), static_cast<GcObject*>(lastPressTarget),
                             static_cast<GcObject*>(lastReleaseTarget), static_cast<GcObject*>(removedObject)}) {
        tracer.Mark(object);
    }
    for (const TabCandidate& candidate : tabCandidates) tracer.Mark(candidate.object);
    for (const auto& [id, contact] : touchContacts) {
        if (contact) tracer.Mark(contact->startTarget);
    }
    for (const auto& [id, target] : touchTargets) tracer.Mark(target);
}

void SwfInputManager::SetAlwaysFocused(bool on) { ManagerDetail::alwaysFocused = on; }

bool SwfInputManager::ParseF12Reservation(const char* value) {
    if (value == nullptr) return false;
    const std::string_view text(value);
    if (text == "1") return true;
    if (text.size() != 4) return false;
    for (size_t i = 0; i < 4; ++i) {
        const char c = static_cast<char>(text[i] | 0x20);
        if (c != "true"[i]) return false;
    }
    return true;
}

bool SwfInputManager::IsF12Reserved() {
    static const bool reserved = ParseF12Reservation(std::getenv("VELTRANE_RESERVE_F12"));
    return reserved;
}

// --- Core ---

void SwfInputManager::Update() {
    if (disposed) return;
    // The update is one step of the session record of its own: the input calls it makes run
    // inside it, neither recorded nor skipped.
    struct UpdateScope {
        int32_t& depth;
        explicit UpdateScope(int32_t& d) : depth(d) { ++depth; }
        ~UpdateScope() { --depth; }
    } updateScope(recordDepth_);
    BeginInputBatch();
    try {
        ResetFrameState();
        bool hostFocused = hostWindowFocused ? hostWindowFocused() : true;
        if (recorder) hostFocused = recorder->FilterHostState(hostFocused ? 1 : 0) != 0;
        SetFocused(hostFocused);
        UpdateKeyboardSubscription();
        ApplyCursorState();
        if (windowFocused) {
            ProcessPendingVirtualReleases();
            const bool touchOwnsPointer = UpdateTouchPointer();
            UpdateMouse(!touchOwnsPointer);
            PollPhysicalKeyboard();
            UpdateVirtualKeyRepeat();
            UpdatePointerTarget();
            UpdateTouches();
            DispatchKeyEvents();
            FlushTypedCharacters();
            PollAuxiliaryInputs();
        }
    } catch (...) {
        EndFrameTouchClaims();
        EndInputBatch();
        throw;
    }
    EndFrameTouchClaims();
    EndInputBatch();
}

void SwfInputManager::PollAuxiliaryInputs() {
    if (disposed || !auxiliaryInputPoll) return;
    try {
        auxiliaryInputPoll();
    } catch (const std::exception&) {
        // A failing game-input or sensor poll does not stop the input update.
    }
}

void SwfInputManager::BeginInputBatch() {
    if (disposed) return;
    if (inputBatchDepth++ == 0) InputBatchBegan.Invoke();
}

void SwfInputManager::EndInputBatch() {
    if (inputBatchDepth <= 0) return;
    if (--inputBatchDepth == 0) InputBatchEnded.Invoke();
}

void SwfInputManager::ResetFrameState() {
    buttonsPressedThisFrame = 0;
    buttonsReleasedThisFrame = 0;
    pointerMovedThisFrame = false;
    wheelDelta = 0.0f;
    pointerStageDelta = {};
    pointerViewDelta = {};
    pendingKeyDowns.clear();
    pendingKeyUps.clear();
}

void SwfInputManager::RebuildKeyBindings(const std::vector<std::shared_ptr<SwfKeyBinding>>& bindings) {
    keyBindingsByKey.clear();
    for (const auto& binding : bindings) {
        if (binding && binding->key != 0) keyBindingsByKey[binding->key] = binding;
    }
}

void SwfInputManager::SetInputSettings(std::shared_ptr<SwfInputConfiguration> configuration) {
    RecordScope scope(*this, 2);
    if (scope.Skip()) return;
    if (PayloadWriter* w = scope.Writer())
        w->WriteBytes(configuration ? SerializeInputConfiguration(*configuration) : "");
    ResetFrameState();
    ReleaseHeldInput(true);
    settings = configuration ? std::move(configuration) : std::make_shared<SwfInputConfiguration>();
    RebuildKeyBindings(settings->keyBindings);
    ApplyCursorState();
}

void SwfInputManager::SetKeyBindings(const std::vector<std::shared_ptr<SwfKeyBinding>>& bindings) {
    RecordScope scope(*this, 3);
    if (scope.Skip()) return;
    if (PayloadWriter* w = scope.Writer()) WriteKeyBindings(*w, bindings);
    ReleaseAllPhysicalKeys(true);
    RebuildKeyBindings(bindings);
}

// --- Cursor ---

void SwfInputManager::SetMouseVisible(bool visible) {
    RecordScope scope(*this, 1);
    if (scope.Skip()) return;
    if (PayloadWriter* w = scope.Writer()) w->WriteBool(visible);
    mouseVisible = visible;
    mouseVisibilitySet = true;
    ApplyCursorState();
}

int32_t SwfInputManager::UnityCursorBackend::GetLockState() { return InputSystem::Cursor::GetLockState(); }

void SwfInputManager::UnityCursorBackend::SetLockState(int32_t state) { InputSystem::Cursor::SetLockState(state); }

bool SwfInputManager::UnityCursorBackend::IsVisible() { return InputSystem::Cursor::IsVisible(); }

void SwfInputManager::UnityCursorBackend::SetVisible(bool visible) {
    if (InputSystem::Cursor::IsVisible() != visible) InputSystem::Cursor::SetVisible(visible);
}

bool SwfInputManager::SetMouseLockRequested(bool requested) {
    const bool oldRequest = mouseLockRequested;
    const bool oldLocked = mouseLocked;
    mouseLockRequested = requested;
    ApplyCursorState();
    if (oldRequest != requested && oldLocked == mouseLocked) MouseLockChanged.Invoke(mouseLockRequested, mouseLocked);
    return mouseLocked;
}

void SwfInputManager::TakeCursorOwnership() {
    if (ownsCursorState) return;
    savedCursorLockState = cursorBackend->GetLockState();
    savedCursorVisible = cursorBackend->IsVisible();
    ownsCursorState = true;
}

void SwfInputManager::RestoreCursor() {
    cursorBackend->SetLockState(savedCursorLockState);
    cursorBackend->SetVisible(savedCursorVisible);
    ownsCursorState = false;
}

void SwfInputManager::EndMouseLock() {
    if (!mouseLocked) return;
    mouseLocked = false;
    MouseLockChanged.Invoke(mouseLockRequested, false);
}

void SwfInputManager::ApplyCursorState() {
    const bool lockWanted = mouseLockRequested && settings->mouseLockAllowed;
    if (!windowFocused) {
        if (ownsCursorState) RestoreCursor();
        EndMouseLock();
        return;
    }
    if (ApplyOverlayCursor()) return;
    if (!mouseVisibilitySet && !lockWanted) {
        if (ownsCursorState) RestoreCursor();
        EndMouseLock();
        return;
    }
    TakeCursorOwnership();
    cursorBackend->SetLockState(lockWanted ? 1 : savedCursorLockState);
    cursorBackend->SetVisible(!lockWanted && mouseVisible);
    if (!lockWanted) {
        EndMouseLock();
        return;
    }
    const bool locked = cursorBackend->GetLockState() == 1;
    if (locked == mouseLocked) return;
    mouseLocked = locked;
    if (locked) CenterPointer();
    MouseLockChanged.Invoke(mouseLockRequested, locked);
}

bool SwfInputManager::ApplyOverlayCursor() {
    if (overlayCursor) {
        TakeCursorOwnership();
        overlayCursorApplied = true;
        cursorBackend->SetLockState(0);
        cursorBackend->SetVisible(true);
        EndMouseLock();
        return true;
    }
    if (overlayCursorApplied) {
        overlayCursorApplied = false;
        if (ownsCursorState) {
            RestoreCursor();
            mouseLocked = false;
        }
    }
    return false;
}

void SwfInputManager::CenterPointer() {
    pointerViewPosition = StageCentre();
    hasPointerViewPosition = true;
    pointerStagePosition = ViewToStage(pointerViewPosition);
    lastReportedPointerPosition = pointerStagePosition;
}

void SwfInputManager::ReplaceCursorBackend(std::shared_ptr<ISwfCursorBackend> backend) {
    if (!backend) throw ArgumentNullException("value");
    if (ownsCursorState) {
        throw InvalidOperationException("Cannot replace the cursor backend while this player owns cursor state.");
    }
    cursorBackend = std::move(backend);
}

// --- Gates ---

void SwfInputManager::SetFocused(bool focused) {
    focused = focused || ManagerDetail::alwaysFocused;
    RecordScope scope(*this, 14);
    if (scope.Skip()) return;
    if (PayloadWriter* w = scope.Writer()) w->WriteBool(focused);
    if (focused == windowFocused) return;
    windowFocused = focused;
    WindowFocusChanged.Invoke(focused);
    if (focused) {
        RestartKeyRepeats();
        ApplyCursorState();
        return;
    }
    nextRepeatTimes.clear();
    ResetEventHookState();
    ClearTouchEvents();
    ApplyCursorState();
    pointerActive = false;
    ReleaseAllVirtualInput();
    InputReleased.Invoke();
    if (settings->releaseInputOnFocusLoss) {
        ResetFrameState();
        ReleaseHeldInput(true);
        suppressKeysUntilReleased = true;
    }
}

void SwfInputManager::ReleaseHeldInput(bool raiseEvents) {
    ReleaseAllPhysicalKeys(raiseEvents);
    if (pointerButtons != 0) {
        pointerActive = false;
        if (mouseButtons != 0) ApplyPointerButtons(0, 0, mouseButtons, 1, currentClickCount);
        if (touchButtons != 0) ApplyPointerButtons(0, 0, touchButtons, 2, currentClickCount);
        if (externalPointerButtons != 0) ApplyPointerButtons(0, 0, externalPointerButtons, 3, currentClickCount);
        if (raiseEvents) UpdatePointerTarget();
    }
    if (raiseEvents && pointerTarget != nullptr) RaiseClipEvent(pointerTarget, kClipRollOut);
    SetButtonVisualState(pointerTarget, 0, false);
    pointerTarget = nullptr;
    pointerTargetExplicit = false;
    pressedTarget = nullptr;
    menuTarget = nullptr;
    pointerTargetIdentity = pressedTargetIdentity = menuTargetIdentity = nullptr;
    primaryTouchId = -1;
    primaryTouchDown = false;
    suppressTouchPointer = false;
    pointerActive = false;
    pointerSource = 0;
    ClearTouchState();
    ResetEventHookState();
}

void SwfInputManager::Reset() {
    RecordScope scope(*this, 15);
    if (scope.Skip()) return;
    if (inputBatchDepth > 0) {
        inputBatchDepth = 0;
        InputBatchEnded.Invoke();
    }
    ClearKeyboardSubscription();
    ClearTypedText();
    keysDown.clear();
    toggledKeys.clear();
    keyHoldCounts.clear();
    physicalKeysDown.clear();
    physicalKeyCodes.clear();
    nextRepeatTimes.clear();
    injectedKeysDown.clear();
    suppressKeysUntilReleased = true;
    ResetVirtualInput();
    pendingKeyDowns.clear();
    pendingKeyUps.clear();
    tabCandidates.clear();
    pointerTarget = nullptr;
    pointerTargetExplicit = false;
    mouseButtons = touchButtons = externalPointerButtons = 0;
    pressedTarget = menuTarget = nullptr;
    pointerTargetIdentity = pressedTargetIdentity = menuTargetIdentity = nullptr;
    ResetEventHookState();
    pointerButtons = buttonsPressedThisFrame = buttonsReleasedThisFrame = 0;
    primaryTouchId = -1;
    primaryTouchDown = primaryTouchLongPress = false;
    suppressTouchPointer = false;
    pendingTouchButtons = 0;
    hasPointerViewPosition = false;
    ClearTouchState();
    gestureRecognizer->Cancel();
    pinchActive = false;
    clickCount = 0;
    pointerActive = false;
    pointerSource = 0;
    currentClickCount = 0;
    lastKeyCode = lastCharCode = 0;
    lastClickTime = -std::numeric_limits<double>::infinity();
    lastClickPosition = {};
    pointerMovedThisFrame = false;
    wheelDelta = 0.0f;
    mouseVisibilitySet = mouseLockRequested = false;
    overlayCursor = inputBlocked = false;
    overlayCursorApplied = false;
    pointerStageDelta = pointerViewDelta = {};
    hitObject = lastPressTarget = lastReleaseTarget = nullptr;
    pressCount = releaseCount = 0;
    releasedInside = false;
    if (ownsCursorState) {
        if (settings->restoreCursorOnReset) {
            cursorBackend->SetLockState(savedCursorLockState);
            cursorBackend->SetVisible(savedCursorVisible);
        }
        mouseLocked = false;
        ownsCursorState = false;
    }
}

void SwfInputManager::SetOverlayCursor(bool on) {
    RecordScope scope(*this, 16);
    if (scope.Skip()) return;
    if (PayloadWriter* w = scope.Writer()) w->WriteBool(on);
    if (disposed || on == overlayCursor) return;
    overlayCursor = on;
    ApplyCursorState();
}

void SwfInputManager::SetBlocked(bool blocked) {
    RecordScope scope(*this, 17);
    if (scope.Skip()) return;
    if (PayloadWriter* w = scope.Writer()) w->WriteBool(blocked);
    if (disposed || blocked == inputBlocked) return;
    inputBlocked = blocked;
    ignoreMouseUntilReleased = true;
    suppressTouchPointer = true;
    suppressKeysUntilReleased = true;
    pendingTouchButtons = 0;
    if (blocked) ClearTypedText();
}

void SwfInputManager::SetMouseSuspended(bool suspended) {
    RecordScope scope(*this, 26);
    if (scope.Skip()) return;
    if (PayloadWriter* w = scope.Writer()) w->WriteBool(suspended);
    const bool old = mouseSuspended;
    mouseSuspended = suspended;
    if (suspended || old) {
        ignoreMouseUntilReleased = true;
        suppressTouchPointer = true;
        pendingTouchButtons = 0;
        ResetEventHookState();
    }
}

void SwfInputManager::SetKeyboardSuspended(bool suspended) {
    RecordScope scope(*this, 27);
    if (scope.Skip()) return;
    if (PayloadWriter* w = scope.Writer()) w->WriteBool(suspended);
    if (suspended == keyboardSuspended) return;
    keyboardSuspended = suspended;
    if (suspended) {
        suppressKeysUntilReleased = true;
        ClearTypedText();
    }
}

void SwfInputManager::SetReservedKey(int32_t keyCode, bool reserved) {
    RecordScope scope(*this, 28);
    if (scope.Skip()) return;
    if (PayloadWriter* w = scope.Writer()) {
        w->WriteZigZag(keyCode);
        w->WriteBool(reserved);
    }
    if (keyCode < 1 || keyCode > 255) return;
    auto it = std::find(reservedKeys.begin(), reservedKeys.end(), keyCode);
    if (reserved) {
        if (it == reservedKeys.end()) reservedKeys.push_back(keyCode);
        return;
    }
    if (it == reservedKeys.end()) return;
    reservedKeys.erase(it);
    // Keys held under the reservation stay withheld until released: the movie never sees a
    // key-up without its key-down.
    InputSystem::Keyboard* keyboard = InputSystem::Keyboard::GetCurrent();
    if (keyboard == nullptr) return;
    for (InputSystem::KeyControl* control : keyboard->allKeys) {
        if (!(control->IsPressed() || control->WasPressedThisFrame())) continue;
        int32_t code = 0;
        std::shared_ptr<SwfKeyBinding> binding;
        if (!ResolveKeyCode(control, code, binding) || code != keyCode) continue;
        if (std::find(reservedKeysHeld.begin(), reservedKeysHeld.end(), control->keyCode) == reservedKeysHeld.end()) {
            reservedKeysHeld.push_back(control->keyCode);
        }
    }
}

void SwfInputManager::Shutdown() {
    if (disposed) return;
    Reset();
    ClearKeyboardSubscription();
    if (inputSystemSubscription != 0) InputSystem::OnEvent().Remove(inputSystemSubscription);
    inputSystemSubscription = 0;
    disposed = true;
}

bool SwfInputManager::IsMouseIgnored() {
    if (!ignoreMouseUntilReleased) return false;
    InputSystem::Mouse* mouse = InputSystem::Mouse::GetCurrent();
    const auto busy = [](const InputSystem::ButtonControl& b) { return b.IsPressed() || b.WasReleasedThisFrame(); };
    if (mouse == nullptr || !(busy(mouse->leftButton) || busy(mouse->rightButton) || busy(mouse->middleButton))) {
        ignoreMouseUntilReleased = false;
    }
    return ignoreMouseUntilReleased;
}

bool SwfInputManager::IsKeyWithheld(const InputSystem::KeyControl& control) {
    if (reservedKeys.empty() && reservedKeysHeld.empty()) return false;
    int32_t keyCode = 0;
    std::shared_ptr<SwfKeyBinding> binding;
    const bool reservedNow = ResolveKeyCode(&control, keyCode, binding) &&
                             std::find(reservedKeys.begin(), reservedKeys.end(), keyCode) != reservedKeys.end();
    auto held = std::find(reservedKeysHeld.begin(), reservedKeysHeld.end(), control.keyCode);
    const bool heldBefore = held != reservedKeysHeld.end();
    const bool down = control.value >= 0.5f;
    if (reservedNow && down) {
        if (!heldBefore) reservedKeysHeld.push_back(control.keyCode);
    } else if (heldBefore && !down) {
        reservedKeysHeld.erase(held);
    }
    return reservedNow || heldBefore;
}

void SwfInputManager::ClearTypedText() {
    typedCharacters.clear();
    typedCharacterCursor = 0;
    pendingHighSurrogate = 0;
}

}  // namespace Veltrane::Input
