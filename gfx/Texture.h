// The base of every texture of the graphics layer: size, name, sampler
// settings with a dirty flag, a process-unique id, an update counter and
// membership in the process-wide set of live textures.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

namespace Veltrane::Gfx {

// 0 nearest, 1 linear (default), 2 linear between mip levels; others act as 1.
using FilterMode = int32_t;
// 0 repeat (default), 1 clamp, 2 and 3 mirrored repeat; others act as repeat.
using TextureWrapMode = int32_t;

class Texture : public std::enable_shared_from_this<Texture> {
public:
    virtual ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    virtual int32_t GetDimension() const { return 2; }
    virtual int32_t GetMipmapCount() const { return 1; }
    virtual bool IsSRGB() const { return false; }
    virtual uint32_t GetNativeTexture() = 0;
    virtual int64_t GetGpuMemorySize() const = 0;
    virtual void ReleaseNative() = 0;
    virtual int64_t GetCpuMemorySize() const { return 0; }

    const std::string& GetName() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    int32_t GetInstanceId() const { return instanceId_; }
    int32_t GetUpdateCount() const { return updateCount_; }
    void IncrementUpdateCount() { ++updateCount_; }

    FilterMode GetFilterMode() const { return filterMode_; }
    TextureWrapMode GetWrapModeU() const { return wrapU_; }
    TextureWrapMode GetWrapModeV() const { return wrapV_; }
    TextureWrapMode GetWrapModeW() const { return wrapW_; }
    int32_t GetAnisoLevel() const { return anisoLevel_; }
    bool IsSamplerDirty() const { return samplerDirty_; }

    void SetFilterMode(FilterMode mode);
    void SetWrapMode(TextureWrapMode mode);
    void SetWrapModeU(TextureWrapMode mode);
    void SetWrapModeV(TextureWrapMode mode);
    void SetAnisoLevel(int32_t level);

    // Writes the sampler state into the texture bound to target (the caller
    // binds it first); no GL call while nothing changed.
    void ApplySamplerState(uint32_t target, bool hasMips);

    // The live-texture set and its mutex; hold the mutex while walking the set.
    static std::unordered_set<Texture*>& LiveTextures();
    static std::mutex& LiveTexturesMutex();

protected:
    Texture();

    void MarkSamplerDirty() { samplerDirty_ = true; }

    std::string name_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    FilterMode filterMode_ = 1;
    TextureWrapMode wrapU_ = 0;
    TextureWrapMode wrapV_ = 0;
    TextureWrapMode wrapW_ = 0;
    bool samplerDirty_ = true;
    int32_t anisoLevel_ = 1;
    int32_t instanceId_ = 0;
    int32_t updateCount_ = 0;
};

// Generates one GL texture name.
uint32_t GenTextureName();

// 1 + floor(log2(max(width, height))) for sides of at least 1.
int32_t FullMipCount(int32_t width, int32_t height);

}  // namespace Veltrane::Gfx
