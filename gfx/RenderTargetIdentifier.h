// How command buffers name a render target or texture.
#pragma once

#include <cstdint>
#include <memory>

namespace Veltrane::Gfx {

class Texture;

enum class BuiltinRenderTextureType : int32_t { CurrentActive = 1, CameraTarget = 2 };

struct RenderTargetIdentifier {
    int32_t kind = 0;
    int32_t type = 0;
    Texture* texture = nullptr;
    std::shared_ptr<Texture> textureRef;
    int32_t nameId = 0;
    int32_t mipLevel = 0;
    int32_t cubeFace = -1;
    int32_t depthSlice = 0;

    RenderTargetIdentifier() = default;
    explicit RenderTargetIdentifier(BuiltinRenderTextureType builtin);
    explicit RenderTargetIdentifier(int32_t propertyNameId);
    explicit RenderTargetIdentifier(Texture* texturePointer);
    RenderTargetIdentifier(const std::shared_ptr<Texture>& shared, int32_t mip, int32_t face, int32_t slice);

    // The texture the identifier names now, or null; fills the reference when asked.
    Texture* GetTexture(std::shared_ptr<Texture>* reference) const;
    // True when it stands for the default framebuffer.
    bool IsBackbuffer() const;
};

}  // namespace Veltrane::Gfx
