#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace Veltrane::DotNet {

// One unit of a sort key: a 24-bit primary weight, the diacritics that follow
// it, and the third-level bits (upper case, width variant, hiragana).
struct SortElement {
    uint32_t Primary = 0;
    std::vector<char16_t> Diacritics;
    uint8_t Tertiary = 0;
};

struct SortKey {
    std::vector<SortElement> Elements;
    // Hyphens and apostrophes of the word sort: position << 16 | code unit.
    std::vector<uint32_t> SetAside;
};

// Culture-aware string comparison. The ordering is the same for every
// culture; a culture carries an (empty) CompareInfo only to keep the call shape.
class CompareInfo {
public:
    static constexpr int32_t IgnoreCase = 0x1;
    static constexpr int32_t IgnoreDiacritics = 0x2;
    static constexpr int32_t IgnoreSymbols = 0x4;
    static constexpr int32_t IgnoreKanaType = 0x8;
    static constexpr int32_t IgnoreWidth = 0x10;
    static constexpr int32_t StringSort = 0x20000000;
    static constexpr int32_t Ordinal = 0x40000000;

    static constexpr uint8_t TertiaryUpperCase = 0x1;
    static constexpr uint8_t TertiaryWidth = 0x2;
    static constexpr uint8_t TertiaryHiragana = 0x4;

    // -1 when a sorts first, 0 when equal, 1 when b sorts first.
    static int32_t Compare(const CompareInfo& info, std::u16string_view a, std::u16string_view b, int32_t flags);
    static SortKey BuildSortKey(std::u16string_view text, int32_t flags);
};

}  // namespace Veltrane::DotNet
