#include "display/HtmlTextWriter.h"
#include "display/TextFieldObject.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>

using namespace Veltrane::Display;

namespace {

std::u16string HtmlU16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::string HtmlNarrow(const std::u16string& text) {
    std::string out;
    for (char16_t unit : text) out.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    return out;
}

struct HtmlRead {
    std::string text;
    std::vector<FlashTextRun> runs;
};

struct HtmlReadOptions {
    bool multiline = true;
    bool condenseWhite = false;
    std::int32_t version = 10;
    std::shared_ptr<FlashTextFormat> base;
    TextStyleResolver styles;
};

HtmlRead HtmlReadText(const std::string& html, const HtmlReadOptions& options = {}) {
    std::u16string text;
    std::vector<FlashTextRun> runs;
    TextFieldObject::ParseHtmlText(HtmlU16(html), options.base, options.styles, options.multiline,
                                   options.condenseWhite, options.version, text, runs);
    return {HtmlNarrow(text), std::move(runs)};
}

TextStyleResolver HtmlStyles(std::map<std::u16string, std::shared_ptr<FlashTextFormat>> table,
                             std::vector<std::u16string>* asked = nullptr) {
    return [table = std::move(table), asked](const std::u16string& name) -> std::shared_ptr<FlashTextFormat> {
        if (asked) asked->push_back(name);
        auto found = table.find(name);
        return found == table.end() ? nullptr : found->second;
    };
}

std::shared_ptr<FlashTextFormat> HtmlDisplay(const char16_t* value) {
    auto format = std::make_shared<FlashTextFormat>();
    format->display = value;
    return format;
}

// The unit formats of a run list, one entry per unit.
std::vector<std::shared_ptr<FlashRunFormat>> HtmlUnits(const std::vector<FlashTextRun>& runs) {
    std::vector<std::shared_ptr<FlashRunFormat>> units;
    for (const FlashTextRun& run : runs)
        units.insert(units.end(), static_cast<std::size_t>(std::max(run.count, 0)), run.format);
    return units;
}

}  // namespace

// Read HTML text, check its plain text, write it back, read the written text
// again: the plain text and formats must survive.
TEST(TextFieldHtmlTest, RoundTripTable) {
    struct Case {
        const char* html;
        const char* text;
        const char* written;
    };
    const std::string f = "<FONT FACE=\"\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">";
    const Case cases[] = {
        {"", "", ""},
        {"ab", "ab", "<P ALIGN=\"LEFT\">{F}ab</FONT></P>"},
        {"<p>a</p><p>b</p>", "a\rb\r", "<P ALIGN=\"LEFT\">{F}a</FONT></P><P ALIGN=\"LEFT\">{F}b</FONT></P>"},
        {"<b>x</b>y", "xy", "<P ALIGN=\"LEFT\">{F}<B>x</B>y</FONT></P>"},
        {"<b>x</i>y", "xy", "<P ALIGN=\"LEFT\">{F}<B>xy</B></FONT></P>"},
        {"<B><I><U>x</U></I></B>", "x", "<P ALIGN=\"LEFT\">{F}<B><I><U>x</U></I></B></FONT></P>"},
        {"a &amp;&lt;&gt;&quot;&apos; b", "a &<>\"' b",
         "<P ALIGN=\"LEFT\">{F}a &amp;&lt;&gt;&quot;&apos; b</FONT></P>"},
        {"&#65;&#x42;&unknown;", "AB&unknown;", "<P ALIGN=\"LEFT\">{F}AB&amp;unknown;</FONT></P>"},
        {"a<unknown>b</unknown>c", "abc", "<P ALIGN=\"LEFT\">{F}abc</FONT></P>"},
        {"a<!-- note -->b<![CDATA[x]]>c<?pi?>d<!DOCTYPE q>e", "abcde", "<P ALIGN=\"LEFT\">{F}abcde</FONT></P>"},
        {"a<font size=12>b", "a", "<P ALIGN=\"LEFT\">{F}a</FONT></P>"},
        {"a<b", "a", "<P ALIGN=\"LEFT\">{F}a</FONT></P>"},
        {"a<!-- open", "a", "<P ALIGN=\"LEFT\">{F}a</FONT></P>"},
        {"a</p></b>b", "ab", "<P ALIGN=\"LEFT\">{F}ab</FONT></P>"},
        {"<font color='#FF0000'>r</font>k", "rk",
         "<P ALIGN=\"LEFT\"><FONT FACE=\"\" SIZE=\"12\" COLOR=\"#FF0000\" LETTERSPACING=\"0\" KERNING=\"0\">r"
         "<FONT COLOR=\"#000000\">k</FONT></FONT></P>"},
        {"<b><font color='#FF0000'>r</font>k</b>", "rk",
         "<P ALIGN=\"LEFT\"><FONT FACE=\"\" SIZE=\"12\" COLOR=\"#FF0000\" LETTERSPACING=\"0\" KERNING=\"0\">"
         "<B>r</B><FONT COLOR=\"#000000\"><B>k</B></FONT></FONT></P>"},
        {"<a href='u?a=1&b=2' target='_blank'>x</a>", "x",
         "<P ALIGN=\"LEFT\">{F}<A HREF=\"u?a=1&amp;b=2\" TARGET=\"_blank\">x</A></FONT></P>"},
        {"<li>x</li><li>y</li>", "x\ry\r", "<LI>{F}x</FONT></LI><LI>{F}y</FONT></LI>"},
        {"<p align='CENTER'>x</p>", "x\r", "<P ALIGN=\"CENTER\">{F}x</FONT></P>"},
        {"<textformat leftmargin='10' tabstops='36,72.5'>x</textformat>", "x",
         "<TEXTFORMAT LEFTMARGIN=\"10\" TABSTOPS=\"36,72.5\"><P ALIGN=\"LEFT\">{F}x</FONT></P></TEXTFORMAT>"},
        {"<b><i>x</b>y</i>z", "xyz", "<P ALIGN=\"LEFT\">{F}<B><I>xy</I></B><B>z</B></FONT></P>"},
        {"<p>open", "open", "<P ALIGN=\"LEFT\">{F}open</FONT></P>"},
        {"<P><FONT FACE='Serif' SIZE='20'><B>a</B></FONT></P>", "a\r",
         "<P ALIGN=\"LEFT\"><FONT FACE=\"Serif\" SIZE=\"20\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
         "KERNING=\"0\"><B>a</B></FONT></P>"},
        {"a\r\nb", "a\r\rb",
         "<P ALIGN=\"LEFT\">{F}a</FONT></P><P ALIGN=\"LEFT\">{F}</FONT></P>"
         "<P ALIGN=\"LEFT\">{F}b</FONT></P>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        HtmlRead first = HtmlReadText(c.html);
        EXPECT_EQ(first.text, c.text);
        std::string expected = c.written;
        for (std::size_t at; (at = expected.find("{F}")) != std::string::npos;) expected.replace(at, 3, f);
        std::u16string written = TextFieldObject::WriteHtmlText(HtmlU16(first.text), first.runs);
        EXPECT_EQ(HtmlNarrow(written), expected);

        // The writer's own output reads back to the same text and formats,
        // except that its paragraphs end in CR.
        std::u16string text;
        std::vector<FlashTextRun> runs;
        TextFieldObject::ParseHtmlText(written, nullptr, {}, true, false, 10, text, runs);
        std::string again = HtmlNarrow(text);
        std::string wanted = first.text;
        if (!wanted.empty() && wanted.back() != '\r') wanted += '\r';
        EXPECT_EQ(again, wanted);
        auto before = HtmlUnits(first.runs);
        auto after = HtmlUnits(runs);
        for (std::size_t i = 0; i < first.text.size() && i < after.size(); ++i) {
            if (first.text[i] == '\r') continue;
            EXPECT_TRUE(FlashRunFormat::Equals(before[i].get(), after[i].get())) << "unit " << i;
        }
    }
}

TEST(TextFieldHtmlTest, QuoteInLinkAndFaceSurvivesARoundTrip) {
    // A quote in an attribute used to cut the re-read short: everything from
    // the quote on was lost.
    auto format = std::make_shared<FlashRunFormat>();
    format->url = u"http://x/?q=\"a\"&b='c'";
    format->target = u"t<\"";
    format->font = u"My \"Font\"";
    std::u16string html = TextFieldObject::WriteHtmlText(u"link text", {{9, format}});
    std::u16string text;
    std::vector<FlashTextRun> runs;
    TextFieldObject::ParseHtmlText(html, nullptr, {}, true, false, 10, text, runs);
    EXPECT_EQ(text, u"link text\r");
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs[0].count, 9);
    EXPECT_EQ(runs[0].format->url, format->url);
    EXPECT_EQ(runs[0].format->target, format->target);
    EXPECT_EQ(runs[0].format->font, format->font);
    EXPECT_EQ(TextFieldObject::WriteHtmlText(text, runs).substr(0, html.size() - 4), html.substr(0, html.size() - 4));
}

TEST(TextFieldHtmlTest, ParagraphsByModeAndVersion) {
    HtmlReadOptions single;
    single.multiline = false;
    single.version = 8;
    EXPECT_EQ(HtmlReadText("<p>a</p><p>b</p>", single).text, "ab");
    EXPECT_EQ(HtmlReadText("a<br>b", single).text, "ab");
    EXPECT_EQ(HtmlReadText("a<sbr>b", single).text, "a\rb");
    single.version = 6;
    EXPECT_EQ(HtmlReadText("<p>a</p><p>b</p>", single).text, "a\rb\r");
    EXPECT_EQ(HtmlReadText("a<br/>b").text, "a\rb");
}

TEST(TextFieldHtmlTest, ListItemsCarryTheBullet) {
    HtmlRead r = HtmlReadText("<li>x</li><li>y</li>");
    EXPECT_EQ(r.text, "x\ry\r");
    for (const auto& unit : HtmlUnits(r.runs)) EXPECT_TRUE(unit->bullet);
    r = HtmlReadText("t<li>x</li>");
    EXPECT_EQ(r.text, "t\rx\r");
    auto units = HtmlUnits(r.runs);
    EXPECT_FALSE(units[0]->bullet);
    EXPECT_FALSE(units[1]->bullet);
    EXPECT_TRUE(units[2]->bullet);
}

TEST(TextFieldHtmlTest, WhiteSpaceSegments) {
    HtmlReadOptions v7;
    v7.version = 7;
    EXPECT_EQ(HtmlReadText("<b>a</b>\n<b>b</b>", v7).text, "ab");
    EXPECT_EQ(HtmlReadText("<b>a</b>\n<b>b</b>").text, "a\rb");
    HtmlReadOptions condense;
    condense.version = 8;
    condense.condenseWhite = true;
    EXPECT_EQ(HtmlReadText("\n<b>b</b>", condense).text, "b");
    EXPECT_EQ(HtmlReadText("a  b", condense).text, "a b");
    EXPECT_EQ(HtmlReadText("a <b> b</b>", condense).text, "a b");
    condense.version = 7;
    EXPECT_EQ(HtmlReadText("a <b> b</b>", condense).text, "a  b");
    EXPECT_EQ(HtmlReadText("a\r\nb").text, "a\r\rb");
    EXPECT_EQ(HtmlReadText("<b>x</b>&#32;<b>y</b>", v7).text, "x y");
}

TEST(TextFieldHtmlTest, StyleSheetElements) {
    HtmlReadOptions options;
    options.styles = HtmlStyles({{u"foo", HtmlDisplay(u"block")}});
    EXPECT_EQ(HtmlReadText("x<foo>y</foo>z", options).text, "xy\rz");
    options.styles = HtmlStyles({{u"foo", HtmlDisplay(u"none")}});
    EXPECT_EQ(HtmlReadText("x<foo>y</foo>z", options).text, "x\rz");

    std::vector<std::u16string> asked;
    options.styles = HtmlStyles({}, &asked);
    HtmlReadText("<span class='Big'>x</span>", options);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], u".big");

    EXPECT_EQ(HtmlReadText("a<img src='p.png'>b").text, "ab");

    auto link = std::make_shared<FlashTextFormat>();
    link->url = u"styled";
    options.styles = HtmlStyles({{u"a", link}});
    HtmlRead r = HtmlReadText("<a href='u' target='t'>x</a>", options);
    EXPECT_EQ(r.runs[0].format->url, u"styled");
    EXPECT_EQ(r.runs[0].format->target, u"t");
    r = HtmlReadText("<a href='u' target='t'>x</a>");
    EXPECT_EQ(r.runs[0].format->url, u"u");
}

TEST(TextFieldHtmlTest, AlignmentAndVersionSevenDefault) {
    EXPECT_EQ(HtmlReadText("<p align='CENTER'>x</p>").runs[0].format->align, u"center");
    EXPECT_EQ(HtmlReadText("<p align='middle'>x</p>").runs[0].format->align, u"left");
    HtmlReadOptions v7;
    v7.version = 7;
    v7.base = std::make_shared<FlashTextFormat>();
    v7.base->align = u"right";
    EXPECT_EQ(HtmlReadText("x", v7).runs[0].format->align, u"left");
    v7.version = 8;
    EXPECT_EQ(HtmlReadText("x", v7).runs[0].format->align, u"right");
}

TEST(TextFieldHtmlTest, ParagraphReturnTakesTheRememberedFont) {
    HtmlRead r = HtmlReadText("<font size='20'><p>x</p></font><p>y</p>");
    EXPECT_EQ(r.text, "x\ry\r");
    auto units = HtmlUnits(r.runs);
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(units[0]->size, 20);
    EXPECT_EQ(units[1]->size, 12);
    EXPECT_EQ(units[3]->size, 20);
}

TEST(TextFieldHtmlTest, EmptyTextGivesOneEmptyRun) {
    HtmlReadOptions options;
    options.base = std::make_shared<FlashTextFormat>();
    options.base->size = 33;
    HtmlRead r = HtmlReadText("", options);
    ASSERT_EQ(r.runs.size(), 1u);
    EXPECT_EQ(r.runs[0].count, 0);
    EXPECT_EQ(r.runs[0].format->size, 33);
}

TEST(TextFieldHtmlWriterTest, FontNestingAndParagraphs) {
    auto plain = std::make_shared<FlashRunFormat>();
    auto red = std::make_shared<FlashRunFormat>();
    red->color = 0xFF0000;
    EXPECT_EQ(HtmlNarrow(TextFieldObject::WriteHtmlText(u"", {{3, plain}})), "");
    // Returning to the outer font closes the nested one.
    std::string out = HtmlNarrow(TextFieldObject::WriteHtmlText(u"abc", {{1, plain}, {1, red}, {1, plain}}));
    EXPECT_EQ(out,
              "<P ALIGN=\"LEFT\"><FONT FACE=\"\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
              "KERNING=\"0\">a<FONT COLOR=\"#FF0000\">b</FONT>c</FONT></P>");
    // A text ending in CR closes everything; the next run opens a paragraph.
    out = HtmlNarrow(TextFieldObject::WriteHtmlText(u"a\rb", {{2, plain}, {1, red}}));
    EXPECT_EQ(out,
              "<P ALIGN=\"LEFT\"><FONT FACE=\"\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
              "KERNING=\"0\">a</FONT></P><P ALIGN=\"LEFT\"><FONT FACE=\"\" SIZE=\"12\" COLOR=\"#FF0000\" "
              "LETTERSPACING=\"0\" KERNING=\"0\">b</FONT></P>");
    // Margins of later runs in the same paragraph are not written.
    auto margin = std::make_shared<FlashRunFormat>();
    margin->leftMargin = 10;
    out = HtmlNarrow(TextFieldObject::WriteHtmlText(u"ab", {{1, plain}, {1, margin}}));
    EXPECT_EQ(out.find("TEXTFORMAT"), std::string::npos);
}

TEST(TextFieldHtmlWriterTest, ListItemsLinksAndLineFeeds) {
    const std::string f = "<FONT FACE=\"\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">";
    auto plain = std::make_shared<FlashRunFormat>();
    auto bullet = std::make_shared<FlashRunFormat>();
    bullet->bullet = true;
    EXPECT_EQ(HtmlNarrow(TextFieldObject::WriteHtmlText(u"ab", {{1, bullet}, {1, plain}})),
              "<LI>" + f + "ab</FONT></LI>");
    auto link = std::make_shared<FlashRunFormat>();
    link->url = u"a&b";
    EXPECT_EQ(HtmlNarrow(TextFieldObject::WriteHtmlText(u"x", {{1, link}})),
              "<P ALIGN=\"LEFT\">" + f + "<A HREF=\"a&amp;b\" TARGET=\"\">x</A></FONT></P>");
    EXPECT_EQ(HtmlNarrow(TextFieldObject::WriteHtmlText(u"a\r\nb", {{4, plain}})),
              "<P ALIGN=\"LEFT\">" + f + "a</FONT></P><P ALIGN=\"LEFT\">" + f + "</FONT></P><P ALIGN=\"LEFT\">" + f +
                  "b</FONT></P>");
    // Runs past the text are cut; a run of count 0 writes nothing.
    EXPECT_EQ(HtmlNarrow(TextFieldObject::WriteHtmlText(u"a", {{0, bullet}, {5, plain}})),
              "<LI>" + f + "a</FONT></LI>");
}

TEST(TextFieldHtmlWriterTest, Colours) {
    auto wide = std::make_shared<FlashRunFormat>();
    wide->color = -1;
    std::string out = HtmlNarrow(TextFieldObject::WriteHtmlText(u"a", {{1, wide}}));
    EXPECT_NE(out.find("COLOR=\"#FFFFFFFF\""), std::string::npos);
}

TEST(TextFieldHtmlWriterTest, FormatNumber) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {NAN, "NaN"},
        {INFINITY, "inf"},
        {-INFINITY, "-inf"},
        {-0.0, "0"},
        {12, "12"},
        {12.5, "12.5"},
        {0.1, "0.1"},
        {0.0001, "0.0001"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.00001, "0.00001"},
        {1e15, "1000000000000000"},
        {1.5e-40, "0"},
        {-1.5e-40, "-0"},
        {-2.25, "-2.25"},
        {123456789012.5, "123456789012.5"},
        {1.25e20, "125000000000000000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(HtmlTextWriter::FormatNumber(c.value), c.text) << c.value;
}
