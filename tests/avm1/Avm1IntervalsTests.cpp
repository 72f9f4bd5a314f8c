#include <cmath>
#include <limits>
#include <stdexcept>

#include "avm1/Avm1DisplayObjectWrapper.h"
#include "avm1/Avm1Intervals.h"
#include "display/MovieClip.h"
#include "tests/avm1/Avm1TestSupport.h"

namespace Veltrane::Avm1 {
namespace {

using Avm1Testing::Str;

class Avm1IntervalsTest : public Avm1Testing::ScriptTest {
protected:
    Avm1Context* Installed(Avm1Context* context) {
        context->SetFunctionPrototype(Avm1Object::Create());
        context->warn = [this](const char*, const std::string& message) { warnings_.push_back(message); };
        Avm1IntervalBuiltins::Install(context);
        return context;
    }
    Avm1Value Global(Avm1Context* context, const char* name, std::vector<Avm1Value> arguments) {
        auto* function = dynamic_cast<Avm1Function*>(context->GetGlobal()->GetMember(Str(name), context).AsObject());
        EXPECT_NE(function, nullptr) << name;
        return function->InvokeAsScriptFrame(context, Avm1Value(), arguments);
    }
    // A function that records its tag (and runs `then`) when called.
    Avm1Function* Recorder(int tag, std::function<void()> then = {}) {
        return Keep(Avm1Function::CreateNative(
            true, [this, tag, then](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) {
                calls_.push_back(tag);
                if (then) then();
                return Avm1Value();
            }));
    }
    static Avm1Value F(Avm1Function* function) { return Avm1Value::Object(function); }
    static Avm1Value N(double x) { return Avm1Value::Number(x); }
    Avm1IntervalBuiltins::Interval* Last(Avm1Context* context) {
        return Avm1IntervalBuiltins::RegistryOf(context)->intervals.back();
    }

    std::vector<int> calls_;
    std::vector<std::string> warnings_;
};

TEST_F(Avm1IntervalsTest, SchedulingArguments) {
    Avm1Context* context = Installed(Context(7));
    Avm1Function* f = Recorder(1);
    struct Case {
        std::vector<Avm1Value> arguments;
        double period;  // 0: undefined result
    };
    const std::vector<Case> cases = {
        {{F(f), N(0)}, 10},       {{F(f), N(-5)}, 10},   {{F(f), Avm1Value::Null()}, 10},
        {{F(f), N(10.9)}, 10},    {{F(f), N(25.7)}, 25}, {{F(f)}, 0},
        {{F(f), Avm1Value()}, 0}, {{N(5), N(100)}, 0},   {{Avm1Value::Null(), N(100)}, 0},
    };
    double expectedId = 1;
    for (const Case& c : cases) {
        const Avm1Value id = Global(context, "setInterval", c.arguments);
        if (c.period == 0) {
            EXPECT_TRUE(id.IsUndefined());
            continue;
        }
        EXPECT_EQ(id._number, expectedId++);
        EXPECT_EQ(Last(context)->periodMs, c.period);
        EXPECT_EQ(Last(context)->remainingMs, c.period);
    }
}

TEST_F(Avm1IntervalsTest, CallsFollowMovieTime) {
    Avm1Context* context = Installed(Context(7));
    Global(context, "setInterval", {F(Recorder(1)), N(10)});
    int hookRuns = 0;
    for (int frame = 0; frame < 30; ++frame) {
        const std::size_t before = calls_.size();
        Avm1IntervalBuiltins::Tick(
            context, [&hookRuns] { ++hookRuns; }, 1000.0 / 30);
        const std::size_t made = calls_.size() - before;
        EXPECT_TRUE(made == 3 || made == 4) << made;
    }
    EXPECT_EQ(calls_.size(), 100u);
    EXPECT_EQ(hookRuns, 100);

    calls_.clear();
    Avm1Context* slow = Installed(Context(7));
    Global(slow, "setInterval", {F(Recorder(2)), N(10)});
    Avm1IntervalBuiltins::Tick(slow, {}, 1000.0);
    EXPECT_EQ(calls_.size(), 10u);
    EXPECT_NEAR(Last(slow)->remainingMs, 0.1, 1e-9);
    for (double elapsed :
         {0.0, -5.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        Avm1IntervalBuiltins::Tick(slow, {}, elapsed);
    }
    EXPECT_EQ(calls_.size(), 10u);
    EXPECT_NEAR(Last(slow)->remainingMs, 0.1, 1e-9);
}

TEST_F(Avm1IntervalsTest, MostOverdueFirstThenCreationOrder) {
    Avm1Context* context = Installed(Context(7));
    Global(context, "setInterval", {F(Recorder(1)), N(50)});
    Global(context, "setInterval", {F(Recorder(2)), N(20)});
    Global(context, "setInterval", {F(Recorder(3)), N(50)});
    Global(context, "setTimeout", {F(Recorder(4)), N(20)});
    Avm1IntervalBuiltins::Tick(context, {}, 50);
    // 2 and 4 are 30 ms overdue; 2 runs again (10 ms overdue) in the next pass.
    EXPECT_EQ(calls_, (std::vector<int>{2, 4, 1, 3, 2}));
    EXPECT_EQ(Avm1IntervalBuiltins::RegistryOf(context)->intervals.size(), 3u);
}

TEST_F(Avm1IntervalsTest, ClearingInsideAndAcrossKinds) {
    Avm1Context* context = Installed(Context(7));
    Avm1Value selfId;
    Avm1Function* self = Recorder(1, [&] { Global(context, "clearInterval", {selfId}); });
    selfId = Global(context, "setInterval", {F(self), N(10)});
    Avm1Value victimId;
    Global(context, "setInterval", {F(Recorder(2, [&] { Global(context, "clearTimeout", {victimId}); })), N(10)});
    victimId = Global(context, "setInterval", {F(Recorder(3)), N(10)});
    Avm1IntervalBuiltins::Tick(context, {}, 10);
    Avm1IntervalBuiltins::Tick(context, {}, 10);
    EXPECT_EQ(calls_, (std::vector<int>{1, 2, 2}));
    const Avm1Value timeout = Global(context, "setTimeout", {F(Recorder(4)), N(10)});
    Global(context, "clearInterval", {timeout});
    Avm1IntervalBuiltins::Tick(context, {}, 10);
    EXPECT_EQ(calls_, (std::vector<int>{1, 2, 2, 2}));
    EXPECT_EQ(timeout._number, 4);
    // The second builtin set shares the registry and its ids.
    Avm1IntervalBuiltins::Install(context);
    EXPECT_EQ(Global(context, "setTimeout", {F(Recorder(5)), N(10)})._number, 5);
    EXPECT_EQ(context->GetGlobal()->GetMember(u"clearTimeout", context).AsObject(),
              context->GetGlobal()->GetMember(u"clearInterval", context).AsObject());
}

TEST_F(Avm1IntervalsTest, MethodFormLooksTheNameUpWhenDue) {
    Avm1Context* context = Installed(Context(7));
    Avm1Object* target = Keep(Avm1Object::Create());
    const Avm1Value id =
        Global(context, "setInterval", {Avm1Value::Object(target), Avm1Value::FromString(u"tick"), N(10), N(42)});
    EXPECT_EQ(id._number, 1);
    Avm1IntervalBuiltins::Tick(context, {}, 10);
    EXPECT_TRUE(calls_.empty());
    std::vector<Avm1Value> seen;
    target->SetMember(u"tick",
                      Avm1Value::Object(Avm1Function::CreateNative(
                          true,
                          [&](Avm1Context*, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
                              EXPECT_EQ(self.AsObject(), target);
                              seen = arguments;
                              return Avm1Value();
                          })),
                      context);
    Avm1IntervalBuiltins::Tick(context, {}, 10);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]._number, 42);
}

TEST_F(Avm1IntervalsTest, RemovedClipsAreDroppedAndTheRootKeepsFiring) {
    auto* root = Keep(GcNew<Display::MovieClip>());
    Avm1Context* context = Keep(Avm1Context::Create(7, root));
    Installed(context);
    auto* removed = Keep(GcNew<Display::MovieClip>());
    Avm1Function* handler = Recorder(1);
    for (Display::MovieClip* clip : {removed, root}) {
        Avm1Object* object = context->WrapDisplayObject(clip);
        object->SetMember(u"tick", F(handler), context);
        Global(context, "setInterval", {Avm1Value::Object(object), Avm1Value::FromString(u"tick"), N(10)});
    }
    Avm1IntervalBuiltins::Tick(context, {}, 10);
    Avm1IntervalBuiltins::Tick(context, {}, 10);
    EXPECT_EQ(calls_, (std::vector<int>{1, 1}));
    EXPECT_EQ(Avm1IntervalBuiltins::RegistryOf(context)->intervals.size(), 1u);
}

TEST_F(Avm1IntervalsTest, AThrowingHandlerNeitherStarvesOthersNorEscapes) {
    Avm1Context* context = Installed(Context(7));
    Global(context, "setInterval", {F(Recorder(1, [] { throw std::runtime_error("boom"); })), N(10)});
    Global(context, "setInterval", {F(Recorder(2)), N(10)});
    for (int i = 0; i < 3; ++i) EXPECT_NO_THROW(Avm1IntervalBuiltins::Tick(context, {}, 10));
    EXPECT_EQ(calls_, (std::vector<int>{1, 2, 1, 2, 1, 2}));
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_EQ(warnings_[0], "An interval handler failed: boom");
}

TEST_F(Avm1IntervalsTest, ManyTimersAreBounded) {
    Avm1Context* context = Installed(Context(7));
    Avm1Function* f = Recorder(1);
    for (std::size_t i = 0; i < Avm1IntervalBuiltins::MaxPendingIntervals; ++i) {
        ASSERT_TRUE(Global(context, "setInterval", {F(f), N(10)}).IsNumber());
    }
    EXPECT_TRUE(Global(context, "setTimeout", {F(f), N(10)}).IsUndefined());
    EXPECT_TRUE(Global(context, "setInterval", {F(f), N(10)}).IsUndefined());
    EXPECT_EQ(warnings_.size(), 1u);
    Avm1IntervalBuiltins::Tick(context, {}, 1000);
    EXPECT_EQ(calls_.size(), 10u);
}

TEST_F(Avm1IntervalsTest, ShutdownForgetsTheRegistry) {
    Avm1Context* context = Installed(Context(7));
    Global(context, "setInterval", {F(Recorder(1)), N(10)});
    context->Shutdown();
    EXPECT_EQ(Avm1IntervalBuiltins::RegistryOf(context), nullptr);
    Avm1IntervalBuiltins::Tick(context, {}, 100);
    EXPECT_TRUE(calls_.empty());
    Avm1IntervalBuiltins::Tick(nullptr, {}, 100);
}

}  // namespace
}  // namespace Veltrane::Avm1
