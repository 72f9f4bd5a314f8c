// A colour of four bytes: red, green, blue, alpha (red in the low byte when packed).
#pragma once

#include <cstdint>

namespace Veltrane::Types {

struct Color32 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    constexpr std::uint32_t Packed() const {
        return std::uint32_t(r) | (std::uint32_t(g) << 8) | (std::uint32_t(b) << 16) | (std::uint32_t(a) << 24);
    }
    bool operator==(const Color32&) const = default;
};

}  // namespace Veltrane::Types
