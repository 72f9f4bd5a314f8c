// First-frame GIF decoding of arbitrary bytes (the signature is put in front,
// so every input reaches the decoder).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "media/Avm1ImageDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Veltrane::Media;
    if (size > (1 << 20)) return 0;
    std::vector<std::uint8_t> bytes(size + 6);
    std::memcpy(bytes.data(), "GIF89a", 6);
    if (size > 0) std::memcpy(bytes.data() + 6, data, size);
    // Screens above a few megapixels only cost time here; the limits have unit tests.
    if (bytes.size() >= 10 &&
        std::uint64_t(bytes[6] | (bytes[7] << 8)) * std::uint64_t(bytes[8] | (bytes[9] << 8)) > (1u << 18))
        return 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;
    if (Avm1ImageDecoder::DecodeGifPixels(bytes, width, height, pixels)) {
        if (width <= 0 || height <= 0 || width > 16384 || height > 16384) __builtin_trap();
        if (pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) __builtin_trap();
    } else if (!pixels.empty()) {
        __builtin_trap();
    }
    std::vector<std::uint8_t> lzw(data, data + size);
    std::vector<std::uint8_t> out;
    if (Avm1ImageDecoder::DecodeLzw(lzw, size > 0 ? (data[0] & 7) + 2 : 2, static_cast<std::int64_t>(size) * 3, out) &&
        out.size() != size * 3)
        __builtin_trap();
    return 0;
}
