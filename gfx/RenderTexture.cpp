#include "gfx/RenderTexture.h"

#include <algorithm>

#include "base/Log.h"
#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/SharedDepthBufferPool.h"

namespace Veltrane::Gfx {

namespace {

struct RenderTextureGlobals {
    RenderTexture* active = nullptr;
    int64_t bindingEpoch = 1;
    int32_t maxSamples = 0;
    int32_t maxSamplesOverride = 0;
};

RenderTextureGlobals& RTGlobals() {
    static RenderTextureGlobals globals;
    return globals;
}

void RenderTextureDrainErrors() {
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {}
}

bool RenderTextureTakeError() {
    bool failed = glGetError() != GL_NO_ERROR;
    RenderTextureDrainErrors();
    return failed;
}

int32_t RenderTextureSide(int32_t side) { return side < 2 ? 1 : side; }

}  // namespace

RenderTexture::RenderTexture(int32_t width, int32_t height, int32_t depthBits, RenderTextureFormat format,
                             int32_t colorSpace)
    : format_(format),
      colorFormat_(GetColorGraphicsFormat(format, colorSpace)),
      depthFormat_(GetDepthFormatForBits(depthBits)),
      sRGB_(colorSpace == 2) {
    width_ = RenderTextureSide(width);
    height_ = RenderTextureSide(height);
    wrapU_ = wrapV_ = wrapW_ = 1;
    depthBits_ = Gfx::GetDepthBits(depthFormat_);
}

RenderTexture::RenderTexture(const RenderTextureDescriptor& d)
    : useMipMap_(d.useMipMap),
      autoGenerateMips_(d.autoGenerateMips),
      format_(RenderTextureFormatFromGraphicsFormat(d.colorFormat)),
      depthBits_(Gfx::GetDepthBits(d.depthFormat)),
      antiAliasing_(std::max(d.msaaSamples, 1)),
      colorFormat_(d.colorFormat),
      depthFormat_(d.depthFormat),
      dimension_(d.dimension == 4 ? 4 : 2),
      sRGB_(d.sRGB) {
    width_ = RenderTextureSide(d.width);
    height_ = dimension_ == 4 ? width_ : RenderTextureSide(d.height);
    wrapU_ = wrapV_ = wrapW_ = 1;
}

RenderTexture::~RenderTexture() {
    if (RTGlobals().active == this) RTGlobals().active = nullptr;
    ReleaseNative();
}

int32_t RenderTexture::LevelCount() const { return useMipMap_ ? FullMipCount(NeededWidth(), NeededHeight()) : 1; }

uint32_t RenderTexture::TextureTarget() const { return dimension_ == 4 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D; }

int32_t RenderTexture::GetMipmapCount() const { return useMipMap_ ? FullMipCount(width_, height_) : 1; }

void RenderTexture::SetSize(int32_t width, int32_t height) {
    width_ = RenderTextureSide(width);
    height_ = dimension_ == 4 ? width_ : RenderTextureSide(height);
}

RenderTextureDescriptor RenderTexture::GetDescriptor() const {
    RenderTextureDescriptor d;
    d.width = width_;
    d.height = height_;
    d.msaaSamples = antiAliasing_;
    d.volumeDepth = 1;
    d.mipCount = useMipMap_ ? FullMipCount(width_, height_) : -1;
    d.colorFormat = colorFormat_;
    d.depthFormat = depthFormat_;
    d.dimension = dimension_;
    d.useMipMap = useMipMap_;
    d.autoGenerateMips = autoGenerateMips_;
    d.sRGB = sRGB_;
    return d;
}

int64_t RenderTexture::GetGpuMemorySize() const {
    int64_t w = storageWidth_ > 0 ? storageWidth_ : width_;
    int64_t h = storageHeight_ > 0 ? storageHeight_ : height_;
    int64_t base = w * h * GetRenderTextureFormatBytesPerPixel(format_);
    if (dimension_ == 4) base *= 6;
    int64_t total = base;
    if (useMipMap_) total += base / 3;
    if (depthBits_ > 0) total += w * h * 4;
    if (antiAliasing_ >= 2) total *= antiAliasing_ + 1;
    return total;
}

int32_t RenderTexture::GetDeviceMaxSamples() {
    RenderTextureGlobals& g = RTGlobals();
    if (g.maxSamplesOverride > 0) return g.maxSamplesOverride;
    if (g.maxSamples <= 0) {
        GLint value = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &value);
        g.maxSamples = value;
    }
    return g.maxSamples;
}

void RenderTexture::OverrideDeviceMaxSamples(int32_t value) {
    RTGlobals().maxSamplesOverride = value;
    RTGlobals().maxSamples = 0;
}

bool RenderTexture::Create() {
    if (framebuffer_ != 0) return true;
    IncrementBindingEpoch();

    int32_t levels = LevelCount();
    depthIsTexture_ = false;
    int32_t sw = NeededWidth();
    int32_t sh = NeededHeight();
    GLenum target = TextureTarget();
    bool cube = dimension_ == 4;
    RenderTextureDrainErrors();

    GLFormatInfo colorInfo;
    if (colorFormat_ != 0) {
        colorInfo = GetGLFormat(colorFormat_, sRGB_);
        colorTexture_ = GenTextureName();
        GLState::BindTextureForUpload(target, colorTexture_);
        for (int32_t level = 0; level < levels; ++level) {
            GLsizei lw = std::max(sw >> level, 1);
            GLsizei lh = std::max(sh >> level, 1);
            if (cube) {
                for (GLenum face = 0; face < 6; ++face) {
                    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level,
                                 static_cast<GLint>(colorInfo.internalFormat), lw, lh, 0, colorInfo.format,
                                 colorInfo.type, nullptr);
                }
            } else {
                glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(colorInfo.internalFormat), lw, lh, 0,
                             colorInfo.format, colorInfo.type, nullptr);
            }
        }
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels - 1);
        samplerDirty_ = true;
        if (!colorInfo.filterable) filterMode_ = 0;
        ApplySamplerState(target, levels >= 2);
    } else if (!cube && format_ == 5) {
        if (depthFormat_ == 0) depthFormat_ = GraphicsFormats::Depth24Stencil8;
        GLDepthFormatInfo depthInfo = GetGLDepthFormat(depthFormat_);
        colorTexture_ = GenTextureName();
        GLState::BindTextureForUpload(GL_TEXTURE_2D, colorTexture_);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(depthInfo.internalFormat), sw, sh, 0, depthInfo.format,
                     depthInfo.type, nullptr);
        filterMode_ = 0;
        samplerDirty_ = true;
        ApplySamplerState(GL_TEXTURE_2D, false);
        depthIsTexture_ = true;
    }

    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    framebuffer_ = fb;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    if (colorFormat_ != 0) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                               cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : GL_TEXTURE_2D, colorTexture_, 0);
    } else {
        GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
    }
    if (depthIsTexture_) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GetGLDepthFormat(depthFormat_).attachment, GL_TEXTURE_2D, colorTexture_,
                               0);
    } else if (depthFormat_ != 0 && (colorFormat_ == 0 || cube || antiAliasing_ < 2)) {
        AttachDepthBuffer(*this, depthRenderbuffer_, 1);
    }
    bool allocationFailed = RenderTextureTakeError();

    SharedDepthBufferPool& pool = SharedDepthBufferPool::Instance();
    FramebufferConfig config;
    config.variant = 0;
    config.colorFormat = colorFormat_;
    config.depthFormat = (depthRenderbuffer_ != 0 || depthIsTexture_) ? depthFormat_ : 0;
    config.samples = 1;
    config.cubeMap = cube;
    config.depthIsTexture = depthIsTexture_;
    config.width = sw;
    config.height = sh;
    config.depthWidth = config.depthFormat != 0 ? sw : 0;
    config.depthHeight = config.depthFormat != 0 ? sh : 0;
    config.allocationFailed = allocationFailed;
    if (depthRenderbuffer_ != 0 && temporary_ && !pool.IsSharingOff()) {
        if (const DepthBufferRecord* record = pool.FindInUse(depthRenderbuffer_)) {
            config.depthWidth = record->width;
            config.depthHeight = record->height;
            if (record->width != sw || record->height != sh) config.variant = 3;
        }
    }
    GLenum status = CheckFramebufferStatusCached(config);
    if (config.variant == 3 && status != GL_FRAMEBUFFER_COMPLETE) {
        pool.SwitchSharingOff();
        ReleaseDepthBuffer(depthRenderbuffer_);
        AttachDepthBuffer(*this, depthRenderbuffer_, 1);
        config.variant = 0;
        config.depthWidth = sw;
        config.depthHeight = sh;
        config.allocationFailed = RenderTextureTakeError();
        status = CheckFramebufferStatusCached(config);
    }
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Log::Error("Render target %dx%d is incomplete (0x%04X).", width_, height_, status);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        ReleaseNative();
        return false;
    }

    if (colorFormat_ != 0 && !cube && antiAliasing_ >= 2) {
        int32_t samples = std::min(antiAliasing_, GetDeviceMaxSamples());
        GLuint rb = 0;
        glGenRenderbuffers(1, &rb);
        msaaColorRenderbuffer_ = rb;
        glBindRenderbuffer(GL_RENDERBUFFER, rb);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, std::max(samples, 1), colorInfo.internalFormat, sw, sh);
        GLuint mfb = 0;
        glGenFramebuffers(1, &mfb);
        msaaFramebuffer_ = mfb;
        glBindFramebuffer(GL_FRAMEBUFFER, mfb);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        if (depthFormat_ != 0) AttachDepthBuffer(*this, msaaDepthRenderbuffer_, samples);
        if (samples >= 2) {
            bool failed = RenderTextureTakeError();
            if (!failed &&
                CheckMultisampleFramebuffer(*this, 2, static_cast<uint32_t>(samples)) == GL_FRAMEBUFFER_COMPLETE) {
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
                return true;
            }
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &mfb);
        glDeleteRenderbuffers(1, &rb);
        ReleaseDepthBuffer(msaaDepthRenderbuffer_);
        msaaFramebuffer_ = 0;
        msaaColorRenderbuffer_ = 0;
        antiAliasing_ = 1;
        if (depthFormat_ != 0 && depthRenderbuffer_ == 0) {
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
            AttachDepthBuffer(*this, depthRenderbuffer_, 1);
        }
        RenderTextureDrainErrors();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

void RenderTexture::ReleaseNative() {
    if (colorTexture_ || framebuffer_ || depthRenderbuffer_ || msaaFramebuffer_ || msaaColorRenderbuffer_ ||
        msaaDepthRenderbuffer_ || !levelFramebuffers_.empty()) {
        IncrementBindingEpoch();
    }
    for (const LevelFramebuffer& level : levelFramebuffers_) {
        GLuint name = level.framebuffer;
        glDeleteFramebuffers(1, &name);
    }
    levelFramebuffers_.clear();
    if (framebuffer_) {
        GLuint name = framebuffer_;
        glDeleteFramebuffers(1, &name);
    }
    if (colorTexture_) {
        GLuint name = colorTexture_;
        glDeleteTextures(1, &name);
        GLState::ForgetTextureBindings();
    }
    ReleaseDepthBuffer(depthRenderbuffer_);
    if (msaaFramebuffer_) {
        GLuint name = msaaFramebuffer_;
        glDeleteFramebuffers(1, &name);
    }
    if (msaaColorRenderbuffer_) {
        GLuint name = msaaColorRenderbuffer_;
        glDeleteRenderbuffers(1, &name);
    }
    ReleaseDepthBuffer(msaaDepthRenderbuffer_);
    colorTexture_ = framebuffer_ = depthRenderbuffer_ = 0;
    msaaFramebuffer_ = msaaColorRenderbuffer_ = msaaDepthRenderbuffer_ = 0;
    resolvePending_ = false;
    resolveDeferred_ = false;
    depthIsTexture_ = false;
    samplerDirty_ = true;
}

void RenderTexture::SetAntiAliasing(int32_t samples) {
    int32_t value = samples < 2 ? 1 : samples;
    if (value == antiAliasing_) return;
    if (framebuffer_ != 0) {
        ReleaseNative();
        antiAliasing_ = value;
        Create();
    } else {
        antiAliasing_ = value;
    }
}

uint32_t RenderTexture::GetNativeTexture() {
    Create();
    ResolveAntiAliasing();
    if (samplerDirty_ && colorTexture_ != 0) {
        GLenum target = TextureTarget();
        GLState::BindTextureForUpload(target, colorTexture_);
        ApplySamplerState(target, useMipMap_ && std::max(width_, height_) > 1);
    }
    return colorTexture_;
}

uint32_t RenderTexture::GetFramebuffer() {
    Create();
    ResolveAntiAliasing();
    return framebuffer_;
}

uint32_t RenderTexture::GetFramebufferForLevel(int32_t level, int32_t face) {
    if (!Create()) return 0;
    bool cube = dimension_ == 4;
    face = cube ? std::clamp(face, 0, 5) : 0;
    level = std::clamp(level, 0, LevelCount() - 1);
    if ((level == 0 && face == 0) || colorFormat_ == 0) return msaaFramebuffer_ ? msaaFramebuffer_ : framebuffer_;
    int32_t key = level * 8 + face;
    for (const LevelFramebuffer& entry : levelFramebuffers_) {
        if (entry.key == key) return entry.framebuffer;
    }
    IncrementBindingEpoch();
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                           cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face) : GL_TEXTURE_2D,
                           colorTexture_, level);
    if (level == 0 && depthRenderbuffer_ != 0) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GetGLDepthFormat(depthFormat_).attachment, GL_RENDERBUFFER,
                                  depthRenderbuffer_);
    }
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Log::Error("Render target level %d face %d is incomplete (0x%04X).", level, face, status);
        glDeleteFramebuffers(1, &fb);
        return 0;
    }
    levelFramebuffers_.push_back({key, fb});
    return fb;
}

void RenderTexture::BindDepthAttachment(bool preferMultisample) {
    if (!Create()) return;
    if (depthFormat_ == 0) return;
    GLenum attachment = GetGLDepthFormat(depthFormat_).attachment;
    if (depthIsTexture_) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, colorTexture_, 0);
        return;
    }
    GLuint rb;
    if (preferMultisample) {
        rb = msaaDepthRenderbuffer_ ? msaaDepthRenderbuffer_ : depthRenderbuffer_;
    } else {
        rb = depthRenderbuffer_ ? depthRenderbuffer_ : msaaDepthRenderbuffer_;
    }
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, rb);
}

void RenderTexture::ResolveAntiAliasing() {
    if (resolvePending_ && msaaFramebuffer_ != 0 && !resolveDeferred_) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFramebuffer_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
        GLState::CountFramebufferBlit();
        glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        IncrementBindingEpoch();
        resolvePending_ = false;
        if (useMipMap_ && autoGenerateMips_ && colorTexture_ != 0 && colorFormat_ != 0 &&
            std::max(width_, height_) > 1) {
            GLState::BindTextureForUpload(TextureTarget(), colorTexture_);
            glGenerateMipmap(TextureTarget());
        }
    }
}

void RenderTexture::GenerateMips() {
    if (colorTexture_ == 0 || colorFormat_ == 0 || !useMipMap_ || std::max(width_, height_) <= 1) return;
    GLState::BindTextureForUpload(TextureTarget(), colorTexture_);
    glGenerateMipmap(TextureTarget());
}

bool RenderTexture::ReadPixels32(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* colors) {
    if (colorFormat_ == 0 || IsFloatGraphicsFormat(colorFormat_)) return false;
    if (width <= 0 || height <= 0 || x < 0 || y < 0 || colors == nullptr) return false;
    if (static_cast<int64_t>(x) + width > width_ || static_cast<int64_t>(y) + height > height_) return false;
    if (!Create()) return false;
    ResolveAntiAliasing();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, colors);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    RenderTexture* active = RTGlobals().active;
    glBindFramebuffer(GL_FRAMEBUFFER, active ? active->GetDrawingFramebuffer() : 0);
    IncrementBindingEpoch();
    return true;
}

void RenderTexture::AttachDepthBuffer(RenderTexture& texture, uint32_t& slot, int32_t samples) {
    GLDepthFormatInfo info = GetGLDepthFormat(texture.depthFormat_);
    int32_t w = texture.NeededWidth();
    int32_t h = texture.NeededHeight();
    SharedDepthBufferPool& pool = SharedDepthBufferPool::Instance();
    if (!texture.temporary_ || pool.IsSharingOff()) {
        GLuint rb = 0;
        glGenRenderbuffers(1, &rb);
        glBindRenderbuffer(GL_RENDERBUFFER, rb);
        if (samples >= 2) {
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, info.internalFormat, w, h);
        } else {
            glRenderbufferStorage(GL_RENDERBUFFER, info.internalFormat, w, h);
        }
        slot = rb;
    } else {
        slot = pool.Acquire(info.internalFormat, samples, w, h);
    }
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, info.attachment, GL_RENDERBUFFER, slot);
}

uint32_t RenderTexture::CheckMultisampleFramebuffer(RenderTexture& texture, int32_t variant, uint32_t samples) {
    SharedDepthBufferPool& pool = SharedDepthBufferPool::Instance();
    int32_t w = texture.NeededWidth();
    int32_t h = texture.NeededHeight();
    FramebufferConfig config;
    config.variant = variant;
    config.colorFormat = texture.colorFormat_;
    config.depthFormat = texture.depthFormat_;
    config.samples = samples;
    config.width = w;
    config.height = h;
    config.depthWidth = texture.depthFormat_ != 0 ? w : 0;
    config.depthHeight = texture.depthFormat_ != 0 ? h : 0;
    bool larger = false;
    if (texture.msaaDepthRenderbuffer_ != 0) {
        if (const DepthBufferRecord* record = pool.FindInUse(texture.msaaDepthRenderbuffer_)) {
            config.depthWidth = record->width;
            config.depthHeight = record->height;
            if (record->width != w || record->height != h) {
                config.variant = variant + 3;
                larger = true;
            }
        }
    }
    GLenum status = CheckFramebufferStatusCached(config);
    if (larger && status != GL_FRAMEBUFFER_COMPLETE) {
        pool.SwitchSharingOff();
        ReleaseDepthBuffer(texture.msaaDepthRenderbuffer_);
        AttachDepthBuffer(texture, texture.msaaDepthRenderbuffer_, static_cast<int32_t>(samples));
        config.variant = variant;
        config.depthWidth = w;
        config.depthHeight = h;
        status = CheckFramebufferStatusCached(config);
    }
    return status;
}

void RenderTexture::SetActivePointer(RenderTexture* texture) {
    RTGlobals().active = texture;
    if (texture) {
        texture->Create();
        glBindFramebuffer(GL_FRAMEBUFFER, texture->GetDrawingFramebuffer());
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    IncrementBindingEpoch();
}

void RenderTexture::SetActive(const RenderTextureRef& reference) {
    if (reference.hadOwner && reference.weak.expired()) {
        SetActivePointer(nullptr);
    } else {
        SetActivePointer(reference.texture);
    }
}

RenderTextureRef RenderTexture::GetActive() {
    RenderTextureRef ref;
    RenderTexture* active = RTGlobals().active;
    if (!active) return ref;
    ref.texture = active;
    ref.weak = active->weak_from_this();
    ref.hadOwner = !ref.weak.expired();
    return ref;
}

RenderTexture* RenderTexture::GetActivePointer() { return RTGlobals().active; }
int64_t RenderTexture::GetBindingEpoch() { return RTGlobals().bindingEpoch; }
void RenderTexture::IncrementBindingEpoch() { ++RTGlobals().bindingEpoch; }

}  // namespace Veltrane::Gfx
