#include "base/CultureInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/DateTime.h"
#include "base/Exception.h"
#include "base/HostCulture.h"
#include "base/TextEncoding.h"
#include "tests/base/TimeTestSupport.h"

namespace Veltrane::DotNet {
namespace CultureInfoTestsLocal {

using TimeTestSupport::ExpectFailure;

constexpr const char* CalendarRangeMessage =
    "Specified time is not supported in this calendar. It should be between the calendar's minimum and maximum "
    "supported dates.";

std::u16string U16(const std::string& utf8) { return TextEncoding::Utf8ToUtf16(utf8); }
std::string U8(const std::u16string& utf16) { return TextEncoding::Utf16ToUtf8(utf16); }

std::shared_ptr<const CultureInfo> Culture(const char* name) { return CultureInfo::GetCultureInfo(U16(name)); }

std::vector<std::string> NamesWhere(bool (*test)(const CultureInfo&)) {
    std::vector<std::string> names;
    for (const auto& c : CultureInfo::GetCultures())
        if (test(*c)) names.push_back(U8(c->Name));
    return names;
}

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

CalendarDate PartsOf(const char* culture, int32_t year, int32_t month, int32_t day) {
    return Calendar::GetDateParts(Culture(culture)->DateFormat, DateTime::DateToTicks(year, month, day));
}

void ExpectDate(const CalendarDate& date, int32_t year, int32_t month, int32_t day) {
    EXPECT_EQ(year, date.Year);
    EXPECT_EQ(month, date.Month);
    EXPECT_EQ(day, date.Day);
}

// Restores the host's culture name after a test that changes it.
class HostCultureScope {
public:
    explicit HostCultureScope(const std::string& name) : saved_(Core::HostCultureName()) {
        Core::SetHostCultureName(name);
    }
    ~HostCultureScope() { Core::SetHostCultureName(saved_); }

private:
    std::string saved_;
};

// ---- The table ------------------------------------------------------------------

TEST(CultureTableTest, HoldsAllCulturesInTableOrderWithTheInvariantFirst) {
    const auto cultures = CultureInfo::GetCultures();
    ASSERT_EQ(915u, cultures.size());
    EXPECT_EQ(u"", cultures[0]->Name);
    EXPECT_EQ(u"aa", cultures[1]->Name);
    EXPECT_EQ(u"zu-ZA", cultures[914]->Name);
    // Table order is the list's own, not an alphabetical one.
    std::vector<std::string> names;
    for (const auto& c : cultures) names.push_back(U8(c->Name));
    const auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_EQ(at("arn-CL") + 1, at("ar-OM"));
    EXPECT_EQ(at("zh") + 1, at("zh-CHS"));
    EXPECT_EQ(at("zh-CHT") + 1, at("zh-CN"));
    EXPECT_EQ(at("ks-Arab-IN") + 1, at("ksb"));
    // Every call returns a new vector of the same shared cultures.
    EXPECT_EQ(cultures[5].get(), CultureInfo::GetCultures()[5].get());
}

TEST(CultureTableTest, NamesOnlyThisProgramUsesExist) {
    for (const char* name : {"zh-CHS", "zh-CHT", "en-029", "fr-029", "pap-029", "ca-ES-valencia"})
        EXPECT_EQ(U16(name), Culture(name)->Name) << name;
    EXPECT_TRUE(Culture("zh-CHS")->IsNeutral);
    EXPECT_TRUE(Culture("zh-CHT")->IsNeutral);
    EXPECT_TRUE(Culture("en-029")->IsSpecific);
    EXPECT_TRUE(Culture("ca-ES-valencia")->IsSpecific);
}

TEST(CultureTableTest, NeutralAndSpecificFlags) {
    EXPECT_EQ(309u, NamesWhere([](const CultureInfo& c) { return c.IsNeutral; }).size());
    EXPECT_EQ(605u, NamesWhere([](const CultureInfo& c) { return c.IsSpecific; }).size());
    EXPECT_EQ(std::vector<std::string>{""},
              NamesWhere([](const CultureInfo& c) { return !c.IsNeutral && !c.IsSpecific; }));
    EXPECT_TRUE(Culture("az-Cyrl")->IsNeutral);
    EXPECT_TRUE(Culture("az-Cyrl-AZ")->IsSpecific);
    // Only specific cultures carry a region currency.
    for (const auto& c : CultureInfo::GetCultures()) {
        if (!c->IsSpecific) {
            EXPECT_EQ(u"", c->IsoCurrencyCode) << U8(c->Name);
        }
    }
}

TEST(CultureTableTest, RightToLeftRows) {
    EXPECT_EQ(Split("ar ar-001 ar-AE ar-BH ar-DJ ar-DZ ar-EG ar-ER ar-IL ar-IQ ar-JO ar-KM ar-KW ar-LB ar-LY ar-MA "
                    "ar-MR ar-OM ar-PS ar-QA ar-SA ar-SD ar-SO ar-SS ar-SY ar-TD ar-TN ar-YE dv dv-MV fa fa-AF fa-IR "
                    "he he-IL ks ks-Arab ks-Arab-IN ku ku-Arab ku-Arab-IQ ku-Arab-IR lrc lrc-IQ lrc-IR mzn mzn-IR nqo "
                    "nqo-GN pa-Arab pa-Arab-PK ps ps-AF ps-PK sd sd-Arab sd-Arab-PK syr syr-SY tzm-Arab tzm-Arab-MA "
                    "ug ug-CN ur ur-IN ur-PK uz-Arab uz-Arab-AF yi yi-001"),
              NamesWhere([](const CultureInfo& c) { return c.Casing.IsRightToLeft; }));
}

TEST(CultureTableTest, TurkishCasingComesFromTheLanguage) {
    EXPECT_EQ(Split("az az-Cyrl az-Cyrl-AZ az-Latn az-Latn-AZ tr tr-CY tr-TR"),
              NamesWhere([](const CultureInfo& c) { return c.Casing.UsesTurkishCasing; }));
}

TEST(CultureTableTest, CalendarsOtherThanGregorian) {
    EXPECT_EQ(Split("ar ar-SA"), NamesWhere([](const CultureInfo& c) { return c.DateFormat.CalendarKind == 1; }));
    EXPECT_EQ(Split("fa fa-AF fa-IR ku-Arab-IR lrc lrc-IR mzn mzn-IR ps ps-AF uz-Arab uz-Arab-AF"),
              NamesWhere([](const CultureInfo& c) { return c.DateFormat.CalendarKind == 2; }));
    EXPECT_EQ(Split("th th-TH"), NamesWhere([](const CultureInfo& c) { return c.DateFormat.CalendarKind == 3; }));
    EXPECT_EQ(0, Culture("ar-EG")->DateFormat.CalendarKind);
}

TEST(CultureTableTest, FirstDayOfWeekQuirks) {
    EXPECT_EQ(1, Culture("en-US")->DateFormat.FirstDayOfWeek);
    EXPECT_EQ(0, Culture("en")->DateFormat.FirstDayOfWeek);
    EXPECT_EQ(0, Culture("en-CA")->DateFormat.FirstDayOfWeek);
    EXPECT_EQ(5, Culture("en-MV")->DateFormat.FirstDayOfWeek);
    EXPECT_EQ(6, Culture("fa-IR")->DateFormat.FirstDayOfWeek);
    for (const auto& c : CultureInfo::GetCultures())
        EXPECT_TRUE(c->DateFormat.FirstDayOfWeek >= 0 && c->DateFormat.FirstDayOfWeek <= 6) << U8(c->Name);
}

TEST(CultureTableTest, EveryRowHasItsListsAndInfinitySymbols) {
    for (const auto& c : CultureInfo::GetCultures()) {
        const DateFormatData& d = c->DateFormat;
        for (const auto* list :
             {&d.MonthNames, &d.AbbreviatedMonthNames, &d.MonthGenitiveNames, &d.AbbreviatedMonthGenitiveNames}) {
            ASSERT_EQ(13u, list->size()) << U8(c->Name);
            EXPECT_EQ(u"", (*list)[12]) << U8(c->Name);
            EXPECT_NE(u"", (*list)[0]) << U8(c->Name);
        }
        for (const auto* list : {&d.DayNames, &d.AbbreviatedDayNames, &d.ShortestDayNames})
            ASSERT_EQ(7u, list->size()) << U8(c->Name);
        EXPECT_FALSE(d.LongDatePattern.empty()) << U8(c->Name);
        EXPECT_FALSE(d.ShortTimePattern.empty()) << U8(c->Name);
        EXPECT_FALSE(c->NumberFormat.NumberGroupSizes.empty()) << U8(c->Name);
        if (c->Name.empty()) continue;
        EXPECT_EQ(u"\u221E", c->NumberFormat.PositiveInfinitySymbol) << U8(c->Name);
        EXPECT_EQ(u"-\u221E", c->NumberFormat.NegativeInfinitySymbol) << U8(c->Name);
    }
}

TEST(CultureTableTest, InvariantRowInFull) {
    const CultureInfo& c = CultureInfo::Invariant();
    EXPECT_EQ(CultureInfo::GetCultures()[0].get(), &c);
    EXPECT_FALSE(c.IsNeutral);
    EXPECT_FALSE(c.IsSpecific);
    EXPECT_FALSE(c.Casing.IsRightToLeft);
    EXPECT_FALSE(c.Casing.UsesTurkishCasing);
    EXPECT_EQ(u"", c.IsoCurrencyCode);
    const NumberFormatData& n = c.NumberFormat;
    EXPECT_EQ(u".", n.DecimalSeparator);
    EXPECT_EQ(u",", n.GroupSeparator);
    EXPECT_EQ(std::vector<int32_t>{3}, n.NumberGroupSizes);
    EXPECT_EQ(2, n.NumberDecimalDigits);
    EXPECT_EQ(1, n.NumberNegativePattern);
    EXPECT_EQ(u"-", n.NegativeSign);
    EXPECT_EQ(u"+", n.PositiveSign);
    EXPECT_EQ(u".", n.CurrencyDecimalSeparator);
    EXPECT_EQ(u",", n.CurrencyGroupSeparator);
    EXPECT_EQ(std::vector<int32_t>{3}, n.CurrencyGroupSizes);
    EXPECT_EQ(2, n.CurrencyDecimalDigits);
    EXPECT_EQ(0, n.CurrencyPositivePattern);
    EXPECT_EQ(0, n.CurrencyNegativePattern);
    EXPECT_EQ(u"\u00A4", n.CurrencySymbol);
    EXPECT_EQ(u"NaN", n.NaNSymbol);
    EXPECT_EQ(u"Infinity", n.PositiveInfinitySymbol);
    EXPECT_EQ(u"-Infinity", n.NegativeInfinitySymbol);
    EXPECT_EQ(u"%", n.PercentSymbol);

    const DateFormatData& d = c.DateFormat;
    EXPECT_EQ(0, d.CalendarKind);
    EXPECT_EQ(0, d.FirstDayOfWeek);
    const std::vector<std::u16string> months = {u"January",  u"February", u"March",  u"April",     u"May",
                                                u"June",     u"July",     u"August", u"September", u"October",
                                                u"November", u"December", u""};
    const std::vector<std::u16string> abbreviated = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun", u"Jul",
                                                     u"Aug", u"Sep", u"Oct", u"Nov", u"Dec", u""};
    EXPECT_EQ(months, d.MonthNames);
    EXPECT_EQ(months, d.MonthGenitiveNames);
    EXPECT_EQ(abbreviated, d.AbbreviatedMonthNames);
    EXPECT_EQ(abbreviated, d.AbbreviatedMonthGenitiveNames);
    EXPECT_EQ((std::vector<std::u16string>{u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday",
                                           u"Saturday"}),
              d.DayNames);
    EXPECT_EQ((std::vector<std::u16string>{u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"}),
              d.AbbreviatedDayNames);
    EXPECT_EQ((std::vector<std::u16string>{u"Su", u"Mo", u"Tu", u"We", u"Th", u"Fr", u"Sa"}), d.ShortestDayNames);
    EXPECT_EQ(u"dddd, dd MMMM yyyy", d.LongDatePattern);
    EXPECT_EQ(u"MM/dd/yyyy", d.ShortDatePattern);
    EXPECT_EQ(u"HH:mm:ss", d.LongTimePattern);
    EXPECT_EQ(u"HH:mm", d.ShortTimePattern);
    EXPECT_EQ(u"dddd, dd MMMM yyyy HH:mm:ss", d.FullDateTimePattern);
    EXPECT_EQ(u"MMMM dd", d.MonthDayPattern);
    EXPECT_EQ(u"yyyy MMMM", d.YearMonthPattern);
    EXPECT_EQ(u"AM", d.AMDesignator);
    EXPECT_EQ(u"PM", d.PMDesignator);
    EXPECT_EQ(u":", d.TimeSeparator);
    EXPECT_EQ(u"/", d.DateSeparator);
    EXPECT_EQ(u"A.D.", d.EraName);
}

struct TellingRow {
    const char* name;
    bool rightToLeft;
    int calendar;
    int firstDay;
    const char* decimal;
    const char* group;
    std::vector<int32_t> groups;
    const char* currencySymbol;
    const char* iso;
    int currencyDigits;
    int currencyPositive;
    int currencyNegative;
    const char* longDate;
    const char* shortDate;
    const char* longTime;
    const char* shortTime;
    const char* am;
    const char* pm;
    const char* timeSeparator;
    const char* dateSeparator;
    const char* era;
};

TEST(CultureTableTest, TellingRows) {
    const TellingRow rows[] = {
        {"en-US",    false,        0,         1,    ".",  ",", {3}, "$",   "USD", 2, 0, 0, "dddd, MMMM d, yyyy",
         "M/d/yyyy", "h:mm:ss tt", "h:mm tt", "AM", "PM", ":", "/", "A.D."},
        {"de-DE",      false,      0,       1,  ",", ".", {3}, "€",      "EUR", 2, 3, 8, "dddd, d. MMMM yyyy",
         "dd.MM.yyyy", "HH:mm:ss", "HH:mm", "", "",  ":", ".", "n. Chr."},
        {"ja-JP",      false,     0,      0,      ".",    ",", {3}, "¥",   "JPY", 0, 0, 1, "yyyy'年'M'月'd'日'",
         "yyyy/MM/dd", "H:mm:ss", "H:mm", "午前", "午後", ":", "/", "西暦"},
        {"hi-IN",        false,        0,          0,       ".",      ",",      {3, 2}, "₹", "INR", 2, 0, 12,
         "dd MMMM yyyy", "dd-MM-yyyy", "HH:mm:ss", "HH:mm", "पूर्वाह्न", "अपराह्न", ":",    "-", "A.D."},
        {"tr-TR",     false,      0,       1,    ",",  ".", {3}, "₺", "TRY", 2, 0, 1, "d MMMM yyyy dddd",
         "d.MM.yyyy", "HH:mm:ss", "HH:mm", "ÖÖ", "ÖS", ":", ".", "MS"},
        {"ar-SA",    true,          1,          0,   ".", ",", {3}, "\u20C1",    "SAR", 2, 2, 12, "dd/MMMM/yyyy",
         "dd/MM/yy", "hh:mm:ss tt", "hh:mm tt", "ص", "م", ":", "/", "بعد الهجرة"},
        {"fa-IR",      true,          2,          6,     "/",   ",", {3}, "ريال", "IRR", 2, 1, 6, "dddd, d MMMM yyyy",
         "dd/MM/yyyy", "hh:mm:ss tt", "hh:mm tt", "ق.ظ", "ب.ظ", ":", "/", "ه.ش"},
        {"th-TH", false,         3,          1,         ".",    ",",  {3},  "฿", "THB", 2,     0,
         1,       "d MMMM yyyy", "d/M/yyyy", "H:mm:ss", "H:mm", "AM", "PM", ":", "/",   "พ.ศ."},
    };
    for (const TellingRow& r : rows) {
        SCOPED_TRACE(r.name);
        const auto c = Culture(r.name);
        EXPECT_TRUE(c->IsSpecific);
        EXPECT_FALSE(c->IsNeutral);
        EXPECT_EQ(r.rightToLeft, c->Casing.IsRightToLeft);
        EXPECT_EQ(r.calendar, c->DateFormat.CalendarKind);
        EXPECT_EQ(r.firstDay, c->DateFormat.FirstDayOfWeek);
        EXPECT_EQ(r.decimal, U8(c->NumberFormat.DecimalSeparator));
        EXPECT_EQ(r.group, U8(c->NumberFormat.GroupSeparator));
        EXPECT_EQ(r.groups, c->NumberFormat.NumberGroupSizes);
        EXPECT_EQ(r.currencySymbol, U8(c->NumberFormat.CurrencySymbol));
        EXPECT_EQ(r.iso, U8(c->IsoCurrencyCode));
        EXPECT_EQ(r.currencyDigits, c->NumberFormat.CurrencyDecimalDigits);
        EXPECT_EQ(r.currencyPositive, c->NumberFormat.CurrencyPositivePattern);
        EXPECT_EQ(r.currencyNegative, c->NumberFormat.CurrencyNegativePattern);
        EXPECT_EQ(r.longDate, U8(c->DateFormat.LongDatePattern));
        EXPECT_EQ(r.shortDate, U8(c->DateFormat.ShortDatePattern));
        EXPECT_EQ(r.longTime, U8(c->DateFormat.LongTimePattern));
        EXPECT_EQ(r.shortTime, U8(c->DateFormat.ShortTimePattern));
        EXPECT_EQ(r.am, U8(c->DateFormat.AMDesignator));
        EXPECT_EQ(r.pm, U8(c->DateFormat.PMDesignator));
        EXPECT_EQ(r.timeSeparator, U8(c->DateFormat.TimeSeparator));
        EXPECT_EQ(r.dateSeparator, U8(c->DateFormat.DateSeparator));
        EXPECT_EQ(r.era, U8(c->DateFormat.EraName));
    }
}

TEST(CultureTableTest, RowsOutsideTheTableAreRefused) {
    EXPECT_EQ(u"aa", CultureInfo::FromTableRow(1).Name);
    EXPECT_EQ(u"zu-ZA", CultureInfo::FromTableRow(914).Name);
    EXPECT_THROW(CultureInfo::FromTableRow(915), ArgumentOutOfRangeException);
    EXPECT_THROW(CultureInfo::FromTableRow(-1), ArgumentOutOfRangeException);
}

TEST(CultureTableTest, RussianGenitiveMonthsAndArabicHijriMonths) {
    const auto ru = Culture("ru-RU");
    EXPECT_EQ(u"Январь", ru->DateFormat.MonthNames[0]);
    EXPECT_EQ(u"Февраль", ru->DateFormat.MonthNames[1]);
    EXPECT_EQ(u"Июнь", ru->DateFormat.MonthNames[5]);
    EXPECT_EQ(u"января", ru->DateFormat.MonthGenitiveNames[0]);
    EXPECT_EQ(u"февраля", ru->DateFormat.MonthGenitiveNames[1]);
    EXPECT_EQ(u"июня", ru->DateFormat.MonthGenitiveNames[5]);
    EXPECT_EQ(u"\u00A0", ru->NumberFormat.GroupSeparator);
    EXPECT_EQ(u"", ru->DateFormat.AMDesignator);
    EXPECT_EQ(u"", ru->DateFormat.PMDesignator);
    // The other Russian rows share the capitalised nominative names.
    EXPECT_EQ(u"Январь", Culture("ru-UA")->DateFormat.MonthNames[0]);
    EXPECT_EQ(u"января", Culture("ru")->DateFormat.MonthGenitiveNames[0]);

    const auto sa = Culture("ar-SA");
    EXPECT_EQ(u"محرم", sa->DateFormat.MonthNames[0]);
    EXPECT_EQ(u"صفر", sa->DateFormat.MonthNames[1]);
}

// ---- Lookups ---------------------------------------------------------------------

TEST(CultureLookupTest, NamesAreMatchedIgnoringAsciiCase) {
    EXPECT_EQ(u"en-US", Culture("EN-us")->Name);
    EXPECT_EQ(Culture("en-US").get(), Culture("en-us").get());
    EXPECT_EQ(u"", Culture("")->Name);
    EXPECT_EQ(u"ca-ES-valencia", Culture("CA-es-VALENCIA")->Name);
}

TEST(CultureLookupTest, UnknownNamesAreReportedWithTheName) {
    ExpectFailure([] { Culture("en_US"); }, "CultureNotFoundException",
                  "Culture is not supported.\r\nParameter name: name\r\nen_US is an invalid culture identifier.");
    ExpectFailure([] { Culture("xx-\xC3\xA9"); }, "CultureNotFoundException",
                  "Culture is not supported.\r\nParameter name: name\r\nxx-\xC3\xA9 is an invalid culture identifier.");
    try {
        Culture("nope");
        FAIL() << "nothing thrown";
    } catch (const ArgumentException&) {}
}

TEST(CultureLookupTest, RegionCurrencyCode) {
    EXPECT_EQ(u"USD", CultureInfo::GetRegionCurrencyCode(u"en-US"));
    EXPECT_EQ(u"EUR", CultureInfo::GetRegionCurrencyCode(u"DE-de"));
    const char* noRegion = "There is no region associated with the Invariant Culture (Culture ID: 0x7F).";
    ExpectFailure([] { CultureInfo::GetRegionCurrencyCode(u"en"); }, "ArgumentException", noRegion);
    ExpectFailure([] { CultureInfo::GetRegionCurrencyCode(u""); }, "ArgumentException", noRegion);
    ExpectFailure([] { CultureInfo::GetRegionCurrencyCode(u"zz"); }, "ArgumentException",
                  "Culture name 'zz' is not supported.");
}

TEST(CultureLookupTest, CurrentCultureFollowsTheHostName) {
    EXPECT_EQ("en-US", Core::HostCultureName());
    EXPECT_EQ(u"en-US", CultureInfo::CurrentCulture()->Name);
    struct Case {
        const char* host;
        const char* expected;
    };
    for (const Case& c : {Case{"en_US", "en-US"}, Case{"DE_de", "de-DE"}, Case{"de-XX", "de"}, Case{"xx-YY", ""},
                          Case{"", ""}, Case{"zh_Hant_TW", "zh"}, Case{"-", ""}}) {
        HostCultureScope scope(c.host);
        EXPECT_EQ(c.expected, U8(CultureInfo::CurrentCulture()->Name)) << c.host;
    }
    EXPECT_EQ(u"en-US", CultureInfo::CurrentCulture()->Name);
}

TEST(CultureLookupTest, FirstUseFromManyThreadsBuildsOneRegistry) {
    std::vector<const CultureInfo*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = CultureInfo::GetCultureInfo(u"fr-FR").get(); });
    for (auto& t : threads) t.join();
    for (const CultureInfo* c : seen) EXPECT_EQ(seen[0], c);
}

// ---- Casing ----------------------------------------------------------------------

TEST(CasingRulesTest, TurkishAndInvariantCasing) {
    const CasingRules plain = Culture("en-US")->Casing;
    EXPECT_EQ(u"i", CasingRules::ToLower(plain, u"I"));
    EXPECT_EQ(u"I", CasingRules::ToUpper(plain, u"i"));
    EXPECT_EQ(u"i\u0307", CasingRules::ToLower(plain, u"I\u0307"));
    EXPECT_EQ(u"\u0131", CasingRules::ToLower(Culture("en-US")->Casing, u"\u0131"));
    for (const char* name : {"tr", "tr-TR", "tr-CY", "az-Latn-AZ", "az"}) {
        SCOPED_TRACE(name);
        const CasingRules turkish = Culture(name)->Casing;
        EXPECT_EQ(u"\u0131", CasingRules::ToLower(turkish, u"I"));
        EXPECT_EQ(u"i", CasingRules::ToLower(turkish, u"\u0130"));
        EXPECT_EQ(u"\u0130", CasingRules::ToUpper(turkish, u"i"));
        EXPECT_EQ(u"I", CasingRules::ToUpper(turkish, u"\u0131"));
        EXPECT_EQ(u"\u0131stanbul \u00E7", CasingRules::ToLower(turkish, u"ISTANBUL \u00C7"));
    }
    // The length never changes, whatever the mapping.
    const std::u16string text = u"Stra\u00DFe \u0130 \xD83D\xDE00 \u1E9E";
    EXPECT_EQ(text.size(), CasingRules::ToUpper(plain, text).size());
    EXPECT_EQ(text.size(), CasingRules::ToLower(plain, text).size());
    EXPECT_EQ(u"STRASSE", CasingRules::ToUpper(plain, u"strasse"));
    EXPECT_EQ(u"\u00DF", CasingRules::ToUpper(plain, u"\u00DF"));
}

// ---- Calendars -------------------------------------------------------------------

TEST(CalendarTest, UmmAlQuraRange) {
    ExpectDate(PartsOf("ar-SA", 1900, 4, 30), 1318, 1, 1);
    const CalendarDate last = PartsOf("ar-SA", 2077, 11, 16);
    EXPECT_EQ(1500, last.Year);
    EXPECT_EQ(12, last.Month);
    EXPECT_GE(last.Day, 29);
    ExpectDate(PartsOf("ar", 2025, 6, 26), 1447, 1, 1);
    ExpectFailure([] { PartsOf("ar-SA", 2077, 11, 17); }, "ArgumentOutOfRangeException", CalendarRangeMessage);
    ExpectFailure([] { PartsOf("ar-SA", 1900, 4, 29); }, "ArgumentOutOfRangeException", CalendarRangeMessage);
    ExpectFailure([] { Calendar::GetDateParts(Culture("ar-SA")->DateFormat, 0); }, "ArgumentOutOfRangeException",
                  CalendarRangeMessage);
}

TEST(CalendarTest, PersianYears) {
    ExpectDate(PartsOf("fa-IR", 2025, 3, 21), 1404, 1, 1);
    ExpectDate(PartsOf("fa-IR", 2025, 3, 20), 1403, 12, 30);
    ExpectDate(PartsOf("fa-IR", 2025, 9, 22), 1404, 6, 31);
    ExpectDate(PartsOf("fa-IR", 2025, 9, 23), 1404, 7, 1);
    ExpectDate(PartsOf("fa", 1999, 3, 21), 1378, 1, 1);
    ExpectDate(PartsOf("fa", 622, 3, 22), 1, 1, 1);
    ExpectDate(PartsOf("fa", 9998, 3, 17), 9377, 1, 1);
    ExpectFailure([] { PartsOf("fa-IR", 622, 3, 21); }, "ArgumentOutOfRangeException", CalendarRangeMessage);
    // The last days of the DateTime range lie in the year after the table.
    const CalendarDate end = Calendar::GetDateParts(Culture("fa-IR")->DateFormat, DateTime::MaxTicks);
    EXPECT_EQ(9378, end.Year);
    EXPECT_EQ(10, end.Month);
    EXPECT_GE(end.Day, 1);
    EXPECT_LE(end.Day, 30);
    const CalendarDate beforeEnd = PartsOf("fa-IR", 9999, 3, 1);
    EXPECT_EQ(9377, beforeEnd.Year);
    EXPECT_EQ(12, beforeEnd.Month);
}

TEST(CalendarTest, GregorianAndThaiBuddhist) {
    ExpectDate(PartsOf("th-TH", 2000, 1, 1), 2543, 1, 1);
    ExpectDate(PartsOf("th", 2009, 6, 15), 2552, 6, 15);
    ExpectDate(PartsOf("en-US", 2000, 2, 29), 2000, 2, 29);
    ExpectDate(Calendar::GetDateParts(Culture("")->DateFormat, DateTime::MaxTicks), 9999, 12, 31);
    DateFormatData unknown;
    unknown.CalendarKind = 9;
    ExpectDate(Calendar::GetDateParts(unknown, DateTime::DateToTicks(2020, 5, 5)), 1, 1, 1);
}

}  // namespace CultureInfoTestsLocal
}  // namespace Veltrane::DotNet
