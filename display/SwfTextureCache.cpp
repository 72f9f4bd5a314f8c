#include "display/SwfTextureCache.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

#include "base/Exception.h"
#include "base/SwfDiagnostics.h"
#include "base/SwfPerfScope.h"
#include "display/SwfBitmapSurface.h"
#include "gfx/Texture2D.h"
#include "platform/Log.h"
#include "tags/SwfBitmapCharacter.h"
#include "tags/SwfMovie.h"
#include "tags/SwfShapeData.h"

namespace Veltrane::Rendering {

namespace SwfTextureCacheDetail {

std::atomic<std::int64_t> texturesMade{0};
std::atomic<std::int64_t> texturePixelsMade{0};

bool LoadTimingEnabled() {
    static const bool enabled = std::getenv("VELTRANE_LOAD_TIMING") != nullptr;
    return enabled;
}

// Ramps not used during this many of the latest lookups go when the cache is full.
constexpr std::uint64_t kRampIdleLookups = 512;
constexpr std::size_t kRampLimit = 1024;

}  // namespace SwfTextureCacheDetail

Gfx::Matrix4x4 ClampQuadToViewport(const Gfx::Matrix4x4& quad, float w, float h) {
    if (quad.Get(0, 1) != 0 || quad.Get(1, 0) != 0 || !(w > 0) || !(h > 0)) return quad;
    float minX = std::min(quad.Get(0, 3), quad.Get(0, 3) + quad.Get(0, 0));
    float maxX = std::max(quad.Get(0, 3), quad.Get(0, 3) + quad.Get(0, 0));
    float minY = std::min(quad.Get(1, 3), quad.Get(1, 3) + quad.Get(1, 1));
    float maxY = std::max(quad.Get(1, 3), quad.Get(1, 3) + quad.Get(1, 1));
    if (!(minX <= 1 || minY <= 1 || maxX >= w - 1 || maxY >= h - 1)) return quad;
    if (minX <= 1) minX = -64;
    if (minY <= 1) minY = -64;
    if (maxX >= w - 1) maxX = w + 64;
    if (maxY >= h - 1) maxY = h + 64;
    Gfx::Matrix4x4 scale;
    scale[0] = maxX - minX;
    scale[5] = maxY - minY;
    Gfx::Matrix4x4 result;
    Gfx::Matrix4x4::Multiply(result, Gfx::Matrix4x4::Translation(minX, minY, quad.Get(2, 3)), scale);
    return result;
}

SwfTextureCache::SwfTextureCache(std::shared_ptr<Tags::SwfMovie> movie,
                                 std::shared_ptr<Core::SwfDiagnostics> diagnostics, FallbackProvider fallbackProvider)
    : movie_(std::move(movie)), diagnostics_(std::move(diagnostics)), fallbackProvider_(std::move(fallbackProvider)) {}

SwfTextureCache::~SwfTextureCache() = default;

std::int64_t SwfTextureCache::TexturesMade() { return SwfTextureCacheDetail::texturesMade.load(); }

std::int64_t SwfTextureCache::TexturePixelsMade() { return SwfTextureCacheDetail::texturePixelsMade.load(); }

void SwfTextureCache::Warn(const std::string& message) const {
    if (diagnostics_) diagnostics_->Warn(Core::SwfDiagnosticCategories::Rendering, message);
}

std::shared_ptr<Gfx::Texture> SwfTextureCache::GetTexture(std::uint16_t id) {
    if (const auto* surface = surfaces_.Find(id)) return (*surface)->GetSamplingTexture();
    return GetOrMakeTexture(id);
}

std::shared_ptr<Gfx::Texture2D> SwfTextureCache::GetOrMakeTexture(std::uint16_t id) {
    if (const auto* surface = surfaces_.Find(id)) return (*surface)->GetUploadedTexture();
    if (const auto* texture = textures_.Find(id)) return *texture;
    if (failedIds_.ContainsKey(id)) return nullptr;
    std::shared_ptr<Tags::SwfBitmapCharacter> character;
    if (movie_) {
        if (const auto* found = movie_->Characters.Find(id))
            character = std::dynamic_pointer_cast<Tags::SwfBitmapCharacter>(*found);
    }
    if (character) {
        std::shared_ptr<Gfx::Texture2D> texture;
        textureOnly_ = true;
        try {
            texture = MakeTexture(*character);
        } catch (const std::exception& error) {
            Warn("Bitmap " + std::to_string(id) + " failed to decode: " + Exception::TypeNameOf(error) + ": " +
                 error.what());
            texture.reset();
        }
        textureOnly_ = false;
        if (!texture) {
            failedIds_.Set(id, true);
            return nullptr;
        }
        texture->SetName("SwfBitmap" + std::to_string(id));
        if (texture->IsReadable() && !oversizeSurfaces_.ContainsKey(id)) texture->Apply(false, true);
        textures_.Set(id, texture);
        return texture;
    }
    if (fallbackProvider_) {
        if (auto provided = fallbackProvider_(id, false)) return provided;
    }
    failedIds_.Set(id, true);
    return nullptr;
}

std::shared_ptr<Gfx::Texture2D> SwfTextureCache::GetReadableTexture(std::uint16_t id) {
    std::shared_ptr<Gfx::Texture2D> texture = GetOrMakeTexture(id);
    if (!texture || texture->IsReadable()) return texture;
    if (surfaces_.ContainsKey(id)) return texture;
    std::shared_ptr<Tags::SwfBitmapCharacter> character;
    if (movie_) {
        if (const auto* found = movie_->Characters.Find(id))
            character = std::dynamic_pointer_cast<Tags::SwfBitmapCharacter>(*found);
    }
    if (character) {
        try {
            if (auto fresh = MakeTexture(*character)) {
                fresh->SetName(texture->GetName());
                return fresh;
            }
        } catch (const std::exception&) {}
        return texture;
    }
    if (fallbackProvider_) {
        if (auto provided = fallbackProvider_(id, true)) return provided;
    }
    return texture;
}

std::shared_ptr<Gfx::Texture2D> SwfTextureCache::MakeTexture(Tags::SwfBitmapCharacter& character) {
    Core::SwfPerfScope scope(Core::SwfPerfCategory::BitmapDecode);
    const bool timing = SwfTextureCacheDetail::LoadTimingEnabled();
    const auto start = std::chrono::steady_clock::now();
    const std::int64_t hits = PredecodeHits();
    std::shared_ptr<Gfx::Texture2D> texture = DecodeCharacter(character);
    ++SwfTextureCacheDetail::texturesMade;
    if (texture) SwfTextureCacheDetail::texturePixelsMade += std::int64_t(texture->GetWidth()) * texture->GetHeight();
    if (timing) {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        Log::Info("[Veltrane load] bitmap %d (%dx%d, format %d) made %s: %.1f ms%s", int(character.Id),
                  texture ? texture->GetWidth() : 0, texture ? texture->GetHeight() : 0, int(character.Kind),
                  makingBetweenFrames_ ? "between frames" : "on first use", ms,
                  PredecodeHits() != hits ? " (decoded ahead)" : "");
    }
    return texture;
}

std::shared_ptr<Gfx::Texture2D> SwfTextureCache::CreateTexture(std::int32_t width, std::int32_t height,
                                                               const PixelBuffer& pixels) {
    if (textureOnly_) {
        const bool grey = Gfx::IsGreyscale(pixels.data(), pixels.size());
        auto texture = Gfx::Texture2D::CreateGpuOnly(width, height, grey ? 8 : 2, false, true);
        texture->SetWrapMode(1);
        texture->SetFilterMode(1);
        if (grey)
            texture->UploadGreyAlphaPixels32(pixels.data(), pixels.size());
        else
            texture->UploadPixels32(pixels.data(), pixels.size());
        return texture;
    }
    auto texture = std::make_shared<Gfx::Texture2D>(width, height, 2, false, true);
    texture->SetWrapMode(1);
    texture->SetFilterMode(1);
    if (pixels.size() >= std::size_t(width) * std::size_t(height)) texture->SetPixels32(pixels);
    texture->Apply(false, false);
    return texture;
}

void SwfTextureCache::Dispose() {
    predecodeCancel_->exchange(true);
    predecodeEntries_.Clear();
    decodeQueue_.clear();
    decodeNext_ = 0;
    textureQueue_.clear();
    textureNext_ = 0;
    for (auto& [id, texture] : textures_) Display::SwfBitmapSurface::ReleaseLazySourcesOf(texture.get());
    textures_.Clear();
    surfaces_.Clear();
    surfaceIds_.clear();
    gradientRamps_.clear();
    failedIds_.Clear();
}

std::uint16_t SwfTextureCache::RegisterSurface(const std::shared_ptr<Display::SwfBitmapSurface>& surface) {
    if (!surface) return 0;
    if (auto found = surfaceIds_.find(surface); found != surfaceIds_.end()) return found->second;
    std::uint16_t c = nextSurfaceId_;
    if (c == 0) return 0;
    while (textures_.ContainsKey(c) || surfaces_.ContainsKey(c)) {
        --c;
        if (c == 0) return 0;
    }
    // Below 32769 the search starts again at c and steps past the ids in use.
    nextSurfaceId_ = c > 32768 ? static_cast<std::uint16_t>(c - 1) : c;
    surfaces_.Set(c, surface);
    surfaceIds_[surface] = c;
    return c;
}

bool SwfTextureCache::UnregisterSurface(const std::shared_ptr<Display::SwfBitmapSurface>& surface) {
    if (!surface) return false;
    auto found = surfaceIds_.find(surface);
    if (found == surfaceIds_.end()) return false;
    const std::uint16_t id = found->second;
    surfaceIds_.erase(found);
    return surfaces_.Remove(id);
}

bool SwfTextureCache::IsRegisteredSurface(std::uint16_t id, const Display::SwfBitmapSurface* surface) const {
    if (surface == nullptr) return false;
    const auto* found = surfaces_.Find(id);
    return found != nullptr && found->get() == surface;
}

std::int32_t SwfTextureCache::GetSurfaceVersion(std::uint16_t id) const {
    const auto* found = surfaces_.Find(id);
    return found != nullptr ? (*found)->version : -1;
}

bool SwfTextureCache::IsSurfaceDisposed(std::uint16_t id) const {
    const auto* found = surfaces_.Find(id);
    return found != nullptr && (*found)->disposed;
}

bool SwfTextureCache::HasOversizeSurface(std::uint16_t id) const { return oversizeSurfaces_.ContainsKey(id); }

bool SwfTextureCache::HoldsBitmap(std::uint16_t id) const {
    return textures_.ContainsKey(id) || surfaces_.ContainsKey(id) || oversizeSurfaces_.ContainsKey(id);
}

std::shared_ptr<Display::SwfBitmapSurface> SwfTextureCache::GetOversizeSurface(std::uint16_t id) const {
    const auto* found = oversizeSurfaces_.Find(id);
    return found != nullptr ? *found : nullptr;
}

std::shared_ptr<Gfx::Texture2D> SwfTextureCache::GetGradientRamp(const std::shared_ptr<Tags::SwfGradient>& gradient) {
    if (!gradient) return Gfx::Texture2D::WhiteTexture();
    std::string key(1, static_cast<char>(gradient->InterpolationMode));
    for (const Tags::SwfGradientRecord& record : gradient->Records) {
        key.push_back(static_cast<char>(record.Ratio));
        for (int shift = 0; shift < 32; shift += 8) key.push_back(static_cast<char>(record.Color >> shift));
    }
    if (auto found = gradientRamps_.find(key); found != gradientRamps_.end()) {
        found->second.lastUse = ++rampUseCounter_;
        return found->second.texture;
    }
    if (gradientRamps_.size() >= SwfTextureCacheDetail::kRampLimit) {
        const std::uint64_t cutoff = rampUseCounter_ >= SwfTextureCacheDetail::kRampIdleLookups
                                         ? rampUseCounter_ - SwfTextureCacheDetail::kRampIdleLookups
                                         : 0;
        for (auto it = gradientRamps_.begin(); it != gradientRamps_.end();) {
            if (it->second.lastUse <= cutoff)
                it = gradientRamps_.erase(it);
            else
                ++it;
        }
    }
    auto texture = std::make_shared<Gfx::Texture2D>(256, 1, 2, false, true);
    texture->SetName("SwfGradientRamp");
    texture->SetFilterMode(1);
    texture->SetWrapMode(1);
    std::vector<std::uint32_t> ramp(256, 0u);
    gradient->BuildRamp(ramp.data(), 256);
    texture->SetPixels32(ramp);
    texture->Apply(false, true);
    gradientRamps_[key] = RampEntry{texture, ++rampUseCounter_};
    return texture;
}

}  // namespace Veltrane::Rendering
