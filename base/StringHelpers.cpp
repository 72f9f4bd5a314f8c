#include "base/StringHelpers.h"

#include "base/Char.h"
#include "base/SwfCaseMapping.h"

#include <algorithm>

namespace Veltrane {

std::vector<std::u16string> StringSplit(const char16_t* text, std::size_t length, char16_t separator) {
    std::vector<std::u16string> pieces;
    const char16_t* end = text + length;
    const char16_t* start = text;
    for (;;) {
        const char16_t* found = std::find(start, end, separator);
        pieces.emplace_back(start, found);
        if (found == end) break;
        start = found + 1;
    }
    return pieces;
}

std::u16string StringReplaceAll(const char16_t* text, std::size_t length, const char16_t* search,
                                std::size_t searchLength, const char16_t* replacement, std::size_t replacementLength) {
    if (searchLength == 0) return std::u16string(text, length);
    std::u16string result;
    std::size_t index = 0;
    while (length - index >= searchLength) {
        const char16_t* last = text + (length - searchLength) + 1;  // last possible start + 1
        const char16_t* found = text + index;
        for (;;) {
            found = std::find(found, last, search[0]);
            if (found == last || std::equal(search + 1, search + searchLength, found + 1)) break;
            ++found;
        }
        if (found == last) break;
        const std::size_t position = static_cast<std::size_t>(found - text);
        result.append(text + index, position - index);
        result.append(replacement, replacementLength);
        index = position + searchLength;
    }
    result.append(text + index, length - index);
    return result;
}

bool StringEqualsIgnoreCase(const char16_t* a, std::size_t aLength, const char16_t* b, std::size_t bLength) noexcept {
    if (aLength != bLength) return false;
    for (std::size_t i = 0; i < aLength; ++i) {
        if (a[i] != b[i] && Types::SwfCaseMapping::UpperCaseUnit(a[i]) != Types::SwfCaseMapping::UpperCaseUnit(b[i]))
            return false;
    }
    return true;
}

std::u16string StringTrimWhiteSpace(const std::u16string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && Char::IsWhiteSpace(text[begin])) ++begin;
    while (end > begin && Char::IsWhiteSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace Veltrane
