// One log line through the sink with crash capture's ring installed (written
// to standard error, scrubbed, copied into the ring), against a plain
// fprintf to standard error. Standard error goes to /dev/null for both.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "platform/CrashReporter.h"
#include "platform/Log.h"

namespace {

const std::string kLine = "Loaded https://games.example/play/level3.swf?session=ab12 (182044 bytes) in 41 ms";

void QuietStderr() {
    static const bool quiet = [] { return std::freopen("/dev/null", "w", stderr) != nullptr; }();
    (void)quiet;
}

void BM_LogLineWithRing(benchmark::State& state) {
    QuietStderr();
    Veltrane::CrashReporter::detail::StartLogRing();
    for (auto _ : state) Veltrane::Platform::WriteLog(Veltrane::LogLevel::Info, kLine);
}

void BM_Fprintf(benchmark::State& state) {
    QuietStderr();
    for (auto _ : state) {
        std::fprintf(stderr, "[Veltrane] %s\n", kLine.c_str());
        std::fflush(stderr);
    }
}

}  // namespace

BENCHMARK(BM_LogLineWithRing)->Name("LogLine/ours");
BENCHMARK(BM_Fprintf)->Name("LogLine/peer:fprintf");
