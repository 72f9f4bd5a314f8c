#include "tags/SwfShapeData.h"

#include <cmath>

namespace Veltrane::Tags {

std::int32_t SaturatingRoundToInt32(double value) noexcept {
    if (std::isnan(value)) return 0;
    const double rounded = std::nearbyint(value);
    if (rounded >= 2147483647.0) return 2147483647;
    if (rounded <= -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(rounded);
}

void SwfShapeRect::Include(float x, float y) {
    const std::int32_t ix = SaturatingRoundToInt32(x);
    const std::int32_t iy = SaturatingRoundToInt32(y);
    if (ix < XMin) XMin = ix;
    if (ix > XMax) XMax = ix;
    if (iy < YMin) YMin = iy;
    if (iy > YMax) YMax = iy;
}

void SwfShapeData::Clear() {
    HitIndex.reset();
    TriangleBatches.clear();
    PendingDecoder = nullptr;
    FillStyles.clear();
    LineStyles.clear();
    Edges.clear();
    CharacterId = 0;
    IsVersion3OrLater = false;
    UsesFillWindingRule = false;
    UsesNonScalingStrokes = false;
    UsesScalingStrokes = false;
    ShapeBounds = SwfShapeRect{0, 0, 0, 0};
    EdgeBounds = SwfShapeRect{0, 0, 0, 0};
}

void SwfShapeData::EnsureDecoded() {
    if (!PendingDecoder) return;
    std::function<void(SwfShapeData&)> step = std::move(PendingDecoder);
    PendingDecoder = nullptr;
    step(*this);
}

void SwfShapeData::IncludeTriangleBatches(SwfShapeRect& bounds) const {
    for (const auto& batch : TriangleBatches) {
        if (!batch) continue;
        for (std::size_t i = 0; i + 1 < batch->Vertices.size(); i += 2)
            bounds.Include(batch->Vertices[i], batch->Vertices[i + 1]);
    }
}

SwfShapeRect SwfShapeData::ComputeBounds() const {
    SwfShapeRect bounds;
    for (const SwfShapeEdge& edge : Edges) {
        bounds.Include(edge.StartX, edge.StartY);
        bounds.Include(edge.EndX, edge.EndY);
        if (edge.IsCurve) bounds.Include(edge.ControlX, edge.ControlY);
    }
    IncludeTriangleBatches(bounds);
    return bounds;
}

}  // namespace Veltrane::Tags
