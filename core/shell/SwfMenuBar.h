#pragma once

// The menu bar across the top of the player window: its titles, where they
// lie, which one the pointer is over and which one's menu is open. It draws
// itself through its own overlay and reports its height (0 while hidden).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/shell/SwfContextMenuView.h"
#include "core/shell/SwfOverlayGui.h"

namespace Veltrane::Core {

class SwfMenuBar {
public:
    struct Hit {
        std::int32_t clicked = -1;
        std::int32_t hovered = -1;
        bool overBar = false;
    };
    struct Anchor {
        float x = 0.0f;
        float y = 0.0f;
    };

    // Replaces the titles and forgets their extents and the hovered title.
    void SetTitles(std::vector<std::u16string> newTitles);
    // round(UI scale x 26) while shown, else 0.
    std::int32_t GetHeight() const;
    // Only while shown and a pointer is there; a title is clicked when the left button went down over it.
    Hit HitTest(const MenuViewInput& input);
    // The title's left edge (0 for an unknown title) and the bar's height.
    Anchor GetTitleAnchor(std::int32_t index) const;
    // Measures the titles for the UI scale; called by the drawing and the hit test.
    void Layout(float scale);
    void OnGUI(float windowWidth);

    std::vector<std::u16string> titles;
    bool shown = false;
    std::int32_t highlighted = -1;
    std::int32_t hovered = -1;
    float uiScale = 1.0f;
    SwfOverlayGui overlay;
    SwfMenuPalette palette = SwfMenuPalette::ForTheme(false);
    // Measures a title at a font size (the overlay's face; an estimate in tests without one).
    std::function<float(const std::u16string&, float fontSize)> measureText;

private:
    struct Extent {
        float left = 0.0f;
        float width = 0.0f;
    };
    std::vector<Extent> extents_;
    float laidOutScale_ = 0.0f;
};

}  // namespace Veltrane::Core
