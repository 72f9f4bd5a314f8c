// setInterval, setTimeout, clearInterval and clearTimeout: one registry of
// pending calls per context (both builtin sets share it, so ids are unique
// per context), advanced on movie time by the frame loop: Tick is called
// once per movie frame run with the frame period in milliseconds.
//
// A tick makes at most MaxCallsPerTick calls for the whole registry, most
// overdue first; a backlog beyond that is dropped, not caught up. A call
// that throws is reported and counts as made, so one failing handler can
// neither starve the others nor break the frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "avm1/Avm1Value.h"
#include "base/GcObject.h"
#include "base/GcWeak.h"

namespace Veltrane::Avm1 {

class Avm1Context;
class Avm1Function;
class Avm1Object;

class Avm1IntervalBuiltins {
public:
    static constexpr int32_t MaxCallsPerTick = 10;
    static constexpr double MinPeriodMs = 10.0;
    // Pending timers of one context at most. Movies that leak an interval per
    // frame for an hour stay far below it; past it setInterval and setTimeout
    // answer undefined (with a warning) instead of slowing every frame.
    static constexpr std::size_t MaxPendingIntervals = 65536;

    class Interval final : public GcObject {
    public:
        void Trace(GcTracer& tracer) override;
        // Calls it once; the result is dropped.
        void Fire(Avm1Context* context);

        int32_t intervalId = 0;
        Avm1Function* callee = nullptr;
        Avm1Object* target = nullptr;
        std::u16string methodName;
        std::vector<Avm1Value> extraArguments;
        double periodMs = MinPeriodMs;
        double remainingMs = MinPeriodMs;
        bool repeats = false;
        bool failureReported = false;
    };

    class Registry final : public GcObject {
    public:
        void Trace(GcTracer& tracer) override;
        bool Contains(const Interval* interval) const;

        std::vector<Interval*> intervals;
        int32_t nextId = 1;
        // The context the registry serves; cleared when that context dies, so
        // a later context at the same address never inherits its timers.
        GcWeak<Avm1Context> owner;
        bool capReported = false;
    };

    // Step 7 of the root installer: the four globals of the current set.
    static void Install(Avm1Context* context);
    static Avm1Value Schedule(Avm1Context* context, Registry* registry, const std::vector<Avm1Value>& arguments,
                              bool repeats);
    // Advances the context's timers by `elapsedMs` of movie time; the hook
    // runs after every pass that called something.
    static void Tick(Avm1Context* context, const std::function<void()>& hook, double elapsedMs);
    // The context's registry, or null.
    static Registry* RegistryOf(Avm1Context* context);
};

}  // namespace Veltrane::Avm1
