// Array.sort of 10^5 numbers (NUMERIC against a (a,b)=>a-b comparator) and of
// 10^5 strings, and String split/join/indexOf over 1 MB of text, through the
// natives ("ours") against the same operations in JavaScript under
// `node --jitless`. Both sides time only the operation; inputs come from the
// same generator.
#include <benchmark/benchmark.h>

#include "tests/support/NodePeer.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "base/GcHeap.h"

namespace {

using namespace Veltrane;
using namespace Veltrane::Avm1;

constexpr int Count = 100000;

// The generator both sides use: x = (x * 1103515245 + 12345) mod 2^31.
std::vector<uint32_t> Sequence() {
    std::vector<uint32_t> values;
    uint64_t x = 1;
    for (int i = 0; i < Count; ++i) {
        x = (x * 1103515245u + 12345u) % 2147483648u;
        values.push_back(static_cast<uint32_t>(x));
    }
    return values;
}
const char* const NodeSequence =
    "const v=[];{let x=1;for(let i=0;i<1e5;i++){x=Number((BigInt(x)*1103515245n+12345n)%2147483648n);v.push(x);}}";

std::u16string Text1MB() {
    std::u16string text;
    while (text.size() < 1000000) text += u"abcdefghi,";
    return text;
}
const char* const NodeText = "let s='';while(s.length<1e6)s+='abcdefghi,';";

Avm1Context* Context() {
    static Avm1Context* context = [] {
        Avm1Context* made = Avm1Context::Create(8);
        GcHeap::Instance().Pin(made);
        Avm1Builtins::InstallArray(made);
        Avm1Builtins::InstallString(made);
        return made;
    }();
    return context;
}

Avm1Value CallMethod(Avm1Object* owner, const char16_t* name, const Avm1Value& self,
                     const std::vector<Avm1Value>& arguments) {
    Avm1Value function;
    owner->TryGetMember(name, Context(), function);
    return static_cast<Avm1Function*>(function.AsObject())->InvokeAsScriptFrame(Context(), self, arguments);
}

void Timed(benchmark::State& state, const std::function<void()>& setUp, const std::function<void()>& work) {
    for (auto _ : state) {
        setUp();
        const auto start = std::chrono::steady_clock::now();
        work();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void SortOurs(benchmark::State& state, bool strings) {
    Avm1Context* context = Context();
    const std::vector<uint32_t> values = Sequence();
    Avm1Array* array = nullptr;
    Timed(
        state,
        [&] {
            if (array != nullptr) GcHeap::Instance().Unpin(array);
            array = context->CreateArray(Count);
            GcHeap::Instance().Pin(array);
            for (uint32_t value : values) {
                array->Push(strings ? Avm1Value::FromString(Avm1Value::IntegerToText(value))
                                    : Avm1Value::Number(value));
            }
        },
        [&] {
            std::vector<Avm1Value> arguments;
            if (!strings) arguments.push_back(Avm1Value::Number(Avm1Builtins::Numeric));
            CallMethod(context->GetArrayPrototype(), u"sort", Avm1Value::Object(array), arguments);
        });
}

std::u16string& SharedText() {
    static std::u16string text = Text1MB();
    return text;
}

void StringOurs(benchmark::State& state, int which) {
    Avm1Context* context = Context();
    const Avm1Value text = Avm1Value::FromString(SharedText());
    const Avm1Value pieces = CallMethod(context->GetStringPrototype(), u"split", text, {Avm1Value::FromText(u",")});
    GcHeap::Instance().Pin(pieces.AsObject());
    Timed(
        state, [] {},
        [&] {
            if (which == 0) {
                benchmark::DoNotOptimize(
                    CallMethod(context->GetStringPrototype(), u"split", text, {Avm1Value::FromText(u",")}));
            } else if (which == 1) {
                benchmark::DoNotOptimize(
                    CallMethod(context->GetArrayPrototype(), u"join", pieces, {Avm1Value::FromText(u";")}));
            } else {
                benchmark::DoNotOptimize(
                    CallMethod(context->GetStringPrototype(), u"indexOf", text, {Avm1Value::FromText(u"abcdefghij")}));
            }
        });
    GcHeap::Instance().Unpin(pieces.AsObject());
}

// Runs `setup` then times `body` in node --jitless; the script prints nanoseconds.
void Node(benchmark::State& state, const std::string& setup, const std::string& body) {
    const std::string script = setup + "let r;const t=process.hrtime.bigint();" + body +
                               "const e=process.hrtime.bigint();if(r===1)console.log('');console.log(String(e-t));";
    Bench::RunNodeJitless(state, script);
}

void BM_SortNumbers(benchmark::State& state) { SortOurs(state, false); }
void BM_SortNumbersNode(benchmark::State& state) { Node(state, NodeSequence, "r=v.sort((a,b)=>a-b);"); }
void BM_SortStrings(benchmark::State& state) { SortOurs(state, true); }
void BM_SortStringsNode(benchmark::State& state) {
    Node(state, std::string(NodeSequence) + "const w=v.map(String);", "r=w.sort();");
}
void BM_Split(benchmark::State& state) { StringOurs(state, 0); }
void BM_SplitNode(benchmark::State& state) { Node(state, NodeText, "r=s.split(',');"); }
void BM_Join(benchmark::State& state) { StringOurs(state, 1); }
void BM_JoinNode(benchmark::State& state) {
    Node(state, std::string(NodeText) + "const p=s.split(',');", "r=p.join(';');");
}
void BM_IndexOf(benchmark::State& state) { StringOurs(state, 2); }
void BM_IndexOfNode(benchmark::State& state) { Node(state, NodeText, "r=s.indexOf('abcdefghij');"); }

}  // namespace

BENCHMARK(BM_SortNumbers)
    ->Name("Avm1SortNumbers1e5/ours")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortNumbersNode)
    ->Name("Avm1SortNumbers1e5/peer:node --jitless")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortStrings)
    ->Name("Avm1SortStrings1e5/ours")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortStringsNode)
    ->Name("Avm1SortStrings1e5/peer:node --jitless")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Split)->Name("Avm1Split1MB/ours")->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitNode)
    ->Name("Avm1Split1MB/peer:node --jitless")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Join)->Name("Avm1Join1MB/ours")->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinNode)
    ->Name("Avm1Join1MB/peer:node --jitless")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexOf)->Name("Avm1IndexOf1MB/ours")->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexOfNode)
    ->Name("Avm1IndexOf1MB/peer:node --jitless")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
