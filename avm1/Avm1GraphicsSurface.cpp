#include "avm1/Avm1GraphicsSurface.h"

#include <cmath>
#include <limits>

#include "base/GcHeap.h"
#include "base/GcTracer.h"
#include "display/ShapeObject.h"
#include "tags/SwfShapeData.h"

namespace Veltrane::Avm1 {

Avm1GraphicsSurface* Avm1GraphicsSurface::Create(Display::ShapeObject* shape) {
    return GcNew<Avm1GraphicsSurface>(shape);
}

Avm1GraphicsSurface::Avm1GraphicsSurface(Display::ShapeObject* target)
    : shape(target), data(std::make_shared<Tags::SwfShapeData>()) {
    data->IsVersion3OrLater = true;
    if (shape != nullptr) {
        shape->shapeData = data;
        ++shape->drawingVersion;
    }
}

Avm1GraphicsSurface::~Avm1GraphicsSurface() {
    decodeFunction = nullptr;
    fillPool.clear();
    data.reset();
}

void Avm1GraphicsSurface::Trace(GcTracer& tracer) { tracer.Mark(shape); }

void Avm1GraphicsSurface::CopyShapeData(const Tags::SwfShapeData& source, Tags::SwfShapeData& target) {
    target.IsVersion3OrLater = source.IsVersion3OrLater;
    target.UsesFillWindingRule = source.UsesFillWindingRule;
    target.UsesNonScalingStrokes = source.UsesNonScalingStrokes;
    target.UsesScalingStrokes = source.UsesScalingStrokes;
    target.FillStyles.clear();
    target.FillStyles.reserve(source.FillStyles.size());
    for (const auto& fill : source.FillStyles) {
        target.FillStyles.push_back(fill ? std::make_shared<Tags::SwfFillStyle>(*fill) : nullptr);
    }
    target.LineStyles.clear();
    target.LineStyles.reserve(source.LineStyles.size());
    for (const auto& line : source.LineStyles) {
        if (!line) {
            target.LineStyles.push_back(nullptr);
            continue;
        }
        auto copy = std::make_shared<Tags::SwfLineStyle>(*line);
        if (line->Fill) copy->Fill = std::make_shared<Tags::SwfFillStyle>(*line->Fill);
        target.LineStyles.push_back(std::move(copy));
    }
    target.Edges = source.Edges;
    target.TriangleBatches.clear();
    for (const auto& batch : source.TriangleBatches) {
        if (batch) target.TriangleBatches.push_back(std::make_shared<Tags::SwfTriangleBatch>(*batch));
    }
    target.ShapeBounds = source.ShapeBounds;
    target.EdgeBounds = source.EdgeBounds;
    target.HitIndex.reset();
}

// --- Drawing ---

float Avm1GraphicsSurface::ToTwips(double pixels) {
    const double twips = pixels * 20.0;
    if (std::isnan(twips)) return 0;
    if (twips >= 2147483647.0) return 2147483648.0f;
    if (twips <= -2147483648.0) return -2147483648.0f;
    return static_cast<float>(std::trunc(twips));
}

namespace Avm1GraphicsSurfaceDetail {

std::shared_ptr<Tags::SwfFillStyle> TakeFill(Avm1GraphicsSurface& surface) {
    if (surface.pathBreakPending) {
        ++surface.pathNumber;
        surface.pathBreakPending = false;
    }
    std::shared_ptr<Tags::SwfFillStyle> fill;
    if (surface.fillPoolUsed < static_cast<int32_t>(surface.fillPool.size())) {
        fill = surface.fillPool[static_cast<std::size_t>(surface.fillPoolUsed)];
    } else {
        fill = std::make_shared<Tags::SwfFillStyle>();
        surface.fillPool.push_back(fill);
    }
    ++surface.fillPoolUsed;
    fill->Type = 0;
    fill->Color = 0;
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    std::copy(identity, identity + 6, fill->Matrix);
    fill->Gradient.reset();
    fill->BitmapId = 0;
    surface.data->FillStyles.push_back(fill);
    return fill;
}

void BeginFillStyle(Avm1GraphicsSurface& surface) {
    surface.closingEdgeIndex = -1;
    surface.subpathStartSet = false;
}

void SetMatrix(Tags::SwfFillStyle& fill, const Types::Matrix2D& matrix) {
    fill.Matrix[0] = matrix.a;
    fill.Matrix[1] = matrix.b;
    fill.Matrix[2] = matrix.c;
    fill.Matrix[3] = matrix.d;
    fill.Matrix[4] = matrix.tx;
    fill.Matrix[5] = matrix.ty;
}

Tags::SwfShapeEdge MakeEdge(const Avm1GraphicsSurface& surface, float fromX, float fromY, float controlX,
                            float controlY, float toX, float toY, bool curve) {
    Tags::SwfShapeEdge edge;
    edge.StartX = fromX;
    edge.StartY = fromY;
    edge.ControlX = controlX;
    edge.ControlY = controlY;
    edge.EndX = toX;
    edge.EndY = toY;
    edge.IsCurve = curve;
    edge.FillStyle0 = -1;
    edge.FillStyle1 = surface.fillIndex;
    edge.LineStyle = surface.lineIndex;
    edge.StyleGroup = surface.styleVersion;
    edge.PathNumber = surface.pathNumber;
    return edge;
}

void AppendEdge(Avm1GraphicsSurface& surface, const Tags::SwfShapeEdge& edge) {
    std::vector<Tags::SwfShapeEdge>& edges = surface.data->Edges;
    if (surface.closingEdgeIndex != -1) {
        if (surface.closingEdgeIndex >= 0 && surface.closingEdgeIndex < static_cast<int32_t>(edges.size())) {
            edges.erase(edges.begin() + surface.closingEdgeIndex);
        }
        surface.closingEdgeIndex = -1;
    }
    if (!surface.subpathStartSet) {
        surface.subpathStartX = edge.StartX;
        surface.subpathStartY = edge.StartY;
        surface.subpathStartSet = true;
    }
    edges.push_back(edge);
    if (surface.lineIndex != -1) surface.pathBreakPending = true;
    if (surface.fillIndex != -1) {
        const double dx = static_cast<double>(edge.EndX) - surface.subpathStartX;
        const double dy = static_cast<double>(edge.EndY) - surface.subpathStartY;
        // An open fill is always closed, by an edge replaced as drawing goes on.
        if (dx * dx + dy * dy > 0.25) {
            surface.closingEdgeIndex = static_cast<int32_t>(edges.size());
            edges.push_back(MakeEdge(surface, edge.EndX, edge.EndY,
                                     static_cast<float>((static_cast<double>(edge.EndX) + surface.subpathStartX) * 0.5),
                                     static_cast<float>((static_cast<double>(edge.EndY) + surface.subpathStartY) * 0.5),
                                     surface.subpathStartX, surface.subpathStartY, false));
        }
    }
    surface.Invalidate();
}

uint8_t CapStyle(const std::u16string& text) {
    if (text == u"none") return 1;
    if (text == u"square") return 2;
    return 0;
}

uint8_t JointStyle(const std::u16string& text) {
    if (text == u"bevel") return 1;
    if (text == u"miter") return 2;
    return 0;
}

}  // namespace Avm1GraphicsSurfaceDetail

void Avm1GraphicsSurface::Clear() {
    data->Edges.clear();
    data->FillStyles.clear();
    data->LineStyles.clear();
    data->TriangleBatches.clear();
    fillPoolUsed = 0;
    penX = penY = 0;
    fillIndex = lineIndex = -1;
    styleVersion = 0;
    subpathStartSet = false;
    closingEdgeIndex = -1;
    pathNumber = 0;
    pathBreakPending = false;
    Invalidate();
}

void Avm1GraphicsSurface::BeginFill(uint32_t color) {
    Avm1GraphicsSurfaceDetail::BeginFillStyle(*this);
    std::shared_ptr<Tags::SwfFillStyle> fill = Avm1GraphicsSurfaceDetail::TakeFill(*this);
    fill->Type = 0x00;
    fill->Color = color;
    fillIndex = static_cast<int32_t>(data->FillStyles.size()) - 1;
    ++styleVersion;
}

void Avm1GraphicsSurface::BeginGradientFill(uint8_t type, std::shared_ptr<Tags::SwfGradient> gradient,
                                            const Types::Matrix2D& matrix) {
    Avm1GraphicsSurfaceDetail::BeginFillStyle(*this);
    std::shared_ptr<Tags::SwfFillStyle> fill = Avm1GraphicsSurfaceDetail::TakeFill(*this);
    fill->Type = type;
    fill->Gradient = std::move(gradient);
    Avm1GraphicsSurfaceDetail::SetMatrix(*fill, matrix);
    fillIndex = static_cast<int32_t>(data->FillStyles.size()) - 1;
    ++styleVersion;
}

void Avm1GraphicsSurface::BeginBitmapFill(uint16_t bitmapId, bool repeat, bool smooth, const Types::Matrix2D& matrix) {
    Avm1GraphicsSurfaceDetail::BeginFillStyle(*this);
    std::shared_ptr<Tags::SwfFillStyle> fill = Avm1GraphicsSurfaceDetail::TakeFill(*this);
    fill->Type = static_cast<uint8_t>(0x40 + (repeat ? 0 : 1) + (smooth ? 0 : 2));
    fill->BitmapId = bitmapId;
    Avm1GraphicsSurfaceDetail::SetMatrix(*fill, matrix);
    fillIndex = static_cast<int32_t>(data->FillStyles.size()) - 1;
    ++styleVersion;
}

void Avm1GraphicsSurface::EndFill() {
    closingEdgeIndex = -1;
    subpathStartSet = false;
    fillIndex = -1;
    ++styleVersion;
}

void Avm1GraphicsSurface::LineStyle(uint32_t color, bool hasThickness, bool pixelHinting,
                                    const std::u16string& scaleMode, const std::u16string& caps, float thickness,
                                    float miterLimit, const std::u16string& joints) {
    if (!hasThickness) {
        lineIndex = -1;
        ++styleVersion;
        return;
    }
    auto style = std::make_shared<Tags::SwfLineStyle>();
    const float twips = std::trunc(thickness * 20.0f);
    // The record holds 16 bits; wider strokes keep the widest it can hold.
    style->Width = twips > 0 && twips < 2147483648.0f ? static_cast<uint16_t>(std::min(twips, 65535.0f)) : 0;
    style->Color = color;
    style->PixelHinting = pixelHinting;
    style->NoHScale = scaleMode == u"none" || scaleMode == u"vertical";
    style->NoVScale = scaleMode == u"none" || scaleMode == u"horizontal";
    style->StartCap = style->EndCap = Avm1GraphicsSurfaceDetail::CapStyle(caps);
    style->Join = Avm1GraphicsSurfaceDetail::JointStyle(joints);
    style->MiterLimitFactor = std::isfinite(miterLimit) ? std::max(miterLimit, 0.0f) : 3.0f;
    data->LineStyles.push_back(std::move(style));
    lineIndex = static_cast<int32_t>(data->LineStyles.size()) - 1;
    ++styleVersion;
}

void Avm1GraphicsSurface::LineGradientStyle(uint8_t type, std::shared_ptr<Tags::SwfGradient> gradient,
                                            const Types::Matrix2D& matrix) {
    if (lineIndex < 0 || lineIndex >= static_cast<int32_t>(data->LineStyles.size()) || !gradient) return;
    const std::shared_ptr<Tags::SwfLineStyle>& current = data->LineStyles[static_cast<std::size_t>(lineIndex)];
    auto copy = current ? std::make_shared<Tags::SwfLineStyle>(*current) : std::make_shared<Tags::SwfLineStyle>();
    auto fill = std::make_shared<Tags::SwfFillStyle>();
    fill->Type = type;
    fill->Gradient = std::move(gradient);
    Avm1GraphicsSurfaceDetail::SetMatrix(*fill, matrix);
    copy->HasFill = true;
    copy->Fill = std::move(fill);
    data->LineStyles.push_back(std::move(copy));
    lineIndex = static_cast<int32_t>(data->LineStyles.size()) - 1;
    ++styleVersion;
    Invalidate();
}

void Avm1GraphicsSurface::MoveTo(double x, double y) {
    closingEdgeIndex = -1;
    penX = ToTwips(x);
    penY = ToTwips(y);
    subpathStartX = penX;
    subpathStartY = penY;
    subpathStartSet = false;
    ++styleVersion;
}

void Avm1GraphicsSurface::LineTo(double x, double y) {
    const float toX = ToTwips(x);
    const float toY = ToTwips(y);
    const auto midX = static_cast<float>((static_cast<double>(penX) + toX) * 0.5);
    const auto midY = static_cast<float>((static_cast<double>(penY) + toY) * 0.5);
    const Tags::SwfShapeEdge edge = Avm1GraphicsSurfaceDetail::MakeEdge(*this, penX, penY, midX, midY, toX, toY, false);
    penX = toX;
    penY = toY;
    Avm1GraphicsSurfaceDetail::AppendEdge(*this, edge);
}

void Avm1GraphicsSurface::CurveTo(double controlX, double controlY, double anchorX, double anchorY) {
    const Tags::SwfShapeEdge edge = Avm1GraphicsSurfaceDetail::MakeEdge(
        *this, penX, penY, ToTwips(controlX), ToTwips(controlY), ToTwips(anchorX), ToTwips(anchorY), true);
    penX = edge.EndX;
    penY = edge.EndY;
    Avm1GraphicsSurfaceDetail::AppendEdge(*this, edge);
}

void Avm1GraphicsSurface::Invalidate() {
    if (shape == nullptr) return;
    if (!decodeFunction) {
        // Bounds are computed when a reader first needs the geometry.
        const bool legacy = legacyBounds;
        decodeFunction = [legacy](Tags::SwfShapeData& target) {
            target.EdgeBounds = target.ComputeTightBounds(legacy);
            target.ShapeBounds = target.AddStrokeBounds(target.EdgeBounds, legacy, legacy);
        };
    }
    data->PendingDecoder = decodeFunction;
    ++shape->drawingVersion;
}

Avm1GraphicsSurface* Avm1GraphicsSurface::CloneFor(Display::ShapeObject* newShape) const {
    Avm1GraphicsSurface* copy = Create(newShape);
    copy->legacyBounds = legacyBounds;
    copy->penX = penX;
    copy->penY = penY;
    copy->fillIndex = fillIndex;
    copy->lineIndex = lineIndex;
    copy->styleVersion = styleVersion;
    copy->subpathStartX = subpathStartX;
    copy->subpathStartY = subpathStartY;
    copy->subpathStartSet = subpathStartSet;
    copy->closingEdgeIndex = closingEdgeIndex;
    copy->pathNumber = pathNumber;
    copy->pathBreakPending = pathBreakPending;
    if (data) {
        // Bring pending geometry in before copying it.
        data->EnsureDecoded();
        CopyShapeData(*data, *copy->data);
    }
    if (newShape != nullptr) ++newShape->drawingVersion;
    return copy;
}

}  // namespace Veltrane::Avm1
