#include "platform/ScreenMetrics.h"

#include "platform/Host.h"

namespace Veltrane::ScreenMetrics {

int32_t width = 1;
int32_t height = 1;
float dpi = 96.0f;
bool fullScreen = false;
int32_t currentWidth = 1;
int32_t currentHeight = 1;

void Refresh(Platform::Host& host) {
    width = host.GetPixelWidth();
    height = host.GetPixelHeight();
    dpi = host.GetDisplayScale() * 96.0f;
    fullScreen = host.IsFullscreen();
    if (width < 2) width = 1;
    if (height < 2) height = 1;
    currentWidth = width;
    currentHeight = height;
}

}  // namespace Veltrane::ScreenMetrics
