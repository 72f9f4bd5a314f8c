// Counts and summaries of the live textures for diagnostics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Veltrane::Gfx {

class TextureCensus {
public:
    static size_t Count();
    static void GetTotals(int64_t& count, int64_t& estimatedBytes, int64_t& cpuBytes);
    // "name xN M MB" groups, most textures first, joined with "; ".
    static std::string DescribeByName(int32_t n);
    // The largest textures, "image WxH [name] M MB" or "target ...", joined with "; ".
    static std::string DescribeLargest(int32_t n);
};

}  // namespace Veltrane::Gfx
