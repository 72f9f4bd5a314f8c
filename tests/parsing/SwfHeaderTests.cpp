#include <gtest/gtest.h>
#include <zlib.h>

#include "parsing/SwfHeader.h"
#include "parsing/SwfParser.h"
#include "parsing/SwfReadException.h"
#include "parsing/ZlibInflate.h"
#include "tests/support/CodecTestData.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::SwfHeaderTests {

using CodecTestData::Bytes;
using Parsing::SwfHeader;
using Parsing::SwfParser;
using Parsing::SwfReadException;
using Testing::SwfCompression;

std::string HeaderError(const Bytes& file) {
    try {
        SwfParser::ReadHeader(file);
    } catch (const SwfReadException& e) {
        return e.what();
    }
    return "<no error>";
}

void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// An FWS file: RECT 00, the frame rate bytes, frame count 1, then padding to |size| bytes.
Bytes Fws(std::uint32_t declared, std::size_t size, std::uint8_t rateFraction = 0, std::uint8_t rateInteger = 24) {
    Bytes b{'F', 'W', 'S', 10, 0, 0, 0, 0, 0x00, rateFraction, rateInteger, 1, 0};
    b.resize(std::max(size, b.size()), 0);
    PutU32(b, 4, declared);
    return b;
}

TEST(SwfHeaderTest, SignatureErrors) {
    EXPECT_EQ(HeaderError(Bytes(7, 'F')), "File is 7 bytes; a SWF needs at least 8.");
    EXPECT_EQ(HeaderError({'F', 'W', 'T', 1, 0, 0, 0, 0}), "Not a SWF file: signature 'FWT'.");
    EXPECT_EQ(HeaderError({'X', 'W', 'S', 1, 0, 0, 0, 0}), "Unknown SWF compression signature 'XWS'.");
    EXPECT_EQ(HeaderError({'F', 'W', 'S', 1, 8, 0, 0, 0}), "Bit read past end of window at 0.");
    EXPECT_EQ(HeaderError({'F', 'W', 'S', 1, 20, 0, 0, 0, 0x00, 0x00}), "Read of 1 byte(s) at 2 exceeds window end 2.");
    EXPECT_EQ(HeaderError({'C', 'W', 'S', 1, 20, 0, 0, 0, 0x78, 0x9C}),
              "Compressed SWF has no payload after the zlib header.");
    EXPECT_EQ(HeaderError({'C', 'W', 'S', 1, 20, 0, 0, 0, 0x78, 0x9C, 0x07, 0x00}), "zlib payload is not readable.");
    EXPECT_EQ(HeaderError(Bytes{'Z', 'W', 'S', 13, 20, 0, 0, 0, 0, 0, 0, 0, 0x5D, 0, 0, 0}),
              "LZMA SWF is truncated inside its property block.");
}

TEST(SwfHeaderTest, UncompressedLengths) {
    struct Case {
        std::uint32_t declared;
        std::size_t size;
        std::size_t body;
        std::uint32_t declaredAfter;
        std::int32_t available;
    } cases[] = {
        {0, 1000, 992, 0, 1000},
        {100, 1000, 92, 100, 100},
        {2000, 1000, 992, 2000, 1000},
        {0xFFFFFFFFu, 1000, 992, 1000, 1000},
        {8, 50, 42, 8, 50},
    };
    for (const Case& c : cases) {
        auto [header, body] = SwfParser::ReadHeader(Fws(c.declared, c.size));
        EXPECT_EQ(body->size(), c.body) << c.declared;
        EXPECT_EQ(header->DeclaredLength, c.declaredAfter) << c.declared;
        EXPECT_EQ(header->AvailableLength, c.available) << c.declared;
        EXPECT_EQ(header->FileLength, static_cast<std::int32_t>(c.size));
        EXPECT_EQ(header->Compression, 0);
        EXPECT_EQ(header->Version, 10);
        EXPECT_EQ(header->FrameCount, 1);
    }
}

TEST(SwfHeaderTest, FrameRates) {
    struct Case {
        std::uint8_t fraction, integer;
        float rate;
        double exact;
    } cases[] = {{0x00, 0x18, 24.0f, 24.0},      {0x80, 0x0C, 12.5f, 12.5},   {0x00, 0x00, 12.0f, 0.0},
                 {0x01, 0x00, 12.0f, 1.0 / 256}, {0x00, 0xFF, 255.0f, 255.0}, {0x03, 0x00, 0.01171875f, 3.0 / 256}};
    for (const Case& c : cases) {
        auto [header, body] = SwfParser::ReadHeader(Fws(20, 20, c.fraction, c.integer));
        EXPECT_FLOAT_EQ(header->FrameRate, c.rate);
        EXPECT_DOUBLE_EQ(header->FrameRateExact, c.exact);
    }
}

TEST(SwfHeaderTest, ThreeCompressionsGiveOneBody) {
    Testing::SwfWriter writer(10, {0, 11000, 0, 8000}, 24.0);
    writer.SetBackgroundColor({10, 20, 30, 255});
    for (int i = 0; i < 50; ++i) writer.FrameLabel("label" + std::to_string(i)).ShowFrame();
    writer.End();
    const Bytes fws = writer.Build(SwfCompression::None);
    auto [plainHeader, plainBody] = SwfParser::ReadHeader(fws);
    EXPECT_EQ(SwfParser::DescribeHeader(*plainHeader),
              "SWF v10 None 550x400px @24fps, 50 frame(s), " + std::to_string(fws.size()) + " bytes");
    for (SwfCompression compression : {SwfCompression::Zlib, SwfCompression::Lzma}) {
        const Bytes file = writer.Build(compression);
        auto [header, body] = SwfParser::ReadHeader(file);
        EXPECT_EQ(*body, *plainBody);
        EXPECT_EQ(header->DeclaredLength, fws.size());
        EXPECT_EQ(header->AvailableLength, static_cast<std::int32_t>(fws.size()));
        EXPECT_EQ(header->FileLength, static_cast<std::int32_t>(file.size()));
        const std::string word = compression == SwfCompression::Zlib ? "Zlib" : "Lzma";
        EXPECT_EQ(SwfParser::DescribeHeader(*header),
                  "SWF v10 " + word + " 550x400px @24fps, 50 frame(s), " + std::to_string(fws.size()) + " bytes");
    }
}

TEST(SwfHeaderTest, CompressedOddities) {
    Testing::SwfWriter writer(9);
    for (int i = 0; i < 20; ++i) writer.ShowFrame();
    writer.End();
    const Bytes plain = writer.Build(SwfCompression::None);
    Bytes cws = writer.Build(SwfCompression::Zlib);
    cws[8] = 0x00;  // zlib header bytes are never examined
    cws[9] = 0x00;
    EXPECT_EQ(SwfParser::ReadHeader(cws).second->size(), plain.size() - 8);
    // Declared length 0: the inflater estimates, the body is all of the data.
    PutU32(cws, 4, 0);
    auto [header, body] = SwfParser::ReadHeader(cws);
    EXPECT_EQ(body->size(), plain.size() - 8);
    EXPECT_EQ(header->DeclaredLength, 0u);
    EXPECT_EQ(header->AvailableLength, static_cast<std::int32_t>(plain.size()));
    // Cut short: a shorter body, no error.
    Bytes cut = writer.Build(SwfCompression::Zlib);
    cut.resize(cut.size() - 10);
    EXPECT_LT(SwfParser::ReadHeader(cut).second->size(), plain.size() - 8);
    // ZWS with compressed length 0 and an implausible declared length.
    Bytes zws = writer.Build(SwfCompression::Lzma);
    PutU32(zws, 8, 0);
    PutU32(zws, 4, 0xFFFFFFFF);
    auto [zHeader, zBody] = SwfParser::ReadHeader(zws);
    EXPECT_EQ(zBody->size(), plain.size() - 8);
    EXPECT_EQ(zHeader->DeclaredLength, plain.size());
}

TEST(SwfHeaderTest, DeclaredSizeDoesNotAllocate) {
    // A tiny CWS declaring the largest plausible length decodes without a 512 MiB buffer.
    Bytes cws{'C', 'W', 'S', 10, 0, 0, 0, 0x20, 0x78, 0x9C};
    const Bytes packed = CodecTestData::ZlibRawDeflate({0x00, 0x00, 0x18, 0x01, 0x00}, 6, 0);
    cws.insert(cws.end(), packed.begin(), packed.end());
    auto [header, body] = SwfParser::ReadHeader(cws);
    EXPECT_EQ(body->size(), 5u);
    EXPECT_LT(body->capacity(), 1u << 20);
    EXPECT_EQ(header->AvailableLength, 13);
    EXPECT_EQ(header->DeclaredLength, 0x20000000u);
}

TEST(SwfHeaderTest, InflateCapStopsAtLimit) {
    // The header step passes a limit even when the declared length is implausible; the
    // inflater reports Limit rather than producing more.
    const Bytes zeros(4000, 0);
    const Bytes packed = CodecTestData::ZlibRawDeflate(zeros, 9, 0);
    Parsing::InflateResult result;
    const Bytes out =
        Parsing::ZlibInflate::Inflate(packed.data(), 0, static_cast<std::int32_t>(packed.size()), 0, 1000, result);
    EXPECT_EQ(out.size(), 1000u);
    EXPECT_EQ(result, Parsing::InflateResult::Limit);
}

TEST(SwfHeaderTest, FormatHeaderNumber) {
    EXPECT_EQ(Parsing::FormatHeaderNumber(2, 12.0), "12");
    EXPECT_EQ(Parsing::FormatHeaderNumber(1, 27.5), "27.5");
    EXPECT_EQ(Parsing::FormatHeaderNumber(1, 550.0), "550");
    EXPECT_EQ(Parsing::FormatHeaderNumber(2, 24.50), "24.5");
    EXPECT_EQ(Parsing::FormatHeaderNumber(2, 0.05), "0.05");
    EXPECT_EQ(Parsing::FormatHeaderNumber(0, 100.0), "100");
    SwfHeader empty;
    empty.FrameSize = Types::TwipsRect{10, 0, 0, 400};
    empty.FrameRate = 12.5f;
    EXPECT_EQ(SwfParser::DescribeHeader(empty), "SWF v0 None 0x0px @12.5fps, 0 frame(s), 0 bytes");
}

}  // namespace Veltrane::SwfHeaderTests

namespace Veltrane::SwfHeaderTests {

// Needs about 1 GiB of memory and a few seconds: run by hand with
// --gtest_also_run_disabled_tests.
TEST(SwfHeaderTest, DISABLED_CompressedBodyBeyondTheCapIsRefused) {
    const Bytes zeros(1 << 20, 0);
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes packed(4 << 20);
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    const Bytes fields{0x00, 0x00, 0x18, 0x01, 0x00};
    z.next_in = const_cast<Bytef*>(fields.data());
    z.avail_in = 5;
    deflate(&z, Z_NO_FLUSH);
    for (int i = 0; i < 600; ++i) {
        z.next_in = const_cast<Bytef*>(zeros.data());
        z.avail_in = static_cast<uInt>(zeros.size());
        deflate(&z, i == 599 ? Z_FINISH : Z_NO_FLUSH);
    }
    packed.resize(z.total_out);
    deflateEnd(&z);
    Bytes cws{'C', 'W', 'S', 10, 0, 0, 0, 0, 0x78, 0xDA};
    cws.insert(cws.end(), packed.begin(), packed.end());
    EXPECT_EQ(HeaderError(cws), "Compressed SWF body exceeds 536870912 bytes.");
}

}  // namespace Veltrane::SwfHeaderTests
