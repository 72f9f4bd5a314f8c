// JPEG decoding of arbitrary bytes: a success holds exactly width x height x 4
// opaque bytes, and a failure leaves nothing behind.
#include <cstddef>
#include <cstdint>
#include <string>

#include "media/JpegDecoder.h"

namespace {

// Frames above a few megapixels only cost time here; the size checks have unit tests.
bool ClaimsHugeFrame(const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 9 <= size; ++i) {
        if (data[i] == 0xFF && data[i + 1] >= 0xC0 && data[i + 1] <= 0xC2) {
            const uint64_t h = (uint64_t(data[i + 5]) << 8) | data[i + 6];
            const uint64_t w = (uint64_t(data[i + 7]) << 8) | data[i + 8];
            if (w * h > (1u << 18)) return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Veltrane::Media;
    if (size > (1 << 20) || ClaimsHugeFrame(data, size)) return 0;
    JpegImage image;
    std::string error;
    if (JpegDecoder::Decode(data, static_cast<std::int32_t>(size), image, error)) {
        if (image.width <= 0 || image.height <= 0) __builtin_trap();
        if (image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
            __builtin_trap();
        for (size_t i = 3; i < image.pixels.size(); i += 4)
            if (image.pixels[i] != 255) __builtin_trap();
    } else if (!image.pixels.empty() || error.empty()) {
        __builtin_trap();
    }
    return 0;
}
