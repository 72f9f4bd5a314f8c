// LZMA decoding of arbitrary data: the first 5 bytes are the properties, the
// next 2 choose the output size; round trip of the encoder on the input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Exception.h"
#include "parsing/LzmaDecoder.h"
#include "parsing/LzmaEncoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Veltrane;
    using namespace Veltrane::Parsing;
    if (size > (1 << 20)) return 0;
    const std::int32_t n = static_cast<std::int32_t>(size);
    if (size >= 7) {
        const std::int32_t outputSize = (data[5] | (data[6] << 8)) * 16;
        for (std::int32_t extra : {0, 3, 100}) {
            try {
                LzmaDecoder::DecodeStatus status;
                const std::vector<std::uint8_t> out =
                    LzmaDecoder::Decode(data, 5, data, n, 7, n - 7 + extra, outputSize, &status);
                if (static_cast<std::int32_t>(out.size()) > outputSize) __builtin_trap();
                if (status.consumed < 0 || status.consumed > n - 7) __builtin_trap();
            } catch (const Exception&) {}
        }
    }
    const std::vector<std::uint8_t> stream = LzmaEncoder::Encode(data, n, 0, n);
    LzmaDecoder::DecodeStatus status;
    const std::vector<std::uint8_t> back =
        LzmaDecoder::Decode(stream.data(), 5, stream.data(), static_cast<std::int32_t>(stream.size()), 13,
                            static_cast<std::int32_t>(stream.size()) - 13, n, &status);
    if (back.size() != size || (size > 0 && !status.complete)) __builtin_trap();
    for (std::size_t i = 0; i < size; ++i)
        if (back[i] != data[i]) __builtin_trap();
    return 0;
}
