// cacheAsBitmap and the filter output cache: an object whose content
// signature, placement and region size did not change since its image was made
// is drawn as one quad of that image. Entries whose object was not drawn in a
// frame are dropped at the end of that frame.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>
#include <typeinfo>
#include <vector>

#include "base/StackGuard.h"
#include "display/BitmapObject.h"
#include "display/ButtonObject.h"
#include "display/DisplayObject.h"
#include "display/DisplayObjectContainer.h"
#include "display/MovieClip.h"
#include "display/ShapeObject.h"
#include "display/Stage.h"
#include "display/StaticTextObject.h"
#include "display/SwfBitmapSurface.h"
#include "display/SwfTextureCache.h"
#include "display/TextFieldObject.h"
#include "display/VideoObject.h"
#include "gfx/CommandBuffer.h"
#include "gfx/Material.h"
#include "gfx/Mesh.h"
#include "gfx/RenderTexture.h"
#include "gfx/RenderTextureDescriptor.h"
#include "gfx/Shader.h"
#include "gfx/SystemInfo.h"
#include "rendering/movie/Avm1SwfRenderer.h"
#include "tags/SwfBitmapCharacter.h"
#include "tags/SwfPlaceCommand.h"
#include "tags/SwfShapeCharacter.h"
#include "tags/SwfShapeData.h"

namespace Veltrane::Rendering {

namespace Avm1SwfRendererCache {

std::atomic<int32_t> maxSideOverride{0};

constexpr uint64_t kSignatureSeed = 0x14650FB0739D0383ull;
constexpr uint64_t kSignaturePrime = 0x100000001B3ull;

void Mix(uint64_t& s, uint32_t w) { s = (s ^ w) * kSignaturePrime; }
void MixFloat(uint64_t& s, float f) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof(bits));
    Mix(s, bits);
}
void MixPointer(uint64_t& s, const void* p) {
    const auto v = reinterpret_cast<uintptr_t>(p);
    Mix(s, static_cast<uint32_t>(v) ^ static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
}
void MixText(uint64_t& s, const std::u16string& text) {
    Mix(s, static_cast<uint32_t>(text.size()));
    for (char16_t c : text) Mix(s, c);
}
void MixColor(uint64_t& s, Types::Color32 c) { Mix(s, c.Packed()); }

void MixFilter(uint64_t& s, const Tags::SwfFilter* f) {
    if (f == nullptr) {
        Mix(s, 0);
        return;
    }
    Mix(s, static_cast<uint32_t>(f->Type));
    MixColor(s, f->Color);
    MixColor(s, f->HighlightColor);
    Mix(s, static_cast<uint32_t>(f->GradientEntries.size()));
    for (const Tags::SwfGradientEntry& e : f->GradientEntries) {
        Mix(s, e.Ratio);
        MixColor(s, e.Color);
    }
    for (float v : {f->BlurX, f->BlurY, f->Angle, f->Distance, f->Strength, f->Divisor, f->Bias}) MixFloat(s, v);
    Mix(s, (f->Inner ? 1u : 0u) | (f->Knockout ? 2u : 0u) | (f->CompositeSource ? 4u : 0u) | (f->OnTop ? 8u : 0u) |
               (f->Clamp ? 16u : 0u) | (f->PreserveAlpha ? 32u : 0u));
    Mix(s, static_cast<uint32_t>(f->Passes));
    Mix(s, static_cast<uint32_t>(f->MatrixX));
    Mix(s, static_cast<uint32_t>(f->MatrixY));
    MixColor(s, f->DefaultColor);
    Mix(s, static_cast<uint32_t>(f->Values.size()));
    for (float v : f->Values) MixFloat(s, v);
    // A redrawn map changes the filtered image as much as new parameters do.
    MixPointer(s, f->MapBitmap.get());
    Mix(s, f->MapBitmap ? static_cast<uint32_t>(f->MapBitmap->version) : 0u);
    for (int32_t v : {f->MapPointX, f->MapPointY, f->ComponentX, f->ComponentY}) Mix(s, static_cast<uint32_t>(v));
    MixFloat(s, f->ScaleX);
    MixFloat(s, f->ScaleY);
    Mix(s, f->MapMode);
}

// Destination-copy blends get an image of exactly their size.
bool NeedsExactImage(uint8_t blend) { return blend == 5 || blend == 6 || blend == 7 || blend == 13 || blend == 14; }

}  // namespace Avm1SwfRendererCache

void Avm1SwfRenderer::SetMaxCacheSideForTesting(int32_t side) { Avm1SwfRendererCache::maxSideOverride = side; }

int32_t Avm1SwfRenderer::MaxCacheSide() {
    const int32_t forced = Avm1SwfRendererCache::maxSideOverride.load();
    if (forced > 0) return forced;
    const int32_t device = Gfx::SystemInfo::GetMaxTextureSize();
    const int32_t side = device > 0 ? device : 2048;
    return side >= 2 ? side : 1;
}

int32_t Avm1SwfRenderer::PadCacheSize(int32_t n) {
    const int32_t m = n / 8 >= 17 ? n / 8 : 16;
    const int64_t padded = (static_cast<int64_t>(n) + m + 15) / 16 * 16;
    return std::max<int32_t>(n, static_cast<int32_t>(std::min<int64_t>(MaxCacheSide(), padded)));
}

bool Avm1SwfRenderer::CacheTextureFits(const Gfx::RenderTexture* texture, int32_t width, int32_t height, bool exact) {
    if (texture == nullptr || !texture->IsCreated()) return false;
    if (exact) return texture->GetWidth() == width && texture->GetHeight() == height;
    if (texture->GetWidth() < width || texture->GetHeight() < height) return false;
    return static_cast<int64_t>(texture->GetWidth()) * texture->GetHeight() <=
           2 * static_cast<int64_t>(PadCacheSize(width)) * PadCacheSize(height);
}

std::shared_ptr<Gfx::RenderTexture> Avm1SwfRenderer::GetCachedTexture(Display::DisplayObject* object) const {
    auto found = bitmapCache_.find(object);
    return found == bitmapCache_.end() ? nullptr : found->second->texture;
}

void Avm1SwfRenderer::RemoveBitmapCacheEntry(Display::DisplayObject* object) {
    if (object == nullptr) return;
    auto found = bitmapCache_.find(object);
    if (found == bitmapCache_.end()) return;
    std::shared_ptr<BitmapCacheEntry> entry = std::move(found->second);
    bitmapCache_.erase(found);
    object->renderFlag = 0;
    if (entry->texture) entry->texture->Release();
}

void Avm1SwfRenderer::ClearBitmapCaches() {
    for (auto& [object, entry] : bitmapCache_) {
        object->renderFlag = 0;
        if (entry->texture) entry->texture->Release();
    }
    bitmapCache_.clear();
    signatureSet_.clear();
    ClearFilterOutputCache();
}

void Avm1SwfRenderer::SweepStaleBitmapCaches() {
    if (!inFrame_) return;
    SweepFilterOutputCache();
    std::vector<Display::DisplayObject*> stale;
    for (const auto& [object, entry] : bitmapCache_) {
        if (entry->lastUsed != frameStamp_) stale.push_back(object);
    }
    for (Display::DisplayObject* object : stale) RemoveBitmapCacheEntry(object);
}

uint64_t Avm1SwfRenderer::ComputeContentSignature(Display::DisplayObject* object, bool includeLocalMatrix,
                                                  const Gfx::Matrix4x4& matrix, const Types::ColorTransform& cx) {
    signatureSet_.clear();
    volatileContent_ = false;
    uint64_t s = Avm1SwfRendererCache::kSignatureSeed;
    for (int i = 0; i < 16; ++i) {
        const bool translation = i == 12 || i == 13;
        Avm1SwfRendererCache::MixFloat(s, translation && !includeLocalMatrix ? 0.0f : matrix[i]);
    }
    for (float v : {cx.redMultiplier, cx.greenMultiplier, cx.blueMultiplier, cx.alphaMultiplier, cx.redOffset,
                    cx.greenOffset, cx.blueOffset, cx.alphaOffset})
        Avm1SwfRendererCache::MixFloat(s, v);
    Avm1SwfRendererCache::MixFloat(s, pixelScaleX_);
    Avm1SwfRendererCache::MixFloat(s, pixelScaleY_);
    SignatureWalk(s, object, includeLocalMatrix);
    return s;
}

void Avm1SwfRenderer::SignatureWalk(uint64_t& s, Display::DisplayObject* x, bool withMatrix) {
    namespace C = Avm1SwfRendererCache;
    if (x == nullptr) {
        C::Mix(s, 0);
        return;
    }
    C::MixPointer(s, x);
    if (!signatureSet_.insert(x).second) return;
    // Past the native stack's headroom the subtree cannot be walked: its image
    // is then redrawn every frame instead of trusting a partial signature.
    if (!Core::StackGuard::HasHeadroom()) {
        volatileContent_ = true;
        signatureSet_.erase(x);
        return;
    }
    C::Mix(s, static_cast<uint32_t>(typeid(*x).hash_code()));
    C::Mix(s, x->visible);
    C::Mix(s, static_cast<uint32_t>(x->depth));
    C::Mix(s, static_cast<uint32_t>(x->clipDepth));
    C::Mix(s, x->blendMode);
    C::Mix(s, x->GetRatio());
    C::Mix(s, static_cast<uint32_t>(x->movieId));
    if (withMatrix) {
        const Types::Matrix2D m = GetDrawingLocalMatrix(x);
        for (float v : {m.a, m.b, m.c, m.d, m.tx, m.ty}) C::MixFloat(s, v);
    }
    if (x->hasScale9Grid != 0) {
        for (float v : {x->scale9Grid.x, x->scale9Grid.y, x->scale9Grid.width, x->scale9Grid.height}) C::MixFloat(s, v);
    } else {
        C::Mix(s, 0xFFFFFFF7u);
    }
    const Types::ColorTransform own =
        x == signatureColourLeftOut_ ? Types::ColorTransform() : GetDrawingColorTransform(x);
    for (float v : {own.redMultiplier, own.greenMultiplier, own.blueMultiplier, own.alphaMultiplier, own.redOffset,
                    own.greenOffset, own.blueOffset, own.alphaOffset})
        C::MixFloat(s, v);
    if (x->hasScrollRect != 0) {
        for (float v : {x->scrollRect.x, x->scrollRect.y, x->scrollRect.width, x->scrollRect.height}) C::MixFloat(s, v);
    } else {
        C::Mix(s, 0xFFFFFFFFu);
    }
    if (x->hasOpaqueBackground != 0) C::MixColor(s, x->opaqueBackground);
    C::Mix(s, static_cast<uint32_t>(x->filters.size()));
    for (const auto& filter : x->filters) C::MixFilter(s, filter.get());
    if (x->mask != nullptr && x->mask != x) SignatureWalk(s, x->mask, true);

    if (auto* shape = dynamic_cast<Display::ShapeObject*>(x)) {
        C::Mix(s, static_cast<uint32_t>(shape->drawingVersion));
        C::MixPointer(s, shape->character.get());
        C::MixPointer(s, shape->shapeData.get());
        C::MixPointer(s, shape->morph.get());
        // Bitmap fills drawn from script surfaces change with their pixels.
        SwfTextureCache* textures = textureCaches_ ? textureCaches_(shape->movieId) : nullptr;
        auto character = std::dynamic_pointer_cast<Tags::SwfShapeCharacter>(shape->character);
        std::shared_ptr<Tags::SwfShapeData> data = shape->shapeData;
        if (textures != nullptr && !data && character) {
            try {
                data = character->GetShapeData();
            } catch (const std::exception&) {
                // A shape that cannot be read draws nothing; its draw reports it.
            }
        }
        if (textures != nullptr && data) {
            for (const auto& fill : data->FillStyles) {
                if (!fill || fill->Type < 0x40 || fill->Type > 0x43 || fill->BitmapId == 0) continue;
                C::Mix(s, static_cast<uint32_t>(textures->GetSurfaceVersion(fill->BitmapId)));
                C::Mix(s, textures->IsSurfaceDisposed(fill->BitmapId) ? 1u : 0u);
            }
        }
    } else if (dynamic_cast<Display::VideoObject*>(x) != nullptr) {
        volatileContent_ = true;
    } else if (auto* bitmap = dynamic_cast<Display::BitmapObject*>(x)) {
        C::MixPointer(s, bitmap->loadedImage.get());
        C::Mix(s, bitmap->bitmapCharacter ? bitmap->bitmapCharacter->Id : 0u);
        C::MixPointer(s, bitmap->surface.get());
        C::Mix(s, bitmap->surface ? static_cast<uint32_t>(bitmap->surface->version) : 0u);
        C::Mix(s, bitmap->smoothing);
    } else if (auto* text = dynamic_cast<Display::StaticTextObject*>(x)) {
        C::MixPointer(s, text->textCharacter.get());
        C::Mix(s, static_cast<uint32_t>(text->selectionVersion));
    } else if (auto* field = dynamic_cast<Display::TextFieldObject*>(x)) {
        C::MixText(s, field->text);
        C::Mix(s, static_cast<uint32_t>(field->textVersion));
        C::Mix(s, static_cast<uint32_t>(field->formatVersion));
        C::MixColor(s, field->textColorRgba);
        C::MixColor(s, field->borderColor);
        C::MixColor(s, field->backgroundColor);
        C::Mix(s, (field->border ? 1u : 0u) | (field->background ? 2u : 0u) | (field->embedFonts ? 4u : 0u) |
                      (field->password ? 8u : 0u) | (field->wordWrap ? 16u : 0u) | (field->multiline ? 32u : 0u));
        C::Mix(s, field->antiAliasType);
        C::Mix(s, field->gridFitType);
        C::Mix(s, static_cast<uint32_t>(field->fontHeight));
        C::MixPointer(s, field->fontCharacter.get());
        for (int32_t v : {field->textBounds.xMin, field->textBounds.xMax, field->textBounds.yMin,
                          field->textBounds.yMax, field->scrollH})
            C::Mix(s, static_cast<uint32_t>(v));
        C::Mix(s, static_cast<uint32_t>(field->GetScrollV()));
        C::Mix(s, static_cast<uint32_t>(field->GetMaxScrollV()));
    } else if (Display::ButtonObject* button = x->AsButton()) {
        C::Mix(s, static_cast<uint32_t>(button->currentState));
        SignatureWalk(s, button->GetCurrentState(), true);
    } else if (Display::DisplayObjectContainer* container = x->AsContainer()) {
        if (Display::MovieClip* clip = x->AsMovieClip()) C::Mix(s, static_cast<uint32_t>(clip->currentFrame + 1));
        C::Mix(s, static_cast<uint32_t>(container->children.size()));
        for (Display::DisplayObject* child : container->children) SignatureWalk(s, child, true);
    }
    signatureSet_.erase(x);
}

bool Avm1SwfRenderer::BitmapSizeAllowed(Display::DisplayObject* object, const RenderRect& bounds) const {
    // The whole image counts, also where it lies off the target: an object too
    // large for a bitmap is drawn as plain content however little of it shows.
    Display::Stage* stage = object->GetStage();
    if (stage == nullptr) return true;
    const float width = bounds.width * std::max(pixelScaleX_, 0.0001f);
    const float height = bounds.height * std::max(pixelScaleY_, 0.0001f);
    return stage->IsBitmapSizeAllowed(object, width, height);
}

bool Avm1SwfRenderer::DrawFromBitmapCache(Gfx::CommandBuffer* commands, Display::DisplayObject* object, int32_t level,
                                          const Gfx::Matrix4x4& matrix, const Types::ColorTransform& cx) {
    if (object == nullptr) return false;
    const bool filtered = HasEffectiveFilters(object->filters);
    if (inCacheRender_ || object->cacheAsBitmap != 1 || !hasExplicitTarget_ || filtered) {
        // The object's renderFlag says whether its last draw came from a cached image.
        if (filtered)
            RemoveBitmapCacheEntry(object);
        else if (object->cacheAsBitmap == 0)
            object->renderFlag = 0;
        return false;
    }
    const Gfx::Matrix4x4 m = SnapToPixels(object, matrix);
    boundsSet_.clear();
    RenderRect bounds;
    FilterRegion region;
    const int32_t limit = MaxCacheSide();
    if (!ComputeRenderBounds(object, bounds, true, false, m) || !BitmapSizeAllowed(object, bounds) ||
        !LayoutRegion(region, true, bounds) || region.pixelWidth <= 0 || region.pixelHeight <= 0 ||
        region.pixelWidth > limit || region.pixelHeight > limit) {
        object->renderFlag = 0;
        return false;
    }
    const uint64_t signature = ComputeContentSignature(object, true, m, cx);
    std::shared_ptr<BitmapCacheEntry>& slot = bitmapCache_[object];
    if (!slot) {
        slot = std::make_shared<BitmapCacheEntry>();
        slot->owner.Reset(object);
    }
    std::shared_ptr<BitmapCacheEntry> entry = slot;
    bool sizeChanged = !entry->texture || entry->width != region.pixelWidth || entry->height != region.pixelHeight;
    const uint8_t blend = EffectiveBlend(object == drawRoot_ ? 0 : object->blendMode);
    const bool exact = Avm1SwfRendererCache::NeedsExactImage(blend);
    if (!CacheTextureFits(entry->texture.get(), region.pixelWidth, region.pixelHeight, exact)) {
        if (entry->texture) entry->texture->Release();
        const int32_t w = exact ? region.pixelWidth : PadCacheSize(region.pixelWidth);
        const int32_t h = exact ? region.pixelHeight : PadCacheSize(region.pixelHeight);
        Gfx::RenderTextureDescriptor descriptor(std::max(1, w), std::max(1, h), 0, 24);
        descriptor.msaaSamples = std::max(1, antiAliasingSamples_);
        auto texture = std::make_shared<Gfx::RenderTexture>(descriptor);
        texture->SetName("Veltrane cacheAsBitmap " + std::to_string(w) + "x" + std::to_string(h));
        texture->SetFilterMode(1);
        texture->SetWrapMode(1);
        if (!texture->Create()) {
            texture->Release();
            texture.reset();
        }
        entry->texture = texture;
        sizeChanged = true;
    }
    entry->width = region.pixelWidth;
    entry->height = region.pixelHeight;
    const float placement[4] = {region.originX, region.originY, region.localWidth, region.localHeight};
    bool redraw = sizeChanged;
    for (int i = 0; i < 4 && !redraw; ++i) redraw = !(std::fabs(entry->placement[i] - placement[i]) < 0.0001f);
    if (!redraw) redraw = entry->signature != signature || volatileContent_;
    if (!entry->texture || !entry->texture->IsCreated()) {
        RemoveBitmapCacheEntry(object);
        object->renderFlag = 0;
        return false;
    }
    entry->lastUsed = frameStamp_;
    std::copy(placement, placement + 4, entry->placement);
    entry->signature = signature;
    object->renderFlag = 1;
    if (redraw) RenderIntoCache(commands, object, *entry, region, m, cx);
    DrawCachedBitmap(commands, *entry, region, object, level);
    return true;
}

void Avm1SwfRenderer::RenderIntoCache(Gfx::CommandBuffer* commands, Display::DisplayObject* object,
                                      BitmapCacheEntry& entry, const FilterRegion& region, const Gfx::Matrix4x4& matrix,
                                      const Types::ColorTransform& cx) {
    const TargetState saved = SaveTargetState();
    struct Restore {
        Avm1SwfRenderer* self;
        Gfx::CommandBuffer* commands;
        const TargetState& saved;
        bool flag;
        uint8_t blend;
        ~Restore() {
            self->inCacheRender_ = flag;
            self->inheritedBlend_ = blend;
            // The enclosing target keeps its pixel size while cached content is drawn.
            const int32_t w = self->targetPixelWidth_, h = self->targetPixelHeight_;
            self->RestoreTargetState(saved);
            self->targetPixelWidth_ = w;
            self->targetPixelHeight_ = h;
            commands->SetRenderTarget(self->target_);
            self->SetTargetViewport(commands, self->viewport_[0], self->viewport_[1], self->viewport_[2],
                                    self->viewport_[3]);
        }
    } restore{this, commands, saved, inCacheRender_, inheritedBlend_};
    inCacheRender_ = true;
    target_ = Gfx::RenderTargetIdentifier(static_cast<Gfx::Texture*>(entry.texture.get()));
    viewport_[0] = 0;
    viewport_[1] = 0;
    viewport_[2] = static_cast<float>(region.pixelWidth);
    viewport_[3] = static_cast<float>(region.pixelHeight);
    visibleArea_[0] = 0;
    visibleArea_[1] = 0;
    visibleArea_[2] = stageExtentX_;
    visibleArea_[3] = stageExtentY_;
    pixelScaleX_ = region.targetPixelScaleX;
    pixelScaleY_ = region.targetPixelScaleY;
    offscreenScaleX_ *= std::max(0.0001f, std::fabs(region.contentMatrix[0]));
    offscreenScaleY_ *= std::max(0.0001f, std::fabs(region.contentMatrix[5]));
    commands->SetRenderTarget(target_);
    commands->SetViewport(0, 0, static_cast<float>(entry.texture->GetWidth()),
                          static_cast<float>(entry.texture->GetHeight()));
    const float clear[4] = {0, 0, 0, 0};
    commands->ClearRenderTarget(7, clear, 0, 1.0f);
    SetTargetViewport(commands, viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    // The object's own blend mode applies when the image is drawn.
    inheritedBlend_ = 0;
    DrawObjectContent(commands, object, 0, SwfStencilPass::Content, true, region.contentMatrix * matrix, cx, true);
}

void Avm1SwfRenderer::DrawCachedBitmap(Gfx::CommandBuffer* commands, BitmapCacheEntry& entry,
                                       const FilterRegion& region, Display::DisplayObject* object, int32_t level) {
    const uint8_t blend = EffectiveBlend(object == drawRoot_ ? 0 : object->blendMode);
    if (!entry.texture) return;
    const int32_t kind = DestinationBlendKind(blend);
    if (kind >= 0 && hasExplicitTarget_ && filterMaterial_) {
        // Destination-copy images are exactly their region's size.
        DrawWithDestinationBlend(commands, Gfx::RenderTargetIdentifier(static_cast<Gfx::Texture*>(entry.texture.get())),
                                 region.quadMatrix, kind, level, 1.0f / entry.width, 1.0f / entry.height,
                                 static_cast<float>(entry.width), static_cast<float>(entry.height));
        return;
    }
    // The image holds the colour transform and is premultiplied: the plain
    // composite pass draws it, far cheaper per pixel than the bitmap-fill path.
    // An image of the target's pixel size is read texel for pixel (the nearest
    // texel, which is also the cheaper read); a shrunk one is smoothed.
    auto material = GetCompositeMaterial(blend == 2 ? 0 : blend, level);
    if (!material) return;
    const bool texelForPixel = region.pixelScaleX == pixelScaleX_ && region.pixelScaleY == pixelScaleY_;
    entry.texture->SetFilterMode(texelForPixel ? 0 : 1);
    properties_.Clear();
    properties_.SetTexture(ids_.mainTex, entry.texture);
    properties_.SetVector(ids_.compositeUv,
                          static_cast<float>(entry.width) / static_cast<float>(entry.texture->GetWidth()),
                          static_cast<float>(entry.height) / static_cast<float>(entry.texture->GetHeight()), 0, 0);
    commands->DrawMesh(unitQuad_, region.quadMatrix, material, 0, kFilterCompositePass, &properties_);
    ++drawCalls_;
}

std::shared_ptr<Avm1SwfRenderer::FilterOutputEntry> Avm1SwfRenderer::AcquireFilterOutputEntry(
    Display::DisplayObject* object, int32_t width, int32_t height) {
    auto found = filterOutputs_.find(object);
    if (found != filterOutputs_.end()) {
        const FilterOutputEntry& e = *found->second;
        if (e.width == width && e.height == height && e.texture && e.texture->IsCreated()) return found->second;
        RemoveFilterOutputEntry(object);
    }
    const int64_t area = static_cast<int64_t>(width) * height;
    // 4 Mpx of cached filter images in all, each at most twice the target's area.
    if (filterOutputPixels_ + area > 4194304 || area > 2 * static_cast<int64_t>(targetPixelWidth_) * targetPixelHeight_)
        return nullptr;
    auto texture = std::make_shared<Gfx::RenderTexture>(
        Gfx::RenderTextureDescriptor(std::max(1, width), std::max(1, height), 0, 0));
    texture->SetName("Veltrane filter output");
    texture->SetFilterMode(1);
    texture->SetWrapMode(1);
    if (!texture->Create()) {
        texture->Release();
        return nullptr;
    }
    auto entry = std::make_shared<FilterOutputEntry>();
    entry->owner.Reset(object);
    entry->texture = std::move(texture);
    entry->width = width;
    entry->height = height;
    filterOutputs_[object] = entry;
    filterOutputPixels_ += area;
    return entry;
}

void Avm1SwfRenderer::DrawFilterOutput(Gfx::CommandBuffer* commands, FilterOutputEntry& entry,
                                       const Gfx::Matrix4x4& matrix, Display::DisplayObject* object, int32_t level,
                                       const Types::ColorTransform& cx) {
    const float fx = std::max(pixelScaleX_, 0.0001f);
    const float fy = std::max(pixelScaleY_, 0.0001f);
    // Moved objects are re-placed by whole target pixels.
    const float dx = std::nearbyint((matrix[12] - entry.translation[0]) * fx) / fx;
    const float dy = std::nearbyint((matrix[13] - entry.translation[1]) * fy) / fy;
    const Gfx::Matrix4x4 quad = Gfx::Matrix4x4::Translation(dx, dy, 0) * entry.quadMatrix;
    const uint8_t own = object == drawRoot_ ? 0 : object->blendMode;
    const uint8_t blend = EffectiveBlend(own);
    const auto source = Gfx::RenderTargetIdentifier(static_cast<Gfx::Texture*>(entry.texture.get()));
    const int32_t kind = DestinationBlendKind(blend);
    if (kind >= 0) {
        DrawWithDestinationBlend(commands, source, quad, kind, level, 1.0f / entry.width, 1.0f / entry.height,
                                 static_cast<float>(entry.width), static_cast<float>(entry.height));
        return;
    }
    auto material = GetCompositeMaterial(blend == 2 ? 0 : blend, level);
    if (!material) return;
    commands->SetGlobalTexture(Gfx::Shader::PropertyToID("_MainTex"),
                               Gfx::RenderTargetIdentifier(static_cast<Gfx::Texture*>(entry.texture.get())));
    commands->SetGlobalVector(Gfx::Shader::PropertyToID("_SourceTexelSize"), 1.0f / entry.width, 1.0f / entry.height,
                              static_cast<float>(entry.width), static_cast<float>(entry.height));
    // Kept without the colour transform (see DrawWithFilters): it is applied here.
    commands->DrawMesh(unitQuad_, quad, material, 0, kFilterCompositePass, CompositeColour(cx));
    ++drawCalls_;
}

const Gfx::MaterialPropertyBlock* Avm1SwfRenderer::CompositeColour(const Types::ColorTransform& cx) {
    if (cx.redMultiplier == 1 && cx.greenMultiplier == 1 && cx.blueMultiplier == 1 && cx.alphaMultiplier == 1 &&
        cx.redOffset == 0 && cx.greenOffset == 0 && cx.blueOffset == 0 && cx.alphaOffset == 0)
        return nullptr;
    properties_.Clear();
    properties_.SetFloat(ids_.compositeCx, 1);
    properties_.SetVector(ids_.compositeCxMul, cx.redMultiplier, cx.greenMultiplier, cx.blueMultiplier,
                          cx.alphaMultiplier);
    properties_.SetVector(ids_.compositeCxAdd, cx.redOffset, cx.greenOffset, cx.blueOffset, cx.alphaOffset);
    return &properties_;
}

void Avm1SwfRenderer::RemoveFilterOutputEntry(Display::DisplayObject* object) {
    auto found = filterOutputs_.find(object);
    if (found == filterOutputs_.end()) return;
    std::shared_ptr<FilterOutputEntry> entry = std::move(found->second);
    filterOutputs_.erase(found);
    filterOutputPixels_ -= static_cast<int64_t>(entry->width) * entry->height;
    if (entry->texture) entry->texture->Release();
}

void Avm1SwfRenderer::SweepFilterOutputCache() {
    std::vector<Display::DisplayObject*> stale;
    for (const auto& [object, entry] : filterOutputs_) {
        if (entry->lastUsed != frameStamp_) stale.push_back(object);
    }
    for (Display::DisplayObject* object : stale) RemoveFilterOutputEntry(object);
}

void Avm1SwfRenderer::ClearFilterOutputCache() {
    for (auto& [object, entry] : filterOutputs_) {
        if (entry->texture) entry->texture->Release();
    }
    filterOutputs_.clear();
    filterOutputPixels_ = 0;
}

}  // namespace Veltrane::Rendering
