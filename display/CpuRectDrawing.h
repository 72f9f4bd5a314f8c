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
class SwfBitmapSurface;
}

namespace Veltrane::Rendering {

// The shape-level part of the CPU rectangle draw: true when the pixels were
// written or nothing had to be written; false (surface untouched) when the shape,
// matrix or colour transform do not qualify. The caller has checked the display
// object (no filters, mask, scroll rectangle, opaque background, scale-9 grid,
// morph data or drawing hook) and passes the shape data it draws.
bool TryDrawShapeRectOnCpu(const Tags::SwfShapeData& shape, Display::SwfBitmapSurface& surface,
                           const Types::Matrix2D& matrix, const Types::ColorTransform& colorTransform,
                           const std::optional<Types::RectInt>& clip);

}  // namespace Veltrane::Rendering
