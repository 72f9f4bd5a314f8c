#include "base/DateTimeFormat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/CultureInfo.h"
#include "base/DateTime.h"
#include "base/DateTimeOffset.h"
#include "base/Exception.h"
#include "base/TextEncoding.h"
#include "tests/base/TimeTestSupport.h"

namespace Veltrane::DotNet {
namespace DateTimeFormatTestsLocal {

using TimeTestSupport::ExpectFailure;

constexpr const char* BadFormat = "Input string was not in a correct format.";
constexpr const char* CalendarRangeMessage =
    "Specified time is not supported in this calendar. It should be between the calendar's minimum and maximum "
    "supported dates.";

const CultureInfo& Culture(const char* name) { return *CultureInfo::GetCultureInfo(TextEncoding::Utf8ToUtf16(name)); }

// 2009-06-15 13:45:30.0070000, a Monday.
const int64_t Sample = DateTime(2009, 6, 15, 13, 45, 30).Ticks() + 70'000;

std::string Format(int64_t ticks, const char* format, const char* culture = "en-US",
                   DateTimeKind kind = DateTimeKind::Unspecified) {
    return TextEncoding::Utf16ToUtf8(
        DateTimeFormat::Format(ticks, kind, TextEncoding::Utf8ToUtf16(format), Culture(culture)));
}

TEST(DateTimeFormatTest, StandardFormatsOfEnUs) {
    struct Case {
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        {"d", "6/15/2009"},
        {"D", "Monday, June 15, 2009"},
        {"f", "Monday, June 15, 2009 1:45 PM"},
        {"g", "6/15/2009 1:45 PM"},
        {"G", "6/15/2009 1:45:30 PM"},
        {"", "6/15/2009 1:45:30 PM"},
        {"t", "1:45 PM"},
        {"T", "1:45:30 PM"},
        {"O", "2009-06-15T13:45:30.0070000"},
        {"o", "2009-06-15T13:45:30.0070000"},
        {"R", "Mon, 15 Jun 2009 13:45:30 GMT"},
        {"r", "Mon, 15 Jun 2009 13:45:30 GMT"},
        {"s", "2009-06-15T13:45:30"},
        {"u", "2009-06-15 13:45:30Z"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, Format(Sample, c.format)) << "format " << c.format;
    EXPECT_EQ("2009-06-15T13:45:30.0070000Z", Format(Sample, "O", "en-US", DateTimeKind::Utc));
    EXPECT_EQ("Mon, 15 Jun 2009 13:45:30 GMT", Format(Sample, "R", "en-US", DateTimeKind::Utc));
    EXPECT_EQ("Monday, June 15, 2009 1:45:30 PM", Format(Sample, "U", "en-US", DateTimeKind::Utc));
}

TEST(DateTimeFormatTest, StandardFormatsFollowTheCultureExceptTheFixedOnes) {
    EXPECT_EQ("15.06.2009", Format(Sample, "d", "de-DE"));
    EXPECT_EQ("Montag, 15. Juni 2009 13:45", Format(Sample, "f", "de-DE"));
    EXPECT_EQ("Monday, 15 June 2009 13:45:30", Format(Sample, "F", ""));
    EXPECT_EQ("June 15", Format(Sample, "M", ""));
    EXPECT_EQ("2009 June", Format(Sample, "y", ""));
    // The fixed formats use the invariant names whatever the culture.
    EXPECT_EQ("Mon, 15 Jun 2009 13:45:30 GMT", Format(Sample, "R", "de-DE"));
    EXPECT_EQ("2009-06-15T13:45:30", Format(Sample, "s", "th-TH"));
}

TEST(DateTimeFormatTest, UnknownSingleLettersAreErrors) {
    for (const char* letter : {"E", "e", "H", "K", "x", "z", "%", "/", " "})
        ExpectFailure([letter] { Format(Sample, letter); }, "FormatException", BadFormat);
}

TEST(DateTimeFormatTest, CustomTokens) {
    struct Case {
        int64_t ticks;
        const char* pattern;
        const char* expected;
    };
    const int64_t midnight5 = DateTime(2009, 6, 15, 0, 5, 0).Ticks();
    const int64_t round = DateTime(2009, 6, 15, 13, 45, 30).Ticks();
    const Case cases[] = {
        {Sample, "fff", "007"},
        {Sample, "FFF", "007"},
        {Sample, "fffffff", "0070000"},
        {Sample, "FFFFFFF", "007"},
        {Sample, "f", "0"},
        {Sample, "F", ""},
        {round, "ss.FF", "30"},
        {round, "ss.FFx", "30x"},
        {Sample, "ss.FF", "30"},
        {Sample, "ss.FFF", "30.007"},
        {midnight5, "h", "12"},
        {midnight5, "hh", "12"},
        {midnight5, "hhh", "12"},
        {midnight5, "H:m", "0:5"},
        {midnight5, "HHH:mmm", "00:05"},
        {Sample, "yyyyy", "02009"},
        {Sample, "y", "9"},
        {Sample, "yy", "09"},
        {Sample, "yyy", "2009"},
        {Sample, "d dd ddd dddd ddddd", "15 15 Mon Monday Monday"},
        {Sample, "M MM MMM MMMM MMMMM", "6 06 Jun June June"},
        {Sample, "t tt ttt", "P PM PM"},
        {midnight5, "tt", "AM"},
        {Sample, "g gg", "A.D. A.D."},
        {Sample, "HH:mm:ss", "13:45:30"},
        {Sample, "%d", "15"},
        {Sample, "%M/%y", "6/9"},
        {Sample, "\\d\\\\", "d\\"},
        {Sample, "''", ""},
        {Sample, "'a\\'b'", "a'b"},
        {Sample, "\"x'y\" d", "x'y 15"},
        {Sample, "'dd' d", "dd 15"},
        {Sample, "abc!", "abc!"},
        {Sample, "K", ""},
    };
    const DateFormatData& data = Culture("en-US").DateFormat;
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, TextEncoding::Utf16ToUtf8(DateTimeFormat::FormatCustom(
                                  c.ticks, DateTimeKind::Unspecified, TextEncoding::Utf8ToUtf16(c.pattern), data)))
            << "pattern " << c.pattern;
    }
    EXPECT_EQ(u"", DateTimeFormat::FormatCustom(Sample, DateTimeKind::Unspecified, u"", data));
    EXPECT_EQ(u"Z", DateTimeFormat::FormatCustom(Sample, DateTimeKind::Utc, u"K", data));
    EXPECT_EQ(u"ZZ", DateTimeFormat::FormatCustom(Sample, DateTimeKind::Utc, u"KK", data));
}

TEST(DateTimeFormatTest, SeparatorsComeFromTheCulture) {
    EXPECT_EQ("15.06.2009 13:45", Format(Sample, "dd/MM/yyyy HH:mm", "de-DE"));
    EXPECT_EQ("15-06-2009", Format(Sample, "dd/MM/yyyy", "hi-IN"));
    EXPECT_EQ("15/06/2009", Format(Sample, "dd'/'MM'/'yyyy", "de-DE"));
}

TEST(DateTimeFormatTest, GenitiveMonthNames) {
    EXPECT_EQ("15 июня", Format(Sample, "d MMMM", "ru-RU"));
    EXPECT_EQ("Июнь", Format(Sample, "MMMM", "ru-RU"));
    EXPECT_EQ("Июнь понедельник", Format(Sample, "MMMM dddd", "ru-RU"));
    EXPECT_EQ("июня 15", Format(Sample, "MMMM d", "ru-RU"));
    EXPECT_EQ("июня 15", Format(Sample, "MMMM dd", "ru-RU"));
    EXPECT_EQ("Июнь " + TextEncoding::Utf16ToUtf8(Culture("ru-RU").DateFormat.AbbreviatedDayNames[1]),
              Format(Sample, "MMMM ddd", "ru-RU"));
    // A "d" inside quoted text counts too.
    EXPECT_EQ("d июня", Format(Sample, "'d' MMMM", "ru-RU"));
    // A run of four d on the left sends the search to the right.
    EXPECT_EQ("понедельник июня 15", Format(Sample, "dddd MMMM d", "ru-RU"));
    EXPECT_EQ("понедельник Июнь", Format(Sample, "dddd MMMM", "ru-RU"));
    // Abbreviated names never take the genitive list.
    EXPECT_EQ("15 " + TextEncoding::Utf16ToUtf8(Culture("ru-RU").DateFormat.AbbreviatedMonthNames[5]),
              Format(Sample, "d MMM", "ru-RU"));
    // Where both lists are equal the rule does not apply.
    EXPECT_EQ("15 June", Format(Sample, "d MMMM"));
}

TEST(DateTimeFormatTest, CulturesCalendars) {
    EXPECT_EQ("2552", Format(Sample, "yyyy", "th-TH"));
    EXPECT_EQ("15 มิถุนายน 2552", Format(Sample, "D", "th-TH"));
    EXPECT_EQ("1404/06/31", Format(DateTime(2025, 9, 22).Ticks(), "yyyy/MM/dd", "fa-IR"));
    EXPECT_EQ("01/01/1318", Format(DateTime(1900, 4, 30).Ticks(), "dd/MM/yyyy", "ar-SA"));
    EXPECT_EQ("01/محرم/1318", Format(DateTime(1900, 4, 30).Ticks(), "D", "ar-SA"));

    const int64_t early = DateTime(1899, 1, 1, 10, 20, 30).Ticks();
    for (const char* pattern : {"d", "dd", "M", "MMM", "MMMM", "y", "yyyy", "HH:mm d"})
        ExpectFailure([early, pattern] { Format(early, pattern, "ar-SA"); }, "ArgumentOutOfRangeException",
                      CalendarRangeMessage);
    EXPECT_EQ("10:20:30", Format(early, "HH:mm:ss", "ar-SA"));
    EXPECT_EQ("الأحد 10", Format(early, "dddd HH", "ar-SA"));
}

TEST(DateTimeFormatTest, PatternErrors) {
    for (const char* pattern : {"%", "d%", "%%", "\\", "d\\", "'a\\", "ffffffff", "FFFFFFFF", "HH ffffffffff"})
        ExpectFailure([pattern] { Format(Sample, pattern); }, "FormatException", BadFormat);
    ExpectFailure([] { Format(Sample, "'abc"); }, "FormatException",
                  "Cannot find a matching quote character for the character '''.");
    ExpectFailure([] { Format(Sample, "d \"abc"); }, "FormatException",
                  "Cannot find a matching quote character for the character '\"'.");
    ExpectFailure([] { Format(Sample, "%'"); }, "FormatException",
                  "Cannot find a matching quote character for the character '''.");
}

TEST(DateTimeFormatTest, AppendDigits) {
    std::u16string out;
    DateTimeFormat::AppendDigits(out, 7, 3);
    DateTimeFormat::AppendDigits(out, -42, 4);
    DateTimeFormat::AppendDigits(out, 12345, 2);
    DateTimeFormat::AppendDigits(out, 0, 0);
    DateTimeFormat::AppendDigits(out, INT64_MIN, 1);
    EXPECT_EQ(
        u"007-004212345"
        u"0"
        u"-9223372036854775808",
        out);
}

TEST(DateTimeFormatTest, UtcOffsetsOfUtcValues) {
    const DateFormatData& data = Culture("en-US").DateFormat;
    EXPECT_EQ(u"+00:00", DateTimeFormat::FormatCustom(Sample, DateTimeKind::Utc, u"zzz", data));
    EXPECT_EQ(u"+0 +00", DateTimeFormat::FormatCustom(Sample, DateTimeKind::Utc, u"z zz", data));
}

TEST(DateTimeFormatTest, ValuesOutsideTheRangeAndShortListsAreHandled) {
    const DateFormatData& data = Culture("en-US").DateFormat;
    ExpectFailure([&data] { DateTimeFormat::FormatCustom(-1, DateTimeKind::Unspecified, u"HH", data); },
                  "ArgumentOutOfRangeException",
                  "Ticks must be between DateTime.MinValue.Ticks and DateTime.MaxValue.Ticks. (Parameter 'ticks')");
    ExpectFailure([&data] { DateTimeFormat::FormatCustom(0, static_cast<DateTimeKind>(7), u"HH", data); },
                  "ArgumentException", "Invalid DateTimeKind value. (Parameter 'kind')");
    ExpectFailure([] { Calendar::GetDateParts(Culture("en-US").DateFormat, -DateTime::TicksPerDay); },
                  "ArgumentOutOfRangeException", CalendarRangeMessage);
    // Date data built by hand with missing names prints nothing for them.
    const DateFormatData empty;
    EXPECT_EQ(u"||||2009",
              DateTimeFormat::FormatCustom(Sample, DateTimeKind::Unspecified, u"MMM|MMMM|ddd|dddd|yyyy", empty));
}

TEST(DateTimeFormatTest, EveryCultureFormatsEveryStandardFormat) {
    const int64_t ticks = DateTime(2009, 6, 15, 13, 45, 30).Ticks();
    for (const auto& culture : CultureInfo::GetCultures()) {
        for (const char16_t* format : {u"", u"d", u"D", u"f", u"F", u"g", u"G", u"m", u"M", u"o", u"r", u"s", u"t",
                                       u"T", u"u", u"U", u"y", u"Y"}) {
            std::u16string text;
            try {
                text = DateTimeFormat::Format(ticks, DateTimeKind::Utc, format, *culture);
            } catch (const Exception& e) {
                ADD_FAILURE() << TextEncoding::Utf16ToUtf8(culture->Name) << " format '"
                              << TextEncoding::Utf16ToUtf8(format) << "': " << e.what();
                continue;
            }
            if (format[0] != 0) {
                EXPECT_FALSE(text.empty()) << TextEncoding::Utf16ToUtf8(culture->Name);
            }
        }
    }
}

// ---- With a fixed local zone (registered as its own process with TZ set) ----------------

class DateFormatTokyoTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        if (tz == nullptr || std::string(tz) != "Asia/Tokyo") GTEST_SKIP() << "needs TZ=Asia/Tokyo";
    }
};

TEST_F(DateFormatTokyoTest, OffsetsOfLocalAndUnspecifiedValues) {
    const DateFormatData& data = Culture("en-US").DateFormat;
    EXPECT_EQ(u"+09:00", DateTimeFormat::FormatCustom(Sample, DateTimeKind::Local, u"K", data));
    EXPECT_EQ(u"+09:00+09:00", DateTimeFormat::FormatCustom(Sample, DateTimeKind::Local, u"KK", data));
    EXPECT_EQ("2009-06-15T13:45:30.0070000+09:00", Format(Sample, "O", "en-US", DateTimeKind::Local));
    EXPECT_EQ(u"+09:00", DateTimeFormat::FormatCustom(Sample, DateTimeKind::Unspecified, u"zzz", data));
    EXPECT_EQ(u"+9", DateTimeFormat::FormatCustom(Sample, DateTimeKind::Local, u"z", data));
    EXPECT_EQ(u"+00:00", DateTimeFormat::FormatCustom(Sample, DateTimeKind::Utc, u"zzz", data));
}

TEST_F(DateFormatTokyoTest, TimeOfDayValuesUseTheCurrentOffset) {
    const DateFormatData& data = Culture("en-US").DateFormat;
    const int64_t timeOnly = DateTime::TimeToTicks(10, 0, 0);
    for (DateTimeKind kind : {DateTimeKind::Utc, DateTimeKind::Local, DateTimeKind::Unspecified})
        EXPECT_EQ(u"+9 +09:00", DateTimeFormat::FormatCustom(timeOnly, kind, u"z zzz", data));
    // After a date token the value's own offset applies (0 for Utc).
    EXPECT_EQ(u"1 +00", DateTimeFormat::FormatCustom(timeOnly, DateTimeKind::Utc, u"d zz", data));
}

TEST_F(DateFormatTokyoTest, UniversalFullFormatConvertsToUtc) {
    EXPECT_EQ("Monday, June 15, 2009 4:45:30 AM", Format(Sample, "U", "en-US", DateTimeKind::Local));
    EXPECT_EQ("Monday, June 15, 2009 4:45:30 AM", Format(Sample, "U", "en-US", DateTimeKind::Unspecified));
    // R prints the value as it is.
    EXPECT_EQ("Mon, 15 Jun 2009 13:45:30 GMT", Format(Sample, "R", "en-US", DateTimeKind::Local));
}

}  // namespace DateTimeFormatTestsLocal
}  // namespace Veltrane::DotNet
