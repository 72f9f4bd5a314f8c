#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1MemberCache.h"
#include "avm1/Avm1MovieClipObject.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1Shape.h"
#include "display/MovieClip.h"
#include "tests/avm1/Avm1TestSupport.h"

namespace Veltrane::Avm1 {
namespace Avm1MemberCacheTestsDetail {

using Avm1Testing::Narrow;
using Avm1Testing::ScriptTest;
using Cache = Avm1Object::MemberCache;

class Avm1MemberCacheTest : public ScriptTest {
protected:
    void SetUp() override {
        if (!Cache::CachesEnabled()) GTEST_SKIP() << "caches switched off in this process";
    }
    Cache* NewCache() {
        caches.push_back(std::make_unique<Cache>());
        return caches.back().get();
    }
    Avm1Object* NewObject() { return Keep(Avm1Object::Create()); }
    // Reads through the cache; true when it was a hit.
    bool Hit(Cache* cache, Avm1Object* receiver, const std::u16string& name, Avm1Context* context,
             Avm1Value* value = nullptr) {
        Avm1Value read;
        bool own = false;
        const bool hit = Cache::TryGet(cache, receiver, name, context, read, own);
        if (value != nullptr) *value = read;
        return hit;
    }
    std::vector<std::unique_ptr<Cache>> caches;
};

TEST_F(Avm1MemberCacheTest, OwnMembersHitWhileTheShapeHolds) {
    Avm1Context* seven = Context(7);
    Avm1Object* object = NewObject();
    object->SetMember(u"x", Avm1Value::Number(1), nullptr);
    Cache* cache = NewCache();
    Cache::FillGet(cache, object, u"x", seven, 2);
    Avm1Value value;
    ASSERT_TRUE(Hit(cache, object, u"x", seven, &value));
    EXPECT_EQ(value._number, 1);
    object->PutMember(u"x", seven, Avm1Value::Number(2));
    ASSERT_TRUE(Hit(cache, object, u"x", seven, &value));
    EXPECT_EQ(value._number, 2);
    object->DefineNativeAccessor(u"other", {}, {}, seven);
    EXPECT_FALSE(Hit(cache, object, u"x", seven));
    // SWF 6 never fills nor hits.
    Avm1Object* plain = NewObject();
    plain->SetMember(u"x", Avm1Value::Number(1), nullptr);
    Cache* six = NewCache();
    Cache::FillGet(six, plain, u"x", Context(6), 2);
    EXPECT_EQ(six->kind, -1);
    Cache::FillGet(six, plain, u"x", seven, 2);
    EXPECT_FALSE(Hit(six, plain, u"x", Context(6)));
}

TEST_F(Avm1MemberCacheTest, PrototypeEntriesMissWhenTheChainChanges) {
    Avm1Context* seven = Context(7);
    Avm1Object* grand = NewObject();
    grand->SetMember(u"m", Avm1Value::Number(5), nullptr);
    Avm1Object* proto = NewObject();
    proto->SetPrototype(grand);
    Avm1Object* object = NewObject();
    object->SetPrototype(proto);
    Cache* cache = NewCache();
    Cache::FillGet(cache, object, u"m", seven, 2);
    EXPECT_EQ(cache->kind, 2);
    Avm1Value value;
    ASSERT_TRUE(Hit(cache, object, u"m", seven, &value));
    EXPECT_EQ(value._number, 5);
    proto->SetMember(u"m", Avm1Value::Number(6), nullptr);
    EXPECT_FALSE(Hit(cache, object, u"m", seven));

    Avm1Object* holder = NewObject();
    holder->SetMember(u"k", Avm1Value::Number(1), nullptr);
    Avm1Object* twin = NewObject();
    twin->SetMember(u"k", Avm1Value::Number(2), nullptr);
    Avm1Object* child = NewObject();
    child->SetPrototype(holder);
    Cache* depthOne = NewCache();
    Cache::FillGet(depthOne, child, u"k", seven, 2);
    ASSERT_TRUE(Hit(depthOne, child, u"k", seven));
    child->SetPrototype(twin);
    EXPECT_FALSE(Hit(depthOne, child, u"k", seven));
    EXPECT_EQ(child->GetMember(u"k", seven)._number, 2);

    // Three prototypes up: never cached. Depth 0: only own members.
    Avm1Object* top = NewObject();
    top->SetMember(u"far", Avm1Value::Number(1), nullptr);
    Avm1Object* mid1 = NewObject();
    mid1->SetPrototype(top);
    Avm1Object* mid2 = NewObject();
    mid2->SetPrototype(mid1);
    Avm1Object* low = NewObject();
    low->SetPrototype(mid2);
    Cache* far = NewCache();
    Cache::FillGet(far, low, u"far", seven, 2);
    EXPECT_EQ(far->kind, -1);
    Cache* variables = NewCache();
    Cache::FillGet(variables, child, u"k", seven, 0);
    EXPECT_EQ(variables->kind, -1);
}

// Clip objects: display properties (kind 3) and prototype members hit only
// while no display object anywhere took the name and the clip is attached.
TEST_F(Avm1MemberCacheTest, ClipEntriesAreGuardedByTheirNames) {
    auto* root = Keep(GcNew<Display::MovieClip>());
    Avm1Context* context = Keep(Avm1Context::Create(8, root));
    Avm1Object* clipPrototype = NewObject();
    context->SetMovieClipPrototype(clipPrototype);
    // Names no other test gives a display object.
    const std::u16string method = u"cacheGuardMethodUnused";
    clipPrototype->SetMember(method, Avm1Value::Number(5), context);
    auto* clip = GcNew<Display::MovieClip>();
    clip->SetNameString(u"holder");
    root->PlaceChildAtDepth(clip, 1);
    Avm1Object* object = context->WrapDisplayObject(clip);
    object->PutMember(u"_rotation", context, Avm1Value::Number(45));

    Cache* property = NewCache();
    Cache::FillGet(property, object, u"_rotation", context, 2);
    ASSERT_EQ(property->kind, 3);
    Avm1Value value;
    ASSERT_TRUE(Hit(property, object, u"_rotation", context, &value));
    EXPECT_NEAR(value._number, 45, 1e-4);
    object->PutMember(u"_rotation", context, Avm1Value::Number(30));
    ASSERT_TRUE(Hit(property, object, u"_rotation", context, &value));
    EXPECT_NEAR(value._number, 30, 1e-4);
    EXPECT_FALSE(Hit(property, object, u"_rotation", nullptr));

    Cache* inherited = NewCache();
    Cache::FillGet(inherited, object, method, context, 2);
    ASSERT_EQ(inherited->kind, 1);
    ASSERT_TRUE(Hit(inherited, object, method, context, &value));
    EXPECT_EQ(value._number, 5);
    // A child taking the name comes before the prototype: the entry stops.
    auto* child = GcNew<Display::MovieClip>();
    child->SetNameString(method);
    clip->PlaceChildAtDepth(child, 2);
    EXPECT_FALSE(Hit(inherited, object, method, context));
    EXPECT_EQ(object->GetMember(method, context).AsObject(), context->WrapDisplayObject(child));
    // A removed clip is served by the full path only.
    clip->OnRemoved();
    root->RemoveChild(clip);
    EXPECT_FALSE(Hit(property, object, u"_rotation", context));
}

TEST_F(Avm1MemberCacheTest, UnprofitableCachesSwitchOff) {
    Avm1Context* seven = Context(7);
    Avm1Object* object = NewObject();
    object->SetMember(u"x", Avm1Value::Number(1), nullptr);
    Cache* cache = NewCache();
    for (int i = 0; i < 16; ++i) Cache::FillGet(cache, object, u"x", seven, 2);
    EXPECT_EQ(cache->disabled, 1);
    EXPECT_FALSE(Hit(cache, object, u"x", seven));
    Cache::FillGet(cache, object, u"x", seven, 2);
    EXPECT_EQ(cache->kind, -1);
}

TEST_F(Avm1MemberCacheTest, StoresThroughTheCacheNameFunctions) {
    Avm1Context* seven = Context(7);
    Avm1Object* object = NewObject();
    object->SetMember(u"handler", Avm1Value::Number(0), nullptr);
    Cache* cache = NewCache();
    Cache::FillSet(cache, object, u"handler", seven);
    Avm1Function* function = Keep(Avm1Testing::ReturnsThis());
    ASSERT_TRUE(Cache::TrySet(cache, object, u"handler", Avm1Value::Object(function), seven));
    EXPECT_EQ(Narrow(function->name), "handler");
    object->SetMemberFlags(u"handler", ReadOnly, 0, seven);
    EXPECT_FALSE(Cache::TrySet(cache, object, u"handler", Avm1Value::Number(1), seven));
}

// The interpreter's view of a randomized workload: the same operations on
// two identical worlds, one read and written through per-site caches, the
// other through the plain protocol; every read must agree.
class World {
public:
    World(std::vector<GcObject*>& kept, std::vector<std::unique_ptr<Avm1GuardedCalls>>& guards) : kept(kept) {
        for (int version : {6, 7, 8}) {
            Avm1Context* context = Avm1Context::Create(version);
            Pin(context);
            guards.push_back(std::make_unique<Avm1GuardedCalls>(context));
            context->interpreter = guards.back().get();
            contexts.push_back(context);
        }
        for (int i = 0; i < 12; ++i) objects.push_back(Pin(Avm1Object::Create()));
        for (int i = 0; i < 24; ++i) caches.push_back(std::make_unique<Cache>());
    }

    template <class T>
    T* Pin(T* object) {
        GcHeap::Instance().Pin(object);
        kept.push_back(object);
        return object;
    }

    // A value in world-neutral form: objects by index.
    std::string Describe(const Avm1Value& value) {
        if (value.IsObject()) {
            for (std::size_t i = 0; i < objects.size(); ++i) {
                if (objects[i] == value.AsObject()) return "object#" + std::to_string(i);
            }
            return "object?";
        }
        std::string text = std::to_string(static_cast<int>(value.Type)) + ":";
        if (value.IsNumber()) return text + std::to_string(value._number);
        return text + Narrow(Avm1Value::ToText(value, nullptr));
    }

    std::string Step(std::mt19937& random, bool useCaches) {
        static const char16_t* const names[] = {u"a", u"b", u"c", u"d", u"e", u"f", u"length", u"__proto__"};
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
        const int op = pick(100);
        // Sites mostly see one name and one receiver, as member expressions
        // of a loop do; some are computed and see anything.
        const int site = pick(static_cast<int>(caches.size()));
        const bool computed = allComputed || site >= 20;
        Avm1Object* object = objects[static_cast<std::size_t>(
            computed || pick(5) == 0 ? pick(static_cast<int>(objects.size())) : site % 12)];
        const std::u16string name = names[computed || op >= 70 ? pick(op < 70 ? 6 : 8) : site % 6];
        Avm1Context* context = contexts[static_cast<std::size_t>(pick(10) == 0 ? pick(3) : 1 + pick(2))];
        Cache* cache = useCaches ? caches[static_cast<std::size_t>(site)].get() : nullptr;
        if (useCaches && std::getenv("AVM1_TRACE")) {
            std::size_t index = 0;
            while (objects[index] != object) ++index;
            std::fprintf(stderr, "op %d obj %zu name %s v%d site %d kind %d\n", op, index, Narrow(name).c_str(),
                         context->RunningSwfVersion(), site, cache->kind);
        }
        if (op < 60) {
            return Describe(Cache::GetThrough(cache, object, name, context));
        }
        if (op < 75) {
            const Avm1Value value = pick(4) == 0 ? Avm1Value::Object(objects[static_cast<std::size_t>(pick(12))])
                                                 : Avm1Value::Number(pick(1000));
            Cache::PutThrough(cache, object, name, value, context);
            return "put";
        }
        if (op < 78) return object->DeleteMember(name, context) ? "deleted" : "kept";
        if (op < 84) {
            Avm1Object* proto = pick(5) == 0 ? nullptr : objects[static_cast<std::size_t>(pick(12))];
            object->PutMember(u"__proto__", context, proto != nullptr ? Avm1Value::Object(proto) : Avm1Value());
            return "proto";
        }
        if (op < 88) {
            const double constant = pick(50);
            object->DefineNativeAccessor(
                name, [constant](Avm1Object*) { return Avm1Value::Number(constant); },
                pick(2) == 0 ? Avm1Accessor::Setter() : Avm1Accessor::Setter([](Avm1Object*, const Avm1Value&) {}),
                context);
            return "accessor";
        }
        if (op < 94) {
            static const uint16_t flags[] = {DontEnum, ReadOnly, DontDelete, 0x0100, 0x0400, 0x1000};
            const uint16_t flag = flags[pick(6)];
            if (pick(2) == 0) {
                object->SetMemberFlags(name, flag, 0, context);
            } else {
                object->SetMemberFlags(name, 0, flag, context);
            }
            return "flags";
        }
        if (op < 97) {
            object->SetMemberMinVersion(name, 5 + pick(4), context);
            return "gate";
        }
        if (op < 99) {
            std::string joined;
            for (const std::u16string& enumerated : object->GetEnumerableNames(context))
                joined += Narrow(enumerated) + ",";
            return joined;
        }
        // Many members at once: dictionary mode.
        for (int i = 0; i < 70; ++i)
            object->SetMember(u"n" + Avm1Value::IntegerToText(i), Avm1Value::Number(i), nullptr);
        return "grown";
    }

    std::vector<GcObject*>& kept;
    // Every site sees any name and receiver: caches fill and disable often.
    bool allComputed = false;
    std::vector<Avm1Context*> contexts;
    std::vector<Avm1Object*> objects;
    std::vector<std::unique_ptr<Cache>> caches;
};

TEST_F(Avm1MemberCacheTest, RandomWorkloadGivesTheSameResultsWithAndWithoutCaches) {
    int64_t hits = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        World cached(kept, guards);
        World plain(kept, guards);
        cached.allComputed = plain.allComputed = seed > 20;
        std::mt19937 randomA(seed);
        std::mt19937 randomB(seed);
        for (int step = 0; step < 3000; ++step) {
            const std::string a = cached.Step(randomA, true);
            const std::string b = plain.Step(randomB, false);
            ASSERT_EQ(a, b) << "seed " << seed << " step " << step;
        }
        if (seed <= 20) {
            for (const auto& cache : cached.caches) hits += cache->hits;
        }
    }
    // The workload must exercise the caches, not only miss.
    EXPECT_GT(hits, 300);
}

// Run in a process started with VELTRANE_AVM1_IC=0.
TEST(Avm1CacheSwitchProcess, CachesNeverHitWhenSwitchedOff) {
    if (std::getenv("VELTRANE_SEPARATE_PROCESS") == nullptr) GTEST_SKIP() << "needs its own process";
    EXPECT_FALSE(Cache::CachesEnabled());
    Avm1Object* object = Avm1Object::Create();
    GcHeap::Instance().Pin(object);
    object->SetMember(u"x", Avm1Value::Number(1), nullptr);
    Cache cache;
    EXPECT_EQ(cache.disabled, 1);
    Cache::FillGet(&cache, object, u"x", nullptr, 2);
    Avm1Value value;
    bool own = false;
    EXPECT_FALSE(Cache::TryGet(&cache, object, u"x", nullptr, value, own));
    GcHeap::Instance().Unpin(object);
}

}  // namespace Avm1MemberCacheTestsDetail
}  // namespace Veltrane::Avm1

namespace Veltrane::Avm1 {
namespace Avm1MemberCacheOwnershipDetail {

// Caches live in the arena but are owned by their code objects: making and
// deleting them leaves the heap's registry and counts alone.
TEST(Avm1MemberCacheOwnership, CachesAreNeverRegisteredWithTheHeap) {
    GcHeap& heap = GcHeap::Instance();
    heap.CollectNow(false);
    const uint64_t live = heap.LiveObjectCount();
    {
        std::vector<std::unique_ptr<Avm1Object::MemberCache>> caches;
        for (int i = 0; i < 100; ++i) caches.push_back(std::make_unique<Avm1Object::MemberCache>());
        EXPECT_EQ(heap.LiveObjectCount(), live);
    }
    heap.CollectNow(false);
    EXPECT_EQ(heap.LiveObjectCount(), live);
}

}  // namespace Avm1MemberCacheOwnershipDetail
}  // namespace Veltrane::Avm1
