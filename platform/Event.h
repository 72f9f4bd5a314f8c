// The value record through which the platform reports events to the application.
#pragma once

#include <cstdint>
#include <string>

namespace Veltrane::Platform {

struct Event {
  // 1 pixel size changed, 2 focus gained, 3 focus lost, 4 minimised,
  // 6 key down, 7 key up, 8 character, 9 pointer moved, 10 button pressed,
  // 11 button released, 13 wheel, 14 pointer left, 15 gamepad connected,
  // 16 gamepad disconnected, 18 file dropped, 20 open request. The
  // application also takes 0, 5, 12, 17 and 19 from other producers.
  uint8_t type = 0;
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
