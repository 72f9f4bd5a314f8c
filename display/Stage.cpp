#include "display/Stage.h"

#include "base/GcTracer.h"

namespace Veltrane::Display {

Stage::Stage() { registeredRoot = 1; }

Stage::~Stage() = default;

void Stage::Trace(GcTracer& tracer) {
  DisplayObjectContainer::Trace(tracer);
  tracer.Mark(focusedObject);
}

const char* Stage::GetClassName() const { return "Stage"; }

void Stage::SetFocus(DisplayObject* object, std::int32_t) { focusedObject = object; }

bool Stage::ClearFocusWithin(DisplayObject* object) {
  if (focusedObject == nullptr || object == nullptr) return false;
  for (DisplayObject* node = focusedObject; node != nullptr; node = node->parent) {
    if (node == object) {
      SetFocus(nullptr, 0);
      return true;
    }
  }
  return false;
}

TwipsRect Stage::ComputeViewTransform() { return viewRect; }

}  // namespace Veltrane::Display
