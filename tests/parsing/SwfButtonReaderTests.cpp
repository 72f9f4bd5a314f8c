#include <gtest/gtest.h>

#include "tags/SwfButtonCharacter.h"
#include "tags/SwfSoundCharacter.h"
#include "tests/parsing/ParserTestSupport.h"

using namespace Veltrane;
using namespace Veltrane::ParserTesting;
using Testing::SwfByteWriter;
using Testing::SwfWriter;
namespace Cat = Core::SwfDiagnosticCategories;

namespace {

std::shared_ptr<Tags::SwfButtonCharacter> ButtonOf(const ParsedMovie& parsed, std::uint16_t id) {
    return std::dynamic_pointer_cast<Tags::SwfButtonCharacter>(parsed.movie->FindCharacter(id));
}

// A DefineButton2 record with flags 0x3F: cxform, one blur filter, blend mode.
void WriteButton2Record(SwfByteWriter& w, std::uint16_t character) {
    w.U8(0x3F).U16(character).U16(1).Matrix({}).U8(0x00);
    w.U8(1).U8(1).U32(0x00010000).U32(0x00010000).U8(0x08);
    w.U8(3);
}

}  // namespace

TEST(SwfButtonReaderTest, Button2RecordsAndConditionActions) {
    SwfByteWriter w;
    w.U16(3).U8(0x01);
    const std::size_t offsetField = w.Data().size();
    w.U16(0);
    WriteButton2Record(w, 10);
    WriteButton2Record(w, 11);
    w.U8(0);
    const std::size_t actionsAt = w.Data().size();
    w.U16(7).U16(0x4208).U8(0x07).U8(0x00).U8(0x00);  // size 7 covers 3 action bytes
    w.U16(0).U16(0x0001).U8(0x06).U8(0x00);
    Testing::Bytes body = w.Take();
    const auto offset = static_cast<std::uint16_t>(actionsAt - offsetField);
    body[offsetField] = static_cast<std::uint8_t>(offset);
    body[offsetField + 1] = static_cast<std::uint8_t>(offset >> 8);

    SwfWriter writer;
    writer.Tag(34, body);
    writer.Tag(23, SwfByteWriter().U16(3).U8(0x10).U8(0x10).U8(0x10).U8(0x10).U8(0x10).U8(0x10).U8(0x00).Take());
    writer.Tag(17, SwfByteWriter().U16(3).U16(0).U16(9).U8(0x04).U16(2).U16(0).U16(0).Take());
    writer.ShowFrame().End();
    const ParsedMovie parsed = ParseWriter(writer);
    auto button = ButtonOf(parsed, 3);
    ASSERT_TRUE(button) << SinkLines(parsed);
    EXPECT_TRUE(button->TrackAsMenu);
    ASSERT_EQ(button->Records.size(), 2u);
    EXPECT_EQ(button->Records[0]->States, 0x0F);
    EXPECT_EQ(button->Records[0]->Filters.size(), 1u);
    EXPECT_EQ(button->Records[1]->BlendMode, 3);
    ASSERT_EQ(button->Actions.size(), 2u);
    EXPECT_EQ(button->Actions[0]->Conditions, 0x008u);
    EXPECT_EQ(button->Actions[0]->KeyCode, 33u);
    EXPECT_EQ(button->Actions[0]->ActionBytes->size(), 3u);
    EXPECT_EQ(button->Actions[1]->ActionBytes->size(), 2u);
    ASSERT_EQ(button->SoundIds.size(), 1u);
    EXPECT_EQ(button->SoundIds[0][1], 9);
    ASSERT_TRUE(button->SoundInfos[1]);
    EXPECT_EQ(button->SoundInfos[1]->LoopCount, 2);
    EXPECT_FALSE(button->SoundInfos[0]);
}

TEST(SwfButtonReaderTest, CxformTransformsAndTruncation) {
    SwfByteWriter records;
    records.U16(3);
    for (std::uint16_t c : {10, 11}) records.U8(0x01).U16(c).U16(1).Matrix({});
    records.U8(0).U8(0x00);
    SwfWriter writer;
    writer.Tag(7, records.Take());
    // Add-only transforms with 6-bit fields, red, green and blue offsets 16.
    const Testing::Bytes addOnly = {0x99, 0x04, 0x10};
    SwfByteWriter three;
    three.U16(3).Raw(addOnly).Raw(addOnly).Raw(addOnly);
    writer.Tag(23, three.Take());
    writer.ShowFrame().End();
    ParsedMovie parsed = ParseWriter(writer);
    auto button = ButtonOf(parsed, 3);
    ASSERT_TRUE(button) << SinkLines(parsed);
    ASSERT_EQ(button->Actions.size(), 1u);
    EXPECT_EQ(button->Actions[0]->Conditions, 8u);
    EXPECT_EQ(button->ColorTransforms.size(), 3u);
    ASSERT_TRUE(button->ColorTransform);
    EXPECT_NE(button->Records[1]->ColorTransform.redOffset, 0.0f);

    SwfWriter cut;
    cut.Tag(7, SwfByteWriter().U16(4).U8(0).Take());
    cut.Tag(23, SwfByteWriter().U16(4).Raw(addOnly).U8(0x99).Take());
    cut.ShowFrame().End();
    parsed = ParseWriter(cut);
    button = ButtonOf(parsed, 4);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->ColorTransforms.size(), 1u);
    const std::string lines = SinkLines(parsed);
    EXPECT_NE(lines.find("DefineButtonCxform for button 4 has a truncated transform: Bit read past end of window at"),
              std::string::npos)
        << lines;
}
