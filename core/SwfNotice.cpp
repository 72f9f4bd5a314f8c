#include "core/SwfNotice.h"

#include <algorithm>
#include <cmath>

namespace Veltrane::Core {

void SwfNotice::Show(const std::string& newText, float now) {
    if (&newText != &text) text = newText;
    shownAt = now;
}

float SwfNotice::Scale(float screenDpi, float screenHeight) {
    const float s = screenDpi > 0.0f ? screenDpi / 96.0f : screenHeight / 1080.0f;
    return std::clamp(s, 1.0f, 3.0f);
}

SwfNoticeFrame SwfNotice::Frame(float now, float screenDpi, float screenHeight) {
    SwfNoticeFrame frame;
    if (shownAt < 0.0f || text.empty()) return frame;
    const float elapsed = now - shownAt;
    if (elapsed > kShownSeconds) {
        shownAt = -1.0f;
        return frame;
    }
    const float a = elapsed <= kOpaqueSeconds ? 1.0f : 1.0f - 2.0f * (elapsed - kOpaqueSeconds);
    const float s = Scale(screenDpi, screenHeight);
    frame.visible = true;
    frame.textAlpha = a;
    frame.panelAlpha = 0.75f * a;
    frame.fontSize = static_cast<std::int32_t>(std::nearbyint(15.0f * s));
    frame.paddingX = 40.0f * s;
    frame.paddingY = 22.0f * s;
    frame.rebuildStyle = styleFontSize != frame.fontSize;
    styleFontSize = frame.fontSize;
    return frame;
}

void SwfNotice::PanelOrigin(float screenWidth, float screenHeight, float w, float h, float& x, float& y) {
    x = (screenWidth - w) * 0.5f;
    y = (screenHeight - h) * 0.5f;
}

std::string SwfNoticeTexts::CouldNotOpenMissing(const std::string& name) {
    return "Could not open " + name + ": the file is not there.";
}

std::string SwfNoticeTexts::CouldNotOpen(const std::string& name, const std::string& error) {
    return "Could not open " + name + ": " + error + ".";
}

}  // namespace Veltrane::Core
