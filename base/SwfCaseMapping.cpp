#include "base/SwfCaseMapping.h"

namespace Veltrane::Types {

namespace SwfCaseMappingTables {

template <std::size_t N>
static char16_t LookUpCasePair(const CasePair (&table)[N], char16_t unit) noexcept {
    int low = 0;
    int high = static_cast<int>(N) - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const char16_t key = table[middle].from;
        if (key == unit) return table[middle].to;
        if (key < unit)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return unit;
}

}  // namespace SwfCaseMappingTables

char16_t SwfCaseMapping::ToUpper(char16_t unit) noexcept {
    return SwfCaseMappingTables::LookUpCasePair(SwfCaseMappingTables::kUpperCasePairs, unit);
}

char16_t SwfCaseMapping::ToLower(char16_t unit) noexcept {
    return SwfCaseMappingTables::LookUpCasePair(SwfCaseMappingTables::kLowerCasePairs, unit);
}

std::u16string SwfCaseMapping::ChangeCase(const char16_t* text, std::size_t length, bool toUpper) {
    std::u16string result(text, length);
    if (toUpper) {
        for (char16_t& unit : result) unit = UpperCaseUnit(unit);
    } else {
        for (char16_t& unit : result) unit = LowerCaseUnit(unit);
    }
    return result;
}

bool SwfCaseMapping::EqualsIgnoreCase(const char16_t* a, std::size_t aLength, const char16_t* b,
                                      std::size_t bLength) noexcept {
    if (aLength != bLength) return false;
    for (std::size_t i = 0; i < aLength; ++i) {
        if (a[i] != b[i] && LowerCaseUnit(a[i]) != LowerCaseUnit(b[i])) return false;
    }
    return true;
}

std::uint32_t SwfCaseMapping::HashIgnoreCase(const char16_t* text, std::size_t length) noexcept {
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < length; ++i) {
        hash ^= LowerCaseUnit(text[i]);
        hash *= 16777619u;
    }
    return hash;
}

}  // namespace Veltrane::Types
