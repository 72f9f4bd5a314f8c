// Motion history and interpolated drawing state; scale-9 grid mapping.
#include "display/DisplayObject.h"

namespace Veltrane::Display {

void DisplayObject::RecordMatrixHistory(const Matrix2D&) {}
void DisplayObject::RecordColorHistory(const ColorTransform&) {}
void DisplayObject::RecordScrollHistory(Vector2) {}
Matrix2D DisplayObject::GetInterpolatedMatrix() { return matrix; }
Matrix2D DisplayObject::GetInterpolatedLocalMatrix() { return matrix; }
Matrix2D DisplayObject::GetInterpolatedConcatenatedMatrix() { return Matrix2D::Identity(); }
std::optional<Rect> DisplayObject::GetInterpolatedScrollRect() {
  if (hasScrollRect) return scrollRect;
  return std::nullopt;
}
ColorTransform DisplayObject::GetInterpolatedColorTransform() { return colorTransform; }
bool DisplayObject::UpdatePointerFollow() { return false; }

bool DisplayObject::ComputeScale9Mapping(Scale9Mapping&) { return false; }

}  // namespace Veltrane::Display
