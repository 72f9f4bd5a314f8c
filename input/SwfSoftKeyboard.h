// The movie's soft keyboard: opens the platform's on-screen keyboard for the object that needs
// text entry, raises the soft-keyboard script events through a hook, and feeds the platform
// keyboard's edits back into the movie as Backspaces and inserted text. Only hosts with a
// touch keyboard on a mobile device get one; on the desktop Create answers null.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/GcObject.h"

namespace Veltrane::Platform {
class Host;
}

namespace Veltrane::Display {
class DisplayObject;
}

namespace Veltrane::Input {

class SwfInputManager;

class ISwfSoftKeyboardPlatform {
public:
    virtual ~ISwfSoftKeyboardPlatform() = default;
    virtual void Open(const std::u16string& text, bool multiline, bool password, int32_t maxChars) = 0;
    virtual void Close() = 0;
    virtual bool IsActive() = 0;
    virtual std::u16string GetText() = 0;
    // x, y, width, height; zeros when the host gives none.
    virtual void GetArea(float& x, float& y, float& width, float& height) = 0;
};

class SwfSoftKeyboard : public GcObject {
public:
    explicit SwfSoftKeyboard(std::shared_ptr<ISwfSoftKeyboardPlatform> platform);
    ~SwfSoftKeyboard() override;
    void Trace(GcTracer& tracer) override;

    // Null unless the device is a mobile one whose host has a touch keyboard.
    static SwfSoftKeyboard* Create(Platform::Host* host, bool mobileDevice);

    void HandleFocusChange(Display::DisplayObject* newFocus);
    void Activate(Display::DisplayObject* target, const std::u16string& triggerType);
    void Deactivate();
    bool RequestActivation(Display::DisplayObject* target);
    void HandlePress(Display::DisplayObject* target);
    void SyncText(SwfInputManager* inputManager);
    bool NeedsSoftKeyboard(Display::DisplayObject* object);

    std::function<bool(Display::DisplayObject*, const std::u16string&, const std::u16string&)>
        dispatchSoftKeyboardEvent;
    std::function<void(Display::DisplayObject*)> prepareTextField;
    std::function<bool(Display::DisplayObject*)> needsSoftKeyboardQuery;
    std::shared_ptr<ISwfSoftKeyboardPlatform> platform;
    Display::DisplayObject* activeTarget = nullptr;
    std::u16string lastText;
};

}  // namespace Veltrane::Input
