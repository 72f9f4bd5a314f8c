#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Veltrane::Types {

// The legacy player's UTF-16 case mapping: simple one-to-one mappings of
// Unicode 3.1 characters, with a few of the player's own rows. ASCII letters
// are not in the tables; the unit helpers below apply the ASCII rule first.
struct SwfCaseMapping {
    // Table lookups only, without the ASCII rule; units without a row come back unchanged.
    static char16_t ToUpper(char16_t unit) noexcept;
    static char16_t ToLower(char16_t unit) noexcept;

    // One unit with the ASCII rule, then the table for units of 128 and above.
    static char16_t UpperCaseUnit(char16_t unit) noexcept {
        if (unit < 0x80) return (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - 32) : unit;
        return ToUpper(unit);
    }
    static char16_t LowerCaseUnit(char16_t unit) noexcept {
        if (unit < 0x80) return (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit + 32) : unit;
        return ToLower(unit);
    }

    // A new string of the same length with every unit upper- or lower-cased.
    static std::u16string ChangeCase(const char16_t* text, std::size_t length, bool toUpper);
    static std::u16string ToLowerCase(const std::u16string& text) {
        return ChangeCase(text.data(), text.size(), false);
    }

    // Equal ignoring case by lower-casing both sides.
    static bool EqualsIgnoreCase(const char16_t* a, std::size_t aLength, const char16_t* b,
                                 std::size_t bLength) noexcept;

    // FNV-1a over the lower-cased units; equal for texts EqualsIgnoreCase calls equal.
    static std::uint32_t HashIgnoreCase(const char16_t* text, std::size_t length) noexcept;

    // Hash and equality for containers with case-insensitive UTF-16 keys.
    struct IgnoreCaseHash {
        std::uint64_t operator()(std::u16string_view text) const noexcept {
            return HashIgnoreCase(text.data(), text.size());
        }
    };
    struct IgnoreCaseEqual {
        bool operator()(std::u16string_view a, std::u16string_view b) const noexcept {
            return EqualsIgnoreCase(a.data(), a.size(), b.data(), b.size());
        }
    };
};

namespace SwfCaseMappingTables {

struct CasePair {
    char16_t from;
    char16_t to;
};

// Sorted by |from|: (lower, upper) and (upper, lower) rows.
extern const CasePair kUpperCasePairs[683];
extern const CasePair kLowerCasePairs[713];

}  // namespace SwfCaseMappingTables

}  // namespace Veltrane::Types
