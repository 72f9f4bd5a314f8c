// The decoded shape model: styles, gradients and a flat edge list.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Veltrane::Tags {

struct SwfShapeData;

struct SwfGradientRecord {
    std::uint8_t Ratio = 0;
    std::uint32_t Color = 0;  // RGBA, red in the low byte
};

struct SwfGradient {
    std::uint8_t SpreadMode = 0;
    std::uint8_t InterpolationMode = 0;
    float FocalPoint = 0;
    std::vector<SwfGradientRecord> Records;

    // Colour ramp, pixel i for ratio i (RGBA, red in the low byte); spread
    // mode and focal point are the caller's.
    void BuildRamp(std::uint32_t* pixels, std::int32_t count) const;
};

struct SwfFillStyle {
    std::uint8_t Type = 0;
    std::uint32_t Color = 0;
    float Matrix[6] = {1, 0, 0, 1, 0, 0};  // a, b, c, d, tx, ty
    std::shared_ptr<SwfGradient> Gradient;
    bool OwnWindingNonZero = false;
    bool HasOwnWindingRule = false;
    std::uint16_t BitmapId = 0;

    // Drawing-API fills carry their own rule; SWF fills follow the shape.
    bool UsesNonZeroWinding(const SwfShapeData* shape) const;
};

struct SwfLineStyle {
    std::uint16_t Width = 0;
    std::uint32_t Color = 0;
    std::uint8_t StartCap = 0;
    std::uint8_t EndCap = 0;
    std::uint8_t Join = 0;
    float MiterLimitFactor = 3.0f;
    bool HasFill = false;
    std::shared_ptr<SwfFillStyle> Fill;
    bool NoHScale = false;
    bool NoVScale = false;
    bool PixelHinting = false;
    bool NoClose = false;
};

struct SwfShapeEdge {
    float StartX = 0, StartY = 0;
    float ControlX = 0, ControlY = 0;
    float EndX = 0, EndY = 0;
    bool IsCurve = false;
    std::int32_t FillStyle0 = -1;
    std::int32_t FillStyle1 = -1;
    std::int32_t LineStyle = -1;
    std::int32_t PathNumber = 0;
    std::int32_t StyleGroup = 0;
};

// One drawTriangles call of a script drawing.
struct SwfTriangleBatch {
    std::vector<float> Vertices;  // x, y pairs in twips
    std::int32_t Layer = 0;       // style group of the drawing when it was added
    std::int32_t FillStyleIndex = -1;
    std::vector<std::int32_t> Indices;
    std::vector<float> TextureCoordinates;  // u, v pairs
    std::vector<float> PerspectiveTerms;    // one per texture coordinate pair
    bool HasPerspective = false;
};

struct SwfShapeHitIndex;

// Integer twips rectangle in the order xmin, xmax, ymin, ymax.
struct SwfShapeRect {
    std::int32_t XMin = 2147483647;
    std::int32_t XMax = -2147483647 - 1;
    std::int32_t YMin = 2147483647;
    std::int32_t YMax = -2147483647 - 1;

    void Include(float x, float y);
    bool operator==(const SwfShapeRect&) const = default;
};

// Float twips to int32, rounded to nearest even, saturated (NaN gives 0).
std::int32_t SaturatingRoundToInt32(double value) noexcept;

struct SwfShapeData {
    std::vector<std::shared_ptr<SwfTriangleBatch>> TriangleBatches;
    std::uint16_t CharacterId = 0;
    std::function<void(SwfShapeData&)> PendingDecoder;
    bool IsVersion3OrLater = false;
    bool UsesFillWindingRule = false;
    bool UsesNonScalingStrokes = false;
    bool UsesScalingStrokes = false;
    std::vector<std::shared_ptr<SwfFillStyle>> FillStyles;
    std::vector<std::shared_ptr<SwfLineStyle>> LineStyles;
    std::vector<SwfShapeEdge> Edges;
    std::shared_ptr<SwfShapeHitIndex> HitIndex;
    SwfShapeRect ShapeBounds{0, 0, 0, 0};
    SwfShapeRect EdgeBounds{0, 0, 0, 0};

    void Clear();
    void EnsureDecoded();
    SwfShapeRect ComputeBounds() const;
    // Grows |bounds| by every vertex of the triangle batches.
    void IncludeTriangleBatches(SwfShapeRect& bounds) const;
    // Bounds through the curves' extreme points, or their control points.
    SwfShapeRect ComputeTightBounds(bool useControlPoints) const;
    // The rectangle widened by the stroked edges (half widths unless fullWidth).
    SwfShapeRect AddStrokeBounds(SwfShapeRect rect, bool fullWidth, bool useControlPoints) const;
};

// Extreme value of a quadratic curve along one axis, or p0 when the curve
// has no turning point strictly inside it.
float QuadraticExtremum(float p0, float p1, float p2) noexcept;

}  // namespace Veltrane::Tags
