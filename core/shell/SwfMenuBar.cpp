#include "core/shell/SwfMenuBar.h"

#include <algorithm>
#include <cmath>

#include "core/shell/ShortcutKeys.h"

namespace Veltrane::Core {

void SwfMenuBar::SetTitles(std::vector<std::u16string> newTitles) {
    titles = std::move(newTitles);
    extents_.clear();
    laidOutScale_ = 0.0f;
    hovered = -1;
}

std::int32_t SwfMenuBar::GetHeight() const {
    return shown ? static_cast<std::int32_t>(std::lround(uiScale * 26.0f)) : 0;
}

void SwfMenuBar::Layout(float scale) {
    uiScale = scale;
    if (laidOutScale_ == scale && extents_.size() == titles.size()) return;
    laidOutScale_ = scale;
    extents_.clear();
    const float fontSize = std::nearbyint(13.0f * scale);
    const float gap = std::nearbyint(12.0f * scale);
    float x = std::nearbyint(6.0f * scale);
    for (const std::u16string& title : titles) {
        const float text =
            measureText ? measureText(title, fontSize) : static_cast<float>(title.size()) * fontSize * 0.55f;
        const float width = std::ceil(text) + 2 * gap;
        extents_.push_back({x, width});
        x += width;
    }
}

SwfMenuBar::Hit SwfMenuBar::HitTest(const MenuViewInput& input) {
    Hit hit;
    Layout(uiScale);
    if (!shown || !input.hasPointer) {
        hovered = -1;
        return hit;
    }
    const float height = static_cast<float>(GetHeight());
    const float px = input.pointerX;
    const float py = input.pointerY;
    hit.overBar = px >= 0.0f && px < static_cast<float>(input.windowWidth) && py >= 0.0f && py < height;
    if (hit.overBar) {
        for (std::size_t i = 0; i < extents_.size(); ++i) {
            if (px >= extents_[i].left && px < extents_[i].left + extents_[i].width) {
                hit.hovered = static_cast<std::int32_t>(i);
                break;
            }
        }
    }
    hovered = hit.hovered;
    if (hit.hovered >= 0 && input.keys && input.keys->WentDown("MouseLeft")) hit.clicked = hit.hovered;
    return hit;
}

SwfMenuBar::Anchor SwfMenuBar::GetTitleAnchor(std::int32_t index) const {
    Anchor anchor;
    anchor.y = static_cast<float>(GetHeight());
    if (index >= 0 && static_cast<std::size_t>(index) < extents_.size())
        anchor.x = extents_[static_cast<std::size_t>(index)].left;
    return anchor;
}

void SwfMenuBar::OnGUI(float windowWidth) {
    SwfOverlayGui::FrameScope frame(overlay);
    if (!shown) return;
    Layout(uiScale);
    const float s = uiScale;
    const float height = static_cast<float>(GetHeight());
    const float b = std::max(1.0f, std::nearbyint(s));
    const Gfx::Color none{0.0f, 0.0f, 0.0f, 0.0f};
    Gfx::Color fill = palette.background;
    fill.a = 1.0f;
    overlay.DrawBox({0.0f, 0.0f, windowWidth, height}, fill, none, 0.0f, 0.0f);
    overlay.DrawBox({0.0f, height - b, windowWidth, b}, palette.border, none, 0.0f, 0.0f);
    SwfGuiStyle style;
    style.fontSize = static_cast<std::int32_t>(std::nearbyint(13.0f * s));
    style.alignment = 4;
    style.clipping = 1;
    style.textColor = palette.text;
    const float inset = std::nearbyint(3.0f * s);
    for (std::size_t i = 0; i < extents_.size() && i < titles.size(); ++i) {
        const SwfGuiRect rect{extents_[i].left, 0.0f, extents_[i].width, height};
        const auto index = static_cast<std::int32_t>(i);
        if (index == highlighted) {
            overlay.DrawBox({rect.x, rect.y + inset, rect.width, rect.height - 2 * inset}, palette.hoverFill,
                            palette.hoverBorder, std::nearbyint(6.0f * s), b);
        } else if (index == hovered) {
            overlay.DrawBox({rect.x, rect.y + inset, rect.width, rect.height - 2 * inset}, palette.hoverFill, none,
                            std::nearbyint(6.0f * s), 0.0f);
        }
        overlay.Label(rect, titles[i], style);
    }
}

}  // namespace Veltrane::Core
