#include "base/SwfCaseMapping.h"

#include <gtest/gtest.h>

#include <string>

namespace Veltrane::Types {
namespace {

TEST(SwfCaseMappingTest, TablesAreSortedWithoutAscii) {
    using namespace SwfCaseMappingTables;
    for (const auto* table : {&kUpperCasePairs[0], &kLowerCasePairs[0]}) {
        const std::size_t n = table == kUpperCasePairs ? 683 : 713;
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_GE(table[i].from, 0x80);
            EXPECT_NE(table[i].from, table[i].to);
            if (i > 0) {
                EXPECT_LT(table[i - 1].from, table[i].from);
            }
        }
    }
    EXPECT_EQ(0x00E0, kUpperCasePairs[0].from);
    EXPECT_EQ(0xFF5A, kUpperCasePairs[682].from);
    EXPECT_EQ(0x00C0, kLowerCasePairs[0].from);
    EXPECT_EQ(0xFF3A, kLowerCasePairs[712].from);
}

TEST(SwfCaseMappingTest, TableRows) {
    const struct {
        char16_t unit, upper, lower;
    } cases[] = {
        {u'a', u'a', u'a'},  // no ASCII rule inside the lookup
        {u'A', u'A', u'A'},       {0x00FF, 0x0178, 0x00FF}, {0x0131, 0x0049, 0x0131}, {0x017F, 0x0053, 0x017F},
        {0x01C5, 0x01C4, 0x01C6}, {0x01C6, 0x01C4, 0x01C6}, {0x1F80, 0x1F88, 0x1F80}, {0x2170, 0x2160, 0x2170},
        {0x24D0, 0x24B6, 0x24D0}, {0xFF41, 0xFF21, 0xFF41}, {0x0130, 0x0130, 0x0069}, {0x212A, 0x212A, 0x006B},
        {0x2126, 0x2126, 0x03C9}, {0x1FBC, 0x1FBC, 0x1FB3}, {0x00B5, 0x00B5, 0x00B5},  // micro sign stays
        {0x03C2, 0x03A2, 0x03C2}, {0x03F2, 0x03A3, 0x03F2}, {0x03A2, 0x03A2, 0x03C2}, {0x03D9, 0x03D8, 0x03D9},
        {0x03D8, 0x03D8, 0x03D9}, {0x048B, 0x048A, 0x048B}, {0x048A, 0x048A, 0x048B}, {0x04F7, 0x04F6, 0x04F7},
        {0x04F6, 0x04F6, 0x04F7}, {0x10A0, 0x10A0, 0x10D0}, {0x10C5, 0x10C5, 0x10F5}, {0x00DF, 0x00DF, 0x00DF},
        {0x00E0, 0x00C0, 0x00E0}, {0x00C0, 0x00C0, 0x00E0}, {0xFF5A, 0xFF3A, 0xFF5A}, {0xFF3A, 0xFF3A, 0xFF5A},
        {0x10D0, 0x10D0, 0x10D0},  // Georgian capitals of later versions are not used
        {0x13A0, 0x13A0, 0x13A0},  // Cherokee case pairs came after 3.1
        {0x1E9E, 0x1E9E, 0x1E9E}, {0xD800, 0xD800, 0xD800}, {0xFFFF, 0xFFFF, 0xFFFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.upper, SwfCaseMapping::ToUpper(c.unit)) << std::hex << int(c.unit);
        EXPECT_EQ(c.lower, SwfCaseMapping::ToLower(c.unit)) << std::hex << int(c.unit);
    }
}

TEST(SwfCaseMappingTest, ChangeCaseAppliesAsciiRuleAndTables) {
    const std::u16string mixed = u"aZ\u00ff\u0130\u03c2\u00df9_";
    EXPECT_EQ(u"AZ\u0178\u0130\u03a2\u00df9_", SwfCaseMapping::ChangeCase(mixed.data(), mixed.size(), true));
    EXPECT_EQ(u"az\u00ffi\u03c2\u00df9_", SwfCaseMapping::ChangeCase(mixed.data(), mixed.size(), false));
    EXPECT_EQ(u"", SwfCaseMapping::ChangeCase(nullptr, 0, true));
    EXPECT_EQ(u'A', SwfCaseMapping::UpperCaseUnit(u'a'));
    EXPECT_EQ(u'z', SwfCaseMapping::LowerCaseUnit(u'Z'));
    EXPECT_EQ(u'@', SwfCaseMapping::LowerCaseUnit(u'@'));
}

bool EqualIgnoringCase(std::u16string_view a, std::u16string_view b) {
    return SwfCaseMapping::EqualsIgnoreCase(a.data(), a.size(), b.data(), b.size());
}

TEST(SwfCaseMappingTest, EqualsIgnoreCase) {
    EXPECT_TRUE(EqualIgnoringCase(u"onEnterFrame", u"ONENTERFRAME"));
    EXPECT_TRUE(EqualIgnoringCase(u"", u""));
    EXPECT_FALSE(EqualIgnoringCase(u"\u00df", u"SS"));
    EXPECT_FALSE(EqualIgnoringCase(u"stra\u00dfe", u"STRASSE"));
    EXPECT_TRUE(EqualIgnoringCase(u"\u01c5", u"\u01c4"));
    EXPECT_TRUE(EqualIgnoringCase(u"\u00e9t\u00e9", u"\u00c9T\u00c9"));
    EXPECT_FALSE(EqualIgnoringCase(u"\u0131", u"i"));  // U+0131 has no lower-case row
    EXPECT_FALSE(EqualIgnoringCase(u"a", u"b"));
    EXPECT_FALSE(EqualIgnoringCase(u"[", u"{"));  // not letters: no ASCII rule
}

TEST(SwfCaseMappingTest, HashIgnoreCase) {
    auto hash = [](std::u16string_view text) { return SwfCaseMapping::HashIgnoreCase(text.data(), text.size()); };
    EXPECT_EQ(0x811C9DC5u, hash(u""));
    EXPECT_EQ(0x1A47E90Bu, hash(u"abc"));
    EXPECT_EQ(0x1A47E90Bu, hash(u"ABC"));
    EXPECT_EQ(hash(u"\u00e9"), hash(u"\u00c9"));
    EXPECT_EQ(hash(u"\u01c5"), hash(u"\u01c4"));
    EXPECT_NE(hash(u"ab"), hash(u"ba"));

    SwfCaseMapping::IgnoreCaseHash hasher;
    SwfCaseMapping::IgnoreCaseEqual equal;
    EXPECT_EQ(hasher(u"MovieClip"), hasher(u"movieclip"));
    EXPECT_TRUE(equal(u"MovieClip", u"movieCLIP"));
    EXPECT_FALSE(equal(u"MovieClip", u"MovieClips"));
}

}  // namespace
}  // namespace Veltrane::Types
