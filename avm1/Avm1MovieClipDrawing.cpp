#include "avm1/Avm1MovieClipDrawing.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1DisplayMembers.h"
#include "avm1/Avm1Object.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"
#include "display/DisplayObjectContainer.h"
#include "display/MovieClip.h"
#include "display/ShapeObject.h"
#include "tags/SwfShapeData.h"

namespace Veltrane::Avm1 {

namespace Avm1MovieClipDrawingDetail {

using Members = Avm1DisplayMembers;

const Avm1Value& Arg(const std::vector<Avm1Value>& arguments, std::size_t index) {
    return Members::Argument(arguments, index);
}

// The bounds of a drawing, computed when a reader first needs them.
void Decode(Tags::SwfShapeData& data, bool legacyBounds) {
    const Tags::SwfShapeRect edges = data.ComputeTightBounds(legacyBounds);
    data.EdgeBounds = edges;
    data.ShapeBounds = data.AddStrokeBounds(edges, legacyBounds, legacyBounds);
}

void ResetFill(Tags::SwfFillStyle& fill) {
    fill.Type = 0;
    fill.Color = 0;
    fill.Matrix[0] = 1;
    fill.Matrix[1] = 0;
    fill.Matrix[2] = 0;
    fill.Matrix[3] = 1;
    fill.Matrix[4] = 0;
    fill.Matrix[5] = 0;
    fill.Gradient.reset();
    fill.BitmapId = 0;
}

void SetMatrix(Tags::SwfFillStyle& fill, const Types::Matrix2D& m) {
    fill.Matrix[0] = m.a;
    fill.Matrix[1] = m.b;
    fill.Matrix[2] = m.c;
    fill.Matrix[3] = m.d;
    fill.Matrix[4] = m.tx;
    fill.Matrix[5] = m.ty;
}

std::shared_ptr<Tags::SwfGradient> CopyGradient(const std::shared_ptr<Tags::SwfGradient>& source) {
    return source ? std::make_shared<Tags::SwfGradient>(*source) : nullptr;
}

std::shared_ptr<Tags::SwfFillStyle> CopyFill(const std::shared_ptr<Tags::SwfFillStyle>& source) {
    if (!source) return nullptr;
    auto copy = std::make_shared<Tags::SwfFillStyle>();
    copy->Type = source->Type;
    copy->Color = source->Color;
    std::copy(std::begin(source->Matrix), std::end(source->Matrix), std::begin(copy->Matrix));
    copy->BitmapId = source->BitmapId;
    copy->Gradient = CopyGradient(source->Gradient);
    return copy;
}

uint8_t CapsStyle(const std::u16string& text) {
    if (text == u"none") return 1;
    if (text == u"square") return 2;
    return 0;
}

uint8_t JointStyle(const std::u16string& text) {
    if (text == u"bevel") return 1;
    if (text == u"miter") return 2;
    return 0;
}

// The drawing state of a gradient call: type, records and modes; false when
// the call must do nothing.
bool ReadGradient(Avm1Context* context, const std::vector<Avm1Value>& arguments, uint8_t& type,
                  std::shared_ptr<Tags::SwfGradient>& gradient) {
    const std::u16string fillType = Members::ToText(Arg(arguments, 0), context);
    if (fillType == u"linear") {
        type = 0x10;
    } else if (fillType == u"radial") {
        type = 0x12;
    } else {
        return false;
    }
    auto list = [&](std::size_t i) { return Arg(arguments, i).IsObject() ? Arg(arguments, i).AsObject() : nullptr; };
    gradient = std::make_shared<Tags::SwfGradient>();
    if (!Avm1MovieClipDrawing::ReadGradientRecords(list(1), list(2), list(3), context, gradient->Records)) return false;
    if (arguments.size() >= 6)
        gradient->SpreadMode = Avm1MovieClipDrawing::ParseSpreadMethod(Members::ToText(arguments[5], context));
    if (arguments.size() >= 7 && Members::ToText(arguments[6], context) == u"linearRGB")
        gradient->InterpolationMode = 1;
    if (arguments.size() >= 8)
        gradient->FocalPoint = Avm1MovieClipDrawing::QuantizeFocalPointRatio(Members::ToNumber(arguments[7], context));
    if (type == 0x12 && gradient->FocalPoint != 0.0f) type = 0x13;
    return true;
}

}  // namespace Avm1MovieClipDrawingDetail

// --- The surface ---

Avm1GraphicsSurface* Avm1GraphicsSurface::Create(Display::ShapeObject* shape) {
    auto* surface = GcNew<Avm1GraphicsSurface>();
    surface->shape_ = shape;
    surface->data_ = std::make_shared<Tags::SwfShapeData>();
    surface->data_->IsVersion3OrLater = true;
    surface->data_->ShapeBounds = Tags::SwfShapeRect{};
    surface->data_->EdgeBounds = Tags::SwfShapeRect{};
    if (shape != nullptr) {
        // The renderers key a shape's dynamic mesh by its address and reuse it
        // while the version matches; a first version unique to the shape keeps
        // the mesh of a dead shape at the same address from showing here.
        if (shape->drawingVersion <= 0)
            shape->drawingVersion = 1 + static_cast<int32_t>((shape->instanceId * 0x9E3779B97F4A7C15ull) >> 34);
        shape->shapeData = surface->data_;
        shape->graphicsOwner = surface;
        shape->prepareDrawing = [shape] {
            if (shape->shapeData) shape->shapeData->EnsureDecoded();
        };
    }
    return surface;
}

Avm1GraphicsSurface::~Avm1GraphicsSurface() = default;

void Avm1GraphicsSurface::Trace(GcTracer& tracer) { tracer.Mark(shape_); }

float Avm1GraphicsSurface::ToTwips(double pixels) {
    const double twips = pixels * 20.0;
    if (std::isnan(twips)) return 0.0f;
    if (twips >= 2147483647.0) return 2147483648.0f;
    if (twips <= -2147483648.0) return -2147483648.0f;
    return static_cast<float>(static_cast<int32_t>(twips));
}

std::shared_ptr<Tags::SwfFillStyle> Avm1GraphicsSurface::TakeFillStyle() {
    if (pathBreakPending_) {
        ++pathNumber_;
        pathBreakPending_ = false;
    }
    std::shared_ptr<Tags::SwfFillStyle> fill;
    if (static_cast<std::size_t>(fillPoolUsed_) < fillPool_.size()) {
        fill = fillPool_[static_cast<std::size_t>(fillPoolUsed_)];
    } else {
        fill = std::make_shared<Tags::SwfFillStyle>();
        fillPool_.push_back(fill);
    }
    ++fillPoolUsed_;
    Avm1MovieClipDrawingDetail::ResetFill(*fill);
    data_->FillStyles.push_back(fill);
    return fill;
}

void Avm1GraphicsSurface::StartFill() {
    closingEdgeIndex_ = -1;
    subpathStartSet_ = false;
}

void Avm1GraphicsSurface::BeginFill(uint32_t color) {
    if (data_->FillStyles.size() >= kMaxStyles) return;
    StartFill();
    std::shared_ptr<Tags::SwfFillStyle> fill = TakeFillStyle();
    fill->Type = 0;
    fill->Color = color;
    fillIndex_ = static_cast<int32_t>(data_->FillStyles.size()) - 1;
    ++styleVersion_;
}

void Avm1GraphicsSurface::BeginGradientFill(uint8_t type, std::shared_ptr<Tags::SwfGradient> gradient,
                                            const Types::Matrix2D& matrix) {
    if (data_->FillStyles.size() >= kMaxStyles) return;
    StartFill();
    std::shared_ptr<Tags::SwfFillStyle> fill = TakeFillStyle();
    fill->Type = type;
    fill->Gradient = std::move(gradient);
    Avm1MovieClipDrawingDetail::SetMatrix(*fill, matrix);
    fillIndex_ = static_cast<int32_t>(data_->FillStyles.size()) - 1;
    ++styleVersion_;
}

void Avm1GraphicsSurface::BeginBitmapFill(uint16_t bitmapId, bool repeat, bool smoothing,
                                          const Types::Matrix2D& matrix) {
    if (data_->FillStyles.size() >= kMaxStyles) return;
    StartFill();
    std::shared_ptr<Tags::SwfFillStyle> fill = TakeFillStyle();
    fill->Type = static_cast<uint8_t>(0x40 | (repeat ? 0 : 1) | (smoothing ? 0 : 2));
    fill->BitmapId = bitmapId;
    Avm1MovieClipDrawingDetail::SetMatrix(*fill, matrix);
    fillIndex_ = static_cast<int32_t>(data_->FillStyles.size()) - 1;
    ++styleVersion_;
}

void Avm1GraphicsSurface::EndFill() {
    StartFill();
    fillIndex_ = -1;
    ++styleVersion_;
}

void Avm1GraphicsSurface::LineStyle(uint32_t color, bool hasThickness, bool pixelHinting,
                                    const std::u16string& scaleMode, const std::u16string& caps, float thickness,
                                    float miterLimit, const std::u16string& joints) {
    if (!hasThickness) {
        lineIndex_ = -1;
        ++styleVersion_;
        return;
    }
    if (data_->LineStyles.size() >= kMaxStyles) return;
    auto line = std::make_shared<Tags::SwfLineStyle>();
    const float width = std::trunc(thickness * 20.0f);
    // The line record holds 16 bits of twips; wider lines are drawn at the widest.
    line->Width = width > 0.0f && width < 2147483648.0f ? static_cast<uint16_t>(std::min(width, 65535.0f)) : 0;
    line->Color = color;
    line->PixelHinting = pixelHinting;
    line->NoHScale = scaleMode == u"none" || scaleMode == u"vertical";
    line->NoVScale = scaleMode == u"none" || scaleMode == u"horizontal";
    line->StartCap = Avm1MovieClipDrawingDetail::CapsStyle(caps);
    line->EndCap = line->StartCap;
    line->Join = Avm1MovieClipDrawingDetail::JointStyle(joints);
    line->MiterLimitFactor = std::isfinite(miterLimit) ? std::max(miterLimit, 0.0f) : 3.0f;
    if (line->NoHScale || line->NoVScale)
        data_->UsesNonScalingStrokes = true;
    else
        data_->UsesScalingStrokes = true;
    data_->LineStyles.push_back(std::move(line));
    lineIndex_ = static_cast<int32_t>(data_->LineStyles.size()) - 1;
    ++styleVersion_;
}

void Avm1GraphicsSurface::LineGradientStyle(uint8_t type, std::shared_ptr<Tags::SwfGradient> gradient,
                                            const Types::Matrix2D& matrix) {
    if (lineIndex_ < 0 || static_cast<std::size_t>(lineIndex_) >= data_->LineStyles.size() || !gradient) return;
    if (data_->LineStyles.size() >= kMaxStyles) return;
    auto copy = std::make_shared<Tags::SwfLineStyle>(*data_->LineStyles[static_cast<std::size_t>(lineIndex_)]);
    copy->HasFill = true;
    copy->Fill = std::make_shared<Tags::SwfFillStyle>();
    copy->Fill->Type = type;
    copy->Fill->Gradient = std::move(gradient);
    Avm1MovieClipDrawingDetail::SetMatrix(*copy->Fill, matrix);
    data_->LineStyles.push_back(std::move(copy));
    lineIndex_ = static_cast<int32_t>(data_->LineStyles.size()) - 1;
    ++styleVersion_;
    Invalidate();
}

void Avm1GraphicsSurface::MoveTo(double x, double y) {
    closingEdgeIndex_ = -1;
    pen_ = {ToTwips(x), ToTwips(y)};
    subpathStart_ = pen_;
    subpathStartSet_ = false;
    ++styleVersion_;
}

void Avm1GraphicsSurface::LineTo(double x, double y) {
    const Types::Vector2 end{ToTwips(x), ToTwips(y)};
    const Types::Vector2 start = pen_;
    pen_ = end;
    AppendEdge(start.x, start.y, (start.x + end.x) * 0.5f, (start.y + end.y) * 0.5f, end.x, end.y, false);
}

void Avm1GraphicsSurface::CurveTo(double controlX, double controlY, double anchorX, double anchorY) {
    const Types::Vector2 control{ToTwips(controlX), ToTwips(controlY)};
    const Types::Vector2 anchor{ToTwips(anchorX), ToTwips(anchorY)};
    const Types::Vector2 start = pen_;
    pen_ = anchor;
    AppendEdge(start.x, start.y, control.x, control.y, anchor.x, anchor.y, true);
}

void Avm1GraphicsSurface::AppendEdge(float x0, float y0, float cx, float cy, float x1, float y1, bool curve) {
    std::vector<Tags::SwfShapeEdge>& edges = data_->Edges;
    if (closingEdgeIndex_ >= 0) {
        if (static_cast<std::size_t>(closingEdgeIndex_) < edges.size()) edges.erase(edges.begin() + closingEdgeIndex_);
        closingEdgeIndex_ = -1;
    }
    if (edges.size() >= kMaxEdges) return;
    if (!subpathStartSet_) {
        subpathStart_ = {x0, y0};
        subpathStartSet_ = true;
    }
    Tags::SwfShapeEdge edge;
    edge.StartX = x0;
    edge.StartY = y0;
    edge.ControlX = cx;
    edge.ControlY = cy;
    edge.EndX = x1;
    edge.EndY = y1;
    edge.IsCurve = curve;
    edge.FillStyle0 = -1;
    edge.FillStyle1 = fillIndex_;
    edge.LineStyle = lineIndex_;
    edge.StyleGroup = styleVersion_;
    edge.PathNumber = pathNumber_;
    edges.push_back(edge);
    if (lineIndex_ != -1) pathBreakPending_ = true;
    const double dx = static_cast<double>(x1) - subpathStart_.x;
    const double dy = static_cast<double>(y1) - subpathStart_.y;
    if (fillIndex_ != -1 && dx * dx + dy * dy > 0.25) {
        closingEdgeIndex_ = static_cast<int32_t>(edges.size());
        Tags::SwfShapeEdge closing = edge;
        closing.StartX = x1;
        closing.StartY = y1;
        closing.EndX = subpathStart_.x;
        closing.EndY = subpathStart_.y;
        closing.ControlX = (x1 + subpathStart_.x) * 0.5f;
        closing.ControlY = (y1 + subpathStart_.y) * 0.5f;
        closing.IsCurve = false;
        edges.push_back(closing);
    }
    Invalidate();
}

void Avm1GraphicsSurface::Clear() {
    data_->Edges.clear();
    data_->FillStyles.clear();
    data_->LineStyles.clear();
    data_->TriangleBatches.clear();
    data_->UsesNonScalingStrokes = false;
    data_->UsesScalingStrokes = false;
    fillPoolUsed_ = 0;
    pen_ = {};
    fillIndex_ = -1;
    lineIndex_ = -1;
    styleVersion_ = 0;
    subpathStartSet_ = false;
    closingEdgeIndex_ = -1;
    pathNumber_ = 0;
    pathBreakPending_ = false;
    Invalidate();
}

void Avm1GraphicsSurface::Invalidate() {
    if (shape_ == nullptr) return;
    const bool legacy = legacyBounds;
    data_->PendingDecoder = [legacy](Tags::SwfShapeData& data) { Avm1MovieClipDrawingDetail::Decode(data, legacy); };
    data_->HitIndex.reset();
    // Wraps to 1, never to 0 or below: the renderers draw script shapes only
    // while the version is positive.
    shape_->drawingVersion = shape_->drawingVersion >= INT32_MAX ? 1 : shape_->drawingVersion + 1;
    shape_->InvalidateTransform();
}

Avm1GraphicsSurface* Avm1GraphicsSurface::CloneFor(Display::ShapeObject* shape) {
    Avm1GraphicsSurface* copy = Create(shape);
    copy->legacyBounds = legacyBounds;
    copy->pen_ = pen_;
    copy->fillIndex_ = fillIndex_;
    copy->lineIndex_ = lineIndex_;
    copy->styleVersion_ = styleVersion_;
    copy->subpathStart_ = subpathStart_;
    copy->subpathStartSet_ = subpathStartSet_;
    copy->closingEdgeIndex_ = closingEdgeIndex_;
    copy->pathNumber_ = pathNumber_;
    copy->pathBreakPending_ = pathBreakPending_;
    // Bounds are copied decoded, never stale.
    data_->EnsureDecoded();
    CopyShapeData(*data_, *copy->data_);
    if (shape != nullptr) shape->drawingVersion = shape->drawingVersion >= INT32_MAX ? 1 : shape->drawingVersion + 1;
    return copy;
}

void Avm1GraphicsSurface::CopyShapeData(const Tags::SwfShapeData& source, Tags::SwfShapeData& target) {
    namespace D = Avm1MovieClipDrawingDetail;
    target.CharacterId = source.CharacterId;
    target.IsVersion3OrLater = source.IsVersion3OrLater;
    target.UsesFillWindingRule = source.UsesFillWindingRule;
    target.UsesNonScalingStrokes = source.UsesNonScalingStrokes;
    target.UsesScalingStrokes = source.UsesScalingStrokes;
    target.ShapeBounds = source.ShapeBounds;
    target.EdgeBounds = source.EdgeBounds;
    target.Edges.insert(target.Edges.end(), source.Edges.begin(), source.Edges.end());
    for (const auto& fill : source.FillStyles) target.FillStyles.push_back(D::CopyFill(fill));
    for (const auto& line : source.LineStyles) {
        if (!line) {
            target.LineStyles.push_back(nullptr);
            continue;
        }
        auto copy = std::make_shared<Tags::SwfLineStyle>(*line);
        copy->Fill = D::CopyFill(line->Fill);
        target.LineStyles.push_back(std::move(copy));
    }
    for (const auto& batch : source.TriangleBatches)
        target.TriangleBatches.push_back(batch ? std::make_shared<Tags::SwfTriangleBatch>(*batch) : nullptr);
}

// --- Finding surfaces ---

Avm1GraphicsSurface* Avm1MovieClipDrawing::FindGraphicsSurface(Display::MovieClip* clip) {
    if (clip == nullptr) return nullptr;
    Display::DisplayObject* const* child = clip->depthMap.Find(Display::kDrawingShapeDepth);
    auto* shape = child != nullptr ? dynamic_cast<Display::ShapeObject*>(*child) : nullptr;
    if (shape == nullptr) return nullptr;
    auto* surface = dynamic_cast<Avm1GraphicsSurface*>(shape->graphicsOwner);
    return surface != nullptr && surface->Shape() == shape ? surface : nullptr;
}

Avm1GraphicsSurface* Avm1MovieClipDrawing::GetGraphicsSurface(Avm1Context* context, Display::MovieClip* clip) {
    if (clip == nullptr) return nullptr;
    if (Avm1GraphicsSurface* found = FindGraphicsSurface(clip)) return found;
    Display::DisplayObject* const* child = clip->depthMap.Find(Display::kDrawingShapeDepth);
    Display::ShapeObject* shape = child != nullptr ? dynamic_cast<Display::ShapeObject*>(*child) : nullptr;
    if (shape == nullptr || typeid(*shape) != typeid(Display::ShapeObject)) {
        shape = Display::ShapeObject::Create();
        shape->movieId = clip->movieId;
        clip->PlaceChildAtDepth(shape, Display::kDrawingShapeDepth);
    }
    Avm1GraphicsSurface* surface = Avm1GraphicsSurface::Create(shape);
    surface->legacyBounds = context != nullptr && context->SwfVersionOf(clip) < 8;
    return surface;
}

void Avm1MovieClipDrawing::CloneGraphicsSurface(Avm1Context*, Display::MovieClip* source, Display::MovieClip* copy) {
    Avm1GraphicsSurface* surface = FindGraphicsSurface(source);
    // Once per copy: the runtime's duplicate and the display host may both ask.
    if (surface == nullptr || copy == nullptr || FindGraphicsSurface(copy) != nullptr) return;
    Display::ShapeObject* shape = Display::ShapeObject::Create();
    shape->movieId = copy->movieId;
    copy->PlaceChildAtDepth(shape, Display::kDrawingShapeDepth);
    surface->CloneFor(shape);
}

// --- Readers ---

uint32_t Avm1MovieClipDrawing::PackColor(int32_t rgb, float alphaPercent) {
    float percent = std::isnan(alphaPercent) ? 0.0f : std::clamp(alphaPercent, 0.0f, 100.0f);
    const auto alpha = static_cast<uint32_t>(std::nearbyint(percent * 2.55f));
    const auto bits = static_cast<uint32_t>(rgb);
    return ((bits >> 16) & 0xFFu) | (bits & 0xFF00u) | ((bits & 0xFFu) << 16) | (alpha << 24);
}

int32_t Avm1MovieClipDrawing::ReadRgb(const Avm1Value& value, Avm1Context* context) {
    const double number = Avm1DisplayMembers::ToNumber(value, context);
    // NaN and numbers outside the signed 32-bit range give black.
    if (!(number >= -2147483648.0 && number < 2147483648.0)) return 0;
    return static_cast<int32_t>(number);
}

int32_t Avm1MovieClipDrawing::ReadListLength(Avm1Object* list, Avm1Context* context) {
    if (list == nullptr) return 0;
    if (auto* array = dynamic_cast<Avm1Array*>(list)) return array->GetLength(context);
    const double length = Avm1Value::ToNumber(list->GetMember(u"length", context), context);
    if (!(length > 0) || length >= 2147483648.0) return 0;
    return static_cast<int32_t>(std::min(length, 65535.0));
}

Avm1Value Avm1MovieClipDrawing::ReadListElement(Avm1Object* list, int32_t index, Avm1Context* context) {
    if (auto* array = dynamic_cast<Avm1Array*>(list)) return array->GetElement(index);
    return list->GetMember(Avm1Value::IntegerToString(index), context);
}

double Avm1MovieClipDrawing::ReadListNumber(Avm1Object* list, int32_t index, bool convert, Avm1Context* context,
                                            bool& present) {
    auto* array = dynamic_cast<Avm1Array*>(list);
    present = array != nullptr ? array->HasElement(index) : list->HasMember(Avm1Value::IntegerToString(index), context);
    if (!present) return 0;
    const Avm1Value value = ReadListElement(list, index, context);
    if (value.Type == Avm1ValueType::Number || (convert && value.Type == Avm1ValueType::Boolean)) return value._number;
    if (!convert) return 0;
    return Avm1Value::ToNumber(value, context);
}

bool Avm1MovieClipDrawing::ReadGradientRecords(Avm1Object* colors, Avm1Object* alphas, Avm1Object* ratios,
                                               Avm1Context* context, std::vector<Tags::SwfGradientRecord>& records) {
    records.clear();
    if (colors == nullptr || alphas == nullptr || ratios == nullptr) return false;
    const int32_t n = ReadListLength(colors, context);
    if (n < 0 || ReadListLength(alphas, context) != n || ReadListLength(ratios, context) != n) return false;
    const bool convert = context == nullptr || context->CurrentSwfVersion() >= 8;
    const bool arrays = dynamic_cast<Avm1Array*>(colors) != nullptr && dynamic_cast<Avm1Array*>(alphas) != nullptr &&
                        dynamic_cast<Avm1Array*>(ratios) != nullptr;
    // Stops past the cap are not read: the renderers take 15 at most.
    const int32_t count = std::min(n, kMaxGradientRecords);
    records.resize(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        if (!arrays) {
            const int32_t c = ReadListLength(colors, context);
            if (ReadListLength(alphas, context) != c || ReadListLength(ratios, context) != c || i >= c) continue;
        }
        bool present = false;
        const double colorNumber = ReadListNumber(colors, i, convert, context, present);
        const int32_t color = Avm1Value::DoubleToInt32(colorNumber);
        double alpha = ReadListNumber(alphas, i, convert, context, present);
        if (!present) alpha = colorNumber;
        double ratio = ReadListNumber(ratios, i, convert, context, present);
        if (!present) {
            const double clamped = std::isnan(alpha) ? 0.0 : std::clamp(alpha, 0.0, 255.0);
            ratio = Avm1Value::DoubleToInt32(clamped);
        }
        if (ratio <= -1 || ratio >= 256) {
            records.clear();
            return false;
        }
        const auto ratioByte = static_cast<uint8_t>(std::isnan(ratio) ? 0 : std::trunc(std::max(ratio, 0.0)));
        const double alphaPercent = std::isnan(alpha) ? 0.0 : std::clamp(alpha, 0.0, 100.0);
        const auto alphaByte = static_cast<uint32_t>(std::trunc(alphaPercent / 100.0 * 255.0));
        const auto rgb = static_cast<uint32_t>(color);
        Tags::SwfGradientRecord& record = records[static_cast<std::size_t>(i)];
        record.Ratio = ratioByte;
        record.Color = ((rgb >> 16) & 0xFFu) | (rgb & 0xFF00u) | ((rgb & 0xFFu) << 16) | (alphaByte << 24);
    }
    return true;
}

float Avm1MovieClipDrawing::ReadNumberMember(Avm1Object* object, Avm1Context* context, const std::u16string& name,
                                             float fallback) {
    const Avm1Value value = object->GetMember(name, context);
    if (value.IsUndefined()) return fallback;
    return Avm1DisplayMembers::ToFloat(Avm1DisplayMembers::ToNumber(value, context));
}

bool Avm1MovieClipDrawing::HasAffineMatrixMembers(Avm1Object* object, Avm1Context* context) {
    for (const char16_t* name : {u"a", u"b", u"c", u"d", u"tx", u"ty"})
        if (!object->HasOwnMember(name, context)) return false;
    for (const char16_t* name : {u"a", u"b", u"c", u"d"})
        if (!std::isfinite(ReadNumberMember(object, context, name, 0))) return false;
    return true;
}

Types::Matrix2D Avm1MovieClipDrawing::ReadGradientMatrix(Avm1Object* matrix, Avm1Context* context) {
    Types::Matrix2D m;
    if (matrix == nullptr) return m;
    auto member = [&](const char16_t* name, float fallback) {
        return ReadNumberMember(matrix, context, name, fallback);
    };
    if (Avm1DisplayMembers::ToText(matrix->GetMember(u"matrixType", context), context) == u"box") {
        const double w = member(u"w", 0), h = member(u"h", 0), r = member(u"r", 0);
        const double x = member(u"x", 0), y = member(u"y", 0);
        m.a = Avm1DisplayMembers::ToFloat(std::cos(r) * w / kGradientSquare);
        m.b = Avm1DisplayMembers::ToFloat(std::sin(r) * h / kGradientSquare);
        m.c = Avm1DisplayMembers::ToFloat(-std::sin(r) * w / kGradientSquare);
        m.d = Avm1DisplayMembers::ToFloat(std::cos(r) * h / kGradientSquare);
        m.tx = Avm1DisplayMembers::ToFloat((x + w / 2) * 20);
        m.ty = Avm1DisplayMembers::ToFloat((y + h / 2) * 20);
        return m;
    }
    if ((context == nullptr || context->CurrentSwfVersion() >= 8) && HasAffineMatrixMembers(matrix, context)) {
        m.a = member(u"a", 1);
        m.b = member(u"b", 0);
        m.c = member(u"c", 0);
        m.d = member(u"d", 1);
        m.tx = member(u"tx", 0) * 20;
        m.ty = member(u"ty", 0) * 20;
        return m;
    }
    m.a = Avm1DisplayMembers::ToFloat(member(u"a", 0) / kGradientSquare);
    m.b = Avm1DisplayMembers::ToFloat(member(u"b", 0) / kGradientSquare);
    m.c = Avm1DisplayMembers::ToFloat(member(u"d", 0) / kGradientSquare);
    m.d = Avm1DisplayMembers::ToFloat(member(u"e", 0) / kGradientSquare);
    m.tx = member(u"g", 0) * 20;
    m.ty = member(u"h", 0) * 20;
    return m;
}

uint8_t Avm1MovieClipDrawing::ParseSpreadMethod(const std::u16string& text) {
    if (text == u"reflect") return 1;
    if (text == u"repeat") return 2;
    return 0;
}

float Avm1MovieClipDrawing::QuantizeFocalPointRatio(double value) {
    if (std::isnan(value)) return 0;
    const double fixed = std::clamp(std::trunc(value * 256.0), -32768.0, 32767.0);
    return static_cast<float>(std::clamp(fixed / 256.0, -1.0, 1.0));
}

Types::Matrix2D Avm1MovieClipDrawing::ReadMatrixArgument(Avm1Object* matrix, Avm1Context* context) {
    Types::Matrix2D m;
    if (matrix == nullptr) {
        m.a = 20;
        m.d = 20;
        return m;
    }
    m.a = ReadNumberMember(matrix, context, u"a", 1) * 20;
    m.b = ReadNumberMember(matrix, context, u"b", 0) * 20;
    m.c = ReadNumberMember(matrix, context, u"c", 0) * 20;
    m.d = ReadNumberMember(matrix, context, u"d", 1) * 20;
    m.tx = ReadNumberMember(matrix, context, u"tx", 0) * 20;
    m.ty = ReadNumberMember(matrix, context, u"ty", 0) * 20;
    return m;
}

// --- Clip methods ---

Avm1Value Avm1MovieClipDrawing::Clear(Display::MovieClip* clip, Avm1Context* context, const Args&) {
    if (Avm1GraphicsSurface* surface = GetGraphicsSurface(context, clip)) surface->Clear();
    return Avm1Value();
}

Avm1Value Avm1MovieClipDrawing::EndFill(Display::MovieClip* clip, Avm1Context* context, const Args&) {
    if (Avm1GraphicsSurface* surface = GetGraphicsSurface(context, clip)) surface->EndFill();
    return Avm1Value();
}

Avm1Value Avm1MovieClipDrawing::MoveTo(Display::MovieClip* clip, Avm1Context* context, const Args& arguments) {
    namespace D = Avm1MovieClipDrawingDetail;
    Avm1GraphicsSurface* surface = GetGraphicsSurface(context, clip);
    if (surface != nullptr)
        surface->MoveTo(D::Members::ToNumber(D::Arg(arguments, 0), context),
                        D::Members::ToNumber(D::Arg(arguments, 1), context));
    return Avm1Value();
}

Avm1Value Avm1MovieClipDrawing::LineTo(Display::MovieClip* clip, Avm1Context* context, const Args& arguments) {
    namespace D = Avm1MovieClipDrawingDetail;
    Avm1GraphicsSurface* surface = GetGraphicsSurface(context, clip);
    if (surface != nullptr)
        surface->LineTo(D::Members::ToNumber(D::Arg(arguments, 0), context),
                        D::Members::ToNumber(D::Arg(arguments, 1), context));
    return Avm1Value();
}

Avm1Value Avm1MovieClipDrawing::CurveTo(Display::MovieClip* clip, Avm1Context* context, const Args& arguments) {
    namespace D = Avm1MovieClipDrawingDetail;
    Avm1GraphicsSurface* surface = GetGraphicsSurface(context, clip);
    if (surface != nullptr)
        surface->CurveTo(
            D::Members::ToNumber(D::Arg(arguments, 0), context), D::Members::ToNumber(D::Arg(arguments, 1), context),
            D::Members::ToNumber(D::Arg(arguments, 2), context), D::Members::ToNumber(D::Arg(arguments, 3), context));
    return Avm1Value();
}

Avm1Value Avm1MovieClipDrawing::BeginFill(Display::MovieClip* clip, Avm1Context* context, const Args& arguments) {
    namespace D = Avm1MovieClipDrawingDetail;
    Avm1GraphicsSurface* surface = GetGraphicsSurface(context, clip);
    if (surface == nullptr) return Avm1Value();
    if (arguments.empty() || arguments[0].IsUndefined()) {
        surface->EndFill();
        return Avm1Value();
    }
    const int32_t rgb = ReadRgb(arguments[0], context);
    const float alpha =
        arguments.size() < 2 ? 100.0f : D::Members::ToFloat(D::Members::ToNumber(arguments[1], context));
    surface->BeginFill(PackColor(rgb, alpha));
    return Avm1Value();
}

Avm1Value Avm1MovieClipDrawing::LineStyle(Display::MovieClip* clip, Avm1Context* context, const Args& arguments) {
    namespace D = Avm1MovieClipDrawingDetail;
    Avm1GraphicsSurface* surface = GetGraphicsSurface(context, clip);
    if (surface == nullptr) return Avm1Value();
    const bool hasThickness = !arguments.empty() && !arguments[0].IsUndefined();
    const float thickness = hasThickness ? D::Members::ToFloat(D::Members::ToNumber(arguments[0], context)) : 0.0f;
    const int32_t rgb = arguments.size() < 2 ? 0 : ReadRgb(arguments[1], context);
    const float alpha =
        arguments.size() < 3 ? 100.0f : D::Members::ToFloat(D::Members::ToNumber(arguments[2], context));
    const bool hinting = arguments.size() >= 4 && D::Members::ToBooleanArgument(arguments[3], context);
    auto text = [&](std::size_t i) -> std::u16string {
        const Avm1Value& value = D::Arg(arguments, i);
        if (value.IsUndefined() || value.IsNull()) return {};
        return D::Members::ToText(value, context);
    };
    const float miter = arguments.size() < 8 ? 3.0f : D::Members::ToFloat(D::Members::ToNumber(arguments[7], context));
    surface->LineStyle(PackColor(rgb, alpha), hasThickness, hinting, text(4), text(5), thickness, miter, text(6));
    return Avm1Value();
}

Avm1Value Avm1MovieClipDrawing::BeginGradientFill(Display::MovieClip* clip, Avm1Context* context,
                                                  const Args& arguments) {
    namespace D = Avm1MovieClipDrawingDetail;
    Avm1GraphicsSurface* surface = GetGraphicsSurface(context, clip);
    if (surface == nullptr) return Avm1Value();
    if (arguments.empty() || arguments[0].IsUndefined()) {
        surface->EndFill();
        return Avm1Value();
    }
    if (arguments.size() < 5 || arguments.size() > 8) return Avm1Value();
    if (context->CurrentSwfVersion() < 8 && arguments.size() != 5) return Avm1Value();
    uint8_t type = 0;
    std::shared_ptr<Tags::SwfGradient> gradient;
    if (!D::ReadGradient(context, arguments, type, gradient)) return Avm1Value();
    Avm1Object* matrix = arguments[4].AsObject();
    if (matrix == nullptr) return Avm1Value();
    surface->BeginGradientFill(type, std::move(gradient), ReadGradientMatrix(matrix, context));
    return Avm1Value();
}

void Avm1MovieClipDrawing::InstallMovieClipDrawingExtensions(Avm1Object* prototype, Avm1Context* context) {
    namespace D = Avm1MovieClipDrawingDetail;
    Avm1DisplayMembers::AddMethod(
        prototype, u"beginBitmapFill",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            Display::MovieClip* clip = Avm1DisplayMembers::ClipOf(self);
            Avm1DisplayState& state = Avm1DisplayMembers::StateOf(c);
            if (clip == nullptr || arguments.empty() || !state.bitmapIdOf) return Avm1Value();
            const uint16_t id = state.bitmapIdOf(c, arguments[0]);
            if (id == 0) return Avm1Value();
            Avm1GraphicsSurface* surface = GetGraphicsSurface(c, clip);
            if (surface == nullptr) return Avm1Value();
            const bool repeat = arguments.size() < 3 || Avm1DisplayMembers::ToBooleanArgument(arguments[2], c);
            const bool smoothing = arguments.size() >= 4 && Avm1DisplayMembers::ToBooleanArgument(arguments[3], c);
            surface->BeginBitmapFill(id, repeat, smoothing, ReadMatrixArgument(D::Arg(arguments, 1).AsObject(), c));
            return Avm1Value();
        },
        context, 0);
    Avm1DisplayMembers::AddMethod(
        prototype, u"lineGradientStyle",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            Display::MovieClip* clip = Avm1DisplayMembers::ClipOf(self);
            if (clip == nullptr || arguments.size() < 5 || arguments.size() > 8) return Avm1Value();
            uint8_t type = 0;
            std::shared_ptr<Tags::SwfGradient> gradient;
            if (!D::ReadGradient(c, arguments, type, gradient)) return Avm1Value();
            Avm1GraphicsSurface* surface = GetGraphicsSurface(c, clip);
            if (surface == nullptr) return Avm1Value();
            surface->LineGradientStyle(type, std::move(gradient), ReadGradientMatrix(arguments[4].AsObject(), c));
            return Avm1Value();
        },
        context, 0);
}

}  // namespace Veltrane::Avm1
