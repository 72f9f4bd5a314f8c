// Outlines one stroked path (a polyline with quadratic curves) as an indexed
// triangle list, point by point as the path arrives: miter (clipped past the limit), round and bevel joins; none,
// square and round caps; round or square dots for zero-length paths; closed
// paths joined at their first point. Curves are split where they turn back and
// flattened with QuadFlattening; their interior points are offset along the
// bisector without join geometry. Coordinates are pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "rendering/geometry/ShapeGeometry.h"

namespace Veltrane::Rendering {

class StrokeTessellator {
public:
    enum Join : std::uint8_t { Smooth = 0, Miter = 1, Round = 2, Bevel = 3 };
    enum Cap : std::uint8_t { CapNone = 0, CapSquare = 1, CapRound = 2 };
    // Round arcs are cut into at most 2^MaxArcLevel pieces, however large the
    // radius against the tolerance: a few hundred pieces are finer than any
    // pixel, and a file must not be able to ask for a billion triangles.
    static constexpr int MaxArcLevel = 8;

    // Output is appended to the given vectors, which the caller owns.
    void Begin(std::vector<GeometryPoint>* vertices, std::vector<std::int32_t>* indices, std::uint8_t join,
               std::uint8_t startCap, std::uint8_t endCap, float width, float tolerance, float miterLimit);
    void MoveTo(GeometryPoint p);
    void LineTo(GeometryPoint p);
    void CurveTo(GeometryPoint control, GeometryPoint anchor);
    void End(bool closed);

private:
    struct Side {
        GeometryPoint In, Out;  // offset points of the incoming and outgoing segments
        bool Merged = false;
        std::int32_t InIndex = -1, OutIndex = -1;
        bool Collapsed = false;
    };
    struct StrokePoint {
        GeometryPoint Position;
        float HalfWidth = 0;
        std::uint8_t Join = 0;
        bool CurveInterior = false;
        Side Left, Right;
    };

    void Accept(GeometryPoint p, bool curveInterior);
    void FlattenPiece(GeometryPoint p0, GeometryPoint control, GeometryPoint p1);
    void RegularJoint(const StrokePoint& previous, StrokePoint& point, const StrokePoint& next);
    void SmoothJoint(const StrokePoint& previous, StrokePoint& point, const StrokePoint& next);
    void JoinTriangles(StrokePoint& point);
    void Segment(const StrokePoint& a, const StrokePoint& b);
    // Cap at `end`, the path arriving from `inner`; corners where the side
    // offset edges meet the cap line.
    void Cap(const StrokePoint& inner, StrokePoint& end, std::uint8_t cap, bool atStart);
    void DrawDot(GeometryPoint centre, std::uint8_t cap);
    std::int32_t AddVertex(GeometryPoint p);
    void AddTriangle(std::int32_t i, std::int32_t j, std::int32_t k);
    void Arc(GeometryPoint centre, std::int32_t a, float angleA, std::int32_t b, float angleB, int level);
    void CapArc(GeometryPoint centre, std::int32_t a, float dax, float day, float dtx, float dty, std::int32_t b);
    int ArcLevel(float sweep) const;
    StrokePoint& Newest() { return window_[(count_ - 1) % 3]; }
    StrokePoint& Back(int k) { return window_[(count_ - 1 - k) % 3]; }

    std::vector<GeometryPoint>* vertices_ = nullptr;
    std::vector<std::int32_t>* indices_ = nullptr;
    std::uint8_t join_ = Round;
    std::uint8_t startCap_ = CapRound;
    std::uint8_t endCap_ = CapRound;
    float halfWidth_ = 0.5f;
    float tolerance_ = 0.25f;
    float miterLimit_ = 3;
    float minSegment2_ = 1e-8f;
    StrokePoint window_[3];  // the last three accepted points
    std::size_t count_ = 0;  // accepted points of the path
    StrokePoint first_, second_;
    bool degenerateStart_ = false;
    GeometryPoint pen_;
};

// Approximate atan2 of the stroker: the same figures on every machine.
float StrokeAngle(float y, float x);

}  // namespace Veltrane::Rendering
