#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Veltrane {

// Pieces between separators, empty ones kept: always one more piece than
// there are separators in the text.
std::vector<std::u16string> StringSplit(const char16_t* text, std::size_t length, char16_t separator);

// Every occurrence of |search| replaced from left to right, without overlap;
// the inserted text is not searched again. An empty search text changes nothing.
std::u16string StringReplaceAll(const char16_t* text, std::size_t length, const char16_t* search,
                                std::size_t searchLength, const char16_t* replacement, std::size_t replacementLength);

// Equal ignoring case by upper-casing both sides (the legacy tables above ASCII).
bool StringEqualsIgnoreCase(const char16_t* a, std::size_t aLength, const char16_t* b, std::size_t bLength) noexcept;

// The text without white space (Char::IsWhiteSpace) at either end.
std::u16string StringTrimWhiteSpace(const std::u16string& text);

}  // namespace Veltrane
