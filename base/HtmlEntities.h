#pragma once

#include <cstddef>
#include <string>

namespace Veltrane::HtmlEntities {

// Replaces HTML character references ("&amp;", "&#65;", "&#x41;") in a UTF-16
// text by the characters they stand for, in one pass. Names are the HTML 4.01
// entities plus "apos", matched case-sensitively. References that are not
// understood are left as they are; this never fails.
std::u16string Decode(const char16_t* text, std::size_t length);

}  // namespace Veltrane::HtmlEntities
