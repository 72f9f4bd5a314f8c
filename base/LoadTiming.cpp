#include "base/LoadTiming.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "base/Log.h"

namespace Veltrane::Core {

bool LoadTimingEnabled() {
    static const bool enabled = std::getenv("VELTRANE_LOAD_TIMING") != nullptr;
    return enabled;
}

std::int64_t LoadTimingNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void LogLoadTiming(std::int64_t& mark, const char* stage) {
    if (!LoadTimingEnabled()) return;
    const std::int64_t now = LoadTimingNow();
    char line[192];
    std::snprintf(line, sizeof line, "[Veltrane load] %s %.1f ms", stage ? stage : "",
                  static_cast<double>(now - mark) / 1e6);
    Log::Write(LogLevel::Info, line);
    mark = now;
}

}  // namespace Veltrane::Core
