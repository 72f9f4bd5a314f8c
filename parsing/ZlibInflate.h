// The program's one DEFLATE decoder (raw RFC 1951 data; callers skip any zlib
// header and ignore the Adler-32 trailer). It never throws for bad data: every
// outcome is a result code beside the bytes produced so far.
#pragma once

#include <cstdint>
#include <vector>

namespace Veltrane::Parsing {

enum class InflateResult : std::int32_t {
    Ok = 0,         // a block with the final bit was decoded
    Limit = 1,      // the output limit was reached
    Truncated = 2,  // the input ended inside the data
    Corrupt = 3,    // the data breaks the format
};

class ZlibInflate {
public:
    // A limit of 0 or less means no limit. A size hint of 0 or less is estimated
    // from the input. The first allocation is bounded by what the input can
    // produce, whatever the hint says; the vector grows as needed.
    static std::vector<std::uint8_t> Inflate(const std::uint8_t* input, std::int32_t offset, std::int32_t length,
                                             std::int32_t sizeHint, std::int32_t limit, InflateResult& result);

    // Into a fixed buffer; the effective limit is the smaller of capacity and limit
    // (a limit of 0 or less means the capacity). Returns the bytes written.
    static std::int32_t InflateBuffer(const std::uint8_t* input, std::int32_t offset, std::int32_t length,
                                      std::uint8_t* destination, std::int32_t capacity, std::int32_t limit,
                                      InflateResult& result);

    // As InflateBuffer, with earlier output that distances may reach back into.
    static std::int32_t InflateWithHistory(const std::uint8_t* input, std::int32_t offset, std::int32_t length,
                                           const std::vector<std::uint8_t>* history, std::uint8_t* destination,
                                           std::int32_t capacity, std::int32_t limit, InflateResult& result);

    // A whole zlib stream: skips the two header bytes, no limit.
    static std::vector<std::uint8_t> InflateAfterHeader(const std::vector<std::uint8_t>& stream, std::int32_t sizeHint,
                                                        InflateResult& result);
};

}  // namespace Veltrane::Parsing
