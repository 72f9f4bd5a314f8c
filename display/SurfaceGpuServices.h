// Process-wide GPU services of bitmap surfaces: anti-aliasing sample counts,
// the pool of released surface render targets, and the logical size of
// textures that hold a downscaled picture. Main (GL) thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace Veltrane::Gfx {
class RenderTexture;
class Texture;
}  // namespace Veltrane::Gfx

namespace Veltrane::Rendering {

// "LOW" 1, "MEDIUM" 2, "8X8" and "16X16" 8, anything else 4 (case-sensitive).
std::int32_t QualityMsaaSamples(const char16_t* quality, std::size_t length);
// 1, 2, 4 or 8: the request's bucket halved until the context supports it.
std::int32_t SupportedMsaaSamples(std::int32_t requested);
// Tests stand for other devices: the maximum sample count read instead of the
// context's (null returns to the context); also forgets the cached answers.
void SetMaxSamplesProviderForTesting(std::function<std::int32_t()> provider);

}  // namespace Veltrane::Rendering

namespace Veltrane::Display {

class RenderTexturePool {
public:
    static constexpr std::int64_t MaxEntryBytes = 12582912;  // 12 MiB
    static constexpr std::int64_t MaxIdleBytes = 50331648;   // 48 MiB kept past the idle time
    static constexpr std::int64_t IdleNanoseconds = 3000000000;

    static std::shared_ptr<Gfx::RenderTexture> TakePooledRenderTexture(std::int32_t width, std::int32_t height,
                                                                       std::int32_t depthBits);
    // True when the pool took the object; the caller then empties its slot.
    static bool TryPoolRenderTexture(const std::shared_ptr<Gfx::RenderTexture>& texture);
    // A negative count releases everything.
    static void TrimRenderTexturePool(std::int32_t maxCount);
    static void TrimRenderTexturePoolStep();
    static std::size_t PooledCount();
    static std::int64_t PooledBytes();
    // Tests move time forward with this (null returns to the steady clock).
    static void SetClockForTesting(std::function<std::int64_t()> clock);
};

// The size at which a downscaled texture is drawn.
void RegisterLogicalTextureSize(const std::shared_ptr<Gfx::Texture>& texture, std::int32_t width, std::int32_t height);
std::int32_t LogicalTextureWidth(const Gfx::Texture* texture);
std::int32_t LogicalTextureHeight(const Gfx::Texture* texture);
// Forgets the sizes of textures that died (surface housekeeping); the count left.
std::size_t PruneLogicalTextureSizes();

}  // namespace Veltrane::Display
