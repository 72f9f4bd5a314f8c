// The drawing-API state of one movie clip: the shape child at depth -16384
// that it draws into and the records it writes there. The surface and the
// shape share one shape-data record, so everything drawn through the
// surface is the shape's geometry. The drawing operations (fills, line
// styles, moveTo/lineTo/curveTo) build on these fields; the context keeps
// one surface per clip in a weak-keyed table.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/GcObject.h"
#include "base/Matrix2D.h"

namespace Veltrane::Tags {
struct SwfFillStyle;
struct SwfGradient;
struct SwfShapeData;
}  // namespace Veltrane::Tags

namespace Veltrane::Display {
class ShapeObject;
}

namespace Veltrane::Avm1 {

class Avm1GraphicsSurface final : public GcObject {
public:
    // A surface over the shape; its empty record (colours with alpha)
    // replaces the shape's shape data.
    static Avm1GraphicsSurface* Create(Display::ShapeObject* shape);
    explicit Avm1GraphicsSurface(Display::ShapeObject* shape);
    ~Avm1GraphicsSurface() override;
    void Trace(GcTracer& tracer) override;

    // A surface over another clip's shape with a deep copy of this drawing,
    // pen and style state and the bounds flag; the two never share styles.
    Avm1GraphicsSurface* CloneFor(Display::ShapeObject* newShape) const;
    // The deep copy CloneFor uses: fill styles (and line fills) are new
    // objects; gradients, being immutable once built, are shared.
    static void CopyShapeData(const Tags::SwfShapeData& source, Tags::SwfShapeData& target);

    // --- Drawing (coordinates in pixels, stored as whole twips) ---
    // Colours are packed as the shape data keeps them: red in the low byte,
    // then green, blue and alpha. Matrices are in twips.
    void Clear();
    void BeginFill(uint32_t color);
    // Type 0x10 linear, 0x12 radial, 0x13 focal radial.
    void BeginGradientFill(uint8_t type, std::shared_ptr<Tags::SwfGradient> gradient, const Types::Matrix2D& matrix);
    void BeginBitmapFill(uint16_t bitmapId, bool repeat, bool smooth, const Types::Matrix2D& matrix);
    void EndFill();
    // Without hasThickness there is no line. Scale mode "none", "vertical"
    // or "horizontal"; caps "none"/"square"; joints "bevel"/"miter".
    void LineStyle(uint32_t color, bool hasThickness, bool pixelHinting, const std::u16string& scaleMode,
                   const std::u16string& caps, float thickness, float miterLimit, const std::u16string& joints);
    void LineGradientStyle(uint8_t type, std::shared_ptr<Tags::SwfGradient> gradient, const Types::Matrix2D& matrix);
    void MoveTo(double x, double y);
    void LineTo(double x, double y);
    void CurveTo(double controlX, double controlY, double anchorX, double anchorY);
    // Installs the pending bounds computation and tells renderers to rebuild.
    void Invalidate();
    // Pixels to twips: NaN 0, saturated at the int32 range, truncated.
    static float ToTwips(double pixels);

    // Movies before SWF 8 grow stroke extents by the full line width.
    bool legacyBounds = false;
    Display::ShapeObject* shape = nullptr;
    std::shared_ptr<Tags::SwfShapeData> data;
    float penX = 0, penY = 0;
    int32_t fillIndex = -1;
    int32_t lineIndex = -1;
    int32_t styleVersion = 0;
    float subpathStartX = 0, subpathStartY = 0;
    bool subpathStartSet = false;
    int32_t pathNumber = 0;
    bool pathBreakPending = false;
    int32_t closingEdgeIndex = -1;
    std::vector<std::shared_ptr<Tags::SwfFillStyle>> fillPool;
    int32_t fillPoolUsed = 0;
    std::function<void(Tags::SwfShapeData&)> decodeFunction;
};

}  // namespace Veltrane::Avm1
