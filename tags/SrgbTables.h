// Byte tables between sRGB and linear light, built once per process.
#pragma once

#include <array>
#include <cstdint>

namespace Veltrane::Tags {

using SrgbTable = std::array<std::uint8_t, 256>;

// sRGB byte to linear byte; 255 maps to 255.
const SrgbTable& SrgbToLinearTable();
// Linear byte to sRGB byte with single-precision constants, so 255 maps to 254.
const SrgbTable& LinearToSrgbTable();

}  // namespace Veltrane::Tags
