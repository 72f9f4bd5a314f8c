#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "GeometryTestSupport.h"
#include "base/Exception.h"
#include "rendering/geometry/Tess.h"
#include "rendering/geometry/TessEventQueue.h"
#include "rendering/geometry/TessMesh.h"
#include "rendering/geometry/TessPredicates.h"

namespace Veltrane::Rendering::LibTessDotNet {
namespace {

using Pts = std::vector<std::pair<float, float>>;

std::vector<TessVertexRecord> Records(const Pts& points) {
    std::vector<TessVertexRecord> records(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        records[i].Position[0] = points[i].first;
        records[i].Position[1] = points[i].second;
    }
    return records;
}

void Add(Tess& tess, const Pts& points, TessContourOrientation orientation = TessContourOrientation::AsGiven) {
    auto records = Records(points);
    tess.AddContour(records, static_cast<std::int32_t>(records.size()), orientation);
}

Pts SquarePts(float x, float y, float size, bool clockwise = false) {
    Pts p{{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
    if (clockwise) std::reverse(p.begin(), p.end());
    return p;
}

double CoveredArea(const Tess& tess, std::int32_t polygonSize = 3) {
    double area = 0;
    for (std::int32_t f = 0; f < tess.ElementCount(); ++f) {
        const std::int32_t* poly = tess.Elements() + std::int64_t(f) * polygonSize;
        std::int32_t n = 0;
        while (n < polygonSize && poly[n] >= 0) ++n;
        double twice = 0;
        for (std::int32_t i = 0; i < n; ++i) {
            const float* a = tess.Vertices()[poly[i]].Position;
            const float* b = tess.Vertices()[poly[(i + 1) % n]].Position;
            twice += double(a[0]) * b[1] - double(a[1]) * b[0];
        }
        area += std::fabs(twice) / 2;
    }
    return area;
}

// A vertex lying inside a triangle edge that no other triangle shares: the
// triangles on the far side end at that vertex instead of sharing the edge
// (a T-junction, where hairline cracks open). Zero-area triangles count as
// sharing: the sweep leaves them where a vertex sits on a vertical edge.
int CountTJunctions(const Tess& tess) {
    std::map<std::pair<std::int32_t, std::int32_t>, int> uses;
    const std::int32_t* el = tess.Elements();
    for (std::int32_t t = 0; t < tess.ElementCount(); ++t) {
        for (int k = 0; k < 3; ++k) {
            std::int32_t a = el[3 * t + k], b = el[3 * t + (k + 1) % 3];
            ++uses[{std::min(a, b), std::max(a, b)}];
        }
    }
    int found = 0;
    const auto* v = tess.Vertices();
    for (const auto& [edge, count] : uses) {
        if (count != 1) continue;
        const auto [ia, ib] = edge;
        const double ax = v[ia].Position[0], ay = v[ia].Position[1];
        const double bx = v[ib].Position[0], by = v[ib].Position[1];
        const double len2 = (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
        for (std::int32_t i = 0; i < tess.VertexCount(); ++i) {
            if (i == ia || i == ib) continue;
            const double px = v[i].Position[0], py = v[i].Position[1];
            const double cross = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
            const double along = (px - ax) * (bx - ax) + (py - ay) * (by - ay);
            if (std::fabs(cross) <= 1e-9 * len2 && along > 1e-9 * len2 && along < len2 * (1 - 1e-9)) ++found;
        }
    }
    return found;
}

TEST(TessMesh, EdgeOperationsKeepTheMeshConsistent) {
    auto pools = TessPoolSet::AcquireForThread();
    {
        CurrentPoolScope scope(pools.get());
        TessMesh mesh;
        auto e = mesh.MakeEdge();
        EXPECT_NE(mesh.VertexHead->Next, mesh.VertexHead);
        mesh.RemoveEdge(e);  // frees both vertices and the face
        EXPECT_EQ(mesh.VertexHead->Next, mesh.VertexHead);
        EXPECT_EQ(mesh.FaceHead->Next, mesh.FaceHead);
        EXPECT_EQ(mesh.EdgeHead->Next, mesh.EdgeHead);

        auto loop = mesh.MakeEdge();
        mesh.Splice(loop, loop->Twin);  // one vertex, two faces
        auto before = loop->OriginNext;
        mesh.Splice(loop, loop);  // no effect
        EXPECT_EQ(loop->OriginNext, before);
        loop->Winding = 3;
        loop->Twin->Winding = -3;
        auto second = mesh.SplitEdge(loop);
        EXPECT_EQ(second->Winding, 3);
        EXPECT_EQ(second->Twin->Winding, -3);
        EXPECT_EQ(loop->Destination(), second->Origin);
        EXPECT_EQ(MeshUtils::FaceVertexCount(loop->LeftFace), 2);
        Ref<MeshUtils::Vertex> empty;
        EXPECT_THROW((void)empty->S, NullReferenceException);
    }
    TessPoolSet::ReleaseForThread(std::move(pools));
}

TEST(TessMesh, PoolsNeedATessAndCapTheirFreeList) {
    try {
        TessPoolSet::Current();
        ADD_FAILURE() << "no pool set should be current";
    } catch (const InvalidOperationException& error) {
        EXPECT_STREQ(error.what(), "LibTess mesh objects need a Tess at work on this thread.");
    }
    TessPool<MeshUtils::Vertex> pool;
    std::vector<MeshUtils::Vertex*> taken;
    for (int i = 0; i < 10000; ++i) taken.push_back(pool.Take());
    taken[0]->Coords[0] = 5;
    for (auto* v : taken) pool.GiveBack(v);
    EXPECT_EQ(pool.FreeCount(), 8192u);
    EXPECT_EQ(pool.IssuedCount(), 10000u);
    EXPECT_EQ(taken[0]->Coords[0], 0);  // cleared when given back
    pool.Recycle();                     // the free ones stay, the others go to the reserve
    EXPECT_EQ(pool.IssuedCount(), 8192u);
    EXPECT_EQ(pool.ReserveCount(), 10000u - 8192u);
}

bool ByS(Ref<MeshUtils::Vertex> a, Ref<MeshUtils::Vertex> b) { return VertexAtOrBefore(a, b); }

TEST(TessEventQueue, SortedEntriesAndHeapEntriesComeOutInOrder) {
    std::vector<MeshUtils::Vertex> vertices(40);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        vertices[i].S = float((i * 17) % 40);
        vertices[i].T = 0;
    }
    TessEventQueue empty(4, &ByS);
    empty.Init();
    EXPECT_TRUE(empty.Minimum().IsEmpty());
    EXPECT_TRUE(empty.ExtractMin().IsEmpty());

    TessEventQueue queue(2, &ByS);
    std::vector<PQHandle> handles;
    for (std::size_t i = 0; i < 30; ++i) handles.push_back(queue.Insert(&vertices[i]));
    queue.Init();
    // The sorted minimum (S = 0 is vertex 0) removed before it comes out.
    queue.Remove(handles[0]);
    for (std::size_t i = 30; i < 40; ++i) queue.Insert(&vertices[i]);  // the heap grows past its capacity
    std::vector<float> out;
    while (auto v = queue.ExtractMin()) out.push_back(v->S);
    EXPECT_EQ(out.size(), 39u);
    EXPECT_TRUE(std::is_sorted(out.begin(), out.end()));
    EXPECT_NE(out.front(), 0.0f);
}

TEST(Tess, SquaresWindingRulesAndDegenerateContours) {
    struct Case {
        const char* Name;
        std::vector<Pts> Contours;
        TessWindingRule Rule;
        std::int32_t Triangles;
        double Area;
    };
    const std::vector<Case> cases = {
        {"counter-clockwise", {SquarePts(0, 0, 10)}, TessWindingRule::NonZero, 2, 100},
        {"clockwise", {SquarePts(0, 0, 10, true)}, TessWindingRule::NonZero, 2, 100},
        {"twice even-odd", {SquarePts(0, 0, 10), SquarePts(0, 0, 10)}, TessWindingRule::EvenOdd, 0, 0},
        {"twice non-zero", {SquarePts(0, 0, 10), SquarePts(0, 0, 10)}, TessWindingRule::NonZero, 2, 100},
        {"twice at least two", {SquarePts(0, 0, 10), SquarePts(0, 0, 10)}, TessWindingRule::AbsAtLeastTwo, 2, 100},
        {"positive of clockwise", {SquarePts(0, 0, 10, true)}, TessWindingRule::Positive, 2, 100},
        {"hole", {SquarePts(0, 0, 10), SquarePts(3, 3, 4, true)}, TessWindingRule::NonZero, 8, 84},
        {"shared edge cancels", {SquarePts(0, 0, 10), SquarePts(10, 0, 10)}, TessWindingRule::NonZero, -1, 200},
        {"collinear", {{{0, 0}, {1, 0}, {2, 0}}}, TessWindingRule::NonZero, 0, 0},
        {"duplicate points", {{{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}}}, TessWindingRule::NonZero, 2, 100},
        {"point on another edge",
         {SquarePts(0, 0, 10), {{10, 5}, {20, 0}, {20, 10}}},
         TessWindingRule::NonZero,
         -1,
         150},
    };
    for (const Case& c : cases) {
        Tess tess;
        for (const Pts& contour : c.Contours) Add(tess, contour);
        tess.Tessellate(c.Rule);
        ASSERT_TRUE(tess.HasElements()) << c.Name;
        ASSERT_TRUE(tess.HasVertices()) << c.Name;
        if (c.Triangles >= 0) {
            EXPECT_EQ(tess.ElementCount(), c.Triangles) << c.Name;
        }
        EXPECT_NEAR(CoveredArea(tess), c.Area, 1e-3) << c.Name;
        EXPECT_EQ(CountTJunctions(tess), 0) << c.Name;
    }
}

TEST(Tess, OrientationRequestsReverseTheContour) {
    Tess tess;
    auto records = Records(SquarePts(0, 0, 10));  // counter-clockwise
    tess.AddContour(records, 4, TessContourOrientation::Clockwise);
    tess.Tessellate(TessWindingRule::Negative);
    // The normal is estimated, so the projection turns the inside positive
    // again: a reversed single square still fills with its own sign.
    EXPECT_NEAR(CoveredArea(tess), 0, 1e-6);
    tess.AddContour(records, 4, TessContourOrientation::CounterClockwise);
    tess.Tessellate(TessWindingRule::Positive);
    EXPECT_NEAR(CoveredArea(tess), 100, 1e-6);
}

TEST(Tess, BowTieCrossingVertexIsTheWeightedMeanAndGoesThroughTheCallback) {
    Tess tess;
    int data[4] = {1, 2, 3, 4};
    auto records = Records({{0, 0}, {10, 10}, {10, 0}, {0, 10}});
    for (int i = 0; i < 4; ++i) records[i].Data = &data[i];
    tess.AddContour(records, 4, TessContourOrientation::AsGiven);
    int calls = 0;
    float weightSum = 0;
    int marker = 0;
    tess.Tessellate(TessWindingRule::NonZero, TessOutputKind::Polygons, 3,
                    [&](const float position[3], void* const ends[4], const float weights[4]) -> void* {
                        ++calls;
                        EXPECT_FLOAT_EQ(position[0], 5);
                        EXPECT_FLOAT_EQ(position[1], 5);
                        for (int i = 0; i < 4; ++i) {
                            EXPECT_NE(ends[i], nullptr);
                            weightSum += weights[i];
                        }
                        return &marker;
                    });
    EXPECT_EQ(calls, 1);
    EXPECT_NEAR(weightSum, 1, 1e-6);
    EXPECT_EQ(tess.ElementCount(), 2);
    EXPECT_NEAR(CoveredArea(tess), 50, 1e-4);
    int withMarker = 0;
    for (std::int32_t i = 0; i < tess.VertexCount(); ++i) withMarker += tess.Vertices()[i].Data == &marker;
    EXPECT_EQ(withMarker, 1);
}

TEST(Tess, ThreeEdgesCrossingNearOnePointStayWatertight) {
    Tess tess;
    // Three thin triangles whose long edges all pass through (0, 0).
    Add(tess, {{-10, -10}, {10, 10}, {10, 11}});
    Add(tess, {{-10, 10}, {10, -10}, {10, -9}});
    Add(tess, {{-10, 0}, {10, 0}, {10, 1}});
    tess.Tessellate(TessWindingRule::NonZero);
    // Each crossing is cut from pieces already split at the others, so the
    // three crossing vertices land a hair apart (as in GLU), never on top
    // of another piece's edge.
    EXPECT_EQ(CountTJunctions(tess), 0);
    if (Testing::HaveGlu()) {
        Testing::Polygon a{{-10, -10}, {10, 10}, {10, 11}}, b{{-10, 10}, {10, -10}, {10, -9}},
            c{{-10, 0}, {10, 0}, {10, 1}};
        EXPECT_NEAR(CoveredArea(tess), Testing::GluArea({a, b, c}, true), 1e-4);
    }
}

TEST(Tess, BoundaryContoursOfASquareWithAHole) {
    Tess tess;
    Add(tess, SquarePts(0, 0, 10));
    Add(tess, SquarePts(3, 3, 4, true));
    tess.Tessellate(TessWindingRule::NonZero, TessOutputKind::BoundaryContours);
    ASSERT_EQ(tess.ElementCount(), 2);
    EXPECT_EQ(tess.Elements()[0], 0);
    EXPECT_EQ(tess.Elements()[1], 4);
    EXPECT_EQ(tess.Elements()[2], 4);
    EXPECT_EQ(tess.Elements()[3], 4);
    EXPECT_EQ(tess.VertexCount(), 8);
}

TEST(Tess, ConvexPolygonsAndNeighbours) {
    Pts hexagon;
    for (int i = 0; i < 6; ++i)
        hexagon.push_back(
            {float(std::round(100 * std::cos(i * M_PI / 3))), float(std::round(100 * std::sin(i * M_PI / 3)))});
    Tess tess;
    Add(tess, hexagon);
    tess.Tessellate(TessWindingRule::NonZero, TessOutputKind::Polygons, 6);
    ASSERT_EQ(tess.ElementCount(), 1);
    for (int i = 0; i < 6; ++i) EXPECT_GE(tess.Elements()[i], 0);
    Pts l{{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}};  // not convex: stays split
    Add(tess, l);
    tess.Tessellate(TessWindingRule::NonZero, TessOutputKind::Polygons, 8);
    EXPECT_GE(tess.ElementCount(), 2);
    EXPECT_NEAR(CoveredArea(tess, 8), 300, 1e-4);
    bool unusedSlot = false;
    for (std::int32_t i = 0; i < tess.ElementCount() * 8; ++i) unusedSlot |= tess.Elements()[i] == -1;
    EXPECT_TRUE(unusedSlot);

    Add(tess, SquarePts(0, 0, 10));
    tess.Tessellate(TessWindingRule::NonZero, TessOutputKind::PolygonsWithNeighbours, 3);
    ASSERT_EQ(tess.ElementCount(), 2);
    // Each triangle lists the other across exactly one edge.
    for (int t = 0; t < 2; ++t) {
        int other = 0, none = 0;
        for (int k = 0; k < 3; ++k) {
            std::int32_t n = tess.Elements()[6 * t + 3 + k];
            other += n == 1 - t;
            none += n == -1;
        }
        EXPECT_EQ(other, 1);
        EXPECT_EQ(none, 2);
    }
}

TEST(Tess, RandomPolygonsLeaveNoTJunctions) {
    std::uint32_t state = 77;
    for (int round = 0; round < 40; ++round) {
        Testing::Polygon p = Testing::RandomPolygon(state, 12 + round % 20, 1000);
        Pts pts;
        for (const auto& q : p) pts.push_back({q.X, q.Y});
        Tess tess;
        Add(tess, pts);
        tess.Tessellate(round % 2 ? TessWindingRule::NonZero : TessWindingRule::EvenOdd);
        EXPECT_EQ(CountTJunctions(tess), 0) << round;
        if (Testing::HaveGlu()) {
            EXPECT_NEAR(CoveredArea(tess), Testing::GluArea({p}, round % 2 != 0), 1e-4 * 1000 * 1000) << round;
        }
    }
}

// The triangles of a run as sorted coordinate triples, sorted.
std::vector<std::array<float, 6>> TriangleSet(const Tess& tess) {
    std::vector<std::array<float, 6>> set;
    for (std::int32_t t = 0; t < tess.ElementCount(); ++t) {
        std::array<std::pair<float, float>, 3> corners;
        for (int k = 0; k < 3; ++k) {
            const float* p = tess.Vertices()[tess.Elements()[3 * t + k]].Position;
            corners[static_cast<std::size_t>(k)] = {p[0], p[1]};
        }
        std::sort(corners.begin(), corners.end());
        set.push_back({corners[0].first, corners[0].second, corners[1].first, corners[1].second, corners[2].first,
                       corners[2].second});
    }
    std::sort(set.begin(), set.end());
    return set;
}

TEST(Tess, DeferredFaceLabelsGiveTheSameTriangles) {
    std::uint32_t state = 911;
    const TessWindingRule rules[] = {TessWindingRule::EvenOdd, TessWindingRule::NonZero, TessWindingRule::Positive,
                                     TessWindingRule::Negative, TessWindingRule::AbsAtLeastTwo};
    for (int round = 0; round < 60; ++round) {
        // Self-crossing outlines, overlapping in later rounds, plus a star.
        std::vector<Pts> contours;
        for (int c = 0; c < 1 + round % 3; ++c) {
            Testing::Polygon p = Testing::RandomPolygon(state, 8 + round % 25, 1000, 150.0f * c, 90.0f * c);
            Pts pts;
            for (const auto& q : p) pts.push_back({q.X, q.Y});
            contours.push_back(pts);
        }
        Pts star;
        for (int i = 0; i < 23; ++i) {
            double a = 2 * 3.14159265358979 * ((i * 7) % 23) / 23;
            star.push_back({std::round(500 + 400 * float(std::cos(a))), std::round(500 + 400 * float(std::sin(a)))});
        }
        if (round % 4 == 3) contours.push_back(star);
        const TessWindingRule rule = rules[round % 5];
        std::vector<std::array<float, 6>> sets[2];
        for (int deferred = 0; deferred < 2; ++deferred) {
            Tess tess;
            tess.DeferFaceLabels = deferred == 1;
            for (const Pts& pts : contours) Add(tess, pts);
            tess.Tessellate(rule);
            sets[deferred] = TriangleSet(tess);
            if (deferred == 1) {
                EXPECT_EQ(CountTJunctions(tess), 0) << round;
            }
        }
        EXPECT_FALSE(sets[0].empty() && rule != TessWindingRule::AbsAtLeastTwo && rule != TessWindingRule::Negative)
            << round;
        EXPECT_EQ(sets[1], sets[0]) << round;
    }
}

TEST(Tess, TessellationsAreRepeatableOnOneThread) {
    std::uint32_t state = 5;
    Testing::Polygon p = Testing::RandomPolygon(state, 60, 5000);
    Pts pts;
    for (const auto& q : p) pts.push_back({q.X, q.Y});
    std::vector<std::int32_t> first;
    std::vector<float> firstPositions;
    for (int run = 0; run < 3; ++run) {
        Tess tess;
        tess.RecycleMeshObjects = run == 1;
        Add(tess, pts);
        tess.Tessellate(TessWindingRule::NonZero);
        std::vector<std::int32_t> elements(tess.Elements(), tess.Elements() + 3 * tess.ElementCount());
        std::vector<float> positions;
        for (std::int32_t i = 0; i < tess.VertexCount(); ++i)
            positions.insert(positions.end(), tess.Vertices()[i].Position, tess.Vertices()[i].Position + 3);
        if (run == 0) {
            first = elements;
            firstPositions = positions;
        } else {
            EXPECT_EQ(elements, first);
            EXPECT_EQ(positions, firstPositions);
        }
    }
}

TEST(Tess, HugeCoordinatesStayInsideTheSentinels) {
    Tess tess;
    Add(tess, {{-3e38f, -3e38f}, {3e38f, -3e38f}, {3e38f, 3e38f}, {-3e38f, 3e38f}});
    Add(tess, {{0, 0}, {1e30f, 1}, {-1e30f, 2}});
    EXPECT_NO_THROW(tess.Tessellate(TessWindingRule::EvenOdd));
    for (std::int32_t i = 0; i < tess.VertexCount(); ++i) EXPECT_TRUE(std::isfinite(tess.Vertices()[i].Position[0]));
}

}  // namespace
}  // namespace Veltrane::Rendering::LibTessDotNet
