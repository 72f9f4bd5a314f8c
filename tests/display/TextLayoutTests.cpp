#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "display/Stage.h"
#include "display/TextFieldObject.h"
#include "display/TextLayout.h"
#include "tags/SwfFontCharacter.h"

namespace Veltrane::Display {
namespace {

// An embedded font of 1024 units per em: letters 512 wide, space 256,
// CJK characters and U+3002 a full em; ascent 800, descent 224.
std::shared_ptr<Tags::SwfFontCharacter> TestFont() {
    auto font = std::make_shared<Tags::SwfFontCharacter>();
    font->EmSize = 1024;
    font->HasLayout = true;
    font->Ascent = 800;
    font->Descent = 224;
    auto add = [&](char16_t c, std::int32_t advance) {
        auto glyph = std::make_shared<Tags::SwfGlyph>();
        glyph->Advance = advance;
        font->CodeTable.Set(c, static_cast<std::uint32_t>(font->Glyphs.size()));
        font->Glyphs.push_back(glyph);
    };
    for (char16_t c = u'a'; c <= u'z'; ++c) add(c, 512);
    add(u'-', 512);
    add(u'\u00A0', 256);
    add(u' ', 256);
    for (char16_t c : {u'\u4E00', u'\u4E8C', u'\u4E09', u'\u3002', u'\u300C'}) add(c, 1024);
    font->Kerning.Set(Tags::SwfFontCharacter::KerningKey(u'a', u'v'), -100);
    return font;
}

// A 20-pixel field with the test font: letters 200 twips, spaces 100, CJK 400.
std::unique_ptr<TextFieldObject> Field(bool wordWrap = true) {
    auto field = std::make_unique<TextFieldObject>();
    field->embedFonts = true;
    field->fontCharacter = TestFont();
    field->fontHeight = 400;
    field->wordWrap = wordWrap;
    field->multiline = true;
    return field;
}

struct Line {
    int start;
    int end;
    int nextStart;
};

struct BreakCase {
    const char* name;
    std::u16string text;
    float width;
    bool wordWrap;
    std::vector<Line> lines;
};

TEST(TextLayoutTest, BreakLinesTable) {
    const std::vector<BreakCase> cases = {
        {"empty text", u"", 1000, true, {{0, 0, 0}}},
        {"trailing CR", u"ab\r", 1000, true, {{0, 2, 3}, {3, 3, 3}}},
        {"CR LF gives an empty line", u"a\r\nb", 1000, true, {{0, 1, 2}, {2, 2, 3}, {3, 4, 4}}},
        {"no wrap: one line", u"aaaaa bbbbb", 500, false, {{0, 11, 11}}},
        {"space stays with the word", u"aaaaa bbbbb", 1500, true, {{0, 6, 6}, {6, 11, 11}}},
        {"long word by characters", u"aaaaaaa", 650, true, {{0, 3, 3}, {3, 6, 6}, {6, 7, 7}}},
        {"one character when nothing fits", u"abc", 100, true, {{0, 1, 1}, {1, 2, 2}, {2, 3, 3}}},
        {"after a hyphen", u"aa-bb", 700, true, {{0, 3, 3}, {3, 5, 5}}},
        {"no-break space glues", u"aa\u00A0bb", 700, true, {{0, 4, 4}, {4, 5, 5}}},
        {"CJK breaks anywhere", u"\u4E00\u4E8C\u4E09", 900, true, {{0, 2, 2}, {2, 3, 3}}},
        {"no break before a full stop", u"\u4E00\u4E8C\u3002", 900, true, {{0, 1, 1}, {1, 3, 3}}},
        {"no break after an opening bracket", u"\u4E00\u300C\u4E8C", 900, true, {{0, 1, 1}, {1, 3, 3}}},
        {"a width equal to the line fits", u"aa bb", 900, true, {{0, 5, 5}}},
    };
    for (const BreakCase& c : cases) {
        auto field = Field(c.wordWrap);
        const std::vector<TextLineRecord> lines = TextLayout::BreakLines(*field, c.text, c.width);
        ASSERT_EQ(lines.size(), c.lines.size()) << c.name;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].start, c.lines[i].start) << c.name << " line " << i;
            EXPECT_EQ(lines[i].end, c.lines[i].end) << c.name << " line " << i;
            EXPECT_EQ(lines[i].nextStart, c.lines[i].nextStart) << c.name << " line " << i;
        }
    }
}

TEST(TextLayoutTest, WidthsMetricsIndentsAndJustification) {
    auto field = Field();
    std::vector<TextLineRecord> lines = TextLayout::BreakLines(*field, u"aaaaa bbbbb", 1500);
    EXPECT_EQ(lines[0].fullWidth, 1100) << "the trailing space counts in the full width";
    EXPECT_EQ(lines[0].rightEdge, 1000) << "but not in the visible width";
    EXPECT_EQ(lines[0].ascent, 312);  // 400 / 1024 * 800, truncated
    EXPECT_EQ(lines[0].descent, 87);
    EXPECT_EQ(lines[0].fontSize, 400);

    field->alignCode = 3;
    lines = TextLayout::BreakLines(*field, u"aa bb cc", 1100);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].justifyGap, 200) << "(1100 - 900) over one visible space";
    EXPECT_EQ(lines[1].justifyGap, 0) << "never on a paragraph's last line";

    field->alignCode = 0;
    field->indent = -200;
    field->bullet = true;
    field->blockIndent = 100;
    lines = TextLayout::BreakLines(*field, u"aaaa aaaa", 2000);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].startX, -200 + 720 + 100);
    EXPECT_EQ(lines[1].startX, 720 + 100) << "the indent applies to the first line only";
    EXPECT_EQ(lines[1].rightEdge, 800 + 820);

    // Kerning applies only with the field's kerning on, and never to the last character of a range.
    auto kerned = Field(false);
    EXPECT_EQ(TextLayout::BreakLines(*kerned, u"av", 5000)[0].fullWidth, 400);
    kerned->kerning = true;
    EXPECT_EQ(TextLayout::BreakLines(*kerned, u"av", 5000)[0].fullWidth,
              160 + 200);  // (512 - 100) * 400 / 1024, truncated
}

TEST(TextLayoutTest, TabStops) {
    auto field = Field(false);
    field->tabStops = std::vector<std::int32_t>{2000, 4000};
    field->letterSpacing = 1;  // 20 twips a character
    EXPECT_EQ(TextLayout::NextTabStop(*field, &*field->tabStops, 2500), 1500);
    EXPECT_EQ(TextLayout::NextTabStop(*field, &*field->tabStops, 4500), 0);
    std::vector<TextLineRecord> lines = TextLayout::BreakLines(*field, u"a\tb", 10000);
    // a (200 + 20), tab to 2000 (1780 + 20), b (200 + 20).
    EXPECT_EQ(lines[0].fullWidth, 2240);

    TextFieldObject device;
    device.fontHeight = 240;
    EXPECT_EQ(TextLayout::NextTabStop(device, nullptr, 0), 648) << "2.7 times the size without a font";
    EXPECT_EQ(TextLayout::NextTabStop(device, nullptr, 700), 1296 - 700);
}

TEST(TextLayoutTest, TabbedLongLinesStayLinear) {
    // Tabbed text: fit tests extend one running measure of the line instead of
    // re-measuring from its start, and a word far longer than the line is not
    // measured to its end for every line (this took seconds before).
    auto field = Field();
    std::u16string text = u"\t";
    for (int i = 0; i < 20000; ++i) text += u"ab ";
    const std::vector<TextLineRecord> lines = TextLayout::BreakLines(*field, text, 1e9f);
    ASSERT_EQ(lines.size(), 1u);
    std::u16string word = u"\t" + std::u16string(40000, u'a');
    const std::vector<TextLineRecord> split = TextLayout::BreakLines(*field, word, 1000);
    EXPECT_GT(split.size(), 7000u);
}

TEST(TextLayoutTest, CanBreakAtRules) {
    EXPECT_TRUE(TextLayout::CanBreakAt(u"ab", 0));
    EXPECT_FALSE(TextLayout::CanBreakAt(u"ab", 1));
    EXPECT_TRUE(TextLayout::CanBreakAt(u"a b", 2));
    EXPECT_FALSE(TextLayout::CanBreakAt(u"a b", 1)) << "spaces stay with the word before";
    EXPECT_FALSE(TextLayout::CanBreakAt(u"\U0001F600", 1)) << "a surrogate pair is never split";
    EXPECT_TRUE(TextLayout::CanBreakAt(u"\u4E00\u4E8C", 1));
    EXPECT_TRUE(TextLayout::CanBreakAt(u"a\u4E00", 1));
    EXPECT_FALSE(TextLayout::CanBreakAt(u"a(b", 2)) << "kinsoku sets have no effect below U+2300";
}

class TextFieldLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { TextFieldObject::TakeLiveFields(); }
    void TearDown() override { TextFieldObject::TakeLiveFields(); }
};

TEST_F(TextFieldLayoutTest, EmptyAutoSizedFieldIsFourPixelsHigh) {
    TextFieldObject field;
    field.SetTextBounds({100, 2100, 300, 1300});
    field.SetAutoSize(u"Left");
    EXPECT_EQ(field.autoSize, u"left");
    field.ApplyAutoSize();
    EXPECT_EQ(field.textBounds.yMax - field.textBounds.yMin, 80);
    EXPECT_EQ(field.textBounds.xMax - field.textBounds.xMin, 80);
    EXPECT_EQ(field.textBounds.xMin, 100);
    field.SetAutoSize(u"middle");
    EXPECT_EQ(field.autoSize, u"none");
}

TEST_F(TextFieldLayoutTest, AutoSizeModesMoveTheRectangle) {
    struct Case {
        const char16_t* mode;
        bool input;
        std::int32_t version;  // -1: no stage
        std::int32_t xMin;
        std::int32_t xMax;
    };
    // "ab" is 400 twips = 20 px; W = round(20 * (20 + 4 + extra)).
    const Case cases[] = {
        {u"left", false, -1, 1000, 1480}, {u"right", false, -1, 1520, 2000}, {u"center", false, -1, 1260, 1740},
        {u"left", true, -1, 1000, 1530},  {u"left", true, 8, 1000, 1540},    {u"left", true, 9, 1000, 1530},
    };
    for (const Case& c : cases) {
        auto field = Field(false);
        Stage stage;
        if (c.version >= 0) {
            stage.textFieldVersion = [&](TextFieldObject&) { return c.version; };
            stage.PlaceChildAtDepth(field.get(), 1);
        }
        field->isInput = c.input;
        field->SetTextBounds({1000, 2000, 0, 500});
        field->SetText(u"ab");
        field->SetAutoSize(c.mode);
        field->ApplyAutoSize();
        EXPECT_EQ(field->textBounds.xMin, c.xMin) << std::u16string(c.mode).size() << " input " << c.input;
        EXPECT_EQ(field->textBounds.xMax, c.xMax) << std::u16string(c.mode).size() << " input " << c.input;
        // One line of 399 twips (312 + 87) and 4 px of gutter.
        EXPECT_EQ(field->textBounds.yMax, static_cast<std::int32_t>(std::lround((19.95 + 4) * 20)));
        if (c.version >= 0) stage.RemoveChild(field.get());
    }
}

TEST_F(TextFieldLayoutTest, ScrollLimitsAndTrailingBreak) {
    auto field = Field(false);
    field->SetTextBounds({0, 4000, 0, 1200});  // 60 px high: 56 visible
    field->SetText(u"a\rb\rc\rd\re");
    EXPECT_EQ(field->GetNumLines(), 5);
    EXPECT_NEAR(field->GetTextHeight(), 5 * 19.95, 1e-3);
    EXPECT_EQ(field->GetMaxScrollV(), 4);  // overflow 43.75 px: three line heights cover it
    field->SetText(u"a\rb\r");
    EXPECT_EQ(field->GetNumLines(), 3) << "the empty last line counts as a line";
    EXPECT_NEAR(field->GetTextHeight(), 2 * 19.95, 1e-3) << "but not in the dynamic field's height";
    field->isInput = true;
    field->SetLayoutDirty(true);
    EXPECT_NEAR(field->GetTextHeight(), 3 * 19.95, 1e-3) << "an input field counts it";
    const std::int32_t version = field->textVersion;
    field->SetText(u"a\rb\r");
    EXPECT_EQ(field->textVersion, version) << "the same text changes nothing";
}

TEST_F(TextFieldLayoutTest, RunSizesAndLocalBounds) {
    auto field = Field();
    field->SetTextBounds({0, 20000, 0, 2000});
    field->SetText(u"abc");
    auto run = std::make_shared<TextFieldObject::HtmlSpan>();
    run->start = 1;
    run->end = 2;
    run->relativeSize = 2;
    field->fontHeight = 240;
    field->SetRuns(std::vector<std::shared_ptr<TextFieldObject::HtmlSpan>>{run});
    auto sizes = field->GetCharSizes(field->text);
    ASSERT_TRUE(sizes);
    EXPECT_EQ((*sizes)[0], 240);
    EXPECT_EQ((*sizes)[1], 280);
    run->size = 1000;
    EXPECT_EQ((*field->GetCharSizes(field->text))[1], 10240);
    field->SetText(u"abd");
    EXPECT_FALSE(field->GetCharSizes(field->text)) << "runs of another text are not current";

    // Bounds lay the field out and apply pending autoSize bounds.
    field->SetAutoSize(u"left");
    const TwipsRect bounds = field->GetLocalBounds();
    EXPECT_TRUE(field->layoutValid);
    EXPECT_EQ(bounds.yMax, field->textBounds.yMax);
    EXPECT_FALSE(field->hasPendingAutoSizeBounds);
}

TEST_F(TextFieldLayoutTest, TickLaysOutOnlyFieldsOnAVisibleStage) {
    Stage stage;
    TextFieldObject onStage;
    TextFieldObject offStage;
    stage.PlaceChildAtDepth(&onStage, 1);
    for (TextFieldObject* f : {&onStage, &offStage}) {
        f->SetTextBounds({0, 1000, 0, 1000});
        f->SetAutoSize(u"left");
    }
    TextFieldObject::TickLiveFields();
    EXPECT_TRUE(onStage.layoutValid);
    EXPECT_EQ(onStage.textBounds.yMax, 80);
    EXPECT_FALSE(offStage.layoutValid);
    EXPECT_TRUE(offStage.registeredLive) << "requeued for the next frame";
    stage.RemoveChild(&onStage);
}

}  // namespace
}  // namespace Veltrane::Display

namespace Veltrane::Display {
namespace {

// Fields laid out through the field itself: lines, text width and height (pixels).
TEST_F(TextFieldLayoutTest, FieldTable) {
    struct Case {
        const char* name;
        std::u16string text;
        std::int32_t wrapWidth;  // twips inside the gutter
        bool wordWrap;
        std::uint8_t align;
        std::int32_t leading;
        std::int32_t indent;
        std::int32_t lines;
        float width;
        float height;
    };
    const float lh = 19.95f;  // (312 + 87) twips
    const Case cases[] = {
        {"single line", u"abc", 5000, false, 0, 0, 0, 1, 30, lh},
        {"wrapped words", u"aaaaa bbbbb", 1500, true, 0, 0, 0, 2, 55, 2 * lh},
        {"right alignment trims trailing spaces", u"ab  ", 5000, false, 1, 0, 0, 1, 20, lh},
        {"left alignment keeps them", u"ab  ", 5000, false, 0, 0, 0, 1, 30, lh},
        {"leading between lines only", u"a\rb", 5000, false, 0, 40, 0, 2, 10, (2 * 439 - 40) * 0.05f},
        {"indent does not widen the extent", u"ab\rabc", 5000, false, 0, 0, 200, 2, 30, 2 * lh},
        {"default tab interval", u"a\tb", 5000, false, 0, 0, 0, 1, 49.6f, lh},
        {"CJK wraps between ideographs", u"\u4E00\u4E8C\u4E09", 900, true, 0, 0, 0, 2, 40, 2 * lh},
        {"long word split by characters", u"aaaaaaa", 650, true, 0, 0, 0, 3, 30, 3 * lh},
        {"trailing break counts a line, not height", u"ab\r", 5000, true, 0, 0, 0, 2, 20, lh},
    };
    for (const Case& c : cases) {
        auto field = Field(c.wordWrap);
        field->alignCode = c.align;
        field->leading = c.leading;
        field->indent = c.indent;
        field->SetTextBounds({0, c.wrapWidth + 80, 0, 20000});
        field->SetText(c.text);
        EXPECT_EQ(field->GetNumLines(), c.lines) << c.name;
        EXPECT_NEAR(field->GetTextWidth(), c.width, 1e-3) << c.name;
        EXPECT_NEAR(field->GetTextHeight(), c.height, 1e-3) << c.name;
    }
}

}  // namespace
}  // namespace Veltrane::Display

#include <thread>

namespace Veltrane::Display {
namespace {

TEST_F(TextFieldLayoutTest, TickLeavesFieldsOfOtherThreads) {
    Stage stage;
    TextFieldObject field;
    stage.PlaceChildAtDepth(&field, 1);
    field.SetTextBounds({0, 1000, 0, 1000});
    std::thread worker([&] { field.SetAutoSize(u"left"); });  // queued by another runtime's thread
    worker.join();
    TextFieldObject::TickLiveFields();
    EXPECT_FALSE(field.layoutValid) << "only the queuing thread's pass lays it out";
    EXPECT_TRUE(field.registeredLive);
    std::thread owner([&] { TextFieldObject::TickLiveFields(); });
    owner.join();
    EXPECT_TRUE(field.layoutValid);
    stage.RemoveChild(&field);
}

}  // namespace
}  // namespace Veltrane::Display
