// The Date class as scripts see it: getters, setters, the text form, the
// constructor with its construct and super-initialisation hooks, Date.UTC.
#include <cmath>
#include <limits>
#include <memory>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Date.h"

namespace Veltrane::Avm1 {

namespace Avm1DateMembersDetail {

using DateParts = Avm1DateBuiltins::DateParts;
using DateField = Avm1DateBuiltins::DateField;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

const char16_t* const DayNames[7] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
const char16_t* const MonthNames[12] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                        u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};

const int32_t MonthStarts[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

// What ToDateParts gives for ±Infinity.
DateParts InfiniteParts() { return Avm1DateBuiltins::ToDateParts(std::numeric_limits<double>::infinity()); }

// The date `this`, or null when it is no object with a time value.
Avm1Object* DateThis(const Avm1Value& self) {
    Avm1Object* object = self.AsObject();
    double time;
    if (object == nullptr || !Avm1DateBuiltins::TryGetDateValue(object, time)) return nullptr;
    return object;
}

double NumberArgument(const Avm1Value& value, Avm1Context* context) {
    if (value.IsUndefined()) return NaN;
    if (value.Type == Avm1ValueType::Boolean || value.Type == Avm1ValueType::Number) return value._number;
    return Avm1Value::ToNumber(value, context);
}

// Day number of a year, a month (carried into the year) and a date; NaN
// when any is not finite or the year leaves 32 bits.
double DayOf(double year, double month, double date) {
    if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(date)) return NaN;
    const double yearMonth = std::floor(std::trunc(month) / 12.0) + std::trunc(year);
    if (yearMonth < -2147483648.0 || yearMonth > 2147483647.0) return NaN;
    double m = std::fmod(std::trunc(month), 12.0);
    if (m < 0) m += 12;
    const auto y = static_cast<int32_t>(yearMonth);
    return MonthStarts[Avm1DateBuiltins::IsLeapYear(y) ? 1 : 0][static_cast<int>(m)] +
           Avm1DateBuiltins::DayFromYear(y) + std::trunc(date) - 1;
}

bool DerivesFrom(Avm1Object* object, Avm1Object* prototype) {
    int32_t steps = 0;
    for (Avm1Object* walk = object; walk != nullptr && steps < Avm1Object::PrototypeWalkBudget;
         walk = walk->prototype, ++steps) {
        if (walk == prototype) return true;
    }
    return false;
}

}  // namespace Avm1DateMembersDetail

std::u16string Avm1DateBuiltins::TwoDigits(int32_t value) {
    const int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
    std::u16string text = Avm1Value::IntegerToText(magnitude);
    if (text.size() < 2) text.insert(text.begin(), u'0');
    if (value < 0) text.insert(text.begin(), u'-');
    return text;
}

std::u16string Avm1DateBuiltins::FormatDate(double time) {
    namespace Detail = Avm1DateMembersDetail;
    if (!std::isfinite(time)) return u"Invalid Date";
    const double offset = UtcOffsetMs(time) / MsPerMinute;
    const double local = MsPerMinute * offset + time;
    if (!std::isfinite(local)) return u"Invalid Date";
    const DateParts parts = ToDateParts(local);
    std::u16string text = Detail::DayNames[parts.day % 7];
    text += u' ';
    text += Detail::MonthNames[parts.month % 12];
    text += u' ';
    text += Avm1Value::IntegerToText(parts.date);
    text += u' ';
    text += TwoDigits(parts.hours) + u":" + TwoDigits(parts.minutes) + u":" + TwoDigits(parts.seconds);
    text += u" GMT";
    text += offset < 0 ? u'-' : u'+';
    const double magnitude = std::fabs(offset);
    const int32_t minutes = magnitude < 2147483648.0 ? static_cast<int32_t>(magnitude) : 0;
    text += TwoDigits(minutes / 60) + TwoDigits(minutes % 60);
    text += u' ';
    text += Avm1Value::IntegerToText(parts.year);
    return text;
}

Avm1Function* Avm1DateBuiltins::NewNativeFunction(const std::u16string& name, Avm1NativeMethod native,
                                                  Avm1Context* context) {
    Avm1Function* function = Avm1Function::CreateNative(true, std::move(native));
    function->name = name;
    if (context != nullptr && context->GetFunctionPrototype() != nullptr) {
        function->SetPrototype(context->GetFunctionPrototype());
    }
    return function;
}

void Avm1DateBuiltins::AddMethod(Avm1Object* object, const std::u16string& name, Avm1NativeMethod native,
                                 Avm1Context* context) {
    Avm1Function* function = NewNativeFunction(name, std::move(native), context);
    object->SetMember(name, Avm1Value::Object(function), context);
    object->SetMemberFlags(name, DontEnum | DontDelete, 0, context);
}

double Avm1DateBuiltins::ApplySetter(Avm1Object* object, Avm1Context* context, const std::vector<Avm1Value>& arguments,
                                     DateField field, bool utc) {
    namespace Detail = Avm1DateMembersDetail;
    using Detail::NaN;
    double t;
    TryGetDateValue(object, t);
    auto store = [object](double value) {
        StateFor(object)->time = value;
        return value;
    };
    if (!std::isfinite(t)) return store(NaN);
    if (!utc) {
        t += UtcOffsetMs(t);
        if (!std::isfinite(t)) return store(NaN);
    }
    const DateParts p = ToDateParts(t);
    // Argument i, or the default when the vector is too short.
    auto argument = [&](std::size_t index, double fallback) {
        return index < arguments.size() ? Detail::NumberArgument(arguments[index], context) : fallback;
    };
    const double v = arguments.empty() ? NaN : Detail::NumberArgument(arguments[0], context);
    const bool player10 = context != nullptr && context->playerVersion >= 10;
    double timeInDay = std::fmod(t, MsPerDay);
    if (timeInDay < 0) timeInDay += MsPerDay;
    const double dayNumber = std::floor(t / MsPerDay);
    double day = NaN;
    double timeOfDay = NaN;
    switch (field) {
    case DateField::Year:
    case DateField::FullYear: {
        double year = v;
        if (field == DateField::Year && year >= 0 && year <= 99) year += 1900;
        const double month = argument(1, p.month);
        const double date = argument(2, p.date);
        day = Detail::DayOf(year, month, date);
        timeOfDay = timeInDay;
        break;
    }
    case DateField::Month: {
        double month = v;
        if (context != nullptr && std::isnan(month) && context->playerVersion >= 10) month = 0;
        const double date = argument(1, p.date);
        day = Detail::DayOf(p.year, month, date);
        timeOfDay = timeInDay;
        break;
    }
    case DateField::Date:
        day = Detail::DayOf(p.year, p.month, v);
        timeOfDay = timeInDay;
        break;
    case DateField::Hours: {
        const double minutes = argument(1, p.minutes);
        const double seconds = argument(2, p.seconds);
        const double ms = argument(3, p.milliseconds);
        day = dayNumber;
        if (std::isfinite(v) && std::isfinite(minutes) && std::isfinite(seconds) && std::isfinite(ms)) {
            timeOfDay = std::trunc(ms) + (std::trunc(seconds) * 1000.0 +
                                          (std::trunc(minutes) * MsPerMinute + std::trunc(v) * MsPerHour));
        }
        break;
    }
    case DateField::Minutes: {
        double minutes = v;
        double seconds = argument(1, p.seconds);
        double ms = argument(2, p.milliseconds);
        day = dayNumber;
        if (player10) {
            for (double* part : {&minutes, &seconds, &ms}) {
                if (!std::isfinite(*part)) *part = -2147483648.0;
            }
        }
        if (std::isfinite(minutes) && std::isfinite(seconds) && std::isfinite(ms)) {
            timeOfDay = std::trunc(ms) +
                        ((std::trunc(minutes) * MsPerMinute + p.hours * MsPerHour) + std::trunc(seconds) * 1000.0);
        }
        break;
    }
    case DateField::Seconds: {
        const double ms = argument(1, p.milliseconds);
        day = dayNumber;
        if (std::isfinite(v) && std::isfinite(ms)) {
            timeOfDay = std::trunc(ms) + (std::trunc(v) * 1000.0 + (p.minutes * MsPerMinute + p.hours * MsPerHour));
        }
        break;
    }
    case DateField::Milliseconds:
        day = dayNumber;
        if (std::isfinite(v)) {
            timeOfDay = std::trunc(v) + (p.seconds * 1000.0 + (p.hours * MsPerHour + p.minutes * MsPerMinute));
        }
        break;
    }
    double result = std::isfinite(day) && std::isfinite(timeOfDay) ? day * MsPerDay + timeOfDay : NaN;
    if (!utc) result = LocalToUtc(result);
    return store(TimeClip(result));
}

Avm1Function* Avm1DateBuiltins::Install(Avm1Context* context) {
    namespace Detail = Avm1DateMembersDetail;
    Avm1Object::releaseDateState = &RemoveDateState;
    Avm1Object* prototype = Avm1Object::Create();
    if (context->GetObjectPrototype() != nullptr) prototype->SetPrototype(context->GetObjectPrototype());

    using Selector = int32_t (*)(const DateParts&);
    struct Getter {
        const char16_t* local;
        const char16_t* utc;
        Selector select;
    };
    static const Getter getters[] = {
        {u"getFullYear", u"getUTCFullYear", [](const DateParts& p) { return p.year; }},
        {u"getYear", u"getUTCYear", [](const DateParts& p) { return static_cast<int32_t>(p.year - 1900); }},
        {u"getMonth", u"getUTCMonth", [](const DateParts& p) { return p.month; }},
        {u"getDate", u"getUTCDate", [](const DateParts& p) { return p.date; }},
        {u"getDay", u"getUTCDay", [](const DateParts& p) { return p.day; }},
        {u"getHours", u"getUTCHours", [](const DateParts& p) { return p.hours; }},
        {u"getMinutes", u"getUTCMinutes", [](const DateParts& p) { return p.minutes; }},
        {u"getSeconds", u"getUTCSeconds", [](const DateParts& p) { return p.seconds; }},
        {u"getMilliseconds", u"getUTCMilliseconds", [](const DateParts& p) { return p.milliseconds; }},
    };
    auto getter = [](Selector select, bool utc) -> Avm1NativeMethod {
        return [select, utc](Avm1Context*, const Avm1Value& self, const std::vector<Avm1Value>&) {
            Avm1Object* object = Detail::DateThis(self);
            if (object == nullptr) return Avm1Value();
            double t;
            TryGetDateValue(object, t);
            if (std::isinf(t)) return Avm1Value::Number(select(Detail::InfiniteParts()));
            if (std::isnan(t)) return Avm1Value::Number(Detail::NaN);
            if (!utc) {
                t += UtcOffsetMs(t);
                if (!std::isfinite(t)) return Avm1Value::Number(Detail::NaN);
            }
            return Avm1Value::Number(select(ToDateParts(t)));
        };
    };
    for (bool utc : {false, true}) {
        for (const Getter& entry : getters) {
            AddMethod(prototype, utc ? entry.utc : entry.local, getter(entry.select, utc), context);
        }
    }

    struct Setter {
        const char16_t* local;
        const char16_t* utc;
        DateField field;
    };
    static const Setter setters[] = {
        {u"setFullYear", u"setUTCFullYear", DateField::FullYear},
        {u"setYear", nullptr, DateField::Year},
        {u"setMonth", u"setUTCMonth", DateField::Month},
        {u"setDate", u"setUTCDate", DateField::Date},
        {u"setHours", u"setUTCHours", DateField::Hours},
        {u"setMinutes", u"setUTCMinutes", DateField::Minutes},
        {u"setSeconds", u"setUTCSeconds", DateField::Seconds},
        {u"setMilliseconds", u"setUTCMilliseconds", DateField::Milliseconds},
    };
    auto setter = [](DateField field, bool utc) -> Avm1NativeMethod {
        return [field, utc](Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
            Avm1Object* object = Detail::DateThis(self);
            if (object == nullptr) return Avm1Value();
            return Avm1Value::Number(ApplySetter(object, context, arguments, field, utc));
        };
    };
    for (bool utc : {false, true}) {
        for (const Setter& entry : setters) {
            const char16_t* name = utc ? entry.utc : entry.local;
            if (name != nullptr) AddMethod(prototype, name, setter(entry.field, utc), context);
        }
    }

    Avm1Function* getTime = NewNativeFunction(
        u"getTime",
        [](Avm1Context*, const Avm1Value& self, const std::vector<Avm1Value>&) {
            Avm1Object* object = Detail::DateThis(self);
            if (object == nullptr) return Avm1Value();
            double t;
            TryGetDateValue(object, t);
            return Avm1Value::Number(t);
        },
        context);
    for (const char16_t* name : {u"getTime", u"valueOf"}) {
        prototype->SetMember(name, Avm1Value::Object(getTime), context);
        prototype->SetMemberFlags(name, DontEnum | DontDelete, 0, context);
    }
    AddMethod(
        prototype, u"setTime",
        [](Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
            Avm1Object* object = Detail::DateThis(self);
            if (object == nullptr) return Avm1Value();
            const double value =
                TimeClip(arguments.empty() ? Detail::NaN : Detail::NumberArgument(arguments[0], context));
            StateFor(object)->time = value;
            return Avm1Value::Number(value);
        },
        context);
    AddMethod(
        prototype, u"getTimezoneOffset",
        [](Avm1Context*, const Avm1Value& self, const std::vector<Avm1Value>&) {
            Avm1Object* object = Detail::DateThis(self);
            if (object == nullptr) return Avm1Value();
            double t;
            TryGetDateValue(object, t);
            if (!std::isfinite(t)) return Avm1Value::Number(Detail::NaN);
            return Avm1Value::Number((t - (UtcOffsetMs(t) + t)) / MsPerMinute);
        },
        context);
    AddMethod(
        prototype, u"toString",
        [](Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>&) {
            Avm1Object* object = Detail::DateThis(self);
            if (object == nullptr) return Avm1Value();
            double t;
            TryGetDateValue(object, t);
            if (context != nullptr && std::isinf(t) && context->playerVersion <= 9) {
                return Avm1Value::FromString(u"Sun Jan 1 00:00:00 GMT+0000 1970");
            }
            return Avm1Value::FromString(FormatDate(t));
        },
        context);

    Avm1Function* dateFunction = NewNativeFunction(
        u"Date",
        [prototype](Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
            Avm1Object* object = self.AsObject();
            if (object != nullptr && Detail::DerivesFrom(object, prototype)) {
                if (!object->HasPrimitiveValue()) StateFor(object)->time = ConstructorTime(context, arguments);
                return self;
            }
            return Avm1Value::FromString(FormatDate(Now(context)));
        },
        context);
    dateFunction->nativeReferences.push_back(prototype);
    auto self = std::make_shared<Avm1Function*>(dateFunction);
    dateFunction->nativeConstructor = [self](Avm1Context* context, const Avm1Value&,
                                             const std::vector<Avm1Value>& arguments) {
        Avm1DateObject* made = Avm1DateObject::Create();
        Avm1Value prototypeValue;
        Avm1Function* date = *self;
        if (date->TryGetOwnValue(u"prototype", context, prototypeValue) && prototypeValue.AsObject() != nullptr) {
            made->SetPrototype(prototypeValue.AsObject());
        } else if (context != nullptr && context->GetObjectPrototype() != nullptr) {
            made->SetPrototype(context->GetObjectPrototype());
        }
        StateFor(made)->time = ConstructorTime(context, arguments);
        return Avm1Value::Object(made);
    };
    dateFunction->superCallNative = [](Avm1Context* context, const Avm1Value& self,
                                       const std::vector<Avm1Value>& arguments) {
        Avm1Object* object = self.AsObject();
        if (object == nullptr) return Avm1Value();
        StateFor(object)->time = ConstructorTime(context, arguments);
        object->hasPrimitiveValue = 1;
        object->nativeKind = 2;
        return self;
    };
    AddMethod(
        dateFunction, u"UTC",
        [](Avm1Context* context, const Avm1Value&, const std::vector<Avm1Value>& arguments) {
            if (arguments.size() < 2 || arguments[0].IsUndefined() || arguments[1].IsUndefined()) return Avm1Value();
            return Avm1Value::Number(TimeFromFields(context, arguments, false));
        },
        context);
    dateFunction->SetMemberFlags(u"UTC", DontEnum | DontDelete | ReadOnly, 0, context);
    dateFunction->SetMember(u"prototype", Avm1Value::Object(prototype), context);
    dateFunction->SetMemberFlags(u"prototype", DontEnum | DontDelete, 0, context);
    prototype->SetMember(u"constructor", Avm1Value::Object(dateFunction), context);
    prototype->SetMemberFlags(u"constructor", DontEnum | DontDelete, 0, context);
    context->GetGlobal()->SetMember(u"Date", Avm1Value::Object(dateFunction), context);
    return dateFunction;
}

}  // namespace Veltrane::Avm1
