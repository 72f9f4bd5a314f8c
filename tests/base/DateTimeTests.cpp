#include "base/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "base/DateTimeOffset.h"
#include "base/Exception.h"
#include "base/TimeSpan.h"
#include "tests/base/TimeTestSupport.h"

namespace Veltrane::DotNet {
namespace DateTimeTestsLocal {

using TimeTestSupport::ExpectFailure;

constexpr const char* TicksMessage =
    "Ticks must be between DateTime.MinValue.Ticks and DateTime.MaxValue.Ticks. (Parameter 'ticks')";
constexpr const char* KindMessage = "Invalid DateTimeKind value. (Parameter 'kind')";
constexpr const char* DateMessage = "Year, Month, and Day parameters describe an un-representable DateTime.";
constexpr const char* TimeMessage = "Hour, Minute, and Second parameters describe an un-representable DateTime.";
constexpr const char* MillisecondMessage = "Valid values are between 0 and 999, inclusive. (Parameter 'millisecond')";
constexpr const char* UnrepresentableMessage =
    "The added or subtracted value results in an un-representable DateTime. (Parameter 'value')";
constexpr const char* AddRangeMessage = "Value to add was out of range. (Parameter 'value')";
constexpr const char* TimeSpanOverflowMessage = "TimeSpan overflowed because the duration is too long.";
constexpr const char* OutOfRange = "ArgumentOutOfRangeException";
constexpr const char* Argument = "ArgumentException";
constexpr const char* Overflow = "OverflowException";

constexpr DateTimeKind BadKind(int32_t value) { return static_cast<DateTimeKind>(value); }

// ---- TimeSpan -------------------------------------------------------------

TEST(TimeSpanTest, FromMinutesAcceptsTheWholeTickRangeOnly) {
    EXPECT_EQ(15'372'286'728 * 600'000'000, TimeSpan::FromMinutes(15'372'286'728).Ticks());
    EXPECT_EQ(-15'372'286'728 * 600'000'000, TimeSpan::FromMinutes(-15'372'286'728).Ticks());
    EXPECT_EQ(-90 * TimeSpan::TicksPerMinute, TimeSpan::FromMinutes(-90).Ticks());
    ExpectFailure([] { TimeSpan::FromMinutes(15'372'286'729); }, OutOfRange, TimeSpanOverflowMessage);
    ExpectFailure([] { TimeSpan::FromMinutes(-15'372'286'729); }, OutOfRange, TimeSpanOverflowMessage);
    ExpectFailure([] { TimeSpan::FromMinutes(INT64_MIN); }, OutOfRange, TimeSpanOverflowMessage);
}

TEST(TimeSpanTest, NegateAndAddReportOverflow) {
    EXPECT_EQ(-5, TimeSpan(5).Negate().Ticks());
    EXPECT_EQ(-INT64_MAX, TimeSpan(INT64_MAX).Negate().Ticks());
    ExpectFailure([] { TimeSpan(INT64_MIN).Negate(); }, Overflow,
                  "Negating the minimum value of a twos complement number is invalid.");

    EXPECT_EQ(INT64_MAX, TimeSpan::Add(TimeSpan(INT64_MAX - 1), TimeSpan(1)).Ticks());
    EXPECT_EQ(-1, (TimeSpan(INT64_MAX) + TimeSpan(INT64_MIN)).Ticks());
    // The same text as FromMinutes, but an OverflowException.
    ExpectFailure([] { TimeSpan::Add(TimeSpan(INT64_MAX), TimeSpan(1)); }, Overflow, TimeSpanOverflowMessage);
    ExpectFailure([] { TimeSpan::Add(TimeSpan(INT64_MIN), TimeSpan(-1)); }, Overflow, TimeSpanOverflowMessage);
}

// ---- DateTime construction ------------------------------------------------

TEST(DateTimeTest, ConstructorChecksInTheirOrder) {
    struct Case {
        const char* name;
        std::function<void()> build;
        const char* type;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"negative ticks before kind", [] { DateTime(-1, BadKind(7)); }, OutOfRange, TicksMessage},
        {"ticks above max", [] { DateTime(DateTime::MaxTicks + 1); }, OutOfRange, TicksMessage},
        {"smallest ticks", [] { DateTime(INT64_MIN, DateTimeKind::Utc); }, OutOfRange, TicksMessage},
        {"kind 3", [] { DateTime(0, BadKind(3)); }, Argument, KindMessage},
        {"kind -1", [] { DateTime(0, BadKind(-1)); }, Argument, KindMessage},
        {"29 Feb 2001", [] { DateTime(2001, 2, 29); }, OutOfRange, DateMessage},
        {"29 Feb 1900", [] { DateTime(1900, 2, 29); }, OutOfRange, DateMessage},
        {"year 0", [] { DateTime(0, 1, 1); }, OutOfRange, DateMessage},
        {"year 10000", [] { DateTime(10000, 1, 1); }, OutOfRange, DateMessage},
        {"month 13", [] { DateTime(2000, 13, 1); }, OutOfRange, DateMessage},
        {"month 0", [] { DateTime(2000, 0, 1); }, OutOfRange, DateMessage},
        {"day 0", [] { DateTime(2000, 1, 0); }, OutOfRange, DateMessage},
        {"31 April", [] { DateTime(2000, 4, 31); }, OutOfRange, DateMessage},
        {"date before kind (4 parts)", [] { DateTime(2000, 13, 1, BadKind(5)); }, OutOfRange, DateMessage},
        {"kind after a good date (4 parts)", [] { DateTime(2000, 2, 29, BadKind(5)); }, Argument, KindMessage},
        {"kind before date (7 parts)", [] { DateTime(2000, 13, 1, 0, 0, 0, BadKind(5)); }, Argument, KindMessage},
        {"date before time", [] { DateTime(2000, 13, 1, 24, 0, 0); }, OutOfRange, DateMessage},
        {"hour 24", [] { DateTime(2000, 1, 1, 24, 0, 0); }, OutOfRange, TimeMessage},
        {"minute -1", [] { DateTime(2000, 1, 1, 0, -1, 0); }, OutOfRange, TimeMessage},
        {"second 60", [] { DateTime(2000, 1, 1, 0, 0, 60); }, OutOfRange, TimeMessage},
        {"time before millisecond", [] { DateTime(2000, 1, 1, 24, 0, 0, 1000); }, OutOfRange, TimeMessage},
        {"millisecond 1000", [] { DateTime(2000, 1, 1, 0, 0, 0, 1000); }, OutOfRange, MillisecondMessage},
        {"millisecond -1", [] { DateTime(2000, 1, 1, 0, 0, 0, -1); }, OutOfRange, MillisecondMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectFailure(c.build, c.type, c.message);
    }
}

TEST(DateTimeTest, PartsConstructorsBuildTheExpectedTicks) {
    EXPECT_EQ(0, DateTime(1, 1, 1).Ticks());
    EXPECT_EQ(DateTime::UnixEpochTicks, DateTime(1970, 1, 1).Ticks());
    const DateTime leapDay(2000, 2, 29, DateTimeKind::Local);
    EXPECT_EQ(DateTimeKind::Local, leapDay.Kind());
    EXPECT_EQ(630'873'792'000'000'000, leapDay.Ticks());

    const DateTime last(9999, 12, 31, 23, 59, 59, 999, DateTimeKind::Utc);
    EXPECT_EQ(DateTime::MaxTicks - 9'999, last.Ticks());
    EXPECT_EQ(DateTimeKind::Utc, last.Kind());
    ExpectFailure([&] { last.AddMilliseconds(1); }, OutOfRange, UnrepresentableMessage);

    const DateTime sample(2009, 6, 15, 13, 45, 30, 7);
    EXPECT_EQ(2009, sample.Year());
    EXPECT_EQ(6, sample.Month());
    EXPECT_EQ(15, sample.Day());
    EXPECT_EQ(13, sample.Hour());
    EXPECT_EQ(45, sample.Minute());
    EXPECT_EQ(30, sample.Second());
    EXPECT_EQ(7, sample.Millisecond());
    EXPECT_EQ(1, sample.DayOfWeek());  // a Monday

    EXPECT_EQ(0, DateTime::MinValue.Ticks());
    EXPECT_EQ(DateTime::MaxTicks, DateTime::MaxValue.Ticks());
    EXPECT_EQ(DateTimeKind::Unspecified, DateTime::MaxValue.Kind());
}

TEST(DateTimeTest, DayOfWeekOfKnownDays) {
    EXPECT_EQ(1, DateTime(1, 1, 1).DayOfWeek());                   // Monday
    EXPECT_EQ(4, DateTime(1970, 1, 1).DayOfWeek());                // Thursday
    EXPECT_EQ(0, DateTime(2025, 3, 9).DayOfWeek());                // Sunday
    EXPECT_EQ(5, DateTime(9999, 12, 31, 23, 59, 59).DayOfWeek());  // Friday
}

// Walks every day of the range with a plain counter and compares both ways.
TEST(DateTimeTest, EveryDayOfTheRangeRoundTrips) {
    int32_t year = 1, month = 1, day = 1, weekday = 1;
    auto monthLength = [](int32_t y, int32_t m) {
        static const int32_t lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        return m == 2 && leap ? 29 : lengths[m - 1];
    };
    int mismatches = 0;
    for (int64_t n = 0; n <= DateTime::LastDayNumber && mismatches < 5; ++n) {
        const int64_t ticks = n * DateTime::TicksPerDay + (n % 24) * DateTime::TicksPerHour;
        int32_t y, m, d;
        DateTime::GetDateParts(ticks, y, m, d);
        if (y != year || m != month || d != day ||
            DateTime::DateToTicks(year, month, day) != n * DateTime::TicksPerDay ||
            DateTime(ticks).DayOfWeek() != weekday) {
            ++mismatches;
            ADD_FAILURE() << "day " << n << ": expected " << year << "-" << month << "-" << day << ", got " << y << "-"
                          << m << "-" << d;
        }
        weekday = (weekday + 1) % 7;
        if (++day > monthLength(year, month)) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
    EXPECT_EQ(10000, year);
}

TEST(DateTimeTest, LeapYearsAndMonthLengths) {
    EXPECT_TRUE(DateTime::IsLeapYear(2000));
    EXPECT_TRUE(DateTime::IsLeapYear(2004));
    EXPECT_FALSE(DateTime::IsLeapYear(1900));
    EXPECT_FALSE(DateTime::IsLeapYear(2001));
    EXPECT_FALSE(DateTime::IsLeapYear(9999));
    const char* yearMessage = "Year must be between 1 and 9999. (Parameter 'year')";
    ExpectFailure([] { DateTime::IsLeapYear(0); }, OutOfRange, yearMessage);
    ExpectFailure([] { DateTime::IsLeapYear(10000); }, OutOfRange, yearMessage);

    EXPECT_EQ(29, DateTime::DaysInMonth(2000, 2));
    EXPECT_EQ(28, DateTime::DaysInMonth(1900, 2));
    EXPECT_EQ(31, DateTime::DaysInMonth(9999, 12));
    EXPECT_EQ(30, DateTime::DaysInMonth(1, 4));
    const char* monthMessage = "Month must be between one and twelve. (Parameter 'month')";
    ExpectFailure([] { DateTime::DaysInMonth(0, 13); }, OutOfRange, monthMessage);  // month checked first
    ExpectFailure([] { DateTime::DaysInMonth(2000, 0); }, OutOfRange, monthMessage);
    ExpectFailure([] { DateTime::DaysInMonth(0, 1); }, OutOfRange, yearMessage);
}

// ---- DateTime arithmetic --------------------------------------------------

TEST(DateTimeTest, AddTicksAndSubtractStayInRange) {
    const DateTime start(2000, 1, 1, DateTimeKind::Utc);
    const DateTime later = start.AddTicks(12345);
    EXPECT_EQ(start.Ticks() + 12345, later.Ticks());
    EXPECT_EQ(DateTimeKind::Utc, later.Kind());
    EXPECT_EQ(start.Ticks() - 7, start.Subtract(TimeSpan(7)).Ticks());
    EXPECT_EQ(DateTimeKind::Utc, start.Subtract(TimeSpan(7)).Kind());
    EXPECT_EQ(DateTime::MaxTicks, DateTime::MinValue.AddTicks(DateTime::MaxTicks).Ticks());

    // Sums that overflow 64 bits must not wrap back into the range.
    const std::vector<std::pair<int64_t, int64_t>> bad = {
        {0, -1},        {DateTime::MaxTicks, 1},         {DateTime::MaxTicks, INT64_MAX},
        {0, INT64_MIN}, {DateTime::MaxTicks, INT64_MIN},
    };
    for (const auto& pair : bad) {
        SCOPED_TRACE(std::to_string(pair.first) + " + " + std::to_string(pair.second));
        ExpectFailure([&] { DateTime(pair.first).AddTicks(pair.second); }, OutOfRange, UnrepresentableMessage);
    }
    ExpectFailure([] { DateTime::MinValue.Subtract(TimeSpan(1)); }, OutOfRange, UnrepresentableMessage);
    ExpectFailure([] { DateTime::MinValue.Subtract(TimeSpan(INT64_MIN)); }, OutOfRange, UnrepresentableMessage);
    ExpectFailure([] { DateTime::MaxValue.Subtract(TimeSpan(INT64_MIN)); }, OutOfRange, UnrepresentableMessage);
    ExpectFailure([] { DateTime::MaxValue.Subtract(TimeSpan(-1)); }, OutOfRange, UnrepresentableMessage);
}

TEST(DateTimeTest, AddMillisecondsAndDaysSplitIntegralAndFraction) {
    const DateTime start(2000, 1, 1, 12, 0, 0, DateTimeKind::Local);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double milliseconds;
        int64_t addedTicks;
    };
    const std::vector<Case> cases = {
        {nan, 0}, {0.5, 5'000}, {-0.00001, 0}, {1.00005, 10'000}, {-1.5, -15'000}, {1234.56789, 12'345'678},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.milliseconds);
        const DateTime result = start.AddMilliseconds(c.milliseconds);
        EXPECT_EQ(start.Ticks() + c.addedTicks, result.Ticks());
        EXPECT_EQ(DateTimeKind::Local, result.Kind());
    }
    ExpectFailure([&] { start.AddMilliseconds(inf); }, OutOfRange, AddRangeMessage);
    ExpectFailure([&] { start.AddMilliseconds(-inf); }, OutOfRange, AddRangeMessage);
    ExpectFailure([&] { start.AddMilliseconds(315'537'897'600'000.0); }, OutOfRange, AddRangeMessage);
    // At the limit of units the range of the date decides.
    EXPECT_EQ(315'537'897'599'999 * 10'000, DateTime::MinValue.AddMilliseconds(315'537'897'599'999.0).Ticks());
    ExpectFailure([&] { start.AddMilliseconds(315'537'897'599'999.0); }, OutOfRange, UnrepresentableMessage);

    EXPECT_EQ(start.Ticks() + 3 * DateTime::TicksPerDay / 2, start.AddDays(1.5).Ticks());
    EXPECT_EQ(start.Ticks() - DateTime::TicksPerDay / 4, start.AddDays(-0.25).Ticks());
    EXPECT_EQ(start.Ticks(), start.AddDays(nan).Ticks());
    EXPECT_EQ(DateTime(9999, 12, 31).Ticks(), DateTime::MinValue.AddDays(3'652'058).Ticks());
    ExpectFailure([&] { start.AddDays(3'652'059); }, OutOfRange, AddRangeMessage);
    ExpectFailure([&] { start.AddDays(-3'652'058.5); }, OutOfRange, AddRangeMessage);
}

TEST(DateTimeTest, AddYearsClampsTheLeapDay) {
    const DateTime leapDay(2000, 2, 29, 13, 14, 15, 16, DateTimeKind::Utc);
    const DateTime nextYear = leapDay.AddYears(1);
    EXPECT_EQ(DateTime(2001, 2, 28, 13, 14, 15, 16).Ticks(), nextYear.Ticks());
    EXPECT_EQ(DateTimeKind::Utc, nextYear.Kind());
    EXPECT_EQ(DateTime(2004, 2, 29, 13, 14, 15, 16).Ticks(), leapDay.AddYears(4).Ticks());
    EXPECT_EQ(DateTime(1996, 2, 29, 13, 14, 15, 16).Ticks(), leapDay.AddYears(-4).Ticks());
    EXPECT_EQ(DateTime(1900, 2, 28, 13, 14, 15, 16).Ticks(), leapDay.AddYears(-100).Ticks());
    EXPECT_EQ(DateTime(2001, 3, 1).Ticks(), DateTime(2000, 3, 1).AddYears(1).Ticks());
    EXPECT_EQ(DateTime(9999, 1, 1).Ticks(), DateTime(1, 1, 1).AddYears(9998).Ticks());

    const char* yearsMessage = "Years value must be between +/-10000. (Parameter 'years')";
    ExpectFailure([&] { leapDay.AddYears(10'001); }, OutOfRange, yearsMessage);
    ExpectFailure([&] { leapDay.AddYears(-10'001); }, OutOfRange, yearsMessage);
    ExpectFailure([&] { leapDay.AddYears(INT32_MIN); }, OutOfRange, yearsMessage);
    ExpectFailure([&] { leapDay.AddYears(10'000); }, OutOfRange, UnrepresentableMessage);
    ExpectFailure([] { DateTime(9999, 1, 1).AddYears(1); }, OutOfRange, UnrepresentableMessage);
    ExpectFailure([] { DateTime(9999, 12, 31, 23, 59, 59).AddYears(1); }, OutOfRange, UnrepresentableMessage);
    ExpectFailure([] { DateTime(1, 12, 31).AddYears(-1); }, OutOfRange, UnrepresentableMessage);
}

TEST(DateTimeTest, UnixEpochIsOneSharedUtcValue) {
    const DateTime& epoch = DateTime::UnixEpoch();
    EXPECT_EQ(621'355'968'000'000'000, epoch.Ticks());
    EXPECT_EQ(DateTimeKind::Utc, epoch.Kind());
    std::vector<const DateTime*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &DateTime::UnixEpoch(); });
    for (auto& thread : threads) thread.join();
    for (const DateTime* p : seen) EXPECT_EQ(&epoch, p);
}

TEST(DateTimeTest, UnixSecondsRoundTowardThePast) {
    const int64_t epoch = DateTime::UnixEpochTicks;
    EXPECT_EQ(0, DateTime::TicksToUnixSeconds(epoch));
    EXPECT_EQ(0, DateTime::TicksToUnixSeconds(epoch + 9'999'999));
    EXPECT_EQ(1, DateTime::TicksToUnixSeconds(epoch + 10'000'000));
    EXPECT_EQ(-1, DateTime::TicksToUnixSeconds(epoch - 1));
    EXPECT_EQ(-1, DateTime::TicksToUnixSeconds(epoch - 10'000'000));
    EXPECT_EQ(-2, DateTime::TicksToUnixSeconds(epoch - 10'000'001));
    EXPECT_EQ(-62'135'596'800, DateTime::TicksToUnixSeconds(0));
    EXPECT_EQ(253'402'300'799, DateTime::TicksToUnixSeconds(DateTime::MaxTicks));
}

// ---- DateTimeOffset without the local zone ----------------------------------

TEST(DateTimeOffsetTest, OffsetsMustBeWholeMinutesWithinFourteenHours) {
    const char* wholeMinutes = "Offset must be specified in whole minutes. (Parameter 'offset')";
    const char* fourteenHours = "Offset must be within plus or minus 14 hours. (Parameter 'offset')";
    EXPECT_EQ(840, DateTimeOffset::ValidateOffset(TimeSpan(14 * TimeSpan::TicksPerHour)));
    EXPECT_EQ(-840, DateTimeOffset::ValidateOffset(TimeSpan(-14 * TimeSpan::TicksPerHour)));
    EXPECT_EQ(-330, DateTimeOffset::ValidateOffset(TimeSpan::FromMinutes(-330)));
    ExpectFailure([] { DateTimeOffset::ValidateOffset(TimeSpan::FromMinutes(841)); }, OutOfRange, fourteenHours);
    ExpectFailure([] { DateTimeOffset::ValidateOffset(TimeSpan::FromMinutes(-841)); }, OutOfRange, fourteenHours);
    ExpectFailure([] { DateTimeOffset::ValidateOffset(TimeSpan(30 * TimeSpan::TicksPerSecond)); }, Argument,
                  wholeMinutes);
    // Whole minutes are checked before the range.
    ExpectFailure([] { DateTimeOffset::ValidateOffset(TimeSpan(INT64_MAX)); }, Argument, wholeMinutes);
    ExpectFailure([] { DateTimeOffset::ValidateOffset(TimeSpan::FromMinutes(100'000)); }, OutOfRange, fourteenHours);
}

TEST(DateTimeOffsetTest, UtcRangeIsCheckedWithoutOverflow) {
    const char* utcMessage =
        "The UTC time represented when the offset is applied must be between year 0 and 10,000. "
        "(Parameter 'offset')";
    const TimeSpan hour(TimeSpan::TicksPerHour);
    EXPECT_EQ(TimeSpan::TicksPerHour, DateTimeOffset::ValidateUtc(0, -hour));
    EXPECT_EQ(DateTime::MaxTicks - TimeSpan::TicksPerHour, DateTimeOffset::ValidateUtc(DateTime::MaxTicks, hour));
    ExpectFailure([&] { DateTimeOffset::ValidateUtc(0, hour); }, OutOfRange, utcMessage);
    ExpectFailure([&] { DateTimeOffset::ValidateUtc(DateTime::MaxTicks, -hour); }, OutOfRange, utcMessage);
    ExpectFailure([] { DateTimeOffset::ValidateUtc(INT64_MIN, TimeSpan(INT64_MAX)); }, OutOfRange, utcMessage);
    ExpectFailure([] { DateTimeOffset::ValidateUtc(INT64_MAX, TimeSpan(INT64_MIN)); }, OutOfRange, utcMessage);
}

TEST(DateTimeOffsetTest, ClockTicksConstructorChecksOffsetThenTicksThenUtc) {
    const TimeSpan hour(TimeSpan::TicksPerHour);
    ExpectFailure([] { DateTimeOffset(-1, TimeSpan(30 * TimeSpan::TicksPerSecond)); }, Argument,
                  "Offset must be specified in whole minutes. (Parameter 'offset')");
    ExpectFailure([&] { DateTimeOffset(-1, hour); }, OutOfRange, TicksMessage);
    ExpectFailure([&] { DateTimeOffset(0, hour); }, OutOfRange,
                  "The UTC time represented when the offset is applied must be between year 0 and 10,000. "
                  "(Parameter 'offset')");

    const DateTimeOffset value(0, -hour);
    EXPECT_EQ(TimeSpan::TicksPerHour, value.UtcTicks());
    EXPECT_EQ(-60, value.OffsetMinutes());
    EXPECT_EQ(-hour, value.Offset());
    EXPECT_EQ(0, value.ClockDateTime().Ticks());
    EXPECT_EQ(DateTimeKind::Unspecified, value.ClockDateTime().Kind());
    EXPECT_EQ(TimeSpan::TicksPerHour, value.UtcDateTime().Ticks());
    EXPECT_EQ(DateTimeKind::Utc, value.UtcDateTime().Kind());
}

TEST(DateTimeOffsetTest, UtcAndUnspecifiedValuesWithAnOffset) {
    const TimeSpan offset = TimeSpan::FromMinutes(330);
    const DateTime clock(2000, 1, 1, 12, 0, 0);
    const DateTimeOffset india(clock, offset);
    EXPECT_EQ(clock.Ticks() - offset.Ticks(), india.UtcTicks());
    EXPECT_EQ(330, india.OffsetMinutes());
    EXPECT_EQ(clock.Ticks(), india.ClockDateTime().Ticks());

    const DateTime utc(2000, 1, 1, 12, 0, 0, DateTimeKind::Utc);
    EXPECT_EQ(utc.Ticks(), DateTimeOffset(utc, TimeSpan()).UtcTicks());
    ExpectFailure([&] { DateTimeOffset(utc, TimeSpan::FromMinutes(1)); }, Argument,
                  "The UTC Offset for Utc DateTime instances must be 0. (Parameter 'offset')");

    // A Utc value keeps its ticks even at the end of the range, where a local
    // offset west of UTC would push it out.
    const DateTimeOffset last{DateTime(DateTime::MaxTicks, DateTimeKind::Utc)};
    EXPECT_EQ(DateTime::MaxTicks, last.UtcTicks());
    EXPECT_EQ(0, last.OffsetMinutes());
    const DateTimeOffset first{DateTime(0, DateTimeKind::Utc)};
    EXPECT_EQ(0, first.UtcTicks());
}

TEST(DateTimeOffsetTest, UnixMillisecondsRange) {
    EXPECT_EQ(0, DateTimeOffset::FromUnixTimeMilliseconds(-62'135'596'800'000).UtcTicks());
    EXPECT_EQ(DateTime::MaxTicks - 9'999, DateTimeOffset::FromUnixTimeMilliseconds(253'402'300'799'999).UtcTicks());
    EXPECT_EQ(DateTime::UnixEpochTicks, DateTimeOffset::FromUnixTimeMilliseconds(0).UtcTicks());
    EXPECT_EQ(0, DateTimeOffset::FromUnixTimeMilliseconds(0).OffsetMinutes());
    const std::string message =
        "Valid values are between -62135596800000 and 253402300799999, inclusive. (Parameter 'milliseconds')";
    ExpectFailure([] { DateTimeOffset::FromUnixTimeMilliseconds(253'402'300'800'000); }, OutOfRange, message);
    ExpectFailure([] { DateTimeOffset::FromUnixTimeMilliseconds(-62'135'596'800'001); }, OutOfRange, message);
    ExpectFailure([] { DateTimeOffset::FromUnixTimeMilliseconds(INT64_MIN); }, OutOfRange, message);

    for (int64_t ms : {int64_t{0}, int64_t{-1}, int64_t{1}, int64_t{1'234'567'890'123}, int64_t{-62'135'596'800'000},
                       int64_t{253'402'300'799'999}}) {
        EXPECT_EQ(ms, DateTimeOffset::FromUnixTimeMilliseconds(ms).ToUnixTimeMilliseconds());
    }
    // Sub-millisecond ticks are dropped toward the past of the UTC ticks.
    EXPECT_EQ(0, DateTimeOffset(DateTime::UnixEpochTicks + 9'999, TimeSpan()).ToUnixTimeMilliseconds());
    EXPECT_EQ(-1, DateTimeOffset(DateTime::UnixEpochTicks - 1, TimeSpan()).ToUnixTimeMilliseconds());
}

TEST(DateTimeOffsetTest, UtcNowReadsTheSystemClockInMicroseconds) {
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    const DateTimeOffset now = DateTimeOffset::UtcNow();
    const int64_t after = static_cast<int64_t>(std::time(nullptr));
    EXPECT_EQ(0, now.OffsetMinutes());
    EXPECT_EQ(0, now.UtcTicks() % 10);
    const int64_t seconds = DateTime::TicksToUnixSeconds(now.UtcTicks());
    EXPECT_GE(seconds, before - 1);
    EXPECT_LE(seconds, after + 1);
}

}  // namespace DateTimeTestsLocal
}  // namespace Veltrane::DotNet
