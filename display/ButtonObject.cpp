#include "display/ButtonObject.h"

#include "base/GcTracer.h"
#include "display/ButtonStateContainer.h"
#include "tags/SwfButtonCharacter.h"

namespace Veltrane::Display {

namespace ButtonObjectDetail {

// The script-assigned content of a state container, when it lives elsewhere.
DisplayObject* DisplacedContent(DisplayObjectContainer* container) {
    auto* state = dynamic_cast<ButtonStateContainer*>(container);
    if (state == nullptr || state->content == nullptr || state->content->parent == container) return nullptr;
    return state->content;
}

// Moves a state's script content into its container (one object may serve several states).
void ReattachContent(DisplayObjectContainer* container) {
    auto* state = dynamic_cast<ButtonStateContainer*>(container);
    if (state == nullptr || state->content == nullptr || state->content->parent == container) return;
    if (state->content->parent != nullptr) state->content->parent->RemoveChild(state->content);
    state->AddChild(state->content);
}

}  // namespace ButtonObjectDetail

ButtonObject::ButtonObject() = default;

ButtonObject::~ButtonObject() = default;

void ButtonObject::Trace(GcTracer& tracer) {
    DisplayObjectContainer::Trace(tracer);
    for (DisplayObjectContainer* state : states) tracer.Mark(state);
}

const char* ButtonObject::GetClassName() const { return "ButtonObject"; }
ButtonObject* ButtonObject::AsButton() { return this; }

DisplayObjectContainer* ButtonObject::HitAreaContainer() const {
    if (DisplayObjectContainer* hit = states[kHitState]) {
        if (DisplayObject* content = ButtonObjectDetail::DisplacedContent(hit)) {
            if (content->parent != nullptr) return content->parent;
        } else if (!hit->children.empty()) {
            return hit;
        }
    }
    if (DisplayObjectContainer* up = states[kUpState]; up != nullptr && !up->children.empty()) return up;
    return GetCurrentState();
}

bool ButtonObject::HitTestContent(bool shapeFlag, Vector2 stagePoint) {
    DisplayObjectContainer* shown = GetCurrentState();
    return shown != nullptr && shown->HitTestContent(shapeFlag, stagePoint);
}

bool ButtonObject::HitTestMask(bool shapeFlag, Vector2 stagePoint) {
    DisplayObjectContainer* area = HitAreaContainer();
    return area != nullptr && area->HitTestMask(shapeFlag, stagePoint);
}

bool ButtonObject::HitTestPointer(bool shapeFlag, Vector2 stagePoint) { return HitTestMask(shapeFlag, stagePoint); }

TwipsRect ButtonObject::GetFocusRectBounds() {
    DisplayObjectContainer* hit = states[kHitState];
    if (hit == nullptr) return TwipsRect::Empty;
    if (DisplayObject* content = ButtonObjectDetail::DisplacedContent(hit)) return content->GetVisibleBounds(nullptr);
    return hit->GetVisibleBounds(nullptr);
}

void ButtonObject::AdvanceFrame() {
    DisplayObjectContainer::AdvanceFrame();
    FrameAdvanceScope scope;
    for (std::int32_t s = kUpState; s <= kDownState; ++s)
        if (DisplayObjectContainer* state = states[static_cast<std::size_t>(s)]) scope.Call(state);
    scope.Finish();
}

void ButtonObject::OnRemoved() {
    for (DisplayObjectContainer* state : states)
        if (state != nullptr) state->OnRemoved();
    DisplayObjectContainer::OnRemoved();
}

DisplayObjectContainer* ButtonObject::GetCurrentState() const {
    if (currentState < 0 || currentState >= kHitState) return nullptr;
    return states[static_cast<std::size_t>(currentState)];
}

void ButtonObject::SetStateContainer(std::int32_t state, DisplayObjectContainer* container) {
    if (state < kUpState || state > kHitState) return;
    states[static_cast<std::size_t>(state)] = container;
    if (container != nullptr) {
        container->parent = this;
        container->placementStamp = DisplayList::frameStamp;
        container->InvalidateTransform();
    }
}

void ButtonObject::SetState(std::int32_t state) {
    if (state == currentState) return;
    previousState = currentState;
    currentState = state;
    ButtonObjectDetail::ReattachContent(GetCurrentState());
    if (stateChanged) stateChanged(this);
}

void ButtonObject::SetEnabled(bool on) {
    enabled = on ? 1 : 0;
    if (on) return;
    if (currentState != kUpState) {
        previousState = currentState;
        currentState = kUpState;
        ButtonObjectDetail::ReattachContent(states[kUpState]);
        if (stateChanged) stateChanged(this);
    }
    isOver = 0;
    isDown = 0;
    pointerInside = 0;
    pressed = 0;
}

void ButtonObject::ReattachStateContent() { ButtonObjectDetail::ReattachContent(GetCurrentState()); }

bool ButtonObject::IsStateContainer(const DisplayObject* object) const {
    if (object == nullptr) return false;
    for (DisplayObjectContainer* state : states)
        if (state == object) return true;
    return false;
}

bool ButtonObject::IsInactiveStateContainer(const DisplayObject* object) const {
    if (object == nullptr || !rebuildsStates) return false;
    if (object == GetCurrentState()) return false;
    return IsStateContainer(object);
}

}  // namespace Veltrane::Display
