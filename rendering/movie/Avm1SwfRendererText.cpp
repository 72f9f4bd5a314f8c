// Text: static text glyph by glyph, and text fields (box, border, embedded-font
// lines). Glyph outlines are shapes whose meshes the movie's mesh cache keeps.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/SwfPerfScope.h"
#include "core/SwfDeviceTextView.h"
#include "display/StaticTextObject.h"
#include "display/TextFieldObject.h"
#include "display/TextLayout.h"
#include "gfx/Matrix4x4.h"
#include "gfx/CommandBuffer.h"
#include "gfx/Material.h"
#include "gfx/Mesh.h"
#include "gfx/Shader.h"
#include "gfx/Texture2D.h"
#include "rendering/fonts/SwfDeviceFontProvider.h"
#include "rendering/fonts/SwfHostFontOutlines.h"
#include "rendering/meshes/ShapeMesh.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "rendering/movie/Avm1SwfRenderer.h"
#include "tags/SwfFontCharacter.h"
#include "tags/SwfShapeData.h"
#include "tags/SwfTextCharacter.h"

namespace Veltrane::Rendering {

namespace Avm1SwfRendererText {

// Pixel edges snap with a small bias so that an edge exactly on a half pixel
// does not flip with float noise.
float SnapEdge(float e) { return std::ceil(e - 0.5f - 1.0f / 1024.0f); }

uint32_t CsmWord(bool present, uint8_t gridFit) { return (present ? 1u : 0u) | (static_cast<uint32_t>(gridFit) << 8); }

// Twips of a pixel extent; the smallest value when it does not fit.
int32_t ExtentToTwips(float pixels) {
    const double twips = static_cast<double>(pixels) * 20.0;
    if (!(twips > -2147483649.0 && twips < 2147483648.0)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(twips);
}

}  // namespace Avm1SwfRendererText

Gfx::Matrix4x4 Avm1SwfRenderer::SnapGlyphMatrix(uint32_t csm, const Gfx::Matrix4x4& matrix) const {
    const uint32_t mode = (csm >> 8) & 0xFF;
    if ((csm & 1u) == 0 || mode == 0 || !highQualityText_) return matrix;
    float sx = hasExplicitTarget_ ? pixelScaleX_ : 1.0f;
    float sy = hasExplicitTarget_ ? pixelScaleY_ : 1.0f;
    sx = std::max(sx, 0.0001f);
    sy = std::max(sy, 0.0001f);
    const float k = mode == 2 ? 3.0f : 1.0f;
    const float tx = matrix[12];
    const float ty = matrix[13];
    Gfx::Matrix4x4 out = matrix;
    out[12] = std::nearbyint(tx * sx * k) / (sx * k);
    out[13] = std::nearbyint(ty * sy) / sy;
    return out;
}

void Avm1SwfRenderer::DrawStaticText(Gfx::CommandBuffer* commands, Display::StaticTextObject* text,
                                     const Types::ColorTransform& cx, int32_t level, SwfStencilPass pass,
                                     const Gfx::Matrix4x4& matrix, uint8_t blend) {
    const std::shared_ptr<Tags::SwfTextCharacter> definition = text->textCharacter;
    if (!definition || !meshCaches_) return;
    SwfMeshCache* cache = meshCaches_(text->movieId);
    if (cache == nullptr) return;
    const Types::Matrix2D& tm = definition->Matrix;
    Gfx::Matrix4x4 local = Gfx::Matrix4x4::Affine2D(tm.a, tm.b, tm.c, tm.d, tm.tx * 0.05f, tm.ty * 0.05f);
    const Gfx::Matrix4x4 s = matrix * local;
    const uint32_t csm = Avm1SwfRendererText::CsmWord(definition->UseFlashType, definition->GridFit);
    Types::Color32 colour{0, 0, 0, 255};
    float x = 0;
    float y = 0;
    float scale = 1;
    std::shared_ptr<Tags::SwfFontCharacter> font;
    uint16_t fontId = 0;
    int32_t ordinal = 0;
    for (const std::shared_ptr<Tags::SwfTextRecord>& record : definition->Records) {
        if (!record) continue;
        if (record->HasFont) {
            font = text->GetFont(record->FontId);
            fontId = record->FontId;
            scale = font && font->EmSize > 0 ? static_cast<float>(record->TextHeight) / font->EmSize : 0.0f;
            if (!font) scale = 0;
        }
        if (record->HasColor) colour = record->Color;
        if (record->HasXOffset) x = static_cast<float>(record->XOffset);
        if (record->HasYOffset) y = static_cast<float>(record->YOffset);
        if (!font || !(scale > 0)) continue;
        const Types::ColorTransform tint = TintColorTransform(colour, cx);
        for (uint64_t entry : record->Glyphs) {
            const uint32_t index = static_cast<uint32_t>(entry & 0xFFFFFFFFu);
            const auto advance = static_cast<float>(static_cast<int32_t>(entry >> 32));
            if (pass == SwfStencilPass::Content && font->HasLayout && text->selectedGlyphs &&
                text->selectedGlyphs->count(ordinal) != 0) {
                const float ascent = font->Ascent != 0 ? font->Ascent * scale : static_cast<float>(record->TextHeight);
                float extent = advance;
                if (extent == 0 && index < font->Glyphs.size() && font->Glyphs[index]) {
                    const Tags::SwfGlyph& glyph = *font->Glyphs[index];
                    extent = glyph.Advance != 0 ? glyph.Advance * scale
                                                : static_cast<float>(glyph.Bounds.xMax - glyph.Bounds.xMin) * scale;
                    if (extent == 0) extent = font->EmSize * 0.5f * scale;
                }
                const float depth = std::fabs(font->Descent * scale) + std::fabs(ascent);
                if (depth > 0 && extent != 0) {
                    FillRect(commands, text->selectionColor, cx, level, SwfStencilPass::Content,
                             std::min(x, x + extent) * 0.05f, (y - std::fabs(ascent)) * 0.05f,
                             std::fabs(extent) * 0.05f, depth * 0.05f, s, blend);
                }
            }
            if (index < font->Glyphs.size() && font->Glyphs[index] && font->Glyphs[index]->Shape &&
                !font->Glyphs[index]->Shape->Edges.empty()) {
                std::shared_ptr<ShapeMesh> mesh =
                    cache->BuildDefinitionMesh(font->Glyphs[index]->Shape, GlyphMeshKey(fontId, index));
                if (mesh && mesh->mesh) {
                    const Gfx::Matrix4x4 g =
                        SnapGlyphMatrix(csm, s * Gfx::Matrix4x4::TranslateScale(x * 0.05f, y * 0.05f, scale, scale));
                    for (size_t i = 0; i < mesh->paints.size(); ++i) {
                        if (pass != SwfStencilPass::Content && mesh->paints[i].stroke != 0) continue;
                        DrawMeshPaint(commands, *mesh, i, tint, level, g, pass, blend);
                    }
                }
            }
            x += advance;
            ++ordinal;
        }
    }
}

Avm1SwfRenderer::PixelRect Avm1SwfRenderer::ComputeTextFieldPixelRect(float px, float py, float width, float height,
                                                                      const Gfx::Matrix4x4& m) const {
    PixelRect out;
    const bool straight = std::fabs(m[1]) <= 0.000001f && std::fabs(m[4]) <= 0.000001f;
    const bool quarter = std::fabs(m[0]) <= 0.000001f && std::fabs(m[5]) <= 0.000001f;
    if (!straight && !quarter) return out;
    const float sx = std::max(0.0001f, hasExplicitTarget_ ? pixelScaleX_ : 1.0f);
    const float sy = std::max(0.0001f, hasExplicitTarget_ ? pixelScaleY_ : 1.0f);
    auto map = [&](float x, float y, float& ox, float& oy) {
        ox = (m[0] * x + m[4] * y + m[12]) * sx;
        oy = (m[1] * x + m[5] * y + m[13]) * sy;
    };
    float ax, ay, bx, by;
    map(px, py, ax, ay);
    map(px + width, py + height, bx, by);
    const float left = std::min(ax, bx), right = std::max(ax, bx);
    const float top = std::min(ay, by), bottom = std::max(ay, by);
    if (!(right - left > 0) || !(bottom - top > 0)) return out;
    const float l = Avm1SwfRendererText::SnapEdge(left);
    const float t = Avm1SwfRendererText::SnapEdge(top);
    out.aligned = true;
    out.x = l;
    out.y = t;
    out.width = Avm1SwfRendererText::SnapEdge(right) - l;
    out.height = Avm1SwfRendererText::SnapEdge(bottom) - t;
    out.matrix = Gfx::Matrix4x4::TranslateScale(0, 0, 1.0f / sx, 1.0f / sy);
    return out;
}

void Avm1SwfRenderer::FillTextFieldRect(Gfx::CommandBuffer* commands, Types::Color32 colour,
                                        const Types::ColorTransform& cx, int32_t level, SwfStencilPass pass, float x,
                                        float y, float width, float height, const Gfx::Matrix4x4& m, uint8_t blend) {
    if (!(width > 0) || !(height > 0)) return;
    if (std::fabs(m[1]) <= 0.000001f && std::fabs(m[4]) <= 0.000001f) {
        const float sx = std::max(0.0001f, hasExplicitTarget_ ? pixelScaleX_ : 1.0f);
        const float sy = std::max(0.0001f, hasExplicitTarget_ ? pixelScaleY_ : 1.0f);
        const float x0 = (m[0] * x + m[12]) * sx, x1 = (m[0] * (x + width) + m[12]) * sx;
        const float y0 = (m[5] * y + m[13]) * sy, y1 = (m[5] * (y + height) + m[13]) * sy;
        const float l = Avm1SwfRendererText::SnapEdge(std::min(x0, x1));
        const float r = Avm1SwfRendererText::SnapEdge(std::max(x0, x1));
        const float t = Avm1SwfRendererText::SnapEdge(std::min(y0, y1));
        const float b = Avm1SwfRendererText::SnapEdge(std::max(y0, y1));
        if (!(r > l) || !(b > t)) return;
        FillRect(commands, colour, cx, level, pass, l / sx, t / sy, (r - l) / sx, (b - t) / sy, Gfx::Matrix4x4(),
                 blend);
        return;
    }
    FillRect(commands, colour, cx, level, pass, x, y, width, height, m, blend);
}

void Avm1SwfRenderer::DrawRectOutline(Gfx::CommandBuffer* commands, Types::Color32 colour,
                                      const Types::ColorTransform& cx, int32_t level, SwfStencilPass pass, float x,
                                      float y, float width, float height, const Gfx::Matrix4x4& m, uint8_t blend) {
    const float sx = std::max(0.0001f, hasExplicitTarget_ ? pixelScaleX_ : 1.0f);
    const float sy = std::max(0.0001f, hasExplicitTarget_ ? pixelScaleY_ : 1.0f);
    const float cornersX[4] = {x, x + width, x + width, x};
    const float cornersY[4] = {y, y, y + height, y + height};
    float px[4], py[4];
    for (int i = 0; i < 4; ++i) {
        px[i] = (m[0] * cornersX[i] + m[4] * cornersY[i] + m[12]) * sx;
        py[i] = (m[1] * cornersX[i] + m[5] * cornersY[i] + m[13]) * sy;
    }
    const Gfx::Matrix4x4 back = Gfx::Matrix4x4::TranslateScale(0, 0, 1.0f / sx, 1.0f / sy);
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        const float ex = px[j] - px[i];
        const float ey = py[j] - py[i];
        if (i == 3 ? !(ex * ex + ey * ey > 0.00000001f) : (ex == 0 && ey == 0)) continue;
        const bool horizontal = std::fabs(ex) >= std::fabs(ey);
        const float nx = horizontal ? 0.0f : 1.0f;
        const float ny = horizontal ? 1.0f : 0.0f;
        Gfx::Matrix4x4 edge;
        edge[0] = ex;
        edge[1] = ey;
        edge[4] = nx;
        edge[5] = ny;
        edge[12] = px[i] - 0.5f * nx;
        edge[13] = py[i] - 0.5f * ny;
        FillRect(commands, colour, cx, level, pass, 0, 0, 1, 1, back * edge, blend);
    }
}

void Avm1SwfRenderer::DrawTextField(Gfx::CommandBuffer* commands, Display::TextFieldObject* field,
                                    const Types::ColorTransform& cxIn, int32_t level, SwfStencilPass pass,
                                    const Gfx::Matrix4x4& m, uint8_t blend) {
    Core::SwfPerfScope scope(Core::SwfPerfCategory::TextRender);
    const bool device = !field->embedFonts;
    const Tags::SwfFontCharacter* font = field->fontCharacter.get();
    const bool missingFont = !device && (font == nullptr || !(font->EmSize > 0));
    if (device && pass != SwfStencilPass::Content) return;
    Types::ColorTransform cx = cxIn;
    if (device && filterDepth_ == 0 && !offscreenDraw_) {
        // Device text ignores alpha on screen.
        cx.alphaMultiplier = 1;
        cx.alphaOffset = 0;
    }
    field->ApplyAutoSize();
    field->Layout();
    if (field->textBounds.xMax < field->textBounds.xMin || field->textBounds.yMax < field->textBounds.yMin) return;
    const Types::TwipsRect bounds = field->DrawnBox();
    const float px = bounds.xMin * 0.05f;
    const float py = bounds.yMin * 0.05f;
    const float zw = static_cast<float>((static_cast<double>(bounds.xMax) - bounds.xMin) * 0.05);
    const float zh = static_cast<float>((static_cast<double>(bounds.yMax) - bounds.yMin) * 0.05);
    const PixelRect aligned = ComputeTextFieldPixelRect(px, py, zw, zh, m);
    float bx = px, by = py, bw = zw, bh = zh, ux = 1, uy = 1;
    Gfx::Matrix4x4 bm = m;
    if (aligned.aligned) {
        bx = aligned.x;
        by = aligned.y;
        bw = aligned.width;
        bh = aligned.height;
        bm = aligned.matrix;
    } else {
        const float sx = std::max(0.0001f, hasExplicitTarget_ ? pixelScaleX_ : 1.0f);
        const float sy = std::max(0.0001f, hasExplicitTarget_ ? pixelScaleY_ : 1.0f);
        ux = 1.0f / std::max(0.0001f, sx * std::sqrt(m[0] * m[0] + m[1] * m[1]));
        uy = 1.0f / std::max(0.0001f, sy * std::sqrt(m[4] * m[4] + m[5] * m[5]));
    }
    if (field->background)
        FillTextFieldRect(commands, field->backgroundColor, cx, level, pass, bx, by, bw, bh, bm, blend);
    if (field->border) {
        const Types::Color32 c = field->borderColor;
        if (!device && !aligned.aligned) {
            DrawRectOutline(commands, c, cx, level, pass, px, py, zw, zh, m, blend);
        } else {
            FillTextFieldRect(commands, c, cx, level, pass, bx, by, bw + ux, uy, bm, blend);
            FillTextFieldRect(commands, c, cx, level, pass, bx, by + bh, bw, uy, bm, blend);
            FillTextFieldRect(commands, c, cx, level, pass, bx, by + uy, ux, bw > 0 ? bh : bh - uy, bm, blend);
            FillTextFieldRect(commands, c, cx, level, pass, bx + bw, by + uy, ux, bh - uy, bm, blend);
            if (bw > 0 && !device) {
                const Types::Color32 corner{c.r, c.g, c.b, static_cast<uint8_t>((5 * c.a) / 8)};
                FillTextFieldRect(commands, corner, cx, level, pass, bx + bw, by + bh, ux, uy, bm, blend);
            }
        }
    }
    selection_ = TextFieldSelection{};
    if (pass != SwfStencilPass::Content || !textSelections_ || !textSelections_(field, selection_)) {
        // A missing embedded font leaves the text out, not the box.
        if (!missingFont) DrawTextFieldGlyphs(commands, field, cx, level, pass, px, py, zw, zh, m, blend, device);
        return;
    }
    // The record is the renderer's scratch, reused from field to field.
    const TextFieldSelection& selection = selection_;
    for (const RenderRect& r : selection.highlights) {
        FillRect(commands, selection.highlightColor, cx, level, SwfStencilPass::Content, r.x, r.y, r.width, r.height, m,
                 blend);
    }
    if (!missingFont) {
        DrawTextFieldGlyphs(commands, field, cx, level, pass, px, py, zw, zh, m, blend, device,
                            device ? -1 : selection.start, device ? -1 : selection.end);
        if (device && level <= 196 && !selection.highlights.empty()) {
            // Device text shows white inside the highlight: the text again,
            // every colour mapped to white, through a stencil of the highlights.
            for (const RenderRect& r : selection.highlights) {
                FillRect(commands, {255, 255, 255, 255}, Types::ColorTransform(), level, SwfStencilPass::MaskWrite, r.x,
                         r.y, r.width, r.height, m, 0);
            }
            Types::ColorTransform white;
            white.redMultiplier = 0;
            white.greenMultiplier = 0;
            white.blueMultiplier = 0;
            white.alphaMultiplier = cx.alphaMultiplier;
            white.redOffset = cx.redMultiplier + cx.redOffset;
            white.greenOffset = cx.greenMultiplier + cx.greenOffset;
            white.blueOffset = cx.blueMultiplier + cx.blueOffset;
            white.alphaOffset = cx.alphaOffset;
            DrawTextFieldGlyphs(commands, field, white, level + 1, pass, px, py, zw, zh, m, blend, device);
            for (const RenderRect& r : selection.highlights) {
                FillRect(commands, {255, 255, 255, 255}, Types::ColorTransform(), level, SwfStencilPass::MaskClear, r.x,
                         r.y, r.width, r.height, m, 0);
            }
        }
    }
    if (selection.caretVisible) {
        const RenderRect& c = selection.caret;
        FillTextFieldRect(commands, selection.caretColor, cx, level, SwfStencilPass::Content, c.x, c.y, c.width,
                          c.height, m, blend);
    }
}

SwfDeviceFontProvider* Avm1SwfRenderer::DeviceFontProvider() {
    if (deviceFonts_ != nullptr) return deviceFonts_;
    if (!ownDeviceFonts_) ownDeviceFonts_ = std::make_shared<SwfDeviceFontProvider>();
    return ownDeviceFonts_.get();
}

void Avm1SwfRenderer::TextCsmValues(bool advanced, bool highQuality, float thickness, float sharpness, float out[4]) {
    if (!advanced || !highQuality) {
        out[0] = out[1] = out[2] = 0;
        out[3] = 1;
        return;
    }
    out[0] = 1;
    out[1] = std::isfinite(thickness) ? std::clamp(thickness, -200.0f, 200.0f) : 0.0f;
    out[2] = std::isfinite(sharpness) ? std::clamp(sharpness, -400.0f, 400.0f) : 0.0f;
    out[3] = 1;
}

void Avm1SwfRenderer::DrawDeviceFontText(Gfx::CommandBuffer* commands, Display::TextFieldObject* field,
                                         const Types::ColorTransform& cx, int32_t level, SwfStencilPass pass,
                                         const Gfx::Matrix4x4& m, uint8_t blend) {
    SwfDeviceFontProvider* provider =
        field->deviceFontProvider != nullptr ? field->deviceFontProvider : DeviceFontProvider();
    if (provider == nullptr) {
        field->deviceTextExtent = field->text.empty() ? 0 : field->fallbackTextExtent;
        field->SetLayoutDirty(false);
        return;
    }
    SwfDeviceTextField view = Core::DeviceTextView(*field);
    view.scrollV = field->GetScrollV();
    view.bottomScrollV = field->GetBottomScrollV();
    view.scrollH = static_cast<float>(field->scrollH);
    view.scrollOffsetY = field->GetScrollPosition();
    view.storedScrollV = field->GetScrollV();
    view.storedScrollH = field->scrollH;
    view.renderMatrixA = m[0];
    float layoutScale = 1.0f;
    if (provider->GetOutlineGlyphs(view, hostGlyphs_, layoutScale)) {
        DrawHostGlyphRuns(commands, field, hostGlyphs_, layoutScale, cx, level, pass, m, blend);
        field->deviceTextExtent = view.textHeightTwips;
        field->SetLayoutDirty(false);
        return;
    }
    const float scale = std::sqrt(m[4] * m[4] + m[5] * m[5]) * (hasExplicitTarget_ ? pixelScaleY_ : 1.0f);
    std::shared_ptr<Gfx::Mesh> mesh;
    std::shared_ptr<Gfx::Texture2D> texture;
    float bounds[4] = {0, 0, 0, 0};
    const bool made = provider->GetTextGeometry(view, mesh, texture, bounds, scale);
    field->SetLayoutDirty(false);
    if (!made || !mesh || !texture) {
        field->deviceTextExtent = field->text.empty() ? 0 : field->fallbackTextExtent;
        return;
    }
    field->deviceTextExtent = Avm1SwfRendererText::ExtentToTwips(bounds[1]);
    auto material = GetMaterial(SwfPaintKind::Bitmap, blend, level, pass);
    if (!material) return;
    float csm[4];
    TextCsmValues(field->antiAliasType == 1, highQualityText_, field->thickness, field->sharpness, csm);
    properties_.Clear();
    properties_.SetTexture(Gfx::Shader::PropertyToID("_MainTex"), texture);
    properties_.SetVector(Gfx::Shader::PropertyToID("_BitmapSampling"), 0, 1, 0, 0);
    properties_.SetVector(Gfx::Shader::PropertyToID("_CxMul"), cx.redMultiplier, cx.greenMultiplier, cx.blueMultiplier,
                          cx.alphaMultiplier);
    properties_.SetVector(Gfx::Shader::PropertyToID("_CxAdd"), cx.redOffset, cx.greenOffset, cx.blueOffset,
                          cx.alphaOffset);
    properties_.SetVector(Gfx::Shader::PropertyToID("_TextCsm"), csm[0], csm[1], csm[2], csm[3]);
    const Gfx::Matrix4x4 snapped =
        SnapGlyphMatrix(Avm1SwfRendererText::CsmWord(field->antiAliasType == 1, field->gridFitType), m);
    commands->DrawMesh(mesh, snapped, material, 0, 0, &properties_);
    ++drawCalls_;
}

void Avm1SwfRenderer::DrawHostGlyphRuns(Gfx::CommandBuffer* commands, Display::TextFieldObject* field,
                                        const std::vector<SwfDeviceFontProvider::OutlineGlyph>& glyphs,
                                        float layoutScale, const Types::ColorTransform& cx, int32_t level,
                                        SwfStencilPass pass, const Gfx::Matrix4x4& m, uint8_t blend) {
    SwfMeshCache* cache = meshCaches_ ? meshCaches_(field->movieId) : nullptr;
    if (cache == nullptr) return;
    const uint32_t csm = Avm1SwfRendererText::CsmWord(field->antiAliasType == 1, field->gridFitType);
    const float stretch = std::isfinite(layoutScale) && layoutScale > 0 ? layoutScale : 1.0f;
    for (const SwfDeviceFontProvider::OutlineGlyph& glyph : glyphs) {
        SwfHostFontOutlines::Face* face = glyph.outlines.get();
        if (face == nullptr) continue;
        std::shared_ptr<Tags::SwfShapeData> outline = SwfHostFontOutlines::GetGlyph(face, glyph.glyphIndex);
        if (!outline || outline->Edges.empty()) continue;
        std::shared_ptr<ShapeMesh> mesh =
            cache->BuildDefinitionMesh(outline, HostGlyphMeshKey(face->id, glyph.glyphIndex));
        if (!mesh || !mesh->mesh || mesh->paints.empty()) continue;
        const float s = SwfHostFontOutlines::UnitsToTwips(face, glyph.size);
        const Gfx::Matrix4x4 g =
            SnapGlyphMatrix(csm, m * Gfx::Matrix4x4::TranslateScale(glyph.x, glyph.y, s * stretch, s));
        const uint32_t c = glyph.color;
        const Types::ColorTransform tint =
            TintColorTransform({static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16),
                                static_cast<uint8_t>(c >> 24)},
                               cx);
        for (size_t k = 0; k < mesh->paints.size(); ++k) {
            if (pass != SwfStencilPass::Content && mesh->paints[k].stroke != 0) continue;
            DrawMeshPaint(commands, *mesh, k, tint, level, g, pass, blend);
        }
    }
}

void Avm1SwfRenderer::DrawTextFieldGlyphs(Gfx::CommandBuffer* commands, Display::TextFieldObject* field,
                                          const Types::ColorTransform& cx, int32_t level, SwfStencilPass pass, float px,
                                          float py, float width, float height, const Gfx::Matrix4x4& m, uint8_t blend,
                                          bool device, int32_t selectionStart, int32_t selectionEnd) {
    const std::shared_ptr<Tags::SwfFontCharacter> font = field->fontCharacter;
    std::u16string text = field->DisplayText();
    if ((!device && !font) || text.empty()) {
        if (device) field->deviceTextExtent = 0;
        field->SetLayoutDirty(false);
        return;
    }
    if (field->password) text.assign(text.size(), u'*');
    // The text area is the box inset by two pixels left and right.
    const float areaX = px + 2;
    const float areaW = std::max(0.0f, width - 4);
    int32_t textLevel = level;
    const bool clip = pass == SwfStencilPass::Content && level < kMaxStencilLevel;
    if (clip) {
        if (!(areaW > 0) || !(height > 0)) {
            field->SetLayoutDirty(false);
            return;
        }
        FillRect(commands, {255, 255, 255, 255}, Types::ColorTransform(), level, SwfStencilPass::MaskWrite, areaX, py,
                 areaW, height, m, 0);
        textLevel = level + 1;
    }
    if (device) {
        DrawDeviceFontText(commands, field, cx, textLevel, pass, m, blend);
        if (clip) {
            FillRect(commands, {255, 255, 255, 255}, Types::ColorTransform(), level, SwfStencilPass::MaskClear, areaX,
                     py, areaW, height, m, 0);
        }
        return;
    }
    SwfMeshCache* cache =
        meshCaches_ ? meshCaches_(field->fontContextId >= 0 ? field->fontContextId : field->movieId) : nullptr;
    if (cache == nullptr && meshCaches_) cache = meshCaches_(field->movieId);
    const Types::TwipsRect box = field->DrawnBox();
    const float x0 = static_cast<float>(box.xMin);
    const float y0 = static_cast<float>(box.yMin);
    const float boxWidth = box.xMax >= box.xMin && box.yMax >= box.yMin ? static_cast<float>(box.xMax - box.xMin) : 0;
    const float available =
        std::max(0.0f, boxWidth - 80 - static_cast<float>(field->leftMargin) - static_cast<float>(field->rightMargin));
    if (cache != nullptr && font->EmSize > 0) {
        const std::vector<Display::TextLineRecord> lines = Display::TextLayout::BreakLines(*field, text, available);
        Types::Color32 colour = field->textColorRgba;
        if (field->antiAliasType == 1) {
            colour.r = static_cast<uint8_t>((colour.r * 255 + 128) / 256);
            colour.g = static_cast<uint8_t>((colour.g * 255 + 128) / 256);
            colour.b = static_cast<uint8_t>((colour.b * 255 + 128) / 256);
        }
        const Types::ColorTransform tint = TintColorTransform(colour, cx);
        const std::optional<std::vector<Types::Color32>> colours = field->GetRenderRuns();
        const std::optional<std::vector<float>> sizes = field->GetCharSizes(text);
        const auto fonts = field->GetCharFonts(text);
        const std::optional<std::vector<bool>> underlines =
            field->HasUnderline() ? field->GetUnderlineMask(text) : std::nullopt;
        const uint32_t csm = Avm1SwfRendererText::CsmWord(field->antiAliasType == 1, field->gridFitType);
        const float v = field->GetScrollPosition() * 20.0f;
        const int32_t count = static_cast<int32_t>(lines.size());
        const int32_t firstVisible = field->GetScrollV();
        const int32_t first = firstVisible <= 0 ? 0 : std::min(firstVisible - 1, count);
        const int32_t last = std::min(std::max(field->GetBottomScrollV(), first + 1), count);
        float above = 0;
        for (int32_t i = 0; i < first; ++i) above += lines[i].ascent + lines[i].descent + lines[i].leading;
        const uint16_t fontId = static_cast<uint16_t>(std::max(0, field->GetFontId(font.get())));
        for (int32_t i = first; i < last; ++i) {
            const Display::TextLineRecord& line = lines[static_cast<size_t>(i)];
            float x = std::max(0.0f, static_cast<float>(field->leftMargin) + line.startX) + x0 + 40 -
                      static_cast<float>(field->scrollH) * 20;
            const uint8_t align = field->GetAlignmentAt(line.start);
            const float slack = available - line.startX - line.rightEdge;
            if (align == 1) x += std::max(0.0f, slack);
            if (align == 2) x += std::max(0.0f, slack * 0.5f);
            const float baseline = y0 + 40 + above + line.ascent - v;
            above += line.ascent + line.descent + line.leading;
            float underlineStart = 0;
            bool underlining = false;
            Types::Color32 underlineColour = colour;
            auto endUnderline = [&](float at) {
                if (!underlining) return;
                underlining = false;
                if (pass != SwfStencilPass::Content || !(at > underlineStart)) return;
                // One target pixel thick, a pixel below the baseline.
                const float sy = std::max(0.0001f, hasExplicitTarget_ ? pixelScaleY_ : 1.0f);
                const float t = 1.0f / std::max(0.0001f, sy * std::sqrt(m[4] * m[4] + m[5] * m[5]));
                FillTextFieldRect(commands, underlineColour, cx, textLevel, SwfStencilPass::Content,
                                  underlineStart * 0.05f, baseline * 0.05f + t, (at - underlineStart) * 0.05f, t, m,
                                  blend);
            };
            for (int32_t c = line.start; c < line.end && c < static_cast<int32_t>(text.size()); ++c) {
                const auto index = static_cast<size_t>(c);
                const char16_t ch = text[index];
                if (ch == u'\r' || ch == u'\n') continue;
                const int32_t next = c + 1 < static_cast<int32_t>(text.size()) ? text[index + 1] : -1;
                if (ch == u'\t') {
                    endUnderline(x);
                    x = Display::TextLayout::NextTabStop(*field, field->tabStops ? &*field->tabStops : nullptr,
                                                         x - x0 - 40) +
                        x0 + 40;
                    continue;
                }
                // Formatted text: each character's own font, size and colour.
                const Tags::SwfFontCharacter* charFont = font.get();
                if (fonts && index < fonts->size() && (*fonts)[index] && (*fonts)[index]->EmSize > 0)
                    charFont = (*fonts)[index].get();
                const float size =
                    sizes && index < sizes->size() ? (*sizes)[index] : static_cast<float>(field->fontHeight);
                Types::Color32 charColour = colour;
                if (colours && index < colours->size()) {
                    charColour = (*colours)[index];
                    if (field->antiAliasType == 1) {
                        charColour.r = static_cast<uint8_t>((charColour.r * 255 + 128) / 256);
                        charColour.g = static_cast<uint8_t>((charColour.g * 255 + 128) / 256);
                        charColour.b = static_cast<uint8_t>((charColour.b * 255 + 128) / 256);
                    }
                }
                const bool underlined = underlines && index < underlines->size() && (*underlines)[index];
                if (underlined && (!underlining || !(charColour == underlineColour))) {
                    endUnderline(x);
                    underlining = true;
                    underlineStart = x;
                    underlineColour = charColour;
                } else if (!underlined) {
                    endUnderline(x);
                }
                const float charScale = size / charFont->EmSize;
                const uint32_t* glyphIndex = charFont->CodeTable.Find(ch);
                if (glyphIndex != nullptr && *glyphIndex < charFont->Glyphs.size() && charFont->Glyphs[*glyphIndex] &&
                    charFont->Glyphs[*glyphIndex]->Shape && !charFont->Glyphs[*glyphIndex]->Shape->Edges.empty()) {
                    const uint16_t id = charFont == font.get()
                                            ? fontId
                                            : static_cast<uint16_t>(std::max(0, field->GetFontId(charFont)));
                    std::shared_ptr<ShapeMesh> mesh =
                        cache->BuildDefinitionMesh(charFont->Glyphs[*glyphIndex]->Shape, GlyphMeshKey(id, *glyphIndex));
                    if (mesh && mesh->mesh) {
                        const Gfx::Matrix4x4 g = SnapGlyphMatrix(
                            csm, m * Gfx::Matrix4x4::TranslateScale(x * 0.05f, baseline * 0.05f, charScale, charScale));
                        const bool selected = c >= selectionStart && c < selectionEnd;
                        const Types::ColorTransform charTint = selected  ? cx
                                                               : colours ? TintColorTransform(charColour, cx)
                                                                         : tint;
                        for (size_t k = 0; k < mesh->paints.size(); ++k) {
                            if (pass != SwfStencilPass::Content && mesh->paints[k].stroke != 0) continue;
                            DrawMeshPaint(commands, *mesh, k, charTint, textLevel, g, pass, blend);
                        }
                    }
                }
                x += (fonts || sizes) ? Display::TextLayout::AdvanceAt(*field, text, fonts ? &*fonts : nullptr,
                                                                       sizes ? &*sizes : nullptr, index, text.size())
                                      : Display::TextLayout::FieldCharAdvance(*field, ch, next);
                if (ch == u' ') x += line.justifyGap;
            }
            endUnderline(x);
        }
        // Scripts read the layout's own height; this twips figure follows the lines drawn.
        int32_t ascent = 0, descent = 0;
        const float lineHeight =
            Display::TextLayout::FontAscentDescent(*field, font.get(), ascent, descent)
                ? static_cast<float>(ascent) + static_cast<float>(descent) + static_cast<float>(field->leading)
                : static_cast<float>(field->fontHeight) + static_cast<float>(field->leading);
        const double drawnHeight = std::rint(static_cast<double>(std::max(1.0f, lineHeight)) * count);
        field->textHeight = static_cast<int32_t>(std::clamp(drawnHeight, -2147483648.0, 2147483647.0));
    }
    field->SetLayoutDirty(false);
    if (clip) {
        FillRect(commands, {255, 255, 255, 255}, Types::ColorTransform(), level, SwfStencilPass::MaskClear, areaX, py,
                 areaW, height, m, 0);
    }
}

}  // namespace Veltrane::Rendering
