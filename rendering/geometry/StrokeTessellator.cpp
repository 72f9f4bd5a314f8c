#include "rendering/geometry/StrokeTessellator.h"

#include <algorithm>
#include <cmath>

#include "rendering/geometry/QuadFlattening.h"

namespace Veltrane::Rendering {

namespace {

constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;

struct V2 {
    float X, Y;
};

V2 Sub(GeometryPoint a, GeometryPoint b) { return {a.X - b.X, a.Y - b.Y}; }
float Dot(V2 a, V2 b) { return a.X * b.X + a.Y * b.Y; }
float Cross(V2 a, V2 b) { return a.X * b.Y - a.Y * b.X; }
V2 Scale(V2 a, float s) { return {a.X * s, a.Y * s}; }
GeometryPoint Offset(GeometryPoint p, V2 d) { return {p.X + d.X, p.Y + d.Y}; }
V2 LeftNormal(V2 u) { return {-u.Y, u.X}; }

double Length(V2 v) { return std::sqrt(static_cast<double>(v.X) * v.X + static_cast<double>(v.Y) * v.Y); }

V2 Unit(V2 v) {
    float length = static_cast<float>(Length(v));
    return length > 0 ? V2{v.X / length, v.Y / length} : V2{0, 0};
}

bool Finite(GeometryPoint p) { return std::isfinite(p.X) && std::isfinite(p.Y); }

}  // namespace

float StrokeAngle(float y, float x) {
    float a = std::fabs(x), b = std::fabs(y);
    float hi = std::max(a, b);
    if (!(hi > 0)) return 0;
    float r = std::min(a, b) / hi;
    float r2 = r * r;
    float p = r + r * r2 * (-0.32762277f + r2 * (0.15931422f - 0.046496473f * r2));
    float theta = a < b ? Pi / 2 - p : p;
    if (x < 0) theta = Pi - theta;
    if (y < 0) theta = -theta;
    return theta;
}

void StrokeTessellator::Begin(std::vector<GeometryPoint>* vertices, std::vector<std::int32_t>* indices,
                              std::uint8_t join, std::uint8_t startCap, std::uint8_t endCap, float width,
                              float tolerance, float miterLimit) {
    vertices_ = vertices;
    indices_ = indices;
    join_ = join;
    startCap_ = startCap;
    endCap_ = endCap;
    halfWidth_ = width * 0.5f;
    tolerance_ = tolerance;
    miterLimit_ = miterLimit;
    minSegment2_ = std::max(std::min(0.5f * tolerance * tolerance, 0.05f * width * width), 1e-8f);
    if (!(minSegment2_ < INFINITY)) minSegment2_ = 1e-8f;
    count_ = 0;
    degenerateStart_ = false;
}

void StrokeTessellator::MoveTo(GeometryPoint p) {
    count_ = 0;
    degenerateStart_ = false;
    pen_ = p;
    Accept(p, false);
}

void StrokeTessellator::LineTo(GeometryPoint p) {
    pen_ = p;
    Accept(p, false);
}

namespace {

// Directions, normals and the miter vector at a joint C between P and N.
struct JointFrame {
    V2 UIn, UOut, NIn, NOut, M, W;
    float Cross, LengthIn, LengthOut;
};

JointFrame Frame(GeometryPoint p, GeometryPoint c, GeometryPoint n) {
    JointFrame f;
    const V2 in = Sub(c, p), out = Sub(n, c);
    f.LengthIn = static_cast<float>(Length(in));
    f.LengthOut = static_cast<float>(Length(out));
    f.UIn = f.LengthIn > 0 ? V2{in.X / f.LengthIn, in.Y / f.LengthIn} : V2{0, 0};
    f.UOut = f.LengthOut > 0 ? V2{out.X / f.LengthOut, out.Y / f.LengthOut} : V2{0, 0};
    f.NIn = LeftNormal(f.UIn);
    f.NOut = LeftNormal(f.UOut);
    const V2 s{f.UIn.X + f.UOut.X, f.UIn.Y + f.UOut.Y};
    f.M = {0, 0};
    if (Dot(s, s) >= 1e-4f) {
        const float sLength = static_cast<float>(Length(s));
        const V2 bisector{-s.Y / sLength, s.X / sLength};
        const float cosine = Dot(bisector, f.NIn);
        f.M = std::fabs(cosine) < 1e-4f ? f.NIn : V2{bisector.X / cosine, bisector.Y / cosine};
    }
    f.Cross = Cross(f.UIn, f.UOut);
    f.W = f.Cross < 0 ? f.M : Scale(f.M, -1);
    return f;
}

}  // namespace

void StrokeTessellator::Accept(GeometryPoint p, bool curveInterior) {
    if (!Finite(p)) return;
    if (count_ > 0) {
        const V2 d = Sub(p, Newest().Position);
        if (Dot(d, d) < minSegment2_) {
            if (count_ == 1) degenerateStart_ = true;
            return;
        }
    }
    StrokePoint point;
    point.Position = p;
    point.HalfWidth = halfWidth_;
    point.Join = join_;
    point.CurveInterior = curveInterior;
    if (count_ == 1) {
        StrokePoint& start = Newest();
        const V2 n = Scale(LeftNormal(Unit(Sub(p, start.Position))), halfWidth_);
        start.Left.In = start.Left.Out = Offset(start.Position, n);
        start.Right.In = start.Right.Out = Offset(start.Position, Scale(n, -1));
    }
    if (count_ >= 2) {
        StrokePoint& previous = Back(1);
        StrokePoint& middle = Back(0);
        if (middle.CurveInterior && Dot(Sub(p, middle.Position), Sub(middle.Position, previous.Position)) > 0) {
            middle.Join = Smooth;
            SmoothJoint(previous, middle, point);
        } else {
            RegularJoint(previous, middle, point);
        }
        if (count_ == 2) {
            JoinTriangles(middle);
            first_ = previous;
            second_ = middle;
        } else {
            Segment(previous, middle);
            JoinTriangles(middle);
        }
    }
    window_[count_ % 3] = point;
    if (count_ == 0) first_ = point;
    ++count_;
}

void StrokeTessellator::FlattenPiece(GeometryPoint p0, GeometryPoint control, GeometryPoint p1) {
    QuadFlattening flattening;
    flattening.Init(p0.X, p0.Y, control.X, control.Y, p1.X, p1.Y, tolerance_);
    for (std::int32_t i = 1; i < flattening.Count; ++i) {
        float t = flattening.ParameterAt(i);
        float u = 1 - t;
        Accept(
            {u * u * p0.X + 2 * t * u * control.X + t * t * p1.X, u * u * p0.Y + 2 * t * u * control.Y + t * t * p1.Y},
            true);
    }
    Accept(p1, false);
}

void StrokeTessellator::CurveTo(GeometryPoint control, GeometryPoint anchor) {
    GeometryPoint p0 = pen_;
    pen_ = anchor;
    V2 d = Sub(anchor, p0);
    V2 e = Sub(control, p0);
    float h = Dot(e, d);
    float d2 = Dot(d, d);
    V2 reference = d;
    bool split = true;
    if ((h >= 0 && h <= d2) || 2 * std::fabs(Cross(e, d)) >= std::fabs(h)) {
        if (30 * d2 > Dot(e, e))
            split = false;
        else
            reference = e;
    }
    if (split) {
        float theta = StrokeAngle(reference.Y, reference.X);
        V2 axis{std::cos(theta), std::sin(theta)};
        float a = Dot(e, axis);
        float b = Dot(d, axis);
        float denominator = b - 2 * a;
        if (denominator != 0) {
            float t = -a / denominator;
            if (t > 0 && t < 1) {
                GeometryPoint c1 = Offset(p0, Scale(e, t));
                GeometryPoint c2 = Offset(control, Scale(Sub(anchor, control), t));
                GeometryPoint mid{c1.X + (c2.X - c1.X) * t, c1.Y + (c2.Y - c1.Y) * t};
                FlattenPiece(p0, c1, mid);
                FlattenPiece(mid, c2, anchor);
                return;
            }
        }
    }
    FlattenPiece(p0, control, anchor);
}

std::int32_t StrokeTessellator::AddVertex(GeometryPoint p) {
    vertices_->push_back(p);
    return static_cast<std::int32_t>(vertices_->size() - 1);
}

void StrokeTessellator::AddTriangle(std::int32_t i, std::int32_t j, std::int32_t k) {
    if (i < 0 || j < 0 || k < 0) return;
    indices_->push_back(i);
    indices_->push_back(j);
    indices_->push_back(k);
}

int StrokeTessellator::ArcLevel(float sweep) const {
    float h = halfWidth_;
    float g = std::min(tolerance_, h);
    if (!(h > 0) || !(g > 0)) return 0;
    double step = 2 * std::acos((h - g) / h);
    double q = std::ceil(std::fabs(sweep) / step);
    if (!(q > 0)) return 0;
    double level = std::round(std::log2(q));
    if (!(level > 0)) return 0;
    return static_cast<int>(std::min<double>(level, MaxArcLevel));
}

void StrokeTessellator::Arc(GeometryPoint centre, std::int32_t a, float angleA, std::int32_t b, float angleB,
                            int level) {
    if (level <= 0) return;
    float mid = (angleA + angleB) * 0.5f;
    std::int32_t m = AddVertex({centre.X + halfWidth_ * std::cos(mid), centre.Y + halfWidth_ * std::sin(mid)});
    AddTriangle(a, m, b);
    Arc(centre, a, angleA, m, mid, level - 1);
    Arc(centre, m, mid, b, angleB, level - 1);
}

void StrokeTessellator::RegularJoint(const StrokePoint& previous, StrokePoint& point, const StrokePoint& next) {
    const GeometryPoint c = point.Position;
    const float h = point.HalfWidth;
    const JointFrame f = Frame(previous.Position, c, next.Position);
    point.Left.In = Offset(c, Scale(f.NIn, h));
    point.Left.Out = Offset(c, Scale(f.NOut, h));
    point.Right.In = Offset(c, Scale(f.NIn, -h));
    point.Right.Out = Offset(c, Scale(f.NOut, -h));
    const float w2 = Dot(f.W, f.W);
    const bool fits = (point.Join == Smooth || point.Join == Miter) && !(w2 > 4 * miterLimit_ * miterLimit_);
    Side& inner = f.Cross < 0 ? point.Right : point.Left;
    Side& outer = f.Cross < 0 ? point.Left : point.Right;
    bool collapsed = false;
    if (Dot(f.UIn, f.UOut) < 0 && !fits) {
        const V2 hw = Scale(f.W, h);
        collapsed = std::min(-Dot(hw, f.UOut) - f.LengthOut, Dot(hw, f.UIn) - f.LengthIn) > 0 || Dot(f.M, f.M) < 1e-5f;
        inner.Collapsed = collapsed;
    }
    if (!collapsed) {
        inner.In = inner.Out = Offset(c, Scale(f.W, -h));
        inner.Merged = true;
        if (fits) {
            outer.In = outer.Out = Offset(c, Scale(f.W, h));
            outer.Merged = true;
        } else if (point.Join == Miter && w2 > 0) {
            // Clip at a quarter of the length up to which a whole miter is
            // drawn: both outer offsets slide along their segments to the line
            // across w at that distance.
            const V2 wUnit = Unit(f.W);
            const float clip = 0.5f * miterLimit_ * h;
            float along = Dot(f.UIn, wUnit);
            if (std::fabs(along) > 1e-6f)
                outer.In = Offset(outer.In, Scale(f.UIn, (clip - Dot(Sub(outer.In, c), wUnit)) / along));
            along = Dot(f.UOut, wUnit);
            if (std::fabs(along) > 1e-6f)
                outer.Out = Offset(outer.Out, Scale(f.UOut, (clip - Dot(Sub(outer.Out, c), wUnit)) / along));
        }
    }
    for (Side* side : {&point.Right, &point.Left}) {
        side->InIndex = AddVertex(side->In);
        side->OutIndex = side->Merged ? side->InIndex : AddVertex(side->Out);
    }
}

void StrokeTessellator::SmoothJoint(const StrokePoint& previous, StrokePoint& point, const StrokePoint& next) {
    const GeometryPoint c = point.Position;
    const float h = point.HalfWidth;
    const JointFrame f = Frame(previous.Position, c, next.Position);
    point.Left.In = point.Left.Out = Offset(c, Scale(f.M, h));
    point.Right.In = point.Right.Out = Offset(c, Scale(f.M, -h));
    point.Left.Merged = point.Right.Merged = true;
    const V2 along = Sub(c, previous.Position);
    const bool behind = Dot(Sub(point.Left.Out, previous.Left.Out), along) < 0 &&
                        Dot(Sub(point.Right.Out, previous.Right.Out), along) < 0;
    if (behind && previous.Left.OutIndex >= 0 && previous.Right.OutIndex >= 0) {
        // Both offsets would fold back behind the previous point's: the point
        // takes over the previous point's vertices, so the next segment starts
        // from there and no gap opens.
        point.Left.In = point.Left.Out = previous.Left.Out;
        point.Right.In = point.Right.Out = previous.Right.Out;
        point.Left.InIndex = point.Left.OutIndex = previous.Left.OutIndex;
        point.Right.InIndex = point.Right.OutIndex = previous.Right.OutIndex;
        return;
    }
    point.Left.InIndex = point.Left.OutIndex = AddVertex(point.Left.Out);
    point.Right.InIndex = point.Right.OutIndex = AddVertex(point.Right.Out);
}

void StrokeTessellator::JoinTriangles(StrokePoint& point) {
    const bool collapsed = point.Left.Collapsed || point.Right.Collapsed;
    if (!collapsed && point.Right.Merged && !point.Left.Merged)
        AddTriangle(point.Right.InIndex, point.Left.InIndex, point.Left.OutIndex);
    else if (!collapsed && point.Left.Merged && !point.Right.Merged)
        AddTriangle(point.Right.InIndex, point.Left.InIndex, point.Right.OutIndex);
    // With a collapsed inner side the segments reach the outer side's chord
    // on their own; the outer round arc is still needed, or sharp turns of
    // thick round-joined strokes lose their rounded tip.
    if (point.Join != Round) return;
    const GeometryPoint c = point.Position;
    for (int k = 0; k < 2; ++k) {
        const bool right = k == 0;
        const Side& side = right ? point.Right : point.Left;
        if (side.Merged || side.Collapsed) continue;
        const float angleIn = StrokeAngle(side.In.Y - c.Y, side.In.X - c.X);
        const float angleOut = StrokeAngle(side.Out.Y - c.Y, side.Out.X - c.X);
        float sweep = std::fmod(angleOut - angleIn, TwoPi);
        sweep = std::fmod(2 * sweep, TwoPi) - sweep;
        const float sigma = right ? 1.0f : -1.0f;
        if (sigma * sweep < 0) sweep = (TwoPi - std::fabs(sweep)) * sigma;
        const int level = ArcLevel(sweep);
        if (right)
            Arc(c, side.OutIndex, angleIn + sweep, side.InIndex, angleIn, level);
        else
            Arc(c, side.InIndex, angleIn, side.OutIndex, angleIn + sweep, level);
    }
}

void StrokeTessellator::Segment(const StrokePoint& a, const StrokePoint& b) {
    const std::int32_t p = a.Right.Collapsed ? a.Left.InIndex : a.Right.OutIndex;
    const std::int32_t q = a.Left.Collapsed ? a.Right.InIndex : a.Left.OutIndex;
    const std::int32_t r = b.Left.Collapsed ? b.Right.OutIndex : b.Left.InIndex;
    const std::int32_t s = b.Right.Collapsed ? b.Left.OutIndex : b.Right.InIndex;
    if (p == r) return;
    if (p != q && q != r) AddTriangle(p, q, r);
    if (p != s && r != s) AddTriangle(p, r, s);
}

void StrokeTessellator::CapArc(GeometryPoint c, std::int32_t a, float dax, float day, float dtx, float dty,
                               std::int32_t b) {
    const float h = halfWidth_;
    if (h < tolerance_) return;  // thin strokes get flat ends
    const float angleA = StrokeAngle(day, dax);
    const float angleT = StrokeAngle(dty, dtx);
    float sweep = std::fmod(angleT - angleA, TwoPi);
    sweep = std::fmod(2 * sweep, TwoPi) - sweep;
    const int level = ArcLevel(sweep);
    const float length = static_cast<float>(Length({dtx, dty}));
    if (!(length > 0)) return;
    const std::int32_t tip = AddVertex({c.X + h * dtx / length, c.Y + h * dty / length});
    AddTriangle(a, tip, b);
    Arc(c, a, angleA, tip, angleA + sweep, level);
    Arc(c, tip, angleA + sweep, b, angleA + 2 * sweep, level);
}

void StrokeTessellator::Cap(const StrokePoint& inner, StrokePoint& end, std::uint8_t cap, bool atStart) {
    // u points out of the path at `end`; the sides are named in the
    // direction of travel towards `end`.
    const GeometryPoint b = end.Position;
    const V2 u = Unit(Sub(b, inner.Position));
    const V2 n = Scale(LeftNormal(u), halfWidth_);
    const float extend = cap == CapSquare ? halfWidth_ : 0;
    const GeometryPoint capPoint = Offset(b, Scale(u, extend));
    // Offset edge of each side: from the inner point's offset towards the
    // end's plain offset. At the start, travel runs backwards, so the
    // forward sides swap and the inner point's incoming offsets are used.
    const GeometryPoint plainLeft = Offset(b, n), plainRight = Offset(b, Scale(n, -1));
    auto corner = [&](GeometryPoint from, GeometryPoint to) {
        if (cap == CapRound) return to;
        const V2 edge = Sub(to, from);
        const float denominator = Dot(edge, u);
        if (std::fabs(denominator) <= 2.2e-16f) return to;
        const float t = Dot(Sub(capPoint, from), u) / denominator;
        return GeometryPoint{from.X + t * edge.X, from.Y + t * edge.Y};
    };
    if (!atStart) {
        end.Left.In = end.Left.Out = corner(inner.Left.Out, plainLeft);
        end.Right.In = end.Right.Out = corner(inner.Right.Out, plainRight);
        end.Left.InIndex = end.Left.OutIndex = AddVertex(end.Left.In);
        end.Right.InIndex = end.Right.OutIndex = AddVertex(end.Right.In);
        end.Left.Merged = end.Right.Merged = true;
    } else {
        // Travel-left here is the path's right side.
        end.Right.In = end.Right.Out = corner(inner.Right.In, plainLeft);
        end.Left.In = end.Left.Out = corner(inner.Left.In, plainRight);
        end.Right.InIndex = end.Right.OutIndex = AddVertex(end.Right.Out);
        end.Left.InIndex = end.Left.OutIndex = AddVertex(end.Left.Out);
        end.Left.Merged = end.Right.Merged = true;
    }
}

void StrokeTessellator::DrawDot(GeometryPoint c, std::uint8_t cap) {
    const float h = halfWidth_;
    if (cap == CapSquare) {
        const std::int32_t base = AddVertex({c.X + h, c.Y + h});
        AddVertex({c.X + h, c.Y - h});
        AddVertex({c.X - h, c.Y - h});
        AddVertex({c.X - h, c.Y + h});
        AddTriangle(base, base + 1, base + 2);
        AddTriangle(base, base + 2, base + 3);
    } else if (cap == CapRound) {
        const std::int32_t left = AddVertex({c.X - h, c.Y});
        const std::int32_t right = AddVertex({c.X + h, c.Y});
        CapArc(c, left, -1, 0, 0, 1, right);
        CapArc(c, right, 1, 0, 0, -1, left);
    }
}

void StrokeTessellator::End(bool closed) {
    const std::size_t n = count_;
    if (vertices_ == nullptr || indices_ == nullptr || n == 0) {
        count_ = 0;
        return;
    }
    if (n == 1) {
        if (degenerateStart_ || closed) DrawDot(Newest().Position, startCap_);
        count_ = 0;
        return;
    }
    if (closed && n >= 3) {
        // The first point once more, then the second, so the first point
        // becomes an ordinary joint; the first segment runs from it.
        const GeometryPoint start = first_.Position;
        const std::size_t before = count_;
        Accept(start, false);
        if (count_ == before) Newest().Position = start;
        Accept(second_.Position, false);
        if (count_ > before) Segment(Back(1), second_);
        count_ = 0;
        return;
    }
    StrokePoint& last = Newest();
    StrokePoint& beforeLast = Back(1);
    Cap(beforeLast, last, endCap_, false);
    if (n > 2) Segment(beforeLast, last);
    if (endCap_ == CapRound) {
        const V2 u = Unit(Sub(last.Position, beforeLast.Position));
        const V2 nl = LeftNormal(u);
        CapArc(last.Position, last.Left.InIndex, nl.X, nl.Y, u.X, u.Y, last.Right.InIndex);
    }
    StrokePoint& start = n == 2 ? beforeLast : first_;
    StrokePoint& second = n == 2 ? last : second_;
    Cap(second, start, startCap_, true);
    Segment(start, second);
    if (startCap_ == CapRound) {
        const V2 u = Unit(Sub(start.Position, second.Position));
        const V2 nl = LeftNormal(u);
        CapArc(start.Position, start.Right.InIndex, nl.X, nl.Y, u.X, u.Y, start.Left.InIndex);
    }
    count_ = 0;
}

}  // namespace Veltrane::Rendering
