// A small single-pass LZMA encoder: hash-chain match finder, greedy parsing,
// literals and plain matches. Output is a complete .lzma ("LZMA alone") stream:
// properties 0x5D, 1 MiB dictionary, 64-bit size, range-coded data, no end marker.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace Veltrane::Parsing {

class LzmaEncoder {
public:
    static std::vector<std::uint8_t> Encode(const std::uint8_t* input, std::int32_t inputLength, std::int32_t offset,
                                            std::int32_t count);
    static std::vector<std::uint8_t> EncodeToVector(std::span<const std::uint8_t> input, std::int32_t offset,
                                                    std::int32_t count);
};

}  // namespace Veltrane::Parsing
