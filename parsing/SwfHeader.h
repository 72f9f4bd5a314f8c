// Header record of a SWF file: compression, version, lengths and the frame fields.
#pragma once

#include <cstdint>
#include <string>

#include "base/TwipsRect.h"

namespace Veltrane::Parsing {

struct SwfHeader {
    // Bodies (and declared lengths) above this are not believed.
    static constexpr std::uint32_t kMaxPlausibleLength = 0x20000000;

    std::int32_t Compression = 0;  // 0 none ("FWS"), 1 zlib ("CWS"), 2 LZMA ("ZWS")
    std::int32_t Version = 0;
    std::uint32_t DeclaredLength = 0;
    std::int32_t FileLength = 0;
    std::int32_t AvailableLength = 0;
    Types::TwipsRect FrameSize{};
    float FrameRate = 0.0f;
    double FrameRateExact = 0.0;
    std::int32_t FrameCount = 0;
};

// "%.*f" without trailing zeros (and without a trailing '.').
std::string FormatHeaderNumber(int precision, double value);

}  // namespace Veltrane::Parsing
