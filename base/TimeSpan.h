#pragma once

#include <compare>
#include <cstdint>

namespace Veltrane::DotNet {

// A signed length of time in 100-nanosecond ticks.
class TimeSpan {
public:
    static constexpr int64_t TicksPerMillisecond = 10'000;
    static constexpr int64_t TicksPerSecond = 10'000'000;
    static constexpr int64_t TicksPerMinute = 600'000'000;
    static constexpr int64_t TicksPerHour = 36'000'000'000;
    static constexpr int64_t TicksPerDay = 864'000'000'000;

    // Largest whole number of minutes whose tick count fits 64 bits.
    static constexpr int64_t MaxMinutes = 15'372'286'728;

    constexpr TimeSpan() = default;
    constexpr explicit TimeSpan(int64_t ticks) : ticks_(ticks) {}

    constexpr int64_t Ticks() const { return ticks_; }

    // ArgumentOutOfRangeException outside -MaxMinutes..MaxMinutes.
    static TimeSpan FromMinutes(int64_t minutes);
    // OverflowException for the smallest tick count.
    TimeSpan Negate() const;
    // OverflowException when the sum leaves 64 bits.
    static TimeSpan Add(TimeSpan a, TimeSpan b);

    TimeSpan operator-() const { return Negate(); }
    friend TimeSpan operator+(TimeSpan a, TimeSpan b) { return Add(a, b); }

    friend constexpr bool operator==(TimeSpan, TimeSpan) = default;
    friend constexpr auto operator<=>(TimeSpan, TimeSpan) = default;

private:
    int64_t ticks_ = 0;
};

}  // namespace Veltrane::DotNet
