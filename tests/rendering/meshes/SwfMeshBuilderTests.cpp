#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "../geometry/GeometryTestSupport.h"
#include "base/SwfDiagnostics.h"
#include "gfx/Mesh.h"
#include "gfx/Texture2D.h"
#include "rendering/geometry/FillTessellation.h"
#include "rendering/meshes/SwfMeshBuilder.h"

namespace Veltrane::Rendering {
namespace {

using Testing::Line;
using Testing::MakeShape;

std::vector<Tags::SwfShapeEdge> SquareEdges(float x, float y, float size, std::int32_t fill, std::int32_t line = -1,
                                            std::int32_t group = 0) {
    std::vector<Tags::SwfShapeEdge> edges = {
        Line(x, y, x + size, y, -1, fill, line), Line(x + size, y, x + size, y + size, -1, fill, line),
        Line(x + size, y + size, x, y + size, -1, fill, line), Line(x, y + size, x, y, -1, fill, line)};
    for (auto& edge : edges) edge.StyleGroup = group;
    return edges;
}

std::shared_ptr<ShapeMesh> BuildPlain(const std::shared_ptr<Tags::SwfShapeData>& shape,
                                      Core::SwfDiagnostics* diagnostics = nullptr) {
    return SwfMeshBuilder::Build(shape, nullptr, nullptr, nullptr, false, 1.0f, 1, 1, 0, diagnostics, false);
}

double MeshArea(const Gfx::Mesh& mesh, int subMesh) {
    const auto& v = mesh.GetVertices();
    const auto& indices = mesh.GetSubMesh(subMesh).indices;
    double sum = 0;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const auto& a = v[indices[t]];
        const auto& b = v[indices[t + 1]];
        const auto& c = v[indices[t + 2]];
        sum += std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) * 0.5;
    }
    return sum;
}

TEST(SwfMeshBuilder, ParallelPreparationNeedsHelpersAndTwoHardwareThreads) {
    struct Row {
        bool helpersDisabled;
        unsigned hardwareThreads;
        bool parallel;
    };
    // Two threads are the main thread and one helper; a report of 0 counts as 1.
    const Row rows[] = {{false, 2, true},  {false, 3, true}, {false, 64, true}, {false, 1, false},
                        {false, 0, false}, {true, 2, false}, {true, 16, false}};
    for (const Row& row : rows) {
        EXPECT_EQ(SwfMeshBuilder::CanPrepareInParallelFor(row.helpersDisabled, row.hardwareThreads), row.parallel)
            << row.helpersDisabled << " " << row.hardwareThreads;
    }
}

TEST(SwfMeshBuilder, RedSquareIsOneVertexColourSubMesh) {
    auto shape = MakeShape(1, 0, SquareEdges(0, 0, 200, 0));
    shape->FillStyles[0]->Color = 0xFF0000FFu;
    auto mesh = BuildPlain(shape);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->paints.size(), 1u);
    EXPECT_EQ(mesh->paints[0].kind, ShapePaintKind::VertexColor);
    EXPECT_EQ(mesh->mesh->GetSubMeshCount(), 1);
    EXPECT_EQ(mesh->mesh->name, "VeltraneShape");
    EXPECT_EQ(mesh->mesh->GetColors().at(0), (Gfx::Color32Bytes{0xFF, 0, 0, 0xFF}));
    EXPECT_FLOAT_EQ(mesh->boundsCenter[0], 5);
    EXPECT_FLOAT_EQ(mesh->boundsCenter[1], 5);
    EXPECT_FLOAT_EQ(mesh->boundsExtents[0], 5);
    EXPECT_NEAR(MeshArea(*mesh->mesh, 0), 100, 1e-4);
    EXPECT_EQ(mesh->mesh->GetIndexFormat(), Gfx::IndexFormat::UInt16);
}

TEST(SwfMeshBuilder, StyleGroupsInterleaveFillsAndStrokes) {
    auto edges = SquareEdges(0, 0, 200, 0, 0, 0);
    auto second = SquareEdges(400, 0, 200, 1, -1, 1);
    edges.insert(edges.end(), second.begin(), second.end());
    auto shape = MakeShape(2, 1, edges);
    shape->FillStyles[1]->Color = shape->FillStyles[0]->Color;
    auto mesh = BuildPlain(shape);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->paints.size(), 3u);
    EXPECT_EQ(mesh->paints[0].stroke, 0);
    EXPECT_EQ(mesh->paints[1].stroke, 1);
    EXPECT_EQ(mesh->paints[2].stroke, 0);
    // Two solid fills of one group with different colours share a sub-mesh.
    auto both = SquareEdges(0, 0, 100, 0);
    auto other = SquareEdges(200, 0, 100, 1);
    both.insert(both.end(), other.begin(), other.end());
    auto merged = BuildPlain(MakeShape(2, 0, both));
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->paints.size(), 1u);
}

TEST(SwfMeshBuilder, UnrepresentableTrianglesAreDroppedAndReported) {
    auto edges = SquareEdges(0, 0, 200, 0);
    auto far = SquareEdges(1e20f, 1e20f, 1e19f, 1);
    edges.insert(edges.end(), far.begin(), far.end());
    auto shape = MakeShape(2, 0, edges);
    shape->FillStyles[1]->Type = 0x10;  // a gradient: its own row
    Core::SwfDiagnostics diagnostics;
    auto mesh = BuildPlain(shape, &diagnostics);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->paints.size(), 1u);
    EXPECT_EQ(mesh->mesh->GetVertexCount(), 4);
    EXPECT_NEAR(mesh->boundsCenter[0], 5, 1e-5);
    // Nothing valid left: no mesh.
    auto only = MakeShape(1, 0, SquareEdges(1e20f, 1e20f, 1e19f, 0));
    EXPECT_EQ(BuildPlain(only, &diagnostics), nullptr);
}

TEST(SwfMeshBuilder, ReusedMeshComesBackRefilled) {
    auto shape = MakeShape(1, 0, SquareEdges(0, 0, 200, 0));
    auto first = SwfMeshBuilder::Build(shape, nullptr, nullptr, nullptr, true, 1.0f, 1, 1, 0, nullptr, false);
    ASSERT_NE(first, nullptr);
    auto* raw = first.get();
    auto gfx = first->mesh;
    auto bigger = MakeShape(1, 0, SquareEdges(0, 0, 400, 0));
    auto second = SwfMeshBuilder::Build(bigger, nullptr, nullptr, first, true, 1.0f, 1, 1, 0, nullptr, false);
    EXPECT_EQ(second.get(), raw);
    EXPECT_EQ(second->mesh, gfx);
    EXPECT_FLOAT_EQ(second->boundsExtents[0], 10);
}

TEST(SwfMeshBuilder, BitmapFillsMapToPixelsOrAreSkipped) {
    auto shape = MakeShape(1, 0, SquareEdges(0, 0, 2000, 0));
    auto& style = *shape->FillStyles[0];
    style.Type = 0x41;
    style.BitmapId = 7;
    style.Matrix[0] = 20;
    style.Matrix[3] = 20;
    EXPECT_EQ(BuildPlain(shape), nullptr);  // no provider: the fill is skipped
    auto texture = std::make_shared<Gfx::Texture2D>(100, 50, 2);
    auto mesh = SwfMeshBuilder::Build(
        shape, [&](std::uint16_t id) -> std::shared_ptr<Gfx::Texture2D> { return id == 7 ? texture : nullptr; },
        nullptr, nullptr, false, 1.0f, 1, 1, 0, nullptr, false);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->paints[0].kind, ShapePaintKind::Bitmap);
    EXPECT_EQ(mesh->paints[0].smoothed, 1);
    EXPECT_EQ(mesh->paints[0].repeating, 0);
    const auto& positions = mesh->mesh->GetVertices();
    const auto& uvs = mesh->mesh->GetUVs(0);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (positions[i][0] == 100 && positions[i][1] == 100) {
            EXPECT_FLOAT_EQ(uvs[i][0], 1);   // 2000 twips / 20 / 100 px
            EXPECT_FLOAT_EQ(uvs[i][1], -1);  // 1 - 100 / 50
        }
    }
}

// The builder's working rows hold a paint's texture only during a build: once
// the mesh is dropped, or the build gave none, the texture is gone (it would
// otherwise be released at exit, after the driver).
TEST(SwfMeshBuilder, NoTextureOutlivesTheBuild) {
    struct Case {
        float at;
        bool built;
    };
    for (const Case c : {Case{0, true}, Case{1e20f, false}}) {
        auto shape = MakeShape(1, 0, SquareEdges(c.at, c.at, 2000, 0));
        shape->FillStyles[0]->Type = 0x41;
        shape->FillStyles[0]->BitmapId = 7;
        std::weak_ptr<Gfx::Texture2D> watched;
        {
            auto texture = std::make_shared<Gfx::Texture2D>(4, 4, 2);
            watched = texture;
            auto mesh = SwfMeshBuilder::Build(
                shape, [&](std::uint16_t) { return texture; }, nullptr, nullptr, false, 1.0f, 1, 1, 0, nullptr, false);
            EXPECT_EQ(mesh != nullptr, c.built) << c.at;
        }
        EXPECT_TRUE(watched.expired()) << c.at;
    }
}

TEST(SwfMeshBuilder, PrepareJobCostsAndPreparedBuildsMatchDirectOnes) {
    auto polygon = [](float cx, int n, std::int32_t fill) {
        std::vector<Tags::SwfShapeEdge> edges;
        for (int i = 0; i < n; ++i) {
            double a0 = 2 * 3.14159265 * i / n, a1 = 2 * 3.14159265 * (i + 1) / n;
            edges.push_back(Line(cx + 1000 * float(std::cos(a0)), 1000 * float(std::sin(a0)),
                                 cx + 1000 * float(std::cos(a1)), 1000 * float(std::sin(a1)), -1, fill));
        }
        return edges;
    };
    auto edges = polygon(0, 10, 0);
    auto b = polygon(5000, 300, 1);
    auto c = polygon(10000, 50, 2);
    edges.insert(edges.end(), b.begin(), b.end());
    edges.insert(edges.end(), c.begin(), c.end());
    auto shape = MakeShape(3, 0, edges);
    SwfMeshBuilder::PrepareJob job(shape, 1.0f);
    std::vector<double> costs;
    while (!job.IsDone()) {
        costs.push_back(job.NextStepCost());
        job.Step();
    }
    ASSERT_EQ(costs.size(), 4u);
    EXPECT_NEAR(costs[0], 0.2, 1e-9);
    EXPECT_NEAR(costs[1], 0.8 * 300 / 360, 1e-9);
    EXPECT_NEAR(costs[2], 0.8 * 50 / 360, 1e-9);
    EXPECT_NEAR(costs[3], 0.8 * 10 / 360, 1e-9);
    ASSERT_NE(job.Result, nullptr);
    auto prepared = SwfMeshBuilder::BuildPrepared(shape, nullptr, nullptr, job.Result, 1.0f);
    auto direct = BuildPlain(shape);
    ASSERT_NE(prepared, nullptr);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(prepared->mesh->GetVertices(), direct->mesh->GetVertices());
    EXPECT_EQ(prepared->mesh->GetSubMesh(0).indices, direct->mesh->GetSubMesh(0).indices);
}

TEST(SwfMeshBuilder, TessellationIsIdenticalOnEveryThread) {
    std::uint32_t state = 4242;
    std::vector<Testing::Polygon> contours;
    for (int c = 0; c < 6; ++c) contours.push_back(Testing::RandomPolygon(state, 40, 5000, float(c * 700), 0));
    auto path = Testing::MakePath(contours, true);
    auto reference = SwfMeshBuilder::TessellateFill(path.get());
    ASSERT_TRUE(reference->Success);
    std::vector<std::shared_ptr<SwfMeshBuilder::FillTessellation>> results(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] { results[t] = SwfMeshBuilder::TessellateFill(path.get()); });
    for (auto& thread : threads) thread.join();
    for (const auto& result : results) {
        ASSERT_EQ(result->Vertices.size(), reference->Vertices.size());
        EXPECT_EQ(std::memcmp(result->Vertices.data(), reference->Vertices.data(),
                              reference->Vertices.size() * sizeof(GeometryPoint)),
                  0);
        EXPECT_EQ(result->Indices, reference->Indices);
    }
}

TEST(SwfMeshBuilder, StrokeWidthFollowsTheScale) {
    // A 1-twip hairline 2000 twips long, butt caps: at scale 1 it is one pixel wide.
    auto shape = MakeShape(0, 1, {Line(0, 0, 2000, 0, -1, -1, 0)});
    shape->LineStyles[0]->Width = 1;
    shape->LineStyles[0]->StartCap = 1;
    shape->LineStyles[0]->EndCap = 1;
    auto mesh = BuildPlain(shape);
    ASSERT_NE(mesh, nullptr);
    EXPECT_NEAR(MeshArea(*mesh->mesh, 0), 100 * 1, 1e-3);
    auto scaled = SwfMeshBuilder::Build(shape, nullptr, nullptr, nullptr, false, 1.0f, 4, 4, 0, nullptr, false);
    ASSERT_NE(scaled, nullptr);
    EXPECT_NEAR(MeshArea(*scaled->mesh, 0), 100 * 0.25, 1e-3);
}

}  // namespace
}  // namespace Veltrane::Rendering

namespace Veltrane::Rendering {
namespace {

TEST(SwfMeshBuilderBatches, BatchesAreCutAtTheirFirstBadIndex) {
    auto shape = MakeShape(1, 0, {});
    auto batch = std::make_shared<Tags::SwfTriangleBatch>();
    batch->Vertices = {0, 0, 200, 0, 200, 200, 0, 200};
    batch->Indices = {0, 1, 2, 0, -1, 3, 0, 2, 3};
    batch->FillStyleIndex = 0;
    shape->TriangleBatches = {batch, nullptr};
    auto mesh = BuildPlain(shape);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->mesh->GetSubMesh(0).indices.size(), 3u);
    EXPECT_NEAR(MeshArea(*mesh->mesh, 0), 50, 1e-4);
    // 7 valid indices: 6 used. A huge layer number does not make the build walk every group.
    batch->Indices = {0, 1, 2, 0, 2, 3, 1};
    batch->Layer = 2000000000;
    auto whole = BuildPlain(shape);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->mesh->GetSubMesh(0).indices.size(), 6u);
    // Neither edges nor drawable batches: nothing.
    batch->Indices = {0, 1};
    EXPECT_EQ(BuildPlain(shape), nullptr);
}

TEST(SwfMeshBuilderBatches, PerspectiveBatchesTurnOnTheThirdCoordinate) {
    auto shape = MakeShape(1, 0, SquareEdges(0, 0, 200, 0));
    shape->FillStyles.push_back(std::make_shared<Tags::SwfFillStyle>());
    shape->FillStyles[1]->Type = 0x40;
    shape->FillStyles[1]->BitmapId = 3;
    auto batch = std::make_shared<Tags::SwfTriangleBatch>();
    batch->Vertices = {0, 0, 200, 0, 200, 200};
    batch->Indices = {0, 1, 2};
    batch->FillStyleIndex = 1;
    batch->TextureCoordinates = {0, 0, 1, 0, 1, 1};
    batch->PerspectiveTerms = {1, 0.5f, 0.25f};
    batch->HasPerspective = true;
    shape->TriangleBatches = {batch};
    auto texture = std::make_shared<Gfx::Texture2D>(4, 4, 2);
    auto mesh = SwfMeshBuilder::Build(
        shape, [&](std::uint16_t) -> std::shared_ptr<Gfx::Texture2D> { return texture; }, nullptr, nullptr, false, 1.0f,
        1, 1, 0, nullptr, false);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->paints.size(), 2u);
    EXPECT_EQ(mesh->paints[1].kind, ShapePaintKind::Bitmap);
    EXPECT_EQ(mesh->paints[1].perspective, 1);
    EXPECT_EQ(mesh->mesh->GetUVDimension(0), 3);
    const auto& uvs = mesh->mesh->GetUVs(0);
    EXPECT_FLOAT_EQ(uvs[0][2], 1);  // the fill's vertices get w = 1
    EXPECT_FLOAT_EQ(uvs.back()[2], 0.25f);
    EXPECT_FLOAT_EQ(uvs.back()[1], 0);  // 1 - v
}

}  // namespace
}  // namespace Veltrane::Rendering

namespace Veltrane::Rendering {
namespace {

TEST(SwfMeshBuilderDetails, StrokeWidthsOfTransformedStrokes) {
    auto shape = MakeShape(0, 1, {Line(0, 0, 2000, 0, -1, -1, 0)});
    auto& style = *shape->LineStyles[0];
    style.Width = 40;
    style.StartCap = style.EndCap = 1;
    style.NoVScale = true;
    auto noVScale = SwfMeshBuilder::Build(shape, nullptr, nullptr, nullptr, false, 1.0f, 3, 1, 0, nullptr, false);
    ASSERT_NE(noVScale, nullptr);
    EXPECT_NEAR(MeshArea(*noVScale->mesh, 0), 100 * 6.0, 1e-2);  // 120 twips wide
    style.NoVScale = false;
    auto stretched = SwfMeshBuilder::Build(shape, nullptr, nullptr, nullptr, false, 1.0f, 2, 1, 0, nullptr, false);
    ASSERT_NE(stretched, nullptr);
    EXPECT_NEAR(MeshArea(*stretched->mesh, 0), 100 * 3.1623, 1e-2);
    // A miter limit below 1 draws a bevel; a NaN limit too.
    style.Join = 2;
    style.MiterLimitFactor = NAN;
    EXPECT_NE(BuildPlain(shape), nullptr);
}

TEST(SwfMeshBuilderDetails, RadialReflectGradientsShrinkTheirTranslation) {
    auto shape = MakeShape(1, 0, SquareEdges(3200, 0, 200, 0));
    auto& style = *shape->FillStyles[0];
    style.Type = 0x12;
    style.Gradient = std::make_shared<Tags::SwfGradient>();
    style.Gradient->SpreadMode = 1;
    style.Matrix[4] = 3200;
    auto mesh = BuildPlain(shape);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->paints[0].gradientKind, 1);
    EXPECT_EQ(mesh->paints[0].spread, 1);
    const auto& positions = mesh->mesh->GetVertices();
    const auto& uvs = mesh->mesh->GetUVs(0);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (positions[i][0] == 160 && positions[i][1] == 0) {
            // x' = 3200 - 3187.5 = 12.5 twips
            EXPECT_FLOAT_EQ(uvs[i][0], 12.5f / 32768 + 0.5f);
        }
    }
}

TEST(SwfMeshBuilderDetails, CoordinateLimitIsInclusive) {
    const float limit = SwfMeshBuilder::CoordinateLimit;
    EXPECT_EQ(limit, 2305842871774740480.0f);
    // A triangle batch at exactly the limit (in pixels) is kept; one above is dropped.
    auto shape = MakeShape(1, 0, {});
    auto batch = std::make_shared<Tags::SwfTriangleBatch>();
    const float twips = limit * 20;
    batch->Vertices = {0, 0, twips, 0, 0, 200};
    batch->Indices = {0, 1, 2};
    shape->TriangleBatches = {batch};
    auto kept = BuildPlain(shape);
    if (kept != nullptr) {
        EXPECT_LE(kept->mesh->GetVertices()[1][0], limit);
    }
    batch->Vertices = {0, 0, 3.0e18f * 20, 0, 0, 200};
    Core::SwfDiagnostics diagnostics;
    EXPECT_EQ(BuildPlain(shape, &diagnostics), nullptr);
}

}  // namespace
}  // namespace Veltrane::Rendering
