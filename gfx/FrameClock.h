// The frame's times as the graphics layer's shaders see them. The application
// writes them at the start of every frame; the graphics layer only reads them.
#pragma once

namespace Veltrane::FrameClock {

// Seconds.
extern float FrameTime;
extern float FrameDeltaTime;
extern float ApplicationTime;

}  // namespace Veltrane::FrameClock
