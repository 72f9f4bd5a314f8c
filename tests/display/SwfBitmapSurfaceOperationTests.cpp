#include <cmath>
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/Exception.h"
#include "display/SwfBitmapSurface.h"

namespace Veltrane::Display {
namespace {

using Surface = SwfBitmapSurface;

std::shared_ptr<Surface> Make(int w, int h, bool transparent, std::uint32_t fill = 0) {
    return std::make_shared<Surface>(w, h, transparent, fill);
}

// Stored word of pixel (x, y) counted from the top.
std::uint32_t StoredAt(Surface& s, int x, int y) {
    return s.CpuPixels()[std::size_t(x) + std::size_t(s.height - 1 - y) * s.width];
}

TEST(SurfaceOperations, FillRectClipsNegativeSizesAndWholeFillsStayUniform) {
    auto s = Make(30, 4, true);
    s->FillRect(20, 0, -10, 4, 0xFF00FF00u);
    EXPECT_EQ(s->GetPixel32(9, 1), 0u);
    EXPECT_EQ(s->GetPixel32(10, 1), 0xFF00FF00u);
    EXPECT_EQ(s->GetPixel32(19, 1), 0xFF00FF00u);
    EXPECT_EQ(s->GetPixel32(20, 1), 0u);

    auto whole = Make(100, 100, true);
    whole->FillRect(-5, -5, 500, 500, 0x80112233u);
    EXPECT_TRUE(whole->uniform);
    EXPECT_TRUE(whole->pixels.empty());
    EXPECT_EQ(whole->fillColor, Surface::ArgbToStored(0x80112233u, true));

    auto opaque = Make(2, 2, false);
    opaque->FillRect(0, 0, 1, 1, 0x00FF0000u);
    EXPECT_EQ(opaque->GetPixel32(0, 0), 0xFFFF0000u);
    const std::int32_t version = opaque->version;
    opaque->FillRect(5, 5, 2, 2, 0xFFFFFFFFu);
    EXPECT_EQ(opaque->version, version);
}

TEST(SurfaceOperations, FloodFillFollowsStoredBytesAndLeavesTheSeedColourAlone) {
    auto s = Make(5, 5, true);
    // A ring of (red, alpha 0) around a (green, alpha 0) centre: different colours under alpha 0.
    s->FillRect(0, 0, 5, 5, 0x00FF0000u);
    s->SetPixel32(2, 2, 0x0000FF00u);
    const std::int32_t before = s->version;
    s->FloodFill(0, 0, 0x00FF0000u);
    EXPECT_EQ(s->version, before);
    s->FloodFill(0, 0, 0xFF0000FFu);
    EXPECT_EQ(s->GetPixel32(4, 4), 0xFF0000FFu);
    EXPECT_EQ(StoredAt(*s, 2, 2), Surface::ArgbToStored(0x0000FF00u, true));

    // A large maze-free field fills without a stack entry per pixel.
    auto big = Make(2000, 2000, false);
    big->SetPixel32(0, 0, 0xFFFF0000u);
    big->FloodFill(1000, 1000, 0xFF00FF00u);
    EXPECT_EQ(big->GetPixel32(1999, 1999), 0xFF00FF00u);
    EXPECT_EQ(big->GetPixel32(0, 0), 0xFFFF0000u);
}

TEST(SurfaceOperations, FloodFillMatchesTheFourNeighbourFillOnRandomPictures) {
    std::srand(7);
    for (int round = 0; round < 20; ++round) {
        auto s = Make(17, 13, true);
        std::vector<std::uint32_t> picture(17 * 13);
        for (auto& p : picture) p = (std::rand() % 3 == 0) ? 0xFF000000u : 0u;
        s->ReplacePixels(picture);
        const int x = std::rand() % 17, y = std::rand() % 13;
        // The plain stack fill of the definition.
        std::vector<std::uint32_t> expected = picture;
        const std::uint32_t seed = expected[std::size_t(x) + std::size_t(12 - y) * 17];
        const std::uint32_t fill = Surface::ArgbToStored(0xFFABCDEFu, true);
        std::vector<std::pair<int, int>> stack = {{x, y}};
        while (!stack.empty()) {
            auto [px, py] = stack.back();
            stack.pop_back();
            if (px < 0 || py < 0 || px >= 17 || py >= 13) continue;
            std::uint32_t& q = expected[std::size_t(px) + std::size_t(12 - py) * 17];
            if (q != seed) continue;
            q = fill;
            stack.push_back({px + 1, py});
            stack.push_back({px - 1, py});
            stack.push_back({px, py + 1});
            stack.push_back({px, py - 1});
        }
        s->FloodFill(x, y, 0xFFABCDEFu);
        EXPECT_EQ(s->pixels, expected) << round;
    }
}

TEST(SurfaceOperations, ScrollMovesSpansAndRejectsTheMinimumOffset) {
    auto s = Make(10, 2, true);
    for (int x = 0; x < 10; ++x) s->SetPixel32(x, 0, 0xFF000000u | std::uint32_t(x));
    s->Scroll(3, 0);
    EXPECT_EQ(s->GetPixel32(3, 0) & 0xFF, 0u);
    EXPECT_EQ(s->GetPixel32(9, 0) & 0xFF, 6u);
    EXPECT_EQ(s->GetPixel32(2, 0) & 0xFF, 2u);  // uncovered columns keep their values
    const std::int32_t version = s->version;
    s->Scroll(0, 2);
    EXPECT_EQ(s->version, version + 1);
    s->Scroll(0, 1);
    EXPECT_EQ(s->GetPixel32(9, 1) & 0xFF, 6u);
    try {
        s->Scroll(INT32_MIN, 0);
        FAIL();
    } catch (const OverflowException& e) {
        EXPECT_STREQ(e.what(), "Negating the minimum value of a twos complement number is invalid.");
    }
}

TEST(SurfaceOperations, ColorTransformKeepsOpaqueAlphaAndSurvivesNaN) {
    auto s = Make(2, 1, true);
    s->SetPixel32(0, 0, 0xFF640000u);
    s->SetPixel32(1, 0, 0xFFC80000u);
    s->ColorTransformRect(0, 0, 2, 1, 2, 1, 1, 1, -10, 0, 0, 0);
    EXPECT_EQ((s->GetPixel32(0, 0) >> 16) & 0xFF, 190u);
    EXPECT_EQ((s->GetPixel32(1, 0) >> 16) & 0xFF, 255u);
    auto opaque = Make(1, 1, false, 0xFF102030u);
    opaque->ColorTransformRect(0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0);
    EXPECT_EQ(opaque->GetPixel32(0, 0), 0xFF102030u);
    opaque->ColorTransformRect(0, 0, 1, 1, std::nanf(""), 1, 1, 1, 0, 0, 0, 0);
    EXPECT_EQ(opaque->GetPixel32(0, 0), 0xFF002030u);
    EXPECT_TRUE(Surface::ColorTransformSkipTest(1, 1, 1, 1, 0, 0, 0, 0));
    EXPECT_FALSE(Surface::ColorTransformSkipTest(1, 1, 1, 2, 0, 0, 0, 0));
    EXPECT_FALSE(Surface::ColorTransformSkipTest(1, 1, 1, std::nanf(""), 0, 0, 0, 0));
}

TEST(SurfaceOperations, ColorBounds) {
    auto s = Make(20, 20, true);
    Types::RectInt r{};
    EXPECT_TRUE(s->GetColorBoundsRect(false, 0xFF000000u, 0, true, r));
    EXPECT_EQ(r, (Types::RectInt{0, 0, 20, 20}));
    EXPECT_FALSE(s->GetColorBoundsRect(false, 0xFF000000u, 0, false, r));
    s->SetPixel32(5, 7, 0xFF123456u);
    EXPECT_TRUE(s->GetColorBoundsRect(false, 0xFF000000u, 0, false, r));
    EXPECT_EQ(r, (Types::RectInt{5, 7, 1, 1}));
    s->SetPixel32(12, 3, 0x01000000u);
    EXPECT_TRUE(s->GetColorBoundsRect(false, 0xFF000000u, 0, false, r));
    EXPECT_EQ(r, (Types::RectInt{5, 3, 8, 5}));
    // Alpha-only mode counts colour under alpha 0 by its alpha alone.
    s->SetPixel32(0, 0, 0x00FFFFFFu);
    EXPECT_TRUE(s->GetColorBoundsRect(false, 0xFF000000u, 0, false, r));
    EXPECT_EQ(r.x, 5);
}

TEST(SurfaceOperations, OverAndCopies) {
    EXPECT_EQ(Surface::OverAvm2(0x800000FFu, 0xFFFF0000u, true), 0xFF7F0080u);
    auto source = Make(2, 1, true);
    source->SetPixel32(0, 0, 0x80C80000u);
    auto opaque = Make(2, 1, false);
    opaque->CopyPixels(source, 0, 0, 1, 1, 0, 0, nullptr, 0, 0, false);
    EXPECT_EQ(opaque->GetPixel32(0, 0), 0xFF640000u);

    auto full = Make(1, 1, true, 0xFF0000FFu);
    auto mask = Make(1, 1, true, 0x80000000u);
    auto target = Make(1, 1, true);
    target->CopyPixels(full, 0, 0, 1, 1, 0, 0, mask, 0, 0, false);
    EXPECT_EQ(target->CpuPixels()[0] >> 24, 127u);
    target->CopyPixels(full, 0, 0, 1, 1, 0, 0, mask, 5, 5, false);
    EXPECT_EQ(target->CpuPixels()[0], 0u);

    auto half = Make(1, 1, true);
    half->SetPixel32(0, 0, 0x80402010u);
    auto clear = Make(1, 1, true);
    ASSERT_TRUE(clear->MergeCopyAvm2(half, 0, 0, 1, 1, 0, 0));
    EXPECT_EQ(clear->CpuPixels()[0], half->CpuPixels()[0]);

    auto zeroSource = Make(1, 1, true);
    zeroSource->SetPixel32(0, 0, 0x00FFFFFFu);
    auto zeroTarget = Make(1, 1, true);
    zeroTarget->SetPixel32(0, 0, 0x00ABCDEFu);
    zeroTarget->CopyPixels(zeroSource, 0, 0, 1, 1, 0, 0, nullptr, 0, 0, true);
    EXPECT_EQ(zeroTarget->CpuPixels()[0], 0u);

    auto big = Make(4, 4, true, 0xFF00FF00u);
    auto dest = Make(4, 4, true);
    dest->CopyRect(big, 1, 1, 4, 3, 0, 0);  // sticks out of the source by one pixel
    EXPECT_EQ(dest->version, 1);
    dest->CopyRect(big, 0, 0, 4, 4, 0, 0);
    EXPECT_EQ(dest->GetPixel32(3, 3), 0xFF00FF00u);
}

TEST(SurfaceOperations, MergeMultipliers) {
    auto a = Make(2, 2, true, 0xFF102030u);
    auto b = Make(2, 2, true, 0xFF405060u);
    b->Merge(a, 0, 0, 2, 2, 0, 0, 256, 256, 256, 256);
    EXPECT_EQ(b->GetPixel32(1, 1), 0xFF102030u);
    auto c = Make(2, 2, true, 0xFF405060u);
    c->Merge(a, 0, 0, 2, 2, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(c->GetPixel32(1, 1), 0xFF405060u);
    // Onto itself with a shifted rectangle: the source is read as it was.
    auto self = Make(3, 1, true);
    self->SetPixel32(0, 0, 0xFF000010u);
    self->SetPixel32(1, 0, 0xFF000020u);
    self->SetPixel32(2, 0, 0xFF000030u);
    self->Merge(self, 0, 0, 2, 1, 1, 0, 256, 256, 256, 256);
    EXPECT_EQ(self->GetPixel32(1, 0), 0xFF000010u);
    EXPECT_EQ(self->GetPixel32(2, 0), 0xFF000020u);
}

TEST(SurfaceOperations, ThresholdAndVectors) {
    auto source = Make(2, 1, true);
    source->SetPixel32(0, 0, 0x80FF0000u);
    auto dest = Make(2, 1, true);
    EXPECT_EQ(dest->Threshold(source, 0, 0, 2, 1, 0, 0, u"~=", 0, 0, 0xFFFFFFFFu, false), 0u);
    EXPECT_EQ(dest->Threshold(source, 0, 0, 2, 1, 0, 0, u"==", 0x80800000u, 0xFF00FF00u, 0xFFFFFFFFu, false), 1u);
    EXPECT_EQ(dest->GetPixel32(0, 0), 0xFF00FF00u);
    auto opaque = Make(2, 1, false);
    opaque->Threshold(source, 0, 0, 2, 1, 0, 0, u"==", 0x80800000u, 0x80FF0000u, 0xFFFFFFFFu, false);
    EXPECT_EQ(opaque->GetPixel32(0, 0), 0xFF800000u);
    auto moved = Make(10, 1, true);
    moved->Threshold(source, -5, 0, 7, 1, 0, 0, u">=", 0, 0xFF0000FFu, 0, false);
    EXPECT_EQ(moved->GetPixel32(4, 0), 0u);
    EXPECT_EQ(moved->GetPixel32(5, 0), 0xFF0000FFu);
    EXPECT_EQ(moved->GetPixel32(6, 0), 0xFF0000FFu);
    EXPECT_EQ(moved->GetPixel32(7, 0), 0u);

    auto s = Make(4, 4, false);
    s->SetVector(1, 1, 2, 1, {0x00112233u, 0x00445566u});
    EXPECT_EQ(s->GetPixel32(2, 1), 0xFF445566u);
    const std::vector<std::uint32_t> back = s->ReadRectToVector(1, 1, 2, 1);
    EXPECT_EQ(back, (std::vector<std::uint32_t>{0xFF112233u, 0xFF445566u}));
    EXPECT_THROW(s->ReadRectToVector(0, 0, 46341, 46341), OverflowException);
    EXPECT_TRUE(s->ReadRectToVector(0, 0, 65536, 65536).empty());

    auto raw = Make(1, 1, true);
    raw->SetPixel32(0, 0, 0x03640000u);
    EXPECT_EQ(raw->ReadRectToVector(0, 0, 1, 1)[0], 0x03640000u);  // no round trip
    EXPECT_NE(raw->GetPixel32(0, 0), 0x03640000u);

    auto written = Make(1, 1, true);
    written->WritePremultipliedRect({64, 0, 0, 128}, 1, 1, 0, 0, 1, 1, 0, 0);
    EXPECT_EQ(written->CpuPixels()[0], 0x80000080u);
}

TEST(SurfaceOperations, NoiseDrawsParkMiller) {
    auto s = Make(1, 1, false);
    s->Noise(1, 0, 255, 7, false);
    EXPECT_EQ(s->GetPixel32(0, 0), 0xFFA7F1D9u);
    auto zero = Make(3, 1, false);
    auto one = Make(3, 1, false);
    zero->Noise(0, 0, 255, 7, false);
    one->Noise(1, 0, 255, 7, false);
    EXPECT_EQ(zero->pixels, one->pixels);
    auto stuck = Make(2, 1, true);
    stuck->Noise(2147483647, 9, 255, 15, false);
    EXPECT_EQ(stuck->CpuPixels()[1], 0x09090909u);
    auto black = Make(2, 1, true);
    black->Noise(5, 0, 255, 0, false);
    EXPECT_EQ(black->GetPixel32(1, 0), 0xFF000000u);
    EXPECT_EQ(black->version, 3);
    auto opaqueWithAlphaBit = Make(2, 1, false);
    opaqueWithAlphaBit->Noise(5, 0, 255, 15, false);
    auto opaqueWithout = Make(2, 1, false);
    opaqueWithout->Noise(5, 0, 255, 7, false);
    EXPECT_EQ(opaqueWithAlphaBit->pixels, opaqueWithout->pixels);
    auto bad = Make(1, 1, true);
    EXPECT_THROW(bad->Noise(5, 10, 9, 7, false), DivideByZeroException);
}

std::vector<std::uint32_t> Perlin(int w, int h, double bx, double by, int octaves, std::int64_t seed, bool stitch,
                                  bool fractal, int channels, bool grey,
                                  const std::vector<Types::Vector2>& offsets = {}, bool transparent = true) {
    return Surface::PerlinNoiseArgb(w, h, transparent, bx, by, octaves, seed, stitch, fractal, channels, grey, offsets);
}

TEST(SurfacePerlin, DefinedEdgeCases) {
    for (std::uint32_t p : Perlin(8, 8, 10, 10, 0, 1, false, false, 7, false)) EXPECT_EQ(p, 0xFF000000u);
    for (std::uint32_t p : Perlin(8, 8, 10, 10, 0, 1, false, true, 7, false)) EXPECT_EQ(p, 0xFF7F7F7Fu);
    for (std::uint32_t p : Perlin(8, 8, 10, 10, 3, 1, false, true, 0, false)) EXPECT_EQ(p, 0xFF000000u);
    EXPECT_EQ(Perlin(16, 16, 7, 5, 3, 0, false, true, 15, false), Perlin(16, 16, 7, 5, 3, 1, false, true, 15, false));
    EXPECT_EQ(Perlin(16, 16, 7, 5, 3, -5, false, true, 15, false), Perlin(16, 16, 7, 5, 3, 6, false, true, 15, false));
    EXPECT_EQ(Perlin(16, 16, 7, 5, 3, 2147483646, true, false, 7, false),
              Perlin(16, 16, 7, 5, 3, 9000000000LL, true, false, 7, false));
    // Blue alone comes from gradient set 0, as red does alone.
    const auto blue = Perlin(16, 16, 7, 5, 2, 42, false, true, 4, false);
    const auto red = Perlin(16, 16, 7, 5, 2, 42, false, true, 1, false);
    for (std::size_t i = 0; i < blue.size(); ++i) ASSERT_EQ(blue[i] & 0xFF, (red[i] >> 16) & 0xFF);
    // baseX 0: the picture varies only along Y.
    const auto flat = Perlin(16, 16, 0, 5, 2, 42, false, true, 7, false);
    for (int y = 0; y < 16; ++y)
        for (int x = 1; x < 16; ++x) ASSERT_EQ(flat[y * 16 + x], flat[y * 16]);
    // A NaN base makes every generated channel 0.
    for (std::uint32_t p : Perlin(4, 4, std::nan(""), 5, 2, 42, false, true, 7, false)) EXPECT_EQ(p, 0xFF000000u);
    // Grey with alpha: red = green = blue.
    for (std::uint32_t p : Perlin(8, 8, 5, 5, 2, 3, false, true, 8, true)) {
        EXPECT_EQ((p >> 16) & 0xFF, p & 0xFF);
        EXPECT_EQ((p >> 8) & 0xFF, p & 0xFF);
    }
    // An offset is rounded to single precision; extra offsets are ignored.
    EXPECT_EQ(Perlin(8, 8, 5, 5, 1, 3, false, true, 7, false, {{0.1f, 0.2f}, {100, 100}}),
              Perlin(8, 8, 5, 5, 1, 3, false, true, 7, false, {{0.1f, 0.2f}}));
}

TEST(SurfacePerlin, ColumnTableParallelRowsAndPerPixelEvaluationAgree) {
    // 40 octaves over 30,000 columns exceed the column table; the same columns
    // evaluated one by one must give the same words as the tabled narrow picture.
    const auto wide = Perlin(30000, 2, 37, 11, 40, 99, true, false, 15, false);
    const auto narrow = Perlin(64, 2, 37, 11, 40, 99, true, false, 15, false);
    // Stitching depends on the width, so compare a picture without stitch.
    const auto wideFree = Perlin(30000, 2, 37, 11, 40, 99, false, true, 15, false);
    const auto narrowFree = Perlin(64, 2, 37, 11, 40, 99, false, true, 15, false);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(wideFree[std::size_t(y) * 30000 + x], narrowFree[std::size_t(y) * 64 + x]);
    EXPECT_EQ(wide.size(), std::size_t(60000));
    EXPECT_EQ(narrow.size(), std::size_t(128));
}

TEST(SurfacePerlin, RowsComputedTogetherEqualRowsComputedAlone) {
    // 64 x 128 runs its rows on the pool when VELTRANE_ALL_CORES=1; each row alone
    // (a one-row picture whose offsets move it to that row) runs on this thread.
    const int octaves = 4;
    const auto whole = Perlin(64, 128, 23, 17, octaves, 5, false, true, 15, false);
    for (int y = 0; y < 128; y += 9) {
        const std::vector<Types::Vector2> offsets(octaves, Types::Vector2{0.0f, float(y)});
        const auto row = Perlin(64, 1, 23, 17, octaves, 5, false, true, 15, false, offsets);
        for (int x = 0; x < 64; ++x) ASSERT_EQ(row[x], whole[std::size_t(y) * 64 + x]) << x << "," << y;
    }
}

TEST(SurfacePerlin, SurfaceStoresUnpremultipliedAndReusesTheCache) {
    auto s = Make(32, 32, true);
    s->PerlinNoise(3, 7, false, true, 15, 20, 20, false, {});
    const std::vector<std::uint32_t> first = s->CpuPixels();
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const std::uint32_t w = first[std::size_t(x) + std::size_t(31 - y) * 32];
            if ((w >> 24) == 0) {
                ASSERT_EQ(w, 0u);
            }
        }
    }
    auto again = Make(32, 32, true);
    again->PerlinNoise(3, 7, false, true, 15, 20, 20, false, {});
    EXPECT_EQ(again->CpuPixels(), first);
    Surface::DropPerlinCache();
    auto fresh = Make(32, 32, true);
    fresh->PerlinNoise(3, 7, false, true, 15, 20, 20, false, {});
    EXPECT_EQ(fresh->CpuPixels(), first);
}

}  // namespace
}  // namespace Veltrane::Display
