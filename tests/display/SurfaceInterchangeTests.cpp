#include <gtest/gtest.h>

#include "display/SwfBitmapSurface.h"
#include "display/SwfTextureCache.h"
#include "gfx/Texture2D.h"
#include "tests/gfx/GfxTestContext.h"

namespace Veltrane::Display {
namespace {

Gfx::Matrix4x4 Quad(float x0, float y0, float x1, float y1) {
    Gfx::Matrix4x4 m;
    m[0] = x1 - x0;
    m[5] = y1 - y0;
    m[12] = x0;
    m[13] = y0;
    return m;
}

TEST(ClampQuadToViewport, EnormousQuadsBecomeTheTargetWithAMargin) {
    const Gfx::Matrix4x4 huge = Rendering::ClampQuadToViewport(Quad(-10000, -10000, 10000, 10000), 800, 600);
    EXPECT_EQ(huge.Get(0, 3), -64);
    EXPECT_EQ(huge.Get(1, 3), -64);
    EXPECT_EQ(huge.Get(0, 0), 928);
    EXPECT_EQ(huge.Get(1, 1), 728);
    const Gfx::Matrix4x4 small = Quad(10, 10, 100, 100);
    EXPECT_EQ(Rendering::ClampQuadToViewport(small, 800, 600), small);
    Gfx::Matrix4x4 rotated = Quad(-10000, -10000, 10000, 10000);
    rotated[1] = 0.5f;
    EXPECT_EQ(Rendering::ClampQuadToViewport(rotated, 800, 600), rotated);
}

class SurfaceInterchange : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Gfx::Testing::EnsureGLContext()) GTEST_SKIP() << "no GL context";
    }
};

TEST_F(SurfaceInterchange, SnapshotTexturesTurnBackIntoExactCopies) {
    auto surface = std::make_shared<SwfBitmapSurface>(3, 2, true, 0);
    surface->CpuPixels() = {0x00FFFFFFu, 1, 2, 3, 0x80123456u, 5};
    surface->MarkCpuModified();
    auto texture = surface->CreateSnapshotTexture();
    auto back = SwfBitmapSurface::CreateFromTexture(texture, true);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->CpuPixels(), surface->CpuPixels());
}

TEST_F(SurfaceInterchange, ReadableTexturesAreReadLazilyOrCopied) {
    auto rgba = std::make_shared<Gfx::Texture2D>(2, 1, 2, false, true);
    rgba->SetPixels32({0x10203040u, 0x50607080u});
    auto opaque = SwfBitmapSurface::CreateFromTexture(rgba, false);
    EXPECT_EQ(opaque->CpuPixels(), (std::vector<std::uint32_t>{0xFF203040u, 0xFF607080u}));
    auto lazy = SwfBitmapSurface::CreateFromTexture(rgba, true);
    EXPECT_TRUE(lazy->pixels.empty());
    EXPECT_EQ(lazy->ReadStoredPixel(1), 0x50607080u);
    EXPECT_TRUE(lazy->pixels.empty());
    auto rgb = std::make_shared<Gfx::Texture2D>(2, 1, 1, false, true);
    auto rgbSurface = SwfBitmapSurface::CreateFromTexture(rgb, false);
    EXPECT_TRUE(rgbSurface->pixels.empty());
    EXPECT_EQ(rgbSurface->ReadStoredPixel(0) >> 24, 255u);
    // Releasing the texture makes its readers copy first.
    SwfBitmapSurface::ReleaseLazySourcesOf(rgba.get());
    EXPECT_FALSE(lazy->lazySource);
    EXPECT_EQ(lazy->pixels, (std::vector<std::uint32_t>{0x10203040u, 0x50607080u}));
}

TEST_F(SurfaceInterchange, RectanglesGoToTexturesPremultipliedAndComeBackExactly) {
    auto surface = std::make_shared<SwfBitmapSurface>(4, 4, true, 0);
    surface->SetPixel32(1, 2, 0x80FFFFFFu);
    auto texture = std::make_shared<Gfx::Texture2D>(2, 2, 2, false, true);
    surface->CopyRectToTexture(1, 1, 2, 2, *texture, true);
    // Row 0 of the texture is the rectangle's bottom row (y = 2).
    EXPECT_EQ(texture->GetPixels32()[0], 0x80808080u);
    surface->SetPixel32(1, 2, 0);
    surface->CopyRectFromTexture(1, 1, 2, 2, *texture, true);
    EXPECT_EQ(surface->GetPixel32(1, 2), 0x80FFFFFFu);
}

}  // namespace
}  // namespace Veltrane::Display
