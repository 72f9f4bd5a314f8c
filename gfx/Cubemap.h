// Cube-map textures: six square faces held as CPU copies and uploaded
// together into one GL cube map.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/Color.h"
#include "gfx/Texture.h"
#include "gfx/Texture2D.h"

namespace Veltrane::Gfx {

class Cubemap : public Texture {
public:
    Cubemap(int32_t size, TextureFormat format, bool mipChain);
    ~Cubemap() override;

    int32_t GetDimension() const override { return 4; }
    int32_t GetMipmapCount() const override;
    uint32_t GetNativeTexture() override;
    int64_t GetGpuMemorySize() const override;
    void ReleaseNative() override;

    void SetPixel(int32_t face, int32_t x, int32_t y, const Color& color);
    void Apply(bool updateMipmaps = true, bool makeNoLongerReadable = false);

    TextureFormat GetFormat() const { return format_; }
    bool HasMipChain() const { return mipChain_; }
    bool ArePixelsDirty() const { return pixelsDirty_; }
    bool IsReadable() const { return readable_; }
    uint32_t GetGLName() const { return glName_; }
    const std::vector<uint8_t>& GetFace(int32_t face) const { return faces_[face]; }

    // The 1 x 1 grey cube map bound to cube samplers without a texture.
    static const std::shared_ptr<Cubemap>& DefaultGrey();

private:
    TextureFormat format_;
    bool mipChain_;
    std::vector<uint8_t> faces_[6];
    bool pixelsDirty_ = true;
    bool readable_ = true;
    uint32_t glName_ = 0;
    bool storageAllocated_ = false;
};

}  // namespace Veltrane::Gfx
