#include "gfx/Texture.h"

#include <atomic>

#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/SystemInfo.h"

namespace Veltrane::Gfx {

namespace {

std::atomic<int32_t>& TextureInstanceCounter() {
    static std::atomic<int32_t> counter{1};
    return counter;
}

GLint TextureGLWrap(TextureWrapMode mode) {
    switch (mode) {
    case 1: return GL_CLAMP_TO_EDGE;
    case 2:
    case 3: return GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
    }
}

}  // namespace

std::unordered_set<Texture*>& Texture::LiveTextures() {
    static std::unordered_set<Texture*>* set = [] {
        auto* s = new std::unordered_set<Texture*>();
        s->max_load_factor(1.0f);
        return s;
    }();
    return *set;
}

std::mutex& Texture::LiveTexturesMutex() {
    // Never destroyed, so textures released during process exit still find it.
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}

Texture::Texture() : instanceId_(TextureInstanceCounter().fetch_add(1)) {
    std::lock_guard<std::mutex> lock(LiveTexturesMutex());
    LiveTextures().insert(this);
}

Texture::~Texture() {
    std::lock_guard<std::mutex> lock(LiveTexturesMutex());
    LiveTextures().erase(this);
}

void Texture::SetFilterMode(FilterMode mode) {
    if (filterMode_ == mode) return;
    filterMode_ = mode;
    samplerDirty_ = true;
}

void Texture::SetWrapMode(TextureWrapMode mode) {
    if (wrapU_ == mode && wrapV_ == mode && wrapW_ == mode) return;
    wrapU_ = wrapV_ = wrapW_ = mode;
    samplerDirty_ = true;
}

void Texture::SetWrapModeU(TextureWrapMode mode) {
    if (wrapU_ == mode) return;
    wrapU_ = mode;
    samplerDirty_ = true;
}

void Texture::SetWrapModeV(TextureWrapMode mode) {
    if (wrapV_ == mode) return;
    wrapV_ = mode;
    samplerDirty_ = true;
}

void Texture::SetAnisoLevel(int32_t level) {
    if (anisoLevel_ == level) return;
    anisoLevel_ = level;
    samplerDirty_ = true;
}

void Texture::ApplySamplerState(uint32_t target, bool hasMips) {
    if (!samplerDirty_) return;
    GLint minFilter;
    GLint magFilter;
    if (filterMode_ == 0) {
        minFilter = hasMips ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
        magFilter = GL_NEAREST;
    } else if (filterMode_ == 2) {
        minFilter = hasMips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
        magFilter = GL_LINEAR;
    } else {
        minFilter = hasMips ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
        magFilter = GL_LINEAR;
    }
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, magFilter);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, TextureGLWrap(wrapU_));
    glTexParameteri(target, GL_TEXTURE_WRAP_T, TextureGLWrap(wrapV_));
    if (target == GL_TEXTURE_CUBE_MAP) glTexParameteri(target, GL_TEXTURE_WRAP_R, TextureGLWrap(wrapW_));
    int32_t maxAnisotropy = SystemInfo::GetMaxAnisotropy();
    if (maxAnisotropy >= 2) {
        float value = 1.0f;
        if (filterMode_ != 0 && anisoLevel_ > 0) {
            value = static_cast<float>(anisoLevel_ < maxAnisotropy ? anisoLevel_ : maxAnisotropy);
        }
        glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY, value);
    }
    samplerDirty_ = false;
}

uint32_t GenTextureName() {
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}

int32_t FullMipCount(int32_t width, int32_t height) {
    int32_t side = width > height ? width : height;
    int32_t levels = 1;
    while (side > 1) {
        side >>= 1;
        ++levels;
    }
    return levels;
}

}  // namespace Veltrane::Gfx
