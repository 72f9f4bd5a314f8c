// Collector tests that need a process of their own: an address-space limit
// set before the arena exists, or an environment switch read once.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/GcArena.h"
#include "base/GcHeap.h"
#include "base/GcRoot.h"
#include "base/GcWeak.h"
#include "base/GcWeakTable.h"
#include "tests/base/GcTestSupport.h"

namespace Veltrane {
namespace GcProcessTestsDetail {

using GcTesting::LargeTestNode;
using GcTesting::NewNode;
using GcTesting::TestNode;

// The value of a variable set for this separate process, or null.
const char* ProcessSetting(const char* name) {
    if (std::getenv("VELTRANE_SEPARATE_PROCESS") == nullptr) return nullptr;
    return std::getenv(name);
}

int64_t VirtualSizeBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) return std::stoll(line.substr(7)) * 1024;
    }
    return -1;
}

// A graph with garbage, weak slots and a weak table, collected twice; checks
// that exactly the unreachable part dies whatever the arena's state.
void ExerciseCollector(bool largeNodes) {
    GcHeap& heap = GcHeap::Instance();
    GcWeakTable<TestNode, TestNode*> table;
    const int64_t destroyedBefore = GcTesting::NodeCounters::destroyed;
    TestNode* root = NewNode();
    GcRoot<TestNode> pin(root);
    std::vector<TestNode*> kept;
    std::vector<std::unique_ptr<GcWeak<TestNode>>> weakToGarbage;
    for (int i = 0; i < 2000; ++i) {
        TestNode* node = largeNodes && i % 7 == 0 ? GcNew<LargeTestNode>() : NewNode();
        if (i % 2 == 0) {
            root->children.push_back(node);
            kept.push_back(node);
            TestNode* value = NewNode();
            table.Add(node, value);
            value->children.push_back(node);
        } else {
            node->children.push_back(root);
            weakToGarbage.push_back(std::make_unique<GcWeak<TestNode>>(node));
        }
    }
    heap.CollectNow(false);
    EXPECT_EQ(GcTesting::NodeCounters::destroyed - destroyedBefore, 1000);
    for (TestNode* node : kept) {
        ASSERT_EQ(node->magic, GcTesting::LiveMagic);
        ASSERT_NE(table.Find(node), nullptr);
        ASSERT_EQ((*table.Find(node))->magic, GcTesting::LiveMagic);
    }
    for (const auto& weak : weakToGarbage) EXPECT_EQ(weak->Get(), nullptr);
    root->children.resize(500);
    heap.CollectNow(true);
    heap.SweepStep(0);
    heap.CollectNow(false);
    EXPECT_EQ(GcTesting::NodeCounters::destroyed - destroyedBefore, 1000 + 2 * 500);
    EXPECT_EQ(table.Count(), 500u);
    pin.Reset();
    heap.CollectNow(false);
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(GcTesting::NodeCounters::Alive(), 0);
}

TEST(GcReservationProcess, FallsBackUnderAnAddressSpaceLimit) {
    const char* slack = ProcessSetting("VELTRANE_TEST_GC_ADDRESS_SLACK_MB");
    if (slack == nullptr) GTEST_SKIP() << "runs in its own process";
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
#endif
    const uint64_t expectedRange = std::strtoull(std::getenv("VELTRANE_TEST_GC_EXPECT_RANGE_MB"), nullptr, 10) << 20;
    const bool expectedBitmap = std::string(std::getenv("VELTRANE_TEST_GC_EXPECT_BITMAP")) == "1";
    ASSERT_EQ(GcArena::GetState().reservedBytes, 0u) << "the arena was reserved before the limit was set";

    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &original), 0);
    const int64_t virtualSize = VirtualSizeBytes();
    ASSERT_GT(virtualSize, 0);
    rlimit limited = original;
    limited.rlim_cur = static_cast<rlim_t>(virtualSize + (std::strtoll(slack, nullptr, 10) << 20));
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
    void* block = GcArena::Allocate(48);
    const GcArena::State state = GcArena::GetState();
    EXPECT_EQ(setrlimit(RLIMIT_AS, &original), 0);

    EXPECT_EQ(state.reservedBytes, expectedRange);
    EXPECT_EQ(state.hasMarkBitmap, expectedBitmap);
    EXPECT_EQ(GcArena::Contains(block), expectedRange != 0);
    EXPECT_EQ(GcArenaLayout::Published().base != 0, expectedBitmap);
    const int64_t bytes = GcArena::BytesInUse();
    EXPECT_EQ(bytes, expectedRange != 0 ? 48 : 0);
    GcArena::Free(block);
    ExerciseCollector(true);
    EXPECT_EQ(GcArena::BytesInUse(), 0);
}

// Notes whether it was traced on a thread other than the test's.
struct ThreadRecordingNode : public TestNode {
    void Trace(GcTracer& tracer) override {
        if (std::this_thread::get_id() != mainThread) tracedElsewhere.store(true, std::memory_order_relaxed);
        TestNode::Trace(tracer);
    }
    static inline std::thread::id mainThread;
    static inline std::atomic<bool> tracedElsewhere{false};
};

TEST(GcParallelMarkProcess, MarksLargeHeapsOnSeveralThreads) {
    if (ProcessSetting("VELTRANE_ALL_CORES") == nullptr) GTEST_SKIP() << "runs in its own process";
    GcHeap& heap = GcHeap::Instance();
    ThreadRecordingNode::mainThread = std::this_thread::get_id();
    const int64_t destroyedBefore = GcTesting::NodeCounters::destroyed;
    {
        // Below 100000 live objects marking stays on this thread.
        TestNode* small = GcNew<ThreadRecordingNode>();
        GcRoot<TestNode> smallPin(small);
        for (int i = 0; i < 5000; ++i) small->children.push_back(GcNew<ThreadRecordingNode>());
        heap.CollectNow(false);
        EXPECT_FALSE(ThreadRecordingNode::tracedElsewhere.load());
    }
    heap.CollectNow(false);
    // A root with 5000 chains of 30 nodes (wide, so that work can be shared),
    // with cross links between chains and a few nodes outside the arena.
    std::vector<TestNode*> nodes;
    TestNode* root = GcNew<ThreadRecordingNode>();
    GcRoot<TestNode> pin(root);
    nodes.push_back(root);
    for (int chain = 0; chain < 5000; ++chain) {
        TestNode* previous = root;
        for (int i = 0; i < 30; ++i) {
            TestNode* node = (chain * 30 + i) % 1000 == 999 ? static_cast<TestNode*>(GcNew<LargeTestNode>())
                                                            : static_cast<TestNode*>(GcNew<ThreadRecordingNode>());
            previous->children.push_back(node);
            if (i == 15 && chain > 0) node->children.push_back(nodes[static_cast<std::size_t>(chain * 30 - 7)]);
            nodes.push_back(node);
            previous = node;
        }
    }
    for (int i = 0; i < 20000; ++i) NewNode();  // garbage
    ASSERT_GE(heap.LiveObjectCount(), 100000u);
    EXPECT_EQ(heap.CollectNow(false), 20000u);
    for (TestNode* node : nodes) ASSERT_EQ(node->magic, GcTesting::LiveMagic);
    for (int attempt = 0; attempt < 5 && !ThreadRecordingNode::tracedElsewhere.load(); ++attempt) {
        EXPECT_EQ(heap.CollectNow(false), 0u);
    }
    if (std::thread::hardware_concurrency() >= 2) {
        EXPECT_TRUE(ThreadRecordingNode::tracedElsewhere.load());
    }
    // Cut every chain after its first node: the cross links start behind
    // the cut, so the rest of every chain dies.
    for (TestNode* first : root->children) first->children.clear();
    const uint64_t live = heap.LiveObjectCount();
    EXPECT_EQ(heap.CollectNow(false), 5000u * 29);
    EXPECT_EQ(heap.LiveObjectCount(), live - 5000 * 29);
    pin.Reset();
    heap.CollectNow(false);
    EXPECT_EQ(GcTesting::NodeCounters::destroyed - destroyedBefore, 175002);
}

// "m/s/f ms\n" with each duration written in exactly five characters, such as
// "0.012" or "12.50".
bool IsDurationTriple(const std::string& text) {
    if (text.size() != 3 * 5 + 2 + 4) return false;
    for (std::size_t field = 0; field < 3; ++field) {
        const std::string part = text.substr(field * 6, 5);
        if (part[0] < '0' || part[0] > '9' || part.find_first_not_of("0123456789.") != std::string::npos) return false;
        if (field < 2 && text[field * 6 + 5] != '/') return false;
    }
    return text.substr(17) == " ms\n";
}

TEST(GcLogProcess, PacedCollectionsWriteOneLineEach) {
    if (ProcessSetting("VELTRANE_GC_LOG") == nullptr) GTEST_SKIP() << "runs in its own process";
    GcHeap& heap = GcHeap::Instance();
    for (int i = 0; i < 10; ++i) NewNode();
    GcRoot<TestNode> pin(NewNode());
    const uint64_t live = heap.LiveObjectCount();
    const uint64_t allocated = heap.AllocationsSinceCollection();
    const uint64_t number = heap.CollectionCount() + 1;
    heap.collectionRequested = true;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(heap.Collect(true));
    std::string written = ::testing::internal::GetCapturedStderr();
    const std::string expectedStart = "[Veltrane] [Veltrane GC] #" + std::to_string(number) + " objects " +
                                      std::to_string(live) + " -> " + std::to_string(live) + " (freed 0, allocated " +
                                      std::to_string(allocated) + ") memory 0 -> -1 MB; mark/sweep/free ";
    EXPECT_EQ(written.substr(0, expectedStart.size()), expectedStart) << written;
    EXPECT_TRUE(IsDurationTriple(written.substr(std::min(expectedStart.size(), written.size())))) << written;

    // The sweep and destruction of the paced steps write nothing.
    heap.pacedCollectionSuspended = true;
    ::testing::internal::CaptureStderr();
    heap.Collect(true);
    heap.Collect(true);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    heap.pacedCollectionSuspended = false;

    // Memory growth beyond a quarter of the baseline (and 48 MiB) collects.
    int64_t memory = int64_t{200} << 20;
    heap.memoryProbe = [&] { return memory; };
    EXPECT_FALSE(heap.Collect(true));  // first reading: the baseline
    memory = int64_t{240} << 20;
    std::this_thread::sleep_for(std::chrono::milliseconds(260));
    EXPECT_FALSE(heap.Collect(true));  // 40 MiB more: below 50 MiB and 48 MiB
    memory = int64_t{300} << 20;
    std::this_thread::sleep_for(std::chrono::milliseconds(260));
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(heap.Collect(true));
    written = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(written.find("[Veltrane GC] #" + std::to_string(number + 1) + " (memory) objects "), std::string::npos)
        << written;
    EXPECT_NE(written.find(") memory 300 -> 300 MB; mark/sweep/free "), std::string::npos) << written;
    heap.memoryProbe = nullptr;
}

}  // namespace GcProcessTestsDetail
}  // namespace Veltrane
