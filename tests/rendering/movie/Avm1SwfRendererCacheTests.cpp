// cacheAsBitmap and the filter output cache: reuse while unchanged, redraw on
// change, and release when the object is no longer drawn.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>

#include "base/SwfDiagnostics.h"
#include "display/MovieClip.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/Graphics.h"
#include "gfx/RenderTexture.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "tags/SwfPlaceCommand.h"
#include "tests/gfx/GfxTestContext.h"
#include "tests/rendering/movie/RendererTestSupport.h"

namespace Veltrane::Rendering {
namespace {

class Avm1SwfRendererCacheTest : public Gfx::Testing::GLContextTest {
protected:
    void TearDown() override {
        Avm1SwfRenderer::SetMaxCacheSideForTesting(0);
        Gfx::GLState::SetRenderTarget(nullptr, 0, -1);
        Gfx::GLState::Reset();
    }
};

struct CacheScene {
    DisplayTesting::DisplayObjectPool pool;
    Core::SwfDiagnostics diagnostics;
    SwfMeshCache cache{nullptr, nullptr, 2};
    Avm1SwfRenderer renderer{&diagnostics};
    Display::Stage* stage = nullptr;

    CacheScene() {
        renderer.SetMeshCacheResolver([this](int32_t) { return &cache; });
        stage = pool.Make<Display::Stage>();
        RendererTesting::RendererStage(*stage, {255, 255, 255, 255});
    }
    RendererTesting::RendererTarget Draw() {
        RendererTesting::RendererTarget target(100, 100);
        Gfx::CommandBuffer commands;
        renderer.DrawFrame(&commands, stage, Gfx::RenderTargetIdentifier(target.texture.get()), 100, 100);
        Gfx::Graphics::ExecuteCommandBuffer(commands);
        EXPECT_EQ(Gfx::glGetError(), 0u);
        return target;
    }
};

TEST(Avm1SwfRendererCacheSizeTest, PaddedSizesAndTheTwiceTheAreaRule) {
    Avm1SwfRenderer::SetMaxCacheSideForTesting(2048);
    struct Pad {
        int32_t n, padded;
    };
    for (const Pad& p : {Pad{100, 128}, Pad{40, 64}, Pad{1, 32}, Pad{200, 240}, Pad{2040, 2048}, Pad{2049, 2049}}) {
        EXPECT_EQ(Avm1SwfRenderer::PadCacheSize(p.n), p.padded) << p.n;
    }
    Avm1SwfRenderer::SetMaxCacheSideForTesting(0);
}

TEST_F(Avm1SwfRendererCacheTest, UnchangedCachedObjectIsOneQuadAndIsDroppedWhenNotDrawn) {
    CacheScene scene;
    Display::MovieClip* clip = scene.pool.Make<Display::MovieClip>();
    scene.stage->PlaceChildAtDepth(clip, 1);
    RendererTesting::PlaceRect(scene.pool, clip, 1, RendererTesting::RectCharacter(1, 0, 0, 60, 40, 0xFF0000FFu));
    RendererTesting::PlaceRect(scene.pool, clip, 2, RendererTesting::RectCharacter(2, 60, 0, 100, 40, 0xFFFF0000u));
    clip->cacheAsBitmap = 1;
    clip->matrix.ty = 200;  // 10 px down
    EXPECT_EQ(clip->renderFlag, 0) << "nothing cached before the first draw";
    auto first = scene.Draw();
    EXPECT_EQ(clip->renderFlag, 1) << "drawn from its cached image";
    EXPECT_EQ(scene.renderer.GetDrawCallCount(), 6u) << "frame quads, two shapes into the cache, the image";
    std::shared_ptr<Gfx::RenderTexture> texture = scene.renderer.GetCachedTexture(clip);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetName(), "Veltrane cacheAsBitmap 128x64");
    RendererTesting::ExpectRgbaNear(first.At(30, 30), {255, 0, 0, 255}, 1, "red half from the image");
    RendererTesting::ExpectRgbaNear(first.At(80, 30), {0, 0, 255, 255}, 1, "blue half from the image");
    RendererTesting::ExpectRgbaNear(first.At(30, 5), {255, 255, 255, 255}, 0, "above the image");
    RendererTesting::ExpectRgbaNear(first.At(30, 55), {255, 255, 255, 255}, 0, "below the image");

    auto second = scene.Draw();
    EXPECT_EQ(scene.renderer.GetDrawCallCount(), 4u) << "the image alone";
    RendererTesting::ExpectRgbaNear(second.At(80, 30), {0, 0, 255, 255}, 1, "same picture");
    EXPECT_EQ(scene.renderer.GetCachedTexture(clip), texture);

    // Whole-pixel moves redraw: the translation is part of the signature.
    clip->matrix.ty = 400;
    auto moved = scene.Draw();
    EXPECT_EQ(scene.renderer.GetDrawCallCount(), 6u);
    RendererTesting::ExpectRgbaNear(moved.At(30, 55), {255, 0, 0, 255}, 1, "moved down");
    EXPECT_EQ(scene.renderer.GetCachedTexture(clip), texture) << "same size: same texture";

    clip->visible = 0;
    scene.Draw();
    EXPECT_EQ(scene.renderer.BitmapCacheCount(), 0u);
    EXPECT_FALSE(texture->IsCreated()) << "the texture's GPU objects are released";
    EXPECT_EQ(clip->renderFlag, 0) << "the swept entry takes the report with it";

    clip->visible = 1;
    scene.Draw();
    EXPECT_EQ(clip->renderFlag, 1);
    clip->cacheAsBitmap = 0;
    scene.Draw();
    EXPECT_EQ(clip->renderFlag, 0) << "no longer asked for";
}

TEST_F(Avm1SwfRendererCacheTest, CachedTexturesAreReusedWhileTheyFit) {
    CacheScene scene;
    Display::ShapeObject* shape = RendererTesting::PlaceRect(
        scene.pool, scene.stage, 1, RendererTesting::RectCharacter(1, 0, 0, 50, 20, 0xFF00FF00u));
    shape->cacheAsBitmap = 1;
    shape->matrix.a = 2;  // 100 x 40 on the target
    shape->matrix.d = 2;
    scene.Draw();
    auto texture = scene.renderer.GetCachedTexture(shape);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), 128);
    EXPECT_EQ(texture->GetHeight(), 64);
    shape->matrix.a = 2.2f;  // 110 x 45
    shape->matrix.d = 2.25f;
    scene.Draw();
    EXPECT_EQ(scene.renderer.GetCachedTexture(shape), texture);
    EXPECT_TRUE(Avm1SwfRenderer::CacheTextureFits(texture.get(), 110, 45, false));
    EXPECT_FALSE(Avm1SwfRenderer::CacheTextureFits(texture.get(), 200, 40, false));
    EXPECT_FALSE(Avm1SwfRenderer::CacheTextureFits(texture.get(), 110, 45, true)) << "exact images need exact sizes";
    EXPECT_TRUE(Avm1SwfRenderer::CacheTextureFits(texture.get(), 128, 64, true));

    // A region wider than the largest texture is not cached; the object is still drawn.
    EXPECT_EQ(shape->renderFlag, 1);
    Avm1SwfRenderer::SetMaxCacheSideForTesting(64);
    auto target = scene.Draw();
    EXPECT_EQ(scene.renderer.BitmapCacheCount(), 0u);
    EXPECT_EQ(shape->renderFlag, 0) << "too large to cache";
    RendererTesting::ExpectRgbaNear(target.At(50, 20), {0, 255, 0, 255}, 0, "drawn directly");
}

TEST_F(Avm1SwfRendererCacheTest, AFilterTakesTheObjectFromTheBitmapCache) {
    CacheScene scene;
    Display::ShapeObject* shape = RendererTesting::PlaceRect(
        scene.pool, scene.stage, 1, RendererTesting::RectCharacter(1, 20, 20, 60, 60, 0xFF0000FFu));
    shape->cacheAsBitmap = 1;
    scene.Draw();
    EXPECT_EQ(scene.renderer.BitmapCacheCount(), 1u);
    auto blur = std::make_shared<Tags::SwfFilter>();
    blur->Type = Tags::SwfFilterType::Blur;
    blur->BlurX = 4;
    blur->BlurY = 4;
    shape->filters = {blur};
    scene.Draw();
    EXPECT_EQ(scene.renderer.BitmapCacheCount(), 0u);
    EXPECT_EQ(scene.renderer.FilterOutputCount(), 1u);
    EXPECT_EQ(shape->renderFlag, 1) << "shown from its filtered image";
    shape->matrix.tx = 20000;  // off the target: nothing is drawn
    scene.Draw();
    EXPECT_EQ(shape->renderFlag, 0);
}

// The stage's bitmap size rule counts the object's whole image, also the part
// off the target: over it, cacheAsBitmap and filters are skipped and the
// object is drawn plain.
TEST_F(Avm1SwfRendererCacheTest, ObjectsOverTheBitmapSizeRuleAreDrawnPlain) {
    struct Case {
        int32_t version;
        float width;  // pixels on the target
        bool filtered;
        bool kept;
    };
    for (const Case& c : {Case{9, 2800, false, true}, Case{9, 3000, false, false}, Case{10, 3000, false, true},
                          Case{10, 9000, false, false}, Case{9, 2800, true, true}, Case{9, 3000, true, false},
                          Case{10, 9000, true, false}}) {
        SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.width) + (c.filtered ? " filtered" : ""));
        CacheScene scene;
        scene.stage->objectVersion = [&c](Display::DisplayObject&) { return c.version; };
        Display::ShapeObject* shape = RendererTesting::PlaceRect(
            scene.pool, scene.stage, 1, RendererTesting::RectCharacter(1, 0, 0, 100, 20, 0xFF00FF00u));
        shape->matrix.a = c.width / 100;  // starts at the target's left edge
        if (c.filtered) {
            auto blur = std::make_shared<Tags::SwfFilter>();
            blur->Type = Tags::SwfFilterType::Blur;
            blur->BlurX = 2;
            blur->BlurY = 2;
            shape->filters = {blur};
        } else {
            shape->cacheAsBitmap = 1;
        }
        auto target = scene.Draw();
        EXPECT_EQ(shape->renderFlag, c.kept ? 1 : 0);
        if (c.kept && c.filtered) {
            EXPECT_GT(scene.renderer.GetFilterPassCount(), 0u);
        } else if (c.kept) {
            EXPECT_EQ(scene.renderer.BitmapCacheCount(), 1u);
        } else {
            EXPECT_EQ(scene.renderer.BitmapCacheCount() + scene.renderer.FilterOutputCount(), 0u);
            EXPECT_EQ(scene.renderer.GetFilterPassCount(), 0u);
            RendererTesting::ExpectRgbaNear(target.At(50, 10), {0, 255, 0, 255}, 0, "drawn plain");
        }
    }
}

// A white 20 x 20 square at (40, 40) on black with a red drop shadow 10 px to the right.
Display::ShapeObject* PlaceShadowedSquare(CacheScene& scene) {
    scene.stage->backgroundColor = {0, 0, 0, 255};
    Display::ShapeObject* square = RendererTesting::PlaceRect(
        scene.pool, scene.stage, 1, RendererTesting::RectCharacter(1, 40, 40, 60, 60, 0xFFFFFFFFu));
    auto shadow = std::make_shared<Tags::SwfFilter>();
    shadow->Type = Tags::SwfFilterType::DropShadow;
    shadow->Color = {255, 0, 0, 255};
    shadow->Distance = 10;
    shadow->Strength = 1;
    shadow->BlurX = 1;
    shadow->BlurY = 1;
    square->filters = {shadow};
    return square;
}

TEST_F(Avm1SwfRendererCacheTest, UnchangedFilteredObjectIsDrawnFromItsOutputAndMovesByWholePixels) {
    CacheScene scene;
    Display::ShapeObject* square = PlaceShadowedSquare(scene);
    auto first = scene.Draw();
    EXPECT_GT(scene.renderer.GetFilterPassCount(), 0u);
    RendererTesting::ExpectRgbaNear(first.At(65, 50), {255, 0, 0, 255}, 0, "shadow");
    auto second = scene.Draw();
    EXPECT_EQ(scene.renderer.GetFilterPassCount(), 0u) << "no filter pass for an unchanged object";
    EXPECT_EQ(scene.renderer.GetDrawCallCount(), 4u) << "frame quads and one image";
    RendererTesting::ExpectRgbaNear(second.At(65, 50), {255, 0, 0, 255}, 0, "shadow from the cache");
    RendererTesting::ExpectRgbaNear(second.At(45, 50), {255, 255, 255, 255}, 0, "object from the cache");

    square->matrix.tx = 60;  // 3 px right
    auto moved = scene.Draw();
    EXPECT_EQ(scene.renderer.GetFilterPassCount(), 0u) << "moving re-places the image";
    RendererTesting::ExpectRgbaNear(moved.At(42, 50), {0, 0, 0, 255}, 0, "left edge moved away");
    RendererTesting::ExpectRgbaNear(moved.At(43, 50), {255, 255, 255, 255}, 0, "left edge 3 px over");
    RendererTesting::ExpectRgbaNear(moved.At(72, 50), {255, 0, 0, 255}, 0, "shadow 3 px over");

    square->visible = 0;
    scene.Draw();
    EXPECT_EQ(scene.renderer.FilterOutputCount(), 0u);
    EXPECT_EQ(scene.renderer.FilterOutputPixels(), 0);
}

// The colour transform applies to the filtered image, so a change of colour
// alone is drawn from the kept image: no filter pass, and the pixels of a
// fresh filtering (another renderer) within one step of rounding.
TEST_F(Avm1SwfRendererCacheTest, AColourChangeOfAFilteredObjectRunsNoFilterAgain) {
    CacheScene kept;
    Display::ShapeObject* square = PlaceShadowedSquare(kept);
    kept.Draw();
    EXPECT_GT(kept.renderer.GetFilterPassCount(), 0u);
    square->colorTransform.greenMultiplier = 0.5f;
    square->colorTransform.blueOffset = -0.25f;
    auto tinted = kept.Draw();
    EXPECT_EQ(kept.renderer.GetFilterPassCount(), 0u) << "the kept image takes the new colour";
    CacheScene fresh;
    PlaceShadowedSquare(fresh)->colorTransform = square->colorTransform;
    auto reference = fresh.Draw();
    EXPECT_GT(fresh.renderer.GetFilterPassCount(), 0u);
    for (const auto& [x, y, what] : {std::tuple{45, 50, "object"}, {65, 50, "shadow"}, {20, 20, "background"}})
        RendererTesting::ExpectRgbaNear(tinted.At(x, y), reference.At(x, y), 1, what);
    RendererTesting::ExpectRgbaNear(tinted.At(45, 50), {255, 128, 191, 255}, 1, "object tinted");
}

TEST_F(Avm1SwfRendererCacheTest, ACachedTreeDeeperThanTheStackIsRedrawnNotOverflowed) {
    CacheScene scene;
    Display::MovieClip* top = scene.pool.Make<Display::MovieClip>();
    scene.stage->PlaceChildAtDepth(top, 1);
    top->cacheAsBitmap = 1;
    RendererTesting::PlaceRect(scene.pool, top, 1, RendererTesting::RectCharacter(1, 0, 0, 20, 20, 0xFF0000FFu));
    Display::DisplayObjectContainer* parent = top;
    for (int i = 0; i < 200000; ++i) {
        Display::MovieClip* clip = scene.pool.Make<Display::MovieClip>();
        parent->PlaceChildAtDepth(clip, 2);
        parent = clip;
    }
    auto first = scene.Draw();
    auto second = scene.Draw();
    RendererTesting::ExpectRgbaNear(second.At(10, 10), {255, 0, 0, 255}, 0, "the shallow part is drawn");
    EXPECT_GT(scene.renderer.GetDrawCallCount(), 4u) << "an unwalkable subtree is redrawn every frame";
}

TEST_F(Avm1SwfRendererCacheTest, FrameStampSkipsZeroAndSignaturesFollowContent) {
    CacheScene scene;
    scene.renderer.SetFrameStampForTesting(0xFFFFFFFFu);
    scene.renderer.NextFrameStamp();
    EXPECT_EQ(scene.renderer.FrameStamp(), 1u);

    Display::MovieClip* clip = scene.pool.Make<Display::MovieClip>();
    Display::ShapeObject* shape =
        RendererTesting::PlaceRect(scene.pool, clip, 1, RendererTesting::RectCharacter(1, 0, 0, 10, 10, 0xFF0000FFu));
    const Gfx::Matrix4x4 m;
    const Types::ColorTransform cx;
    const uint64_t base = scene.renderer.ComputeContentSignature(clip, true, m, cx);
    EXPECT_EQ(scene.renderer.ComputeContentSignature(clip, true, m, cx), base);
    shape->colorTransform.redMultiplier = 0.5f;
    EXPECT_NE(scene.renderer.ComputeContentSignature(clip, true, m, cx), base);
    shape->colorTransform.redMultiplier = 1;
    Gfx::Matrix4x4 moved;
    moved[12] = 3;
    EXPECT_NE(scene.renderer.ComputeContentSignature(clip, true, moved, cx), base);
    EXPECT_EQ(scene.renderer.ComputeContentSignature(clip, false, moved, cx),
              scene.renderer.ComputeContentSignature(clip, false, m, cx))
        << "without the local matrix the position does not count";
}

}  // namespace
}  // namespace Veltrane::Rendering
