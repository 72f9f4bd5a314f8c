// The collector against its peers.
//
// GcAllocFree: batches of 1024 blocks of mixed sizes from 16 to 2048 bytes
// (equally many in each doubling: 16-32, 32-64, ..., 1024-2048), each block
// touched, then freed in shuffled order; our arena against glibc malloc/free.
// Time is per allocation and free.
//
// GcFullCollect1M: one full collection of 1,000,000 live 32-byte objects,
// each linked to the next and to one random other object, reached from one
// root; ours (pinned root, CollectNow) against Boehm GC (root in a global,
// GC_gcollect) on the same graph. GcFullCollect1MChain: the same objects
// linked only to the next one. Both mark on one thread, Boehm with its
// marker count set to 1. Time is per object; our mark and sweep shares are
// reported as counters.
#include <benchmark/benchmark.h>
// Declares the thread-aware parts of the API, such as the marker count.
#define GC_THREADS
#include <gc/gc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/GcArena.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"

namespace {

struct BenchRandom {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    uint64_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

constexpr std::size_t BatchSize = 1024;
constexpr std::size_t PatternLength = 8 * BatchSize;

struct AllocPattern {
    std::vector<std::size_t> sizes;
    std::vector<uint32_t> freeOrder;  // a permutation of one batch

    AllocPattern() {
        BenchRandom random;
        for (std::size_t i = 0; i < PatternLength; ++i) {
            const unsigned octave = static_cast<unsigned>(random.Next() % 7);  // 16 << octave
            const std::size_t low = std::size_t{16} << octave;
            sizes.push_back(low + static_cast<std::size_t>(random.Next() % (low + 1)));
        }
        for (uint32_t i = 0; i < BatchSize; ++i) freeOrder.push_back(i);
        for (std::size_t i = BatchSize - 1; i > 0; --i) {
            std::swap(freeOrder[i], freeOrder[static_cast<std::size_t>(random.Next() % (i + 1))]);
        }
    }
};

const AllocPattern& Pattern() {
    static const AllocPattern pattern;
    return pattern;
}

template <class Allocate, class Release>
void RunAllocFree(benchmark::State& state, Allocate allocate, Release release) {
    const AllocPattern& pattern = Pattern();
    std::vector<void*> blocks(BatchSize);
    std::size_t cursor = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < BatchSize; ++i) {
            const std::size_t size = pattern.sizes[cursor + i];
            void* block = allocate(size);
            *static_cast<unsigned char*>(block) = static_cast<unsigned char>(i);
            blocks[i] = block;
        }
        for (uint32_t index : pattern.freeOrder) release(blocks[index]);
        cursor = (cursor + BatchSize) % PatternLength;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * BatchSize));
}

void BM_AllocFreeOurs(benchmark::State& state) {
    RunAllocFree(
        state, [](std::size_t size) { return Veltrane::GcArena::Allocate(size); },
        [](void* block) { Veltrane::GcArena::Free(block); });
}

void BM_AllocFreeMalloc(benchmark::State& state) {
    RunAllocFree(
        state, [](std::size_t size) { return std::malloc(size); }, [](void* block) { std::free(block); });
}

BENCHMARK(BM_AllocFreeOurs)->Name("GcAllocFree/ours");
BENCHMARK(BM_AllocFreeMalloc)->Name("GcAllocFree/peer:glibc malloc");

// --- Full collection of a linked graph ---

constexpr std::size_t GraphSize = 1000000;

class BenchNode final : public Veltrane::GcObject {
public:
    void Trace(Veltrane::GcTracer& tracer) override {
        tracer.Mark(next);
        tracer.Mark(link);
    }
    BenchNode* next = nullptr;
    BenchNode* link = nullptr;
};
static_assert(sizeof(BenchNode) == 32);

struct BoehmNode {
    BoehmNode* next;
    BoehmNode* link;
    uint64_t payload[2];
};
static_assert(sizeof(BoehmNode) == 32);

// Links of the shared graph: node i points at i + 1 and at links[i].
const std::vector<uint32_t>& RandomLinks() {
    static const std::vector<uint32_t> links = [] {
        BenchRandom random;
        std::vector<uint32_t> result(GraphSize);
        for (uint32_t& link : result) link = static_cast<uint32_t>(random.Next() % GraphSize);
        return result;
    }();
    return links;
}

void BM_FullCollectOurs(benchmark::State& state, bool randomLinks) {
    Veltrane::GcHeap& heap = Veltrane::GcHeap::Instance();
    const std::vector<uint32_t>& links = RandomLinks();
    std::vector<BenchNode*> nodes(GraphSize);
    for (BenchNode*& node : nodes) node = Veltrane::GcNew<BenchNode>();
    for (std::size_t i = 0; i < GraphSize; ++i) {
        nodes[i]->next = i + 1 < GraphSize ? nodes[i + 1] : nullptr;
        nodes[i]->link = randomLinks ? nodes[links[i]] : nullptr;
    }
    heap.Pin(nodes[0]);
    heap.CollectNow(false);
    int64_t markMicroseconds = 0;
    int64_t sweepMicroseconds = 0;
    for (auto _ : state) {
        if (heap.CollectNow(false) != 0) state.SkipWithError("live objects were collected");
        markMicroseconds += heap.MarkMicroseconds();
        sweepMicroseconds += heap.PartitionMicroseconds();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * GraphSize));
    const double iterations = static_cast<double>(state.iterations());
    state.counters["mark_ms"] = static_cast<double>(markMicroseconds) / 1000.0 / iterations;
    state.counters["sweep_ms"] = static_cast<double>(sweepMicroseconds) / 1000.0 / iterations;
    heap.Unpin(nodes[0]);
    heap.CollectNow(false);
}

BoehmNode* volatile boehmRoot = nullptr;

void BM_FullCollectBoehm(benchmark::State& state, bool randomLinks) {
    static const bool initialised = [] {
        GC_set_markers_count(1);
        GC_INIT();
        return true;
    }();
    (void)initialised;
    GC_disable();  // no collections while the graph is built
    const std::vector<uint32_t>& links = RandomLinks();
    std::vector<BoehmNode*> nodes(GraphSize);
    for (BoehmNode*& node : nodes) node = static_cast<BoehmNode*>(GC_MALLOC(sizeof(BoehmNode)));
    for (std::size_t i = 0; i < GraphSize; ++i) {
        nodes[i]->next = i + 1 < GraphSize ? nodes[i + 1] : nullptr;
        nodes[i]->link = randomLinks ? nodes[links[i]] : nullptr;
    }
    boehmRoot = nodes[0];
    // Only the root keeps the graph: the vector lives in the C heap, which
    // Boehm does not scan, but clear it anyway.
    std::fill(nodes.begin(), nodes.end(), nullptr);
    GC_enable();
    GC_gcollect();
    for (auto _ : state) GC_gcollect();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * GraphSize));
    if (GC_get_heap_size() - GC_get_free_bytes() < GraphSize * sizeof(BoehmNode))
        state.SkipWithError("the graph was collected");
    boehmRoot = nullptr;
    GC_gcollect();
}

BENCHMARK_CAPTURE(BM_FullCollectOurs, random, true)->Name("GcFullCollect1M/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullCollectBoehm, random, true)
    ->Name("GcFullCollect1M/peer:Boehm GC")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullCollectOurs, chain, false)->Name("GcFullCollect1MChain/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullCollectBoehm, chain, false)
    ->Name("GcFullCollect1MChain/peer:Boehm GC")
    ->Unit(benchmark::kMillisecond);

}  // namespace
