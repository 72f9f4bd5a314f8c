#include "base/Char.h"

#include "base/tables/CharTables.h"

namespace Veltrane {

namespace CharLookupDetail {

// Exact-match binary search over a sorted key column; returns the index or -1.
int FindCaseKey(const std::uint16_t* keys, int count, char16_t c) {
    int low = 0;
    int high = count;
    while (low < high) {
        const int mid = (low + high) / 2;
        const std::uint16_t key = keys[mid];
        if (key == c) return mid;
        if (key < c)
            low = mid + 1;
        else
            high = mid;
    }
    return -1;
}

inline bool InDigitRun(unsigned c, unsigned start) { return c - start < 10u; }

}  // namespace CharLookupDetail

UnicodeCategory Char::GetUnicodeCategory(char16_t c) {
    // Upper bound over the range starts, then one step back. The first start is
    // U+0000, so the step back always lands on a row.
    const std::uint16_t* starts = CharTables::CategoryStarts;
    int low = 0;
    int high = CharTables::CategoryRangeCount;
    while (low < high) {
        const int mid = (low + high) / 2;
        if (starts[mid] <= c)
            low = mid + 1;
        else
            high = mid;
    }
    return static_cast<UnicodeCategory>(CharTables::CategoryValues[low - 1]);
}

char16_t Char::ToLowerInvariantNonAscii(char16_t c) {
    const int at = CharLookupDetail::FindCaseKey(CharTables::LowerFrom, CharTables::LowerPairCount, c);
    return at < 0 ? c : static_cast<char16_t>(CharTables::LowerTo[at]);
}

char16_t Char::ToUpperInvariantNonAscii(char16_t c) {
    const int at = CharLookupDetail::FindCaseKey(CharTables::UpperFrom, CharTables::UpperPairCount, c);
    return at < 0 ? c : static_cast<char16_t>(CharTables::UpperTo[at]);
}

bool Char::IsDigit(char16_t ch) {
    using CharLookupDetail::InDigitRun;
    const unsigned c = ch;
    if (c < 0x0660) return InDigitRun(c, 0x0030);
    if (c < 0x0E50) {
        return InDigitRun(c, 0x0660) || InDigitRun(c, 0x06F0) || InDigitRun(c, 0x07C0) || InDigitRun(c, 0x0966) ||
               InDigitRun(c, 0x09E6) || InDigitRun(c, 0x0A66) || InDigitRun(c, 0x0AE6) || InDigitRun(c, 0x0B66) ||
               InDigitRun(c, 0x0BE6) || InDigitRun(c, 0x0C66) || InDigitRun(c, 0x0CE6) || InDigitRun(c, 0x0D66) ||
               InDigitRun(c, 0x0DE6);
    }
    if (c < 0x1C5A) {
        return InDigitRun(c, 0x0E50) || InDigitRun(c, 0x0ED0) || InDigitRun(c, 0x0F20) || InDigitRun(c, 0x1040) ||
               InDigitRun(c, 0x1090) || InDigitRun(c, 0x17E0) || InDigitRun(c, 0x1810) || InDigitRun(c, 0x1946) ||
               InDigitRun(c, 0x19D0) || InDigitRun(c, 0x1A80) || InDigitRun(c, 0x1A90) || InDigitRun(c, 0x1B50) ||
               InDigitRun(c, 0x1BB0) || InDigitRun(c, 0x1C40) || InDigitRun(c, 0x1C50);
    }
    if (c < 0xA620) return false;
    return InDigitRun(c, 0xA620) || InDigitRun(c, 0xA8D0) || InDigitRun(c, 0xA900) || InDigitRun(c, 0xA9D0) ||
           InDigitRun(c, 0xA9F0) || InDigitRun(c, 0xAA50) || InDigitRun(c, 0xABF0) || InDigitRun(c, 0xFF10);
}

bool Char::IsLetterOrDigit(char16_t c) {
    if (c < 0x80) {
        return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    }
    // First range whose last code point is not below c.
    const std::uint16_t* lasts = CharTables::LetterOrDigitLast;
    int low = 0;
    int high = CharTables::LetterOrDigitRangeCount;
    while (low < high) {
        const int mid = (low + high) / 2;
        if (lasts[mid] < c)
            low = mid + 1;
        else
            high = mid;
    }
    return low < CharTables::LetterOrDigitRangeCount && c >= CharTables::LetterOrDigitFirst[low];
}

}  // namespace Veltrane
