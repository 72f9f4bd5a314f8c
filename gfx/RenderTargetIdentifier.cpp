#include "gfx/RenderTargetIdentifier.h"

#include "gfx/GLState.h"
#include "gfx/MaterialPropertyBlock.h"
#include "gfx/RenderTexture.h"
#include "gfx/Texture.h"

namespace Veltrane::Gfx {

RenderTargetIdentifier::RenderTargetIdentifier(BuiltinRenderTextureType builtin)
    : kind(0), type(static_cast<int32_t>(builtin)) {}

RenderTargetIdentifier::RenderTargetIdentifier(int32_t propertyNameId) : kind(2), type(-4), nameId(propertyNameId) {}

RenderTargetIdentifier::RenderTargetIdentifier(Texture* texturePointer) {
    if (texturePointer == nullptr) return;
    kind = 1;
    type = -2;
    texture = texturePointer;
    textureRef = texturePointer->weak_from_this().lock();
}

RenderTargetIdentifier::RenderTargetIdentifier(const std::shared_ptr<Texture>& shared, int32_t mip, int32_t face,
                                               int32_t slice)
    : mipLevel(mip), cubeFace(face), depthSlice(slice) {
    if (!shared) return;
    kind = 1;
    type = -2;
    texture = shared.get();
    textureRef = shared;
}

Texture* RenderTargetIdentifier::GetTexture(std::shared_ptr<Texture>* reference) const {
    if (reference != nullptr) reference->reset();
    switch (kind) {
    case 2: {
        if (std::shared_ptr<RenderTexture> named = FindNamedTemporary(nameId)) {
            if (reference != nullptr) *reference = named;
            return named.get();
        }
        const ShaderPropertyValue* value = GetGlobalShaderProperties().Find(nameId);
        if (value == nullptr || value->kind != 4) return nullptr;
        if (value->temporary) {
            std::shared_ptr<RenderTexture> named = FindNamedTemporary(value->temporaryNameId);
            if (reference != nullptr) *reference = named;
            return named.get();
        }
        if (reference != nullptr) *reference = value->textureRef;
        return value->texture;
    }
    case 1:
        if (reference != nullptr) *reference = textureRef;
        return texture;
    case 0:
        if (type == 1) return RenderTexture::GetActivePointer();
        if (type == 2) return GLState::GetCameraTarget();
        return nullptr;
    default: return nullptr;
    }
}

bool RenderTargetIdentifier::IsBackbuffer() const {
    if (kind != 0) return false;
    if (type == 1) return RenderTexture::GetActivePointer() == nullptr;
    if (type == 2) return GLState::GetCameraTarget() == nullptr;
    return false;
}

}  // namespace Veltrane::Gfx
