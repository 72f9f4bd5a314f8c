// Blend layers, destination-copy blends, soft masks and the bitmap-use query.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/SwfDiagnostics.h"
#include "display/BitmapObject.h"
#include "display/ButtonObject.h"
#include "display/MovieClip.h"
#include "display/SwfBitmapSurface.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/Graphics.h"
#include "gfx/Material.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "tags/SwfPlaceCommand.h"
#include "tests/gfx/GfxTestContext.h"
#include "tests/rendering/movie/RendererTestSupport.h"

namespace Veltrane::Rendering {
namespace {

class Avm1SwfRendererLayerTest : public Gfx::Testing::GLContextTest {
protected:
    void TearDown() override {
        Gfx::GLState::SetRenderTarget(nullptr, 0, -1);
        Gfx::GLState::Reset();
    }
};

struct LayerScene {
    DisplayTesting::DisplayObjectPool pool;
    Core::SwfDiagnostics diagnostics;
    SwfMeshCache cache{nullptr, nullptr, 2};
    Avm1SwfRenderer renderer{&diagnostics};
    Display::Stage* stage = nullptr;
    uint16_t nextId = 1;

    explicit LayerScene(Types::Color32 background) {
        renderer.SetMeshCacheResolver([this](int32_t) { return &cache; });
        stage = pool.Make<Display::Stage>();
        RendererTesting::RendererStage(*stage, background);
    }
    Display::ShapeObject* Rect(Display::DisplayObjectContainer* parent, int32_t depth, float x0, float y0, float x1,
                               float y1, uint32_t rgba) {
        return RendererTesting::PlaceRect(pool, parent, depth,
                                          RendererTesting::RectCharacter(nextId++, x0, y0, x1, y1, rgba));
    }
    Display::MovieClip* Clip(Display::DisplayObjectContainer* parent, int32_t depth) {
        Display::MovieClip* clip = pool.Make<Display::MovieClip>();
        parent->PlaceChildAtDepth(clip, depth);
        return clip;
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

TEST_F(Avm1SwfRendererLayerTest, DestinationCopyModesUseTheStraightColoursOfBothSides) {
    struct Case {
        uint8_t mode;
        uint32_t source;  // bytes R, G, B, A
        std::array<int, 4> expected;
    };
    // Over a white-and-red destination: left half white, right half red.
    const Case cases[] = {{7, 0xFF0000FFu, {0, 255, 255, 255}},      // Difference red over white
                          {6, 0xFF00FF00u, {0, 255, 0, 255}},        // Darken green over white
                          {5, 0xFF00FF00u, {255, 255, 255, 255}},    // Lighten green over white
                          {14, 0xFF808080u, {255, 255, 255, 255}},   // HardLight grey screens white
                          {13, 0xFF000000u, {255, 255, 255, 255}}};  // Overlay over white stays white
    for (const Case& c : cases) {
        LayerScene scene({255, 255, 255, 255});
        scene.Rect(scene.stage, 1, 50, 0, 100, 100, 0xFF0000FFu);
        Display::ShapeObject* top = scene.Rect(scene.stage, 2, 0, 20, 100, 40, c.source);
        top->blendMode = c.mode;
        auto target = scene.Draw();
        const std::string what = "mode " + std::to_string(c.mode);
        RendererTesting::ExpectRgbaNear(target.At(25, 30), c.expected, 2, what + " over white");
        RendererTesting::ExpectRgbaNear(target.At(25, 60), {255, 255, 255, 255}, 0, what + " outside the shape");
        EXPECT_EQ(scene.diagnostics.DistinctIssueCount(), 0) << what << ": drawn exactly, no warning";
    }
    LayerScene scene({0, 0, 0, 255});
    auto material = scene.renderer.GetDestinationBlendMaterial(2, 3);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->name, "Veltrane_DestinationBlend_2_3");
    EXPECT_EQ(material, scene.renderer.GetDestinationBlendMaterial(2, 3));
}

TEST_F(Avm1SwfRendererLayerTest, FilteredAndCachedImagesBlendThroughTheDestinationCopy) {
    for (int variant = 0; variant < 2; ++variant) {
        LayerScene scene({255, 255, 255, 255});
        Display::ShapeObject* top = scene.Rect(scene.stage, 1, 0, 20, 100, 40, 0xFF0000FFu);
        top->blendMode = 7;  // Difference: red over white is cyan
        if (variant == 0) {
            auto blur = std::make_shared<Tags::SwfFilter>();
            blur->Type = Tags::SwfFilterType::Blur;
            blur->BlurX = 2;
            blur->BlurY = 2;
            top->filters = {blur};
        } else {
            top->cacheAsBitmap = 1;
        }
        auto target = scene.Draw();
        scene.Draw();
        auto again = scene.Draw();
        const std::string what = variant == 0 ? "filtered" : "cached";
        RendererTesting::ExpectRgbaNear(target.At(50, 30), {0, 255, 255, 255}, 2, what);
        RendererTesting::ExpectRgbaNear(again.At(50, 30), {0, 255, 255, 255}, 2, what + ", from its cache");
        EXPECT_EQ(scene.diagnostics.DistinctIssueCount(), 0) << what;
    }
}

TEST_F(Avm1SwfRendererLayerTest, MultiplyInsideAFilterLevelBlendsThroughTheCopy) {
    LayerScene scene({255, 255, 255, 255});
    Display::MovieClip* filtered = scene.Clip(scene.stage, 1);
    auto blur = std::make_shared<Tags::SwfFilter>();
    blur->Type = Tags::SwfFilterType::Blur;
    blur->BlurX = 2;
    blur->BlurY = 2;
    filtered->filters = {blur};
    scene.Rect(filtered, 1, 0, 0, 100, 100, 0xFF00FFFFu);                                   // yellow
    Display::ShapeObject* multiply = scene.Rect(filtered, 2, 0, 30, 100, 60, 0xFFFF00FFu);  // magenta
    multiply->blendMode = 3;
    auto target = scene.Draw();
    RendererTesting::ExpectRgbaNear(target.At(50, 45), {255, 0, 0, 255}, 2, "yellow x magenta");
    RendererTesting::ExpectRgbaNear(target.At(50, 15), {255, 255, 0, 255}, 1, "yellow alone");
    EXPECT_EQ(scene.diagnostics.DistinctIssueCount(), 0);
}

TEST_F(Avm1SwfRendererLayerTest, ScreenOfSeveralPartsIsFlattenedFirst) {
    for (int parts : {1, 2}) {
        LayerScene scene({0, 0, 0, 255});
        Display::MovieClip* clip = scene.Clip(scene.stage, 1);
        clip->blendMode = 4;  // Screen
        scene.Rect(clip, 1, 0, 0, 60, 100, 0xFF808080u);
        if (parts == 2) scene.Rect(clip, 2, 40, 0, 100, 100, 0xFF808080u);
        auto target = scene.Draw();
        RendererTesting::ExpectRgbaNear(target.At(50, 50), {128, 128, 128, 255}, 1,
                                        std::to_string(parts) + " part(s): the overlap is not screened against itself");
        EXPECT_EQ(Avm1SwfRenderer::CountDrawnParts(clip, 2), parts);
    }
}

TEST_F(Avm1SwfRendererLayerTest, AlphaAndEraseActOnTheirLayerAndAreSkippedAtTheTop) {
    LayerScene scene({0, 0, 255, 255});
    Display::ShapeObject* topAlpha = scene.Rect(scene.stage, 1, 0, 0, 50, 50, 0xFF00FF00u);
    topAlpha->blendMode = 11;
    Display::MovieClip* layer = scene.Clip(scene.stage, 2);
    layer->blendMode = 2;
    scene.Rect(layer, 1, 50, 0, 100, 100, 0xFF0000FFu);
    Display::ShapeObject* eraser = scene.Rect(layer, 2, 50, 50, 100, 100, 0xFFFFFFFFu);
    eraser->blendMode = 12;
    EXPECT_TRUE(Avm1SwfRenderer::NeedsLayerIsolation(layer, 0));
    auto target = scene.Draw();
    RendererTesting::ExpectRgbaNear(target.At(25, 25), {0, 0, 255, 255}, 0, "top-level Alpha draws nothing");
    RendererTesting::ExpectRgbaNear(target.At(75, 25), {255, 0, 0, 255}, 0, "layer content");
    RendererTesting::ExpectRgbaNear(target.At(75, 75), {0, 0, 255, 255}, 0, "Erase cut the layer, not the stage");
}

TEST_F(Avm1SwfRendererLayerTest, SoftMaskUsesTheMasksAlphaWhenBothAreBitmaps) {
    for (bool maskCached : {true, false}) {
        LayerScene scene({0, 0, 0, 255});
        Display::MovieClip* content = scene.Clip(scene.stage, 1);
        scene.Rect(content, 1, 0, 0, 100, 100, 0xFF0000FFu);
        content->cacheAsBitmap = 1;
        Display::MovieClip* mask = scene.Clip(scene.stage, 2);
        scene.Rect(mask, 1, 0, 0, 50, 100, 0x80FFFFFFu);  // alpha 128
        mask->cacheAsBitmap = maskCached ? 1 : 0;
        content->SetMask(mask);
        auto target = scene.Draw();
        RendererTesting::ExpectRgbaNear(
            target.At(25, 50), maskCached ? std::array<int, 4>{127, 0, 0, 255} : std::array<int, 4>{255, 0, 0, 255}, 1,
            maskCached ? "alpha mask: 255 x 128 >> 8" : "stencil mask");
        RendererTesting::ExpectRgbaNear(target.At(75, 50), {0, 0, 0, 255}, 0, "outside the mask");
        content->SetMask(nullptr);
    }
}

TEST_F(Avm1SwfRendererLayerTest, BitmapUseQueryFindsSurfacesInBitmapsMasksAndButtonStates) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    auto surface = std::make_shared<Display::SwfBitmapSurface>(4, 4, true, 0xFF000000u);
    auto other = std::make_shared<Display::SwfBitmapSurface>(4, 4, true, 0xFF000000u);
    Display::MovieClip* root = pool.Make<Display::MovieClip>();
    auto* bitmap = pool.Make<Display::BitmapObject>();
    bitmap->surface = other;
    root->PlaceChildAtDepth(bitmap, 1);
    EXPECT_FALSE(renderer.DisplayTreeUsesBitmap(root, surface.get()));
    EXPECT_TRUE(renderer.DisplayTreeUsesBitmap(root, other.get()));
    EXPECT_FALSE(renderer.DisplayTreeUsesBitmap(root, nullptr));

    auto* button = pool.Make<Display::ButtonObject>();
    auto* hit = pool.Make<Display::MovieClip>();
    auto* shown = pool.Make<Display::BitmapObject>();
    shown->surface = surface;
    hit->PlaceChildAtDepth(shown, 1);
    button->SetStateContainer(Display::ButtonObject::kHitState, hit);
    root->PlaceChildAtDepth(button, 2);
    EXPECT_TRUE(renderer.DisplayTreeUsesBitmap(root, surface.get())) << "through the hit state";

    // A shape filled with a bitmap the movie's texture cache draws from the surface.
    auto character = RendererTesting::RectCharacter(9, 0, 0, 10, 10, 0);
    character->GetShapeData()->FillStyles[0]->Type = 0x41;
    character->GetShapeData()->FillStyles[0]->BitmapId = 33;
    Display::MovieClip* masked = pool.Make<Display::MovieClip>();
    Display::ShapeObject* maskShape = RendererTesting::PlaceRect(pool, pool.Make<Display::MovieClip>(), 1, character);
    masked->SetMask(maskShape);
    auto third = std::make_shared<Display::SwfBitmapSurface>(4, 4, true, 0);
    EXPECT_FALSE(renderer.DisplayTreeUsesBitmap(masked, third.get())) << "no texture cache to ask";
    renderer.SetBitmapSurfaceQuery(
        [&third](int32_t, uint16_t id, const Display::SwfBitmapSurface* s) { return id == 33 && s == third.get(); });
    EXPECT_TRUE(renderer.DisplayTreeUsesBitmap(masked, third.get())) << "through the mask's bitmap fill";
    masked->SetMask(nullptr);

    // A cycle ends.
    Display::MovieClip* a = pool.Make<Display::MovieClip>();
    Display::MovieClip* b = pool.Make<Display::MovieClip>();
    a->PlaceChildAtDepth(b, 1);
    b->SetMask(a);
    EXPECT_FALSE(renderer.DisplayTreeUsesBitmap(a, third.get()));
    b->SetMask(nullptr);
}

}  // namespace
}  // namespace Veltrane::Rendering
