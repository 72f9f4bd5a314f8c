#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "base/GcArena.h"
#include "base/GcHeap.h"
#include "base/GcRoot.h"
#include "base/GcWeak.h"
#include "base/GcWeakTable.h"
#include "tests/base/GcTestSupport.h"

namespace Veltrane {
namespace GcCollectionTestsDetail {

using GcTesting::LargeTestNode;
using GcTesting::NewNode;
using GcTesting::TestNode;

class GcCollectionTest : public ::testing::Test {
protected:
    void SetUp() override { GcTesting::SettleHeap(); }
    void TearDown() override {
        heap.pacedCollectionSuspended = false;
        heap.collectionRequested = false;
        GcTesting::SettleHeap();
    }
    GcHeap& heap = GcHeap::Instance();
};

// Records the destruction of each node it watches.
struct DeathLog {
    std::set<TestNode*> dead;
    void Watch(TestNode* node) {
        node->onDestroy = [this](TestNode* n) { dead.insert(n); };
    }
    bool IsDead(TestNode* node) const { return dead.count(node) != 0; }
};

TEST_F(GcCollectionTest, UnreachableCyclesDieAndReachableGraphsSurvive) {
    DeathLog log;
    TestNode* root = NewNode();
    GcRoot<TestNode> pin(root);
    TestNode* a = NewNode();
    TestNode* b = NewNode();
    root->children = {a};
    a->children = {b, root};  // a cycle through the root
    TestNode* c1 = NewNode();
    TestNode* c2 = NewNode();
    TestNode* c3 = NewNode();
    c1->children = {c2};
    c2->children = {c3};
    c3->children = {c1, c1};
    for (TestNode* node : {root, a, b, c1, c2, c3}) log.Watch(node);
    const uint64_t live = heap.LiveObjectCount();
    const uint64_t collections = heap.CollectionCount();
    EXPECT_EQ(heap.CollectNow(false), 3u);
    EXPECT_EQ(heap.CollectionCount(), collections + 1);
    EXPECT_EQ(heap.LiveObjectCount(), live - 3);
    EXPECT_TRUE(log.IsDead(c1) && log.IsDead(c2) && log.IsDead(c3));
    EXPECT_FALSE(log.IsDead(root) || log.IsDead(a) || log.IsDead(b));
    EXPECT_EQ(heap.AllocationsSinceCollection(), 0u);
    EXPECT_EQ(heap.CollectionThreshold(), std::max<uint64_t>(2 * heap.LiveObjectCount(), 100000));
    pin.Reset();
    EXPECT_EQ(heap.CollectNow(false), 3u);
}

TEST_F(GcCollectionTest, ObjectsOutsideTheArenaAreMarkedThroughTheirHeader) {
    DeathLog log;
    TestNode* root = NewNode();
    GcRoot<TestNode> pin(root);
    LargeTestNode* kept = GcNew<LargeTestNode>();
    LargeTestNode* dropped = GcNew<LargeTestNode>();
    TestNode* behindLarge = NewNode();
    EXPECT_FALSE(GcArena::Contains(kept));
    root->children = {kept};
    kept->children = {behindLarge, kept};
    dropped->children = {root};
    log.Watch(kept);
    log.Watch(dropped);
    log.Watch(behindLarge);
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(heap.CollectNow(false), round == 0 ? 1u : 0u);
        EXPECT_EQ(kept->markFlag, 0);  // cleared by the sweep for the next collection
    }
    EXPECT_TRUE(log.IsDead(dropped));
    EXPECT_FALSE(log.IsDead(kept) || log.IsDead(behindLarge));
    root->children.clear();
    EXPECT_EQ(heap.CollectNow(false), 2u);
}

// A destructor that asks for a collection while one runs.
class CollectingNode : public TestNode {
public:
    ~CollectingNode() override { nestedResult = static_cast<int64_t>(GcHeap::Instance().CollectNow(false)); }
    static inline int64_t nestedResult = -1;
};

TEST_F(GcCollectionTest, CollectionRequestedDuringACollectionIsIgnored) {
    GcNew<CollectingNode>();
    const uint64_t collections = heap.CollectionCount();
    EXPECT_EQ(heap.CollectNow(false), 1u);
    EXPECT_EQ(CollectingNode::nestedResult, 0);
    EXPECT_EQ(heap.CollectionCount(), collections + 1);
    EXPECT_FALSE(heap.IsCollecting());
}

TEST_F(GcCollectionTest, WeakSlotsToDeadObjectsAreClearedAndDropped) {
    TestNode* survivor = NewNode();
    GcRoot<TestNode> pin(survivor);
    TestNode* victim = NewNode();
    const std::size_t slots = heap.WeakSlotCount();
    auto first = std::make_unique<GcWeak<TestNode>>(victim);
    auto second = std::make_unique<GcWeak<TestNode>>(victim);
    auto toSurvivor = std::make_unique<GcWeak<TestNode>>(survivor);
    EXPECT_EQ(heap.WeakSlotCount(), slots + 3);
    GcTesting::FullCollect();
    EXPECT_EQ(first->Get(), nullptr);
    EXPECT_EQ(second->Get(), nullptr);
    EXPECT_EQ(toSurvivor->Get(), survivor);
    EXPECT_EQ(heap.WeakSlotCount(), slots + 1);
    // Reassigning a cleared slot registers it again.
    first->Assign(survivor);
    EXPECT_EQ(heap.WeakSlotCount(), slots + 2);
    first->Assign(survivor);
    EXPECT_EQ(heap.WeakSlotCount(), slots + 2);
    first.reset();
    second.reset();  // already off the list: nothing to remove
    EXPECT_EQ(heap.WeakSlotCount(), slots + 1);
    toSurvivor.reset();
    EXPECT_EQ(heap.WeakSlotCount(), slots);
}

TEST_F(GcCollectionTest, WeakSlotCopiesRegisterTheirOwnAddress) {
    TestNode* target = NewNode();
    GcRoot<TestNode> pin(target);
    const std::size_t slots = heap.WeakSlotCount();
    auto original = std::make_unique<GcWeak<TestNode>>(target);
    auto copy = std::make_unique<GcWeak<TestNode>>(*original);
    EXPECT_EQ(heap.WeakSlotCount(), slots + 2);
    original.reset();
    pin.Reset();
    GcTesting::FullCollect();
    EXPECT_EQ(copy->Get(), nullptr);
    EXPECT_EQ(heap.WeakSlotCount(), slots);
}

TEST_F(GcCollectionTest, IncrementalCollectionLeavesTheDeadToThePacedStep) {
    constexpr int deadCount = 30000;
    const uint64_t live = heap.LiveObjectCount();
    const int64_t destroyed = GcTesting::NodeCounters::destroyed;
    TestNode* survivor = NewNode();
    GcRoot<TestNode> pin(survivor);
    for (int i = 0; i < deadCount; ++i) NewNode();
    EXPECT_EQ(heap.CollectNow(true), 0u);
    EXPECT_TRUE(heap.IsSweeping());
    EXPECT_EQ(heap.LiveObjectCount(), live + 1 + deadCount);
    EXPECT_EQ(GcTesting::NodeCounters::destroyed, destroyed);

    // Objects registered during the sweep are not examined by it.
    TestNode* newcomer = NewNode();
    heap.pacedCollectionSuspended = true;
    int steps = 0;
    uint64_t previousLive = heap.LiveObjectCount();
    while (heap.IsSweeping() || heap.deferredDestruction.objects.size() > heap.deferredDestruction.next) {
        EXPECT_FALSE(heap.Collect(true));
        EXPECT_LE(heap.LiveObjectCount(), previousLive);
        previousLive = heap.LiveObjectCount();
        ASSERT_LT(++steps, 100000);
    }
    EXPECT_EQ(heap.LiveObjectCount(), live + 2);
    EXPECT_EQ(GcTesting::NodeCounters::destroyed, destroyed + deadCount);
    EXPECT_EQ(newcomer->magic, GcTesting::LiveMagic);
    EXPECT_EQ(heap.CollectionThreshold(), std::max<uint64_t>(2 * heap.LiveObjectCount(), 100000));
    bool newcomerListed = false;
    heap.ForEachObject([&](GcObject* object, bool) { newcomerListed |= object == newcomer; });
    EXPECT_TRUE(newcomerListed);
}

TEST_F(GcCollectionTest, DeletionAndForEachDuringAPendingSweep) {
    const int64_t destroyed = GcTesting::NodeCounters::destroyed;
    TestNode* doomed = NewNode();
    TestNode* kept = NewNode();
    const uint32_t root = heap.AddRoot([kept](GcTracer& tracer) { tracer.Mark(kept); });
    for (int i = 0; i < 5000; ++i) NewNode();
    EXPECT_EQ(heap.CollectNow(true), 0u);
    ASSERT_TRUE(heap.IsSweeping());
    // The owner deletes an object the collection found dead but has not
    // swept yet: it must be destroyed once only.
    delete doomed;
    EXPECT_FALSE(heap.IsSweeping());
    EXPECT_EQ(GcTesting::NodeCounters::destroyed, destroyed + 1);
    heap.RemoveRoot(root);
    EXPECT_EQ(heap.CollectNow(true), 0u);
    ASSERT_TRUE(heap.IsSweeping());
    heap.ForEachObject([](GcObject*, bool) {});
    EXPECT_FALSE(heap.IsSweeping());
    GcTesting::FullCollect();
    EXPECT_EQ(GcTesting::NodeCounters::destroyed, destroyed + 5002);
}

TEST_F(GcCollectionTest, PacedStepWaitsUntilACollectionHasBeenDueForATenthOfASecond) {
    heap.collectionRequested = true;
    const uint64_t collections = heap.CollectionCount();
    EXPECT_FALSE(heap.Collect(false));
    EXPECT_FALSE(heap.Collect(false));
    EXPECT_EQ(heap.CollectionCount(), collections);
    std::this_thread::sleep_for(std::chrono::milliseconds(110));
    EXPECT_TRUE(heap.Collect(false));
    EXPECT_EQ(heap.CollectionCount(), collections + 1);
    EXPECT_FALSE(heap.collectionRequested);
    // Nothing is due right after a collection.
    EXPECT_FALSE(heap.Collect(true));
    heap.collectionRequested = true;
    EXPECT_TRUE(heap.Collect(true));  // immediate steps do not wait
    EXPECT_EQ(heap.CollectionCount(), collections + 2);
}

TEST_F(GcCollectionTest, SuspendedPacedStepNeverCollects) {
    heap.pacedCollectionSuspended = true;
    heap.collectionRequested = true;
    const uint64_t collections = heap.CollectionCount();
    EXPECT_FALSE(heap.Collect(true));
    EXPECT_FALSE(heap.Collect(false));
    EXPECT_EQ(heap.CollectionCount(), collections);
    EXPECT_TRUE(heap.collectionRequested);
    heap.pacedCollectionSuspended = false;
    EXPECT_TRUE(heap.Collect(true));
}

TEST_F(GcCollectionTest, AllocationThresholdForcesAPacedCollection) {
    // Right after a collection it is too soon for a paced one, but the
    // threshold of allocations forces it.
    heap.collectionRequested = true;
    ASSERT_TRUE(heap.Collect(true));
    heap.SweepStep(0);
    EXPECT_FALSE(heap.Collect(true));
    const uint64_t threshold = heap.CollectionThreshold();
    for (uint64_t i = 0; i < threshold; ++i) NewNode();
    EXPECT_TRUE(heap.Collect(true));
}

TEST_F(GcCollectionTest, MemoryProbeIsReadOnlyAroundCollections) {
    int reads = 0;
    heap.memoryProbe = [&] {
        ++reads;
        return int64_t{100} << 20;
    };
    heap.collectionRequested = true;
    EXPECT_TRUE(heap.Collect(true));
    EXPECT_GE(reads, 2);  // before and after the collection
    heap.memoryProbe = nullptr;
}

TEST_F(GcCollectionTest, BusyProbeIsAskedByEveryStep) {
    int asks = 0;
    heap.busyProbe = [&] {
        ++asks;
        return true;
    };
    heap.Collect(true);
    heap.Collect(false);
    EXPECT_EQ(asks, 2);
    heap.busyProbe = nullptr;
}

// Counts the prefetch hook and checks that Trace follows it.
class HookedNode : public TestNode {
public:
    void PrefetchForTrace() override { ++prefetches; }
    void Trace(GcTracer& tracer) override {
        EXPECT_EQ(prefetches, traces + 1);
        ++traces;
        TestNode::Trace(tracer);
    }
    int prefetches = 0;
    int traces = 0;
};

TEST_F(GcCollectionTest, EveryMarkedObjectIsPrefetchedThenTracedOnce) {
    std::vector<HookedNode*> nodes;
    HookedNode* root = GcNew<HookedNode>();
    GcRoot<TestNode> pin(root);
    nodes.push_back(root);
    // A wide, cyclic graph so that the drain's rings fill up.
    for (int i = 0; i < 200; ++i) {
        HookedNode* node = GcNew<HookedNode>();
        nodes[static_cast<std::size_t>(i / 3)]->children.push_back(node);
        node->children.push_back(nodes[static_cast<std::size_t>(i / 2)]);
        nodes.push_back(node);
    }
    GcTesting::FullCollect();
    for (HookedNode* node : nodes) {
        EXPECT_EQ(node->prefetches, 1);
        EXPECT_EQ(node->traces, 1);
    }
}

TEST_F(GcCollectionTest, VisitorTracerReportsReferencesWithoutMarking) {
    TestNode* parent = NewNode();
    TestNode* first = NewNode();
    TestNode* second = NewNode();
    parent->children = {first, nullptr, second, first};
    std::vector<GcObject*> seen;
    GcTracer visitor([&](GcObject* object) { seen.push_back(object); });
    EXPECT_TRUE(visitor.IsVisitor());
    parent->Trace(visitor);
    visitor.Drain();
    EXPECT_EQ(seen, (std::vector<GcObject*>{first, second, first}));
    EXPECT_TRUE(visitor.markStack.empty());
    EXPECT_EQ(first->markFlag, 0);
    EXPECT_FALSE(GcHeap::IsMarked(first));
}

// --- Weak tables ---

TEST_F(GcCollectionTest, TableValueLivesExactlyWhileItsKeyIsReachable) {
    DeathLog log;
    GcWeakTable<TestNode, TestNode*> table;
    TestNode* key = NewNode();
    TestNode* value = NewNode();
    TestNode* valueChild = NewNode();
    value->children = {valueChild, key};  // refers back to its key
    GcRoot<TestNode> pin(key);
    table.Add(key, value);
    log.Watch(key);
    log.Watch(value);
    log.Watch(valueChild);
    for (int i = 0; i < 2; ++i) {
        GcTesting::FullCollect();
        EXPECT_TRUE(log.dead.empty());
        ASSERT_NE(table.Find(key), nullptr);
        EXPECT_EQ(*table.Find(key), value);
    }
    pin.Reset();
    EXPECT_EQ(GcTesting::FullCollect(), 3u);  // the back reference does not keep the key
    EXPECT_TRUE(log.IsDead(key) && log.IsDead(value) && log.IsDead(valueChild));
    EXPECT_EQ(table.Count(), 0u);
}

TEST_F(GcCollectionTest, ChainsOfTablesReachAFixedPoint) {
    DeathLog log;
    GcWeakTable<TestNode, TestNode*> first;
    GcWeakTable<TestNode, TestNode*> second;
    TestNode* key = NewNode();
    TestNode* middle = NewNode();
    TestNode* end = NewNode();
    // second is registered after first, so its entry is only found marked in
    // a later round; and the reverse chain too.
    second.Add(middle, end);
    first.Add(key, middle);
    TestNode* key2 = NewNode();
    TestNode* middle2 = NewNode();
    TestNode* end2 = NewNode();
    first.Add(middle2, end2);
    second.Add(key2, middle2);
    for (TestNode* node : {key, middle, end, key2, middle2, end2}) log.Watch(node);
    GcRoot<TestNode> pin(key);
    GcRoot<TestNode> pin2(key2);
    GcTesting::FullCollect();
    EXPECT_TRUE(log.dead.empty());
    pin.Reset();
    EXPECT_EQ(GcTesting::FullCollect(), 3u);
    EXPECT_TRUE(log.IsDead(key) && log.IsDead(middle) && log.IsDead(end));
    EXPECT_EQ(first.Count(), 1u);
    EXPECT_EQ(second.Count(), 1u);
    pin2.Reset();
    EXPECT_EQ(GcTesting::FullCollect(), 3u);
    EXPECT_EQ(first.Count(), 0u);
    EXPECT_EQ(second.Count(), 0u);
}

TEST_F(GcCollectionTest, EachEntryIsTracedOncePerCollection) {
    struct CountingTable : GcEphemeronTable {
        bool MarkValues(GcTracer&, uint32_t epoch) override {
            ++calls;
            if (epoch == lastEpoch) return false;
            lastEpoch = epoch;
            return true;
        }
        void Sweep() override { ++sweeps; }
        void Remove(GcObject*) override {}
        uint32_t lastEpoch = 0;
        int calls = 0;
        int sweeps = 0;
    };
    CountingTable table;
    const uint32_t epoch = heap.MarkEpoch();
    GcTesting::FullCollect();
    EXPECT_EQ(heap.MarkEpoch(), epoch + 1);
    EXPECT_EQ(table.lastEpoch, epoch + 1);
    EXPECT_EQ(table.calls, 2);  // a change, then none
    EXPECT_EQ(table.sweeps, 1);
}

TEST_F(GcCollectionTest, NativeStateValuesAreReleasedWithTheirKey) {
    GcWeakTable<TestNode, std::shared_ptr<int>> table;
    auto state = std::make_shared<int>(42);
    TestNode* key = NewNode();
    table.Add(key, state);
    EXPECT_EQ(state.use_count(), 2);
    GcTesting::FullCollect();
    EXPECT_EQ(state.use_count(), 1);
    EXPECT_EQ(table.Count(), 0u);
}

TEST_F(GcCollectionTest, TablesUnregisterWhenDestroyedInAnyOrder) {
    const std::size_t tables = heap.EphemeronTableCount();
    auto a = std::make_unique<GcWeakTable<TestNode, TestNode*>>();
    auto b = std::make_unique<GcWeakTable<TestNode, TestNode*>>();
    auto c = std::make_unique<GcWeakTable<TestNode, TestNode*>>();
    EXPECT_EQ(heap.EphemeronTableCount(), tables + 3);
    EXPECT_EQ(a->index, tables);
    EXPECT_EQ(c->index, tables + 2);
    b.reset();
    EXPECT_EQ(heap.EphemeronTableCount(), tables + 2);
    EXPECT_EQ(c->index, tables + 1);  // the last table moved into the gap
    // The moved table still works.
    TestNode* key = NewNode();
    TestNode* value = NewNode();
    GcRoot<TestNode> pin(key);
    c->Add(key, value);
    GcTesting::FullCollect();
    EXPECT_EQ(value->magic, GcTesting::LiveMagic);
    a.reset();
    c.reset();
    EXPECT_EQ(heap.EphemeronTableCount(), tables);
}

}  // namespace GcCollectionTestsDetail
}  // namespace Veltrane
