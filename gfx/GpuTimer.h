// GPU frame timing through a ring of four elapsed-time queries, so reading a
// result never waits for the GPU.
#pragma once

#include <cstdint>

namespace Veltrane::Gfx::GpuTimer {

// Switched by the performance log and the statistics overlay.
extern bool Enabled;
extern double TotalMilliseconds;
extern int64_t MeasuredFrames;

inline bool IsSupported() { return true; }
void BeginFrame();
void EndFrame();
// Milliseconds collected since the previous call.
double TakeElapsedMilliseconds();

}  // namespace Veltrane::Gfx::GpuTimer
