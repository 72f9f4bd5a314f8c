// The global Key object and the key state it reads. Key reads an
// Avm1KeyInput, not the input manager directly, so that it can be driven
// without a window; Avm1InputManagerSource adapts the runtime's input
// manager.
#pragma once

#include <array>
#include <cstdint>

namespace Veltrane::Input {
class SwfInputManager;
}

namespace Veltrane::Avm1 {

class Avm1Context;

// What Key and Mouse read and change of the player's input state.
class Avm1KeyInput {
public:
    virtual ~Avm1KeyInput() = default;
    // Flash key codes held down now.
    virtual bool IsKeyDown(int32_t keyCode) const = 0;
    // True for a lock key (20, 144, 145) whose lock is on.
    virtual bool IsKeyToggled(int32_t keyCode) const = 0;
    // The key and character codes of the last key event delivered to the movie.
    virtual int32_t LastKeyCode() const = 0;
    virtual int32_t LastCharCode() const = 0;
    // Records a code (0 to 255) that a script polled.
    virtual void MarkKeyPolled(int32_t keyCode) = 0;
    virtual bool IsMouseVisible() const = 0;
    virtual void SetMouseVisible(bool visible) = 0;
};

// The runtime's input manager as Key and Mouse see it, with the record of
// the key codes scripts polled.
class Avm1InputManagerSource final : public Avm1KeyInput {
public:
    explicit Avm1InputManagerSource(Input::SwfInputManager* manager) : manager_(manager) {}

    bool IsKeyDown(int32_t keyCode) const override;
    bool IsKeyToggled(int32_t keyCode) const override;
    int32_t LastKeyCode() const override;
    int32_t LastCharCode() const override;
    void MarkKeyPolled(int32_t keyCode) override;
    bool IsMouseVisible() const override;
    void SetMouseVisible(bool visible) override;

    bool WasKeyPolled(int32_t keyCode) const;
    int32_t PolledKeyCount() const { return polledCount_; }

private:
    Input::SwfInputManager* manager_;
    std::array<uint64_t, 4> polled_{};
    int32_t polledCount_ = 0;
};

namespace Avm1RuntimeBuiltins {

// The 19 key constants in the order they are stored.
struct KeyConstant {
    const char16_t* name;
    int32_t code;
};
extern const KeyConstant KeyConstants[19];

// Key in the current builtin set; nothing without an input source. The
// source must outlive the context.
void InstallKey(Avm1Context* context, Avm1KeyInput* input);

}  // namespace Avm1RuntimeBuiltins

}  // namespace Veltrane::Avm1
