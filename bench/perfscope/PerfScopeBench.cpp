// A performance scope against the bare cost of timing a stretch of code (two
// steady-clock reads and an add): the outermost scope on the main thread, a
// scope nested in one of its category (no clock read), and a scope off the
// main thread (counts nothing).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "base/SwfPerfScope.h"

namespace {

using Veltrane::Core::SwfPerfCategory;
using Veltrane::Core::SwfPerfScope;

void BM_OuterScope(benchmark::State& state) {
    SwfPerfScope::SetMainThread(std::this_thread::get_id());
    for (auto _ : state) {
        SwfPerfScope scope(SwfPerfCategory::MeshBuild);
        benchmark::ClobberMemory();
    }
    SwfPerfScope::SetMainThread(std::thread::id{});
}

void BM_NestedScope(benchmark::State& state) {
    SwfPerfScope::SetMainThread(std::this_thread::get_id());
    {
        SwfPerfScope outer(SwfPerfCategory::MeshBuild);
        for (auto _ : state) {
            SwfPerfScope scope(SwfPerfCategory::MeshBuild);
            benchmark::ClobberMemory();
        }
    }
    SwfPerfScope::SetMainThread(std::thread::id{});
}

void BM_OffMainThreadScope(benchmark::State& state) {
    SwfPerfScope::SetMainThread(std::thread::id{});
    for (auto _ : state) {
        SwfPerfScope scope(SwfPerfCategory::MeshBuild);
        benchmark::ClobberMemory();
    }
}

void BM_TwoClockReads(benchmark::State& state) {
    std::int64_t total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::ClobberMemory();
        total += (std::chrono::steady_clock::now() - start).count();
    }
    benchmark::DoNotOptimize(total);
}

}  // namespace

BENCHMARK(BM_OuterScope)->Name("OuterScope/ours");
BENCHMARK(BM_TwoClockReads)->Name("OuterScope/peer:two steady_clock reads");
BENCHMARK(BM_NestedScope)->Name("NestedScope/ours");
BENCHMARK(BM_TwoClockReads)->Name("NestedScope/peer:two steady_clock reads");
BENCHMARK(BM_OffMainThreadScope)->Name("OffMainThreadScope/ours");
BENCHMARK(BM_TwoClockReads)->Name("OffMainThreadScope/peer:two steady_clock reads");
