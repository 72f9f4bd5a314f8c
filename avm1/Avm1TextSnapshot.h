// A text snapshot: the frozen character model of the static text a clip
// shows as its direct children (one chunk per static text object, one glyph
// record per glyph that maps back to a character). Both script machines'
// TextSnapshot classes use it. Only the selection and its colour change after
// construction, and they live in the static text objects, so every snapshot
// of a clip sees the same selection. Coordinates are twips of the text space.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/GcObject.h"
#include "base/Matrix2D.h"

namespace Veltrane::Tags {
class SwfFontCharacter;
}

namespace Veltrane::Display {
class DisplayObjectContainer;
class StaticTextObject;
}  // namespace Veltrane::Display

namespace Veltrane::Avm1 {

class Avm1TextSnapshot final : public GcObject {
public:
    using FontResolver = std::function<std::shared_ptr<Tags::SwfFontCharacter>(int32_t, uint16_t)>;
    using UnitConverter = std::function<double(double)>;

    struct GlyphInfo {
        Display::StaticTextObject* textObject = nullptr;
        // Position among all glyph entries of the text object: its selection key.
        int32_t ordinal = 0;
        int32_t index = 0;
        char16_t character = 0;
        std::shared_ptr<Tags::SwfFontCharacter> font;
        // A<<24 | B<<16 | G<<8 | R.
        uint32_t color = 0;
        int32_t height = 0;
        float x = 0;
        float y = 0;
        float advance = 0;
        float fontAdvance = 0;
        float ascent = 0;
        float descent = 0;
    };

    struct TextChunk {
        Display::StaticTextObject* textObject = nullptr;
        int32_t firstIndex = 0;
        std::u16string text;
        std::vector<std::shared_ptr<GlyphInfo>> glyphs;
    };

    struct TextRunInfo {
        int32_t indexInRun = 0;
        bool selected = false;
        std::u16string font;
        // 0xAARRGGBB.
        uint32_t color = 0;
        double height = 0;
        double matrix_a = 0, matrix_b = 0, matrix_c = 0, matrix_d = 0, matrix_tx = 0, matrix_ty = 0;
        double corner0x = 0, corner0y = 0, corner1x = 0, corner1y = 0;
        double corner2x = 0, corner2y = 0, corner3x = 0, corner3y = 0;
    };

    // A snapshot of the clip's static text children (null clip: empty). An
    // empty resolver asks each text object's own resolver.
    static Avm1TextSnapshot* Create(Display::DisplayObjectContainer* clip, FontResolver fontResolver);
    static Avm1TextSnapshot* CreateDetached(FontResolver fontResolver);
    // The text of one static text object, or none.
    static std::optional<std::u16string> Collect(Display::StaticTextObject* textObject);

    void Trace(GcTracer& tracer) override;

    std::shared_ptr<TextChunk> BuildChunk(Display::StaticTextObject* textObject, int32_t firstIndex);
    const std::unordered_map<int32_t, char16_t>& GlyphCharMap(const Tags::SwfFontCharacter& font);

    int32_t Count() const { return static_cast<int32_t>(glyphs.size()); }
    std::u16string GetText(int32_t start, int32_t end, bool includeLineEndings) const;
    int32_t FindText(int32_t start, const std::u16string& text, bool caseSensitive) const;
    void SetSelected(int32_t start, int32_t end, bool select);
    bool GetSelected(int32_t start, int32_t end) const;
    std::u16string GetSelectedText(bool includeLineEndings) const;
    void SetSelectColor(uint32_t rgb);
    std::vector<TextRunInfo> GetTextRunInfo(int32_t beginIndex, int32_t endIndex, const UnitConverter& converter);
    // (glyph matrix, text matrix) into the clip's space.
    std::pair<Types::Matrix2D, Types::Matrix2D> GlyphMatrices(const GlyphInfo& glyph);
    // x, y and maxDistance in pixels of the clip's space; -1 for none.
    int32_t HitTestTextNearPos(float x, float y, float maxDistance);

    Display::DisplayObjectContainer* clip = nullptr;
    std::vector<std::shared_ptr<TextChunk>> chunks;
    std::vector<std::shared_ptr<GlyphInfo>> glyphs;
    std::unordered_map<const Tags::SwfFontCharacter*, std::unordered_map<int32_t, char16_t>> charMaps;
    FontResolver fontResolver;
    std::u16string text;

    // Made by GcNew only.
    Avm1TextSnapshot() = default;

private:
    void CollectClip();
    static bool IsSelected(const GlyphInfo& glyph);
    // [s, e) of the clamped range; false when empty.
    bool ClampRange(int32_t start, int32_t end, int32_t& s, int32_t& e) const;
};

}  // namespace Veltrane::Avm1
