// Keys of the keyboard device, named after the physical key's code name ("KeyA",
// "ShiftLeft"), and the table that turns a host code name into a key.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace Veltrane::InputSystem {

enum class Key : uint32_t {
  None = 0,
  Space = 1, Enter, Tab, Backquote, Quote, Semicolon, Comma, Period, Slash, Backslash, BracketLeft, BracketRight,
  Minus, Equal,
  KeyA = 15, KeyB, KeyC, KeyD, KeyE, KeyF, KeyG, KeyH, KeyI, KeyJ, KeyK, KeyL, KeyM, KeyN, KeyO, KeyP, KeyQ, KeyR,
  KeyS, KeyT, KeyU, KeyV, KeyW, KeyX, KeyY, KeyZ,
  Digit1 = 41, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9, Digit0,
  ShiftLeft = 51, ShiftRight, AltLeft, AltRight, ControlLeft, ControlRight, MetaLeft, MetaRight,
  ContextMenu = 59, Escape,
  ArrowLeft = 61, ArrowRight, ArrowUp, ArrowDown,
  Backspace = 65, PageDown, PageUp, Home, End, Insert, Delete,
  CapsLock = 72, NumLock, PrintScreen, ScrollLock, Pause,
  NumpadEnter = 77, NumpadDivide, NumpadMultiply, NumpadAdd, NumpadSubtract, NumpadDecimal, NumpadEqual,
  Numpad0 = 84, Numpad1, Numpad2, Numpad3, Numpad4, Numpad5, Numpad6, Numpad7, Numpad8, Numpad9,
  F1 = 94, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  IntlBackslash = 106, IntlRo, IntlYen,
  // 109 to 111 are key controls without a code name; 111 is left out of the keyboard's key list.
  F13 = 112, F14, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24,
};

constexpr uint32_t kKeyCount = 124;  // values 0 to 123

// The key of a host code name; the whole name is compared, case included. Empty when the
// name is not a key's. The table has 122 names ("OSLeft" and "OSRight" name the Meta keys too).
std::optional<Key> KeyFromCodeName(std::string_view codeName);
// The number of names the table holds.
size_t KeyCodeNameCount();

// What a key control shows before a key event brings the key's label: "Space", "Enter",
// "Tab", the punctuation character, the letter or the digit; empty for the other keys.
std::u16string_view DefaultKeyDisplayName(Key key);

}  // namespace Veltrane::InputSystem
