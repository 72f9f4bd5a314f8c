// The former number conversions (printf/strtod round trips, BigInteger
// quotients), as a reference for the differential tests.
#pragma once

#include <charconv>
#include <cstdint>

namespace Veltrane::NumberOracle {

std::to_chars_result FormatDoubleCore(char* first, char* last, double value, std::chars_format form);
std::to_chars_result FormatFloatCore(char* first, char* last, float value, std::chars_format form);
bool TryParseDouble(const char16_t* text, int32_t count, double* result);

}  // namespace Veltrane::NumberOracle
