#include "base/StringHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Veltrane {
namespace {

std::vector<std::u16string> SplitTextAt(std::u16string_view text, char16_t separator) {
    return StringSplit(text.data(), text.size(), separator);
}

TEST(StringSplitTest, KeepsEmptyPieces) {
    using Pieces = std::vector<std::u16string>;
    const struct {
        std::u16string text;
        Pieces expected;
    } cases[] = {
        {u"a,b,,c", {u"a", u"b", u"", u"c"}},
        {u"a,,b", {u"a", u"", u"b"}},
        {u"", {u""}},
        {u",", {u"", u""}},
        {u",a,", {u"", u"a", u""}},
        {u"no separator here", {u"no separator here"}},
        {u" a , b ", {u" a ", u" b "}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, SplitTextAt(c.text, u',')) << ::testing::PrintToString(c.text);

    // The separator is a whole unit: half of a surrogate pair is not a comma.
    const std::u16string pair = u"x\U0001F600y";
    EXPECT_EQ((Pieces{u"x\U0001F600y"}), SplitTextAt(pair, u','));
    EXPECT_EQ((Pieces{u"x", u"\xDE00y"}), SplitTextAt(pair, char16_t(0xD83D)));
    EXPECT_EQ((Pieces{u""}), StringSplit(nullptr, 0, u','));
}

std::u16string ReplaceAllInText(std::u16string_view text, std::u16string_view search, std::u16string_view replacement) {
    return StringReplaceAll(text.data(), text.size(), search.data(), search.size(), replacement.data(),
                            replacement.size());
}

TEST(StringReplaceAllTest, ReplacesLeftToRightWithoutOverlap) {
    const struct {
        std::u16string text, search, replacement, expected;
    } cases[] = {
        {u"aaaa", u"aa", u"b", u"bb"},
        {u"aaa", u"aa", u"b", u"ba"},
        {u"aba", u"a", u"aa", u"aabaa"},
        {u"abc", u"", u"x", u"abc"},
        {u"", u"a", u"x", u""},
        {u"abc", u"abcd", u"x", u"abc"},
        {u"abc", u"abc", u"", u""},
        {u"abab", u"ab", u"ab", u"abab"},
        {u"aab", u"ab", u"X", u"aX"},
        {u"xabababx", u"aba", u"-", u"x-babx"},
        {u"path/to/file", u"/", u"\\\\", u"path\\\\to\\\\file"},
        {u"a.b.", u".", u"", u"ab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, ReplaceAllInText(c.text, c.search, c.replacement))
            << ::testing::PrintToString(c.text) << " / " << ::testing::PrintToString(c.search);
}

bool EqualIgnoringCaseUpper(std::u16string_view a, std::u16string_view b) {
    return StringEqualsIgnoreCase(a.data(), a.size(), b.data(), b.size());
}

TEST(StringEqualsIgnoreCaseTest, UpperCasesBothSides) {
    EXPECT_FALSE(EqualIgnoringCaseUpper(u"Stra\u00dfe", u"STRASSE"));
    EXPECT_TRUE(EqualIgnoringCaseUpper(u"abc", u"ABC"));
    EXPECT_TRUE(EqualIgnoringCaseUpper(u"\u0131", u"i"));   // both upper-case to I
    EXPECT_TRUE(EqualIgnoringCaseUpper(u"\u017f", u"s"));   // long s upper-cases to S
    EXPECT_FALSE(EqualIgnoringCaseUpper(u"\u0130", u"i"));  // U+0130 has no upper-case row
    EXPECT_TRUE(EqualIgnoringCaseUpper(u"\u00e9t\u00e9", u"\u00c9T\u00c9"));
    EXPECT_TRUE(EqualIgnoringCaseUpper(u"", u""));
    EXPECT_FALSE(EqualIgnoringCaseUpper(u"abc", u"abd"));
    EXPECT_FALSE(EqualIgnoringCaseUpper(u"@", u"`"));
}

TEST(StringTrimWhiteSpaceTest, TrimsBothEndsOnly) {
    struct Case {
        std::u16string text, expected;
    };
    for (const Case& c : {Case{u"  a b \t\r\n", u"a b"}, Case{u"\u00a0\u3000x\u2028", u"x"}, Case{u" \t ", u""},
                          Case{u"", u""}, Case{u"x", u"x"}})
        EXPECT_EQ(c.expected, StringTrimWhiteSpace(c.text)) << ::testing::PrintToString(c.text);
}

}  // namespace
}  // namespace Veltrane
