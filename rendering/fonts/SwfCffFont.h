// PostScript outlines of an OpenType font: the parts of a CFF (version 1) table
// that outlines need, and a Type 2 charstring interpreter feeding the outline
// builder. Hints are counted only to skip hint masks; the font matrix, charset
// and encoding are not read (glyph indices index the CharStrings directly).
//
// Every CFF byte is read with the font's checked ReadByte, so data that ends
// early raises IndexOutOfRangeException: while loading, the font fails; while
// drawing, the glyph keeps what it drew. An INDEX whose offSize is above 4 or
// whose objects lie past the data is a truncated INDEX. Loading and drawing
// both run on budgets, so repeated or self-calling structures end.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Veltrane::Rendering {

class SwfOpenTypeFont;
class SwfOutlineBuilder;
struct SwfCharstringState;

class SwfCffFont {
public:
    // Absolute positions of an INDEX's objects (count + 1 entries); shared
    // between font DICTs whose Private DICTs name the same Subrs INDEX.
    using ObjectList = std::shared_ptr<const std::vector<std::int32_t>>;
    // Operator (12 x stored as 1200 + x) to its operands.
    using Dict = std::map<std::int32_t, std::vector<double>>;

    const SwfOpenTypeFont* font = nullptr;
    std::vector<std::int32_t> charStrings;
    std::vector<std::int32_t> globalSubrs;
    ObjectList localSubrs;
    bool isCidKeyed = false;
    std::vector<ObjectList> fdLocalSubrs;
    std::int32_t fdSelectOffset = -1;
    std::int32_t glyphCount = 0;

    // None when the table has no Top DICT or no CharStrings; raises
    // IndexOutOfRangeException for a truncated table.
    static std::unique_ptr<SwfCffFont> Create(const SwfOpenTypeFont& font, std::int64_t tableOffset,
                                              std::int64_t tableLength);

    void BuildOutline(std::int32_t glyph, SwfOutlineBuilder& builder) const;

    std::int64_t ReadIndex(std::int64_t position, std::vector<std::int32_t>& out) const;
    Dict ParseDict(std::int64_t start, std::int64_t end) const;
    std::int32_t SelectFontDict(std::int32_t glyph) const;

    // Operand of a DICT entry as int32 by truncation; NaN and values outside
    // the int32 range give INT32_MIN.
    static std::int32_t DictInt(double value);

private:
    ObjectList ReadPrivateSubrs(std::int64_t privateOffset, std::int64_t privateSize);
    void RunCharstring(std::int64_t start, std::int64_t end, SwfCharstringState& state, std::int32_t depth) const;
    std::int64_t RunEscapeOperator(std::int64_t position, SwfCharstringState& state) const;

    std::int64_t tableOffset = 0;
    // INDEX entries still allowed while loading; an honest table never comes near it.
    mutable std::int64_t loadBudget = 0;
    std::map<std::int64_t, ObjectList> subrsByPosition;
};

}  // namespace Veltrane::Rendering
