// Host font faces as vector shapes: device text drawn as filled outlines
// through the shape and mesh path. A face is made only for a font file the
// host font registry lists as registered; that list is empty in this player,
// so every face comes back empty (and cached) and device text is drawn from
// the glyph atlas instead.
//
// One recursive mutex guards the caches, the id counter and every face's glyph
// cache; it is taken before the registry's own lock, never after it.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace Veltrane::Tags {
struct SwfShapeData;
}

namespace Veltrane::Rendering {

class SwfOpenTypeFont;

class SwfHostFontOutlines {
public:
    struct Face {
        std::shared_ptr<SwfOpenTypeFont> font;
        std::uint32_t id = 0;
        std::unordered_map<std::uint32_t, std::shared_ptr<Tags::SwfShapeData>> glyphCache;
    };

    static std::shared_ptr<Face> GetFace(std::u16string_view fontName, bool bold, bool italic);
    static std::shared_ptr<Tags::SwfShapeData> GetGlyph(Face* face, std::int32_t glyphIndex);
    static float UnitsToTwips(const Face* face, float fontSizePixels);

    // Counts registry lookups made by GetFace (requests answered from the cache do none).
    static std::uint64_t LookupCount();
};

}  // namespace Veltrane::Rendering
