#include "gfx/FrameClock.h"

namespace Veltrane::FrameClock {

float FrameTime = 0.0f;
float FrameDeltaTime = 0.0f;
float ApplicationTime = 0.0f;

}  // namespace Veltrane::FrameClock
