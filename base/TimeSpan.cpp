#include "base/TimeSpan.h"

#include "base/Exception.h"

namespace Veltrane::DotNet {

TimeSpan TimeSpan::FromMinutes(int64_t minutes) {
    if (minutes < -MaxMinutes || minutes > MaxMinutes)
        throw ArgumentOutOfRangeException("TimeSpan overflowed because the duration is too long.");
    return TimeSpan(minutes * TicksPerMinute);
}

TimeSpan TimeSpan::Negate() const {
    if (ticks_ == INT64_MIN)
        throw OverflowException("Negating the minimum value of a twos complement number is invalid.");
    return TimeSpan(-ticks_);
}

TimeSpan TimeSpan::Add(TimeSpan a, TimeSpan b) {
    int64_t sum;
    if (__builtin_add_overflow(a.ticks_, b.ticks_, &sum))
        throw OverflowException("TimeSpan overflowed because the duration is too long.");
    return TimeSpan(sum);
}

}  // namespace Veltrane::DotNet
