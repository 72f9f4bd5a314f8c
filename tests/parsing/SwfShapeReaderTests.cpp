#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <thread>

#include "base/ParallelHelpers.h"
#include "parsing/SwfBitReader.h"
#include "parsing/SwfReadException.h"
#include "parsing/SwfShapeParser.h"
#include "tags/SwfShapeCharacter.h"
#include "tests/parsing/ParserTestSupport.h"

using namespace Veltrane;
using namespace Veltrane::ParserTesting;
using Parsing::SwfShapeParser;
using Testing::SwfBitWriter;
using Testing::SwfByteWriter;
using Testing::SwfWriter;
namespace Cat = Core::SwfDiagnosticCategories;

namespace {

// A DefineShape3 body: id, bounds, the given styles, then records.
Testing::Bytes ShapeBodyWith(std::uint16_t id, const Testing::Bytes& styles, const Testing::Bytes& records) {
    SwfByteWriter w;
    w.U16(id).Rect({0, 100, 0, 100}).Raw(styles).Raw(records);
    return w.Take();
}

// Records: widths 1/0; select fill 1; then straight edges of (dx, dy).
Testing::Bytes StraightRecords(const std::vector<std::pair<int, int>>& deltas, int bits = 17) {
    SwfBitWriter b;
    b.WriteBits(1, 4);
    b.WriteBits(0, 4);
    b.WriteBits(0, 1);
    b.WriteBits(0b00100, 5);  // fill style 1
    b.WriteBits(1, 1);
    for (const auto& [dx, dy] : deltas) {
        b.WriteBits(1, 1);
        b.WriteBits(1, 1);
        b.WriteBits(static_cast<std::uint32_t>(bits - 2), 4);
        b.WriteBits(1, 1);
        b.WriteSignedBits(dx, bits);
        b.WriteSignedBits(dy, bits);
    }
    b.WriteBits(0, 6);
    b.Align();
    return b.Data();
}

const Testing::Bytes kOneSolidFill = {1, 0x00, 1, 2, 3, 255, 0};

std::shared_ptr<Tags::SwfShapeData> DecodeShapeBody(const Testing::Bytes& body, int version) {
    auto buffer = std::make_shared<std::vector<std::uint8_t>>(body);
    Parsing::SwfBitReader reader(buffer);
    return SwfShapeParser::ParseShape(reader, version, 0);
}

}  // namespace

TEST(SwfShapeParserTest, UnknownFillTypeTexts) {
    for (std::uint8_t type : {0x11, 0x44}) {
        const Testing::Bytes body = ShapeBodyWith(1, {1, type, 0, 0, 0, 0, 0}, StraightRecords({}));
        try {
            DecodeShapeBody(body, 3);
            FAIL();
        } catch (const Parsing::SwfReadException& e) {
            char expected[64];
            std::snprintf(expected, sizeof expected, "Unknown fill style type 0x%02X.", type);
            EXPECT_STREQ(e.what(), expected);
        }
    }
}

TEST(SwfShapeParserTest, EmptyShapeKeepsInvertedEdgeBounds) {
    const auto shape = DecodeShapeBody(ShapeBodyWith(1, {0, 0}, StraightRecords({})), 3);
    EXPECT_EQ(shape->EdgeBounds, (Tags::SwfShapeRect{2147483647, -2147483647 - 1, 2147483647, -2147483647 - 1}));
    EXPECT_TRUE(shape->Edges.empty());
}

TEST(SwfShapeParserTest, StraightEdgesResolveStylesAndMidpoints) {
    const auto shape = DecodeShapeBody(ShapeBodyWith(1, kOneSolidFill, StraightRecords({{40, 20}, {-40, 0}}, 8)), 3);
    ASSERT_EQ(shape->Edges.size(), 2u);
    const auto& e = shape->Edges[0];
    EXPECT_EQ(e.FillStyle1, 0);
    EXPECT_EQ(e.FillStyle0, -1);
    EXPECT_EQ(e.EndX, 40);
    EXPECT_EQ(e.ControlX, 20);
    EXPECT_EQ(e.ControlY, 10);
    EXPECT_EQ(shape->Edges[1].EndX, 0);
    EXPECT_EQ(shape->FillStyles[0]->Color, 0xFF030201u);
    EXPECT_EQ(shape->EdgeBounds, (Tags::SwfShapeRect{0, 40, 0, 20}));
}

TEST(SwfShapeParserTest, HugeCoordinatesSaturateInBounds) {
    // The longest deltas, chained, run beyond the 32-bit range as floats.
    std::vector<std::pair<int, int>> deltas(40000, {65535, -65535});
    const auto shape = DecodeShapeBody(ShapeBodyWith(1, kOneSolidFill, StraightRecords(deltas)), 3);
    ASSERT_EQ(shape->Edges.size(), 40000u);
    EXPECT_EQ(shape->EdgeBounds.XMax, 2147483647);
    EXPECT_EQ(shape->EdgeBounds.YMin, -2147483647 - 1);
    EXPECT_EQ(shape->ComputeBounds(), shape->EdgeBounds);
    EXPECT_EQ(Tags::SaturatingRoundToInt32(1e30), 2147483647);
    EXPECT_EQ(Tags::SaturatingRoundToInt32(-1e30), -2147483647 - 1);
    EXPECT_EQ(Tags::SaturatingRoundToInt32(std::nan("")), 0);
    EXPECT_EQ(Tags::SaturatingRoundToInt32(2.5), 2);
}

TEST(SwfShapeParserTest, CountMatchesDecodeForWriterShapes) {
    for (int version : {1, 2, 3}) {
        SwfWriter writer;
        writer.DefineShape(7, {-300, 500, 20, 900}, {1, 2, 3, 4}, version);
        const Testing::Bytes& data = writer.Data();
        const std::size_t headerSize = (data[0] & 0x3F) == 0x3F ? 6 : 2;
        auto buffer = std::make_shared<std::vector<std::uint8_t>>(data.begin() + headerSize, data.end());
        Parsing::SwfBitReader counter(buffer);
        const int counted = SwfShapeParser::CountEdges(counter, version);
        Parsing::SwfBitReader decoder(buffer);
        const auto shape = SwfShapeParser::ParseShape(decoder, version, counted);
        EXPECT_EQ(counted, static_cast<int>(shape->Edges.size()));
        EXPECT_EQ(counted, 4);
    }
}

TEST(SwfShapeParserTest, StyleCountEscapeDependsOnVersion) {
    // 0xFF in DefineShape2 introduces a 16-bit count of 1.
    const Testing::Bytes styles = {0xFF, 0x01, 0x00, 0x00, 9, 8, 7, 0};
    const auto shape = DecodeShapeBody(ShapeBodyWith(1, styles, StraightRecords({})), 2);
    ASSERT_EQ(shape->FillStyles.size(), 1u);
    EXPECT_EQ(shape->FillStyles[0]->Color, 0xFF070809u);
    // In DefineShape it is 255 styles, which this body cannot hold.
    EXPECT_THROW(DecodeShapeBody(ShapeBodyWith(1, styles, StraightRecords({})), 1), Parsing::SwfReadException);
}

TEST(SwfShapeDefinitionTest, MalformedShapeIsDroppedButItsSuccessorKept) {
    SwfWriter writer;
    writer.Tag(32, ShapeBodyWith(3, {1, 0x11, 0, 0, 0, 0, 0}, StraightRecords({})));
    writer.DefineShape(3, {0, 20, 0, 20}, {1, 1, 1, 255}, 3);
    writer.Tag(32, ShapeBodyWith(4, {1, 0x11, 0, 0, 0, 0, 0}, StraightRecords({})));
    writer.ShowFrame().End();
    const std::int32_t offset = FirstTagOffset(writer) + 2;
    const ParsedMovie parsed = ParseWriter(writer);
    EXPECT_TRUE(
        SinkHas(parsed, Cat::Parser,
                "DefineShape3 at offset " + std::to_string(offset) + " is malformed: Unknown fill style type 0x11."))
        << SinkLines(parsed);
    auto shape = std::dynamic_pointer_cast<Tags::SwfShapeCharacter>(parsed.movie->FindCharacter(3));
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->EdgeCount(), 4);
    EXPECT_FALSE(parsed.movie->FindCharacter(4));
}

TEST(SwfShapeDefinitionTest, DecodedOnceAndSharedAcrossThreads) {
    SwfWriter writer;
    writer.DefineShape(3, {0, 20, 0, 20}, {1, 1, 1, 255}, 3).ShowFrame().End();
    const ParsedMovie parsed = ParseWriter(writer);
    auto shape = std::dynamic_pointer_cast<Tags::SwfShapeCharacter>(parsed.movie->FindCharacter(3));
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->EdgeCount(), 4);
    std::shared_ptr<Tags::SwfShapeData> a, b;
    std::thread first([&] { a = shape->GetShapeData(); });
    std::thread second([&] { b = shape->GetShapeData(); });
    first.join();
    second.join();
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->Edges.size(), 4u);
    EXPECT_EQ(shape->EdgeCount(), 4);
    // The decoded shape reads the movie body, not a copy.
    EXPECT_EQ(a->CharacterId, 3);
}

TEST(SwfShapeDefinitionTest, FailedDecodeIsNotRetried) {
    auto shape = std::make_shared<Tags::SwfShapeCharacter>();
    int calls = 0;
    shape->SetDeferredParse(
        [&]() -> std::shared_ptr<Tags::SwfShapeData> {
            ++calls;
            throw Parsing::SwfReadException("bad");
        },
        5);
    EXPECT_THROW(shape->GetShapeData(), Parsing::SwfReadException);
    EXPECT_THROW(shape->GetShapeData(), Parsing::SwfReadException);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(shape->EdgeCount(), 5);
}

namespace {

void CountManyShapes(int shapes, std::vector<std::thread::id>& threads) {
    SwfWriter writer;
    for (int i = 0; i < shapes; ++i)
        writer.DefineShape(static_cast<std::uint16_t>(i + 1), {0, 20 + i, 0, 20}, {1, 1, 1, 255}, 3);
    writer.ShowFrame().End();
    const ParsedMovie parsed = ParseWriter(writer);
    for (int i = 0; i < shapes; ++i) {
        auto shape = std::dynamic_pointer_cast<Tags::SwfShapeCharacter>(
            parsed.movie->FindCharacter(static_cast<std::uint16_t>(i + 1)));
        ASSERT_TRUE(shape);
        EXPECT_EQ(shape->EdgeCount(), 4);
    }
    threads.push_back(std::this_thread::get_id());
}

}  // namespace

TEST(SwfShapeDefinitionTest, ManyShapesCountOnTheCaller) {
    std::vector<std::thread::id> threads;
    CountManyShapes(63, threads);
    CountManyShapes(64, threads);
}

// Run with VELTRANE_ALL_CORES=1 in a process of its own.
TEST(SwfShapeParallelProcess, SixtyFourShapesCountOnHelpers) {
    if (Core::ParallelHelpersDisabled()) GTEST_SKIP() << "needs VELTRANE_ALL_CORES=1";
    std::vector<std::thread::id> threads;
    CountManyShapes(64, threads);
    CountManyShapes(200, threads);
}
