// ActionScript button: up, over, down and hit state containers.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "display/DisplayObjectContainer.h"

namespace Veltrane::Tags {
class SwfButtonCharacter;
}

namespace Veltrane::Display {

class ButtonObject : public DisplayObjectContainer {
public:
    static constexpr std::int32_t kUpState = 0;
    static constexpr std::int32_t kOverState = 1;
    static constexpr std::int32_t kDownState = 2;
    static constexpr std::int32_t kHitState = 3;

    ButtonObject();
    ~ButtonObject() override;

    void Trace(GcTracer& tracer) override;
    const char* GetClassName() const override;
    ButtonObject* AsButton() override;
    // Script point tests see what the button shows: the shown state's content.
    bool HitTestContent(bool shapeFlag, Vector2 stagePoint) override;
    // The hit-area test: the hit state, else the up state, else the shown one;
    // visibility is ignored, so the never-drawn hit state reacts.
    bool HitTestMask(bool shapeFlag, Vector2 stagePoint) override;
    // The pointer finds a button by its hit area: its states are no children.
    bool HitTestPointer(bool shapeFlag, Vector2 stagePoint) override;
    // The hit area's visible bounds; empty without a hit state.
    TwipsRect GetFocusRectBounds() override;
    void AdvanceFrame() override;
    void OnRemoved() override;

    // The displayed state container, or null.
    DisplayObjectContainer* GetCurrentState() const;
    // Installs a state container; its parent is the button although it is not a child.
    void SetStateContainer(std::int32_t state, DisplayObjectContainer* container);
    void SetState(std::int32_t state);
    void SetEnabled(bool on);
    void ReattachStateContent();
    bool IsStateContainer(const DisplayObject* object) const;
    bool IsInactiveStateContainer(const DisplayObject* object) const;
    // The container the hit-area test asks, or null.
    DisplayObjectContainer* HitAreaContainer() const;

    std::shared_ptr<Tags::SwfButtonCharacter> buttonCharacter;
    std::array<DisplayObjectContainer*, 4> states{};
    // ActionScript 1/2 buttons refill a state's container whenever it is shown.
    std::uint8_t rebuildsStates = 1;
    // While set, what sits in a state container other than the current one has
    // no root and no stage for ActionScript 3; building all four states clears it.
    std::uint8_t inactiveStatesDetached = 1;
    std::function<void(ButtonObject*)> stateChanged;
    std::int32_t previousState = kUpState;
    std::int32_t currentState = kUpState;
    std::uint8_t isOver = 0;
    std::uint8_t isDown = 0;
    // What the pointer last did to the button: inside its hit area, pressed (shown down).
    std::uint8_t pointerInside = 0;
    std::uint8_t pressed = 0;
    std::uint8_t trackAsMenu = 0;
    std::uint8_t enabled = 1;
};

}  // namespace Veltrane::Display
