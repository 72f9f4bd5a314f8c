#include "base/Profiler.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace Veltrane::Profiler {

namespace ProfilerDetail {

// Sums the kB figures of the named fields of a /proc file, in bytes; false
// when the file cannot be read or holds none of them.
bool SumProcFields(const char* path, const char* const* names, int nameCount, int64_t& bytes) {
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) return false;
    int64_t totalKb = 0;
    bool found = false;
    char line[256];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        for (int i = 0; i < nameCount; ++i) {
            const size_t length = std::strlen(names[i]);
            if (std::strncmp(line, names[i], length) != 0 || line[length] != ':') continue;
            long long kb = 0;
            if (std::sscanf(line + length + 1, "%lld", &kb) == 1) {
                totalKb += kb;
                found = true;
            }
        }
    }
    std::fclose(file);
    bytes = totalKb * 1024;
    return found;
}

int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
               .count() /
           1000000;
}

constexpr int64_t kNever = INT64_MIN;

// Script memory properties read the cache from worker threads too, so both
// halves are atomic; a reader racing a refresh sees an old or a new reading.
std::atomic<int64_t> cachedFootprint{0};
std::atomic<int64_t> cachedAtMs{kNever};

}  // namespace ProfilerDetail

int64_t GetProcessFootprint() {
    static const char* const kFootprintFields[] = {"Private_Dirty", "Swap"};
    int64_t bytes = 0;
    if (ProfilerDetail::SumProcFields("/proc/self/smaps_rollup", kFootprintFields, 2, bytes)) return bytes;
    // Kernels without smaps_rollup: the resident anonymous memory plus swap.
    static const char* const kStatusFields[] = {"RssAnon", "VmSwap"};
    if (ProfilerDetail::SumProcFields("/proc/self/status", kStatusFields, 2, bytes)) return bytes;
    return 0;
}

int64_t GetProcessFootprintCached() {
    using namespace ProfilerDetail;
    const int64_t now = SteadyMilliseconds();
    const int64_t at = cachedAtMs.load(std::memory_order_acquire);
    if (at != kNever && now >= at && now - at <= 99) return cachedFootprint.load(std::memory_order_relaxed);
    const int64_t value = GetProcessFootprint();
    cachedFootprint.store(value, std::memory_order_relaxed);
    cachedAtMs.store(now, std::memory_order_release);
    return value;
}

int64_t GetTotalAllocatedBytes() { return GetProcessFootprint(); }

int64_t GetTotalReservedBytes() {
    static const char* const kFields[] = {"VmRSS"};
    int64_t bytes = 0;
    return ProfilerDetail::SumProcFields("/proc/self/status", kFields, 1, bytes) ? bytes : 0;
}

}  // namespace Veltrane::Profiler
