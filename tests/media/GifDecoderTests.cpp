#include <gtest/gtest.h>

#include <string>

#include "media/Avm1ImageDecoder.h"
#include "tests/media/MediaTestHelpers.h"
#include "tests/support/ImageTestCodecs.h"

namespace Veltrane::Media {
namespace {

using Testing::Bytes;
namespace Oracle = ImageTestCodecs;

struct GifCase {
    const char* name;
    int screenWidth, screenHeight, left, top, width, height, colours;
    bool local, interlaced;
    int transparent;
    int extraFrames;
};

class GifAgainstGiflib : public ::testing::TestWithParam<GifCase> {};

TEST_P(GifAgainstGiflib, FirstFrameEqualsGiflibs) {
    const GifCase& c = GetParam();
    Oracle::GifSpec spec;
    spec.screenWidth = c.screenWidth;
    spec.screenHeight = c.screenHeight;
    spec.left = c.left;
    spec.top = c.top;
    spec.width = c.width;
    spec.height = c.height;
    for (int i = 0; i < c.colours; ++i) spec.colours.push_back(std::uint32_t(i * 0x010305 + 0x102030) & 0xFFFFFF);
    spec.localTable = c.local;
    spec.interlaced = c.interlaced;
    spec.transparentIndex = c.transparent;
    spec.extraFrames = c.extraFrames;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            spec.indices.push_back(std::uint8_t(((x / 3) * 7 + (y / 2) * 5 + (x * y) % 11) % c.colours));
    const Bytes file = Oracle::EncodeGif(spec);
    ASSERT_FALSE(file.empty());
    int w = 0, h = 0;
    Bytes expected;
    ASSERT_TRUE(Oracle::DecodeGifFirstFrame(file, w, h, expected));
    std::int32_t ow = 0, oh = 0;
    std::vector<std::uint32_t> pixels;
    ASSERT_TRUE(Avm1ImageDecoder::DecodeGifPixels(file, ow, oh, pixels));
    ASSERT_EQ(ow, w);
    ASSERT_EQ(oh, h);
    EXPECT_TRUE(Testing::ToTopDownRgba(pixels, ow, oh) == expected);
}

INSTANTIATE_TEST_SUITE_P(Table, GifAgainstGiflib,
                         ::testing::Values(GifCase{"simple", 40, 30, 0, 0, 40, 30, 16, false, false, -1, 0},
                                           GifCase{"twoColours", 9, 5, 0, 0, 9, 5, 2, false, false, -1, 0},
                                           GifCase{"full256", 100, 80, 0, 0, 100, 80, 256, false, false, -1, 0},
                                           GifCase{"local", 20, 20, 0, 0, 20, 20, 64, true, false, -1, 0},
                                           GifCase{"interlaced", 33, 47, 0, 0, 33, 47, 32, false, true, -1, 0},
                                           GifCase{"transparent", 25, 25, 0, 0, 25, 25, 8, false, false, 3, 0},
                                           GifCase{"smallerImage", 50, 40, 7, 9, 20, 15, 16, false, false, -1, 0},
                                           GifCase{"animated", 30, 30, 0, 0, 30, 30, 16, false, false, -1, 3}),
                         [](const ::testing::TestParamInfo<GifCase>& info) { return std::string(info.param.name); });

Bytes GifHeader(int width, int height) {
    return {'G',
            'I',
            'F',
            '8',
            '9',
            'a',
            std::uint8_t(width),
            std::uint8_t(width >> 8),
            std::uint8_t(height),
            std::uint8_t(height >> 8),
            0x80,
            0,
            0,
            0,
            0,
            0,
            255,
            255,
            255};
}

TEST(GifDecoder, RefusesWhatCannotBeAFirstFrame) {
    std::int32_t w = 0, h = 0;
    std::vector<std::uint32_t> pixels;
    Bytes onlyExtensions = GifHeader(4, 4);
    onlyExtensions.insert(onlyExtensions.end(), {0x21, 0xFE, 3, 'a', 'b', 'c', 0, 0x3B});
    EXPECT_FALSE(Avm1ImageDecoder::DecodeGifPixels(onlyExtensions, w, h, pixels));
    EXPECT_FALSE(Avm1ImageDecoder::DecodeGifPixels(GifHeader(16384, 3907), w, h, pixels));
    EXPECT_FALSE(Avm1ImageDecoder::DecodeGifPixels(GifHeader(16385, 1), w, h, pixels));

    // Pixel data that ends early gives nothing at all.
    Oracle::GifSpec spec;
    spec.screenWidth = spec.width = 16;
    spec.screenHeight = spec.height = 16;
    spec.colours = {0, 0xFFFFFF};
    spec.indices.assign(256, 1);
    for (int i = 0; i < 256; i += 3) spec.indices[i] = 0;
    const Bytes file = Oracle::EncodeGif(spec);
    ASSERT_TRUE(Avm1ImageDecoder::DecodeGifPixels(file, w, h, pixels));
    for (std::size_t cut = 20; cut < file.size() - 4; cut += 3) {
        const Bytes shortFile(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(Avm1ImageDecoder::DecodeGifPixels(shortFile, w, h, pixels)) << cut;
    }
}

TEST(GifDecoder, LargestAcceptedScreenIsCheckedBeforeDecoding) {
    // 16000 x 4000 passes the limits and then fails on its missing image, quickly.
    std::int32_t w = 0, h = 0;
    std::vector<std::uint32_t> pixels;
    Bytes header = GifHeader(16000, 4000);
    header.push_back(0x3B);
    EXPECT_FALSE(Avm1ImageDecoder::DecodeGifPixels(header, w, h, pixels));
}

TEST(GifDecoder, Lzw) {
    std::vector<std::uint8_t> out;
    EXPECT_FALSE(Avm1ImageDecoder::DecodeLzw({0}, 1, 1, out));
    EXPECT_FALSE(Avm1ImageDecoder::DecodeLzw({0}, 9, 1, out));
    EXPECT_TRUE(Avm1ImageDecoder::DecodeLzw({}, 2, 0, out));
    // Codes (3 bits, LSB first): clear 4, 1, 1, end 5 -> indices 1, 1.
    // bits: 100 100 100 101 -> 0b001 001 001 100 read LSB-first
    const std::uint32_t packed = 4u | (1u << 3) | (1u << 6) | (5u << 9);
    ASSERT_TRUE(Avm1ImageDecoder::DecodeLzw({std::uint8_t(packed), std::uint8_t(packed >> 8)}, 2, 2, out));
    EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 1}));
    EXPECT_FALSE(Avm1ImageDecoder::DecodeLzw({std::uint8_t(packed), std::uint8_t(packed >> 8)}, 2, 3, out));
}

TEST(Avm1ImageDecoder, IsImage) {
    EXPECT_FALSE(Avm1ImageDecoder::IsImage({}));
    EXPECT_FALSE(Avm1ImageDecoder::IsImage({'G', 'I', 'F', '8', '9'}));
    EXPECT_TRUE(Avm1ImageDecoder::IsImage({'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}));
    EXPECT_FALSE(Avm1ImageDecoder::IsImage({0x89}));
    EXPECT_FALSE(Avm1ImageDecoder::IsImage({0x89, 'P', 'N', 'G', 0, 0, 0}));
    EXPECT_TRUE(Avm1ImageDecoder::IsImage({0x89, 'P', 'N', 'G', 0, 0, 0, 0}));
    EXPECT_TRUE(Avm1ImageDecoder::IsImage({0xFF, 0xD8}));
    EXPECT_TRUE(Avm1ImageDecoder::IsImage({'I', 'I', 0xBC, 1, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace Veltrane::Media
