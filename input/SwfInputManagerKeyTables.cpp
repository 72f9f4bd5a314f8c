#include "base/SwfCaseMapping.h"
#include "input/SwfInputManager.h"

namespace Veltrane::Input {

int32_t SwfInputManager::CharCodeToKeyCode(char16_t c) {
    char16_t upper = c;
    if (c < 128) {
        if (c >= u'a' && c <= u'z') upper = static_cast<char16_t>(c - u'a' + u'A');
    } else {
        upper = Types::SwfCaseMapping::ToUpper(c);
    }
    if (upper >= u'A' && upper <= u'Z') return upper;
    if (c >= u'0' && c <= u'9') return c;
    switch (c) {
    case u';':
    case u':': return 186;
    case u'=':
    case u'+': return 187;
    case u',':
    case u'<': return 188;
    case u'-':
    case u'_': return 189;
    case u'.':
    case u'>': return 190;
    case u'/':
    case u'?': return 191;
    case u'`':
    case u'~': return 192;
    case u'[':
    case u'{': return 219;
    case u'\\':
    case u'|': return 220;
    case u']':
    case u'}': return 221;
    case u'\'':
    case u'"': return 222;
    default: break;
    }
    return c < 128 ? 0 : c;
}

int32_t SwfInputManager::KeyToCharCode(InputSystem::Key key, bool shift) {
    const auto k = static_cast<uint32_t>(key);
    switch (k) {
    case 1: return 32;
    case 2:
    case 77: return 13;
    case 3: return 9;
    case 60: return 27;
    case 65: return 8;
    case 71: return 127;
    case 78: return 47;
    case 79: return 42;
    case 80: return 43;
    case 81: return 45;
    case 82: return 46;
    case 83: return 61;
    default: break;
    }
    if (k >= 4 && k <= 14) {
        static const char kPlain[] = "`';,./\\[]-=";
        static const char kShifted[] = "~\":<>?|{}_+";
        return static_cast<unsigned char>((shift ? kShifted : kPlain)[k - 4]);
    }
    if (k >= 15 && k <= 40) return static_cast<int32_t>(shift ? k + 50 : k + 82);
    if (k >= 41 && k <= 49) {
        static const char kShiftedDigits[] = "!@#$%^&*(";
        return shift ? static_cast<unsigned char>(kShiftedDigits[k - 41]) : static_cast<int32_t>(k + 8);
    }
    if (k == 50) return shift ? 41 : 48;
    if (k >= 84 && k <= 93) return static_cast<int32_t>(k - 36);
    return 0;
}

}  // namespace Veltrane::Input
