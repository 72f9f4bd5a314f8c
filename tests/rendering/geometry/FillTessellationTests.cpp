#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "GeometryTestSupport.h"
#include "base/Exception.h"
#include "rendering/geometry/EarClipper.h"
#include "rendering/geometry/FillTessellation.h"
#include "rendering/geometry/SimpleFillTriangulator.h"
#include "rendering/geometry/Tess.h"

namespace Veltrane::Rendering {
namespace {

using Testing::CoverMismatch;
using Testing::MakePath;
using Testing::Polygon;
using Testing::TriangleArea;

Polygon Square(float x, float y, float size, bool clockwise = false) {
    Polygon p{{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
    if (clockwise) std::reverse(p.begin(), p.end());
    return p;
}

Polygon RegularPolygon(int n, float radius, float cx = 0, float cy = 0) {
    Polygon p;
    for (int i = 0; i < n; ++i) {
        double a = 2 * 3.14159265358979 * i / n;
        p.push_back({cx + radius * float(std::cos(a)), cy + radius * float(std::sin(a))});
    }
    return p;
}

struct FillCase {
    const char* Name;
    std::vector<Polygon> Contours;
    bool NonZero;
    double Area;
};

// Every ladder entry, and the sweep alone, must cover exactly the rule's area.
TEST(FillTessellation, HandMadeShapesCoverTheirArea) {
    Polygon bowTie{{0, 0}, {200, 200}, {200, 0}, {0, 200}};
    Polygon star;  // a pentagram: winds twice around its centre
    for (int i = 0; i < 5; ++i) {
        double a = 2 * 3.14159265358979 * (i * 2 % 5) / 5;
        star.push_back({float(1000 * std::cos(a)), float(1000 * std::sin(a))});
    }
    Polygon collinear{{0, 0}, {50, 0}, {100, 0}, {150, 0}, {200, 0}, {200, 200}, {100, 200}, {0, 200}};
    Polygon sliver{{0, 0}, {1000, 0}, {2000, 1e-9f}};
    std::vector<FillCase> cases = {
        {"ccw square", {Square(0, 0, 200)}, true, 40000},
        {"cw square", {Square(0, 0, 200, true)}, true, 40000},
        {"two identical squares, non-zero", {Square(0, 0, 200), Square(0, 0, 200)}, true, 40000},
        {"two identical squares, even-odd", {Square(0, 0, 200), Square(0, 0, 200)}, false, 0},
        {"bow-tie", {bowTie}, true, 20000},
        {"square with hole", {Square(0, 0, 100), Square(25, 25, 50, true)}, true, 7500},
        {"hole same direction, non-zero", {Square(0, 0, 100), Square(25, 25, 50)}, true, 10000},
        {"hole same direction, even-odd", {Square(0, 0, 100), Square(25, 25, 50)}, false, 7500},
        {"two separate squares", {Square(0, 0, 100), Square(300, 0, 100)}, false, 20000},
        {"four far squares", {Square(0, 0, 10), Square(100, 0, 10), Square(200, 0, 10), Square(300, 0, 10)}, true, 400},
        {"collinear run", {collinear}, true, 40000},
        {"pentagram non-zero", {star}, true, -1},
        {"pentagram even-odd", {star}, false, -1},
        {"sliver", {sliver}, true, 0},
        {"80-gon", {RegularPolygon(80, 1000)}, true, -1},
        {"overlapping squares", {Square(0, 0, 100), Square(50, 50, 100)}, true, 17500},
        {"overlapping squares even-odd", {Square(0, 0, 100), Square(50, 50, 100)}, false, 15000},
    };
    for (const FillCase& test : cases) {
        SCOPED_TRACE(test.Name);
        auto path = MakePath(test.Contours, test.NonZero);
        std::vector<GeometryPoint> vertices{{-1, -1}};  // earlier content stays untouched
        std::vector<std::uint32_t> indices{0, 0, 0};
        bool produced = TessellateFillPath(path.get(), vertices, indices);
        EXPECT_EQ(vertices[0], (GeometryPoint{-1, -1}));
        std::vector<std::uint32_t> own(indices.begin() + 3, indices.end());
        double area = TriangleArea(vertices, own);
        if (test.Area == 0) {
            EXPECT_FALSE(produced);
            EXPECT_EQ(vertices.size(), 1u);
            EXPECT_EQ(indices.size(), 3u);
            continue;
        }
        ASSERT_TRUE(produced);
        if (test.Area > 0) {
            EXPECT_NEAR(area, test.Area, test.Area * 1e-5);
        }
        EXPECT_EQ(CoverMismatch(test.Contours, test.NonZero, vertices, own, 7, 2000), 0);
        if (Testing::HaveGlu()) {
            EXPECT_NEAR(area, Testing::GluArea(test.Contours, test.NonZero), 1e-4 * std::max(1.0, area));
        }
        // The sweep alone must agree too.
        std::vector<GeometryPoint> sweepVertices;
        std::vector<std::uint32_t> sweepIndices;
        ASSERT_TRUE(TessellateContourSelection(path.get(), nullptr, 0, int(test.Contours.size()), sweepVertices,
                                               sweepIndices, false));
        EXPECT_NEAR(TriangleArea(sweepVertices, sweepIndices), area, 1e-4 * std::max(1.0, area));
        EXPECT_EQ(CoverMismatch(test.Contours, test.NonZero, sweepVertices, sweepIndices, 9, 2000), 0);
    }
}

TEST(FillTessellation, ConvexQuadIsAFanOffsetByEarlierVertices) {
    auto path = MakePath({{{0, 0}, {100, 0}, {120, 80}, {0, 100}, {0, 0}}}, true);
    std::vector<GeometryPoint> vertices(5);
    std::vector<std::uint32_t> indices;
    ASSERT_TRUE(TessellateFillPath(path.get(), vertices, indices));
    EXPECT_EQ(vertices.size(), 9u);  // the repeated closing point is dropped
    EXPECT_EQ(indices, (std::vector<std::uint32_t>{5, 6, 7, 5, 7, 8}));
}

TEST(FillTessellation, BowTieGetsItsCrossingVertex) {
    auto path = MakePath({{{0, 0}, {200, 200}, {200, 0}, {0, 200}}}, true);
    std::vector<GeometryPoint> vertices;
    std::vector<std::uint32_t> indices;
    ASSERT_TRUE(TessellateFillPath(path.get(), vertices, indices));
    bool found = false;
    for (const GeometryPoint& p : vertices) found |= std::fabs(p.X - 100) < 1e-3 && std::fabs(p.Y - 100) < 1e-3;
    EXPECT_TRUE(found);
}

TEST(FillTessellation, NonFiniteAndHugeCoordinatesNeverEscape) {
    std::vector<std::vector<Polygon>> inputs = {
        {{{0, 0}, {NAN, 5}, {100, 0}, {100, 100}, {0, 100}}},
        {{{0, 0}, {INFINITY, 0}, {100, 100}}},
        {{{-3e38f, -3e38f}, {3e38f, -3e38f}, {3e38f, 3e38f}, {-3e38f, 3e38f}}, Square(0, 0, 100)},
        {{{1e30f, 0}, {-1e30f, 1}, {1e30f, 2}, {-1e30f, 3}}},
    };
    for (const auto& contours : inputs) {
        for (bool nonZero : {true, false}) {
            auto path = MakePath(contours, nonZero);
            std::vector<GeometryPoint> vertices;
            std::vector<std::uint32_t> indices;
            TessellateFillPath(path.get(), vertices, indices);
            for (std::uint32_t index : indices) ASSERT_LT(index, vertices.size());
        }
    }
    // The NaN point is skipped by the sweep and the rest filled.
    auto path = MakePath(inputs[0], true);
    std::vector<GeometryPoint> vertices;
    std::vector<std::uint32_t> indices;
    ASSERT_TRUE(TessellateFillPath(path.get(), vertices, indices));
    EXPECT_NEAR(TriangleArea(vertices, indices), 10000, 1);
}

TEST(FillTessellation, RandomPolygonsCoverTheSameAreaAsGlu) {
    if (!Testing::HaveGlu()) GTEST_SKIP() << "GLU not available";
    std::uint32_t state = 12345;
    for (int round = 0; round < 300; ++round) {
        std::vector<Polygon> contours;
        int count = 1 + round % 4;
        for (int c = 0; c < count; ++c)
            contours.push_back(Testing::RandomPolygon(state, 3 + (round * 7 + c) % 30, 2000, float(c * 300), 0));
        bool nonZero = round % 2 == 0;
        SCOPED_TRACE(round);
        auto path = MakePath(contours, nonZero);
        std::vector<GeometryPoint> vertices;
        std::vector<std::uint32_t> indices;
        TessellateFillPath(path.get(), vertices, indices);
        double area = TriangleArea(vertices, indices);
        double reference = Testing::GluArea(contours, nonZero);
        if (std::getenv("VELTRANE_DEBUG_FILL")) {
            std::vector<GeometryPoint> sv;
            std::vector<std::uint32_t> si;
            TessellateContourSelection(path.get(), nullptr, 0, int(contours.size()), sv, si, false);
            std::printf("round %d mine %f glu %f sweep %f mismatch %f sweepmismatch %f\n", round, area, reference,
                        TriangleArea(sv, si), CoverMismatch(contours, nonZero, vertices, indices, round, 2000),
                        CoverMismatch(contours, nonZero, sv, si, round, 2000));
        }
        ASSERT_NEAR(area, reference, 1e-4 * std::max(reference, 1.0) + 0.5);
        ASSERT_LT(CoverMismatch(contours, nonZero, vertices, indices, round, 400), 0.003);
    }
}

TEST(FillTessellation, ManyHolesCoverTheRing) {
    std::vector<Polygon> contours{RegularPolygon(256, 10000)};
    double holes = 0;
    for (int i = 0; i < 4; ++i) {
        Polygon hole = RegularPolygon(12, 500, -4000 + 2500.0f * i, 0);
        std::reverse(hole.begin(), hole.end());
        holes += std::fabs(TwiceSignedArea(hole)) / 2;
        contours.push_back(hole);
    }
    auto path = MakePath(contours, true);
    std::vector<GeometryPoint> vertices;
    std::vector<std::uint32_t> indices;
    std::int32_t used = 0;
    ASSERT_TRUE(TryTriangulateSimpleFill(path.get(), vertices, indices, used));
    EXPECT_EQ(used, 5);
    double expected = std::fabs(TwiceSignedArea(contours[0])) / 2 - holes;
    EXPECT_NEAR(TriangleArea(vertices, indices), expected, expected * 1e-6);
    EXPECT_EQ(CoverMismatch(contours, true, vertices, indices, 3, 3000), 0);
}

TEST(FillTessellation, SimpleFillRefusesCrossingsAndTooManyContours) {
    std::vector<GeometryPoint> vertices;
    std::vector<std::uint32_t> indices;
    std::int32_t used = -1;
    auto eight = MakePath({{{0, 0}, {200, 200}, {200, 0}, {0, 200}}}, true);
    EXPECT_FALSE(TryTriangulateSimpleFill(eight.get(), vertices, indices, used));
    EXPECT_TRUE(vertices.empty());
    EXPECT_TRUE(indices.empty());
    std::vector<Polygon> many;
    for (int i = 0; i < 4097; ++i) many.push_back(Square(float(i * 20), 0, 10));
    auto crowded = MakePath(many, true);
    EXPECT_FALSE(TryTriangulateSimpleFill(crowded.get(), vertices, indices, used));
    // The ladder still fills them, group by group.
    ASSERT_TRUE(TessellateFillPath(crowded.get(), vertices, indices));
    EXPECT_NEAR(TriangleArea(vertices, indices), 4097 * 100.0, 1e-3);
    auto shared = MakePath({Square(0, 0, 100), {{100, 0}, {200, 0}, {200, 100}, {100, 100}}}, true);
    vertices.clear();
    indices.clear();
    EXPECT_FALSE(TryTriangulateSimpleFill(shared.get(), vertices, indices, used));
    auto nan = MakePath({{{0, 0}, {NAN, 0}, {1, 1}}}, true);
    EXPECT_FALSE(TryTriangulateSimpleFill(nan.get(), vertices, indices, used));
}

TEST(FillTessellation, CrowdedCellFallsBackToTheSweep) {
    // Thousands of vertices packed into one corner: the grid cell would hold
    // them all; the simple path gives up and the sweep fills the shape.
    Polygon comb{{0, 0}};
    for (int i = 0; i < 3000; ++i) {
        comb.push_back({float(i) * 0.01f + 1, 1});
        comb.push_back({float(i) * 0.01f + 1.005f, 2});
    }
    comb.push_back({100000, 2});
    comb.push_back({100000, 100000});
    comb.push_back({0, 100000});
    auto path = MakePath({comb}, true);
    std::vector<GeometryPoint> vertices;
    std::vector<std::uint32_t> indices;
    std::int32_t used = 0;
    EXPECT_FALSE(TryTriangulateSimpleFill(path.get(), vertices, indices, used));
    ASSERT_TRUE(TessellateFillPath(path.get(), vertices, indices));
    if (Testing::HaveGlu()) {
        EXPECT_NEAR(TriangleArea(vertices, indices), Testing::GluArea({comb}, true), 1.0);
    }
}

TEST(EarClipper, TrianglesAndBadHoleStarts) {
    std::vector<double> triangle{0, 0, 10, 0, 0, 10};
    std::vector<std::int32_t> out;
    EarClipTriangulate(triangle.data(), triangle.size(), 3, nullptr, 0, 0, out);
    EXPECT_EQ(out.size(), 3u);
    std::vector<double> ring{0, 0, 100, 0, 100, 100, 0, 100, 25, 25, 75, 25, 75, 75, 25, 75};
    std::vector<std::uint32_t> holes{4};
    out.clear();
    EarClipTriangulate(ring.data(), ring.size(), 8, holes.data(), holes.size(), 1, out);
    EXPECT_EQ(out.size(), 24u);  // 8 triangles
    std::vector<std::uint32_t> badHoles{40};
    EXPECT_THROW(EarClipTriangulate(ring.data(), ring.size(), 8, badHoles.data(), badHoles.size(), 1, out),
                 IndexOutOfRangeException);
    EXPECT_THROW(EarClipTriangulate(ring.data(), 4, 8, nullptr, 0, 0, out), IndexOutOfRangeException);
}

TEST(EarClipper, GridAndPlainWalkAgree) {
    for (int n : {80, 81, 500}) {
        Polygon p = RegularPolygon(n, 1000);
        for (int i = 0; i < n; i += 2) {  // a star-like, concave outline
            p[i].X *= 0.5f;
            p[i].Y *= 0.5f;
        }
        std::vector<double> coordinates;
        for (const GeometryPoint& q : p) {
            coordinates.push_back(q.X);
            coordinates.push_back(q.Y);
        }
        std::vector<std::int32_t> out;
        EarClipTriangulate(coordinates.data(), coordinates.size(), n, nullptr, 0, 0, out);
        EXPECT_EQ(out.size(), size_t(3 * (n - 2))) << n;
    }
}

TEST(Tess, WindingRulesAndErrors) {
    using namespace LibTessDotNet;
    Tess tess;
    std::vector<TessVertexRecord> square(4);
    float xy[4][2] = {{0, 0}, {200, 0}, {200, 200}, {0, 200}};
    for (int i = 0; i < 4; ++i) {
        square[i].Position[0] = xy[i][0];
        square[i].Position[1] = xy[i][1];
    }
    EXPECT_THROW(tess.AddContour(square.data(), 3, 4, TessContourOrientation::AsGiven), IndexOutOfRangeException);
    tess.AddContour(square, 4, TessContourOrientation::AsGiven);
    EXPECT_THROW(tess.Tessellate(static_cast<TessWindingRule>(7)), Exception);
    try {
        tess.AddContour(square, 4, TessContourOrientation::AsGiven);
        tess.Tessellate(static_cast<TessWindingRule>(7));
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "Wrong winding rule");
    }
    tess.AddContour(square, 4, TessContourOrientation::AsGiven);
    tess.AddContour(square, 4, TessContourOrientation::AsGiven);
    tess.Tessellate(TessWindingRule::AbsAtLeastTwo);
    EXPECT_EQ(tess.ElementCount(), 2);
    tess.Tessellate(TessWindingRule::NonZero);  // no new contours: nothing
    EXPECT_FALSE(tess.HasElements());
    std::vector<TessVertexRecord> line(3);
    line[1].Position[0] = 1;
    line[2].Position[0] = 2;
    tess.AddContour(line, 3, TessContourOrientation::AsGiven);
    tess.Tessellate(TessWindingRule::NonZero);
    EXPECT_TRUE(tess.HasElements());
    EXPECT_EQ(tess.ElementCount(), 0);
}

TEST(Tess, WorkLimitThrowsInsteadOfRunningOn) {
    using namespace LibTessDotNet;
    std::uint32_t state = 99;
    Polygon p = Testing::RandomPolygon(state, 400, 100000);
    std::vector<TessVertexRecord> records(p.size());
    for (size_t i = 0; i < p.size(); ++i) {
        records[i].Position[0] = p[i].X;
        records[i].Position[1] = p[i].Y;
    }
    Tess tess;
    tess.WorkLimit = 1000;
    tess.AddContour(records, int(records.size()), TessContourOrientation::AsGiven);
    EXPECT_THROW(tess.Tessellate(TessWindingRule::NonZero), InvalidOperationException);
}

}  // namespace
}  // namespace Veltrane::Rendering

namespace Veltrane::Rendering {
namespace {

// Thousands of long edges crossing each other: the fill either finishes or
// gives up within the sweep's work limit, never running on for minutes.
TEST(FillTessellation, DenseCrossingsEndInBoundedTime) {
    std::uint32_t state = 4;
    Polygon scribble = Testing::RandomPolygon(state, 3000, 1000000);
    auto path = MakePath({scribble}, true);
    std::vector<GeometryPoint> vertices;
    std::vector<std::uint32_t> indices;
    auto start = std::chrono::steady_clock::now();
    TessellateFillPath(path.get(), vertices, indices);
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 60);
}

}  // namespace
}  // namespace Veltrane::Rendering

namespace Veltrane::Rendering {
namespace {

// One large outline around thousands of small holes: the containment tests
// would cost outline points times holes; the fill goes to the sweep instead
// and still covers the ring.
TEST(FillTessellation, LargeOutlineWithManyHolesStaysFast) {
    std::vector<Polygon> contours{RegularPolygon(100000, 1000000)};
    double holes = 0;
    for (int i = 0; i < 4000; ++i) {
        Polygon hole = Square(float(-300000 + (i % 64) * 9000), float(-300000 + (i / 64) * 9000), 1000, true);
        holes += 1000.0 * 1000.0;
        contours.push_back(hole);
    }
    auto path = MakePath(contours, true);
    std::vector<GeometryPoint> vertices;
    std::vector<std::uint32_t> indices;
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(TessellateFillPath(path.get(), vertices, indices));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    double outline = 0;  // in double: the float sum loses too much at this size
    const Polygon& p = contours[0];
    for (std::size_t i = 0; i < p.size(); ++i)
        outline += double(p[i].X) * p[(i + 1) % p.size()].Y - double(p[i].Y) * p[(i + 1) % p.size()].X;
    double expected = std::fabs(outline) / 2 - holes;
    EXPECT_NEAR(TriangleArea(vertices, indices), expected, expected * 1e-6);
}

}  // namespace
}  // namespace Veltrane::Rendering

namespace Veltrane::Rendering {
namespace {

// With 256 outline vertices and 4 holes or more, bridge searches skip chunks
// of the outline by their boxes; the triangles must be the same as without.
TEST(EarClipper, ChunkedBridgeSearchFindsTheSameBridges) {
    std::uint32_t state = 12;
    for (int round = 0; round < 6; ++round) {
        const int outline = 255 + round * 80;
        const int holes = 3 + round * 7;
        std::vector<double> coordinates;
        std::vector<std::uint32_t> starts;
        for (int i = 0; i < outline; ++i) {
            double a = 2 * 3.14159265358979 * i / outline;
            double r = 10000 * (0.9 + 0.1 * ((state = state * 1664525u + 1013904223u) >> 8) / double(1 << 24));
            coordinates.push_back(std::round(r * std::cos(a)));
            coordinates.push_back(std::round(r * std::sin(a)));
        }
        for (int h = 0; h < holes; ++h) {
            starts.push_back(static_cast<std::uint32_t>(coordinates.size() / 2));
            double cx = -6000 + (h % 8) * 1500, cy = -6000 + (h / 8) * 1500;
            for (auto [dx, dy] : {std::pair{0, 0}, {0, 500}, {500, 500}, {500, 0}}) {
                coordinates.push_back(cx + dx);
                coordinates.push_back(cy + dy);
            }
        }
        const std::int32_t n = static_cast<std::int32_t>(coordinates.size() / 2);
        std::vector<std::int32_t> chunked, plain;
        EarClipTriangulate(coordinates.data(), coordinates.size(), n, starts.data(), starts.size(), holes, chunked);
        EarClipperUseChunks(false);
        EarClipTriangulate(coordinates.data(), coordinates.size(), n, starts.data(), starts.size(), holes, plain);
        EarClipperUseChunks(true);
        EXPECT_EQ(chunked, plain) << round;
        // The bridges are sound: the triangles cover the outline minus the holes.
        double outlineArea = 0, covered = 0;
        for (int i = 0; i < outline; ++i) {
            const int j = (i + 1) % outline;
            outlineArea += coordinates[2 * i] * coordinates[2 * j + 1] - coordinates[2 * j] * coordinates[2 * i + 1];
        }
        for (std::size_t t = 0; t + 2 < chunked.size(); t += 3) {
            const double* a = &coordinates[2 * chunked[t]];
            const double* b = &coordinates[2 * chunked[t + 1]];
            const double* c = &coordinates[2 * chunked[t + 2]];
            covered += std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2;
        }
        EXPECT_NEAR(covered, std::fabs(outlineArea) / 2 - holes * 250000.0, 1e-3) << round;
    }
}

}  // namespace
}  // namespace Veltrane::Rendering
