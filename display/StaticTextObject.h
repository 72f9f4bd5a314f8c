// Static text (DefineText): precise hit test over glyph outlines and glyph selection.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "display/DisplayObject.h"

namespace Veltrane::Tags {
class SwfFontCharacter;
class SwfTextCharacter;
struct SwfShapeData;
}  // namespace Veltrane::Tags

namespace Veltrane::Display {

class StaticTextObject : public DisplayObject {
public:
    // The font character of (movie id, font id), or null.
    using FontResolver = std::function<std::shared_ptr<Tags::SwfFontCharacter>(std::int32_t, std::uint16_t)>;

    StaticTextObject();
    ~StaticTextObject() override;

    const char* GetClassName() const override;
    TwipsRect GetLocalBounds() override;
    bool HitTestContent(bool shapeFlag, Vector2 stagePoint) override;

    // Resolved once per id; a font the resolver cannot find is asked for again next time.
    std::shared_ptr<Tags::SwfFontCharacter> GetFont(std::uint16_t fontId);
    // Even-odd rule over the filled edges of a glyph, point in glyph units.
    static bool GlyphContainsPoint(const Tags::SwfShapeData& shape, Vector2 point);
    void SetGlyphSelected(std::int32_t index, bool selected);
    // 0xRRGGBB; the alpha is always opaque.
    void SetSelectionColor(std::uint32_t color);

    std::shared_ptr<Tags::SwfTextCharacter> textCharacter;
    FontResolver fontResolver;
    std::unique_ptr<std::unordered_set<std::int32_t>> selectedGlyphs;
    std::unordered_map<std::uint16_t, std::shared_ptr<Tags::SwfFontCharacter>> fontCache;
    // Selected glyphs show yellow until a script sets a colour.
    Color32 selectionColor{255, 255, 0, 255};
    std::int32_t selectionVersion = 0;

private:
    void BumpSelectionVersion();
};

}  // namespace Veltrane::Display
