#include "display/ShapeObject.h"

namespace Veltrane::Display {

ShapeObject::ShapeObject() = default;

ShapeObject::~ShapeObject() = default;

const char* ShapeObject::GetClassName() const { return "ShapeObject"; }
TwipsRect ShapeObject::GetLocalBounds() { return bounds; }

}  // namespace Veltrane::Display
