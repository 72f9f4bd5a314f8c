// PNG decoding of arbitrary bytes; the encoder's output of any decoded picture
// must decode back to the same pixels.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Exception.h"
#include "media/PngDecoder.h"
#include "media/PngEncoder.h"

namespace {

// Pictures above a few megapixels only cost time here; the size checks have unit tests.
bool ClaimsHugePicture(const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 12 <= size; ++i) {
        if (data[i] == 'I' && data[i + 1] == 'H' && data[i + 2] == 'D' && data[i + 3] == 'R') {
            const uint64_t w = (uint64_t(data[i + 4]) << 24) | (data[i + 5] << 16) | (data[i + 6] << 8) | data[i + 7];
            const uint64_t h = (uint64_t(data[i + 8]) << 24) | (data[i + 9] << 16) | (data[i + 10] << 8) | data[i + 11];
            if (w * h > (1u << 18)) return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Veltrane;
    if (size > (1 << 20) || ClaimsHugePicture(data, size)) return 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;
    bool ok = false;
    try {
        ok = Media::PngDecoder::DecodeBuffer(data, static_cast<std::int32_t>(size), width, height, pixels);
    } catch (const IndexOutOfRangeException&) {
        return 0;
    }
    if (!ok) return 0;
    if (pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) __builtin_trap();
    const std::vector<std::uint8_t> file = Media::PngEncoder::Encode(pixels, width, height, true);
    std::int32_t w2 = 0;
    std::int32_t h2 = 0;
    std::vector<std::uint32_t> back;
    if (!Media::PngDecoder::DecodeBytes(file, w2, h2, back) || back != pixels) __builtin_trap();
    return 0;
}
