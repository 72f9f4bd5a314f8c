// Bitmap fills whose bitmap a script surface holds: drawn from the surface's
// current picture, and not at all once the surface is disposed.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "display/MovieClip.h"
#include "display/SwfBitmapSurface.h"
#include "display/SwfTextureCache.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/Graphics.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "tests/gfx/GfxTestContext.h"
#include "tests/rendering/movie/RendererTestSupport.h"

namespace Veltrane::Rendering {
namespace {

class Avm1SwfRendererBitmapFillTest : public Gfx::Testing::GLContextTest {
protected:
    void TearDown() override {
        Gfx::GLState::SetRenderTarget(nullptr, 0, -1);
        Gfx::GLState::Reset();
    }
};

void PaintSurface(Display::SwfBitmapSurface& surface, uint32_t argb) {
    surface.FillRect(0, 0, surface.width, surface.height, argb);
    ++surface.version;
}

TEST_F(Avm1SwfRendererBitmapFillTest, AFillFollowsItsSurfaceAndVanishesWhenItIsDisposed) {
    DisplayTesting::DisplayObjectPool pool;
    SwfTextureCache textures(nullptr, nullptr, nullptr);
    SwfMeshCache meshes(nullptr, nullptr, 2);
    Avm1SwfRenderer::InstallTextureSources(meshes, textures);
    Avm1SwfRenderer renderer(nullptr);
    renderer.SetMeshCacheResolver([&meshes](int32_t) { return &meshes; });
    renderer.SetTextureCacheResolver([&textures](int32_t) { return &textures; });
    Display::Stage* stage = pool.Make<Display::Stage>();
    RendererTesting::RendererStage(*stage, {255, 255, 255, 255});

    auto surface = std::make_shared<Display::SwfBitmapSurface>(4, 4, false, 0xFFFF0000u);
    PaintSurface(*surface, 0xFFFF0000u);
    const uint16_t id = textures.RegisterSurface(surface);
    ASSERT_NE(id, 0);
    // A clipped, unsmoothed fill of 10-pixel texels over (0, 0)-(40, 40), once
    // plain and once inside a clip drawn from its cached image.
    auto Filled = [&](uint16_t character) {
        auto shape = RendererTesting::RectCharacter(character, 0, 0, 40, 40, 0);
        auto& fill = *shape->GetShapeData()->FillStyles[0];
        fill.Type = 0x43;
        fill.BitmapId = id;
        fill.Matrix[0] = 200;
        fill.Matrix[3] = 200;
        return shape;
    };
    RendererTesting::PlaceRect(pool, stage, 1, Filled(1));
    auto* cached = pool.Make<Display::MovieClip>();
    cached->cacheAsBitmap = 1;
    cached->matrix.tx = 50 * 20;
    stage->PlaceChildAtDepth(cached, 2);
    RendererTesting::PlaceRect(pool, cached, 1, Filled(2));

    auto Draw = [&] {
        RendererTesting::RendererTarget target(100, 100);
        Gfx::CommandBuffer commands;
        renderer.DrawFrame(&commands, stage, Gfx::RenderTargetIdentifier(target.texture.get()), 100, 100);
        Gfx::Graphics::ExecuteCommandBuffer(commands);
        EXPECT_EQ(Gfx::glGetError(), 0u);
        return target;
    };
    struct Step {
        const char* name;
        uint32_t argb;
        bool dispose;
        std::array<int, 4> expected;
    };
    const Step steps[] = {
        {"first picture", 0xFFFF0000u, false, {255, 0, 0, 255}},
        {"script drew green", 0xFF00FF00u, false, {0, 255, 0, 255}},
        {"disposed", 0xFF0000FFu, true, {255, 255, 255, 255}},
    };
    for (const Step& step : steps) {
        PaintSurface(*surface, step.argb);
        surface->disposed = step.dispose;
        auto target = Draw();
        RendererTesting::ExpectRgbaNear(target.At(20, 20), step.expected, 0, std::string(step.name) + ": plain");
        RendererTesting::ExpectRgbaNear(target.At(70, 20), step.expected, 0, std::string(step.name) + ": cached");
    }
}

}  // namespace
}  // namespace Veltrane::Rendering
