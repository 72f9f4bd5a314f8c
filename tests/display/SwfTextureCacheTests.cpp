#include <gtest/gtest.h>

#include <memory>

#include "base/Exception.h"
#include "base/SwfDiagnostics.h"
#include "display/SwfBitmapSurface.h"
#include "display/SwfTextureCache.h"
#include "gfx/Texture2D.h"
#include "parsing/SwfParser.h"
#include "tags/SwfBitmapCharacter.h"
#include "tags/SwfMovie.h"
#include "tests/gfx/GfxTestContext.h"
#include "tests/support/ImageTestCodecs.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::Rendering {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Cache = SwfTextureCache;
namespace Oracle = ImageTestCodecs;

std::shared_ptr<Tags::SwfBitmapCharacter> Lossless(std::uint8_t format, std::int32_t w, std::int32_t h,
                                                   const Bytes& raw, bool alpha, float tableCount = 0) {
    auto c = std::make_shared<Tags::SwfBitmapCharacter>();
    c->Kind = Tags::SwfBitmapKind::Lossless;
    c->LosslessFormat = format;
    c->Width = w;
    c->Height = h;
    c->LosslessHasAlpha = alpha;
    c->Deblocking = tableCount;
    c->ImageData = std::make_shared<Bytes>(Testing::ZlibCompress(raw));
    return c;
}

std::uint32_t Stored(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return r | (g << 8) | (b << 16) | (a << 24);
}

TEST(SwfBitmapDecoding, FifteenBitPixels) {
    // Width 3: rows of 8 bytes (6 rounded up to 8); the second row is cut after its first pixel.
    const Bytes raw = {0x7C, 0x00, 0x02, 0x00, 0x00, 0x00, 0xEE, 0xEE, 0x00, 0x1F};
    auto c = Lossless(4, 3, 2, raw, false);
    auto pixels = Cache::DecodeLosslessPixels(*c, nullptr);
    ASSERT_TRUE(pixels);
    // Top row of the picture is the last buffer row.
    EXPECT_EQ((*pixels)[3], Stored(255, 0, 0, 255));
    EXPECT_EQ((*pixels)[4], Stored(0, 132, 0, 255));  // green 16
    EXPECT_EQ((*pixels)[5], Stored(0, 0, 0, 255));
    EXPECT_EQ((*pixels)[0], Stored(0, 0, 255, 255));
    EXPECT_EQ((*pixels)[1], 0u);  // beyond the data
}

TEST(SwfBitmapDecoding, ColourMappedPixels) {
    // Two RGB entries, rows of 4 index bytes for width 3; index 5 is outside the table.
    const Bytes raw = {10, 20, 30, 40, 50, 60, 0, 1, 5, 9, 1};
    auto c = Lossless(3, 3, 2, raw, false, 2);
    auto pixels = Cache::DecodeLosslessPixels(*c, nullptr);
    ASSERT_TRUE(pixels);
    EXPECT_EQ((*pixels)[3], Stored(10, 20, 30, 255));
    EXPECT_EQ((*pixels)[4], Stored(40, 50, 60, 255));
    EXPECT_EQ((*pixels)[5], 0u);
    EXPECT_EQ((*pixels)[0], Stored(40, 50, 60, 255));
    EXPECT_EQ((*pixels)[1], Stored(10, 20, 30, 255));  // cut short: entry 0
    EXPECT_EQ((*pixels)[2], Stored(10, 20, 30, 255));

    auto withAlpha = Lossless(3, 1, 1, {128, 0, 0, 128, 0}, true, 1);
    auto alphaPixels = Cache::DecodeLosslessPixels(*withAlpha, nullptr);
    ASSERT_TRUE(alphaPixels);
    EXPECT_EQ((*alphaPixels)[0], Stored(255, 0, 0, 128));

    auto shortTable = Lossless(3, 1, 1, {1, 2}, false, 2);
    EXPECT_FALSE(Cache::DecodeLosslessPixels(*shortTable, nullptr));
}

TEST(SwfBitmapDecoding, ThirtyTwoBitPixels) {
    // Two rows of two ARGB pixels; without alpha only the first row is present.
    auto half = Lossless(5, 2, 2, {0, 1, 2, 3, 7, 4, 5, 6}, false);
    auto pixels = Cache::DecodeLosslessPixels(*half, nullptr);
    ASSERT_TRUE(pixels);
    EXPECT_EQ((*pixels)[2], Stored(1, 2, 3, 255));
    EXPECT_EQ((*pixels)[3], Stored(4, 5, 6, 255));
    EXPECT_EQ((*pixels)[0], 0u);  // missing rows are transparent black, alpha 0
    EXPECT_EQ((*pixels)[1], 0u);

    auto alpha = Lossless(5, 3, 1, {0, 9, 9, 9, 255, 1, 2, 3, 128, 64, 0, 128}, true);
    auto alphaPixels = Cache::DecodeLosslessPixels(*alpha, nullptr);
    ASSERT_TRUE(alphaPixels);
    EXPECT_EQ((*alphaPixels)[0], 0u);
    EXPECT_EQ((*alphaPixels)[1], Stored(1, 2, 3, 255));
    EXPECT_EQ((*alphaPixels)[2], Stored(127, 0, 255, 128));  // the value that premultiplies back to 64
}

TEST(SwfBitmapDecoding, HostileLosslessSizesAndZipBombs) {
    auto huge = Lossless(5, 65535, 65535, {1, 2, 3}, true);
    EXPECT_FALSE(Cache::DecodeLosslessPixels(*huge, nullptr));
    auto zero = Lossless(5, 0, 10, {1, 2, 3}, true);
    EXPECT_FALSE(Cache::DecodeLosslessPixels(*zero, nullptr));
    // 64 MB of zeros behind a 4x4 colour-mapped picture: only what the picture needs is inflated.
    const Bytes bomb(64u << 20, 0);
    auto c = Lossless(3, 4, 4, bomb, false, 1);
    const Bytes inflated = Cache::InflateBitmapData(c->ImageData, 4 * 4 * 4 + 1024);
    EXPECT_LE(inflated.size(), 4u * 4 * 4 + 1024);
    auto pixels = Cache::DecodeLosslessPixels(*c, nullptr);
    ASSERT_TRUE(pixels);
    EXPECT_EQ((*pixels)[0], Stored(0, 0, 0, 255));

    auto corrupt = Lossless(5, 2, 2, {}, true);
    corrupt->ImageData = std::make_shared<Bytes>(Bytes{0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF});
    try {
        Cache::DecodeLosslessPixels(*corrupt, nullptr);
        FAIL() << "no exception";
    } catch (const InvalidDataException& e) {
        EXPECT_STREQ(e.what(), "The bitmap's zlib data is corrupt.");
    }
}

TEST(SwfBitmapDecoding, JpegRepairsAndTables) {
    EXPECT_EQ(Cache::RepairJpeg({0xFF, 0xD9, 0xFF, 0xD8, 0xFF, 0xC0, 1, 2, 0xFF, 0xD9}),
              (Bytes{0xFF, 0xC0, 1, 2, 0xFF, 0xD9}));
    // Between the table segments and the frame.
    EXPECT_EQ(Cache::RepairJpeg({0xFF, 0xD8, 0xFF, 0xDB, 0, 3, 7, 0xFF, 0xD9, 0xFF, 0xD8, 0xFF, 0xC0, 0, 2}),
              (Bytes{0xFF, 0xD8, 0xFF, 0xDB, 0, 3, 7, 0xFF, 0xC0, 0, 2, 0xFF, 0xD9}));
    EXPECT_EQ(Cache::RepairJpeg({0xFF, 0xD8}), (Bytes{0xFF, 0xD8, 0xFF, 0xD9}));
    auto tables = std::make_shared<Bytes>(Bytes{0xFF, 0xD8, 1, 2, 0xFF, 0xD9});
    EXPECT_EQ(Cache::MergeJpegTables(tables, {0xFF, 0xD8, 3, 4}), (Bytes{0xFF, 0xD8, 1, 2, 3, 4}));
    EXPECT_EQ(Cache::MergeJpegTables(std::make_shared<Bytes>(), {0xFF, 0xD8, 3}), (Bytes{0xFF, 0xD8, 3}));
    std::int32_t w = 0, h = 0;
    EXPECT_TRUE(Cache::ReadImageSize({0xFF, 0xD8, 0xFF, 0xE0, 0, 2, 0xFF, 0xC2, 0, 17, 8, 0, 30, 0, 40, 3}, w, h));
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
}

// Splits a JPEG into a JPEGTables stream (its DQT and DHT segments) and the rest.
void SplitTables(const Bytes& jpeg, Bytes& tables, Bytes& image) {
    tables = {0xFF, 0xD8};
    image = {0xFF, 0xD8};
    std::size_t p = 2;
    while (p + 4 <= jpeg.size()) {
        const std::uint8_t marker = jpeg[p + 1];
        if (marker == 0xDA) {
            image.insert(image.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(p), jpeg.end());
            break;
        }
        const std::size_t length = 2 + ((jpeg[p + 2] << 8) | jpeg[p + 3]);
        Bytes& target = (marker == 0xDB || marker == 0xC4) ? tables : image;
        target.insert(target.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(p),
                      jpeg.begin() + static_cast<std::ptrdiff_t>(p + length));
        p += length;
    }
    tables.insert(tables.end(), {0xFF, 0xD9});
}

Bytes GradientJpeg(int w, int h, bool grey = false, int quality = 90) {
    Oracle::JpegSpec spec;
    spec.width = w;
    spec.height = h;
    spec.grey = grey;
    spec.quality = quality;
    return Oracle::EncodeJpeg(spec, Oracle::GradientRgba(w, h, false, 9));
}

// Every SWF bitmap kind through the SWF writer and reader, decoded by the cache.
class SwfBitmapKinds : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Gfx::Testing::EnsureGLContext()) GTEST_SKIP() << "no GL context";
    }

    std::shared_ptr<Tags::SwfMovie> Parse(const Testing::SwfWriter& writer) {
        Parsing::SwfParser parser(diagnostics_);
        return parser.Parse(writer.Build());
    }

    std::shared_ptr<Core::SwfDiagnostics> diagnostics_ = std::make_shared<Core::SwfDiagnostics>();
};

Bytes TopDownRgba(const Gfx::Texture2D& texture) {
    const std::vector<std::uint32_t> pixels = texture.GetPixels32();
    const int w = texture.GetWidth();
    const int h = texture.GetHeight();
    Bytes out(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 4; ++k)
                out[(std::size_t(y) * w + x) * 4 + k] = std::uint8_t(pixels[std::size_t(h - 1 - y) * w + x] >> (8 * k));
    return out;
}

int MaxDifference(const Bytes& a, const Bytes& b) {
    int worst = a.size() == b.size() ? 0 : 999;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

TEST_F(SwfBitmapKinds, EveryKindDecodesToTheRightPixels) {
    const Bytes jpeg = GradientJpeg(24, 16);
    int jw = 0, jh = 0;
    Bytes jpegPixels;
    ASSERT_TRUE(Oracle::DecodeJpeg(jpeg, jw, jh, jpegPixels));
    Bytes tables, image;
    SplitTables(jpeg, tables, image);

    Oracle::PngSpec pngSpec;
    pngSpec.width = 10;
    pngSpec.height = 6;
    pngSpec.colourType = 6;
    pngSpec.samples = Oracle::GradientRgba(10, 6, true, 4);
    const Bytes png = Oracle::EncodePng(pngSpec);

    Oracle::GifSpec gifSpec;
    gifSpec.screenWidth = gifSpec.width = 5;
    gifSpec.screenHeight = gifSpec.height = 4;
    gifSpec.colours = {0xFF0000, 0x00FF00, 0x0000FF};
    gifSpec.transparentIndex = 2;
    for (int i = 0; i < 20; ++i) gifSpec.indices.push_back(std::uint8_t(i % 3));
    const Bytes gif = Oracle::EncodeGif(gifSpec);

    Bytes repairedInput = {0xFF, 0xD9, 0xFF, 0xD8};
    repairedInput.insert(repairedInput.end(), jpeg.begin(), jpeg.end());
    Bytes withoutEoi(jpeg.begin(), jpeg.end() - 2);

    // An alpha plane: a ramp over the rows.
    Bytes alpha(24 * 16);
    for (std::size_t i = 0; i < alpha.size(); ++i) alpha[i] = std::uint8_t(i % 3 == 0 ? 0 : (i % 3 == 1 ? 255 : 128));

    Testing::SwfWriter writer;
    writer.FileAttributes(true)
        .JpegTables(tables)
        .DefineBits(1, image)
        .DefineBitsJpeg2(2, jpeg)
        .DefineBitsJpeg3(3, jpeg, Testing::ZlibCompress(alpha))
        .DefineBitsJpeg3(4, jpeg, Testing::ZlibCompress(alpha), std::int16_t(256))
        .DefineBitsJpeg2(5, png)
        .DefineBitsJpeg2(6, gif)
        .DefineBitsJpeg2(7, repairedInput)
        .DefineBitsJpeg2(8, withoutEoi)
        .DefineBitsLossless(9, 5, 2, 1, 0, Testing::ZlibCompress({255, 10, 20, 30, 128, 64, 0, 0}), true)
        .DefineBitsLossless(10, 3, 2, 1, 1, Testing::ZlibCompress({9, 8, 7, 6, 5, 4, 1, 0, 0, 0}), false)
        .ShowFrame()
        .End();
    auto movie = Parse(writer);
    ASSERT_TRUE(movie);
    Cache cache(movie, diagnostics_, nullptr);

    for (std::uint16_t id : {1, 2, 7, 8}) {
        auto texture = cache.GetReadableTexture(id);
        ASSERT_TRUE(texture) << id;
        EXPECT_LE(MaxDifference(TopDownRgba(*texture), jpegPixels), 1) << id;
    }
    for (std::uint16_t id : {3, 4}) {
        auto texture = cache.GetReadableTexture(id);
        ASSERT_TRUE(texture) << id;
        const Bytes got = TopDownRgba(*texture);
        for (std::size_t i = 0; i < alpha.size(); ++i) {
            const std::uint8_t* p = got.data() + i * 4;
            const std::uint8_t* j = jpegPixels.data() + i * 4;
            ASSERT_EQ(p[3], alpha[i]) << id;
            if (alpha[i] == 0) {
                ASSERT_EQ(p[0] | p[1] | p[2], 0) << id;
            } else if (alpha[i] == 255) {
                ASSERT_LE(std::abs(p[0] - j[0]), 1) << id;
            } else {
                ASSERT_LE(std::abs(int(p[1]) - std::min(255, (j[1] * 255 + 64) / 128)), 3) << id;
            }
        }
    }
    {
        auto texture = cache.GetReadableTexture(5);
        ASSERT_TRUE(texture);
        EXPECT_EQ(TopDownRgba(*texture), pngSpec.samples);
    }
    {
        auto texture = cache.GetReadableTexture(6);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->GetWidth(), 5);
        EXPECT_EQ(TopDownRgba(*texture)[0], 255);
        EXPECT_EQ(TopDownRgba(*texture)[8 + 3], 0);  // index 2 is transparent
    }
    {
        auto texture = cache.GetReadableTexture(9);
        ASSERT_TRUE(texture);
        EXPECT_EQ(TopDownRgba(*texture), (Bytes{10, 20, 30, 255, 127, 0, 0, 128}));
        auto palette = cache.GetReadableTexture(10);
        ASSERT_TRUE(palette);
        EXPECT_EQ(TopDownRgba(*palette), (Bytes{6, 5, 4, 255, 9, 8, 7, 255}));
    }
    EXPECT_EQ(diagnostics_->DistinctIssueCount(), 0);
}

TEST_F(SwfBitmapKinds, TexturesAreMadeOnceAndFailuresWarnOnce) {
    Testing::SwfWriter writer;
    writer.FileAttributes(true)
        .DefineBitsLossless(1, 5, 4, 4, 0, Testing::ZlibCompress(Bytes(64, 0x80)), true)
        .DefineBitsLossless(2, 5, 4, 4, 0, {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, true)
        .DefineBitsLossless(3, 7, 4, 4, 0, Testing::ZlibCompress(Bytes(64, 1)), true)
        .DefineBitsJpeg2(4, {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 4, 0, 4, 1, 1, 0x11, 0, 0xFF, 0xD9})
        .DefineShape(5, {0, 100, 0, 100}, {255, 0, 0, 255})
        .ShowFrame()
        .End();
    auto movie = Parse(writer);
    ASSERT_TRUE(movie);
    Cache cache(movie, diagnostics_, nullptr);
    const std::int64_t made = Cache::TexturesMade();
    auto first = cache.GetOrMakeTexture(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(cache.GetOrMakeTexture(1), first);
    EXPECT_EQ(Cache::TexturesMade(), made + 1);
    EXPECT_EQ(first->GetName(), "SwfBitmap1");
    EXPECT_FALSE(first->IsReadable());

    const std::string corrupt = "Bitmap 2 failed to decode: InvalidDataException: The bitmap's zlib data is corrupt.";
    EXPECT_FALSE(cache.GetOrMakeTexture(2));
    EXPECT_FALSE(cache.GetOrMakeTexture(2));
    EXPECT_EQ(diagnostics_->IssueCount(Core::SwfDiagnosticCategories::Rendering, corrupt), 1);

    EXPECT_FALSE(cache.GetOrMakeTexture(3));
    EXPECT_EQ(diagnostics_->IssueCount(Core::SwfDiagnosticCategories::Rendering,
                                       "Bitmap 3 uses lossless format 7, which is not defined."),
              1);
    // A frame without tables or scans decodes to no picture: one warning.
    EXPECT_FALSE(cache.GetOrMakeTexture(4));
    EXPECT_EQ(
        diagnostics_->IssueCount(Core::SwfDiagnosticCategories::Rendering, "Bitmap 4 is not decodable as JPEG or PNG."),
        1);
    EXPECT_FALSE(cache.GetOrMakeTexture(5));
    EXPECT_FALSE(cache.GetOrMakeTexture(999));

    cache.Dispose();
    EXPECT_FALSE(cache.GetOrMakeTexture(2));
    EXPECT_EQ(diagnostics_->IssueCount(Core::SwfDiagnosticCategories::Rendering, corrupt), 2);
}

TEST_F(SwfBitmapKinds, GreyBitmapsUseTheTwoChannelFormat) {
    Testing::SwfWriter writer;
    writer.FileAttributes(true)
        .DefineBitsLossless(1, 5, 2, 1, 0, Testing::ZlibCompress({255, 7, 7, 7, 255, 9, 9, 9}), true)
        .DefineBitsLossless(2, 5, 2, 1, 0, Testing::ZlibCompress({255, 7, 7, 7, 255, 9, 8, 9}), true)
        .ShowFrame()
        .End();
    Cache cache(Parse(writer), diagnostics_, nullptr);
    EXPECT_EQ(cache.GetOrMakeTexture(1)->GetFormat(), 8);
    EXPECT_EQ(cache.GetOrMakeTexture(2)->GetFormat(), 2);
}

TEST_F(SwfBitmapKinds, OversizePngKeepsItsFullSizeSurface) {
    Display::SwfBitmapSurface::SetMaxTextureSizeForTesting(2048);
    Oracle::PngSpec spec;
    spec.width = 5000;
    spec.height = 20;
    spec.colourType = 2;
    spec.samples.assign(std::size_t(5000) * 20 * 3, 77);
    Testing::SwfWriter writer;
    writer.FileAttributes(true).DefineBitsJpeg2(1, Oracle::EncodePng(spec)).ShowFrame().End();
    auto movie = Parse(writer);
    Cache cache(movie, diagnostics_, nullptr);
    auto texture = cache.GetOrMakeTexture(1);
    Display::SwfBitmapSurface::SetMaxTextureSizeForTesting(0);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetWidth(), 1667);
    EXPECT_EQ(texture->GetHeight(), 7);
    ASSERT_TRUE(cache.HasOversizeSurface(1));
    EXPECT_EQ(cache.GetOversizeSurface(1)->width, 5000);
}

TEST_F(SwfBitmapKinds, HugeJpegHeaderIsRefusedBeforeDecoding) {
    // A tiny file claiming 65535 x 65535.
    Testing::SwfWriter writer;
    writer.FileAttributes(true)
        .DefineBitsJpeg2(1, {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0xFF, 0xFF, 0xFF, 0xFF, 1, 1, 0x11, 0, 0xFF, 0xD9})
        .ShowFrame()
        .End();
    Cache cache(Parse(writer), diagnostics_, nullptr);
    EXPECT_FALSE(cache.GetOrMakeTexture(1));
    EXPECT_EQ(diagnostics_->IssueCount(Core::SwfDiagnosticCategories::Rendering,
                                       "Bitmap 1 (65535x65535) is too large to hold."),
              1);
}

TEST(SwfTextureCache, SyntheticSurfaceIds) {
    Cache cache(nullptr, nullptr, nullptr);
    auto a = std::make_shared<Display::SwfBitmapSurface>(2, 2, true, 0);
    auto b = std::make_shared<Display::SwfBitmapSurface>(2, 2, true, 0);
    auto c = std::make_shared<Display::SwfBitmapSurface>(2, 2, true, 0);
    EXPECT_EQ(cache.RegisterSurface(a), 65534);
    EXPECT_EQ(cache.RegisterSurface(b), 65533);
    EXPECT_EQ(cache.RegisterSurface(a), 65534);
    EXPECT_TRUE(cache.UnregisterSurface(a));
    EXPECT_EQ(cache.RegisterSurface(c), 65532);
    EXPECT_EQ(cache.RegisterSurface(nullptr), 0);
    EXPECT_TRUE(cache.IsRegisteredSurface(65533, b.get()));
    EXPECT_FALSE(cache.IsRegisteredSurface(65533, a.get()));
    EXPECT_EQ(cache.GetSurfaceVersion(65533), 1);
    EXPECT_EQ(cache.GetSurfaceVersion(100), -1);
    EXPECT_FALSE(cache.IsSurfaceDisposed(100));
    b->disposed = true;
    EXPECT_TRUE(cache.IsSurfaceDisposed(65533));
}

TEST(SwfTextureCache, FallbackProviderAnswersUnknownIdsUncached) {
    int calls = 0;
    auto provided = std::make_shared<Gfx::Texture2D>(2, 2, 2, false, true);
    Cache cache(nullptr, nullptr, [&](std::uint16_t, bool) {
        ++calls;
        return provided;
    });
    EXPECT_EQ(cache.GetOrMakeTexture(7), provided);
    EXPECT_EQ(cache.GetOrMakeTexture(7), provided);
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace Veltrane::Rendering
