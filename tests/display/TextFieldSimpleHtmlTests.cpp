#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/TextFieldObject.h"

namespace Veltrane::Display {
namespace {

using Span = TextFieldObject::HtmlSpan;

struct TextCase {
    const char16_t* html;
    bool breaks;
    const char16_t* text;
};

TEST(SimpleHtmlTest, PlainTextOfLineTagsAndEntities) {
    const TextCase cases[] = {
        {u"A<br>B", true, u"A\nB"},
        {u"A<br>B", false, u"AB"},
        {u"A<sbr>B", false, u"A\nB"},
        {u"A<BR>B", true, u"A\nB"},
        {u"<p>x</p><p>y</p>", true, u"x\ny\n"},
        {u"x</p>", true, u"x"},
        {u"<li>a</li><li>b</li>", true, u"a\nb\n"},
        {u"a &lt; b", true, u"a < b"},
        {u"a &bogus; b", true, u"a &bogus; b"},
        {u"a &#65; b", true, u"a A b"},
        {u"&abcdefghijklm;", true, u"&abcdefghijklm;"},
        {u"a < b", true, u"a < b"},
        {u"1 < 2 <b>x</b>", true, u"1 x"},
        {u"<unknown attr=1>t</unknown>", true, u"t"},
        {u"line\r\nkept  as is", true, u"line\r\nkept  as is"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(TextFieldObject::ConvertSimpleHtml(c.html, c.breaks, nullptr, nullptr), c.text)
            << std::u16string(c.html).size();
}

TEST(SimpleHtmlTest, RunsNestCloseAndInherit) {
    std::vector<std::shared_ptr<Span>> runs;
    EXPECT_EQ(TextFieldObject::ConvertSimpleHtml(u"<b><i>x</b>y", true, &runs, nullptr), u"xy");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0]->end, 1);
    EXPECT_EQ(runs[1]->end, 1) << "closing b closes the i opened inside it";
    EXPECT_TRUE(runs[1]->bold && runs[1]->italic);

    runs.clear();
    TextFieldObject::ConvertSimpleHtml(u"<font size='12'><font size=\"+2\">a</font></font><font size=+2>b", true, &runs,
                                       nullptr);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1]->size, 14);
    EXPECT_EQ(runs[2]->size, -1);
    EXPECT_EQ(runs[2]->relativeSize, 2);
    EXPECT_EQ(runs[2]->end, 2) << "unclosed runs end at the text's end";

    runs.clear();
    TextFieldObject::ConvertSimpleHtml(u"<a HREF=\"Page.html\" target=_blank>go</a>", true, &runs, nullptr);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]->url, u"Page.html");
    EXPECT_EQ(runs[0]->target, u"_blank");
    EXPECT_EQ(runs[0]->color, 0x0000FF);
    EXPECT_TRUE(runs[0]->underline);
}

TEST(SimpleHtmlTest, CssStylesForTagsAndClasses) {
    auto styler = [](const std::u16string& selector) -> std::shared_ptr<const TextFieldObject::HtmlCssStyle> {
        auto style = std::make_shared<TextFieldObject::HtmlCssStyle>();
        if (selector == u"p") {
            style->color = 0x112233;
            style->size = 20;
            return style;
        }
        if (selector == u".warn") {
            style->color = 0xFF0000;
            style->bold = true;
            return style;
        }
        return nullptr;
    };
    std::vector<std::shared_ptr<Span>> runs;
    TextFieldObject::ConvertSimpleHtml(u"<p class=\"warn\">x</p><span class='warn'>y</span><br>", true, &runs, styler);
    ASSERT_EQ(runs.size(), 2u) << "a styled tag makes a run; br never looks up a style";
    EXPECT_EQ(runs[0]->color, 0xFF0000);
    EXPECT_EQ(runs[0]->size, 20);
    EXPECT_TRUE(runs[0]->bold);
    EXPECT_EQ(runs[1]->start, 2);
    EXPECT_EQ(runs[1]->end, 3);
}

TEST(SimpleHtmlTest, ColoursAndAttributes) {
    struct ColourCase {
        const char16_t* text;
        bool ok;
        std::int32_t color;
    };
    const ColourCase cases[] = {
        {u"#FF8800", true, 0xFF8800},
        {u" 0x00ff00 ", true, 0x00FF00},
        {u"#12345678", true, 0x345678},
        {u"#123456789", false, 0},
        {u"#0000000012345678", true, 0x345678},
        {u"#GG0000", false, 0},
        {u"#", false, 0},
        {u"", false, 0},
    };
    for (const ColourCase& c : cases) {
        std::int32_t color = -7;
        EXPECT_EQ(TextFieldObject::ParseHtmlColor(std::u16string(c.text), color), c.ok)
            << std::u16string(c.text).size();
        if (c.ok) {
            EXPECT_EQ(color, c.color);
        }
    }
    std::int32_t unused = 0;
    EXPECT_FALSE(TextFieldObject::ParseHtmlColor(std::nullopt, unused));

    const auto list = TextFieldObject::ParseTagAttributes(u" a=1 B='x y' a=\"&lt;2\" =junk c");
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].second, u"<2") << "a later value replaces and is decoded";
    EXPECT_EQ(TextFieldObject::FindTagAttribute(list, u"b"), u"x y");
    EXPECT_EQ(TextFieldObject::FindTagAttribute(list, u"c"), u"");
}

TEST(SimpleHtmlTest, ManyUnclosedBracketsStayLinear) {
    // One "<" after another without any ">" after them: each used to scan to the end.
    std::u16string html = u"<b>x</b>";
    html += std::u16string(400000, u'<');
    const std::u16string text = TextFieldObject::ConvertSimpleHtml(html, true, nullptr, nullptr);
    EXPECT_EQ(text.size(), 400001u);
}

}  // namespace
}  // namespace Veltrane::Display
