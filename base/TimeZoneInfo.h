#pragma once

#include <memory>
#include <string>

#include "base/DateTime.h"
#include "base/TimeSpan.h"

namespace Veltrane::DotNet {

class SystemZone;

// A time zone. The program has one, the local zone "Local", whose answers all
// come from the C library through its SystemZone. A zone built directly has no
// SystemZone and answers with its fixed base offset.
class TimeZoneInfo {
public:
    // ArgumentException for an empty id; ArgumentOutOfRangeException for a
    // base offset outside -14:00..+14:00; ArgumentException when it is not
    // whole minutes.
    TimeZoneInfo(std::string id, TimeSpan baseUtcOffset, std::string displayName, std::string standardName,
                 std::string daylightName, bool disableDaylightSavingTime);
    ~TimeZoneInfo();

    // The local zone, made on first use and kept for the run.
    static std::shared_ptr<const TimeZoneInfo> Local();

    const std::string& Id() const { return id_; }
    const std::string& DisplayName() const { return displayName_; }
    const std::string& StandardName() const { return standardName_; }
    const std::string& DaylightName() const { return daylightName_; }
    TimeSpan BaseUtcOffset() const { return baseUtcOffset_; }
    bool SupportsDaylightSavingTime() const { return supportsDaylightSavingTime_; }

    // The offset of a value: at the instant for Utc, at the clock time
    // otherwise (inside a gap or overlap the standard side's offset).
    TimeSpan GetUtcOffset(const DateTime& value) const;
    TimeSpan GetOffsetForUtc(int64_t utcTicks) const;
    // A clock time the zone shows twice, once in daylight saving time.
    bool IsAmbiguousTime(const DateTime& value) const;
    // A clock time skipped when daylight saving time begins.
    bool IsInvalidTime(const DateTime& value) const;

private:
    std::string id_;
    std::string displayName_;
    std::string standardName_;
    std::string daylightName_;
    TimeSpan baseUtcOffset_;
    bool supportsDaylightSavingTime_ = false;
    std::shared_ptr<SystemZone> systemZone_;
};

}  // namespace Veltrane::DotNet
