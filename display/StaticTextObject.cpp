#include "display/StaticTextObject.h"

#include <cmath>

#include "tags/SwfFontCharacter.h"
#include "tags/SwfShapeData.h"
#include "tags/SwfTextCharacter.h"

namespace Veltrane::Display {

namespace StaticTextDetail {

// Counts a crossing of the ray from (px, py) towards +x with a quadratic curve
// at parameter t.
int CurveCrossingAt(const Tags::SwfShapeEdge& e, double t, double px) {
    if (!(t >= 0.0 && t < 1.0)) return 0;
    const double u = 1.0 - t;
    const double x = e.StartX * u * u + e.ControlX * 2.0 * u * t + e.EndX * t * t;
    return px < x ? 1 : 0;
}

int CurveCrossings(const Tags::SwfShapeEdge& e, double px, double py) {
    const double a = static_cast<double>(e.StartY) - 2.0 * e.ControlY + e.EndY;
    const double b = 2.0 * (static_cast<double>(e.ControlY) - e.StartY);
    const double c = static_cast<double>(e.StartY) - py;
    if (std::fabs(a) <= 1e-9) {
        if (std::fabs(b) <= 1e-9) return 0;
        return CurveCrossingAt(e, -c / b, px);
    }
    const double d = b * b - 4.0 * a * c;
    if (d <= 1e-9) return 0;
    const double root = std::sqrt(d);
    return CurveCrossingAt(e, (root - b) / (2.0 * a), px) + CurveCrossingAt(e, (-b - root) / (2.0 * a), px);
}

bool InsideShapeRect(const Tags::SwfShapeRect& r, float x, float y) {
    return x >= static_cast<float>(r.XMin) && x <= static_cast<float>(r.XMax) && y >= static_cast<float>(r.YMin) &&
           y <= static_cast<float>(r.YMax);
}

}  // namespace StaticTextDetail

StaticTextObject::StaticTextObject() = default;

// Wraps instead of overflowing; readers only compare for change.
void StaticTextObject::BumpSelectionVersion() {
    selectionVersion = static_cast<std::int32_t>(static_cast<std::uint32_t>(selectionVersion) + 1u);
}

StaticTextObject::~StaticTextObject() = default;

const char* StaticTextObject::GetClassName() const { return "StaticTextObject"; }

TwipsRect StaticTextObject::GetLocalBounds() {
    const std::shared_ptr<Tags::SwfTextCharacter> text = textCharacter;
    return text ? text->Bounds : TwipsRect::Empty;
}

bool StaticTextObject::HitTestContent(bool shapeFlag, Vector2 stagePoint) {
    // Held for the whole test: a script may replace the character meanwhile.
    const std::shared_ptr<Tags::SwfTextCharacter> text = textCharacter;
    if (!text) return false;

    const TwipsRect bounds = GetVisibleBounds(nullptr);
    const bool inBounds = !bounds.IsEmpty() && stagePoint.x >= static_cast<float>(bounds.xMin) &&
                          stagePoint.x <= static_cast<float>(bounds.xMax) &&
                          stagePoint.y >= static_cast<float>(bounds.yMin) &&
                          stagePoint.y <= static_cast<float>(bounds.yMax);
    if (!shapeFlag || !inBounds) return inBounds;
    // Text of the advanced renderer hits by its bounds.
    if (text->UseFlashType) return true;

    Vector2 local;
    if (!TryGlobalToLocal(stagePoint, local)) return false;

    const Types::Matrix2D& m = text->Matrix;
    const float det = m.a * m.d - m.b * m.c;
    if (std::fabs(static_cast<double>(det)) < 1e-12) return false;
    const float x = (m.d * (local.x - m.tx) - m.c * (local.y - m.ty)) / det;
    const float y = (m.a * (local.y - m.ty) - m.b * (local.x - m.tx)) / det;

    std::shared_ptr<Tags::SwfFontCharacter> font;
    float scale = 0.0f;
    float penX = 0.0f;
    float penY = 0.0f;
    for (const auto& record : text->Records) {
        if (!record) continue;
        if (record->HasFont) {
            font = GetFont(record->FontId);
            scale = font && font->EmSize > 0.0f ? static_cast<float>(record->TextHeight) / font->EmSize : 0.0f;
        }
        if (record->HasXOffset) penX = static_cast<float>(record->XOffset);
        if (record->HasYOffset) penY = static_cast<float>(record->YOffset);
        if (!font || !(scale > 0.0f)) continue;

        const float gy = (y - penY) / scale;
        const auto glyphCount = static_cast<std::int64_t>(font->Glyphs.size());
        for (const std::uint64_t entry : record->Glyphs) {
            const auto index = static_cast<std::int32_t>(static_cast<std::uint32_t>(entry));
            const auto advance = static_cast<std::int32_t>(static_cast<std::uint32_t>(entry >> 32));
            if (index >= 0 && index < glyphCount) {
                const std::shared_ptr<Tags::SwfGlyph>& glyph = font->Glyphs[static_cast<std::size_t>(index)];
                Tags::SwfShapeData* shape = glyph ? glyph->Shape.get() : nullptr;
                if (shape) shape->EnsureDecoded();
                if (shape && !shape->Edges.empty()) {
                    Tags::SwfShapeRect glyphBounds = shape->ShapeBounds;
                    if (glyphBounds.XMax < glyphBounds.XMin || glyphBounds.YMax < glyphBounds.YMin)
                        glyphBounds = shape->ComputeBounds();
                    const float gx = (x - penX) / scale;
                    if (StaticTextDetail::InsideShapeRect(glyphBounds, gx, gy) &&
                        GlyphContainsPoint(*shape, Vector2{gx, gy}))
                        return true;
                }
            }
            penX += static_cast<float>(advance);
        }
    }
    return false;
}

bool StaticTextObject::GlyphContainsPoint(const Tags::SwfShapeData& shape, Vector2 point) {
    const float px = point.x;
    const float py = point.y;
    int crossings = 0;
    for (const Tags::SwfShapeEdge& e : shape.Edges) {
        if (e.FillStyle0 < 0 && e.FillStyle1 < 0) continue;
        if (e.IsCurve) {
            crossings += StaticTextDetail::CurveCrossings(e, px, py);
            continue;
        }
        if ((py < e.StartY) != (py < e.EndY) &&
            px < e.StartX + (py - e.StartY) / (e.EndY - e.StartY) * (e.EndX - e.StartX))
            ++crossings;
    }
    return (crossings & 1) != 0;
}

std::shared_ptr<Tags::SwfFontCharacter> StaticTextObject::GetFont(std::uint16_t fontId) {
    if (const auto found = fontCache.find(fontId); found != fontCache.end()) return found->second;
    if (!fontResolver) return nullptr;
    std::shared_ptr<Tags::SwfFontCharacter> font = fontResolver(movieId, fontId);
    if (font) fontCache.emplace(fontId, font);
    return font;
}

void StaticTextObject::SetGlyphSelected(std::int32_t index, bool selected) {
    if (index < 0) return;
    if (selected) {
        if (!selectedGlyphs) selectedGlyphs = std::make_unique<std::unordered_set<std::int32_t>>();
        if (!selectedGlyphs->insert(index).second) return;
    } else {
        if (!selectedGlyphs || selectedGlyphs->empty()) return;
        if (selectedGlyphs->erase(index) == 0) return;
    }
    BumpSelectionVersion();
}

void StaticTextObject::SetSelectionColor(std::uint32_t color) {
    const Color32 value{static_cast<std::uint8_t>(color >> 16), static_cast<std::uint8_t>(color >> 8),
                        static_cast<std::uint8_t>(color), 255};
    if (value == selectionColor) return;
    selectionColor = value;
    BumpSelectionVersion();
}

}  // namespace Veltrane::Display
