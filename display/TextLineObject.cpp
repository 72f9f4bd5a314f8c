#include "display/TextLineObject.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/GcHeap.h"
#include "base/GcTracer.h"
#include "display/ShapeObject.h"
#include "display/TextFieldObject.h"

namespace Veltrane::Display {

namespace TextLineObjectDetail {

// Union where an empty rectangle contributes nothing.
TwipsRect UnionOfNonEmpty(const TwipsRect& a, const TwipsRect& b) {
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return TwipsRect{std::min(a.xMin, b.xMin), std::max(a.xMax, b.xMax), std::min(a.yMin, b.yMin),
                     std::max(a.yMax, b.yMax)};
}

std::int32_t TwipsOf(float pixels) {
    const double v = static_cast<double>(pixels) * 20.0;
    if (std::isnan(v) || v < -2147483648.0 || v > 2147483647.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

}  // namespace TextLineObjectDetail

TextLineObject::TextLineObject() = default;

TextLineObject::~TextLineObject() = default;

void TextLineObject::Trace(GcTracer& tracer) {
    DisplayObjectContainer::Trace(tracer);
    tracer.Mark(proxyField);
    tracer.Mark(lineState);
}

const char* TextLineObject::GetClassName() const { return "TextLineObject"; }

TwipsRect TextLineObject::GetLocalBounds() {
    namespace D = TextLineObjectDetail;
    const TwipsRect c = DisplayObjectContainer::GetLocalBounds();
    TwipsRect f = TwipsRect::Empty;
    if (proxyField != nullptr && !proxyField->text.empty()) {
        const TwipsRect r = proxyField->textBounds;
        const std::int64_t dx = D::TwipsOf(proxyOffset.x);
        const std::int64_t dy = D::TwipsOf(proxyOffset.y);
        auto clamp = [](std::int64_t v) {
            return v < INT32_MIN || v > INT32_MAX ? std::numeric_limits<std::int32_t>::min()
                                                  : static_cast<std::int32_t>(v);
        };
        f = TwipsRect{clamp(r.xMin + dx), clamp(r.xMax + dx), clamp(r.yMin + dy), clamp(r.yMax + dy)};
    }
    const TwipsRect u = (c.IsEmpty() && f.IsEmpty()) ? f : D::UnionOfNonEmpty(c, f);
    return D::UnionOfNonEmpty(u, lineRect);
}

bool TextLineObject::HitTestContent(bool shapeFlag, Vector2 stagePoint) {
    if (!lineRect.IsEmpty()) {
        Vector2 local;
        if (!TryGlobalToLocal(stagePoint, local)) return false;
        if (local.x >= static_cast<float>(lineRect.xMin) && local.x <= static_cast<float>(lineRect.xMax) &&
            local.y >= static_cast<float>(lineRect.yMin) && local.y <= static_cast<float>(lineRect.yMax))
            return true;
    }
    return DisplayObjectContainer::HitTestContent(shapeFlag, stagePoint);
}

ShapeObject* TextLineObject::EnsureGlyphShape() {
    if (DisplayObject** slot = depthMap.Find(kDrawingShapeDepth)) {
        if (auto* shape = dynamic_cast<ShapeObject*>(*slot)) return shape;
    }
    auto* shape = GcNew<ShapeObject>();
    shape->movieId = movieId;
    PlaceChildAtDepth(shape, kDrawingShapeDepth);
    SetChildIndex(shape, 0);
    return shape;
}

}  // namespace Veltrane::Display
