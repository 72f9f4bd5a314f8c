#include "base/RegexCharClass.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "base/RegexFlags.h"
#include "base/RegexPatternParser.h"
#include "base/TextEncoding.h"

namespace Veltrane::DotNet {

namespace RegexCharClassDetail {

struct CategoryName {
    std::u16string_view name;
    uint32_t mask;
};

constexpr CategoryName CategoryNames[] = {
    {u"Cc", 0x4000},    {u"Cf", 0x8000},     {u"Cn", 0x20000000}, {u"Co", 0x20000},   {u"Cs", 0x10000},
    {u"C", 0x2003C000}, {u"Ll", 0x2},        {u"Lm", 0x8},        {u"Lo", 0x10},      {u"Lt", 0x4},
    {u"Lu", 0x1},       {u"L", 0x1F},        {u"Mc", 0x40},       {u"Me", 0x80},      {u"Mn", 0x20},
    {u"M", 0xE0},       {u"Nd", 0x100},      {u"Nl", 0x200},      {u"No", 0x400},     {u"N", 0x700},
    {u"Pc", 0x40000},   {u"Pd", 0x80000},    {u"Pe", 0x200000},   {u"Po", 0x1000000}, {u"Ps", 0x100000},
    {u"Pf", 0x800000},  {u"Pi", 0x400000},   {u"P", 0x1FC0000},   {u"Sc", 0x4000000}, {u"Sk", 0x8000000},
    {u"Sm", 0x2000000}, {u"So", 0x10000000}, {u"S", 0x1E000000},  {u"Zl", 0x1000},    {u"Zp", 0x2000},
    {u"Zs", 0x800},     {u"Z", 0x3800},
};
static_assert(sizeof(CategoryNames) / sizeof(CategoryNames[0]) == 37);

struct BlockName {
    std::u16string_view name;
    char16_t first;
    char16_t last;
};

constexpr BlockName BlockNames[] = {
    {u"IsAlphabeticPresentationForms", 0xFB00, 0xFB4F},
    {u"IsArabic", 0x0600, 0x06FF},
    {u"IsArabicPresentationForms-A", 0xFB50, 0xFDFF},
    {u"IsArabicPresentationForms-B", 0xFE70, 0xFEFF},
    {u"IsArmenian", 0x0530, 0x058F},
    {u"IsArrows", 0x2190, 0x21FF},
    {u"IsBasicLatin", 0x0000, 0x007F},
    {u"IsBengali", 0x0980, 0x09FF},
    {u"IsBlockElements", 0x2580, 0x259F},
    {u"IsBopomofo", 0x3100, 0x312F},
    {u"IsBopomofoExtended", 0x31A0, 0x31BF},
    {u"IsBoxDrawing", 0x2500, 0x257F},
    {u"IsBraillePatterns", 0x2800, 0x28FF},
    {u"IsBuhid", 0x1740, 0x175F},
    {u"IsCJKCompatibility", 0x3300, 0x33FF},
    {u"IsCJKCompatibilityForms", 0xFE30, 0xFE4F},
    {u"IsCJKCompatibilityIdeographs", 0xF900, 0xFAFF},
    {u"IsCJKRadicalsSupplement", 0x2E80, 0x2EFF},
    {u"IsCJKSymbolsandPunctuation", 0x3000, 0x303F},
    {u"IsCJKUnifiedIdeographs", 0x4E00, 0x9FFF},
    {u"IsCJKUnifiedIdeographsExtensionA", 0x3400, 0x4DBF},
    {u"IsCherokee", 0x13A0, 0x13FF},
    {u"IsCombiningDiacriticalMarks", 0x0300, 0x036F},
    {u"IsCombiningDiacriticalMarksforSymbols", 0x20D0, 0x20FF},
    {u"IsCombiningHalfMarks", 0xFE20, 0xFE2F},
    {u"IsCombiningMarksforSymbols", 0x20D0, 0x20FF},
    {u"IsControlPictures", 0x2400, 0x243F},
    {u"IsCurrencySymbols", 0x20A0, 0x20CF},
    {u"IsCyrillic", 0x0400, 0x04FF},
    {u"IsCyrillicSupplement", 0x0500, 0x052F},
    {u"IsDevanagari", 0x0900, 0x097F},
    {u"IsDingbats", 0x2700, 0x27BF},
    {u"IsEnclosedAlphanumerics", 0x2460, 0x24FF},
    {u"IsEnclosedCJKLettersandMonths", 0x3200, 0x32FF},
    {u"IsEthiopic", 0x1200, 0x137F},
    {u"IsGeneralPunctuation", 0x2000, 0x206F},
    {u"IsGeometricShapes", 0x25A0, 0x25FF},
    {u"IsGeorgian", 0x10A0, 0x10FF},
    {u"IsGreek", 0x0370, 0x03FF},
    {u"IsGreekExtended", 0x1F00, 0x1FFF},
    {u"IsGreekandCoptic", 0x0370, 0x03FF},
    {u"IsGujarati", 0x0A80, 0x0AFF},
    {u"IsGurmukhi", 0x0A00, 0x0A7F},
    {u"IsHalfwidthandFullwidthForms", 0xFF00, 0xFFEF},
    {u"IsHangulCompatibilityJamo", 0x3130, 0x318F},
    {u"IsHangulJamo", 0x1100, 0x11FF},
    {u"IsHangulSyllables", 0xAC00, 0xD7AF},
    {u"IsHanunoo", 0x1720, 0x173F},
    {u"IsHebrew", 0x0590, 0x05FF},
    {u"IsHighPrivateUseSurrogates", 0xDB80, 0xDBFF},
    {u"IsHighSurrogates", 0xD800, 0xDB7F},
    {u"IsHiragana", 0x3040, 0x309F},
    {u"IsIPAExtensions", 0x0250, 0x02AF},
    {u"IsIdeographicDescriptionCharacters", 0x2FF0, 0x2FFF},
    {u"IsKanbun", 0x3190, 0x319F},
    {u"IsKangxiRadicals", 0x2F00, 0x2FDF},
    {u"IsKannada", 0x0C80, 0x0CFF},
    {u"IsKatakana", 0x30A0, 0x30FF},
    {u"IsKatakanaPhoneticExtensions", 0x31F0, 0x31FF},
    {u"IsKhmer", 0x1780, 0x17FF},
    {u"IsKhmerSymbols", 0x19E0, 0x19FF},
    {u"IsLao", 0x0E80, 0x0EFF},
    {u"IsLatin-1Supplement", 0x0080, 0x00FF},
    {u"IsLatinExtended-A", 0x0100, 0x017F},
    {u"IsLatinExtended-B", 0x0180, 0x024F},
    {u"IsLatinExtendedAdditional", 0x1E00, 0x1EFF},
    {u"IsLetterlikeSymbols", 0x2100, 0x214F},
    {u"IsLimbu", 0x1900, 0x194F},
    {u"IsLowSurrogates", 0xDC00, 0xDFFF},
    {u"IsMalayalam", 0x0D00, 0x0D7F},
    {u"IsMathematicalOperators", 0x2200, 0x22FF},
    {u"IsMiscellaneousMathematicalSymbols-A", 0x27C0, 0x27EF},
    {u"IsMiscellaneousMathematicalSymbols-B", 0x2980, 0x29FF},
    {u"IsMiscellaneousSymbols", 0x2600, 0x26FF},
    {u"IsMiscellaneousSymbolsandArrows", 0x2B00, 0x2BFF},
    {u"IsMiscellaneousTechnical", 0x2300, 0x23FF},
    {u"IsMongolian", 0x1800, 0x18AF},
    {u"IsMyanmar", 0x1000, 0x109F},
    {u"IsNumberForms", 0x2150, 0x218F},
    {u"IsOgham", 0x1680, 0x169F},
    {u"IsOpticalCharacterRecognition", 0x2440, 0x245F},
    {u"IsOriya", 0x0B00, 0x0B7F},
    {u"IsPhoneticExtensions", 0x1D00, 0x1D7F},
    {u"IsPrivateUse", 0xE000, 0xF8FF},
    {u"IsPrivateUseArea", 0xE000, 0xF8FF},
    {u"IsRunic", 0x16A0, 0x16FF},
    {u"IsSinhala", 0x0D80, 0x0DFF},
    {u"IsSmallFormVariants", 0xFE50, 0xFE6F},
    {u"IsSpacingModifierLetters", 0x02B0, 0x02FF},
    {u"IsSpecials", 0xFFF0, 0xFFFF},
    {u"IsSuperscriptsandSubscripts", 0x2070, 0x209F},
    {u"IsSupplementalArrows-A", 0x27F0, 0x27FF},
    {u"IsSupplementalArrows-B", 0x2900, 0x297F},
    {u"IsSupplementalMathematicalOperators", 0x2A00, 0x2AFF},
    {u"IsSyriac", 0x0700, 0x074F},
    {u"IsTagalog", 0x1700, 0x171F},
    {u"IsTagbanwa", 0x1760, 0x177F},
    {u"IsTaiLe", 0x1950, 0x197F},
    {u"IsTamil", 0x0B80, 0x0BFF},
    {u"IsTelugu", 0x0C00, 0x0C7F},
    {u"IsThaana", 0x0780, 0x07BF},
    {u"IsThai", 0x0E00, 0x0E7F},
    {u"IsTibetan", 0x0F00, 0x0FFF},
    {u"IsUnifiedCanadianAboriginalSyllabics", 0x1400, 0x167F},
    {u"IsVariationSelectors", 0xFE00, 0xFE0F},
    {u"IsYiRadicals", 0xA490, 0xA4CF},
    {u"IsYiSyllables", 0xA000, 0xA48F},
    {u"IsYijingHexagramSymbols", 0x4DC0, 0x4DFF},
};
static_assert(sizeof(BlockNames) / sizeof(BlockNames[0]) == 108);

// Units whose invariant lower case differs from themselves, ascending, with
// that lower case; built once on first use.
const std::vector<std::pair<char16_t, char16_t>>& LowerCaseChanges() {
    static const std::vector<std::pair<char16_t, char16_t>> table = [] {
        std::vector<std::pair<char16_t, char16_t>> changes;
        for (uint32_t c = 0; c <= 0xFFFF; ++c) {
            const char16_t lower = Char::ToLowerInvariant(static_cast<char16_t>(c));
            if (lower != c) changes.emplace_back(static_cast<char16_t>(c), lower);
        }
        return changes;
    }();
    return table;
}

void AppendRanges(CharClass& klass, const CharRange* ranges, size_t count, bool complement) {
    if (complement) {
        const std::vector<CharRange> inverse = ComplementRanges(ranges, count);
        klass.ranges.insert(klass.ranges.end(), inverse.begin(), inverse.end());
    } else {
        klass.ranges.insert(klass.ranges.end(), ranges, ranges + count);
    }
}

bool RangesContain(const std::vector<CharRange>& ranges, char16_t c) {
    for (const CharRange& range : ranges)
        if (range.first <= c && c <= range.last) return true;
    return false;
}

bool CategoriesContain(const std::vector<CategoryTest>& tests, char16_t c) {
    for (const CategoryTest& test : tests) {
        bool value;
        if (test.whiteSpace != 0)
            value = Char::IsWhiteSpace(c);
        else
            value = ((test.mask >> static_cast<uint32_t>(Char::GetUnicodeCategory(c))) & 1) != 0;
        if (value != (test.negated != 0)) return true;
    }
    return false;
}

}  // namespace RegexCharClassDetail

bool CharClass::InContents(char16_t c, const CharClass& klass) {
    return RegexCharClassDetail::RangesContain(klass.ranges, c) ||
           RegexCharClassDetail::CategoriesContain(klass.categories, c);
}

// c is in K when (in contents) != negated and c is not in K's subtraction,
// which is the same test one level down; walked as a loop so that the chain's
// length costs no native stack.
bool CharClass::Contains(char16_t c, const CharClass& klass) {
    bool wanted = true;
    const CharClass* level = &klass;
    for (;;) {
        if (InContents(c, *level) == level->negated) return !wanted;
        if (!level->subtraction) return wanted;
        wanted = !wanted;
        level = level->subtraction.get();
    }
}

bool RegexIsWordChar(char16_t c) {
    if (c < 0x80) return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
    if (c == 0x200C || c == 0x200D) return true;
    return ((RegexWordCategoryMask >> static_cast<uint32_t>(Char::GetUnicodeCategory(c))) & 1) != 0;
}

bool RegexIsEcmaWordChar(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c == 0x130;
}

std::vector<CharRange> ComplementRanges(const CharRange* ranges, size_t count) {
    std::vector<CharRange> result;
    uint32_t next = 0;
    for (size_t i = 0; i < count; ++i) {
        if (ranges[i].first > next)
            result.push_back({static_cast<char16_t>(next), static_cast<char16_t>(ranges[i].first - 1)});
        next = static_cast<uint32_t>(ranges[i].last) + 1;
    }
    if (next <= 0xFFFF) result.push_back({static_cast<char16_t>(next), 0xFFFF});
    return result;
}

void AddLowerCase(CharClass& klass) {
    const auto& changes = RegexCharClassDetail::LowerCaseChanges();
    const size_t count = klass.ranges.size();
    for (size_t i = 0; i < count; ++i) {
        const CharRange range = klass.ranges[i];
        auto it = std::lower_bound(
            changes.begin(), changes.end(), range.first,
            [](const std::pair<char16_t, char16_t>& entry, char16_t unit) { return entry.first < unit; });
        for (; it != changes.end() && it->first <= range.last; ++it) klass.ranges.push_back({it->second, it->second});
    }
}

std::vector<char16_t> RegexUnitsFoldingTo(char16_t c) {
    std::vector<char16_t> units;
    for (const auto& entry : RegexCharClassDetail::LowerCaseChanges())
        if (entry.second == c) units.push_back(entry.first);
    if (RegexFoldCase(c) == c) units.insert(std::lower_bound(units.begin(), units.end(), c), c);
    return units;
}

void AddClassEscape(CharClass& klass, char16_t letter, bool negate, bool ecma) {
    switch (letter) {
    case u'd':
        if (ecma)
            RegexCharClassDetail::AppendRanges(klass, EcmaDigitRanges, std::size(EcmaDigitRanges), negate);
        else
            klass.categories.push_back({RegexDigitCategoryMask, static_cast<uint8_t>(negate), 0});
        break;
    case u'w':
        if (ecma)
            RegexCharClassDetail::AppendRanges(klass, EcmaWordRanges, std::size(EcmaWordRanges), negate);
        else
            klass.categories.push_back({RegexWordCategoryMask, static_cast<uint8_t>(negate), 0});
        break;
    default:
        if (ecma)
            RegexCharClassDetail::AppendRanges(klass, EcmaSpaceRanges, std::size(EcmaSpaceRanges), negate);
        else
            klass.categories.push_back({0, static_cast<uint8_t>(negate), 1});
        break;
    }
}

bool FindRegexCategory(std::u16string_view name, uint32_t& mask) {
    for (const RegexCharClassDetail::CategoryName& entry : RegexCharClassDetail::CategoryNames) {
        if (entry.name == name) {
            mask = entry.mask;
            return true;
        }
    }
    return false;
}

bool FindRegexBlock(std::u16string_view name, CharRange& range) {
    for (const RegexCharClassDetail::BlockName& entry : RegexCharClassDetail::BlockNames) {
        if (entry.name == name) {
            range = {entry.first, entry.last};
            return true;
        }
    }
    return false;
}

// ---- Compiled lookup ----

namespace RegexCharClassDetail {

// Members below 256 of a class, built from its ranges rather than by testing
// each unit against every range, so that large case-folded classes stay
// cheap to compile. With A(k) the contents of level k of the subtraction
// chain (negation applied), the class is A(0) - (A(1) - (A(2) - ...)).
void LowMembers(const CharClass& klass, uint64_t bits[4]) {
    std::vector<std::array<uint64_t, 4>> levels;
    for (const CharClass* level = &klass; level != nullptr; level = level->subtraction.get()) {
        std::array<uint64_t, 4> contents{0, 0, 0, 0};
        for (const CharRange& range : level->ranges) {
            if (range.first > 255) continue;
            const uint32_t last = std::min<uint32_t>(range.last, 255);
            for (uint32_t c = range.first; c <= last; ++c) contents[c >> 6] |= uint64_t{1} << (c & 63);
        }
        if (!level->categories.empty())
            for (uint32_t c = 0; c < 256; ++c)
                if (CategoriesContain(level->categories, static_cast<char16_t>(c)))
                    contents[c >> 6] |= uint64_t{1} << (c & 63);
        if (level->negated)
            for (uint64_t& word : contents) word = ~word;
        levels.push_back(contents);
    }
    std::array<uint64_t, 4> result = levels.back();
    for (size_t k = levels.size() - 1; k-- > 0;)
        for (int i = 0; i < 4; ++i)
            result[static_cast<size_t>(i)] = levels[k][static_cast<size_t>(i)] & ~result[static_cast<size_t>(i)];
    for (int i = 0; i < 4; ++i) bits[i] = result[static_cast<size_t>(i)];
}

}  // namespace RegexCharClassDetail

RegexSetLookup::RegexSetLookup(std::shared_ptr<CharClass> klass) : klass_(std::move(klass)) {
    RegexCharClassDetail::LowMembers(*klass_, low_);
    merged_ = klass_->ranges;
    std::sort(merged_.begin(), merged_.end(), [](const CharRange& a, const CharRange& b) { return a.first < b.first; });
    size_t out = 0;
    for (size_t i = 0; i < merged_.size(); ++i) {
        if (out > 0 && static_cast<uint32_t>(merged_[i].first) <= static_cast<uint32_t>(merged_[out - 1].last) + 1) {
            merged_[out - 1].last = std::max(merged_[out - 1].last, merged_[i].last);
        } else {
            merged_[out++] = merged_[i];
        }
    }
    merged_.resize(out);
}

bool RegexSetLookup::ContainsHigh(char16_t c) const {
    bool in;
    if (merged_.size() <= 4) {
        in = RegexCharClassDetail::RangesContain(merged_, c);
    } else {
        auto it = std::upper_bound(merged_.begin(), merged_.end(), c,
                                   [](char16_t unit, const CharRange& range) { return unit < range.first; });
        in = it != merged_.begin() && c <= (it - 1)->last;
    }
    if (!in) in = RegexCharClassDetail::CategoriesContain(klass_->categories, c);
    if (in == klass_->negated) return false;
    if (!klass_->subtraction) return true;
    return !CharClass::Contains(c, *klass_->subtraction);
}

// ---- Class reader of the pattern parser ----

std::u16string RegexPatternParser::ParseProperty() {
    if (CharsRight() < 3) MakeParseError("Incomplete \\p{X} character escape.");
    if (MoveRightGetChar() != u'{') MakeParseError("Malformed \\p{X} character escape.");
    const int32_t start = pos_;
    while (CharsRight() > 0) {
        const char16_t c = RightChar();
        if (!RegexIsWordChar(c) && c != u'-') break;
        ++pos_;
    }
    std::u16string name = pattern_.substr(static_cast<size_t>(start), static_cast<size_t>(pos_ - start));
    if (CharsRight() == 0 || MoveRightGetChar() != u'}') MakeParseError("Incomplete \\p{X} character escape.");
    return name;
}

void RegexPatternParser::AddPropertyByName(CharClass& klass, const std::u16string& name, bool invert,
                                           bool caseInsensitive) {
    uint32_t mask = 0;
    if (FindRegexCategory(name, mask)) {
        if (caseInsensitive && (name == u"Ll" || name == u"Lu" || name == u"Lt")) mask = 0x7;
        klass.categories.push_back({mask, static_cast<uint8_t>(invert), 0});
        return;
    }
    CharRange range{};
    if (FindRegexBlock(name, range)) {
        RegexCharClassDetail::AppendRanges(klass, &range, 1, invert);
        return;
    }
    MakeParseError("Unknown property '" + TextEncoding::Utf16ToUtf8(name) + "'.");
}

std::shared_ptr<CharClass> RegexPatternParser::ScanCharClass(bool caseInsensitive, bool scanOnly) {
    // Each nested subtraction is one more level of native recursion.
    struct DepthScope {
        int32_t& depth;
        ~DepthScope() { --depth; }
    } scope{classDepth_};
    if (++classDepth_ > MaxClassNesting) MakeParseError("Character class subtractions are nested too deeply.");

    std::shared_ptr<CharClass> klass = scanOnly ? nullptr : std::make_shared<CharClass>();
    char16_t ch = 0;
    char16_t rangeStart = 0;
    bool inRange = false;
    bool firstChar = true;
    bool closed = false;

    if (CharsRight() > 0 && RightChar() == u'^') {
        ++pos_;
        if (!scanOnly) klass->negated = true;
    }

    for (; CharsRight() > 0; firstChar = false) {
        bool translated = false;
        ch = MoveRightGetChar();
        if (ch == u']') {
            if (!firstChar) {
                closed = true;
                break;
            }
        } else if (ch == u'\\' && CharsRight() > 0) {
            ch = MoveRightGetChar();
            switch (ch) {
            case u'd':
            case u'D':
            case u's':
            case u'S':
            case u'w':
            case u'W':
                if (!scanOnly) {
                    if (inRange)
                        MakeParseError("Cannot include class \\" + TextEncoding::Utf16ToUtf8(&ch, 1) +
                                       " in character range.");
                    const char16_t lower = static_cast<char16_t>(ch | 0x20);
                    AddClassEscape(*klass, lower, ch != lower, UseOption(RegexFlag::EcmaMode));
                }
                continue;
            case u'p':
            case u'P':
                if (!scanOnly) {
                    if (inRange)
                        MakeParseError("Cannot include class \\" + TextEncoding::Utf16ToUtf8(&ch, 1) +
                                       " in character range.");
                    AddPropertyByName(*klass, ParseProperty(), ch == u'P', caseInsensitive);
                } else {
                    ParseProperty();
                }
                continue;
            case u'-':
                if (!scanOnly) klass->ranges.push_back({u'-', u'-'});
                continue;
            default:
                --pos_;
                ch = ScanCharEscape();
                translated = true;
                break;
            }
        } else if (ch == u'[') {
            // A POSIX-style name such as [:alpha:] is skipped.
            if (CharsRight() > 0 && RightChar() == u':' && !inRange) {
                const int32_t save = pos_;
                ++pos_;
                ScanCapname();
                if (CharsRight() < 2 || MoveRightGetChar() != u':' || MoveRightGetChar() != u']') pos_ = save;
            }
        }

        if (inRange) {
            inRange = false;
            if (!scanOnly) {
                if (ch == u'[' && !translated && !firstChar) {
                    klass->ranges.push_back({rangeStart, rangeStart});
                    klass->subtraction = ScanCharClass(caseInsensitive, false);
                    if (CharsRight() > 0 && RightChar() != u']')
                        MakeParseError("A subtraction must be the last element in a character class.");
                } else {
                    if (rangeStart > ch) MakeParseError("[x-y] range in reverse order.");
                    klass->ranges.push_back({rangeStart, ch});
                }
            }
        } else if (CharsRight() >= 2 && RightChar() == u'-' && RightChar(1) != u']') {
            rangeStart = ch;
            inRange = true;
            ++pos_;
        } else if (CharsRight() >= 1 && ch == u'-' && !translated && RightChar() == u'[' && !firstChar) {
            ++pos_;
            if (!scanOnly)
                klass->subtraction = ScanCharClass(caseInsensitive, false);
            else
                ScanCharClass(caseInsensitive, true);
            if (CharsRight() > 0 && RightChar() != u']')
                MakeParseError("A subtraction must be the last element in a character class.");
        } else if (!scanOnly) {
            klass->ranges.push_back({ch, ch});
        }
    }

    if (!closed) MakeParseError("Unterminated [] set.");
    if (!scanOnly && caseInsensitive) AddLowerCase(*klass);
    return klass;
}

}  // namespace Veltrane::DotNet
