// BitmapData.draw's renderer path: a display object drawn into a script
// surface's GPU copy and read back through the surface.
#include <gtest/gtest.h>

#include <memory>

#include "display/MovieClip.h"
#include "display/SwfBitmapSurface.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "tests/gfx/GfxTestContext.h"
#include "tests/rendering/movie/RendererTestSupport.h"

namespace Veltrane::Rendering {
namespace {

class Avm1SwfRendererSurfaceDrawTest : public Gfx::Testing::GLContextTest {
protected:
    void TearDown() override {
        Gfx::GLState::SetRenderTarget(nullptr, 0, -1);
        Gfx::GLState::Reset();
    }
};

TEST_F(Avm1SwfRendererSurfaceDrawTest, DrawsUnderTheGivenMatrixIgnoringTheObjectsOwn) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    SwfMeshCache cache(nullptr, nullptr, 2);
    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    Display::MovieClip* clip = pool.Make<Display::MovieClip>();
    clip->matrix.tx = 4000;  // the object's own position plays no part
    RendererTesting::PlaceRect(pool, clip, 1, RendererTesting::RectCharacter(1, 0, 0, 10, 10, 0xFF0000FFu));
    auto surface = std::make_shared<Display::SwfBitmapSurface>(40, 20, false, 0xFFFFFFFFu);
    Types::Matrix2D matrix;
    matrix.tx = 20 * 20;  // 20 pixels right, in twips
    renderer.MakeSurfaceDraw()(clip, surface, matrix, Types::ColorTransform{});
    EXPECT_EQ(Gfx::glGetError(), 0u);
    EXPECT_EQ(surface->GetPixel32(25, 5), 0xFFFF0000u) << "red, as ARGB";
    EXPECT_EQ(surface->GetPixel32(5, 5), 0xFFFFFFFFu) << "left of it untouched";
    EXPECT_EQ(surface->GetPixel32(35, 15), 0xFFFFFFFFu);

    // A colour transform applies; a disposed surface is not drawn.
    Types::ColorTransform blue;
    blue.redMultiplier = 0;
    blue.blueOffset = 1;
    renderer.MakeSurfaceDraw()(clip, surface, Types::Matrix2D{}, blue);
    EXPECT_EQ(surface->GetPixel32(5, 5), 0xFF0000FFu);
    surface->disposed = true;
    renderer.MakeSurfaceDraw()(clip, surface, matrix, blue);
    surface->disposed = false;
    EXPECT_EQ(surface->GetPixel32(25, 5), 0xFFFF0000u);
}

TEST_F(Avm1SwfRendererSurfaceDrawTest, OversizedSurfacesAreDrawnInTilesOnTheirCpuPicture) {
    struct TextureLimit {
        TextureLimit() { Display::SwfBitmapSurface::SetMaxTextureSizeForTesting(64); }
        ~TextureLimit() { Display::SwfBitmapSurface::SetMaxTextureSizeForTesting(0); }
    } limit;
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    SwfMeshCache cache(nullptr, nullptr, 2);
    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    Display::MovieClip* clip = pool.Make<Display::MovieClip>();
    RendererTesting::PlaceRect(pool, clip, 1, RendererTesting::RectCharacter(1, 0, 0, 10, 10, 0xFF0000FFu));
    // 90 x 90 pixels at (5, 5), cut by the surface's bottom: four 64-pixel tiles
    // counted from the object's corner.
    Types::Matrix2D matrix;
    matrix.a = 9;
    matrix.d = 9;
    matrix.tx = 5 * 20;
    matrix.ty = 5 * 20;
    struct Case {
        bool transparent;
        std::uint32_t background;
        float alpha;
        std::uint32_t inside;
    };
    for (const Case& c : {Case{false, 0xFFFFFFFFu, 1.0f, 0xFFFF0000u}, Case{true, 0u, 1.0f, 0xFFFF0000u},
                          Case{true, 0u, 0.5f, 0x80FF0000u}}) {
        SCOPED_TRACE(c.transparent ? (c.alpha < 1 ? "half-transparent draw" : "transparent") : "opaque");
        auto surface = std::make_shared<Display::SwfBitmapSurface>(100, 80, c.transparent, c.background);
        ASSERT_TRUE(surface->oversized);
        Types::ColorTransform cx;
        cx.alphaMultiplier = c.alpha;
        renderer.MakeSurfaceDraw()(clip, surface, matrix, cx);
        EXPECT_EQ(Gfx::glGetError(), 0u);
        // No GPU copy was started: the picture stays on the CPU at full size.
        EXPECT_FALSE(surface->gpuAuthoritative);
        EXPECT_FALSE(surface->gpu->current);
        for (const auto& [x, y] : {std::pair{5, 5}, std::pair{68, 68}, std::pair{69, 69}, std::pair{94, 79},
                                   std::pair{69, 5}, std::pair{5, 69}, std::pair{40, 75}}) {
            const std::uint32_t pixel = surface->GetPixel32(x, y);
            EXPECT_NEAR(double(pixel >> 24), double(c.inside >> 24), 2.0) << x << "," << y;
            EXPECT_EQ(pixel & 0x00FFFFFFu, c.inside & 0x00FFFFFFu) << x << "," << y;
        }
        for (const auto& [x, y] : {std::pair{4, 10}, std::pair{95, 10}, std::pair{10, 4}, std::pair{0, 0},
                                   std::pair{99, 79}, std::pair{4, 79}})
            EXPECT_EQ(surface->GetPixel32(x, y), c.background) << x << "," << y;
    }
}

}  // namespace
}  // namespace Veltrane::Rendering
