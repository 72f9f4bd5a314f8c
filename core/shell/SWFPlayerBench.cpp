// The timed runs of the launch options: the benchmark, which plays the movie,
// measures its steady part and writes "VELTRANE_BENCH" lines, and the soak,
// which plays a list of movies in two rounds and writes memory figures.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "base/AppServices.h"
#include "base/GcHeap.h"
#include "base/Log.h"
#include "core/SwfRuntime.h"
#include "core/shell/SWFPlayer.h"
#include "display/SwfBitmapSurface.h"
#include "gfx/TextureCensus.h"
#include "os/StoragePaths.h"

namespace Veltrane::Core {

namespace {

std::int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t HeapBytesInUse() { return static_cast<std::int64_t>(mallinfo2().uordblks); }

std::int64_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0;
    std::int64_t resident = 0;
    if (!(statm >> size >> resident)) return 0;
    return resident * static_cast<std::int64_t>(sysconf(_SC_PAGESIZE));
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

}  // namespace

double SWFPlayer::BenchWarmUpSeconds(float seconds) { return std::min(static_cast<double>(seconds) / 3.0, 5.0); }

SWFPlayer::BenchSteadyStats SWFPlayer::SteadyStats(std::vector<double> frameMs, float stageRate) {
    BenchSteadyStats stats;
    stats.lateLimitMs = std::max(25.0, 1000.0 / std::max(static_cast<double>(stageRate), 1.0) * 1.5);
    if (frameMs.empty()) return stats;
    std::sort(frameMs.begin(), frameMs.end());
    const std::size_t n = frameMs.size();
    // Nearest rank: the smallest sample with at least 99% of the samples at or below it.
    const auto rank = static_cast<std::size_t>(std::ceil(static_cast<double>(n) * 0.99));
    stats.p99 = frameMs[std::clamp<std::size_t>(rank, 1, n) - 1];
    stats.worst = frameMs[n - 1];
    for (const double ms : frameMs) {
        if (ms > stats.lateLimitMs) ++stats.late;
        if (ms > 33.4) ++stats.over33;
    }
    return stats;
}

bool SWFPlayer::StartTimedRun() {
    const std::string& path = options_.commandLineMoviePath;
    const std::int64_t start = SteadyNanoseconds();
    const bool opened = OpenFile(path);
    if (opened) currentSource = path;
    if (options_.benchmarkSeconds > 0.0f) {
        Log::Info("VELTRANE_BENCH loadFileMs=%.1f", static_cast<double>(SteadyNanoseconds() - start) / 1e6);
        QueueCallback(RunLaunchBench(options_.benchmarkSeconds));
    } else {
        QueueCallback(RunLaunchSoak());
    }
    return opened;
}

std::function<bool()> SWFPlayer::RunLaunchBench(float seconds) {
    struct State {
        bool started = false;
        std::int64_t startNs = 0;
        std::int32_t ticks = 0;
        double worstFrameMs = 0.0;
        double lastMs = 0.0;
        double firstFrameMs = -1.0;
        bool steady = false;
        double steadyStartMs = 0.0;
        std::uint64_t framesRunAtStart = 0;
        std::uint64_t framesRunAtSteady = 0;
        std::vector<double> steadyFrameMs;
        std::int64_t readbacksAtStart = 0;
        std::int64_t readbackPixelsAtStart = 0;
        std::int64_t blitsAtStart = 0;
    };
    auto state = std::make_shared<State>();
    const double warmUp = BenchWarmUpSeconds(seconds);
    return [this, state, seconds, warmUp] {
        const std::int64_t now = benchClock ? benchClock() : SteadyNanoseconds();
        State& s = *state;
        if (!s.started) {
            s.started = true;
            s.startNs = now;
            s.framesRunAtStart = runtime_ ? runtime_->framesRunTotal : 0;
            s.readbacksAtStart = Display::SwfBitmapSurface::ReadbackCount();
            s.readbackPixelsAtStart = Display::SwfBitmapSurface::ReadbackPixels();
            s.blitsAtStart = Display::SwfBitmapSurface::GpuBlitCount();
            return true;
        }
        ++s.ticks;
        const double nowMs = static_cast<double>(now - s.startNs) / 1e6;
        const double frameMs = nowMs - s.lastMs;
        s.worstFrameMs = std::max(s.worstFrameMs, frameMs);
        if (s.firstFrameMs < 0.0 && runtime_ && runtime_->framesRunTotal > s.framesRunAtStart) s.firstFrameMs = nowMs;
        s.lastMs = nowMs;
        if (s.steady) {
            s.steadyFrameMs.push_back(frameMs);
        } else if (nowMs >= warmUp * 1000.0 && runtime_) {
            s.steady = true;
            s.steadyStartMs = nowMs;
            s.framesRunAtSteady = runtime_->framesRunTotal;
        }
        if (nowMs / 1000.0 < static_cast<double>(seconds)) return true;

        if (s.steady && runtime_ && !s.steadyFrameMs.empty()) {
            const double steadySeconds = (nowMs - s.steadyStartMs) / 1000.0;
            const auto framesRun = static_cast<long long>(runtime_->framesRunTotal - s.framesRunAtSteady);
            const float rate = runtime_->frameRate;
            const BenchSteadyStats stats = SteadyStats(s.steadyFrameMs, rate);
            // The frame loop drops no frames it owes (it catches up within its budget), and it has no
            // per-phase timing yet: both report 0.
            Log::Info(
                "VELTRANE_BENCH steady fps=%.1f/%.0f dropped=%lld frames p99=%.1f worst=%.1f late=%d over33=%d "
                "scriptMsPerTick=%.2f",
                static_cast<double>(framesRun) / std::max(steadySeconds, 0.001), static_cast<double>(rate), 0LL,
                stats.p99, stats.worst, stats.late, stats.over33, 0.0);
        }
        Log::Info(
            "VELTRANE_BENCH frames=%d seconds=%.1f worstFrameMs=%.1f firstFrameMs=%.0f spikes=%d "
            "backend=interpreter phasesMs: unavailable",
            s.ticks, nowMs / 1000.0, s.worstFrameMs, s.firstFrameMs, -1);
        Log::Info("VELTRANE_BENCH keys ms=%.1f none", 0.0);
        Log::Info(
            "VELTRANE_BENCH bitmaps readbacks=%lld (%lld Kpx, %.1f ms) draws=%lld gpuBlits=%lld",
            static_cast<long long>(Display::SwfBitmapSurface::ReadbackCount() - s.readbacksAtStart),
            static_cast<long long>((Display::SwfBitmapSurface::ReadbackPixels() - s.readbackPixelsAtStart) / 1000), 0.0,
            0LL, static_cast<long long>(Display::SwfBitmapSurface::GpuBlitCount() - s.blitsAtStart));
        AppServices::Quit();
        return false;
    };
}

std::function<bool()> SWFPlayer::RunLaunchSoak() {
    struct State {
        std::vector<std::string> movies;
        std::size_t nextMovie = 1;
        std::int32_t round = 1;
        std::int64_t startNs = 0;
        bool censusPending = false;
        std::int64_t peakHeapBytes = 0;
    };
    auto state = std::make_shared<State>();
    state->movies.push_back(options_.commandLineMoviePath);
    for (const std::string& movie : options_.soakMovies) {
        // An empty or unusable path is left out with a line rather than ending the run.
        try {
            state->movies.push_back(Storage::GetFullPath(movie));
        } catch (...) {
            Log::Warning("VELTRANE_SOAK skips \"%s\": not a usable path", movie.c_str());
        }
    }
    state->startNs = benchClock ? benchClock() : SteadyNanoseconds();
    const float seconds = options_.soakSeconds;
    return [this, state, seconds] {
        State& s = *state;
        const std::int64_t now = benchClock ? benchClock() : SteadyNanoseconds();
        const double elapsed = static_cast<double>(now - s.startNs) / 1e9;
        const std::int64_t heap = HeapBytesInUse();
        s.peakHeapBytes = std::max(s.peakHeapBytes, heap);
        const std::size_t n = s.movies.size();
        std::string name;
        if (s.censusPending) {
            GcHeap::Instance().CollectNow(false);
            if (elapsed < 3.0) return true;
            name = "(unloaded)";
        } else {
            if (elapsed < static_cast<double>(seconds)) return true;
            name = MovieNameFromPath(s.movies[(s.nextMovie + n - 1) % n]);
        }
        Log::Info("%s",
                  Format("VELTRANE_SOAK round %d %s: heap %lld MB in use (peak %lld), %lld MB extent, %zu "
                         "objects, %zu textures",
                         s.round, name.c_str(), static_cast<long long>(heap >> 20),
                         static_cast<long long>(s.peakHeapBytes >> 20), static_cast<long long>(ResidentBytes() >> 20),
                         static_cast<std::size_t>(GcHeap::Instance().LiveObjectCount()), Gfx::TextureCensus::Count())
                      .c_str());
        s.peakHeapBytes = 0;
        Log::Info("VELTRANE_SOAK textures %s", Gfx::TextureCensus::DescribeByName(8).c_str());
        Log::Info("VELTRANE_SOAK surfaces %s; readbacks=%lld draws=%lld gpuBlits=%lld",
                  Display::SwfBitmapSurface::FormatStatistics().c_str(),
                  static_cast<long long>(Display::SwfBitmapSurface::ReadbackCount()),
                  static_cast<long long>(Display::SwfBitmapSurface::DrawCount()),
                  static_cast<long long>(Display::SwfBitmapSurface::GpuBlitCount()));
        if (s.censusPending) {
            Log::Info("VELTRANE_SOAK census objects=%llu",
                      static_cast<unsigned long long>(GcHeap::Instance().LiveObjectCount()));
            if (s.round >= 2) {
                AppServices::Quit();
                return false;
            }
            ++s.round;
            s.censusPending = false;
            s.nextMovie = 1;
            OpenFile(s.movies[0]);
        } else if (s.nextMovie < n) {
            OpenFile(s.movies[s.nextMovie]);
            ++s.nextMovie;
        } else {
            CloseMovie();
            s.censusPending = true;
        }
        s.startNs = benchClock ? benchClock() : SteadyNanoseconds();
        return true;
    };
}

}  // namespace Veltrane::Core
