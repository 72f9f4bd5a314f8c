// Objects made, and pins taken from other threads, while a collection marks.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "base/GcHeap.h"
#include "tests/base/GcTestSupport.h"

namespace Veltrane {
namespace GcLateMarkTestsDetail {

using GcTesting::NewNode;
using GcTesting::TestNode;

class GcLateMarkTest : public ::testing::Test {
protected:
    void SetUp() override { GcTesting::SettleHeap(); }
    void TearDown() override {
        for (uint32_t id : rootIds) heap.RemoveRoot(id);
        GcTesting::SettleHeap();
    }
    GcHeap& heap = GcHeap::Instance();
    std::vector<uint32_t> rootIds;
};

// A script-like object graph: a holder whose members point at a chain of
// nodes, each with a string-like leaf.
TestNode* NewScriptObject(int depth) {
    TestNode* head = NewNode();
    TestNode* current = head;
    for (int i = 0; i < depth; ++i) {
        TestNode* member = NewNode();
        current->children.push_back(member);
        current->children.push_back(NewNode());
        current = member;
    }
    return head;
}

bool GraphIsAlive(TestNode* node) {
    std::vector<TestNode*> stack{node};
    while (!stack.empty()) {
        TestNode* next = stack.back();
        stack.pop_back();
        if (next->magic != GcTesting::LiveMagic) return false;
        for (TestNode* child : next->children) stack.push_back(child);
    }
    return true;
}

TEST_F(GcLateMarkTest, ObjectsMadeWhileMarkingSurviveWithWhatTheyReference) {
    // The root traces the holder to the end first, then hangs newly made
    // objects on it: nothing traces them in this collection.
    TestNode* holder = NewNode();
    std::vector<TestNode*> made;
    rootIds.push_back(heap.AddRoot([&](GcTracer& tracer) {
        tracer.Mark(holder);
        tracer.Drain();
        if (!made.empty()) return;
        for (int i = 0; i < 50; ++i) {
            TestNode* object = NewScriptObject(4);
            holder->children.push_back(object);
            made.push_back(object);
        }
    }));
    const int64_t before = GcTesting::NodeCounters::Alive();
    GcTesting::FullCollect();
    ASSERT_EQ(made.size(), 50u);
    ASSERT_EQ(GcTesting::NodeCounters::Alive(), before + 50 * 9);
    for (TestNode* object : made) EXPECT_TRUE(GraphIsAlive(object));
    GcTesting::FullCollect();
    ASSERT_EQ(GcTesting::NodeCounters::Alive(), before + 50 * 9);
    for (TestNode* object : made) EXPECT_TRUE(GraphIsAlive(object));
}

TEST_F(GcLateMarkTest, ObjectsMadeAndDroppedWhileMarkingAreCollectedByTheNextCollection) {
    int64_t before = GcTesting::NodeCounters::Alive();
    bool made = false;
    rootIds.push_back(heap.AddRoot([&](GcTracer&) {
        if (made) return;
        made = true;
        NewScriptObject(3);
    }));
    GcTesting::FullCollect();
    EXPECT_EQ(GcTesting::NodeCounters::Alive(), before + 7);
    GcTesting::FullCollect();
    EXPECT_EQ(GcTesting::NodeCounters::Alive(), before);
}

TEST_F(GcLateMarkTest, PinTakenFromAnotherThreadDuringMarkingHolds) {
    // A queue traced by a root under its mutex; a worker takes an object out
    // of it (pinning first) after the pinned list was read but before the
    // queue is traced.
    std::mutex queueMutex;
    std::vector<TestNode*> queue;
    TestNode* moved = NewScriptObject(5);
    queue.push_back(moved);
    rootIds.push_back(heap.AddRoot([&](GcTracer&) {
        std::thread worker([&] {
            std::lock_guard<std::mutex> lock(queueMutex);
            heap.Pin(queue.back());
            queue.pop_back();
        });
        worker.join();
    }));
    rootIds.push_back(heap.AddRoot([&](GcTracer& tracer) {
        std::lock_guard<std::mutex> lock(queueMutex);
        for (TestNode* node : queue) tracer.Mark(node);
    }));
    const int64_t before = GcTesting::NodeCounters::Alive();
    GcTesting::FullCollect();
    ASSERT_EQ(GcTesting::NodeCounters::Alive(), before);
    EXPECT_TRUE(GraphIsAlive(moved));
    heap.RemoveRoot(rootIds[0]);
    rootIds.erase(rootIds.begin());
    GcTesting::FullCollect();
    EXPECT_TRUE(GraphIsAlive(moved));
    heap.Unpin(moved);
}

TEST_F(GcLateMarkTest, WorkerMovingObjectsBetweenAQueueAndItsPinsNeverSeesThemDie) {
    // The shape of cross-thread callbacks: objects travel between a traced
    // queue and a worker's pins while the script thread keeps collecting and
    // making new objects.
    std::mutex queueMutex;
    std::vector<TestNode*> queue;
    for (int i = 0; i < 64; ++i) queue.push_back(NewScriptObject(3));
    rootIds.push_back(heap.AddRoot([&](GcTracer& tracer) {
        std::lock_guard<std::mutex> lock(queueMutex);
        for (TestNode* node : queue) tracer.Mark(node);
    }));
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::thread worker([&] {
        std::vector<TestNode*> held;
        while (!stop.load()) {
            {
                std::lock_guard<std::mutex> lock(queueMutex);
                for (int i = 0; i < 8 && !queue.empty(); ++i) {
                    heap.Pin(queue.back());
                    held.push_back(queue.back());
                    queue.pop_back();
                }
            }
            for (TestNode* node : held) {
                if (!GraphIsAlive(node)) failures.fetch_add(1);
            }
            std::lock_guard<std::mutex> lock(queueMutex);
            for (TestNode* node : held) {
                queue.push_back(node);
                heap.Unpin(node);
            }
            held.clear();
        }
    });
    for (int round = 0; round < 300; ++round) {
        for (int i = 0; i < 20; ++i) NewScriptObject(2);
        heap.CollectNow(round % 2 == 0);
        heap.SweepStep(0);
    }
    stop.store(true);
    worker.join();
    EXPECT_EQ(failures.load(), 0);
    std::lock_guard<std::mutex> lock(queueMutex);
    EXPECT_EQ(queue.size(), 64u);
    for (TestNode* node : queue) EXPECT_TRUE(GraphIsAlive(node));
}

}  // namespace GcLateMarkTestsDetail
}  // namespace Veltrane
