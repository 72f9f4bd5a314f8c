// The container of one button state; may wrap a display object a script
// assigned as that state.
#pragma once

#include "display/DisplayObjectContainer.h"

namespace Veltrane::Display {

class ButtonStateContainer : public DisplayObjectContainer {
public:
    ButtonStateContainer();
    ~ButtonStateContainer() override;

    void Trace(GcTracer& tracer) override;
    const char* GetClassName() const override;

    // What a script assigned as this state; null for states built from button records.
    DisplayObject* content = nullptr;
};

}  // namespace Veltrane::Display
