#include "rendering/fonts/SwfGlyphOutline.h"

#include <cmath>

#include "base/Exception.h"

namespace Veltrane::Rendering {

namespace {

// Squared distance below which two points count as one (1e-10 as a float).
constexpr float SamePointEpsilon = 1e-10f;

bool SamePoint(SwfGlyphPoint a, SwfGlyphPoint b) {
    float dx = a.x - b.x;
    float dy = a.y - b.y;
    return dx * dx + dy * dy < SamePointEpsilon;
}

SwfGlyphPoint Midpoint(SwfGlyphPoint a, SwfGlyphPoint b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; }

}  // namespace

void SwfOutlineBuilder::AddSegment(const SwfGlyphSegment& segment) {
    if (static_cast<std::int64_t>(segments.size()) >= MaxSegments) throw SwfGlyphBudgetExceeded{};
    segments.push_back(segment);
}

void SwfOutlineBuilder::CloseContour() {
    if (contourOpen && !SamePoint(current, contourStart)) {
        SwfGlyphSegment s;
        s.start = current;
        s.end = contourStart;
        s.contour = contourCounter;
        AddSegment(s);
    }
    current = contourStart;
    contourOpen = false;
}

void SwfOutlineBuilder::MoveTo(SwfGlyphPoint p) {
    CloseContour();
    contourStart = p;
    current = p;
    contourOpen = true;
    ++contourCounter;
}

void SwfOutlineBuilder::LineTo(SwfGlyphPoint p) {
    if (!contourOpen) MoveTo(current);
    if (SamePoint(p, current)) return;
    SwfGlyphSegment s;
    s.start = current;
    s.end = p;
    s.contour = contourCounter;
    AddSegment(s);
    current = p;
}

void SwfOutlineBuilder::QuadTo(SwfGlyphPoint control, SwfGlyphPoint p) {
    if (!contourOpen) MoveTo(current);
    SwfGlyphSegment s;
    s.start = current;
    s.control = control;
    s.end = p;
    s.quadratic = 1;
    s.contour = contourCounter;
    AddSegment(s);
    current = p;
}

void SwfOutlineBuilder::CubicTo(SwfGlyphPoint c1, SwfGlyphPoint c2, SwfGlyphPoint p) {
    SwfGlyphPoint p0 = current;
    // The size of the cubic's third difference decides how many quadratic
    // pieces keep the approximation close: large curves get four.
    float mx = p.x - 3.0f * c2.x + 3.0f * c1.x - p0.x;
    float my = p.y - 3.0f * c2.y + 3.0f * c1.y - p0.y;
    int n = std::sqrt(mx * mx + my * my) > 400.0f ? 4 : 2;
    auto at = [&](float t) {
        float u = 1.0f - t;
        float w0 = u * u * u, w1 = 3.0f * u * u * t, w2 = 3.0f * u * t * t, w3 = t * t * t;
        return SwfGlyphPoint{w0 * p0.x + w1 * c1.x + w2 * c2.x + w3 * p.x,
                             w0 * p0.y + w1 * c1.y + w2 * c2.y + w3 * p.y};
    };
    auto derivative = [&](float t) {
        float u = 1.0f - t;
        float w0 = 3.0f * u * u, w1 = 6.0f * u * t, w2 = 3.0f * t * t;
        return SwfGlyphPoint{w0 * (c1.x - p0.x) + w1 * (c2.x - c1.x) + w2 * (p.x - c2.x),
                             w0 * (c1.y - p0.y) + w1 * (c2.y - c1.y) + w2 * (p.y - c2.y)};
    };
    for (int k = 1; k <= n; ++k) {
        float t0 = static_cast<float>(k - 1) / static_cast<float>(n);
        float t1 = static_cast<float>(k) / static_cast<float>(n);
        float dt = t1 - t0;
        SwfGlyphPoint b0 = at(t0), b1 = at(t1), d0 = derivative(t0), d1 = derivative(t1);
        SwfGlyphPoint q1{b0.x + d0.x * dt / 3.0f, b0.y + d0.y * dt / 3.0f};
        SwfGlyphPoint q2{b1.x - d1.x * dt / 3.0f, b1.y - d1.y * dt / 3.0f};
        SwfGlyphPoint control{(3.0f * (q1.x + q2.x) - (b0.x + b1.x)) / 4.0f,
                              (3.0f * (q1.y + q2.y) - (b0.y + b1.y)) / 4.0f};
        QuadTo(control, k == n ? p : b1);
    }
}

namespace {

// The body of AddQuadraticContour. Checked is false when the whole range was
// found inside the arrays beforehand; Identity when the transform leaves
// points as they are (a * x + 0 * y + 0 is x again for the file's integers).
template <bool Checked, bool Identity>
void EmitQuadraticContour(SwfOutlineBuilder& builder, const SwfGlyphTransform& transform,
                          const std::vector<std::int32_t>& xs, const std::vector<std::int32_t>& ys,
                          const std::vector<std::uint8_t>& flags, std::int32_t first, std::int64_t count) {
    // Every j below is under 2 * count: one subtraction wraps it, no division.
    auto index = [&](std::int64_t j) {
        std::int64_t i = first + (j < count ? j : j - count);
        if constexpr (Checked) {
            if (i < 0 || i >= static_cast<std::int64_t>(xs.size()) || i >= static_cast<std::int64_t>(ys.size()) ||
                i >= static_cast<std::int64_t>(flags.size()))
                throw IndexOutOfRangeException();
        }
        return static_cast<std::size_t>(i);
    };
    auto point = [&](std::int64_t j) {
        std::size_t i = index(j);
        const auto x = static_cast<float>(xs[i]), y = static_cast<float>(ys[i]);
        if constexpr (Identity)
            return SwfGlyphPoint{x, y};
        else
            return transform.Apply(x, y);
    };
    auto onCurve = [&](std::int64_t j) { return (flags[index(j)] & 1) != 0; };

    std::int64_t f = -1;
    for (std::int64_t j = 0; j < count; ++j) {
        if (onCurve(j)) {
            f = j;
            break;
        }
    }
    if (f < 0) {
        builder.MoveTo(Midpoint(point(0), point(1)));
        for (std::int64_t j = 1; j <= count; ++j) builder.QuadTo(point(j), Midpoint(point(j), point(j + 1)));
        builder.CloseContour();
        return;
    }
    SwfGlyphPoint start = point(f);
    builder.MoveTo(start);
    bool pending = false;
    SwfGlyphPoint control;
    for (std::int64_t j = f + 1; j <= f + count; ++j) {
        SwfGlyphPoint p = point(j);
        if (onCurve(j)) {
            if (pending)
                builder.QuadTo(control, p);
            else
                builder.LineTo(p);
            pending = false;
        } else {
            if (pending) builder.QuadTo(control, Midpoint(control, p));
            control = p;
            pending = true;
        }
    }
    if (pending) builder.QuadTo(control, start);
    builder.CloseContour();
}

}  // namespace

void SwfOutlineBuilder::AddQuadraticContour(const SwfGlyphTransform& transform, const std::vector<std::int32_t>& xs,
                                            const std::vector<std::int32_t>& ys, const std::vector<std::uint8_t>& flags,
                                            std::int32_t first, std::int32_t last) {
    std::int64_t count = static_cast<std::int64_t>(last) - first + 1;
    if (count <= 1) return;
    Spend(count);
    const bool inside = first >= 0 && static_cast<std::uint64_t>(last) < xs.size() &&
                        static_cast<std::uint64_t>(last) < ys.size() && static_cast<std::uint64_t>(last) < flags.size();
    const bool identity = transform.a == 1.0f && transform.b == 0.0f && transform.c == 0.0f && transform.d == 1.0f &&
                          transform.tx == 0.0f && transform.ty == 0.0f;
    // A range running past the arrays keeps the checked reads: the segments
    // before the first bad index stay in the outline.
    if (!inside)
        EmitQuadraticContour<true, false>(*this, transform, xs, ys, flags, first, count);
    else if (identity)
        EmitQuadraticContour<false, true>(*this, transform, xs, ys, flags, first, count);
    else
        EmitQuadraticContour<false, false>(*this, transform, xs, ys, flags, first, count);
}

}  // namespace Veltrane::Rendering
