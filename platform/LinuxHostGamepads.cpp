// Gamepads and rumble.
#include <SDL3/SDL.h>
#include <algorithm>
#include <cmath>

#include "platform/LinuxHost.h"

namespace Veltrane::Platform {

namespace LinuxHostGamepadsDetail {

float StickValue(int16_t raw) { return std::max(static_cast<float>(raw) / 32767.0f, -1.0f); }

float TriggerValue(int16_t raw) { return std::clamp(static_cast<float>(raw) / 32767.0f, 0.0f, 1.0f); }

void ClearState(GamepadState& state) { state = GamepadState(); }

}  // namespace LinuxHostGamepadsDetail

uint16_t RumbleStrength(float strength) {
    if (!(strength >= 0.0f)) return 0;
    return static_cast<uint16_t>(std::min(strength, 1.0f) * 65535.0f);
}

uint32_t RumbleMilliseconds(float seconds) {
    // A duration of 0 or less stops the rumble instead of running it for a
    // minute: SDL stops a pad that is asked for strengths 0, and a zero length
    // is what a caller passes to end its effect.
    if (!(seconds > 0.0f)) return 0;
    return static_cast<uint32_t>(std::min(static_cast<double>(seconds) * 1000.0, 60000.0));
}

void LinuxHost::PollGamepads() {
    static const SDL_GamepadButton kButtons[15] = {
        SDL_GAMEPAD_BUTTON_SOUTH,       SDL_GAMEPAD_BUTTON_EAST,          SDL_GAMEPAD_BUTTON_WEST,
        SDL_GAMEPAD_BUTTON_NORTH,       SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER,
        SDL_GAMEPAD_BUTTON_BACK,        SDL_GAMEPAD_BUTTON_START,         SDL_GAMEPAD_BUTTON_LEFT_STICK,
        SDL_GAMEPAD_BUTTON_RIGHT_STICK, SDL_GAMEPAD_BUTTON_DPAD_UP,       SDL_GAMEPAD_BUTTON_DPAD_DOWN,
        SDL_GAMEPAD_BUTTON_DPAD_LEFT,   SDL_GAMEPAD_BUTTON_DPAD_RIGHT,    SDL_GAMEPAD_BUTTON_GUIDE};
    static const int kPositions[15] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (int slot = 0; slot < 4; ++slot) {
        GamepadState& state = gamepadStates[slot];
        SDL_Gamepad* pad = gamepads[slot];
        if (!pad) {
            LinuxHostGamepadsDetail::ClearState(state);
            continue;
        }
        state.connected = 1;
        const char* name = SDL_GetGamepadName(pad);
        state.name = name ? name : "Gamepad";
        state.vendor = SDL_GetGamepadVendor(pad);
        state.product = SDL_GetGamepadProduct(pad);
        state.axes[0] = LinuxHostGamepadsDetail::StickValue(SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFTX));
        state.axes[1] = LinuxHostGamepadsDetail::StickValue(SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFTY));
        state.axes[2] = LinuxHostGamepadsDetail::StickValue(SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_RIGHTX));
        state.axes[3] = LinuxHostGamepadsDetail::StickValue(SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_RIGHTY));
        state.triggers[0] =
            LinuxHostGamepadsDetail::TriggerValue(SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFT_TRIGGER));
        state.triggers[1] =
            LinuxHostGamepadsDetail::TriggerValue(SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER));
        for (int i = 0; i < 15; ++i)
            state.buttons[kPositions[i]] = SDL_GetGamepadButton(pad, kButtons[i]) ? 1.0f : 0.0f;
        state.buttons[6] = state.triggers[0];
        state.buttons[7] = state.triggers[1];
    }
}

int32_t LinuxHost::GetGamepadCount() { return 4; }

bool LinuxHost::GetGamepadState(int32_t index, GamepadState& state) {
    if (index < 0 || index > 3) return false;
    state = gamepadStates[index];
    if (!windowFocused) {
        std::fill(std::begin(state.axes), std::end(state.axes), 0.0f);
        std::fill(std::begin(state.triggers), std::end(state.triggers), 0.0f);
        std::fill(std::begin(state.buttons), std::end(state.buttons), 0.0f);
    }
    return state.connected != 0;
}

void LinuxHost::RumbleGamepad(int32_t index, bool, float low, float high, float seconds, int32_t) {
    if (index < 0 || index > 3 || !gamepads[index]) return;
    const uint32_t duration = RumbleMilliseconds(seconds);
    if (duration == 0) {
        SDL_RumbleGamepad(gamepads[index], 0, 0, 0);
        return;
    }
    SDL_RumbleGamepad(gamepads[index], RumbleStrength(low), RumbleStrength(high), duration);
}

}  // namespace Veltrane::Platform
