#include "base/TimeZoneInfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/DateTime.h"
#include "base/DateTimeOffset.h"
#include "base/Exception.h"
#include "base/SystemZone.h"
#include "base/TimeSpan.h"
#include "tests/base/TimeTestSupport.h"

namespace Veltrane::DotNet {
namespace TimeZoneInfoTestsLocal {

using TimeTestSupport::ExpectFailure;

TimeSpan Minutes(int64_t minutes) { return TimeSpan::FromMinutes(minutes); }

// ---- Tests that hold in any zone -----------------------------------------

TEST(TimeZoneInfoTest, ConstructorValidatesInOrder) {
    const TimeSpan hours14(14 * TimeSpan::TicksPerHour);
    const TimeSpan halfMinute(30 * TimeSpan::TicksPerSecond);
    const char* rangeMessage =
        "The TimeSpan parameter must be within plus or minus 14.0 hours. (Parameter 'baseUtcOffset')";
    const char* minutesMessage =
        "The TimeSpan parameter cannot be specified more precisely than whole minutes. (Parameter 'baseUtcOffset')";
    ExpectFailure([&] { TimeZoneInfo("", TimeSpan::FromMinutes(-10'000) + halfMinute, "", "", "", false); },
                  "ArgumentException", "The value cannot be an empty string. (Parameter 'id')");
    ExpectFailure([&] { TimeZoneInfo("X", hours14 + halfMinute, "", "", "", false); }, "ArgumentOutOfRangeException",
                  rangeMessage);
    ExpectFailure([&] { TimeZoneInfo("X", -(hours14 + TimeSpan(1)), "", "", "", false); },
                  "ArgumentOutOfRangeException", rangeMessage);
    ExpectFailure([&] { TimeZoneInfo("X", Minutes(13 * 60 + 59) + halfMinute, "", "", "", false); },
                  "ArgumentException", minutesMessage);
    EXPECT_EQ(hours14, TimeZoneInfo("X", hours14, "", "", "", false).BaseUtcOffset());
    EXPECT_EQ(-hours14, TimeZoneInfo("X", -hours14, "", "", "", false).BaseUtcOffset());
}

TEST(TimeZoneInfoTest, BuiltZoneKeepsItsNamesAndAnswersWithItsBaseOffset) {
    const TimeZoneInfo kept("Zone", Minutes(330), "Display", "Standard", "Daylight", false);
    EXPECT_EQ("Zone", kept.Id());
    EXPECT_EQ("Display", kept.DisplayName());
    EXPECT_EQ("Standard", kept.StandardName());
    EXPECT_EQ("Daylight", kept.DaylightName());
    EXPECT_FALSE(kept.SupportsDaylightSavingTime());

    const TimeZoneInfo noDaylight("Zone", Minutes(-90), "Display", "Standard", "Daylight", true);
    EXPECT_EQ("", noDaylight.DaylightName());
    EXPECT_EQ("Standard", noDaylight.StandardName());

    // Without the system zone behind it a zone has only its base offset.
    const DateTime summer(2025, 7, 1, 12, 0, 0, DateTimeKind::Local);
    EXPECT_EQ(Minutes(-90), noDaylight.GetUtcOffset(summer));
    EXPECT_EQ(Minutes(-90), noDaylight.GetUtcOffset(DateTime(summer.Ticks(), DateTimeKind::Utc)));
    EXPECT_EQ(Minutes(-90), noDaylight.GetOffsetForUtc(summer.Ticks()));
    EXPECT_FALSE(noDaylight.IsAmbiguousTime(summer));
    EXPECT_FALSE(noDaylight.IsInvalidTime(summer));
}

TEST(TimeZoneInfoTest, LocalZoneIsMadeOnceAndShared) {
    std::vector<std::shared_ptr<const TimeZoneInfo>> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = TimeZoneInfo::Local(); });
    for (auto& thread : threads) thread.join();
    const auto local = TimeZoneInfo::Local();
    for (const auto& zone : seen) EXPECT_EQ(local.get(), zone.get());
    EXPECT_EQ("Local", local->Id());
    EXPECT_EQ("Local", local->DisplayName());
    EXPECT_EQ("Local", local->StandardName());
    EXPECT_EQ("Local", local->DaylightName());
    EXPECT_TRUE(local->SupportsDaylightSavingTime());
    EXPECT_EQ(0, local->BaseUtcOffset().Ticks() % TimeSpan::TicksPerMinute);
}

TEST(TimeZoneInfoTest, ConversionsAgreeWithEachOther) {
    const auto local = TimeZoneInfo::Local();
    for (int64_t ticks : {int64_t{0}, DateTime(1969, 12, 31, 23, 59, 59).Ticks(), DateTime(2025, 1, 15).Ticks(),
                          DateTime(2025, 7, 15).Ticks(), DateTime::MaxTicks}) {
        SCOPED_TRACE(ticks);
        const TimeSpan offset = local->GetOffsetForUtc(ticks);
        EXPECT_EQ(offset, local->GetUtcOffset(DateTime(ticks, DateTimeKind::Utc)));
        EXPECT_FALSE(local->IsInvalidTime(DateTime(ticks, DateTimeKind::Utc)));

        int64_t expected = ticks + offset.Ticks();
        expected = expected < 0 ? 0 : (expected > DateTime::MaxTicks ? DateTime::MaxTicks : expected);
        const DateTime converted = DateTime::UtcToLocal(ticks);
        EXPECT_EQ(expected, converted.Ticks());
        EXPECT_EQ(DateTimeKind::Local, converted.Kind());
        // Utc and Unspecified values are both taken as UTC.
        EXPECT_EQ(expected, DateTime(ticks, DateTimeKind::Utc).ToLocalTime().Ticks());
        EXPECT_EQ(expected, DateTime(ticks, DateTimeKind::Unspecified).ToLocalTime().Ticks());
        const DateTime already(ticks, DateTimeKind::Local);
        EXPECT_EQ(ticks, already.ToLocalTime().Ticks());
        EXPECT_EQ(DateTimeKind::Local, already.ToLocalTime().Kind());
    }

    const DateTimeOffset now = DateTimeOffset::Now();
    EXPECT_EQ(local->GetOffsetForUtc(now.UtcTicks()), now.Offset());
    EXPECT_EQ(now.UtcTicks() + now.Offset().Ticks(), now.ClockDateTime().Ticks());
}

TEST(TimeZoneInfoTest, SystemZoneReadsAFailingCallAsZero) {
    const SystemZone zone("Local");
    EXPECT_EQ("Local", zone.Name());
    for (int64_t seconds : {INT64_MAX, INT64_MIN}) {
        const SystemZone::Offset offset = zone.GetOffset(seconds);
        EXPECT_EQ(0, offset.minutes);
        EXPECT_EQ(0, offset.daylight);
    }
}

// ---- Tests for one zone, each run in a process with TZ set -------------------

class ZoneTest : public ::testing::Test {
protected:
    void RequireZone(const char* name) {
        const char* tz = std::getenv("TZ");
        if (tz == nullptr || std::string(tz) != name) GTEST_SKIP() << "needs TZ=" << name;
        zone_ = TimeZoneInfo::Local();
    }

    struct LocalCase {
        DateTime clock;
        bool invalid;
        bool ambiguous;
        int64_t offsetMinutes;
    };

    void CheckLocalCases(const std::vector<LocalCase>& cases) {
        for (const auto& c : cases) {
            for (DateTimeKind kind : {DateTimeKind::Local, DateTimeKind::Unspecified}) {
                const DateTime value(c.clock.Ticks(), kind);
                SCOPED_TRACE(std::to_string(value.Year()) + "-" + std::to_string(value.Month()) + "-" +
                             std::to_string(value.Day()) + " " + std::to_string(value.Hour()) + ":" +
                             std::to_string(value.Minute()) + ":" + std::to_string(value.Second()) + " kind " +
                             std::to_string(static_cast<int>(kind)));
                EXPECT_EQ(c.invalid, zone_->IsInvalidTime(value));
                EXPECT_EQ(c.ambiguous, zone_->IsAmbiguousTime(value));
                EXPECT_EQ(Minutes(c.offsetMinutes), zone_->GetUtcOffset(value));
            }
        }
    }

    std::shared_ptr<const TimeZoneInfo> zone_;
};

class NewYorkZoneTest : public ZoneTest {
protected:
    void SetUp() override { RequireZone("America/New_York"); }
};

class SydneyZoneTest : public ZoneTest {
protected:
    void SetUp() override { RequireZone("Australia/Sydney"); }
};

class CaracasZoneTest : public ZoneTest {
protected:
    void SetUp() override { RequireZone("America/Caracas"); }
};

class TokyoZoneTest : public ZoneTest {
protected:
    void SetUp() override { RequireZone("Asia/Tokyo"); }
};

TEST_F(NewYorkZoneTest, BaseOffsetIsStandardTimeInAnySeason) {
    EXPECT_EQ(Minutes(-300), zone_->BaseUtcOffset());
    EXPECT_TRUE(zone_->SupportsDaylightSavingTime());
}

TEST_F(NewYorkZoneTest, GapIsInvalidAndOverlapAmbiguousBothWithStandardOffset) {
    CheckLocalCases({
        {DateTime(2025, 1, 15, 12, 0, 0), false, false, -300},
        {DateTime(2025, 7, 1, 12, 0, 0), false, false, -240},
        {DateTime(2025, 3, 9, 1, 59, 59), false, false, -300},
        {DateTime(2025, 3, 9, 2, 0, 0), true, false, -300},
        {DateTime(2025, 3, 9, 2, 30, 0), true, false, -300},
        {DateTime(2025, 3, 9, 2, 59, 59), true, false, -300},
        {DateTime(2025, 3, 9, 3, 0, 0), false, false, -240},
        {DateTime(2025, 3, 8, 2, 30, 0), false, false, -300},
        {DateTime(2025, 11, 2, 0, 59, 59), false, false, -240},
        {DateTime(2025, 11, 2, 1, 0, 0), false, true, -300},
        {DateTime(2025, 11, 2, 1, 30, 0), false, true, -300},
        {DateTime(2025, 11, 2, 1, 59, 59), false, true, -300},
        {DateTime(2025, 11, 2, 2, 0, 0), false, false, -300},
        // Local mean time: -4:56:02, truncated toward zero.
        {DateTime(1800, 1, 1), false, false, -296},
    });
}

TEST_F(NewYorkZoneTest, AnalysisOfTheGapAndTheOverlap) {
    const SystemZone system("Local");
    const SystemZone::LocalAnalysis gap = system.AnalyzeLocal(DateTime(2025, 3, 9, 2, 30, 0).Ticks());
    EXPECT_EQ(-300, gap.offsetBefore);
    EXPECT_EQ(-240, gap.offsetAfter);
    EXPECT_EQ(0, gap.daylightBefore);
    EXPECT_EQ(1, gap.daylightAfter);
    EXPECT_EQ(1, gap.invalid);
    EXPECT_EQ(0, gap.ambiguous);
    EXPECT_EQ(0, gap.resolvedOffset);

    const SystemZone::LocalAnalysis overlap = system.AnalyzeLocal(DateTime(2025, 11, 2, 1, 30, 0).Ticks());
    EXPECT_EQ(-240, overlap.offsetBefore);
    EXPECT_EQ(-300, overlap.offsetAfter);
    EXPECT_EQ(1, overlap.daylightBefore);
    EXPECT_EQ(0, overlap.daylightAfter);
    EXPECT_EQ(1, overlap.ambiguous);
    EXPECT_EQ(0, overlap.invalid);

    // Near a change but outside it: the consistent side wins.
    EXPECT_EQ(-240, system.AnalyzeLocal(DateTime(2025, 3, 9, 3, 30, 0).Ticks()).resolvedOffset);
    EXPECT_EQ(-300, system.AnalyzeLocal(DateTime(2025, 3, 9, 1, 30, 0).Ticks()).resolvedOffset);
    EXPECT_EQ(-300, system.AnalyzeLocal(DateTime(2025, 11, 2, 2, 30, 0).Ticks()).resolvedOffset);

    const SystemZone::Offset summer = system.GetOffset(DateTime::TicksToUnixSeconds(DateTime(2025, 7, 1).Ticks()));
    EXPECT_EQ(-240, summer.minutes);
    EXPECT_EQ(1, summer.daylight);
}

TEST_F(NewYorkZoneTest, UtcValuesAnswerForTheInstant) {
    const DateTime beforeSpring(2025, 3, 9, 6, 59, 59, DateTimeKind::Utc);
    const DateTime atSpring(2025, 3, 9, 7, 0, 0, DateTimeKind::Utc);
    EXPECT_EQ(Minutes(-300), zone_->GetUtcOffset(beforeSpring));
    EXPECT_EQ(Minutes(-240), zone_->GetUtcOffset(atSpring));
    EXPECT_EQ(Minutes(-240), zone_->GetOffsetForUtc(atSpring.Ticks()));
    EXPECT_EQ(Minutes(-300), zone_->GetOffsetForUtc(beforeSpring.Ticks()));

    // Both UTC instants that show 01:30 on the autumn night map to an
    // ambiguous clock time; a Utc value is never invalid.
    const DateTime firstOneThirty(2025, 11, 2, 5, 30, 0, DateTimeKind::Utc);
    const DateTime secondOneThirty(2025, 11, 2, 6, 30, 0, DateTimeKind::Utc);
    EXPECT_TRUE(zone_->IsAmbiguousTime(firstOneThirty));
    EXPECT_TRUE(zone_->IsAmbiguousTime(secondOneThirty));
    EXPECT_FALSE(zone_->IsAmbiguousTime(DateTime(2025, 11, 2, 7, 30, 0, DateTimeKind::Utc)));
    EXPECT_FALSE(zone_->IsInvalidTime(DateTime(2025, 3, 9, 2, 30, 0, DateTimeKind::Utc)));

    const DateTime first = firstOneThirty.ToLocalTime();
    const DateTime second = DateTime::UtcToLocal(secondOneThirty.Ticks());
    EXPECT_EQ(DateTime(2025, 11, 2, 1, 30, 0).Ticks(), first.Ticks());
    EXPECT_EQ(DateTime(2025, 11, 2, 1, 30, 0).Ticks(), second.Ticks());
    EXPECT_EQ(DateTimeKind::Local, first.Kind());
    EXPECT_EQ(DateTime(2025, 3, 9, 3, 0, 0).Ticks(), atSpring.ToLocalTime().Ticks());
    EXPECT_EQ(DateTime(2025, 3, 9, 1, 59, 59).Ticks(), beforeSpring.ToLocalTime().Ticks());

    // West of UTC the first instants clamp to the start of the range.
    EXPECT_EQ(0, DateTime::UtcToLocal(0).Ticks());
}

TEST_F(NewYorkZoneTest, DateTimeOffsetFromLocalValues) {
    const DateTime summer(2025, 7, 1, 12, 0, 0, DateTimeKind::Local);
    const DateTimeOffset fromSummer(summer);
    EXPECT_EQ(-240, fromSummer.OffsetMinutes());
    EXPECT_EQ(summer.Ticks() + 4 * TimeSpan::TicksPerHour, fromSummer.UtcTicks());
    EXPECT_EQ(summer.Ticks(), fromSummer.ClockDateTime().Ticks());

    // Inside the gap the standard offset applies.
    const DateTimeOffset inGap(DateTime(2025, 3, 9, 2, 30, 0));
    EXPECT_EQ(-300, inGap.OffsetMinutes());
    EXPECT_EQ(DateTime(2025, 3, 9, 7, 30, 0).Ticks(), inGap.UtcTicks());

    EXPECT_EQ(summer.Ticks() + 4 * TimeSpan::TicksPerHour, DateTimeOffset(summer, Minutes(-240)).UtcTicks());
    ExpectFailure([&] { DateTimeOffset(summer, Minutes(-300)); }, "ArgumentException",
                  "The UTC Offset of the local dateTime parameter does not match the offset argument. "
                  "(Parameter 'offset')");
    // Unspecified values take any offset.
    const DateTime unspecified(summer.Ticks(), DateTimeKind::Unspecified);
    EXPECT_EQ(summer.Ticks() - TimeSpan::TicksPerHour, DateTimeOffset(unspecified, Minutes(60)).UtcTicks());

    // The zone's offset carries the last clock time past the end of the range.
    ExpectFailure([] { DateTimeOffset{DateTime::MaxValue}; }, "ArgumentOutOfRangeException",
                  "The UTC time represented when the offset is applied must be between year 0 and 10,000. "
                  "(Parameter 'offset')");

    const DateTimeOffset now = DateTimeOffset::Now();
    EXPECT_TRUE(now.OffsetMinutes() == -240 || now.OffsetMinutes() == -300) << now.OffsetMinutes();
}

TEST_F(SydneyZoneTest, BaseOffsetIsStandardTimeInTheSouthernSummerToo) {
    EXPECT_EQ(Minutes(600), zone_->BaseUtcOffset());
    CheckLocalCases({
        {DateTime(2025, 1, 15, 12, 0, 0), false, false, 660},
        {DateTime(2025, 7, 15, 12, 0, 0), false, false, 600},
        {DateTime(2025, 10, 5, 2, 30, 0), true, false, 600},
        {DateTime(2025, 4, 6, 2, 30, 0), false, true, 600},
    });
}

TEST_F(CaracasZoneTest, OffsetChangesWithoutDaylightSavingAreNeitherGapsNorOverlaps) {
    EXPECT_EQ(Minutes(-240), zone_->BaseUtcOffset());
    // 2007-12-09 03:00 went back to 02:30 (-4:00 to -4:30); 2016-05-01 02:30
    // went forward to 03:00. The offset before the change is used inside.
    CheckLocalCases({
        {DateTime(2007, 12, 9, 2, 45, 0), false, false, -240},
        {DateTime(2016, 5, 1, 2, 45, 0), false, false, -270},
        {DateTime(2016, 5, 1, 3, 15, 0), false, false, -240},
    });
    const SystemZone system("Local");
    EXPECT_EQ(1, system.AnalyzeLocal(DateTime(2007, 12, 9, 2, 45, 0).Ticks()).ambiguous);
    EXPECT_EQ(1, system.AnalyzeLocal(DateTime(2016, 5, 1, 2, 45, 0).Ticks()).invalid);
}

TEST_F(TokyoZoneTest, WithoutDaylightSavingTheBaseOffsetIsTheCurrentOne) {
    EXPECT_EQ(Minutes(540), zone_->BaseUtcOffset());
    EXPECT_TRUE(zone_->SupportsDaylightSavingTime());
    CheckLocalCases({
        {DateTime(2025, 1, 15, 12, 0, 0), false, false, 540},
        {DateTime(2025, 7, 15, 12, 0, 0), false, false, 540},
    });
    EXPECT_EQ(540, DateTimeOffset::Now().OffsetMinutes());
}

}  // namespace TimeZoneInfoTestsLocal
}  // namespace Veltrane::DotNet
