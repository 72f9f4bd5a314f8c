#include "base/CompareInfo.h"

#include <algorithm>

#include "base/Char.h"
#include "base/tables/SortTables.h"

namespace Veltrane::DotNet {

namespace CompareInfoDetail {

namespace S = Veltrane::SortTables;

bool FoldWidth(char16_t& c) {
    const uint16_t* end = S::WidthFrom + S::WidthCount;
    const uint16_t* it = std::lower_bound(S::WidthFrom, end, static_cast<uint16_t>(c));
    if (it == end || *it != c) return false;
    c = static_cast<char16_t>(S::WidthTo[it - S::WidthFrom]);
    return true;
}

// The entry (unit, base, diacritic 1, diacritic 2) of a unit, or null.
const uint16_t* FindDecomposition(char16_t c) {
    int lo = 0, hi = S::DecompositionCount - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const uint16_t unit = S::Decompositions[mid * 4];
        if (unit == c) return &S::Decompositions[mid * 4];
        if (unit < c)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

bool IsSetAside(char16_t c) { return c == u'\'' || c == u'-' || c == u'\u00AD' || c == u'\u2010' || c == u'\u2011'; }

int Sign(bool less) { return less ? -1 : 1; }

}  // namespace CompareInfoDetail

SortKey CompareInfo::BuildSortKey(std::u16string_view text, int32_t flags) {
    using namespace CompareInfoDetail;
    SortKey key;
    key.Elements.reserve(text.size());
    const bool ignoreDiacritics = (flags & IgnoreDiacritics) != 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if ((flags & StringSort) == 0 && IsSetAside(c)) {
            key.SetAside.push_back(static_cast<uint32_t>(i) << 16 | c);
            continue;
        }
        uint8_t tertiary = 0;
        if (FoldWidth(c) && (flags & IgnoreWidth) == 0) tertiary |= TertiaryWidth;
        if ((c >= 0x3041 && c <= 0x3096) || (c >= 0x309D && c <= 0x309E)) {
            c = static_cast<char16_t>(c + 0x60);
            if ((flags & IgnoreKanaType) == 0) tertiary |= TertiaryHiragana;
        }
        const int category = static_cast<int>(Char::GetUnicodeCategory(c));
        SortElement element;
        element.Tertiary = tertiary;
        if (category >= 5 && category <= 7) {
            if (!ignoreDiacritics && !key.Elements.empty()) key.Elements.back().Diacritics.push_back(c);
            continue;
        }
        if (category == 15 || category == 16 || category == 29) continue;
        if ((category >= 11 && category <= 14) || (category >= 18 && category <= 28)) {
            if ((flags & IgnoreSymbols) != 0) continue;
            element.Primary = 0x10000u + c;
        } else if (category == 8) {
            char16_t start = c;
            while (start > 0 && Char::GetUnicodeCategory(static_cast<char16_t>(start - 1)) == UnicodeCategory::Nd)
                --start;
            const uint32_t digit = static_cast<uint32_t>(c - start) % 10;
            element.Primary = 0x20000u + digit;
            if (!ignoreDiacritics && c >= 0x80) element.Diacritics.push_back(static_cast<char16_t>(c - digit));
        } else {
            if (const uint16_t* entry = FindDecomposition(c)) {
                c = static_cast<char16_t>(entry[1]);
                if (!ignoreDiacritics) {
                    for (int k = 2; k < 4; ++k)
                        if (entry[k] != 0) element.Diacritics.push_back(static_cast<char16_t>(entry[k]));
                }
            }
            const char16_t lower = Char::ToLowerInvariant(c);
            element.Primary = 0x30000u + lower;
            if ((flags & IgnoreCase) == 0 && lower != c) element.Tertiary |= TertiaryUpperCase;
        }
        key.Elements.push_back(std::move(element));
    }
    return key;
}

int32_t CompareInfo::Compare(const CompareInfo&, std::u16string_view a, std::u16string_view b, int32_t flags) {
    using namespace CompareInfoDetail;
    if ((flags & Ordinal) != 0) {
        const size_t common = std::min(a.size(), b.size());
        for (size_t i = 0; i < common; ++i)
            if (a[i] != b[i]) return Sign(a[i] < b[i]);
        return a.size() == b.size() ? 0 : Sign(a.size() < b.size());
    }

    const SortKey ka = BuildSortKey(a, flags);
    const SortKey kb = BuildSortKey(b, flags);
    const auto& ea = ka.Elements;
    const auto& eb = kb.Elements;
    const size_t common = std::min(ea.size(), eb.size());
    for (size_t i = 0; i < common; ++i)
        if (ea[i].Primary != eb[i].Primary) return Sign(ea[i].Primary < eb[i].Primary);
    if (ea.size() != eb.size()) return Sign(ea.size() < eb.size());
    for (size_t i = 0; i < ea.size(); ++i) {
        const auto& da = ea[i].Diacritics;
        const auto& db = eb[i].Diacritics;
        if (da == db) continue;
        const size_t n = std::min(da.size(), db.size());
        for (size_t k = 0; k < n; ++k)
            if (da[k] != db[k]) return Sign(da[k] < db[k]);
        return Sign(da.size() < db.size());
    }
    for (size_t i = 0; i < ea.size(); ++i)
        if (ea[i].Tertiary != eb[i].Tertiary) return Sign(ea[i].Tertiary < eb[i].Tertiary);
    const auto& sa = ka.SetAside;
    const auto& sb = kb.SetAside;
    if (sa.size() != sb.size()) return Sign(sa.size() < sb.size());
    for (size_t i = 0; i < sa.size(); ++i)
        if (sa[i] != sb[i]) return Sign(sa[i] < sb[i]);
    return 0;
}

}  // namespace Veltrane::DotNet
