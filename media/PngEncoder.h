// Writes 32-bit pixels (bottom row first, R | G << 8 | B << 16 | A << 24) as an
// 8-bit truecolour PNG: not interlaced, filter 0 on every row, one IDAT.
#pragma once

#include <cstdint>
#include <vector>

namespace Veltrane::Media {

class PngEncoder {
public:
    // Empty when a side is not positive or pixels holds fewer than width * height values.
    static std::vector<std::uint8_t> Encode(const std::vector<std::uint32_t>& pixels, std::int32_t width,
                                            std::int32_t height, bool alpha);
    static void WriteChunk(std::vector<std::uint8_t>& output, const char type[4],
                           const std::vector<std::uint8_t>& data);
};

void AppendUInt32BE(std::vector<std::uint8_t>& output, std::uint32_t value);

}  // namespace Veltrane::Media
