// Device-font faces: one list of family names at one pixel size. Resolves an
// OpenType face per style (with "_sans" and script fallback faces behind it),
// rasterises glyphs on demand into coverage bitmaps and packs them into a
// one-byte-per-pixel atlas texture of its own.
//
// Main thread only; nothing here is locked (face resolution takes the host
// font registry's own lock). Atlas listeners hear of rebuilds only: plain
// placements never move a glyph, so texture coordinates handed out earlier
// stay valid until a listener is told otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rendering/fonts/SwfGlyphOutline.h"

namespace Veltrane::Gfx {
class Texture2D;
}

namespace Veltrane::Rendering {

class SwfOpenTypeFont;

class SwfHostFont {
public:
    struct FaceSlot {
        std::shared_ptr<SwfOpenTypeFont> font;
        bool syntheticBold = false;
        bool syntheticOblique = false;
    };

    struct GlyphInfo {
        std::uint32_t code = 0;
        std::int32_t pixelSize = 0;
        std::uint8_t style = 0;
        std::int32_t advance = 0;
        std::int32_t left = 0, right = 0, bottom = 0, top = 0;
        // bottom-left, bottom-right, top-right, top-left (u, v)
        float uv[8] = {};
    };

    struct Glyph : GlyphInfo {
        std::uint32_t width = 0, height = 0;
        std::vector<std::uint8_t> coverage;  // rows from the top down
        std::int32_t atlasX = -1, atlasY = -1;
        bool placed = false;
    };

    using AtlasListener = std::function<void(SwfHostFont*)>;

    std::vector<std::u16string> familyNames;
    bool isBuiltin = false;
    std::vector<std::string> builtinFiles;
    std::int32_t pixelSize = 1;
    std::int32_t ascent = 0;
    std::int32_t lineHeight = 0;
    std::array<FaceSlot, 4> faces;
    std::array<bool, 4> facesResolved{};
    std::array<FaceSlot, 4> sansFaces;
    std::array<bool, 4> sansResolved{};
    std::array<std::vector<FaceSlot>, 4> scriptFallbacks;
    std::unordered_map<std::uint64_t, Glyph> glyphs;
    std::vector<std::uint64_t> glyphOrder;
    std::unordered_map<std::uint64_t, bool> absentGlyphs;
    std::shared_ptr<Gfx::Texture2D> atlas;
    std::int32_t atlasWidth = 256, atlasHeight = 256;
    std::int32_t penX = 1, shelfY = 1, shelfHeight = 0;

    SwfHostFont();
    ~SwfHostFont();
    SwfHostFont(const SwfHostFont&) = delete;
    SwfHostFont& operator=(const SwfHostFont&) = delete;

    // Empty when the family list resolves to no face for the regular style.
    static std::shared_ptr<SwfHostFont> Create(std::vector<std::u16string> familyNames, std::int32_t pixelSize);
    // The process-wide built-in face over the application's own font files.
    static std::shared_ptr<SwfHostFont> GetBuiltin();
    // A built-in-style face over the given files (the built-in face uses the platform's list).
    static std::shared_ptr<SwfHostFont> CreateFromFiles(std::vector<std::string> files, std::int32_t pixelSize);

    const FaceSlot& GetFace(std::int32_t style);
    const FaceSlot& GetSansFace(std::int32_t style);
    FaceSlot ResolveFace(const std::vector<std::u16string>& names, bool builtin, bool wantBold, bool wantItalic) const;
    // Loads one face; faceOffset is the byte offset of its table directory.
    static std::shared_ptr<SwfOpenTypeFont> LoadFontFile(const std::string& path, std::uint64_t faceOffset);
    static void StyleFromFileName(const SwfOpenTypeFont& font, const std::string& path, bool& isBold, bool& isItalic);
    const FaceSlot* FindScriptFallbackFace(std::int32_t style, std::uint32_t codeUnit, std::int32_t& glyph);
    static const std::vector<std::u16string>& ScriptFallbackFamilies();

    void EnsureGlyphs(std::u16string_view text, std::int32_t pixelSize, std::int32_t style);
    bool TryGetGlyph(std::uint32_t codeUnit, GlyphInfo& out, std::int32_t pixelSize, std::int32_t style) const;

    static std::int32_t AddAtlasListener(AtlasListener callback);
    static void RemoveAtlasListener(std::int32_t id);
    static void NotifyAtlasChanged(SwfHostFont* face);

    static std::uint64_t GlyphKey(std::uint32_t codeUnit, std::int32_t pixelSize, std::int32_t style);

    bool RasterizeGlyph(std::uint32_t codeUnit, std::int32_t size, std::int32_t style, Glyph& glyph);
    // The outline part of rasterising: scale, synthetic styles, bounds and
    // exact-area coverage of segments in font units.
    static void RasterizeOutline(const std::vector<SwfGlyphSegment>& outline, float scale, float advance,
                                 std::int32_t size, bool syntheticBold, bool syntheticOblique, Glyph& glyph);

    bool PlaceGlyph(Glyph& glyph);
    // The largest atlas side: 4096, or less when the device's textures are smaller.
    static std::int32_t AtlasSideLimit();
    void RebuildAtlas(std::int32_t width, std::int32_t height, const std::vector<std::uint64_t>& keepKeys,
                      bool keepAll);

private:
    void CreateAtlas();
    void ComputeMetrics();
};

}  // namespace Veltrane::Rendering
