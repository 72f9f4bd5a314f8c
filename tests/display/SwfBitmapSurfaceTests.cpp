#include <gtest/gtest.h>

#include "display/SwfBitmapSurface.h"

namespace Veltrane::Display {
namespace {

TEST(SwfBitmapSurface, ConstructionClampsAndKeepsOversizedPictures) {
    SwfBitmapSurface::SetMaxTextureSizeForTesting(4096);
    SwfBitmapSurface tiny(0, -5, true, 0);
    EXPECT_EQ(tiny.width, 1);
    EXPECT_EQ(tiny.height, 1);
    SwfBitmapSurface big(5000, 5000, true, 0);
    EXPECT_TRUE(big.oversized);
    EXPECT_EQ(big.width, 5000);
    SwfBitmapSurface huge(20000, 20000, true, 0);
    EXPECT_FALSE(huge.oversized);
    EXPECT_EQ(huge.width, 4096);
    EXPECT_EQ(huge.height, 4096);
    EXPECT_TRUE(huge.pixels.empty());
    SwfBitmapSurface::SetMaxTextureSizeForTesting(0);

    SwfBitmapSurface opaque(4, 4, false, 0x00FF0000u);
    EXPECT_EQ(opaque.fillColor, 0xFF0000FFu);
    EXPECT_EQ(opaque.version, 1);
    EXPECT_TRUE(opaque.uniform);
}

TEST(SwfBitmapSurface, PixelRoundTripsShowPremultipliedPrecision) {
    SwfBitmapSurface s(4, 4, true, 0);
    struct Case {
        std::uint32_t in, out;
    };
    for (const Case& c : {Case{0x80FF0000u, 0x80FF0000u}, Case{0x01FFFFFFu, 0x01FFFFFFu}, Case{0x00FFFFFFu, 0u},
                          Case{0x12345678u, SwfBitmapSurface::Unpremultiply(0x12345678u)}}) {
        s.SetPixel32(1, 2, c.in);
        EXPECT_EQ(s.GetPixel32(1, 2), c.out) << std::hex << c.in;
    }
    const std::int32_t version = s.version;
    s.SetPixel32(-1, 0, 0xFFFFFFFFu);
    s.SetPixel32(4, 0, 0xFFFFFFFFu);
    EXPECT_EQ(s.version, version);
    EXPECT_EQ(s.GetPixel32(-1, 0), 0u);
    EXPECT_EQ(s.GetPixel32(4, 0), 0u);

    s.SetPixel32(0, 0, 0x40000000u);
    s.SetPixel(0, 0, 0xFF00FF00u);
    EXPECT_EQ(s.pixels[12] >> 24, 0x40u);  // (0, 0) is the first pixel of the last stored row

    SwfBitmapSurface opaque(2, 2, false, 0);
    opaque.SetPixel32(0, 0, 0x10203040u);
    EXPECT_EQ(opaque.GetPixel32(0, 0), 0xFF203040u);
}

TEST(SwfBitmapSurface, TableUnpremultiplyInvertsThePremultiplyForEveryValue) {
    for (std::uint32_t a = 1; a <= 254; ++a) {
        for (std::uint32_t q = 0; q <= a; ++q) {
            const std::uint32_t v =
                SwfBitmapSurface::UnpremultiplyChannel(q, a, SwfBitmapSurface::UnpremultiplyTable[a]);
            ASSERT_EQ(SwfBitmapSurface::PM(v, a), q) << "a " << a << " q " << q;
        }
    }
    EXPECT_EQ(SwfBitmapSurface::UnpremultiplyChannel(200, 100, SwfBitmapSurface::UnpremultiplyTable[100]), 255u);
    EXPECT_EQ(SwfBitmapSurface::UnpremultiplyTable[1], 0xFE8000u);
    EXPECT_EQ(SwfBitmapSurface::UnpremultiplyTable[255], 0xFF80u);
}

TEST(SwfBitmapSurface, CreateFromPixelsCopiesOnlyMatchingSizes) {
    auto exact = SwfBitmapSurface::CreateFromPixels(2, 2, {1, 2, 3, 4}, true);
    EXPECT_EQ(exact->pixels, (std::vector<std::uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(exact->version, 2);
    auto shortOne = SwfBitmapSurface::CreateFromPixels(2, 2, {1, 2, 3}, true);
    EXPECT_EQ(shortOne->pixels, (std::vector<std::uint32_t>{0, 0, 0, 0}));
    EXPECT_FALSE(shortOne->uniform);
    EXPECT_EQ(shortOne->version, 2);
}

TEST(SwfBitmapSurface, DownscaledPictureOfAnOversizedSurfacePointSamples) {
    SwfBitmapSurface::SetMaxTextureSizeForTesting(2048);
    auto s = std::make_shared<SwfBitmapSurface>(5000, 3, true, 0);
    ASSERT_TRUE(s->oversized);
    EXPECT_EQ(s->DownscaleFactor(), 3);
    s->SetPixel32(3, 0, 0xFF112233u);
    const std::vector<std::uint32_t>& small = s->BuildDownscaledPixels();
    ASSERT_EQ(small.size(), std::size_t(1667) * 1);
    EXPECT_EQ(small[1], SwfBitmapSurface::ArgbToStored(0xFF112233u, true));
    SwfBitmapSurface::SetMaxTextureSizeForTesting(0);
}

}  // namespace
}  // namespace Veltrane::Display
