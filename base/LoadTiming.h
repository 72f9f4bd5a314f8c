// Optional timing log of movie loads, switched on by VELTRANE_LOAD_TIMING.
#pragma once

#include <cstdint>

namespace Veltrane::Core {

// True when the environment variable VELTRANE_LOAD_TIMING is present (any
// value, even empty); read once per process.
bool LoadTimingEnabled();

// Steady-clock time in nanoseconds.
std::int64_t LoadTimingNow();

// When timing is on, logs "[Veltrane load] <stage> <ms> ms" for the time since
// the mark and moves the mark to now; otherwise does nothing.
void LogLoadTiming(std::int64_t& mark, const char* stage);

}  // namespace Veltrane::Core
