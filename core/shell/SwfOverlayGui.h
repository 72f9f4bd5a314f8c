#pragma once

// The immediate-mode overlay the shell's menus, menu bar and notice draw
// through. A frame records boxes, textures and labels in window pixels (y
// downwards); the painter draws the recorded frames of all overlays over the
// presented movie. Recording needs no graphics context, so layouts are tested
// without one.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/Color.h"

namespace Veltrane::Gfx {
class Texture2D;
}

namespace Veltrane::Core {

struct SwfGuiRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// A text and box style. Alignment: 0 upper-left, 3 middle-left, 4 middle-centre.
struct SwfGuiStyle {
    std::int32_t fontSize = 0;
    std::int32_t alignment = 0;
    bool wordWrap = false;
    std::int32_t clipping = 0;
    std::int32_t fontStyle = 0;
    std::int32_t margin = 0;
    std::int32_t padding = 0;
    Gfx::Color textColor{0.0f, 0.0f, 0.0f, 1.0f};
    std::string name;

    // The size of the text laid out on one line in this style (13 px when the style gives no size).
    struct Size {
        float width = 0.0f;
        float height = 0.0f;
    };
    Size CalcSize(const std::u16string& text) const;
    std::int32_t EffectiveFontSize() const { return fontSize > 0 ? fontSize : 13; }
};

// One recorded element of a frame.
struct SwfOverlayElement {
    enum class Kind : std::uint8_t { Box, Texture, Label };
    Kind kind = Kind::Box;
    SwfGuiRect rect;
    Gfx::Color fill;
    Gfx::Color border;
    float radius = 0.0f;
    float borderWidth = 0.0f;
    std::shared_ptr<Gfx::Texture2D> texture;
    std::u16string text;
    SwfGuiStyle style;
    // Drawn only inside |clip| (window pixels) when set.
    bool clipped = false;
    SwfGuiRect clip;
};

class SwfOverlayGui {
public:
    // Opens a frame (forgets the last one's elements, resets the tint) and closes it.
    class FrameScope {
    public:
        explicit FrameScope(SwfOverlayGui& gui);
        ~FrameScope();
        FrameScope(const FrameScope&) = delete;
        FrameScope& operator=(const FrameScope&) = delete;

    private:
        SwfOverlayGui& gui_;
    };

    void DrawTexture(const SwfGuiRect& rect, const std::shared_ptr<Gfx::Texture2D>& texture);
    void DrawBox(const SwfGuiRect& rect, const Gfx::Color& fill, const Gfx::Color& border, float radius,
                 float borderWidth);
    void Label(const SwfGuiRect& rect, const std::u16string& text, const SwfGuiStyle& style);
    void Label(const SwfGuiRect& rect, const std::string& utf8, const SwfGuiStyle& style);
    // Elements recorded until EndClip are cut to the rectangle (nested clips intersect).
    void BeginClip(const SwfGuiRect& rect);
    void EndClip();

    // Lower depths draw above higher ones (the menu's -1000 above the bar's 0).
    std::int32_t depth = 0;
    // Multiplied into drawn textures; reset to white at each frame.
    Gfx::Color tint{1.0f, 1.0f, 1.0f, 1.0f};

    // The elements of the last closed frame, in drawing order.
    const std::vector<SwfOverlayElement>& Elements() const { return shown_; }
    bool InFrame() const { return inFrame_; }

private:
    void ApplyClip(SwfOverlayElement& element) const;
    std::vector<SwfOverlayElement> recording_;
    std::vector<SwfOverlayElement> shown_;
    std::vector<SwfGuiRect> clips_;
    bool inFrame_ = false;
};

// Text measuring and glyph placement with the application's built-in face.
namespace SwfOverlayText {
struct PlacedGlyph {
    SwfGuiRect rect;
    float uv[8] = {};  // bottom-left, bottom-right, top-right, top-left
};
// The advance width of the text at a pixel size, and the line height.
float Width(const std::u16string& text, std::int32_t pixelSize);
float LineHeight(std::int32_t pixelSize);
// The glyph quads of one line whose baseline starts at (x, baseline), y downwards.
std::vector<PlacedGlyph> Place(const std::u16string& text, std::int32_t pixelSize, float x, float baseline);
float Ascent(std::int32_t pixelSize);
// The face's glyph atlas (coverage in alpha); valid for quads placed since its last rebuild.
std::shared_ptr<Gfx::Texture2D> Atlas();
}  // namespace SwfOverlayText

}  // namespace Veltrane::Core
