#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>

#include "parsing/ZlibInflate.h"
#include "tests/support/CodecTestData.h"

namespace Veltrane::ZlibInflateTests {

using CodecTestData::Bytes;
using Parsing::InflateResult;
using Parsing::ZlibInflate;

Bytes InflateAll(const Bytes& data, InflateResult& result, std::int32_t limit = 0, std::int32_t hint = 0) {
    return ZlibInflate::Inflate(data.data(), 0, static_cast<std::int32_t>(data.size()), hint, limit, result);
}

// Raw DEFLATE bits, least significant first; Huffman codes go most significant first.
class RawBitWriter {
public:
    void Bits(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) Put((value >> i) & 1);
    }
    void Code(std::uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) Put((code >> i) & 1);
    }
    Bytes Take() { return bytes_; }

private:
    void Put(std::uint32_t bit) {
        if (bit_ == 0) bytes_.push_back(0);
        bytes_.back() |= static_cast<std::uint8_t>(bit << bit_);
        bit_ = (bit_ + 1) & 7;
    }
    Bytes bytes_;
    int bit_ = 0;
};

// Fixed-code literal/length symbol.
void FixedSymbol(RawBitWriter& w, int symbol) {
    if (symbol < 144)
        w.Code(0x30 + symbol, 8);
    else if (symbol < 256)
        w.Code(0x190 + symbol - 144, 9);
    else if (symbol < 280)
        w.Code(symbol - 256, 7);
    else
        w.Code(0xC0 + symbol - 280, 8);
}

TEST(ZlibInflateTest, ZlibStreamsOfEveryKindDecode) {
    const int strategies[][2] = {{0, Z_DEFAULT_STRATEGY},
                                 {1, Z_DEFAULT_STRATEGY},
                                 {6, Z_DEFAULT_STRATEGY},
                                 {9, Z_DEFAULT_STRATEGY},
                                 {6, Z_FIXED},
                                 {6, Z_RLE},
                                 {6, Z_HUFFMAN_ONLY}};
    for (const auto& input : CodecTestData::Inputs()) {
        for (const auto& [level, strategy] : strategies) {
            if (input.bytes.size() > 1000000 && level != 6) continue;
            const Bytes packed = CodecTestData::ZlibRawDeflate(input.bytes, level, strategy);
            InflateResult result;
            const Bytes out = InflateAll(packed, result);
            EXPECT_EQ(result, InflateResult::Ok) << input.name << " level " << level << " strategy " << strategy;
            EXPECT_TRUE(out == input.bytes) << input.name << " level " << level << " strategy " << strategy;
            // A hint that is far too small, and the exact size.
            const Bytes small = InflateAll(packed, result, 0, 1);
            EXPECT_TRUE(small == input.bytes && result == InflateResult::Ok) << input.name;
            // Cut input: Truncated, and what was produced is a prefix.
            if (packed.size() > 4) {
                const Bytes cut(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed.size() / 2));
                const Bytes partial = InflateAll(cut, result);
                EXPECT_EQ(result, InflateResult::Truncated) << input.name;
                EXPECT_TRUE(std::equal(partial.begin(), partial.end(), input.bytes.begin())) << input.name;
            }
        }
    }
}

TEST(ZlibInflateTest, EmptyInputsAndTrailingBytes) {
    InflateResult result;
    EXPECT_TRUE(InflateAll({}, result).empty());
    EXPECT_EQ(result, InflateResult::Truncated);
    EXPECT_TRUE(InflateAll({0x03, 0x00}, result).empty());
    EXPECT_EQ(result, InflateResult::Ok);
    // A zlib stream with a wrong Adler-32: the trailer is never read.
    Bytes packed = CodecTestData::ZlibRawDeflate({'h', 'i'}, 6, Z_DEFAULT_STRATEGY);
    packed.insert(packed.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    EXPECT_EQ(InflateAll(packed, result), (Bytes{'h', 'i'}));
    EXPECT_EQ(result, InflateResult::Ok);
    // Sized once and copied into (see SwfPreParseTests: GCC 12's bounds warning).
    Bytes stream(2 + packed.size());
    stream[0] = 0x78;
    stream[1] = 0x9C;
    std::copy(packed.begin(), packed.end(), stream.begin() + 2);
    EXPECT_EQ(ZlibInflate::InflateAfterHeader(stream, 0, result), (Bytes{'h', 'i'}));
    EXPECT_EQ(result, InflateResult::Ok);
    EXPECT_TRUE(ZlibInflate::InflateAfterHeader({0x78, 0x9C}, 0, result).empty());
    EXPECT_EQ(result, InflateResult::Truncated);
    EXPECT_TRUE(InflateAll({0x07}, result).empty());  // block type 3
    EXPECT_EQ(result, InflateResult::Corrupt);
}

TEST(ZlibInflateTest, Limits) {
    for (const auto& input : CodecTestData::Inputs()) {
        const std::int32_t size = static_cast<std::int32_t>(input.bytes.size());
        if (size < 2 || size > 1000000) continue;
        for (int level : {0, 6}) {
            const Bytes packed = CodecTestData::ZlibRawDeflate(input.bytes, level, Z_DEFAULT_STRATEGY);
            InflateResult result;
            EXPECT_EQ(InflateAll(packed, result, size).size(), input.bytes.size());
            EXPECT_EQ(result, InflateResult::Ok) << input.name;
            const Bytes cut = InflateAll(packed, result, size - 1);
            EXPECT_EQ(result, InflateResult::Limit) << input.name;
            EXPECT_EQ(cut.size(), input.bytes.size() - 1);
            EXPECT_TRUE(std::equal(cut.begin(), cut.end(), input.bytes.begin()));
            // A fixed buffer: one byte short of the data.
            Bytes dest(input.bytes.size() - 1);
            EXPECT_EQ(ZlibInflate::InflateBuffer(packed.data(), 0, static_cast<std::int32_t>(packed.size()),
                                                 dest.data(), size - 1, 0, result),
                      size - 1);
            EXPECT_EQ(result, InflateResult::Limit);
            EXPECT_TRUE(std::equal(dest.begin(), dest.end(), input.bytes.begin()));
        }
    }
}

TEST(ZlibInflateTest, StoredBlockChecks) {
    InflateResult result;
    EXPECT_TRUE(InflateAll({0x01, 0x02, 0x00, 0xFD, 0xFE, 'a', 'b'}, result).size() == 0);
    EXPECT_EQ(result, InflateResult::Corrupt);
    EXPECT_EQ(InflateAll({0x01, 0x02, 0x00, 0xFD, 0xFF, 'a', 'b'}, result), (Bytes{'a', 'b'}));
    EXPECT_EQ(result, InflateResult::Ok);
    EXPECT_EQ(InflateAll({0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b'}, result), (Bytes{'a', 'b'}));
    EXPECT_EQ(result, InflateResult::Truncated);
    EXPECT_TRUE(InflateAll({0x01, 0x03, 0x00}, result).empty());
    EXPECT_EQ(result, InflateResult::Truncated);
}

TEST(ZlibInflateTest, FixedBlockCodeChecks) {
    auto fixed = [](std::initializer_list<int> symbols, int distanceCode) {
        RawBitWriter w;
        w.Bits(1, 1);
        w.Bits(1, 2);
        for (int s : symbols) FixedSymbol(w, s);
        if (distanceCode >= 0) w.Code(static_cast<std::uint32_t>(distanceCode), 5);
        for (int i = 0; i < 4; ++i) FixedSymbol(w, 256);
        return w.Take();
    };
    InflateResult result;
    // 'x', then length 3 at distance 1: "xxxx".
    EXPECT_EQ(InflateAll(fixed({'x', 257}, 0), result), (Bytes{'x', 'x', 'x', 'x'}));
    EXPECT_EQ(result, InflateResult::Ok);
    // Distance 2 with one byte produced.
    EXPECT_EQ(InflateAll(fixed({'x', 257}, 1), result), (Bytes{'x'}));
    EXPECT_EQ(result, InflateResult::Corrupt);
    for (int code : {30, 31}) {
        InflateAll(fixed({'x', 257}, code), result);
        EXPECT_EQ(result, InflateResult::Corrupt) << code;
    }
    for (int symbol : {286, 287}) {
        InflateAll(fixed({'x', symbol}, -1), result);
        EXPECT_EQ(result, InflateResult::Corrupt) << symbol;
    }
    // The distance reaches into the history.
    const Bytes data = fixed({'x', 257}, 1);
    const Bytes history{'h'};
    std::uint8_t dest[16];
    EXPECT_EQ(ZlibInflate::InflateWithHistory(data.data(), 0, static_cast<std::int32_t>(data.size()), &history, dest,
                                              16, 0, result),
              4);
    EXPECT_EQ(result, InflateResult::Ok);
    EXPECT_EQ(Bytes(dest, dest + 4), (Bytes{'x', 'h', 'x', 'h'}));
}

// A dynamic block whose literal code holds only 'a' and end-of-block.
Bytes DynamicLiteralsOnly(int distanceLength) {
    RawBitWriter w;
    w.Bits(1, 1);
    w.Bits(2, 2);
    w.Bits(0, 5);   // HLIT: 257
    w.Bits(0, 5);   // HDIST: 1
    w.Bits(14, 4);  // HCLEN: 18 code-length lengths
    // Order 16,17,18,0,8,7,9,6,10,5,11,4,12,3,13,2,14,1: 18 -> 1, 0 -> 2, 1 -> 2.
    const int order[18] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
    for (int s : order) w.Bits(s == 18 ? 1 : (s == 0 || s == 1) ? 2 : 0, 3);
    auto zeros = [&w](int n) {
        w.Code(0, 1);
        w.Bits(static_cast<std::uint32_t>(n - 11), 7);
    };
    zeros(97);
    w.Code(3, 2);  // 'a': length 1
    zeros(138);
    zeros(20);
    w.Code(3, 2);  // 256: length 1
    w.Code(distanceLength == 0 ? 2 : 3, 2);
    w.Code(0, 1);  // 'a'
    w.Code(0, 1);  // 'a'
    w.Code(1, 1);  // end of block
    return w.Take();
}

TEST(ZlibInflateTest, DynamicBlockWithoutDistanceCodes) {
    InflateResult result;
    EXPECT_EQ(InflateAll(DynamicLiteralsOnly(0), result), (Bytes{'a', 'a'}));
    EXPECT_EQ(result, InflateResult::Ok);
    EXPECT_EQ(InflateAll(DynamicLiteralsOnly(1), result), (Bytes{'a', 'a'}));
    EXPECT_EQ(result, InflateResult::Ok);
}

TEST(ZlibInflateTest, DeclaredSizeDoesNotDecideTheFirstAllocation) {
    // A 2-byte empty stream with a 1 GiB hint must not allocate 1 GiB up front.
    InflateResult result;
    const Bytes empty{0x03, 0x00};
    const Bytes out = ZlibInflate::Inflate(empty.data(), 0, 2, 0x3FFFFFFF, 0, result);
    EXPECT_TRUE(out.empty());
    EXPECT_LT(out.capacity(), 1u << 20);
    EXPECT_EQ(result, InflateResult::Ok);
}

}  // namespace Veltrane::ZlibInflateTests
