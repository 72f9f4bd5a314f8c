#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "avm1/Avm1Date.h"
#include "tests/avm1/Avm1TestSupport.h"

namespace Veltrane::Avm1 {
namespace {

using Avm1Testing::Narrow;
using Avm1Testing::Str;
using Parts = Avm1DateBuiltins::DateParts;

const double DateNaN = std::numeric_limits<double>::quiet_NaN();
const double DateInf = std::numeric_limits<double>::infinity();

// A zone at a fixed offset from UTC, for the length of one test.
class FixedZone {
public:
    explicit FixedZone(int32_t minutes, double now = 0) {
        const int64_t ticks = int64_t{minutes} * 600000000;
        Avm1DateBuiltins::zone.standardOffsetTicks = [ticks] { return ticks; };
        Avm1DateBuiltins::zone.offsetAtUtc = [ticks](int64_t) { return ticks; };
        Avm1DateBuiltins::zone.offsetForLocal = [ticks](int64_t) { return ticks; };
        Avm1DateBuiltins::zone.nowMilliseconds = [now] { return now; };
    }
    ~FixedZone() { Avm1DateBuiltins::zone = {}; }
};

class Avm1DateTest : public Avm1Testing::ScriptTest {
protected:
    Avm1Context* Installed(int version, int player = 32) {
        Avm1Context* context = Context(version);
        context->playerVersion = player;
        Avm1Object* objectPrototype = Avm1Object::Create();
        context->SetObjectPrototype(objectPrototype);
        context->SetFunctionPrototype(Avm1Object::Create());
        date_ = Avm1DateBuiltins::Install(context);
        return context;
    }
    Avm1Object* New(Avm1Context* context, std::vector<Avm1Value> arguments) {
        return Keep(date_->Construct(context, arguments).AsObject());
    }
    Avm1Value Call(Avm1Context* context, Avm1Object* object, const char* name, std::vector<Avm1Value> arguments = {}) {
        Avm1Value method = object->GetMember(Str(name), context);
        auto* function = dynamic_cast<Avm1Function*>(method.AsObject());
        EXPECT_NE(function, nullptr) << name;
        if (function == nullptr) return Avm1Value();
        return function->InvokeAsScriptFrame(context, Avm1Value::Object(object), arguments);
    }
    double Time(Avm1Object* object) {
        double time;
        EXPECT_TRUE(Avm1DateBuiltins::TryGetDateValue(object, time));
        return time;
    }
    std::string Text(Avm1Context* context, Avm1Object* object) {
        return Narrow(Avm1Value::AsString(Call(context, object, "toString")));
    }
    static Avm1Value N(double x) { return Avm1Value::Number(x); }
    static bool Same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

    Avm1Function* date_ = nullptr;
};

TEST_F(Avm1DateTest, TimeValuesSplitIntoFields) {
    struct Case {
        double time;
        Parts parts;
    };
    const std::vector<Case> cases = {
        {0, {1970, 0, 1, 4, 0, 0, 0, 0}},
        {-1, {1969, 11, 31, 3, 23, 59, 59, 999}},
        {951782400000, {2000, 1, 29, 2, 0, 0, 0, 0}},
        // The hour counts from half a millisecond later than the others.
        {3599999.5, {1970, 0, 1, 4, 1, 59, 59, 999}},
        {8.64e15, {275760, 8, 13, 6, 0, 0, 0, 0}},
        {-8.64e15, {-271821, 3, 20, 2, 0, 0, 0, 0}},
        {DateInf, {-2147481678, 0, -2147483647, -2147483641, -2147483624, -2147483588, -2147483588, -2147482648}},
        {-DateInf, {-2147481678, 0, -2147483647, -2147483641, -2147483624, -2147483588, -2147483588, -2147482648}},
    };
    for (const Case& c : cases) {
        const Parts p = Avm1DateBuiltins::ToDateParts(c.time);
        EXPECT_EQ(p.year, c.parts.year) << c.time;
        EXPECT_EQ(p.month, c.parts.month) << c.time;
        EXPECT_EQ(p.date, c.parts.date) << c.time;
        EXPECT_EQ(p.day, c.parts.day) << c.time;
        EXPECT_EQ(p.hours, c.parts.hours) << c.time;
        EXPECT_EQ(p.minutes, c.parts.minutes) << c.time;
        EXPECT_EQ(p.seconds, c.parts.seconds) << c.time;
        EXPECT_EQ(p.milliseconds, c.parts.milliseconds) << c.time;
    }
}

TEST_F(Avm1DateTest, TimeClipKeepsTheRange) {
    EXPECT_EQ(Avm1DateBuiltins::TimeClip(8.64e15), 8.64e15);
    EXPECT_EQ(Avm1DateBuiltins::TimeClip(-8.64e15), -8.64e15);
    EXPECT_TRUE(std::isnan(Avm1DateBuiltins::TimeClip(8640000000000001)));
    EXPECT_TRUE(std::isnan(Avm1DateBuiltins::TimeClip(DateInf)));
    const double negativeZero = Avm1DateBuiltins::TimeClip(-0.5);
    EXPECT_EQ(negativeZero, 0);
    EXPECT_TRUE(std::signbit(negativeZero));
}

TEST_F(Avm1DateTest, ConstructionTable) {
    FixedZone utc(0);
    Avm1Context* context = Installed(8);
    auto time = [&](std::vector<Avm1Value> arguments) { return Time(New(context, std::move(arguments))); };
    auto year = [&](std::vector<Avm1Value> arguments) {
        return Avm1DateBuiltins::ToDateParts(time(std::move(arguments))).year;
    };
    EXPECT_EQ(time({N(2000), N(0)}), 946684800000);
    EXPECT_EQ(time({N(99), N(11), N(31)}), 946598400000);
    EXPECT_EQ(year({N(-1), N(0)}), 1899);
    EXPECT_EQ(year({N(100), N(0)}), 100);
    EXPECT_EQ(time({N(2000), N(12)}), time({N(2001), N(0)}));
    EXPECT_EQ(time({N(2000), N(-1)}), time({N(1999), N(11)}));
    EXPECT_EQ(time({N(2000), N(0), N(0)}), time({N(1999), N(11), N(31)}));
    EXPECT_EQ(time({N(2000), N(0), N(DateInf)}), DateInf);
    EXPECT_TRUE(std::isnan(time({N(2000), N(0), N(DateNaN)})));
    EXPECT_EQ(time({N(2000), N(0), Avm1Value(), N(5)}), 946684800000);
    EXPECT_EQ(time({Avm1Value::FromString(u"12")}), 12);
    EXPECT_EQ(time({Avm1Value::Boolean(true)}), 1);
    EXPECT_EQ(time({N(1e20)}), 1e20);
    const double player10NaNYear = time({N(DateNaN), N(0)});
    EXPECT_TRUE(std::isfinite(player10NaNYear));
    EXPECT_NEAR(player10NaNYear / 1e19, -6.7768, 0.001);

    Avm1Context* player9 = Installed(8, 9);
    const double yearZero = Avm1DateBuiltins::DayFromYear(0) * Avm1DateBuiltins::MsPerDay;
    EXPECT_EQ(Time(New(player9, {N(DateNaN), N(5)})), yearZero);
    EXPECT_EQ(Time(New(player9, {N(2000), N(DateNaN)})), yearZero);
}

TEST_F(Avm1DateTest, NowIsWholeFromSwf8) {
    FixedZone utc(0, 1234.5678);
    EXPECT_EQ(Time(New(Installed(7), {})), 1234.5678);
    EXPECT_EQ(Time(New(Installed(8), {})), 1235);
}

TEST_F(Avm1DateTest, TextFormsAcrossZones) {
    struct Case {
        int32_t zoneMinutes;
        double time;
        const char* text;
    };
    const std::vector<Case> cases = {
        {60, 0, "Thu Jan 1 01:00:00 GMT+0100 1970"},
        {-330, 0, "Wed Dec 31 18:30:00 GMT-0530 1969"},
        {0, 946684800000 + 5 * 86400000.0, "Thu Jan 6 00:00:00 GMT+0000 2000"},
        {0, -62198755200000, "Fri Jan 1 00:00:00 GMT+0000 -1"},
        {0, -0.0, "Thu Jan 1 00:00:00 GMT+0000 1970"},
        // The hour quirk shows in text: half a millisecond before the epoch.
        {0, -0.5, "Wed Dec 31 00:59:59 GMT+0000 1969"},
        {0, DateNaN, "Invalid Date"},
        {0, DateInf, "Invalid Date"},
    };
    for (const Case& c : cases) {
        FixedZone zone(c.zoneMinutes);
        EXPECT_EQ(Narrow(Avm1DateBuiltins::FormatDate(c.time)), c.text) << c.time;
    }
    FixedZone utc(0);
    EXPECT_EQ(Narrow(Avm1DateBuiltins::TwoDigits(5)), "05");
    EXPECT_EQ(Narrow(Avm1DateBuiltins::TwoDigits(12)), "12");
    EXPECT_EQ(Narrow(Avm1DateBuiltins::TwoDigits(-5)), "-05");
    EXPECT_EQ(Text(Installed(8, 10), New(Installed(8, 10), {N(DateInf)})), "Invalid Date");
    Avm1Context* player9 = Installed(8, 9);
    EXPECT_EQ(Text(player9, New(player9, {N(DateInf)})), "Sun Jan 1 00:00:00 GMT+0000 1970");
}

TEST_F(Avm1DateTest, LocalGettersFollowTheZone) {
    FixedZone zone(-330);
    Avm1Context* context = Installed(8);
    Avm1Object* date = New(context, {N(0)});
    EXPECT_EQ(Call(context, date, "getHours")._number, 18);
    EXPECT_EQ(Call(context, date, "getMinutes")._number, 30);
    EXPECT_EQ(Call(context, date, "getUTCHours")._number, 0);
    EXPECT_EQ(Call(context, date, "getDay")._number, 3);
    EXPECT_EQ(Call(context, date, "getYear")._number, 69);
    EXPECT_EQ(Call(context, date, "getTimezoneOffset")._number, 330);
    Avm1Object* local = New(context, {N(2000), N(0)});
    EXPECT_EQ(Time(local), 946684800000 + 330 * 60000.0);
    Avm1Object* infinite = New(context, {N(DateInf)});
    EXPECT_EQ(Call(context, infinite, "getTime")._number, DateInf);
    EXPECT_EQ(Call(context, infinite, "getFullYear")._number, -2147481678);
    EXPECT_EQ(Call(context, infinite, "getDay")._number, -2147483641);
    EXPECT_TRUE(std::isnan(Call(context, New(context, {N(DateNaN)}), "getHours")._number));
}

TEST_F(Avm1DateTest, SettersTable) {
    FixedZone utc(0);
    struct Case {
        int player;
        const char* method;
        std::vector<Avm1Value> arguments;
        double expected;  // the new time value from 2000-03-15 10:20:30.400
    };
    const double start = 953115630400;  // 2000-03-15 10:20:30.400
    const double day = 86400000;
    const std::vector<Case> cases = {
        {10, "setMonth", {N(DateNaN)}, start - (31 + 29 + 0) * day},
        {9, "setMonth", {N(DateNaN)}, DateNaN},
        {10, "setMonth", {}, start - 60 * day},
        {10, "setMonth", {N(5), Avm1Value()}, DateNaN},
        {10, "setMonth", {N(5)}, start + (31 + 30 + 31) * day},
        {9, "setMinutes", {N(DateNaN)}, DateNaN},
        {10, "setYear", {N(99)}, start - 366 * day},
        {10, "setDate", {N(0)}, start - 15 * day},
        {10, "setDate", {}, DateNaN},
        {10, "setDate", {Avm1Value()}, DateNaN},
        {10, "setHours", {N(25)}, start + (25 - 10) * 3600000.0},
        {10, "setUTCSeconds", {N(0), N(0)}, start - 30400},
        {10, "setMilliseconds", {N(999.9)}, start + 599},
        {10, "setTime", {N(8640000000000001)}, DateNaN},
        {10, "setFullYear", {N(2001), N(0), N(1)}, 978307200000 + 37230400},
    };
    for (const Case& c : cases) {
        Avm1Context* context = Installed(8, c.player);
        Avm1Object* date = New(context, {N(start)});
        const Avm1Value result = Call(context, date, c.method, c.arguments);
        EXPECT_TRUE(Same(result._number, c.expected)) << c.method << " " << result._number << " " << c.expected;
        EXPECT_TRUE(Same(Time(date), c.expected)) << c.method;
    }
    Avm1Context* context = Installed(8, 10);
    Avm1Object* date = New(context, {N(start)});
    Call(context, date, "setMinutes", {N(DateNaN)});
    EXPECT_NEAR(Avm1DateBuiltins::ToDateParts(Time(date)).year, 2000 - 4083, 1);
    for (const char* year : {"99", "100", "-1"}) {
        Avm1Object* d = New(context, {N(start)});
        Call(context, d, "setYear", {Avm1Value::FromString(Str(year))});
        const int expected = std::string(year) == "99" ? 1999 : std::atoi(year);
        EXPECT_EQ(Avm1DateBuiltins::ToDateParts(Time(d)).year, expected) << year;
    }
    Avm1Object* invalid = New(context, {N(DateNaN)});
    EXPECT_TRUE(std::isnan(Call(context, invalid, "setFullYear", {N(2000)})._number));
    Avm1Object* negative = New(context, {N(start)});
    Call(context, negative, "setTime", {N(-0.5)});
    EXPECT_TRUE(std::signbit(Time(negative)));
    EXPECT_EQ(Text(context, negative), "Thu Jan 1 00:00:00 GMT+0000 1970");
}

TEST_F(Avm1DateTest, UtcAndFunctionForms) {
    FixedZone utc(0, 5000);
    Avm1Context* context = Installed(8);
    Avm1Object* plain = Keep(Avm1Object::Create());
    auto utcCall = [&](std::vector<Avm1Value> arguments) {
        Avm1Function* function = dynamic_cast<Avm1Function*>(date_->GetMember(u"UTC", context).AsObject());
        return function->InvokeAsScriptFrame(context, Avm1Value(), arguments);
    };
    EXPECT_TRUE(utcCall({N(2000)}).IsUndefined());
    EXPECT_TRUE(utcCall({N(2000), Avm1Value()}).IsUndefined());
    EXPECT_EQ(utcCall({N(2000), N(0)})._number, 946684800000);
    EXPECT_EQ(Avm1DateBuiltins::ToDateParts(utcCall({N(99), N(0)})._number).year, 1999);

    Avm1Object* prototype = date_->GetMember(u"prototype", context).AsObject();
    EXPECT_EQ(prototype->GetMember(u"getTime", context).AsObject(),
              prototype->GetMember(u"valueOf", context).AsObject());
    Avm1Function* setHours = dynamic_cast<Avm1Function*>(prototype->GetMember(u"setHours", context).AsObject());
    EXPECT_TRUE(setHours->InvokeAsScriptFrame(context, Avm1Value::Object(plain), {N(1)}).IsUndefined());
    EXPECT_TRUE(setHours->InvokeAsScriptFrame(context, N(5), {N(1)}).IsUndefined());
    double time;
    EXPECT_FALSE(Avm1DateBuiltins::TryGetDateValue(plain, time));

    const Avm1Value text = date_->InvokeAsScriptFrame(context, Avm1Value(), {});
    EXPECT_EQ(Narrow(Avm1Value::AsString(text)), "Thu Jan 1 00:00:05 GMT+0000 1970");
    EXPECT_TRUE(date_->InvokeAsScriptFrame(context, Avm1Value::Object(plain), {N(1)}).IsString());
    EXPECT_FALSE(Avm1DateBuiltins::TryGetDateValue(plain, time));

    // A subclass instance initialised through super(2000, 0).
    Avm1Object* instance = Keep(Avm1Object::Create());
    EXPECT_FALSE(instance->HasPrimitiveValue());
    date_->superCallNative(context, Avm1Value::Object(instance), {N(2000), N(0)});
    EXPECT_TRUE(instance->HasPrimitiveValue());
    EXPECT_EQ(Time(instance), 946684800000);
    instance->SetPrototype(prototype);
    EXPECT_EQ(Call(context, instance, "getFullYear")._number, 2000);
    instance->ResetNativeKind();
    EXPECT_FALSE(Avm1DateBuiltins::TryGetDateValue(instance, time));
}

TEST_F(Avm1DateTest, PrimitiveValueByVersion) {
    FixedZone utc(0);
    Avm1Context* swf6 = Installed(6);
    const Avm1Value text = New(swf6, {N(0)})->ToPrimitive(swf6);
    EXPECT_EQ(Narrow(Avm1Value::AsString(text)), "Thu Jan 1 00:00:00 GMT+0000 1970");
    Avm1Context* swf5 = Installed(5);
    const Avm1Value number = New(swf5, {N(0)})->ToPrimitive(swf5);
    EXPECT_TRUE(number.IsNumber());
    EXPECT_EQ(number._number, 0);
    EXPECT_EQ(Narrow(New(swf6, {N(0)})->GetClassName()), "Date");
}

// Runs with TZ=America/New_York in its own process: daylight saving through the movie clock.
TEST_F(Avm1DateTest, ZoneProcessNewYork) {
    const char* zone = std::getenv("VELTRANE_DATE_ZONE");
    if (zone == nullptr || std::string(zone) != "new-york") GTEST_SKIP() << "runs in its own process";
    Avm1Context* context = Installed(8);
    EXPECT_EQ(Call(context, New(context, {N(2000), N(0)}), "getTimezoneOffset")._number, 300);
    EXPECT_EQ(Call(context, New(context, {N(2000), N(6)}), "getTimezoneOffset")._number, 240);
    EXPECT_EQ(Text(context, New(context, {N(2000), N(6), N(4), N(12)})), "Tue Jul 4 12:00:00 GMT-0400 2000");
    // Outside years 1 to 9999 the standard offset holds.
    EXPECT_EQ(Avm1DateBuiltins::UtcOffsetMs(-8.64e15), -5 * 3600000.0);
    EXPECT_EQ(Avm1DateBuiltins::LocalToUtc(8.64e15), 8.64e15 + 5 * 3600000.0);
}

// Runs with TZ set to a fixed zone 5:30 behind UTC in its own process.
TEST_F(Avm1DateTest, ZoneProcessFixedOffset) {
    const char* zone = std::getenv("VELTRANE_DATE_ZONE");
    if (zone == nullptr || std::string(zone) != "minus-0530") GTEST_SKIP() << "runs in its own process";
    Avm1Context* context = Installed(8);
    EXPECT_EQ(Text(context, New(context, {N(0)})), "Wed Dec 31 18:30:00 GMT-0530 1969");
    EXPECT_EQ(Call(context, New(context, {N(0)}), "getTimezoneOffset")._number, 330);
    EXPECT_EQ(Time(New(context, {N(2000), N(0)})), 946684800000 + 330 * 60000.0);
}

}  // namespace
}  // namespace Veltrane::Avm1
