#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1HostServices.h"
#include "avm1/Avm1Object.h"
#include "base/GcHeap.h"
#include "tests/avm1/Avm1TestSupport.h"

namespace Veltrane::Avm1 {
namespace Avm1ContextTestsDetail {

using Avm1Testing::Narrow;
using Avm1Testing::ScriptTest;

// Stands in for the builtins' first installer step.
void InstallPrototypes(Avm1Context* context) {
    Avm1Object* objectPrototype = Avm1Object::Create();
    context->SetObjectPrototype(objectPrototype);
    auto make = [&] {
        Avm1Object* prototype = Avm1Object::Create();
        prototype->SetPrototype(objectPrototype);
        return prototype;
    };
    context->SetFunctionPrototype(make());
    context->SetArrayPrototype(make());
    context->SetStringPrototype(make());
    context->SetNumberPrototype(make());
    context->SetBooleanPrototype(make());
    context->SetMovieClipPrototype(make());
    context->SetButtonPrototype(make());
    context->SetTextFieldPrototype(make());
    // The global Array class with the builtin prototype.
    Avm1Function* arrayClass = Avm1Function::CreateNative(
        true, [](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) { return Avm1Value(); });
    arrayClass->SetMember(u"prototype", Avm1Value::Object(context->GetArrayPrototype()), context);
    context->GetGlobal()->SetMember(u"Array", Avm1Value::Object(arrayClass), context);
}

class Avm1ContextTest : public ScriptTest {
protected:
    Avm1Context* Installed(int version, int playerVersion = 32) {
        Avm1Context* context = Context(version);
        context->playerVersion = playerVersion;
        InstallPrototypes(context);
        context->installBuiltins = InstallPrototypes;
        return context;
    }
};

TEST_F(Avm1ContextTest, GetTimerNudgesEveryFifthCallFromTheTwentieth) {
    Avm1Context* context = Context(7);
    context->ElapsedMilliseconds = [] { return 1000.0; };
    std::vector<double> results;
    for (int i = 0; i < 100; ++i) results.push_back(context->GetTimer());
    EXPECT_EQ(results[18], 1000);
    EXPECT_EQ(results[19], 1001);
    EXPECT_EQ(results[23], 1001);
    EXPECT_EQ(results[24], 1002);
    EXPECT_EQ(results[99], 1017);
    context->ResetGetTimer();
    EXPECT_EQ(context->GetTimer(), 1000);
    context->ElapsedMilliseconds = [] { return -5.5; };
    context->ResetGetTimer();
    EXPECT_EQ(context->GetTimer(), 4294967290.0);
    context->ElapsedMilliseconds = [] { return std::nan(""); };
    EXPECT_EQ(context->GetTimer(), 0);
}

TEST_F(Avm1ContextTest, TimeoutOverrideParsing) {
    EXPECT_EQ(Avm1Context::ParseTimeoutOverride(" 30 "), 30);
    EXPECT_EQ(Avm1Context::ParseTimeoutOverride("+30"), 30);
    EXPECT_EQ(Avm1Context::ParseTimeoutOverride("\t7\n"), 7);
    for (const char* refused : {"-30", "0", "30a", "99999999999", "", "   ", "+", "2147483648"}) {
        EXPECT_FALSE(Avm1Context::ParseTimeoutOverride(refused).has_value()) << refused;
    }
    EXPECT_EQ(Avm1Context::ParseTimeoutOverride("2147483647"), 2147483647);
    EXPECT_FALSE(Avm1Context::ParseTimeoutOverride(nullptr).has_value());
}

TEST_F(Avm1ContextTest, VersionClassesGetTheirOwnBuiltinSets) {
    Avm1Context* context = Installed(6);
    Avm1Object* sixPrototype = context->GetObjectPrototype();
    ASSERT_NE(sixPrototype, nullptr);
    context->cachedSwfVersion = 7;
    Avm1Object* sevenPrototype = context->GetObjectPrototype();
    ASSERT_NE(sevenPrototype, nullptr);
    EXPECT_NE(sixPrototype, sevenPrototype);
    EXPECT_NE(context->builtinSets[0]->global, context->builtinSets[1]->global);
    EXPECT_EQ(context->AllBuiltinSets().front(), context->builtinSets[0].get());
    context->cachedSwfVersion = 0;
    EXPECT_EQ(context->GetObjectPrototype(), sixPrototype);

    // movieSwfVersion answers below 1 fall back to the root version.
    context->movieSwfVersion = [](Display::MovieClip*) { return 0; };
    EXPECT_EQ(context->SwfVersionOf(nullptr), 6);
    context->rootVersionOverride = 5;
    EXPECT_EQ(context->RootSwfVersion(), 5);
}

TEST_F(Avm1ContextTest, AFailingInstallerLeavesNoHalfBuiltSet) {
    Avm1Context* context = Installed(6);
    int attempts = 0;
    context->installBuiltins = [&attempts](Avm1Context* ctx) {
        ++attempts;
        ctx->SetObjectPrototype(Avm1Object::Create());
        if (attempts == 1) throw std::runtime_error("installer failed");
        InstallPrototypes(ctx);
    };
    EXPECT_THROW(context->BuiltinSetForVersion(7), std::runtime_error);
    EXPECT_EQ(context->builtinSets[1], nullptr);
    EXPECT_EQ(context->installingSet, nullptr);
    Avm1BuiltinSet* retried = context->BuiltinSetForVersion(7);
    EXPECT_EQ(attempts, 2);
    EXPECT_NE(retried->arrayPrototype, nullptr);
}

TEST_F(Avm1ContextTest, ArraysLinkToTheGlobalArrayByPlayerVersion) {
    Avm1Context* v23 = Installed(7, 23);
    Avm1Array* old = Keep(v23->CreateArray(0));
    EXPECT_EQ(old->prototype, v23->GetArrayPrototype());
    EXPECT_EQ(old->constructorLink, nullptr);
    Avm1Context* v24 = Installed(7, 24);
    Avm1Array* linked = Keep(v24->CreateArray(0));
    EXPECT_NE(linked->constructorLink, nullptr);

    Avm1Context* v9 = Installed(7, 9);
    Avm1Array* withConstructor = Keep(v9->CreateArrayWithConstructor(0));
    EXPECT_TRUE(withConstructor->Avm1Object::HasOwnMember(u"constructor", v9));
    EXPECT_FALSE(withConstructor->DeleteMember(u"constructor", v9));
    Avm1Context* v10 = Installed(7, 10);
    EXPECT_FALSE(Keep(v10->CreateArrayWithConstructor(0))->Avm1Object::HasOwnMember(u"constructor", v10));

    // prototype of the global Array replaced by a number: kept as __proto__,
    // and the link is set since 5 is not the builtin prototype.
    Avm1Context* v20 = Installed(7, 20);
    Avm1Value arrayClass;
    v20->GetGlobal()->TryGetOwnValue(u"Array", v20, arrayClass);
    arrayClass.AsObject()->SetMember(u"prototype", Avm1Value::Number(5), v20);
    Avm1Array* odd = Keep(v20->CreateArray(0));
    EXPECT_EQ(odd->protoValue._number, 5);
    EXPECT_EQ(odd->constructorLink, arrayClass.AsObject());

    v20->GetGlobal()->SetMember(u"Array", Avm1Value::Null(), v20);
    Avm1Array* bare = Keep(v20->CreateArray(0));
    EXPECT_EQ(bare->prototype, nullptr);
    EXPECT_EQ(bare->constructorLink, nullptr);
}

TEST_F(Avm1ContextTest, FunctionsTakeTheGlobalFunctionClass) {
    Avm1Context* context = Installed(7);
    Avm1Function* builtinFunctionClass = Keep(Avm1Testing::ReturnsThis());
    context->GetFunctionPrototype()->SetMember(u"constructor", Avm1Value::Object(builtinFunctionClass), context);
    context->GetGlobal()->SetMember(u"Function", Avm1Value(), context);
    Avm1Function* function = Keep(Avm1Testing::ReturnsThis());
    context->InitializeFunctionObject(function);
    EXPECT_EQ(function->prototype, context->GetFunctionPrototype());
    Avm1Value constructor;
    EXPECT_TRUE(function->TryGetOwnValue(u"constructor", context, constructor));
    EXPECT_EQ(constructor.AsObject(), builtinFunctionClass);
    EXPECT_TRUE(function->name.empty());

    context->GetGlobal()->SetMember(u"Function", Avm1Value::Number(3), context);
    Avm1Function* lost = Keep(Avm1Testing::ReturnsThis());
    lost->SetPrototypeValue(false, context, Avm1Value::Object(context->GetObjectPrototype()));
    context->InitializeFunctionObject(lost);
    EXPECT_FALSE(lost->HasOwnMember(u"__proto__", context));
    EXPECT_FALSE(lost->HasOwnMember(u"constructor", context));
}

TEST_F(Avm1ContextTest, RegisteredClassesFollowTheCaseRuleOfTheirVersion) {
    Avm1Context* context = Context(6);
    Avm1Function* f = Keep(Avm1Testing::ReturnsThis());
    Avm1Function* g = Keep(Avm1Testing::ReturnsThis());
    EXPECT_FALSE(context->RegisterClass(std::nullopt, f));
    EXPECT_TRUE(context->RegisterClass(u"clip", f));
    EXPECT_TRUE(context->RegisterClass(u"CLIP", g));
    EXPECT_EQ(context->registeredClassesBelow7.Count(), 1);
    Avm1Function* found = nullptr;
    EXPECT_TRUE(context->TryGetRegisteredClass(6, u"clip", found));
    EXPECT_EQ(found, g);
    EXPECT_EQ(Narrow(*context->FindRegisteredClassName(6, g)), "CLIP");
    EXPECT_FALSE(context->TryGetRegisteredClass(7, u"clip", found));

    context->cachedSwfVersion = 7;
    context->RegisterClass(u"a", f);
    context->RegisterClass(u"A", f);
    EXPECT_EQ(context->registeredClasses7.Count(), 2);
    EXPECT_EQ(Narrow(*context->FindRegisteredClassName(7, f)), "A");
    context->RegisterClass(u"A", nullptr);
    EXPECT_EQ(Narrow(*context->FindRegisteredClassName(7, f)), "a");
    EXPECT_TRUE(context->IsRegisteredSymbol(u"CLIP"));
    EXPECT_TRUE(context->HasRegisteredClasses());
}

TEST_F(Avm1ContextTest, FactoriesAreFoundWithinSixtyFourPrototypes) {
    Avm1Context* context = Context(7);
    std::vector<Avm1Object*> chain;
    for (int i = 0; i < 70; ++i) chain.push_back(Keep(Avm1Object::Create()));
    for (int i = 0; i + 1 < 70; ++i)
        chain[static_cast<std::size_t>(i)]->SetPrototype(chain[static_cast<std::size_t>(i) + 1]);
    Avm1Object* made = Keep(Avm1Object::Create());
    context->SetObjectFactory(chain[64], [made] { return made; });
    EXPECT_EQ(context->CreateObjectForPrototype(chain[0]), nullptr);
    EXPECT_EQ(context->CreateObjectForPrototype(chain[1]), made);
    EXPECT_EQ(context->CreateObjectForPrototype(nullptr), nullptr);
}

TEST_F(Avm1ContextTest, RandomSeedsOnceFromTheMovieClock) {
    if (std::getenv("VELTRANE_FLASH_RANDOM_SEED") != nullptr) GTEST_SKIP() << "runs without a seed override";
    Avm1Context* context = Context(8);
    EXPECT_FALSE(context->random.IsSeeded());
    int reads = 0;
    context->utcMicroseconds = [&reads] {
        ++reads;
        return int64_t{1};
    };
    EXPECT_EQ(context->NextRandom(), 1745237431);
    EXPECT_EQ(context->NextRandom(), 762975995);
    EXPECT_EQ(reads, 1);
    // Each context has its own source.
    Avm1Context* other = Context(8);
    other->utcMicroseconds = context->utcMicroseconds;
    EXPECT_EQ(other->NextRandom(), 1745237431);
}

struct FakeStream final : Avm1TickableStream {
    bool live = false;
    std::vector<double> ticks;
    std::function<void()> onTick;
    bool IsPlayingOrQueued() const override { return live; }
    void Tick(double interval) override {
        ticks.push_back(interval);
        if (onTick) onTick();
    }
};

TEST_F(Avm1ContextTest, StreamsTickOnlyWhenPlayingOrQueued) {
    Avm1Context* context = Context(8);
    EXPECT_FALSE(context->TickNetStreams(40));
    FakeStream paused;
    FakeStream playing;
    playing.live = true;
    FakeStream added;
    added.live = true;
    context->netStreams = {&paused, &playing};
    // A stream added by a tick waits for the next one.
    playing.onTick = [&] { context->netStreams.push_back(&added); };
    EXPECT_TRUE(context->TickNetStreams(40));
    EXPECT_TRUE(paused.ticks.empty());
    EXPECT_EQ(playing.ticks, std::vector<double>{40});
    EXPECT_TRUE(added.ticks.empty());
    context->netStreams = {&paused};
    EXPECT_FALSE(context->TickNetStreams(40));
}

TEST_F(Avm1ContextTest, InputMethodKeepsOneSubscription) {
    Avm1Context* context = Context(8);
    Avm1InputMethod method;
    context->SetInputMethod(&method);
    context->SetInputMethod(&method);
    method.compositionChanged.Invoke(u"kana");
    EXPECT_EQ(context->PendingAsyncCallbacks(), 1u);
    context->SetInputMethod(nullptr);
    method.compositionChanged.Invoke(u"kana");
    EXPECT_EQ(context->PendingAsyncCallbacks(), 1u);
    EXPECT_EQ(context->imeSubscription, 0);
}

TEST_F(Avm1ContextTest, BroadcasterFunctionsAndNativeTablesBelongToTheCurrentSet) {
    Avm1Context* context = Context(8);
    Avm1Object* add = Keep(Avm1Object::Create());
    context->SetAddListenerFunction(add);
    EXPECT_EQ(context->GetAddListenerFunction(), add);
    EXPECT_EQ(context->BuiltinSetForVersion(6)->addListenerFunction, nullptr);
    EXPECT_EQ(context->GetRemoveListenerFunction(), nullptr);
    // The table's own type lives with the core builtins; a stand-in shows ownership and tracing.
    auto table = std::shared_ptr<Avm1NativeTable>(reinterpret_cast<Avm1NativeTable*>(new int(7)),
                                                  [](Avm1NativeTable* p) { delete reinterpret_cast<int*>(p); });
    const Avm1NativeTable* raw = table.get();
    context->SetNativeTable(std::move(table));
    EXPECT_EQ(context->GetNativeTable().get(), raw);
    int traced = 0;
    context->traceNativeTable = [&](const Avm1NativeTable& seen, GcTracer&) { traced += &seen == raw ? 1 : 100; };
    GcHeap::Instance().CollectNow(false);
    EXPECT_EQ(traced, 1);
    context->traceNativeTable = nullptr;
}

}  // namespace Avm1ContextTestsDetail
}  // namespace Veltrane::Avm1
