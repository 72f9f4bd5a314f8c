// flash.geom through the natives ("ours"): 10^5 Point constructions with an
// add, and 10^5 Matrix.transformPoint calls, against the same work on plain
// JavaScript classes under `node --jitless`. Both sides time only the loop.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1GeometryBuiltins.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1RootInstaller.h"
#include "base/GcHeap.h"
#include "tests/support/NodePeer.h"

namespace {

using namespace Veltrane;
using namespace Veltrane::Avm1;

constexpr int Count = 100000;

Avm1Context* Context() {
    static Avm1Context* context = [] {
        Avm1Context* made = Avm1Context::Create(8);
        GcHeap::Instance().Pin(made);
        Avm1RootInstaller::InstallAll(made);
        Avm1GeometryBuiltins::Install(made);
        return made;
    }();
    return context;
}

Avm1Function* Method(Avm1Object* owner, const char16_t* name) {
    return dynamic_cast<Avm1Function*>(owner->GetMember(name, Context()).AsObject());
}

void Timed(benchmark::State& state, const std::function<void()>& work) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        work();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        GcHeap::Instance().CollectNow(false);
    }
}

void BM_PointAdd(benchmark::State& state) {
    Avm1Context* context = Context();
    Avm1Function* point = Avm1GeometryBuiltins::FindFlashClass(context, u"geom", u"Point");
    Avm1Function* add = Method(point->GetMember(u"prototype", context).AsObject(), u"add");
    Timed(state, [&] {
        Avm1Value last;
        for (int i = 0; i < Count; ++i) {
            const Avm1Value p = point->Construct(context, {Avm1Value::Number(i), Avm1Value::Number(i + 1)});
            last = add->InvokeAsScriptFrame(context, p, {p});
        }
        benchmark::DoNotOptimize(last);
    });
}

void BM_MatrixTransform(benchmark::State& state) {
    Avm1Context* context = Context();
    Avm1Function* point = Avm1GeometryBuiltins::FindFlashClass(context, u"geom", u"Point");
    Avm1Function* matrixClass = Avm1GeometryBuiltins::FindFlashClass(context, u"geom", u"Matrix");
    const Avm1Value matrix =
        matrixClass->Construct(context, {Avm1Value::Number(2), Avm1Value::Number(0.5), Avm1Value::Number(-0.5),
                                         Avm1Value::Number(2), Avm1Value::Number(10), Avm1Value::Number(20)});
    GcHeap::Instance().Pin(matrix.AsObject());
    const Avm1Value p = point->Construct(context, {Avm1Value::Number(3), Avm1Value::Number(4)});
    GcHeap::Instance().Pin(p.AsObject());
    Avm1Function* transform = Method(matrix.AsObject(), u"transformPoint");
    Timed(state, [&] {
        Avm1Value last;
        for (int i = 0; i < Count; ++i) last = transform->InvokeAsScriptFrame(context, matrix, {p});
        benchmark::DoNotOptimize(last);
    });
    GcHeap::Instance().Unpin(p.AsObject());
    GcHeap::Instance().Unpin(matrix.AsObject());
}

const char* const NodeClasses =
    "class P{constructor(x,y){this.x=x;this.y=y;}add(v){return new P(this.x+v.x,this.y+v.y);}}"
    "class M{constructor(a,b,c,d,tx,ty){this.a=a;this.b=b;this.c=c;this.d=d;this.tx=tx;this.ty=ty;}"
    "transformPoint(p){return new P(this.c*p.y+this.a*p.x+this.tx,this.d*p.y+this.b*p.x+this.ty);}}";

void Node(benchmark::State& state, const std::string& setup, const std::string& body) {
    const std::string script = std::string(NodeClasses) + setup + "let r;const t=process.hrtime.bigint();" + body +
                               "const e=process.hrtime.bigint();if(r===1)console.log('');console.log(String(e-t));";
    Bench::RunNodeJitless(state, script);
}

void BM_PointAddNode(benchmark::State& state) {
    Node(state, "", "for(let i=0;i<1e5;i++){const p=new P(i,i+1);r=p.add(p);}");
}
void BM_MatrixTransformNode(benchmark::State& state) {
    Node(state, "const m=new M(2,0.5,-0.5,2,10,20);const p=new P(3,4);",
         "for(let i=0;i<1e5;i++){r=m.transformPoint(p);}");
}

}  // namespace

BENCHMARK(BM_PointAdd)->Name("Avm1PointAdd1e5/ours")->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointAddNode)
    ->Name("Avm1PointAdd1e5/peer:node --jitless")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatrixTransform)
    ->Name("Avm1MatrixTransformPoint1e5/ours")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatrixTransformNode)
    ->Name("Avm1MatrixTransformPoint1e5/peer:node --jitless")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
