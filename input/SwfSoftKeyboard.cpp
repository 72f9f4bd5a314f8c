#include "input/SwfSoftKeyboard.h"

#include <algorithm>

#include "base/Exception.h"
#include "base/GcTracer.h"
#include "base/TextEncoding.h"
#include "display/TextFieldObject.h"
#include "input/SwfInputManager.h"
#include "platform/Host.h"

namespace Veltrane::Input {

namespace SoftKeyboardDetail {

const std::u16string kUserTriggered = u"userTriggered";
const std::u16string kContentTriggered = u"contentTriggered";

// The host's touch keyboard.
class UnityTouchKeyboard : public ISwfSoftKeyboardPlatform {
public:
    explicit UnityTouchKeyboard(Platform::Host* host) : host_(host) {}
    void Open(const std::u16string& text, bool multiline, bool password, int32_t maxChars) override {
        host_->ShowTouchKeyboard(TextEncoding::Utf16ToUtf8(text), password ? 1 : 0, multiline ? 1 : 0,
                                 std::max(0, maxChars));
        open_ = true;
    }
    void Close() override {
        if (open_) host_->HideTouchKeyboard();
        open_ = false;
    }
    bool IsActive() override { return open_ && host_->IsTouchKeyboardVisible(); }
    std::u16string GetText() override {
        return open_ ? TextEncoding::Utf8ToUtf16(host_->GetTouchKeyboardText()) : std::u16string();
    }
    void GetArea(float& x, float& y, float& width, float& height) override {
        int32_t ix = 0, iy = 0, iw = 0, ih = 0;
        if (!host_->GetTouchKeyboardArea(ix, iy, iw, ih)) ix = iy = iw = ih = 0;
        x = static_cast<float>(ix);
        y = static_cast<float>(iy);
        width = static_cast<float>(iw);
        height = static_cast<float>(ih);
    }

private:
    Platform::Host* host_;
    bool open_ = false;
};

}  // namespace SoftKeyboardDetail

SwfSoftKeyboard::SwfSoftKeyboard(std::shared_ptr<ISwfSoftKeyboardPlatform> keyboard) : platform(std::move(keyboard)) {
    if (!platform) throw ArgumentNullException("platform");
}

SwfSoftKeyboard::~SwfSoftKeyboard() = default;

void SwfSoftKeyboard::Trace(GcTracer& tracer) { tracer.Mark(activeTarget); }

SwfSoftKeyboard* SwfSoftKeyboard::Create(Platform::Host* host, bool mobileDevice) {
    if (host == nullptr || !mobileDevice || !host->HasTouchKeyboard()) return nullptr;
    return new SwfSoftKeyboard(std::make_shared<SoftKeyboardDetail::UnityTouchKeyboard>(host));
}

bool SwfSoftKeyboard::NeedsSoftKeyboard(Display::DisplayObject* object) {
    if (object == nullptr) return false;
    if (auto* field = dynamic_cast<Display::TextFieldObject*>(object)) {
        if (field->isInput && field->selectable) return true;
    }
    return needsSoftKeyboardQuery && needsSoftKeyboardQuery(object);
}

void SwfSoftKeyboard::Activate(Display::DisplayObject* target, const std::u16string& triggerType) {
    if (target == activeTarget) return;
    if (activeTarget != nullptr) Deactivate();
    if (dispatchSoftKeyboardEvent && !dispatchSoftKeyboardEvent(target, u"softKeyboardActivating", triggerType)) return;
    std::u16string text;
    bool multiline = false, password = false;
    int32_t maxChars = 0;
    if (auto* field = dynamic_cast<Display::TextFieldObject*>(target)) {
        if (prepareTextField) prepareTextField(field);
        text = field->text;
        multiline = field->multiline;
        password = field->password;
        maxChars = field->maxChars;
    }
    lastText = text;
    platform->Open(lastText, multiline, password, maxChars);
    activeTarget = target;
    if (dispatchSoftKeyboardEvent) dispatchSoftKeyboardEvent(target, u"softKeyboardActivate", triggerType);
}

void SwfSoftKeyboard::Deactivate() {
    if (activeTarget == nullptr) return;
    Display::DisplayObject* was = activeTarget;
    activeTarget = nullptr;
    platform->Close();
    if (dispatchSoftKeyboardEvent)
        dispatchSoftKeyboardEvent(was, u"softKeyboardDeactivate", SoftKeyboardDetail::kUserTriggered);
}

void SwfSoftKeyboard::HandleFocusChange(Display::DisplayObject* newFocus) {
    if (NeedsSoftKeyboard(newFocus)) {
        Activate(newFocus, SoftKeyboardDetail::kUserTriggered);
    } else if (activeTarget != nullptr && activeTarget != newFocus) {
        Deactivate();
    }
}

bool SwfSoftKeyboard::RequestActivation(Display::DisplayObject* target) {
    if (!NeedsSoftKeyboard(target)) return false;
    Activate(target, SoftKeyboardDetail::kContentTriggered);
    return activeTarget == target;
}

void SwfSoftKeyboard::HandlePress(Display::DisplayObject* target) {
    if (!NeedsSoftKeyboard(target)) return;
    if (activeTarget == nullptr) {
        Activate(target, SoftKeyboardDetail::kUserTriggered);
        return;
    }
    if (activeTarget != target) return;
    if (auto* field = dynamic_cast<Display::TextFieldObject*>(target)) {
        lastText = field->text;
        platform->Open(lastText, field->multiline, field->password, field->maxChars);
    } else {
        platform->Open(lastText, false, false, 0);
    }
}

void SwfSoftKeyboard::SyncText(SwfInputManager* inputManager) {
    if (inputManager == nullptr || activeTarget == nullptr) return;
    const std::u16string current = platform->GetText();
    if (current != lastText) {
        size_t prefix = 0;
        const size_t shorter = std::min(current.size(), lastText.size());
        while (prefix < shorter && current[prefix] == lastText[prefix]) ++prefix;
        for (size_t i = prefix; i < lastText.size(); ++i) {
            inputManager->InjectKey(8, 8, true, 0);
            inputManager->InjectKey(8, 8, false, 0);
        }
        if (current.size() > prefix) inputManager->InsertText(current.substr(prefix));
        lastText = current;
    }
    if (!platform->IsActive()) Deactivate();
}

}  // namespace Veltrane::Input
