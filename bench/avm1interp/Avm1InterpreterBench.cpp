// The interpreter on small workloads, each against the same JavaScript under
// `node --jitless` (V8's interpreter; the loop's own time as node measures
// it). Both sides time only the workload.
#include <benchmark/benchmark.h>

#include "tests/support/NodePeer.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Interpreter.h"
#include "avm1/Avm1RootInstaller.h"
#include "avm1/Avm1ScriptMachineHost.h"
#include "base/GcHeap.h"
#include "tests/support/Avm1Assembler.h"
#include "tests/support/Avm1SamplePrograms.h"

namespace {

using namespace Veltrane;
using Testing::Avm1Assembler;
using Testing::Avm1Int;
using Testing::Avm1Null;
using Testing::Avm1Op;
using Testing::Avm1Register;

using Program = std::function<void(Avm1Assembler&)>;

// Wraps the workload in a DefineFunction2 body called once, so that its
// locals are registers as `let` locals are in the JavaScript.
std::vector<uint8_t> Build(const Program& body) {
    Avm1Assembler as;
    as.DefineFunction2("work", 8, 0, {}, body);
    as.Push({Avm1Int{0}, std::string("work")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Pop);
    return as.BuildWithEnd();
}

void Ours(benchmark::State& state, const std::vector<uint8_t>& bytes, bool withArray = false, int version = 8) {
    auto code = std::make_shared<const std::vector<uint8_t>>(bytes);
    for (auto _ : state) {
        Avm1::Avm1Context* context = Avm1::Avm1Context::Create(version);
        GcHeap::Instance().Pin(context);
        if (withArray) Avm1::Avm1Builtins::InstallArray(context);
        context->scriptTimeoutSeconds = 600;
        double seconds = 0;
        {
            Avm1::Avm1Interpreter interpreter(context);
            const auto start = std::chrono::steady_clock::now();
            if (!interpreter.ExecuteBlock(code, version)) state.SkipWithError("the script stopped");
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        GcHeap::Instance().Unpin(context);
        GcHeap::Instance().CollectNow(false);
        state.SetIterationTime(seconds);
    }
}

void Node(benchmark::State& state, const std::string& setup, const std::string& body) {
    const std::string script = "function work(){" + setup + "const t=process.hrtime.bigint();" + body +
                               "const e=process.hrtime.bigint();return [e-t,r];}"
                               "const x=work();if(x[1]===-1)console.log('');console.log(String(x[0]));";
    Bench::RunNodeJitless(state, script);
}

// r1 counts up to the limit; the body runs between.
Program CountedLoop(double limit, const Program& step) {
    return [limit, step](Avm1Assembler& as) {
        auto loop = as.NewLabel();
        auto done = as.NewLabel();
        as.Push({Avm1Int{0}}).StoreRegister(1).Op(Avm1Op::Pop).Bind(loop);
        as.Push({Avm1Register{1}, limit}).Op(Avm1Op::Less2).Op(Avm1Op::Not).If(done);
        step(as);
        as.Push({Avm1Register{1}}).Op(Avm1Op::Increment).StoreRegister(1).Op(Avm1Op::Pop).Jump(loop).Bind(done);
    };
}

void BM_FibOurs(benchmark::State& state) {
    Avm1Assembler as;
    Testing::DefineFib(as);
    as.Push({Avm1Int{27}, Avm1Int{1}, std::string("fib")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Pop);
    Ours(state, as.BuildWithEnd());
}
void BM_FibNode(benchmark::State& state) {
    Node(state, "function fib(n){return n<2?n:fib(n-1)+fib(n-2);}", "const r=fib(27);");
}

void BM_LoopOurs(benchmark::State& state) {
    Ours(state, Build([](Avm1Assembler& as) {
             as.Push({Avm1Int{0}}).StoreRegister(2).Op(Avm1Op::Pop);
             CountedLoop(1e7, [](Avm1Assembler& b) {
                 b.Push({Avm1Register{2}, Avm1Register{1}}).Op(Avm1Op::Add2).StoreRegister(2).Op(Avm1Op::Pop);
             })(as);
         }));
}
void BM_LoopNode(benchmark::State& state) { Node(state, "let r=0;", "for(let i=0;i<1e7;i++){r=r+i;}"); }

void BM_StringOurs(benchmark::State& state) {
    Ours(state, Build([](Avm1Assembler& as) {
             as.Push({std::string("")}).StoreRegister(2).Op(Avm1Op::Pop);
             CountedLoop(1e5, [](Avm1Assembler& b) {
                 b.Push({Avm1Register{2}, std::string("x")}).Op(Avm1Op::Add2).StoreRegister(2).Op(Avm1Op::Pop);
             })(as);
             as.Push({Avm1Register{2}}).Op(Avm1Op::StringLength).Op(Avm1Op::Pop);
         }));
}
void BM_StringNode(benchmark::State& state) {
    Node(state, "let s='';", "for(let i=0;i<1e5;i++){s=s+'x';}const r=s.length;");
}

void BM_MembersOurs(benchmark::State& state) {
    Ours(
        state, Build([](Avm1Assembler& as) {
            as.Push({std::string("a"), Avm1Int{0}, Avm1Int{1}}).Op(Avm1Op::InitObject).StoreRegister(3).Op(Avm1Op::Pop);
            CountedLoop(1e6, [](Avm1Assembler& b) {
                b.Push({Avm1Register{3}, std::string("a"), Avm1Register{3}, std::string("a")}).Op(Avm1Op::GetMember);
                b.Op(Avm1Op::Increment).Op(Avm1Op::SetMember);
            })(as);
        }));
}
void BM_MembersNode(benchmark::State& state) {
    Node(state, "const o={a:0};", "for(let i=0;i<1e6;i++){o.a=o.a+1;}const r=o.a;");
}

// 100 passes of for-in over an object of 1,000 members.
void BM_ForInOurs(benchmark::State& state) {
    Ours(state, Build([](Avm1Assembler& as) {
             as.Push({Avm1Int{0}}).Op(Avm1Op::InitObject).StoreRegister(3).Op(Avm1Op::Pop);
             CountedLoop(1000, [](Avm1Assembler& b) {
                 b.Push({Avm1Register{3}, std::string("k"), Avm1Register{1}}).Op(Avm1Op::Add2);
                 b.Push({Avm1Register{1}}).Op(Avm1Op::SetMember);
             })(as);
             as.Push({Avm1Int{0}}).StoreRegister(5).Op(Avm1Op::Pop);
             CountedLoop(100, [](Avm1Assembler& b) {
                 auto next = b.NewLabel();
                 auto done = b.NewLabel();
                 b.Push({Avm1Register{3}}).Op(Avm1Op::Enumerate2).Bind(next).StoreRegister(4);
                 b.Push({Avm1Null{}}).Op(Avm1Op::Equals2).If(done);
                 b.Push({Avm1Register{5}}).Op(Avm1Op::Increment).StoreRegister(5).Op(Avm1Op::Pop).Jump(next).Bind(done);
             })(as);
         }));
}
void BM_ForInNode(benchmark::State& state) {
    Node(state, "const o={};for(let i=0;i<1000;i++){o['k'+i]=i;}let r=0;",
         "for(let p=0;p<100;p++){for(const k in o){r++;}}");
}

// 20,000 members added to one object by a SWF 6 movie, whose member names
// are found ignoring case.
void BM_AddSwf6Ours(benchmark::State& state) {
    Ours(state, Build([](Avm1Assembler& as) {
             as.Push({Avm1Int{0}}).Op(Avm1Op::InitObject).StoreRegister(3).Op(Avm1Op::Pop);
             CountedLoop(20000, [](Avm1Assembler& b) {
                 b.Push({Avm1Register{3}, std::string("k"), Avm1Register{1}}).Op(Avm1Op::Add2);
                 b.Push({Avm1Register{1}}).Op(Avm1Op::SetMember);
             })(as);
         }),
         false, 6);
}
void BM_AddSwf6Node(benchmark::State& state) {
    Node(state, "const o={};let r=0;", "for(let i=0;i<20000;i++){o['k'+i]=i;}");
}

// 10^6 pushes onto an array, then 10^6 pops.
void BM_ArrayOurs(benchmark::State& state) {
    Ours(state, Build([](Avm1Assembler& as) {
             as.Push({Avm1Int{0}}).Op(Avm1Op::InitArray).StoreRegister(3).Op(Avm1Op::Pop);
             CountedLoop(1e6, [](Avm1Assembler& b) {
                 b.Push({Avm1Register{1}, Avm1Int{1}, Avm1Register{3}, std::string("push")}).Op(Avm1Op::CallMethod);
                 b.Op(Avm1Op::Pop);
             })(as);
             CountedLoop(1e6, [](Avm1Assembler& b) {
                 b.Push({Avm1Int{0}, Avm1Register{3}, std::string("pop")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Pop);
             })(as);
             as.Push({Avm1Register{3}, std::string("length")}).Op(Avm1Op::GetMember).Op(Avm1Op::Pop);
         }),
         true);
}
void BM_ArrayNode(benchmark::State& state) {
    Node(state, "const a=[];", "for(let i=0;i<1e6;i++){a.push(i);}for(let i=0;i<1e6;i++){a.pop();}const r=a.length;");
}

// The AVM1 set-up a movie's launch pays: a context and every builtin group
// the runtime installs (no peer; the time itself is the figure).
void SetUp(benchmark::State& state, int version) {
    Avm1::Avm1ScriptMachineHost::ConnectBuiltinGroups();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Avm1::Avm1Context* context = Avm1::Avm1Context::Create(version);
        GcHeap::Instance().Pin(context);
        Avm1::Avm1RootInstaller::Attach(context, Avm1::Avm1RuntimeServices{});
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        GcHeap::Instance().Unpin(context);
        GcHeap::Instance().CollectNow(false);
    }
}
void BM_SetUpOurs(benchmark::State& state) { SetUp(state, 8); }
// SWF 6 and older find member names ignoring case.
void BM_SetUp6Ours(benchmark::State& state) { SetUp(state, 6); }

// Each workload and its peer. The machine's speed drifts within a run, so
// every case is repeated and the repetitions of all cases are interleaved at
// random; the median of each stands for it.
struct Pair {
    const char* name;
    void (*ours)(benchmark::State&);
    void (*peer)(benchmark::State&);
};
const Pair kPairs[] = {
    {"Avm1Fib27", BM_FibOurs, BM_FibNode},
    {"Avm1Loop1e7", BM_LoopOurs, BM_LoopNode},
    {"Avm1StringAppend1e5", BM_StringOurs, BM_StringNode},
    {"Avm1MemberReadWrite1e6", BM_MembersOurs, BM_MembersNode},
    {"Avm1ForIn1000x100", BM_ForInOurs, BM_ForInNode},
    {"Avm1MemberAddSwf6x20000", BM_AddSwf6Ours, BM_AddSwf6Node},
    {"Avm1ArrayPushPop1e6", BM_ArrayOurs, BM_ArrayNode},
};

void Register() {
    // The first set-up of the process also builds the member layouts later
    // contexts share: registered first, it runs before any other case.
    benchmark::RegisterBenchmark("Avm1SetUpFirst/ours", BM_SetUpOurs)
        ->Iterations(1)
        ->Repetitions(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Avm1SetUp/ours", BM_SetUpOurs)
        ->Iterations(20)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Avm1SetUpSwf6/ours", BM_SetUp6Ours)
        ->Iterations(20)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    for (const Pair& pair : kPairs) {
        benchmark::RegisterBenchmark((std::string(pair.name) + "/ours").c_str(), pair.ours)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string(pair.name) + "/peer:node --jitless").c_str(), pair.peer)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults first: flags given on the command line come later and win.
    std::vector<char*> args{argv[0]};
    std::string repetitions = "--benchmark_repetitions=7";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    args.push_back(repetitions.data());
    args.push_back(interleave.data());
    args.push_back(aggregates.data());
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    Register();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
