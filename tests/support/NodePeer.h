// The `node --jitless` peer of the script benchmarks (header only: benchmarks include it): runs a script that prints
// the nanoseconds its timed part took, and reports that as the iteration's time.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace Veltrane::Bench {

inline void RunNodeJitless(benchmark::State& state, const std::string& script) {
    const std::string command = "node --jitless -e \"" + script + "\" 2>/dev/null";
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        double nanoseconds = 0;
        if (pipe == nullptr || std::fscanf(pipe, "%lf", &nanoseconds) != 1) {
            if (pipe != nullptr) pclose(pipe);
            state.SkipWithError("node is not available");
            return;
        }
        pclose(pipe);
        state.SetIterationTime(nanoseconds / 1e9);
    }
}

}  // namespace Veltrane::Bench
