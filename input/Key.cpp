#include "input/Key.h"

#include <string>
#include <unordered_map>

namespace Veltrane::InputSystem {

namespace {

struct CodeNames {
    std::unordered_map<std::string, Key> byName;

    void Add(const std::string& name, uint32_t value) { byName.emplace(name, static_cast<Key>(value)); }

    CodeNames() {
        for (uint32_t i = 0; i < 26; ++i) Add(std::string("Key") + static_cast<char>('A' + i), 15 + i);
        for (uint32_t i = 1; i <= 9; ++i) Add("Digit" + std::to_string(i), 40 + i);
        Add("Digit0", 50);
        for (uint32_t i = 0; i <= 9; ++i) Add("Numpad" + std::to_string(i), 84 + i);
        for (uint32_t i = 1; i <= 12; ++i) Add("F" + std::to_string(i), 93 + i);
        for (uint32_t i = 13; i <= 24; ++i) Add("F" + std::to_string(i), 99 + i);
        static const char* const kSingles[] = {"Space",       "Enter",        "Tab",    "Backquote", "Quote",
                                               "Semicolon",   "Comma",        "Period", "Slash",     "Backslash",
                                               "BracketLeft", "BracketRight", "Minus",  "Equal"};
        for (uint32_t i = 0; i < 14; ++i) Add(kSingles[i], 1 + i);
        static const char* const kModifiers[] = {"ShiftLeft",   "ShiftRight",   "AltLeft",  "AltRight",
                                                 "ControlLeft", "ControlRight", "MetaLeft", "MetaRight"};
        for (uint32_t i = 0; i < 8; ++i) Add(kModifiers[i], 51 + i);
        Add("OSLeft", 57);
        Add("OSRight", 58);
        static const char* const kRest[] = {"ContextMenu",
                                            "Escape",
                                            "ArrowLeft",
                                            "ArrowRight",
                                            "ArrowUp",
                                            "ArrowDown",
                                            "Backspace",
                                            "PageDown",
                                            "PageUp",
                                            "Home",
                                            "End",
                                            "Insert",
                                            "Delete",
                                            "CapsLock",
                                            "NumLock",
                                            "PrintScreen",
                                            "ScrollLock",
                                            "Pause",
                                            "NumpadEnter",
                                            "NumpadDivide",
                                            "NumpadMultiply",
                                            "NumpadAdd",
                                            "NumpadSubtract",
                                            "NumpadDecimal",
                                            "NumpadEqual"};
        for (uint32_t i = 0; i < 25; ++i) Add(kRest[i], 59 + i);
        Add("IntlBackslash", 106);
        Add("IntlRo", 107);
        Add("IntlYen", 108);
    }
};

const CodeNames& Names() {
    static const CodeNames names;
    return names;
}

}  // namespace

std::optional<Key> KeyFromCodeName(std::string_view codeName) {
    const auto& map = Names().byName;
    auto it = map.find(std::string(codeName));
    if (it == map.end()) return std::nullopt;
    return it->second;
}

size_t KeyCodeNameCount() { return Names().byName.size(); }

std::u16string_view DefaultKeyDisplayName(Key key) {
    static const char16_t kPunctuation[] = u"`';,./\\[]-=";
    static const char16_t kLetters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static const char16_t kDigits[] = u"1234567890";
    const auto value = static_cast<uint32_t>(key);
    switch (value) {
    case 1: return u"Space";
    case 2: return u"Enter";
    case 3: return u"Tab";
    default: break;
    }
    if (value >= 4 && value <= 14) return std::u16string_view(kPunctuation + (value - 4), 1);
    if (value >= 15 && value <= 40) return std::u16string_view(kLetters + (value - 15), 1);
    if (value >= 41 && value <= 50) return std::u16string_view(kDigits + (value - 41), 1);
    return {};
}

}  // namespace Veltrane::InputSystem
