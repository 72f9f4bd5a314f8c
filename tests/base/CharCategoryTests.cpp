#include "base/Char.h"
#include "base/tables/CharTables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace Veltrane {
namespace {

using CharTestCat = UnicodeCategory;

unsigned CharTestCategoryBit(UnicodeCategory category) { return 1u << static_cast<unsigned>(category); }

TEST(CharTablesTest, SizesAndOrder) {
    EXPECT_EQ(CharTables::CategoryRangeCount, 2899);
    EXPECT_EQ(CharTables::LowerPairCount, 1178);
    EXPECT_EQ(CharTables::UpperPairCount, 1195);
    EXPECT_EQ(CharTables::LetterOrDigitRangeCount, 401);

    EXPECT_EQ(CharTables::CategoryStarts[0], 0);
    for (int i = 1; i < CharTables::CategoryRangeCount; ++i) {
        ASSERT_LT(CharTables::CategoryStarts[i - 1], CharTables::CategoryStarts[i]) << i;
        ASSERT_NE(CharTables::CategoryValues[i - 1], CharTables::CategoryValues[i]) << i;
    }
    for (int i = 0; i < CharTables::CategoryRangeCount; ++i) ASSERT_LE(CharTables::CategoryValues[i], 29) << i;
    for (int i = 1; i < CharTables::LowerPairCount; ++i)
        ASSERT_LT(CharTables::LowerFrom[i - 1], CharTables::LowerFrom[i]);
    for (int i = 1; i < CharTables::UpperPairCount; ++i)
        ASSERT_LT(CharTables::UpperFrom[i - 1], CharTables::UpperFrom[i]);
    for (int i = 0; i < CharTables::LetterOrDigitRangeCount; ++i) {
        ASSERT_LE(CharTables::LetterOrDigitFirst[i], CharTables::LetterOrDigitLast[i]);
        // Maximal runs: a gap of at least one code point between neighbours.
        if (i > 0) {
            ASSERT_LT(CharTables::LetterOrDigitLast[i - 1] + 1, CharTables::LetterOrDigitFirst[i]);
        }
    }
}

TEST(CharTablesTest, KnownRows) {
    const std::pair<std::uint16_t, CharTestCat> firstRows[] = {
        {0x0000, CharTestCat::Cc}, {0x0020, CharTestCat::Zs}, {0x0021, CharTestCat::Po}, {0x0024, CharTestCat::Sc},
        {0x0025, CharTestCat::Po}, {0x0028, CharTestCat::Ps}, {0x0029, CharTestCat::Pe}, {0x002A, CharTestCat::Po},
        {0x002B, CharTestCat::Sm}, {0x002C, CharTestCat::Po},
    };
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(CharTables::CategoryStarts[i], firstRows[i].first) << i;
        EXPECT_EQ(static_cast<CharTestCat>(CharTables::CategoryValues[i]), firstRows[i].second) << i;
    }
    const std::uint16_t lastStarts[] = {0xFFED, 0xFFEF, 0xFFF9, 0xFFFC, 0xFFFE};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(CharTables::CategoryStarts[CharTables::CategoryRangeCount - 5 + i], lastStarts[i]);

    EXPECT_EQ(CharTables::LowerFrom[0], 0x0041);
    EXPECT_EQ(CharTables::LowerTo[0], 0x0061);
    EXPECT_EQ(CharTables::LowerFrom[CharTables::LowerPairCount - 1], 0xFF3A);
    EXPECT_EQ(CharTables::LowerTo[CharTables::LowerPairCount - 1], 0xFF5A);
    EXPECT_EQ(CharTables::UpperFrom[0], 0x0061);
    EXPECT_EQ(CharTables::UpperTo[0], 0x0041);
    EXPECT_EQ(CharTables::UpperFrom[CharTables::UpperPairCount - 1], 0xFF5A);
    EXPECT_EQ(CharTables::UpperTo[CharTables::UpperPairCount - 1], 0xFF3A);

    const std::pair<std::uint16_t, std::uint16_t> firstRanges[] = {
        {u'0', u'9'},     {u'A', u'Z'},     {u'a', u'z'},     {0x00AA, 0x00AA},
        {0x00B5, 0x00B5}, {0x00BA, 0x00BA}, {0x00C0, 0x00D6},
    };
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(CharTables::LetterOrDigitFirst[i], firstRanges[i].first) << i;
        EXPECT_EQ(CharTables::LetterOrDigitLast[i], firstRanges[i].second) << i;
    }
    EXPECT_EQ(CharTables::LetterOrDigitFirst[CharTables::LetterOrDigitRangeCount - 1], 0xFFDA);
    EXPECT_EQ(CharTables::LetterOrDigitLast[CharTables::LetterOrDigitRangeCount - 1], 0xFFDC);
}

TEST(CharTest, CategoryNumberingMatchesWordMask) {
    const unsigned word = CharTestCategoryBit(CharTestCat::Lu) | CharTestCategoryBit(CharTestCat::Ll) |
                          CharTestCategoryBit(CharTestCat::Lt) | CharTestCategoryBit(CharTestCat::Lm) |
                          CharTestCategoryBit(CharTestCat::Lo) | CharTestCategoryBit(CharTestCat::Mn) |
                          CharTestCategoryBit(CharTestCat::Nd) | CharTestCategoryBit(CharTestCat::Pc);
    EXPECT_EQ(word, 0x4013Fu);
    EXPECT_EQ(static_cast<int>(CharTestCat::Cn), 29);
    EXPECT_EQ(static_cast<int>(CharTestCat::So), 28);
}

TEST(CharTest, GetUnicodeCategorySamples) {
    const std::pair<char16_t, CharTestCat> cases[] = {
        {u'A', CharTestCat::Lu},   {u'a', CharTestCat::Ll},   {u'5', CharTestCat::Nd},   {u' ', CharTestCat::Zs},
        {0x0000, CharTestCat::Cc}, {u'$', CharTestCat::Sc},   {0x00AD, CharTestCat::Cf}, {0xD800, CharTestCat::Cs},
        {0xDBFF, CharTestCat::Cs}, {0xDC00, CharTestCat::Cs}, {0xDFFF, CharTestCat::Cs}, {0xE000, CharTestCat::Co},
        {0xF8FF, CharTestCat::Co}, {0xFFFF, CharTestCat::Cn}, {0xFFFE, CharTestCat::Cn}, {0x2028, CharTestCat::Zl},
        {0x2029, CharTestCat::Zp}, {0x01C5, CharTestCat::Lt}, {0x02B0, CharTestCat::Lm}, {0x4E00, CharTestCat::Lo},
        {0x0300, CharTestCat::Mn}, {0x0903, CharTestCat::Mc}, {0x20DD, CharTestCat::Me}, {0x2160, CharTestCat::Nl},
        {0x00B2, CharTestCat::No}, {u'_', CharTestCat::Pc},   {u'-', CharTestCat::Pd},   {u'(', CharTestCat::Ps},
        {u')', CharTestCat::Pe},   {0x00AB, CharTestCat::Pi}, {0x00BB, CharTestCat::Pf}, {u'!', CharTestCat::Po},
        {u'+', CharTestCat::Sm},   {u'^', CharTestCat::Sk},   {0x00A9, CharTestCat::So}, {0x007F, CharTestCat::Cc},
        {0x0378, CharTestCat::Cn}, {0xFFFD, CharTestCat::So}, {0xFFFC, CharTestCat::So}, {0x1C89, CharTestCat::Lu},
    };
    for (const auto& [c, category] : cases)
        EXPECT_EQ(Char::GetUnicodeCategory(c), category) << std::hex << static_cast<unsigned>(c);
}

TEST(CharTest, GetUnicodeCategoryCoversEveryUnitOfEachRange) {
    for (int i = 0; i < CharTables::CategoryRangeCount; ++i) {
        const unsigned start = CharTables::CategoryStarts[i];
        const unsigned end = i + 1 < CharTables::CategoryRangeCount ? CharTables::CategoryStarts[i + 1] : 0x10000;
        const auto wanted = static_cast<CharTestCat>(CharTables::CategoryValues[i]);
        for (unsigned c = start; c < end; ++c)
            ASSERT_EQ(Char::GetUnicodeCategory(static_cast<char16_t>(c)), wanted) << std::hex << c;
    }
}

TEST(CharTest, ToLowerInvariantSamples) {
    const std::pair<char16_t, char16_t> cases[] = {
        {u'A', u'a'},     {u'Z', u'z'},     {u'[', u'['},     {u'@', u'@'},     {u'a', u'a'},
        {0x00C0, 0x00E0}, {0x0130, 0x0069}, {0x0391, 0x03B1}, {0xFF21, 0xFF41}, {0x00E0, 0x00E0},
        {0xD800, 0xD800}, {0xDFFF, 0xDFFF}, {0x01C5, 0x01C6}, {0x01C4, 0x01C6}, {0x0080, 0x0080},
        {0x1E9E, 0x00DF}, {0x2126, 0x03C9}, {0x212A, 0x006B}, {0xFFFF, 0xFFFF}, {0x0000, 0x0000},
    };
    for (const auto& [c, lower] : cases)
        EXPECT_EQ(Char::ToLowerInvariant(c), lower) << std::hex << static_cast<unsigned>(c);
}

TEST(CharTest, ToUpperInvariantSamples) {
    const std::pair<char16_t, char16_t> cases[] = {
        {u'z', u'Z'},     {u'a', u'A'},     {u'{', u'{'},     {u'`', u'`'},     {u'Z', u'Z'},     {0x00E0, 0x00C0},
        {0x00FF, 0x0178}, {0x00B5, 0x039C}, {0x00DF, 0x00DF}, {0x1F80, 0x1F88}, {0xFF41, 0xFF21}, {0x0131, 0x0049},
        {0x017F, 0x0053}, {0x01C5, 0x01C4}, {0x01C6, 0x01C4}, {0xDBFF, 0xDBFF}, {0x0149, 0x0149}, {0xFFFF, 0xFFFF},
    };
    for (const auto& [c, upper] : cases)
        EXPECT_EQ(Char::ToUpperInvariant(c), upper) << std::hex << static_cast<unsigned>(c);
}

// Every unit maps as its table row says, and units without a row stay put.
void CheckCharCaseMapping(char16_t (*map)(char16_t), const std::uint16_t* from, const std::uint16_t* to, int count) {
    int row = 0;
    for (unsigned c = 0; c < 0x10000; ++c) {
        char16_t wanted = static_cast<char16_t>(c);
        if (row < count && from[row] == c) wanted = static_cast<char16_t>(to[row++]);
        ASSERT_EQ(map(static_cast<char16_t>(c)), wanted) << std::hex << c;
    }
    EXPECT_EQ(row, count);
}

TEST(CharTest, CaseMappingFollowsTablesForEveryUnit) {
    CheckCharCaseMapping(Char::ToLowerInvariant, CharTables::LowerFrom, CharTables::LowerTo,
                         CharTables::LowerPairCount);
    CheckCharCaseMapping(Char::ToUpperInvariant, CharTables::UpperFrom, CharTables::UpperTo,
                         CharTables::UpperPairCount);
}

TEST(CharTest, IsDigitSamples) {
    const std::pair<char16_t, bool> cases[] = {
        {u'0', true},   {u'9', true},    {u'/', false},   {u':', false},   {0x0660, true},
        {0xFF19, true}, {0xFF10, true},  {0xFF1A, false}, {0x00B2, false}, {0x2160, false},
        {0x0669, true}, {0x066A, false}, {0xABF9, true},  {0xABFA, false}, {0x1C59, true},
    };
    for (const auto& [c, digit] : cases) EXPECT_EQ(Char::IsDigit(c), digit) << std::hex << static_cast<unsigned>(c);
}

TEST(CharTest, IsLetterOrDigitSamples) {
    const std::pair<char16_t, bool> cases[] = {
        {u'_', false},   {0x00AA, true}, {0x00D7, false}, {0x00C0, true},  {0x0660, true},
        {0x2160, false}, {0x4E00, true}, {0xFFDC, true},  {0xFFDD, false}, {0xFFFF, false},
        {u'0', true},    {u'z', true},   {u'@', false},   {0x0080, false}, {0x00B5, true},
    };
    for (const auto& [c, result] : cases)
        EXPECT_EQ(Char::IsLetterOrDigit(c), result) << std::hex << static_cast<unsigned>(c);
}

TEST(CharTest, DigitAndLetterTestsAgreeWithCategories) {
    const unsigned letterOrDigit = CharTestCategoryBit(CharTestCat::Lu) | CharTestCategoryBit(CharTestCat::Ll) |
                                   CharTestCategoryBit(CharTestCat::Lt) | CharTestCategoryBit(CharTestCat::Lm) |
                                   CharTestCategoryBit(CharTestCat::Lo) | CharTestCategoryBit(CharTestCat::Nd);
    int digits = 0;
    for (unsigned c = 0; c < 0x10000; ++c) {
        const auto unit = static_cast<char16_t>(c);
        const CharTestCat category = Char::GetUnicodeCategory(unit);
        ASSERT_EQ(Char::IsDigit(unit), category == CharTestCat::Nd) << std::hex << c;
        ASSERT_EQ(Char::IsLetterOrDigit(unit), (letterOrDigit & CharTestCategoryBit(category)) != 0) << std::hex << c;
        digits += Char::IsDigit(unit) ? 1 : 0;
    }
    EXPECT_EQ(digits, 370);
}

}  // namespace
}  // namespace Veltrane
