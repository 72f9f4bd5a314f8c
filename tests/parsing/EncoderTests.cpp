#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "base/Exception.h"
#include "parsing/LzmaDecoder.h"
#include "parsing/LzmaEncoder.h"
#include "parsing/ZlibDeflate.h"
#include "parsing/ZlibInflate.h"
#include "tests/support/CodecTestData.h"

namespace Veltrane::EncoderTests {

using CodecTestData::Bytes;
using Parsing::InflateResult;
using Parsing::LzmaDecoder;
using Parsing::LzmaEncoder;
using Parsing::ZlibDeflate;
using Parsing::ZlibInflate;

Bytes Deflate(const Bytes& data) { return ZlibDeflate::DeflateVector(data, 0, static_cast<std::int32_t>(data.size())); }

Bytes RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
}

TEST(ZlibDeflateTest, RoundTripsThroughZlibAndOurs) {
    for (const auto& input : CodecTestData::Inputs()) {
        const Bytes packed = Deflate(input.bytes);
        bool ok = false;
        EXPECT_TRUE(CodecTestData::ZlibRawInflate(packed, input.bytes.size(), ok) == input.bytes) << input.name;
        EXPECT_TRUE(ok) << input.name;
        InflateResult result;
        const Bytes ours =
            ZlibInflate::Inflate(packed.data(), 0, static_cast<std::int32_t>(packed.size()), 0, 0, result);
        EXPECT_TRUE(ours == input.bytes) << input.name;
        EXPECT_EQ(result, InflateResult::Ok) << input.name;
    }
}

TEST(ZlibDeflateTest, SmallAndStoredForms) {
    EXPECT_EQ(Deflate({}), (Bytes{0x03, 0x00}));
    EXPECT_EQ(Deflate({0x41}).size(), 3u);
    const Bytes random = RandomBytes(65536, 9);
    const Bytes stored = Deflate(random);
    ASSERT_EQ(stored.size(), 65546u);
    EXPECT_EQ(stored[0], 0x00);
    EXPECT_EQ(stored[1], 0xFF);
    EXPECT_EQ(stored[2], 0xFF);
    EXPECT_EQ(stored[65540], 0x01);  // the last block: one byte
    EXPECT_EQ(stored[65541], 0x01);
    EXPECT_EQ(stored[65542], 0x00);
    const Bytes thousand = Deflate(RandomBytes(1000, 3));
    EXPECT_EQ(thousand.size(), 1005u);
    // A sub-range of a vector.
    const Bytes text{'x', 'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'y'};
    const Bytes inner = ZlibDeflate::DeflateVector(text, 1, 9);
    InflateResult result;
    EXPECT_EQ(ZlibInflate::Inflate(inner.data(), 0, static_cast<std::int32_t>(inner.size()), 0, 0, result),
              Bytes(text.begin() + 1, text.end() - 1));
    for (auto [offset, count] : {std::pair{-1, 2}, std::pair{0, -1}, std::pair{5, 7}}) {
        try {
            ZlibDeflate::DeflateVector(text, offset, count);
            ADD_FAILURE();
        } catch (const ArgumentOutOfRangeException& e) {
            EXPECT_STREQ(e.what(), "Specified argument was out of the range of valid values.");
        }
    }
}

TEST(ZlibDeflateTest, RunsAndWindowEdge) {
    // 259 equal bytes: literal + match 258 at distance 1: 3 + 8 + 7 + 5 + 7 bits = 30 bits -> 4 bytes.
    EXPECT_EQ(Deflate(Bytes(259, 7)).size(), 4u);
    // 260: one more literal (8 bits) -> 38 bits -> 5 bytes.
    EXPECT_EQ(Deflate(Bytes(260, 7)).size(), 5u);
    // A 200-byte block repeated at distance exactly 32768 is found; at 32769 it is not.
    auto sizeAt = [](int distance) {
        Bytes b = RandomBytes(distance + 200, 77);
        for (std::uint8_t& x : b)
            x = static_cast<std::uint8_t>(x % 16 + 'a');  // compressible enough to stay fixed-code
        for (int i = 0; i < 200; ++i) b[distance + i] = b[i];
        const Bytes packed = ZlibDeflate::DeflateVector(b, 0, static_cast<std::int32_t>(b.size()));
        InflateResult result;
        EXPECT_EQ(ZlibInflate::Inflate(packed.data(), 0, static_cast<std::int32_t>(packed.size()), 0, 0, result), b);
        return packed.size();
    };
    EXPECT_LT(sizeAt(32768) + 50, sizeAt(32769));
}

// Sizes around the format's edges (match lengths, the window, stored-block
// sizes) up to 64 MB, in every kind of content: ours inflates back through
// zlib and through our inflate.
TEST(ZlibDeflateTest, RoundTripTableUpTo64MB) {
    std::mt19937 rng(64);
    auto make = [&rng](int kind, std::size_t size) {
        Bytes b(size);
        switch (kind) {
        case 0:  // random
            for (auto& x : b) x = static_cast<std::uint8_t>(rng());
            break;
        case 1:  // one run
            std::fill(b.begin(), b.end(), static_cast<std::uint8_t>(0xA5));
            break;
        case 2:  // gradients with noise
            for (std::size_t i = 0; i < size; ++i)
                b[i] = static_cast<std::uint8_t>(i % 256 + (i / 256) * 3 + rng() % 3);
            break;
        default: {  // words, runs and repeats from far back
            std::size_t i = 0;
            const char* words[] = {"frame ", "stage ", "clip ", "sound\n", "vector "};
            while (i < size) {
                const unsigned pick = rng() % 8;
                if (pick < 5) {
                    for (const char* w = words[pick]; *w && i < size; ++w) b[i++] = static_cast<std::uint8_t>(*w);
                } else if (pick == 5) {
                    const std::size_t n = std::min<std::size_t>(size - i, 1 + rng() % 600);
                    std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(i), n, static_cast<std::uint8_t>(rng()));
                    i += n;
                } else if (i > 0) {
                    const std::size_t distance = 1 + rng() % std::min<std::size_t>(i, 40000);
                    for (std::size_t n = 3 + rng() % 400; n > 0 && i < size; --n, ++i) b[i] = b[i - distance];
                } else {
                    b[i++] = static_cast<std::uint8_t>(rng());
                }
            }
        }
        }
        return b;
    };
    const std::size_t sizes[] = {1,     3,     4,     257,   258,      259,       32767,    32768,
                                 32769, 65535, 65536, 65537, 1u << 20, 16u << 20, 64u << 20};
    for (int kind = 0; kind < 4; ++kind) {
        for (std::size_t size : sizes) {
            if (size > (1u << 20) && kind != 3 && size != (16u << 20)) continue;  // 64 MB: the mixed kind only
            SCOPED_TRACE(testing::Message() << "kind " << kind << " size " << size);
            const Bytes input = make(kind, size);
            const Bytes packed = Deflate(input);
            bool ok = false;
            ASSERT_TRUE(CodecTestData::ZlibRawInflate(packed, input.size(), ok) == input);
            ASSERT_TRUE(ok);
            InflateResult result;
            const Bytes ours =
                ZlibInflate::Inflate(packed.data(), 0, static_cast<std::int32_t>(packed.size()), 0, 0, result);
            ASSERT_EQ(result, InflateResult::Ok);
            ASSERT_TRUE(ours == input);
            // Never worse than stored blocks.
            ASSERT_LE(packed.size(), size + (size / 65535) * 5 + 5);
        }
    }
}

// On text the single fixed-code block is no larger than zlib's level 1 with
// its dynamic codes: the longer chain walk finds more. (Where random bytes or
// long runs dominate, zlib's dynamic and stored blocks are smaller than any
// one fixed-code block.)
TEST(ZlibDeflateTest, TextNoLargerThanZlibFastest) {
    for (const auto& input : CodecTestData::Inputs()) {
        if (input.name != "text") continue;
        EXPECT_LE(Deflate(input.bytes).size(), CodecTestData::ZlibRawDeflate(input.bytes, 1, 0).size()) << input.name;
    }
}

Bytes Lzma(const Bytes& data) { return LzmaEncoder::EncodeToVector(data, 0, static_cast<std::int32_t>(data.size())); }

Bytes DecodeOurs(const Bytes& stream, LzmaDecoder::DecodeStatus& status) {
    std::uint64_t size = 0;
    for (int i = 0; i < 8; ++i) size |= static_cast<std::uint64_t>(stream[5 + i]) << (8 * i);
    return LzmaDecoder::Decode(stream.data(), 5, stream.data(), static_cast<std::int32_t>(stream.size()), 13,
                               static_cast<std::int32_t>(stream.size()) - 13, static_cast<std::int32_t>(size), &status);
}

TEST(LzmaEncoderTest, RoundTripsThroughLiblzmaAndOurs) {
    for (const auto& input : CodecTestData::Inputs()) {
        const Bytes stream = Lzma(input.bytes);
        ASSERT_GE(stream.size(), 18u);
        EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 5), (Bytes{0x5D, 0x00, 0x00, 0x10, 0x00}));
        bool ok = false;
        EXPECT_TRUE(CodecTestData::LiblzmaAloneDecode(stream, ok) == input.bytes) << input.name;
        EXPECT_TRUE(ok) << input.name;
        LzmaDecoder::DecodeStatus status;
        EXPECT_TRUE(DecodeOurs(stream, status) == input.bytes) << input.name;
        EXPECT_EQ(status.complete, !input.bytes.empty()) << input.name;
    }
}

TEST(LzmaEncoderTest, FixedForms) {
    EXPECT_EQ(Lzma({}), (Bytes{0x5D, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Sub-range: the size field is the count.
    const Bytes data{1, 2, 3, 4, 5, 6};
    const Bytes part = LzmaEncoder::EncodeToVector(data, 2, 3);
    EXPECT_EQ(part[5], 3);
    LzmaDecoder::DecodeStatus status;
    EXPECT_EQ(DecodeOurs(part, status), (Bytes{3, 4, 5}));
    EXPECT_TRUE(status.complete);
    // 1,000 equal bytes: one literal and four matches compress to a handful of bytes.
    EXPECT_LT(Lzma(Bytes(1000, 'z')).size(), 40u);
    EXPECT_THROW(LzmaEncoder::Encode(nullptr, 4, 0, 0), ArgumentNullException);
    EXPECT_NO_THROW(LzmaEncoder::Encode(nullptr, 0, 0, 0));
    for (auto [offset, count] : {std::pair{-1, 1}, std::pair{0, -1}, std::pair{4, 3}}) {
        try {
            LzmaEncoder::Encode(data.data(), 6, offset, count);
            ADD_FAILURE();
        } catch (const ArgumentOutOfRangeException& e) {
            EXPECT_STREQ(e.what(), "Specified argument was out of the range of valid values. (Parameter 'count')");
        }
    }
}

}  // namespace Veltrane::EncoderTests
