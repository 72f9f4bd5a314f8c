// Ticks per second of the frame loop without a renderer; no peer, the figures
// are the baseline later work keeps.
//
// FrameLoopChurn: every tick runs one frame of a movie that places 1,000
// shapes and removes the 1,000 of the frame before (the collector's paced step
// included). FrameLoopStatic: every tick runs one frame of a movie holding
// 10,000 shapes that do not change. FrameLoopStaticSprites: the same with
// 10,000 one-frame sprites, each of which the frame advances.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "base/GcHeap.h"
#include "base/SwfDiagnostics.h"
#include "core/SwfRuntime.h"
#include "tests/support/FrameLoopMovies.h"

namespace {

using Veltrane::GcHeap;
using Veltrane::Core::SwfRuntime;

void RunTicks(benchmark::State& state, const Veltrane::Testing::Bytes& movie) {
    auto diagnostics = std::make_shared<Veltrane::Core::SwfDiagnostics>();
    diagnostics->SetLevel(0);
    SwfRuntime* runtime = SwfRuntime::Create(diagnostics);
    GcHeap::Instance().Pin(runtime);
    std::int64_t now = 1'000'000'000;
    runtime->clockSource = [&now] { return now; };
    runtime->Load(movie, Veltrane::Core::SwfQuality::High, false, false);
    std::int64_t frames = 0;
    for (auto _ : state) {
        now += 41'666'667;
        frames += runtime->Update(1.0f / 24.0f);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["frames/tick"] =
        benchmark::Counter(static_cast<double>(frames) / static_cast<double>(state.iterations()));
    runtime->Unload();
    GcHeap::Instance().Unpin(runtime);
    GcHeap::Instance().CollectNow(false);
}

void FrameLoopChurn(benchmark::State& state) { RunTicks(state, Veltrane::Testing::ChurnMovie(1000, 10)); }

void FrameLoopStatic(benchmark::State& state) { RunTicks(state, Veltrane::Testing::StaticMovie(10000)); }

void FrameLoopStaticSprites(benchmark::State& state) { RunTicks(state, Veltrane::Testing::StaticMovie(10000, true)); }

}  // namespace

BENCHMARK(FrameLoopChurn)->Name("FrameLoopChurn/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameLoopStatic)->Name("FrameLoopStatic/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameLoopStaticSprites)->Name("FrameLoopStaticSprites/ours")->Unit(benchmark::kMicrosecond);
