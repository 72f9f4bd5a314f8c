#include <gtest/gtest.h>

#include "tests/parsing/ParserTestSupport.h"

using namespace Veltrane;
using namespace Veltrane::ParserTesting;
using Testing::SwfByteWriter;
using Testing::SwfWriter;
using namespace Veltrane::Tags::SwfPlaceFlags;
namespace Cat = Core::SwfDiagnosticCategories;

namespace {

const Tags::SwfPlaceCommand* PlacedFirst(const ParsedMovie& parsed) {
    const auto& frames = parsed.movie->MainTimeline->Frames;
    if (frames.empty() || frames[0]->PlaceCommands.empty()) return nullptr;
    return frames[0]->PlaceCommands[0].get();
}

ParsedMovie ParsePlacementTag(std::uint16_t code, const Testing::Bytes& body, std::uint8_t version = 10) {
    SwfWriter writer(version);
    writer.Tag(code, body).ShowFrame().End();
    return ParseWriter(writer);
}

Testing::Bytes ConvolutionFilterBody(std::uint8_t x, std::uint8_t y) {
    SwfByteWriter w;
    w.U8(0x00).U8(0x01).U16(3);  // no first flags; filter list; depth 3
    w.U8(1).U8(5).U8(x).U8(y).U32(0x3F800000).U32(0);
    for (int i = 0; i < x * y; ++i) w.U32(0);
    w.U32(0xFF000000u).U8(0x03);
    return w.Take();
}

}  // namespace

TEST(SwfPlacementTest, PlaceObjectWithIdentityColorTransform) {
    SwfByteWriter w;
    w.U16(4).U16(2).Matrix({}).U8(0x00);  // id 4, depth 2, identity matrix, CXFORM with no terms
    const ParsedMovie parsed = ParsePlacementTag(4, w.Take());
    const auto* command = PlacedFirst(parsed);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->PlaceVersion, 1);
    EXPECT_TRUE(command->Has(HasCharacter) && command->Has(HasMatrix) && command->Has(HasColorTransform));
    EXPECT_FALSE(command->ColorTransform);
    EXPECT_EQ(command->CharacterId, 4);
    EXPECT_EQ(command->Depth, 2);
}

TEST(SwfPlacementTest, PlaceObject2MoveOnly) {
    const ParsedMovie parsed = ParsePlacementTag(26, {0x01, 0x05, 0x00});
    const auto* command = PlacedFirst(parsed);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->Flags, IsMove | Visible);
    EXPECT_EQ(command->Depth, 5);
}

TEST(SwfPlacementTest, PlaceObject3CacheAsBitmapWithoutByteAndImageClassName) {
    ParsedMovie parsed = ParsePlacementTag(70, {0x00, 0x04, 0x01, 0x00});
    const auto* command = PlacedFirst(parsed);
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->Has(CacheAsBitmap));

    parsed = ParsePlacementTag(70, SwfByteWriter().U8(0x00).U8(0x10).U16(1).String("Pic").Take());
    command = PlacedFirst(parsed);
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->Has(HasClassName));
    ASSERT_TRUE(command->Extension);
    EXPECT_EQ(command->Extension->ClassName, u"Pic");
}

TEST(SwfPlacementTest, ConvolutionKernelLimit) {
    ParsedMovie parsed = ParsePlacementTag(70, ConvolutionFilterBody(32, 32));
    const auto* command = PlacedFirst(parsed);
    ASSERT_NE(command, nullptr) << SinkLines(parsed);
    ASSERT_TRUE(command->Extension);
    ASSERT_EQ(command->Extension->Filters.size(), 1u);
    const auto& filter = *command->Extension->Filters[0];
    EXPECT_EQ(filter.Values.size(), 1024u);
    EXPECT_EQ(filter.Divisor, 1.0f);
    EXPECT_TRUE(filter.Clamp);
    EXPECT_TRUE(filter.PreserveAlpha);

    parsed = ParsePlacementTag(70, ConvolutionFilterBody(33, 32));
    EXPECT_EQ(PlacedFirst(parsed), nullptr);
    EXPECT_NE(SinkLines(parsed).find("is malformed: Convolution kernel size 33x32 is out of range."), std::string::npos)
        << SinkLines(parsed);
}

TEST(SwfPlacementTest, UnknownFilterIdFailsTheTag) {
    const ParsedMovie parsed = ParsePlacementTag(70, {0x00, 0x01, 0x01, 0x00, 0x01, 0x08});
    EXPECT_EQ(PlacedFirst(parsed), nullptr);
    EXPECT_NE(SinkLines(parsed).find("PlaceObject3 at offset"), std::string::npos);
    EXPECT_NE(SinkLines(parsed).find("is malformed: Unknown filter id 8."), std::string::npos);
}

TEST(SwfPlacementTest, DropShadowFields) {
    SwfByteWriter w;
    w.U8(0x00).U8(0x01).U16(1).U8(1).U8(0);
    w.Rgba({10, 20, 30, 40}).U32(0x00020000).U32(0x00030000).U32(0x00008000).U32(0x00040000).U16(0x0180);
    w.U8(0b10100011);  // inner, no knockout, composite, passes 3
    const ParsedMovie parsed = ParsePlacementTag(70, w.Take());
    const auto* command = PlacedFirst(parsed);
    ASSERT_NE(command, nullptr) << SinkLines(parsed);
    const auto& f = *command->Extension->Filters[0];
    EXPECT_EQ(f.Color, (Types::Color32{10, 20, 30, 40}));
    EXPECT_EQ(f.BlurX, 2.0f);
    EXPECT_EQ(f.Angle, 0.5f);
    EXPECT_EQ(f.Strength, 1.5f);
    EXPECT_TRUE(f.Inner);
    EXPECT_FALSE(f.Knockout);
    EXPECT_TRUE(f.CompositeSource);
    EXPECT_EQ(f.Passes, 3);
}

TEST(SwfPlacementTest, ClipActionFlagWidthFollowsTheVersion) {
    // Reserved 0, AllEventFlags, then one record: flags 0x0001 (load), size 1, action end byte, then the end.
    SwfByteWriter w;
    w.U8(0x82).U16(1).U16(3);  // clip actions + character 3
    w.U16(0).U16(0x0001);
    w.U16(0x0001).U32(1).U8(0x00).U16(0);
    const Testing::Bytes body = w.Take();
    const ParsedMovie v5 = ParsePlacementTag(26, body, 5);
    const ParsedMovie v6 = ParsePlacementTag(26, body, 6);
    const auto* c5 = PlacedFirst(v5);
    ASSERT_NE(c5, nullptr);
    ASSERT_TRUE(c5->Extension);
    ASSERT_EQ(c5->Extension->ClipActions.size(), 1u);
    EXPECT_EQ(c5->Extension->ClipActions[0]->Events, 1u);
    EXPECT_EQ(c5->Extension->ClipActions[0]->Actions->size(), 1u);
    const auto* c6 = PlacedFirst(v6);
    ASSERT_NE(c6, nullptr);
    const std::size_t records6 = c6->Extension ? c6->Extension->ClipActions.size() : 0;
    EXPECT_TRUE(records6 != 1 || c6->Extension->ClipActions[0]->Events != 1u);
}

TEST(SwfPlacementTest, KeyPressRecordWithoutKeyIsDroppedAndNextKept) {
    SwfByteWriter w;
    w.U8(0x82).U16(1).U16(3);
    w.U16(0).U32(0x00020001);
    w.U32(0x00020000).U32(0);                    // keyPress, size 0
    w.U32(0x00000001).U32(2).U8(0x07).U8(0x00);  // load, two action bytes
    w.U32(0);
    const ParsedMovie parsed = ParsePlacementTag(26, w.Take(), 8);
    const auto* command = PlacedFirst(parsed);
    ASSERT_NE(command, nullptr) << SinkLines(parsed);
    ASSERT_EQ(command->Extension->ClipActions.size(), 1u);
    EXPECT_EQ(command->Extension->ClipActions[0]->Events, 1u);
    EXPECT_EQ(command->Extension->ClipActions[0]->EnabledEvents, 1u);
    EXPECT_EQ(command->Extension->AllEventFlags, 0x00020001u);
    EXPECT_TRUE(SinkHas(parsed, Cat::Parser, "keyPress ClipActionRecord has no key-code byte."));
}

TEST(SwfPlacementTest, OversizedClipRecordKeepsEarlierRecords) {
    SwfByteWriter w;
    w.U8(0x82).U16(1).U16(3);
    w.U16(0).U32(1);
    w.U32(1).U32(1).U8(0x00);
    w.U32(1).U32(500).U8(0x00);
    const ParsedMovie parsed = ParsePlacementTag(26, w.Take(), 8);
    const auto* command = PlacedFirst(parsed);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->Extension->ClipActions.size(), 1u);
    EXPECT_TRUE(SinkHas(parsed, Cat::Parser, "ClipActionRecord declares 500 byte(s), but only 1 remain."))
        << SinkLines(parsed);
}
