// The ActionScript 1/2 Date: a time value (milliseconds since 1970-01-01 UTC
// as a double, NaN when invalid) kept in a process-wide weak side table, so
// any object can be a date; the calendar arithmetic shared by every member;
// and the class as installed into a builtin set.
//
// Local time comes from the movie clock's zone rules (core/SwfClock), which
// honour recorded sessions; `zone` replaces them (tests fix a zone with it).
// Calendar arithmetic saturates instead of failing: no member raises a script
// error, invalid input gives NaN or the fixed parts of an infinite value.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "avm1/Avm1Function.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1Value.h"

namespace Veltrane::Avm1 {

class Avm1Context;

// The object `new Date` makes: a plain object that answers "Date" and always
// carries a primitive value.
class Avm1DateObject final : public Avm1Object {
public:
    static Avm1DateObject* Create();
    std::u16string GetClassName() const override { return u"Date"; }
    bool HasPrimitiveValue() const override { return true; }
    // From SWF 6 the result of toString(), else the plain rule (valueOf).
    Avm1Value ToPrimitive(Avm1Context* context) override;

    // Made by GcNew only.
    Avm1DateObject() = default;
};

class Avm1DateBuiltins {
public:
    struct DateState {
        double time = 0.0;
    };

    struct DateParts {
        int32_t year = 0;
        int32_t month = 0;  // 0 = January
        int32_t date = 0;   // from 1
        int32_t day = 0;    // 0 = Sunday
        int32_t hours = 0;
        int32_t minutes = 0;
        int32_t seconds = 0;
        int32_t milliseconds = 0;
    };

    enum class DateField : int32_t {
        FullYear = 0,
        Year = 1,
        Month = 2,
        Date = 3,
        Hours = 4,
        Minutes = 5,
        Seconds = 6,
        Milliseconds = 7,
    };

    // Zone rules in 100-ns ticks and the current time; an empty member asks
    // the movie clock.
    struct ZoneRules {
        std::function<int64_t()> standardOffsetTicks;
        std::function<int64_t(int64_t utcTicks)> offsetAtUtc;
        std::function<int64_t(int64_t localTicks)> offsetForLocal;
        std::function<double()> nowMilliseconds;
    };
    static inline ZoneRules zone;

    static constexpr double MsPerDay = 86400000.0;
    static constexpr double MsPerHour = 3600000.0;
    static constexpr double MsPerMinute = 60000.0;
    static constexpr double MsPerSecond = 1000.0;
    static constexpr double TimeClipLimit = 8.64e15;
    // The hours of a time value are counted from half a millisecond later
    // than the other fields, as the classic player did: 00:59:59.9995 reads
    // as hours 1, minutes 59. Scripts depend on the printed hour.
    static constexpr double HourRoundingQuirkMs = 0.5;

    // --- Side table ---
    static bool TryGetDateValue(const Avm1Object* object, double& time);
    static std::shared_ptr<DateState>& StateFor(Avm1Object* object);
    static void RemoveDateState(Avm1Object* object);

    // --- Arithmetic ---
    static bool IsLeapYear(int32_t year);
    static double DayFromYear(int32_t year);
    static int32_t YearFromTime(double time);
    static DateParts ToDateParts(double time);
    static double UtcOffsetMs(double utcTime);
    static double LocalToUtc(double localTime);
    static double TimeFromFields(Avm1Context* context, const std::vector<Avm1Value>& arguments, bool local);
    static double ConstructorTime(Avm1Context* context, const std::vector<Avm1Value>& arguments);
    static double TimeClip(double value);
    // The current time, whole milliseconds (ties to even) for SWF 8 and later.
    static double Now(Avm1Context* context);

    // --- Class ---
    static Avm1Function* Install(Avm1Context* context);
    static Avm1Function* NewNativeFunction(const std::u16string& name, Avm1NativeMethod native, Avm1Context* context);
    static void AddMethod(Avm1Object* object, const std::u16string& name, Avm1NativeMethod native,
                          Avm1Context* context);
    static double ApplySetter(Avm1Object* object, Avm1Context* context, const std::vector<Avm1Value>& arguments,
                              DateField field, bool utc);
    static std::u16string FormatDate(double time);
    static std::u16string TwoDigits(int32_t value);
};

}  // namespace Veltrane::Avm1
