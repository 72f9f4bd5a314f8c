// Device-text layout: faces per field format, per-character formats, glyph
// preparation, measuring, hard and soft line breaks, line metrics and the
// placement of the visible lines' glyphs.
#include <algorithm>
#include <cmath>

#include "base/Char.h"
#include "base/SwfCaseMapping.h"
#include "rendering/fonts/SwfDeviceFontProvider.h"
#include "rendering/fonts/SwfFontFamilies.h"
#include "rendering/fonts/SwfHostFontOutlines.h"
#include "rendering/fonts/SwfHostFontRegistry.h"

namespace Veltrane::Rendering {

namespace {

constexpr std::int32_t MaxDevicePixelSize = 512;
constexpr std::size_t MaxCachedFaces = 128;
// Default tab stops when a field sets none: every 40 pixels.
constexpr std::int32_t DefaultTabIntervalTwips = 800;

std::int32_t ClampPixelSize(double value) {
    double rounded = std::nearbyint(value);
    if (!(rounded >= 2)) return 1;
    if (rounded >= MaxDevicePixelSize) return MaxDevicePixelSize;
    return static_cast<std::int32_t>(rounded);
}

bool IsBoldStyle(std::int32_t style) { return (style & ~2) == 1; }
bool IsItalicStyle(std::int32_t style) { return (style & ~1) == 2; }

bool IsIdeographic(char16_t c) {
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xAC00 && c <= 0xD7AF);
}

// Characters that must not start a line (closing brackets and punctuation, small kana).
bool IsNoBreakBefore(char16_t c) {
    static constexpr std::u16string_view forbidden =
        u")]}>,.!?:;%\u3001\u3002\uFF0C\uFF0E\uFF1A\uFF1B\uFF01\uFF1F\u300D\u300F\u3011\uFF09\u3009\u300B\u30FC"
        u"\u3041\u3043\u3045\u3047\u3049\u3063\u3083\u3085\u3087\u30A1\u30A3\u30A5\u30A7\u30A9\u30C3\u30E3\u30E5"
        u"\u30E7\u309D\u309E\u30FD\u30FE";
    return forbidden.find(c) != std::u16string_view::npos;
}

// Characters that must not end a line (opening brackets).
bool IsNoBreakAfter(char16_t c) {
    static constexpr std::u16string_view forbidden = u"([{<\u300C\u300E\u3010\uFF08\u3008\u300A";
    return forbidden.find(c) != std::u16string_view::npos;
}

std::int32_t DefaultNextTabStop(const std::optional<std::vector<std::int32_t>>& stops, std::int32_t position) {
    if (stops) {
        for (std::int32_t stop : *stops) {
            if (stop > position) return stop - position;
        }
    }
    return (position / DefaultTabIntervalTwips + 1) * DefaultTabIntervalTwips - position;
}

bool DefaultCanBreakBefore(std::u16string_view text, std::int32_t index) {
    if (index <= 0 || static_cast<std::size_t>(index) >= text.size()) return false;
    char16_t before = text[index - 1], at = text[index];
    if (IsNoBreakBefore(at) || IsNoBreakAfter(before)) return false;
    if (Char::IsWhiteSpace(before) && !Char::IsWhiteSpace(at)) return true;
    return IsIdeographic(before) || IsIdeographic(at);
}

float DefaultSnapToDevicePixel(float position, float scale) {
    if (!(scale > 0)) return position;
    return std::floor((position - 0.05f) * scale + 0.0001f) / scale;
}

char16_t FoldUnit(char16_t c) { return Types::SwfCaseMapping::UpperCaseUnit(c); }

}  // namespace

SwfDeviceTextHooks& SwfDeviceTextHooks::Installed() {
    static SwfDeviceTextHooks hooks{DefaultNextTabStop, DefaultCanBreakBefore, DefaultSnapToDevicePixel};
    return hooks;
}

std::size_t SwfDeviceFontProvider::FaceKeyHash::operator()(const FaceKey& key) const noexcept {
    std::uint32_t h = 17;
    auto combine = [&h](std::uint32_t v) { h ^= h * 64 + (h >> 2) + v + 0x9e3779b9u; };
    for (char16_t c : key.name) combine(FoldUnit(c));
    h ^= static_cast<std::uint32_t>(key.pixelSize) + h * 64 + (h >> 2) + 0x9e3779b9u;
    h ^= key.style + h * 64 + (h >> 2) + 0x9e3779b9u;
    return h;
}

bool SwfDeviceFontProvider::FaceKeyEqual::operator()(const FaceKey& a, const FaceKey& b) const noexcept {
    if (a.pixelSize != b.pixelSize || a.style != b.style || a.name.size() != b.name.size()) return false;
    for (std::size_t i = 0; i < a.name.size(); ++i) {
        if (FoldUnit(a.name[i]) != FoldUnit(b.name[i])) return false;
    }
    return true;
}

SwfDeviceFontProvider::Layout::Line& SwfDeviceFontProvider::Layout::AddLine() {
    lines.push_back(std::make_unique<Line>());
    return *lines.back();
}

void SwfDeviceFontProvider::MetricsFor(const FontFace& face, float t, float& ascent, float& descent) {
    if (face.hasLineMetrics) {
        ascent = std::floor(t * face.ascentRatio * 20.0f + 0.001f) / 20.0f;
        descent = std::floor(t * face.descentRatio * 20.0f + 0.001f) / 20.0f;
        return;
    }
    float k = t / static_cast<float>(std::max(face.pixelSize, 1));
    const SwfHostFont* host = face.face.get();
    std::int32_t hostAscent = host ? host->ascent : 0;
    std::int32_t hostLineHeight = host ? host->lineHeight : 0;
    ascent = static_cast<float>(hostAscent > 0 ? hostAscent : face.pixelSize) * k;
    descent = std::max(t, static_cast<float>(hostLineHeight) * k) - ascent;
}

std::shared_ptr<SwfDeviceFontProvider::FontFace> SwfDeviceFontProvider::GetFontFace(const SwfDeviceTextField& field) {
    std::int32_t pixelSize = ClampPixelSize(static_cast<double>(field.fontSize) * 0.05);
    std::uint8_t style = static_cast<std::uint8_t>((field.italic ? 2 : 0) + (field.bold ? 1 : 0));
    std::size_t first = 0, last = field.fontName.size();
    while (first < last && Char::IsWhiteSpace(field.fontName[first])) ++first;
    while (last > first && Char::IsWhiteSpace(field.fontName[last - 1])) --last;
    std::u16string name = field.fontName.substr(first, last - first);
    if (name.empty()) name = u"_sans";
    FaceKey key{name, pixelSize, style};
    if (auto it = faceCache.find(key); it != faceCache.end()) return it->second;
    std::vector<std::u16string> families = ResolveFontFamilies(name);
    std::shared_ptr<SwfHostFont> host, face;
    try {
        host = SwfHostFont::Create(families, pixelSize);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        host = nullptr;
    }
    if (host) {
        face = host;
    } else {
        try {
            face = SwfHostFont::GetBuiltin();
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            face = nullptr;
        }
    }
    auto record = std::make_shared<FontFace>();
    record->face = face;
    record->pixelSize = pixelSize;
    record->style = style;
    record->isHostFace = host != nullptr;
    if (record->isHostFace || SwfHostFontOutlines::GetFace(name, field.bold, field.italic)) {
        float ascent = 0, descent = 0;
        if (SwfHostFontRegistry::FindFaceMetrics(families, field.bold, field.italic, ascent, descent)) {
            record->hasLineMetrics = true;
            record->ascentRatio = ascent;
            record->descentRatio = descent;
        }
    }
    // Scripts choose names and sizes freely and every face owns an atlas of up
    // to 4096 x 4096: past this many faces the cache starts afresh. Layouts
    // keep their faces alive, so fields on screen are not disturbed.
    if (faceCache.size() >= MaxCachedFaces) faceCache.clear();
    faceCache.emplace(std::move(key), record);
    return record;
}

std::optional<std::vector<SwfDeviceFontProvider::CharFormat>> SwfDeviceFontProvider::ResolveCharFormats(
    const SwfDeviceTextField& field, const FontFace& face, std::u16string_view text) const {
    if (field.runs.empty() || !field.runsApply || text.empty()) return std::nullopt;
    const std::int32_t n = static_cast<std::int32_t>(text.size());
    const CharFormat fallback{face.pixelSize, face.style, field.textColor};
    std::vector<CharFormat> formats(static_cast<std::size_t>(n), fallback);
    bool differs = false;
    for (const SwfDeviceTextRun& run : field.runs) {
        std::int32_t start = std::clamp(run.start, 0, n);
        std::int32_t end = std::min(run.end, n);
        if (end <= start) continue;
        std::int32_t size = face.pixelSize;
        if (run.absoluteSize >= 0)
            size = ClampPixelSize(run.absoluteSize);
        else if (run.relativeSize != 0.0f || std::isnan(run.relativeSize))
            size = ClampPixelSize(static_cast<double>(run.relativeSize) + field.fontSize * 0.05);
        bool bold = run.bold || (!run.explicitStyle && field.bold);
        bool italic = run.italic || (!run.explicitStyle && field.italic);
        auto style = static_cast<std::uint8_t>((italic ? 2 : 0) + (bold ? 1 : 0));
        std::uint32_t color = field.textColor;
        if (run.color >= 0) {
            std::uint32_t rgb = static_cast<std::uint32_t>(run.color);
            color = ((rgb >> 16) & 0xFF) | (((rgb >> 8) & 0xFF) << 8) | ((rgb & 0xFF) << 16) |
                    (field.textColor & 0xFF000000u);
        }
        if (size == fallback.pixelSize && style == fallback.style && color == fallback.color) continue;
        differs = true;
        for (std::int32_t i = start; i < end; ++i) formats[static_cast<std::size_t>(i)] = {size, style, color};
    }
    if (!differs) return std::nullopt;
    return formats;
}

void SwfDeviceFontProvider::PreloadFormattedGlyphs(const FontFace& face, std::u16string_view text,
                                                   const std::vector<CharFormat>& formats) {
    std::vector<std::uint64_t> order;
    std::unordered_map<std::uint64_t, std::u16string> groups;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint64_t key = (static_cast<std::uint64_t>(formats[i].pixelSize) << 8) | formats[i].style;
        auto [it, created] = groups.try_emplace(key);
        if (created) order.push_back(key);
        it->second.push_back(text[i]);
    }
    for (std::uint64_t key : order)
        face.face->EnsureGlyphs(groups[key], static_cast<std::int32_t>(key >> 8),
                                static_cast<std::int32_t>(key & 0xFF));
}

SwfDeviceFontProvider::Layout::Line& SwfDeviceFontProvider::WrapLine(
    Layout& layout, Layout::Line& line, std::u16string_view text, const FontFace& face,
    const std::optional<std::vector<CharFormat>>& formats) {
    Layout::Line& next = layout.AddLine();
    next.continuation = true;
    const std::int32_t m = static_cast<std::int32_t>(line.chars.size());
    if (m < 2) return next;
    auto canBreak = SwfDeviceTextHooks::Installed().canBreakBefore;
    std::int32_t k = m - 1;
    for (; k >= 1; --k) {
        if (canBreak(text, line.firstChar + k)) break;
    }
    if (k < 1) return next;
    next.firstChar = line.firstChar + k;
    for (std::int32_t j = k; j < m; ++j) {
        next.chars.push_back(line.chars[j]);
        next.glyphs.push_back(line.glyphs[j]);
        next.advances.push_back(line.advances[j]);
        next.colors.push_back(line.colors[j]);
        next.sizes.push_back(line.sizes[j]);
        next.styles.push_back(line.styles[j]);
        next.width += line.advances[j];
        line.width -= line.advances[j];
        if (formats) {
            float a = 0, d = 0;
            MetricsFor(face, static_cast<float>((*formats)[next.firstChar + (j - k)].pixelSize), a, d);
            next.ascent = std::max(next.ascent, a);
            next.descent = std::max(next.descent, d);
        }
    }
    line.chars.resize(k);
    line.glyphs.resize(k);
    line.advances.resize(k);
    line.colors.resize(k);
    line.sizes.resize(k);
    line.styles.resize(k);
    return next;
}

std::shared_ptr<SwfDeviceFontProvider::Layout> SwfDeviceFontProvider::BuildLayout(SwfDeviceTextField& field) {
    std::shared_ptr<FontFace> face = GetFontFace(field);
    if (!face || !face->face) return nullptr;
    const FontFace& F = *face;
    std::u16string text = field.password ? std::u16string(field.text.size(), u'*') : field.text;
    const std::int32_t n = static_cast<std::int32_t>(text.size());
    std::optional<std::vector<CharFormat>> formats = ResolveCharFormats(field, F, text);
    if (formats)
        PreloadFormattedGlyphs(F, text, *formats);
    else
        F.face->EnsureGlyphs(text, F.pixelSize, F.style);

    float t = F.hasLineMetrics ? std::clamp(field.fontSize * 0.05f, 1.0f, 512.0f) : static_cast<float>(F.pixelSize);
    float a = 0, d = 0;
    MetricsFor(F, t, a, d);
    float leading = field.leading * 0.05f;
    auto layout = std::make_shared<Layout>();
    layout->face = face;
    layout->perCharFormats = formats.has_value();
    layout->lineHeight = std::max(1.0f, a + d + leading);
    layout->firstAscent = std::max(1.0f, a);
    layout->firstDescent = std::max(0.0f, layout->lineHeight - layout->firstAscent);
    layout->deviceScale = field.deviceScale;

    bool rectangle = field.xMin <= field.xMax && field.yMin <= field.yMax;
    float fieldWidth = rectangle ? (field.xMax - field.xMin) * 0.05f - 4.0f : -4.0f;
    float wrapWidth = std::max(0.0f, fieldWidth / layout->deviceScale - (field.leftMargin + field.rightMargin) * 0.05f);
    auto raise = [&](Layout::Line& line, std::int32_t pixelSize) {
        float la = 0, ld = 0;
        MetricsFor(F, static_cast<float>(pixelSize), la, ld);
        line.ascent = std::max(line.ascent, la);
        line.descent = std::max(line.descent, ld);
    };
    const SwfDeviceTextHooks& hooks = SwfDeviceTextHooks::Installed();

    Layout::Line* line = &layout->AddLine();
    if (n > 0 && formats) raise(*line, (*formats)[0].pixelSize);
    for (std::int32_t i = 0; i < n; ++i) {
        char16_t c = text[i];
        if (c == 13 || c == 10) {
            if (formats) raise(*line, (*formats)[i].pixelSize);
            line = &layout->AddLine();
            line->firstChar = i + 1;
            if (formats) raise(*line, (*formats)[std::min(i + 1, n - 1)].pixelSize);
            continue;
        }
        if (c == 9) {
            std::uint32_t color = formats ? (*formats)[i].color : field.textColor;
            float advance = hooks.nextTabStop(field.tabStops, static_cast<std::int32_t>(line->width * 20.0f)) * 0.05f;
            line->chars.push_back(c);
            line->glyphs.push_back({});
            line->advances.push_back(advance);
            line->colors.push_back(color);
            line->sizes.push_back(0);
            line->styles.push_back(F.style);
            line->width += advance;
            continue;
        }
        std::int32_t size = formats ? (*formats)[i].pixelSize : F.pixelSize;
        std::uint8_t style = formats ? (*formats)[i].style : F.style;
        std::uint32_t color = formats ? (*formats)[i].color : field.textColor;
        SwfHostFont::GlyphInfo glyph;
        bool glyphOk = F.face->TryGetGlyph(c, glyph, size, style);
        std::int32_t next = -1;
        if (i + 1 < n && (!formats || ((*formats)[i + 1].pixelSize == size && (*formats)[i + 1].style == style)))
            next = text[i + 1];
        float measureSize = formats ? static_cast<float>(size) : std::max(0.05f, field.fontSize * 0.05f);
        float advance =
            MeasureCharAdvance(field.fontName, IsBoldStyle(style), IsItalicStyle(style), c, next, measureSize);
        if (std::isnan(advance)) {
            if (glyphOk && glyph.advance != 0)
                advance = static_cast<float>(glyph.advance);
            else
                advance = static_cast<float>(size) * (Char::IsWhiteSpace(c) ? 0.33f : 0.5f);
        }
        advance += field.letterSpacing;
        float indent = line->continuation ? 0.0f : field.indent * 0.05f;
        float blockIndent = std::max(0, field.blockIndent) * 0.05f;
        if (wrapWidth > 0 && field.wordWrap && c != u' ' && !line->chars.empty() &&
            wrapWidth < indent + blockIndent + line->width + advance) {
            line = &WrapLine(*layout, *line, text, F, formats);
            if (line->chars.empty()) line->firstChar = i;
        }
        if (formats) raise(*line, size);
        line->chars.push_back(c);
        line->glyphs.push_back(glyphOk ? glyph : SwfHostFont::GlyphInfo{});
        line->advances.push_back(advance);
        line->colors.push_back(color);
        line->sizes.push_back(size);
        line->styles.push_back(style);
        line->width += advance;
    }
    float maxWidth = std::max(0.0f, field.indent * 0.05f + layout->lines[0]->width);
    for (std::size_t i = 1; i < layout->lines.size(); ++i) maxWidth = std::max(maxWidth, layout->lines[i]->width);
    layout->maxLineWidth = maxWidth;
    const float lineCount = static_cast<float>(layout->lines.size());
    if (formats) {
        float sum = 0;
        for (auto& l : layout->lines) {
            l->ascent = std::max(1.0f, l->ascent);
            l->height = std::max(1.0f, l->ascent + l->descent + leading);
            sum += l->height;
        }
        layout->firstAscent = layout->lines[0]->ascent;
        layout->lineHeight = sum / lineCount;
        layout->firstDescent = std::max(0.0f, layout->lines[0]->height - layout->lines[0]->ascent);
        layout->totalHeight = sum;
    } else {
        layout->totalHeight = lineCount * layout->lineHeight;
    }
    field.reported = true;
    field.reportedLines = static_cast<std::int32_t>(layout->lines.size());
    field.reportedWidth = layout->maxLineWidth * layout->deviceScale;
    field.reportedLineHeight = layout->lineHeight;
    return layout;
}

void SwfDeviceFontProvider::PlaceGlyphs(const SwfDeviceTextField& field, const Layout& layout,
                                        std::vector<GlyphPlacement>& out) {
    const float a = std::fabs(field.renderMatrixA);
    const float s = layout.deviceScale;
    bool rectangle = field.xMin <= field.xMax && field.yMin <= field.yMax;
    float fieldWidth = rectangle ? (field.xMax - field.xMin) * 0.05f - 4.0f : -4.0f;
    float availWidth = std::max(0.0f, fieldWidth / s - (field.leftMargin + field.rightMargin) * 0.05f);
    float left = field.leftMargin * 0.05f * s + (field.xMin * 0.05f + 2.0f - field.scrollH);
    float top = field.yMin * 0.05f + 2.0f - (field.scrollV == 1 ? 0.0f : field.scrollOffsetY);
    const std::int32_t n = static_cast<std::int32_t>(layout.lines.size());
    std::int32_t first = field.scrollV > 0 ? std::min(field.scrollV, n) - 1 : 0;
    std::int32_t last = std::min(n, std::max(field.bottomScrollV, first + 1));
    float yAcc = top;
    if (layout.perCharFormats) {
        for (std::int32_t i = 0; i < first; ++i) yAcc += layout.lines[i]->height;
    }
    const SwfDeviceTextHooks& hooks = SwfDeviceTextHooks::Installed();
    for (std::int32_t i = first; i < last; ++i) {
        const Layout::Line& ln = *layout.lines[i];
        float x = ln.continuation ? 0.0f : field.indent * 0.05f;
        x += std::max(0, field.blockIndent) * 0.05f;
        std::int32_t align = field.alignmentAt ? field.alignmentAt(ln.firstChar) : 0;
        float w = ln.width;
        if (field.wordWrap) {
            for (std::size_t j = ln.chars.size(); j > 0 && ln.chars[j - 1] == u' '; --j) w -= ln.advances[j - 1];
        }
        float snap = 0;
        if (align == 1) {
            float free = availWidth - x - w;
            if (s * free > 0.05f) {
                x += free;
                float pos = s * x + left;
                snap = hooks.snapToDevicePixel(pos, a) - pos;
            }
        } else if (align == 2) {
            x += std::max(0.0f, (availWidth - x - w) * 0.5f);
        }
        float baseline;
        if (layout.perCharFormats) {
            baseline = ln.ascent + yAcc;
            yAcc += ln.height;
        } else {
            baseline = static_cast<float>(i) * layout.lineHeight + layout.firstAscent + top;
        }
        for (std::size_t j = 0; j < ln.chars.size(); ++j) {
            out.push_back({&ln, static_cast<std::int32_t>(j), s * x + left + snap, baseline});
            x += ln.advances[j];
        }
    }
}

}  // namespace Veltrane::Rendering
