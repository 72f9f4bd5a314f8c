// Collected test objects and helpers shared by the collector's tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/GcHeap.h"
#include "base/GcTracer.h"

namespace Veltrane::GcTesting {

// Counts constructions and destructions of every TestNode.
struct NodeCounters {
    static inline int64_t constructed = 0;
    static inline int64_t destroyed = 0;
    static int64_t Alive() { return constructed - destroyed; }
};

constexpr uint32_t LiveMagic = 0x6C697665;  // written by the constructor
constexpr uint32_t DeadMagic = 0x64656164;  // written by the destructor

// A node with any number of references and a destruction hook.
class TestNode : public GcObject {
public:
    TestNode() { ++NodeCounters::constructed; }
    ~TestNode() override {
        magic = DeadMagic;
        ++NodeCounters::destroyed;
        if (onDestroy) onDestroy(this);
    }
    void Trace(GcTracer& tracer) override {
        for (TestNode* child : children) tracer.Mark(child);
    }

    uint32_t magic = LiveMagic;
    std::vector<TestNode*> children;
    std::function<void(TestNode*)> onDestroy;
};

// A node too large for the arena: marked through its header flag.
class LargeTestNode : public TestNode {
public:
    unsigned char payload[3000] = {};
};

inline TestNode* NewNode() { return GcNew<TestNode>(); }

// Runs a full collection, finishing any sweep and pending destruction first.
inline std::size_t FullCollect() { return GcHeap::Instance().CollectNow(false); }

// Leaves no garbage and no half-finished sweep behind.
inline void SettleHeap() {
    GcHeap& heap = GcHeap::Instance();
    heap.CollectNow(false);
    heap.CollectNow(false);
}

}  // namespace Veltrane::GcTesting
