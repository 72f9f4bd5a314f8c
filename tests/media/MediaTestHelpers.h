// Small helpers of the image codec tests.
#pragma once

#include <cstdint>
#include <vector>

namespace Veltrane::Media::Testing {

using Bytes = std::vector<std::uint8_t>;

// Bottom-row-first 32-bit pixels to top-row-first RGBA bytes.
inline Bytes ToTopDownRgba(const std::vector<std::uint32_t>& pixels, int width, int height) {
    Bytes out(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = pixels[std::size_t(height - 1 - y) * width + x];
            std::uint8_t* o = out.data() + (std::size_t(y) * width + x) * 4;
            o[0] = std::uint8_t(p);
            o[1] = std::uint8_t(p >> 8);
            o[2] = std::uint8_t(p >> 16);
            o[3] = std::uint8_t(p >> 24);
        }
    }
    return out;
}

// Top-row-first RGBA bytes to bottom-row-first 32-bit pixels.
inline std::vector<std::uint32_t> ToBottomUpPixels(const Bytes& rgba, int width, int height) {
    std::vector<std::uint32_t> out(std::size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = rgba.data() + (std::size_t(y) * width + x) * 4;
            out[std::size_t(height - 1 - y) * width + x] =
                p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
        }
    }
    return out;
}

inline int MaxChannelDifference(const Bytes& a, const Bytes& b) {
    int worst = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const int d = a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
        worst = d > worst ? d : worst;
    }
    return worst;
}

inline void Put32(Bytes& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v >> 24));
    out.push_back(std::uint8_t(v >> 16));
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}

// A PNG written by hand: the chunks given, CRCs left zero (the decoder does not check them).
inline void PutChunk(Bytes& out, const char* type, const Bytes& data) {
    Put32(out, std::uint32_t(data.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Put32(out, 0);
}

inline Bytes PngHeader(std::uint32_t width, std::uint32_t height, int depth, int colourType, int interlace = 0) {
    Bytes ihdr;
    Put32(ihdr, width);
    Put32(ihdr, height);
    ihdr.insert(ihdr.end(), {std::uint8_t(depth), std::uint8_t(colourType), 0, 0, std::uint8_t(interlace)});
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    PutChunk(out, "IHDR", ihdr);
    return out;
}

// zlib header and one stored deflate block (no Adler-32: it is not checked).
inline Bytes StoredZlib(const Bytes& raw) {
    Bytes out = {0x78,
                 0x01,
                 0x01,
                 std::uint8_t(raw.size()),
                 std::uint8_t(raw.size() >> 8),
                 std::uint8_t(~raw.size()),
                 std::uint8_t(~raw.size() >> 8)};
    out.insert(out.end(), raw.begin(), raw.end());
    return out;
}

}  // namespace Veltrane::Media::Testing
