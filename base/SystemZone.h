#pragma once

#include <cstdint>
#include <string>

namespace Veltrane::DotNet {

// The operating system's idea of local time, asked through the C library
// (localtime_r, which follows TZ or the system setting) on every call.
class SystemZone {
public:
    struct Offset {
        int64_t minutes = 0;
        uint8_t daylight = 0;
    };

    // What a local clock time means around a possible zone change.
    struct LocalAnalysis {
        int64_t offsetBefore = 0;  // a day earlier
        int64_t offsetAfter = 0;   // a day later
        uint8_t daylightBefore = 0;
        uint8_t daylightAfter = 0;
        uint8_t ambiguous = 0;       // both offsets fit (the clock went back)
        uint8_t invalid = 0;         // neither fits (the clock jumped over it)
        int64_t resolvedOffset = 0;  // set when neither flag is
    };

    explicit SystemZone(std::string name);

    const std::string& Name() const { return name_; }

    // The offset at a UTC instant; offset 0 without daylight saving when the
    // C library cannot answer.
    Offset GetOffset(int64_t unixSeconds) const;
    // Local clock ticks (0..DateTime::MaxTicks) against the offsets a day
    // either side.
    LocalAnalysis AnalyzeLocal(int64_t clockTicks) const;

private:
    std::string name_;
};

}  // namespace Veltrane::DotNet
