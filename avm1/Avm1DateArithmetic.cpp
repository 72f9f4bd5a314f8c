// Time values and the calendar: the date side table, splitting a time value
// into fields, building one from fields, local time against UTC.
#include <cmath>
#include <limits>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Date.h"
#include "base/GcWeakTable.h"
#include "core/SwfClock.h"

namespace Veltrane::Avm1 {

namespace Avm1DateDetail {

constexpr int32_t Int32Min = std::numeric_limits<int32_t>::min();
constexpr int32_t Int32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t EpochTicks = Core::SwfClock::kUnixEpochTicks;
constexpr int64_t MaxDateTimeTicks = 3155378975999999999LL;
constexpr double MinUnixMilliseconds = -62135596800000.0;
constexpr double MaxUnixMilliseconds = 253402300799999.0;
// |m| above this makes m × 10000 leave 64 bits.
constexpr double MaxTickMilliseconds = 922337203685477.0;

const int32_t MonthStarts[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

// NaN and values outside [-2^31, 2^31) become -2^31; others truncate.
int32_t Saturate(double value) {
    if (std::isnan(value) || value < -2147483648.0 || value >= 2147483648.0) return Int32Min;
    return static_cast<int32_t>(value);
}

int32_t WrapAdd(int64_t a, int64_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a + b)); }

GcWeakTable<Avm1Object, std::shared_ptr<Avm1DateBuiltins::DateState>>& Table() {
    // Never destroyed: collections may still run while statics go away.
    static auto* table = new GcWeakTable<Avm1Object, std::shared_ptr<Avm1DateBuiltins::DateState>>();
    return *table;
}

struct ReleaseHookInstaller {
    ReleaseHookInstaller() { Avm1Object::releaseDateState = &Avm1DateBuiltins::RemoveDateState; }
};
const ReleaseHookInstaller releaseHookInstaller;

int64_t StandardOffsetTicks() {
    return Avm1DateBuiltins::zone.standardOffsetTicks ? Avm1DateBuiltins::zone.standardOffsetTicks()
                                                      : Core::SwfClock::GetUtcOffsetTicks();
}

// A field argument: NaN when undefined, the stored number of a Boolean or a
// number, else the script conversion.
double FieldValue(const Avm1Value& value, Avm1Context* context) {
    if (value.IsUndefined()) return std::numeric_limits<double>::quiet_NaN();
    if (value.Type == Avm1ValueType::Boolean || value.Type == Avm1ValueType::Number) return value._number;
    return Avm1Value::ToNumber(value, context);
}

}  // namespace Avm1DateDetail

// --- Side table ---

bool Avm1DateBuiltins::TryGetDateValue(const Avm1Object* object, double& time) {
    time = std::numeric_limits<double>::quiet_NaN();
    std::shared_ptr<DateState>* state = Avm1DateDetail::Table().Find(object);
    if (state == nullptr || !*state) return false;
    time = (*state)->time;
    return true;
}

std::shared_ptr<Avm1DateBuiltins::DateState>& Avm1DateBuiltins::StateFor(Avm1Object* object) {
    auto& table = Avm1DateDetail::Table();
    if (std::shared_ptr<DateState>* state = table.Find(object)) {
        if (!*state) *state = std::make_shared<DateState>();
        return *state;
    }
    return table.Add(object, std::make_shared<DateState>());
}

void Avm1DateBuiltins::RemoveDateState(Avm1Object* object) { Avm1DateDetail::Table().Remove(object); }

// --- Arithmetic ---

bool Avm1DateBuiltins::IsLeapYear(int32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

double Avm1DateBuiltins::DayFromYear(int32_t year) {
    const double y = year;
    return 365.0 * (y - 1970.0) + std::floor((y - 1969.0) * 0.25) - std::floor((y - 1901.0) / 100.0) +
           std::floor((y - 1601.0) / 400.0);
}

int32_t Avm1DateBuiltins::YearFromTime(double time) {
    const double day = std::floor(time / MsPerDay);
    const double approximate = std::floor(day / 365.2425);
    if (std::isnan(approximate) || approximate < -2147483648.0 || approximate > 2147483647.0 ||
        approximate == -2147483648.0) {
        return Avm1DateDetail::WrapAdd(Avm1DateDetail::Int32Min, 1970);
    }
    int32_t year = Avm1DateDetail::WrapAdd(static_cast<int64_t>(approximate), 1970);
    for (int step = 0; step < 8 && year > Avm1DateDetail::Int32Min && DayFromYear(year) > day; ++step) --year;
    for (int step = 0; step < 8 && year < Avm1DateDetail::Int32Max && DayFromYear(year + 1) <= day; ++step) ++year;
    return year;
}

Avm1DateBuiltins::DateParts Avm1DateBuiltins::ToDateParts(double time) {
    using Avm1DateDetail::Saturate;
    DateParts parts;
    parts.year = YearFromTime(time);
    const double day = std::floor(time / MsPerDay);
    const int32_t dayInYear = Saturate(day - DayFromYear(parts.year));
    const int32_t* starts = Avm1DateDetail::MonthStarts[IsLeapYear(parts.year) ? 1 : 0];
    parts.month = 11;
    for (int32_t m = 0; m <= 10; ++m) {
        if (dayInYear < starts[m + 1]) {
            parts.month = m;
            break;
        }
    }
    parts.date = static_cast<int32_t>(static_cast<int64_t>(dayInYear) + 1 - starts[parts.month]);
    auto wrapped = [](double value, int32_t modulus) {
        const int32_t part = Saturate(value);
        return part < 0 ? static_cast<int32_t>(static_cast<int64_t>(part) + modulus) : part;
    };
    parts.day = wrapped(std::fmod(day + 4.0, 7.0), 7);
    parts.hours = wrapped(std::fmod(std::floor((time + HourRoundingQuirkMs) / MsPerHour), 24.0), 24);
    parts.minutes = wrapped(std::fmod(std::floor(time / MsPerMinute), 60.0), 60);
    parts.seconds = wrapped(std::fmod(std::floor(time / MsPerSecond), 60.0), 60);
    parts.milliseconds = wrapped(std::fmod(time, 1000.0), 1000);
    return parts;
}

double Avm1DateBuiltins::UtcOffsetMs(double utcTime) {
    if (!std::isfinite(utcTime)) return std::numeric_limits<double>::quiet_NaN();
    int64_t offset = Avm1DateDetail::StandardOffsetTicks();
    const double whole = std::trunc(utcTime);
    if (whole >= Avm1DateDetail::MinUnixMilliseconds && whole <= Avm1DateDetail::MaxUnixMilliseconds) {
        const int64_t ticks = static_cast<int64_t>(whole) * 10000 + Avm1DateDetail::EpochTicks;
        offset = zone.offsetAtUtc ? zone.offsetAtUtc(ticks) : Core::SwfClock::GetUtcOffsetAt(ticks);
    }
    return static_cast<double>(offset) / 10000.0;
}

double Avm1DateBuiltins::LocalToUtc(double localTime) {
    if (!std::isfinite(localTime)) return std::numeric_limits<double>::quiet_NaN();
    int64_t offset = Avm1DateDetail::StandardOffsetTicks();
    const double whole = std::trunc(localTime);
    if (std::fabs(whole) <= Avm1DateDetail::MaxTickMilliseconds) {
        const int64_t delta = static_cast<int64_t>(whole) * 10000;
        if (delta <= std::numeric_limits<int64_t>::max() - Avm1DateDetail::EpochTicks) {
            const int64_t ticks = Avm1DateDetail::EpochTicks + delta;
            if (ticks >= 0 && ticks <= Avm1DateDetail::MaxDateTimeTicks) {
                offset =
                    zone.offsetForLocal ? zone.offsetForLocal(ticks) : Core::SwfClock::GetUtcOffsetForLocal(ticks, 0);
            }
        }
    }
    return localTime + static_cast<double>(offset) / -10000.0;
}

double Avm1DateBuiltins::TimeFromFields(Avm1Context* context, const std::vector<Avm1Value>& arguments, bool local) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double defaults[7] = {nan, nan, 1, 0, 0, 0, 0};
    double field[7];
    for (std::size_t i = 0; i < 7; ++i) {
        field[i] = i < arguments.size() ? Avm1DateDetail::FieldValue(arguments[i], context) : defaults[i];
    }
    double year = field[0], month = field[1];
    const double date = field[2], hours = field[3], minutes = field[4], seconds = field[5], ms = field[6];

    double early = std::isnan(date) ? nan : (std::isinf(date) ? date : 0.0);
    for (double part : {hours, minutes, seconds, ms}) {
        if (std::isnan(part)) {
            early = nan;
        } else if (std::isinf(part)) {
            early += part;
        }
    }
    if (early != 0.0 && std::isfinite(month)) return early;

    if (context == nullptr || context->playerVersion >= 10) {
        if (!std::isfinite(year)) {
            year = -2147483648.0;
        } else if (year < 100) {
            year += 1900;
        }
    } else if (!std::isfinite(year) || !std::isfinite(month)) {
        year = 0;
        month = 0;
    } else if (year < 100) {
        year += 1900;
    }

    double day = nan;
    if (std::isfinite(date) && std::isfinite(month) && std::isfinite(year)) {
        const double yearMonth = std::floor(std::trunc(month) / 12.0) + std::trunc(year);
        if (yearMonth >= -2147483648.0 && yearMonth <= 2147483647.0) {
            double m = std::fmod(std::trunc(month), 12.0);
            if (m < 0) m += 12;
            const auto y = static_cast<int32_t>(yearMonth);
            day = Avm1DateDetail::MonthStarts[IsLeapYear(y) ? 1 : 0][static_cast<int>(m)] + DayFromYear(y) +
                  std::trunc(date) - 1;
        }
    }
    double timeOfDay = nan;
    if (std::isfinite(hours) && std::isfinite(minutes) && std::isfinite(seconds) && std::isfinite(ms)) {
        timeOfDay = std::trunc(ms) + (std::trunc(seconds) * 1000.0 +
                                      (std::trunc(minutes) * MsPerMinute + std::trunc(hours) * MsPerHour));
    }
    double result = std::isfinite(day) && std::isfinite(timeOfDay) ? day * MsPerDay + timeOfDay : nan;
    if (local) result = LocalToUtc(result);
    return result;
}

double Avm1DateBuiltins::Now(Avm1Context* context) {
    const double now = zone.nowMilliseconds ? zone.nowMilliseconds() : Core::SwfClock::UnixMilliseconds();
    if (context != nullptr && context->rootSwfVersion >= 8) return std::nearbyint(now);
    return now;
}

double Avm1DateBuiltins::ConstructorTime(Avm1Context* context, const std::vector<Avm1Value>& arguments) {
    std::size_t count = 0;
    while (count < arguments.size() && !arguments[count].IsUndefined()) ++count;
    if (count == 0) return Now(context);
    if (count == 1) {
        const Avm1Value& value = arguments[0];
        if (value.Type == Avm1ValueType::Boolean || value.Type == Avm1ValueType::Number) return value._number;
        return Avm1Value::ToNumber(value, context);
    }
    const std::vector<Avm1Value> leading(arguments.begin(), arguments.begin() + static_cast<std::ptrdiff_t>(count));
    return TimeFromFields(context, leading, true);
}

double Avm1DateBuiltins::TimeClip(double value) {
    if (!std::isfinite(value) || std::fabs(value) > TimeClipLimit) return std::numeric_limits<double>::quiet_NaN();
    return std::trunc(value);
}

// --- The date object ---

Avm1DateObject* Avm1DateObject::Create() { return GcNew<Avm1DateObject>(); }

Avm1Value Avm1DateObject::ToPrimitive(Avm1Context* context) {
    if (context == nullptr || context->RunningSwfVersion() <= 5) return Avm1Object::ToPrimitive(context);
    const Avm1Value result = CallMethodByName(context, u"toString");
    if (result.IsObject()) return Avm1Value::Object(this);
    return result;
}

}  // namespace Veltrane::Avm1
