#pragma once

// The developer output: a console of the movie's trace() lines shown in a
// panel at the bottom of the window, with its switches (panel shown, the
// inspector, the redraw regions). Lines arrive from the diagnostics sink,
// which may call from any thread, so the console keeps them under a mutex.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Matrix2D.h"
#include "base/TwipsRect.h"
#include "core/shell/SwfOverlayGui.h"

namespace Veltrane::Display {
class DisplayObject;
class Stage;
}  // namespace Veltrane::Display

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
    static LineKind Classify(const std::string& line);

    // Records the panel: its frame and the newest lines that fit, above the scroll offset.
    void Draw(SwfOverlayGui& overlay, const SwfGuiRect& panel, bool paused, std::int32_t currentFrame,
              std::int32_t frameCount, float uiScale);

    // Redraw regions: what changed on the stage in the last movie frame.
    // The display list is walked at most this far, and at most this many outlines are drawn.
    static constexpr std::int32_t kMaxWalkedObjects = 30000;
    static constexpr std::size_t kMaxDrawnRegions = 48;
    void ResetRedrawRegions();
    void UpdateRedrawRegions(Display::DisplayObject* stage);
    const std::vector<Types::TwipsRect>& DirtyRects() const { return dirtyRects_; }
    // Folds the rectangles into a columns x rows grid over their union, then (separately) merges
    // those that lie within 40 twips of each other.
    static void CoalesceOnGrid(std::vector<Types::TwipsRect>& rects, std::int32_t columns, std::int32_t rows);
    static void MergeNearby(std::vector<Types::TwipsRect>& rects);

    // The inspector: the object under a stage point (twips) and its nearest meaningful ancestor.
    void Inspect(Display::DisplayObject* stage, Display::DisplayObject* rootClip, Types::Vector2 point, bool valid);
    const std::optional<std::vector<std::string>>& InspectorLines() const { return inspectorLines_; }
    const Types::TwipsRect& ContainerBounds() const { return containerBounds_; }
    const Types::TwipsRect& HitBounds() const { return hitBounds_; }
    // The class a script gave the object (ActionScript 3 installs it); empty: the display class.
    std::function<std::string(Display::DisplayObject&)> scriptClassName;
    std::string ClassNameOf(Display::DisplayObject& object) const;
    static std::string NativeClassName(const Display::DisplayObject& object);
    // Two decimals at most, trailing zeros and a lone point dropped, "-0" as "0".
    static std::string FormatCoordinate(double value);

    // Records the redraw regions and the inspector over the stage's viewport, whose top-left
    // corner lies at |viewportOrigin| in the window.
    void DrawStageOverlays(SwfOverlayGui& overlay, const Display::Stage* stage, Types::Vector2 viewportOrigin,
                           float uiScale) const;
    bool HasStageOverlays() const;

    bool shown = false;
    bool inspector = false;
    bool redrawRegions = false;

private:
    struct ObjectEntry {
        Types::TwipsRect bounds;
        std::uint64_t fingerprint = 0;
    };
    using ObjectMap = std::unordered_map<const Display::DisplayObject*, ObjectEntry>;
    void Collect(Display::DisplayObject* stage);

    mutable std::mutex mutex_;
    std::deque<Line> lines_;
    std::int32_t scroll_ = 0;

    ObjectMap currentObjects_;
    ObjectMap previousObjects_;
    std::vector<Types::TwipsRect> dirtyRects_;
    bool havePrevious_ = false;
    Types::TwipsRect containerBounds_{0, 0, 0, 0};
    Types::TwipsRect hitBounds_{0, 0, 0, 0};
    std::optional<std::vector<std::string>> inspectorLines_;
    Types::Vector2 inspectPoint_;
    bool inspectPointValid_ = false;
};

}  // namespace Veltrane::Core
