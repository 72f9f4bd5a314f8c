#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "parsing/ActionPrefetchCache.h"
#include "parsing/SwfBitReader.h"
#include "parsing/SwfBufferOrigins.h"
#include "parsing/SwfReadException.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::SwfBitReaderTests {

using Parsing::SwfBitReader;
using Parsing::SwfReadException;
using Bytes = std::vector<std::uint8_t>;

template <typename Fn>
std::string ReadError(Fn&& fn) {
    try {
        fn();
    } catch (const SwfReadException& e) {
        return e.what();
    }
    return "<no error>";
}

TEST(SwfBitReaderTest, ExceptionTypeName) {
    SwfReadException e("x");
    EXPECT_STREQ(e.TypeName(), "SwfReadException");
    EXPECT_STREQ(e.what(), "x");
}

TEST(SwfBitReaderTest, ConstructionAndWindows) {
    EXPECT_THROW(
        {
            try {
                SwfBitReader r(SwfBitReader::Buffer{});
            } catch (const ArgumentNullException& e) {
                EXPECT_STREQ(e.what(), "Value cannot be null. (Parameter 'data')");
                throw;
            }
        },
        ArgumentNullException);
    EXPECT_THROW(SwfBitReader(nullptr, 4, 0, 0), ArgumentNullException);
    EXPECT_NO_THROW(SwfBitReader(nullptr, 0, 0, 0));
    Bytes data{1, 2, 3, 4};
    SwfBitReader r(data);
    for (auto [offset, length] : {std::pair{-1, 0}, std::pair{0, 5}, std::pair{2, -1}, std::pair{4, 1}}) {
        try {
            r.SetWindow(offset, length);
            ADD_FAILURE() << offset << "," << length;
        } catch (const ArgumentOutOfRangeException& e) {
            EXPECT_STREQ(e.what(), "Reader window lies outside the buffer.");
        }
    }
    r.SetWindow(1, 2);
    EXPECT_EQ(r.ReadUI16(), 0x0302);
    SwfBitReader sub = r.SubReader(3, 1);
    EXPECT_EQ(sub.ReadUI8(), 4);
    EXPECT_EQ(r.Position(), 3);
}

TEST(SwfBitReaderTest, EmptyWindowAtBufferEnd) {
    Bytes data{1, 2, 3};
    SwfBitReader r(data.data(), 3, 3, 0);
    EXPECT_EQ(ReadError([&] { r.ReadUI8(); }), "Read of 1 byte(s) at 3 exceeds window end 3.");
    EXPECT_EQ(ReadError([&] { r.ReadUBits(1); }), "Bit read past end of window at 3.");
    EXPECT_EQ(r.ReadString(10), u"");
    EXPECT_EQ(r.Position(), 3);
}

TEST(SwfBitReaderTest, BitFieldsAndAlignment) {
    Bytes data{0b10110000, 0x34, 0x12, 0xFF};
    SwfBitReader r(data);
    EXPECT_EQ(r.ReadUBits(3), 0b101u);
    EXPECT_EQ(r.ReadUI16(), 0x1234);  // skips the remaining 5 bits
    EXPECT_EQ(r.ReadSBits(1), -1);
    r.Skip(0);
    EXPECT_EQ(r.Position(), 4);
    EXPECT_EQ(r.BitIndex(), 0);
    r.Seek(0);
    EXPECT_EQ(r.ReadUBits(0), 0u);
    EXPECT_EQ(r.Position(), 0);
    EXPECT_EQ(ReadError([&] { r.ReadUBits(33); }), "Invalid unsigned bit width 33.");
    EXPECT_EQ(ReadError([&] { r.ReadUBits(-1); }), "Invalid unsigned bit width -1.");
    EXPECT_EQ(r.Position(), 0);
    EXPECT_EQ(r.ReadSBits(4), -5);  // 1011
    EXPECT_EQ(ReadError([&] { r.ReadUBits(30); }), "Bit read past end of window at 4.");
    EXPECT_EQ(r.Position(), 4);
}

TEST(SwfBitReaderTest, FastPathMatchesBitByBit) {
    std::mt19937 rng(5);
    Bytes data(40);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    for (int start = 0; start < 24; ++start) {
        for (int lead = 0; lead < 8; ++lead) {
            for (int width = 0; width <= 32; ++width) {
                SwfBitReader fast(data);
                fast.Seek(start);
                fast.ReadUBits(lead);
                const std::uint32_t value = fast.ReadUBits(width);
                // Reference: bit by bit from the array.
                std::uint32_t expected = 0;
                const int first = start * 8 + lead;
                for (int i = 0; i < width; ++i) {
                    const int bit = first + i;
                    expected = (expected << 1) | ((data[bit / 8] >> (7 - bit % 8)) & 1u);
                }
                ASSERT_EQ(value, expected) << start << " " << lead << " " << width;
                ASSERT_EQ(fast.Position() * 8 + fast.BitIndex(), first + width);
            }
        }
    }
    // The last bytes, where only the slow path runs.
    SwfBitReader tail(data);
    tail.Seek(36);
    EXPECT_EQ(tail.ReadUBits(32), (std::uint32_t(data[36]) << 24) | (data[37] << 16) | (data[38] << 8) | data[39]);
}

TEST(SwfBitReaderTest, NumbersAndFixedPoint) {
    Bytes data{0xFE, 0x80, 0xFF, 0x00, 0x80, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x3F, 0x01};
    SwfBitReader r(data);
    EXPECT_EQ(r.ReadSI8(), -2);
    EXPECT_FLOAT_EQ(r.ReadFixed8(), -0.5f);
    EXPECT_FLOAT_EQ(r.ReadFixed(), -0.5f);
    EXPECT_FLOAT_EQ(r.ReadFloat(), 1.0f);
    EXPECT_EQ(ReadError([&] { r.ReadUI16(); }), "Read of 2 byte(s) at 11 exceeds window end 12.");
    EXPECT_EQ(r.Position(), 11);
}

TEST(SwfBitReaderTest, EncodedU32) {
    struct Case {
        Bytes bytes;
        std::uint32_t value;
        int length;
    } cases[] = {
        {{0x05}, 5, 1},
        {{0x80, 0x01}, 128, 2},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 0xFFFFFFFFu, 5},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, 0xFFFFFFFFu, 5},
    };
    for (const Case& c : cases) {
        SwfBitReader r(c.bytes);
        EXPECT_EQ(r.ReadEncodedU32(), c.value);
        EXPECT_EQ(r.Position(), c.length);
    }
    Bytes cut{0x80, 0x80};
    SwfBitReader r(cut);
    EXPECT_EQ(ReadError([&] { r.ReadEncodedU32(); }), "Read of 1 byte(s) at 2 exceeds window end 2.");
}

TEST(SwfBitReaderTest, Strings) {
    Bytes data{'a', 'b', 0, 0x82, 0xA0, 0, 0xE9, 0x41, 0};
    SwfBitReader r(data);
    EXPECT_EQ(r.ReadString(5), u"ab");
    EXPECT_EQ(r.ReadString(5), u"\u3042");
    EXPECT_EQ(r.ReadString(6), u"\uFFFDA");
    r.Seek(6);
    EXPECT_EQ(r.ReadUtf8String(), u"\u00e9A");
    EXPECT_EQ(r.Position(), 9);
    // Unterminated: ends at the window end.
    SwfBitReader w = r.SubReader(0, 2);
    EXPECT_EQ(w.ReadString(6), u"ab");
    EXPECT_EQ(w.Position(), 2);
    // The SWF-version rule for old movies.
    const Bytes quote{0x93, 0x48, 0x8B, 0x9E};
    EXPECT_EQ(SwfBitReader::DecodeString(quote.data(), 4, 5), (std::u16string{0x201C, 0x48, 0x2039, 0x017E}));
    const Bytes ends{'x', 0x82};
    EXPECT_EQ(SwfBitReader::DecodeString(ends.data(), 2, 5), u"x\u201A");
    const Bytes misc{0x80, 0x81, 0xE9};
    EXPECT_EQ(SwfBitReader::DecodeString(misc.data(), 3, 5), u"\u20AC\u0081\u00E9");
}

TEST(SwfBitReaderTest, LengthPrefixedStringAndBytes) {
    Bytes data{3, 'a', 0, 'b', 5, 'x', 'y', 'z'};
    SwfBitReader r(data);
    EXPECT_EQ(r.ReadLengthPrefixedString(6), std::u16string(u"a\0b", 3));
    EXPECT_EQ(ReadError([&] { r.ReadLengthPrefixedString(6); }), "Read of 5 byte(s) at 5 exceeds window end 8.");
    r.Seek(5);
    try {
        r.ReadBytes(-1);
        ADD_FAILURE();
    } catch (const ArgumentOutOfRangeException& e) {
        EXPECT_STREQ(e.what(), "count");
    }
    EXPECT_EQ(r.ReadBytes(0), Bytes{});
    EXPECT_EQ(r.ReadBytes(3), (Bytes{'x', 'y', 'z'}));
    EXPECT_EQ(ReadError([&] { r.ReadBytes(1); }), "Read of 1 byte(s) at 8 exceeds window end 8.");
}

TEST(SwfBitReaderTest, SeekAndSkip) {
    Bytes data(10);
    SwfBitReader r(data.data(), 10, 2, 6);
    r.Seek(8);
    EXPECT_EQ(ReadError([&] { r.Seek(9); }), "Seek to 9 outside window [2,8].");
    EXPECT_EQ(ReadError([&] { r.Seek(1); }), "Seek to 1 outside window [2,8].");
    r.Seek(4);
    r.Skip(-100);
    EXPECT_EQ(r.Position(), 2);
    r.Skip(INT64_MAX / 2);
    EXPECT_EQ(r.Position(), 8);
}

TEST(SwfBitReaderTest, Records) {
    Testing::SwfByteWriter w;
    w.Rect({-20, 11000, 5, 8000});
    w.Matrix({1.5, -0.25, 0.5, 0.125, 300, -40});
    w.U8(0x00);  // RECT with Nbits 0
    w.U8(0x00);  // identity MATRIX
    w.Rgb({1, 2, 3, 4});
    w.Rgba({5, 6, 7, 8});
    const Bytes data = w.Data();
    SwfBitReader r(data);
    EXPECT_EQ(r.ReadRect(), (Types::TwipsRect{-20, 11000, 5, 8000}));
    const Types::Matrix2D m = r.ReadMatrix();
    EXPECT_FLOAT_EQ(m.a, 1.5f);
    EXPECT_FLOAT_EQ(m.d, -0.25f);
    EXPECT_FLOAT_EQ(m.b, 0.5f);
    EXPECT_FLOAT_EQ(m.c, 0.125f);
    EXPECT_FLOAT_EQ(m.tx, 300);
    EXPECT_FLOAT_EQ(m.ty, -40);
    const std::int32_t before = r.Position();
    EXPECT_EQ(r.ReadRect(), (Types::TwipsRect{0, 0, 0, 0}));
    EXPECT_EQ(r.ReadMatrix(), Types::Matrix2D::Identity());
    EXPECT_EQ(r.Position(), before + 2);
    EXPECT_EQ(r.ReadRgb(), (Types::Color32{1, 2, 3, 255}));
    EXPECT_EQ(r.ReadRgba(), (Types::Color32{5, 6, 7, 8}));
}

TEST(SwfBitReaderTest, ColorTransforms) {
    {
        // HasAdd, HasMult, Nbits 0: multipliers 0, offsets 0, alpha multiplier 1.
        Bytes data{0b11000000};
        SwfBitReader r(data);
        const Types::ColorTransform c = r.ReadCxform();
        EXPECT_EQ(c.redMultiplier, 0);
        EXPECT_EQ(c.blueMultiplier, 0);
        EXPECT_EQ(c.redOffset, 0);
        EXPECT_EQ(c.alphaMultiplier, 1);
        EXPECT_EQ(r.Position(), 1);
        SwfBitReader r4(data);
        EXPECT_EQ(r4.ReadCxformWithAlpha().alphaMultiplier, 0);
    }
    {
        Bytes data{0x00, 0xAA};
        SwfBitReader r(data);
        EXPECT_EQ(r.ReadCxform(), Types::ColorTransform{});
        EXPECT_EQ(r.Position(), 1);
    }
    {
        // 10-bit fields: mult 256, -256, 128, 256; add 255, 0, -255, 51.
        Testing::SwfBitWriter bw;
        bw.WriteBits(1, 1);
        bw.WriteBits(1, 1);
        bw.WriteBits(10, 4);
        for (int v : {256, -256, 128, 256, 255, 0, -255, 51}) bw.WriteSignedBits(v, 10);
        bw.Align();
        const Bytes data = bw.Data();
        SwfBitReader r(data);
        const Types::ColorTransform c = r.ReadCxformWithAlpha();
        EXPECT_FLOAT_EQ(c.redMultiplier, 1.0f);
        EXPECT_FLOAT_EQ(c.greenMultiplier, -1.0f);
        EXPECT_FLOAT_EQ(c.blueMultiplier, 0.5f);
        EXPECT_FLOAT_EQ(c.alphaMultiplier, 1.0f);
        EXPECT_FLOAT_EQ(c.redOffset, 1.0f);
        EXPECT_FLOAT_EQ(c.blueOffset, -1.0f);
        EXPECT_FLOAT_EQ(c.alphaOffset, 0.2f);
        EXPECT_EQ(r.Position(), static_cast<std::int32_t>(data.size()));
        SwfBitReader cut(data.data(), static_cast<std::uint32_t>(data.size()), 0, 5);
        EXPECT_EQ(ReadError([&] { cut.ReadCxformWithAlpha(); }), "Bit read past end of window at 5.");
    }
}

TEST(SwfBufferOriginsTest, SharedBytesRememberTheirSource) {
    auto body = std::make_shared<Bytes>(Bytes{9, 8, 7, 6, 5, 4});
    SwfBitReader r(body);
    r.Skip(1);
    auto first = r.ReadSharedBytes(2);
    auto second = r.ReadSharedBytes(3);
    EXPECT_EQ(*first, (Bytes{8, 7}));
    SwfBitReader::Buffer source;
    std::int32_t offset = -1;
    ASSERT_TRUE(Parsing::SwfBufferOrigins::Find(first.get(), source, offset));
    EXPECT_EQ(source, body);
    EXPECT_EQ(offset, 1);
    ASSERT_TRUE(Parsing::SwfBufferOrigins::Find(second.get(), source, offset));
    EXPECT_EQ(source, body);
    EXPECT_EQ(offset, 3);
    const void* address = first.get();
    first.reset();
    EXPECT_FALSE(Parsing::SwfBufferOrigins::Find(address, source, offset));
    EXPECT_EQ(source, nullptr);
    EXPECT_EQ(offset, 0);
    EXPECT_FALSE(Parsing::SwfBufferOrigins::Find(nullptr, source, offset));
    // Unowned readers register nothing.
    SwfBitReader unowned(*body);
    auto block = unowned.ReadSharedBytes(2);
    EXPECT_FALSE(Parsing::SwfBufferOrigins::Find(block.get(), source, offset));
}

TEST(SwfBufferOriginsTest, RegisterPurgesDeadEntriesAtTheThreshold) {
    Parsing::SwfBufferOrigins::PurgeExpired();
    ASSERT_EQ(Parsing::SwfBufferOrigins::EntryCount(), 0u);
    auto body = std::make_shared<Bytes>(Bytes(16, 1));
    SwfBitReader r(body);
    {
        std::vector<SwfBitReader::Buffer> blocks;
        for (int i = 0; i < 4096; ++i) {
            r.Seek(0);
            blocks.push_back(r.ReadSharedBytes(1));
        }
        EXPECT_EQ(Parsing::SwfBufferOrigins::EntryCount(), 4096u);
    }
    r.Seek(0);
    auto last = r.ReadSharedBytes(1);
    EXPECT_EQ(Parsing::SwfBufferOrigins::EntryCount(), 1u);
    last.reset();
    Parsing::SwfBufferOrigins::PurgeExpired();
    EXPECT_EQ(Parsing::SwfBufferOrigins::EntryCount(), 0u);
}

TEST(SwfBufferOriginsTest, PrefetchCacheHandsOutRecordedBlocks) {
    auto body = std::make_shared<Bytes>(Bytes{1, 2, 3, 4, 5});
    Parsing::ActionPrefetchCache cache;
    cache.dataIdentity = body.get();
    cache.recording = true;
    Parsing::ActionPrefetchCache::SetCurrent(&cache);
    SwfBitReader r(body);
    r.Seek(1);
    auto recorded = r.ReadSharedBytes(3);
    cache.recording = false;
    r.Seek(1);
    auto again = r.ReadSharedBytes(3);
    EXPECT_EQ(recorded, again);
    EXPECT_EQ(r.Position(), 4);
    r.Seek(1);
    EXPECT_NE(r.ReadSharedBytes(2), recorded);  // size differs: a fresh copy
    EXPECT_EQ(cache.offsets, (std::vector<std::int32_t>{1}));
    Parsing::ActionPrefetchCache::SetCurrent(nullptr);
}

}  // namespace Veltrane::SwfBitReaderTests
