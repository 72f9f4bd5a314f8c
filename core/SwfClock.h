// The clock the script machines read for dates and the random seed: UTC time as 100-ns
// ticks since year 1. A session record may install a hook that records or replays the
// readings.
#pragma once

#include <cstdint>
#include <functional>

namespace Veltrane::Core {

class SwfClock {
public:
    static constexpr int64_t kUnixEpochTicks = 621355968000000000LL;

    // The current UTC time in ticks: the system clock, or what the installed hook makes of it.
    static int64_t NowUtc();
    // Milliseconds since 1970-01-01T00:00:00Z.
    static double UnixMilliseconds();
    // Given the system reading, returns the reading to use (recording or playback).
    static void SetDateHook(std::function<int64_t(int64_t)> hook);

    // The local zone's answers; without a local zone the offsets are 0 and the tests false.
    static int64_t GetUtcOffsetAt(int64_t utcTicks);
    static int64_t GetUtcOffsetForLocal(int64_t ticks, int32_t kind);
    static int64_t GetUtcOffsetTicks();
    static bool IsInvalidLocalTime(int64_t ticks, int32_t kind);
    static bool IsAmbiguousLocalTime(int64_t ticks, int32_t kind);
};

}  // namespace Veltrane::Core
