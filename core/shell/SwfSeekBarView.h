#pragma once

// The seek bar over movies that look like linear animations: a play and pause
// button, a track to seek along and the time. It appears while the pointer is
// near the bottom of the movie (or drags the handle) and is painted through
// its own overlay.

#include <cstdint>
#include <functional>

#include "core/shell/SeekBar.h"
#include "core/shell/SwfContextMenuView.h"
#include "core/shell/SwfOverlayGui.h"

namespace Veltrane::Core {

class SwfSeekBarView final : public ISeekBar {
public:
    // The movie's area in window pixels (y downwards).
    struct Area {
        float x = 0.0f;
        float y = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
    };
    SwfSeekBarView(std::function<MenuViewInput()> input, std::function<Area()> area, std::function<float()> uiScale);

    SeekBarRequests Update(const SeekBarView& view, bool enabled) override;
    void ResetInteraction() override;
    void OnGUI();

    // The bar's panel, its button and its track for the area and the scale.
    struct Layout {
        SwfGuiRect panel;
        SwfGuiRect button;
        SwfGuiRect track;
        SwfGuiRect time;
    };
    static Layout LayOut(const Area& area, float scale);
    // "m:ss / m:ss" for the current frame and the frame count at the rate.
    static std::string TimeText(const SeekBarView& view);

    bool Visible() const { return visible_; }
    SwfOverlayGui overlay;

private:
    std::int32_t FrameAt(float x, const Layout& layout) const;

    std::function<MenuViewInput()> input_;
    std::function<Area()> area_;
    std::function<float()> uiScale_;
    SeekBarView view_;
    bool visible_ = false;
    bool dragging_ = false;
    bool hoverButton_ = false;
};

}  // namespace Veltrane::Core
