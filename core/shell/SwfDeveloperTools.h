#pragma once

// The developer output: a console of the movie's trace() lines shown in a
// panel at the bottom of the window, with its switches (panel shown, the
// inspector, the redraw regions). Lines arrive from the diagnostics sink,
// which may call from any thread, so the console keeps them under a mutex.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "core/shell/SwfOverlayGui.h"

namespace Veltrane::Core {

class SwfDeveloperTools {
public:
    enum class LineKind : std::uint8_t { Normal, Warning, Error };
    struct Line {
        std::string text;
        LineKind kind = LineKind::Normal;
    };
    // The oldest lines go past this many: a movie tracing without end cannot fill the memory.
    static constexpr std::size_t kMaxLines = 10000;

    // One trace text; line feeds in it start new lines.
    void Append(const std::u16string& text);
    // Every line followed by a line feed.
    std::string Text() const;
    bool HasLines() const;
    std::size_t LineCount() const;
    void ClearLog();
    // Moves the view by whole lines (positive towards older ones), within 0..line count - 1.
    void Scroll(std::int32_t lines);
    std::int32_t ScrollOffset() const;
    void ResetCaches() {}
    static LineKind Classify(const std::string& line);

    // Records the panel: its frame and the newest lines that fit, above the scroll offset.
    void Draw(SwfOverlayGui& overlay, const SwfGuiRect& panel, bool paused, std::int32_t currentFrame,
              std::int32_t frameCount, float uiScale);

    bool shown = false;
    bool inspector = false;
    bool redrawRegions = false;

private:
    mutable std::mutex mutex_;
    std::deque<Line> lines_;
    std::int32_t scroll_ = 0;
};

}  // namespace Veltrane::Core
