#include "core/shell/SwfSeekBarView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/shell/ShortcutKeys.h"

namespace Veltrane::Core {

namespace {

bool Inside(const SwfGuiRect& r, float x, float y) {
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

std::string Clock(double seconds) {
    const auto whole = static_cast<long long>(std::max(0.0, std::floor(seconds)));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

}  // namespace

SwfSeekBarView::SwfSeekBarView(std::function<MenuViewInput()> input, std::function<Area()> area,
                               std::function<float()> uiScale)
    : input_(std::move(input)), area_(std::move(area)), uiScale_(std::move(uiScale)) {}

SwfSeekBarView::Layout SwfSeekBarView::LayOut(const Area& area, float scale) {
    const float s = scale;
    const float margin = std::nearbyint(10.0f * s);
    const float height = std::nearbyint(36.0f * s);
    Layout layout;
    layout.panel = {area.x + margin, area.y + area.height - margin - height, std::max(0.0f, area.width - 2 * margin),
                    height};
    const float pad = std::nearbyint(6.0f * s);
    layout.button = {layout.panel.x + pad, layout.panel.y + pad, height - 2 * pad, height - 2 * pad};
    const float timeWidth = std::nearbyint(96.0f * s);
    layout.time = {layout.panel.x + layout.panel.width - pad - timeWidth, layout.panel.y, timeWidth, height};
    const float trackLeft = layout.button.x + layout.button.width + std::nearbyint(12.0f * s);
    const float trackHeight = std::max(2.0f, std::nearbyint(4.0f * s));
    layout.track = {trackLeft, layout.panel.y + (height - trackHeight) * 0.5f,
                    std::max(0.0f, layout.time.x - std::nearbyint(10.0f * s) - trackLeft), trackHeight};
    return layout;
}

std::string SwfSeekBarView::TimeText(const SeekBarView& view) {
    const double rate = view.frameRate > 0.0f ? view.frameRate : 24.0;
    return Clock(static_cast<double>(std::max(view.currentFrame - 1, 0)) / rate) + " / " +
           Clock(static_cast<double>(std::max(view.frameCount, 1)) / rate);
}

std::int32_t SwfSeekBarView::FrameAt(float x, const Layout& layout) const {
    if (!(layout.track.width > 0.0f)) return 1;
    const float fraction = std::clamp((x - layout.track.x) / layout.track.width, 0.0f, 1.0f);
    const std::int32_t count = std::max(view_.frameCount, 1);
    return 1 + static_cast<std::int32_t>(std::lround(fraction * static_cast<float>(count - 1)));
}

SeekBarRequests SwfSeekBarView::Update(const SeekBarView& view, bool enabled) {
    view_ = view;
    SeekBarRequests requests;
    const MenuViewInput input = input_ ? input_() : MenuViewInput{};
    const Area area = area_ ? area_() : Area{};
    const float scale = uiScale_ ? uiScale_() : 1.0f;
    const Layout layout = LayOut(area, scale);
    const bool pointerIn = input.hasPointer && input.pointerX >= area.x && input.pointerX < area.x + area.width &&
                           input.pointerY >= area.y && input.pointerY < area.y + area.height;
    // The bar shows while the pointer is over its strip at the bottom of the movie.
    const float stripTop = layout.panel.y - std::nearbyint(12.0f * scale);
    const bool nearBar = pointerIn && input.pointerY >= stripTop;
    const bool leftDown = input.keys && input.keys->WentDown("MouseLeft");
    const bool leftHeld = input.keys && input.keys->IsHeldNow("MouseLeft");
    if (!enabled) {
        dragging_ = false;
        hoverButton_ = false;
        visible_ = false;
        requests.visible = false;
        return requests;
    }
    hoverButton_ = nearBar && Inside(layout.button, input.pointerX, input.pointerY);
    if (visible_ && leftDown && nearBar) {
        if (hoverButton_) {
            requests.togglePlay = true;
        } else {
            const SwfGuiRect grab{layout.track.x - 6 * scale, layout.panel.y, layout.track.width + 12 * scale,
                                  layout.panel.height};
            if (Inside(grab, input.pointerX, input.pointerY)) dragging_ = true;
        }
    }
    if (dragging_) {
        const std::int32_t frame = FrameAt(input.pointerX, layout);
        if (frame != view.currentFrame) requests.seekFrame = frame;
        if (!leftHeld) dragging_ = false;
    }
    visible_ = nearBar || dragging_;
    requests.visible = visible_;
    return requests;
}

void SwfSeekBarView::ResetInteraction() {
    dragging_ = false;
    hoverButton_ = false;
    visible_ = false;
}

void SwfSeekBarView::OnGUI() {
    SwfOverlayGui::FrameScope frame(overlay);
    if (!visible_) return;
    const float s = uiScale_ ? uiScale_() : 1.0f;
    const Layout layout = LayOut(area_ ? area_() : Area{}, s);
    if (!(layout.panel.width > 0.0f)) return;
    const SwfMenuPalette palette = SwfMenuPalette::Current();
    const Gfx::Color none{0.0f, 0.0f, 0.0f, 0.0f};
    const float b = std::max(1.0f, std::nearbyint(s));
    overlay.DrawBox(layout.panel, palette.background, palette.border, std::nearbyint(10.0f * s), b);
    if (hoverButton_) overlay.DrawBox(layout.button, palette.hoverFill, palette.hoverBorder, std::nearbyint(6 * s), b);
    // Pause shows two bars; play a triangle.
    const SwfGuiRect& button = layout.button;
    if (view_.playing) {
        const float w = std::nearbyint(button.width * 0.18f);
        const float h = std::nearbyint(button.height * 0.5f);
        const float top = button.y + (button.height - h) * 0.5f;
        overlay.DrawBox({button.x + button.width * 0.5f - w * 1.5f, top, w, h}, palette.text, none, 0.0f, 0.0f);
        overlay.DrawBox({button.x + button.width * 0.5f + w * 0.5f, top, w, h}, palette.text, none, 0.0f, 0.0f);
    } else {
        SwfGuiStyle glyph;
        glyph.fontSize = static_cast<std::int32_t>(std::nearbyint(14.0f * s));
        glyph.alignment = 4;
        glyph.textColor = palette.text;
        overlay.Label(button, std::u16string(u"\u25B6"), glyph);
    }
    Gfx::Color track = palette.text;
    track.a = 0.25f;
    overlay.DrawBox(layout.track, track, none, layout.track.height * 0.5f, 0.0f);
    const std::int32_t count = std::max(view_.frameCount, 1);
    const float fraction =
        count > 1 ? static_cast<float>(std::clamp(view_.currentFrame, 1, count) - 1) / static_cast<float>(count - 1)
                  : 0.0f;
    const float filled = layout.track.width * fraction;
    overlay.DrawBox({layout.track.x, layout.track.y, filled, layout.track.height}, palette.text, none,
                    layout.track.height * 0.5f, 0.0f);
    const float knob = std::nearbyint(12.0f * s);
    overlay.DrawBox(
        {layout.track.x + filled - knob * 0.5f, layout.track.y + layout.track.height * 0.5f - knob * 0.5f, knob, knob},
        palette.text, none, knob * 0.5f, 0.0f);
    SwfGuiStyle time;
    time.fontSize = static_cast<std::int32_t>(std::nearbyint(12.0f * s));
    time.alignment = 5;
    time.textColor = palette.text;
    overlay.Label(layout.time, TimeText(view_), time);
}

}  // namespace Veltrane::Core
