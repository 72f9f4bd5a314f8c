#include <gtest/gtest.h>

#include "tags/SwfBitmapCharacter.h"
#include "tests/parsing/ParserTestSupport.h"

using namespace Veltrane;
using namespace Veltrane::ParserTesting;
using Tags::SwfBitmapKind;
using Testing::SwfByteWriter;
using Testing::SwfWriter;

namespace {

std::shared_ptr<Tags::SwfBitmapCharacter> ParseBitmapTag(std::uint16_t code, const Testing::Bytes& body,
                                                         ParsedMovie* out = nullptr) {
    SwfWriter writer;
    writer.Tag(code, body).ShowFrame().End();
    ParsedMovie parsed = ParseWriter(writer);
    auto bitmap = std::dynamic_pointer_cast<Tags::SwfBitmapCharacter>(parsed.movie->FindCharacter(9));
    if (out) *out = parsed;
    return bitmap;
}

Testing::Bytes PngHeader(std::uint32_t width, std::uint32_t height) {
    SwfByteWriter w;
    w.Raw({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
    for (std::uint32_t v : {width, height})
        w.U8(static_cast<std::uint8_t>(v >> 24))
            .U8(static_cast<std::uint8_t>(v >> 16))
            .U8(static_cast<std::uint8_t>(v >> 8))
            .U8(static_cast<std::uint8_t>(v));
    w.Raw({8, 6, 0, 0, 0});
    return w.Take();
}

const Testing::Bytes kJpegDhtThenSof0 = {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x04, 0xAA, 0xBB, 0xFF, 0xC0, 0x00,
                                         0x11, 0x08, 0x01, 0xE0, 0x02, 0x80, 0x03, 0x01, 0x22, 0x00};

}  // namespace

TEST(SwfBitmapReaderTest, PngInJpeg2AndDefineBits) {
    const Testing::Bytes png = PngHeader(640, 480);
    auto jpeg2 = ParseBitmapTag(21, SwfByteWriter().U16(9).Raw(png).Take());
    ASSERT_TRUE(jpeg2);
    EXPECT_EQ(jpeg2->Kind, SwfBitmapKind::Png);
    EXPECT_EQ(jpeg2->Width, 640);
    EXPECT_EQ(jpeg2->Height, 480);
    auto bits = ParseBitmapTag(6, SwfByteWriter().U16(9).Raw(png).Take());
    ASSERT_TRUE(bits);
    EXPECT_EQ(bits->Kind, SwfBitmapKind::Jpeg);
    EXPECT_EQ(bits->Width, 0);
    auto huge = ParseBitmapTag(21, SwfByteWriter().U16(9).Raw(PngHeader(0x80000000u, 5)).Take());
    EXPECT_EQ(huge->Width, 0);
    EXPECT_EQ(huge->Height, 5);
}

TEST(SwfBitmapReaderTest, GifInJpeg3DropsAlpha) {
    const Testing::Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0x20, 0x01, 0x10, 0x00, 0, 0};
    auto bitmap = ParseBitmapTag(
        35, SwfByteWriter().U16(9).U32(static_cast<std::uint32_t>(gif.size())).Raw(gif).Raw({0x78, 0x9C}).Take());
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->Kind, SwfBitmapKind::Gif);
    EXPECT_FALSE(bitmap->AlphaData);
    EXPECT_EQ(bitmap->Width, 288);
    EXPECT_EQ(bitmap->Height, 16);
}

TEST(SwfBitmapReaderTest, JpegSizeAfterDhtAndDeblocking) {
    auto jpeg2 = ParseBitmapTag(21, SwfByteWriter().U16(9).Raw(kJpegDhtThenSof0).Take());
    ASSERT_TRUE(jpeg2);
    EXPECT_EQ(jpeg2->Kind, SwfBitmapKind::Jpeg2);
    EXPECT_EQ(jpeg2->Width, 640);
    EXPECT_EQ(jpeg2->Height, 480);
    auto jpeg4 = ParseBitmapTag(90, SwfByteWriter()
                                        .U16(9)
                                        .U32(static_cast<std::uint32_t>(kJpegDhtThenSof0.size()))
                                        .U16(0xFF80)
                                        .Raw(kJpegDhtThenSof0)
                                        .U8(1)
                                        .Take());
    ASSERT_TRUE(jpeg4);
    EXPECT_EQ(jpeg4->Kind, SwfBitmapKind::JpegWithAlpha);
    EXPECT_EQ(jpeg4->Deblocking, -0.5f);
    ASSERT_TRUE(jpeg4->AlphaData);
    EXPECT_EQ(jpeg4->AlphaData->size(), 1u);
    auto negative = ParseBitmapTag(35, SwfByteWriter().U16(9).U32(0xFFFFFFFFu).Raw({1, 2, 3}).Take());
    EXPECT_TRUE(negative->ImageData->empty());
    EXPECT_EQ(negative->AlphaData->size(), 3u);
    auto shortGif = ParseBitmapTag(21, SwfByteWriter().U16(9).Raw({'G', 'I', 'F', '8', '9', 'a', 1}).Take());
    EXPECT_EQ(shortGif->Kind, SwfBitmapKind::Jpeg2);
}

TEST(SwfBitmapReaderTest, LosslessFields) {
    auto bitmap = ParseBitmapTag(36, SwfByteWriter().U16(9).U8(3).U16(20).U16(10).U8(255).Raw({0x78, 0x9C}).Take());
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->Kind, SwfBitmapKind::Lossless);
    EXPECT_TRUE(bitmap->LosslessHasAlpha);
    EXPECT_EQ(bitmap->Deblocking, 256.0f);
    EXPECT_EQ(bitmap->Width, 20);
    EXPECT_EQ(bitmap->ImageData->size(), 2u);
    ParsedMovie parsed;
    EXPECT_FALSE(ParseBitmapTag(20, SwfByteWriter().U16(9).U8(5).Take(), &parsed));
    EXPECT_NE(SinkLines(parsed).find("DefineBitsLossless at offset"), std::string::npos);
    EXPECT_NE(SinkLines(parsed).find("is malformed: Read of 2 byte(s)"), std::string::npos) << SinkLines(parsed);
}
