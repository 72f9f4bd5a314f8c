// Member reads (own, on the prototype, on the prototype's prototype) and
// member writes of script objects, 10^7 per iteration, through a member
// site's inline cache ("ours") against the same site with the cache off
// (the full member protocol, as with VELTRANE_AVM1_IC=0), and against the same
// loops in JavaScript under `node --jitless` (an interpreter with inline
// caches; the loop's own time as node measures it). Time is per access.
#include <benchmark/benchmark.h>

#include "tests/support/NodePeer.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1MemberCache.h"
#include "avm1/Avm1Object.h"
#include "base/GcHeap.h"

namespace {

using namespace Veltrane;
using namespace Veltrane::Avm1;

constexpr int64_t Accesses = 10000000;

struct Graph {
    Avm1Context* context;
    Avm1Object* grand;
    Avm1Object* proto;
    Avm1Object* object;

    Graph() {
        context = Avm1Context::Create(8);
        grand = Avm1Object::Create();
        proto = Avm1Object::Create();
        object = Avm1Object::Create();
        for (GcObject* pinned : {static_cast<GcObject*>(context), static_cast<GcObject*>(grand),
                                 static_cast<GcObject*>(proto), static_cast<GcObject*>(object)}) {
            GcHeap::Instance().Pin(pinned);
        }
        grand->SetMember(u"deep", Avm1Value::Number(3), nullptr);
        proto->SetPrototype(grand);
        proto->SetMember(u"near", Avm1Value::Number(2), nullptr);
        object->SetPrototype(proto);
        for (const char16_t* name : {u"a", u"b", u"c", u"own", u"d"})
            object->SetMember(name, Avm1Value::Number(1), nullptr);
    }
};

Graph& SharedGraph() {
    static Graph* graph = new Graph();
    return *graph;
}

// With manual timing the loop times itself, as the node peer does.
void Read(benchmark::State& state, const std::u16string& name, bool cached, bool manual = false) {
    Graph& graph = SharedGraph();
    auto cache = std::make_unique<Avm1Object::MemberCache>();
    Avm1Object::MemberCache* site = cached ? cache.get() : nullptr;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        double sum = 0;
        for (int64_t i = 0; i < Accesses; ++i) {
            sum += Avm1Object::MemberCache::GetThrough(site, graph.object, name, graph.context)._number;
        }
        benchmark::DoNotOptimize(sum);
        if (manual)
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * Accesses);
}

void Write(benchmark::State& state, bool cached, bool manual = false) {
    Graph& graph = SharedGraph();
    auto cache = std::make_unique<Avm1Object::MemberCache>();
    Avm1Object::MemberCache* site = cached ? cache.get() : nullptr;
    const std::u16string name = u"own";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int64_t i = 0; i < Accesses; ++i) {
            Avm1Object::MemberCache::PutThrough(site, graph.object, name, Avm1Value::Number(static_cast<double>(i)),
                                                graph.context);
        }
        if (manual)
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * Accesses);
}

// Runs the loop in node --jitless; the script prints the loop's nanoseconds.
void Node(benchmark::State& state, const char* body) {
    const std::string script =
        "const g={deep:3};const p=Object.create(g);p.near=2;const o=Object.create(p);"
        "o.a=1;o.b=1;o.c=1;o.own=1;o.d=1;let s=0;const t=process.hrtime.bigint();"
        "for(let i=0;i<1e7;i++){" +
        std::string(body) +
        "}"
        "const e=process.hrtime.bigint();if(s===-1)console.log('');console.log(String(e-t));";
    Bench::RunNodeJitless(state, script);
    state.SetItemsProcessed(state.iterations() * Accesses);
}

void BM_ReadOwn(benchmark::State& state) { Read(state, u"own", true); }
void BM_ReadOwnNoCache(benchmark::State& state) { Read(state, u"own", false); }
void BM_ReadOwnTimed(benchmark::State& state) { Read(state, u"own", true, true); }
void BM_ReadDepth1Timed(benchmark::State& state) { Read(state, u"near", true, true); }
void BM_ReadDepth2Timed(benchmark::State& state) { Read(state, u"deep", true, true); }
void BM_WriteTimed(benchmark::State& state) { Write(state, true, true); }
void BM_ReadOwnNode(benchmark::State& state) { Node(state, "s+=o.own;"); }
void BM_ReadDepth1(benchmark::State& state) { Read(state, u"near", true); }
void BM_ReadDepth1NoCache(benchmark::State& state) { Read(state, u"near", false); }
void BM_ReadDepth1Node(benchmark::State& state) { Node(state, "s+=o.near;"); }
void BM_ReadDepth2(benchmark::State& state) { Read(state, u"deep", true); }
void BM_ReadDepth2NoCache(benchmark::State& state) { Read(state, u"deep", false); }
void BM_ReadDepth2Node(benchmark::State& state) { Node(state, "s+=o.deep;"); }
void BM_Write(benchmark::State& state) { Write(state, true); }
void BM_WriteNoCache(benchmark::State& state) { Write(state, false); }
void BM_WriteNode(benchmark::State& state) { Node(state, "o.own=i;"); }

}  // namespace

BENCHMARK(BM_ReadOwn)->Name("Avm1ReadOwn1e7/ours")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOwnNoCache)->Name("Avm1ReadOwn1e7/peer:caches off")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOwnTimed)
    ->Name("Avm1ReadOwn1e7Node/ours")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOwnNode)
    ->Name("Avm1ReadOwn1e7Node/peer:node --jitless")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDepth1)->Name("Avm1ReadDepth1e7/ours")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDepth1NoCache)->Name("Avm1ReadDepth1e7/peer:caches off")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDepth1Timed)
    ->Name("Avm1ReadDepth1e7Node/ours")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDepth1Node)
    ->Name("Avm1ReadDepth1e7Node/peer:node --jitless")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDepth2)->Name("Avm1ReadDepth2e7/ours")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDepth2NoCache)->Name("Avm1ReadDepth2e7/peer:caches off")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDepth2Timed)
    ->Name("Avm1ReadDepth2e7Node/ours")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDepth2Node)
    ->Name("Avm1ReadDepth2e7Node/peer:node --jitless")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write)->Name("Avm1Write1e7/ours")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteNoCache)->Name("Avm1Write1e7/peer:caches off")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteTimed)->Name("Avm1Write1e7Node/ours")->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteNode)
    ->Name("Avm1Write1e7Node/peer:node --jitless")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
