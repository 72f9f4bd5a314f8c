// Tight and stroke-inclusive bounds of decoded shapes, and the fill rule of a fill.
#include <cfloat>
#include <cmath>

#include "tags/SwfShapeData.h"

namespace Veltrane::Tags {

namespace ShapeBoundsDetail {

// Widens by a point held in double, so a coordinate moved by a stroke width
// is rounded once and saturates instead of overflowing.
void IncludeExact(SwfShapeRect& rect, double x, double y) {
    const std::int32_t ix = SaturatingRoundToInt32(x);
    const std::int32_t iy = SaturatingRoundToInt32(y);
    if (ix < rect.XMin) rect.XMin = ix;
    if (ix > rect.XMax) rect.XMax = ix;
    if (iy < rect.YMin) rect.YMin = iy;
    if (iy > rect.YMax) rect.YMax = iy;
}

// The point that bounds a curved edge besides its ends.
void CurveBoundingPoint(const SwfShapeEdge& edge, bool useControlPoints, double& x, double& y) {
    if (useControlPoints) {
        x = edge.ControlX;
        y = edge.ControlY;
        return;
    }
    x = QuadraticExtremum(edge.StartX, edge.ControlX, edge.EndX);
    y = QuadraticExtremum(edge.StartY, edge.ControlY, edge.EndY);
}

}  // namespace ShapeBoundsDetail

float QuadraticExtremum(float p0, float p1, float p2) noexcept {
    // Double keeps p0 - 2 p1 + p2 finite for any finite floats.
    const double a = p0;
    const double b = p1;
    const double c = p2;
    const double d = a - 2.0 * b + c;
    if (d == 0.0) return p0;
    const double t = (a - b) / d;
    if (!(t > 0.0 && t < 1.0)) return p0;
    const double u = 1.0 - t;
    double value = u * u * a + 2.0 * t * u * b + t * t * c;
    // A blend of floats stays in float range up to rounding; keep the cast defined.
    if (value > FLT_MAX)
        value = FLT_MAX;
    else if (value < -FLT_MAX)
        value = -FLT_MAX;
    return static_cast<float>(value);
}

SwfShapeRect SwfShapeData::ComputeTightBounds(bool useControlPoints) const {
    SwfShapeRect bounds;
    for (const SwfShapeEdge& edge : Edges) {
        bounds.Include(edge.StartX, edge.StartY);
        bounds.Include(edge.EndX, edge.EndY);
        if (edge.IsCurve) {
            double x = 0;
            double y = 0;
            ShapeBoundsDetail::CurveBoundingPoint(edge, useControlPoints, x, y);
            ShapeBoundsDetail::IncludeExact(bounds, x, y);
        }
    }
    IncludeTriangleBatches(bounds);
    return bounds;
}

SwfShapeRect SwfShapeData::AddStrokeBounds(SwfShapeRect rect, bool fullWidth, bool useControlPoints) const {
    const auto styleCount = static_cast<std::int64_t>(LineStyles.size());
    for (const SwfShapeEdge& edge : Edges) {
        if (edge.LineStyle < 0 || edge.LineStyle >= styleCount) continue;
        const SwfLineStyle* style = LineStyles[static_cast<std::size_t>(edge.LineStyle)].get();
        if (!style) continue;
        const double w = fullWidth ? style->Width : style->Width / 2;
        if (w == 0) continue;
        const auto widen = [&rect, w](double x, double y) {
            ShapeBoundsDetail::IncludeExact(rect, x - w, y - w);
            ShapeBoundsDetail::IncludeExact(rect, x + w, y + w);
        };
        widen(edge.StartX, edge.StartY);
        widen(edge.EndX, edge.EndY);
        if (edge.IsCurve) {
            double x = 0;
            double y = 0;
            ShapeBoundsDetail::CurveBoundingPoint(edge, useControlPoints, x, y);
            widen(x, y);
        }
    }
    return rect;
}

bool SwfFillStyle::UsesNonZeroWinding(const SwfShapeData* shape) const {
    if (HasOwnWindingRule) return OwnWindingNonZero;
    return shape != nullptr && shape->UsesFillWindingRule;
}

}  // namespace Veltrane::Tags
