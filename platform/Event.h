// The value record through which the platform reports events to the application.
#pragma once

#include <cstdint>
#include <string>

namespace Veltrane::Platform {

// The kind of an event. The platform sends Resized (the pixel size changed),
// the focus pair, Minimised, the key, text, pointer, wheel and gamepad kinds,
// FileDropped and OpenRequest; the application also takes Quit, Restored,
// PointerCancel, Back and Composition from other producers. Kinds
// PointerMoved to PointerCancel and PointerLeft count as pointer events.
enum class EventKind : uint8_t {
    Quit = 0,
    Resized = 1,
    FocusGained = 2,
    FocusLost = 3,
    Minimised = 4,
    Restored = 5,
    KeyDown = 6,
    KeyUp = 7,
    TextInput = 8,
    PointerMoved = 9,
    PointerDown = 10,
    PointerUp = 11,
    PointerCancel = 12,
    Wheel = 13,
    PointerLeft = 14,
    GamepadConnected = 15,
    GamepadDisconnected = 16,
    Back = 17,
    FileDropped = 18,
    Composition = 19,
    OpenRequest = 20,
};

struct Event {
    EventKind type = EventKind::Quit;
    int32_t keyCode = 0;
    // 0 standard, 1 left, 2 right, 3 numeric keypad.
    uint8_t keyLocation = 0;
    uint8_t repeat = 0;
    std::string code;
    std::string keyText;
    std::string text;
    int32_t charCode = 0;
    // 1 Shift, 2 Control, 4 Alt, 8 Meta, 16 Caps Lock, 32 Num Lock.
    int32_t modifiers = 0;
    // 0 mouse, 1 touch, 2 pen.
    uint8_t pointerKind = 0;
    int32_t pointerId = 0;
    float x = 0.0f;
    float y = 0.0f;
    // 0 left, 1 right, 2 middle.
    int32_t button = 0;
    float deltaX = 0.0f;
    float deltaY = 0.0f;
    float pressure = 1.0f;
    int32_t gamepadIndex = -1;
    std::string path;
    int32_t width = 0;
    int32_t height = 0;
};

}  // namespace Veltrane::Platform
