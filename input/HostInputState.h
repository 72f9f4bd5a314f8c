// A frame-based picture of the host's input kept beside the device layer, for the player's
// own shortcuts and overlays: keys by code name, three mouse buttons, touches that are
// down and one active gamepad.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Event.h"
#include "platform/Host.h"

namespace Veltrane::InputSystem {

struct HostKeyState {
    uint8_t down = 0;
    uint8_t pressed = 0;   // went down in the last update
    uint8_t released = 0;  // went up in the last update
};

class HostInputState {
public:
    struct Touch {
        int32_t id = 0;  // host pointer id + 1
        HostKeyState state;
        float x = 0.0f;
        float y = 0.0f;
    };

    // |platformKind| as the host reports it: 1 starts with touch, 0, 2, 3 and 4 with a mouse.
    explicit HostInputState(int32_t platformKind);

    void QueueEvent(const Platform::Event& event);
    // The state of a code name, or a shared all-zero state for a name never seen.
    const HostKeyState& GetKeyControl(std::string_view codeName) const;
    // The gamepads an update reads: the host's, or any other source.
    struct GamepadSource {
        std::function<int32_t()> count;
        std::function<bool(int32_t, Platform::GamepadState&)> state;
    };

    // |windowHeight| flips y so that it counts from the bottom.
    void Update(Platform::Host& host, int32_t windowHeight);
    void Update(const GamepadSource& gamepads, int32_t windowHeight);

    bool anyKeyPressed = false;
    bool mouseAvailable = false;
    bool touchAvailable = false;
    std::unordered_map<std::string, HostKeyState> keys;
    HostKeyState mouseButtons[3];
    float mouseX = 0.0f;
    float mouseY = 0.0f;
    std::vector<Touch> touches;
    int32_t activeGamepad = -1;
    Platform::GamepadState activeGamepadState;
    std::vector<Platform::Event> events;

private:
    void UpdateGamepad(const GamepadSource& gamepads);
};

}  // namespace Veltrane::InputSystem
