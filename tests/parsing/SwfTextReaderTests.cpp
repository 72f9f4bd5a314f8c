#include <gtest/gtest.h>

#include "tags/SwfTextCharacter.h"
#include "tests/parsing/ParserTestSupport.h"

using namespace Veltrane;
using namespace Veltrane::ParserTesting;
using Testing::SwfBitWriter;
using Testing::SwfByteWriter;
using Testing::SwfWriter;
namespace Cat = Core::SwfDiagnosticCategories;

namespace {

ParsedMovie ParseTextTags(const std::vector<std::pair<std::uint16_t, Testing::Bytes>>& tags,
                          std::uint8_t version = 10) {
    SwfWriter writer(version);
    for (const auto& [code, body] : tags) writer.Tag(code, body);
    writer.ShowFrame().End();
    return ParseWriter(writer);
}

}  // namespace

TEST(SwfTextReaderTest, RecordsGlyphsAndColours) {
    SwfBitWriter glyphs;
    glyphs.WriteBits(5, 8);
    glyphs.WriteBits(0b1111, 4);  // advance -1
    glyphs.WriteBits(6, 8);
    glyphs.WriteBits(0b0011, 4);
    glyphs.Align();
    SwfByteWriter w;
    w.U16(5).Rect({0, 10, 0, 10}).Matrix({}).U8(8).U8(4);
    w.U8(0x80).U8(0);  // defaults, no glyphs
    w.U8(0x8C).U16(3).Rgb({1, 2, 3}).U16(200).U8(2).Raw(glyphs.Data());
    w.U8(0);
    const ParsedMovie parsed = ParseTextTags({{11, w.Take()}});
    auto text = std::dynamic_pointer_cast<Tags::SwfTextCharacter>(parsed.movie->FindCharacter(5));
    ASSERT_TRUE(text) << SinkLines(parsed);
    ASSERT_EQ(text->Records.size(), 2u);
    EXPECT_EQ(text->Records[0]->TextHeight, 240u);
    EXPECT_EQ(text->Records[0]->Color, (Types::Color32{0, 0, 0, 255}));
    const auto& second = *text->Records[1];
    EXPECT_EQ(second.FontId, 3);
    EXPECT_EQ(second.Color, (Types::Color32{1, 2, 3, 255}));
    EXPECT_EQ(second.TextHeight, 200u);
    ASSERT_EQ(second.Glyphs.size(), 2u);
    EXPECT_EQ(static_cast<std::uint32_t>(second.Glyphs[0]), 5u);
    EXPECT_EQ(static_cast<std::int32_t>(second.Glyphs[0] >> 32), -1);
    EXPECT_EQ(static_cast<std::int32_t>(second.Glyphs[1] >> 32), 3);
}

TEST(SwfTextReaderTest, EditTextFieldsAndFontClassEncoding) {
    SwfByteWriter w;
    w.U16(6).Rect({0, 100, 0, 20}).U8(0x80 | 0x04).U8(0x80 | 0x08 | 0x02);  // text, colour; font class, border, html
    w.String("Caf\xC3\xA9").U16(300).Rgba({9, 8, 7, 6}).String("v").String("hi");
    ParsedMovie parsed = ParseTextTags({{69, {0x08, 0, 0, 0}}, {37, w.Take()}}, 5);
    auto edit = std::dynamic_pointer_cast<Tags::SwfEditTextCharacter>(parsed.movie->FindCharacter(6));
    ASSERT_TRUE(edit) << SinkLines(parsed);
    EXPECT_EQ(edit->FontClass, u"Caf\u00E9");
    EXPECT_EQ(edit->FontHeight, 300u);
    EXPECT_EQ(edit->TextColor, (Types::Color32{9, 8, 7, 6}));
    EXPECT_TRUE(edit->Border && edit->Html);
    EXPECT_EQ(edit->VariableName, u"v");
    EXPECT_EQ(edit->InitialText, u"hi");

    parsed = ParseTextTags({{37, SwfByteWriter().U16(6).Rect({}).U8(0).U8(0).String("").Take()}});
    edit = std::dynamic_pointer_cast<Tags::SwfEditTextCharacter>(parsed.movie->FindCharacter(6));
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->FontHeight, 240u);
    ASSERT_TRUE(edit->VariableName);
    EXPECT_TRUE(edit->VariableName->empty());
}

TEST(SwfTextReaderTest, CsmTextSettingsTargets) {
    const Testing::Bytes text = SwfByteWriter().U16(5).Rect({}).Matrix({}).U8(0).U8(0).U8(0).Take();
    auto settings = [](std::uint16_t id, std::uint8_t flags) {
        return SwfByteWriter().U16(id).U8(flags).U32(0x3F800000).U32(0).U8(0).Take();
    };
    const ParsedMovie parsed = ParseTextTags({{11, text},
                                              {74, settings(5, 0x58)},
                                              {74, settings(5, 0x48)},
                                              {74, settings(9, 0x48)},
                                              {87, SwfByteWriter().U16(7).U32(0).Take()},
                                              {74, settings(7, 0x48)}});
    auto character = std::dynamic_pointer_cast<Tags::SwfTextCharacter>(parsed.movie->FindCharacter(5));
    ASSERT_TRUE(character);
    EXPECT_TRUE(character->UseFlashType);
    EXPECT_EQ(character->GridFit, 1);
    EXPECT_EQ(character->Thickness, 1.0f);
    const std::string lines = SinkLines(parsed);
    EXPECT_NE(lines.find("is malformed: CSMTextSettings for character 5 has invalid grid fit 3."), std::string::npos)
        << lines;
    EXPECT_TRUE(SinkHas(parsed, Cat::Parser, "CSMTextSettings references undefined character 9."));
    EXPECT_TRUE(SinkHas(parsed, Cat::Parser, "CSMTextSettings references non-text character 7."));
}
