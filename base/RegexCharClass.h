// Sets of UTF-16 code units used by the regular-expression engine: bracketed
// classes, class escapes, \p{...} properties and the dot under DotAll.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/Char.h"

namespace Veltrane::DotNet {

struct CharRange {
    char16_t first;
    char16_t last;
};

// Bit k of mask stands for general category k (Char::GetUnicodeCategory).
struct CategoryTest {
    uint32_t mask;
    uint8_t negated;
    uint8_t whiteSpace;
};

class CharClass {
public:
    bool negated = false;
    // In order of addition; may overlap. Nothing sorts or merges them.
    std::vector<CharRange> ranges;
    std::vector<CategoryTest> categories;
    // Members of this class are removed.
    std::shared_ptr<CharClass> subtraction;

    // Membership of one code unit; the caller folds case beforehand.
    static bool Contains(char16_t c, const CharClass& klass);
    // Whether c is in the ranges or passes a category test, before negation
    // and subtraction.
    static bool InContents(char16_t c, const CharClass& klass);
};

// Case folding of the engine, pattern and input alike. The engine compares
// under the invariant mapping; a culture-aware mapping would go here.
inline char16_t RegexFoldCase(char16_t c) { return Char::ToLowerInvariant(c); }

// Lu Ll Lt Lm Lo Mn Nd Pc, or the joiners U+200C and U+200D.
bool RegexIsWordChar(char16_t c);
// 0-9, A-Z, a-z, _ and U+0130.
bool RegexIsEcmaWordChar(char16_t c);

inline constexpr uint32_t RegexWordCategoryMask = 0x4013F;
inline constexpr uint32_t RegexDigitCategoryMask = 0x100;

inline constexpr CharRange EcmaSpaceRanges[] = {{0x09, 0x0D}, {0x20, 0x20}};
inline constexpr CharRange EcmaWordRanges[] = {{u'0', u'9'}, {u'A', u'Z'}, {u'_', u'_'}, {u'a', u'z'}, {0x130, 0x130}};
inline constexpr CharRange EcmaDigitRanges[] = {{u'0', u'9'}};

// Complement within U+0000-U+FFFF of a sorted, non-overlapping list.
std::vector<CharRange> ComplementRanges(const CharRange* ranges, size_t count);

// Widens a class for case-insensitive matching: for every unit of the ranges
// present now, appends the one-unit range of its lower case where that differs.
void AddLowerCase(CharClass& klass);

// Every unit whose case folding gives c, ascending.
std::vector<char16_t> RegexUnitsFoldingTo(char16_t c);

// Adds \d, \w or \s (letter 'd', 'w' or 's'), negated when asked, in the form
// the option word selects.
void AddClassEscape(CharClass& klass, char16_t letter, bool negate, bool ecma);

// Property lookup for \p{name}: a category mask, or a block range.
bool FindRegexCategory(std::u16string_view name, uint32_t& mask);
bool FindRegexBlock(std::u16string_view name, CharRange& range);

// Membership test compiled for matching: a bitmap for units below 256 and,
// above that, the class's own test over sorted, merged ranges.
class RegexSetLookup {
public:
    explicit RegexSetLookup(std::shared_ptr<CharClass> klass);

    bool Contains(char16_t c) const {
        if (c < 256) return (low_[c >> 6] >> (c & 63)) & 1;
        return ContainsHigh(c);
    }
    const CharClass& Class() const { return *klass_; }

private:
    bool ContainsHigh(char16_t c) const;

    uint64_t low_[4] = {0, 0, 0, 0};
    std::shared_ptr<CharClass> klass_;
    // Sorted, merged copy of the class's ranges for binary search; the chain
    // of subtractions is kept as it is.
    std::vector<CharRange> merged_;
};

}  // namespace Veltrane::DotNet
