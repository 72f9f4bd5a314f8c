#include "avm1/Avm1Intervals.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1DisplayObjectWrapper.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1Interpreter.h"
#include "avm1/Avm1Object.h"
#include "base/Dictionary.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"
#include "base/Log.h"
#include "display/DisplayObject.h"
#include "display/MovieClip.h"

namespace Veltrane::Avm1 {

namespace Avm1IntervalsDetail {

using Registry = Avm1IntervalBuiltins::Registry;
using Interval = Avm1IntervalBuiltins::Interval;

// Context to registry; every entry pins its registry. Made on first use and
// never destroyed, like the collector it pins into.
Dictionary<Avm1Context*, Registry*>& Registries() {
    static auto* registries = new Dictionary<Avm1Context*, Registry*>();
    return *registries;
}

void Forget(Avm1Context* context) {
    Registry* registry = nullptr;
    if (Registries().Remove(context, registry) && registry != nullptr) {
        registry->intervals.clear();
        GcHeap::Instance().Unpin(registry);
    }
}

void Warn(Avm1Context* context, const std::string& message) {
    if (context != nullptr && context->warn) {
        context->warn("Avm1", message);
    } else {
        Log::Warning("%s", message.c_str());
    }
}

std::string Describe(const std::exception& error) { return error.what(); }

// The clip a movie-clip target stands for, or null when it is gone.
Display::DisplayObject* ResolveClip(Avm1Object* target) { return Avm1DisplayObjectWrapper::DisplayObjectOf(target); }

}  // namespace Avm1IntervalsDetail

void Avm1IntervalBuiltins::Interval::Trace(GcTracer& tracer) {
    tracer.Mark(callee);
    tracer.Mark(target);
    for (const Avm1Value& value : extraArguments) tracer.Mark(value._ref);
}

void Avm1IntervalBuiltins::Interval::Fire(Avm1Context* context) {
    if (callee != nullptr) {
        callee->InvokeAsScriptFrame(context, Avm1Value(), extraArguments, 1);
        return;
    }
    if (target == nullptr) return;
    const Avm1Value method = target->GetMember(methodName, context);
    auto* function = method.IsObject() ? dynamic_cast<Avm1Function*>(method.AsObject()) : nullptr;
    if (function == nullptr || typeid(*function) != typeid(Avm1Function)) return;
    function->InvokeAsScriptFrame(context, Avm1Value::Object(target), extraArguments, 1);
}

void Avm1IntervalBuiltins::Registry::Trace(GcTracer& tracer) {
    for (Interval* interval : intervals) tracer.Mark(interval);
}

bool Avm1IntervalBuiltins::Registry::Contains(const Interval* interval) const {
    return std::find(intervals.begin(), intervals.end(), interval) != intervals.end();
}

Avm1IntervalBuiltins::Registry* Avm1IntervalBuiltins::RegistryOf(Avm1Context* context) {
    if (context == nullptr) return nullptr;
    Registry** found = Avm1IntervalsDetail::Registries().Find(context);
    if (found == nullptr) return nullptr;
    if ((*found)->owner.Get() != context) {
        Avm1IntervalsDetail::Forget(context);
        return nullptr;
    }
    return *found;
}

void Avm1IntervalBuiltins::Install(Avm1Context* context) {
    Registry* registry = RegistryOf(context);
    if (registry == nullptr) {
        registry = GcNew<Registry>();
        registry->owner = GcWeak<Avm1Context>(context);
        GcHeap::Instance().Pin(registry);
        Avm1IntervalsDetail::Registries().Set(context, registry);
        context->AddShutdownHandler([context] { Avm1IntervalsDetail::Forget(context); }, nullptr);
    }
    auto make = [context, registry](const char16_t* name, Avm1NativeMethod native) {
        Avm1Function* function = Avm1Function::CreateNative(true, std::move(native));
        function->name = name;
        if (context->GetFunctionPrototype() != nullptr) function->SetPrototype(context->GetFunctionPrototype());
        function->nativeReferences.push_back(registry);
        return function;
    };
    Avm1Function* setInterval =
        make(u"setInterval", [registry](Avm1Context* context, const Avm1Value&, const std::vector<Avm1Value>& args) {
            return Schedule(context, registry, args, true);
        });
    Avm1Function* setTimeout =
        make(u"setTimeout", [registry](Avm1Context* context, const Avm1Value&, const std::vector<Avm1Value>& args) {
            return Schedule(context, registry, args, false);
        });
    Avm1Function* clear =
        make(u"clearInterval", [registry](Avm1Context* context, const Avm1Value&, const std::vector<Avm1Value>& args) {
            const int32_t id = args.empty() ? 0 : Avm1Value::ToInt32(args[0], context);
            auto& intervals = registry->intervals;
            auto found = std::find_if(intervals.begin(), intervals.end(),
                                      [id](const Interval* interval) { return interval->intervalId == id; });
            if (found != intervals.end()) intervals.erase(found);
            return Avm1Value();
        });
    Avm1Object* global = context->GetGlobal();
    global->SetMember(u"setInterval", Avm1Value::Object(setInterval), context);
    global->SetMember(u"setTimeout", Avm1Value::Object(setTimeout), context);
    global->SetMember(u"clearInterval", Avm1Value::Object(clear), context);
    global->SetMember(u"clearTimeout", Avm1Value::Object(clear), context);
}

Avm1Value Avm1IntervalBuiltins::Schedule(Avm1Context* context, Registry* registry,
                                         const std::vector<Avm1Value>& arguments, bool repeats) {
    auto argument = [&arguments](std::size_t index) {
        return index < arguments.size() ? arguments[index] : Avm1Value();
    };
    const Avm1Value first = argument(0);
    if (!first.IsObject() || first.AsObject() == nullptr) return Avm1Value();
    Interval* interval = GcNew<Interval>();
    std::size_t delayIndex = 1;
    auto* function = dynamic_cast<Avm1Function*>(first.AsObject());
    if (function != nullptr && typeid(*function) == typeid(Avm1Function)) {
        interval->callee = function;
    } else {
        interval->target = first.AsObject();
        const Avm1Value name = argument(1);
        interval->methodName = name.IsString() ? Avm1Value::AsString(name) : Avm1Value::ToString(name, context);
        delayIndex = 2;
    }
    const Avm1Value delayValue = argument(delayIndex);
    if (delayValue.IsUndefined()) return Avm1Value();
    if (registry->intervals.size() >= MaxPendingIntervals) {
        if (!registry->capReported) {
            registry->capReported = true;
            Avm1IntervalsDetail::Warn(context, "setInterval and setTimeout were refused: more than " +
                                                   std::to_string(MaxPendingIntervals) + " timers are pending.");
        }
        return Avm1Value();
    }
    const int32_t delay = Avm1Value::ToInt32(delayValue, context);
    interval->periodMs = delay > MinPeriodMs ? delay : MinPeriodMs;
    interval->remainingMs = interval->periodMs;
    for (std::size_t i = delayIndex + 1; i < arguments.size(); ++i) interval->extraArguments.push_back(arguments[i]);
    interval->intervalId = registry->nextId++;
    interval->repeats = repeats;
    registry->intervals.push_back(interval);
    return Avm1Value::Number(interval->intervalId);
}

void Avm1IntervalBuiltins::Tick(Avm1Context* context, const std::function<void()>& hook, double elapsedMs) {
    Registry* registry = RegistryOf(context);
    if (registry == nullptr) return;
    GcHeap::Instance().Pin(registry);
    struct Unpin {
        Registry* registry;
        ~Unpin() { GcHeap::Instance().Unpin(registry); }
    } unpin{registry};
    if (registry->intervals.empty() || !std::isfinite(elapsedMs) || elapsedMs <= 0) return;
    for (Interval* interval : registry->intervals) interval->remainingMs -= elapsedMs;

    int32_t calls = 0;
    std::vector<Interval*> due;
    while (calls < MaxCallsPerTick) {
        due.clear();
        for (Interval* interval : registry->intervals) {
            if (interval->remainingMs <= 0) due.push_back(interval);
        }
        if (due.empty()) break;
        std::stable_sort(due.begin(), due.end(),
                         [](const Interval* a, const Interval* b) { return a->remainingMs < b->remainingMs; });
        bool called = false;
        for (Interval* interval : due) {
            if (calls >= MaxCallsPerTick) break;
            if (!registry->Contains(interval)) continue;
            bool dropped = false;
            if (interval->target != nullptr && interval->target->IsMovieClip()) {
                Display::DisplayObject* clip = Avm1IntervalsDetail::ResolveClip(interval->target);
                dropped = clip == nullptr ||
                          (clip->parent == nullptr && clip != static_cast<Display::DisplayObject*>(context->rootClip));
            }
            if (!dropped) {
                called = true;
                try {
                    interval->Fire(context);
                } catch (const std::bad_alloc&) {
                    throw;
                } catch (const Avm1ThrownException&) {
                    if (!interval->failureReported) {
                        interval->failureReported = true;
                        Avm1IntervalsDetail::Warn(context, "An interval handler threw a script exception.");
                    }
                } catch (const std::exception& error) {
                    if (!interval->failureReported) {
                        interval->failureReported = true;
                        Avm1IntervalsDetail::Warn(
                            context, "An interval handler failed: " + Avm1IntervalsDetail::Describe(error));
                    }
                }
            }
            ++calls;
            auto& intervals = registry->intervals;
            auto found = std::find(intervals.begin(), intervals.end(), interval);
            if (found != intervals.end()) {
                if (dropped || !interval->repeats) {
                    intervals.erase(found);
                } else {
                    interval->remainingMs += interval->periodMs;
                }
            }
        }
        if (called && hook) hook();
    }
    if (calls >= MaxCallsPerTick) {
        Interval* mostOverdue = nullptr;
        for (Interval* interval : registry->intervals) {
            if (interval->remainingMs <= 0 &&
                (mostOverdue == nullptr || interval->remainingMs < mostOverdue->remainingMs)) {
                mostOverdue = interval;
            }
        }
        if (mostOverdue != nullptr) {
            const double shift = 0.1 - mostOverdue->remainingMs;
            for (Interval* interval : registry->intervals) interval->remainingMs += shift;
        }
    }
}

}  // namespace Veltrane::Avm1
