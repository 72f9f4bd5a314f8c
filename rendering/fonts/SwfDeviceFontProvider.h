// Device-font text: text fields that do not embed their fonts, drawn with the
// host's fonts (or the built-in face). The provider lays a field's text out
// with glyphs from its faces' atlases and places the glyphs of the visible
// lines; character measuring is shared by every runtime.
//
// The provider sits below the display layer, so it reads a text field through
// SwfDeviceTextField, a plain view the text-field layer fills in, and calls
// the text-field rules it needs (tab stops, break opportunities, letter
// spacing) through SwfDeviceTextHooks, which that layer installs.
//
// A provider is used only on the thread of the runtime that owns it; the
// measuring tables are process-wide behind one recursive lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/GcWeak.h"
#include "rendering/fonts/SwfHostFont.h"
#include "rendering/fonts/SwfHostFontOutlines.h"

namespace Veltrane::Gfx {
class Mesh;
class Texture2D;
}  // namespace Veltrane::Gfx

namespace Veltrane::Rendering {

class SwfOpenTypeFont;

// One resolved format run of a text field.
struct SwfDeviceTextRun {
    std::int32_t start = 0, end = 0;
    std::int32_t color = -1;     // 0xRRGGBB, negative when unset
    float absoluteSize = -1.0f;  // pixels, negative when unset
    float relativeSize = 0.0f;   // pixels
    bool bold = false, italic = false, underline = false, explicitStyle = false;
    std::int32_t alignment = -1;  // 0 left, 1 right, 2 center, 3 justify; -1 unset
};

// What the provider reads of a text field, and the few values it hands back.
// Sizes in twips unless named otherwise.
struct SwfDeviceTextField {
    // The field itself: the key of its cache entries, held weakly so that a
    // collected field's entries are never handed to a new field at its address.
    GcObject* owner = nullptr;
    bool embedFonts = false;
    std::u16string text;
    std::u16string autoSize = u"none";
    bool multiline = false, editable = false;
    // The field's own layout state: layout-dirty and layout-valid flags and the
    // device scale of its last layout.
    bool layoutDirty = true, layoutValid = false;
    float lastLayoutDeviceScale = 1.0f;
    std::int32_t alignment = 0;  // default format: 0 left, 1 right, 2 center, 3 justify
    std::uint8_t gridFitType = 0, antiAliasType = 0;
    std::u16string fontName;
    std::int32_t fontSize = 240;
    std::int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    std::int32_t leftMargin = 0, rightMargin = 0, indent = 0, blockIndent = 0, leading = 0;
    bool bold = false, italic = false, wordWrap = false, password = false;
    std::optional<std::vector<std::int32_t>> tabStops;
    std::uint32_t textColor = 0xFF000000u;  // bytes red, green, blue, alpha (red lowest)
    std::vector<SwfDeviceTextRun> runs;
    // The runs are valid and were resolved for the current text.
    bool runsApply = false;
    float deviceScale = 1.0f;
    float letterSpacing = 0.0f;  // pixels
    // Per line start: 0 left, 1 right, 2 center, 3 justify.
    std::function<std::int32_t(std::int32_t firstChar)> alignmentAt;
    // Scrolling as placement uses it (scrollV 1-based, scrollH clamped, pixels)
    // and as stored by the field (unclamped; part of the geometry key).
    std::int32_t scrollV = 1, bottomScrollV = 1;
    float scrollH = 0.0f, scrollOffsetY = 0.0f;
    std::int32_t storedScrollV = 1, storedScrollH = 0;
    float renderMatrixA = 1.0f;

    // Handed back: the metrics a layout reports (line count, text width and
    // line height in pixels; reported is set when they were), the text height
    // in twips written by the geometry paths, and the cleared dirty flag.
    bool reported = false;
    std::int32_t reportedLines = 0;
    float reportedWidth = 0.0f, reportedLineHeight = 0.0f;
    std::int32_t textHeightTwips = 0;
};

// Text-field rules the text-field layer owns; the defaults stand in until it installs its own.
struct SwfDeviceTextHooks {
    // Distance (twips) from position (twips) to the next tab stop; default: the
    // field's stops, then every 40 pixels.
    std::int32_t (*nextTabStop)(const std::optional<std::vector<std::int32_t>>& stops, std::int32_t position) = nullptr;
    // Whether a line may break before text[index]; default: after white space and around CJK ideographs.
    bool (*canBreakBefore)(std::u16string_view text, std::int32_t index) = nullptr;
    // Pixel-snapped start of a right-aligned line at horizontal scale a.
    float (*snapToDevicePixel)(float position, float scale) = nullptr;

    static SwfDeviceTextHooks& Installed();
};

class SwfDeviceFontProvider {
public:
    SwfDeviceFontProvider();
    ~SwfDeviceFontProvider();
    SwfDeviceFontProvider(const SwfDeviceFontProvider&) = delete;
    SwfDeviceFontProvider& operator=(const SwfDeviceFontProvider&) = delete;

    struct FontFace {
        std::shared_ptr<SwfHostFont> face;
        std::int32_t pixelSize = 0;
        std::uint8_t style = 0;
        bool isHostFace = false;
        bool hasLineMetrics = false;
        float ascentRatio = 0.0f, descentRatio = 0.0f;
    };

    struct CharFormat {
        std::int32_t pixelSize = 0;
        std::uint8_t style = 0;
        std::uint32_t color = 0;
    };

    struct Layout {
        struct Line {
            std::vector<char16_t> chars;
            std::vector<SwfHostFont::GlyphInfo> glyphs;
            std::vector<float> advances;
            std::vector<std::uint32_t> colors;
            std::vector<std::int32_t> sizes;
            std::vector<std::uint8_t> styles;
            std::int32_t firstChar = 0;
            float width = 0.0f;
            bool continuation = false;
            float ascent = 0.0f, descent = 0.0f, height = 0.0f;
        };

        std::shared_ptr<FontFace> face;
        std::vector<std::unique_ptr<Line>> lines;
        float maxLineWidth = 0.0f;
        float totalHeight = 0.0f;
        float lineHeight = 0.0f;
        float firstAscent = 0.0f;
        float firstDescent = 0.0f;
        bool perCharFormats = false;
        float deviceScale = 1.0f;

        Line& AddLine();
    };

    struct GlyphPlacement {
        const Layout::Line* line = nullptr;
        std::int32_t index = 0;
        float x = 0.0f, y = 0.0f;
    };

    // The field properties that decide whether a cached layout still holds.
    struct LayoutKey {
        std::u16string text, fontName, autoSize;
        std::int32_t fontSize = 0;
        std::int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
        std::int32_t leftMargin = 0, rightMargin = 0;
        float deviceScale = 1.0f;
        float letterSpacing = 0.0f;
        std::int32_t indent = 0, leading = 0;
        bool bold = false, italic = false, multiline = false, wordWrap = false, password = false, editable = false;
        std::optional<std::vector<std::int32_t>> tabStops;
        std::uint32_t runsHash = 0;
        std::uint32_t runsTextColor = 0;

        bool operator==(const LayoutKey& other) const;
    };

    struct GeometryKey {
        LayoutKey layout;
        std::int32_t scrollV = 0, scrollH = 0;
        std::uint8_t alignment = 0, gridFitType = 0, antiAliasType = 0;
        std::uint32_t textColor = 0;
        float horizontalScale = 0.0f;
        float renderScale = 1.0f;

        bool operator==(const GeometryKey& other) const;
    };

    struct CachedLayout {
        GcWeak<GcObject> owner;
        LayoutKey key;
        std::shared_ptr<FontFace> face;
        std::shared_ptr<Layout> layout;
        float textWidth = 0, textHeight = 0, firstAscent = 0, firstDescent = 0;
        float lineHeight = 0;
        std::int32_t lineCount = 0;
    };

    struct CachedGeometry {
        GcWeak<GcObject> owner;
        GeometryKey key;
        std::shared_ptr<SwfHostFont> hostFace;
        std::shared_ptr<Gfx::Texture2D> texture;
        std::shared_ptr<Gfx::Mesh> mesh;
        float bounds[4] = {};
    };

    struct OutlineGlyph {
        std::shared_ptr<SwfHostFontOutlines::Face> outlines;
        std::int32_t glyphIndex = 0;
        float x = 0, y = 0, size = 0;
        std::uint32_t color = 0;
    };

    void Shutdown();
    bool IsShutDown() const { return shutDown; }

    // Text width and height in pixels, laying the text out when needed.
    void GetTextBounds(SwfDeviceTextField& field, float& width, float& height);
    // A mesh of glyph quads, the atlas it samples and the bounds (text width
    // times device scale, text height, first ascent, first descent).
    bool GetTextGeometry(SwfDeviceTextField& field, std::shared_ptr<Gfx::Mesh>& mesh,
                         std::shared_ptr<Gfx::Texture2D>& texture, float bounds[4], float scale);
    bool GetOutlineGlyphs(SwfDeviceTextField& field, std::vector<OutlineGlyph>& out, float& deviceScale);
    std::shared_ptr<Gfx::Mesh> BuildTextMesh(const SwfDeviceTextField& field, const Layout& layout, float renderScale);

    static LayoutKey MakeLayoutKey(const SwfDeviceTextField& field);
    static std::uint32_t HashRunFormats(const SwfDeviceTextField& field);
    static GeometryKey MakeGeometryKey(const SwfDeviceTextField& field, const LayoutKey& key, float renderScale);
    // The render scale quantised to quarter steps in 0.25 .. 8 (1 for NaN, 0, infinities and negatives).
    static float QuantizeRenderScale(float scale);

    std::shared_ptr<CachedLayout> FindCachedLayout(const GcObject* field);
    std::shared_ptr<CachedGeometry> FindCachedGeometry(const GcObject* field);
    std::shared_ptr<CachedLayout> GetCachedLayout(SwfDeviceTextField& field, const LayoutKey& key);
    std::shared_ptr<CachedLayout> StoreCachedLayout(SwfDeviceTextField& field, std::shared_ptr<Layout> layout);
    void RefreshLayoutMetrics(SwfDeviceTextField& field, const LayoutKey& key);
    void SweepCaches();
    std::size_t LayoutCacheSize() const { return layoutCache.size(); }
    std::size_t GeometryCacheSize() const { return geometryCache.size(); }

    std::shared_ptr<FontFace> GetFontFace(const SwfDeviceTextField& field);
    std::shared_ptr<Layout> BuildLayout(SwfDeviceTextField& field);
    std::optional<std::vector<CharFormat>> ResolveCharFormats(const SwfDeviceTextField& field, const FontFace& face,
                                                              std::u16string_view text) const;
    static void PreloadFormattedGlyphs(const FontFace& face, std::u16string_view text,
                                       const std::vector<CharFormat>& formats);
    static void PlaceGlyphs(const SwfDeviceTextField& field, const Layout& layout, std::vector<GlyphPlacement>& out);

    // Character measuring (process-wide): advance in whole pixels of c followed
    // by next (<= 0 for none) in the device font of that name and style at size
    // pixels; NaN when size is not above 0 or no usable font is found.
    static float MeasureCharAdvance(std::u16string_view name, bool bold, bool italic, std::uint32_t c,
                                    std::int32_t next, float size);
    static std::shared_ptr<SwfOpenTypeFont> GetMeasuringFont(std::u16string_view name, bool bold, bool italic);
    static std::shared_ptr<SwfOpenTypeFont> LoadMeasuringFont(std::u16string_view name, bool bold, bool italic);
    // Twips cut toward zero, then whole pixels rounded half away from zero.
    static float AdvanceToPixels(float size, std::int32_t unitsPerEm, std::int32_t advance);

    std::size_t FaceCacheSize() const { return faceCache.size(); }

private:
    struct FaceKey {
        std::u16string name;
        std::int32_t pixelSize;
        std::uint8_t style;
    };
    struct FaceKeyHash {
        std::size_t operator()(const FaceKey& key) const noexcept;
    };
    struct FaceKeyEqual {
        bool operator()(const FaceKey& a, const FaceKey& b) const noexcept;
    };

    Layout::Line& WrapLine(Layout& layout, Layout::Line& line, std::u16string_view text, const FontFace& face,
                           const std::optional<std::vector<CharFormat>>& formats);
    static void MetricsFor(const FontFace& face, float size, float& ascent, float& descent);

    void OnAtlasRebuilt(SwfHostFont* face);

    std::unordered_map<FaceKey, std::shared_ptr<FontFace>, FaceKeyHash, FaceKeyEqual> faceCache;
    std::unordered_map<const GcObject*, std::shared_ptr<CachedLayout>> layoutCache;
    std::unordered_map<const GcObject*, std::shared_ptr<CachedGeometry>> geometryCache;
    std::uint64_t layoutsAtLastSweep = 0, geometriesAtLastSweep = 0;
    bool shutDown = false;
    std::int32_t atlasListenerId = 0;
    std::vector<GlyphPlacement> placements;
    std::shared_ptr<SwfHostFontOutlines::Face> outlineFaces[4];
};

}  // namespace Veltrane::Rendering
