// The device-font provider's caches (faces, layouts, geometries), its life
// cycle, and the two drawing paths: glyph-quad meshes over the atlas, and
// outline glyphs for hosts with outline faces.
//
// Layout and geometry entries are keyed by the text field and hold it weakly:
// an entry is live only while its owner still points at its key, so a field
// collected and replaced at the same address never receives the old entry.
#include "rendering/fonts/SwfDeviceFontProvider.h"

#include <bit>
#include <cmath>
#include <limits>

#include "base/StringHelpers.h"
#include "gfx/Mesh.h"
#include "gfx/Texture2D.h"
#include "rendering/fonts/SwfOpenTypeFont.h"

namespace Veltrane::Rendering {

namespace {

// Sweeps run when a table has doubled since the last one, never below this size.
constexpr std::size_t MinSweepSize = 64;
constexpr std::int32_t MaxScaledPixelSize = 1024;

std::uint32_t CombineHash(std::uint32_t h, std::uint32_t v) { return h ^ (v + 0x9e3779b9u + h * 64 + (h >> 2)); }

bool SameFloat(float a, float b) {
    return a == b;  // NaN never equal
}

std::int32_t TwipsFromPixels(float pixels) {
    float v = pixels * 20.0f;
    if (std::isnan(v) || v < -2147483648.0f || v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

bool EqualIgnoringCase(std::u16string_view a, std::u16string_view b) {
    return StringEqualsIgnoreCase(a.data(), a.size(), b.data(), b.size());
}

void ReportMetrics(SwfDeviceTextField& field, std::int32_t lines, float width, float lineHeight) {
    field.reported = true;
    field.reportedLines = lines;
    field.reportedWidth = width;
    field.reportedLineHeight = lineHeight;
}

}  // namespace

SwfDeviceFontProvider::SwfDeviceFontProvider() {
    faceCache.max_load_factor(1.0f);
    layoutCache.max_load_factor(1.0f);
    geometryCache.max_load_factor(1.0f);
    atlasListenerId = SwfHostFont::AddAtlasListener([this](SwfHostFont* face) { OnAtlasRebuilt(face); });
}

SwfDeviceFontProvider::~SwfDeviceFontProvider() { Shutdown(); }

void SwfDeviceFontProvider::Shutdown() {
    if (shutDown) return;
    shutDown = true;
    SwfHostFont::RemoveAtlasListener(atlasListenerId);
    geometryCache.clear();
    layoutCache.clear();
    faceCache.clear();
}

void SwfDeviceFontProvider::OnAtlasRebuilt(SwfHostFont* face) {
    std::vector<const GcObject*> keys;
    for (const auto& [key, entry] : geometryCache) {
        if (entry->hostFace.get() == face) keys.push_back(key);
    }
    for (const auto& [key, entry] : layoutCache) {
        if (entry->face && entry->face->face.get() == face) keys.push_back(key);
    }
    for (const GcObject* key : keys) {
        geometryCache.erase(key);
        layoutCache.erase(key);
    }
}

// ---- keys ----

std::uint32_t SwfDeviceFontProvider::HashRunFormats(const SwfDeviceTextField& field) {
    if (field.runs.empty() || !field.runsApply) return 0;
    std::uint32_t h = 17;
    auto floatBits = [](float v) { return v == 0.0f ? 0u : std::bit_cast<std::uint32_t>(v); };
    for (const SwfDeviceTextRun& run : field.runs) {
        h = CombineHash(h, static_cast<std::uint32_t>(run.start));
        h = CombineHash(h, static_cast<std::uint32_t>(run.end));
        h = CombineHash(h, static_cast<std::uint32_t>(run.color));
        h = CombineHash(h, floatBits(run.absoluteSize));
        h = CombineHash(h, floatBits(run.relativeSize));
        std::uint32_t flags =
            (run.bold ? 1u : 0u) + (run.italic ? 2u : 0u) + (run.underline ? 4u : 0u) + (run.explicitStyle ? 8u : 0u);
        if (run.alignment >= 0) flags |= static_cast<std::uint32_t>(run.alignment + 1) * 16;
        h = CombineHash(h, flags);
    }
    return h == 0 ? 1 : h;
}

SwfDeviceFontProvider::LayoutKey SwfDeviceFontProvider::MakeLayoutKey(const SwfDeviceTextField& field) {
    LayoutKey key;
    key.text = field.text;
    key.fontName = field.fontName;
    key.autoSize = field.autoSize;
    key.fontSize = field.fontSize;
    key.xMin = field.xMin;
    key.xMax = field.xMax;
    key.yMin = field.yMin;
    key.yMax = field.yMax;
    key.leftMargin = field.leftMargin;
    key.rightMargin = field.rightMargin;
    key.deviceScale = field.deviceScale;
    key.letterSpacing = field.letterSpacing;
    key.indent = field.indent;
    key.leading = field.leading;
    key.bold = field.bold;
    key.italic = field.italic;
    key.multiline = field.multiline;
    key.wordWrap = field.wordWrap;
    key.password = field.password;
    key.editable = field.editable;
    key.tabStops = field.tabStops;
    key.runsHash = HashRunFormats(field);
    key.runsTextColor = key.runsHash != 0 ? field.textColor : 0;
    return key;
}

bool SwfDeviceFontProvider::LayoutKey::operator==(const LayoutKey& o) const {
    return fontSize == o.fontSize && xMin == o.xMin && xMax == o.xMax && yMin == o.yMin && yMax == o.yMax &&
           leftMargin == o.leftMargin && rightMargin == o.rightMargin && SameFloat(deviceScale, o.deviceScale) &&
           (letterSpacing == o.letterSpacing || (std::isnan(letterSpacing) && std::isnan(o.letterSpacing))) &&
           indent == o.indent && leading == o.leading && bold == o.bold && italic == o.italic &&
           multiline == o.multiline && wordWrap == o.wordWrap && password == o.password && editable == o.editable &&
           runsHash == o.runsHash && runsTextColor == o.runsTextColor && tabStops == o.tabStops && text == o.text &&
           EqualIgnoringCase(fontName, o.fontName) && autoSize == o.autoSize;
}

SwfDeviceFontProvider::GeometryKey SwfDeviceFontProvider::MakeGeometryKey(const SwfDeviceTextField& field,
                                                                          const LayoutKey& key, float renderScale) {
    GeometryKey g;
    g.layout = key;
    g.scrollV = field.storedScrollV;
    g.scrollH = field.storedScrollH;
    g.alignment = static_cast<std::uint8_t>(field.alignment);
    g.gridFitType = field.gridFitType;
    g.antiAliasType = field.antiAliasType;
    g.textColor = field.textColor;
    bool runsApply = !field.runs.empty() && field.runsApply;
    g.horizontalScale = (field.alignment == 1 || runsApply) ? std::fabs(field.renderMatrixA) : 0.0f;
    g.renderScale = renderScale;
    return g;
}

bool SwfDeviceFontProvider::GeometryKey::operator==(const GeometryKey& o) const {
    return layout == o.layout && scrollV == o.scrollV && scrollH == o.scrollH && alignment == o.alignment &&
           gridFitType == o.gridFitType && antiAliasType == o.antiAliasType &&
           SameFloat(horizontalScale, o.horizontalScale) && SameFloat(renderScale, o.renderScale) &&
           textColor == o.textColor;
}

float SwfDeviceFontProvider::QuantizeRenderScale(float scale) {
    if (std::isnan(scale) || std::isinf(scale) || scale <= 0.0f) return 1.0f;
    return std::clamp(std::nearbyint(scale * 4.0f) / 4.0f, 0.25f, 8.0f);
}

// ---- layout cache ----

std::shared_ptr<SwfDeviceFontProvider::CachedLayout> SwfDeviceFontProvider::FindCachedLayout(const GcObject* field) {
    auto it = layoutCache.find(field);
    if (it == layoutCache.end()) return nullptr;
    if (it->second->owner.Get() == field) return it->second;
    layoutCache.erase(it);
    return nullptr;
}

std::shared_ptr<SwfDeviceFontProvider::CachedGeometry> SwfDeviceFontProvider::FindCachedGeometry(
    const GcObject* field) {
    auto it = geometryCache.find(field);
    if (it == geometryCache.end()) return nullptr;
    if (it->second->owner.Get() == field) return it->second;
    geometryCache.erase(it);
    return nullptr;
}

std::shared_ptr<SwfDeviceFontProvider::CachedLayout> SwfDeviceFontProvider::GetCachedLayout(SwfDeviceTextField& field,
                                                                                            const LayoutKey& key) {
    auto entry = FindCachedLayout(field.owner);
    if (entry && entry->key == key) {
        bool inOrder = !field.layoutDirty && field.layoutValid &&
                       (field.embedFonts || SameFloat(field.lastLayoutDeviceScale, field.deviceScale));
        if (!inOrder) ReportMetrics(field, entry->lineCount, entry->textWidth, entry->lineHeight);
        return entry;
    }
    geometryCache.erase(field.owner);
    auto layout = BuildLayout(field);
    if (!layout) {
        layoutCache.erase(field.owner);
        return nullptr;
    }
    return StoreCachedLayout(field, std::move(layout));
}

std::shared_ptr<SwfDeviceFontProvider::CachedLayout> SwfDeviceFontProvider::StoreCachedLayout(
    SwfDeviceTextField& field, std::shared_ptr<Layout> layout) {
    auto record = std::make_shared<CachedLayout>();
    record->owner.Assign(field.owner);
    record->key = MakeLayoutKey(field);
    record->face = layout->face;
    record->textWidth = std::max(0.0f, layout->maxLineWidth * layout->deviceScale);
    record->textHeight = std::max(0.0f, layout->totalHeight);
    record->firstAscent = std::max(0.0f, layout->firstAscent);
    record->firstDescent = std::max(0.0f, layout->firstDescent);
    record->lineHeight = layout->lineHeight;
    record->lineCount = static_cast<std::int32_t>(layout->lines.size());
    record->layout = std::move(layout);
    layoutCache[field.owner] = record;
    if (layoutCache.size() > std::max<std::size_t>(MinSweepSize, 2 * layoutsAtLastSweep)) SweepCaches();
    return record;
}

void SwfDeviceFontProvider::SweepCaches() {
    for (auto it = layoutCache.begin(); it != layoutCache.end();) {
        if (it->second->owner.Get() != it->first)
            it = layoutCache.erase(it);
        else
            ++it;
    }
    for (auto it = geometryCache.begin(); it != geometryCache.end();) {
        if (it->second->owner.Get() != it->first)
            it = geometryCache.erase(it);
        else
            ++it;
    }
    layoutsAtLastSweep = layoutCache.size();
    geometriesAtLastSweep = geometryCache.size();
}

void SwfDeviceFontProvider::RefreshLayoutMetrics(SwfDeviceTextField& field, const LayoutKey& key) {
    if (!field.layoutDirty) return;
    auto entry = FindCachedLayout(field.owner);
    if (entry && entry->key == key) ReportMetrics(field, entry->lineCount, entry->textWidth, entry->lineHeight);
}

void SwfDeviceFontProvider::GetTextBounds(SwfDeviceTextField& field, float& width, float& height) {
    width = height = 0.0f;
    if (!field.owner || shutDown || field.embedFonts) return;
    auto entry = GetCachedLayout(field, MakeLayoutKey(field));
    if (!entry) return;
    width = entry->textWidth;
    height = entry->textHeight;
}

// ---- meshes ----

std::shared_ptr<Gfx::Mesh> SwfDeviceFontProvider::BuildTextMesh(const SwfDeviceTextField& field, const Layout& layout,
                                                                float renderScale) {
    placements.clear();
    PlaceGlyphs(field, layout, placements);
    SwfHostFont* face = layout.face ? layout.face->face.get() : nullptr;
    const bool rescale = renderScale != 1.0f && face;
    auto scaledSize = [&](std::int32_t size) {
        double v = std::nearbyint(static_cast<double>(size) * renderScale);
        if (!(v >= 2)) return 1;
        return static_cast<std::int32_t>(std::min<double>(v, MaxScaledPixelSize));
    };
    if (rescale) {
        std::vector<std::uint64_t> order;
        std::unordered_map<std::uint64_t, std::u16string> groups;
        for (const GlyphPlacement& p : placements) {
            std::int32_t size = p.line->sizes[p.index];
            if (size <= 0) continue;
            std::uint64_t key = (static_cast<std::uint64_t>(scaledSize(size)) << 8) | p.line->styles[p.index];
            auto [it, created] = groups.try_emplace(key);
            if (created) order.push_back(key);
            it->second.push_back(p.line->chars[p.index]);
        }
        for (std::uint64_t key : order)
            face->EnsureGlyphs(groups[key], static_cast<std::int32_t>(key >> 8), static_cast<std::int32_t>(key & 0xFF));
    }
    std::vector<Gfx::Vector3> vertices;
    std::vector<Gfx::Vector2> uvs;
    std::vector<Gfx::Color32Bytes> colors;
    std::vector<std::int32_t> indices;
    const float ds = layout.deviceScale;
    for (const GlyphPlacement& p : placements) {
        const Layout::Line& ln = *p.line;
        SwfHostFont::GlyphInfo glyph = ln.glyphs[p.index];
        float g = 1.0f;
        if (rescale) {
            std::int32_t size = ln.sizes[p.index];
            if (size < 1) continue;
            std::int32_t h = std::clamp(scaledSize(size), 1, MaxScaledPixelSize);
            if (!face->TryGetGlyph(ln.chars[p.index], glyph, h, ln.styles[p.index])) continue;
            g = static_cast<float>(size) / static_cast<float>(h);
        }
        if (!(glyph.left < glyph.right && glyph.bottom < glyph.top)) continue;
        float x = p.x, y = p.y;
        if (field.antiAliasType == 1 && field.gridFitType != 0) {
            float q = field.gridFitType == 1 ? 1.0f : 3.0f;
            y = std::nearbyint(y);
            x = std::nearbyint(x * q) / q;
        }
        float x0 = glyph.left * g * ds + x, x1 = glyph.right * g * ds + x;
        float yTop = y - glyph.top * g, yBottom = y - glyph.bottom * g;
        auto n = static_cast<std::int32_t>(vertices.size());
        vertices.push_back({x0, yTop, 0});
        vertices.push_back({x1, yTop, 0});
        vertices.push_back({x1, yBottom, 0});
        vertices.push_back({x0, yBottom, 0});
        // uv corners: bottom-left, bottom-right, top-right, top-left
        uvs.push_back({glyph.uv[6], glyph.uv[7]});
        uvs.push_back({glyph.uv[4], glyph.uv[5]});
        uvs.push_back({glyph.uv[2], glyph.uv[3]});
        uvs.push_back({glyph.uv[0], glyph.uv[1]});
        std::uint32_t color = layout.perCharFormats ? ln.colors[p.index] : field.textColor;
        Gfx::Color32Bytes bytes{static_cast<std::uint8_t>(color), static_cast<std::uint8_t>(color >> 8),
                                static_cast<std::uint8_t>(color >> 16), static_cast<std::uint8_t>(color >> 24)};
        for (int k = 0; k < 4; ++k) colors.push_back(bytes);
        for (std::int32_t k : {0, 1, 2, 0, 2, 3}) indices.push_back(n + k);
    }
    if (vertices.empty()) return nullptr;
    auto mesh = std::make_shared<Gfx::Mesh>();
    mesh->Clear(false);
    mesh->name = "VeltraneDeviceText";
    mesh->MarkDynamic();
    mesh->SetVertices(vertices);
    mesh->SetUVs(0, uvs);
    mesh->SetColors(colors);
    mesh->SetTriangles(indices, 0, true, 0);
    mesh->RecalculateBounds();
    return mesh;
}

bool SwfDeviceFontProvider::GetTextGeometry(SwfDeviceTextField& field, std::shared_ptr<Gfx::Mesh>& mesh,
                                            std::shared_ptr<Gfx::Texture2D>& texture, float bounds[4], float scale) {
    const float renderScale = QuantizeRenderScale(scale);
    mesh = nullptr;
    texture = nullptr;
    bounds[0] = bounds[1] = bounds[2] = bounds[3] = 0.0f;
    if (!field.owner || shutDown || field.embedFonts) return false;
    LayoutKey key = MakeLayoutKey(field);
    if (key.text.empty()) {
        geometryCache.erase(field.owner);
        return false;
    }
    GeometryKey geometryKey = MakeGeometryKey(field, key, renderScale);
    auto cached = FindCachedGeometry(field.owner);
    if (cached && cached->key == geometryKey && cached->texture && cached->hostFace &&
        cached->texture == cached->hostFace->atlas) {
        mesh = cached->mesh;
        texture = cached->texture;
        std::copy(cached->bounds, cached->bounds + 4, bounds);
        RefreshLayoutMetrics(field, key);
        field.layoutDirty = false;
        return mesh != nullptr;
    }
    geometryCache.erase(field.owner);
    auto entry = GetCachedLayout(field, key);
    if (!entry) return false;
    std::shared_ptr<Layout> layout = entry->layout;
    std::shared_ptr<FontFace> face = layout->face;
    if (face && face->face) texture = face->face->atlas;
    if (!texture) return false;
    auto built = BuildTextMesh(field, *layout, renderScale);
    if (face->face->atlas) texture = face->face->atlas;
    auto record = std::make_shared<CachedGeometry>();
    record->owner.Assign(field.owner);
    record->key = MakeGeometryKey(field, entry->key, renderScale);
    record->hostFace = face->face;
    record->texture = texture;
    record->mesh = built;
    record->bounds[0] = entry->textWidth;
    record->bounds[1] = entry->textHeight;
    record->bounds[2] = entry->firstAscent;
    record->bounds[3] = entry->firstDescent;
    geometryCache[field.owner] = record;
    if (geometryCache.size() > std::max<std::size_t>(MinSweepSize, 2 * geometriesAtLastSweep)) SweepCaches();
    mesh = built;
    std::copy(record->bounds, record->bounds + 4, bounds);
    field.textHeightTwips = TwipsFromPixels(bounds[1]);
    field.layoutDirty = false;
    return mesh != nullptr;
}

bool SwfDeviceFontProvider::GetOutlineGlyphs(SwfDeviceTextField& field, std::vector<OutlineGlyph>& out,
                                             float& deviceScale) {
    out.clear();
    deviceScale = 1.0f;
    if (!field.owner || shutDown || field.embedFonts) return false;
    auto base = SwfHostFontOutlines::GetFace(field.fontName, field.bold, field.italic);
    if (!base) return false;
    LayoutKey key = MakeLayoutKey(field);
    if (key.text.empty()) {
        field.textHeightTwips = 0;
        field.layoutDirty = false;
        return true;
    }
    auto entry = GetCachedLayout(field, key);
    if (!entry) return false;
    const Layout& layout = *entry->layout;
    deviceScale = layout.deviceScale;
    for (auto& slot : outlineFaces) slot = nullptr;
    const std::int32_t defaultStyle = (field.italic ? 2 : 0) + (field.bold ? 1 : 0);
    const float defaultSize = std::max(0.05f, field.fontSize * 0.05f);
    placements.clear();
    PlaceGlyphs(field, layout, placements);
    for (const GlyphPlacement& p : placements) {
        char16_t c = p.line->chars[p.index];
        if (c <= 0x20) continue;
        std::int32_t st = p.line->styles[p.index];
        std::shared_ptr<SwfHostFontOutlines::Face> face = base;
        if (st != defaultStyle) {
            bool bold = (st & ~2) == 1, italic = (st & ~1) == 2;
            auto& slot = outlineFaces[(italic ? 2 : 0) + (bold ? 1 : 0)];
            if (!slot) {
                slot = SwfHostFontOutlines::GetFace(field.fontName, bold, italic);
                if (!slot) slot = base;
            }
            face = slot;
        }
        std::int32_t gi = face->font->FindGlyphIndex(c);
        if (gi <= 0) continue;
        OutlineGlyph glyph;
        glyph.outlines = face;
        glyph.glyphIndex = gi;
        glyph.x = p.x;
        glyph.y = p.y;
        glyph.size = layout.perCharFormats ? static_cast<float>(p.line->sizes[p.index]) : defaultSize;
        glyph.color = layout.perCharFormats ? p.line->colors[p.index] : field.textColor;
        out.push_back(std::move(glyph));
    }
    field.textHeightTwips = TwipsFromPixels(entry->textHeight);
    field.layoutDirty = false;
    return true;
}

}  // namespace Veltrane::Rendering
