#include <algorithm>
#include <cstring>

#include "input/InputState.h"

namespace Veltrane::InputSystem {

namespace {

// Host button indexes, in the host record's order.
enum HostButton {
    kSouth = 0,
    kEast,
    kWest,
    kNorth,
    kLeftShoulder,
    kRightShoulder,
    kLeftTriggerButton,
    kRightTriggerButton,
    kBack,
    kStart,
    kLeftStickPress,
    kRightStickPress,
    kDpadUp,
    kDpadDown,
    kDpadLeft,
    kDpadRight,
    kGuide,
};

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

// NaN never equals, so a NaN reading always counts as a change.
bool StoreFloat(float& stored, float value) {
    if (stored == value) return false;
    stored = value;
    return true;
}

}  // namespace

Gamepad::Gamepad() { name = "Gamepad"; }

Gamepad* Gamepad::GetCurrent() { return InputState::Current().currentGamepad; }

const std::vector<Gamepad*>& Gamepad::GetAll() { return InputState::Current().connectedGamepads; }

ButtonControl* Gamepad::Button(int32_t i) {
    ButtonControl* buttons[] = {&buttonSouth,  &buttonEast,    &buttonWest,     &buttonNorth,
                                &leftShoulder, &rightShoulder, &leftTrigger,    &rightTrigger,
                                &select,       &start,         &leftStickPress, &rightStickPress,
                                &dpadUp,       &dpadDown,      &dpadLeft,       &dpadRight};
    return i >= 0 && i < 16 ? buttons[i] : nullptr;
}

bool Gamepad::ApplyState(Gamepad& gamepad, const Platform::GamepadState& state) {
    bool changed = false;
    changed |= StoreFloat(gamepad.leftStick.x, state.axes[0]);
    changed |= StoreFloat(gamepad.leftStick.y, -state.axes[1]);
    changed |= StoreFloat(gamepad.rightStick.x, state.axes[2]);
    changed |= StoreFloat(gamepad.rightStick.y, -state.axes[3]);
    const float values[16] = {state.buttons[kSouth],
                              state.buttons[kEast],
                              state.buttons[kWest],
                              state.buttons[kNorth],
                              state.buttons[kLeftShoulder],
                              state.buttons[kRightShoulder],
                              std::max(state.buttons[kLeftTriggerButton], state.triggers[0]),
                              std::max(state.buttons[kRightTriggerButton], state.triggers[1]),
                              state.buttons[kBack],
                              state.buttons[kStart],
                              state.buttons[kLeftStickPress],
                              state.buttons[kRightStickPress],
                              state.buttons[kDpadUp],
                              state.buttons[kDpadDown],
                              state.buttons[kDpadLeft],
                              state.buttons[kDpadRight]};
    const int32_t count = InputState::Current().updateCount;
    for (int32_t i = 0; i < 16; ++i) {
        ButtonControl* button = gamepad.Button(i);
        if (button->value == values[i]) continue;
        button->SetValue(values[i], count);
        changed = true;
    }
    return changed;
}

bool GamepadStatesEqual(const Platform::GamepadState& a, const Platform::GamepadState& b) {
    if (a.connected != b.connected || a.name != b.name || a.vendor != b.vendor || a.product != b.product) return false;
    for (int i = 0; i < 4; ++i)
        if (!SameBits(a.axes[i], b.axes[i])) return false;
    for (int i = 0; i < 2; ++i)
        if (!SameBits(a.triggers[i], b.triggers[i])) return false;
    for (int i = 0; i < 17; ++i)
        if (!SameBits(a.buttons[i], b.buttons[i])) return false;
    return true;
}

void InputState::Disconnect(Gamepad* gamepad) {
    auto it = std::find(connectedGamepads.begin(), connectedGamepads.end(), gamepad);
    if (it == connectedGamepads.end()) return;
    connectedGamepads.erase(it);
    if (currentGamepad == gamepad) currentGamepad = connectedGamepads.empty() ? nullptr : connectedGamepads.back();
}

void InputState::PollGamepads() {
    if (!gamepadCountProvider || !gamepadStateProvider) return;
    const int32_t n = gamepadCountProvider();
    if (recordingFrame) recordingFrame->gamepadCount = std::max(n, 0);
    // A replayed record may claim any count; indexes past the last one a record can carry are
    // never connected, so walking them would only spend time.
    const int32_t polled = std::min(n, kMaxGamepadIndex + 1);
    for (int32_t i = 0; i < polled; ++i) {
        Platform::GamepadState state;
        const bool connected = gamepadStateProvider(i, state) && state.connected;
        if (recordingFrame) {
            Platform::GamepadState candidate = connected ? state : Platform::GamepadState{};
            const auto index = static_cast<size_t>(i);
            if (lastRecordedGamepadStates.size() <= index) lastRecordedGamepadStates.resize(index + 1);
            if (!GamepadStatesEqual(candidate, lastRecordedGamepadStates[index])) {
                lastRecordedGamepadStates[index] = candidate;
                recordingFrame->gamepads.push_back(RecordedGamepadState{i, std::move(candidate)});
            }
        }
        const auto index = static_cast<size_t>(i);
        if (connected) {
            if (gamepadSlots.size() <= index) gamepadSlots.resize(index + 1);
            if (!gamepadSlots[index]) {
                gamepadSlots[index] = std::make_unique<Gamepad>();
                gamepadSlots[index]->deviceId = nextDeviceId++;
                gamepadSlots[index]->index = i;
            }
            Gamepad* gamepad = gamepadSlots[index].get();
            if (std::find(connectedGamepads.begin(), connectedGamepads.end(), gamepad) == connectedGamepads.end()) {
                connectedGamepads.push_back(gamepad);
                currentGamepad = gamepad;
            }
            gamepad->displayName = state.name.empty() ? "Gamepad" : state.name;
            if (Gamepad::ApplyState(*gamepad, state)) currentGamepad = gamepad;
        } else if (index < gamepadSlots.size() && gamepadSlots[index]) {
            Disconnect(gamepadSlots[index].get());
        }
    }
    for (size_t i = static_cast<size_t>(std::max(n, 0)); i < gamepadSlots.size(); ++i)
        if (gamepadSlots[i]) Disconnect(gamepadSlots[i].get());
}

void SetGamepadProviders(std::function<int32_t()> count, std::function<bool(int32_t, Platform::GamepadState&)> state) {
    InputState& live = InputState::GetLive();
    live.gamepadCountProvider = std::move(count);
    live.gamepadStateProvider = std::move(state);
}

}  // namespace Veltrane::InputSystem
