#include "avm1/Avm1TextSnapshot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/GcHeap.h"
#include "base/GcTracer.h"
#include "base/SwfCaseMapping.h"
#include "display/DisplayObjectContainer.h"
#include "display/StaticTextObject.h"
#include "tags/SwfFontCharacter.h"
#include "tags/SwfTextCharacter.h"

namespace Veltrane::Avm1 {

namespace Avm1TextSnapshotDetail {

using Types::Matrix2D;

// Inverse with the identity standing in for a singular matrix.
Matrix2D Inverse(const Matrix2D& m) {
    const float det = m.a * m.d - m.b * m.c;
    if (std::fabs(det) < 1e-12f) return Matrix2D{};
    return Matrix2D{
        m.d / det, -m.b / det, -m.c / det, m.a / det, (m.c * m.ty - m.d * m.tx) / det, (m.b * m.tx - m.a * m.ty) / det};
}

// q through `second` first, then `first`.
Matrix2D Compose(const Matrix2D& first, const Matrix2D& second) {
    return Matrix2D{first.a * second.a + first.c * second.b,
                    first.b * second.a + first.d * second.b,
                    first.a * second.c + first.c * second.d,
                    first.b * second.c + first.d * second.d,
                    first.a * second.tx + first.c * second.ty + first.tx,
                    first.b * second.tx + first.d * second.ty + first.ty};
}

struct Point {
    float x;
    float y;
};

Point Apply(const Matrix2D& m, float u, float v) { return {u * m.a + v * m.c + m.tx, u * m.b + v * m.d + m.ty}; }

char16_t Fold(char16_t unit) {
    if (unit <= 0x7F) return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 32) : unit;
    return Types::SwfCaseMapping::ToUpper(unit);
}

}  // namespace Avm1TextSnapshotDetail

using namespace Avm1TextSnapshotDetail;

Avm1TextSnapshot* Avm1TextSnapshot::Create(Display::DisplayObjectContainer* clip, FontResolver fontResolver) {
    auto* snapshot = GcNew<Avm1TextSnapshot>();
    snapshot->clip = clip;
    snapshot->fontResolver = std::move(fontResolver);
    snapshot->CollectClip();
    for (const auto& glyph : snapshot->glyphs) {
        if (glyph->textObject != nullptr) glyph->textObject->SetGlyphSelected(glyph->ordinal, false);
    }
    return snapshot;
}

Avm1TextSnapshot* Avm1TextSnapshot::CreateDetached(FontResolver fontResolver) {
    auto* snapshot = GcNew<Avm1TextSnapshot>();
    snapshot->fontResolver = std::move(fontResolver);
    return snapshot;
}

std::optional<std::u16string> Avm1TextSnapshot::Collect(Display::StaticTextObject* textObject) {
    if (textObject == nullptr) return std::nullopt;
    Avm1TextSnapshot* scratch = CreateDetached(textObject->fontResolver);
    std::shared_ptr<TextChunk> chunk = scratch->BuildChunk(textObject, 0);
    if (!chunk || chunk->text.empty()) return std::nullopt;
    return chunk->text;
}

void Avm1TextSnapshot::Trace(GcTracer& tracer) {
    tracer.Mark(clip);
    for (const auto& chunk : chunks) {
        tracer.Mark(chunk->textObject);
        for (const auto& glyph : chunk->glyphs) tracer.Mark(glyph->textObject);
    }
    for (const auto& glyph : glyphs) tracer.Mark(glyph->textObject);
}

void Avm1TextSnapshot::CollectClip() {
    if (clip == nullptr) return;
    for (Display::DisplayObject* child : clip->children) {
        if (child == nullptr || typeid(*child) != typeid(Display::StaticTextObject)) continue;
        auto* textObject = static_cast<Display::StaticTextObject*>(child);
        std::shared_ptr<TextChunk> chunk = BuildChunk(textObject, Count());
        if (!chunk || chunk->text.empty()) continue;
        chunks.push_back(chunk);
        glyphs.insert(glyphs.end(), chunk->glyphs.begin(), chunk->glyphs.end());
        text += chunk->text;
    }
}

const std::unordered_map<int32_t, char16_t>& Avm1TextSnapshot::GlyphCharMap(const Tags::SwfFontCharacter& font) {
    auto found = charMaps.find(&font);
    if (found != charMaps.end()) return found->second;
    std::unordered_map<int32_t, char16_t> map;
    for (const auto& [code, glyph] : font.CodeTable) {
        const auto index = static_cast<int32_t>(glyph);
        if (code >= 0x10000 || index < 0) continue;
        auto existing = map.find(index);
        if (existing == map.end() || existing->second > code) map[index] = static_cast<char16_t>(code);
    }
    return charMaps.emplace(&font, std::move(map)).first->second;
}

std::shared_ptr<Avm1TextSnapshot::TextChunk> Avm1TextSnapshot::BuildChunk(Display::StaticTextObject* textObject,
                                                                          int32_t firstIndex) {
    if (textObject == nullptr || !textObject->textCharacter) return nullptr;
    auto chunk = std::make_shared<TextChunk>();
    chunk->textObject = textObject;
    chunk->firstIndex = firstIndex;
    std::shared_ptr<Tags::SwfFontCharacter> font;
    int32_t height = 240;
    uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    float x = 0;
    float y = 0;
    int32_t ordinal = 0;
    for (const auto& record : textObject->textCharacter->Records) {
        if (!record) continue;
        if (record->HasFont) {
            if (fontResolver) {
                font = fontResolver(textObject->movieId, record->FontId);
            } else {
                font = textObject->GetFont(record->FontId);
            }
            height = static_cast<int32_t>(record->TextHeight);
        }
        if (record->HasColor) {
            red = record->Color.r;
            green = record->Color.g;
            blue = record->Color.b;
            alpha = record->Color.a;
        }
        if (record->HasXOffset) x = static_cast<float>(record->XOffset);
        if (record->HasYOffset) y = static_cast<float>(record->YOffset);
        if (record->Glyphs.empty()) continue;
        if (!font) return nullptr;
        const auto& map = GlyphCharMap(*font);
        const float em = std::fabs(font->EmSize) > 0.0001f ? font->EmSize : 1024.0f;
        const float scale = static_cast<float>(height) / em;
        float ascent = std::fabs(static_cast<float>(height));
        float descent = 0;
        if (font->HasLayout) {
            if (font->Ascent != 0) ascent = std::fabs(font->Ascent * scale);
            descent = std::fabs(font->Descent * scale);
        }
        const uint32_t color = static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(blue) << 16 |
                               static_cast<uint32_t>(green) << 8 | red;
        for (uint64_t entry : record->Glyphs) {
            const auto index = static_cast<int32_t>(static_cast<uint32_t>(entry));
            const auto advance = static_cast<float>(static_cast<int32_t>(entry >> 32));
            const bool valid = index >= 0 && index < static_cast<int32_t>(font->Glyphs.size());
            const bool zero = advance == 0;
            float fontAdvance = advance;
            if (valid && (font->HasLayout || zero)) {
                const auto& glyph = font->Glyphs[static_cast<std::size_t>(index)];
                fontAdvance = glyph ? static_cast<float>(glyph->Advance) * scale : 0.0f;
            }
            const float step = zero ? fontAdvance : advance;
            if (valid) {
                auto character = map.find(index);
                if (character != map.end()) {
                    auto info = std::make_shared<GlyphInfo>();
                    info->textObject = textObject;
                    info->ordinal = ordinal;
                    info->index = firstIndex + static_cast<int32_t>(chunk->glyphs.size());
                    info->character = character->second;
                    info->font = font;
                    info->color = color;
                    info->height = height;
                    info->x = x;
                    info->y = y;
                    info->advance = step;
                    info->fontAdvance = fontAdvance;
                    info->ascent = ascent;
                    info->descent = descent;
                    chunk->glyphs.push_back(info);
                    chunk->text += character->second;
                }
            }
            ++ordinal;
            x += step;
        }
    }
    return chunk;
}

bool Avm1TextSnapshot::ClampRange(int32_t start, int32_t end, int32_t& s, int32_t& e) const {
    const int32_t n = Count();
    if (n == 0) return false;
    s = std::clamp(start, 0, n - 1);
    e = std::clamp(end, 0, n);
    e = std::max(e, s + 1);
    return true;
}

bool Avm1TextSnapshot::IsSelected(const GlyphInfo& glyph) {
    return glyph.textObject != nullptr && glyph.ordinal >= 0 && glyph.textObject->selectedGlyphs &&
           glyph.textObject->selectedGlyphs->count(glyph.ordinal) != 0;
}

std::u16string Avm1TextSnapshot::GetText(int32_t start, int32_t end, bool includeLineEndings) const {
    int32_t s = 0;
    int32_t e = 0;
    if (!ClampRange(start, end, s, e)) return {};
    std::u16string result;
    bool first = true;
    for (const auto& chunk : chunks) {
        const int32_t from = std::max(s, chunk->firstIndex);
        const int32_t to = std::min(e, chunk->firstIndex + static_cast<int32_t>(chunk->text.size()));
        if (from >= to) continue;
        if (includeLineEndings && !first) result += u'\n';
        result.append(chunk->text, static_cast<std::size_t>(from - chunk->firstIndex),
                      static_cast<std::size_t>(to - from));
        first = false;
    }
    return result;
}

int32_t Avm1TextSnapshot::FindText(int32_t start, const std::u16string& needle, bool caseSensitive) const {
    if (start < 0 || start >= Count() || needle.empty()) return -1;
    if (caseSensitive) {
        const std::size_t found = text.find(needle, static_cast<std::size_t>(start));
        return found == std::u16string::npos ? -1 : static_cast<int32_t>(found);
    }
    for (std::size_t p = static_cast<std::size_t>(start); p + needle.size() <= text.size(); ++p) {
        bool match = true;
        for (std::size_t i = 0; i < needle.size() && match; ++i) match = Fold(text[p + i]) == Fold(needle[i]);
        if (match) return static_cast<int32_t>(p);
    }
    return -1;
}

void Avm1TextSnapshot::SetSelected(int32_t start, int32_t end, bool select) {
    int32_t s = 0;
    int32_t e = 0;
    if (!ClampRange(start, end, s, e)) return;
    for (int32_t i = s; i < e; ++i) {
        const GlyphInfo& glyph = *glyphs[static_cast<std::size_t>(i)];
        if (glyph.textObject != nullptr) glyph.textObject->SetGlyphSelected(glyph.ordinal, select);
    }
}

bool Avm1TextSnapshot::GetSelected(int32_t start, int32_t end) const {
    int32_t s = 0;
    int32_t e = 0;
    if (!ClampRange(start, end, s, e)) return false;
    for (int32_t i = s; i < e; ++i) {
        if (IsSelected(*glyphs[static_cast<std::size_t>(i)])) return true;
    }
    return false;
}

std::u16string Avm1TextSnapshot::GetSelectedText(bool includeLineEndings) const {
    std::u16string result;
    bool any = false;
    for (const auto& chunk : chunks) {
        std::u16string part;
        for (const auto& glyph : chunk->glyphs) {
            if (IsSelected(*glyph)) part += glyph->character;
        }
        if (part.empty()) continue;
        if (includeLineEndings && any) result += u'\n';
        result += part;
        any = true;
    }
    return result;
}

void Avm1TextSnapshot::SetSelectColor(uint32_t rgb) {
    for (const auto& chunk : chunks) {
        if (chunk->textObject != nullptr) chunk->textObject->SetSelectionColor(rgb & 0xFFFFFF);
    }
}

std::pair<Types::Matrix2D, Types::Matrix2D> Avm1TextSnapshot::GlyphMatrices(const GlyphInfo& glyph) {
    Matrix2D placement;
    Matrix2D textMatrix;
    if (Display::StaticTextObject* textObject = glyph.textObject) {
        if (clip == nullptr || textObject->parent == clip) {
            placement = textObject->matrix;
        } else {
            placement = Compose(Inverse(clip->GetRenderMatrix()), textObject->GetRenderMatrix());
        }
        if (textObject->textCharacter) textMatrix = textObject->textCharacter->Matrix;
    }
    const Matrix2D b = Compose(placement, textMatrix);
    Matrix2D a = b;
    a.tx = b.a * glyph.x + b.c * glyph.y + b.tx;
    a.ty = b.b * glyph.x + b.d * glyph.y + b.ty;
    return {a, b};
}

std::vector<Avm1TextSnapshot::TextRunInfo> Avm1TextSnapshot::GetTextRunInfo(int32_t beginIndex, int32_t endIndex,
                                                                            const UnitConverter& converter) {
    const UnitConverter conv = converter ? converter : UnitConverter([](double v) { return v / 20.0; });
    std::vector<TextRunInfo> records;
    const int32_t n = Count();
    if (n == 0) return records;
    int32_t e0 = endIndex < 0 ? 0 : (endIndex == std::numeric_limits<int32_t>::max() ? n : std::min(endIndex + 1, n));
    const int32_t s = std::clamp(beginIndex, 0, n - 1);
    const int32_t e = std::max(e0, s + 1);
    auto rint = [](float v) { return static_cast<double>(std::nearbyint(v)); };
    for (int32_t i = s; i < e; ++i) {
        const GlyphInfo& glyph = *glyphs[static_cast<std::size_t>(i)];
        const auto [a, b] = GlyphMatrices(glyph);
        TextRunInfo info;
        info.indexInRun = glyph.index;
        info.selected = IsSelected(glyph);
        info.font = glyph.font ? glyph.font->FontName : u"";
        const uint32_t w = glyph.color;
        info.color = (w & 0xFF000000u) | (w & 0xFFu) << 16 | (w & 0xFF00u) | (w >> 16 & 0xFFu);
        info.height = conv(static_cast<double>(glyph.height));
        info.matrix_a = b.a;
        info.matrix_b = b.b;
        info.matrix_c = b.c;
        info.matrix_d = b.d;
        info.matrix_tx = conv(rint(a.tx));
        info.matrix_ty = conv(rint(a.ty));
        const float ra = std::nearbyint(glyph.ascent);
        const float rd = std::nearbyint(glyph.descent);
        const float rf = std::nearbyint(glyph.fontAdvance);
        const Point corners[4] = {Apply(b, glyph.x, glyph.y + rd), Apply(b, glyph.x + rf, glyph.y + rd),
                                  Apply(b, glyph.x + rf, glyph.y - ra), Apply(b, glyph.x, glyph.y - ra)};
        double* targets[8] = {&info.corner0x, &info.corner0y, &info.corner1x, &info.corner1y,
                              &info.corner2x, &info.corner2y, &info.corner3x, &info.corner3y};
        for (int corner = 0; corner < 4; ++corner) {
            *targets[corner * 2] = conv(rint(corners[corner].x));
            *targets[corner * 2 + 1] = conv(rint(corners[corner].y));
        }
        records.push_back(info);
    }
    return records;
}

int32_t Avm1TextSnapshot::HitTestTextNearPos(float x, float y, float maxDistance) {
    if (!std::isfinite(x) || !std::isfinite(y)) return -1;
    if (!std::isfinite(maxDistance) || !(maxDistance > 0)) maxDistance = 0;
    int32_t result = -1;
    float best = std::numeric_limits<float>::infinity();
    for (const auto& entry : glyphs) {
        const GlyphInfo& glyph = *entry;
        if (!glyph.font || !glyph.font->HasLayout) continue;
        const Matrix2D a = GlyphMatrices(glyph).first;
        auto pixel = [&a](float u, float v) {
            const Point p = Apply(a, u, v);
            return Point{p.x * 0.05f, p.y * 0.05f};
        };
        const Point bl = pixel(0, glyph.descent);
        const Point br = pixel(glyph.advance, glyph.descent);
        const Point tr = pixel(glyph.advance, -glyph.ascent);
        const Point tl = pixel(0, -glyph.ascent);
        auto cross = [](Point o, Point p, Point q) { return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x); };
        const Point quad[4] = {bl, br, tr, tl};
        float area = 0;
        for (int i = 0; i < 4; ++i) {
            const Point& p = quad[i];
            const Point& q = quad[(i + 1) % 4];
            area += p.x * q.y - p.y * q.x;
        }
        bool inside = false;
        if (std::fabs(area) > 0.00001f) {
            const Point edges[4][2] = {{tl, bl}, {bl, br}, {br, tr}, {tr, tl}};
            bool positive = false;
            bool negative = false;
            for (const auto& edge : edges) {
                const float c = cross(edge[0], edge[1], Point{x, y});
                positive = positive || c > 0.00001f;
                negative = negative || c < -0.00001f;
            }
            inside = !(positive && negative);
        }
        const float cx = (bl.x + br.x + tr.x + tl.x) * 0.25f;
        const float cy = (bl.y + br.y + tr.y + tl.y) * 0.25f;
        const float d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        const bool candidate = inside || (maxDistance > 0 && d2 <= maxDistance * maxDistance);
        if (candidate && d2 < best) {
            best = d2;
            result = glyph.index;
        }
    }
    return result;
}

}  // namespace Veltrane::Avm1
