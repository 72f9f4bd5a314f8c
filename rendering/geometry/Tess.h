// General polygon tessellator: any number of closed contours (crossing,
// overlapping, with holes) and a winding rule in, the filled area as
// triangles, convex polygons or boundary contours out. It follows the GLU
// tessellator's sweep over a half-edge mesh: edges are split where they cross
// and vertices at one place merged, so neighbouring output polygons always
// share their vertices (no T-junctions). Work is capped: pathological input
// throws instead of running without end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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

// Data for a vertex made where two edges cross: its position, the Data of the
// four edge ends (upper origin, upper destination, lower origin, lower
// destination) and their weights.
using TessCombineCallback = std::function<void*(const float position[3], void* const data[4], const float weights[4])>;

class TessMesh;
class TessPoolSet;
class TessSweep;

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

    // With a polygon size above 3 the triangles are merged into convex
    // polygons; unused index slots hold -1. New vertices where edges cross
    // carry the combine callback's Data, or null without one.
    void Tessellate(TessWindingRule rule, TessOutputKind kind, std::int32_t polygonSize, TessCombineCallback combine);
    void Tessellate(TessWindingRule rule, TessOutputKind kind = TessOutputKind::Polygons, std::int32_t polygonSize = 3);

    const TessVertexRecord* Vertices() const { return vertices_.data(); }
    std::int32_t VertexCount() const { return vertexCount_; }
    const std::int32_t* Elements() const { return elements_.data(); }
    std::int32_t ElementCount() const { return elementCount_; }
    bool HasVertices() const { return hasVertices_; }
    bool HasElements() const { return hasElements_; }

    // The plane normal and projection axes of the last run.
    const float* Normal() const { return normal_; }
    const float* SAxis() const { return sAxis_; }
    const float* TAxis() const { return tAxis_; }

    float SweepAxisX = 1.0f;
    float SweepAxisY = 0.0f;
    float SentinelExtent = 4e30f;
    bool SkipZeroAreaFaces = false;
    bool RecycleMeshObjects = false;
    // Faces made once after the sweep instead of relabelled at every split
    // and join during it; off gives the same triangles the slow way.
    bool DeferFaceLabels = true;
    std::int64_t WorkLimit = DefaultWorkLimit;

private:
    void EndRun();
    void ProjectOntoSweepPlane();
    void WritePolygons(TessOutputKind kind, std::int32_t polygonSize, std::int64_t& budget);
    void WriteBoundaries();

    std::unique_ptr<TessMesh> mesh_;
    float normal_[3] = {0, 0, 0};
    float sAxis_[3] = {0, 0, 0};
    float tAxis_[3] = {0, 0, 0};
    TessWindingRule rule_ = TessWindingRule::EvenOdd;
    std::unique_ptr<TessSweep> sweep_;
    TessCombineCallback combine_;
    std::vector<TessVertexRecord> vertices_;
    std::vector<std::int32_t> elements_;
    std::int32_t vertexCount_ = 0;
    std::int32_t elementCount_ = 0;
    bool hasVertices_ = false;
    bool hasElements_ = false;
    std::unique_ptr<TessPoolSet> pools_;
};

}  // namespace Veltrane::Rendering::LibTessDotNet
