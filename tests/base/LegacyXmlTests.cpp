#include "base/LegacyXml.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace Veltrane::Core::LegacyXml {
namespace {

// Writes every event into one line of text:
//   <name a="v"> start, <name/> self-closing start, </> end,
//   T[...] text, C[...] CDATA, D[...] XML declaration, DT[...] DOCTYPE.
class XmlRecordingBuilder : public IBuilder {
public:
    std::u16string log;
    int starts = 0;

    void Text(const std::u16string& text, bool cdata) override {
        log += cdata ? u"C[" : u"T[";
        log += text;
        log += u"]";
    }
    void StartElement(const std::u16string& name, const std::vector<Attribute>& attributes, bool selfClosing) override {
        ++starts;
        log += u"<" + name;
        for (const Attribute& attribute : attributes) {
            log += u" " + attribute.first + u"=\"" + attribute.second + u"\"";
        }
        log += selfClosing ? u"/>" : u">";
    }
    void EndElement() override { log += u"</>"; }
    void XmlDeclaration(const std::u16string& text) override { log += u"D[" + text + u"]"; }
    void DocType(const std::u16string& text) override { log += u"DT[" + text + u"]"; }
};

struct XmlParseCase {
    std::u16string text;
    int status;
    std::u16string log;
};

void CheckXmlCases(const std::vector<XmlParseCase>& cases) {
    for (const XmlParseCase& c : cases) {
        XmlRecordingBuilder builder;
        int status = Parse(c.text.data(), c.text.size(), builder);
        EXPECT_EQ(c.status, status) << testing::PrintToString(c.text);
        EXPECT_EQ(c.log, builder.log) << testing::PrintToString(c.text);
    }
}

TEST(LegacyXmlParseTest, TextAndElements) {
    CheckXmlCases({
        {u"", 0, u""},
        {u"hello", 0, u"T[hello]"},
        {u"<a>x</a>", 0, u"<a>T[x]</>"},
        {u"<a/>", 0, u"<a/>"},
        {u"<a />", 0, u"<a/>"},
        {u" <a>\n <b/> </a> ", 0, u"T[ ]<a>T[\n ]<b/>T[ ]</>T[ ]"},
        {u"<a:b x:y='1'></a:b>", 0, u"<a:b x:y=\"1\"></>"},
        {u"<a></a >", 0, u"<a></>"},
        {u"<a></a\t\r\n>", 0, u"<a></>"},
        {u"<r><a><a></a></a></r>", 0, u"<r><a><a></></></>"},
        {u"<\u00e9l\u00e9ment>\u4e2d</\u00e9l\u00e9ment>", 0, u"<\u00e9l\u00e9ment>T[\u4e2d]</>"},
    });
}

TEST(LegacyXmlParseTest, TagStructureStatuses) {
    CheckXmlCases({
        {u"<a><b></a>", -9, u"<a><b>"},
        {u"<a></b>", -10, u"<a>"},
        {u"</a>", -10, u""},
        {u"<a>", -9, u"<a>"},
        {u"<a></ a>", -10, u"<a>"},
        {u"<a><b></b></a></a>", -10, u"<a><b></></>"},
        {u"x<", -6, u"T[x]"},
        {u"<", -6, u""},
        {u"<>", -6, u""},
        {u"< a>", -6, u""},
        {u"<a", -6, u""},
        {u"<a ", -6, u""},
        {u"<a/", -6, u""},
        {u"<a/b>", -6, u""},
        {u"</", -6, u""},
        {u"</a", -6, u""},
        {u"</>", -6, u""},
        {u"</ >", -6, u""},
        {u"<a>text</a", -6, u"<a>T[text]"},
    });
}

TEST(LegacyXmlParseTest, Attributes) {
    CheckXmlCases({
        {u"<a b=1>", -6, u""},
        {u"<a b>", -6, u""},
        {u"<a b", -6, u""},
        {u"<a =\"1\">", -6, u""},
        {u"<a b=", -8, u""},
        {u"<a b=  \n", -8, u""},
        {u"<a b='1>", -8, u""},
        {u"<a b=\"1'>", -8, u""},
        {u"<a b='1'c='2'/>", 0, u"<a b=\"1\" c=\"2\"/>"},
        {u"<a x='1' x='2'/>", 0, u"<a x=\"1\"/>"},
        {u"<a b = \"v\" ></a>", 0, u"<a b=\"v\"></>"},
        {u"<a b='x > y\n<z'/>", 0, u"<a b=\"x > y\n<z\"/>"},
        {u"<a b='say \"hi\"'/>", 0, u"<a b=\"say \"hi\"\"/>"},
        {u"<a t='&lt;&amp;&#x41;&#65;&bogus;'/>", 0, u"<a t=\"<&AA&bogus;\"/>"},
        {u"<a b='1'x>", -6, u""},
        {u"<a b='1'/x>", -6, u""},
    });
}

// Duplicates are dropped however many attributes a tag has.
TEST(LegacyXmlParseTest, ManyAttributesKeepTheFirstOfEachName) {
    std::u16string text = u"<a";
    std::u16string expected = u"<a";
    for (int i = 0; i < 40; ++i) {
        std::u16string name = u"n" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                              std::u16string(1, static_cast<char16_t>(u'0' + i / 26));
        text += u" " + name + u"='" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u"'";
        expected += u" " + name + u"=\"" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u"\"";
    }
    text += u" nA0='dup' nZ0='dup' nN1='dup'/>";
    expected += u"/>";
    CheckXmlCases({{text, 0, expected}});
}

TEST(LegacyXmlParseTest, DeclarationsCommentsAndCdata) {
    CheckXmlCases({
        {u"<?xml version='1.0'?><r/>", 0, u"D[<?xml version='1.0'?>]<r/>"},
        {u"<?XmL?>", 0, u"D[<?XmL?>]"},
        {u"<?xml\tv?>", 0, u"D[<?xml\tv?>]"},
        {u"<?xml-stylesheet href='s'?>", 0, u""},
        {u"<?xml?", -3, u""},
        {u"<?xml", -3, u""},
        {u"<?x?>", 0, u""},
        {u"<?>", -3, u""},
        {u"<?php echo 1 ?>x", 0, u"T[x]"},
        {u"<!-- a -- b -->", 0, u""},
        {u"a<!---->b", 0, u"T[a]T[b]"},
        {u"<!-- x", -5, u""},
        {u"<!-->", -5, u""},
        {u"<![CDATA[<b>&amp;]]>", 0, u"C[<b>&amp;]"},
        {u"<![CDATA[]]>", 0, u"C[]"},
        {u"<![CDATA[x", -2, u""},
        {u"<![CDATA[x]]", -2, u""},
        {u"<![cdata[x]]>", 0, u""},
        {u"<![CDATA", -4, u""},
        {u"<!DOCTYPE r [<!ELEMENT r ANY>]>", 0, u"DT[<!DOCTYPE r [<!ELEMENT r ANY>]>]"},
        {u"<!doctype html>", 0, u"DT[<!doctype html>]"},
        {u"<!DOCTYPE r SYSTEM \"a>b\">", 0, u"DT[<!DOCTYPE r SYSTEM \"a>b\">]"},
        {u"<!DOCTYPE r ]]]>", 0, u"DT[<!DOCTYPE r ]]]>]"},
        {u"<!DOCTYPE>", 0, u"DT[<!DOCTYPE>]"},
        {u"<!DOCTYP>", 0, u""},
        {u"<!ELEMENT x>", 0, u""},
        {u"<!DOCTYPE x", -4, u""},
        {u"<!DOCTYPE r [>", -4, u""},
        {u"<!DOCTYPE r 'a>", -4, u""},
        {u"<!", -4, u""},
        {u"<!>", 0, u""},
        {u"<a><!-- c --></a>", 0, u"<a></>"},
    });
}

TEST(LegacyXmlParseTest, Entities) {
    CheckXmlCases({
        {u"&amp;&lt;&gt;&quot;&apos;&nbsp;", 0, u"T[&<>\"'\u00a0]"},
        {u"&amp", 0, u"T[&amp]"},
        {u"&&amp;", 0, u"T[&&]"},
        {u"a & b", 0, u"T[a & b]"},
        {u"&;", 0, u"T[&;]"},
        {u"&#0;&#x;&#X41;&foo;&AMP;", 0, u"T[&#0;&#x;&#X41;&foo;&AMP;]"},
        {u"&#65x;&#x4a;&#x4A;&#0065;", 0, u"T[AJJA]"},
        {u"&#x1F600;", 0, u"T[\U0001F600]"},
        {u"&#1114111;", 0, u"T[\U0010FFFF]"},
        {u"&#1114112;&#xD800;&#55296;&#x110000;", 0, u"T[&#1114112;&#xD800;&#55296;&#x110000;]"},
        {u"&#99999999999999999999;", 0, u"T[&#99999999999999999999;]"},
        {u"&#;&#x", 0, u"T[&#;&#x]"},
        {u"x&amp;y<a/>&lt;", 0, u"T[x&y]<a/>T[<]"},
    });
}

TEST(LegacyXmlParseTest, NulUnitsAndLoneSurrogatesPassThrough) {
    const char16_t text[] = {u'<', u'a', u'>', 0, 0xD800, u'<', u'/', u'a', u'>'};
    XmlRecordingBuilder builder;
    EXPECT_EQ(0, Parse(text, 9, builder));
    EXPECT_EQ(std::u16string(u"<a>T[") + std::u16string(1, 0) + std::u16string(1, 0xD800) + u"]</>", builder.log);
}

TEST(LegacyXmlParseTest, DeepNestingNeedsNoRecursion) {
    std::u16string text;
    for (int i = 0; i < 200000; ++i) text += u"<e>";
    for (int i = 0; i < 200000; ++i) text += u"</e>";
    XmlRecordingBuilder builder;
    EXPECT_EQ(0, Parse(text.data(), text.size(), builder));
    EXPECT_EQ(200000, builder.starts);
}

TEST(LegacyXmlParseTest, NullTextIsEmpty) {
    XmlRecordingBuilder builder;
    EXPECT_EQ(0, Parse(nullptr, 0, builder));
    EXPECT_TRUE(builder.log.empty());
}

TEST(LegacyXmlHelpersTest, AppendEscaped) {
    std::u16string out = u">";
    AppendEscaped(out, std::optional<std::u16string>(u"a<b & 'c'"));
    EXPECT_EQ(u">a&lt;b &amp; &apos;c&apos;", out);
    AppendEscaped(out, std::optional<std::u16string>());
    EXPECT_EQ(u">a&lt;b &amp; &apos;c&apos;", out);
    out.clear();
    AppendEscaped(out, std::u16string_view(u"\"x\">\u00e9"));
    EXPECT_EQ(u"&quot;x&quot;&gt;\u00e9", out);
}

TEST(LegacyXmlHelpersTest, IsAllWhitespace) {
    EXPECT_TRUE(IsAllWhitespace(u"", 0));
    EXPECT_TRUE(IsAllWhitespace(u" \t\r\n", 4));
    EXPECT_FALSE(IsAllWhitespace(u" x ", 3));
    EXPECT_FALSE(IsAllWhitespace(u"\u00a0", 1));
    EXPECT_FALSE(IsAllWhitespace(u"\v", 1));
}

TEST(LegacyXmlHelpersTest, PrefixAndLocalName) {
    struct Case {
        std::u16string name;
        std::u16string prefix;
        std::u16string local;
    };
    const std::vector<Case> cases = {
        {u"ns:item", u"ns", u"item"}, {u"item", u"", u"item"}, {u"ns:", u"", u"ns:"}, {u":item", u"", u"item"},
        {u"a:b:c", u"a", u"b:c"},     {u"a:b:", u"a", u"b:"},  {u"", u"", u""},       {u":", u"", u":"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.prefix, Prefix(c.name).value()) << testing::PrintToString(c.name);
        EXPECT_EQ(c.local, LocalName(c.name).value()) << testing::PrintToString(c.name);
    }
    EXPECT_FALSE(Prefix(std::nullopt).has_value());
    EXPECT_FALSE(LocalName(std::nullopt).has_value());
}

}  // namespace
}  // namespace Veltrane::Core::LegacyXml
