// A million collected objects in cycles, with weak slots, chained weak tables,
// pins, root callbacks and collections both paced and forced. Run under the
// address sanitizer, freed arena blocks are poisoned, so any use after free of
// a collected object is reported.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "base/GcArena.h"
#include "base/GcHeap.h"
#include "base/GcRoot.h"
#include "base/GcWeak.h"
#include "base/GcWeakTable.h"
#include "tests/base/GcTestSupport.h"

namespace Veltrane {
namespace GcStressTestsDetail {

constexpr uint32_t StressLive = 0x5354524C;
constexpr uint32_t StressDead = 0xDEADDEAD;

struct StressCounters {
    static inline int64_t constructed = 0;
    static inline int64_t destroyed = 0;
    static inline int64_t statesCreated = 0;
    static inline int64_t statesDestroyed = 0;
};

class StressNode : public GcObject {
public:
    explicit StressNode(uint32_t ringId) : ring(ringId) { ++StressCounters::constructed; }
    ~StressNode() override {
        magic = StressDead;
        ++StressCounters::destroyed;
    }
    void Trace(GcTracer& tracer) override {
        tracer.Mark(next);
        tracer.Mark(across);
    }
    void PrefetchForTrace() override { __builtin_prefetch(next); }

    uint32_t magic = StressLive;
    uint32_t ring;
    uint32_t weakTargetRing = 0;
    bool hasTableEntry = false;
    StressNode* next = nullptr;
    StressNode* across = nullptr;
    GcWeak<StressNode> weak;
};

template <std::size_t Extra>
class PaddedStressNode : public StressNode {
public:
    using StressNode::StressNode;
    unsigned char padding[Extra] = {};
};

// Native state attached through the second table.
struct NativeState {
    NativeState() { ++StressCounters::statesCreated; }
    ~NativeState() { ++StressCounters::statesDestroyed; }
    uint32_t magic = StressLive;
};

struct Random {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<uint32_t>(state >> 32);
    }
    uint32_t Below(uint32_t bound) { return Next() % bound; }
};

StressNode* NewStressNode(Random& random, uint32_t ring) {
    const uint32_t pick = random.Below(100);
    if (pick < 60) return GcNew<StressNode>(ring);
    if (pick < 85) return GcNew<PaddedStressNode<40>>(ring);
    if (pick < 95) return GcNew<PaddedStressNode<400>>(ring);
    if (pick < 99) return GcNew<PaddedStressNode<1500>>(ring);
    return GcNew<PaddedStressNode<2500>>(ring);  // outside the arena
}

struct KeptRing {
    uint32_t id;
    int round;
    std::vector<StressNode*> nodes;
    std::unique_ptr<GcRoot<StressNode>> pin;  // half are pinned, half held by the root callback
};

TEST(GcStressTest, MillionObjectsInCyclesWithWeakReferencesAndTables) {
    GcHeap& heap = GcHeap::Instance();
    GcTesting::SettleHeap();
    const uint64_t liveBefore = heap.LiveObjectCount();
    const int64_t bytesBefore = GcArena::BytesInUse();
    const std::size_t weakSlotsBefore = heap.WeakSlotCount();
    const int64_t constructedBefore = StressCounters::constructed;
    const int64_t destroyedBefore = StressCounters::destroyed;

    Random random;
    auto valueTable = std::make_unique<GcWeakTable<StressNode, StressNode*>>();
    auto stateTable = std::make_unique<GcWeakTable<StressNode, std::shared_ptr<NativeState>>>();
    std::vector<StressNode*> roundNodes;  // kept reachable while a round builds them
    std::vector<KeptRing> kept;
    std::set<uint32_t> aliveRings;
    const uint32_t rootId = heap.AddRoot([&](GcTracer& tracer) {
        for (StressNode* node : roundNodes) tracer.Mark(node);
        for (const KeptRing& ring : kept) {
            if (!ring.pin) tracer.Mark(ring.nodes.front());
        }
    });

    constexpr int Rounds = 10;
    constexpr int NodesPerRound = 100000;
    uint32_t nextRing = 1;
    uint64_t forcedIncremental = 0;
    for (int round = 0; round < Rounds; ++round) {
        const uint32_t firstRing = nextRing;
        std::vector<std::vector<StressNode*>> rings;
        int made = 0;
        while (made < NodesPerRound) {
            const uint32_t ringId = nextRing++;
            const int length = 2 + static_cast<int>(random.Below(49));
            std::vector<StressNode*> ring;
            for (int i = 0; i < length; ++i) {
                StressNode* node = NewStressNode(random, ringId);
                roundNodes.push_back(node);
                ring.push_back(node);
                if (++made % 10000 == 0) {
                    // Paced steps between "frames"; every other one asks for a
                    // collection, which then sweeps while allocation goes on.
                    if (made % 20000 == 0) heap.collectionRequested = true;
                    if (heap.Collect(made % 30000 != 0)) ++forcedIncremental;
                }
            }
            for (int i = 0; i < length; ++i) {
                StressNode* node = ring[static_cast<std::size_t>(i)];
                node->next = ring[static_cast<std::size_t>((i + 1) % length)];
                node->across = ring[random.Below(static_cast<uint32_t>(length))];
            }
            rings.push_back(std::move(ring));
        }
        // Weak slots to random nodes of this round, and table entries.
        for (const auto& ring : rings) {
            for (StressNode* node : ring) {
                const auto& targetRing = rings[random.Below(static_cast<uint32_t>(rings.size()))];
                StressNode* target = targetRing[random.Below(static_cast<uint32_t>(targetRing.size()))];
                node->weak.Assign(target);
                node->weakTargetRing = target->ring;
                if (random.Below(10) == 0) {
                    // The value is reachable only through the table, and keys
                    // the second table: a chain of two ephemerons.
                    StressNode* value = GcNew<StressNode>(0u);
                    value->next = node;  // refers back to its key
                    valueTable->Add(node, value);
                    stateTable->Add(value, std::make_shared<NativeState>());
                    node->hasTableEntry = true;
                }
            }
        }
        // Keep one ring in twenty.
        for (const auto& ring : rings) {
            if (random.Below(20) != 0) continue;
            KeptRing keptRing{ring.front()->ring, round, ring, nullptr};
            if (random.Below(2) == 0) keptRing.pin = std::make_unique<GcRoot<StressNode>>(ring.front());
            kept.push_back(std::move(keptRing));
            aliveRings.insert(ring.front()->ring);
        }
        roundNodes.clear();
        // Rings kept three rounds ago are let go.
        for (auto it = kept.begin(); it != kept.end();) {
            if (it->round <= round - 3) {
                aliveRings.erase(it->id);
                it = kept.erase(it);
            } else {
                ++it;
            }
        }

        if (round % 2 == 0) {
            heap.CollectNow(false);
        } else {
            heap.CollectNow(true);
            heap.pacedCollectionSuspended = true;
            while (heap.IsSweeping() || heap.deferredDestruction.next < heap.deferredDestruction.objects.size()) {
                heap.Collect(false);
            }
            heap.pacedCollectionSuspended = false;
        }

        // Everything kept is intact; weak slots point exactly at kept rings.
        std::size_t entries = 0;
        for (const KeptRing& ring : kept) {
            for (StressNode* node : ring.nodes) {
                ASSERT_EQ(node->magic, StressLive);
                ASSERT_EQ(node->ring, ring.id);
                ASSERT_EQ(node->next->ring, ring.id);
                StressNode* target = node->weak.Get();
                const bool targetAlive = aliveRings.count(node->weakTargetRing) != 0;
                ASSERT_EQ(target != nullptr, targetAlive) << "round " << round;
                if (target != nullptr) {
                    ASSERT_EQ(target->magic, StressLive);
                }
                if (node->hasTableEntry) {
                    ++entries;
                    StressNode** value = valueTable->Find(node);
                    ASSERT_NE(value, nullptr);
                    ASSERT_EQ((*value)->magic, StressLive);
                    std::shared_ptr<NativeState>* state = stateTable->Find(*value);
                    ASSERT_NE(state, nullptr);
                    ASSERT_EQ((*state)->magic, StressLive);
                }
            }
        }
        ASSERT_EQ(valueTable->Count(), entries);
        ASSERT_EQ(stateTable->Count(), entries);
        (void)firstRing;
    }
    EXPECT_GE(StressCounters::constructed - constructedBefore, int64_t{Rounds} * NodesPerRound);
    EXPECT_GT(forcedIncremental, 0u);

    kept.clear();
    heap.RemoveRoot(rootId);
    GcTesting::SettleHeap();
    EXPECT_EQ(valueTable->Count(), 0u);
    EXPECT_EQ(stateTable->Count(), 0u);
    EXPECT_EQ(StressCounters::statesCreated, StressCounters::statesDestroyed);
    EXPECT_EQ(StressCounters::constructed - constructedBefore, StressCounters::destroyed - destroyedBefore);
    EXPECT_EQ(heap.LiveObjectCount(), liveBefore);
    EXPECT_EQ(heap.WeakSlotCount(), weakSlotsBefore);
    EXPECT_EQ(GcArena::BytesInUse(), bytesBefore);
    valueTable.reset();
    stateTable.reset();
}

}  // namespace GcStressTestsDetail
}  // namespace Veltrane
