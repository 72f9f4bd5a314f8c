#include "display/CpuRectDrawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <typeinfo>

#include "display/DisplayObjectContainer.h"
#include "display/MovieClip.h"
#include "display/ShapeObject.h"
#include "display/SwfBitmapSurface.h"
#include "tags/SwfShapeData.h"

namespace Veltrane::Rendering {

namespace CpuRectDrawingDetail {

// Larger rectangles are left to the GPU path.
constexpr std::int64_t kMaxPixels = 65536;

bool IsIdentity(const Types::ColorTransform& ct) {
    return ct.redMultiplier == 1 && ct.greenMultiplier == 1 && ct.blueMultiplier == 1 && ct.alphaMultiplier == 1 &&
           ct.redOffset == 0 && ct.greenOffset == 0 && ct.blueOffset == 0 && ct.alphaOffset == 0;
}

// Rounded to the nearest integer (halves away from zero) when within 1/1024 of it.
bool SnapEdge(double value, std::int32_t& out) {
    if (!std::isfinite(value)) return false;
    const double rounded = std::round(value);
    if (std::fabs(rounded) > 16777216.0 || std::fabs(value - rounded) > 0.0009765625) return false;
    out = static_cast<std::int32_t>(rounded);
    return true;
}

struct GradientMapping {
    std::uint8_t kind = 0;
    std::uint8_t spread = 0;
    double focal = 0;
    double u0 = 0, ux = 0, uy = 0;  // u = u0 + ux * x + uy * y
    double v0 = 0, vx = 0, vy = 0;
};

bool BuildMapping(const Tags::SwfFillStyle& style, const Types::Matrix2D& m, GradientMapping& g) {
    g.kind = style.Type;
    g.spread = style.Gradient ? style.Gradient->SpreadMode : 0;
    g.focal = style.Gradient ? style.Gradient->FocalPoint : 0;
    const double ga = style.Matrix[0], gb = style.Matrix[1], gc = style.Matrix[2], gd = style.Matrix[3];
    double gtx = style.Matrix[4], gty = style.Matrix[5];
    const double det = ga * gd - gb * gc;
    if (!std::isfinite(det) || std::fabs(det) < 1e-6) return false;
    if (style.Type != 0x10 && g.spread != 0) {
        gtx *= 0.99609375;
        gty *= 0.99609375;
    }
    // X = x * 20 / a - tx / a, Y = y * 20 / d - ty / d.
    const double a = m.a, d = m.d;
    const double x0 = -double(m.tx) / a, xs = 20.0 / a;
    const double y0 = -double(m.ty) / d, ys = 20.0 / d;
    auto u = [&](double X, double Y) { return (gd * (X - gtx) - gc * (Y - gty)) / det / 32768 + 0.5; };
    auto v = [&](double X, double Y) { return (-gb * (X - gtx) + ga * (Y - gty)) / det / 32768 + 0.5; };
    g.u0 = u(x0, y0);
    g.ux = u(x0 + xs, y0) - g.u0;
    g.uy = u(x0, y0 + ys) - g.u0;
    g.v0 = v(x0, y0);
    g.vx = v(x0 + xs, y0) - g.v0;
    g.vy = v(x0, y0 + ys) - g.v0;
    return true;
}

std::uint32_t GradientPixel(const GradientMapping& g, const std::array<std::uint32_t, 256>& ramp, std::int32_t x,
                            std::int32_t y) {
    double f;
    double bias = 0;
    if (g.kind == 0x10) {
        f = g.u0 + g.ux * (x - 1.0 / 64) + g.uy * y;
        bias = 1.0 / 64;
    } else {
        const double U = 2 * (g.u0 + g.ux * x + g.uy * y) - 1;
        const double V = 2 * (g.v0 + g.vx * x + g.vy * y) - 1;
        if (g.kind == 0x12) {
            f = std::sqrt(U * U + V * V);
        } else {
            const double t = std::clamp(g.focal, -0.98, 0.98);
            const double du = U - t;
            const double r = std::max(std::sqrt(V * V + du * du), 1e-5);
            const double k = du / r * t;
            const double s = std::sqrt(std::max(k * k - (t * t - 1), 0.0)) - k;
            f = r / std::max(s, 1e-5);
        }
    }
    if (g.spread == 0) {
        f = std::clamp(f, 0.0, 1.0);
    } else if (g.spread == 1) {
        const double l = (f / 2 - std::floor(f / 2)) * 2;
        f = l > 1 ? 2 - l : l;
    } else {
        f = f - std::floor(f);
    }
    const double index = std::floor(bias + 256 * f);
    const std::uint32_t i = std::isnan(index) ? 0 : static_cast<std::uint32_t>(std::clamp(index, 0.0, 255.0));
    return ramp[i] | 0xFF000000u;
}

// Nothing that the renderer would draw differently from the bare shape.
bool PlainObject(const Display::DisplayObject& o) {
    return o.filters.empty() && o.mask == nullptr && o.maskOwner == nullptr && !o.hasScrollRect &&
           !o.hasOpaqueBackground && !o.hasScale9Grid;
}

bool IdentityPlacement(const Display::DisplayObject& o) {
    const Types::Matrix2D& m = o.matrix;
    return m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.tx == 0 && m.ty == 0 && !o.matrix3D &&
           IsIdentity(o.colorTransform);
}

// The shape object the draw would show, or null when the object does not qualify.
const Display::ShapeObject* RectangleShapeOf(Display::DisplayObject* object) {
    if (object == nullptr || !PlainObject(*object)) return nullptr;
    if (typeid(*object) == typeid(Display::ShapeObject)) return static_cast<const Display::ShapeObject*>(object);
    Display::MovieClip* clip = object->AsMovieClip();
    if (clip == nullptr || clip->children.size() != 1) return nullptr;
    Display::DisplayObject* child = clip->children[0];
    if (child == nullptr || typeid(*child) != typeid(Display::ShapeObject) || !PlainObject(*child) || !child->visible ||
        !IdentityPlacement(*child) || child->cacheAsBitmap || child->blendMode > 1)
        return nullptr;
    return static_cast<const Display::ShapeObject*>(child);
}

}  // namespace CpuRectDrawingDetail

bool TryDrawRectOnCpu(Display::DisplayObject* object, Display::SwfBitmapSurface& surface, const Types::Matrix2D& matrix,
                      const Types::ColorTransform& colorTransform, const std::optional<Types::RectInt>& clip) {
    namespace D = CpuRectDrawingDetail;
    if (!D::IsIdentity(colorTransform)) return false;
    if (!(matrix.b == 0) || !(matrix.c == 0) || !(matrix.a != 0) || !(matrix.d != 0)) return false;
    const Display::ShapeObject* shape = D::RectangleShapeOf(object);
    if (shape == nullptr || shape->morph || shape->prepareDrawing || !shape->shapeData) return false;
    return TryDrawShapeRectOnCpu(*shape->shapeData, surface, matrix, colorTransform, clip);
}

bool TryDrawShapeRectOnCpu(const Tags::SwfShapeData& shape, Display::SwfBitmapSurface& surface,
                           const Types::Matrix2D& m, const Types::ColorTransform& ct,
                           const std::optional<Types::RectInt>& clip) {
    namespace D = CpuRectDrawingDetail;
    if (!D::IsIdentity(ct)) return false;
    if (!(m.b == 0) || !(m.c == 0) || !(m.a != 0) || !(m.d != 0) || std::isnan(m.a) || std::isnan(m.d)) return false;
    const std::vector<Tags::SwfShapeEdge>& edges = shape.Edges;
    if (!shape.TriangleBatches.empty() || edges.size() != 4) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        const Tags::SwfShapeEdge& e = edges[i];
        const Tags::SwfShapeEdge& next = edges[(i + 1) % 4];
        if (e.IsCurve || e.LineStyle >= 0 || e.FillStyle0 != edges[0].FillStyle0 ||
            e.FillStyle1 != edges[0].FillStyle1 || e.StyleGroup != edges[0].StyleGroup)
            return false;
        const float dx = e.EndX - next.StartX, dy = e.EndY - next.StartY;
        if (!(dx * dx + dy * dy < 9.9999994e-11f)) return false;
        const bool horizontal = e.StartY == e.EndY && e.StartX != e.EndX;
        const bool vertical = e.StartX == e.EndX && e.StartY != e.EndY;
        const bool nextHorizontal = next.StartY == next.EndY && next.StartX != next.EndX;
        if (!(horizontal || vertical) || horizontal == nextHorizontal) return false;
    }
    double area = 0;
    for (const Tags::SwfShapeEdge& e : edges) area += double(e.StartX) * e.EndY - double(e.StartY) * e.EndX;
    const std::int32_t filled = area > 0 ? edges[0].FillStyle1 : edges[0].FillStyle0;
    const std::int32_t other = area > 0 ? edges[0].FillStyle0 : edges[0].FillStyle1;
    if (filled < 0 || other >= 0 || std::size_t(filled) >= shape.FillStyles.size() || !shape.FillStyles[filled])
        return false;
    const float minX = std::min(edges[0].StartX, edges[2].StartX), maxX = std::max(edges[0].StartX, edges[2].StartX);
    const float minY = std::min(edges[0].StartY, edges[2].StartY), maxY = std::max(edges[0].StartY, edges[2].StartY);
    if (!(minX < maxX) || !(minY < maxY)) return false;
    const Tags::SwfFillStyle& style = *shape.FillStyles[filled];
    if (style.Type == 0) {
        if ((style.Color >> 24) != 255) return false;
    } else if (style.Type == 0x10 || style.Type == 0x12 || style.Type == 0x13) {
        if (style.Gradient) {
            for (const Tags::SwfGradientRecord& r : style.Gradient->Records)
                if ((r.Color >> 24) != 255) return false;
        }
    } else {
        return false;
    }
    std::int32_t x0, x1, y0, y1;
    if (!D::SnapEdge((double(minX) * m.a + m.tx) / 20, x0) || !D::SnapEdge((double(maxX) * m.a + m.tx) / 20, x1) ||
        !D::SnapEdge((double(minY) * m.d + m.ty) / 20, y0) || !D::SnapEdge((double(maxY) * m.d + m.ty) / 20, y1))
        return false;

    std::int64_t left = std::max<std::int64_t>(std::min(x0, x1), 0);
    std::int64_t right = std::min<std::int64_t>(std::max(x0, x1), surface.width);
    std::int64_t top = std::max<std::int64_t>(std::min(y0, y1), 0);
    std::int64_t bottom = std::min<std::int64_t>(std::max(y0, y1), surface.height);
    if (clip) {
        const std::int64_t cx0 = std::min<std::int64_t>(clip->x, std::int64_t(clip->x) + clip->width);
        const std::int64_t cx1 = std::max<std::int64_t>(clip->x, std::int64_t(clip->x) + clip->width);
        const std::int64_t cy0 = std::min<std::int64_t>(clip->y, std::int64_t(clip->y) + clip->height);
        const std::int64_t cy1 = std::max<std::int64_t>(clip->y, std::int64_t(clip->y) + clip->height);
        left = std::max(left, cx0);
        right = std::min(right, cx1);
        top = std::max(top, cy0);
        bottom = std::min(bottom, cy1);
    }
    if (right <= left || bottom <= top) return true;
    if ((right - left) * (bottom - top) > D::kMaxPixels) return false;
    // Part of a picture whose newest pixels are on the GPU: the render pass is cheaper than a readback.
    const bool whole = left == 0 && top == 0 && right == surface.width && bottom == surface.height;
    if (!whole && surface.gpuAuthoritative && surface.gpu->current) return false;
    const std::int32_t w = static_cast<std::int32_t>(right - left);
    const std::int32_t h = static_cast<std::int32_t>(bottom - top);
    if (style.Type == 0) {
        const std::uint32_t value = style.Color;  // bytes R, G, B, A: the store's order
        surface.WriteRows(static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), w, h,
                          [value](std::int32_t, std::int32_t from, std::int32_t to, std::uint32_t* row) {
                              std::fill(row, row + (to - from), value);
                          });
        return true;
    }
    D::GradientMapping mapping;
    if (!D::BuildMapping(style, m, mapping)) return false;
    std::array<std::uint32_t, 256> ramp{};
    if (style.Gradient) style.Gradient->BuildRamp(ramp.data(), 256);
    surface.WriteRows(static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), w, h,
                      [&](std::int32_t y, std::int32_t from, std::int32_t to, std::uint32_t* row) {
                          for (std::int32_t x = from; x < to; ++x)
                              row[x - from] = D::GradientPixel(mapping, ramp, x, y);
                      });
    return true;
}

}  // namespace Veltrane::Rendering
