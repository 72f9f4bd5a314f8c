// The player's own JPEG decoder: Huffman-coded sequential and progressive
// frames, 8-bit samples, one to four components, to top-down RGBA (A = 255).
// Every coefficient is kept until EOI or the end of data, then the whole picture
// is dequantised, transformed (the reference decoder's accurate integer IDCT),
// upsampled and colour-converted at once, so both processes share one road out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Veltrane::Media {

struct JpegImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes, top row first, R G B A
};

class JpegDecoder {
public:
    // Frames above this many pixels are refused before any buffer is made.
    static constexpr std::int64_t MaxPixels = 64000000;

    // At least 4 bytes, FF then D8 or D9.
    static bool IsJpeg(const std::uint8_t* data, std::int64_t length);

    // False with the message for the format, index, argument and overflow
    // failures; an OutOfMemoryException or std::bad_alloc passes to the caller.
    static bool Decode(const std::uint8_t* data, std::int32_t length, JpegImage& image, std::string& error);

    // Throws on every failure.
    static JpegImage DecodeToRgba(const std::uint8_t* data, std::int32_t length);
};

}  // namespace Veltrane::Media
