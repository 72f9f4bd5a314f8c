#include <gtest/gtest.h>

#include <cmath>

#include "GeometryTestSupport.h"
#include "rendering/geometry/StrokeTessellator.h"

namespace Veltrane::Rendering {
namespace {

double DistanceToPolyline(const std::vector<GeometryPoint>& line, bool closed, double x, double y) {
    double best = INFINITY;
    std::size_t n = line.size();
    for (std::size_t i = 0; i + 1 < n + (closed ? 1 : 0); ++i) {
        const GeometryPoint& a = line[i];
        const GeometryPoint& b = line[(i + 1) % n];
        double dx = b.X - a.X, dy = b.Y - a.Y;
        double l2 = dx * dx + dy * dy;
        double t = l2 > 0 ? std::clamp(((x - a.X) * dx + (y - a.Y) * dy) / l2, 0.0, 1.0) : 0;
        best = std::min(best, std::hypot(a.X + t * dx - x, a.Y + t * dy - y));
    }
    return best;
}

struct StrokeOutput {
    std::vector<GeometryPoint> Vertices;
    std::vector<std::int32_t> Indices;
    std::vector<std::uint32_t> Unsigned() const { return {Indices.begin(), Indices.end()}; }
};

StrokeOutput Stroke(const std::vector<GeometryPoint>& line, bool closed, std::uint8_t join, std::uint8_t cap,
                    float width, float miter = 3) {
    StrokeOutput out;
    StrokeTessellator stroker;
    stroker.Begin(&out.Vertices, &out.Indices, join, cap, cap, width, 0.05f, miter);
    stroker.MoveTo(line[0]);
    for (std::size_t i = 1; i < line.size(); ++i) stroker.LineTo(line[i]);
    stroker.End(closed);
    return out;
}

// Round joins and caps cover exactly the points within half the width.
TEST(StrokeTessellator, RoundStrokesCoverTheirNeighbourhood) {
    std::uint32_t state = 5;
    for (int round = 0; round < 20; ++round) {
        std::vector<GeometryPoint> line = Testing::RandomPolygon(state, 3 + round % 6, 100);
        bool closed = round % 3 == 0;
        StrokeOutput out = Stroke(line, closed, StrokeTessellator::Round, StrokeTessellator::CapRound, 8);
        auto indices = out.Unsigned();
        std::uint32_t seed = 77 + round;
        int wrong = 0;
        for (int s = 0; s < 2000; ++s) {
            seed = seed * 1664525u + 1013904223u;
            double x = -10 + 120 * ((seed >> 8) / double(1 << 24));
            seed = seed * 1664525u + 1013904223u;
            double y = -10 + 120 * ((seed >> 8) / double(1 << 24));
            double d = DistanceToPolyline(line, closed, x, y);
            int cover = Testing::CoverAt(out.Vertices, indices, x, y);
            if (d < 3.8 && cover == 0) ++wrong;
            if (d > 4.2 && cover != 0) ++wrong;
        }
        EXPECT_EQ(wrong, 0) << round;
    }
}

TEST(StrokeTessellator, ButtCapLineIsARectangle) {
    StrokeOutput out = Stroke({{0, 0}, {100, 0}}, false, StrokeTessellator::Miter, StrokeTessellator::CapNone, 2);
    EXPECT_NEAR(Testing::TriangleArea(out.Vertices, out.Unsigned()), 200, 1e-3);
    StrokeOutput square = Stroke({{0, 0}, {100, 0}}, false, StrokeTessellator::Miter, StrokeTessellator::CapSquare, 2);
    EXPECT_NEAR(Testing::TriangleArea(square.Vertices, square.Unsigned()), 204, 1e-3);
}

TEST(StrokeTessellator, RightAngleMiterFitsAndSharpTurnsAreClipped) {
    // An L of two 100-long arms, width 10: a fitting miter adds the corner square.
    StrokeOutput corner =
        Stroke({{0, 0}, {100, 0}, {100, 100}}, false, StrokeTessellator::Miter, StrokeTessellator::CapNone, 10, 1);
    EXPECT_NEAR(Testing::TriangleArea(corner.Vertices, corner.Unsigned()), 2 * 100 * 10, 1.0);
    // Inside the mitred corner (off the diagonal the two segments share).
    EXPECT_EQ(Testing::CoverAt(corner.Vertices, corner.Unsigned(), 104, -3), 1);
    EXPECT_EQ(Testing::CoverAt(corner.Vertices, corner.Unsigned(), 103, -4), 1);
    // 150 degrees with limit 1: no spike beyond half the limit.
    StrokeOutput sharp = Stroke({{0, 0}, {100, 0}, {100 - 86.6f, 50}}, false, StrokeTessellator::Miter,
                                StrokeTessellator::CapNone, 10, 1);
    // The outer side lies below the joint; its corners stay near it.
    for (const GeometryPoint& p : sharp.Vertices) {
        if (p.X > 50 && p.Y < 0) {
            EXPECT_LT(std::hypot(p.X - 100, p.Y), 10.5) << p.X << "," << p.Y;
        }
    }
}

TEST(StrokeTessellator, DotsAndEmptyPaths) {
    StrokeOutput nothing;
    StrokeTessellator stroker;
    stroker.Begin(&nothing.Vertices, &nothing.Indices, 2, 2, 2, 4, 0.05f, 3);
    stroker.MoveTo({5, 5});
    stroker.End(false);
    EXPECT_TRUE(nothing.Indices.empty());
    for (std::uint8_t cap : {StrokeTessellator::CapRound, StrokeTessellator::CapSquare, StrokeTessellator::CapNone}) {
        StrokeOutput out = Stroke({{5, 5}, {5, 5}}, false, StrokeTessellator::Round, cap, 4);
        double area = Testing::TriangleArea(out.Vertices, out.Unsigned());
        double expected = cap == StrokeTessellator::CapNone     ? 0
                          : cap == StrokeTessellator::CapSquare ? 16
                                                                : 3.14159 * 4;
        // A round dot is a polygon whose sides stay within the tolerance
        // (0.05) of the circle: it may lose up to perimeter times tolerance.
        EXPECT_NEAR(area, expected, cap == StrokeTessellator::CapRound ? 2 * 3.14159 * 2 * 0.05 : 0.1);
    }
}

// The joint's vertices come as the path arrives (right side first), before
// the caps that End adds; a fitting miter merges each side into one vertex.
TEST(StrokeTessellator, JointsStreamAndMergeOrBevel) {
    StrokeOutput miter =
        Stroke({{0, 0}, {100, 0}, {100, 100}}, false, StrokeTessellator::Miter, StrokeTessellator::CapNone, 10, 1);
    ASSERT_EQ(miter.Vertices.size(), 6u);         // joint 2, end cap 2, start cap 2
    EXPECT_NEAR(miter.Vertices[0].X, 105, 1e-4);  // right (outer) side at C + h * w
    EXPECT_NEAR(miter.Vertices[0].Y, -5, 1e-4);
    EXPECT_NEAR(miter.Vertices[1].X, 95, 1e-4);  // left (inner) side at C - h * w
    EXPECT_NEAR(miter.Vertices[1].Y, 5, 1e-4);
    EXPECT_EQ(miter.Indices.size(), 12u);  // two segments, no join triangle

    // 150 degrees, bevel: the outer side keeps both offsets, one wedge.
    StrokeOutput bevel = Stroke({{0, 0}, {100, 0}, {100 - 86.6f, 50}}, false, StrokeTessellator::Bevel,
                                StrokeTessellator::CapNone, 10, 1);
    ASSERT_EQ(bevel.Vertices.size(), 7u);  // joint 3, caps 2 + 2
    EXPECT_EQ(bevel.Indices.size(), 15u);  // wedge and two segments
    // Miter limit 1 at 150 degrees: |w|^2 is about 14.9 > 4, so the outer
    // offsets are clipped at half the limit times h from the joint.
    StrokeOutput clipped = Stroke({{0, 0}, {100, 0}, {100 - 86.6f, 50}}, false, StrokeTessellator::Miter,
                                  StrokeTessellator::CapNone, 10, 1);
    ASSERT_EQ(clipped.Vertices.size(), 7u);
    for (int k = 0; k < 2; ++k) {
        const GeometryPoint& p = clipped.Vertices[k];  // the right side's clipped in and out points
        const double wx = 0.9659, wy = -0.2588;        // unit w, towards the outer side
        EXPECT_NEAR((p.X - 100) * wx + p.Y * wy, 2.5, 0.05) << k;
    }
}

TEST(StrokeTessellator, HugeRadiusKeepsArcsBounded) {
    StrokeOutput out =
        Stroke({{0, 0}, {1e6f, 0}, {0, 1}}, false, StrokeTessellator::Round, StrokeTessellator::CapRound, 1e6f);
    EXPECT_LT(out.Indices.size(), 20000u);
    StrokeOutput broken = Stroke({{0, 0}, {NAN, 0}, {INFINITY, 5}, {10, 10}}, false, StrokeTessellator::Round,
                                 StrokeTessellator::CapRound, 2);
    for (std::int32_t index : broken.Indices) ASSERT_LT(std::size_t(index), broken.Vertices.size());
}

TEST(StrokeTessellator, CurvesFollowTheirShape) {
    StrokeOutput out;
    StrokeTessellator stroker;
    stroker.Begin(&out.Vertices, &out.Indices, StrokeTessellator::Round, 0, 0, 2, 0.05f, 3);
    stroker.MoveTo({0, 0});
    stroker.CurveTo({50, 100}, {100, 0});
    stroker.End(false);
    // The curve's arc length is about 147.9; the stroke is 2 wide.
    EXPECT_NEAR(Testing::TriangleArea(out.Vertices, out.Unsigned()), 2 * 147.9, 3);
    // A control point far off the chord is split at its turning point.
    StrokeOutput back;
    stroker.Begin(&back.Vertices, &back.Indices, StrokeTessellator::Round, 0, 0, 2, 0.05f, 3);
    stroker.MoveTo({0, 0});
    stroker.CurveTo({1000, 0}, {10, 0});
    stroker.End(false);
    EXPECT_FALSE(back.Indices.empty());
}

}  // namespace
}  // namespace Veltrane::Rendering
