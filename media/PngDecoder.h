// The player's own PNG reader: 32-bit RGBA pixels, bottom row first.
// Lenient by design: chunk CRCs and the zlib wrapper are not verified, cut-off
// image data gives a partial picture, and what is missing stays transparent black.
#pragma once

#include <cstdint>
#include <vector>

namespace Veltrane::Media {

class PngDecoder {
public:
    // Largest picture decoded, in pixels; checked before anything is inflated or allocated.
    static constexpr std::int64_t MaxPixels = 64000000;

    // Pixel (x, y), y from the top, lands at (height - 1 - y) * width + x as
    // R | G << 8 | B << 16 | A << 24. False for anything refused; after a refusal
    // that followed the header, width and height keep the header's values.
    // Throws IndexOutOfRangeException only when a chunk length carries the walk
    // past 2^31 - 1.
    static bool DecodeBytes(const std::vector<std::uint8_t>& bytes, std::int32_t& width, std::int32_t& height,
                            std::vector<std::uint32_t>& pixels);
    static bool DecodeBuffer(const std::uint8_t* data, std::int32_t length, std::int32_t& width, std::int32_t& height,
                             std::vector<std::uint32_t>& pixels);
};

}  // namespace Veltrane::Media
