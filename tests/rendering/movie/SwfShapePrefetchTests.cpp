// The shape prefetch walk: which shapes of a subtree are asked for, at which
// key, and when the stage walk repeats.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "base/SwfDiagnostics.h"
#include "display/ButtonObject.h"
#include "display/MovieClip.h"
#include "display/ShapeObject.h"
#include "gfx/GLState.h"
#include "gfx/Graphics.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "rendering/movie/SwfShapePrefetch.h"
#include "tags/SwfMorphShapeCharacter.h"
#include "tests/gfx/GfxTestContext.h"
#include "tests/rendering/movie/RendererTestSupport.h"

namespace Veltrane::Rendering {
namespace {

class SwfShapePrefetchTest : public Gfx::Testing::GLContextTest {
protected:
    void TearDown() override {
        Gfx::GLState::SetRenderTarget(nullptr, 0, -1);
        Gfx::GLState::Reset();
    }
};

struct PrefetchScene {
    DisplayTesting::DisplayObjectPool pool;
    SwfMeshCache cache{nullptr, nullptr, 2};
    SwfMeshCache other{nullptr, nullptr, 2};
    SwfShapePrefetch prefetch;
    SwfShapePrefetch::MeshCacheResolver caches = [this](int32_t movieId) { return movieId == 7 ? &other : &cache; };
    Display::Stage* stage = nullptr;

    PrefetchScene() {
        stage = pool.Make<Display::Stage>();
        RendererTesting::RendererStage(*stage, {0, 0, 0, 255});
    }
    Display::ShapeObject* Shape(Display::DisplayObjectContainer* parent, int32_t depth, uint16_t id) {
        return RendererTesting::PlaceRect(pool, parent, depth,
                                          RendererTesting::RectCharacter(id, 0, 0, 10 + id, 10, 0xFF0000FFu));
    }
    Display::MovieClip* Clip(Display::DisplayObjectContainer* parent, int32_t depth) {
        auto* clip = pool.Make<Display::MovieClip>();
        parent->PlaceChildAtDepth(clip, depth);
        return clip;
    }
    // Whether the last walk queued the definition mesh of a shape.
    bool Prefetched(uint16_t id) const { return Queued(SwfMeshCache::ShapeKey(id)); }
    bool Queued(uint64_t key) const {
        const auto& keys = prefetch.LastQueuedKeys();
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    }
};

TEST_F(SwfShapePrefetchTest, TheStageWalkQueuesVisibleAndMaskingShapesOncePerChange) {
    PrefetchScene scene;
    scene.Shape(scene.stage, 1, 1);
    Display::MovieClip* hidden = scene.Clip(scene.stage, 2);
    hidden->visible = 0;
    scene.Shape(hidden, 1, 2);
    Display::MovieClip* mask = scene.Clip(scene.stage, 3);
    mask->visible = 0;
    mask->clipDepth = 5;
    scene.Shape(mask, 1, 3);
    Display::ShapeObject* drawn = scene.Shape(scene.stage, 6, 4);
    drawn->drawingVersion = 1;
    auto* morph = scene.pool.Make<Display::ShapeObject>();
    morph->character = std::make_shared<Tags::SwfMorphShapeCharacter>();
    scene.stage->PlaceChildAtDepth(morph, 7);

    scene.prefetch.PrefetchStageShapes(scene.stage, scene.caches);
    EXPECT_EQ(scene.prefetch.LastQueuedCount(), 2u) << "the visible shape and the invisible mask layer's";
    EXPECT_EQ(scene.prefetch.LastBatchSize(), 1u) << "two shapes of one movie: one cache, listed once";
    EXPECT_TRUE(scene.Prefetched(1));
    EXPECT_FALSE(scene.Prefetched(2)) << "an invisible container is skipped with its children";
    EXPECT_TRUE(scene.Prefetched(3));
    EXPECT_FALSE(scene.Prefetched(4)) << "drawing-API content is never prefetched";

    const uint32_t walks = scene.prefetch.WalkCount();
    scene.prefetch.PrefetchStageShapes(scene.stage, scene.caches);
    EXPECT_EQ(scene.prefetch.WalkCount(), walks) << "no display-list change: no walk";
    scene.Shape(scene.stage, 8, 5);
    scene.Shape(scene.stage, 9, 6);
    scene.prefetch.PrefetchStageShapes(scene.stage, scene.caches);
    EXPECT_EQ(scene.prefetch.WalkCount(), walks + 1);
    EXPECT_TRUE(scene.Prefetched(5));
    EXPECT_TRUE(scene.Prefetched(6));
}

TEST_F(SwfShapePrefetchTest, ButtonsGiveTheirCurrentStateAndEachMovieItsOwnCache) {
    PrefetchScene scene;
    auto* button = scene.pool.Make<Display::ButtonObject>();
    auto* up = scene.pool.Make<Display::MovieClip>();
    auto* over = scene.pool.Make<Display::MovieClip>();
    scene.Shape(up, 1, 1);
    scene.Shape(up, 2, 2);
    scene.Shape(over, 1, 3);
    button->SetStateContainer(Display::ButtonObject::kUpState, up);
    button->SetStateContainer(Display::ButtonObject::kOverState, over);
    scene.stage->PlaceChildAtDepth(button, 1);
    Display::ShapeObject* foreign = scene.Shape(scene.stage, 2, 4);
    foreign->movieId = 7;
    scene.prefetch.PrefetchStageShapes(scene.stage, scene.caches);
    EXPECT_EQ(scene.prefetch.LastQueuedCount(), 3u);
    EXPECT_EQ(scene.prefetch.LastBatchSize(), 2u);
    EXPECT_TRUE(scene.Prefetched(1));
    EXPECT_FALSE(scene.Prefetched(3)) << "the over state is not showing";
}

TEST_F(SwfShapePrefetchTest, ASubtreeDrawnAtScaleFourAsksForTheScaledKeyOnly) {
    PrefetchScene scene;
    Display::MovieClip* clip = scene.Clip(scene.stage, 1);
    scene.Shape(clip, 1, 1);
    scene.Shape(clip, 2, 2);
    const Gfx::Matrix4x4 four = Gfx::Matrix4x4::TranslateScale(0, 0, 4, 4);
    scene.prefetch.PrefetchSubtreeShapes(clip, scene.caches, &four);
    EXPECT_EQ(scene.prefetch.LastQueuedCount(), 2u);
    EXPECT_FALSE(scene.Prefetched(1)) << "not also at definition quality";
    // Scale 4 is four half-octaves on each axis.
    EXPECT_TRUE(scene.Queued(SwfMeshCache::ScaledKey(1, 4, 4, 0)));
    EXPECT_TRUE(scene.Queued(SwfMeshCache::ScaledKey(2, 4, 4, 0)));

    // Unscaled, the definition meshes are asked for.
    const Gfx::Matrix4x4 one;
    scene.prefetch.PrefetchSubtreeShapes(clip, scene.caches, &one);
    EXPECT_TRUE(scene.Prefetched(1));
    EXPECT_TRUE(scene.Prefetched(2));
}

TEST_F(SwfShapePrefetchTest, ADeepTreeWalksWithoutRecursion) {
    PrefetchScene scene;
    Display::DisplayObjectContainer* parent = scene.stage;
    for (int i = 0; i < 200000; ++i) parent = scene.Clip(parent, 1);
    scene.Shape(parent, 1, 1);
    scene.Shape(parent, 2, 2);
    scene.prefetch.PrefetchStageShapes(scene.stage, scene.caches);
    EXPECT_EQ(scene.prefetch.LastQueuedCount(), 2u);
}

TEST_F(SwfShapePrefetchTest, TheRendererWalksTheStageOncePerDisplayListChange) {
    PrefetchScene scene;
    scene.Shape(scene.stage, 1, 1);
    scene.Shape(scene.stage, 2, 2);
    Avm1SwfRenderer renderer(nullptr);
    renderer.SetMeshCacheResolver(scene.caches);
    for (int i = 0; i < 2; ++i) {
        RendererTesting::RendererTarget target(100, 100);
        Gfx::CommandBuffer commands;
        renderer.DrawFrame(&commands, scene.stage, Gfx::RenderTargetIdentifier(target.texture.get()), 100, 100);
        Gfx::Graphics::ExecuteCommandBuffer(commands);
        RendererTesting::ExpectRgbaNear(target.At(5, 5), {255, 0, 0, 255}, 0, "drawn from the prefetched mesh");
    }
    EXPECT_EQ(renderer.ShapePrefetch().WalkCount(), 1u);
}

TEST_F(SwfShapePrefetchTest, AShapeThatCannotBeReadIsSkippedByTheWalkAndTheDraw) {
    PrefetchScene scene;
    auto broken = std::make_shared<Tags::SwfShapeCharacter>();
    broken->Id = 3;
    broken->SetDeferredParse([]() -> std::shared_ptr<Tags::SwfShapeData> { throw std::runtime_error("bad edges"); }, 4);
    auto* shape = scene.pool.Make<Display::ShapeObject>();
    shape->character = broken;
    shape->bounds = {0, 2000, 0, 2000};
    scene.stage->PlaceChildAtDepth(shape, 1);
    scene.Shape(scene.stage, 2, 1);
    scene.Shape(scene.stage, 3, 2);
    EXPECT_NO_THROW(scene.prefetch.PrefetchStageShapes(scene.stage, scene.caches));
    EXPECT_TRUE(scene.Prefetched(1));
    EXPECT_FALSE(scene.Prefetched(3));
    const Gfx::Matrix4x4 four = Gfx::Matrix4x4::TranslateScale(0, 0, 4, 4);
    EXPECT_NO_THROW(scene.prefetch.PrefetchSubtreeShapes(scene.stage, scene.caches, &four));

    Core::SwfDiagnostics diagnostics;
    Avm1SwfRenderer renderer(&diagnostics);
    renderer.SetMeshCacheResolver(scene.caches);
    for (int i = 0; i < 2; ++i) {
        RendererTesting::RendererTarget target(100, 100);
        Gfx::CommandBuffer commands;
        EXPECT_NO_THROW(
            renderer.DrawFrame(&commands, scene.stage, Gfx::RenderTargetIdentifier(target.texture.get()), 100, 100));
        Gfx::Graphics::ExecuteCommandBuffer(commands);
        RendererTesting::ExpectRgbaNear(target.At(5, 5), {255, 0, 0, 255}, 0, "the readable shapes are drawn");
    }
    EXPECT_EQ(diagnostics.IssueCount(Core::SwfDiagnosticCategory::Rendering,
                                     "Shape 3 could not be read and is not drawn: bad edges"),
              1);
}

}  // namespace
}  // namespace Veltrane::Rendering
