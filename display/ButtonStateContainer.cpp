#include "display/ButtonStateContainer.h"

#include "base/GcTracer.h"

namespace Veltrane::Display {

ButtonStateContainer::ButtonStateContainer() = default;

ButtonStateContainer::~ButtonStateContainer() = default;

void ButtonStateContainer::Trace(GcTracer& tracer) {
    DisplayObjectContainer::Trace(tracer);
    tracer.Mark(content);
}

const char* ButtonStateContainer::GetClassName() const { return "ButtonStateContainer"; }

}  // namespace Veltrane::Display
