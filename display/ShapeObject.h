// Vector shape: a shape character, a morph shape at its ratio, or a
// container's drawing-API layer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "display/DisplayObject.h"

namespace Veltrane::Tags {
struct SwfShapeData;
struct SwfShapeEdge;
struct SwfLineStyle;
struct SwfShapeHitIndex;
struct SwfTriangleBatch;
class SwfMorphShapeCharacter;
}  // namespace Veltrane::Tags

namespace Veltrane::Display {

class ShapeObject : public DisplayObject {
public:
    // Ratios of the last two recorded changes, for interpolated drawing.
    struct RatioHistory {
        std::uint64_t stamp = 0;
        std::uint64_t prevStamp = 0;
        std::uint16_t ratio = 0;
        std::uint16_t prevRatio = 0;
        const Tags::SwfMorphShapeCharacter* historyMorph = nullptr;
    };

    // Shapes with more edges than this get a banded hit index.
    static constexpr std::size_t kLinearHitTestEdges = 47;
    static constexpr std::int32_t kMaxHitBands = 64;

    // Blends a morph at a fraction in [0, 1]; installed by the mesh layer.
    inline static std::function<std::shared_ptr<Tags::SwfShapeData>(const Tags::SwfMorphShapeCharacter&, float)>
        morphBlender;
    // Counts interpolated ratios (statistics).
    inline static std::int32_t interpolatedRatioCount = 0;

    ShapeObject();
    ~ShapeObject() override;

    static ShapeObject* Create();
    void Trace(GcTracer& tracer) override;
    const char* GetClassName() const override;
    // Records the ratio being replaced, for smooth motion.
    void SetRatio(std::uint16_t value) override;
    TwipsRect GetLocalBounds() override;
    TwipsRect GetLocalEdgeBounds() override;
    TwipsRect GetLocalRenderBounds() override;
    bool HitTestContent(bool shapeFlag, Vector2 stagePoint) override;

    std::uint16_t GetRenderRatio();
    void RecordRatioHistory(std::uint16_t newRatio);
    std::shared_ptr<Tags::SwfShapeData> GetHitTestShapeData();

    // Exact tests in local twips.
    static bool HitTestShapeData(Tags::SwfShapeData& data, Vector2 p, float tolerance);
    static std::shared_ptr<Tags::SwfShapeHitIndex> BuildHitIndex(Tags::SwfShapeData& data);
    static std::int32_t CurveCrossing(Vector2 p, Vector2 p0, Vector2 c, Vector2 p1);
    static bool HitTestStroke(const Tags::SwfShapeEdge& edge, const Tags::SwfShapeData& data, Vector2 p,
                              float tolerance);
    static double SegmentDistanceSquared(Vector2 p, Vector2 a, Vector2 b);
    static bool HitTestTriangles(const Tags::SwfTriangleBatch& batch, Vector2 p);

    std::shared_ptr<Tags::SwfShapeData> shapeData;
    std::shared_ptr<Tags::SwfMorphShapeCharacter> morph;
    std::int32_t drawingVersion = 0;
    std::function<void()> prepareDrawing;
    GcObject* graphicsOwner = nullptr;
    std::unique_ptr<RatioHistory> ratioHistory;
    std::int32_t hitTestRatio = -1;
    std::shared_ptr<Tags::SwfShapeData> hitTestShape;
    // Bounds with strokes of a shape without shape data (local twips).
    TwipsRect bounds = TwipsRect::Empty;
};

}  // namespace Veltrane::Display
