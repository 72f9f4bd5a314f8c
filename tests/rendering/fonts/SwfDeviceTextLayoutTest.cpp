// Device-text layout with DejaVu Sans: lines, breaks, tabs, formats and
// glyph placement. Expected advances come from the measuring service itself,
// so the checks hold whatever other fonts the machine has.
#include <gtest/gtest.h>

#include <cmath>

#include "rendering/fonts/SwfDeviceFontProvider.h"

namespace Veltrane::Rendering {
namespace {

using Provider = SwfDeviceFontProvider;

SwfDeviceTextField Field(std::u16string text, std::int32_t sizeTwips = 240) {
    SwfDeviceTextField field;
    field.text = std::move(text);
    field.fontName = u"DejaVu Sans";
    field.fontSize = sizeTwips;
    field.xMin = 0;
    field.xMax = 2080;  // 104 px: 100 px to wrap in after the 4 px gutter
    field.yMin = 0;
    field.yMax = 400;
    return field;
}

float Advance(char16_t c, std::int32_t next = -1, float size = 12) {
    return Provider::MeasureCharAdvance(u"DejaVu Sans", false, false, c, next, size);
}

std::u16string LineText(const Provider::Layout::Line& line) {
    return std::u16string(line.chars.begin(), line.chars.end());
}

TEST(DeviceTextLayoutTest, EmptyTextAndHardBreaks) {
    Provider provider;
    auto field = Field(u"");
    field.leading = 40;
    auto layout = provider.BuildLayout(field);
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->lines.size(), 1u);
    EXPECT_GE(layout->lineHeight, 1.0f);
    EXPECT_FLOAT_EQ(layout->totalHeight, layout->lineHeight);
    EXPECT_EQ(field.reportedLines, 1);

    field = Field(u"A\r\nB");
    layout = provider.BuildLayout(field);
    ASSERT_EQ(layout->lines.size(), 3u);
    EXPECT_EQ(LineText(*layout->lines[0]), u"A");
    EXPECT_EQ(LineText(*layout->lines[1]), u"");
    EXPECT_EQ(LineText(*layout->lines[2]), u"B");
    EXPECT_EQ(layout->lines[2]->firstChar, 3);
    EXPECT_FLOAT_EQ(layout->totalHeight, 3 * layout->lineHeight);
    // One face record serves every field of that name, size and style (case ignored).
    auto other = Field(u"x");
    other.fontName = u"  dejavu SANS";
    provider.BuildLayout(other);
    EXPECT_EQ(provider.FaceCacheSize(), 1u);
}

TEST(DeviceTextLayoutTest, FaceCacheStaysBoundedWhenScriptsVarySizes) {
    Provider provider;
    for (std::int32_t px = 1; px <= 300; ++px) {
        auto field = Field(u"a", px * 20);
        ASSERT_TRUE(provider.BuildLayout(field));
        EXPECT_LE(provider.FaceCacheSize(), 128u);
    }
}

TEST(DeviceTextLayoutTest, AdvancesWithKerningAndPasswords) {
    Provider provider;
    for (const std::u16string text : {u"AVA", u"Hello, world", u"To\u00C5 fi", u"1.5 + x"}) {
        auto field = Field(text);
        auto layout = provider.BuildLayout(field);
        ASSERT_EQ(layout->lines.size(), 1u);
        const auto& line = *layout->lines[0];
        float expected = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            float a = Advance(text[i], i + 1 < text.size() ? text[i + 1] : -1);
            EXPECT_FLOAT_EQ(line.advances[i], a);
            expected += a;
        }
        EXPECT_FLOAT_EQ(line.width, expected);
        EXPECT_FLOAT_EQ(field.reportedWidth, expected);
    }
    // Kerning shows: "AV" is narrower than A and V apart.
    EXPECT_LT(Advance('A', 'V', 48), Advance('A', -1, 48));

    auto password = Field(u"abcde");
    password.password = true;
    auto layout = provider.BuildLayout(password);
    EXPECT_EQ(LineText(*layout->lines[0]), u"*****");
    EXPECT_FLOAT_EQ(layout->lines[0]->advances[0], Advance('*', '*'));
}

TEST(DeviceTextLayoutTest, WordWrapAtSpacesAndInsideLongWords) {
    Provider provider;
    // Two words: the first line keeps the first word and its space.
    std::u16string first = u"wrap ";
    std::u16string second = u"mmmmmmmmmmmmmmmmmmmm";
    auto field = Field(first + second);
    field.wordWrap = true;
    auto layout = provider.BuildLayout(field);
    ASSERT_GE(layout->lines.size(), 2u);
    EXPECT_EQ(LineText(*layout->lines[0]), first);
    EXPECT_TRUE(layout->lines[1]->continuation);
    EXPECT_EQ(layout->lines[1]->firstChar, 5);
    // Every line fits the 100 px wrap width, except a single character.
    for (const auto& line : layout->lines) {
        float width = line->width;
        if (!line->chars.empty() && line->chars.back() == u' ') width -= line->advances.back();
        EXPECT_TRUE(width <= 100.0f || line->chars.size() == 1) << width;
    }
    // The long word breaks at the first character that does not fit.
    float used = 0;
    std::size_t fit = 0;
    for (; fit < second.size(); ++fit) {
        float a = Advance('m', 'm');
        if (used + a > 100.0f) break;
        used += a;
    }
    EXPECT_EQ(layout->lines[1]->chars.size(), fit);

    // A space that overflows stays at the end of its line.
    std::u16string fill;
    float width = 0;
    while (width + Advance('i', 'i') <= 100.0f) {
        fill.push_back('i');
        width += Advance('i', 'i');
    }
    field = Field(fill + u" next");
    field.wordWrap = true;
    layout = provider.BuildLayout(field);
    ASSERT_EQ(layout->lines.size(), 2u);
    EXPECT_EQ(LineText(*layout->lines[0]), fill + u" ");
    EXPECT_EQ(LineText(*layout->lines[1]), u"next");
}

TEST(DeviceTextLayoutTest, TabsMoveToTheNextStop) {
    Provider provider;
    auto field = Field(u"ab\tc");
    auto layout = provider.BuildLayout(field);
    const auto& line = *layout->lines[0];
    float before = line.advances[0] + line.advances[1];
    // Default stops every 40 px: the tab fills up to 40 (whole twips).
    EXPECT_NEAR(before + line.advances[2], 40.0f, 0.05f);
    EXPECT_EQ(line.sizes[2], 0);
    field.tabStops = std::vector<std::int32_t>{1200, 2000};
    layout = provider.BuildLayout(field);
    EXPECT_NEAR(before + layout->lines[0]->advances[2], 60.0f, 0.05f);
}

TEST(DeviceTextLayoutTest, RunFormats) {
    Provider provider;
    auto field = Field(u"abcdef");
    field.textColor = 0x80000000u;  // black, alpha 0x80
    field.runsApply = true;
    SwfDeviceTextRun zero, huge, relative, red;
    zero.start = 0;
    zero.end = 1;
    zero.absoluteSize = 0;
    huge.start = 1;
    huge.end = 2;
    huge.absoluteSize = 600;
    relative.start = 2;
    relative.end = 3;
    relative.relativeSize = 2;
    red.start = 3;
    red.end = 99;
    red.color = 0xFF0000;
    field.runs = {zero, huge, relative, red};
    auto layout = provider.BuildLayout(field);
    ASSERT_TRUE(layout->perCharFormats);
    const auto& line = *layout->lines[0];
    EXPECT_EQ(line.sizes[0], 1);
    EXPECT_EQ(line.sizes[1], 512);
    EXPECT_EQ(line.sizes[2], 14);
    EXPECT_EQ(line.sizes[3], 12);
    EXPECT_EQ(line.colors[3], 0x800000FFu);
    EXPECT_EQ(line.colors[0], 0x80000000u);
    EXPECT_GT(line.ascent, 100.0f);  // the 512 px character raises the line

    // Runs equal to the defaults make no per-character formats.
    SwfDeviceTextRun plain;
    plain.start = 0;
    plain.end = 6;
    field.runs = {plain};
    EXPECT_FALSE(provider.BuildLayout(field)->perCharFormats);
}

TEST(DeviceTextLayoutTest, BreakOpportunities) {
    auto canBreak = SwfDeviceTextHooks::Installed().canBreakBefore;
    struct Case {
        std::u16string text;
        std::int32_t index;
        bool expected;
    };
    for (const Case& c : std::vector<Case>{
             {u"ab cd", 3, true},          // after a space
             {u"ab cd", 2, false},         // not before the space itself
             {u"abcd", 2, false},          // inside a word
             {u"\u6F22\u5B57", 1, true},   // between ideographs
             {u"a\u6F22", 1, true},        // Latin then ideograph
             {u"\u6F22\u3002", 1, false},  // never before the ideographic full stop
             {u"\u300C\u6F22", 1, false},  // never after an opening bracket
             {u"\u30AB\u30FC", 1, false},  // never before the prolonged sound mark
             {u"\u3042\u3063", 1, false},  // nor before a small kana
         }) {
        EXPECT_EQ(canBreak(c.text, c.index), c.expected) << c.index;
    }
}

TEST(DeviceTextLayoutTest, PlacementScrollsAlignsAndIndents) {
    Provider provider;
    auto field = Field(u"one\rtwo\rthree\rfour");
    field.indent = 200;  // 10 px on lines that do not continue a wrap
    auto layout = provider.BuildLayout(field);
    ASSERT_EQ(layout->lines.size(), 4u);
    EXPECT_FLOAT_EQ(layout->maxLineWidth, std::max({10 + layout->lines[0]->width, layout->lines[1]->width,
                                                    layout->lines[2]->width, layout->lines[3]->width}));
    field.scrollV = 3;
    field.bottomScrollV = 4;
    std::vector<Provider::GlyphPlacement> placements;
    Provider::PlaceGlyphs(field, *layout, placements);
    ASSERT_EQ(placements.size(), 9u);  // "three" and "four"
    EXPECT_EQ(placements[0].line, layout->lines[2].get());
    EXPECT_FLOAT_EQ(placements[0].y, 2 * layout->lineHeight + layout->firstAscent + 2);
    EXPECT_FLOAT_EQ(placements[0].x, 10 + 2);

    // Right alignment ignores trailing spaces when wrapping.
    auto right = Field(u"ab  ");
    right.wordWrap = true;
    right.alignmentAt = [](std::int32_t) { return 1; };
    layout = provider.BuildLayout(right);
    placements.clear();
    Provider::PlaceGlyphs(right, *layout, placements);
    float ink = layout->lines[0]->advances[0] + layout->lines[0]->advances[1];
    EXPECT_NEAR(placements[1].x + layout->lines[0]->advances[1], 100 + 2, 1.0f);
    EXPECT_NEAR(placements[0].x, 102 - ink, 1.0f);
}

}  // namespace
}  // namespace Veltrane::Rendering
