#include <gtest/gtest.h>

#include <tuple>

#include "display/SwfBitmapSurface.h"

namespace Veltrane::Display {
namespace {

std::shared_ptr<SwfBitmapSurface> MakeDrawn(int w, int h, bool transparent, std::uint32_t fill = 0) {
    return std::make_shared<SwfBitmapSurface>(w, h, transparent, fill);
}

TEST(SurfaceDraw, IdentityAndTranslatedCopies) {
    auto source = MakeDrawn(2, 2, true);
    source->SetPixel32(0, 0, 0xFF112233u);
    source->SetPixel32(1, 1, 0xFF445566u);
    auto dest = MakeDrawn(4, 4, true);
    Types::Matrix2D m;
    m.tx = 20.6f;  // 1.03 px: whole pixels for identity draws
    dest->DrawSurfaceAvm2(source, m, {}, 0, std::nullopt, true);
    EXPECT_EQ(dest->GetPixel32(1, 0), 0xFF112233u);
    EXPECT_EQ(dest->GetPixel32(2, 1), 0xFF445566u);
    EXPECT_EQ(dest->GetPixel32(0, 0), 0u);
    EXPECT_EQ(dest->version, 2);
    // Nothing written: version unchanged.
    Types::Matrix2D away;
    away.tx = 2000;
    dest->DrawSurfaceAvm2(source, away, {}, 0, std::nullopt, false);
    EXPECT_EQ(dest->version, 2);
    // A clip limits the region.
    auto clipped = MakeDrawn(4, 4, true);
    clipped->DrawSurfaceAvm2(source, Types::Matrix2D{}, {}, 0, Types::Rect{1, 1, 3, 3}, false);
    EXPECT_EQ(clipped->GetPixel32(0, 0), 0u);
    EXPECT_EQ(clipped->GetPixel32(1, 1), 0xFF445566u);
}

// A clip of x 3.2, width 1.9: an identity draw floors x and raises the width
// (columns 3 and 4); a rotated one takes every column the box touches (3 to 5).
TEST(SurfaceDraw, FractionalClipsOnIdentityAndRotatedDraws) {
    auto source = MakeDrawn(10, 10, false, 0xFFFF0000u);
    Types::Matrix2D quarterTurn;
    quarterTurn.a = 0;
    quarterTurn.b = 1;
    quarterTurn.c = -1;
    quarterTurn.d = 0;
    quarterTurn.tx = 200;  // 10 pixels: the turned square covers the bitmap again
    for (const auto& [matrix, first, last] : {std::tuple{Types::Matrix2D{}, 3, 4}, std::tuple{quarterTurn, 3, 5}}) {
        auto dest = MakeDrawn(10, 10, true);
        dest->DrawSurfaceAvm2(source, matrix, {}, 0, Types::Rect{3.2f, 0, 1.9f, 10}, false);
        for (int x = 0; x < 10; ++x) {
            const bool drawn = x >= first && x <= last;
            EXPECT_EQ(dest->GetPixel32(x, 5), drawn ? 0xFFFF0000u : 0u) << x << " last " << last;
        }
    }
}

// A large draw runs its rows on the pool threads; drawn one row at a time
// (regions below the split) the picture is the same.
TEST(SurfaceDraw, RowsSplitOverThreadsDrawTheSamePicture) {
    auto source = MakeDrawn(16, 16, true);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) source->SetPixel32(x, y, 0x80000000u | std::uint32_t(x * 16) << 16 | y * 16);
    }
    Types::Matrix2D m;
    m.a = 3.1f;
    m.b = 0.7f;
    m.c = -0.9f;
    m.d = 2.8f;
    m.tx = 400;
    for (const std::int32_t mode : {0, 3, 9}) {
        auto whole = MakeDrawn(64, 64, true, 0x40FF8800u);
        auto rows = MakeDrawn(64, 64, true, 0x40FF8800u);
        whole->DrawSurfaceAvm2(source, m, {}, mode, std::nullopt, true);
        for (int y = 0; y < 64; ++y) rows->DrawSurfaceAvm2(source, m, {}, mode, Types::Rect{0, float(y), 64, 1}, true);
        int differing = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) differing += whole->GetPixel32(x, y) != rows->GetPixel32(x, y);
        }
        EXPECT_EQ(differing, 0) << "mode " << mode;
        EXPECT_NE(whole->GetPixel32(20, 30), 0x40FF8800u) << "mode " << mode;
    }
}

TEST(SurfaceDraw, RotationScaleAndBlending) {
    auto source = MakeDrawn(2, 1, true);
    source->SetPixel32(0, 0, 0xFFFF0000u);
    source->SetPixel32(1, 0, 0xFF0000FFu);
    auto dest = MakeDrawn(4, 4, true);
    Types::Matrix2D turn;  // 90 degrees: (x, y) -> (-y, x), moved right by 1 px
    turn.a = 0;
    turn.b = 1;
    turn.c = -1;
    turn.d = 0;
    turn.tx = 20;
    dest->DrawSurfaceAvm2(source, turn, {}, 0, std::nullopt, false);
    EXPECT_EQ(dest->GetPixel32(0, 0), 0xFFFF0000u);
    EXPECT_EQ(dest->GetPixel32(0, 1), 0xFF0000FFu);

    EXPECT_EQ(SwfBitmapSurface::BlendPixelAvm2(SwfBitmapSurface::ArgbToStored(0x80FF0000u, true),
                                               SwfBitmapSurface::ArgbToStored(0xFF0000FFu, false), 0, false),
              SwfBitmapSurface::ArgbToStored(0xFF80007Fu, false));
    auto opaque = MakeDrawn(1, 1, false, 0xFF0000FFu);
    auto half = MakeDrawn(1, 1, true, 0x80FF0000u);
    opaque->DrawSurfaceAvm2(half, Types::Matrix2D{}, {}, 0, std::nullopt, false);
    EXPECT_EQ(opaque->GetPixel32(0, 0), 0xFF80007Fu);
    // Add of two opaque pixels saturates.
    auto add = MakeDrawn(1, 1, false, 0xFF808080u);
    add->DrawSurfaceAvm2(MakeDrawn(1, 1, false, 0xFF90A0B0u), Types::Matrix2D{}, {}, 8, std::nullopt, false);
    EXPECT_EQ(add->GetPixel32(0, 0), 0xFFFFFFFFu);
    // A colour transform that clears alpha draws nothing.
    Types::ColorTransform clear;
    clear.alphaMultiplier = 0;
    auto untouched = MakeDrawn(1, 1, true);
    untouched->DrawSurfaceAvm2(half, Types::Matrix2D{}, clear, 0, std::nullopt, false);
    EXPECT_EQ(untouched->version, 1);
}

TEST(SurfaceDraw, AlphaMaskAndErase) {
    auto dest = MakeDrawn(2, 1, true, 0xFFFFFFFFu);
    auto mask = MakeDrawn(2, 1, true);
    mask->SetPixel32(0, 0, 0x80000000u);
    mask->SetPixel32(1, 0, 0xFF000000u);
    dest->ApplyAlphaMaskAvm2(mask, false);
    EXPECT_EQ(dest->GetPixel32(0, 0), 0x80FFFFFFu);
    EXPECT_EQ(dest->GetPixel32(1, 0), 0xFFFFFFFFu);
    dest->ApplyAlphaMaskAvm2(mask, true);
    EXPECT_EQ(dest->GetPixel32(1, 0), 0u);
}

}  // namespace
}  // namespace Veltrane::Display
