// Bounds, sizes, point conversion and hit tests of display objects.
#include "display/DisplayObject.h"
#include "display/DisplayObjectContainer.h"

namespace Veltrane::Display {

TwipsRect DisplayObject::GetStageBounds() { return TwipsRect::Empty; }
bool DisplayObject::HitTestPoint(bool, Vector2) { return false; }
bool DisplayObject::HitTestContent(bool, Vector2) { return false; }

TwipsRect DisplayObject::ComputeBoundsInSpace(DisplayObject*, const Matrix2D&, bool) { return TwipsRect::Empty; }
TwipsRect DisplayObject::GetBoundsRect() { return TwipsRect::Empty; }
TwipsRect DisplayObject::GetEdgeRect() { return TwipsRect::Empty; }
TwipsRect DisplayObject::GetVisibleBounds(DisplayObject*) { return TwipsRect::Empty; }
TwipsRect DisplayObject::MapRectToSpace(const TwipsRect& rect, DisplayObject*) { return rect; }
double DisplayObject::GetWidth() { return 0.0; }
double DisplayObject::GetHeight() { return 0.0; }
void DisplayObject::SetWidth(double) {}
void DisplayObject::SetHeight(double) {}
float DisplayObject::GetPlainWidth() { return 0.0f; }
float DisplayObject::GetPlainHeight() { return 0.0f; }
Rect DisplayObject::GetPixelBounds(const std::optional<Matrix2D>&) { return Rect{}; }
Vector2 DisplayObject::LocalToGlobal(Vector2 p) { return p; }
Vector2 DisplayObject::ContentToGlobal(Vector2 p) { return p; }
Vector2 DisplayObject::GlobalToLocal(Vector2 p) { return p; }
Vector2 DisplayObject::GlobalToContent(Vector2 p) { return p; }
bool DisplayObject::TryGlobalToLocal(Vector2 p, Vector2& result) {
  result = p;
  return true;
}
Vector2 DisplayObject::GlobalToLocalSnapped(Vector2 p) { return p; }
bool DisplayObject::PassesHitClip(Vector2) { return false; }
bool DisplayObject::IsInsideScrollRect(Vector2) { return true; }
bool DisplayObject::HitTestBoundsAt(bool, Vector2) { return false; }
bool DisplayObject::IsClipLayer() const { return clipDepth > 0 && depth < clipDepth; }
bool DisplayObject::HasLeafContent() { return false; }
bool DisplayObject::IsUsedAsMask() const { return maskOwner != nullptr && maskOwner->mask == this; }
DisplayObject* DisplayObject::GetTopmostObjectAt(Vector2) { return nullptr; }
std::vector<DisplayObject*> DisplayObject::GetTopmostAt(Vector2) { return {}; }
bool DisplayObject::FindPointerTarget(Vector2, DisplayObject*& target) {
  target = nullptr;
  return false;
}
DisplayObject* DisplayObject::FindButtonTarget(Vector2) { return nullptr; }
bool DisplayObject::HitTestButtonClip(Vector2) { return false; }
void DisplayObject::CollectObjectsUnderPoint(Vector2, std::vector<DisplayObject*>&) {}

TwipsRect DisplayObjectContainer::GetLocalBounds() { return TwipsRect::Empty; }
TwipsRect DisplayObjectContainer::GetLocalEdgeBounds() { return TwipsRect::Empty; }
bool DisplayObjectContainer::HitTestContent(bool, Vector2) { return false; }
bool DisplayObjectContainer::HitTestPointer(bool, Vector2) { return false; }
bool DisplayObjectContainer::HitTestMask(bool, Vector2) { return false; }

}  // namespace Veltrane::Display
