#include "gfx/Cubemap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Log.h"
#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/SystemInfo.h"
#include "gfx/Texture2D.h"

namespace Veltrane::Gfx {

namespace {

uint8_t CubeUnitToByte(float value) {
    float v = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    return static_cast<uint8_t>(std::nearbyint(v * 255.0f));
}

}  // namespace

Cubemap::Cubemap(int32_t size, TextureFormat format, bool mipChain) : format_(format), mipChain_(mipChain) {
    int32_t side = size < 2 ? 1 : size;
    int32_t limit = std::max(1, SystemInfo::GetMaxTextureSize());
    if (side > limit) {
        Log::Warning("Cube map %dx%d is larger than the device allows (%d); clamped.", size, size, limit);
        side = limit;
    }
    width_ = height_ = side;
    wrapU_ = wrapV_ = wrapW_ = 1;
    size_t bytes = static_cast<size_t>(side) * static_cast<size_t>(side) *
                   static_cast<size_t>(GetTexturePixelFormatInfo(format_).bytesPerPixel);
    for (std::vector<uint8_t>& face : faces_) face.assign(bytes, 0);
}

Cubemap::~Cubemap() { ReleaseNative(); }

int32_t Cubemap::GetMipmapCount() const { return mipChain_ ? FullMipCount(width_, width_) : 1; }

int64_t Cubemap::GetGpuMemorySize() const {
    int64_t bytes = 6 * static_cast<int64_t>(faces_[0].size());
    if (mipChain_) bytes += bytes / 3;
    return bytes;
}

void Cubemap::ReleaseNative() {
    if (glName_ != 0) {
        GLuint name = glName_;
        glDeleteTextures(1, &name);
        GLState::ForgetTextureBindings();
    }
    glName_ = 0;
    storageAllocated_ = false;
    pixelsDirty_ = true;
    samplerDirty_ = true;
}

void Cubemap::SetPixel(int32_t face, int32_t x, int32_t y, const Color& c) {
    if (face < 0 || face > 5 || x < 0 || y < 0 || x >= width_ || y >= width_) return;
    int32_t bpp = GetTexturePixelFormatInfo(format_).bytesPerPixel;
    uint8_t* p = faces_[face].data() + (static_cast<size_t>(y) * width_ + x) * static_cast<size_t>(bpp);
    uint8_t r = CubeUnitToByte(c.r), g = CubeUnitToByte(c.g), b = CubeUnitToByte(c.b), a = CubeUnitToByte(c.a);
    if (!StoreBytePixel(format_, p, r, g, b, a)) {
        switch (format_) {
        case 4: std::memcpy(p, &c.r, 4); break;
        case 5: {
            uint16_t h[4] = {FloatToHalf(c.r), FloatToHalf(c.g), FloatToHalf(c.b), FloatToHalf(c.a)};
            std::memcpy(p, h, 8);
            break;
        }
        default: {
            float values[4] = {c.r, c.g, c.b, c.a};
            std::memcpy(p, values, 16);
            break;
        }
        }
    }
    pixelsDirty_ = true;
}

void Cubemap::Apply(bool updateMipmaps, bool makeNoLongerReadable) {
    ++updateCount_;
    if (glName_ == 0) {
        glName_ = GenTextureName();
        storageAllocated_ = false;
        samplerDirty_ = true;
        pixelsDirty_ = true;
        GLState::BindTextureForUpload(GL_TEXTURE_CUBE_MAP, glName_);
        if (format_ == 0 || format_ == 7) {
            const TexturePixelFormatInfo& info = GetTexturePixelFormatInfo(format_);
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_SWIZZLE_R, static_cast<GLint>(info.swizzle[0]));
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_SWIZZLE_G, static_cast<GLint>(info.swizzle[1]));
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_SWIZZLE_B, static_cast<GLint>(info.swizzle[2]));
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_SWIZZLE_A, static_cast<GLint>(info.swizzle[3]));
        }
    }
    GLState::BindTextureForUpload(GL_TEXTURE_CUBE_MAP, glName_);
    if (pixelsDirty_) {
        const TexturePixelFormatInfo& info = GetTexturePixelFormatInfo(format_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (GLenum face = 0; face < 6; ++face) {
            GLenum target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + face;
            if (storageAllocated_) {
                glTexSubImage2D(target, 0, 0, 0, width_, width_, info.format, info.type, faces_[face].data());
            } else {
                glTexImage2D(target, 0, static_cast<GLint>(info.internalFormat), width_, width_, 0, info.format,
                             info.type, faces_[face].data());
            }
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        storageAllocated_ = true;
        pixelsDirty_ = false;
    }
    if (updateMipmaps && mipChain_) glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
    if (makeNoLongerReadable) readable_ = false;
}

uint32_t Cubemap::GetNativeTexture() {
    if (glName_ == 0 || pixelsDirty_) Apply(mipChain_, false);
    if (samplerDirty_) {
        GLState::BindTextureForUpload(GL_TEXTURE_CUBE_MAP, glName_);
        if (format_ == 4 || format_ == 6) filterMode_ = 0;
        ApplySamplerState(GL_TEXTURE_CUBE_MAP, mipChain_);
    }
    return glName_;
}

const std::shared_ptr<Cubemap>& Cubemap::DefaultGrey() {
    // Kept for the whole process: destroying it at exit would call GL after the context is gone.
    static const auto* cube = new std::shared_ptr<Cubemap>([] {
        auto c = std::make_shared<Cubemap>(1, 2, false);
        for (int32_t face = 0; face < 6; ++face) c->SetPixel(face, 0, 0, Color{0.5f, 0.5f, 0.5f, 0.5f});
        return c;
    }());
    return *cube;
}

}  // namespace Veltrane::Gfx
