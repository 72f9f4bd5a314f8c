#include "base/HtmlEntities.h"
#include "base/tables/HtmlEntityTable.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace Veltrane {
namespace {

std::u16string DecodeHtml(const std::u16string& text) { return HtmlEntities::Decode(text.data(), text.size()); }

std::string HtmlTestName(int i) {
    const std::size_t begin = HtmlEntityTable::NameOffsets[i];
    return std::string(HtmlEntityTable::Names + begin, HtmlEntityTable::NameOffsets[i + 1] - begin);
}

TEST(HtmlEntityTableTest, RowsAndOrder) {
    ASSERT_EQ(HtmlEntityTable::EntityCount, 253);
    const std::pair<const char*, char16_t> first[] = {
        {"quot", 0x22}, {"amp", 0x26},  {"apos", 0x27},  {"lt", 0x3C},
        {"gt", 0x3E},   {"nbsp", 0xA0}, {"iexcl", 0xA1}, {"cent", 0xA2},
    };
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(HtmlTestName(i), first[i].first);
        EXPECT_EQ(HtmlEntityTable::Codes[i], first[i].second);
    }
    const std::pair<const char*, char16_t> last[] = {
        {"loz", 0x25CA}, {"spades", 0x2660}, {"clubs", 0x2663}, {"hearts", 0x2665}, {"diams", 0x2666},
    };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(HtmlTestName(HtmlEntityTable::EntityCount - 5 + i), last[i].first);
        EXPECT_EQ(HtmlEntityTable::Codes[HtmlEntityTable::EntityCount - 5 + i], last[i].second);
    }
    for (int i = 0; i < HtmlEntityTable::EntityCount; ++i) {
        EXPECT_NE(HtmlEntityTable::Codes[i], 0) << i;
        EXPECT_FALSE(HtmlTestName(i).empty()) << i;
    }
}

TEST(HtmlEntitiesTest, EveryTableRowDecodes) {
    for (int i = 0; i < HtmlEntityTable::EntityCount; ++i) {
        const std::string name = HtmlTestName(i);
        const std::u16string reference = u"&" + std::u16string(name.begin(), name.end()) + u";";
        EXPECT_EQ(DecodeHtml(reference), std::u16string(1, static_cast<char16_t>(HtmlEntityTable::Codes[i]))) << name;
    }
}

struct HtmlDecodeCase {
    std::u16string input;
    std::u16string expected;
};

TEST(HtmlEntitiesTest, DecodeCases) {
    const HtmlDecodeCase cases[] = {
        {u"", u""},
        {u"plain text", u"plain text"},
        {u"a &amp; b", u"a & b"},
        {u"&lt;b&gt;", u"<b>"},
        {u"&apos;", u"'"},
        {u"&nbsp;", u"\u00A0"},
        {u"&euro;", u"\u20AC"},
        {u"&Yuml;&yuml;", u"\u0178\u00FF"},
        {u"&lang;&rang;", u"\u2329\u232A"},
        // Unknown or malformed references stay as they are.
        {u"&AMP;", u"&AMP;"},
        {u"&unknown;", u"&unknown;"},
        {u"&;", u"&;"},
        {u"&#;", u"&#;"},
        {u"&amp", u"&amp"},
        {u"AT&T", u"AT&T"},
        {u"a & b;", u"a & b;"},
        {u"&", u"&"},
        {u"x&", u"x&"},
        {u"&am\u00E9;", u"&am\u00E9;"},
        // Numeric references.
        {u"&#65;", u"A"},
        {u"&#x41;", u"A"},
        {u"&#X41;", u"A"},
        {u"&#xfF;", u"\u00FF"},
        {u"&#+65;", u"A"},
        {u"&# 65 ;", u"A"},
        {u"&#\t65\n;", u"A"},
        {u"&#0065;", u"A"},
        {u"&#x0000000041;", u"A"},
        {u"&#-0;", std::u16string(1, u'\0')},
        {u"&#0;", std::u16string(1, u'\0')},
        {u"&#55295;&#57344;", u"\uD7FF\uE000"},
        {u"&#x10FFFF;", u"\U0010FFFF"},
        {u"&#-65;", u"&#-65;"},
        {u"&#x;", u"&#x;"},
        {u"&# ;", u"&# ;"},
        {u"&#xD800;", u"&#xD800;"},
        {u"&#xDFFF;", u"&#xDFFF;"},
        {u"&#55296;", u"&#55296;"},
        {u"&#x110000;", u"&#x110000;"},
        {u"&#4294967296;", u"&#4294967296;"},
        {u"&#4294967295;", u"&#4294967295;"},
        {u"&#x100000000;", u"&#x100000000;"},
        {u"&#x 41;", u"&#x 41;"},
        {u"&#6 5;", u"&#6 5;"},
        {u"&#+-5;", u"&#+-5;"},
        {u"&#- 0;", u"&#- 0;"},
        {u"&#x41g;", u"&#x41g;"},
        {u"&#x1F600;", u"\U0001F600"},
        // An "&" before the ";" means no reference; the walk goes on with it.
        {u"&#xZ&amp;", u"&#xZ&"},
        {u"&&amp;", u"&&"},
        {u"&amp;amp;", u"&amp;"},
        {u"&lt&gt;", u"&lt>"},
        {u"1 &lt; 2 &amp;&amp; 3 &gt; 2", u"1 < 2 && 3 > 2"},
    };
    for (const auto& c : cases) {
        const std::u16string out = DecodeHtml(c.input);
        EXPECT_EQ(out, c.expected) << std::string(c.input.begin(), c.input.end());
    }
}

TEST(HtmlEntitiesTest, SurrogatePairForSupplementaryCode) {
    const std::u16string out = DecodeHtml(u"&#x1F600;");
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], 0xD83D);
    EXPECT_EQ(out[1], 0xDE00);
}

TEST(HtmlEntitiesTest, ReadsOnlyTheGivenLength) {
    const std::u16string text = u"&amp;&lt;";
    EXPECT_EQ(HtmlEntities::Decode(text.data(), 4), u"&amp");
    EXPECT_EQ(HtmlEntities::Decode(text.data(), 5), u"&");
    EXPECT_EQ(HtmlEntities::Decode(nullptr, 0), u"");
}

}  // namespace
}  // namespace Veltrane
