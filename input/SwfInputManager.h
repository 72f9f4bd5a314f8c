// The movie-side input manager. For now it holds the fixed key tables the physical key path
// translates keys with; the manager itself joins it with the pointer and focus rules.
#pragma once

#include <cstdint>

#include "input/Key.h"

namespace Veltrane::Input {

class SwfInputManager {
 public:
  // The Flash key code of a character: letters (either case) 65 to 90, digits 48 to 57,
  // US punctuation 186 to 192 and 219 to 222; 0 for other ASCII; other characters unchanged.
  static int32_t CharCodeToKeyCode(char16_t character);
  // The character of a key on a US layout with or without Shift; 0 for keys without one.
  static int32_t KeyToCharCode(InputSystem::Key key, bool shift);
};

}  // namespace Veltrane::Input
