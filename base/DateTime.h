#pragma once

#include <cstdint>

#include "base/TimeSpan.h"

namespace Veltrane::DotNet {

enum class DateTimeKind : int32_t {
    Unspecified = 0,
    Utc = 1,
    Local = 2,
};

// A point in time: ticks since 0001-01-01 00:00:00 in the proleptic Gregorian
// calendar, and what the ticks are relative to. Every constructor validates.
class DateTime {
public:
    static constexpr int64_t TicksPerMillisecond = TimeSpan::TicksPerMillisecond;
    static constexpr int64_t TicksPerSecond = TimeSpan::TicksPerSecond;
    static constexpr int64_t TicksPerMinute = TimeSpan::TicksPerMinute;
    static constexpr int64_t TicksPerHour = TimeSpan::TicksPerHour;
    static constexpr int64_t TicksPerDay = TimeSpan::TicksPerDay;

    static constexpr int64_t MinTicks = 0;                              // 0001-01-01 00:00:00
    static constexpr int64_t MaxTicks = 3'155'378'975'999'999'999;      // 9999-12-31 23:59:59.9999999
    static constexpr int64_t UnixEpochTicks = 621'355'968'000'000'000;  // 1970-01-01 00:00:00
    static constexpr int32_t LastDayNumber = 3'652'058;                 // 9999-12-31

    static const DateTime MinValue;
    static const DateTime MaxValue;

    constexpr DateTime() = default;

    // ArgumentOutOfRangeException for ticks outside MinTicks..MaxTicks, then
    // ArgumentException for an unknown kind.
    explicit DateTime(int64_t ticks, DateTimeKind kind = DateTimeKind::Unspecified) : ticks_(ticks), kind_(kind) {
        if (static_cast<uint64_t>(ticks) > static_cast<uint64_t>(MaxTicks)) ThrowTicksOutOfRange();
        if (static_cast<uint32_t>(kind) > 2u) ThrowInvalidKind();
    }
    // Midnight of a date; the date is checked before the kind.
    DateTime(int32_t year, int32_t month, int32_t day, DateTimeKind kind = DateTimeKind::Unspecified);
    // The kind is checked first, then the date, then the time.
    DateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
             DateTimeKind kind = DateTimeKind::Unspecified);
    DateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
             int32_t millisecond, DateTimeKind kind = DateTimeKind::Unspecified);

    // 1970-01-01 00:00:00 UTC, built once.
    static const DateTime& UnixEpoch();

    int64_t Ticks() const { return ticks_; }
    DateTimeKind Kind() const { return kind_; }

    int32_t Year() const;
    int32_t Month() const;
    int32_t Day() const;
    // 0 is Sunday, 6 is Saturday.
    int32_t DayOfWeek() const { return static_cast<int32_t>((ticks_ / TicksPerDay + 1) % 7); }
    int32_t Hour() const { return static_cast<int32_t>((ticks_ / TicksPerHour) % 24); }
    int32_t Minute() const { return static_cast<int32_t>((ticks_ / TicksPerMinute) % 60); }
    int32_t Second() const { return static_cast<int32_t>((ticks_ / TicksPerSecond) % 60); }
    int32_t Millisecond() const { return static_cast<int32_t>((ticks_ / TicksPerMillisecond) % 1000); }

    // Year, month and day of a tick count in 0..MaxTicks.
    static void GetDateParts(int64_t ticks, int32_t& year, int32_t& month, int32_t& day);

    static int64_t DateToTicks(int32_t year, int32_t month, int32_t day);
    static int64_t TimeToTicks(int32_t hour, int32_t minute, int32_t second);
    static bool IsLeapYear(int32_t year);
    static int32_t DaysInMonth(int32_t year, int32_t month);

    // Arithmetic keeps the kind; a result outside the range throws
    // ArgumentOutOfRangeException.
    DateTime AddTicks(int64_t value) const;
    DateTime Subtract(TimeSpan value) const;
    DateTime AddMilliseconds(double value) const;
    DateTime AddDays(double value) const;
    DateTime AddYears(int32_t years) const;

    // Whole seconds since 1970-01-01, rounded toward the past.
    static int64_t TicksToUnixSeconds(int64_t ticks);

    // A UTC tick count in the local zone, kind Local, clamped to the range.
    static DateTime UtcToLocal(int64_t utcTicks);
    // Local values unchanged; any other value is taken as UTC.
    DateTime ToLocalTime() const;

private:
    struct Unchecked {};
    constexpr DateTime(Unchecked, int64_t ticks, DateTimeKind kind) : ticks_(ticks), kind_(kind) {}

    DateTime AddUnits(double value, int64_t maxUnits, int64_t ticksPerUnit) const;

    [[noreturn]] static void ThrowTicksOutOfRange();
    [[noreturn]] static void ThrowInvalidKind();

    int64_t ticks_ = 0;
    DateTimeKind kind_ = DateTimeKind::Unspecified;
};

inline constexpr DateTime DateTime::MinValue{DateTime::Unchecked{}, DateTime::MinTicks, DateTimeKind::Unspecified};
inline constexpr DateTime DateTime::MaxValue{DateTime::Unchecked{}, DateTime::MaxTicks, DateTimeKind::Unspecified};

}  // namespace Veltrane::DotNet
