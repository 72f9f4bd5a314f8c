// BitmapData.draw of an object that is one filled axis-aligned rectangle,
// written straight into the surface's CPU pixels instead of a render pass.
#pragma once

#include <optional>

#include "base/ColorTransform.h"
#include "base/Matrix2D.h"
#include "base/TwipsRect.h"

namespace Veltrane::Tags {
struct SwfShapeData;
}

namespace Veltrane::Display {
class DisplayObject;
class SwfBitmapSurface;
}  // namespace Veltrane::Display

namespace Veltrane::Rendering {

// The shape-level part of the CPU rectangle draw: true when the pixels were
// written or nothing had to be written; false (surface untouched) when the shape,
// matrix or colour transform do not qualify. The caller has checked the display
// object (no filters, mask, scroll rectangle, opaque background, scale-9 grid,
// morph data or drawing hook) and passes the shape data it draws.
bool TryDrawShapeRectOnCpu(const Tags::SwfShapeData& shape, Display::SwfBitmapSurface& surface,
                           const Types::Matrix2D& matrix, const Types::ColorTransform& colorTransform,
                           const std::optional<Types::RectInt>& clip);

// BitmapData.draw of a display object tried on the CPU first: the object must be
// a plain shape (exactly the shape class), or a movie clip whose only child is
// one, placed at the origin untransformed, visible, normal blend, no cache;
// neither may carry filters, a mask (either way), a scroll rectangle, an opaque
// background or a scale-9 grid, and the shape must be a shape character (no
// morph, no drawing-API layer). Same answers as TryDrawShapeRectOnCpu; false
// leaves the surface untouched and the caller renders the object.
bool TryDrawRectOnCpu(Display::DisplayObject* object, Display::SwfBitmapSurface& surface, const Types::Matrix2D& matrix,
                      const Types::ColorTransform& colorTransform, const std::optional<Types::RectInt>& clip);

}  // namespace Veltrane::Rendering
