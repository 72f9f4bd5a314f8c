#include "core/shell/SwfOverlayGui.h"

#include <algorithm>
#include <cmath>

#include "base/TextEncoding.h"
#include "gfx/Texture2D.h"
#include "rendering/fonts/SwfHostFont.h"

namespace Veltrane::Core {

namespace {

// Glyphs past this size are drawn scaled from it: the atlas stays small.
constexpr std::int32_t kLargestRasterSize = 96;
// A label longer than this is cut: a movie's menu caption cannot make a frame draw without end.
constexpr std::size_t kLongestLabel = 1024;

std::int32_t RasterSize(std::int32_t pixelSize) { return std::clamp(pixelSize, 1, kLargestRasterSize); }

Rendering::SwfHostFont* Face() {
    const std::shared_ptr<Rendering::SwfHostFont>& face = Rendering::SwfHostFont::GetBuiltin();
    return face.get();
}

std::u16string_view Clip(const std::u16string& text) {
    return std::u16string_view(text).substr(0, std::min(text.size(), kLongestLabel));
}

}  // namespace

SwfOverlayGui::FrameScope::FrameScope(SwfOverlayGui& gui) : gui_(gui) {
    gui_.recording_.clear();
    gui_.clips_.clear();
    gui_.tint = {1.0f, 1.0f, 1.0f, 1.0f};
    gui_.inFrame_ = true;
}

SwfOverlayGui::FrameScope::~FrameScope() {
    // Elements not drawn this frame disappear with the last frame's list.
    gui_.shown_.swap(gui_.recording_);
    gui_.recording_.clear();
    gui_.clips_.clear();
    gui_.inFrame_ = false;
}

void SwfOverlayGui::BeginClip(const SwfGuiRect& rect) {
    SwfGuiRect clip = rect;
    if (!clips_.empty()) {
        const SwfGuiRect& outer = clips_.back();
        const float left = std::max(clip.x, outer.x);
        const float top = std::max(clip.y, outer.y);
        const float right = std::min(clip.x + clip.width, outer.x + outer.width);
        const float bottom = std::min(clip.y + clip.height, outer.y + outer.height);
        clip = {left, top, std::max(0.0f, right - left), std::max(0.0f, bottom - top)};
    }
    clips_.push_back(clip);
}

void SwfOverlayGui::EndClip() {
    if (!clips_.empty()) clips_.pop_back();
}

void SwfOverlayGui::ApplyClip(SwfOverlayElement& element) const {
    if (clips_.empty()) return;
    element.clipped = true;
    element.clip = clips_.back();
}

void SwfOverlayGui::DrawTexture(const SwfGuiRect& rect, const std::shared_ptr<Gfx::Texture2D>& texture) {
    if (!texture || !(rect.width > 0.0f) || !(rect.height > 0.0f)) return;
    SwfOverlayElement element;
    element.kind = SwfOverlayElement::Kind::Texture;
    element.rect = rect;
    element.fill = tint;
    element.texture = texture;
    ApplyClip(element);
    recording_.push_back(std::move(element));
}

void SwfOverlayGui::DrawBox(const SwfGuiRect& rect, const Gfx::Color& fill, const Gfx::Color& border, float radius,
                            float borderWidth) {
    if (!(rect.width > 0.0f) || !(rect.height > 0.0f)) return;
    SwfOverlayElement element;
    element.kind = SwfOverlayElement::Kind::Box;
    element.rect = rect;
    element.fill = fill;
    element.border = border;
    element.radius = std::max(0.0f, std::min(radius, std::min(rect.width, rect.height) * 0.5f));
    element.borderWidth = std::max(0.0f, borderWidth);
    ApplyClip(element);
    recording_.push_back(std::move(element));
}

void SwfOverlayGui::Label(const SwfGuiRect& rect, const std::u16string& text, const SwfGuiStyle& style) {
    if (text.empty() || !(rect.width > 0.0f) || !(rect.height > 0.0f)) return;
    SwfOverlayElement element;
    element.kind = SwfOverlayElement::Kind::Label;
    element.rect = rect;
    element.text = std::u16string(Clip(text));
    element.style = style;
    ApplyClip(element);
    recording_.push_back(std::move(element));
}

void SwfOverlayGui::Label(const SwfGuiRect& rect, const std::string& utf8, const SwfGuiStyle& style) {
    Label(rect, TextEncoding::Utf8ToUtf16(utf8), style);
}

SwfGuiStyle::Size SwfGuiStyle::CalcSize(const std::u16string& text) const {
    const std::int32_t size = EffectiveFontSize();
    Size out;
    out.width = SwfOverlayText::Width(text, size) + static_cast<float>(2 * padding);
    out.height = SwfOverlayText::LineHeight(size) + static_cast<float>(2 * padding);
    return out;
}

namespace SwfOverlayText {

float Width(const std::u16string& text, std::int32_t pixelSize) {
    Rendering::SwfHostFont* face = Face();
    const std::u16string_view shown = Clip(text);
    if (!face) return static_cast<float>(shown.size()) * static_cast<float>(pixelSize) * 0.55f;
    const std::int32_t raster = RasterSize(pixelSize);
    const float scale = static_cast<float>(pixelSize) / static_cast<float>(raster);
    face->EnsureGlyphs(shown, raster, 0);
    float width = 0.0f;
    for (const char16_t unit : shown) {
        Rendering::SwfHostFont::GlyphInfo glyph;
        if (face->TryGetGlyph(unit, glyph, raster, 0)) width += static_cast<float>(glyph.advance) * scale;
    }
    return width;
}

float LineHeight(std::int32_t pixelSize) {
    Rendering::SwfHostFont* face = Face();
    if (!face || face->lineHeight <= 0 || face->pixelSize <= 0) return std::ceil(static_cast<float>(pixelSize) * 1.2f);
    return std::ceil(static_cast<float>(face->lineHeight) * static_cast<float>(pixelSize) /
                     static_cast<float>(face->pixelSize));
}

float Ascent(std::int32_t pixelSize) {
    Rendering::SwfHostFont* face = Face();
    if (!face || face->ascent <= 0 || face->pixelSize <= 0) return static_cast<float>(pixelSize) * 0.9f;
    return static_cast<float>(face->ascent) * static_cast<float>(pixelSize) / static_cast<float>(face->pixelSize);
}

std::vector<PlacedGlyph> Place(const std::u16string& text, std::int32_t pixelSize, float x, float baseline) {
    std::vector<PlacedGlyph> placed;
    Rendering::SwfHostFont* face = Face();
    if (!face) return placed;
    const std::u16string_view shown = Clip(text);
    const std::int32_t raster = RasterSize(pixelSize);
    const float scale = static_cast<float>(pixelSize) / static_cast<float>(raster);
    face->EnsureGlyphs(shown, raster, 0);
    float pen = x;
    for (const char16_t unit : shown) {
        Rendering::SwfHostFont::GlyphInfo glyph;
        if (!face->TryGetGlyph(unit, glyph, raster, 0)) continue;
        if (glyph.right > glyph.left && glyph.top > glyph.bottom) {
            PlacedGlyph quad;
            quad.rect.x = pen + static_cast<float>(glyph.left) * scale;
            quad.rect.y = baseline - static_cast<float>(glyph.top) * scale;
            quad.rect.width = static_cast<float>(glyph.right - glyph.left) * scale;
            quad.rect.height = static_cast<float>(glyph.top - glyph.bottom) * scale;
            std::copy(std::begin(glyph.uv), std::end(glyph.uv), quad.uv);
            placed.push_back(quad);
        }
        pen += static_cast<float>(glyph.advance) * scale;
    }
    return placed;
}

std::shared_ptr<Gfx::Texture2D> Atlas() {
    Rendering::SwfHostFont* face = Face();
    return face ? face->atlas : nullptr;
}

}  // namespace SwfOverlayText

}  // namespace Veltrane::Core
