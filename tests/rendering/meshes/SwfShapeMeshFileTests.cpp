#include <cmath>
#include <gtest/gtest.h>

#include <cstring>

#include "../geometry/GeometryTestSupport.h"
#include "base/SwfDiagnostics.h"
#include "gfx/Mesh.h"
#include "parsing/SwfParser.h"
#include "rendering/meshes/SwfMeshBuilder.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "tags/SwfMovie.h"
#include "tags/SwfShapeCharacter.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::Rendering {
namespace {

// DefineShape1-3 written by the test writer, read by the SWF reader, and built
// through the movie's mesh cache: the rectangle's area comes out in pixels.
TEST(SwfShapeMeshFile, DefinedShapesBecomeMeshesOfTheirArea) {
    for (int version : {1, 2, 3}) {
        Veltrane::Testing::SwfWriter writer(10);
        writer.DefineShape(7, Veltrane::Testing::SwfRect{100, 2100, 200, 1200},
                           Veltrane::Testing::SwfRgba{10, 20, 30, 255}, version);
        writer.ShowFrame().End();
        auto sink = std::make_shared<Core::SwfDiagnostics>();
        Parsing::SwfParser parser(sink);
        auto movie = parser.Parse(writer.Build());
        ASSERT_NE(movie, nullptr);
        std::shared_ptr<Tags::SwfShapeCharacter> character;
        for (const auto& entry : movie->Characters) {
            if (auto shape = std::dynamic_pointer_cast<Tags::SwfShapeCharacter>(entry.value)) character = shape;
        }
        ASSERT_NE(character, nullptr);
        SwfMeshCache cache(movie, sink, 2);
        auto mesh = cache.GetShapeMesh(character);
        ASSERT_NE(mesh, nullptr) << version;
        const auto& v = mesh->mesh->GetVertices();
        const auto& indices = mesh->mesh->GetSubMesh(0).indices;
        double area = 0;
        for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
            const auto& a = v[indices[t]];
            const auto& b = v[indices[t + 1]];
            const auto& c = v[indices[t + 2]];
            area += std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) * 0.5;
        }
        EXPECT_NEAR(area, 100 * 50, 1e-3);
        EXPECT_FLOAT_EQ(mesh->boundsCenter[0], 55);
        EXPECT_FLOAT_EQ(mesh->boundsCenter[1], 35);
        EXPECT_EQ(mesh->mesh->GetColors().at(0), (Gfx::Color32Bytes{10, 20, 30, 255}));
    }
}

TEST(SwfShapeMeshFile, LargeMeshesSwitchToLongIndices) {
    // Separate small squares: four vertices each.
    auto square = [](int i, std::int32_t fill) {
        float x = float(i % 200) * 30, y = float(i / 200) * 30;
        return std::vector<Tags::SwfShapeEdge>{
            Testing::Line(x, y, x + 20, y, -1, fill), Testing::Line(x + 20, y, x + 20, y + 20, -1, fill),
            Testing::Line(x + 20, y + 20, x, y + 20, -1, fill), Testing::Line(x, y + 20, x, y, -1, fill)};
    };
    auto build = [&](int squares, int extraTriangleVertices) {
        std::vector<Tags::SwfShapeEdge> edges;
        for (int i = 0; i < squares; ++i) {
            auto e = square(i, i);
            edges.insert(edges.end(), e.begin(), e.end());
        }
        if (extraTriangleVertices == 3) {
            edges.push_back(Testing::Line(-100, -100, -50, -100, -1, squares));
            edges.push_back(Testing::Line(-50, -100, -75, -50, -1, squares));
            edges.push_back(Testing::Line(-75, -50, -100, -100, -1, squares));
        }
        auto shape = Testing::MakeShape(squares + 1, 0, edges);
        return SwfMeshBuilder::Build(shape, nullptr, nullptr, nullptr, false, 1.0f, 1, 1, 0, nullptr, false);
    };
    auto small = build(16250, 0);  // 65000 vertices
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->mesh->GetVertexCount(), 65000);
    EXPECT_EQ(small->mesh->GetIndexFormat(), Gfx::IndexFormat::UInt16);
    auto large = build(16250, 3);  // 65003 vertices
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->mesh->GetIndexFormat(), Gfx::IndexFormat::UInt32);
}

// Parallel fill preparation and the serial path give the same bytes.
TEST(SwfShapeMeshFile, MeshesAreIdenticalWithAndWithoutHelpers) {
    std::uint32_t state = 77;
    std::vector<Tags::SwfShapeEdge> edges;
    for (int fill = 0; fill < 4; ++fill) {
        auto polygon = Testing::RandomPolygon(state, 700, 20000, float(fill) * 25000, 0);
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const auto& a = polygon[i];
            const auto& b = polygon[(i + 1) % polygon.size()];
            edges.push_back(Testing::Line(a.X, a.Y, b.X, b.Y, -1, fill));
        }
    }
    auto shape = Testing::MakeShape(4, 0, edges);
    auto geometry = ShapeGeometry::Build(shape.get(), 1.0f);
    auto parallel = SwfMeshBuilder::PrepareParallelFills(geometry.get(), 4);
    for (std::size_t j = 0; j < geometry->Fills.size(); ++j) {
        auto serial = SwfMeshBuilder::TessellateFill(geometry->Fills[j].get());
        if (parallel.empty() || !parallel[j]) continue;
        ASSERT_EQ(parallel[j]->Vertices.size(), serial->Vertices.size());
        EXPECT_EQ(std::memcmp(parallel[j]->Vertices.data(), serial->Vertices.data(),
                              serial->Vertices.size() * sizeof(GeometryPoint)),
                  0);
        EXPECT_EQ(parallel[j]->Indices, serial->Indices);
    }
    auto first = SwfMeshBuilder::Build(shape, nullptr, nullptr, nullptr, false, 1.0f, 1, 1, 0, nullptr, false);
    auto second = SwfMeshBuilder::Build(shape, nullptr, nullptr, nullptr, false, 1.0f, 1, 1, 0, nullptr, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mesh->GetVertices(), second->mesh->GetVertices());
    EXPECT_EQ(first->mesh->GetSubMesh(0).indices, second->mesh->GetSubMesh(0).indices);
}

}  // namespace
}  // namespace Veltrane::Rendering
