// Colour values of the graphics layer.
#pragma once

#include <cstdint>

namespace Veltrane::Gfx {

// Four floats red, green, blue, alpha, nominally 0-1.
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    bool operator==(const Color&) const = default;
};

// Four bytes in memory order red, green, blue, alpha (red in bits 0-7).
using Color32 = uint32_t;

constexpr Color32 MakeColor32(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return static_cast<Color32>(r) | (static_cast<Color32>(g) << 8) | (static_cast<Color32>(b) << 16) |
           (static_cast<Color32>(a) << 24);
}

}  // namespace Veltrane::Gfx
