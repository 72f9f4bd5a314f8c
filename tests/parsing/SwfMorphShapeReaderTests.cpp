#include <gtest/gtest.h>

#include "tags/SwfMorphShapeCharacter.h"
#include "tests/parsing/ParserTestSupport.h"

using namespace Veltrane;
using namespace Veltrane::ParserTesting;
using Testing::SwfBitWriter;
using Testing::SwfByteWriter;
using Testing::SwfWriter;
namespace Cat = Core::SwfDiagnosticCategories;

namespace {

Testing::Bytes MorphRecords(int edges) {
    SwfBitWriter b;
    b.WriteBits(0, 4);
    b.WriteBits(0, 4);
    for (int i = 0; i < edges; ++i) {
        b.WriteBits(0b11, 2);
        b.WriteBits(2, 4);  // 4-bit deltas
        b.WriteBits(1, 1);
        b.WriteSignedBits(3, 4);
        b.WriteSignedBits(-2, 4);
    }
    b.WriteBits(0, 6);
    b.Align();
    return b.Data();
}

Testing::Bytes MorphBody(bool morph2, const Testing::Bytes& styles, int startEdges, int endEdges) {
    SwfByteWriter head;
    head.U16(4).Rect({0, 100, 0, 100}).Rect({0, 200, 0, 200});
    if (morph2) head.Rect({1, 99, 1, 99}).Rect({2, 198, 2, 198}).U8(0);
    const Testing::Bytes start = MorphRecords(startEdges);
    SwfByteWriter w;
    w.Raw(head.Data())
        .U32(static_cast<std::uint32_t>(styles.size() + start.size()))
        .Raw(styles)
        .Raw(start)
        .Raw(MorphRecords(endEdges));
    return w.Take();
}

std::shared_ptr<Tags::SwfMorphShapeCharacter> ParseMorph(std::uint16_t code, const Testing::Bytes& body,
                                                         ParsedMovie& parsed) {
    SwfWriter writer;
    writer.Tag(code, body).ShowFrame().End();
    parsed = ParseWriter(writer);
    return std::dynamic_pointer_cast<Tags::SwfMorphShapeCharacter>(parsed.movie->FindCharacter(4));
}

}  // namespace

TEST(SwfMorphShapeReaderTest, EdgeCountMismatchWarnsAndKeepsTheCharacter) {
    ParsedMovie parsed;
    auto morph = ParseMorph(46, MorphBody(false, {0, 0}, 12, 10), parsed);
    ASSERT_TRUE(morph) << SinkLines(parsed);
    EXPECT_TRUE(SinkHas(parsed, Cat::Rendering,
                        "Morph shape 4 has 12 start edges and 10 end edges; interpolation uses the shorter list."))
        << SinkLines(parsed);
    EXPECT_EQ(morph->StartEdgeBounds.xMax, 100);
    EXPECT_EQ(morph->StartShape->EdgeBounds, morph->StartShape->ComputeBounds());
    EXPECT_EQ(morph->StartShape->EdgeBounds.XMax, 36);
    EXPECT_EQ(morph->EndShape->Edges.size(), 10u);
}

TEST(SwfMorphShapeReaderTest, StylesInPairs) {
    SwfByteWriter styles;
    styles.U8(3);
    styles.U8(0x11).U16(7).Matrix({}).Matrix({});    // read as a bitmap fill
    styles.U8(0x10).Matrix({}).Matrix({}).U8(0x52);  // spread 1, interpolation 1, two records
    for (int i = 0; i < 20; ++i) styles.U8(static_cast<std::uint8_t>(i));
    styles.U8(0x13).Matrix({}).Matrix({}).U8(0x00).U16(0xFF80).U16(0x0100);
    styles.U8(2);
    styles.U16(20).U16(40).U8(0x20).U8(0x00).U16(0x0280).Rgba({1, 2, 3, 4}).Rgba({5, 6, 7, 8});  // join miter
    styles.U16(20).U16(40).U8(0x00).U8(0x00).Rgba({1, 2, 3, 4}).Rgba({5, 6, 7, 8});
    ParsedMovie parsed;
    auto morph = ParseMorph(84, MorphBody(true, styles.Take(), 1, 1), parsed);
    ASSERT_TRUE(morph) << SinkLines(parsed);
    ASSERT_EQ(morph->StartShape->FillStyles.size(), 3u);
    ASSERT_EQ(morph->EndFillStyles.size(), 3u);
    EXPECT_EQ(morph->StartShape->FillStyles[0]->BitmapId, 7);
    const auto& gradient = *morph->EndFillStyles[1]->Gradient;
    EXPECT_EQ(gradient.SpreadMode, 1);
    EXPECT_EQ(gradient.InterpolationMode, 1);
    ASSERT_EQ(gradient.Records.size(), 2u);
    EXPECT_EQ(gradient.Records[0].Ratio, 5);
    EXPECT_EQ(morph->StartShape->FillStyles[2]->Gradient->FocalPoint, -0.5f);
    EXPECT_EQ(morph->EndShape->FillStyles[2]->Gradient->FocalPoint, 1.0f);
    ASSERT_EQ(morph->EndLineStyles.size(), 2u);
    EXPECT_EQ(morph->StartShape->LineStyles[0]->MiterLimitFactor, 2.5f);
    EXPECT_EQ(morph->EndLineStyles[0]->MiterLimitFactor, 2.5f);
    EXPECT_EQ(morph->EndLineStyles[1]->MiterLimitFactor, 3.0f);
    EXPECT_EQ(morph->EndLineStyles[0]->Width, 40);
    EXPECT_EQ(morph->StartShape->EdgeBounds.XMin, 1);
    EXPECT_TRUE(morph->IsMorphShape2);
    EXPECT_EQ(parsed.sink->DistinctIssueCount(), 0) << SinkLines(parsed);
}
