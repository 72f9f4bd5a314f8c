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
    points_.clear();
    degenerateStart_ = false;
}

void StrokeTessellator::MoveTo(GeometryPoint p) {
    points_.clear();
    degenerateStart_ = false;
    pen_ = p;
    Accept(p, false);
}

void StrokeTessellator::LineTo(GeometryPoint p) {
    pen_ = p;
    Accept(p, false);
}

void StrokeTessellator::Accept(GeometryPoint p, bool curveInterior) {
    if (!Finite(p)) return;
    if (!points_.empty()) {
        V2 d = Sub(p, points_.back().Position);
        if (Dot(d, d) < minSegment2_) {
            if (points_.size() == 1) degenerateStart_ = true;
            return;
        }
    }
    points_.push_back({p, curveInterior});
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

std::int32_t StrokeTessellator::AddVertex(float x, float y) {
    vertices_->push_back({x, y});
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
    std::int32_t m = AddVertex(centre.X + halfWidth_ * std::cos(mid), centre.Y + halfWidth_ * std::sin(mid));
    AddTriangle(a, m, b);
    Arc(centre, a, angleA, m, mid, level - 1);
    Arc(centre, m, mid, b, angleB, level - 1);
}

StrokeTessellator::Joint StrokeTessellator::MakeJoint(std::size_t previous, std::size_t current, std::size_t next) {
    const GeometryPoint p = points_[previous].Position;
    const GeometryPoint c = points_[current].Position;
    const GeometryPoint n = points_[next].Position;
    const float h = halfWidth_;
    V2 in = Sub(c, p), out = Sub(n, c);
    const float lengthIn = static_cast<float>(Length(in));
    const float lengthOut = static_cast<float>(Length(out));
    V2 uIn = Unit(in), uOut = Unit(out);
    V2 nIn = LeftNormal(uIn), nOut = LeftNormal(uOut);
    V2 s{uIn.X + uOut.X, uIn.Y + uOut.Y};
    V2 m{0, 0};
    if (Dot(s, s) >= 1e-4f) {
        float sLength = static_cast<float>(Length(s));
        V2 bisector{-s.Y / sLength, s.X / sLength};
        float cosine = Dot(bisector, nIn);
        m = std::fabs(cosine) < 1e-4f ? nIn : Scale(bisector, 1.0f / cosine);
    }
    const float cross = Cross(uIn, uOut);
    const V2 w = cross < 0 ? m : Scale(m, -1);
    Joint joint;

    if (points_[current].CurveInterior && Dot(uIn, uOut) > 0) {
        GeometryPoint left = Offset(c, Scale(m, h));
        GeometryPoint right = Offset(c, Scale(m, -h));
        joint.Left.In = joint.Left.Out = AddVertex(left.X, left.Y);
        joint.Right.In = joint.Right.Out = AddVertex(right.X, right.Y);
        return joint;
    }

    GeometryPoint leftIn = Offset(c, Scale(nIn, h)), leftOut = Offset(c, Scale(nOut, h));
    GeometryPoint rightIn = Offset(c, Scale(nIn, -h)), rightOut = Offset(c, Scale(nOut, -h));
    const bool rightIsInner = cross < 0;
    const float w2 = Dot(w, w);
    const bool fits = (join_ == Smooth || join_ == Miter) && !(w2 > 4 * miterLimit_ * miterLimit_);
    bool collapsed = false;
    if (Dot(uIn, uOut) < 0 && !fits) {
        V2 hw = Scale(w, h);
        collapsed = std::min(-Dot(hw, uOut) - lengthOut, Dot(hw, uIn) - lengthIn) > 0 || Dot(m, m) < 1e-5f;
    }
    GeometryPoint& innerIn = rightIsInner ? rightIn : leftIn;
    GeometryPoint& innerOut = rightIsInner ? rightOut : leftOut;
    GeometryPoint& outerIn = rightIsInner ? leftIn : rightIn;
    GeometryPoint& outerOut = rightIsInner ? leftOut : rightOut;
    bool innerMerged = false, outerMerged = false;
    if (!collapsed) {
        innerIn = innerOut = Offset(c, Scale(w, -h));
        innerMerged = true;
        if (fits) {
            outerIn = outerOut = Offset(c, Scale(w, h));
            outerMerged = true;
        } else if (join_ == Miter && w2 > 0) {
            // Clip the miter at half the limit: move both outer offsets along
            // their segments to the line across w at that distance.
            V2 wUnit = Unit(w);
            float clip = 0.5f * miterLimit_ * h;
            float along = Dot(uIn, wUnit);
            if (std::fabs(along) > 1e-6f)
                outerIn = Offset(outerIn, Scale(uIn, (clip - Dot(Sub(outerIn, c), wUnit)) / along));
            along = Dot(uOut, wUnit);
            if (std::fabs(along) > 1e-6f)
                outerOut = Offset(outerOut, Scale(uOut, (clip - Dot(Sub(outerOut, c), wUnit)) / along));
        }
    }
    auto addSide = [this](SideVertices& side, GeometryPoint a, GeometryPoint b, bool merged) {
        side.In = AddVertex(a.X, a.Y);
        side.Out = merged ? side.In : AddVertex(b.X, b.Y);
    };
    addSide(joint.Right, rightIn, rightOut, rightIsInner ? innerMerged : outerMerged);
    addSide(joint.Left, leftIn, leftOut, rightIsInner ? outerMerged : innerMerged);
    SideVertices& outer = rightIsInner ? joint.Left : joint.Right;
    SideVertices& inner = rightIsInner ? joint.Right : joint.Left;
    if (outerMerged) return joint;
    // Wedge between the outer offsets; a collapsed inner side uses the joint
    // itself as its apex.
    std::int32_t apex = innerMerged ? inner.In : AddVertex(c.X, c.Y);
    if (rightIsInner)
        AddTriangle(apex, outer.In, outer.Out);
    else
        AddTriangle(outer.In, apex, outer.Out);
    if (join_ == Round) {
        float angleIn = StrokeAngle(outerIn.Y - c.Y, outerIn.X - c.X);
        float angleOut = StrokeAngle(outerOut.Y - c.Y, outerOut.X - c.X);
        float sweep = std::fmod(angleOut - angleIn, TwoPi);
        sweep = std::fmod(2 * sweep, TwoPi) - sweep;
        float sigma = rightIsInner ? -1.0f : 1.0f;
        if (sigma * sweep < 0) sweep = (TwoPi - std::fabs(sweep)) * sigma;
        Arc(c, outer.In, angleIn, outer.Out, angleIn + sweep, ArcLevel(sweep));
    }
    return joint;
}

StrokeTessellator::Joint StrokeTessellator::MakeCap(std::size_t end, std::size_t inner, std::uint8_t cap,
                                                    bool atStart) {
    const GeometryPoint b = points_[end].Position;
    V2 u = Unit(Sub(b, points_[inner].Position));  // out of the path
    V2 travel = atStart ? Scale(u, -1) : u;
    V2 left = Scale(LeftNormal(travel), halfWidth_);
    float extend = cap == CapSquare ? halfWidth_ : 0;
    GeometryPoint base = Offset(b, Scale(u, extend));
    Joint joint;
    joint.Left.In = joint.Left.Out = AddVertex(base.X + left.X, base.Y + left.Y);
    joint.Right.In = joint.Right.Out = AddVertex(base.X - left.X, base.Y - left.Y);
    if (cap == CapRound && halfWidth_ >= tolerance_) {
        std::int32_t tip = AddVertex(b.X + u.X * halfWidth_, b.Y + u.Y * halfWidth_);
        AddTriangle(joint.Left.In, tip, joint.Right.In);
        float angleLeft = StrokeAngle(left.Y, left.X);
        float angleTip = StrokeAngle(u.Y, u.X);
        float sweep = std::fmod(angleTip - angleLeft, TwoPi);
        sweep = std::fmod(2 * sweep, TwoPi) - sweep;
        int level = ArcLevel(sweep);
        Arc(b, joint.Left.In, angleLeft, tip, angleLeft + sweep, level);
        Arc(b, tip, angleLeft + sweep, joint.Right.In, angleLeft + 2 * sweep, level);
    }
    return joint;
}

void StrokeTessellator::Segment(const Joint& a, const Joint& b) {
    std::int32_t p = a.Right.Out, q = a.Left.Out, r = b.Left.In, s = b.Right.In;
    if (p == r) return;
    if (p != q && q != r) AddTriangle(p, q, r);
    if (p != s && r != s) AddTriangle(p, r, s);
}

void StrokeTessellator::DrawDot(GeometryPoint c, std::uint8_t cap) {
    const float h = halfWidth_;
    if (cap == CapSquare) {
        std::int32_t base = AddVertex(c.X + h, c.Y + h);
        AddVertex(c.X + h, c.Y - h);
        AddVertex(c.X - h, c.Y - h);
        AddVertex(c.X - h, c.Y + h);
        AddTriangle(base, base + 1, base + 2);
        AddTriangle(base, base + 2, base + 3);
    } else if (cap == CapRound && h >= tolerance_) {
        std::int32_t left = AddVertex(c.X - h, c.Y);
        std::int32_t right = AddVertex(c.X + h, c.Y);
        int level = ArcLevel(Pi);
        std::int32_t top = AddVertex(c.X, c.Y + h);
        std::int32_t bottom = AddVertex(c.X, c.Y - h);
        AddTriangle(left, top, right);
        AddTriangle(right, bottom, left);
        Arc(c, left, Pi, top, Pi / 2, level);
        Arc(c, top, Pi / 2, right, 0, level);
        Arc(c, right, 0, bottom, -Pi / 2, level);
        Arc(c, bottom, -Pi / 2, left, -Pi, level);
    }
}

void StrokeTessellator::End(bool closed) {
    std::size_t n = points_.size();
    if (vertices_ == nullptr || indices_ == nullptr || n == 0) {
        points_.clear();
        return;
    }
    if (n == 1) {
        if (degenerateStart_ || closed) DrawDot(points_[0].Position, startCap_);
        points_.clear();
        return;
    }
    if (closed && n >= 3) {
        V2 d = Sub(points_.back().Position, points_.front().Position);
        if (Dot(d, d) < minSegment2_) {
            points_.pop_back();
            n = points_.size();
        }
    }
    if (closed && n >= 3) {
        points_[0].CurveInterior = false;
        std::vector<Joint> joints(n);
        for (std::size_t i = 0; i < n; ++i) joints[i] = MakeJoint((i + n - 1) % n, i, (i + 1) % n);
        for (std::size_t i = 0; i < n; ++i) Segment(joints[i], joints[(i + 1) % n]);
        points_.clear();
        return;
    }
    Joint previous = MakeCap(0, 1, startCap_, true);
    for (std::size_t i = 1; i + 1 < n; ++i) {
        Joint joint = MakeJoint(i - 1, i, i + 1);
        Segment(previous, joint);
        previous = joint;
    }
    Segment(previous, MakeCap(n - 1, n - 2, endCap_, false));
    points_.clear();
}

}  // namespace Veltrane::Rendering
