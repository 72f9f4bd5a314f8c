#include "base/DateTime.h"

#include <cmath>

#include "base/DateTimeOffset.h"
#include "base/Exception.h"
#include "base/TimeZoneInfo.h"

namespace Veltrane::DotNet {

namespace DateTimeDetail {

// Days before each month; the last entry is the length of the year.
constexpr int32_t DaysToMonth365[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr int32_t DaysToMonth366[13] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};

constexpr int32_t DaysPer400Years = 146'097;
constexpr int32_t DaysPer100Years = 36'524;
constexpr int32_t DaysPer4Years = 1'461;
constexpr int32_t DaysPerYear = 365;

constexpr const char* UnrepresentableMessage =
    "The added or subtracted value results in an un-representable DateTime. (Parameter 'value')";

bool IsLeapYearUnchecked(int32_t year) { return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0); }

// Saturating double to int64: NaN is 0, out-of-range values stick to the ends.
int64_t SaturatingToInt64(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775808.0) return INT64_MAX;
    if (value <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(value);
}

}  // namespace DateTimeDetail

void DateTime::ThrowTicksOutOfRange() {
    throw ArgumentOutOfRangeException(
        "Ticks must be between DateTime.MinValue.Ticks and DateTime.MaxValue.Ticks. (Parameter 'ticks')");
}

void DateTime::ThrowInvalidKind() { throw ArgumentException("Invalid DateTimeKind value. (Parameter 'kind')"); }

DateTime::DateTime(int32_t year, int32_t month, int32_t day, DateTimeKind kind)
    : DateTime(DateToTicks(year, month, day), kind) {}

DateTime::DateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                   DateTimeKind kind) {
    if (static_cast<uint32_t>(kind) > 2u) ThrowInvalidKind();
    int64_t ticks = DateToTicks(year, month, day);
    ticks += TimeToTicks(hour, minute, second);
    ticks_ = ticks;
    kind_ = kind;
}

DateTime::DateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                   int32_t millisecond, DateTimeKind kind)
    : DateTime(year, month, day, hour, minute, second, kind) {
    if (static_cast<uint32_t>(millisecond) >= 1000u)
        throw ArgumentOutOfRangeException("Valid values are between 0 and 999, inclusive. (Parameter 'millisecond')");
    // 23:59:59 of the last day plus 999 ms is still inside the range.
    ticks_ += millisecond * TicksPerMillisecond;
}

const DateTime& DateTime::UnixEpoch() {
    static const DateTime epoch(1970, 1, 1, 0, 0, 0, DateTimeKind::Utc);
    return epoch;
}

void DateTime::GetDateParts(int64_t ticks, int32_t& year, int32_t& month, int32_t& day) {
    using namespace DateTimeDetail;
    int32_t n = static_cast<int32_t>(ticks / TicksPerDay);
    const int32_t y400 = n / DaysPer400Years;
    n -= y400 * DaysPer400Years;
    int32_t y100 = n / DaysPer100Years;
    if (y100 == 4)  // the last day of a 400-year cycle
        y100 = 3;
    n -= y100 * DaysPer100Years;
    const int32_t y4 = n / DaysPer4Years;
    n -= y4 * DaysPer4Years;
    int32_t y1 = n / DaysPerYear;
    if (y1 == 4)  // the last day of a leap year
        y1 = 3;
    year = y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1;
    const int32_t dayOfYear = n - y1 * DaysPerYear;
    const bool leap = y1 == 3 && (y4 != 24 || y100 == 3);
    const int32_t* days = leap ? DaysToMonth366 : DaysToMonth365;
    int32_t m = (dayOfYear >> 5) + 1;
    while (dayOfYear >= days[m]) ++m;
    month = m;
    day = dayOfYear - days[m - 1] + 1;
}

int32_t DateTime::Year() const {
    int32_t year, month, day;
    GetDateParts(ticks_, year, month, day);
    return year;
}

int32_t DateTime::Month() const {
    int32_t year, month, day;
    GetDateParts(ticks_, year, month, day);
    return month;
}

int32_t DateTime::Day() const {
    int32_t year, month, day;
    GetDateParts(ticks_, year, month, day);
    return day;
}

int64_t DateTime::DateToTicks(int32_t year, int32_t month, int32_t day) {
    using namespace DateTimeDetail;
    if (year >= 1 && year <= 9999 && month >= 1 && month <= 12) {
        const int32_t* days = IsLeapYearUnchecked(year) ? DaysToMonth366 : DaysToMonth365;
        if (day >= 1 && day <= days[month] - days[month - 1]) {
            const int64_t y = year - 1;
            const int64_t n = y * 365 + y / 4 - y / 100 + y / 400 + days[month - 1] + day - 1;
            return n * TicksPerDay;
        }
    }
    throw ArgumentOutOfRangeException("Year, Month, and Day parameters describe an un-representable DateTime.");
}

int64_t DateTime::TimeToTicks(int32_t hour, int32_t minute, int32_t second) {
    if (static_cast<uint32_t>(hour) >= 24u || static_cast<uint32_t>(minute) >= 60u ||
        static_cast<uint32_t>(second) >= 60u)
        throw ArgumentOutOfRangeException("Hour, Minute, and Second parameters describe an un-representable DateTime.");
    return (static_cast<int64_t>(hour) * 3600 + minute * 60 + second) * TicksPerSecond;
}

bool DateTime::IsLeapYear(int32_t year) {
    if (year < 1 || year > 9999)
        throw ArgumentOutOfRangeException("Year must be between 1 and 9999. (Parameter 'year')");
    return DateTimeDetail::IsLeapYearUnchecked(year);
}

int32_t DateTime::DaysInMonth(int32_t year, int32_t month) {
    if (month < 1 || month > 12)
        throw ArgumentOutOfRangeException("Month must be between one and twelve. (Parameter 'month')");
    const int32_t* days = IsLeapYear(year) ? DateTimeDetail::DaysToMonth366 : DateTimeDetail::DaysToMonth365;
    return days[month] - days[month - 1];
}

DateTime DateTime::AddTicks(int64_t value) const {
    // Unsigned arithmetic: the true sum lies in -2^63..MaxTicks+2^63, so any
    // result outside the range, wrapped or not, compares above MaxTicks.
    const uint64_t sum = static_cast<uint64_t>(ticks_) + static_cast<uint64_t>(value);
    if (sum > static_cast<uint64_t>(MaxTicks))
        throw ArgumentOutOfRangeException(DateTimeDetail::UnrepresentableMessage);
    return DateTime(Unchecked{}, static_cast<int64_t>(sum), kind_);
}

DateTime DateTime::Subtract(TimeSpan value) const {
    const uint64_t difference = static_cast<uint64_t>(ticks_) - static_cast<uint64_t>(value.Ticks());
    if (difference > static_cast<uint64_t>(MaxTicks))
        throw ArgumentOutOfRangeException(DateTimeDetail::UnrepresentableMessage);
    return DateTime(Unchecked{}, static_cast<int64_t>(difference), kind_);
}

DateTime DateTime::AddUnits(double value, int64_t maxUnits, int64_t ticksPerUnit) const {
    // NaN fails the comparison and adds nothing below.
    if (std::fabs(value) > static_cast<double>(maxUnits))
        throw ArgumentOutOfRangeException("Value to add was out of range. (Parameter 'value')");
    const double integral = std::trunc(value);
    const double fraction = value - integral;
    const int64_t ticks = DateTimeDetail::SaturatingToInt64(integral) * ticksPerUnit +
                          DateTimeDetail::SaturatingToInt64(fraction * static_cast<double>(ticksPerUnit));
    return AddTicks(ticks);
}

DateTime DateTime::AddMilliseconds(double value) const {
    return AddUnits(value, 315'537'897'599'999, TicksPerMillisecond);
}

DateTime DateTime::AddDays(double value) const { return AddUnits(value, LastDayNumber, TicksPerDay); }

DateTime DateTime::AddYears(int32_t years) const {
    if (years < -10'000 || years > 10'000)
        throw ArgumentOutOfRangeException("Years value must be between +/-10000. (Parameter 'years')");
    int32_t year, month, day;
    GetDateParts(ticks_, year, month, day);
    const int32_t newYear = year + years;
    if (static_cast<uint32_t>(newYear - 1) >= 9999u)
        throw ArgumentOutOfRangeException(DateTimeDetail::UnrepresentableMessage);
    if (month == 2 && day == 29 && !DateTimeDetail::IsLeapYearUnchecked(newYear)) day = 28;
    return DateTime(Unchecked{}, DateToTicks(newYear, month, day) + ticks_ % TicksPerDay, kind_);
}

int64_t DateTime::TicksToUnixSeconds(int64_t ticks) {
    // The epoch is a whole second, so flooring the ticks alone cannot overflow.
    int64_t seconds = ticks / TicksPerSecond;
    if (ticks % TicksPerSecond < 0) --seconds;
    return seconds - UnixEpochTicks / TicksPerSecond;
}

DateTime DateTime::UtcToLocal(int64_t utcTicks) {
    const TimeSpan offset = TimeZoneInfo::Local()->GetUtcOffset(DateTime(utcTicks, DateTimeKind::Utc));
    int64_t local = utcTicks + offset.Ticks();
    if (local < MinTicks)
        local = MinTicks;
    else if (local > MaxTicks)
        local = MaxTicks;
    return DateTime(Unchecked{}, local, DateTimeKind::Local);
}

DateTime DateTime::ToLocalTime() const {
    if (kind_ == DateTimeKind::Local) return *this;
    const DateTimeOffset utc(*this, TimeSpan());
    return UtcToLocal(utc.UtcTicks());
}

}  // namespace Veltrane::DotNet
