// Outlines one stroked path (a polyline with quadratic curves) as an indexed
// triangle list: miter (clipped past the limit), round and bevel joins; none,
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
    struct PathPoint {
        GeometryPoint Position;
        bool CurveInterior = false;
    };
    struct SideVertices {
        std::int32_t In = -1;
        std::int32_t Out = -1;
    };
    struct Joint {
        SideVertices Left, Right;
    };

    void Accept(GeometryPoint p, bool curveInterior);
    void FlattenPiece(GeometryPoint p0, GeometryPoint control, GeometryPoint p1);
    Joint MakeJoint(std::size_t previous, std::size_t current, std::size_t next);
    Joint MakeCap(std::size_t end, std::size_t inner, std::uint8_t cap, bool atStart);
    void Segment(const Joint& a, const Joint& b);
    void DrawDot(GeometryPoint centre, std::uint8_t cap);
    std::int32_t AddVertex(float x, float y);
    void AddTriangle(std::int32_t i, std::int32_t j, std::int32_t k);
    void Arc(GeometryPoint centre, std::int32_t a, float angleA, std::int32_t b, float angleB, int level);
    int ArcLevel(float sweep) const;

    std::vector<GeometryPoint>* vertices_ = nullptr;
    std::vector<std::int32_t>* indices_ = nullptr;
    std::uint8_t join_ = Round;
    std::uint8_t startCap_ = CapRound;
    std::uint8_t endCap_ = CapRound;
    float halfWidth_ = 0.5f;
    float tolerance_ = 0.25f;
    float miterLimit_ = 3;
    float minSegment2_ = 1e-8f;
    std::vector<PathPoint> points_;
    bool degenerateStart_ = false;
    GeometryPoint pen_;
};

// Approximate atan2 of the stroker: the same figures on every machine.
float StrokeAngle(float y, float x);

}  // namespace Veltrane::Rendering
