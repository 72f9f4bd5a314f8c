#include "base/TwipsRect.h"

#include <algorithm>
#include <cmath>

namespace Veltrane::Types {

int32_t TwipsRect::SaturateToInt32(double value) {
    // NaN fails both comparisons.
    if (value > -2147483649.0 && value < 2147483648.0) return static_cast<int32_t>(value);
    return INT32_MIN;
}

TwipsRect TwipsRect::Transform(const Matrix2D& m) const {
    if (IsEmpty()) return Empty;
    const float x0 = static_cast<float>(xMin);
    const float x1 = static_cast<float>(xMax);
    const float y0 = static_cast<float>(yMin);
    const float y1 = static_cast<float>(yMax);
    const Vector2 p[4] = {m.TransformPoint({x0, y0}), m.TransformPoint({x1, y0}), m.TransformPoint({x0, y1}),
                          m.TransformPoint({x1, y1})};
    float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (int i = 1; i < 4; ++i) {
        // fmin/fmax would drop NaN; keep it so the field saturates.
        if (!(p[i].x >= minX)) minX = p[i].x;
        if (!(p[i].x <= maxX)) maxX = p[i].x;
        if (!(p[i].y >= minY)) minY = p[i].y;
        if (!(p[i].y <= maxY)) maxY = p[i].y;
    }
    auto round = [](float v) { return SaturateToInt32(std::floor(static_cast<double>(v) + 0.5)); };
    return TwipsRect{round(minX), round(maxX), round(minY), round(maxY)};
}

TwipsRect TwipsRect::Union(const TwipsRect& acc, const TwipsRect& r) {
    if (acc.IsEmpty()) return r;
    if (r.IsEmpty()) return acc;
    return TwipsRect{std::min(acc.xMin, r.xMin), std::max(acc.xMax, r.xMax), std::min(acc.yMin, r.yMin),
                     std::max(acc.yMax, r.yMax)};
}

Rect TwipsRect::ToPixels() const {
    Rect r;
    r.x = static_cast<float>(xMin) * 0.05f;
    r.y = static_cast<float>(yMin) * 0.05f;
    if (!IsEmpty()) {
        // int64 difference: the span of two int32 fields may not fit 32 bits.
        r.width = static_cast<float>(static_cast<int64_t>(xMax) - xMin) * 0.05f;
        r.height = static_cast<float>(static_cast<int64_t>(yMax) - yMin) * 0.05f;
    }
    return r;
}

TwipsRect TwipsRect::FromPixelSize(const Rect& pixels) {
    const float w = std::max(0.0f, pixels.width) * 20.0f;
    const float h = std::max(0.0f, pixels.height) * 20.0f;
    // NaN widths: max(0, NaN) keeps 0 with this argument order.
    return TwipsRect{0, SaturateToInt32(std::trunc(static_cast<double>(w))), 0,
                     SaturateToInt32(std::trunc(static_cast<double>(h)))};
}

}  // namespace Veltrane::Types
