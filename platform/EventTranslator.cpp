#include "platform/EventTranslator.h"

#include <SDL3/SDL.h>

#include "platform/LinuxHost.h"

namespace Veltrane::Platform::EventTranslator {

namespace EventTranslatorDetail {

struct NamedKey {
    int32_t scancode;
    const char* code;
    // Fixed key code, or -1 when the punctuation column decides.
    int32_t keyCode;
    // Key code used when the layout gives no punctuation code (0 for none).
    int32_t punctuation;
    uint8_t location;
};

constexpr NamedKey kNamedKeys[] = {
    {40, "Enter", 13, 0, 0},
    {41, "Escape", 27, 0, 0},
    {42, "Backspace", 8, 0, 0},
    {43, "Tab", 9, 0, 0},
    {44, "Space", 32, 0, 0},
    {45, "Minus", -1, 189, 0},
    {46, "Equal", -1, 187, 0},
    {47, "BracketLeft", -1, 219, 0},
    {48, "BracketRight", -1, 221, 0},
    {49, "Backslash", -1, 220, 0},
    {50, "Backslash", -1, 220, 0},
    {51, "Semicolon", -1, 186, 0},
    {52, "Quote", -1, 222, 0},
    {53, "Backquote", -1, 192, 0},
    {54, "Comma", -1, 188, 0},
    {55, "Period", -1, 190, 0},
    {56, "Slash", -1, 191, 0},
    {57, "CapsLock", 20, 0, 0},
    {70, "PrintScreen", 44, 0, 0},
    {71, "ScrollLock", 145, 0, 0},
    {72, "Pause", 19, 0, 0},
    {73, "Insert", 45, 0, 0},
    {74, "Home", 36, 0, 0},
    {75, "PageUp", 33, 0, 0},
    {76, "Delete", 46, 0, 0},
    {77, "End", 35, 0, 0},
    {78, "PageDown", 34, 0, 0},
    {79, "ArrowRight", 39, 0, 0},
    {80, "ArrowLeft", 37, 0, 0},
    {81, "ArrowDown", 40, 0, 0},
    {82, "ArrowUp", 38, 0, 0},
    {83, "NumLock", 144, 0, 0},
    {84, "NumpadDivide", 111, 0, 3},
    {85, "NumpadMultiply", 106, 0, 3},
    {86, "NumpadSubtract", 109, 0, 3},
    {87, "NumpadAdd", 107, 0, 3},
    {88, "NumpadEnter", 13, 0, 3},
    {100, "IntlBackslash", -1, 226, 0},
    {101, "ContextMenu", 93, 0, 0},
    {103, "NumpadEqual", 187, 0, 3},
    {135, "IntlRo", -1, 0, 0},
    {137, "IntlYen", -1, 0, 0},
    {224, "ControlLeft", 17, 0, 1},
    {225, "ShiftLeft", 16, 0, 1},
    {226, "AltLeft", 18, 0, 1},
    {227, "MetaLeft", 15, 0, 1},
    {228, "ControlRight", 17, 0, 2},
    {229, "ShiftRight", 16, 0, 2},
    {230, "AltRight", 18, 0, 2},
    {231, "MetaRight", 15, 0, 2},
};

const NamedKey* FindNamedKey(int32_t scancode) {
    for (const NamedKey& key : kNamedKeys) {
        if (key.scancode == scancode) return &key;
    }
    return nullptr;
}

constexpr const char* kNumpadCodes[10] = {"Numpad1", "Numpad2", "Numpad3", "Numpad4", "Numpad5",
                                          "Numpad6", "Numpad7", "Numpad8", "Numpad9", "Numpad0"};
// Keypad 1-9, 0 with Num Lock off: the navigation keys they double as.
constexpr int32_t kNumpadNavigation[10] = {35, 40, 34, 37, 12, 39, 36, 38, 33, 45};

void Deliver(LinuxHost& host, const Event& event) {
    if (host.application) host.application->HandleEvent(event);
}

float PixelScale(LinuxHost& host) {
    if (!host.window) return 1.0f;
    const float density = SDL_GetWindowPixelDensity(host.window);
    return density > 0.0f ? density : 1.0f;
}

uint8_t PointerKind(SDL_MouseID which) {
    if (which == SDL_TOUCH_MOUSEID) return 1;
    if (which == SDL_PEN_MOUSEID) return 2;
    return 0;
}

void ToggleFullscreen(LinuxHost& host) {
    if (!host.window) return;
    const bool wanted = !host.fullscreen;
    if (SDL_SetWindowFullscreen(host.window, wanted)) host.fullscreen = wanted ? 1 : 0;
}

void HandleKey(LinuxHost& host, const SDL_KeyboardEvent& key) {
    const bool isEnter = key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER;
    if (key.down && !key.repeat && isEnter && (key.mod & SDL_KMOD_ALT)) {
        ToggleFullscreen(host);
        return;
    }
    Event event;
    event.type = key.down ? EventKind::KeyDown : EventKind::KeyUp;
    event.repeat = key.down && key.repeat ? 1 : 0;
    event.modifiers = ModifierBits(key.mod);
    if (!TranslateKey(static_cast<int32_t>(key.scancode), key.key, key.mod, event)) return;
    Deliver(host, event);
    if (!key.down) return;
    int32_t character = 0;
    switch (key.scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: character = 13; break;
    case SDL_SCANCODE_BACKSPACE: character = 8; break;
    case SDL_SCANCODE_TAB: character = 9; break;
    default: break;
    }
    if (character != 0) {
        Event typed;
        typed.type = EventKind::TextInput;
        typed.charCode = character;
        typed.modifiers = event.modifiers;
        Deliver(host, typed);
    }
}

void HandleText(LinuxHost& host, const char* text) {
    if (!text || !text[0]) return;
    for (int32_t codePoint : DecodeText(text)) {
        Event event;
        event.type = EventKind::TextInput;
        event.charCode = codePoint;
        event.modifiers = ModifierBits(SDL_GetModState());
        Deliver(host, event);
    }
}

void HandleGamepadAdded(LinuxHost& host, SDL_JoystickID id) {
    int freeSlot = -1;
    for (int slot = 0; slot < 4; ++slot) {
        if (host.gamepads[slot]) {
            if (SDL_GetGamepadID(host.gamepads[slot]) == id) return;
        } else if (freeSlot < 0) {
            freeSlot = slot;
        }
    }
    if (freeSlot < 0) return;
    SDL_Gamepad* pad = SDL_OpenGamepad(id);
    if (!pad) return;
    host.gamepads[freeSlot] = pad;
    host.PollGamepads();
    Event event;
    event.type = EventKind::GamepadConnected;
    event.gamepadIndex = freeSlot;
    Deliver(host, event);
}

void HandleGamepadRemoved(LinuxHost& host, SDL_JoystickID id) {
    for (int slot = 0; slot < 4; ++slot) {
        if (host.gamepads[slot] && SDL_GetGamepadID(host.gamepads[slot]) == id) {
            SDL_CloseGamepad(host.gamepads[slot]);
            host.gamepads[slot] = nullptr;
            host.gamepadStates[slot] = GamepadState();
            Event event;
            event.type = EventKind::GamepadDisconnected;
            event.gamepadIndex = slot;
            Deliver(host, event);
            return;
        }
    }
}

void HandleWindowEvent(LinuxHost& host, const SDL_Event& sdl) {
    Event event;
    switch (sdl.type) {
    case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED:
        host.pixelWidth = sdl.window.data1;
        host.pixelHeight = sdl.window.data2;
        if (host.contentExtraHeight > 0) host.ApplyWindowAspect();
        event.type = EventKind::Resized;
        event.width = host.pixelWidth;
        event.height = host.pixelHeight;
        Deliver(host, event);
        break;
    case SDL_EVENT_WINDOW_MINIMIZED:
        event.type = EventKind::Minimised;
        Deliver(host, event);
        break;
    case SDL_EVENT_WINDOW_MAXIMIZED:
    case SDL_EVENT_WINDOW_RESTORED: host.ApplyWindowAspect(); break;
    case SDL_EVENT_WINDOW_MOUSE_LEAVE:
        event.type = EventKind::PointerLeft;
        Deliver(host, event);
        break;
    case SDL_EVENT_WINDOW_FOCUS_GAINED:
        host.windowFocused = 1;
        event.type = EventKind::FocusGained;
        Deliver(host, event);
        break;
    case SDL_EVENT_WINDOW_FOCUS_LOST:
        host.windowFocused = 0;
        event.type = EventKind::FocusLost;
        Deliver(host, event);
        break;
    case SDL_EVENT_WINDOW_CLOSE_REQUESTED: host.quitRequested = 1; break;
    case SDL_EVENT_WINDOW_ENTER_FULLSCREEN:
        host.fullscreen = 1;
        host.ApplyWindowAspect();
        break;
    case SDL_EVENT_WINDOW_LEAVE_FULLSCREEN:
        host.fullscreen = 0;
        host.ApplyWindowAspect();
        break;
    default: break;
    }
}

}  // namespace EventTranslatorDetail

int32_t ModifierBits(uint16_t mod) {
    int32_t bits = 0;
    if (mod & SDL_KMOD_SHIFT) bits |= 1;
    if (mod & SDL_KMOD_CTRL) bits |= 2;
    if (mod & SDL_KMOD_ALT) bits |= 4;
    if (mod & SDL_KMOD_GUI) bits |= 8;
    if (mod & SDL_KMOD_CAPS) bits |= 16;
    if (mod & SDL_KMOD_NUM) bits |= 32;
    return bits;
}

int32_t PunctuationKeyCode(uint32_t character) {
    switch (character) {
    case '\'': return 222;
    case ',': return 188;
    case '-': return 189;
    case '.': return 190;
    case '/': return 191;
    case ';': return 186;
    case '=': return 187;
    case '[': return 219;
    case '\\': return 220;
    case ']': return 221;
    case '`': return 192;
    default: return 0;
    }
}

bool TranslateKey(int32_t scancode, uint32_t layoutKey, uint16_t mod, Event& event) {
    using EventTranslatorDetail::FindNamedKey;
    const EventTranslatorDetail::NamedKey* named = FindNamedKey(scancode);
    const bool numLock = (mod & SDL_KMOD_NUM) != 0;

    event.code.clear();
    if (scancode >= 4 && scancode <= 29) {
        event.code = std::string("Key") + static_cast<char>('A' + scancode - 4);
    } else if (scancode >= 30 && scancode <= 39) {
        event.code = std::string("Digit") + static_cast<char>(scancode == 39 ? '0' : '1' + scancode - 30);
    } else if (scancode >= 58 && scancode <= 69) {
        event.code = "F" + std::to_string(scancode - 57);
    } else if (scancode >= 104 && scancode <= 115) {
        event.code = "F" + std::to_string(scancode - 91);
    } else if (scancode >= 89 && scancode <= 98) {
        event.code = EventTranslatorDetail::kNumpadCodes[scancode - 89];
    } else if (scancode == 99) {
        event.code = "NumpadDecimal";
    } else if (named) {
        event.code = named->code;
    }

    int32_t keyCode = 0;
    if (layoutKey >= 'a' && layoutKey <= 'z') {
        keyCode = static_cast<int32_t>(layoutKey - 'a' + 'A');
    } else if (scancode >= 4 && scancode <= 29) {
        keyCode = PunctuationKeyCode(layoutKey);
        if (keyCode == 0) keyCode = 65 + (scancode - 4);
    } else if (scancode >= 30 && scancode <= 38) {
        keyCode = scancode + 19;
    } else if (scancode == 39) {
        keyCode = 48;
    } else if (scancode >= 58 && scancode <= 69) {
        keyCode = scancode + 54;
    } else if (scancode >= 104 && scancode <= 115) {
        keyCode = scancode + 20;
    } else if (scancode >= 89 && scancode <= 98) {
        keyCode = numLock ? (scancode == 98 ? 96 : 97 + (scancode - 89))
                          : EventTranslatorDetail::kNumpadNavigation[scancode - 89];
    } else if (scancode == 99) {
        keyCode = numLock ? 110 : 46;
    } else if (named && named->keyCode >= 0) {
        keyCode = named->keyCode;
    } else {
        keyCode = PunctuationKeyCode(layoutKey);
        if (keyCode == 0 && named) keyCode = named->punctuation;
    }
    event.keyCode = keyCode;

    event.keyLocation = 0;
    if (named) event.keyLocation = named->location;
    if (scancode >= 89 && scancode <= 99) event.keyLocation = 3;

    return !(keyCode == 0 && event.code.empty());
}

std::vector<int32_t> DecodeText(const char* text) {
    std::vector<int32_t> result;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            result.push_back(lead);
            ++p;
            continue;
        }
        if (lead < 0xC0) {
            result.push_back(0xFFFD);
            ++p;
            continue;
        }
        int continuations = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        int32_t value = lead & (continuations == 1 ? 0x1F : continuations == 2 ? 0x0F : 0x07);
        ++p;
        bool complete = true;
        for (int i = 0; i < continuations; ++i) {
            if (*p < 0x80 || *p > 0xBF) {
                complete = false;
                break;
            }
            value = (value << 6) | (*p & 0x3F);
            ++p;
        }
        if (!complete) {
            result.push_back(0xFFFD);
            continue;
        }
        // Overlong forms, surrogates and values past Unicode would reach scripts
        // as characters no keyboard can type.
        static const int32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
        if (value < kMinimum[continuations] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) value = 0xFFFD;
        result.push_back(value);
    }
    return result;
}

void Dispatch(LinuxHost& host, const SDL_Event& sdl) {
    using namespace EventTranslatorDetail;
    if (sdl.type == SDL_EVENT_QUIT) {
        host.quitRequested = 1;
        return;
    }
    if (sdl.type >= SDL_EVENT_WINDOW_FIRST && sdl.type <= SDL_EVENT_WINDOW_LAST) {
        HandleWindowEvent(host, sdl);
        return;
    }
    if (sdl.type == SDL_EVENT_GAMEPAD_ADDED) {
        HandleGamepadAdded(host, sdl.gdevice.which);
        return;
    }
    if (sdl.type == SDL_EVENT_GAMEPAD_REMOVED) {
        HandleGamepadRemoved(host, sdl.gdevice.which);
        return;
    }
    // The wallpaper takes no input.
    if (host.wallpaperMode) return;

    switch (sdl.type) {
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_KEY_UP: HandleKey(host, sdl.key); break;
    case SDL_EVENT_TEXT_INPUT: HandleText(host, sdl.text.text); break;
    case SDL_EVENT_MOUSE_MOTION: {
        Event event;
        event.type = EventKind::PointerMoved;
        event.modifiers = ModifierBits(SDL_GetModState());
        event.pointerKind = PointerKind(sdl.motion.which);
        if (host.relativeMouse) {
            event.x = sdl.motion.xrel;
            event.y = sdl.motion.yrel;
        } else {
            const float scale = PixelScale(host);
            event.x = sdl.motion.x * scale;
            event.y = sdl.motion.y * scale;
        }
        Deliver(host, event);
        break;
    }
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP: {
        Event event;
        if (sdl.button.button == SDL_BUTTON_LEFT) {
            event.button = 0;
        } else if (sdl.button.button == SDL_BUTTON_RIGHT) {
            event.button = 1;
        } else if (sdl.button.button == SDL_BUTTON_MIDDLE) {
            event.button = 2;
        } else {
            break;
        }
        event.type = sdl.type == SDL_EVENT_MOUSE_BUTTON_DOWN ? EventKind::PointerDown : EventKind::PointerUp;
        const float scale = PixelScale(host);
        event.x = sdl.button.x * scale;
        event.y = sdl.button.y * scale;
        event.modifiers = ModifierBits(SDL_GetModState());
        event.pointerKind = PointerKind(sdl.button.which);
        Deliver(host, event);
        break;
    }
    case SDL_EVENT_MOUSE_WHEEL: {
        Event event;
        event.type = EventKind::Wheel;
        const float scale = PixelScale(host);
        event.x = sdl.wheel.mouse_x * scale;
        event.y = sdl.wheel.mouse_y * scale;
        const float flip = sdl.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        event.deltaX = sdl.wheel.x * flip;
        event.deltaY = sdl.wheel.y * flip;
        event.modifiers = ModifierBits(SDL_GetModState());
        Deliver(host, event);
        break;
    }
    case SDL_EVENT_DROP_FILE: {
        if (!sdl.drop.data) break;
        if (sdl.drop.windowID == 0) {
            host.HandleOpenRequest(sdl.drop.data);
            break;
        }
        Event event;
        event.type = EventKind::FileDropped;
        event.path = sdl.drop.data;
        Deliver(host, event);
        break;
    }
    default: break;
    }
}

}  // namespace Veltrane::Platform::EventTranslator
