// General polygon tessellator: any number of closed contours (crossing,
// overlapping, with holes) and a winding rule in, the filled area as
// triangles out.
//
// A line sweeps upwards through the contours' vertex heights and the heights
// where two neighbouring edges cross (found as they become neighbours, each
// pair once), keeping the edges it meets in left-to-right order. Winding
// numbers are kept per gap between edges and updated only where an event
// changes them; a filled span stays open as one trapezoid for as long as the
// same two edges bound it. All sweep arithmetic is double precision; the
// output is single precision, vertices shared by position. Work is capped:
// pathological input throws instead of running without end.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Exception.h"

namespace Veltrane::Rendering::LibTessDotNet {

struct TessVertexRecord {
    float Position[3] = {0, 0, 0};
    void* Data = nullptr;
};

enum class TessWindingRule : std::int32_t { EvenOdd = 0, NonZero = 1, Positive = 2, Negative = 3, AbsAtLeastTwo = 4 };
enum class TessOutputKind : std::int32_t { Polygons = 0, PolygonsWithNeighbours = 1, BoundaryContours = 2 };
enum class TessContourOrientation : std::int32_t { AsGiven = 0, Clockwise = 1, CounterClockwise = 2 };

// Thrown when a run needs more sweep steps than its limit; rounding the
// input would not make it cheaper, so callers do not retry.
class TessWorkLimitException : public InvalidOperationException {
public:
    TessWorkLimitException();
    ~TessWorkLimitException() override;
};

// Throws Exception "Wrong winding rule" for a value outside the enumeration.
bool IsInsideByRule(TessWindingRule rule, std::int32_t winding);

class Tess {
public:
    // Sweep steps (edges visited by all events together) before a run gives
    // up with TessWorkLimitException; far above any real shape.
    static constexpr std::int64_t DefaultWorkLimit = 400'000'000;

    Tess();
    ~Tess();
    Tess(const Tess&) = delete;
    Tess& operator=(const Tess&) = delete;

    // Reading beyond arrayLength throws IndexOutOfRangeException.
    void AddContour(const TessVertexRecord* records, std::int32_t arrayLength, std::int32_t count,
                    TessContourOrientation orientation);
    void AddContour(const std::vector<TessVertexRecord>& records, std::int32_t count,
                    TessContourOrientation orientation);

    // Only triangle output (polygon size 3, Polygons) is produced; the other
    // kinds leave both outputs absent. New vertices where edges cross carry
    // null Data.
    void Tessellate(TessWindingRule rule, TessOutputKind kind = TessOutputKind::Polygons, std::int32_t polygonSize = 3);

    const TessVertexRecord* Vertices() const { return vertices_.data(); }
    std::int32_t VertexCount() const { return vertexCount_; }
    const std::int32_t* Elements() const { return elements_.data(); }
    std::int32_t ElementCount() const { return elementCount_; }
    bool HasVertices() const { return hasVertices_; }
    bool HasElements() const { return hasElements_; }

    bool RecycleMeshObjects = false;  // kept for callers; the sweep keeps no mesh objects
    std::int64_t WorkLimit = DefaultWorkLimit;

private:
    struct Edge;
    struct Point {
        double X, Y;
        void* Data;
    };

    std::vector<std::vector<Point>> contours_;
    std::vector<TessVertexRecord> vertices_;
    std::vector<std::int32_t> elements_;
    std::int32_t vertexCount_ = 0;
    std::int32_t elementCount_ = 0;
    bool hasVertices_ = false;
    bool hasElements_ = false;
};

}  // namespace Veltrane::Rendering::LibTessDotNet
