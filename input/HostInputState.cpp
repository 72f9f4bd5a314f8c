#include "input/HostInputState.h"

#include <cmath>

namespace Veltrane::InputSystem {

namespace {

void GoDown(HostKeyState& state) {
    if (state.down) return;
    state.down = 1;
    state.pressed = 1;
}

void GoUp(HostKeyState& state) {
    if (!state.down) return;
    state.down = 0;
    state.released = 1;
}

bool InUse(const Platform::GamepadState& state) {
    for (float button : state.buttons)
        if (button > 0.5f) return true;
    for (float axis : state.axes)
        if (std::fabs(axis) > 0.5f) return true;
    for (float trigger : state.triggers)
        if (std::fabs(trigger) > 0.5f) return true;
    return false;
}

}  // namespace

HostInputState::HostInputState(int32_t platformKind) {
    mouseAvailable = platformKind == 0 || platformKind == 2 || platformKind == 3 || platformKind == 4;
    touchAvailable = platformKind == 1;
}

void HostInputState::QueueEvent(const Platform::Event& event) { events.push_back(event); }

const HostKeyState& HostInputState::GetKeyControl(std::string_view codeName) const {
    static const HostKeyState kNone;
    auto it = keys.find(std::string(codeName));
    return it == keys.end() ? kNone : it->second;
}

void HostInputState::Update(Platform::Host& host, int32_t windowHeight) {
    Update(GamepadSource{[&host] { return host.GetGamepadCount(); },
                         [&host](int32_t i, Platform::GamepadState& s) { return host.GetGamepadState(i, s); }},
           windowHeight);
}

void HostInputState::Update(const GamepadSource& gamepads, int32_t windowHeight) {
    for (auto& [name, state] : keys) state.pressed = state.released = 0;
    for (auto& button : mouseButtons) button.pressed = button.released = 0;
    for (size_t i = touches.size(); i-- > 0;) {
        if (!touches[i].state.down) {
            touches.erase(touches.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            touches[i].state.pressed = touches[i].state.released = 0;
        }
    }
    anyKeyPressed = false;
    for (const Platform::Event& event : events) {
        using Platform::EventKind;
        switch (event.type) {
        case EventKind::FocusLost:
            for (auto& [name, state] : keys) GoUp(state);
            for (auto& button : mouseButtons) GoUp(button);
            break;
        case EventKind::KeyDown:
            if (event.code.empty()) break;
            GoDown(keys[event.code]);
            if (!event.repeat && event.code != "Escape") anyKeyPressed = true;
            break;
        case EventKind::KeyUp:
            if (event.code.empty()) break;
            GoUp(keys[event.code]);
            break;
        case EventKind::PointerMoved:
        case EventKind::PointerDown:
        case EventKind::PointerUp:
        case EventKind::PointerCancel: {
            const float y = static_cast<float>(windowHeight) - event.y;
            if (event.pointerKind == 1) {
                touchAvailable = true;
                const int32_t id = static_cast<int32_t>(static_cast<uint32_t>(event.pointerId) + 1u);
                Touch* match = nullptr;
                for (auto& touch : touches)
                    if (touch.id == id && touch.state.down) match = &touch;
                if (event.type == EventKind::PointerDown) {
                    if (match) {
                        match->x = event.x;
                        match->y = y;
                    } else {
                        Touch touch;
                        touch.id = id;
                        touch.state.down = 1;
                        touch.state.pressed = 1;
                        touch.x = event.x;
                        touch.y = y;
                        touches.push_back(touch);
                    }
                } else if (match) {
                    match->x = event.x;
                    match->y = y;
                    if (event.type == EventKind::PointerUp || event.type == EventKind::PointerCancel)
                        GoUp(match->state);
                }
            } else {
                mouseAvailable = true;
                mouseX = event.x;
                mouseY = y;
                if (event.button >= 0 && event.button <= 2) {
                    if (event.type == EventKind::PointerDown) GoDown(mouseButtons[event.button]);
                    if (event.type == EventKind::PointerUp || event.type == EventKind::PointerCancel)
                        GoUp(mouseButtons[event.button]);
                }
            }
            break;
        }
        default: break;
        }
    }
    events.clear();
    UpdateGamepad(gamepads);
}

void HostInputState::UpdateGamepad(const GamepadSource& gamepads) {
    if (!gamepads.count || !gamepads.state) return;
    const int32_t n = gamepads.count();
    auto connectedAt = [&gamepads](int32_t index, Platform::GamepadState& state) {
        state = Platform::GamepadState{};
        return gamepads.state(index, state) && state.connected;
    };
    Platform::GamepadState state;
    int32_t candidate =
        activeGamepad >= 0 && activeGamepad < n && connectedAt(activeGamepad, state) ? activeGamepad : -1;
    for (int32_t i = 0; i < n; ++i) {
        if (!connectedAt(i, state)) continue;
        if (candidate < 0 || i == candidate) {
            candidate = i;
        } else if (InUse(state)) {
            candidate = i;
        }
    }
    activeGamepad = candidate;
    activeGamepadState = Platform::GamepadState{};
    if (candidate >= 0) gamepads.state(candidate, activeGamepadState);
}

}  // namespace Veltrane::InputSystem
