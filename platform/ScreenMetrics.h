// The window's size and scale as the display, renderers, UI and script
// machines read them. Written on the main thread by the application.
#pragma once

#include <cstdint>

namespace Veltrane::Platform {
class Host;
}

namespace Veltrane::ScreenMetrics {

// Drawable size in pixels, never below 1.
extern int32_t width;
extern int32_t height;
// Display scale times 96.
extern float dpi;
extern bool fullScreen;
extern int32_t currentWidth;
extern int32_t currentHeight;

// Reads the host's pixel size, display scale and full-screen state.
void Refresh(Platform::Host& host);

}  // namespace Veltrane::ScreenMetrics
