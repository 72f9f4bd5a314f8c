#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "media/ImageConversion.h"
#include "media/JpegDecoder.h"
#include "media/JpegEncoder.h"
#include "tests/media/MediaTestHelpers.h"
#include "tests/support/ImageTestCodecs.h"

namespace Veltrane::Media {
namespace {

using Testing::Bytes;
namespace Oracle = ImageTestCodecs;

struct JpegCase {
    const char* name;
    int width;
    int height;
    bool grey;
    int h;
    int v;
    bool progressive;
    int restart;
    int quality;
};

bool DecodeOurs(const Bytes& file, JpegImage& image, std::string& error) {
    return JpegDecoder::Decode(file.data(), static_cast<std::int32_t>(file.size()), image, error);
}

class JpegAgainstLibjpeg : public ::testing::TestWithParam<JpegCase> {};

TEST_P(JpegAgainstLibjpeg, PixelsWithinOneOfLibjpegTurbo) {
    const JpegCase& c = GetParam();
    Oracle::JpegSpec spec;
    spec.width = c.width;
    spec.height = c.height;
    spec.grey = c.grey;
    spec.hSampling = c.h;
    spec.vSampling = c.v;
    spec.progressive = c.progressive;
    spec.restartInterval = c.restart;
    spec.quality = c.quality;
    const Bytes file = Oracle::EncodeJpeg(spec, Oracle::GradientRgba(c.width, c.height, false, 3));
    ASSERT_FALSE(file.empty());
    int w = 0, h = 0;
    Bytes expected;
    ASSERT_TRUE(Oracle::DecodeJpeg(file, w, h, expected));
    JpegImage image;
    std::string error;
    ASSERT_TRUE(DecodeOurs(file, image, error)) << error;
    ASSERT_EQ(image.width, w);
    ASSERT_EQ(image.height, h);
    ASSERT_EQ(image.pixels.size(), expected.size());
    EXPECT_LE(Testing::MaxChannelDifference(image.pixels, expected), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, JpegAgainstLibjpeg,
                         ::testing::Values(JpegCase{"baseline420", 64, 48, false, 2, 2, false, 0, 85},
                                           JpegCase{"baseline420odd", 37, 23, false, 2, 2, false, 0, 90},
                                           JpegCase{"baseline422", 50, 30, false, 2, 1, false, 0, 75},
                                           JpegCase{"baseline444", 41, 17, false, 1, 1, false, 0, 95},
                                           JpegCase{"grey", 33, 29, true, 1, 1, false, 0, 80},
                                           JpegCase{"restart420", 70, 40, false, 2, 2, false, 3, 85},
                                           JpegCase{"restart444", 24, 24, false, 1, 1, false, 1, 60},
                                           JpegCase{"progressive420", 65, 47, false, 2, 2, true, 0, 85},
                                           JpegCase{"progressive444", 40, 40, false, 1, 1, true, 0, 92},
                                           JpegCase{"progressiveGrey", 31, 17, true, 1, 1, true, 0, 70},
                                           JpegCase{"progressiveRestart", 48, 32, false, 2, 2, true, 2, 85},
                                           JpegCase{"quality100", 16, 16, false, 2, 2, false, 0, 100},
                                           JpegCase{"onePixel", 1, 1, false, 2, 2, false, 0, 85},
                                           JpegCase{"large420", 256, 192, false, 2, 2, false, 0, 85}),
                         [](const ::testing::TestParamInfo<JpegCase>& info) { return std::string(info.param.name); });

Bytes SmallJpeg(int width = 16, int height = 16) {
    Oracle::JpegSpec spec;
    spec.width = width;
    spec.height = height;
    return Oracle::EncodeJpeg(spec, Oracle::GradientRgba(width, height, false, 1));
}

TEST(JpegDecoder, LeadingEoiSoiIsIgnoredAndIsJpegNeedsFourBytes) {
    const Bytes plain = SmallJpeg();
    Bytes prefixed = {0xFF, 0xD9};
    prefixed.insert(prefixed.end(), plain.begin(), plain.end());
    EXPECT_TRUE(JpegDecoder::IsJpeg(prefixed.data(), std::int64_t(prefixed.size())));
    JpegImage a, b;
    std::string error;
    ASSERT_TRUE(DecodeOurs(plain, a, error));
    ASSERT_TRUE(DecodeOurs(prefixed, b, error));
    EXPECT_EQ(a.pixels, b.pixels);
    const std::uint8_t three[] = {0xFF, 0xD8, 0xFF};
    EXPECT_FALSE(JpegDecoder::IsJpeg(three, 3));
}

// Finds the first marker with this code in a file.
std::size_t FindMarker(const Bytes& file, std::uint8_t code) {
    for (std::size_t i = 0; i + 1 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == code) return i;
    }
    return file.size();
}

TEST(JpegDecoder, TruncatedScanStillDecodesTheBlocksBeforeTheCut) {
    const Bytes file = SmallJpeg(64, 64);
    JpegImage whole;
    std::string error;
    ASSERT_TRUE(DecodeOurs(file, whole, error));
    // Cut well inside the entropy data: the picture still comes out, its top rows intact.
    Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() - 200));
    JpegImage image;
    ASSERT_TRUE(DecodeOurs(cut, image, error)) << error;
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.pixels.size(), whole.pixels.size());
    EXPECT_TRUE(std::equal(image.pixels.begin(), image.pixels.begin() + 64 * 4 * 4, whole.pixels.begin()));
    EXPECT_NE(image.pixels, whole.pixels);
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) ASSERT_EQ(image.pixels[i], 255);
}

TEST(JpegDecoder, FileEndingAfterItsFrameIsMidGrey) {
    const Bytes file = SmallJpeg(16, 16);
    const std::size_t sos = FindMarker(file, 0xDA);
    const Bytes headerOnly(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(sos));
    JpegImage image;
    std::string error;
    ASSERT_TRUE(DecodeOurs(headerOnly, image, error)) << error;
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        ASSERT_EQ(image.pixels[i], 128);
        ASSERT_EQ(image.pixels[i + 3], 255);
    }
}

TEST(JpegDecoder, FailuresCarryTheirTexts) {
    const Bytes good = SmallJpeg();
    const std::size_t sof = FindMarker(good, 0xC0);
    ASSERT_LT(sof, good.size());
    struct Case {
        const char* name;
        Bytes bytes;
        std::string text;
    };
    std::vector<Case> cases;
    {
        Bytes b = good;
        b[sof + 1] = 0xC3;
        cases.push_back({"lossless", b, "unsupported JPEG process (lossless, hierarchical or arithmetic)"});
    }
    {
        Bytes b = good;
        b[sof + 4] = 12;
        cases.push_back({"precision", b, "only 8-bit JPEG samples are supported"});
    }
    {
        Bytes b = good;
        b[sof + 5] = 0;
        b[sof + 6] = 0;
        cases.push_back({"height", b, "JPEG frame without a height"});
    }
    {
        Bytes b = good;
        b[sof + 9] = 5;
        cases.push_back({"five components", b, "bad JPEG frame"});
    }
    {
        Bytes b = good;
        b[sof + 11] = 0x51;
        cases.push_back({"sampling", b, "bad JPEG sampling factors"});
    }
    {
        Bytes b = good;
        b[sof + 5] = 0xFF;
        b[sof + 6] = 0xFF;
        b[sof + 7] = 0xFF;
        b[sof + 8] = 0xFF;
        cases.push_back({"too large", b, "JPEG picture is too large"});
    }
    {
        Bytes b = {0xFF, 0xD8, 0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0};
        cases.push_back({"scan first", b, "JPEG scan before its frame"});
    }
    {
        Bytes b = {0xFF, 0xD8, 0xFF, 0xE1, 0, 4, 1, 2, 0xFF, 0xD9};
        cases.push_back({"no frame", b, "no JPEG frame"});
    }
    {
        Bytes b = {0xFF, 0xD8, 0xFF, 0xDB, 0};
        cases.push_back({"header cut", b, "JPEG data ended in a header"});
    }
    for (const Case& c : cases) {
        JpegImage image;
        std::string error;
        EXPECT_FALSE(DecodeOurs(c.bytes, image, error)) << c.name;
        EXPECT_EQ(error, c.text) << c.name;
        EXPECT_TRUE(image.pixels.empty()) << c.name;
    }
}

TEST(JpegDecoder, SecondFrameHeaderIsSkipped) {
    const Bytes good = SmallJpeg();
    const std::size_t sos = FindMarker(good, 0xDA);
    Bytes twice(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(sos));
    const Bytes extraFrame = {0xFF, 0xC0, 0, 11, 8, 0, 99, 0, 99, 1, 1, 0x11, 0};
    twice.insert(twice.end(), extraFrame.begin(), extraFrame.end());
    twice.insert(twice.end(), good.begin() + static_cast<std::ptrdiff_t>(sos), good.end());
    JpegImage a, b;
    std::string error;
    ASSERT_TRUE(DecodeOurs(good, a, error));
    ASSERT_TRUE(DecodeOurs(twice, b, error)) << error;
    EXPECT_EQ(b.width, 16);
    EXPECT_EQ(a.pixels, b.pixels);
}

TEST(JpegEncoder, RoundTripsThroughLibjpegWithinTheQualitysError) {
    for (int quality : {50, 90, 100}) {
        for (auto size : {std::pair{1, 1}, std::pair{17, 17}, std::pair{64, 40}, std::pair{33, 7}}) {
            const Bytes rgba = Oracle::GradientRgba(size.first, size.second, false, 5);
            const Bytes file = JpegEncoder::Encode(Testing::ToBottomUpPixels(rgba, size.first, size.second), size.first,
                                                   size.second, quality);
            int w = 0, h = 0;
            Bytes decoded;
            ASSERT_TRUE(Oracle::DecodeJpeg(file, w, h, decoded)) << quality;
            ASSERT_EQ(w, size.first);
            ASSERT_EQ(h, size.second);
            double total = 0;
            for (std::size_t i = 0; i < decoded.size(); ++i) total += std::abs(int(decoded[i]) - int(rgba[i]));
            const double mean = total / double(decoded.size());
            EXPECT_LT(mean, quality >= 90 ? 4.0 : 6.0) << quality << " " << size.first << "x" << size.second;
            // Our decoder reads our encoder's files like libjpeg does.
            JpegImage ours;
            std::string error;
            ASSERT_TRUE(DecodeOurs(file, ours, error)) << error;
            EXPECT_LE(Testing::MaxChannelDifference(ours.pixels, decoded), 1);
        }
    }
}

TEST(JpegEncoder, RefusalsAndQualityClamping) {
    EXPECT_TRUE(JpegEncoder::Encode({}, 0, 1, 80).empty());
    EXPECT_TRUE(JpegEncoder::Encode(std::vector<std::uint32_t>(65536), 65536, 1, 80).empty());
    EXPECT_TRUE(JpegEncoder::Encode({1, 2, 3}, 2, 2, 80).empty());
    const std::vector<std::uint32_t> pixels(64, 0xFF336699u);
    EXPECT_EQ(JpegEncoder::Encode(pixels, 8, 8, 0), JpegEncoder::Encode(pixels, 8, 8, 1));
    EXPECT_EQ(JpegEncoder::Encode(pixels, 8, 8, 250), JpegEncoder::Encode(pixels, 8, 8, 100));
}

TEST(ImageConversion, JpegComesOutOpaqueWithItsTopRowLast) {
    const Bytes file = SmallJpeg(8, 8);
    std::int32_t w = 0, h = 0;
    std::vector<std::uint32_t> pixels;
    ASSERT_TRUE(DecodeImage(file, w, h, pixels));
    JpegImage image;
    std::string error;
    ASSERT_TRUE(DecodeOurs(file, image, error));
    for (std::uint32_t p : pixels) EXPECT_EQ(p >> 24, 255u);
    EXPECT_EQ(pixels[56] & 0xFFFFFFu,
              image.pixels[0] | (std::uint32_t(image.pixels[1]) << 8) | (std::uint32_t(image.pixels[2]) << 16));
}

TEST(ImageConversion, DamagedPngSignatureIsNotPng) {
    Bytes file = Testing::PngHeader(1, 1, 8, 6);
    Testing::PutChunk(file, "IDAT", Testing::StoredZlib({0, 1, 2, 3, 4}));
    std::int32_t w = 0, h = 0;
    std::vector<std::uint32_t> pixels;
    EXPECT_TRUE(DecodeImage(file, w, h, pixels));
    file[7] = 0;
    EXPECT_FALSE(DecodeImage(file, w, h, pixels));
    EXPECT_EQ(w, 0);
}

}  // namespace
}  // namespace Veltrane::Media
