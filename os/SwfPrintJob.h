// A print job as the player's printing sees it: a printable page in points
// at a resolution, taking one bitmap per page.
#pragma once

#include <cstdint>
#include <vector>

namespace Veltrane::OS {

class ISwfPrintJob {
public:
    virtual ~ISwfPrintJob() = default;
    // Printable size in points (1/72 inch).
    virtual std::int32_t GetPrintableWidth() const = 0;
    virtual std::int32_t GetPrintableHeight() const = 0;
    virtual std::int32_t GetResolution() const = 0;
    // One page: width x height straight-alpha ARGB values, row-major from the top.
    virtual void AddPage(std::vector<std::uint32_t> pixels, std::int32_t width, std::int32_t height) = 0;
};

}  // namespace Veltrane::OS
