// The shape work ahead of use driven by the runtime itself: the movie context
// starts it at load, and the runtime's idle work after each tick prepares the
// shapes and builds and uploads their meshes before a frame draws them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "base/GcHeap.h"
#include "base/SwfDiagnostics.h"
#include "core/SwfMovieContext.h"
#include "core/SwfRuntime.h"
#include "gfx/Mesh.h"
#include "rendering/meshes/ShapeMesh.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "tests/gfx/GfxTestContext.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::Rendering {
namespace {

using Testing::SwfWriter;

class SwfRuntimeShapeAheadTest : public Gfx::Testing::GLContextTest {};

TEST_F(SwfRuntimeShapeAheadTest, TheRuntimesIdleWorkPreparesAMoviesShapesAndUploadsTheirMeshesBetweenFrames) {
    SwfWriter writer(8);
    writer.DefinePolygon(5, 40, {40, 90, 200, 255});  // enough edges for the work ahead
    writer.DefinePolygon(6, 6, {40, 90, 200, 255});   // too small to be worth it
    writer.ShowFrame();
    writer.ShowFrame();
    writer.End();

    auto diagnostics = std::make_shared<Core::SwfDiagnostics>();
    diagnostics->SetLevel(0);
    Core::SwfRuntime* runtime = Core::SwfRuntime::Create(diagnostics);
    GcHeap::Instance().Pin(runtime);
    runtime->Load(writer.Build(), Core::SwfQuality::High, false, false);
    ASSERT_EQ(runtime->movieContexts.size(), 1u);
    SwfMeshCache* cache = runtime->movieContexts[0]->meshCache.get();
    ASSERT_NE(cache, nullptr);
    // Loading the movie started the work: only the larger shape is in it.
    EXPECT_EQ(cache->AheadOrder(), std::vector<std::uint16_t>{5});

    std::shared_ptr<ShapeMesh> built;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!cache->TryGetCached(SwfMeshCache::ShapeKey(5), built) && std::chrono::steady_clock::now() < end) {
        runtime->Update(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(built, nullptr) << "the idle work built no mesh ahead";
    ASSERT_NE(built->mesh, nullptr);
    EXPECT_GT(built->mesh->GetGpuVertexBytes(), 0u);
    EXPECT_GT(built->mesh->GetGpuIndexBytes(), 0u);
    EXPECT_GT(cache->BuiltAheadBytes(), 0);
    std::shared_ptr<ShapeMesh> small;
    EXPECT_FALSE(cache->TryGetCached(SwfMeshCache::ShapeKey(6), small));

    runtime->Unload();
    GcHeap::Instance().Unpin(runtime);
    GcHeap::Instance().CollectNow(false);
}

}  // namespace
}  // namespace Veltrane::Rendering
