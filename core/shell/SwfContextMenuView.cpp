#include "core/shell/SwfContextMenuView.h"

#include <algorithm>
#include <cmath>

#include "base/PlayerPrefs.h"
#include "core/shell/ShortcutKeys.h"

namespace Veltrane::Core {

namespace {

float Rint(float v) { return std::nearbyint(v); }

bool Contains(float x, float y, float w, float h, float px, float py) {
    return px >= x && px < x + w && py >= y && py < y + h;
}

bool Pressed(const MenuViewInput& input, const char* name) { return input.keys && input.keys->WentDown(name); }
bool Released(const MenuViewInput& input, const char* name) { return input.keys && input.keys->WentUp(name); }

// Submenus nest; a menu that holds itself must not be measured for good.
constexpr std::int32_t kMaxMenuDepth = 16;

}  // namespace

namespace {

Gfx::Color Rgba(int r, int g, int b, int a) {
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
            static_cast<float>(a) / 255.0f};
}

}  // namespace

SwfMenuPalette SwfMenuPalette::ForTheme(bool dark) {
    SwfMenuPalette p;
    if (dark) {
        p.background = Rgba(14, 15, 19, 248);
        p.border = Rgba(255, 255, 255, 36);
        p.hoverFill = Rgba(255, 255, 255, 22);
        p.hoverBorder = Rgba(255, 255, 255, 96);
        p.separator = Rgba(255, 255, 255, 26);
        p.text = Rgba(236, 238, 242, 255);
        p.disabledText = Rgba(236, 238, 242, 92);
    } else {
        p.background = Rgba(32, 39, 53, 248);
        p.border = Rgba(230, 237, 255, 77);
        p.hoverFill = Rgba(255, 255, 255, 23);
        p.hoverBorder = Rgba(242, 246, 255, 150);
        p.separator = Rgba(230, 237, 255, 36);
        p.text = Rgba(237, 241, 248, 255);
        p.disabledText = Rgba(237, 241, 248, 97);
    }
    p.shadow = Rgba(0, 0, 0, 90);
    return p;
}

SwfMenuPalette SwfMenuPalette::Current() { return ForTheme(PlayerPrefs::GetInt("Veltrane.Library.Theme", 0) == 1); }

float GetUiScale(float dpi, std::int32_t windowHeight) {
    const float scale = dpi > 0.0f ? dpi / 96.0f : static_cast<float>(windowHeight) / 1080.0f;
    return std::clamp(scale, 1.0f, 3.0f);
}

void SwfContextMenuView::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (!enabled) Cancel(closeFrame_);
}

void SwfContextMenuView::Open(std::shared_ptr<SwfContextMenu> menu, const MenuViewInput& input, float uiScale) {
    Close(input.frame);
    if (!menu) return;
    menu_ = std::move(menu);
    uiScale_ = uiScale;
    palette = SwfMenuPalette::Current();
    anchorX_ = openPointerX_ = input.pointerX;
    anchorY_ = openPointerY_ = input.pointerY;
    needsLayout_ = true;
    watchRelease_ = true;
    openedWithLeft_ = false;
    selectFirst_ = false;
    navigate_ = nullptr;
    openFrame_ = input.frame;
    lastPointerX_ = input.pointerX;
    lastPointerY_ = input.pointerY;
}

void SwfContextMenuView::Show(std::shared_ptr<SwfContextMenu> menu, bool watchRelease, bool selectFirst,
                              std::function<void(std::int32_t)> navigate, float anchorX, float anchorY,
                              const MenuViewInput& input, float uiScale) {
    Open(std::move(menu), input, uiScale);
    if (!menu_) return;
    anchorX_ = anchorX;
    anchorY_ = anchorY;
    watchRelease_ = watchRelease;
    selectFirst_ = selectFirst;
    navigate_ = std::move(navigate);
    openedWithLeft_ = true;
}

void SwfContextMenuView::Cancel(std::int32_t frame) {
    std::shared_ptr<SwfContextMenu> menu = menu_;
    Close(frame);
    if (menu) menu->Dismiss();
}

void SwfContextMenuView::Close(std::int32_t frame) {
    if (menu_) closeFrame_ = frame;
    menu_.reset();
    panels_.clear();
    labelWidths_.clear();
    shortcutWidths_.clear();
    navigate_ = nullptr;
    needsLayout_ = false;
    pressInside_ = false;
}

float SwfContextMenuView::Measure(const std::u16string& text, float fontSize) const {
    if (measureText) return measureText(text, fontSize);
    return static_cast<float>(text.size()) * fontSize * 0.55f;
}

void SwfContextMenuView::MeasureItems(const std::vector<ItemPtr>& items, float fontSize, std::int32_t depth) {
    if (depth > kMaxMenuDepth) return;
    for (const ItemPtr& item : items) {
        if (!item || labelWidths_.count(item.get()) != 0) continue;
        labelWidths_[item.get()] = Measure(item->caption, fontSize);
        if (!item->shortcut.empty()) shortcutWidths_[item.get()] = Measure(item->shortcut, fontSize);
        if (!item->submenu.empty()) MeasureItems(item->submenu, fontSize, depth + 1);
    }
}

SwfContextMenuView::Panel SwfContextMenuView::LayoutPanel(const std::vector<ItemPtr>& rows, float anchorX,
                                                          float anchorY, const Panel* parent,
                                                          const MenuViewInput& input) const {
    const float s = uiScale_;
    const float pad = Rint(6 * s);
    const float rowHeight = Rint(28 * s);
    const float separatorGap = Rint(11 * s);
    bool anyChecked = false;
    float labelWidth = 0.0f;
    float shortcutWidth = 0.0f;
    std::int32_t separators = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ItemPtr& row = rows[i];
        if (!row) continue;
        anyChecked = anyChecked || row->checked;
        if (auto found = labelWidths_.find(row.get()); found != labelWidths_.end())
            labelWidth = std::max(labelWidth, found->second);
        if (auto found = shortcutWidths_.find(row.get()); found != shortcutWidths_.end())
            shortcutWidth = std::max(shortcutWidth, found->second);
        if (i > 0 && row->separatorBefore) ++separators;
    }
    const float checkColumn = anyChecked ? 30.0f : 14.0f;
    float textWidth = labelWidth;
    if (shortcutWidth > 0.0f) textWidth += shortcutWidth + Rint(28 * s);
    Panel panel;
    panel.rows = rows;
    panel.width = std::max(Rint(30 * s) + Rint(checkColumn * s) + textWidth + 2 * pad, Rint(190 * s));
    panel.height = rows.empty() ? 2 * pad
                                : 2 * pad + rowHeight * static_cast<float>(rows.size()) +
                                      separatorGap * static_cast<float>(separators);
    const float windowWidth = static_cast<float>(input.windowWidth);
    const float windowHeight = static_cast<float>(input.windowHeight);
    float x = anchorX;
    float y = anchorY;
    if (anchorX + panel.width > windowWidth) x = parent ? parent->x - panel.width + 2 * s : windowWidth - panel.width;
    // A menu near the bottom opens upwards from its anchor.
    if (anchorY + panel.height > windowHeight) y = parent ? windowHeight - panel.height : anchorY - panel.height;
    panel.x = std::clamp(x, 0.0f, std::max(0.0f, windowWidth - panel.width));
    panel.y = std::clamp(y, 0.0f, std::max(0.0f, windowHeight - panel.height));
    float top = panel.y + pad;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0 && rows[i] && rows[i]->separatorBefore) top += separatorGap;
        panel.rowRects.push_back({panel.x + pad, top, panel.width - 2 * pad, rowHeight});
        top += rowHeight;
    }
    return panel;
}

std::int32_t SwfContextMenuView::NextEnabled(const Panel& panel, std::int32_t from, std::int32_t step) {
    const auto count = static_cast<std::int32_t>(panel.rows.size());
    if (count == 0) return from;
    std::int32_t index = from;
    for (std::int32_t tried = 0; tried < count; ++tried) {
        index = index < 0 ? (step > 0 ? 0 : count - 1) : ((index + step) % count + count) % count;
        const ItemPtr& row = panel.rows[static_cast<std::size_t>(index)];
        if (row && row->enabled) return index;
    }
    return from;
}

void SwfContextMenuView::Layout(const MenuViewInput& input) {
    if (!enabled_ || !menu_ || menu_->done || !needsLayout_) return;
    needsLayout_ = false;
    labelWidths_.clear();
    shortcutWidths_.clear();
    MeasureItems(menu_->items, Rint(13 * uiScale_), 0);
    panels_.clear();
    panels_.push_back(LayoutPanel(menu_->items, anchorX_, anchorY_, nullptr, input));
    if (selectFirst_) panels_[0].selected = NextEnabled(panels_[0], -1, 1);
}

void SwfContextMenuView::ClosePanelsAfter(std::size_t panel) {
    if (panels_.size() > panel + 1) panels_.resize(panel + 1);
}

void SwfContextMenuView::OpenSubmenu(std::size_t panel, std::int32_t row, bool selectFirst,
                                     const MenuViewInput& input) {
    ClosePanelsAfter(panel);
    const Panel& parent = panels_[panel];
    const ItemPtr& item = parent.rows[static_cast<std::size_t>(row)];
    const std::array<float, 4>& rect = parent.rowRects[static_cast<std::size_t>(row)];
    if (panels_.size() > static_cast<std::size_t>(kMaxMenuDepth)) return;
    Panel sub =
        LayoutPanel(item->submenu, parent.x + parent.width - 2 * uiScale_, rect[1] - 3 * uiScale_, &parent, input);
    sub.parentRow = row;
    if (selectFirst) sub.selected = NextEnabled(sub, -1, 1);
    panels_.push_back(std::move(sub));
}

void SwfContextMenuView::Activate(std::size_t panel, std::int32_t row, const MenuViewInput& input) {
    if (panel >= panels_.size() || row < 0 || static_cast<std::size_t>(row) >= panels_[panel].rows.size()) return;
    const ItemPtr item = panels_[panel].rows[static_cast<std::size_t>(row)];
    if (!item || !item->enabled) return;
    if (!item->submenu.empty()) {
        OpenSubmenu(panel, row, false, input);
        return;
    }
    std::shared_ptr<SwfContextMenu> menu = menu_;
    Close(input.frame);
    menu->Select(item);
}

void SwfContextMenuView::HandlePointer(const MenuViewInput& input) {
    const float px = input.pointerX;
    const float py = input.pointerY;
    // Hover follows the pointer only when it moves, so a resting pointer leaves the keys' selection alone.
    const bool moved = px != lastPointerX_ || py != lastPointerY_;
    lastPointerX_ = px;
    lastPointerY_ = py;
    for (std::size_t i = panels_.size(); moved && i-- > 0;) {
        Panel& panel = panels_[i];
        if (!Contains(panel.x, panel.y, panel.width, panel.height, px, py)) continue;
        panel.selected = -1;
        for (std::size_t r = 0; r < panel.rows.size(); ++r) {
            const std::array<float, 4>& rect = panel.rowRects[r];
            if (panel.rows[r] && panel.rows[r]->enabled && Contains(rect[0], rect[1], rect[2], rect[3], px, py)) {
                panel.selected = static_cast<std::int32_t>(r);
                break;
            }
        }
        if (panel.selected >= 0) {
            const ItemPtr& row = panel.rows[static_cast<std::size_t>(panel.selected)];
            if (!row->submenu.empty()) {
                const bool open = panels_.size() > i + 1 && panels_[i + 1].parentRow == panel.selected;
                if (!open) OpenSubmenu(i, panel.selected, false, input);
            } else {
                ClosePanelsAfter(i);
            }
        }
        break;
    }
    const char* watched = openedWithLeft_ ? "MouseLeft" : "MouseRight";
    // A button let go before the menu could watch it (a quick click) has no release left to watch.
    if (watchRelease_ && input.keys && !input.keys->IsHeldNow(watched) &&
        (input.frame == openFrame_ || !Released(input, watched)))
        watchRelease_ = false;
    // The click that opened the menu never chooses from it.
    if (input.frame == openFrame_) return;
    auto inside = [&] {
        for (const Panel& panel : panels_) {
            if (Contains(panel.x, panel.y, panel.width, panel.height, px, py)) return true;
        }
        return false;
    };
    auto activateUnderPointer = [&] {
        for (std::size_t i = panels_.size(); i-- > 0;) {
            const Panel& panel = panels_[i];
            for (std::size_t r = 0; r < panel.rowRects.size(); ++r) {
                const std::array<float, 4>& rect = panel.rowRects[r];
                if (Contains(rect[0], rect[1], rect[2], rect[3], px, py)) {
                    Activate(i, static_cast<std::int32_t>(r), input);
                    return;
                }
            }
        }
    };
    if (Pressed(input, "MouseLeft") || Pressed(input, "MouseRight") || Pressed(input, "MouseMiddle")) {
        if (!inside()) {
            Cancel(input.frame);
            return;
        }
        pressInside_ = true;
    }
    if (watchRelease_ && Released(input, watched)) {
        watchRelease_ = false;
        const float dx = px - openPointerX_;
        const float dy = py - openPointerY_;
        const float limit = 6.0f * uiScale_;
        // Press, drag onto an entry and release chooses it.
        if (!pressInside_ && dx * dx + dy * dy > limit * limit) activateUnderPointer();
    } else if ((Released(input, "MouseLeft") || Released(input, "MouseRight")) && pressInside_) {
        pressInside_ = false;
        activateUnderPointer();
    }
}

void SwfContextMenuView::HandleKeys(const MenuViewInput& input) {
    Panel& panel = panels_.back();
    const std::size_t index = panels_.size() - 1;
    if (navigate_ && panels_.size() == 1) {
        const bool left = Pressed(input, "ArrowLeft");
        const bool right = Pressed(input, "ArrowRight");
        const bool hasSub =
            panel.selected >= 0 && !panel.rows[static_cast<std::size_t>(panel.selected)]->submenu.empty();
        if (left || (right && !hasSub)) {
            std::function<void(std::int32_t)> navigate = navigate_;
            navigate(left ? -1 : 1);
            return;
        }
    }
    if (Pressed(input, "Escape")) {
        if (panels_.size() == 1) {
            Cancel(input.frame);
        } else {
            panels_.pop_back();
        }
        return;
    }
    if (Pressed(input, "ArrowDown")) {
        panel.selected = NextEnabled(panel, panel.selected, 1);
        return;
    }
    if (Pressed(input, "ArrowUp")) {
        panel.selected = NextEnabled(panel, panel.selected, -1);
        return;
    }
    if (Pressed(input, "ArrowRight") && panel.selected >= 0 &&
        !panel.rows[static_cast<std::size_t>(panel.selected)]->submenu.empty()) {
        OpenSubmenu(index, panel.selected, true, input);
        return;
    }
    if (Pressed(input, "ArrowLeft") && panels_.size() > 1) {
        panels_.pop_back();
        return;
    }
    if (Pressed(input, "Enter") || Pressed(input, "NumpadEnter") || Pressed(input, "Space")) {
        if (panel.selected >= 0) Activate(index, panel.selected, input);
    }
}

void SwfContextMenuView::Update(const MenuViewInput& input) {
    if (!enabled_ || !menu_) return;
    if (menu_->done) {
        Close(input.frame);
        return;
    }
    if (panels_.empty()) return;
    if (input.hasPointer) HandlePointer(input);
    if (input.keys && menu_ && !panels_.empty()) HandleKeys(input);
}

void SwfContextMenuView::OnGUI(const MenuViewInput& input) {
    SwfOverlayGui::FrameScope frame(overlay);
    if (!enabled_ || !menu_ || menu_->done) return;
    Layout(input);
    if (panels_.empty()) return;
    overlay.depth = -1000;
    for (std::size_t i = 0; i < panels_.size(); ++i) DrawPanel(panels_[i], i + 1 == panels_.size(), i);
}

void SwfContextMenuView::DrawPanel(const Panel& panel, bool innermost, std::size_t index) {
    const float s = uiScale_;
    const float b = std::max(1.0f, Rint(s));
    const float radius = Rint(10 * s);
    const float p8 = Rint(8 * s);
    const Gfx::Color none{0.0f, 0.0f, 0.0f, 0.0f};
    overlay.DrawBox({panel.x - b, panel.y + 2 * b, panel.width + 2 * b, panel.height + 3 * b}, palette.shadow, none,
                    radius + b, 0.0f);
    overlay.DrawBox({panel.x, panel.y, panel.width, panel.height}, palette.background, palette.border, radius, b);
    SwfGuiStyle item;
    item.fontSize = static_cast<std::int32_t>(Rint(13 * s));
    item.alignment = 3;
    item.clipping = 1;
    item.textColor = palette.text;
    SwfGuiStyle disabled = item;
    disabled.textColor = palette.disabledText;
    SwfGuiStyle shortcut = item;
    shortcut.textColor.a = 0.62f;
    bool anyChecked = false;
    for (const ItemPtr& row : panel.rows) anyChecked = anyChecked || (row && row->checked);
    const float checkColumn = Rint((anyChecked ? 30.0f : 14.0f) * s);
    // The row whose submenu is open stays lit.
    const std::int32_t openRow = !innermost && index + 1 < panels_.size() ? panels_[index + 1].parentRow : -1;
    for (std::size_t r = 0; r < panel.rows.size(); ++r) {
        const ItemPtr& row = panel.rows[r];
        if (!row) continue;
        const std::array<float, 4>& rect = panel.rowRects[r];
        const auto rowIndex = static_cast<std::int32_t>(r);
        if (r > 0 && row->separatorBefore) {
            SwfGuiRect line{rect[0] + p8, rect[1] - Rint(6 * s), rect[2] - 2 * p8, b};
            overlay.DrawBox(line, palette.separator, none, 0.0f, 0.0f);
        }
        if (row->enabled && (rowIndex == panel.selected || rowIndex == openRow)) {
            overlay.DrawBox({rect[0], rect[1], rect[2], rect[3]}, palette.hoverFill, palette.hoverBorder, Rint(7 * s),
                            b);
        }
        const SwfGuiStyle& text = row->enabled ? item : disabled;
        if (row->checked) {
            SwfGuiStyle centred = text;
            centred.alignment = 4;
            overlay.Label({rect[0], rect[1], checkColumn, rect[3]}, std::u16string(u"\u2713"), centred);
        }
        overlay.Label({rect[0] + checkColumn, rect[1], rect[2] - checkColumn, rect[3]}, row->caption, text);
        const float right = rect[0] + rect[2];
        if (!row->submenu.empty()) {
            overlay.Label({right - Rint(24 * s), rect[1], Rint(24 * s), rect[3]}, std::u16string(u"\u25B8"), text);
        } else if (!row->shortcut.empty()) {
            const auto found = shortcutWidths_.find(row.get());
            const float w = found != shortcutWidths_.end() ? found->second : 0.0f;
            overlay.Label({right - p8 - w, rect[1], w + 1, rect[3]}, row->shortcut, row->enabled ? shortcut : disabled);
        }
    }
}

}  // namespace Veltrane::Core
