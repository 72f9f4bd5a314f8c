// Baseline JFIF writer: three components, 4:2:0, the standard's example
// quantisation and Huffman tables scaled by one quality number.
#pragma once

#include <cstdint>
#include <vector>

namespace Veltrane::Media {

class JpegEncoder {
public:
    // Pixels bottom row first (R | G << 8 | B << 16 | A << 24; alpha ignored).
    // Empty when a side is outside 1..65535 or pixels holds fewer than width * height.
    static std::vector<std::uint8_t> Encode(const std::vector<std::uint32_t>& pixels, std::int32_t width,
                                            std::int32_t height, std::int32_t quality);
};

}  // namespace Veltrane::Media
