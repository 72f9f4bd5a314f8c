// Builds ShapeMesh objects from decoded shapes: geometry, fill tessellation,
// stroke outlines and paints, in the draw order of the shape's style groups.
//
// Every build runs under one process-wide recursive lock and refills one
// process-wide working set (vertex streams, index-list pool, paint table)
// that keeps its capacity between builds. Fill tessellation needs neither,
// so it may be prepared ahead on any thread (PreparedShape, PrepareJob).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "rendering/geometry/ShapeGeometry.h"
#include "rendering/meshes/ShapeMesh.h"

namespace Veltrane::Core {
class SwfDiagnostics;
}
namespace Veltrane::Tags {
struct SwfFillStyle;
struct SwfGradient;
struct SwfShapeData;
}  // namespace Veltrane::Tags

namespace Veltrane::Rendering {

class SwfMeshBuilder {
public:
    using BitmapProvider = std::function<std::shared_ptr<Gfx::Texture2D>(std::uint16_t)>;
    using GradientRampProvider =
        std::function<std::shared_ptr<Gfx::Texture2D>(const std::shared_ptr<Tags::SwfGradient>&)>;

    struct FillTessellation {
        std::vector<GeometryPoint> Vertices;
        std::vector<std::uint32_t> Indices;
        std::uint8_t Success = 0;
    };

    struct PreparedShape {
        float Tolerance = 0;
        std::shared_ptr<ShapeGeometry> Geometry;
        std::vector<std::shared_ptr<FillTessellation>> Fills;  // one slot per fill path
        std::int64_t EstimatedBytes = 0;
    };

    // One shape prepared in small steps (a geometry build, then one fill per
    // step) so that a scheduler can spread it over idle time.
    class PrepareJob {
    public:
        PrepareJob(std::shared_ptr<Tags::SwfShapeData> shape, float tolerance);
        // Never throws: a failing step ends the job without result.
        void Step();
        double NextStepCost() const;
        bool IsDone() const { return done_; }
        std::shared_ptr<PreparedShape> Result;

    private:
        std::shared_ptr<Tags::SwfShapeData> shape_;
        float tolerance_ = 0;
        std::shared_ptr<ShapeGeometry> geometry_;
        std::vector<std::shared_ptr<FillTessellation>> fills_;
        std::vector<std::pair<std::int32_t, std::int32_t>> order_;
        std::size_t next_ = 0;
        std::int64_t total_ = 0;
        bool geometryBuilt_ = false;
        bool done_ = false;
    };

    // Null for a null shape, a shape with nothing to draw, or a mesh the
    // validation refused. Exceptions of the providers, of validation and
    // memory exhaustion leave the call with the lock released.
    static std::shared_ptr<ShapeMesh> Build(const std::shared_ptr<Tags::SwfShapeData>& shape,
                                            const BitmapProvider& bitmaps, const GradientRampProvider& ramps,
                                            std::shared_ptr<ShapeMesh> reuse, bool dynamic, float tolerance,
                                            float strokeScaleX, float strokeScaleY, float strokeSkew,
                                            Core::SwfDiagnostics* diagnostics, bool forceNonZero);
    static std::shared_ptr<ShapeMesh> BuildScaled(const std::shared_ptr<Tags::SwfShapeData>& shape,
                                                  const BitmapProvider& bitmaps, const GradientRampProvider& ramps,
                                                  std::shared_ptr<ShapeMesh> reuse, bool dynamic, float tolerance,
                                                  float strokeScaleX, float strokeScaleY, float strokeSkew,
                                                  Core::SwfDiagnostics* diagnostics,
                                                  std::shared_ptr<PreparedShape> prepared);
    static std::shared_ptr<ShapeMesh> BuildPrepared(const std::shared_ptr<Tags::SwfShapeData>& shape,
                                                    const BitmapProvider& bitmaps, const GradientRampProvider& ramps,
                                                    std::shared_ptr<PreparedShape> prepared, float tolerance);

    static std::shared_ptr<FillTessellation> TessellateFill(const FillPath* path);
    static std::vector<std::shared_ptr<FillTessellation>> PrepareParallelFills(const ShapeGeometry* geometry,
                                                                               std::int32_t fillStyleCount);
    static std::shared_ptr<PreparedShape> MakePrepared(float tolerance, std::shared_ptr<ShapeGeometry> geometry,
                                                       std::vector<std::shared_ptr<FillTessellation>> fills);
    static bool CanPrepareInParallel();
    // The rule for given helper settings and hardware thread count (0 reported counts as 1).
    static bool CanPrepareInParallelFor(bool helpersDisabled, unsigned hardwareThreads) noexcept;
    // One prepared shape per shape (null where it could not be prepared), or
    // nothing when the parallel work was asked for but helpers are not
    // available. Exceptions are caught per shape.
    static std::optional<std::vector<std::shared_ptr<PreparedShape>>> PrepareMany(
        const std::vector<std::shared_ptr<Tags::SwfShapeData>>& shapes, const std::vector<float>& tolerances,
        bool parallel);

    // Sum of a fill path's points, capped at 2^31 - 1.
    static std::int32_t PointCount(const FillPath* path);

    // The limit below 2^61 that every vertex coordinate must keep.
    static constexpr float CoordinateLimit = 2305842871774740480.0f;
};

}  // namespace Veltrane::Rendering
