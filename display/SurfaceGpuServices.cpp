#include "display/SurfaceGpuServices.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gfx/GLEntryPoints.h"
#include "gfx/RenderTexture.h"
#include "gfx/Texture.h"

namespace Veltrane::Rendering {

namespace SampleCountDetail {

std::int32_t cached[9] = {};
std::function<std::int32_t()>& Provider() {
    static std::function<std::int32_t()> provider;
    return provider;
}

std::int32_t ContextMaxSamples() {
    if (Provider()) return Provider()();
    GLint value = 0;
    Gfx::glGetIntegerv(0x8D57, &value);  // GL_MAX_SAMPLES
    return value;
}

}  // namespace SampleCountDetail

std::int32_t QualityMsaaSamples(const char16_t* quality, std::size_t length) {
    const std::u16string_view q(quality, quality != nullptr ? length : 0);
    if (q == u"LOW") return 1;
    if (q == u"MEDIUM") return 2;
    if (q == u"8X8" || q == u"16X16") return 8;
    return 4;
}

std::int32_t SupportedMsaaSamples(std::int32_t requested) {
    if (requested < 2) return 1;
    const std::int32_t bucket = requested >= 8 ? 8 : (requested >= 4 ? 4 : 2);
    std::int32_t& answer = SampleCountDetail::cached[bucket];
    if (answer != 0) return answer;
    const std::int32_t maximum = SampleCountDetail::ContextMaxSamples();
    const std::int32_t limit = maximum >= 2 ? maximum : 1;
    std::int32_t value = bucket;
    while (value > limit) value /= 2;
    answer = value == 0 ? 1 : value;
    return answer;
}

void SetMaxSamplesProviderForTesting(std::function<std::int32_t()> provider) {
    SampleCountDetail::Provider() = std::move(provider);
    std::fill(std::begin(SampleCountDetail::cached), std::end(SampleCountDetail::cached), 0);
}

}  // namespace Veltrane::Rendering

namespace Veltrane::Display {

namespace RenderTexturePoolDetail {

struct Entry {
    std::shared_ptr<Gfx::RenderTexture> texture;
    std::int64_t released = 0;
    std::int64_t bytes = 0;
};

// Never destroyed: it holds render textures, whose destructors must not run
// at exit after the driver is gone.
std::vector<Entry>& Entries() {
    static std::vector<Entry>& entries = *new std::vector<Entry>;
    return entries;
}

std::int64_t totalBytes = 0;

std::function<std::int64_t()>& Clock() {
    static std::function<std::int64_t()> clock;
    return clock;
}

std::int64_t Now() {
    if (Clock()) return Clock()();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t Bytes(const Gfx::RenderTexture& t) {
    return std::int64_t(t.GetWidth()) * t.GetHeight() * (t.GetDepthBits() > 0 ? 8 : 4);
}

struct LogicalSize {
    std::weak_ptr<Gfx::Texture> texture;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

std::unordered_map<const Gfx::Texture*, LogicalSize>& LogicalSizes() {
    static std::unordered_map<const Gfx::Texture*, LogicalSize> map;
    return map;
}

const LogicalSize* FindLogical(const Gfx::Texture* texture) {
    auto& map = LogicalSizes();
    auto found = map.find(texture);
    if (found == map.end()) return nullptr;
    if (found->second.texture.expired()) {
        map.erase(found);
        return nullptr;
    }
    return &found->second;
}

}  // namespace RenderTexturePoolDetail

std::shared_ptr<Gfx::RenderTexture> RenderTexturePool::TakePooledRenderTexture(std::int32_t width, std::int32_t height,
                                                                               std::int32_t depthBits) {
    auto& entries = RenderTexturePoolDetail::Entries();
    for (std::size_t i = entries.size(); i-- > 0;) {
        const auto& t = entries[i].texture;
        if (t->GetWidth() != width || t->GetHeight() != height || t->GetDepthBits() != depthBits) continue;
        std::shared_ptr<Gfx::RenderTexture> taken = std::move(entries[i].texture);
        RenderTexturePoolDetail::totalBytes -= entries[i].bytes;
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
        return taken->IsCreated() ? taken : nullptr;
    }
    return nullptr;
}

bool RenderTexturePool::TryPoolRenderTexture(const std::shared_ptr<Gfx::RenderTexture>& texture) {
    if (!texture || !texture->IsCreated() || texture->GetAntiAliasing() != 1 || texture->GetFormat() != 0) return false;
    const std::int64_t bytes = RenderTexturePoolDetail::Bytes(*texture);
    // A burst of releases must not park gigabytes until the next trims: the pool
    // as a whole stays within the idle limit.
    if (bytes < 1 || bytes > MaxEntryBytes || RenderTexturePoolDetail::totalBytes + bytes > MaxIdleBytes) return false;
    RenderTexturePoolDetail::Entries().push_back({texture, RenderTexturePoolDetail::Now(), bytes});
    RenderTexturePoolDetail::totalBytes += bytes;
    return true;
}

void RenderTexturePool::TrimRenderTexturePool(std::int32_t maxCount) {
    auto& entries = RenderTexturePoolDetail::Entries();
    const std::int64_t cutoff = RenderTexturePoolDetail::Now() - IdleNanoseconds;
    std::size_t released = 0;
    while (released < entries.size() && maxCount != 0) {
        const auto& entry = entries[released];
        if (maxCount > 0 && entry.released > cutoff && RenderTexturePoolDetail::totalBytes <= MaxIdleBytes) break;
        entry.texture->Release();
        RenderTexturePoolDetail::totalBytes -= entry.bytes;
        ++released;
        if (maxCount > 0) --maxCount;
    }
    entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(released));
}

void RenderTexturePool::TrimRenderTexturePoolStep() {
    if (!RenderTexturePoolDetail::Entries().empty()) TrimRenderTexturePool(8);
}

std::size_t RenderTexturePool::PooledCount() { return RenderTexturePoolDetail::Entries().size(); }

std::int64_t RenderTexturePool::PooledBytes() { return RenderTexturePoolDetail::totalBytes; }

void RenderTexturePool::SetClockForTesting(std::function<std::int64_t()> clock) {
    RenderTexturePoolDetail::Clock() = std::move(clock);
}

std::size_t PruneLogicalTextureSizes() {
    auto& map = RenderTexturePoolDetail::LogicalSizes();
    for (auto it = map.begin(); it != map.end();) {
        if (it->second.texture.expired())
            it = map.erase(it);
        else
            ++it;
    }
    return map.size();
}

void RegisterLogicalTextureSize(const std::shared_ptr<Gfx::Texture>& texture, std::int32_t width, std::int32_t height) {
    if (!texture) return;
    PruneLogicalTextureSizes();
    RenderTexturePoolDetail::LogicalSizes()[texture.get()] = {texture, width, height};
}

std::int32_t LogicalTextureWidth(const Gfx::Texture* texture) {
    if (texture == nullptr) return 0;
    if (const auto* entry = RenderTexturePoolDetail::FindLogical(texture)) return entry->width;
    return texture->GetWidth();
}

std::int32_t LogicalTextureHeight(const Gfx::Texture* texture) {
    if (texture == nullptr) return 0;
    if (const auto* entry = RenderTexturePoolDetail::FindLogical(texture)) return entry->height;
    return texture->GetHeight();
}

}  // namespace Veltrane::Display
