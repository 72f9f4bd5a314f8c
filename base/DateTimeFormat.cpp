#include "base/DateTimeFormat.h"

#include <algorithm>
#include <cstdlib>

#include "base/CultureInfo.h"
#include "base/DateTimeOffset.h"
#include "base/Exception.h"

namespace Veltrane::DotNet {

namespace DateTimeFormatDetail {

[[noreturn]] void ThrowBadFormat() { throw FormatException(); }

[[noreturn]] void ThrowMissingQuote(char16_t quote) {
    throw FormatException(std::string("Cannot find a matching quote character for the character '") +
                          static_cast<char>(quote) + "'.");
}

// Everything derived once from the value, shared by a pattern and the
// one-character patterns its "%" tokens format.
struct FormatState {
    int64_t ticks = 0;
    DateTimeKind kind = DateTimeKind::Unspecified;
    const DateFormatData* data = nullptr;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int64_t fraction = 0;
    int32_t hour12 = 12;
    int32_t dayOfWeek = 0;
    const std::u16string* designator = nullptr;
    bool genitiveDiffers = false;
    bool haveDate = false;
    CalendarDate date;
    bool timeOnly = true;

    const CalendarDate& Date() {
        if (!haveDate) {
            date = Calendar::GetDateParts(*data, ticks);
            haveDate = true;
        }
        return date;
    }
};

// A name from a list, or nothing when the list is too short.
const std::u16string& NameAt(const std::vector<std::u16string>& list, int32_t index) {
    static const std::u16string none;
    return index >= 0 && static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)] : none;
}

size_t RunLength(std::u16string_view pattern, size_t at) {
    size_t end = at + 1;
    while (end < pattern.size() && pattern[end] == pattern[at]) ++end;
    return end - at;
}

// A run of four or more M takes the genitive name when the nearest d before
// it, or else the nearest d after it, is part of a run of one or two.
bool UseGenitive(std::u16string_view pattern, size_t at, size_t run) {
    ptrdiff_t i = static_cast<ptrdiff_t>(at) - 1;
    while (i >= 0 && pattern[static_cast<size_t>(i)] != u'd') --i;
    if (i >= 0) {
        int repeat = 0;
        while (--i >= 0 && pattern[static_cast<size_t>(i)] == u'd') ++repeat;
        if (repeat <= 1) return true;
    }
    size_t j = at + run;
    while (j < pattern.size() && pattern[j] != u'd') ++j;
    if (j < pattern.size()) {
        int repeat = 0;
        while (++j < pattern.size() && pattern[j] == u'd') ++repeat;
        if (repeat <= 1) return true;
    }
    return false;
}

void AppendOffset(std::u16string& out, int64_t offsetTicks, size_t run) {
    out.push_back(offsetTicks < 0 ? u'-' : u'+');
    const int64_t minutes = std::llabs(offsetTicks) / DateTime::TicksPerMinute;
    const int64_t hours = minutes / 60;
    if (run == 1) {
        DateTimeFormat::AppendDigits(out, hours, 1);
    } else {
        DateTimeFormat::AppendDigits(out, hours, 2);
        if (run >= 3) {
            out.push_back(u':');
            DateTimeFormat::AppendDigits(out, minutes % 60, 2);
        }
    }
}

int64_t LocalOffsetTicks(int64_t ticks) {
    return DateTimeOffset(DateTime(ticks, DateTimeKind::Local)).Offset().Ticks();
}

void FormatPattern(std::u16string& out, std::u16string_view pattern, FormatState& s) {
    size_t i = 0;
    while (i < pattern.size()) {
        const char16_t ch = pattern[i];
        const size_t run = RunLength(pattern, i);
        switch (ch) {
        case u'd':
            if (run <= 2) {
                DateTimeFormat::AppendDigits(out, s.Date().Day, static_cast<int32_t>(run));
                s.timeOnly = false;
            } else {
                out += NameAt(run == 3 ? s.data->AbbreviatedDayNames : s.data->DayNames, s.dayOfWeek);
            }
            i += run;
            break;
        case u'f':
        case u'F': {
            if (run > 7) ThrowBadFormat();
            int64_t value = s.fraction;
            for (size_t k = run; k < 7; ++k) value /= 10;
            if (ch == u'f') {
                DateTimeFormat::AppendDigits(out, value, static_cast<int32_t>(run));
            } else {
                size_t digits = run;
                while (digits > 0 && value % 10 == 0) {
                    value /= 10;
                    --digits;
                }
                if (digits > 0)
                    DateTimeFormat::AppendDigits(out, value, static_cast<int32_t>(digits));
                else if (!out.empty() && out.back() == u'.')
                    out.pop_back();
            }
            i += run;
            break;
        }
        case u'g':
            out += s.data->EraName;
            i += run;
            break;
        case u'h':
            DateTimeFormat::AppendDigits(out, s.hour12, static_cast<int32_t>(std::min<size_t>(run, 2)));
            i += run;
            break;
        case u'H':
            DateTimeFormat::AppendDigits(out, s.hour, static_cast<int32_t>(std::min<size_t>(run, 2)));
            i += run;
            break;
        case u'K':
            if (s.kind == DateTimeKind::Local)
                AppendOffset(out, LocalOffsetTicks(s.ticks), 3);
            else if (s.kind == DateTimeKind::Utc)
                out.push_back(u'Z');
            i += 1;
            break;
        case u'm':
            DateTimeFormat::AppendDigits(out, s.minute, static_cast<int32_t>(std::min<size_t>(run, 2)));
            i += run;
            break;
        case u'M': {
            const int32_t month = s.Date().Month;
            s.timeOnly = false;
            if (run <= 2) {
                DateTimeFormat::AppendDigits(out, month, static_cast<int32_t>(run));
            } else if (run == 3) {
                out += NameAt(s.data->AbbreviatedMonthNames, month - 1);
            } else if (s.genitiveDiffers && UseGenitive(pattern, i, run)) {
                out += NameAt(s.data->MonthGenitiveNames, month - 1);
            } else {
                out += NameAt(s.data->MonthNames, month - 1);
            }
            i += run;
            break;
        }
        case u's':
            DateTimeFormat::AppendDigits(out, s.second, static_cast<int32_t>(std::min<size_t>(run, 2)));
            i += run;
            break;
        case u't':
            if (run == 1) {
                if (!s.designator->empty()) out.push_back((*s.designator)[0]);
            } else {
                out += *s.designator;
            }
            i += run;
            break;
        case u'y': {
            const int32_t year = s.Date().Year;
            s.timeOnly = false;
            if (run <= 2)
                DateTimeFormat::AppendDigits(out, year % 100, static_cast<int32_t>(run));
            else
                DateTimeFormat::AppendDigits(out, year, static_cast<int32_t>(run));
            i += run;
            break;
        }
        case u'z': {
            int64_t offset;
            if (s.ticks < DateTime::TicksPerDay && s.timeOnly)
                offset = DateTimeOffset::Now().Offset().Ticks();
            else if (s.kind == DateTimeKind::Utc)
                offset = 0;
            else
                offset = LocalOffsetTicks(s.ticks);
            AppendOffset(out, offset, run);
            i += run;
            break;
        }
        case u':':
            out += s.data->TimeSeparator;
            i += 1;
            break;
        case u'/':
            out += s.data->DateSeparator;
            i += 1;
            break;
        case u'\'':
        case u'"': {
            size_t j = i + 1;
            bool closed = false;
            while (j < pattern.size()) {
                const char16_t c = pattern[j++];
                if (c == ch) {
                    closed = true;
                    break;
                }
                if (c == u'\\') {
                    if (j >= pattern.size()) ThrowBadFormat();
                    out.push_back(pattern[j++]);
                } else {
                    out.push_back(c);
                }
            }
            if (!closed) ThrowMissingQuote(ch);
            i = j;
            break;
        }
        case u'%':
            if (i + 1 >= pattern.size() || pattern[i + 1] == u'%') ThrowBadFormat();
            FormatPattern(out, pattern.substr(i + 1, 1), s);
            i += 2;
            break;
        case u'\\':
            if (i + 1 >= pattern.size()) ThrowBadFormat();
            out.push_back(pattern[i + 1]);
            i += 2;
            break;
        default:
            out.push_back(ch);
            i += 1;
            break;
        }
    }
}

}  // namespace DateTimeFormatDetail

void DateTimeFormat::AppendDigits(std::u16string& output, int64_t value, int32_t minimumDigits) {
    uint64_t magnitude = static_cast<uint64_t>(value);
    if (value < 0) {
        output.push_back(u'-');
        magnitude = 0 - magnitude;
    }
    char16_t digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    for (int32_t pad = count; pad < minimumDigits; ++pad) output.push_back(u'0');
    while (count > 0) output.push_back(digits[--count]);
}

std::u16string DateTimeFormat::FormatCustom(int64_t ticks, DateTimeKind kind, std::u16string_view pattern,
                                            const DateFormatData& format) {
    using namespace DateTimeFormatDetail;
    // Ticks and kind are checked as a DateTime checks them.
    static_cast<void>(DateTime(ticks, kind));
    FormatState s;
    s.ticks = ticks;
    s.kind = kind;
    s.data = &format;
    s.hour = static_cast<int32_t>((ticks / DateTime::TicksPerHour) % 24);
    s.minute = static_cast<int32_t>((ticks / DateTime::TicksPerMinute) % 60);
    s.second = static_cast<int32_t>((ticks / DateTime::TicksPerSecond) % 60);
    s.fraction = ticks % DateTime::TicksPerSecond;
    s.hour12 = s.hour % 12 == 0 ? 12 : s.hour % 12;
    s.dayOfWeek = static_cast<int32_t>((ticks / DateTime::TicksPerDay + 1) % 7);
    s.designator = s.hour < 12 ? &format.AMDesignator : &format.PMDesignator;
    s.genitiveDiffers = format.MonthGenitiveNames != format.MonthNames;
    std::u16string out;
    FormatPattern(out, pattern, s);
    return out;
}

std::u16string DateTimeFormat::Format(int64_t ticks, DateTimeKind kind, std::u16string_view format,
                                      const CultureInfo& culture) {
    const DateFormatData& data = culture.DateFormat;
    if (format.empty()) return FormatCustom(ticks, kind, data.ShortDatePattern + u" " + data.LongTimePattern, data);
    if (format.size() > 1) return FormatCustom(ticks, kind, format, data);
    switch (format[0]) {
    case u'd': return FormatCustom(ticks, kind, data.ShortDatePattern, data);
    case u'D': return FormatCustom(ticks, kind, data.LongDatePattern, data);
    case u'f': return FormatCustom(ticks, kind, data.LongDatePattern + u" " + data.ShortTimePattern, data);
    case u'F': return FormatCustom(ticks, kind, data.FullDateTimePattern, data);
    case u'g': return FormatCustom(ticks, kind, data.ShortDatePattern + u" " + data.ShortTimePattern, data);
    case u'G': return FormatCustom(ticks, kind, data.ShortDatePattern + u" " + data.LongTimePattern, data);
    case u'M':
    case u'm': return FormatCustom(ticks, kind, data.MonthDayPattern, data);
    case u'O':
    case u'o':
        return FormatCustom(ticks, kind, u"yyyy'-'MM'-'dd'T'HH':'mm':'ss.fffffffK",
                            CultureInfo::Invariant().DateFormat);
    case u'R':
    case u'r':
        return FormatCustom(ticks, kind, u"ddd, dd MMM yyyy HH':'mm':'ss 'GMT'", CultureInfo::Invariant().DateFormat);
    case u's': return FormatCustom(ticks, kind, u"yyyy'-'MM'-'dd'T'HH':'mm':'ss", CultureInfo::Invariant().DateFormat);
    case u't': return FormatCustom(ticks, kind, data.ShortTimePattern, data);
    case u'T': return FormatCustom(ticks, kind, data.LongTimePattern, data);
    case u'u': return FormatCustom(ticks, kind, u"yyyy'-'MM'-'dd HH':'mm':'ss'Z'", CultureInfo::Invariant().DateFormat);
    case u'U': {
        const int64_t utc = DateTimeOffset(DateTime(ticks, kind)).UtcTicks();
        return FormatCustom(utc, DateTimeKind::Utc, data.FullDateTimePattern, data);
    }
    case u'Y':
    case u'y': return FormatCustom(ticks, kind, data.YearMonthPattern, data);
    default: DateTimeFormatDetail::ThrowBadFormat();
    }
}

}  // namespace Veltrane::DotNet
