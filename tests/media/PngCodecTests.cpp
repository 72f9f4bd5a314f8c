#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/Exception.h"
#include "media/PngDecoder.h"
#include "media/PngEncoder.h"
#include "tests/media/MediaTestHelpers.h"
#include "tests/support/CodecTestData.h"
#include "tests/support/ImageTestCodecs.h"

namespace Veltrane::Media {
namespace {

using Testing::Bytes;
namespace Oracle = ImageTestCodecs;

struct PngCase {
    const char* name;
    int colourType;
    int depth;
    bool interlaced;
    int width;
    int height;
    bool transparency;
};

int Channels(int colourType) {
    switch (colourType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}

Oracle::PngSpec MakeSpec(const PngCase& c) {
    Oracle::PngSpec spec;
    spec.width = c.width;
    spec.height = c.height;
    spec.colourType = c.colourType;
    spec.bitDepth = c.depth;
    spec.interlaced = c.interlaced;
    const std::size_t rowBytes = (std::size_t(c.width) * Channels(c.colourType) * c.depth + 7) / 8;
    spec.samples.resize(rowBytes * c.height);
    unsigned state = 12345;
    for (std::size_t i = 0; i < spec.samples.size(); ++i) {
        state = state * 1103515245u + 12345u;
        // Smooth bytes with some noise so every filter type gets chosen somewhere.
        spec.samples[i] = std::uint8_t((i % rowBytes) * 3 + (i / rowBytes) * 5 + ((state >> 16) & 7));
    }
    if (c.colourType == 3) {
        const int entries = 1 << std::min(c.depth, 8);
        for (int i = 0; i < entries; ++i)
            spec.palette.insert(spec.palette.end(),
                                {std::uint8_t(i * 37), std::uint8_t(255 - i), std::uint8_t(i * 11)});
        if (c.depth == 8) {
            // Samples must stay inside the palette for libpng; entries past tRNS are opaque.
            for (auto& s : spec.samples) s = std::uint8_t(s % entries);
        }
        if (c.transparency) spec.transparency = {0, 64, 128, 200};
    } else if (c.transparency) {
        // The value of the first sample of the picture, so some pixels are transparent.
        if (c.colourType == 0) {
            const std::uint32_t first = c.depth == 16 ? (spec.samples[0] << 8) | spec.samples[1]
                                                      : spec.samples[0] >> (8 - std::min(c.depth, 8));
            spec.transparency = {std::uint8_t(first >> 8), std::uint8_t(first)};
        } else {
            const int bytes = c.depth / 8;
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t v =
                    bytes == 2 ? (spec.samples[k * 2] << 8) | spec.samples[k * 2 + 1] : spec.samples[k];
                spec.transparency.insert(spec.transparency.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
            }
        }
    }
    return spec;
}

class PngAgainstLibpng : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngAgainstLibpng, PixelsEqualLibpngExactly) {
    const PngCase& c = GetParam();
    const Bytes file = Oracle::EncodePng(MakeSpec(c));
    ASSERT_FALSE(file.empty());
    int expectedWidth = 0;
    int expectedHeight = 0;
    Bytes expected;
    ASSERT_TRUE(Oracle::DecodePng(file, expectedWidth, expectedHeight, expected));

    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;
    ASSERT_TRUE(PngDecoder::DecodeBytes(file, width, height, pixels));
    ASSERT_EQ(width, expectedWidth);
    ASSERT_EQ(height, expectedHeight);
    const Bytes ours = Testing::ToTopDownRgba(pixels, width, height);
    EXPECT_EQ(Testing::MaxChannelDifference(ours, expected), 0);
    EXPECT_TRUE(ours == expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PngAgainstLibpng,
    ::testing::Values(PngCase{"grey1", 0, 1, false, 37, 11, false}, PngCase{"grey2", 0, 2, false, 19, 7, false},
                      PngCase{"grey4", 0, 4, true, 23, 17, false}, PngCase{"grey8", 0, 8, false, 64, 33, false},
                      PngCase{"grey8trns", 0, 8, false, 40, 9, true}, PngCase{"grey16", 0, 16, true, 31, 30, false},
                      PngCase{"grey16trns", 0, 16, false, 12, 12, true}, PngCase{"rgb8", 2, 8, false, 100, 50, false},
                      PngCase{"rgb8trns", 2, 8, false, 16, 16, true}, PngCase{"rgb16", 2, 16, false, 21, 13, false},
                      PngCase{"rgb16trns", 2, 16, true, 9, 9, true}, PngCase{"pal1", 3, 1, false, 33, 5, false},
                      PngCase{"pal2", 3, 2, true, 17, 17, false}, PngCase{"pal4", 3, 4, false, 45, 10, true},
                      PngCase{"pal8", 3, 8, false, 64, 64, true}, PngCase{"pal8i", 3, 8, true, 35, 29, false},
                      PngCase{"greyalpha8", 4, 8, false, 30, 20, false},
                      PngCase{"greyalpha16", 4, 16, true, 14, 15, false}, PngCase{"rgba8", 6, 8, false, 128, 64, false},
                      PngCase{"rgba8i", 6, 8, true, 77, 41, false}, PngCase{"rgba16", 6, 16, false, 25, 25, false},
                      PngCase{"rgba8tiny", 6, 8, true, 1, 1, false}, PngCase{"rgba8three", 6, 8, true, 3, 3, false}),
    [](const ::testing::TestParamInfo<PngCase>& info) { return std::string(info.param.name); });

// A two-pixel-wide RGBA image, 3 rows, filter type per row as given, raw bytes stored.
Bytes HandMadeRgba(const Bytes& rows, int height, const Bytes& extraChunksBeforeData = {}) {
    Bytes file = Testing::PngHeader(2, std::uint32_t(height), 8, 6);
    file.insert(file.end(), extraChunksBeforeData.begin(), extraChunksBeforeData.end());
    Testing::PutChunk(file, "IDAT", Testing::StoredZlib(rows));
    Testing::PutChunk(file, "IEND", {});
    return file;
}

TEST(PngDecoder, FirstRowLandsInTheLastOutputRowAndCutRowsKeepTheirCompletePixels) {
    const Bytes rows = {0, 1,  2,  3,  4,  5,  6,  7,  8,   // row 0
                        0, 9,  10, 11, 12, 13, 14, 15, 16,  // row 1
                        0, 17, 18, 19, 20, 21};             // row 2 stops inside its second pixel
    std::int32_t w = 0, h = 0;
    std::vector<std::uint32_t> pixels;
    ASSERT_TRUE(PngDecoder::DecodeBytes(HandMadeRgba(rows, 3), w, h, pixels));
    ASSERT_EQ(pixels.size(), 6u);
    EXPECT_EQ(pixels[4], 0x04030201u);  // top row at the end
    EXPECT_EQ(pixels[2], 0x0C0B0A09u);
    EXPECT_EQ(pixels[0], 0x14131211u);
    EXPECT_EQ(pixels[1], 0u);  // the cut pixel stays transparent black
}

// Rows written with the Paeth filter by a plain reference filter: unfiltering must
// give back the samples for every pixel size the decoder has a fixed-size path for.
TEST(PngDecoder, PaethRowsOfEveryPixelSizeGiveBackTheirSamples) {
    struct Case {
        int colourType, depth, bytesPerPixel;
    };
    for (const Case& c : {Case{0, 8, 1}, Case{4, 8, 2}, Case{2, 8, 3}, Case{6, 8, 4}, Case{2, 16, 6}, Case{6, 16, 8}}) {
        const int width = 9;
        const int height = 5;
        const int stride = width * c.bytesPerPixel;
        Bytes samples(std::size_t(stride) * height);
        unsigned state = 77;
        for (auto& b : samples) {
            state = state * 1103515245u + 12345u;
            b = std::uint8_t(state >> 23);  // noise: every predictor choice comes up
        }
        Bytes rows;
        for (int y = 0; y < height; ++y) {
            rows.push_back(4);
            for (int i = 0; i < stride; ++i) {
                const int a = i >= c.bytesPerPixel ? samples[std::size_t(y) * stride + i - c.bytesPerPixel] : 0;
                const int b = y > 0 ? samples[std::size_t(y - 1) * stride + i] : 0;
                const int u =
                    y > 0 && i >= c.bytesPerPixel ? samples[std::size_t(y - 1) * stride + i - c.bytesPerPixel] : 0;
                const int p = a + b - u;
                const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - u);
                const int predicted = pa <= pb && pa <= pc ? a : (pb <= pc ? b : u);
                rows.push_back(std::uint8_t(samples[std::size_t(y) * stride + i] - predicted));
            }
        }
        Bytes file = Testing::PngHeader(width, height, c.depth, c.colourType);
        Testing::PutChunk(file, "IDAT", Testing::StoredZlib(rows));
        std::int32_t w = 0, h = 0;
        std::vector<std::uint32_t> pixels;
        ASSERT_TRUE(PngDecoder::DecodeBytes(file, w, h, pixels));
        const Bytes rgba = Testing::ToTopDownRgba(pixels, w, h);
        const int sampleBytes = c.depth / 8;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* in = samples.data() + std::size_t(y) * stride + std::size_t(x) * c.bytesPerPixel;
                const std::uint8_t* out = rgba.data() + (std::size_t(y) * width + x) * 4;
                // The high byte of each sample; grey fills R, G and B.
                const int channels = c.bytesPerPixel / sampleBytes;
                const bool grey = c.colourType == 0 || c.colourType == 4;
                EXPECT_EQ(out[0], in[0]) << c.colourType << "/" << c.depth << " at " << x << "," << y;
                EXPECT_EQ(out[1], grey ? in[0] : in[sampleBytes]);
                EXPECT_EQ(out[2], grey ? in[0] : in[2 * sampleBytes]);
                EXPECT_EQ(out[3], channels == 2 || channels == 4 ? in[(channels - 1) * sampleBytes] : 255);
            }
        }
    }
}

TEST(PngDecoder, CutRgbRowsInsideThePixelStoreLeaveNoInflatedBytesBehind) {
    // Three-byte pixels inflate into the pixel store itself; the rows after the cut
    // and the cut pixel must still be transparent black.
    const Bytes rows = {0, 1, 2, 3, 4, 5, 6,  // row 0
                        0, 7, 8, 9, 10};      // row 1 stops inside its second pixel
    Bytes file = Testing::PngHeader(2, 4, 8, 2);
    Testing::PutChunk(file, "IDAT", Testing::StoredZlib(rows));
    std::int32_t w = 0, h = 0;
    std::vector<std::uint32_t> pixels;
    ASSERT_TRUE(PngDecoder::DecodeBytes(file, w, h, pixels));
    EXPECT_EQ(pixels, (std::vector<std::uint32_t>{0, 0, 0, 0, 0xFF090807u, 0, 0xFF030201u, 0xFF060504u}));
}

TEST(PngDecoder, UnknownFilterTypeLeavesTheRowAndMissingIendIsFine) {
    const Bytes rows = {7, 1, 2, 3, 4, 5, 6, 7, 8};
    Bytes file = Testing::PngHeader(2, 1, 8, 6);
    Testing::PutChunk(file, "IDAT", Testing::StoredZlib(rows));
    std::int32_t w = 0, h = 0;
    std::vector<std::uint32_t> pixels;
    ASSERT_TRUE(PngDecoder::DecodeBytes(file, w, h, pixels));
    EXPECT_EQ(pixels[0], 0x04030201u);
    EXPECT_EQ(pixels[1], 0x08070605u);
}

TEST(PngDecoder, PaletteIndexPastThePaletteIsOpaqueBlackAndShortTrnsLeavesTheRestOpaque) {
    Bytes file = Testing::PngHeader(3, 1, 8, 3);
    Testing::PutChunk(file, "PLTE", {10, 20, 30, 40, 50, 60});
    Testing::PutChunk(file, "tRNS", {99});
    Testing::PutChunk(file, "IDAT", Testing::StoredZlib({0, 0, 1, 5}));
    std::int32_t w = 0, h = 0;
    std::vector<std::uint32_t> pixels;
    ASSERT_TRUE(PngDecoder::DecodeBytes(file, w, h, pixels));
    EXPECT_EQ(pixels[0], 0x631E140Au);
    EXPECT_EQ(pixels[1], 0xFF3C3228u);
    EXPECT_EQ(pixels[2], 0xFF000000u);
}

TEST(PngDecoder, RefusesBadHeaders) {
    struct Case {
        std::uint32_t w, h;
        int depth, type;
    };
    for (const Case& c : {Case{4, 4, 8, 5}, Case{4, 4, 3, 0}, Case{10000, 6401, 8, 6}, Case{0, 4, 8, 6},
                          Case{4, 4, 8, 3} /* no PLTE */, Case{0x80000000u, 1, 8, 6}}) {
        Bytes file = Testing::PngHeader(c.w, c.h, c.depth, c.type);
        Testing::PutChunk(file, "IDAT", Testing::StoredZlib({0, 0, 0, 0, 0}));
        std::int32_t w = 0, h = 0;
        std::vector<std::uint32_t> pixels;
        EXPECT_FALSE(PngDecoder::DecodeBytes(file, w, h, pixels)) << c.w << "x" << c.h << " " << c.type;
        EXPECT_TRUE(pixels.empty());
    }
    std::int32_t w = 0, h = 0;
    std::vector<std::uint32_t> pixels;
    EXPECT_FALSE(PngDecoder::DecodeBytes({0x89, 'P', 'N', 'G'}, w, h, pixels));
}

TEST(PngDecoder, ChunkLengthThatWrapsTheWalkThrows) {
    Bytes file = Testing::PngHeader(1, 1, 8, 6);
    Testing::Put32(file, 0x7FFFFFF0u);
    file.insert(file.end(), {'a', 'b', 'c', 'd'});
    file.resize(file.size() + 16, 0);
    std::int32_t w = 0, h = 0;
    std::vector<std::uint32_t> pixels;
    EXPECT_THROW(PngDecoder::DecodeBytes(file, w, h, pixels), IndexOutOfRangeException);
}

TEST(PngDecoder, ImageDataIsInflatedOnlyAsFarAsThePictureNeeds) {
    // 64 MB of zeros behind a 1x1 picture: decoded at once, without inflating it all.
    const Bytes zeros(64u << 20, 0);
    Bytes stream = {0x78, 0x9C};
    const Bytes deflated = CodecTestData::ZlibRawDeflate(zeros, 9, 0);
    stream.insert(stream.end(), deflated.begin(), deflated.end());
    Bytes file = Testing::PngHeader(1, 1, 8, 2);
    Testing::PutChunk(file, "IDAT", stream);
    std::int32_t w = 0, h = 0;
    std::vector<std::uint32_t> pixels;
    ASSERT_TRUE(PngDecoder::DecodeBytes(file, w, h, pixels));
    EXPECT_EQ(pixels, std::vector<std::uint32_t>{0xFF000000u});
}

TEST(PngEncoder, RoundTripsThroughLibpngExactly) {
    for (bool alpha : {false, true}) {
        const int width = 53;
        const int height = 31;
        const Bytes rgba = Oracle::GradientRgba(width, height, true, 7);
        const std::vector<std::uint32_t> pixels = Testing::ToBottomUpPixels(rgba, width, height);
        const Bytes file = PngEncoder::Encode(pixels, width, height, alpha);
        int w = 0, h = 0;
        Bytes decoded;
        ASSERT_TRUE(Oracle::DecodePng(file, w, h, decoded));
        ASSERT_EQ(w, width);
        ASSERT_EQ(h, height);
        Bytes expected = rgba;
        if (!alpha) {
            for (std::size_t i = 3; i < expected.size(); i += 4) expected[i] = 255;
        }
        EXPECT_TRUE(decoded == expected) << "alpha " << alpha;
        // And our own decoder reads it back to the same vector.
        std::int32_t ow = 0, oh = 0;
        std::vector<std::uint32_t> back;
        ASSERT_TRUE(PngDecoder::DecodeBytes(file, ow, oh, back));
        EXPECT_TRUE(Testing::ToTopDownRgba(back, ow, oh) == expected);
    }
}

TEST(PngEncoder, OnePixelLayoutAndRefusals) {
    const Bytes file = PngEncoder::Encode({0xFF0000FFu}, 1, 1, false);
    ASSERT_GT(file.size(), 41u);
    EXPECT_EQ(file[8 + 8 + 9], 2);  // colour type
    // IDAT data begins right after IHDR (8 + 25 bytes) and its 8-byte chunk header.
    EXPECT_EQ(file[41], 0x78);
    EXPECT_EQ(file[42], 0x01);
    EXPECT_TRUE(PngEncoder::Encode({}, 0, 1, true).empty());
    EXPECT_TRUE(PngEncoder::Encode({1, 2, 3}, 2, 2, true).empty());
    EXPECT_TRUE(PngEncoder::Encode({1}, 1, 0, true).empty());
    // With alpha: (0, 0, 255, 128) comes back exactly.
    const Bytes blue = PngEncoder::Encode({0x80FF0000u}, 1, 1, true);
    int w = 0, h = 0;
    Bytes rgba;
    ASSERT_TRUE(Oracle::DecodePng(blue, w, h, rgba));
    EXPECT_EQ(rgba, (Bytes{0, 0, 255, 128}));
}

}  // namespace
}  // namespace Veltrane::Media
