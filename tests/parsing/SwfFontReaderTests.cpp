#include <gtest/gtest.h>

#include "parsing/SwfParser.h"
#include "tags/SwfFontCharacter.h"
#include "tags/SwfShapeData.h"
#include "tests/parsing/ParserTestSupport.h"

using namespace Veltrane;
using namespace Veltrane::ParserTesting;
using Testing::Bytes;
using Testing::SwfBitWriter;
using Testing::SwfByteWriter;
using Testing::SwfWriter;
namespace Cat = Core::SwfDiagnosticCategories;

namespace {

constexpr std::uint16_t kFontTag = 10;
constexpr std::uint16_t kFont2Tag = 48;
constexpr std::uint16_t kFont3Tag = 75;
constexpr std::uint16_t kFont4Tag = 91;
constexpr std::uint16_t kFontInfoTag = 13;
constexpr std::uint16_t kFontInfo2Tag = 62;
constexpr std::uint16_t kFontNameTag = 88;

// A closed polygon glyph filled with style 1, 16-bit coordinates throughout.
Bytes FontTestGlyph(const std::vector<std::pair<int, int>>& points) {
    SwfBitWriter bits;
    bits.WriteBits(1, 4);         // fill bits
    bits.WriteBits(0, 4);         // line bits
    bits.WriteBits(0b000101, 6);  // style change: fill1, move to
    bits.WriteBits(16, 5);
    bits.WriteSignedBits(points[0].first, 16);
    bits.WriteSignedBits(points[0].second, 16);
    bits.WriteBits(1, 1);
    for (std::size_t i = 1; i <= points.size(); ++i) {
        const auto& from = points[i - 1];
        const auto& to = points[i % points.size()];
        bits.WriteBits(0b11, 2);  // edge, straight
        bits.WriteBits(14, 4);    // 16 bits
        bits.WriteBits(1, 1);     // general line
        bits.WriteSignedBits(to.first - from.first, 16);
        bits.WriteSignedBits(to.second - from.second, 16);
    }
    bits.WriteBits(0, 6);
    bits.Align();
    return bits.Data();
}

Bytes FontTestSquare(int x, int y, int size) {
    return FontTestGlyph({{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}});
}

ParsedMovie ParseFontTags(const std::vector<std::pair<std::uint16_t, Bytes>>& tags, std::uint8_t version = 10) {
    SwfWriter writer(version);
    for (const auto& [code, body] : tags) writer.Tag(code, body);
    writer.ShowFrame().End();
    return ParseWriter(writer);
}

std::shared_ptr<Tags::SwfFontCharacter> FontOf(const ParsedMovie& parsed, std::uint16_t id) {
    return std::dynamic_pointer_cast<Tags::SwfFontCharacter>(parsed.movie->FindCharacter(id));
}

const std::uint16_t* FontNameEntry(const ParsedMovie& parsed, const std::u16string& name, bool bold, bool italic) {
    Tags::SwfFontKey key;
    key.Name = name;
    key.Bold = bold;
    key.Italic = italic;
    return parsed.movie->FontNames.Find(key);
}

struct Font2Layout {
    std::int16_t ascent = 0, descent = 0, leading = 0;
    std::vector<std::uint16_t> advances;
    std::vector<Testing::SwfRect> bounds;
    std::vector<std::tuple<int, int, std::int16_t>> kerning;
    std::optional<std::uint16_t> kerningCount;  // announced count, default the list's size
    bool writeKerning = true;
    Bytes tail;  // appended after everything
};

struct Font2Spec {
    std::uint16_t id = 1;
    std::uint8_t flags = 0;  // the flags byte; wide offsets, wide codes and layout taken from it
    std::uint8_t language = 0;
    Bytes nameBytes = {'F'};
    std::vector<Bytes> glyphs;
    std::vector<std::uint16_t> codes;
    std::optional<std::uint32_t> codeTableOffset;  // default: right after the glyphs
    std::optional<Font2Layout> layout;
};

Bytes BuildFont2(const Font2Spec& spec) {
    const bool wideOffsets = (spec.flags & 0x08) != 0;
    const bool wideCodes = (spec.flags & 0x04) != 0;
    SwfByteWriter w;
    w.U16(spec.id).U8(spec.flags).U8(spec.language).U8(static_cast<std::uint8_t>(spec.nameBytes.size()));
    w.Raw(spec.nameBytes).U16(static_cast<std::uint16_t>(spec.glyphs.size()));
    if (spec.glyphs.empty()) return w.Take();
    const std::uint32_t entry = wideOffsets ? 4 : 2;
    std::uint32_t offset = entry * static_cast<std::uint32_t>(spec.glyphs.size() + 1);
    for (const auto& glyph : spec.glyphs) {
        wideOffsets ? w.U32(offset) : w.U16(static_cast<std::uint16_t>(offset));
        offset += static_cast<std::uint32_t>(glyph.size());
    }
    const std::uint32_t codeTable = spec.codeTableOffset.value_or(offset);
    wideOffsets ? w.U32(codeTable) : w.U16(static_cast<std::uint16_t>(codeTable));
    for (const auto& glyph : spec.glyphs) w.Raw(glyph);
    for (const std::uint16_t code : spec.codes) wideCodes ? w.U16(code) : w.U8(static_cast<std::uint8_t>(code));
    if (spec.layout) {
        const Font2Layout& layout = *spec.layout;
        w.U16(static_cast<std::uint16_t>(layout.ascent)).U16(static_cast<std::uint16_t>(layout.descent));
        w.U16(static_cast<std::uint16_t>(layout.leading));
        for (const std::uint16_t advance : layout.advances) w.U16(advance);
        for (const auto& rect : layout.bounds) w.Rect(rect);
        if (layout.writeKerning) w.U16(layout.kerningCount.value_or(static_cast<std::uint16_t>(layout.kerning.size())));
        for (const auto& [first, second, adjust] : layout.kerning) {
            if (wideCodes)
                w.U16(static_cast<std::uint16_t>(first)).U16(static_cast<std::uint16_t>(second));
            else
                w.U8(static_cast<std::uint8_t>(first)).U8(static_cast<std::uint8_t>(second));
            w.U16(static_cast<std::uint16_t>(adjust));
        }
        w.Raw(layout.tail);
    }
    return w.Take();
}

Bytes BuildFontInfo(std::uint16_t id, const std::string& name, std::uint8_t flags,
                    const std::vector<std::uint16_t>& codes, bool info2 = false) {
    SwfByteWriter w;
    w.U16(id).U8(static_cast<std::uint8_t>(name.size())).Raw(Bytes(name.begin(), name.end())).U8(flags);
    if (info2) w.U8(1);
    for (const std::uint16_t code : codes) (flags & 0x01) ? w.U16(code) : w.U8(static_cast<std::uint8_t>(code));
    return w.Take();
}

Bytes BuildDefineFont(std::uint16_t id, const std::vector<std::uint16_t>& offsets,
                      const std::vector<Bytes>& glyphData) {
    SwfByteWriter w;
    w.U16(id);
    for (const std::uint16_t offset : offsets) w.U16(offset);
    for (const auto& glyph : glyphData) w.Raw(glyph);
    return w.Take();
}

}  // namespace

TEST(SwfFontReaderTest, DefineFontReadsGlyphsAndLeavesOutOfWindowOffsetsEmpty) {
    const Bytes square = FontTestSquare(0, -10, 20);
    const Bytes triangle = FontTestGlyph({{0, 0}, {30, 0}, {0, 40}});
    const auto first = static_cast<std::uint16_t>(6);
    const auto second = static_cast<std::uint16_t>(6 + square.size());
    // Offset 300 lies beyond the end of the tag.
    const ParsedMovie parsed =
        ParseFontTags({{kFontTag, BuildDefineFont(3, {first, second, 300}, {square, triangle})}});
    const auto font = FontOf(parsed, 3);
    ASSERT_TRUE(font) << SinkLines(parsed);
    EXPECT_EQ(font->EmSize, 1024.0f);
    ASSERT_TRUE(font->LookupName.has_value());
    EXPECT_TRUE(font->LookupName->empty());
    EXPECT_FALSE(font->OwnStyle);
    ASSERT_EQ(font->Glyphs.size(), 3u);
    EXPECT_EQ(font->Glyphs[0]->Bounds, (Types::TwipsRect{0, 20, -10, 10}));
    EXPECT_EQ(font->Glyphs[0]->Shape->Edges.size(), 4u);
    EXPECT_EQ(font->Glyphs[0]->Shape->Edges[0].FillStyle1, 0);
    EXPECT_FALSE(font->Glyphs[0]->Shape->UsesFillWindingRule);
    EXPECT_EQ(font->Glyphs[1]->Bounds, (Types::TwipsRect{0, 30, 0, 40}));
    ASSERT_TRUE(font->Glyphs[2]->Shape);
    EXPECT_TRUE(font->Glyphs[2]->Shape->Edges.empty());
    EXPECT_TRUE(font->Glyphs[2]->Bounds.IsEmpty());
    EXPECT_EQ(font->Glyphs[2]->Advance, 0);
    // DefineFont fonts have no name to be found by.
    EXPECT_EQ(parsed.movie->FontNames.Count(), 0);
}

TEST(SwfFontReaderTest, DefineFontWithoutGlyphs) {
    for (const std::uint16_t first : {0, 1}) {
        const ParsedMovie parsed = ParseFontTags({{kFontTag, BuildDefineFont(4, {first}, {})}});
        const auto font = FontOf(parsed, 4);
        ASSERT_TRUE(font) << first << SinkLines(parsed);
        EXPECT_TRUE(font->Glyphs.empty());
    }
}

TEST(SwfFontReaderTest, DefineFont2VariantsReadGlyphsCodesAndLayout) {
    struct Case {
        const char* name;
        std::uint16_t tag;
        std::uint8_t flags;
        float emSize;
    };
    const Case cases[] = {
        {"narrow offsets, narrow codes", kFont2Tag, 0x80, 1024.0f},
        {"wide offsets", kFont2Tag, 0x88, 1024.0f},
        {"wide codes", kFont2Tag, 0x84, 1024.0f},
        {"DefineFont3 wide both", kFont3Tag, 0x8C, 20480.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool wideCodes = (c.flags & 0x04) != 0;
        Font2Spec spec;
        spec.id = 7;
        spec.flags = c.flags;
        spec.language = 2;
        spec.glyphs = {FontTestSquare(0, 0, 100), FontTestSquare(-5, -5, 10), FontTestSquare(1, 2, 3)};
        const std::uint16_t highCode = wideCodes ? 0x3042 : 0x42;
        spec.codes = {0x41, highCode, 0x41};  // the repeated code maps to the later glyph
        Font2Layout layout;
        layout.ascent = 900;
        layout.descent = -200;
        layout.leading = 40;
        layout.advances = {500, 0xFFFF, 7};
        layout.bounds = {{0, 1000, -800, 200}, {1, 2, 3, 4}, {5, 6, 7, 8}};
        layout.kerning = {{0x41, highCode, -30}, {highCode, 0x41, 12}};
        spec.layout = layout;
        const ParsedMovie parsed = ParseFontTags({{c.tag, BuildFont2(spec)}});
        const auto font = FontOf(parsed, 7);
        ASSERT_TRUE(font) << SinkLines(parsed);
        EXPECT_EQ(parsed.sink->DistinctIssueCount(), 0) << SinkLines(parsed);
        EXPECT_EQ(font->EmSize, c.emSize);
        EXPECT_TRUE(font->OwnStyle);
        EXPECT_EQ(font->LanguageCode, 2);
        EXPECT_EQ(font->FontName, u"F");
        ASSERT_EQ(font->Glyphs.size(), 3u);
        EXPECT_EQ(font->Glyphs[0]->Shape->UsesFillWindingRule, c.tag == kFont3Tag);
        EXPECT_EQ(font->Glyphs[1]->Shape->Edges.size(), 4u);
        EXPECT_EQ(font->CodeTable.Count(), 2);
        EXPECT_EQ(font->CodeTable.At(0x41), 2u);
        EXPECT_EQ(font->CodeTable.At(highCode), 1u);
        EXPECT_TRUE(font->HasLayout);
        EXPECT_EQ(font->Ascent, 900);
        EXPECT_EQ(font->Descent, -200);
        EXPECT_EQ(font->Leading, 40);
        EXPECT_EQ(font->Glyphs[0]->Advance, 500);
        EXPECT_EQ(font->Glyphs[1]->Advance, 65535);
        EXPECT_EQ(font->Glyphs[2]->Advance, 7);
        // The bounds table replaces the shapes' bounds.
        EXPECT_EQ(font->Glyphs[0]->Bounds, (Types::TwipsRect{0, 1000, -800, 200}));
        EXPECT_EQ(font->Glyphs[2]->Bounds, (Types::TwipsRect{5, 6, 7, 8}));
        ASSERT_EQ(font->Kerning.Count(), 2);
        EXPECT_EQ(font->Kerning.At(Tags::SwfFontCharacter::KerningKey(0x41, highCode)), -30);
        EXPECT_EQ(font->Kerning.At(Tags::SwfFontCharacter::KerningKey(highCode, 0x41)), 12);
        ASSERT_NE(FontNameEntry(parsed, u"f", false, false), nullptr);
        EXPECT_EQ(*FontNameEntry(parsed, u"f", false, false), 7);
    }
}

TEST(SwfFontReaderTest, DefineFont2WithoutGlyphsReadsNoLayout) {
    Font2Spec spec;
    spec.id = 9;
    spec.flags = 0x80 | 0x01;  // layout, bold
    spec.nameBytes = {'E', 'm', 'p', 't', 'y'};
    Bytes body = BuildFont2(spec);
    body.push_back(0x01);  // a stray byte that would be an ascent if layout were read
    const ParsedMovie parsed = ParseFontTags({{kFont2Tag, body}});
    const auto font = FontOf(parsed, 9);
    ASSERT_TRUE(font) << SinkLines(parsed);
    EXPECT_EQ(font->EmSize, 0.0f);
    EXPECT_TRUE(font->HasLayout);
    EXPECT_EQ(font->Ascent, 0);
    EXPECT_TRUE(font->Bold && font->LookupBold);
    ASSERT_NE(FontNameEntry(parsed, u"empty", true, false), nullptr);
    EXPECT_EQ(*FontNameEntry(parsed, u"empty", true, false), 9);
}

TEST(SwfFontReaderTest, TruncatedTablesEndQuietly) {
    Font2Spec spec;
    spec.flags = 0x80;
    spec.glyphs = {FontTestSquare(0, 0, 10), FontTestSquare(0, 0, 20), FontTestSquare(0, 0, 30)};
    spec.codes = {1, 2, 3};
    Font2Layout layout;
    layout.advances = {10, 20, 30};
    layout.bounds = {{}, {}, {}};
    layout.kerning = {{1, 2, -1}, {2, 3, -2}, {3, 1, -3}};
    layout.kerningCount = 5;
    layout.tail = {9, 9, 9};  // a short fourth record
    spec.layout = layout;

    ParsedMovie parsed = ParseFontTags({{kFont2Tag, BuildFont2(spec)}});
    auto font = FontOf(parsed, 1);
    ASSERT_TRUE(font) << SinkLines(parsed);
    EXPECT_EQ(parsed.sink->DistinctIssueCount(), 0) << SinkLines(parsed);
    EXPECT_EQ(font->Kerning.Count(), 3);
    EXPECT_EQ(font->Kerning.At(Tags::SwfFontCharacter::KerningKey(3, 1)), -3);
    EXPECT_EQ(font->Glyphs[2]->Bounds, (Types::TwipsRect{0, 0, 0, 0}));

    // Cut in the last advance: its low byte is left, too short for an advance but
    // read as a bounds record of zero bits.
    layout.advances = {10, 20, 0x0503};
    layout.bounds.clear();
    layout.kerning.clear();
    layout.kerningCount.reset();
    layout.tail.clear();
    layout.writeKerning = false;
    spec.layout = layout;
    Bytes body = BuildFont2(spec);
    body.pop_back();
    parsed = ParseFontTags({{kFont2Tag, body}});
    font = FontOf(parsed, 1);
    ASSERT_TRUE(font) << SinkLines(parsed);
    EXPECT_EQ(parsed.sink->DistinctIssueCount(), 0) << SinkLines(parsed);
    EXPECT_EQ(font->Glyphs[1]->Advance, 20);
    EXPECT_EQ(font->Glyphs[2]->Advance, 0);
    EXPECT_EQ(font->Glyphs[0]->Bounds, (Types::TwipsRect{0, 0, 0, 0}));
    EXPECT_EQ(font->Glyphs[1]->Bounds, (Types::TwipsRect{0, 20, 0, 20}));
    EXPECT_EQ(font->Kerning.Count(), 0);
}

TEST(SwfFontReaderTest, OffsetsOutsideTheTagGiveEmptyGlyphsAndSkipTheCodeTable) {
    Font2Spec spec;
    spec.flags = 0x08;  // wide offsets
    spec.glyphs = {FontTestSquare(0, 0, 10)};
    spec.codeTableOffset = 0x7FFFFFF0u;
    Bytes body = BuildFont2(spec);
    // Point the only glyph far beyond the tag as well.
    const std::size_t tableStart = 2 + 1 + 1 + 1 + spec.nameBytes.size() + 2;
    body[tableStart + 0] = 0xF0;
    body[tableStart + 1] = 0xFF;
    body[tableStart + 2] = 0xFF;
    body[tableStart + 3] = 0xFF;
    const ParsedMovie parsed = ParseFontTags({{kFont2Tag, body}});
    const auto font = FontOf(parsed, 1);
    ASSERT_TRUE(font) << SinkLines(parsed);
    ASSERT_EQ(font->Glyphs.size(), 1u);
    EXPECT_TRUE(font->Glyphs[0]->Shape->Edges.empty());
    EXPECT_EQ(font->CodeTable.Count(), 0);
}

TEST(SwfFontReaderTest, GlyphsAtOneOffsetShareTheirShape) {
    const Bytes square = FontTestSquare(0, 0, 10);
    // Four offsets, all naming the same glyph data right after the table.
    const ParsedMovie parsed = ParseFontTags({{kFontTag, BuildDefineFont(2, {8, 8, 8, 8}, {square})}});
    const auto font = FontOf(parsed, 2);
    ASSERT_TRUE(font) << SinkLines(parsed);
    ASSERT_EQ(font->Glyphs.size(), 4u);
    EXPECT_NE(font->Glyphs[0], font->Glyphs[3]);
    EXPECT_EQ(font->Glyphs[0]->Shape, font->Glyphs[3]->Shape);
    EXPECT_EQ(font->Glyphs[3]->Bounds, (Types::TwipsRect{0, 10, 0, 10}));
}

TEST(SwfFontReaderTest, OverlappingGlyphOffsetsStopAtTwiceTheTag) {
    // 0xD9 read as a glyph header gives 13 fill and 9 line bits, and 0xD9 0xD9 is a
    // vertical edge of 8-bit length: from every even offset the bytes read as a glyph
    // that runs to the end record at the end of the data.
    Bytes longGlyph(999, 0xD9);
    longGlyph.push_back(0);
    std::vector<std::uint16_t> offsets;
    for (int i = 0; i < 400; ++i) offsets.push_back(static_cast<std::uint16_t>(800 + 2 * i));
    const ParsedMovie parsed = ParseFontTags({{kFontTag, BuildDefineFont(5, offsets, {longGlyph})}});
    const auto font = FontOf(parsed, 5);
    ASSERT_TRUE(font) << SinkLines(parsed);
    ASSERT_EQ(font->Glyphs.size(), 400u);
    EXPECT_EQ(font->Glyphs[0]->Shape->Edges.size(), 499u);
    EXPECT_EQ(font->Glyphs[3]->Shape->Edges.size(), 496u);
    EXPECT_TRUE(font->Glyphs[4]->Shape->Edges.empty());
    EXPECT_TRUE(font->Glyphs.back()->Shape->Edges.empty());
    EXPECT_TRUE(
        SinkHas(parsed, Cat::Parser, "Font 5 has overlapping glyph shapes; the remaining glyphs are left empty."))
        << SinkLines(parsed);
}

TEST(SwfFontReaderTest, FontNamesKeepTheFirstFontPerNameAndStyle) {
    auto named = [](std::uint16_t id, const std::string& name, std::uint8_t flags) {
        Font2Spec spec;
        spec.id = id;
        spec.flags = flags;
        spec.nameBytes = Bytes(name.begin(), name.end());
        return BuildFont2(spec);
    };
    ParsedMovie parsed = ParseFontTags({{kFont2Tag, named(1, "Arial", 0)}, {kFont2Tag, named(2, "ARIAL", 0)}});
    ASSERT_NE(FontNameEntry(parsed, u"arial", false, false), nullptr);
    EXPECT_EQ(*FontNameEntry(parsed, u"arial", false, false), 1);
    EXPECT_EQ(parsed.movie->FontNames.Count(), 1);

    parsed = ParseFontTags({{kFont2Tag, named(1, "Arial", 0)}, {kFont2Tag, named(2, "ARIAL", 0x03)}});
    EXPECT_EQ(parsed.movie->FontNames.Count(), 2);
    ASSERT_NE(FontNameEntry(parsed, u"arial", true, true), nullptr);
    EXPECT_EQ(*FontNameEntry(parsed, u"arial", true, true), 2);
}

TEST(SwfFontReaderTest, NamesWithEmbeddedNuls) {
    Font2Spec spec;
    spec.nameBytes = {0x41, 0x62, 0x00, 0x63, 0x00};
    const ParsedMovie parsed = ParseFontTags({{kFont2Tag, BuildFont2(spec)}});
    const auto font = FontOf(parsed, 1);
    ASSERT_TRUE(font) << SinkLines(parsed);
    EXPECT_EQ(font->FontName, std::u16string(u"Ab\0c", 4));
    EXPECT_EQ(font->LookupName, u"Ab");
    ASSERT_NE(FontNameEntry(parsed, u"ab", false, false), nullptr);
    EXPECT_EQ(parsed.movie->FontNames.Count(), 1);
    EXPECT_EQ(Parsing::SwfParser::CutAtFirstNul(u"xyz"), u"xyz");
}

TEST(SwfFontReaderTest, FontInfoStyleDependsOnTheDefiningTag) {
    // italic 0x04, bold 0x02, small text 0x20
    const Bytes infoBoldItalic = BuildFontInfo(1, "Verdana", 0x20 | 0x04 | 0x02, {0x61, 0x62});
    ParsedMovie parsed = ParseFontTags({{kFontTag, BuildDefineFont(1, {0}, {})}, {kFontInfoTag, infoBoldItalic}});
    auto font = FontOf(parsed, 1);
    ASSERT_TRUE(font) << SinkLines(parsed);
    EXPECT_TRUE(font->LookupBold && font->LookupItalic);
    EXPECT_TRUE(font->Bold && font->Italic && font->SmallText);
    EXPECT_EQ(font->FontName, u"Verdana");
    EXPECT_EQ(font->InfoNames, std::vector<std::u16string>{u"Verdana"});
    EXPECT_EQ(font->CodeTable.At(0x61), 0u);
    EXPECT_EQ(font->CodeTable.At(0x62), 1u);
    ASSERT_NE(FontNameEntry(parsed, u"verdana", true, true), nullptr);

    Font2Spec spec;
    spec.nameBytes = {'V'};
    parsed = ParseFontTags(
        {{kFont2Tag, BuildFont2(spec)}, {kFontInfo2Tag, BuildFontInfo(1, "Verdana", 0x07, {0x3042}, true)}});
    font = FontOf(parsed, 1);
    ASSERT_TRUE(font) << SinkLines(parsed);
    EXPECT_FALSE(font->LookupBold || font->LookupItalic);
    EXPECT_TRUE(font->Bold && font->Italic);
    EXPECT_EQ(font->CodeTable.At(0x3042), 0u);
    ASSERT_NE(FontNameEntry(parsed, u"verdana", false, false), nullptr);
}

TEST(SwfFontReaderTest, InfoNamesIgnoreCaseDuplicates) {
    const ParsedMovie parsed = ParseFontTags({{kFontTag, BuildDefineFont(1, {0}, {})},
                                              {kFontInfoTag, BuildFontInfo(1, "Verdana", 0, {})},
                                              {kFontInfoTag, BuildFontInfo(1, "verdana", 0, {})},
                                              {kFontInfoTag, BuildFontInfo(1, "Tahoma", 0, {})}});
    const auto font = FontOf(parsed, 1);
    ASSERT_TRUE(font) << SinkLines(parsed);
    EXPECT_EQ(font->InfoNames, (std::vector<std::u16string>{u"Verdana", u"Tahoma"}));
    EXPECT_EQ(font->FontName, u"Tahoma");
}

TEST(SwfFontReaderTest, FontInfoAndFontNameForOtherCharactersAreIgnored) {
    const ParsedMovie parsed =
        ParseFontTags({{2, SwfByteWriter().U16(1).Rect({}).U8(0).U8(0).U8(0).U8(0).Take()},  // a shape, id 1
                       {kFontInfoTag, BuildFontInfo(1, "X", 0, {1})},
                       {kFontInfoTag, BuildFontInfo(9, "X", 0, {1})},
                       {kFontNameTag, SwfByteWriter().U16(1).String("X").String("").Take()}});
    EXPECT_EQ(parsed.sink->DistinctIssueCount(), 0) << SinkLines(parsed);
    EXPECT_EQ(parsed.movie->FontNames.Count(), 0);
}

TEST(SwfFontReaderTest, DefineFontNameFillsOnlyAnEmptyName) {
    Font2Spec spec;
    spec.id = 2;
    spec.nameBytes = {'A'};
    const ParsedMovie parsed =
        ParseFontTags({{kFontTag, BuildDefineFont(1, {0}, {})},
                       {kFont2Tag, BuildFont2(spec)},
                       {kFontNameTag, SwfByteWriter().U16(1).String("").String("(c)").Take()},
                       {kFontNameTag, SwfByteWriter().U16(2).String("Other").String("(c)").Take()}});
    EXPECT_TRUE(FontOf(parsed, 1)->FontName.empty());
    EXPECT_EQ(FontOf(parsed, 2)->FontName, u"A");

    const ParsedMovie named = ParseFontTags({{kFontTag, BuildDefineFont(1, {0}, {})},
                                             {kFontNameTag, SwfByteWriter().U16(1).String("Named").String("").Take()}});
    const auto font = FontOf(named, 1);
    EXPECT_EQ(font->FontName, u"Named");
    ASSERT_TRUE(font->LookupName.has_value());
    EXPECT_TRUE(font->LookupName->empty());
    EXPECT_EQ(named.movie->FontNames.Count(), 0);
}

TEST(SwfFontReaderTest, DefineFont4KeepsCffBytesAndWarns) {
    ParsedMovie parsed = ParseFontTags({{kFont4Tag, SwfByteWriter().U16(12).U8(0).U8(0).Take()}});
    EXPECT_TRUE(SinkHas(parsed, Cat::Rendering,
                        "DefineFont4 '' (id 12) supplies CFF outlines; text using it renders with a device font."))
        << SinkLines(parsed);
    auto font = FontOf(parsed, 12);
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->IsCff);
    EXPECT_FALSE(font->CffData);

    // Flags: has font data 0x04, italic 0x02, bold 0x01.
    parsed = ParseFontTags({{kFont4Tag, SwfByteWriter().U16(13).U8(0x07).String("Caf\xC3\xA9").Raw({1, 2, 3}).Take()}});
    font = FontOf(parsed, 13);
    ASSERT_TRUE(font) << SinkLines(parsed);
    EXPECT_TRUE(font->Bold && font->Italic);
    EXPECT_FALSE(font->LookupBold || font->LookupItalic || font->OwnStyle);
    EXPECT_EQ(font->FontName, u"Caf\u00E9");
    EXPECT_EQ(font->LookupName, u"Caf\u00E9");
    EXPECT_EQ(font->EmSize, 1024.0f);
    ASSERT_TRUE(font->CffData);
    EXPECT_EQ(*font->CffData, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_TRUE(font->Glyphs.empty());
    EXPECT_EQ(parsed.movie->FontNames.Count(), 0);
    EXPECT_TRUE(
        SinkHas(parsed, Cat::Rendering,
                "DefineFont4 'Caf\xC3\xA9' (id 13) supplies CFF outlines; text using it renders with a device font."));
}

TEST(SwfFontReaderTest, MalformedTagsReportTheReadErrorAndDefineNothing) {
    SwfWriter probe;
    const std::int32_t data = FirstTagOffset(probe) + 2;  // short tag header
    const std::int32_t info = data + 6;                   // after a 4-byte DefineFont

    Font2Spec layoutCut;
    layoutCut.flags = 0x80;
    layoutCut.glyphs = {FontTestSquare(0, 0, 10)};
    layoutCut.codes = {0x41};
    Font2Layout layout;
    layout.advances = {10};
    layout.bounds = {{-1000, 1000, -1000, 1000}};
    layoutCut.layout = layout;
    Bytes cutRect = BuildFont2(layoutCut);
    cutRect.resize(cutRect.size() - 4);  // kerning count and the end of the rectangle
    const std::int32_t cutRectEnd = data + static_cast<std::int32_t>(cutRect.size());

    Font2Spec badGlyph;
    badGlyph.glyphs = {Bytes{0x10, 0x3F}};  // fill bits 1, then a style change running out of data
    const Bytes badGlyphBody = BuildFont2(badGlyph);

    struct Case {
        const char* name;
        std::uint16_t code;
        Bytes body;
        std::string error;
    };
    const Case cases[] = {
        {"DefineFont without id",
         kFontTag,
         {0x01},
         "Read of 2 byte(s) at " + std::to_string(data) + " exceeds window end " + std::to_string(data + 1) + "."},
        {"DefineFont offsets cut",
         kFontTag,
         {1, 0, 6, 0, 6, 0},
         "Read of 2 byte(s) at " + std::to_string(data + 6) + " exceeds window end " + std::to_string(data + 6) + "."},
        {"DefineFont2 without flags",
         kFont2Tag,
         {1, 0},
         "Bit read past end of window at " + std::to_string(data + 2) + "."},
        {"DefineFont2 without language",
         kFont2Tag,
         {1, 0, 0},
         "Read of 1 byte(s) at " + std::to_string(data + 3) + " exceeds window end " + std::to_string(data + 3) + "."},
        {"DefineFont2 name cut",
         kFont2Tag,
         {1, 0, 0, 0, 5, 'A'},
         "Read of 5 byte(s) at " + std::to_string(data + 5) + " exceeds window end " + std::to_string(data + 6) + "."},
        {"DefineFont2 wide offsets cut",
         kFont2Tag,
         {1, 0, 0x08, 0, 0, 1, 0, 8, 0, 0},
         "Read of 4 byte(s) at " + std::to_string(data + 7) + " exceeds window end " + std::to_string(data + 10) + "."},
        {"DefineFont2 odd wide code",
         kFont2Tag,
         {1, 0, 0x04, 0, 0, 1, 0, 0x00, 0x01, 4, 0, 0x41},
         "Read of 2 byte(s) at " + std::to_string(data + 11) + " exceeds window end " + std::to_string(data + 12) +
             "."},
        {"DefineFont2 layout rectangle cut", kFont2Tag, cutRect,
         "Bit read past end of window at " + std::to_string(cutRectEnd) + "."},
        {"DefineFontInfo flags missing",
         kFontInfoTag,
         {1, 0, 1, 'A'},
         "Bit read past end of window at " + std::to_string(info + 4) + "."},
        {"DefineFontInfo2 language missing",
         kFontInfo2Tag,
         {1, 0, 0, 0},
         "Read of 1 byte(s) at " + std::to_string(info + 4) + " exceeds window end " + std::to_string(info + 4) + "."},
        {"DefineFontInfo odd wide code",
         kFontInfoTag,
         {1, 0, 0, 0x01, 0x41, 0x00, 0x42},
         "Read of 2 byte(s) at " + std::to_string(info + 6) + " exceeds window end " + std::to_string(info + 7) + "."},
        {"DefineFont4 flags missing",
         kFont4Tag,
         {1, 0},
         "Bit read past end of window at " + std::to_string(data + 2) + "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool amends = c.code == kFontInfoTag || c.code == kFontInfo2Tag;
        SwfWriter writer;
        if (amends) writer.Tag(kFontTag, BuildDefineFont(1, {0}, {}));
        writer.Tag(c.code, c.body);
        writer.ShowFrame().End();
        const ParsedMovie parsed = ParseWriter(writer);
        const std::string expected = Parsing::SwfParser::TagName(c.code) + " at offset " +
                                     std::to_string(amends ? info : data) + " is malformed: " + c.error;
        EXPECT_TRUE(SinkHas(parsed, Cat::Parser, expected)) << expected << "\n" << SinkLines(parsed);
        if (!amends) {
            EXPECT_FALSE(parsed.movie->FindCharacter(1));
        }
        EXPECT_EQ(parsed.movie->FontNames.Count(), 0);
    }

    // A malformed glyph shape drops the whole font.
    const ParsedMovie parsed = ParseFontTags({{kFont2Tag, badGlyphBody}});
    EXPECT_FALSE(parsed.movie->FindCharacter(1));
    EXPECT_NE(
        SinkLines(parsed).find("DefineFont2 at offset " + std::to_string(data) + " is malformed: Bit read past end"),
        std::string::npos)
        << SinkLines(parsed);
}

TEST(SwfFontReaderTest, EveryTruncationAndByteFlipIsReadSafely) {
    Font2Spec spec;
    spec.flags = 0x80 | 0x08 | 0x04;
    spec.nameBytes = {'A', 0, 'b'};
    spec.glyphs = {FontTestSquare(0, 0, 100), FontTestGlyph({{0, 0}, {30, 0}, {0, 40}})};
    spec.codes = {0x41, 0x42};
    Font2Layout layout;
    layout.advances = {10, 20};
    layout.bounds = {{0, 100, 0, 100}, {0, 30, 0, 40}};
    layout.kerning = {{0x41, 0x42, -5}};
    spec.layout = layout;
    const Bytes full = BuildFont2(spec);
    const Bytes info = BuildFontInfo(1, "Abc", 0x01, {0x41, 0x42}, true);
    for (const auto& [code, original] : {std::pair{kFont3Tag, full}, std::pair{kFontInfo2Tag, info}}) {
        for (std::size_t length = 0; length <= original.size(); ++length) {
            for (int flip = -1; flip < static_cast<int>(length); flip += 3) {
                Bytes body(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(length));
                if (flip >= 0) body[static_cast<std::size_t>(flip)] ^= 0xA5;
                SwfWriter writer;
                if (code == kFontInfo2Tag) writer.Tag(kFont2Tag, full);
                writer.Tag(code, body).ShowFrame().End();
                const ParsedMovie parsed = ParseWriter(writer, 0);
                ASSERT_TRUE(parsed.movie);
                // A font that is not defined was reported.
                if (!FontOf(parsed, 1)) {
                    ASSERT_GT(parsed.sink->DistinctIssueCount(), 0) << length << " " << flip;
                }
            }
        }
    }
}
