#include "base/SystemZone.h"

#include <ctime>
#include <utility>

#include "base/DateTime.h"

namespace Veltrane::DotNet {

namespace SystemZoneDetail {

static_assert(sizeof(time_t) == 8, "the whole DateTime range needs a 64-bit time_t");

constexpr int64_t SecondsPerDay = 86'400;

// Days from 1970-01-01 to a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146'097 + dayOfEra - 719'468;
}

int64_t BrokenDownSeconds(const struct tm& time) {
    return DaysFromCivil(static_cast<int64_t>(time.tm_year) + 1900, time.tm_mon + 1, time.tm_mday) * SecondsPerDay +
           time.tm_hour * 3600 + time.tm_min * 60 + time.tm_sec;
}

}  // namespace SystemZoneDetail

SystemZone::SystemZone(std::string name) : name_(std::move(name)) {
    // localtime_r need not read TZ by itself.
    tzset();
}

SystemZone::Offset SystemZone::GetOffset(int64_t unixSeconds) const {
    const time_t seconds = static_cast<time_t>(unixSeconds);
    struct tm local {};
    struct tm utc {};
    if (localtime_r(&seconds, &local) == nullptr || gmtime_r(&seconds, &utc) == nullptr) return {};
    const int64_t difference = SystemZoneDetail::BrokenDownSeconds(local) - SystemZoneDetail::BrokenDownSeconds(utc);
    Offset result;
    result.minutes = difference / 60;
    result.daylight = local.tm_isdst > 0 ? 1 : 0;
    return result;
}

SystemZone::LocalAnalysis SystemZone::AnalyzeLocal(int64_t clockTicks) const {
    using SystemZoneDetail::SecondsPerDay;
    const int64_t s = DateTime::TicksToUnixSeconds(clockTicks);
    LocalAnalysis result;
    const Offset before = GetOffset(s - SecondsPerDay);
    const Offset after = GetOffset(s + SecondsPerDay);
    result.offsetBefore = before.minutes;
    result.offsetAfter = after.minutes;
    result.daylightBefore = before.daylight;
    result.daylightAfter = after.daylight;
    if (before.minutes == after.minutes) {
        result.resolvedOffset = before.minutes;
        return result;
    }
    // Read the clock time under each offset and see which reading the zone
    // agrees with at the UTC second it names.
    const bool beforeFits = GetOffset(s - 60 * before.minutes).minutes == before.minutes;
    const bool afterFits = GetOffset(s - 60 * after.minutes).minutes == after.minutes;
    if (beforeFits && afterFits)
        result.ambiguous = 1;
    else if (!beforeFits && !afterFits)
        result.invalid = 1;
    else
        result.resolvedOffset = beforeFits ? before.minutes : after.minutes;
    return result;
}

}  // namespace Veltrane::DotNet
