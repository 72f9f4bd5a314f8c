#include "media/PngEncoder.h"

#include <algorithm>
#include <array>

#include "parsing/ZlibDeflate.h"

namespace Veltrane::Media {

namespace PngEncoderDetail {

const std::array<std::uint32_t, 256>& CrcTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

std::uint32_t Adler32(const std::vector<std::uint8_t>& data) {
    // 5552 is the longest run whose sums cannot overflow 32 bits before the modulo.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    std::size_t i = 0;
    while (i < data.size()) {
        const std::size_t end = std::min(data.size(), i + 5552);
        for (; i < end; ++i) {
            a += data[i];
            b += a;
        }
        a %= 65521;
        b %= 65521;
    }
    return (b << 16) | a;
}

}  // namespace PngEncoderDetail

void AppendUInt32BE(std::vector<std::uint8_t>& output, std::uint32_t value) {
    output.push_back(std::uint8_t(value >> 24));
    output.push_back(std::uint8_t(value >> 16));
    output.push_back(std::uint8_t(value >> 8));
    output.push_back(std::uint8_t(value));
}

void PngEncoder::WriteChunk(std::vector<std::uint8_t>& output, const char type[4],
                            const std::vector<std::uint8_t>& data) {
    const auto& table = PngEncoderDetail::CrcTable();
    AppendUInt32BE(output, static_cast<std::uint32_t>(data.size()));
    std::uint32_t crc = 0xFFFFFFFFu;
    for (int k = 0; k < 4; ++k) {
        output.push_back(std::uint8_t(type[k]));
        crc = table[(crc ^ std::uint8_t(type[k])) & 0xFF] ^ (crc >> 8);
    }
    output.insert(output.end(), data.begin(), data.end());
    for (std::uint8_t byte : data) crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    AppendUInt32BE(output, ~crc);
}

std::vector<std::uint8_t> PngEncoder::Encode(const std::vector<std::uint32_t>& pixels, std::int32_t width,
                                             std::int32_t height, bool alpha) {
    if (width <= 0 || height <= 0 || std::uint64_t(pixels.size()) < std::uint64_t(width) * std::uint64_t(height))
        return {};
    const std::size_t bytesPerPixel = alpha ? 4 : 3;
    const std::size_t rowBytes = std::size_t(width) * bytesPerPixel + 1;
    // The compressor takes a 32-bit count.
    if (std::uint64_t(rowBytes) * std::uint64_t(height) > 0x7FFFFFFFu) return {};
    std::vector<std::uint8_t> filtered;
    filtered.reserve(rowBytes * std::size_t(height));
    for (std::int32_t r = 0; r < height; ++r) {
        const std::uint32_t* row = pixels.data() + std::size_t(height - 1 - r) * std::size_t(width);
        filtered.push_back(0);
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t p = row[x];
            filtered.push_back(std::uint8_t(p));
            filtered.push_back(std::uint8_t(p >> 8));
            filtered.push_back(std::uint8_t(p >> 16));
            if (alpha) filtered.push_back(std::uint8_t(p >> 24));
        }
    }
    std::vector<std::uint8_t> compressed = {0x78, 0x01};
    const std::vector<std::uint8_t> deflated =
        Parsing::ZlibDeflate::Deflate(filtered.data(), 0, static_cast<std::int32_t>(filtered.size()));
    compressed.insert(compressed.end(), deflated.begin(), deflated.end());
    AppendUInt32BE(compressed, PngEncoderDetail::Adler32(filtered));

    std::vector<std::uint8_t> output = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<std::uint8_t> header;
    AppendUInt32BE(header, static_cast<std::uint32_t>(width));
    AppendUInt32BE(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, std::uint8_t(alpha ? 6 : 2), 0, 0, 0});
    WriteChunk(output, "IHDR", header);
    WriteChunk(output, "IDAT", compressed);
    WriteChunk(output, "IEND", {});
    return output;
}

}  // namespace Veltrane::Media
