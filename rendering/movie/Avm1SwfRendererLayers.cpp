// Blend layers (objects flattened before their blend mode applies), blending
// through a copy of the destination, soft masks of bitmap-drawn objects, and
// the bitmap-use query.
#include <algorithm>
#include <exception>
#include <cmath>
#include <string>
#include <vector>

#include "base/StackGuard.h"
#include "display/BitmapObject.h"
#include "display/ButtonObject.h"
#include "display/DisplayObject.h"
#include "display/DisplayObjectContainer.h"
#include "display/ShapeObject.h"
#include "display/TextFieldObject.h"
#include "display/TextLineObject.h"
#include "gfx/CommandBuffer.h"
#include "gfx/Material.h"
#include "gfx/Mesh.h"
#include "gfx/RenderTextureDescriptor.h"
#include "gfx/Shader.h"
#include "rendering/movie/Avm1SwfRenderer.h"
#include "tags/SwfMorphShapeCharacter.h"
#include "tags/SwfPlaceCommand.h"
#include "tags/SwfShapeCharacter.h"
#include "tags/SwfShapeData.h"

namespace Veltrane::Rendering {

namespace Avm1SwfRendererLayers {

constexpr int32_t kBlendDestinationPass = 9;
constexpr int32_t kAlphaMaskPass = 10;
// Nesting beyond this is not searched for blending descendants.
constexpr int32_t kMaxIsolationDepth = 64;

int32_t Id(const char* name) { return Gfx::Shader::PropertyToID(name); }

}  // namespace Avm1SwfRendererLayers

int32_t Avm1SwfRenderer::DestinationBlendKind(uint8_t mode) {
    switch (mode) {
    case 5: return 4;
    case 6: return 3;
    case 7: return 2;
    case 13: return 0;
    case 14: return 1;
    default: return -1;
    }
}

std::shared_ptr<Gfx::Material> Avm1SwfRenderer::GetDestinationBlendMaterial(int32_t kind, int32_t level) {
    if (!filterShader_) return nullptr;
    const int64_t key = static_cast<int64_t>(kind) + 8 * static_cast<int64_t>(level);
    auto found = destinationMaterials_.find(key);
    if (found != destinationMaterials_.end()) return found->second;
    auto material = std::make_shared<Gfx::Material>(filterShader_);
    material->name = "Veltrane_DestinationBlend_" + std::to_string(kind) + "_" + std::to_string(level);
    material->properties.SetFloat(Avm1SwfRendererLayers::Id("_DstBlendKind"), static_cast<float>(kind));
    ApplyStencilState(*material, level, SwfStencilPass::Content);
    destinationMaterials_.emplace(key, material);
    return material;
}

void Avm1SwfRenderer::DrawWithDestinationBlend(Gfx::CommandBuffer* commands, const Gfx::RenderTargetIdentifier& source,
                                               const Gfx::Matrix4x4& quad, int32_t kind, int32_t level, float texelX,
                                               float texelY, float sizeX, float sizeY) {
    const int32_t copy = Avm1SwfRendererLayers::Id("_VeltraneDstCopy");
    Gfx::RenderTextureDescriptor descriptor(std::max(1, targetPixelWidth_), std::max(1, targetPixelHeight_), 0, 0);
    commands->GetTemporaryRT(copy, descriptor, 0);
    struct Release {
        Gfx::CommandBuffer* commands;
        int32_t id;
        ~Release() { commands->ReleaseTemporaryRT(id); }
    } release{commands, copy};
    commands->Blit(target_, Gfx::RenderTargetIdentifier(copy));
    commands->SetRenderTarget(target_);
    SetTargetViewport(commands, viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    commands->SetGlobalTexture(Avm1SwfRendererLayers::Id("_MainTex"), source);
    commands->SetGlobalVector(Avm1SwfRendererLayers::Id("_SourceTexelSize"), texelX, texelY, sizeX, sizeY);
    commands->SetGlobalTexture(Avm1SwfRendererLayers::Id("_DstCopyTex"), Gfx::RenderTargetIdentifier(copy));
    commands->SetGlobalVector(Avm1SwfRendererLayers::Id("_DstCopySize"), static_cast<float>(targetPixelWidth_),
                              static_cast<float>(targetPixelHeight_), 0, 0);
    if (auto material = GetDestinationBlendMaterial(kind, level)) {
        commands->DrawMesh(unitQuad_, quad, material, 0, Avm1SwfRendererLayers::kBlendDestinationPass, nullptr);
        ++drawCalls_;
    }
}

bool Avm1SwfRenderer::NeedsLayerIsolation(Display::DisplayObject* object, int32_t depth) {
    if (object == nullptr || depth > Avm1SwfRendererLayers::kMaxIsolationDepth) return false;
    Display::DisplayObjectContainer* container = nullptr;
    if (Display::ButtonObject* button = object->AsButton()) {
        container = button->GetCurrentState();
    } else {
        container = object->AsContainer();
    }
    if (container == nullptr) return false;
    for (Display::DisplayObject* child : container->children) {
        if (child == nullptr || child->visible == 0) continue;
        if (child->blendMode > 2) return true;
        if (child->blendMode < 2 && NeedsLayerIsolation(child, depth + 1)) return true;
    }
    return false;
}

int32_t Avm1SwfRenderer::CountDrawnParts(Display::DisplayObject* object, int32_t limit) {
    if (object == nullptr) return 0;
    if (Display::ButtonObject* button = object->AsButton()) return CountDrawnParts(button->GetCurrentState(), limit);
    if (auto* field = dynamic_cast<Display::TextFieldObject*>(object)) {
        if (field->background) return 2;
        return 1 + (field->border ? 1 : 0);
    }
    Display::DisplayObjectContainer* container = object->AsContainer();
    if (container == nullptr) return 1;
    int32_t count = 0;
    for (Display::DisplayObject* child : container->children) {
        if (count >= limit) break;
        if (child == nullptr || child->visible == 0) continue;
        // The native stack bounds the walk; a deeper subtree counts as several parts.
        if (!Core::StackGuard::HasHeadroom()) return limit;
        count += CountDrawnParts(child, limit - count);
    }
    return count;
}

bool Avm1SwfRenderer::DrawBlendLayer(Gfx::CommandBuffer* commands, Display::DisplayObject* object, int32_t level,
                                     const Gfx::Matrix4x4& matrix, const Types::ColorTransform& cx) {
    if (object == nullptr) return false;
    const uint8_t mode = object == drawRoot_ ? 0 : object->blendMode;
    int32_t kind = -1;
    uint8_t composite = mode;
    const bool topLevel = filterDepth_ == 0 && !offscreenDraw_;
    switch (mode) {
    case 0:
    case 1: return false;
    case 2:
        if (!hasExplicitTarget_ || !NeedsLayerIsolation(object, 0)) return false;
        composite = 0;
        break;
    case 3:
        if (!topLevel) {
            if (!hasExplicitTarget_) return false;
            kind = 5;
            break;
        }
        if (!hasExplicitTarget_ || CountDrawnParts(object, 2) < 2) return false;
        break;
    case 5:
    case 6:
    case 7:
    case 13:
    case 14:
        if (!hasExplicitTarget_) return false;
        kind = DestinationBlendKind(mode);
        break;
    case 11:
    case 12:
        // Alpha and Erase act on a layer; at the top level they have none and draw nothing.
        return topLevel;
    default:
        if (!hasExplicitTarget_ || CountDrawnParts(object, 2) < 2) return false;
        break;
    }
    if (!filterMaterial_ || targetPixelWidth_ < 1 || targetPixelHeight_ < 1) return false;
    boundsSet_.clear();
    RenderRect bounds;
    if (!ComputeRenderBounds(object, bounds, true, false, matrix)) return true;
    FilterRegion region;
    if (!LayoutRegion(region, true, bounds)) return true;
    const TargetState saved = SaveTargetState();
    const uint8_t savedBlend = inheritedBlend_;
    const FilterTargets targets = EnterFilterLevel(commands, region, false, false);
    struct Leave {
        Avm1SwfRenderer* self;
        Gfx::CommandBuffer* commands;
        const FilterTargets& targets;
        const TargetState& saved;
        uint8_t blend;
        ~Leave() {
            self->inheritedBlend_ = blend;
            self->LeaveFilterLevel(commands, targets, saved);
        }
    } leave{this, commands, targets, saved, savedBlend};
    inheritedBlend_ = 0;
    DrawObjectContent(commands, object, 0, SwfStencilPass::Content, true, region.contentMatrix * matrix, cx, true);
    RestoreTargetState(saved);
    if (kind >= 0) {
        DrawWithDestinationBlend(commands, Gfx::RenderTargetIdentifier(targets.ids.a), region.quadMatrix, kind, level,
                                 1.0f / region.pixelWidth, 1.0f / region.pixelHeight,
                                 static_cast<float>(region.pixelWidth), static_cast<float>(region.pixelHeight));
    } else {
        commands->SetRenderTarget(target_);
        SetTargetViewport(commands, viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
        BindFilterSource(commands, targets.ids.a, region);
        if (auto material = GetCompositeMaterial(composite, level)) {
            commands->DrawMesh(unitQuad_, region.quadMatrix, material, 0, kFilterCompositePass, nullptr);
            ++drawCalls_;
        }
    }
    return true;
}

bool Avm1SwfRenderer::DrawWithSoftMask(Gfx::CommandBuffer* commands, Display::DisplayObject* object, bool forceVisible,
                                       bool applyOwn, int32_t level, const Gfx::Matrix4x4& matrix,
                                       const Types::ColorTransform& cx) {
    if (object == nullptr) return false;
    Display::DisplayObject* mask = object->mask;
    if (mask == nullptr || mask == object || object->matrix3D || mask->matrix3D) return false;
    auto bitmapDrawn = [](Display::DisplayObject* o) {
        return o->cacheAsBitmap == 1 || HasEffectiveFilters(o->filters);
    };
    if (!bitmapDrawn(object) || !bitmapDrawn(mask) || !hasExplicitTarget_ || !filterMaterial_) return false;
    Gfx::Matrix4x4 local;
    if (applyOwn) {
        const Types::Matrix2D m = GetDrawingLocalMatrix(object);
        local = Gfx::Matrix4x4::Affine2D(m.a, m.b, m.c, m.d, m.tx * 0.05f, m.ty * 0.05f);
    }
    const Gfx::Matrix4x4 objectMatrix = matrix * local;
    const Gfx::Matrix4x4 maskBase = ScriptMaskMatrix(object, matrix);
    boundsSet_.clear();
    RenderRect bounds;
    const bool hasBounds = ComputeRenderBounds(object, bounds, true, false, objectMatrix);
    if (!hasBounds) return true;
    const float right = std::min(bounds.x + bounds.width, visibleArea_[0] + visibleArea_[2]);
    const float bottom = std::min(bounds.y + bounds.height, visibleArea_[1] + visibleArea_[3]);
    if (!(right > std::max(bounds.x, visibleArea_[0])) || !(bottom > std::max(bounds.y, visibleArea_[1]))) return true;
    FilterRegion region;
    if (!LayoutRegion(region, true, bounds)) return true;
    const TargetState saved = SaveTargetState();
    const FilterTargets targets = EnterFilterLevel(commands, region, true, true);
    struct Leave {
        Avm1SwfRenderer* self;
        Gfx::CommandBuffer* commands;
        const FilterTargets& targets;
        const TargetState& saved;
        ~Leave() { self->LeaveFilterLevel(commands, targets, saved); }
    } leave{this, commands, targets, saved};
    // The mask's image needs depth and stencil too: it is a whole subtree.
    Gfx::RenderTextureDescriptor withDepth(region.pixelWidth, region.pixelHeight, 0, 24);
    withDepth.msaaSamples = std::max(1, antiAliasingSamples_);
    commands->ReleaseTemporaryRT(targets.ids.b);
    commands->GetTemporaryRT(targets.ids.b, withDepth, 1);
    DrawDisplayObject(commands, object, 0, SwfStencilPass::Content, region.contentMatrix * matrix, cx, forceVisible,
                      applyOwn, false);
    commands->SetRenderTarget(Gfx::RenderTargetIdentifier(targets.ids.b));
    SetTargetViewport(commands, 0, 0, static_cast<float>(region.pixelWidth), static_cast<float>(region.pixelHeight));
    const float clear[4] = {0, 0, 0, 0};
    commands->ClearRenderTarget(7, clear, 0, 1.0f);
    target_ = Gfx::RenderTargetIdentifier(targets.ids.b);
    DrawDisplayObject(commands, mask, 0, SwfStencilPass::Content, region.contentMatrix * maskBase,
                      Types::ColorTransform(), true, true, false);
    BindFilterSource(commands, targets.ids.a, region);
    commands->SetGlobalTexture(Avm1SwfRendererLayers::Id("_AuxTex"), Gfx::RenderTargetIdentifier(targets.ids.b));
    DrawFilterPass(commands, targets.ids.c, region, Avm1SwfRendererLayers::kAlphaMaskPass);
    RestoreTargetState(saved);
    commands->SetRenderTarget(target_);
    SetTargetViewport(commands, viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    BindFilterSource(commands, targets.ids.c, region);
    if (auto material = GetCompositeMaterial(0, level)) {
        commands->DrawMesh(unitQuad_, region.quadMatrix, material, 0, kFilterCompositePass, nullptr);
        ++drawCalls_;
    }
    return true;
}

bool Avm1SwfRenderer::ShapeUsesBitmap(Display::ShapeObject* shape, const Display::SwfBitmapSurface* surface) {
    if (!bitmapSurfaceQuery_) return false;
    auto bitmapFill = [](const Tags::SwfFillStyle* f) { return f != nullptr && f->Type >= 0x40 && f->Type <= 0x43; };
    auto usesIn = [&](const std::vector<std::shared_ptr<Tags::SwfFillStyle>>& fills,
                      const std::vector<std::shared_ptr<Tags::SwfLineStyle>>& lines) {
        for (const auto& f : fills) {
            if (bitmapFill(f.get()) && bitmapSurfaceQuery_(shape->movieId, f->BitmapId, surface)) return true;
        }
        for (const auto& l : lines) {
            if (l && l->HasFill && bitmapFill(l->Fill.get()) &&
                bitmapSurfaceQuery_(shape->movieId, l->Fill->BitmapId, surface))
                return true;
        }
        return false;
    };
    std::shared_ptr<Tags::SwfShapeData> data = shape->shapeData;
    if (!data) {
        if (auto character = std::dynamic_pointer_cast<Tags::SwfShapeCharacter>(shape->character)) {
            try {
                data = character->GetShapeData();
            } catch (const std::exception&) {
                // An unreadable shape is not drawn, so it reads no bitmap.
            }
        }
    }
    if (data && usesIn(data->FillStyles, data->LineStyles)) return true;
    auto morph =
        shape->morph ? shape->morph : std::dynamic_pointer_cast<Tags::SwfMorphShapeCharacter>(shape->character);
    if (morph) {
        for (const auto& part : {morph->StartShape, morph->EndShape}) {
            if (part && usesIn(part->FillStyles, part->LineStyles)) return true;
        }
        if (usesIn(morph->EndFillStyles, morph->EndLineStyles)) return true;
    }
    return false;
}

bool Avm1SwfRenderer::DisplayTreeUsesBitmap(Display::DisplayObject* object, const Display::SwfBitmapSurface* surface) {
    if (object == nullptr || surface == nullptr) return false;
    // A heap walk: any depth is fine.
    std::unordered_set<Display::DisplayObject*> visited;
    std::vector<Display::DisplayObject*> pending{object};
    while (!pending.empty()) {
        Display::DisplayObject* x = pending.back();
        pending.pop_back();
        if (x == nullptr || !visited.insert(x).second) continue;
        if (auto* bitmap = dynamic_cast<Display::BitmapObject*>(x)) {
            if (bitmap->surface.get() == surface) return true;
        }
        if (auto* shape = dynamic_cast<Display::ShapeObject*>(x)) {
            if (ShapeUsesBitmap(shape, surface)) return true;
        }
        if (x->mask != nullptr && x->mask != x) pending.push_back(x->mask);
        if (Display::ButtonObject* button = x->AsButton()) {
            // Up, over, down and hit, looked at in that order.
            for (auto it = button->states.rbegin(); it != button->states.rend(); ++it) pending.push_back(*it);
        } else if (Display::DisplayObjectContainer* container = x->AsContainer()) {
            for (auto it = container->children.rbegin(); it != container->children.rend(); ++it) pending.push_back(*it);
        }
    }
    return false;
}

}  // namespace Veltrane::Rendering
