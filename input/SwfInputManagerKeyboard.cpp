#include <algorithm>
#include <cmath>
#include <exception>

#include "base/SwfCaseMapping.h"
#include "input/InputState.h"
#include "input/SwfInputManager.h"
#include "input/SwfInputManagerRecordScope.h"
#include <chrono>
#include "platform/Log.h"

namespace Veltrane::Input {

using InputSystem::Key;
using InputSystem::Keyboard;
using InputSystem::KeyControl;

namespace KeyboardDetail {

bool Contains(const std::vector<int32_t>& set, int32_t value) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

bool Add(std::vector<int32_t>& set, int32_t value) {
    if (Contains(set, value)) return false;
    set.push_back(value);
    return true;
}

bool Remove(std::vector<int32_t>& set, int32_t value) {
    auto it = std::find(set.begin(), set.end(), value);
    if (it == set.end()) return false;
    set.erase(it);
    return true;
}

bool IsLockKeyCode(int32_t code) { return code == 20 || code == 144 || code == 145; }

char16_t ToLower(char16_t c) {
    if (c >= 128) return Types::SwfCaseMapping::ToLower(c);
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

char16_t ToUpper(char16_t c) {
    if (c >= 128) return Types::SwfCaseMapping::ToUpper(c);
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
}

// A letter: its case forms differ, or it is an ASCII letter. Digits never count.
bool IsLetter(char16_t c) {
    if (c >= u'0' && c <= u'9') return false;
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return true;
    return c >= 128 && (ToLower(c) != c || ToUpper(c) != c);
}

// Seconds since the first call: the clock when no hook gives one.
double ApplicationClock() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Sets a flag for the life of the scope; cleared again also when a handler throws.
struct ScopedFlag {
    bool& flag;
    explicit ScopedFlag(bool& f) : flag(f) { flag = true; }
    ~ScopedFlag() { flag = false; }
};

}  // namespace KeyboardDetail

bool SwfInputManager::IsRepeatableKeyCode(int32_t keyCode) {
    return !(keyCode == 0 || (keyCode >= 15 && keyCode <= 20) || keyCode == 144 || keyCode == 145);
}

bool SwfInputManager::IsCharacterKey(Key key) {
    const auto v = static_cast<uint32_t>(key);
    return v == 1 || (v >= 4 && v <= 50) || (v >= 78 && v <= 93) || (v >= 106 && v <= 110);
}

int32_t SwfInputManager::KeyCodeForKey(Key key) {
    const auto v = static_cast<int32_t>(key);
    static constexpr int32_t kPunctuation[] = {32, 13, 9, 192, 222, 186, 188, 190, 191, 220, 219, 221, 189, 187};
    if (v >= 1 && v <= 14) return kPunctuation[v - 1];
    if (v >= 15 && v <= 40) return v + 50;
    if (v >= 41 && v <= 49) return v + 8;
    if (v >= 84 && v <= 93) return v + 12;
    if (v >= 94 && v <= 105) return v + 18;
    if (v >= 112 && v <= 123) return v + 12;
    switch (v) {
    case 50: return 48;
    case 51:
    case 52: return 16;
    case 53:
    case 54: return 18;
    case 55:
    case 56: return 17;
    case 57:
    case 58: return 15;
    case 60: return 27;
    case 61: return 37;
    case 62: return 39;
    case 63: return 38;
    case 64: return 40;
    case 65: return 8;
    case 66: return 34;
    case 67: return 33;
    case 68: return 36;
    case 69: return 35;
    case 70: return 45;
    case 71: return 46;
    case 72: return 20;
    case 73: return 144;
    case 75: return 145;
    case 76: return 19;
    case 77: return 108;
    case 78: return 111;
    case 79: return 106;
    case 80: return 107;
    case 81: return 109;
    case 82: return 110;
    case 83: return 187;
    default: return 0;
    }
}

bool SwfInputManager::IsKeyDown(int32_t keyCode) const { return KeyboardDetail::Contains(keysDown, keyCode); }

bool SwfInputManager::IsKeyToggled(int32_t keyCode) const { return KeyboardDetail::Contains(toggledKeys, keyCode); }

double SwfInputManager::GetInputTime() {
    double t = clock ? clock() : KeyboardDetail::ApplicationClock();
    if (!std::isfinite(t)) t = KeyboardDetail::ApplicationClock();
    if (recorder) t = recorder->FilterInputTime(t);
    return t;
}

double SwfInputManager::GetKeyRepeatDelay() const {
    const double d = settings->keyRepeatDelay;
    if (!std::isfinite(d)) return 0.5;
    return d <= 0.0 ? 0.0 : d;
}

double SwfInputManager::GetKeyRepeatInterval() const {
    const double i = settings->keyRepeatInterval;
    if (!std::isfinite(i)) return 1.0 / 30.0;
    return i <= 0.001 ? 0.001 : i;
}

void SwfInputManager::AddKeyHold(int32_t keyCode) {
    if (keyCode == 0) return;
    auto it = keyHoldCounts.find(keyCode);
    if (it != keyHoldCounts.end() && it->second >= 1) {
        ++it->second;
        return;
    }
    KeyboardDetail::Add(keysDown, keyCode);
    keyHoldCounts[keyCode] = 1;
}

void SwfInputManager::RemoveKeyHold(int32_t keyCode) {
    auto it = keyHoldCounts.find(keyCode);
    if (it == keyHoldCounts.end()) return;
    if (it->second > 1) {
        --it->second;
        return;
    }
    keyHoldCounts.erase(it);
    KeyboardDetail::Remove(keysDown, keyCode);
}

void SwfInputManager::ToggleKeyState(int32_t keyCode) {
    if (keyCode == 0) return;
    if (!KeyboardDetail::Remove(toggledKeys, keyCode)) toggledKeys.push_back(keyCode);
}

bool SwfInputManager::ResolveLockKeyState(Key key, int32_t keyCode) {
    if (!KeyboardDetail::IsLockKeyCode(keyCode) || keyCode != KeyCodeForKey(key)) return false;
    if (!lockKeyStateResolver) return false;
    std::optional<bool> state;
    try {
        auto resolver = lockKeyStateResolver;
        state = resolver(key);
    } catch (const std::exception& e) {
        lockKeyStateResolver = nullptr;
        Log::Warning("Veltrane disabled its physical lock-state resolver: %s", e.what());
        return false;
    }
    if (!state) return false;
    if (*state) {
        KeyboardDetail::Add(toggledKeys, keyCode);
    } else {
        KeyboardDetail::Remove(toggledKeys, keyCode);
    }
    return true;
}

bool SwfInputManager::ResolveKeyCode(const KeyControl* control, int32_t& keyCode,
                                     std::shared_ptr<SwfKeyBinding>& binding) {
    keyCode = 0;
    binding.reset();
    if (control != nullptr) {
        auto it = keyBindingsByKey.find(control->keyCode);
        if (it != keyBindingsByKey.end()) {
            binding = it->second;
            keyCode = binding->keyCode;
            return true;
        }
    }
    if (settings->boundKeysOnly == 1 || control == nullptr) return false;
    const auto key = static_cast<Key>(control->keyCode);
    if (IsCharacterKey(key) && control->displayName.size() == 1) {
        const int32_t code = CharCodeToKeyCode(control->displayName[0]);
        if (code != 0) {
            keyCode = code;
            return true;
        }
    }
    keyCode = KeyCodeForKey(key);
    return keyCode != 0;
}

int32_t SwfInputManager::DefaultCharCode(const KeyControl* control, bool shift, bool capsLock) const {
    if (control == nullptr) return 0;
    const auto v = control->keyCode;
    if (v < 15 || v > 40) return KeyToCharCode(static_cast<Key>(v), shift);
    auto c = static_cast<char16_t>(v + 82);
    if (control->displayName.size() == 1 && KeyboardDetail::IsLetter(control->displayName[0])) {
        c = control->displayName[0];
    }
    return shift == capsLock ? KeyboardDetail::ToLower(c) : KeyboardDetail::ToUpper(c);
}

int32_t SwfInputManager::ResolveCharCode(const KeyControl* control, Keyboard* keyboard, const SwfKeyBinding* binding,
                                         bool keyDown) {
    bool shift = false;
    if (keyboard != nullptr) {
        shift = keyboard->keys[static_cast<uint32_t>(Key::ShiftLeft)].value >= 0.5f ||
                keyboard->keys[static_cast<uint32_t>(Key::ShiftRight)].value >= 0.5f;
    }
    if (binding != nullptr) {
        const int32_t code = shift ? binding->shiftedCharCode : binding->charCode;
        if (code >= 0) return code;
    }
    if (keyDown && control != nullptr && IsCharacterKey(static_cast<Key>(control->keyCode)) &&
        typedCharacterCursor < static_cast<int32_t>(typedCharacters.size())) {
        return typedCharacters[static_cast<size_t>(typedCharacterCursor++)];
    }
    return DefaultCharCode(control, shift, IsKeyToggled(20));
}

void SwfInputManager::PollPhysicalKeyboard() {
    if (!windowFocused) return;
    Keyboard* keyboard = Keyboard::GetCurrent();
    if (!settings->keyboardEnabled || keyboardSuspended || inputBlocked || keyboard == nullptr) {
        ReleaseAllPhysicalKeys(true);
        return;
    }
    if (suppressKeysUntilReleased) {
        for (const KeyControl* control : keyboard->allKeys) {
            if (control->value >= 0.5f) return;
        }
        suppressKeysUntilReleased = false;
    }
    ResolveLockKeyState(Key::CapsLock, 20);
    ResolveLockKeyState(Key::NumLock, 144);
    ResolveLockKeyState(Key::ScrollLock, 145);
    for (KeyControl* control : keyboard->allKeys) {
        if (control->keyCode == static_cast<int32_t>(Key::F12) && IsF12Reserved()) continue;
        const bool held = KeyboardDetail::Contains(physicalKeysDown, control->keyCode);
        if (IsKeyWithheld(*control)) {
            if (held) HandlePhysicalKeyUp(*control, keyboard);
            continue;
        }
        const bool pressed = control->WasPressedThisFrame() || (!held && control->value >= 0.5f);
        const bool released = control->WasReleasedThisFrame() || (held && control->value < 0.5f);
        if (pressed) HandlePhysicalKeyDown(*control, keyboard);
        if (released) HandlePhysicalKeyUp(*control, keyboard);
    }
    RepeatHeldKeys(keyboard);
}

void SwfInputManager::HandlePhysicalKeyDown(KeyControl& control, Keyboard* keyboard) {
    const bool isNew = KeyboardDetail::Add(physicalKeysDown, control.keyCode);
    int32_t keyCode = 0;
    std::shared_ptr<SwfKeyBinding> binding;
    if (!ResolveKeyCode(&control, keyCode, binding) || keyCode == 0) return;
    const auto key = static_cast<Key>(control.keyCode);
    if (isNew) {
        physicalKeyCodes[control.keyCode] = keyCode;
        AddKeyHold(keyCode);
        if (!(KeyboardDetail::IsLockKeyCode(keyCode) && ResolveLockKeyState(key, keyCode))) ToggleKeyState(keyCode);
        if (IsRepeatableKeyCode(keyCode)) nextRepeatTimes[control.keyCode] = GetInputTime() + GetKeyRepeatDelay();
    }
    const int32_t charCode = ResolveCharCode(&control, keyboard, binding.get(), true);
    pendingKeyDowns.push_back(SwfKeyEventData{keyCode, charCode, true, !isNew, control.keyCode, true});
}

void SwfInputManager::HandlePhysicalKeyUp(KeyControl& control, Keyboard* keyboard) {
    nextRepeatTimes.erase(control.keyCode);
    if (!KeyboardDetail::Remove(physicalKeysDown, control.keyCode)) return;
    auto it = physicalKeyCodes.find(control.keyCode);
    if (it == physicalKeyCodes.end()) return;
    const int32_t keyCode = it->second;
    physicalKeyCodes.erase(it);
    if (keyCode == 0) return;
    auto bound = keyBindingsByKey.find(control.keyCode);
    const int32_t charCode =
        ResolveCharCode(&control, keyboard, bound == keyBindingsByKey.end() ? nullptr : bound->second.get(), false);
    RemoveKeyHold(keyCode);
    if (IsKeyDown(keyCode)) return;
    pendingKeyUps.push_back(SwfKeyEventData{keyCode, charCode, false, false, control.keyCode, false});
}

void SwfInputManager::RepeatHeldKeys(Keyboard* keyboard) {
    if (!settings->keyRepeatEnabled) {
        nextRepeatTimes.clear();
        return;
    }
    const double now = GetInputTime();
    const double interval = GetKeyRepeatInterval();
    const int32_t limit = settings->maxRepeatsPerUpdate;
    const std::vector<int32_t> held = physicalKeysDown;
    for (int32_t key : held) {
        auto timeIt = nextRepeatTimes.find(key);
        if (timeIt == nextRepeatTimes.end() || timeIt->second > now) continue;
        KeyControl* control = keyboard != nullptr ? Keyboard::GetKey(static_cast<uint32_t>(key)) : nullptr;
        if (control == nullptr || control->value < 0.5f || control->WasPressedThisFrame()) continue;
        auto codeIt = physicalKeyCodes.find(key);
        if (codeIt == physicalKeyCodes.end() || !IsRepeatableKeyCode(codeIt->second)) continue;
        auto bound = keyBindingsByKey.find(key);
        const int32_t charCode =
            ResolveCharCode(control, keyboard, bound == keyBindingsByKey.end() ? nullptr : bound->second.get(), false);
        double t = timeIt->second;
        for (int32_t n = 1;; ++n) {
            pendingKeyDowns.push_back(SwfKeyEventData{codeIt->second, charCode, true, true, key, true});
            t += interval;
            if (!(t <= now && n < limit)) break;
        }
        if (t <= now) {
            t += (std::floor((now - t) / interval) + 1.0) * interval;
            if (!std::isfinite(t)) t = now + interval;
        }
        timeIt->second = t;
    }
}

void SwfInputManager::ReleaseAllPhysicalKeys(bool raiseEvents) {
    nextRepeatTimes.clear();
    if (physicalKeysDown.empty()) return;
    std::vector<SwfKeyEventData> ups;
    for (int32_t key : physicalKeysDown) {
        auto it = physicalKeyCodes.find(key);
        if (it == physicalKeyCodes.end() || it->second == 0) continue;
        RemoveKeyHold(it->second);
        if (raiseEvents && !IsKeyDown(it->second))
            ups.push_back(SwfKeyEventData{it->second, 0, false, false, key, false});
    }
    physicalKeysDown.clear();
    physicalKeyCodes.clear();
    if (raiseEvents) DispatchOwnKeyEvents({}, std::move(ups));
}

void SwfInputManager::DispatchOwnKeyEvents(std::vector<SwfKeyEventData> downs, std::vector<SwfKeyEventData> ups) {
    // Only these events go out: whatever the frame has queued (or a caller between frames left
    // from the last one) is neither dispatched twice nor lost.
    pendingKeyDowns.swap(downs);
    pendingKeyUps.swap(ups);
    struct Restore {
        SwfInputManager& m;
        std::vector<SwfKeyEventData>& downs;
        std::vector<SwfKeyEventData>& ups;
        ~Restore() {
            m.pendingKeyDowns.swap(downs);
            m.pendingKeyUps.swap(ups);
        }
    } restore{*this, downs, ups};
    DispatchKeyEvents();
}

void SwfInputManager::RestartKeyRepeats() {
    nextRepeatTimes.clear();
    if (!settings->keyRepeatEnabled || physicalKeysDown.empty()) return;
    const double at = GetInputTime() + GetKeyRepeatDelay();
    for (int32_t key : physicalKeysDown) {
        auto it = physicalKeyCodes.find(key);
        if (it != physicalKeyCodes.end() && IsRepeatableKeyCode(it->second)) nextRepeatTimes[key] = at;
    }
}

void SwfInputManager::DispatchKeyEvents() {
    // A snapshot: events that handlers queue (an inject from a key handler) wait for the next
    // dispatch instead of keeping this one running.
    const std::vector<SwfKeyEventData> downs = pendingKeyDowns;
    const std::vector<SwfKeyEventData> ups = pendingKeyUps;
    for (int pass = 0; pass < 2; ++pass) {
        for (const SwfKeyEventData& entry : pass == 0 ? downs : ups) {
            lastKeyCode = entry.keyCode;
            lastCharCode = entry.charCode;
            lastKeyFromKeyboard = entry.fromKeyboard;
            lastKeyRepeat = entry.repeat;
            lastKeyFromDevice = !dispatchingInjectedKeys;
            KeyEventRaised.Invoke(entry);
            BroadcastClipEvent.Invoke(pass == 0 ? kClipKeyDown : kClipKeyUp);
        }
    }
}

bool SwfInputManager::SetLockKeyState(int32_t keyCode, bool on) {
    RecordScope scope(*this, 12);
    if (scope.Skip()) return false;
    if (PayloadWriter* w = scope.Writer()) {
        w->WriteZigZag(keyCode);
        w->WriteBool(on);
    }
    if (disposed || !KeyboardDetail::IsLockKeyCode(keyCode)) return false;
    if (on) {
        KeyboardDetail::Add(toggledKeys, keyCode);
    } else {
        KeyboardDetail::Remove(toggledKeys, keyCode);
    }
    return true;
}

void SwfInputManager::InjectKey(int32_t keyCode, int32_t charCode, bool down, int32_t physicalKey) {
    RecordScope scope(*this, 13);
    if (scope.Skip()) return;
    if (PayloadWriter* w = scope.Writer()) {
        w->WriteZigZag(keyCode);
        w->WriteZigZag(charCode);
        w->WriteBool(down);
        w->WriteZigZag(physicalKey);
    }
    if (disposed || keyCode == 0) return;
    // Injected keys go out through their own queue, so the frame's queued physical key events
    // survive an inject made from inside a key handler.
    std::vector<SwfKeyEventData> downs, ups;
    if (down) {
        const bool isNew = KeyboardDetail::Add(injectedKeysDown, keyCode);
        if (isNew) {
            AddKeyHold(keyCode);
            ToggleKeyState(keyCode);
        }
        downs.push_back(SwfKeyEventData{keyCode, charCode, true, !isNew, physicalKey, false});
    } else {
        if (!KeyboardDetail::Remove(injectedKeysDown, keyCode)) return;
        RemoveKeyHold(keyCode);
        if (!IsKeyDown(keyCode)) ups.push_back(SwfKeyEventData{keyCode, charCode, false, false, physicalKey, false});
    }
    KeyboardDetail::ScopedFlag injecting(dispatchingInjectedKeys);
    DispatchOwnKeyEvents(std::move(downs), std::move(ups));
}

// --- Text and input method ---

void SwfInputManager::UpdateKeyboardSubscription() {
    Keyboard* keyboard = Keyboard::GetCurrent();
    const int32_t generation =
        keyboard != nullptr && InputSystem::IsReplaying() ? InputSystem::GetReplayGeneration() : 0;
    if (keyboard == subscribedKeyboard && generation == subscribedKeyboardGeneration) return;
    if (subscribedKeyboard != nullptr) {
        ClearKeyboardSubscription();
        ReleaseAllPhysicalKeys(true);
        suppressKeysUntilReleased = true;
    }
    subscribedKeyboard = keyboard;
    subscribedKeyboardGeneration = keyboard != nullptr ? generation : 0;
    textInputSubscription = imeSubscription = 0;
    if (keyboard != nullptr) {
        textInputSubscription = keyboard->onTextInput.Add([this](char16_t unit) { HandleTextInputUnit(unit); });
        imeSubscription = keyboard->onIMECompositionChange.Add(
            [this](const InputSystem::IMECompositionString& text) { HandleImeComposition(text); });
        if (imeEnabled) Keyboard::SetIMEEnabled(true);
    }
    ClearTypedText();
}

void SwfInputManager::ClearKeyboardSubscription() {
    if (subscribedKeyboard != nullptr) {
        const bool live =
            subscribedKeyboardGeneration == 0 ||
            (InputSystem::IsReplaying() && subscribedKeyboardGeneration == InputSystem::GetReplayGeneration());
        if (live) {
            subscribedKeyboard->onTextInput.Remove(textInputSubscription);
            subscribedKeyboard->onIMECompositionChange.Remove(imeSubscription);
        }
    }
    subscribedKeyboard = nullptr;
    subscribedKeyboardGeneration = 0;
    textInputSubscription = imeSubscription = 0;
}

void SwfInputManager::HandleTextInputUnit(char16_t unit) {
    if (disposed || keyboardSuspended || inputBlocked) return;
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        if (pendingHighSurrogate != 0) {
            typedCharacters.push_back((pendingHighSurrogate - 0xD800) * 0x400 + (unit - 0xDC00) + 0x10000);
            pendingHighSurrogate = 0;
        }
        return;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        pendingHighSurrogate = unit;
        return;
    }
    pendingHighSurrogate = 0;
    typedCharacters.push_back(unit);
}

void SwfInputManager::HandleImeComposition(const std::u16string& composition) {
    if (disposed || keyboardSuspended || inputBlocked) return;
    pendingComposition = composition;
    compositionChanged = true;
}

void SwfInputManager::FlushTypedCharacters() {
    bool standAlone = true;
    if (compositionChanged) {
        compositionChanged = false;
        const std::u16string text = pendingComposition.value_or(std::u16string());
        if (compositionActive) standAlone = !text.empty();
        compositionActive = !text.empty();
        ImeCompositionChanged.Invoke(text, -1, -1);
    }
    {
        struct Clear {
            bool& flag;
            ~Clear() { flag = false; }
        } clear{charactersFromKeyPresses};
        charactersFromKeyPresses = true;
        const std::vector<int32_t> typed = typedCharacters;
        for (int32_t c : typed) CharacterTyped.Invoke(c);
    }
    if (!standAlone && !typedCharacters.empty()) {
        std::u16string text;
        for (int32_t c : typedCharacters) {
            if (c >= 0x10000) {
                text.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
                text.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
            } else {
                text.push_back(static_cast<char16_t>(c));
            }
        }
        TextInput.Invoke(text);
    }
    typedCharacters.clear();
    typedCharacterCursor = 0;
}

void SwfInputManager::SetImeEnabled(bool enabled) {
    RecordScope scope(*this, 8);
    if (scope.Skip()) return;
    if (PayloadWriter* w = scope.Writer()) w->WriteBool(enabled);
    if (enabled == imeEnabled) return;
    imeEnabled = enabled;
    if (subscribedKeyboard == nullptr) return;
    try {
        Keyboard::SetIMEEnabled(enabled);
    } catch (const std::exception&) {
        // The platform may refuse; the request is kept for the next keyboard.
    }
}

void SwfInputManager::SetImeComposition(const std::u16string& text, int32_t first, int32_t second) {
    RecordScope scope(*this, 9);
    if (scope.Skip()) return;
    if (PayloadWriter* w = scope.Writer()) {
        w->WriteUtf16(text);
        w->WriteZigZag(first);
        w->WriteZigZag(second);
    }
    if (disposed) return;
    ImeCompositionChanged.Invoke(text, first, second);
}

bool SwfInputManager::InsertCharacter(uint32_t codePoint) {
    RecordScope scope(*this, 10);
    if (scope.Skip()) return false;
    if (PayloadWriter* w = scope.Writer()) w->WriteZigZag(static_cast<int32_t>(codePoint));
    if (disposed || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return false;
    charactersFromKeyPresses = false;
    CharacterTyped.Invoke(static_cast<int32_t>(codePoint));
    return true;
}

bool SwfInputManager::InsertText(const std::u16string& text) {
    RecordScope scope(*this, 11);
    if (scope.Skip()) return false;
    if (PayloadWriter* w = scope.Writer()) w->WriteUtf16(text);
    if (disposed) return false;
    std::vector<int32_t> points;
    points.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            points.push_back((unit - 0xD800) * 0x400 + (text[i + 1] - 0xDC00) + 0x10000);
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        } else {
            points.push_back(unit);
        }
    }
    charactersFromKeyPresses = false;
    for (int32_t c : points) CharacterTyped.Invoke(c);
    return true;
}

}  // namespace Veltrane::Input
