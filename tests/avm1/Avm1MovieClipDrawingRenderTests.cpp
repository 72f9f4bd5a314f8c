// Script drawings reach the screen: a surface drawn the way the drawing
// methods draw is rendered offscreen through the movie renderer's dynamic
// meshes and read back at sample points.
#include <gtest/gtest.h>

#include <memory>

#include "avm1/Avm1MovieClipDrawing.h"
#include "base/GcHeap.h"
#include "display/MovieClip.h"
#include "display/ShapeObject.h"
#include "display/Stage.h"
#include "display/SwfTextureCache.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/Graphics.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "tags/SwfShapeData.h"
#include "tests/gfx/GfxTestContext.h"
#include "tests/rendering/movie/RendererTestSupport.h"

namespace Veltrane::Avm1 {
namespace {

class Avm1MovieClipDrawingRenderTest : public Gfx::Testing::GLContextTest {
protected:
    void TearDown() override {
        Gfx::GLState::SetRenderTarget(nullptr, 0, -1);
        Gfx::GLState::Reset();
    }
};

Rendering::RendererTesting::RendererTarget Draw(Rendering::Avm1SwfRenderer& renderer, Display::Stage* stage) {
    Rendering::RendererTesting::RendererTarget target(100, 100);
    Gfx::CommandBuffer commands;
    renderer.DrawFrame(&commands, stage, Gfx::RenderTargetIdentifier(target.texture.get()), 100, 100);
    Gfx::Graphics::ExecuteCommandBuffer(commands);
    EXPECT_EQ(Gfx::glGetError(), 0u);
    return target;
}

TEST_F(Avm1MovieClipDrawingRenderTest, ScriptDrawnFillAndItsRedrawShowAtSamplePoints) {
    DisplayTesting::DisplayObjectPool pool;
    Rendering::Avm1SwfRenderer renderer(nullptr);
    Rendering::SwfMeshCache cache(nullptr, nullptr, 2);
    Rendering::SwfTextureCache textures(nullptr, nullptr, nullptr);
    Rendering::Avm1SwfRenderer::InstallTextureSources(cache, textures);
    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    auto* stage = pool.Make<Display::Stage>();
    Rendering::RendererTesting::RendererStage(*stage, {255, 255, 255, 255});
    auto* clip = pool.Make<Display::MovieClip>();
    stage->PlaceChildAtDepth(clip, 1);
    auto* shape = pool.Make<Display::ShapeObject>();
    clip->PlaceChildAtDepth(shape, Display::kDrawingShapeDepth);
    Avm1GraphicsSurface* surface = Avm1GraphicsSurface::Create(shape);
    GcHeap::Instance().Pin(surface);
    ASSERT_EQ(Avm1MovieClipDrawing::FindGraphicsSurface(clip), surface);

    // A red triangle left open: the surface closes the fill itself.
    surface->BeginFill(Avm1MovieClipDrawing::PackColor(0xFF0000, 100));
    surface->MoveTo(10, 10);
    surface->LineTo(90, 10);
    surface->LineTo(90, 90);
    auto first = Draw(renderer, stage);
    Rendering::RendererTesting::ExpectRgbaNear(first.At(80, 20), {255, 0, 0, 255}, 8, "inside");
    Rendering::RendererTesting::ExpectRgbaNear(first.At(20, 80), {255, 255, 255, 255}, 8, "outside the diagonal");
    Rendering::RendererTesting::ExpectRgbaNear(first.At(5, 5), {255, 255, 255, 255}, 8, "outside the box");

    // Clear and a new half-transparent blue square: the dynamic mesh follows the version.
    surface->Clear();
    surface->BeginFill(Avm1MovieClipDrawing::PackColor(0x0000FF, 50));
    surface->MoveTo(0, 50);
    surface->LineTo(100, 50);
    surface->LineTo(100, 100);
    surface->LineTo(0, 100);
    surface->EndFill();
    auto second = Draw(renderer, stage);
    Rendering::RendererTesting::ExpectRgbaNear(second.At(80, 20), {255, 255, 255, 255}, 8, "old drawing gone");
    Rendering::RendererTesting::ExpectRgbaNear(second.At(20, 80), {127, 127, 255, 255}, 10, "blended blue");
    GcHeap::Instance().Unpin(surface);
}

}  // namespace
}  // namespace Veltrane::Avm1
