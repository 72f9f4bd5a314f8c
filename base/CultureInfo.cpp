#include "base/CultureInfo.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "base/Char.h"
#include "base/DateTime.h"
#include "base/Exception.h"
#include "base/HostCulture.h"
#include "base/TextEncoding.h"
#include "base/tables/CultureTables.h"

namespace Veltrane::DotNet {

namespace CultureDetail {

namespace T = Veltrane::CultureTables;

std::u16string TableText(int row, int column) {
    const uint16_t id = T::Rows[row * T::RowWidth + column];
    return std::u16string(&T::StringPool[T::StringOffsets[id]]);
}

int TableCell(int row, int column) { return T::Rows[row * T::RowWidth + column]; }

std::vector<std::u16string> TableList(int row, int column, int count) {
    std::vector<std::u16string> list;
    list.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) list.push_back(TableText(row, column + i));
    return list;
}

// Count in bits 16..31, sizes in 4-bit fields from bit 0 upward.
std::vector<int32_t> UnpackGroupSizes(uint32_t word) {
    std::vector<int32_t> sizes;
    const uint32_t count = word >> 16;
    for (uint32_t i = 0; i < count; ++i) sizes.push_back(static_cast<int32_t>((word >> (4 * i)) & 0xF));
    return sizes;
}

std::u16string AsciiLower(std::u16string_view text) {
    std::u16string lower(text);
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return lower;
}

// Lookups hash string views, so a name is lower-cased into a buffer on the
// stack instead of a new string.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view name) const { return std::hash<std::u16string_view>{}(name); }
};

// The ASCII-lower-cased form of a name, kept on the stack when it is short.
class LowerName {
public:
    explicit LowerName(std::u16string_view name) {
        if (name.size() > sizeof(buffer_) / sizeof(buffer_[0])) {
            long_ = AsciiLower(name);
            view_ = long_;
            return;
        }
        for (size_t i = 0; i < name.size(); ++i) {
            const char16_t c = name[i];
            buffer_[i] = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
        }
        view_ = std::u16string_view(buffer_, name.size());
    }
    std::u16string_view View() const { return view_; }

private:
    char16_t buffer_[32];
    std::u16string long_;
    std::u16string_view view_;
};

class CultureRegistry {
public:
    static const CultureRegistry& Get() {
        static std::once_flag once;
        static CultureRegistry* registry = nullptr;
        std::call_once(once, [] { registry = new CultureRegistry(); });
        return *registry;
    }

    // Index of the culture with this ASCII-lower-cased name, or -1.
    int Find(std::u16string_view lowerName) const {
        const auto it = byName_.find(lowerName);
        return it == byName_.end() ? -1 : it->second;
    }

    const std::vector<std::shared_ptr<const CultureInfo>>& All() const { return cultures_; }

private:
    CultureRegistry() {
        cultures_.reserve(T::CultureCount);
        byName_.reserve(T::CultureCount);
        for (int row = 0; row < T::CultureCount; ++row) {
            auto culture = std::make_shared<const CultureInfo>(CultureInfo::FromTableRow(row));
            byName_.emplace(AsciiLower(culture->Name), static_cast<int>(cultures_.size()));
            cultures_.push_back(std::move(culture));
        }
    }

    std::vector<std::shared_ptr<const CultureInfo>> cultures_;
    std::unordered_map<std::u16string, int, NameHash, std::equal_to<>> byName_;
};

[[noreturn]] void ThrowCalendarRange() {
    throw ArgumentOutOfRangeException(
        "Specified time is not supported in this calendar. It should be between the calendar's minimum and "
        "maximum supported dates.");
}

}  // namespace CultureDetail

CultureInfo CultureInfo::FromTableRow(int row) {
    using namespace CultureDetail;
    if (row < 0 || row >= T::CultureCount)
        throw ArgumentOutOfRangeException(
            "Index was out of range. Must be non-negative and less than the size of "
            "the collection. (Parameter 'row')");
    CultureInfo c;
    c.Name = TableText(row, T::ColumnName);
    const int flags = TableCell(row, T::ColumnFlags);
    c.IsNeutral = (flags & 1) != 0;
    c.Casing.IsRightToLeft = (flags & 2) != 0;
    c.IsSpecific = (flags & 4) != 0;
    const std::u16string_view name = c.Name;
    const std::u16string_view language = name.substr(0, name.find(u'-'));
    c.Casing.UsesTurkishCasing = language == u"tr" || language == u"az";
    c.IsoCurrencyCode = TableText(row, T::ColumnIsoCurrency);

    NumberFormatData& n = c.NumberFormat;
    n.DecimalSeparator = TableText(row, T::ColumnDecimalSeparator);
    n.GroupSeparator = TableText(row, T::ColumnGroupSeparator);
    n.NumberGroupSizes = UnpackGroupSizes(static_cast<uint32_t>(TableCell(row, T::ColumnNumberGroupsHigh)) << 16 |
                                          static_cast<uint32_t>(TableCell(row, T::ColumnNumberGroupsLow)));
    n.NumberDecimalDigits = TableCell(row, T::ColumnNumberDecimalDigits);
    n.NumberNegativePattern = TableCell(row, T::ColumnNumberNegativePattern);
    n.NegativeSign = TableText(row, T::ColumnNegativeSign);
    n.PositiveSign = TableText(row, T::ColumnPositiveSign);
    n.CurrencyDecimalSeparator = TableText(row, T::ColumnCurrencyDecimalSeparator);
    n.CurrencyGroupSeparator = TableText(row, T::ColumnCurrencyGroupSeparator);
    n.CurrencyGroupSizes = UnpackGroupSizes(static_cast<uint32_t>(TableCell(row, T::ColumnCurrencyGroupsHigh)) << 16 |
                                            static_cast<uint32_t>(TableCell(row, T::ColumnCurrencyGroupsLow)));
    n.CurrencyDecimalDigits = TableCell(row, T::ColumnCurrencyDecimalDigits);
    n.CurrencyPositivePattern = TableCell(row, T::ColumnCurrencyPositivePattern);
    n.CurrencyNegativePattern = TableCell(row, T::ColumnCurrencyNegativePattern);
    n.CurrencySymbol = TableText(row, T::ColumnCurrencySymbol);
    n.NaNSymbol = TableText(row, T::ColumnNaNSymbol);
    n.PositiveInfinitySymbol = TableText(row, T::ColumnPositiveInfinitySymbol);
    n.NegativeInfinitySymbol = TableText(row, T::ColumnNegativeInfinitySymbol);
    n.PercentSymbol = TableText(row, T::ColumnPercentSymbol);

    DateFormatData& d = c.DateFormat;
    d.CalendarKind = TableCell(row, T::ColumnCalendar);
    d.FirstDayOfWeek = TableCell(row, T::ColumnFirstDay);
    d.MonthNames = TableList(row, T::ColumnMonthNames, 13);
    d.AbbreviatedMonthNames = TableList(row, T::ColumnAbbreviatedMonthNames, 13);
    d.MonthGenitiveNames = TableList(row, T::ColumnMonthGenitiveNames, 13);
    d.AbbreviatedMonthGenitiveNames = TableList(row, T::ColumnAbbreviatedMonthGenitiveNames, 13);
    d.DayNames = TableList(row, T::ColumnDayNames, 7);
    d.AbbreviatedDayNames = TableList(row, T::ColumnAbbreviatedDayNames, 7);
    d.ShortestDayNames = TableList(row, T::ColumnShortestDayNames, 7);
    d.LongDatePattern = TableText(row, T::ColumnLongDatePattern);
    d.ShortDatePattern = TableText(row, T::ColumnShortDatePattern);
    d.LongTimePattern = TableText(row, T::ColumnLongTimePattern);
    d.ShortTimePattern = TableText(row, T::ColumnShortTimePattern);
    d.FullDateTimePattern = TableText(row, T::ColumnFullDateTimePattern);
    d.MonthDayPattern = TableText(row, T::ColumnMonthDayPattern);
    d.YearMonthPattern = TableText(row, T::ColumnYearMonthPattern);
    d.AMDesignator = TableText(row, T::ColumnAMDesignator);
    d.PMDesignator = TableText(row, T::ColumnPMDesignator);
    d.TimeSeparator = TableText(row, T::ColumnTimeSeparator);
    d.DateSeparator = TableText(row, T::ColumnDateSeparator);
    d.EraName = TableText(row, T::ColumnEraName);
    return c;
}

std::shared_ptr<const CultureInfo> CultureInfo::GetCultureInfo(std::u16string_view name) {
    const auto& registry = CultureDetail::CultureRegistry::Get();
    const int index = registry.Find(CultureDetail::LowerName(name).View());
    if (index < 0)
        throw CultureNotFoundException("Culture is not supported.\r\nParameter name: name\r\n" +
                                       TextEncoding::Utf16ToUtf8(name) + " is an invalid culture identifier.");
    return registry.All()[static_cast<size_t>(index)];
}

std::vector<std::shared_ptr<const CultureInfo>> CultureInfo::GetCultures() {
    return CultureDetail::CultureRegistry::Get().All();
}

std::shared_ptr<const CultureInfo> CultureInfo::CurrentCulture() {
    const auto& registry = CultureDetail::CultureRegistry::Get();
    std::u16string name = TextEncoding::Utf8ToUtf16(Core::HostCultureName());
    std::replace(name.begin(), name.end(), u'_', u'-');
    name = CultureDetail::AsciiLower(name);
    int index = registry.Find(name);
    if (index < 0) index = registry.Find(std::u16string_view(name).substr(0, name.find(u'-')));
    if (index < 0) index = 0;
    return registry.All()[static_cast<size_t>(index)];
}

const CultureInfo& CultureInfo::Invariant() { return *CultureDetail::CultureRegistry::Get().All().front(); }

std::u16string CultureInfo::GetRegionCurrencyCode(std::u16string_view name) {
    const auto& registry = CultureDetail::CultureRegistry::Get();
    const int index = registry.Find(CultureDetail::LowerName(name).View());
    if (index < 0) throw ArgumentException("Culture name '" + TextEncoding::Utf16ToUtf8(name) + "' is not supported.");
    const CultureInfo& culture = *registry.All()[static_cast<size_t>(index)];
    if (!culture.IsSpecific)
        throw ArgumentException("There is no region associated with the Invariant Culture (Culture ID: 0x7F).");
    return culture.IsoCurrencyCode;
}

CalendarDate Calendar::GetDateParts(const DateFormatData& format, int64_t ticks) {
    namespace T = Veltrane::CultureTables;
    CalendarDate date;
    if (ticks < 0 || ticks > DateTime::MaxTicks) CultureDetail::ThrowCalendarRange();
    const int32_t n = static_cast<int32_t>(ticks / DateTime::TicksPerDay);
    switch (static_cast<CalendarKind>(format.CalendarKind)) {
    case CalendarKind::Gregorian:
    case CalendarKind::ThaiBuddhist:
        DateTime::GetDateParts(ticks, date.Year, date.Month, date.Day);
        if (format.CalendarKind == static_cast<int32_t>(CalendarKind::ThaiBuddhist)) date.Year += 543;
        return date;
    case CalendarKind::UmmAlQura: {
        const int32_t* starts = T::UmmAlQuraMonthStarts;
        const int32_t months = T::UmmAlQuraCount - 1;
        if (n < starts[0] || n >= starts[months]) CultureDetail::ThrowCalendarRange();
        const int32_t i = static_cast<int32_t>(std::upper_bound(starts, starts + months, n) - starts) - 1;
        date.Year = i / 12 + T::UmmAlQuraFirstYear;
        date.Month = i % 12 + 1;
        date.Day = n - starts[i] + 1;
        return date;
    }
    case CalendarKind::Persian: {
        const int32_t* starts = T::PersianYearStarts;
        if (n < starts[0] || n > DateTime::LastDayNumber) CultureDetail::ThrowCalendarRange();
        int32_t start;
        if (n >= T::PersianLastYearStart) {
            // The last days of the DateTime range fall in the year after the table.
            date.Year = T::PersianYearCount + 1;
            start = T::PersianLastYearStart;
        } else {
            const int32_t i =
                static_cast<int32_t>(std::upper_bound(starts, starts + T::PersianYearCount, n) - starts) - 1;
            date.Year = i + 1;
            start = starts[i];
        }
        const int32_t d = n - start;
        if (d <= 185) {
            date.Month = d / 31 + 1;
            date.Day = d % 31 + 1;
        } else {
            date.Month = (d - 186) / 30 + 7;
            date.Day = (d - 186) % 30 + 1;
        }
        return date;
    }
    }
    return date;
}

std::u16string CasingRules::ToLower(const CasingRules& rules, std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        if (rules.UsesTurkishCasing && c == u'I')
            c = u'\u0131';
        else if (rules.UsesTurkishCasing && c == u'\u0130')
            c = u'i';
        else
            c = Char::ToLowerInvariant(c);
    }
    return out;
}

std::u16string CasingRules::ToUpper(const CasingRules& rules, std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        if (rules.UsesTurkishCasing && c == u'i')
            c = u'\u0130';
        else if (rules.UsesTurkishCasing && c == u'\u0131')
            c = u'I';
        else
            c = Char::ToUpperInvariant(c);
    }
    return out;
}

}  // namespace Veltrane::DotNet
