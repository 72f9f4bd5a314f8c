#pragma once

#include <cstdint>

#include "base/DateTime.h"
#include "base/TimeSpan.h"

namespace Veltrane::DotNet {

// A UTC instant together with the offset, in whole minutes, of the clock
// that shows it.
class DateTimeOffset {
public:
    static constexpr int32_t MaxOffsetMinutes = 14 * 60;
    static constexpr int64_t MinUnixMilliseconds = -62'135'596'800'000;
    static constexpr int64_t MaxUnixMilliseconds = 253'402'300'799'999;

    constexpr DateTimeOffset() = default;

    // A Utc value keeps its ticks with offset 0; any other value takes the
    // local zone's offset at that clock time.
    explicit DateTimeOffset(const DateTime& value);
    // The offset must be 0 for a Utc value and the local zone's offset for a
    // Local value.
    DateTimeOffset(const DateTime& value, TimeSpan offset);
    // Clock ticks as shown under the offset.
    DateTimeOffset(int64_t clockTicks, TimeSpan offset);

    static DateTimeOffset UtcNow();
    // The current instant with the local zone's offset.
    static DateTimeOffset Now();

    static DateTimeOffset FromUnixTimeMilliseconds(int64_t milliseconds);
    int64_t ToUnixTimeMilliseconds() const;

    int64_t UtcTicks() const { return utcTicks_; }
    int16_t OffsetMinutes() const { return offsetMinutes_; }
    TimeSpan Offset() const { return TimeSpan(offsetMinutes_ * TimeSpan::TicksPerMinute); }
    // The UTC instant as a Utc value.
    DateTime UtcDateTime() const { return DateTime(utcTicks_, DateTimeKind::Utc); }
    // The clock time under the offset, kind Unspecified.
    DateTime ClockDateTime() const;

    // The offset in minutes: ArgumentException when it is not whole minutes,
    // then ArgumentOutOfRangeException outside -14:00..+14:00.
    static int16_t ValidateOffset(TimeSpan offset);
    // Clock ticks minus the offset; ArgumentOutOfRangeException outside the
    // DateTime range.
    static int64_t ValidateUtc(int64_t clockTicks, TimeSpan offset);

private:
    int64_t utcTicks_ = 0;
    int16_t offsetMinutes_ = 0;
};

}  // namespace Veltrane::DotNet
