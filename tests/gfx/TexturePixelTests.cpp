#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/RenderTexture.h"
#include "gfx/Texture2D.h"
#include "tests/gfx/GfxTestContext.h"

namespace Veltrane::Gfx {
namespace {

TEST(TexturePixelTest, CoordinatesClampOnReadAndAreIgnoredOnWrite) {
    Texture2D t(4, 4, 2);
    t.SetPixel32(0, 3, MakeColor32(1, 2, 3, 4));
    EXPECT_EQ(t.GetPixel32(-5, 1000), MakeColor32(1, 2, 3, 4));
    EXPECT_EQ(Texture2D::CreateGpuOnly(2, 2, 2)->GetPixel32(0, 0), 0u);
    EXPECT_EQ(Texture2D::CreateGpuOnly(2, 2, 2)->GetPixel(0, 0), Color{});
}

TEST(TexturePixelTest, WritesOutsideLeaveTheDirtyFlag) {
    Texture2D t(4, 4, 2);
    std::vector<Color32> zeros(16, 0);
    t.SetPixel32(4, 0, 0xFFFFFFFFu);
    t.SetPixel32(-1, 0, 0xFFFFFFFFu);
    t.SetPixel(0, 4, Color{1, 1, 1, 1});
    EXPECT_EQ(t.GetPixels32(), zeros);
}

TEST(TexturePixelTest, FormatsRoundTripTheirChannels) {
    struct Case {
        TextureFormat format;
        Color32 written;
        Color32 read;
    } cases[] = {
        {0, MakeColor32(10, 20, 30, 40), MakeColor32(0, 0, 0, 40)},
        {1, MakeColor32(10, 20, 30, 40), MakeColor32(10, 20, 30, 255)},
        {2, MakeColor32(10, 20, 30, 40), MakeColor32(10, 20, 30, 40)},
        {3, MakeColor32(10, 20, 30, 40), MakeColor32(10, 0, 0, 255)},
        {4, MakeColor32(10, 20, 30, 40), MakeColor32(10, 0, 0, 255)},
        {5, MakeColor32(10, 20, 30, 40), MakeColor32(10, 20, 30, 40)},
        {6, MakeColor32(10, 20, 30, 40), MakeColor32(10, 20, 30, 40)},
        {7, MakeColor32(10, 20, 30, 40), MakeColor32(10, 20, 30, 40)},
        {8, MakeColor32(10, 20, 30, 40), MakeColor32(10, 10, 10, 40)},
    };
    for (const Case& c : cases) {
        Texture2D t(2, 2, c.format);
        t.SetPixel32(1, 1, c.written);
        EXPECT_EQ(t.GetPixel32(1, 1), c.read) << "format " << c.format;
    }
    Texture2D argb(1, 1, 7);
    argb.SetPixel32(0, 0, MakeColor32(10, 20, 30, 40));
    std::vector<uint8_t> expected = {40, 10, 20, 30};
    EXPECT_EQ(argb.GetRawTextureData(), expected);
}

TEST(TexturePixelTest, FloatWritesRoundToNearestEven) {
    Texture2D t(1, 1, 2);
    t.SetPixel(0, 0, Color{0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_EQ(t.GetPixel32(0, 0), MakeColor32(128, 128, 128, 128));
    t.SetPixel(0, 0, Color{2.0f, -1.0f, 0.25f, 1.0f});
    EXPECT_EQ(t.GetPixel32(0, 0), MakeColor32(255, 0, 64, 255));
    Color c = t.GetPixel(0, 0);
    EXPECT_FLOAT_EQ(c.b, 64.0f / 255.0f);
}

TEST(TexturePixelTest, HalfFloatConversions) {
    struct Case {
        float value;
        uint16_t half;
    } cases[] = {
        {65520.0f, 0x7C00},
        {-65520.0f, 0xFC00},
        {1e-8f, 0x0000},
        {-1e-8f, 0x8000},
        {1.0f, 0x3C00},
        {0.5f, 0x3800},
        {65504.0f, 0x7BFF},
        {5.960464477539063e-8f, 0x0001},
        {6.103515625e-5f, 0x0400},
        {INFINITY, 0x7C00},
        {1.00048828125f, 0x3C00},
        {1.00146484375f, 0x3C02},
    };
    for (const Case& c : cases) EXPECT_EQ(FloatToHalf(c.value), c.half) << c.value;
    EXPECT_EQ(FloatToHalf(NAN), 0x7E00);
    EXPECT_EQ(FloatToHalf(-NAN), 0xFE00);
    EXPECT_EQ(HalfToFloat(0x0001), 5.960464477539063e-8f);
    EXPECT_EQ(HalfToFloat(0x3C00), 1.0f);
    EXPECT_TRUE(std::isinf(HalfToFloat(0xFC00)));
    EXPECT_TRUE(std::isnan(HalfToFloat(0x7E00)));

    Texture2D t(1, 1, 5);
    t.SetPixel(0, 0, Color{65520.0f, 1e-8f, 0.25f, 1.0f});
    uint16_t stored[4];
    std::memcpy(stored, t.GetRawTextureData().data(), 8);
    EXPECT_EQ(stored[0], 0x7C00);
    EXPECT_EQ(stored[1], 0);
    EXPECT_EQ(stored[2], 0x3400);
    EXPECT_EQ(t.GetPixel(0, 0).b, 0.25f);
}

TEST(TexturePixelTest, WholeImageAccess) {
    Texture2D t(3, 2, 8);
    std::vector<Color32> shortList(5, 0xFFFFFFFFu);
    t.SetPixels32(shortList);
    EXPECT_EQ(t.GetPixel32(2, 1), 0u);
    std::vector<Color32> colors(7, 0);
    colors[4] = MakeColor32(50, 60, 70, 80);  // (1, 1)
    t.SetPixels32(colors);
    EXPECT_EQ(t.GetPixel32(1, 1), MakeColor32(50, 50, 50, 80));
    std::vector<Color32> all = t.GetPixels32();
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[4], MakeColor32(50, 50, 50, 80));

    Texture2D f(2, 1, 6);
    f.SetPixels({Color{0.1f, 0.2f, 0.3f, 0.4f}, Color{1.5f, -2.0f, 0.0f, 1.0f}});
    EXPECT_EQ(f.GetPixel(1, 0), (Color{1.5f, -2.0f, 0.0f, 1.0f}));
    EXPECT_EQ(f.GetPixel32(1, 0), MakeColor32(255, 0, 0, 255));
}

using TexturePixelGLTest = Testing::GLContextTest;

TEST_F(TexturePixelGLTest, ReadPixelsCopiesTheActiveTargetWithShiftedDestination) {
    auto target = std::make_shared<RenderTexture>(32, 16, 0, 0);
    GLState::SetRenderTarget(target.get());
    float red[4] = {1, 0, 0, 1};
    GLState::Clear(1, red, 0, 1.0f);
    GLState::SetViewport(0, 0, 4, 16);
    float green[4] = {0, 1, 0, 1};
    GLState::Clear(1, green, 0, 1.0f);

    Texture2D copy(16, 4, 2);
    copy.ReadPixels(-10.0f, 0.0f, 20.0f, 4.0f, 0, 0, false);
    // Columns 0-9 of the copy stay empty; column 10 holds source x 0 (green), 14 holds x 4 (red).
    EXPECT_EQ(copy.GetPixel32(9, 0), 0u);
    EXPECT_EQ(copy.GetPixel32(10, 0), MakeColor32(0, 255, 0, 255));
    EXPECT_EQ(copy.GetPixel32(13, 3), MakeColor32(0, 255, 0, 255));
    EXPECT_EQ(copy.GetPixel32(14, 0), MakeColor32(255, 0, 0, 255));
    EXPECT_TRUE(copy.ArePixelsDirty());

    Texture2D alpha(4, 4, 0);
    alpha.ReadPixels(4.0f, 0.0f, 4.0f, 4.0f, 0, 0, true);
    EXPECT_EQ(alpha.GetPixel32(0, 0), MakeColor32(0, 0, 0, 255));
    GLState::SetRenderTarget(nullptr);
}

TEST_F(TexturePixelGLTest, ReadPixelsFromADepthOnlyTargetChangesNothing) {
    auto depth = std::make_shared<RenderTexture>(8, 8, 24, 5);
    GLState::SetRenderTarget(depth.get());
    Texture2D copy(4, 4, 2);
    copy.SetPixel32(0, 0, 0x12345678u);
    copy.ReadPixels(0, 0, 4, 4, 0, 0, false);
    EXPECT_EQ(copy.GetPixel32(0, 0), 0x12345678u);
    EXPECT_EQ(copy.GetPixel32(1, 1), 0u);
    GLState::SetRenderTarget(nullptr);
}

TEST_F(TexturePixelGLTest, ReadPixelsFromAFloatTarget) {
    auto target = std::make_shared<RenderTexture>(4, 4, 0, 4);
    GLState::SetRenderTarget(target.get());
    float color[4] = {2.5f, -1.0f, 0.25f, 1.0f};
    GLState::Clear(1, color, 0, 1.0f);
    Texture2D copy(2, 2, 6);
    copy.ReadPixels(0, 0, 2, 2, 0, 0, false);
    EXPECT_EQ(copy.GetPixel(1, 1), (Color{2.5f, -1.0f, 0.25f, 1.0f}));
    GLState::SetRenderTarget(nullptr);
}

}  // namespace
}  // namespace Veltrane::Gfx
