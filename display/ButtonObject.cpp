#include "display/ButtonObject.h"

#include "base/GcTracer.h"

namespace Veltrane::Display {

ButtonObject::ButtonObject() = default;

ButtonObject::~ButtonObject() = default;

void ButtonObject::Trace(GcTracer& tracer) {
  DisplayObjectContainer::Trace(tracer);
  for (DisplayObjectContainer* state : states) tracer.Mark(state);
}

const char* ButtonObject::GetClassName() const { return "ButtonObject"; }
ButtonObject* ButtonObject::AsButton() { return this; }

bool ButtonObject::HitTestContent(bool shapeFlag, Vector2 stagePoint) {
  DisplayObjectContainer* hit = states[kHitState];
  return hit != nullptr && hit->HitTestContent(shapeFlag, stagePoint);
}

void ButtonObject::AdvanceFrame() { DisplayObjectContainer::AdvanceFrame(); }
void ButtonObject::OnRemoved() { DisplayObjectContainer::OnRemoved(); }

DisplayObjectContainer* ButtonObject::GetCurrentState() const {
  if (currentState < 0 || currentState >= static_cast<std::int32_t>(states.size())) return nullptr;
  return states[static_cast<std::size_t>(currentState)];
}

}  // namespace Veltrane::Display
