#include "display/Scale9Mapping.h"

#include <algorithm>
#include <cmath>

#include "base/Exception.h"
#include "gfx/Matrix4x4.h"

namespace Veltrane::Display {

namespace Scale9Detail {

// Places one axis: the margins keep their source size and share what is
// left when the scaled extent is smaller than both together.
void PlaceAxis(const float source[4], float scale, float dest[4]) {
    const float d0 = source[0] * scale;
    const float d3 = source[3] * scale;
    const float available = std::max(0.0f, d3 - d0);
    float lead = std::max(0.0f, source[1] - source[0]);
    float tail = std::max(0.0f, source[3] - source[2]);
    const float fixed = lead + tail;
    if (fixed > 0.0f && available < fixed) {
        const float share = available / fixed;
        lead *= share;
        tail *= share;
    }
    dest[0] = d0;
    dest[1] = d0 + lead;
    dest[2] = std::max(dest[1], d3 - tail);
    dest[3] = d3;
}

// Maps |value| from the |from| side of an axis to the |to| side, choosing the
// segment by where |value| lies on the |from| side.
float MapAxis(float value, const float from[4], const float to[4]) {
    int i = 1;
    if (value <= from[1]) {
        i = 0;
    } else if (value >= from[2]) {
        i = 2;
    }
    const float fa = from[i], fb = from[i + 1];
    const float ta = to[i], tb = to[i + 1];
    if (std::fabs(fb - fa) < 1e-6f) return (ta + tb) * 0.5f;
    return ta + (tb - ta) * (value - fa) / (fb - fa);
}

float SegmentScale(const float source[4], const float dest[4], int i) {
    const float span = source[i + 1] - source[i];
    if (std::fabs(span) < 1e-6f) return 0.0f;
    return (dest[i + 1] - dest[i]) / span;
}

void CheckSlice(int column, int row) {
    if (column < 0 || column > 2) throw ArgumentOutOfRangeException("column");
    if (row < 0 || row > 2) throw ArgumentOutOfRangeException("row");
}

Gfx::Matrix4x4 ScaleFreeMatrix(const Scale9Mapping& m) {
    Gfx::Matrix4x4 r;
    r.m[0] = m.a;
    r.m[1] = m.b;
    r.m[4] = m.c;
    r.m[5] = m.d;
    r.m[12] = m.tx;
    r.m[13] = m.ty;
    return r;
}

Gfx::Matrix4x4 ScaleTranslate(float sx, float sy, float tx, float ty) {
    Gfx::Matrix4x4 r;
    r.m[0] = sx;
    r.m[5] = sy;
    r.m[12] = tx;
    r.m[13] = ty;
    return r;
}

}  // namespace Scale9Detail

bool Scale9Mapping::TryCompute(const Types::Rect& grid, const Types::TwipsRect& localBounds, const Types::Matrix2D& m,
                               Scale9Mapping& out) {
    out = Scale9Mapping{};
    const float gx = grid.x, gy = grid.y, gw = grid.width, gh = grid.height;
    const float gRight = gx + gw;
    const float gBottom = gy + gh;
    if (!std::isfinite(gx) || !std::isfinite(gRight) || !std::isfinite(gy) || std::isinf(gBottom)) return false;
    if (localBounds.IsEmpty()) return false;
    const Types::Rect b = localBounds.ToPixels();
    // Written so that NaN widths fail too.
    if (!(gw > 0.0f && gh > 0.0f)) return false;
    if (!(b.x <= gx && gRight <= b.x + b.width && b.y <= gy && gBottom <= b.y + b.height)) return false;
    if (!(std::fabs(m.b) <= 1e-5f && std::fabs(m.c) <= 1e-5f)) return false;
    const float sx = std::sqrt(m.a * m.a + m.b * m.b);
    const float sy = std::sqrt(m.c * m.c + m.d * m.d);
    if (!(sx >= 1e-6f && sy >= 1e-6f)) return false;
    if (std::fabs(sx - 1.0f) <= 1e-5f && std::fabs(sy - 1.0f) <= 1e-5f) return false;

    Scale9Mapping r;
    r.sourceX[0] = b.x;
    r.sourceX[1] = gx;
    r.sourceX[2] = gRight;
    r.sourceX[3] = b.x + b.width;
    r.sourceY[0] = b.y;
    r.sourceY[1] = gy;
    r.sourceY[2] = gBottom;
    r.sourceY[3] = b.y + b.height;
    Scale9Detail::PlaceAxis(r.sourceX, sx, r.destX);
    Scale9Detail::PlaceAxis(r.sourceY, sy, r.destY);
    r.a = m.a / sx;
    r.b = m.b / sx;
    r.c = m.c / sy;
    r.d = m.d / sy;
    r.tx = m.tx;
    r.ty = m.ty;
    out = r;
    return true;
}

Types::Vector2 Scale9Mapping::Map(Types::Vector2 p) const {
    const float u = Scale9Detail::MapAxis(0.05f * p.x, sourceX, destX) * 20.0f;
    const float v = Scale9Detail::MapAxis(0.05f * p.y, sourceY, destY) * 20.0f;
    return Types::Vector2{a * u + c * v + tx, b * u + d * v + ty};
}

Types::Vector2 Scale9Mapping::Unmap(Types::Vector2 q) const {
    const Types::Matrix2D inverse = Types::Matrix2D{a, b, c, d, tx, ty}.Invert();
    const Types::Vector2 local = inverse.TransformPoint(q);
    const float u = Scale9Detail::MapAxis(local.x * 0.05f, destX, sourceX);
    const float v = Scale9Detail::MapAxis(local.y * 0.05f, destY, sourceY);
    return Types::Vector2{20.0f * u, 20.0f * v};
}

Types::Vector2 Scale9Mapping::GetSliceScale(int column, int row) const {
    Scale9Detail::CheckSlice(column, row);
    return Types::Vector2{Scale9Detail::SegmentScale(sourceX, destX, column),
                          Scale9Detail::SegmentScale(sourceY, destY, row)};
}

// Slice positions are kept in pixels; the matrices work in twips like Map,
// so they combine with the translation of the scale-free matrix.
Gfx::Matrix4x4 Scale9Mapping::GetSliceMatrix(int column, int row) const {
    const Types::Vector2 s = GetSliceScale(column, row);
    const Gfx::Matrix4x4 slice = Scale9Detail::ScaleTranslate(s.x, s.y, 20.0f * (destX[column] - sourceX[column] * s.x),
                                                              20.0f * (destY[row] - sourceY[row] * s.y));
    Gfx::Matrix4x4 result;
    Gfx::Matrix4x4::Multiply(result, Scale9Detail::ScaleFreeMatrix(*this), slice);
    return result;
}

Gfx::Matrix4x4 Scale9Mapping::GetSliceRectMatrix(int column, int row) const {
    Scale9Detail::CheckSlice(column, row);
    const Gfx::Matrix4x4 rect =
        Scale9Detail::ScaleTranslate(20.0f * (destX[column + 1] - destX[column]), 20.0f * (destY[row + 1] - destY[row]),
                                     20.0f * destX[column], 20.0f * destY[row]);
    Gfx::Matrix4x4 result;
    Gfx::Matrix4x4::Multiply(result, Scale9Detail::ScaleFreeMatrix(*this), rect);
    return result;
}

}  // namespace Veltrane::Display
