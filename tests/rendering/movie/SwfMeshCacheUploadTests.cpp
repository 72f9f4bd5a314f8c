// Meshes the cache builds between frames reach the GPU there, not on the
// frame that first draws them.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "gfx/Mesh.h"
#include "rendering/meshes/ShapeMesh.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "tags/SwfMovie.h"
#include "tags/SwfShapeCharacter.h"
#include "tests/gfx/GfxTestContext.h"
#include "tests/support/EnvironmentScope.h"

namespace Veltrane::Rendering {
namespace {

class SwfMeshCacheUploadTest : public Gfx::Testing::GLContextTest {};

std::shared_ptr<Tags::SwfShapeCharacter> RoundShape(std::uint16_t id, int edges) {
    auto shape = std::make_shared<Tags::SwfShapeData>();
    auto fill = std::make_shared<Tags::SwfFillStyle>();
    fill->Color = 0xFF3366CCu;
    shape->FillStyles.push_back(fill);
    for (int i = 0; i < edges; ++i) {
        const double a0 = 2 * 3.14159265 * i / edges, a1 = 2 * 3.14159265 * (i + 1) / edges;
        Tags::SwfShapeEdge edge;
        edge.StartX = 1000 * float(std::cos(a0));
        edge.StartY = 1000 * float(std::sin(a0));
        edge.EndX = 1000 * float(std::cos(a1));
        edge.EndY = 1000 * float(std::sin(a1));
        edge.ControlX = (edge.StartX + edge.EndX) / 2;
        edge.ControlY = (edge.StartY + edge.EndY) / 2;
        edge.FillStyle0 = -1;
        edge.FillStyle1 = 0;
        edge.LineStyle = -1;
        shape->Edges.push_back(edge);
    }
    shape->CharacterId = id;
    shape->ShapeBounds = {-1000, 1000, -1000, 1000};
    auto character = std::make_shared<Tags::SwfShapeCharacter>();
    character->Id = id;
    character->SetDeferredParse([shape] { return shape; }, edges);
    return character;
}

TEST_F(SwfMeshCacheUploadTest, AMeshBuiltBetweenFramesIsUploadedThere) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("veltrane-upload-order-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    {
        Testing::EnvironmentScope environment;
        environment.Set("VELTRANE_SHAPE_ORDER_DIR", folder.c_str());
        auto movie = std::make_shared<Tags::SwfMovie>();
        movie->Body = std::make_shared<std::vector<std::uint8_t>>(64, 42);
        auto character = RoundShape(4, 48);
        movie->Characters.Add(4, character);
        SwfMeshCache cache(movie, nullptr, 2);
        cache.StartShapeAhead();
        std::shared_ptr<ShapeMesh> built;
        // With a helper thread the entry gets ready in the background: give it time.
        for (int round = 0; round < 500 && !cache.TryGetCached(SwfMeshCache::ShapeKey(4), built); ++round) {
            cache.RunBetweenFrames(std::chrono::steady_clock::now() + std::chrono::milliseconds(50), true);
            if (!cache.TryGetCached(SwfMeshCache::ShapeKey(4), built))
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_NE(built, nullptr);
        ASSERT_NE(built->mesh, nullptr);
        EXPECT_GT(built->mesh->GetGpuVertexBytes(), 0u);
        EXPECT_GT(built->mesh->GetGpuIndexBytes(), 0u);
        EXPECT_FALSE(built->mesh->UploadIfNeeded()) << "nothing changed since";
        // Its frame finds it built and uploaded.
        EXPECT_EQ(cache.GetShapeMesh(character), built);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace Veltrane::Rendering
