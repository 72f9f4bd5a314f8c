// What the runtime asks of the movie-side input manager. The manager lives
// above the runtime (it reads the devices); the runtime sees it only through
// this interface and works without one. The defaults answer as a manager
// without the feature would.
#pragma once

#include <cstdint>
#include <string>

#include "base/Matrix2D.h"

namespace Veltrane::Display {
class DisplayObject;
}

namespace Veltrane::Core {

// The key event the manager is delivering now.
struct SwfCurrentKeyState {
    std::int32_t keyCode = 0;
    std::int32_t charCode = 0;
    bool textInput = false;
    bool repeat = false;
    bool deferred = false;
};

class ISwfInputManager {
public:
    virtual ~ISwfInputManager() = default;

    // The pointer in stage coordinates (twips).
    virtual Types::Vector2 PointerPosition() const = 0;
    // Told after every update with the movie frames it ran.
    virtual void NoteUpdateFrames(std::int32_t frames) = 0;

    // Whether a key (Flash key code) is held.
    virtual bool IsKeyDown(std::int32_t /*keyCode*/) const { return false; }
    virtual SwfCurrentKeyState CurrentKeyState() const { return {}; }
    // Whether the characters arriving now are the keyboard's typed text.
    virtual bool DeliveringTypedText() const { return false; }
    // Clicks counted for the current press.
    virtual std::int32_t ClickCount() const { return 1; }
    // Focus navigation; true when the focus moved.
    virtual bool NavigateTabFocus(bool /*backward*/) { return false; }
    virtual bool NavigateArrowFocus(std::int32_t /*keyCode*/) { return false; }
    // Mouse lock keeps the stage the target while the pointer is outside.
    virtual bool MouseLocked() const { return false; }
    virtual bool PrimaryButtonDown() const { return false; }
    // The object the pointer came from or went to, for RollOver and RollOut.
    virtual Display::DisplayObject* RelatedObject() const { return nullptr; }
    // A right press opened the context menu: its "onMouseDown" broadcast is left out.
    virtual void ConsumeRightPress() {}
    // The input method: its switch, its preview (the manager answers with a
    // composition event) and text handed back as typed text.
    virtual bool ImeEnabled() const { return false; }
    virtual void SetImeEnabled(bool) {}
    virtual void SetImeComposition(const std::u16string&, std::int32_t, std::int32_t) {}
    virtual void InsertText(const std::u16string&) {}
};

}  // namespace Veltrane::Core
