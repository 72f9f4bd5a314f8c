#include <gtest/gtest.h>

#include <cmath>

#include "GeometryTestSupport.h"
#include "rendering/geometry/QuadFlattening.h"
#include "rendering/geometry/ShapeGeometry.h"

namespace Veltrane::Rendering {
namespace {

using Testing::Curve;
using Testing::Line;
using Testing::MakeShape;

TEST(ShapeGeometry, EmptyShapesGiveEmptyGeometry) {
    auto geometry = ShapeGeometry::Build(nullptr, 1.0f);
    ASSERT_NE(geometry, nullptr);
    EXPECT_TRUE(geometry->Fills.empty());
    auto shape = MakeShape(1, 1, {});
    EXPECT_TRUE(ShapeGeometry::Build(shape.get(), 1.0f)->Fills.empty());
}

struct SquareCase {
    const char* Name;
    std::vector<Tags::SwfShapeEdge> Edges;
    std::vector<GeometryPoint> Expected;  // empty: no contour
    float TwiceArea;
};

TEST(ShapeGeometry, SquareContoursFollowTheFillSide) {
    const GeometryPoint a{0, 0}, b{200, 0}, c{200, 200}, d{0, 200};
    std::vector<SquareCase> cases = {
        {"fill1",
         {Line(0, 0, 200, 0, -1, 0), Line(200, 0, 200, 200, -1, 0), Line(200, 200, 0, 200, -1, 0),
          Line(0, 200, 0, 0, -1, 0)},
         {a, b, c, d},
         80000},
        {"fill0",
         {Line(0, 0, 200, 0, 0, -1), Line(200, 0, 200, 200, 0, -1), Line(200, 200, 0, 200, 0, -1),
          Line(0, 200, 0, 0, 0, -1)},
         {a, d, c, b},
         -80000},
        {"shuffled",
         {Line(200, 200, 0, 200, -1, 0), Line(0, 0, 200, 0, -1, 0), Line(0, 200, 0, 0, -1, 0),
          Line(200, 0, 200, 200, -1, 0)},
         {c, d, a, b},
         80000},
        {"gap 10.6",
         {Line(10, 0, 200, 0, -1, 0), Line(200, 0, 200, 200, -1, 0), Line(200, 200, 0, 200, -1, 0),
          Line(0, 200, 10.6f, 0, -1, 0)},
         {},
         0},
        {"gap 10.5 and 9.5 join",
         {Line(10.5f, 0, 200, 0, -1, 0), Line(200, 0, 200, 200, -1, 0), Line(200, 200, 0, 200, -1, 0),
          Line(0, 200, 9.5f, 0, -1, 0)},
         {{10.5f, 0}, b, c, d},
         0},
        {"same fill both sides",
         {Line(0, 0, 200, 0, 0, 0), Line(200, 0, 200, 200, 0, 0), Line(200, 200, 0, 200, 0, 0),
          Line(0, 200, 0, 0, 0, 0)},
         {},
         0},
        {"fill index out of range",
         {Line(0, 0, 200, 0, -1, 3), Line(200, 0, 200, 200, -1, 3), Line(200, 200, 0, 200, -1, 3),
          Line(0, 200, 0, 0, -1, 3)},
         {},
         0},
    };
    for (const SquareCase& test : cases) {
        SCOPED_TRACE(test.Name);
        auto shape = MakeShape(1, 0, test.Edges);
        auto geometry = ShapeGeometry::Build(shape.get(), 1.0f);
        if (test.Expected.empty()) {
            EXPECT_TRUE(geometry->Fills.empty());
            continue;
        }
        ASSERT_EQ(geometry->Fills.size(), 1u);
        ASSERT_EQ(geometry->Fills[0]->Contours.size(), 1u);
        EXPECT_EQ(geometry->Fills[0]->Contours[0]->Points, test.Expected);
        if (test.TwiceArea != 0) {
            EXPECT_EQ(geometry->Fills[0]->Contours[0]->TwiceSignedArea, test.TwiceArea);
        }
    }
}

TEST(ShapeGeometry, TwoSidedEdgesFeedBothFills) {
    // A square split by a vertical edge with fill 0 on its left and 1 on its right.
    auto shape = MakeShape(2, 0,
                           {Line(0, 0, 100, 0, -1, 0), Line(100, 0, 200, 0, -1, 1), Line(200, 0, 200, 200, -1, 1),
                            Line(200, 200, 100, 200, -1, 1), Line(100, 200, 0, 200, -1, 0), Line(0, 200, 0, 0, -1, 0),
                            Line(100, 0, 100, 200, 1, 0)});
    auto geometry = ShapeGeometry::Build(shape.get(), 1.0f);
    ASSERT_EQ(geometry->Fills.size(), 2u);
    EXPECT_EQ(geometry->Fills[0]->Contours.at(0)->TwiceSignedArea, 40000);
    EXPECT_EQ(geometry->Fills[1]->Contours.at(0)->TwiceSignedArea, 40000);
}

TEST(ShapeGeometry, SharedCurveGivesIdenticalPointsToBothFills) {
    auto shape =
        MakeShape(2, 0,
                  {Curve(0, 0, 500, 900, 1000, 0, 0, 1), Line(1000, 0, 1000, -500, 0, -1),
                   Line(1000, -500, 0, -500, 0, -1), Line(0, -500, 0, 0, 0, -1), Line(1000, 0, 1000, 1000, -1, 1),
                   Line(1000, 1000, 0, 1000, -1, 1), Line(0, 1000, 0, 0, -1, 1)});
    auto geometry = ShapeGeometry::Build(shape.get(), 1.0f);
    ASSERT_EQ(geometry->Fills.size(), 2u);
    auto pointsOf = [](const FillPath& path) { return path.Contours.at(0)->Points; };
    std::vector<GeometryPoint> first = pointsOf(*geometry->Fills[0]);
    std::vector<GeometryPoint> second = pointsOf(*geometry->Fills[1]);
    ASSERT_GT(first.size(), 10u);
    // Every curve point of one fill is a point of the other.
    int shared = 0;
    for (const GeometryPoint& p : first) {
        for (const GeometryPoint& q : second) shared += p == q;
    }
    EXPECT_GE(shared, static_cast<int>(first.size()) - 3);
}

TEST(ShapeGeometry, CurvesFlattenWithinTheirBounds) {
    QuadFlattening flat;
    flat.Init(0, 0, 50, 0.01f, 100, 0, 1.0f);
    EXPECT_EQ(flat.Count, 0);  // control point within 2 * tolerance of the chord
    flat.Init(0, 0, 1e7f, 1e7f, 0, 1, 0.001f);
    EXPECT_LE(flat.Count, QuadFlattening::MaxCount);
    flat.Init(0, 0, NAN, 5, 10, 0, 1.0f);
    EXPECT_EQ(flat.Count, 0);
    std::vector<GeometryPoint> points{{0, 0}};
    AppendFlattenedQuad(points, {0, 0}, {1e8f, 1e8f}, {0, 200}, 0.01f);
    EXPECT_LE(points.size(), 513u);
    EXPECT_EQ(points.back(), (GeometryPoint{0, 200}));
}

TEST(ShapeGeometry, PointKeysSaturateAndKeepNaNApart) {
    EXPECT_EQ(PointKey(10.5f, 0), PointKey(9.5f, 0));
    EXPECT_NE(PointKey(10.4f, 0), PointKey(10.6f, 0));
    EXPECT_EQ(PointKey(3e9f, 0), PointKey(INFINITY, 0));
    EXPECT_NE(PointKey(NAN, 0), PointKey(-INFINITY, 0));
    EXPECT_NE(PointKey(NAN, 0), PointKey(0, 0));
    EXPECT_NE(PointKey(-3e9f, 0), PointKey(3e9f, 0));
}

TEST(ShapeGeometry, StrokesSplitAtMovesAndStyleGaps) {
    auto shape = MakeShape(0, 2,
                           {Line(0, 0, 100, 0, -1, -1, 0, 1), Line(100, 0, 100, 100, -1, -1, 0, 2),
                            Line(100, 100, 0, 100, -1, -1, -1, 2), Line(0, 100, 0, 0, -1, -1, 0, 2)});
    auto geometry = ShapeGeometry::Build(shape.get(), 1.0f);
    ASSERT_EQ(geometry->Strokes.size(), 3u);
    EXPECT_EQ(geometry->Strokes[0]->Points, (std::vector<GeometryPoint>{{0, 0}, {100, 0}}));
    EXPECT_EQ(geometry->Strokes[0]->Closed, 0);

    auto square = MakeShape(0, 1,
                            {Line(0, 0, 100, 0, -1, -1, 0), Line(100, 0, 100, 100, -1, -1, 0),
                             Line(100, 100, 0, 100, -1, -1, 0), Line(0, 100, 0, 0, -1, -1, 0)});
    auto closed = ShapeGeometry::Build(square.get(), 1.0f);
    ASSERT_EQ(closed->Strokes.size(), 1u);
    EXPECT_EQ(closed->Strokes[0]->Closed, 1);
    EXPECT_EQ(closed->Strokes[0]->Points.size(), 4u);
    EXPECT_EQ(closed->Strokes[0]->Segments.size(), 4u);
}

TEST(ShapeGeometry, OpenRunJoinedToAClosedOutlineLeavesItOpen) {
    auto shape = MakeShape(1, 0,
                           {Line(0, 0, 100, 0, -1, 0), Line(100, 0, 100, 100, -1, 0), Line(100, 100, 0, 0, -1, 0),
                            Line(0, 0, -50, -50, -1, 0, -1, 1)});
    EXPECT_TRUE(ShapeGeometry::Build(shape.get(), 1.0f)->Fills.empty());
}

}  // namespace
}  // namespace Veltrane::Rendering
