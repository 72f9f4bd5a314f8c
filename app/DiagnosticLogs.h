// The periodic performance and memory lines written to standard error when
// VELTRANE_PERF_LOG or VELTRANE_MEM_LOG name a period in seconds. Both read
// cumulative counters and report their increase per period; counters of
// subsystems this build does not have yet stay 0.
#pragma once

#include <array>
#include <cstdint>

namespace Veltrane {

// Cumulative seconds of each host frame phase, in the order of kFramePhaseNames.
struct FramePhaseTimes {
    static constexpr int kCount = 9;
    std::array<double, kCount> seconds{};
    double hostFrameSeconds = 0.0;
    int64_t hostFrames = 0;
};

inline constexpr const char* kFramePhaseNames[FramePhaseTimes::kCount] = {
    "GL wait", "input", "player", "library+views", "OnGUI", "UI layout", "game render", "UI render", "GC+end"};

// Every counter the performance report turns into a rate.
struct PerformanceCounters {
    int64_t movieFrames = 0;
    int64_t movieUpdateNs = 0;
    int64_t movieRenderNs = 0;
    FramePhaseTimes phases;
    int64_t draws = 0, passes = 0, blits = 0, rebuilds = 0, newTemporaries = 0;
    std::array<int64_t, 10> updatePhaseNs{};
    int64_t framelessUpdates = 0, multiFrameUpdates = 0, droppedTicks = 0;
    double getTimerHeldMs = 0.0;
    double gpuMs = 0.0;
    int64_t gpuSamples = 0;
};

// Where the counters come from; the player shell fills the movie figures once it exists.
using CounterSource = void (*)(PerformanceCounters& out);

class DiagnosticLogs {
public:
    // Settings are read from the environment on first use.
    DiagnosticLogs() = default;
    // For tests: fixed settings instead of the environment.
    DiagnosticLogs(double performancePeriod, double memoryPeriod, bool avm1Timing = false);

    // Both reports when due, performance first; `now` is seconds since start-up.
    void AtFrameEnd(double now, const PerformanceCounters& counters);

    void LogPerformanceWindow(double now, const PerformanceCounters& counters);
    void LogMemoryWindow(double now);

private:
    bool settingsRead_ = false;
    double performancePeriod_ = 0.0;
    double memoryPeriod_ = 0.0;
    bool avm1Timing_ = false;
    double lastPerformance_ = -1.0;
    double lastMemory_ = -1e9;
    PerformanceCounters snapshot_;
    void ReadSettings();
};

}  // namespace Veltrane
