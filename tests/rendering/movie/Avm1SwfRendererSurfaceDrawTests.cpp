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

}  // namespace
}  // namespace Veltrane::Rendering
