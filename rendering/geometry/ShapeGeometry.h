// Fill contours and stroke centre lines of a decoded shape.
//
// SWF edges carry a fill on each side and are not stored in outline order:
// consecutive edges of one fill form runs (fill-0 runs reversed), and the runs
// of a fill are chained end to start through maps keyed by the end points
// rounded to whole twips. Closed chains become contours. Coordinates stay in
// twips as floats throughout.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Veltrane::Tags {
struct SwfShapeData;
struct SwfShapeEdge;
}  // namespace Veltrane::Tags

namespace Veltrane::Rendering {

struct GeometryPoint {
    float X = 0;
    float Y = 0;
    bool operator==(const GeometryPoint&) const = default;
};

struct FillContour {
    std::vector<GeometryPoint> Points;  // implicitly closed, at least 3
    float TwiceSignedArea = 0;
};

struct FillPath {
    std::int32_t FillStyleIndex = 0;
    std::int32_t StyleGroup = 0;
    std::uint8_t NonZero = 0;  // 1 = non-zero winding, 0 = even-odd
    std::vector<std::shared_ptr<FillContour>> Contours;
};

struct StrokeSegment {
    std::uint8_t IsCurve = 0;
    GeometryPoint Control;
    GeometryPoint End;
};

struct StrokePath {
    std::int32_t LineStyleIndex = 0;
    std::int32_t StyleGroup = 0;
    std::vector<GeometryPoint> Points;  // flattened centre line, at least 2
    std::uint8_t Closed = 0;            // the repeated last point is then not stored
    GeometryPoint Start;
    std::vector<StrokeSegment> Segments;
};

// One edge of a fill run, already turned to the run's direction.
struct EdgeElement {
    GeometryPoint Start;
    GeometryPoint Control;
    GeometryPoint End;
    bool IsCurve = false;
};

class ShapeGeometry {
public:
    std::vector<std::shared_ptr<FillPath>> Fills;      // ascending fill style index
    std::vector<std::shared_ptr<StrokePath>> Strokes;  // edge order

    // Never fails for bad geometry (only memory exhaustion escapes); a null
    // shape or one without edges gives an empty geometry.
    static std::shared_ptr<ShapeGeometry> Build(const Tags::SwfShapeData* shape, float tolerance);
    static void BuildFills(const Tags::SwfShapeData& shape, std::vector<std::shared_ptr<FillPath>>& fills,
                           float tolerance);
    static void BuildStrokes(const Tags::SwfShapeData& shape, std::vector<std::shared_ptr<StrokePath>>& strokes,
                             float tolerance);
};

// Key of a point rounded to whole twips (ties to even), x in the upper half.
// Coordinates saturate to the 32-bit range and NaN has a key of its own, so
// far or broken points never alias ordinary ones.
std::uint64_t PointKey(float x, float y) noexcept;

// Appends the flattened curve from p0 to p1 without p0. A curve gives the same
// points whichever way it is traversed.
void AppendFlattenedQuad(std::vector<GeometryPoint>& points, GeometryPoint p0, GeometryPoint control, GeometryPoint p1,
                         float tolerance);
void AppendEdgePoints(std::vector<GeometryPoint>& points, const EdgeElement& element, float tolerance);

// Twice the signed area, accumulated in single precision in point order.
float TwiceSignedArea(const std::vector<GeometryPoint>& points);

}  // namespace Veltrane::Rendering
