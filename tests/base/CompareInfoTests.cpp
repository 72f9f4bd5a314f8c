#include "base/CompareInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/CultureInfo.h"
#include "base/tables/SortTables.h"

namespace Veltrane::DotNet {
namespace CompareInfoTestsLocal {

constexpr int32_t None = 0;

int32_t Cmp(std::u16string_view a, std::u16string_view b, int32_t flags = None) {
    return CompareInfo::Compare(CultureInfo::Invariant().Comparison, a, b, flags);
}

// Compares both ways round, so that the order is checked to be antisymmetric.
void ExpectOrder(std::u16string_view first, std::u16string_view second, int32_t flags = None) {
    EXPECT_EQ(-1, Cmp(first, second, flags));
    EXPECT_EQ(1, Cmp(second, first, flags));
}

void ExpectEqual(std::u16string_view a, std::u16string_view b, int32_t flags = None) {
    EXPECT_EQ(0, Cmp(a, b, flags));
    EXPECT_EQ(0, Cmp(b, a, flags));
}

const uint16_t* Entry(char16_t c) {
    for (int i = 0; i < SortTables::DecompositionCount; ++i)
        if (SortTables::Decompositions[i * 4] == c) return &SortTables::Decompositions[i * 4];
    return nullptr;
}

TEST(SortTablesTest, CountsAndOrder) {
    EXPECT_EQ(226, SortTables::WidthCount);
    EXPECT_EQ(12980, SortTables::DecompositionCount);
    EXPECT_EQ(60, SortTables::PseudoDiacriticCount);
    for (int i = 1; i < SortTables::WidthCount; ++i) ASSERT_LT(SortTables::WidthFrom[i - 1], SortTables::WidthFrom[i]);
    for (int i = 1; i < SortTables::DecompositionCount; ++i)
        ASSERT_LT(SortTables::Decompositions[(i - 1) * 4], SortTables::Decompositions[i * 4]);
    int pseudo = 0;
    for (int i = 0; i < SortTables::DecompositionCount; ++i)
        if (SortTables::Decompositions[i * 4 + 2] >= 0xF000 && SortTables::Decompositions[i * 4 + 2] < 0xF03C) ++pseudo;
    EXPECT_EQ(322, pseudo);
}

TEST(SortTablesTest, WidthPairs) {
    struct Pair {
        char16_t from, to;
    };
    for (const Pair& p : {Pair{0x3000, 0x20}, Pair{0xFF01, 0x21}, Pair{0xFF21, 0x41}, Pair{0xFF5E, 0x7E},
                          Pair{0xFF71, 0x30A2}, Pair{0xFFA1, 0x3131}, Pair{0xFFE0, 0xA2}, Pair{0xFFEE, 0x25CB}}) {
        const uint16_t* end = SortTables::WidthFrom + SortTables::WidthCount;
        const uint16_t* it = std::find(SortTables::WidthFrom, end, p.from);
        ASSERT_NE(end, it) << std::hex << static_cast<int>(p.from);
        EXPECT_EQ(p.to, SortTables::WidthTo[it - SortTables::WidthFrom]) << std::hex << static_cast<int>(p.from);
    }
}

TEST(SortTablesTest, DecompositionEntries) {
    struct Row {
        char16_t unit, base, d1, d2;
    };
    for (const Row& r :
         {Row{0xC5, 'A', 0x30A, 0}, Row{0x1E08, 'C', 0x327, 0x301}, Row{0x1F82, 0x3B1, 0x313, 0x300},
          Row{0x2126, 0x3A9, 0, 0}, Row{0xAC00, 0x1100, 0, 0}, Row{0xD7A3, 0x1112, 0, 0}, Row{0xD8, 'O', 0xF000, 0},
          Row{0x13F, 'L', 0xF001, 0}, Row{0x181, 'B', 0xF002, 0}, Row{0x182, 'B', 0xF003, 0},
          Row{0x19A, 'l', 0xF004, 0}, Row{0x19D, 'N', 0xF005, 0}, Row{0x1D7A, 't', 0xF01F, 0}}) {
        const uint16_t* e = Entry(r.unit);
        ASSERT_NE(nullptr, e) << std::hex << static_cast<int>(r.unit);
        EXPECT_EQ(r.base, e[1]) << std::hex << static_cast<int>(r.unit);
        EXPECT_EQ(r.d1, e[2]) << std::hex << static_cast<int>(r.unit);
        EXPECT_EQ(r.d2, e[3]) << std::hex << static_cast<int>(r.unit);
    }
    EXPECT_EQ(nullptr, Entry(0x588));
    EXPECT_EQ(nullptr, Entry('a'));
    // A decomposition that leaves the BMP is not in the table.
    EXPECT_EQ(nullptr, Entry(0xFA6C));
}

TEST(CompareInfoTest, SortKeyOfOneString) {
    const SortKey key = CompareInfo::BuildSortKey(u"\u00C9a-\u0301!", None);
    ASSERT_EQ(3u, key.Elements.size());
    EXPECT_EQ(0x30065u, key.Elements[0].Primary);
    EXPECT_EQ(std::vector<char16_t>{0x301}, key.Elements[0].Diacritics);
    EXPECT_EQ(CompareInfo::TertiaryUpperCase, key.Elements[0].Tertiary);
    EXPECT_EQ(0x30061u, key.Elements[1].Primary);
    // The mark after the set-aside hyphen joins the element before it.
    EXPECT_EQ(std::vector<char16_t>{0x301}, key.Elements[1].Diacritics);
    EXPECT_EQ(0x10021u, key.Elements[2].Primary);
    EXPECT_EQ(std::vector<uint32_t>{2u << 16 | 0x2D}, key.SetAside);

    const SortKey digits = CompareInfo::BuildSortKey(u"7\u0667\uFF17", None);
    ASSERT_EQ(3u, digits.Elements.size());
    for (const SortElement& e : digits.Elements) EXPECT_EQ(0x20007u, e.Primary);
    EXPECT_TRUE(digits.Elements[0].Diacritics.empty());
    EXPECT_EQ(std::vector<char16_t>{0x660}, digits.Elements[1].Diacritics);
    // The full-width digit folds to ASCII first and keeps only the width bit.
    EXPECT_TRUE(digits.Elements[2].Diacritics.empty());
    EXPECT_EQ(CompareInfo::TertiaryWidth, digits.Elements[2].Tertiary);

    const SortKey kana = CompareInfo::BuildSortKey(u"\u3042\uFF71", CompareInfo::IgnoreWidth);
    ASSERT_EQ(2u, kana.Elements.size());
    EXPECT_EQ(0x30000u + 0x30A2, kana.Elements[0].Primary);
    EXPECT_EQ(CompareInfo::TertiaryHiragana, kana.Elements[0].Tertiary);
    EXPECT_EQ(0x30000u + 0x30A2, kana.Elements[1].Primary);
    EXPECT_EQ(0, kana.Elements[1].Tertiary);
}

TEST(CompareInfoTest, CaseIsThirdLevel) {
    ExpectOrder(u"a", u"B");
    ExpectOrder(u"a", u"A");
    ExpectEqual(u"a", u"A", CompareInfo::IgnoreCase);
    ExpectOrder(u"A", u"ab");
    ExpectOrder(u"ab", u"Ab");
    ExpectEqual(u"", u"");
}

TEST(CompareInfoTest, DiacriticsAreSecondLevel) {
    ExpectOrder(u"resume", u"r\u00E9sum\u00E9");
    ExpectOrder(u"r\u00E9sum\u00E9", u"resumf");
    ExpectEqual(u"resume", u"r\u00E9sum\u00E9", CompareInfo::IgnoreDiacritics);
    ExpectEqual(u"e\u0301", u"\u00E9");
    ExpectEqual(u"\u0301a", u"a");
    // A shorter diacritic list that is a prefix of the other sorts first.
    ExpectOrder(u"\u00E9", u"e\u0301\u0300");
    // Accents decide before case.
    ExpectOrder(u"E", u"\u00E9");
}

TEST(CompareInfoTest, HyphensAndApostrophesAreSetAsideInTheWordSort) {
    ExpectOrder(u"coop", u"co-op");
    ExpectOrder(u"co-op", u"coop", CompareInfo::StringSort);
    ExpectOrder(u"a-b", u"ab-");
    ExpectOrder(u"a'b", u"a-b");
    ExpectEqual(u"a!b", u"ab", CompareInfo::IgnoreSymbols);
    ExpectOrder(u"ab", u"a-b", CompareInfo::IgnoreSymbols);
    ExpectEqual(u"ab", u"a-b", CompareInfo::IgnoreSymbols | CompareInfo::StringSort);
    ExpectEqual(u"a\u00ADb", u"a\u00ADb");
}

TEST(CompareInfoTest, SymbolsBeforeDigitsBeforeLetters) {
    ExpectOrder(u"!", u"1");
    ExpectOrder(u"~", u"0");
    ExpectOrder(u"9", u"a");
    ExpectOrder(u" ", u"!");
    ExpectOrder(u"1", u"10");
    // Digits compare one by one, not as numbers.
    ExpectOrder(u"10", u"2");
}

TEST(CompareInfoTest, WidthAndKanaAreThirdLevel) {
    ExpectOrder(u"A", u"\uFF21");
    ExpectEqual(u"A", u"\uFF21", CompareInfo::IgnoreWidth);
    ExpectOrder(u"\uFF21", u"b");
    ExpectOrder(u"\u30A2", u"\u3042");
    ExpectEqual(u"\u3042", u"\u30A2", CompareInfo::IgnoreKanaType);
    ExpectEqual(u"\u3042", u"\uFF71", CompareInfo::IgnoreKanaType | CompareInfo::IgnoreWidth);
}

TEST(CompareInfoTest, DigitsOfOtherScripts) {
    ExpectOrder(u"3", u"\u0663");
    ExpectEqual(u"3", u"\u0663", CompareInfo::IgnoreDiacritics);
    ExpectOrder(u"\u0663", u"4");
    ExpectOrder(u"\u0663", u"\u06F3");
    ExpectEqual(u"\u0663\u0664", u"\u06F3\u06F4", CompareInfo::IgnoreDiacritics);
}

TEST(CompareInfoTest, LettersWithoutDecompositionCompareByTheirBase) {
    ExpectOrder(u"O", u"\u00D8");
    ExpectOrder(u"\u00D8", u"P");
    ExpectEqual(u"O", u"\u00D8", CompareInfo::IgnoreDiacritics);
    ExpectOrder(u"\u00F8", u"\u00D8");
    ExpectEqual(u"\u0142", u"l", CompareInfo::IgnoreDiacritics);
}

TEST(CompareInfoTest, HangulSyllablesCompareByTheirLeadingConsonant) {
    ExpectEqual(u"\uAC00", u"\uAC01");
    ExpectEqual(u"\uAC00", u"\uAE4B");
    ExpectEqual(u"\uAC00", u"\u1100");
    ExpectOrder(u"\uAC00", u"\uB098");
}

TEST(CompareInfoTest, FormatAndUnassignedUnitsAreDropped) {
    ExpectEqual(u"a\u200Bb", u"ab");
    ExpectEqual(
        u"a\xD800"
        u"b",
        u"ab");
    ExpectEqual(u"a\u0378b", u"ab");
}

TEST(CompareInfoTest, OrdinalComparesCodeUnits) {
    ExpectOrder(u"B", u"a", CompareInfo::Ordinal);
    ExpectOrder(u"a", u"ab", CompareInfo::Ordinal);
    ExpectEqual(u"abc", u"abc", CompareInfo::Ordinal | CompareInfo::IgnoreCase);
    ExpectOrder(u"ABC", u"abc", CompareInfo::Ordinal | CompareInfo::IgnoreCase);
    ExpectOrder(u"\u00E9", u"\uFF21", CompareInfo::Ordinal);
}

}  // namespace CompareInfoTestsLocal
}  // namespace Veltrane::DotNet
