// The ActionScript 1/2 drawing API of movie clips. Each clip draws into one
// A clip's drawing surface: the fill styles, line styles and edge records
// that script drawing calls build in the shape child at the drawing depth.
// The shape holds its surface (graphicsOwner), so the two live and die
// together; a duplicated clip gets a deep copy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/GcObject.h"
#include "base/Matrix2D.h"

namespace Veltrane::Display {
class ShapeObject;
}

namespace Veltrane::Tags {
struct SwfFillStyle;
struct SwfGradient;
struct SwfShapeData;
}  // namespace Veltrane::Tags

namespace Veltrane::Avm1 {

class Avm1GraphicsSurface final : public GcObject {
public:
    // Edges one drawing holds; later edges are dropped (a script loop would
    // otherwise grow the drawing, and every mesh rebuild, without bound).
    static constexpr std::size_t kMaxEdges = std::size_t{1} << 21;
    // Fill and line styles one drawing holds; later begins and line styles are ignored.
    static constexpr std::size_t kMaxStyles = 65535;

    static Avm1GraphicsSurface* Create(Display::ShapeObject* shape);
    ~Avm1GraphicsSurface() override;
    void Trace(GcTracer& tracer) override;

    void Clear();
    // Colours are packed red in the low byte, alpha in the high byte.
    void BeginFill(uint32_t color);
    void BeginGradientFill(uint8_t type, std::shared_ptr<Tags::SwfGradient> gradient, const Types::Matrix2D& matrix);
    void BeginBitmapFill(uint16_t bitmapId, bool repeat, bool smoothing, const Types::Matrix2D& matrix);
    void EndFill();
    void LineStyle(uint32_t color, bool hasThickness, bool pixelHinting, const std::u16string& scaleMode,
                   const std::u16string& caps, float thickness, float miterLimit, const std::u16string& joints);
    void LineGradientStyle(uint8_t type, std::shared_ptr<Tags::SwfGradient> gradient, const Types::Matrix2D& matrix);
    void MoveTo(double x, double y);
    void LineTo(double x, double y);
    void CurveTo(double controlX, double controlY, double anchorX, double anchorY);
    void Invalidate();
    // A copy of this drawing and its drawing state over another clip's shape.
    Avm1GraphicsSurface* CloneFor(Display::ShapeObject* shape);
    static void CopyShapeData(const Tags::SwfShapeData& source, Tags::SwfShapeData& target);
    // Pixels to whole twips, saturated; NaN gives 0.
    static float ToTwips(double pixels);

    const std::shared_ptr<Tags::SwfShapeData>& Data() const { return data_; }
    Display::ShapeObject* Shape() const { return shape_; }

    bool legacyBounds = false;

    // Made by GcNew only.
    Avm1GraphicsSurface() = default;

private:
    std::shared_ptr<Tags::SwfFillStyle> TakeFillStyle();
    void AppendEdge(float x0, float y0, float cx, float cy, float x1, float y1, bool curve);
    void StartFill();

    Display::ShapeObject* shape_ = nullptr;
    std::shared_ptr<Tags::SwfShapeData> data_;
    Types::Vector2 pen_{};
    int32_t fillIndex_ = -1;
    int32_t lineIndex_ = -1;
    int32_t styleVersion_ = 0;
    Types::Vector2 subpathStart_{};
    bool subpathStartSet_ = false;
    int32_t pathNumber_ = 0;
    bool pathBreakPending_ = false;
    int32_t closingEdgeIndex_ = -1;
    std::vector<std::shared_ptr<Tags::SwfFillStyle>> fillPool_;
    int32_t fillPoolUsed_ = 0;
};

}  // namespace Veltrane::Avm1
