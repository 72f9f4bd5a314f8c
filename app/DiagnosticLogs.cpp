#include "app/DiagnosticLogs.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/GcHeap.h"
#include "base/Profiler.h"
#include "gfx/GpuTimer.h"
#include "gfx/Mesh.h"
#include "platform/Log.h"

namespace Veltrane {

namespace DiagnosticLogsDetail {

constexpr const char* kUpdatePhaseNames[10] = {"pre-frame",  "advanceFrame", "enterFrame", "frameConstructed",
                                               "actions",    "frameScripts", "exitFrame",  "render+stage3d",
                                               "post-frame", "frameBindings"};
constexpr double kMegabyte = 1048576.0;

// Appends to a fixed buffer; a piece that does not fit is cut, never split
// over two lines.
template <size_t N>
void Append(char (&buffer)[N], size_t& length, const char* format, ...) {
    if (length >= N - 1) return;
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer + length, N - length, format, args);
    va_end(args);
    if (written > 0) length = std::min(N - 1, length + static_cast<size_t>(written));
}

double ReadPeriod(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::atof(value) : 0.0;
}

}  // namespace DiagnosticLogsDetail

DiagnosticLogs::DiagnosticLogs(double performancePeriod, double memoryPeriod, bool avm1Timing)
    : settingsRead_(true),
      performancePeriod_(performancePeriod),
      memoryPeriod_(memoryPeriod),
      avm1Timing_(avm1Timing) {}

void DiagnosticLogs::ReadSettings() {
    if (settingsRead_) return;
    settingsRead_ = true;
    performancePeriod_ = DiagnosticLogsDetail::ReadPeriod("VELTRANE_PERF_LOG");
    memoryPeriod_ = DiagnosticLogsDetail::ReadPeriod("VELTRANE_MEM_LOG");
    const char* avm1 = std::getenv("VELTRANE_AVM1_TIMING");
    avm1Timing_ = avm1 && avm1[0] == '1';
}

void DiagnosticLogs::AtFrameEnd(double now, const PerformanceCounters& counters) {
    ReadSettings();
    LogPerformanceWindow(now, counters);
    LogMemoryWindow(now);
}

void DiagnosticLogs::LogPerformanceWindow(double now, const PerformanceCounters& c) {
    using DiagnosticLogsDetail::Append;
    ReadSettings();
    if (performancePeriod_ <= 0.0) return;
    if (lastPerformance_ < 0.0) {
        // Armed on the first frame: the GPU timer stays on for the log's sake.
        Gfx::GpuTimer::Enabled = true;
    } else {
        const double elapsed = now - lastPerformance_;
        if (elapsed < performancePeriod_) return;
        const PerformanceCounters& s = snapshot_;
        const int64_t movieRun = c.movieFrames - s.movieFrames;
        const double movieFrames = movieRun < 2 ? 1.0 : static_cast<double>(movieRun);
        const int64_t hostRun = c.phases.hostFrames - s.phases.hostFrames;
        const double hostFrames = hostRun < 2 ? 1.0 : static_cast<double>(hostRun);

        char line[512];
        size_t length = 0;
        Append(line, length,
               "VELTRANE_PERF %.1fs: %.1f movie fps, %.1f host fps; per movie frame update %.2f ms, render %.2f ms; "
               "per host frame",
               elapsed, movieFrames / elapsed, hostFrames / elapsed,
               static_cast<double>(c.movieUpdateNs - s.movieUpdateNs) / 1e6 / movieFrames,
               static_cast<double>(c.movieRenderNs - s.movieRenderNs) / 1e6 / movieFrames);
        for (int i = 0; i < FramePhaseTimes::kCount; ++i) {
            Append(line, length, "%s %s %.2f", i == 0 ? "" : ",", kFramePhaseNames[i],
                   (c.phases.seconds[i] - s.phases.seconds[i]) * 1000.0 / hostFrames);
        }
        Append(line, length, "; GPU work %.1f draws, %.1f passes, %.1f blits, %.2f rebuilds, %.2f new temporaries",
               static_cast<double>(c.draws - s.draws) / hostFrames,
               static_cast<double>(c.passes - s.passes) / hostFrames,
               static_cast<double>(c.blits - s.blits) / hostFrames,
               static_cast<double>(c.rebuilds - s.rebuilds) / hostFrames,
               static_cast<double>(c.newTemporaries - s.newTemporaries) / hostFrames);
        Platform::WriteLog(LogLevel::Info, std::string(line, length));

        std::string phases = "VELTRANE_PERF update phases per movie frame (ms):";
        for (int i = 0; i < 10; ++i) {
            char piece[64];
            std::snprintf(piece, sizeof piece, " %s %.2f", DiagnosticLogsDetail::kUpdatePhaseNames[i],
                          static_cast<double>(c.updatePhaseNs[i] - s.updatePhaseNs[i]) / 1e6 / movieFrames);
            phases += piece;
        }
        char pacing[192];
        std::snprintf(
            pacing, sizeof pacing,
            "; pacing: %lld updates ran no frame, %lld more than one, getTimer held %.1f ms, %lld ticks dropped",
            static_cast<long long>(c.framelessUpdates - s.framelessUpdates),
            static_cast<long long>(c.multiFrameUpdates - s.multiFrameUpdates), c.getTimerHeldMs - s.getTimerHeldMs,
            static_cast<long long>(c.droppedTicks - s.droppedTicks));
        phases += pacing;
        if (c.gpuSamples > s.gpuSamples) {
            char gpu[192];
            std::snprintf(gpu, sizeof gpu, "; GPU %.2f ms a frame",
                          (c.gpuMs - s.gpuMs) / static_cast<double>(c.gpuSamples - s.gpuSamples));
            phases += gpu;
        }
        Platform::WriteLog(LogLevel::Info, phases);

        // The JIT figures stay 0 until the AVM2 JIT keeps them.
        char memory[256];
        std::snprintf(memory, sizeof memory,
                      "VELTRANE_PERF memory: heap %lld MB, %zu GC objects, %llu collections, JIT code %lld KB (AVM2 "
                      "bodies %lld, compiled ahead %lld)",
                      static_cast<long long>(Profiler::GetProcessFootprintCached() / 1048576),
                      static_cast<size_t>(GcHeap::Instance().LiveObjectCount()),
                      static_cast<unsigned long long>(GcHeap::Instance().CollectionCount()), 0LL, 0LL, 0LL);
        Platform::WriteLog(LogLevel::Info, memory);
        // The ActionScript 1/2 machine's per-function times join this line once it keeps them.
        if (avm1Timing_) Platform::WriteLog(LogLevel::Info, "AVM1_TIMING self ms (calls):");
    }
    snapshot_ = c;
    lastPerformance_ = now;
}

void DiagnosticLogs::LogMemoryWindow(double now) {
    ReadSettings();
    if (memoryPeriod_ <= 0.0) return;
    if (now - lastMemory_ < memoryPeriod_) return;
    lastMemory_ = now;
    constexpr double mb = DiagnosticLogsDetail::kMegabyte;
    const Gfx::MeshMemoryStats meshes = Gfx::Mesh::GetMemoryStats();
    // Textures, bitmap surfaces, sound clips and pre-decoded data report 0 until
    // their subsystems keep byte counters.
    char line[640];
    std::snprintf(line, sizeof line,
                  "VELTRANE_MEM %.0fs: heap %.1f MB in use, process %.1f MB; %zu GC objects; textures %zu, %.1f MB "
                  "pixels, %.1f MB CPU copies; BitmapData %.1f MB CPU, %.1f MB GPU; meshes %zu, %.1f MB CPU, %.1f MB "
                  "GPU; sounds %lld clips, %.1f MB PCM; predecoded %.1f MB sound, %.1f MB pixels, %.1f MB shapes",
                  now, static_cast<double>(Profiler::GetHeapBytesInUse()) / mb,
                  static_cast<double>(Profiler::GetProcessFootprint()) / mb,
                  static_cast<size_t>(GcHeap::Instance().LiveObjectCount()), size_t{0}, 0.0, 0.0, 0.0, 0.0,
                  static_cast<size_t>(meshes.meshes), static_cast<double>(meshes.cpuBytes) / mb,
                  static_cast<double>(meshes.gpuBytes) / mb, 0LL, 0.0, 0.0, 0.0, 0.0);
    Platform::WriteLog(LogLevel::Info, line);
}

}  // namespace Veltrane
