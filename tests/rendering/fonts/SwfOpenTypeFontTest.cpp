// The OpenType reader on small fonts made by the tests: tables, metrics,
// character maps, advances, names and kerning.
#include <gtest/gtest.h>

#include "base/Exception.h"
#include "rendering/fonts/SwfOpenTypeFont.h"
#include "tests/rendering/fonts/TestFontBuilder.h"

namespace Veltrane::Rendering {
namespace {

using Tests::BuildSfnt;
using Tests::FontBytes;

std::shared_ptr<SwfOpenTypeFont> OpenTestFont(std::vector<std::uint8_t> bytes, std::uint64_t directoryOffset = 0) {
    return SwfOpenTypeFont::FromMappedFile(std::make_shared<std::vector<std::uint8_t>>(std::move(bytes)),
                                           directoryOffset);
}

std::vector<std::uint8_t> MinimalFont(std::uint32_t unitsPerEm = 1000,
                                      std::map<std::string, std::vector<std::uint8_t>> extra = {}) {
    std::map<std::string, std::vector<std::uint8_t>> tables = {{"head", Tests::HeadTable(unitsPerEm)},
                                                               {"maxp", Tests::MaxpTable(5)}};
    for (auto& [tag, data] : extra) tables[tag] = data;
    return BuildSfnt(tables);
}

TEST(SwfOpenTypeFontTest, RejectsDataTooShortOrWithoutHead) {
    EXPECT_FALSE(OpenTestFont(std::vector<std::uint8_t>(11, 0)));
    EXPECT_FALSE(SwfOpenTypeFont::FromMemory(nullptr, nullptr, 100, 0));
    EXPECT_FALSE(SwfOpenTypeFont::FromMappedFile(nullptr, 0));
    auto head53 = Tests::HeadTable(1000);
    head53.resize(53);
    EXPECT_FALSE(OpenTestFont(BuildSfnt({{"head", head53}, {"maxp", Tests::MaxpTable(5)}})));
    // A collection of 12 to 15 bytes reads its directory at 0 and fails.
    std::vector<std::uint8_t> shortCollection = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0, 0};
    EXPECT_FALSE(OpenTestFont(shortCollection));
    // Head and maxp alone, no cmap: loads, everything maps to glyph 0.
    auto font = OpenTestFont(MinimalFont());
    ASSERT_TRUE(font);
    EXPECT_EQ(font->numGlyphs, 5);
    EXPECT_EQ(font->GetGlyphIndex('A'), 0);
    // Neither cmap nor glyph count: no font.
    EXPECT_FALSE(OpenTestFont(BuildSfnt({{"head", Tests::HeadTable(1000)}, {"maxp", Tests::MaxpTable(0)}})));
}

TEST(SwfOpenTypeFontTest, UnitsPerEmAndDerivedMetrics) {
    struct Case {
        std::uint32_t stored;
        std::int32_t unitsPerEm, thickness, position, strikeSize, strikePosition;
    };
    for (Case c : {Case{0, 16, 0, 0, 0, 0}, Case{16, 16, 0, 0, 0, 0}, Case{17, 17, 0, 0, 0, 0},
                   Case{2048, 2048, 102, -204, 102, 450}, Case{1000, 1000, 50, -100, 50, 220}}) {
        auto font = OpenTestFont(MinimalFont(c.stored, {{"post", std::vector<std::uint8_t>(32, 0)}}));
        ASSERT_TRUE(font);
        EXPECT_EQ(font->unitsPerEm, c.unitsPerEm);
        if (c.thickness) {
            EXPECT_EQ(font->underlineThickness, c.thickness);
            EXPECT_EQ(font->underlinePosition, c.position);
            EXPECT_EQ(font->strikeoutSize, c.strikeSize);
            EXPECT_EQ(font->strikeoutPosition, c.strikePosition);
        }
    }
}

TEST(SwfOpenTypeFontTest, TypoMetricsFallBackAndFillTheHheaMetrics) {
    auto font = OpenTestFont(MinimalFont(1000, {{"hhea", Tests::HheaTable(900, -300, 50, 1)}}));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->typoAscender, 900);
    EXPECT_EQ(font->typoDescender, -300);
    EXPECT_EQ(font->typoLineGap, 50);

    FontBytes os2;
    os2.Zeros(78);
    os2.Put16(68, 800);
    os2.Put16(70, static_cast<std::uint16_t>(-200));
    os2.Put16(74, 1000);
    os2.Put16(76, 250);
    font = OpenTestFont(MinimalFont(1000, {{"hhea", Tests::HheaTable(0, 0, 7, 1)}, {"OS/2", os2.bytes}}));
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->hasTypoMetrics);
    EXPECT_EQ(font->ascender, 800);
    EXPECT_EQ(font->descender, -200);
    EXPECT_EQ(font->lineGap, 7);
    EXPECT_EQ(font->winAscent, 1000);
    EXPECT_EQ(font->winDescent, 250);
}

TEST(SwfOpenTypeFontTest, DirectoryKeepsTheLaterRecordAndDropsTablesPastTheEnd) {
    auto bytes = MinimalFont(1000, {{"hhea", Tests::HheaTable(900, -300, 0, 1)}});
    // Point the hhea record one byte past the end of the data.
    std::size_t numTables = (bytes[4] << 8) | bytes[5];
    for (std::size_t i = 0; i < numTables; ++i) {
        std::size_t r = 12 + 16 * i;
        if (std::memcmp(&bytes[r], "hhea", 4) == 0) {
            std::uint32_t length = static_cast<std::uint32_t>(bytes.size()) - 36 + 1;
            bytes[r + 8] = static_cast<std::uint8_t>(length >> 24);
            bytes[r + 9] = static_cast<std::uint8_t>(length >> 16);
            bytes[r + 10] = static_cast<std::uint8_t>(length >> 8);
            bytes[r + 11] = static_cast<std::uint8_t>(length);
        }
    }
    auto font = OpenTestFont(bytes);
    ASSERT_TRUE(font);
    EXPECT_FALSE(font->FindTable(FontTag("hhea")));
    EXPECT_EQ(font->ascender, 0);
}

// A cmap table from subtables: (platform, encoding, subtable bytes).
std::vector<std::uint8_t> Cmap(const std::vector<std::tuple<int, int, std::vector<std::uint8_t>>>& subtables) {
    FontBytes t;
    t.U16(0).U16(static_cast<std::uint32_t>(subtables.size()));
    std::uint32_t offset = 4 + 8 * static_cast<std::uint32_t>(subtables.size());
    for (const auto& [platform, encoding, data] : subtables) {
        t.U16(platform).U16(encoding).U32(offset);
        offset += static_cast<std::uint32_t>(data.size());
    }
    for (const auto& [platform, encoding, data] : subtables) t.Append(data);
    return t.bytes;
}

std::vector<std::uint8_t> Format4(std::vector<std::tuple<int, int, int, int>> segments,
                                  std::vector<std::uint16_t> glyphArray = {}) {
    // segments: start, end, delta, idRangeOffset
    FontBytes t;
    std::uint32_t segCount = static_cast<std::uint32_t>(segments.size());
    t.U16(4).U16(0).U16(0).U16(segCount * 2).U16(0).U16(0).U16(0);
    for (auto& s : segments) t.U16(std::get<1>(s));
    t.U16(0);
    for (auto& s : segments) t.U16(std::get<0>(s));
    for (auto& s : segments) t.S16(std::get<2>(s));
    for (auto& s : segments) t.U16(std::get<3>(s));
    for (auto g : glyphArray) t.U16(g);
    t.Put16(2, static_cast<std::uint32_t>(t.Size()));
    return t.bytes;
}

std::vector<std::uint8_t> Format12(std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> groups) {
    FontBytes t;
    t.U16(12).U16(0).U32(16 + 12 * static_cast<std::uint32_t>(groups.size())).U32(0);
    t.U32(static_cast<std::uint32_t>(groups.size()));
    for (auto& [start, end, glyph] : groups) t.U32(start).U32(end).U32(glyph);
    return t.bytes;
}

std::vector<std::uint8_t> Format6(std::uint32_t first, std::vector<std::uint16_t> glyphs) {
    FontBytes t;
    t.U16(6).U16(10 + 2 * static_cast<std::uint32_t>(glyphs.size())).U16(0).U16(first);
    t.U16(static_cast<std::uint32_t>(glyphs.size()));
    for (auto g : glyphs) t.U16(g);
    return t.bytes;
}

std::vector<std::uint8_t> Format0(std::size_t length) {
    FontBytes t;
    t.U16(0).U16(static_cast<std::uint32_t>(length)).U16(0);
    for (std::size_t i = 0; i + 6 < length; ++i) t.U8(static_cast<std::uint32_t>(i % 7));
    return t.bytes;
}

TEST(SwfOpenTypeFontTest, CharacterMapFormatsAndSubtableChoice) {
    auto f4 = Format4({{0x41, 0x5A, 1, 0}, {0xFFFF, 0xFFFF, 1, 0}});
    auto f12 = Format12({{0x41, 0x41, 40}, {0x1F600, 0x1F602, 500}});
    auto font = OpenTestFont(MinimalFont(1000, {{"cmap", Cmap({{3, 1, f4}, {3, 10, f12}})}}));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->cmapFormat, 12);
    // numGlyphs is 5: results at or above it become 0.
    EXPECT_EQ(font->GetGlyphIndex(0x41), 0);
    EXPECT_EQ(font->cmapIsSymbol, false);

    // (3,10) with format 4 alone gives no subtable.
    EXPECT_FALSE(OpenTestFont(
        BuildSfnt({{"head", Tests::HeadTable(1000)}, {"maxp", Tests::MaxpTable(0)}, {"cmap", Cmap({{3, 10, f4}})}})));

    // With numGlyphs 0 the raw results come back; format 4 wraps at 16 bits.
    auto raw = [&](std::vector<std::uint8_t> cmap) {
        return OpenTestFont(
            BuildSfnt({{"head", Tests::HeadTable(1000)}, {"maxp", Tests::MaxpTable(0)}, {"cmap", cmap}}));
    };
    font = raw(Cmap({{3, 1, f4}}));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->GetGlyphIndex(0x41), 0x42);
    EXPECT_EQ(font->GetGlyphIndex(0xFFFF), 0);
    EXPECT_EQ(font->GetGlyphIndex(0x40), 0);
    EXPECT_EQ(font->GetGlyphIndex(0x10041), 0);

    // idRangeOffset into the glyph array; a zero entry stays 0 despite idDelta.
    // Segment 0 covers 0x30..0x32; its idRangeOffset entry is at index 0 and
    // the glyph array starts 2 * segCount bytes after it.
    font = raw(Cmap({{3, 1, Format4({{0x30, 0x32, 5, 4}, {0xFFFF, 0xFFFF, 1, 0}}, {100, 0, 300})}}));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->GetGlyphIndex(0x30), 105);
    EXPECT_EQ(font->GetGlyphIndex(0x31), 0);
    EXPECT_EQ(font->GetGlyphIndex(0x32), 305);

    font = raw(Cmap({{0, 3, Format12({{0x41, 0x41, 40}, {0x1F600, 0x1F602, 500}})}}));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->GetGlyphIndex(0x1F601), 501);
    EXPECT_EQ(font->GetGlyphIndex(0x1F603), 0);

    font = raw(Cmap({{1, 0, Format6(0x20, {7, 8, 9})}}));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->GetGlyphIndex(0x22), 9);
    EXPECT_EQ(font->GetGlyphIndex(0x23), 0);
    EXPECT_EQ(font->GetGlyphIndex(0x1F), 0);

    // Format 0 ending early: the lookup raises and the answer is not cached.
    font = raw(Cmap({{1, 0, Format0(6 + 100)}}));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->GetGlyphIndex(99), 99 % 7);
    EXPECT_EQ(font->GetGlyphIndex(300), 0);
    // The data ends a little after the table, so pick a code past both.
    EXPECT_THROW(font->GetGlyphIndex(255), IndexOutOfRangeException);
    EXPECT_EQ(font->glyphIndexCache.count(255), 0u);
    EXPECT_EQ(font->FindGlyphIndex(255), 0);  // the form text layout uses
}

TEST(SwfOpenTypeFontTest, SymbolSubtableRetriesInThePrivateArea) {
    auto font =
        OpenTestFont(BuildSfnt({{"head", Tests::HeadTable(1000)},
                                {"maxp", Tests::MaxpTable(0)},
                                {"cmap", Cmap({{3, 0, Format4({{0xF041, 0xF141, 1, 0}, {0xFFFF, 0xFFFF, 1, 0}})}})}}));
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->cmapIsSymbol);
    EXPECT_EQ(font->GetGlyphIndex(0x41), 0xF042);
    EXPECT_EQ(font->GetGlyphIndex(0x141), 0);
}

TEST(SwfOpenTypeFontTest, AdvancesUseTheLastLongMetric) {
    FontBytes hmtx;
    hmtx.U16(500).S16(0).U16(600).S16(0).S16(10).S16(20);
    auto font = OpenTestFont(MinimalFont(1000, {{"hhea", Tests::HheaTable(800, -200, 0, 2)}, {"hmtx", hmtx.bytes}}));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->GetAdvanceWidth(0), 500);
    EXPECT_EQ(font->GetAdvanceWidth(1), 600);
    EXPECT_EQ(font->GetAdvanceWidth(3), 600);
    font = OpenTestFont(MinimalFont(2048));
    EXPECT_EQ(font->GetAdvanceWidth(1), 1024);
}

std::vector<std::uint8_t> NameTable(const std::vector<std::tuple<int, int, int, std::vector<std::uint8_t>>>& records) {
    FontBytes t;
    std::uint32_t count = static_cast<std::uint32_t>(records.size());
    t.U16(0).U16(count).U16(6 + 12 * count);
    std::uint32_t offset = 0;
    for (const auto& [platform, encoding, nameId, bytes] : records) {
        t.U16(platform).U16(encoding).U16(0).U16(nameId).U16(static_cast<std::uint32_t>(bytes.size())).U16(offset);
        offset += static_cast<std::uint32_t>(bytes.size());
    }
    for (const auto& r : records) t.Append(std::get<3>(r));
    return t.bytes;
}

std::vector<std::uint8_t> Utf16Be(const std::u16string& text) {
    std::vector<std::uint8_t> out;
    for (char16_t c : text) {
        out.push_back(static_cast<std::uint8_t>(c >> 8));
        out.push_back(static_cast<std::uint8_t>(c));
    }
    return out;
}

TEST(SwfOpenTypeFontTest, FamilyNameChoiceAndDecoding) {
    auto family = [](const std::vector<std::tuple<int, int, int, std::vector<std::uint8_t>>>& records) {
        auto font = OpenTestFont(MinimalFont(1000, {{"name", NameTable(records)}}));
        return font && font->familyName ? *font->familyName : u"<none>";
    };
    std::vector<std::uint8_t> mac = {'M', 'a', 'c'};
    EXPECT_EQ(family({{1, 0, 1, mac}, {3, 1, 1, Utf16Be(u"Win")}}), u"Win");
    EXPECT_EQ(family({{1, 0, 1, mac}, {1, 0, 1, {'L', 0xE9}}}), u"L?");
    EXPECT_EQ(family({{1, 0, 2, mac}}), u"<none>");
    auto odd = Utf16Be(u"abc");
    odd.push_back('d');
    EXPECT_EQ(family({{0, 3, 1, odd}}), u"abc\uFFFD");
    EXPECT_EQ(SwfOpenTypeFont::DecodeUtf16BigEndian(Utf16Be(u"\xD83D\xDE00|\xD83D|\xDE00").data(), 12),
              u"\xD83D\xDE00|\uFFFD|\uFFFD");
}

TEST(SwfOpenTypeFontTest, CollectionOpensTheFirstFaceOrTheGivenOffset) {
    auto faceA = MinimalFont(1000);
    auto faceB = MinimalFont(2048);
    FontBytes ttc;
    std::uint32_t offsetA = 20, offsetB = offsetA + static_cast<std::uint32_t>(faceA.size());
    ttc.Tag("ttcf").U32(0x00010000).U32(2).U32(offsetA).U32(offsetB);
    // Table offsets inside each face are relative to the file start.
    auto relocate = [](std::vector<std::uint8_t> face, std::uint32_t by) {
        std::size_t n = (face[4] << 8) | face[5];
        for (std::size_t i = 0; i < n; ++i) {
            std::size_t r = 12 + 16 * i + 8;
            std::uint32_t v = (face[r] << 24) | (face[r + 1] << 16) | (face[r + 2] << 8) | face[r + 3];
            v += by;
            face[r] = static_cast<std::uint8_t>(v >> 24);
            face[r + 1] = static_cast<std::uint8_t>(v >> 16);
            face[r + 2] = static_cast<std::uint8_t>(v >> 8);
            face[r + 3] = static_cast<std::uint8_t>(v);
        }
        return face;
    };
    ttc.Append(relocate(faceA, offsetA)).Append(relocate(faceB, offsetB));
    EXPECT_EQ(OpenTestFont(ttc.bytes)->unitsPerEm, 1000);
    EXPECT_EQ(OpenTestFont(ttc.bytes, offsetB)->unitsPerEm, 2048);
    EXPECT_EQ(SwfOpenTypeFont::CollectionFaceOffset(ttc.bytes.data(), ttc.bytes.size(), 1), offsetB);
    EXPECT_EQ(SwfOpenTypeFont::CollectionFaceOffset(ttc.bytes.data(), ttc.bytes.size(), 2), offsetA);
    EXPECT_EQ(SwfOpenTypeFont::CollectionFaceOffset(ttc.bytes.data(), ttc.bytes.size(), -1), offsetA);
}

// ---- kerning ----

std::vector<std::uint8_t> KernSubtable(std::uint32_t coverage, std::vector<std::tuple<int, int, int>> pairs,
                                       std::int32_t lengthOverride = -1) {
    FontBytes t;
    std::uint32_t length = 14 + 6 * static_cast<std::uint32_t>(pairs.size());
    t.U16(0).U16(lengthOverride >= 0 ? static_cast<std::uint32_t>(lengthOverride) : length).U8(0).U8(coverage);
    t.U16(static_cast<std::uint32_t>(pairs.size())).U16(0).U16(0).U16(0);
    for (auto& [l, r, v] : pairs) t.U16(l).U16(r).S16(v);
    return t.bytes;
}

std::vector<std::uint8_t> KernTable(const std::vector<std::vector<std::uint8_t>>& subtables) {
    FontBytes t;
    t.U16(0).U16(static_cast<std::uint32_t>(subtables.size()));
    for (const auto& s : subtables) t.Append(s);
    return t.bytes;
}

// GPOS with one 'kern' feature over the given lookups (type, subtables).
std::vector<std::uint8_t> Gpos(const std::vector<std::pair<int, std::vector<std::vector<std::uint8_t>>>>& lookups) {
    FontBytes t;
    t.U32(0x00010000).U16(0).U16(10).U16(0);  // ScriptList 0, FeatureList at 10, LookupList patched
    // FeatureList: one record 'kern' -> feature at +8
    t.U16(1).Tag("kern").U16(8);
    t.U16(0).U16(static_cast<std::uint32_t>(lookups.size()));
    for (std::size_t i = 0; i < lookups.size(); ++i) t.U16(static_cast<std::uint32_t>(i));
    std::size_t lookupList = t.Size();
    t.Put16(8, static_cast<std::uint32_t>(lookupList));
    t.U16(static_cast<std::uint32_t>(lookups.size()));
    std::size_t offsetsAt = t.Size();
    t.Zeros(2 * lookups.size());
    for (std::size_t i = 0; i < lookups.size(); ++i) {
        std::size_t lookup = t.Size();
        t.Put16(offsetsAt + 2 * i, static_cast<std::uint32_t>(lookup - lookupList));
        const auto& [type, subtables] = lookups[i];
        t.U16(type).U16(0).U16(static_cast<std::uint32_t>(subtables.size()));
        std::size_t subOffsetsAt = t.Size();
        t.Zeros(2 * subtables.size());
        for (std::size_t k = 0; k < subtables.size(); ++k) {
            t.Put16(subOffsetsAt + 2 * k, static_cast<std::uint32_t>(t.Size() - lookup));
            t.Append(subtables[k]);
        }
    }
    return t.bytes;
}

// PairPos format 1: one first glyph, pairs (second, xAdvance), valueFormat1 as given.
std::vector<std::uint8_t> PairPos1(int first, std::vector<std::pair<int, int>> pairs, std::uint32_t valueFormat1 = 4) {
    FontBytes t;
    t.U16(1).U16(0).U16(valueFormat1).U16(0).U16(1).U16(0);
    std::size_t setOffsetAt = 10;
    std::size_t coverage = t.Size();
    t.Put16(2, static_cast<std::uint32_t>(coverage));
    t.U16(1).U16(1).U16(first);
    t.Put16(setOffsetAt, static_cast<std::uint32_t>(t.Size()));
    t.U16(static_cast<std::uint32_t>(pairs.size()));
    for (auto& [second, value] : pairs) t.U16(second).S16(value);
    return t.bytes;
}

// PairPos format 2: left glyphs in class 1, right glyphs in class 1, one value for (1,1).
std::vector<std::uint8_t> PairPos2(std::vector<int> left, std::vector<int> right, int value) {
    FontBytes t;
    t.U16(2).U16(0).U16(4).U16(0).U16(0).U16(0).U16(2).U16(2);
    // class records: 2 x 2 of one int16 each
    t.S16(0).S16(0).S16(0).S16(value);
    t.Put16(2, static_cast<std::uint32_t>(t.Size()));
    t.U16(1).U16(static_cast<std::uint32_t>(left.size()));
    for (int g : left) t.U16(g);
    auto classDef = [&](std::size_t field, const std::vector<int>& glyphs) {
        t.Put16(field, static_cast<std::uint32_t>(t.Size()));
        t.U16(2).U16(static_cast<std::uint32_t>(glyphs.size()));
        for (int g : glyphs) t.U16(g).U16(g).U16(1);
    };
    classDef(8, left);
    classDef(10, right);
    return t.bytes;
}

std::vector<std::uint8_t> Extension(int type, const std::vector<std::uint8_t>& inner) {
    FontBytes t;
    t.U16(1).U16(type).U32(8).Append(inner);
    return t.bytes;
}

TEST(SwfOpenTypeFontTest, KernTableSubtablesAndOrder) {
    auto font = OpenTestFont(MinimalFont(
        1000, {{"kern", KernTable({KernSubtable(1, {{10, 20, -50}}), KernSubtable(1, {{10, 20, -30}, {1, 2, 7}})})}}));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->GetKerning(10, 20), -30);
    EXPECT_EQ(font->GetKernTableValue(1, 2), 7);
    EXPECT_EQ(font->GetKernTableValue(2, 1), 0);

    // A cross-stream subtable is skipped; a length of 3 steps 6 bytes on.
    font = OpenTestFont(
        MinimalFont(1000, {{"kern", KernTable({KernSubtable(1 | 4, {{1, 2, -9}}), KernSubtable(1, {{3, 4, -5}})})}}));
    EXPECT_EQ(font->GetKernTableValue(1, 2), 0);
    EXPECT_EQ(font->GetKernTableValue(3, 4), -5);

    // Version 1.0 (the 32-bit Apple header): no pairs at all.
    FontBytes apple;
    apple.U32(0x00010000).U32(0);
    font = OpenTestFont(MinimalFont(1000, {{"kern", apple.bytes}}));
    EXPECT_FALSE(font->kernPairs);
}

TEST(SwfOpenTypeFontTest, GposPairAdjustment) {
    auto gpos = Gpos({{2, {PairPos2({10}, {20}, 0), PairPos1(10, {{20, -40}, {30, -10}})}}});
    auto font = OpenTestFont(MinimalFont(1000, {{"GPOS", gpos}}));
    ASSERT_TRUE(font && font->gposPairSubtables);
    EXPECT_EQ(font->gposPairSubtables->size(), 2u);
    EXPECT_EQ(font->GetKerning(10, 20), -40);
    EXPECT_EQ(font->GetKerning(10, 30), -10);
    EXPECT_EQ(font->GetKerning(11, 30), 0);
    EXPECT_EQ(font->GetKernTableValue(10, 20), 0);
    EXPECT_EQ(font->kerningCache.size(), 3u);

    // The kern table wins, also with a zero value.
    font = OpenTestFont(MinimalFont(1000, {{"GPOS", gpos}, {"kern", KernTable({KernSubtable(1, {{10, 20, 0}})})}}));
    EXPECT_EQ(font->GetKerning(10, 20), 0);

    // A found pair with x placement only answers 0 and ends the search.
    font = OpenTestFont(
        MinimalFont(1000, {{"GPOS", Gpos({{2, {PairPos1(10, {{20, -40}}, 1), PairPos2({10}, {20}, -7)}}})}}));
    EXPECT_EQ(font->GetKerning(10, 20), -40 * 0);

    // Extensions of pair adjustments count; of single adjustments they do not.
    font = OpenTestFont(MinimalFont(
        1000,
        {{"GPOS", Gpos({{9, {Extension(2, PairPos2({10}, {20}, -12)), Extension(1, PairPos2({10}, {20}, -99))}}})}}));
    ASSERT_TRUE(font->gposPairSubtables);
    EXPECT_EQ(font->gposPairSubtables->size(), 1u);
    EXPECT_EQ(font->GetKerning(10, 20), -12);
}

}  // namespace
}  // namespace Veltrane::Rendering
