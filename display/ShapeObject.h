// Vector shape: a shape character or a container's drawing-API layer.
#pragma once

#include "display/DisplayObject.h"

namespace Veltrane::Display {

class ShapeObject : public DisplayObject {
public:
  ShapeObject();
  ~ShapeObject() override;

  const char* GetClassName() const override;
  TwipsRect GetLocalBounds() override;

  // Bounds with strokes, in local twips.
  TwipsRect bounds = TwipsRect::Empty;
};

}  // namespace Veltrane::Display
