#include <string>

#include "input/SwfInputManager.h"

namespace Veltrane::Input {

std::string SerializeInputConfiguration(const SwfInputConfiguration& c) {
    PayloadWriter w;
    w.WriteByte(1);
    w.WriteBool(c.keyboardEnabled);
    w.WriteBool(c.mouseEnabled);
    w.WriteBool(c.touchEnabled);
    w.WriteBool(c.longPressRightClick);
    w.WriteFloat(c.longPressSeconds);
    w.WriteFloat(c.touchSlop);
    w.WriteBool(c.pinchZoomEnabled);
    w.WriteBool(c.releaseInputOnFocusLoss);
    w.WriteBool(c.keyRepeatEnabled);
    w.WriteFloat(c.keyRepeatDelay);
    w.WriteFloat(c.keyRepeatInterval);
    w.WriteZigZag(c.maxRepeatsPerUpdate);
    w.WriteBool(c.mouseLockAllowed);
    w.WriteBool(c.restoreCursorOnReset);
    w.WriteFloat(c.mouseLockSensitivity.x);
    w.WriteFloat(c.mouseLockSensitivity.y);
    w.WriteFloat(c.wheelScale);
    w.WriteFloat(c.wheelLineHeight);
    w.WriteByte(c.boundKeysOnly);
    WriteKeyBindings(w, c.keyBindings);
    return std::move(w.bytes);
}

std::shared_ptr<SwfInputConfiguration> ParseInputConfiguration(const std::string& bytes) {
    if (bytes.empty() || static_cast<uint8_t>(bytes[0]) != 1) return nullptr;
    PayloadReader r(bytes);
    r.ReadByte();
    auto c = std::make_shared<SwfInputConfiguration>();
    c->keyboardEnabled = r.ReadBool();
    c->mouseEnabled = r.ReadBool();
    c->touchEnabled = r.ReadBool();
    c->longPressRightClick = r.ReadBool();
    c->longPressSeconds = r.ReadFloat();
    c->touchSlop = r.ReadFloat();
    c->pinchZoomEnabled = r.ReadBool();
    c->releaseInputOnFocusLoss = r.ReadBool();
    c->keyRepeatEnabled = r.ReadBool();
    c->keyRepeatDelay = r.ReadFloat();
    c->keyRepeatInterval = r.ReadFloat();
    c->maxRepeatsPerUpdate = r.ReadZigZag();
    c->mouseLockAllowed = r.ReadBool();
    c->restoreCursorOnReset = r.ReadBool();
    c->mouseLockSensitivity.x = r.ReadFloat();
    c->mouseLockSensitivity.y = r.ReadFloat();
    c->wheelScale = r.ReadFloat();
    c->wheelLineHeight = r.ReadFloat();
    c->boundKeysOnly = r.ReadByte();
    c->keyBindings = ReadKeyBindings(r);
    if (r.truncated) return nullptr;
    return c;
}

void WriteKeyBindings(PayloadWriter& w, const std::vector<std::shared_ptr<SwfKeyBinding>>& bindings) {
    w.WriteVarUInt(bindings.size());
    for (const auto& binding : bindings) {
        w.WriteBool(binding != nullptr);
        if (!binding) continue;
        w.WriteZigZag(binding->key);
        w.WriteZigZag(binding->keyCode);
        w.WriteZigZag(binding->charCode);
        w.WriteZigZag(binding->shiftedCharCode);
    }
}

std::vector<std::shared_ptr<SwfKeyBinding>> ReadKeyBindings(PayloadReader& r) {
    std::vector<std::shared_ptr<SwfKeyBinding>> out;
    const uint64_t count = r.ReadVarUInt();
    // Every entry takes at least its presence byte.
    if (r.truncated || count > r.Remaining()) {
        r.truncated = true;
        return out;
    }
    out.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count && !r.truncated; ++i) {
        if (!r.ReadBool()) {
            out.push_back(nullptr);
            continue;
        }
        auto binding = std::make_shared<SwfKeyBinding>();
        binding->key = r.ReadZigZag();
        binding->keyCode = r.ReadZigZag();
        binding->charCode = r.ReadZigZag();
        binding->shiftedCharCode = r.ReadZigZag();
        out.push_back(std::move(binding));
    }
    return out;
}

void SwfInputManager::ReplayInputCall(PayloadReader& r) {
    // The replay scope: the calls below neither record nor skip.
    struct ReplayScope {
        int32_t& depth;
        explicit ReplayScope(int32_t& d) : depth(d) { ++depth; }
        ~ReplayScope() { --depth; }
    } scope(recordDepth_);
    const uint8_t call = r.ReadByte();
    const auto desync = [&](const std::string& text) {
        if (recorder) recorder->ReportDesync(text);
    };
    if (r.truncated) {
        desync("input call payload truncated");
        return;
    }
    // Every field is read before the call: a record cut short reports a desynchronisation and
    // calls nothing, instead of calling with zeros.
    const auto ok = [&]() {
        if (!r.truncated) return true;
        desync("input call " + std::to_string(call) + " payload truncated");
        return false;
    };
    // An identifier so large that its token wraps to null names no owner.
    bool badOwner = false;
    const auto readOwner = [&]() {
        const void* owner = OwnerTokenForRecordId(r.ReadVarUInt());
        badOwner = badOwner || owner == nullptr;
        return owner;
    };
    const auto ownerOk = [&]() {
        if (!ok()) return false;
        if (!badOwner) return true;
        desync("input call " + std::to_string(call) + " names no owner");
        return false;
    };
    switch (call) {
    case 1: {
        const bool visible = r.ReadBool();
        if (ok()) SetMouseVisible(visible);
        return;
    }
    case 2: {
        const std::string bytes = r.ReadBytes();
        if (ok()) SetInputSettings(ParseInputConfiguration(bytes));
        return;
    }
    case 3: {
        auto bindings = ReadKeyBindings(r);
        if (ok()) SetKeyBindings(bindings);
        return;
    }
    case 4: {
        const float x = r.ReadFloat(), y = r.ReadFloat();
        const bool down = r.ReadBool();
        if (ok()) SetExternalPointer(down, Vector2{x, y});
        return;
    }
    case 5: {
        const float x = r.ReadFloat(), y = r.ReadFloat();
        const auto buttons = static_cast<uint32_t>(r.ReadVarUInt());
        const int32_t clicks = r.ReadZigZag();
        const bool force = r.ReadBool();
        if (ok()) SetExternalPointerState(buttons, clicks, force, Vector2{x, y});
        return;
    }
    case 6: RefreshPointerTarget(); return;
    case 7: {
        const float delta = r.ReadFloat();
        if (ok()) ScrollWheel(delta);
        return;
    }
    case 8: {
        const bool enabled = r.ReadBool();
        if (ok()) SetImeEnabled(enabled);
        return;
    }
    case 9: {
        const std::u16string text = r.ReadUtf16();
        const int32_t first = r.ReadZigZag(), second = r.ReadZigZag();
        if (ok()) SetImeComposition(text, first, second);
        return;
    }
    case 10: {
        const int32_t codePoint = r.ReadZigZag();
        if (ok()) InsertCharacter(static_cast<uint32_t>(codePoint));
        return;
    }
    case 11: {
        const std::u16string text = r.ReadUtf16();
        if (ok()) InsertText(text);
        return;
    }
    case 12: {
        const int32_t keyCode = r.ReadZigZag();
        const bool on = r.ReadBool();
        if (ok()) SetLockKeyState(keyCode, on);
        return;
    }
    case 13: {
        const int32_t keyCode = r.ReadZigZag(), charCode = r.ReadZigZag();
        const bool down = r.ReadBool();
        const int32_t physicalKey = r.ReadZigZag();
        if (ok()) InjectKey(keyCode, charCode, down, physicalKey);
        return;
    }
    case 14:
    case 16:
    case 17:
    case 26:
    case 27: {
        const bool value = r.ReadBool();
        if (!ok()) return;
        if (call == 14) SetFocused(value);
        if (call == 16) SetOverlayCursor(value);
        if (call == 17) SetBlocked(value);
        if (call == 26) SetMouseSuspended(value);
        if (call == 27) SetKeyboardSuspended(value);
        return;
    }
    case 15: Reset(); return;
    case 28: {
        const int32_t keyCode = r.ReadZigZag();
        const bool reserved = r.ReadBool();
        if (ok()) SetReservedKey(keyCode, reserved);
        return;
    }
    case 18: {
        const void* owner = readOwner();
        const int32_t keyCode = r.ReadZigZag();
        const bool down = r.ReadBool();
        const int32_t charCode = r.ReadZigZag();
        if (ownerOk()) SetOwnerKeyState(owner, keyCode, down, charCode);
        return;
    }
    case 19: {
        const void* owner = readOwner();
        const auto buttons = static_cast<int32_t>(r.ReadVarUInt());
        if (ownerOk()) SetOwnerPointerButtons(owner, buttons);
        return;
    }
    case 20:
    case 21: {
        const float x = r.ReadFloat(), y = r.ReadFloat();
        if (!ok()) return;
        if (call == 20) SetVirtualPointerPosition(Vector2{x, y});
        if (call == 21) MoveVirtualPointer(Vector2{x, y});
        return;
    }
    case 22: {
        const float x = r.ReadFloat(), y = r.ReadFloat(), reach = r.ReadFloat();
        if (ok()) NudgeVirtualPointer(Vector2{x, y}, reach);
        return;
    }
    case 23: {
        const void* owner = readOwner();
        const int32_t stick = r.ReadZigZag();
        const float x = r.ReadFloat(), y = r.ReadFloat();
        if (ownerOk()) SetOwnerStick(owner, stick, Vector2{x, y});
        return;
    }
    case 24: {
        const void* owner = readOwner();
        const bool immediate = r.ReadBool();
        if (ownerOk()) ReleaseOwner(owner, immediate);
        return;
    }
    case 25: {
        const int32_t touchId = r.ReadZigZag();
        const bool claimed = r.ReadBool();
        if (ok()) SetTouchClaimed(touchId, claimed);
        return;
    }
    default: desync("unknown input call " + std::to_string(call)); return;
    }
}

}  // namespace Veltrane::Input
