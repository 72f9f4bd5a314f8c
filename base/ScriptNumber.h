#pragma once

#include <cstdint>

namespace Veltrane::DotNet {

// The two script engines' own decimal readers. Their arithmetic is not
// always the nearest double: scripts observe exactly these values, so the
// order of the floating-point operations is part of the contract. Hexadecimal,
// octal and the callers' other rules are not handled here.

// ActionScript 1/2: every digit's term is built and added on its own. Skips
// leading U+0009-U+000D and U+0020; strict means nothing may follow the number
// (not even white space). NaN (sign bit set) when there is no number.
double ParseAvm1Decimal(const char16_t* text, int32_t length, bool strict);

// ActionScript 3: short mantissas are scaled in doubles by powers built by
// squaring, 16 or more digits are accumulated exactly. The digit walk depends
// on the movie's SWF version. Sets *result to NaN first; an empty or
// all-white text gives +0.0 and returns `strict`.
bool ParseAvm2Decimal(const char16_t* text, int32_t length, int swfVersion, bool strict, double* result);

// Index of the first unit at or after start that is not script white space
// (U+0009-U+000D, U+0020, U+2000-U+200B, U+2028, U+2029, U+205F, U+3000), or end.
int32_t SkipScriptSpace(const char16_t* text, int32_t end, int32_t start);

}  // namespace Veltrane::DotNet
