#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "base/GcArena.h"
#include "base/GcHeap.h"
#include "base/GcRoot.h"
#include "base/GcWeak.h"
#include "base/GcWeakTable.h"
#include "tests/base/GcTestSupport.h"

namespace Veltrane {
namespace GcHeapTestsDetail {

using GcTesting::NewNode;
using GcTesting::TestNode;

class GcHeapTest : public ::testing::Test {
protected:
    void SetUp() override { GcTesting::SettleHeap(); }
    void TearDown() override { GcTesting::SettleHeap(); }
    GcHeap& heap = GcHeap::Instance();
};

struct NeverRegisteredType {};

class ThrowingNode : public GcObject {
public:
    explicit ThrowingNode(bool fail) : member(NewNode()) {
        if (fail) throw std::runtime_error("construction failed");
    }
    ~ThrowingNode() override = default;
    GcRoot<TestNode> member;
};

TEST_F(GcHeapTest, InstanceIsOneHeap) { EXPECT_EQ(&GcHeap::Instance(), &heap); }

TEST_F(GcHeapTest, RegistrationCountsObjects) {
    const uint64_t live = heap.LiveObjectCount();
    const uint64_t allocated = heap.AllocationsSinceCollection();
    TestNode* node = NewNode();
    EXPECT_EQ(node->registeredFlag, 1);
    EXPECT_EQ(node->pinCount.load(), 0);
    EXPECT_EQ(node->stringKind, 0);
    EXPECT_EQ(heap.LiveObjectCount(), live + 1);
    EXPECT_EQ(heap.AllocationsSinceCollection(), allocated + 1);
    bool seen = false;
    heap.ForEachObject([&](GcObject* object, bool pinned) {
        if (object == node) {
            seen = true;
            EXPECT_FALSE(pinned);
        }
    });
    EXPECT_TRUE(seen);
}

TEST_F(GcHeapTest, TypeSizesAreRecordedByCreation) {
    EXPECT_EQ(GcHeap::TypeSize(typeid(NeverRegisteredType)), 0u);
    NewNode();
    EXPECT_EQ(GcHeap::TypeSize(typeid(TestNode)), sizeof(TestNode));
    EXPECT_TRUE(GcHeap::RegisterTypeSize(typeid(NeverRegisteredType), 7));
    EXPECT_EQ(GcHeap::TypeSize(typeid(NeverRegisteredType)), 7u);
    EXPECT_TRUE(GcHeap::RegisterTypeSize(typeid(NeverRegisteredType), 9));
    EXPECT_EQ(GcHeap::TypeSize(typeid(NeverRegisteredType)), 9u);
}

TEST_F(GcHeapTest, ThrowingConstructionReturnsTheMemoryAndRegistersNothing) {
    const uint64_t live = heap.LiveObjectCount();
    const int64_t bytes = GcArena::BytesInUse();
    EXPECT_THROW(GcNew<ThrowingNode>(true), std::runtime_error);
    // The member built before the throw was destroyed (its pin released) and
    // is garbage; the failed object itself was never registered.
    EXPECT_EQ(heap.LiveObjectCount(), live + 1);
    GcTesting::FullCollect();
    EXPECT_EQ(heap.LiveObjectCount(), live);
    EXPECT_EQ(GcArena::BytesInUse(), bytes);
}

TEST_F(GcHeapTest, RootIdsAreConsecutiveAndRemovingOneKeepsTheOther) {
    TestNode* first = NewNode();
    TestNode* second = NewNode();
    const int64_t destroyedBefore = GcTesting::NodeCounters::destroyed;
    const uint32_t idFirst = heap.AddRoot([&](GcTracer& tracer) { tracer.Mark(first); });
    const uint32_t idSecond = heap.AddRoot([&](GcTracer& tracer) { tracer.Mark(second); });
    EXPECT_GE(idFirst, 1u);
    EXPECT_EQ(idSecond, idFirst + 1);
    EXPECT_EQ(GcTesting::FullCollect(), 0u);
    heap.RemoveRoot(idFirst);
    first->onDestroy = [&](TestNode*) { first = nullptr; };
    EXPECT_EQ(GcTesting::FullCollect(), 1u);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second->magic, GcTesting::LiveMagic);
    EXPECT_EQ(GcTesting::NodeCounters::destroyed, destroyedBefore + 1);
    heap.RemoveRoot(idSecond);
    heap.RemoveRoot(idSecond);  // already gone: nothing happens
    const uint32_t idThird = heap.AddRoot([](GcTracer&) {});
    EXPECT_EQ(idThird, idSecond + 1);  // ids are never reused
    heap.RemoveRoot(idThird);
}

TEST_F(GcHeapTest, PinnedObjectAndWhatItReachesSurviveUntilUnpinned) {
    TestNode* pinned = NewNode();
    TestNode* child = NewNode();
    pinned->children.push_back(child);
    int destroyed = 0;
    pinned->onDestroy = child->onDestroy = [&](TestNode*) { ++destroyed; };
    const std::size_t pinnedListBefore = heap.PinnedListSize();
    heap.Pin(pinned);
    EXPECT_EQ(pinned->pinnedListFlag, 1);
    EXPECT_EQ(heap.PinnedListSize(), pinnedListBefore + 1);
    heap.Pin(pinned);
    EXPECT_EQ(pinned->pinCount.load(), 2);
    EXPECT_EQ(heap.PinnedListSize(), pinnedListBefore + 1);
    for (int i = 0; i < 3; ++i) GcTesting::FullCollect();
    EXPECT_EQ(destroyed, 0);
    heap.Unpin(pinned);
    GcTesting::FullCollect();
    EXPECT_EQ(destroyed, 0);
    heap.Unpin(pinned);
    // Still listed until the next collection drops the entry.
    EXPECT_EQ(heap.PinnedListSize(), pinnedListBefore + 1);
    EXPECT_EQ(GcTesting::FullCollect(), 2u);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(heap.PinnedListSize(), pinnedListBefore);
}

TEST_F(GcHeapTest, UnpinAtZeroStaysZeroAndRepinRelistsOnlyAfterACollection) {
    TestNode* node = NewNode();
    const uint32_t keep = heap.AddRoot([node](GcTracer& tracer) { tracer.Mark(node); });
    heap.Unpin(nullptr);
    heap.Pin(nullptr);
    heap.Unpin(node);
    EXPECT_EQ(node->pinCount.load(), 0);
    const std::size_t listed = heap.PinnedListSize();
    heap.Pin(node);
    EXPECT_EQ(heap.PinnedListSize(), listed + 1);
    heap.Unpin(node);
    heap.Unpin(node);
    EXPECT_EQ(node->pinCount.load(), 0);
    // The entry stays until a collection drops it, so pinning again does not
    // add another.
    heap.Pin(node);
    EXPECT_EQ(heap.PinnedListSize(), listed + 1);
    heap.Unpin(node);
    GcTesting::FullCollect();
    EXPECT_EQ(node->pinnedListFlag, 0);
    EXPECT_EQ(heap.PinnedListSize(), listed);
    heap.Pin(node);
    EXPECT_EQ(node->pinnedListFlag, 1);
    EXPECT_EQ(heap.PinnedListSize(), listed + 1);
    heap.Unpin(node);
    heap.RemoveRoot(keep);
}

TEST_F(GcHeapTest, PinsFromOtherThreadsAreCounted) {
    TestNode* node = NewNode();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([node] {
            for (int i = 0; i < 10000; ++i) {
                GcHeap::Instance().Pin(node);
                GcHeap::Instance().Unpin(node);
            }
            GcHeap::Instance().Pin(node);
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(node->pinCount.load(), 4);
    for (int t = 0; t < 4; ++t) heap.Unpin(node);
}

TEST_F(GcHeapTest, GcRootPinsWhileHeld) {
    TestNode* node = NewNode();
    {
        GcRoot<TestNode> root(node);
        EXPECT_EQ(node->pinCount.load(), 1);
        GcRoot<TestNode> copy = root;
        EXPECT_EQ(node->pinCount.load(), 2);
        GcRoot<TestNode> moved = std::move(copy);
        EXPECT_FALSE(copy);
        EXPECT_EQ(moved.Get(), node);
        EXPECT_EQ(node->pinCount.load(), 2);
        moved.Reset();
        EXPECT_EQ(node->pinCount.load(), 1);
        GcRoot<TestNode>& alias = root;
        root = alias;
        EXPECT_EQ(node->pinCount.load(), 1);
        GcTesting::FullCollect();
        EXPECT_EQ(root->magic, GcTesting::LiveMagic);
    }
    EXPECT_EQ(node->pinCount.load(), 0);
}

TEST_F(GcHeapTest, DeletingARegisteredObjectUnregistersItEverywhere) {
    GcWeakTable<TestNode, int> table;
    TestNode* node = NewNode();
    TestNode* other = NewNode();
    GcRoot<TestNode> keepOther(other);
    table.Add(node, 1);
    table.Add(other, 2);
    auto* weakA = new GcWeak<TestNode>(node);
    auto* weakB = new GcWeak<TestNode>(node);
    auto* weakOther = new GcWeak<TestNode>(other);
    const uint64_t live = heap.LiveObjectCount();
    const std::size_t slots = heap.WeakSlotCount();
    delete node;
    EXPECT_EQ(heap.LiveObjectCount(), live - 1);
    EXPECT_EQ(weakA->Get(), nullptr);
    EXPECT_EQ(weakB->Get(), nullptr);
    EXPECT_EQ(weakOther->Get(), other);
    EXPECT_EQ(heap.WeakSlotCount(), slots - 2);
    EXPECT_EQ(table.Count(), 1u);
    EXPECT_NE(table.Find(other), nullptr);
    bool seen = false;
    heap.ForEachObject([&](GcObject* object, bool) { seen = seen || object == static_cast<GcObject*>(node); });
    EXPECT_FALSE(seen);
    delete weakA;
    delete weakB;
    delete weakOther;
    EXPECT_EQ(heap.WeakSlotCount(), slots - 3);
}

// An owner that deletes the object it owns from its destructor, while the
// collector has found both dead at once.
class OwningNode : public TestNode {
public:
    ~OwningNode() override { delete owned; }
    void Trace(GcTracer& tracer) override {
        TestNode::Trace(tracer);
        tracer.Mark(owned);
    }
    TestNode* owned = nullptr;
};

TEST_F(GcHeapTest, OwnerDeletingADeadObjectDoesNotDestroyItTwice) {
    const int64_t destroyedBefore = GcTesting::NodeCounters::destroyed;
    for (bool incremental : {false, true}) {
        // The owner comes first in the object list, so it is destroyed first.
        OwningNode* owner = GcNew<OwningNode>();
        owner->owned = NewNode();
        heap.CollectNow(incremental);
        heap.SweepStep(0);
        heap.pacedCollectionSuspended = true;
        while (heap.deferredDestruction.next < heap.deferredDestruction.objects.size()) heap.Collect(true);
        heap.pacedCollectionSuspended = false;
    }
    EXPECT_EQ(GcTesting::NodeCounters::destroyed, destroyedBefore + 4);
}

}  // namespace GcHeapTestsDetail
}  // namespace Veltrane
