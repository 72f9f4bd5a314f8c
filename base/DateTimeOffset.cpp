#include "base/DateTimeOffset.h"

#include <chrono>
#include <string>

#include "base/Exception.h"
#include "base/TimeZoneInfo.h"

namespace Veltrane::DotNet {

int16_t DateTimeOffset::ValidateOffset(TimeSpan offset) {
    const int64_t ticks = offset.Ticks();
    if (ticks % TimeSpan::TicksPerMinute != 0)
        throw ArgumentException("Offset must be specified in whole minutes. (Parameter 'offset')");
    const int64_t minutes = ticks / TimeSpan::TicksPerMinute;
    if (minutes < -MaxOffsetMinutes || minutes > MaxOffsetMinutes)
        throw ArgumentOutOfRangeException("Offset must be within plus or minus 14 hours. (Parameter 'offset')");
    return static_cast<int16_t>(minutes);
}

int64_t DateTimeOffset::ValidateUtc(int64_t clockTicks, TimeSpan offset) {
    int64_t utcTicks;
    if (__builtin_sub_overflow(clockTicks, offset.Ticks(), &utcTicks) ||
        static_cast<uint64_t>(utcTicks) > static_cast<uint64_t>(DateTime::MaxTicks))
        throw ArgumentOutOfRangeException(
            "The UTC time represented when the offset is applied must be between year 0 and 10,000. "
            "(Parameter 'offset')");
    return utcTicks;
}

DateTimeOffset::DateTimeOffset(const DateTime& value) {
    if (value.Kind() == DateTimeKind::Utc) {
        utcTicks_ = value.Ticks();
        return;
    }
    const TimeSpan offset = TimeZoneInfo::Local()->GetUtcOffset(value);
    offsetMinutes_ = ValidateOffset(offset);
    utcTicks_ = ValidateUtc(value.Ticks(), offset);
}

DateTimeOffset::DateTimeOffset(const DateTime& value, TimeSpan offset) {
    if (value.Kind() == DateTimeKind::Utc) {
        if (offset.Ticks() != 0)
            throw ArgumentException("The UTC Offset for Utc DateTime instances must be 0. (Parameter 'offset')");
    } else if (value.Kind() == DateTimeKind::Local) {
        if (TimeZoneInfo::Local()->GetUtcOffset(value) != offset)
            throw ArgumentException(
                "The UTC Offset of the local dateTime parameter does not match the offset argument. "
                "(Parameter 'offset')");
    }
    offsetMinutes_ = ValidateOffset(offset);
    utcTicks_ = ValidateUtc(value.Ticks(), offset);
}

DateTimeOffset::DateTimeOffset(int64_t clockTicks, TimeSpan offset) {
    offsetMinutes_ = ValidateOffset(offset);
    const DateTime clock(clockTicks, DateTimeKind::Unspecified);
    utcTicks_ = ValidateUtc(clock.Ticks(), offset);
}

DateTimeOffset DateTimeOffset::UtcNow() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const int64_t microseconds = std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count();
    DateTimeOffset now;
    now.utcTicks_ = microseconds * 10 + DateTime::UnixEpochTicks;
    return now;
}

DateTimeOffset DateTimeOffset::Now() {
    const DateTimeOffset utc = UtcNow();
    const TimeSpan offset = TimeZoneInfo::Local()->GetOffsetForUtc(utc.utcTicks_);
    int64_t clockTicks = utc.utcTicks_ + offset.Ticks();
    if (clockTicks < DateTime::MinTicks)
        clockTicks = DateTime::MinTicks;
    else if (clockTicks > DateTime::MaxTicks)
        clockTicks = DateTime::MaxTicks;
    return DateTimeOffset(clockTicks, offset);
}

DateTimeOffset DateTimeOffset::FromUnixTimeMilliseconds(int64_t milliseconds) {
    if (milliseconds < MinUnixMilliseconds || milliseconds > MaxUnixMilliseconds)
        throw ArgumentOutOfRangeException("Valid values are between " + std::to_string(MinUnixMilliseconds) + " and " +
                                          std::to_string(MaxUnixMilliseconds) +
                                          ", inclusive. (Parameter 'milliseconds')");
    DateTimeOffset result;
    result.utcTicks_ = milliseconds * TimeSpan::TicksPerMillisecond + DateTime::UnixEpochTicks;
    return result;
}

int64_t DateTimeOffset::ToUnixTimeMilliseconds() const {
    return utcTicks_ / TimeSpan::TicksPerMillisecond + MinUnixMilliseconds;
}

DateTime DateTimeOffset::ClockDateTime() const {
    return DateTime(utcTicks_ + offsetMinutes_ * TimeSpan::TicksPerMinute, DateTimeKind::Unspecified);
}

}  // namespace Veltrane::DotNet
