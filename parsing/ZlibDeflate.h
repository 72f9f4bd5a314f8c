// The program's DEFLATE compressor: one pass, greedy hash-chain matching,
// one final fixed-Huffman block or, when smaller, stored blocks. Raw RFC 1951
// output; callers add any zlib header and Adler-32 themselves.
#pragma once

#include <cstdint>
#include <vector>

namespace Veltrane::Parsing {

class ZlibDeflate {
public:
    // |count| must not be negative (callers guarantee it).
    static std::vector<std::uint8_t> Deflate(const std::uint8_t* input, std::int32_t offset, std::int32_t count);
    // Checks the range against the vector first (ArgumentOutOfRangeException).
    static std::vector<std::uint8_t> DeflateVector(const std::vector<std::uint8_t>& input, std::int32_t offset,
                                                   std::int32_t count);
};

}  // namespace Veltrane::Parsing
