#include "display/TextFieldObject.h"

#include "base/Exception.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace Veltrane::Display;

namespace {

struct MarkupReadResult {
    bool ok = false;
    std::size_t next = 0;
    std::unique_ptr<HtmlTag> tag;
};

MarkupReadResult MarkupRead(const std::u16string& text, std::size_t start = 0) {
    MarkupReadResult r;
    r.ok = TextFieldObject::ReadHtmlTag(text, start, r.next, r.tag);
    return r;
}

std::unique_ptr<HtmlTag> MarkupTag(const std::u16string& text) {
    auto r = MarkupRead(text);
    EXPECT_TRUE(r.ok) << std::string(text.begin(), text.end());
    return std::move(r.tag);
}

}  // namespace

TEST(TextFieldMarkupTest, TagNamesAndFlags) {
    auto b = MarkupTag(u"<B>");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->name, u"b");
    EXPECT_FALSE(b->isClosing);
    ASSERT_TRUE(b->attributes);
    EXPECT_TRUE(b->attributes->empty());

    auto close = MarkupTag(u"</ B >");
    ASSERT_TRUE(close);
    EXPECT_TRUE(close->isClosing);
    EXPECT_EQ(close->name, u"b");
    EXPECT_FALSE(close->attributes);

    EXPECT_EQ(MarkupTag(u"</font x>")->name, u"font x");
    for (const char16_t* text : {u"<br/>", u"<br />"}) {
        auto br = MarkupTag(text);
        EXPECT_EQ(br->name, u"br");
        EXPECT_TRUE(br->isSelfClosing);
    }
    EXPECT_EQ(MarkupTag(u"< p>")->name, u"");
}

TEST(TextFieldMarkupTest, QuotedGreaterThanStaysInTheValue) {
    std::u16string text = u"<a href='x>y'>rest";
    auto r = MarkupRead(text);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.next, 14u);
    EXPECT_EQ(TextFieldObject::GetHtmlAttribute(*r.tag, u"HREF"), std::u16string(u"x>y"));
}

TEST(TextFieldMarkupTest, UnquotedValueRejectsTheTag) {
    auto r = MarkupRead(u"<font size=12>");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.tag);
    EXPECT_EQ(r.next, 14u);
    auto empty = MarkupTag(u"<font size=''>");
    EXPECT_EQ(TextFieldObject::GetHtmlAttribute(*empty, u"size"), std::u16string());
    auto bare = MarkupTag(u"<font size>");
    EXPECT_EQ(TextFieldObject::GetHtmlAttribute(*bare, u"size"), std::u16string());
    EXPECT_FALSE(TextFieldObject::GetHtmlAttribute(*bare, u"face"));
}

TEST(TextFieldMarkupTest, SkippedConstructs) {
    struct Case {
        const char16_t* text;
        bool ok;
        std::size_t next;
    };
    const Case cases[] = {
        {u"<!---->x", true, 7},       {u"<!-->", false, 5},     {u"<![CDATA[abc]]>x", true, 15},
        {u"<![CDATA[abc", false, 12}, {u"<?xml v?>x", true, 9}, {u"<?", false, 2},
        {u"<!DOCTYPE x>y", true, 12}, {u"<", false, 1},         {u"<b", false, 2},
    };
    for (const Case& c : cases) {
        auto r = MarkupRead(c.text);
        EXPECT_EQ(r.ok, c.ok) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        if (c.ok) {
            EXPECT_EQ(r.next, c.next);
        }
        EXPECT_FALSE(r.tag);
    }
}

TEST(TextFieldMarkupTest, DuplicateAttributesKeepBothAndTheFirstWins) {
    auto tag = MarkupTag(u"<font Face=\"A\" face='B' = x>");
    ASSERT_EQ(tag->attributes->size(), 3u);
    EXPECT_EQ((*tag->attributes)[0].first, u"Face");
    EXPECT_EQ((*tag->attributes)[2].first, u"x");
    EXPECT_EQ(TextFieldObject::GetHtmlAttribute(*tag, u"FACE"), std::u16string(u"A"));
}

TEST(TextFieldMarkupTest, StartPastTheEndIsAnError) {
    std::size_t next = 0;
    std::unique_ptr<HtmlTag> tag;
    EXPECT_THROW(TextFieldObject::ReadHtmlTag(u"ab", 2, next, tag), Veltrane::ArgumentOutOfRangeException);
}

TEST(TextFieldMarkupTest, DecodesReferences) {
    struct Case {
        const char16_t* in;
        const char16_t* out;
    };
    const Case cases[] = {
        {u"plain", u"plain"},    {u"a &amp;&lt; b", u"a &< b"},
        {u"&AMP;", u"&"},        {u"&&amp;", u"&&"},
        {u"&foo;", u"&foo;"},    {u"x&amp", u"x&amp"},
        {u"&#x41;&#65;", u"AA"}, {u"&#X41;", u"&#X41;"},
        {u"a&#xD800;b", u"ab"},  {u"&# 65 ;", u"A"},
        {u"&#65601;", u"A"},     {u"&#65x;", u"A"},
        {u"&#;", u"&#;"},        {u"&quot;&apos;&nbsp;&gt;", u"\"'\u00A0>"},
        {u"&#-65471;", u"A"},
    };
    for (const Case& c : cases) EXPECT_EQ(TextFieldObject::DecodeHtmlEntities(c.in), std::u16string(c.out));
}

TEST(TextFieldAttributeTest, FontSize) {
    struct Case {
        const char16_t* value;
        std::optional<double> inherited;
        std::int32_t version;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {u"+2", 12, 10, 14}, {u"-20", 12, 10, 1},   {u"200", 12, 12, 127}, {u"200", 12, 13, 200},
        {u"+2", {}, 10, {}}, {u"12px", {}, 10, 12}, {u"1.5", {}, 10, 1},   {u" 12", 12, 10, 12},
        {u"", 30, 10, 30},   {u"0", {}, 10, 1},     {u"abc", 30, 10, 30},
    };
    for (const Case& c : cases) {
        std::u16string html = u"<font size='" + std::u16string(c.value) + u"'>";
        auto tag = MarkupTag(html);
        FlashTextFormat format;
        format.size = c.inherited;
        TextFieldObject::ReadFontAttributes(*tag, format, c.version);
        EXPECT_EQ(format.size, c.expected) << std::string(html.begin(), html.end());
    }
}

TEST(TextFieldAttributeTest, FontColourAndKerning) {
    struct Case {
        const char16_t* html;
        std::optional<std::int32_t> color;
    };
    const Case cases[] = {
        {u"<font color='#ff0000'>", 0xFF0000},   {u"<font color='# ff0000'>", 0xFF0000},
        {u"<font color='ff0000'>", {}},          {u"<font color='#zz'>", {}},
        {u"<font color='#12345678'>", 0x345678}, {u"<font color='#F00'>", 0x000F00},
    };
    for (const Case& c : cases) {
        FlashTextFormat format;
        TextFieldObject::ReadFontAttributes(*MarkupTag(c.html), format, 10);
        EXPECT_EQ(format.color, c.color);
    }
    FlashTextFormat format;
    TextFieldObject::ReadFontAttributes(*MarkupTag(u"<font kerning='1'>"), format, 7);
    EXPECT_FALSE(format.kerning);
    TextFieldObject::ReadFontAttributes(*MarkupTag(u"<font kerning='true'>"), format, 8);
    EXPECT_FALSE(format.kerning);
    TextFieldObject::ReadFontAttributes(*MarkupTag(u"<font kerning='1'>"), format, 8);
    EXPECT_EQ(format.kerning, true);
    TextFieldObject::ReadFontAttributes(*MarkupTag(u"<font kerning='0'>"), format, 7);
    EXPECT_EQ(format.kerning, false);
    format.letterSpacing = 3;
    TextFieldObject::ReadFontAttributes(*MarkupTag(u"<font letterspacing='abc' face=''>"), format, 8);
    EXPECT_FALSE(format.letterSpacing);
    EXPECT_EQ(format.font, std::u16string());
}

TEST(TextFieldAttributeTest, TextFormatValues) {
    FlashTextFormat format;
    format.leftMargin = 20;
    format.indent = 4;
    TextFieldObject::ReadTextFormatAttributes(
        *MarkupTag(u"<textformat LEFTMARGIN='5' indent='x' leading='-INF' blockindent='nan' tabstops='10, 20,x,,30'>"),
        format);
    EXPECT_EQ(format.leftMargin, 5);
    EXPECT_FALSE(format.indent);
    EXPECT_EQ(format.leading, -INFINITY);
    ASSERT_TRUE(format.blockIndent);
    EXPECT_TRUE(std::isnan(*format.blockIndent));
    ASSERT_TRUE(format.tabStops);
    EXPECT_EQ(*format.tabStops, (std::vector<double>{10, 20, 30}));

    TextFieldObject::ReadTextFormatAttributes(*MarkupTag(u"<textformat tabstops='' leading='--1'>"), format);
    ASSERT_TRUE(format.tabStops);
    EXPECT_TRUE(format.tabStops->empty());
    EXPECT_FALSE(format.leading);
}

TEST(TextFieldAttributeTest, NumberValues) {
    EXPECT_EQ(TextFieldObject::ParseNumberAttribute(u"1.5e2"), 150);
    EXPECT_EQ(TextFieldObject::ParseNumberAttribute(u"+inf"), INFINITY);
    EXPECT_EQ(TextFieldObject::ParseNumberAttribute(u"-Infinity"), -INFINITY);
    EXPECT_FALSE(TextFieldObject::ParseNumberAttribute(u""));
    EXPECT_FALSE(TextFieldObject::ParseNumberAttribute(u"+-1"));
    EXPECT_FALSE(TextFieldObject::ParseNumberAttribute(u"12px"));
    EXPECT_EQ(TextFieldObject::ParseNumberAttribute(u" 7 "), 7);
}
