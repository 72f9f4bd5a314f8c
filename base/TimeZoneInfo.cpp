#include "base/TimeZoneInfo.h"

#include <mutex>
#include <utility>

#include "base/DateTimeOffset.h"
#include "base/Exception.h"
#include "base/SystemZone.h"

namespace Veltrane::DotNet {

namespace TimeZoneDetail {

// The mean Gregorian month in seconds, the step when looking for standard time.
constexpr int64_t MeanMonthSeconds = 2'629'746;
constexpr int ProbeMonths = 13;

struct LocalZoneCache {
    std::mutex mutex;
    std::shared_ptr<const TimeZoneInfo> zone;
};

LocalZoneCache& GetLocalZoneCache() {
    static LocalZoneCache cache;
    return cache;
}

int64_t ClampTicks(int64_t ticks) {
    if (ticks < DateTime::MinTicks) return DateTime::MinTicks;
    if (ticks > DateTime::MaxTicks) return DateTime::MaxTicks;
    return ticks;
}

}  // namespace TimeZoneDetail

TimeZoneInfo::TimeZoneInfo(std::string id, TimeSpan baseUtcOffset, std::string displayName, std::string standardName,
                           std::string daylightName, bool disableDaylightSavingTime)
    : id_(std::move(id)),
      displayName_(std::move(displayName)),
      standardName_(std::move(standardName)),
      daylightName_(std::move(daylightName)),
      baseUtcOffset_(baseUtcOffset) {
    if (id_.empty()) throw ArgumentException("The value cannot be an empty string. (Parameter 'id')");
    const int64_t limit = 14 * TimeSpan::TicksPerHour;
    if (baseUtcOffset.Ticks() < -limit || baseUtcOffset.Ticks() > limit)
        throw ArgumentOutOfRangeException(
            "The TimeSpan parameter must be within plus or minus 14.0 hours. (Parameter 'baseUtcOffset')");
    if (baseUtcOffset.Ticks() % TimeSpan::TicksPerMinute != 0)
        throw ArgumentException(
            "The TimeSpan parameter cannot be specified more precisely than whole minutes. "
            "(Parameter 'baseUtcOffset')");
    if (disableDaylightSavingTime) daylightName_.clear();
}

TimeZoneInfo::~TimeZoneInfo() = default;

std::shared_ptr<const TimeZoneInfo> TimeZoneInfo::Local() {
    using namespace TimeZoneDetail;
    LocalZoneCache& cache = GetLocalZoneCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (cache.zone) return cache.zone;

    auto system = std::make_shared<SystemZone>("Local");
    const int64_t now = DateTime::TicksToUnixSeconds(DateTimeOffset::UtcNow().UtcTicks());
    // The base offset is the standard one: when daylight saving time is on
    // now, look back (then ahead) month by month for a time it is off.
    SystemZone::Offset probe = system->GetOffset(now);
    if (probe.daylight == 1) {
        for (int k = 1; k <= ProbeMonths; ++k) {
            probe = system->GetOffset(now - k * MeanMonthSeconds);
            if (probe.daylight != 1) break;
        }
        if (probe.daylight == 1) {
            for (int k = 1; k <= ProbeMonths; ++k) {
                probe = system->GetOffset(now + k * MeanMonthSeconds);
                if (probe.daylight != 1) break;
            }
        }
    }
    auto zone =
        std::make_shared<TimeZoneInfo>("Local", TimeSpan::FromMinutes(probe.minutes), "Local", "Local", "Local", false);
    zone->supportsDaylightSavingTime_ = true;
    zone->systemZone_ = std::move(system);
    cache.zone = std::move(zone);
    return cache.zone;
}

TimeSpan TimeZoneInfo::GetUtcOffset(const DateTime& value) const {
    if (!systemZone_) return baseUtcOffset_;
    if (value.Kind() == DateTimeKind::Utc)
        return TimeSpan::FromMinutes(systemZone_->GetOffset(DateTime::TicksToUnixSeconds(value.Ticks())).minutes);
    const SystemZone::LocalAnalysis analysis = systemZone_->AnalyzeLocal(value.Ticks());
    if (!analysis.ambiguous && !analysis.invalid) return TimeSpan::FromMinutes(analysis.resolvedOffset);
    // Inside a gap or an overlap: the offset of the side without daylight
    // saving time, or the earlier one when the flag did not change.
    if (analysis.daylightBefore != analysis.daylightAfter)
        return TimeSpan::FromMinutes(analysis.daylightBefore ? analysis.offsetAfter : analysis.offsetBefore);
    return TimeSpan::FromMinutes(analysis.offsetBefore);
}

TimeSpan TimeZoneInfo::GetOffsetForUtc(int64_t utcTicks) const {
    if (!systemZone_) return baseUtcOffset_;
    return TimeSpan::FromMinutes(systemZone_->GetOffset(DateTime::TicksToUnixSeconds(utcTicks)).minutes);
}

bool TimeZoneInfo::IsAmbiguousTime(const DateTime& value) const {
    if (!supportsDaylightSavingTime_ || !systemZone_) return false;
    int64_t clockTicks = value.Ticks();
    if (value.Kind() == DateTimeKind::Utc)
        clockTicks = TimeZoneDetail::ClampTicks(clockTicks + GetUtcOffset(value).Ticks());
    const SystemZone::LocalAnalysis analysis = systemZone_->AnalyzeLocal(clockTicks);
    return analysis.ambiguous && analysis.daylightBefore != analysis.daylightAfter;
}

bool TimeZoneInfo::IsInvalidTime(const DateTime& value) const {
    if (value.Kind() == DateTimeKind::Utc || !systemZone_) return false;
    const SystemZone::LocalAnalysis analysis = systemZone_->AnalyzeLocal(value.Ticks());
    return analysis.invalid && analysis.daylightBefore != analysis.daylightAfter;
}

}  // namespace Veltrane::DotNet
