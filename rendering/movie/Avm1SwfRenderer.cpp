#include "rendering/movie/Avm1SwfRenderer.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "base/SwfDiagnostics.h"
#include "base/SwfPerfScope.h"
#include "base/StackGuard.h"
#include "display/BitmapObject.h"
#include "display/ButtonObject.h"
#include "display/DisplayObject.h"
#include "display/DisplayObjectContainer.h"
#include "display/ShapeObject.h"
#include "display/Stage.h"
#include "display/StaticTextObject.h"
#include "display/SurfaceGpuServices.h"
#include "display/SwfTextureCache.h"
#include "display/TextFieldObject.h"
#include "display/VideoObject.h"
#include "gfx/CommandBuffer.h"
#include "gfx/Material.h"
#include "gfx/Mesh.h"
#include "gfx/Shader.h"
#include "gfx/Texture2D.h"
#include "rendering/meshes/ShapeMesh.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "tags/SwfMorphShapeCharacter.h"
#include "tags/SwfShapeCharacter.h"
#include "tags/SwfShapeData.h"

namespace Veltrane::Rendering {

namespace Avm1SwfRendererDetail {

Gfx::Matrix4x4 ScaleMatrix(float x, float y) {
    Gfx::Matrix4x4 m;
    m[0] = x;
    m[5] = y;
    return m;
}

}  // namespace Avm1SwfRendererDetail

Gfx::Matrix4x4 Avm1SwfRenderer::TargetProjection(float width, float height) {
    Gfx::Matrix4x4 p;
    p[0] = 2.0f / width;
    p[5] = -2.0f / height;
    p[10] = -1.0f;
    p[12] = -1.0f;
    p[13] = 1.0f;
    return p;
}

namespace Avm1SwfRendererDetail {

Gfx::Matrix4x4 RectMatrix(float x, float y, float width, float height) {
    Gfx::Matrix4x4 m;
    m[0] = width;
    m[5] = height;
    m[12] = x;
    m[13] = y;
    return m;
}

struct BlendRow {
    float src, dst, op, srcA, dstA, invert, discardClear;
    const char* reason;
};

// Rows for modes 0..14; 15 and above take the last.
constexpr BlendRow kBlendRows[16] = {
    {1, 10, 0, 1, 10, 0, 0, nullptr},  // Normal
    {1, 10, 0, 1, 10, 0, 0, nullptr},  // Normal1
    {1, 10, 0, 1, 10, 0, 0, nullptr},  // Layer
    {2, 10, 0, 1, 10, 0, 0, nullptr},  // Multiply
    {1, 6, 0, 1, 10, 0, 0, nullptr},   // Screen
    {1, 1, 4, 1, 10, 0, 0, nullptr},   // Lighten
    {1, 1, 3, 1, 10, 0, 0, nullptr},   // Darken
    {1, 10, 0, 1, 10, 0, 0, "needs abs(src-dst)"},
    {1, 1, 0, 1, 10, 0, 0, nullptr},   // Add
    {1, 1, 2, 1, 10, 0, 0, nullptr},   // Subtract
    {4, 10, 0, 1, 10, 1, 0, nullptr},  // Invert
    {0, 5, 0, 0, 5, 0, 1, nullptr},    // Alpha
    {0, 10, 0, 0, 10, 0, 0, nullptr},  // Erase
    {1, 10, 0, 1, 10, 0, 0, "needs a destination read"},
    {1, 10, 0, 1, 10, 0, 0, "needs a destination read"},
    {1, 10, 0, 1, 10, 0, 0, "is not mappable"},
};

constexpr const char* kBlendNames[16] = {"Normal", "Normal1",    "Layer",     "Multiply", "Screen", "Lighten",
                                         "Darken", "Difference", "Add",       "Subtract", "Invert", "Alpha",
                                         "Erase",  "Overlay",    "HardLight", "Shader"};

constexpr const char* kPaintNames[3] = {"Solid", "Gradient", "Bitmap"};
constexpr const char* kPassNames[3] = {"Content", "MaskWrite", "MaskClear"};

bool VisibleAreaEmpty(const Types::TwipsRect& r) {
    return r.xMax < r.xMin || r.yMax < r.yMin || (static_cast<double>(r.xMax) - r.xMin) * 0.05 <= 0.0 ||
           (static_cast<double>(r.yMax) - r.yMin) * 0.05 <= 0.0;
}

}  // namespace Avm1SwfRendererDetail

Avm1SwfRenderer::Avm1SwfRenderer(Core::SwfDiagnostics* diagnostics) : diagnostics_(diagnostics) {
    shader_ = Gfx::Shader::LoadResource("VeltraneVector");
    if (!shader_) shader_ = Gfx::Shader::Find("Veltrane/Vector");
    if (!shader_ && diagnostics_ != nullptr) {
        diagnostics_->Error(
            Core::SwfDiagnosticCategory::Rendering,
            "Shader 'Veltrane/Vector' was not found. Ensure VeltraneVector.shader is included in the build.");
    }
    ids_.cxMul = Gfx::Shader::PropertyToID("_CxMul");
    ids_.cxAdd = Gfx::Shader::PropertyToID("_CxAdd");
    ids_.mainTex = Gfx::Shader::PropertyToID("_MainTex");
    ids_.bitmapSampling = Gfx::Shader::PropertyToID("_BitmapSampling");
    ids_.gradKind = Gfx::Shader::PropertyToID("_GradKind");
    ids_.gradFocal = Gfx::Shader::PropertyToID("_GradFocal");
    ids_.gradSpread = Gfx::Shader::PropertyToID("_GradSpread");
    ids_.compositeUv = Gfx::Shader::PropertyToID("_CompositeUv");
    ids_.compositeCx = Gfx::Shader::PropertyToID("_CompositeCx");
    ids_.compositeCxMul = Gfx::Shader::PropertyToID("_CompositeCxMul");
    ids_.compositeCxAdd = Gfx::Shader::PropertyToID("_CompositeCxAdd");
    unitQuad_ = std::make_shared<Gfx::Mesh>();
    unitQuad_->SetVertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    unitQuad_->name = "VeltraneQuad";
    // v runs opposite to y.
    unitQuad_->SetUVs(0, std::vector<Gfx::Vector2>{{0, 1}, {1, 1}, {1, 0}, {0, 0}});
    unitQuad_->SetColors(std::vector<Gfx::Color32Bytes>(4, Gfx::Color32Bytes{255, 255, 255, 255}));
    unitQuad_->SetTriangles({0, 1, 2, 0, 2, 3}, 0, true, 0);
    SetUpFilterMaterial();
}

Avm1SwfRenderer::~Avm1SwfRenderer() { Dispose(); }

void Avm1SwfRenderer::Dispose() {
    ClearBitmapCaches();
    ReleaseFilterResources();
    ownDeviceFonts_.reset();
    uniformTexel_.reset();
    videoVersions_.clear();
    materials_.clear();
    unitQuad_.reset();
    shader_.reset();
}

Types::Matrix2D Avm1SwfRenderer::GetDrawingLocalMatrix(Display::DisplayObject* object) {
    if (Display::DisplayList::interpolationFraction >= 0.0f) return object->GetInterpolatedLocalMatrix();
    return object->matrix;
}

Types::ColorTransform Avm1SwfRenderer::GetDrawingColorTransform(Display::DisplayObject* object) {
    if (Display::DisplayList::interpolationFraction >= 0.0f) return object->GetInterpolatedColorTransform();
    return object->colorTransform;
}

bool Avm1SwfRenderer::GetDrawingScrollRect(Display::DisplayObject* object, Types::Rect& rect) {
    if (object->hasScrollRect == 0) return false;
    rect = object->scrollRect;
    if (Display::DisplayList::interpolationFraction >= 0.0f) {
        if (std::optional<Types::Rect> r = object->GetInterpolatedScrollRect()) rect = *r;
    }
    return true;
}

Avm1SwfRenderer::ChildListLease::ChildListLease(Avm1SwfRenderer* renderer,
                                                const std::vector<Display::DisplayObject*>& children)
    : self(renderer) {
    if (!self->childListPool_.empty()) {
        list = std::move(self->childListPool_.back());
        self->childListPool_.pop_back();
    }
    list.assign(children.begin(), children.end());
}

Avm1SwfRenderer::ChildListLease::~ChildListLease() {
    list.clear();
    self->childListPool_.push_back(std::move(list));
}

void Avm1SwfRenderer::SetAntiAliasingSamples(int32_t count) { antiAliasingSamples_ = SupportedMsaaSamples(count); }

void Avm1SwfRenderer::SetRenderScale(float scale) {
    // NaN falls to 1 as well.
    renderScale_ = scale >= 1.0f ? scale : 1.0f;
}

Gfx::Matrix4x4 Avm1SwfRenderer::ExtendQuadToViewport(const Gfx::Matrix4x4& quad, float viewportWidth,
                                                     float viewportHeight) {
    if (!(viewportWidth > 0.0f) || !(viewportHeight > 0.0f)) return quad;
    if (quad[1] != 0.0f || quad[4] != 0.0f) return quad;
    float x0 = quad[12];
    float x1 = quad[12] + quad[0];
    float y0 = quad[13];
    float y1 = quad[13] + quad[5];
    bool flipX = x1 < x0;
    bool flipY = y1 < y0;
    if (flipX) std::swap(x0, x1);
    if (flipY) std::swap(y0, y1);
    if (x0 <= 1.0f) x0 = -64.0f;
    if (y0 <= 1.0f) y0 = -64.0f;
    if (x1 >= viewportWidth - 1.0f) x1 = viewportWidth + 64.0f;
    if (y1 >= viewportHeight - 1.0f) y1 = viewportHeight + 64.0f;
    if (flipX) std::swap(x0, x1);
    if (flipY) std::swap(y0, y1);
    Gfx::Matrix4x4 out = quad;
    out[12] = x0;
    out[13] = y0;
    out[0] = x1 - x0;
    out[5] = y1 - y0;
    return out;
}

uint64_t Avm1SwfRenderer::MaterialKey(SwfPaintKind kind, uint8_t blend, int32_t level, SwfStencilPass pass) {
    return static_cast<uint64_t>(static_cast<uint32_t>(level) & 0xFFFFu) | (static_cast<uint64_t>(pass) << 16) |
           (static_cast<uint64_t>(blend) << 32) | (static_cast<uint64_t>(kind) << 40);
}

std::string Avm1SwfRenderer::BlendModeName(uint8_t blend) {
    return blend < 16 ? Avm1SwfRendererDetail::kBlendNames[blend] : std::to_string(blend);
}

void Avm1SwfRenderer::ApplyBlendState(Gfx::Material& material, uint8_t blend) {
    const Avm1SwfRendererDetail::BlendRow& row = Avm1SwfRendererDetail::kBlendRows[blend < 15 ? blend : 15];
    if (row.reason != nullptr && diagnostics_ != nullptr) {
        diagnostics_->Warn(Core::SwfDiagnosticCategory::Rendering,
                           "Blend mode " + BlendModeName(blend) + " " + row.reason + " and is drawn as Normal.");
    }
    Gfx::MaterialPropertyBlock& p = material.properties;
    p.SetFloat(Gfx::Shader::PropertyToID("_SrcBlend"), row.src);
    p.SetFloat(Gfx::Shader::PropertyToID("_DstBlend"), row.dst);
    p.SetFloat(Gfx::Shader::PropertyToID("_BlendOp"), row.op);
    p.SetFloat(Gfx::Shader::PropertyToID("_SrcBlendA"), row.srcA);
    p.SetFloat(Gfx::Shader::PropertyToID("_DstBlendA"), row.dstA);
    p.SetFloat(Gfx::Shader::PropertyToID("_BlendOpA"), 0);
    p.SetFloat(Gfx::Shader::PropertyToID("_InvertMode"), row.invert);
    p.SetFloat(Gfx::Shader::PropertyToID("_DiscardClear"), row.discardClear);
}

void Avm1SwfRenderer::ApplyStencilState(Gfx::Material& material, int32_t level, SwfStencilPass pass) {
    float ref = static_cast<float>(level);
    float comp = 3;
    float op = 0;
    float colorMask = 15;
    if (pass == SwfStencilPass::Content) {
        if (level == 0) comp = 8;
    } else if (pass == SwfStencilPass::MaskWrite) {
        op = 3;
        colorMask = 0;
    } else {
        ref = static_cast<float>(level + 1);
        op = 4;
        colorMask = 0;
    }
    Gfx::MaterialPropertyBlock& p = material.properties;
    p.SetFloat(Gfx::Shader::PropertyToID("_StencilRef"), ref);
    p.SetFloat(Gfx::Shader::PropertyToID("_StencilComp"), comp);
    p.SetFloat(Gfx::Shader::PropertyToID("_StencilOp"), op);
    p.SetFloat(Gfx::Shader::PropertyToID("_ColorMask"), colorMask);
}

std::shared_ptr<Gfx::Material> Avm1SwfRenderer::GetMaterial(SwfPaintKind kind, uint8_t blend, int32_t level,
                                                            SwfStencilPass pass) {
    if (!shader_) return nullptr;
    const uint64_t key = MaterialKey(kind, blend, level, pass);
    auto found = materials_.find(key);
    if (found != materials_.end()) return found->second;
    auto material = std::make_shared<Gfx::Material>(shader_);
    const auto kindIndex = static_cast<size_t>(kind) < 3 ? static_cast<size_t>(kind) : 0;
    const auto passIndex = static_cast<size_t>(pass) < 3 ? static_cast<size_t>(pass) : 0;
    material->name = std::string("Veltrane_") + Avm1SwfRendererDetail::kPaintNames[kindIndex] + "_" +
                     BlendModeName(blend) + "_" + Avm1SwfRendererDetail::kPassNames[passIndex] + "_" +
                     std::to_string(level);
    if (kind == SwfPaintKind::Gradient) material->EnableKeyword("VELTRANE_GRADIENT");
    if (kind == SwfPaintKind::Bitmap) material->EnableKeyword("VELTRANE_TEXTURE");
    ApplyBlendState(*material, blend);
    ApplyStencilState(*material, level, pass);
    materials_.emplace(key, material);
    return material;
}

void Avm1SwfRenderer::DrawStencilQuad(Gfx::CommandBuffer* commands, const Gfx::Matrix4x4& matrix, int32_t level,
                                      SwfStencilPass pass) {
    auto material = GetMaterial(SwfPaintKind::Solid, 0, level, pass);
    if (!material) return;
    properties_.Clear();
    properties_.SetVector(ids_.cxMul, 1, 1, 1, 1);
    properties_.SetVector(ids_.cxAdd, 0, 0, 0, 0);
    commands->DrawMesh(unitQuad_, matrix, material, 0, 0, &properties_);
    ++drawCalls_;
}

void Avm1SwfRenderer::FillRect(Gfx::CommandBuffer* commands, Types::Color32 colour, const Types::ColorTransform& cx,
                               int32_t level, SwfStencilPass pass, float x, float y, float width, float height,
                               const Gfx::Matrix4x4& matrix, uint8_t blend) {
    if (!(width > 0.0f) || !(height > 0.0f)) return;
    auto material = GetMaterial(SwfPaintKind::Solid, blend, level, pass);
    if (!material) return;
    properties_.Clear();
    properties_.SetVector(ids_.cxMul, colour.r / 255.0f * cx.redMultiplier, colour.g / 255.0f * cx.greenMultiplier,
                          colour.b / 255.0f * cx.blueMultiplier, colour.a / 255.0f * cx.alphaMultiplier);
    properties_.SetVector(ids_.cxAdd, cx.redOffset, cx.greenOffset, cx.blueOffset, cx.alphaOffset);
    commands->DrawMesh(unitQuad_, matrix * Avm1SwfRendererDetail::RectMatrix(x, y, width, height), material, 0, 0,
                       &properties_);
    ++drawCalls_;
}

void Avm1SwfRenderer::InstallTextureSources(SwfMeshCache& meshes, SwfTextureCache& textures) {
    SwfTextureCache* cache = &textures;
    meshes.SetTextureSources(
        [cache](uint16_t id) { return cache->GetOrMakeTexture(id); },
        [cache](const std::shared_ptr<Tags::SwfGradient>& gradient) { return cache->GetGradientRamp(gradient); });
}

void Avm1SwfRenderer::DrawMeshPaint(Gfx::CommandBuffer* commands, const ShapeMesh& mesh, size_t index,
                                    const Types::ColorTransform& cx, int32_t level, const Gfx::Matrix4x4& matrix,
                                    SwfStencilPass pass, uint8_t blend, SwfTextureCache* textures, size_t count) {
    if (!mesh.mesh || index >= mesh.paints.size()) return;
    count = std::clamp<size_t>(count, 1, mesh.paints.size() - index);
    const ShapePaint& paint = mesh.paints[index];
    std::shared_ptr<Gfx::Texture> texture = paint.texture;
    if (paint.kind == ShapePaintKind::Bitmap && paint.bitmapId != 0 && textures != nullptr) {
        // A disposed BitmapData leaves its fills empty; a live one replaces
        // the picture the mesh was built with.
        if (textures->IsSurfaceDisposed(paint.bitmapId)) return;
        if (textures->GetSurfaceVersion(paint.bitmapId) >= 0) {
            if (std::shared_ptr<Gfx::Texture> current = textures->GetTexture(paint.bitmapId)) texture = current;
        }
    }
    auto material = GetMaterial(static_cast<SwfPaintKind>(paint.kind), blend, level, pass);
    if (!material) return;
    properties_.Clear();
    properties_.SetVector(ids_.cxMul, cx.redMultiplier, cx.greenMultiplier, cx.blueMultiplier, cx.alphaMultiplier);
    properties_.SetVector(ids_.cxAdd, cx.redOffset, cx.greenOffset, cx.blueOffset, cx.alphaOffset);
    if (texture) properties_.SetTexture(ids_.mainTex, texture);
    if (paint.kind == ShapePaintKind::Bitmap) {
        properties_.SetVector(ids_.bitmapSampling, paint.repeating ? 1.0f : 0.0f, paint.smoothed ? 2.0f : 0.0f, 0, 0);
    } else if (paint.kind == ShapePaintKind::Gradient) {
        properties_.SetFloat(ids_.gradKind, static_cast<float>(paint.gradientKind));
        properties_.SetFloat(ids_.gradFocal, paint.focalPoint);
        properties_.SetFloat(ids_.gradSpread, static_cast<float>(paint.spread));
    }
    commands->DrawMeshRange(mesh.mesh, matrix, material, static_cast<int32_t>(index), static_cast<int32_t>(count), 0,
                            &properties_);
    ++drawCalls_;
}

void Avm1SwfRenderer::DrawShape(Gfx::CommandBuffer* commands, Display::ShapeObject* shape,
                                const Types::ColorTransform& cx, int32_t level, SwfStencilPass pass,
                                const Gfx::Matrix4x4& matrix, uint8_t blend) {
    if (!meshCaches_) return;
    SwfMeshCache* cache = meshCaches_(shape->movieId);
    if (cache == nullptr) return;
    std::shared_ptr<ShapeMesh> mesh;
    if (auto morph = std::dynamic_pointer_cast<Tags::SwfMorphShapeCharacter>(shape->character)) {
        // At most 8 in-between morph meshes are built a frame; later ones show
        // their placement ratio.
        uint16_t ratio = shape->GetRenderRatio();
        if (ratio != shape->ratio && !cache->HasMorphMesh(morph, ratio)) {
            if (morphBuilds_++ >= 8) ratio = shape->ratio;
        }
        mesh = cache->BuildMorphMesh(morph, ratio);
    } else {
        auto character = std::dynamic_pointer_cast<Tags::SwfShapeCharacter>(shape->character);
        std::shared_ptr<Tags::SwfShapeData> data = shape->shapeData;
        if (!data && character) {
            try {
                data = character->GetShapeData();
            } catch (const std::exception& error) {
                // A shape whose records cannot be read is left out; the rest of the frame draws.
                WarnOnce(
                    "unreadable-shape-" + std::to_string(character->Id),
                    "Shape " + std::to_string(character->Id) + " could not be read and is not drawn: " + error.what());
                return;
            }
        }
        if (!data) return;
        ScaleSteps steps;
        const bool scaled = ComputeScaleSteps(*data, matrix, steps);
        if (shape->drawingVersion > 0) {
            if (shape->prepareDrawing) shape->prepareDrawing();
            mesh =
                cache->GetDynamicMesh(shape, SwfMeshCache::ScriptDrawing{shape->shapeData, shape->drawingVersion, {}},
                                      steps.x, steps.y, steps.skew, pass != SwfStencilPass::Content);
        } else if (scaled) {
            mesh = cache->GetScaledShapeMesh(data, character ? character->Id : data->CharacterId, steps.x, steps.y,
                                             steps.skew);
        } else if (character) {
            mesh = cache->GetShapeMesh(character);
        } else {
            mesh = cache->BuildDefinitionMesh(data, SwfMeshCache::ShapeKey(data->CharacterId));
        }
    }
    if (!mesh || !mesh->mesh || mesh->paints.empty()) return;
    SwfTextureCache* textures = textureCaches_ ? textureCaches_(shape->movieId) : nullptr;
    const std::vector<ShapePaint>& paints = mesh->paints;
    for (size_t i = 0; i < paints.size();) {
        // Outlines do not enter masks.
        if (pass != SwfStencilPass::Content && paints[i].stroke != 0) {
            ++i;
            continue;
        }
        // Following vertex-colour paints (fills and outlines) take the same
        // state, so they go in one draw; the mesh keeps their triangle order.
        size_t count = 1;
        if (paints[i].kind == ShapePaintKind::VertexColor && !paints[i].texture) {
            while (i + count < paints.size() && paints[i + count].kind == ShapePaintKind::VertexColor &&
                   !paints[i + count].texture && (pass == SwfStencilPass::Content || paints[i + count].stroke == 0))
                ++count;
        }
        DrawMeshPaint(commands, *mesh, i, cx, level, matrix, pass, blend, textures, count);
        i += count;
    }
}

bool Avm1SwfRenderer::ComputeScaleSteps(const Tags::SwfShapeData& shape, const Gfx::Matrix4x4& m,
                                        ScaleSteps& steps) const {
    steps = ScaleSteps{};
    const float refX = viewScaleX_ * offscreenScaleX_ * scale9ScaleX_;
    const float refY = viewScaleY_ * offscreenScaleY_ * scale9ScaleY_;
    const auto lenX =
        static_cast<float>(std::sqrt(static_cast<double>(m[0]) * m[0] + static_cast<double>(m[1]) * m[1]));
    const auto lenY =
        static_cast<float>(std::sqrt(static_cast<double>(m[4]) * m[4] + static_cast<double>(m[5]) * m[5]));
    // Half-octave steps of the drawing scale against the reference scale.
    auto step = [](float q) {
        if (!std::isnormal(q) || q <= 0) return 0;
        const auto log2 = static_cast<float>(std::log(static_cast<double>(q)) / std::log(2.0));
        const float doubled = 2.0f * log2;
        return std::clamp(static_cast<int32_t>(std::nearbyint(doubled)), -16, 16);
    };
    steps.x = step(lenX / refX);
    steps.y = step(lenY / refY);
    const bool strokes = !shape.LineStyles.empty();
    if (strokes) {
        if (offscreenScaleX_ == 1.0f && offscreenScaleY_ == 1.0f) {
            const float p = lenX * lenY;
            if (std::isnormal(p) && p > 0) {
                const float c = 8.0f * (m[0] * m[4] + m[1] * m[5]) / p;
                steps.skew = std::clamp(static_cast<int32_t>(std::nearbyint(c)), -7, 7);
            }
        } else {
            steps.skew = 64;
        }
    }
    if (steps.x == 0 && steps.y == 0 && (steps.skew == 0 || steps.skew == 64)) return false;
    // Fills alone get a mesh of their own only when magnified by a whole octave.
    if (!strokes && steps.x <= 1 && steps.y <= 1) {
        steps = ScaleSteps{};
        return false;
    }
    return true;
}

Gfx::Matrix4x4 Avm1SwfRenderer::ScriptMaskMatrix(Display::DisplayObject* object, const Gfx::Matrix4x4& matrix) {
    Types::Matrix2D p;
    if (object->parent != nullptr) p = object->parent->GetConcatenatedMatrix();
    Types::Matrix2D q;
    if (object->mask != nullptr && object->mask->parent != nullptr) q = object->mask->parent->GetConcatenatedMatrix();
    const double det = static_cast<double>(p.a) * p.d - static_cast<double>(p.b) * p.c;
    const Types::Matrix2D inverse = std::fabs(det) < 1e-12 ? Types::Matrix2D() : p.Invert();
    const Types::Matrix2D r = Types::Matrix2D::Concat(inverse, q);
    Gfx::Matrix4x4 m = Gfx::Matrix4x4::Affine2D(r.a, r.b, r.c, r.d, r.tx * 0.05f, r.ty * 0.05f);
    return matrix * m;
}

void Avm1SwfRenderer::CollectScriptMasks(Display::DisplayObject* root) {
    std::vector<Display::DisplayObject*> pending{root};
    while (!pending.empty()) {
        Display::DisplayObject* object = pending.back();
        pending.pop_back();
        if (object == nullptr || !visited_.insert(object).second) continue;
        if (object->maskOwner != nullptr && object->maskOwner->mask == object) scriptMasks_.insert(object);
        if (object->mask != nullptr && object->mask != object) {
            scriptMasks_.insert(object->mask);
            pending.push_back(object->mask);
        }
        if (auto* button = dynamic_cast<Display::ButtonObject*>(object)) {
            pending.push_back(button->GetCurrentState());
            pending.push_back(button->states[Display::ButtonObject::kHitState]);
        } else if (Display::DisplayObjectContainer* container = object->AsContainer()) {
            // Reversed, so children are visited in list order.
            for (auto it = container->children.rbegin(); it != container->children.rend(); ++it) pending.push_back(*it);
        }
    }
}

void Avm1SwfRenderer::ClearMaskEntriesAfter(Gfx::CommandBuffer* commands, std::vector<TimelineMaskEntry>& list,
                                            int32_t keep, int32_t level, const Gfx::Matrix4x4& matrix,
                                            const Types::ColorTransform& cx) {
    while (static_cast<int32_t>(list.size()) > keep) {
        const auto index = static_cast<int32_t>(list.size()) - 1;
        Display::DisplayObject* mask = list.back().mask;
        list.pop_back();
        DrawDisplayObject(commands, mask, level + index, SwfStencilPass::MaskClear, matrix, cx, false, true);
    }
}

void Avm1SwfRenderer::DrawChildren(Gfx::CommandBuffer* commands, Display::DisplayObjectContainer* container,
                                   int32_t level, const Gfx::Matrix4x4& matrix, const Types::ColorTransform& cx) {
    if (container == nullptr) return;
    std::vector<TimelineMaskEntry> list;
    if (!maskListPool_.empty()) {
        list = std::move(maskListPool_.back());
        maskListPool_.pop_back();
    }
    list.clear();
    list.reserve(4);
    struct ReturnList {
        Avm1SwfRenderer* self;
        std::vector<TimelineMaskEntry>* list;
        ~ReturnList() {
            list->clear();
            self->maskListPool_.push_back(std::move(*list));
        }
    } giveBack{this, &list};
    // The child list may change under a draw (text layout, script hooks): walk a copy.
    const ChildListLease children(this, container->children);
    for (Display::DisplayObject* child : children.list) {
        if (child == nullptr) continue;
        if (!list.empty()) {
            int32_t last = -1;
            for (int32_t i = static_cast<int32_t>(list.size()) - 1; i >= 0; --i) {
                if (list[static_cast<size_t>(i)].clipDepth >= child->depth) {
                    last = i;
                    break;
                }
            }
            ClearMaskEntriesAfter(commands, list, last + 1, level, matrix, cx);
        }
        const int32_t l = level + static_cast<int32_t>(list.size());
        if (child->IsClipLayer()) {
            if (l >= kMaxStencilLevel) {
                if (diagnostics_ != nullptr) {
                    diagnostics_->Warn(
                        Core::SwfDiagnosticCategory::Rendering,
                        "Mask nesting exceeded the stencil buffer's depth; the innermost mask was ignored.");
                }
                continue;
            }
            list.push_back({child->clipDepth, child});
            DrawDisplayObject(commands, child, l, SwfStencilPass::MaskWrite, matrix, cx, false, true);
        } else {
            DrawDisplayObject(commands, child, l, SwfStencilPass::Content, matrix, cx, false, true);
        }
    }
    ClearMaskEntriesAfter(commands, list, 0, level, matrix, cx);
}

void Avm1SwfRenderer::DrawDisplayObject(Gfx::CommandBuffer* commands, Display::DisplayObject* object, int32_t level,
                                        SwfStencilPass pass, const Gfx::Matrix4x4& matrix,
                                        const Types::ColorTransform& cx, bool forceVisible, bool applyOwn,
                                        bool checkMask) {
    if (object == nullptr) return;
    if (!forceVisible && pass == SwfStencilPass::Content && object->visible == 0) return;
    if (checkMask && pass == SwfStencilPass::Content) {
        if (scriptMasks_.count(object) != 0) return;
        Display::DisplayObject* mask = object->mask;
        if (mask != nullptr && mask != object) {
            if (DrawWithSoftMask(commands, object, forceVisible, applyOwn, level, matrix, cx)) return;
            if (level > kMaxStencilLevel - 1) {
                if (diagnostics_ != nullptr) {
                    diagnostics_->Warn(Core::SwfDiagnosticCategory::Rendering,
                                       "ActionScript mask nesting exceeded the stencil buffer's depth; the innermost "
                                       "mask was ignored.");
                }
            } else {
                const Gfx::Matrix4x4 maskMatrix = ScriptMaskMatrix(object, matrix);
                const Types::ColorTransform identity;
                DrawDisplayObject(commands, mask, level, SwfStencilPass::MaskWrite, maskMatrix, identity, false, true,
                                  false);
                DrawDisplayObject(commands, object, level + 1, SwfStencilPass::Content, matrix, cx, forceVisible,
                                  applyOwn, false);
                DrawDisplayObject(commands, mask, level, SwfStencilPass::MaskClear, maskMatrix, identity, false, true,
                                  false);
                return;
            }
        }
    }
    // Each nesting level costs a few frames of native stack; a tree deeper
    // than the stack allows is cut where it runs out.
    if (!Core::StackGuard::HasHeadroom()) {
        if (diagnostics_ != nullptr) {
            diagnostics_->Warn(Core::SwfDiagnosticCategory::Rendering,
                               "The display list is nested too deeply to draw; the innermost objects were skipped.");
        }
        return;
    }
    ++visitedObjects_;
    struct RestoreCurrent {
        Display::DisplayObject*& slot;
        Display::DisplayObject* value;
        ~RestoreCurrent() { slot = value; }
    } restoreCurrent{currentObject_, currentObject_};
    if (!applyOwn) {
        if (pass == SwfStencilPass::Content && cx.alphaMultiplier <= 0.001f && cx.alphaOffset <= 0.001f) return;
        currentObject_ = object;
        if (pass == SwfStencilPass::Content && DrawWithFilters(commands, object, level, matrix, cx)) return;
        DrawObjectContent(commands, object, level, pass, true, matrix, cx, true);
        return;
    }
    const Types::Matrix2D m = GetDrawingLocalMatrix(object);
    Gfx::Matrix4x4 local = Gfx::Matrix4x4::Affine2D(m.a, m.b, m.c, m.d, m.tx * 0.05f, m.ty * 0.05f);
    const Gfx::Matrix4x4 finalMatrix = matrix * local;
    Types::ColorTransform finalCx = cx;
    const Types::ColorTransform own = GetDrawingColorTransform(object);
    finalCx.redMultiplier = cx.redMultiplier * own.redMultiplier;
    finalCx.greenMultiplier = cx.greenMultiplier * own.greenMultiplier;
    finalCx.blueMultiplier = cx.blueMultiplier * own.blueMultiplier;
    finalCx.alphaMultiplier = cx.alphaMultiplier * own.alphaMultiplier;
    finalCx.redOffset = cx.redMultiplier * own.redOffset + cx.redOffset;
    finalCx.greenOffset = cx.greenMultiplier * own.greenOffset + cx.greenOffset;
    finalCx.blueOffset = cx.blueMultiplier * own.blueOffset + cx.blueOffset;
    finalCx.alphaOffset = cx.alphaMultiplier * own.alphaOffset + cx.alphaOffset;
    if (pass == SwfStencilPass::Content && finalCx.alphaMultiplier <= 0.001f && finalCx.alphaOffset <= 0.001f) return;
    if (pass == SwfStencilPass::Content) {
        if (DrawFromBitmapCache(commands, object, level, finalMatrix, finalCx)) return;
        if (DrawWithFilters(commands, object, level, finalMatrix, finalCx)) return;
        if (DrawBlendLayer(commands, object, level, finalMatrix, finalCx)) return;
    }
    DrawObjectContent(commands, object, level, pass, false, finalMatrix, finalCx, true);
}

void Avm1SwfRenderer::DrawObjectContent(Gfx::CommandBuffer* commands, Display::DisplayObject* object, int32_t level,
                                        SwfStencilPass pass, bool ignoreBlend, const Gfx::Matrix4x4& matrix,
                                        const Types::ColorTransform& cx, bool allowScale9) {
    if (allowScale9 && object != currentObject_ && DrawScale9(commands, object, level, pass, ignoreBlend, matrix, cx))
        return;
    Types::Rect scroll;
    if (!GetDrawingScrollRect(object, scroll)) {
        DrawObjectByType(commands, object, level, pass, ignoreBlend, matrix, cx);
        return;
    }
    const Gfx::Matrix4x4 shifted = matrix * Gfx::Matrix4x4::Translation(-scroll.x, -scroll.y, 0);
    if (pass != SwfStencilPass::Content) {
        // A mask moves with its scroll rectangle but is not clipped by it.
        DrawObjectByType(commands, object, level, pass, ignoreBlend, shifted, cx);
        return;
    }
    if (level >= kMaxStencilLevel) {
        DrawObjectByType(commands, object, level, pass, ignoreBlend, matrix, cx);
        return;
    }
    if (!(scroll.width > 0.0f) || !(scroll.height > 0.0f)) return;
    const Gfx::Matrix4x4 clip = matrix * Avm1SwfRendererDetail::ScaleMatrix(scroll.width, scroll.height);
    DrawStencilQuad(commands, clip, level, SwfStencilPass::MaskWrite);
    DrawObjectByType(commands, object, level + 1, SwfStencilPass::Content, ignoreBlend, shifted, cx);
    DrawStencilQuad(commands, clip, level, SwfStencilPass::MaskClear);
}

void Avm1SwfRenderer::DrawObjectByType(Gfx::CommandBuffer* commands, Display::DisplayObject* object, int32_t level,
                                       SwfStencilPass pass, bool ignoreBlend, const Gfx::Matrix4x4& matrix,
                                       const Types::ColorTransform& cx) {
    const uint8_t own = object == drawRoot_ ? 0 : object->blendMode;
    const uint8_t blend = ignoreBlend ? 0 : (own >= 2 ? own : inheritedBlend_);
    if (pass == SwfStencilPass::Content && object->hasOpaqueBackground != 0) {
        const Types::TwipsRect bounds = object->GetLocalRenderBounds();
        const float w = static_cast<float>((static_cast<double>(bounds.xMax) - bounds.xMin) * 0.05);
        const float h = static_cast<float>((static_cast<double>(bounds.yMax) - bounds.yMin) * 0.05);
        if (bounds.xMax >= bounds.xMin && bounds.yMax >= bounds.yMin && w > 0 && h > 0) {
            FillRect(commands, object->opaqueBackground, Types::ColorTransform(), level, SwfStencilPass::Content,
                     bounds.xMin * 0.05f, bounds.yMin * 0.05f, w, h, matrix, blend);
        }
    }
    if (auto* shape = dynamic_cast<Display::ShapeObject*>(object)) {
        DrawShape(commands, shape, cx, level, pass, matrix, blend);
        return;
    }
    if (auto* bitmap = dynamic_cast<Display::BitmapObject*>(object)) {
        DrawBitmap(commands, bitmap, cx, level, pass, matrix, blend);
        return;
    }
    if (auto* video = dynamic_cast<Display::VideoObject*>(object)) {
        DrawVideo(commands, video, cx, level, pass, matrix, blend);
        return;
    }
    if (auto* text = dynamic_cast<Display::StaticTextObject*>(object)) {
        DrawStaticText(commands, text, cx, level, pass, matrix, blend);
        return;
    }
    if (auto* field = dynamic_cast<Display::TextFieldObject*>(object)) {
        // Device text that is rotated, skewed or mirrored is not drawn.
        const Types::Matrix2D& r = field->GetRenderMatrix();
        if (field->embedFonts || (std::fabs(r.b) < 0.006f && std::fabs(r.c) < 0.006f && r.a > 0 && r.d > 0))
            DrawTextField(commands, field, cx, level, pass, matrix, blend);
        return;
    }
    const uint8_t saved = inheritedBlend_;
    struct RestoreBlend {
        uint8_t& target;
        uint8_t value;
        ~RestoreBlend() { target = value; }
    } restore{inheritedBlend_, saved};
    if (Display::ButtonObject* button = object->AsButton()) {
        Display::DisplayObject* state = button->GetCurrentState();
        if (pass != SwfStencilPass::Content) {
            auto hasChildren = [](Display::DisplayObjectContainer* c) { return c != nullptr && !c->children.empty(); };
            if (hasChildren(button->states[Display::ButtonObject::kHitState]))
                state = button->states[Display::ButtonObject::kHitState];
            else if (hasChildren(button->states[Display::ButtonObject::kUpState]))
                state = button->states[Display::ButtonObject::kUpState];
        }
        if (state == nullptr) return;
        inheritedBlend_ = blend == 2 ? 0 : blend;
        DrawDisplayObject(commands, state, level, pass, matrix, cx, false, true);
        return;
    }
    Display::DisplayObjectContainer* container = object->AsContainer();
    if (container == nullptr || container->children.empty()) return;
    if (pass == SwfStencilPass::Content) {
        inheritedBlend_ = blend == 2 ? 0 : blend;
        DrawChildren(commands, container, level, matrix, cx);
    } else {
        const ChildListLease children(this, container->children);
        for (Display::DisplayObject* child : children.list) {
            DrawDisplayObject(commands, child, level, pass, matrix, cx, false, true);
        }
    }
}

void Avm1SwfRenderer::BeginTarget(Gfx::CommandBuffer* commands, Gfx::RenderTargetIdentifier target, int32_t width,
                                  int32_t height, float stageWidth, float stageHeight) {
    hasExplicitTarget_ = stageWidth > 0 && stageHeight > 0 && filterMaterial_ != nullptr;
    target_ = target;
    targetPixelWidth_ = std::max(1, width);
    targetPixelHeight_ = std::max(1, height);
    viewport_[0] = 0;
    viewport_[1] = 0;
    viewport_[2] = static_cast<float>(targetPixelWidth_);
    viewport_[3] = static_cast<float>(targetPixelHeight_);
    const float sx = std::max(1.0f, stageWidth);
    const float sy = std::max(1.0f, stageHeight);
    visibleArea_[0] = 0;
    visibleArea_[1] = 0;
    visibleArea_[2] = sx;
    visibleArea_[3] = sy;
    stageExtentX_ = sx;
    stageExtentY_ = sy;
    pixelScaleX_ = static_cast<float>(targetPixelWidth_) / sx;
    pixelScaleY_ = static_cast<float>(targetPixelHeight_) / sy;
    offscreenScaleX_ = 1;
    offscreenScaleY_ = 1;
    filterDepth_ = 0;
    pixelBudget_ = 0;
    boundsSet_.clear();
    commands->SetRenderTarget(target);
    commands->SetViewport(0, 0, static_cast<float>(width), static_cast<float>(height));
    // Drawing units span the stage extent on every target of the frame.
    commands->SetViewProjectionMatrices(Gfx::Matrix4x4(), TargetProjection(sx, sy));
    const float clear[4] = {0, 0, 0, 0};
    commands->ClearRenderTarget(4, clear, 0, 1.0f);
}

void Avm1SwfRenderer::DrawObjectToTarget(Gfx::CommandBuffer* commands, Display::DisplayObject* object,
                                         const Gfx::Matrix4x4& matrix, const Types::ColorTransform& cx,
                                         Gfx::RenderTargetIdentifier target, int32_t width, int32_t height) {
    if (commands == nullptr || object == nullptr || !shader_) return;
    drawCalls_ = 0;
    filterPasses_ = 0;
    visitedObjects_ = 0;
    morphBuilds_ = 0;
    const int32_t w = std::max(width, 1);
    const int32_t h = std::max(height, 1);
    BeginTarget(commands, target, w, h, static_cast<float>(w), static_cast<float>(h));
    commands->SetGlobalVector(Gfx::Shader::PropertyToID("_VeltraneRasterGrid"), 0, 0, 0, 0);
    struct Saved {
        Avm1SwfRenderer* self;
        bool offscreen;
        Display::DisplayObject* root;
        float scaleX, scaleY;
        ~Saved() {
            self->offscreenDraw_ = offscreen;
            self->drawRoot_ = root;
            self->viewScaleX_ = scaleX;
            self->viewScaleY_ = scaleY;
        }
    } saved{this, offscreenDraw_, drawRoot_, viewScaleX_, viewScaleY_};
    offscreenDraw_ = true;
    viewScaleX_ = 1.0f;
    viewScaleY_ = 1.0f;
    drawRoot_ = object;
    NextFrameStamp();
    scriptMasks_.clear();
    visited_.clear();
    if (Display::DisplayList::activeMaskCount.load(std::memory_order_relaxed) > 0) CollectScriptMasks(object);
    prefetch_.PrefetchSubtreeShapes(object, meshCaches_, &matrix);
    DrawDisplayObject(commands, object, 0, SwfStencilPass::Content, matrix, cx, true, false);
    SweepStaleBitmapCaches();
    EndTarget();
}

void Avm1SwfRenderer::DrawViewportQuad(Gfx::CommandBuffer* commands, const Types::TwipsRect& visible,
                                       const Gfx::Matrix4x4& quadMatrix, SwfStencilPass pass) {
    if (Avm1SwfRendererDetail::VisibleAreaEmpty(visible)) return;
    DrawStencilQuad(commands, quadMatrix, 0, pass);
}

void Avm1SwfRenderer::DrawLetterbox(Gfx::CommandBuffer* commands, Display::Stage* stage) {
    if (commands == nullptr || stage == nullptr || !shader_) return;
    if (stage->hostScaleActive == 0 || surroundingsCovered_) return;
    if (stage->hostScaleMode != 0 && stage->hostScaleMode != 3) return;
    const Types::Vector2 size = stage->GetStageSize();
    const Types::TwipsRect& frame = stage->frameRect;
    const bool frameEmpty = frame.xMax < frame.xMin || frame.yMax < frame.yMin;
    const float sw = frameEmpty ? 0.0f : static_cast<float>((static_cast<double>(frame.xMax) - frame.xMin) * 0.05);
    const float sh = frameEmpty ? 0.0f : static_cast<float>((static_cast<double>(frame.yMax) - frame.yMin) * 0.05);
    const float x0 = frame.xMin * 0.05f * stage->viewScale.x + stage->viewOffset.x;
    const float y0 = frame.yMin * 0.05f * stage->viewScale.y + stage->viewOffset.y;
    const float d = sw * stage->viewScale.x;
    const float e = sh * stage->viewScale.y;
    auto material = GetMaterial(SwfPaintKind::Solid, 0, 0, SwfStencilPass::Content);
    if (!material) return;
    auto bar = [&](float x, float y, float w, float h) {
        properties_.Clear();
        properties_.SetVector(Gfx::Shader::PropertyToID("_CxMul"), 0, 0, 0, 0);
        properties_.SetVector(Gfx::Shader::PropertyToID("_CxAdd"), letterboxColor_.r / 255.0f,
                              letterboxColor_.g / 255.0f, letterboxColor_.b / 255.0f, 1);
        commands->DrawMesh(unitQuad_, Avm1SwfRendererDetail::RectMatrix(x, y, w, h), material, 0, 0, &properties_);
        ++drawCalls_;
    };
    const float width = size.x;
    const float height = size.y;
    if (height > 0 && x0 > 0) bar(0, 0, x0, height);
    if (height > 0 && width - x0 - d > 0) bar(x0 + d, 0, width - x0 - d, height);
    if (y0 > 0 && d > 0) bar(x0, 0, d, y0);
    if (d > 0 && height - y0 - e > 0) bar(x0, y0 + e, d, height - y0 - e);
}

void Avm1SwfRenderer::DrawFocusRectangle(Gfx::CommandBuffer* commands, Display::Stage* stage,
                                         const Gfx::Matrix4x4& stageMatrix) {
    Display::DisplayObject* focus = stage->focusedObject;
    if (focus == nullptr || focus->GetStage() != stage || stage->keyboardFocusMode != 1 || stage->drawFocusRect == 0)
        return;
    for (Display::DisplayObject* o = focus; o != nullptr; o = o->parent) {
        if (o->visible == 0) return;
    }
    const Types::TwipsRect b = focus->GetFocusRectBounds();
    if (b.xMax < b.xMin || b.yMax < b.yMin) return;
    auto map = [&](float x, float y, float& ox, float& oy) {
        ox = stageMatrix[0] * x + stageMatrix[4] * y + stageMatrix[12];
        oy = stageMatrix[1] * x + stageMatrix[5] * y + stageMatrix[13];
    };
    float ax, ay, bx, by;
    map(b.xMin * 0.05f, b.yMin * 0.05f, ax, ay);
    map(b.xMax * 0.05f, b.yMax * 0.05f, bx, by);
    const float minX = std::nearbyint(std::min(ax, bx)), minY = std::nearbyint(std::min(ay, by));
    const float maxX = std::nearbyint(std::max(ax, bx)), maxY = std::nearbyint(std::max(ay, by));
    if (!(maxX > minX) || !(maxY > minY)) return;
    const float w = maxX - minX, h = maxY - minY;
    const float tx = w > 3 ? 3 : w;
    const float ty = h > 3 ? 3 : h;
    const Types::Color32 yellow{255, 255, 0, 255};
    const Types::ColorTransform identity;
    const Gfx::Matrix4x4 none;
    FillRect(commands, yellow, identity, 1, SwfStencilPass::Content, minX, minY, w, ty, none, 0);
    FillRect(commands, yellow, identity, 1, SwfStencilPass::Content, minX, maxY - ty, w, ty, none, 0);
    FillRect(commands, yellow, identity, 1, SwfStencilPass::Content, minX, minY, tx, h, none, 0);
    FillRect(commands, yellow, identity, 1, SwfStencilPass::Content, maxX - tx, minY, tx, h, none, 0);
}

void Avm1SwfRenderer::DrawStageBackground(Gfx::CommandBuffer* commands, Display::Stage* stage,
                                          const Types::TwipsRect& visible, const Gfx::Matrix4x4& quadMatrix) {
    const Types::Color32 colour = stage->backgroundColor;
    if (colour.a == 0 || Avm1SwfRendererDetail::VisibleAreaEmpty(visible)) return;
    auto material = GetMaterial(SwfPaintKind::Solid, 0, 1, SwfStencilPass::Content);
    if (!material) return;
    properties_.Clear();
    properties_.SetVector(Gfx::Shader::PropertyToID("_CxMul"), 0, 0, 0, 0);
    properties_.SetVector(Gfx::Shader::PropertyToID("_CxAdd"), colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f,
                          colour.a / 255.0f);
    commands->DrawMesh(unitQuad_, quadMatrix, material, 0, 0, &properties_);
    ++drawCalls_;
}

void Avm1SwfRenderer::DrawFrame(Gfx::CommandBuffer* commands, Display::Stage* stage, Gfx::RenderTargetIdentifier target,
                                int32_t width, int32_t height) {
    Core::SwfPerfScope scope(Core::SwfPerfCategory::StageRender);
    if (commands == nullptr || stage == nullptr || !shader_) return;
    // Meshes other threads let go of are released here, on the rendering thread.
    SwfMeshCache::DrainReleasedMeshes();
    drawCalls_ = 0;
    filterPasses_ = 0;
    visitedObjects_ = 0;
    morphBuilds_ = 0;
    const int32_t w = std::max(width, 1);
    const int32_t h = std::max(height, 1);
    const Types::Vector2 stageSize = stage->GetStageSize();
    BeginTarget(commands, target, w, h, stageSize.x, stageSize.y);
    if (renderScale_ > 2.0f) {
        pixelBudget_ = static_cast<double>(w) * static_cast<double>(h) * 4.0 /
                       (static_cast<double>(renderScale_) * static_cast<double>(renderScale_));
    }
    commands->SetGlobalVector(Gfx::Shader::PropertyToID("_VeltraneRasterGrid"), 0, 0, 0, 0);
    NextFrameStamp();
    inFrame_ = true;

    viewScaleX_ = std::max(std::fabs(stage->viewScale.x), 0.0001f);
    viewScaleY_ = std::max(std::fabs(stage->viewScale.y), 0.0001f);
    const Gfx::Matrix4x4 stageMatrix =
        Gfx::Matrix4x4::Translation(stage->viewOffset.x, stage->viewOffset.y, 0) *
        Avm1SwfRendererDetail::ScaleMatrix(stage->viewScale.x, stage->viewScale.y) *
        Gfx::Matrix4x4::Translation(-stage->frameRect.xMin * 0.05f, -stage->frameRect.yMin * 0.05f, 0);
    const Types::TwipsRect visible = stage->GetVisibleRect();
    const bool empty = visible.xMax < visible.xMin || visible.yMax < visible.yMin;
    const float quadWidth =
        empty ? 0.0f : static_cast<float>((static_cast<double>(visible.xMax) - visible.xMin) * 0.05);
    const float quadHeight =
        empty ? 0.0f : static_cast<float>((static_cast<double>(visible.yMax) - visible.yMin) * 0.05);
    const Gfx::Matrix4x4 quadMatrix =
        ExtendQuadToViewport(stageMatrix * Gfx::Matrix4x4::Translation(visible.xMin * 0.05f, visible.yMin * 0.05f, 0) *
                                 Avm1SwfRendererDetail::ScaleMatrix(quadWidth, quadHeight),
                             stageSize.x, stageSize.y);

    DrawViewportQuad(commands, visible, quadMatrix, SwfStencilPass::MaskWrite);
    DrawStageBackground(commands, stage, visible, quadMatrix);
    inheritedBlend_ = 0;
    scriptMasks_.clear();
    visited_.clear();
    if (Display::DisplayList::activeMaskCount.load(std::memory_order_relaxed) > 0) CollectScriptMasks(stage);
    prefetch_.PrefetchStageShapes(stage, meshCaches_);
    DrawChildren(commands, stage, 1, stageMatrix, Types::ColorTransform());
    DrawFocusRectangle(commands, stage, stageMatrix);
    DrawViewportQuad(commands, visible, quadMatrix, SwfStencilPass::MaskClear);
    DrawLetterbox(commands, stage);

    SweepStaleBitmapCaches();
    inFrame_ = false;
    EndTarget();
}

}  // namespace Veltrane::Rendering
