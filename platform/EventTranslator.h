// Turns SDL events into platform events for the application and keeps the
// host's window, focus and gamepad state up to date.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Event.h"

union SDL_Event;

namespace Veltrane::Platform {

class LinuxHost;

namespace EventTranslator {

// Translates one SDL event and hands the resulting events to the host's
// application (when it has one).
void Dispatch(LinuxHost& host, const SDL_Event& event);

// Modifier bits of an SDL modifier state.
int32_t ModifierBits(uint16_t sdlModifiers);

// Key code of a character that a layout puts on a key ("'" 222, "," 188 ...),
// 0 for any other.
int32_t PunctuationKeyCode(uint32_t character);

// Fills code, keyCode and keyLocation from a scancode, the layout's key code
// and the modifier state; false when the key has neither code nor key code.
bool TranslateKey(int32_t scancode, uint32_t layoutKey, uint16_t sdlModifiers, Event& event);

// Code points of UTF-8 text up to its end; malformed input, overlong forms,
// surrogates and values above U+10FFFF give U+FFFD.
std::vector<int32_t> DecodeText(const char* text);

}  // namespace EventTranslator

}  // namespace Veltrane::Platform
