#include <gtest/gtest.h>

#include "base/Exception.h"
#include "parsing/LzmaDecoder.h"
#include "parsing/SwfReadException.h"
#include "tests/support/CodecTestData.h"

namespace Veltrane::LzmaDecoderTests {

using CodecTestData::Bytes;
using Parsing::LzmaDecoder;
using Parsing::SwfReadException;

std::string LzmaError(const Bytes& props, const Bytes& data, std::int32_t outputSize) {
    try {
        LzmaDecoder::Decode(props.data(), static_cast<std::int32_t>(props.size()), data.data(),
                            static_cast<std::int32_t>(data.size()), 0, static_cast<std::int32_t>(data.size()),
                            outputSize);
    } catch (const SwfReadException& e) {
        return e.what();
    }
    return "<no error>";
}

// Decodes an .lzma stream (13-byte header) with our decoder.
Bytes DecodeAlone(const Bytes& stream, std::int32_t outputSize, LzmaDecoder::DecodeStatus& status) {
    return LzmaDecoder::Decode(stream.data(), 5, stream.data(), static_cast<std::int32_t>(stream.size()), 13,
                               static_cast<std::int32_t>(stream.size()) - 13, outputSize, &status);
}

TEST(LzmaDecoderTest, PropertyChecks) {
    const Bytes data(16, 0);
    EXPECT_EQ(LzmaError({0x5D, 0, 0, 0}, data, 10), "LZMA property block is shorter than five bytes.");
    EXPECT_EQ(LzmaError({0xE1, 0, 0, 0, 0}, data, 10), "Invalid LZMA properties byte 0xE1.");
    EXPECT_EQ(LzmaError({0x5D, 0, 0, 0, 0}, data, -1), "Negative LZMA output size.");
    EXPECT_EQ(LzmaError({0x5D, 0, 0, 0, 0}, data, 10), "<no error>");
    EXPECT_EQ(LzmaError({0xE0, 0, 0, 0, 0}, data, 10), "<no error>");
    // Output size 0: nothing is read, even from an impossible range.
    const Bytes props{0x5D, 0, 0, 0, 0};
    LzmaDecoder::DecodeStatus status;
    status.consumed = 99;
    EXPECT_TRUE(LzmaDecoder::Decode(props.data(), 5, nullptr, 0, -5, 100, 0, &status).empty());
    EXPECT_EQ(status.consumed, 0);
    EXPECT_FALSE(status.complete);
    EXPECT_THROW(LzmaDecoder::Decode(props.data(), 5, data.data(), 16, -1, 4, 10), IndexOutOfRangeException);
}

TEST(LzmaDecoderTest, LiblzmaStreamsDecode) {
    for (const auto& input : CodecTestData::Inputs()) {
        for (int preset : {0, 6}) {
            if (input.bytes.size() > 1000000 && preset != 0) continue;
            const Bytes stream = CodecTestData::LiblzmaAloneEncode(input.bytes, preset);
            ASSERT_GT(stream.size(), 13u);
            LzmaDecoder::DecodeStatus status;
            const std::int32_t size = static_cast<std::int32_t>(input.bytes.size());
            const Bytes out = DecodeAlone(stream, size, status);
            EXPECT_TRUE(out == input.bytes) << input.name << " preset " << preset;
            EXPECT_EQ(status.complete, size > 0) << input.name;
            // One byte more: the decoder meets liblzma's end marker.
            const Bytes more = DecodeAlone(stream, size + 1, status);
            EXPECT_TRUE(more == input.bytes) << input.name;
            EXPECT_FALSE(status.complete);
            EXPECT_EQ(status.consumed, static_cast<std::int32_t>(stream.size()) - 13) << input.name;
            if (size > 10) {
                const Bytes cut = DecodeAlone(stream, size - 3, status);
                EXPECT_TRUE(std::equal(cut.begin(), cut.end(), input.bytes.begin()));
                EXPECT_EQ(cut.size(), input.bytes.size() - 3);
            }
        }
    }
}

// A header that declares far more than the data holds must not leave the
// result holding the first block's megabyte for the movie's life.
TEST(LzmaDecoderTest, AnOverstatedSizeLeavesNoSlackBehind) {
    const Bytes input(100, 0x41);
    const Bytes stream = CodecTestData::LiblzmaAloneEncode(input, 0);
    LzmaDecoder::DecodeStatus status;
    const Bytes out = DecodeAlone(stream, 50000000, status);
    EXPECT_TRUE(out == input);
    EXPECT_FALSE(status.complete);
    EXPECT_LT(out.capacity(), std::size_t{64} << 10);
}

TEST(LzmaDecoderTest, ShortInputIsPaddedFiveTimesThenStops) {
    const Bytes props{0x5D, 0, 0, 0, 0};
    LzmaDecoder::DecodeStatus status;
    const Bytes empty;
    EXPECT_TRUE(LzmaDecoder::Decode(props.data(), 5, empty.data(), 0, 0, 0, 100, &status).empty());
    EXPECT_EQ(status.consumed, 0);
    EXPECT_FALSE(status.complete);
    // A truncated stream gives a prefix.
    Bytes text(5000);
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<std::uint8_t>("hello world "[i % 12] + i / 700);
    Bytes stream = CodecTestData::LiblzmaAloneEncode(text, 6);
    // Only 4 bytes short: the zeros supplied in their place reach the range coder's
    // look-ahead, not the data already decoded.
    stream.resize(stream.size() - 4);
    const Bytes out = DecodeAlone(stream, 5000, status);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), text.begin()));
}

TEST(LzmaDecoderTest, RangePastTheArrayFailsOnlyWhenReached) {
    const Bytes text(1000, 'q');
    const Bytes stream = CodecTestData::LiblzmaAloneEncode(text, 6);
    const std::int32_t n = static_cast<std::int32_t>(stream.size());
    // Claims 100 bytes more than the array holds, but the data ends before that.
    const Bytes out = LzmaDecoder::Decode(stream.data(), 5, stream.data(), n, 13, n - 13 + 100, 1000);
    EXPECT_EQ(out, text);
    // Cut array, long claimed range: decoding reaches the array's end.
    EXPECT_THROW(LzmaDecoder::Decode(stream.data(), 5, stream.data(), 16, 13, n - 13, 1000), IndexOutOfRangeException);
}

TEST(LzmaDecoderTest, FirstPacketReferencesBeforeOutput) {
    // Code 0xFFFFFFFF takes the "1" branch of every bit: a rep3 match as the first packet.
    EXPECT_EQ(LzmaError({0x5D, 0, 0, 0, 0}, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 100),
              "LZMA match distance 0 exceeds 0 decoded bytes.");
    // is-match 1, is-rep 1, is-rep-G0 0, is-rep0-long 0: a short rep.
    EXPECT_EQ(LzmaError({0x5D, 0, 0, 0, 0}, {0x00, 0xBF, 0xFF, 0xFC, 0x00, 0x00, 0x00}, 100),
              "LZMA short repeat references data before output start.");
}

}  // namespace Veltrane::LzmaDecoderTests
