#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/CompareInfo.h"

namespace Veltrane::DotNet {

// Number symbols and pattern codes of a culture. The pattern codes are small
// numbers whose meaning belongs to the number and currency formatters.
struct NumberFormatData {
    std::u16string DecimalSeparator;
    std::u16string GroupSeparator;
    std::vector<int32_t> NumberGroupSizes;
    int32_t NumberDecimalDigits = 2;
    int32_t NumberNegativePattern = 1;
    std::u16string NegativeSign;
    std::u16string PositiveSign;
    std::u16string CurrencyDecimalSeparator;
    std::u16string CurrencyGroupSeparator;
    std::vector<int32_t> CurrencyGroupSizes;
    int32_t CurrencyDecimalDigits = 2;
    int32_t CurrencyPositivePattern = 0;
    int32_t CurrencyNegativePattern = 0;
    std::u16string CurrencySymbol;
    std::u16string NaNSymbol;
    std::u16string PositiveInfinitySymbol;
    std::u16string NegativeInfinitySymbol;
    std::u16string PercentSymbol;
};

enum class CalendarKind : int32_t {
    Gregorian = 0,
    UmmAlQura = 1,
    Persian = 2,
    ThaiBuddhist = 3,
};

// Names, patterns and calendar of a culture's dates. Month lists hold 13
// entries (the 13th empty), day lists 7 (Sunday first).
struct DateFormatData {
    int32_t CalendarKind = 0;
    int32_t FirstDayOfWeek = 0;
    std::vector<std::u16string> MonthNames;
    std::vector<std::u16string> AbbreviatedMonthNames;
    std::vector<std::u16string> MonthGenitiveNames;
    std::vector<std::u16string> AbbreviatedMonthGenitiveNames;
    std::vector<std::u16string> DayNames;
    std::vector<std::u16string> AbbreviatedDayNames;
    std::vector<std::u16string> ShortestDayNames;
    std::u16string LongDatePattern;
    std::u16string ShortDatePattern;
    std::u16string LongTimePattern;
    std::u16string ShortTimePattern;
    std::u16string FullDateTimePattern;
    std::u16string MonthDayPattern;
    std::u16string YearMonthPattern;
    std::u16string AMDesignator;
    std::u16string PMDesignator;
    std::u16string TimeSeparator;
    std::u16string DateSeparator;
    std::u16string EraName;
};

struct CasingRules {
    bool IsRightToLeft = false;
    bool UsesTurkishCasing = false;

    // One unit in, one unit out: the result has the text's length. Turkish
    // casing maps I to dotless i and dotted I to i (and back for upper case);
    // everything else uses the invariant mapping.
    static std::u16string ToLower(const CasingRules& rules, std::u16string_view text);
    static std::u16string ToUpper(const CasingRules& rules, std::u16string_view text);
};

struct CalendarDate {
    int32_t Year = 1;
    int32_t Month = 1;
    int32_t Day = 1;
};

class Calendar {
public:
    // Year, month and day of a tick count in the calendar of the date data.
    // Umm al-Qura covers 1900-04-30..2077-11-16 and Persian 0622-03-22 on;
    // outside them ArgumentOutOfRangeException.
    static CalendarDate GetDateParts(const DateFormatData& format, int64_t ticks);
};

// A culture from the program's compiled culture table. Cultures are built
// once, all together, and shared read-only.
class CultureInfo {
public:
    std::u16string Name;  // empty for the invariant culture
    bool IsNeutral = false;
    bool IsSpecific = false;
    std::u16string IsoCurrencyCode;  // the region's currency; empty unless specific
    NumberFormatData NumberFormat;
    DateFormatData DateFormat;
    CasingRules Casing;
    CompareInfo Comparison;

    // Looks a name up after ASCII lower-casing; CultureNotFoundException when
    // the table has no such culture. The empty name is the invariant culture.
    static std::shared_ptr<const CultureInfo> GetCultureInfo(std::u16string_view name);
    // All cultures in table order, the invariant one first.
    static std::vector<std::shared_ptr<const CultureInfo>> GetCultures();
    // The culture the host names (see HostCultureName), its language, or the
    // invariant culture; never fails.
    static std::shared_ptr<const CultureInfo> CurrentCulture();
    // The first culture of the table.
    static const CultureInfo& Invariant();
    // ArgumentException for an unknown name and for a culture without region.
    static std::u16string GetRegionCurrencyCode(std::u16string_view name);

    // One culture from one row of the table (0 is the invariant culture).
    static CultureInfo FromTableRow(int row);
};

}  // namespace Veltrane::DotNet
