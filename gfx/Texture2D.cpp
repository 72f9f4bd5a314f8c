#include "gfx/Texture2D.h"

#include <algorithm>
#include <cstring>

#include "base/Log.h"
#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/SystemInfo.h"

namespace Veltrane::Gfx {

namespace {

constexpr TexturePixelFormatInfo kTexture2DFormats[9] = {
    {1, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}},
    {3, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, {0, 0, 0, 0}},
    {4, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, {0, 0, 0, 0}},
    {1, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {0, 0, 0, 0}},
    {4, GL_R32F, GL_RED, GL_FLOAT, {0, 0, 0, 0}},
    {8, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, {0, 0, 0, 0}},
    {16, GL_RGBA32F, GL_RGBA, GL_FLOAT, {0, 0, 0, 0}},
    {4, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, {GL_GREEN, GL_BLUE, GL_ALPHA, GL_RED}},
    {2, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_GREEN}},
};

constexpr TexturePixelFormatInfo kTexture2DFallbackFormat = {4, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, {0, 0, 0, 0}};

// Sides below 2 become 1; sides above the device's limit are clamped to it,
// so byte counts stay within what GL can hold.
int32_t Texture2DClampSide(int32_t side, int32_t requestedWidth, int32_t requestedHeight) {
    if (side < 2) return 1;
    int32_t limit = std::max(1, SystemInfo::GetMaxTextureSize());
    if (side > limit) {
        Log::Warning("Texture %dx%d is larger than the device allows (%d); clamped.", requestedWidth, requestedHeight,
                     limit);
        return limit;
    }
    return side;
}

}  // namespace

const TexturePixelFormatInfo& GetTexturePixelFormatInfo(TextureFormat format) {
    if (format < 0 || format > 8) return kTexture2DFallbackFormat;
    return kTexture2DFormats[format];
}

bool StoreBytePixel(TextureFormat format, uint8_t* p, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    switch (format) {
    case 0: p[0] = a; break;
    case 1:
        p[0] = r;
        p[1] = g;
        p[2] = b;
        break;
    case 3: p[0] = r; break;
    case 4:
    case 5:
    case 6: return false;
    case 7:
        p[0] = a;
        p[1] = r;
        p[2] = g;
        p[3] = b;
        break;
    case 8:
        p[0] = r;
        p[1] = a;
        break;
    default:
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = a;
        break;
    }
    return true;
}

bool IsGreyscale(const Color32* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        Color32 p = pixels[i];
        uint32_t r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
        if (r != g || g != b) return false;
    }
    return true;
}

Texture2D::Texture2D(int32_t width, int32_t height, TextureFormat format, bool mipChain, bool linear)
    : Texture2D(GpuOnlyTag{}, width, height, format, mipChain, linear) {
    pixels_.assign(PixelByteCount(), 0);
    readable_ = true;
}

Texture2D::Texture2D(GpuOnlyTag, int32_t width, int32_t height, TextureFormat format, bool mipChain, bool linear)
    : format_(format), mipChain_(mipChain), linear_(linear), readable_(false) {
    width_ = Texture2DClampSide(width, width, height);
    requestedWidth_ = std::max(width_, width);
    height_ = Texture2DClampSide(height, width, height);
}

std::shared_ptr<Texture2D> Texture2D::CreateGpuOnly(int32_t width, int32_t height, TextureFormat format, bool mipChain,
                                                    bool linear) {
    return std::shared_ptr<Texture2D>(new Texture2D(GpuOnlyTag{}, width, height, format, mipChain, linear));
}

Texture2D::~Texture2D() { ReleaseNative(); }

size_t Texture2D::PixelByteCount() const {
    return static_cast<size_t>(width_) * static_cast<size_t>(height_) *
           static_cast<size_t>(GetTexturePixelFormatInfo(format_).bytesPerPixel);
}

size_t Texture2D::PixelOffset(int32_t x, int32_t y) const {
    return (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) *
           static_cast<size_t>(GetTexturePixelFormatInfo(format_).bytesPerPixel);
}

int32_t Texture2D::GetMipmapCount() const { return mipChain_ ? FullMipCount(width_, height_) : 1; }

int64_t Texture2D::GetGpuMemorySize() const {
    int64_t bytes = static_cast<int64_t>(PixelByteCount());
    if (mipChain_) bytes += bytes / 3;
    return bytes;
}

int64_t Texture2D::GetCpuMemorySize() const { return static_cast<int64_t>(pixels_.capacity()); }

void Texture2D::ReleaseNative() {
    if (glName_ != 0) {
        GLuint name = glName_;
        glDeleteTextures(1, &name);
        GLState::ForgetTextureBindings();
    }
    glName_ = 0;
    allocatedWidth_ = 0;
    allocatedHeight_ = 0;
    pixelsDirty_ = true;
    mipsDirty_ = true;
    samplerDirty_ = true;
}

bool Texture2D::Reinitialize(int32_t width, int32_t height, TextureFormat format, bool mipChain) {
    if (width <= 0 || height <= 0) return false;
    width_ = Texture2DClampSide(width, width, height);
    requestedWidth_ = std::max(width_, width);
    height_ = Texture2DClampSide(height, width, height);
    format_ = format;
    mipChain_ = mipChain;
    pixels_.assign(PixelByteCount(), 0);
    pixelsDirty_ = true;
    mipsDirty_ = true;
    readable_ = true;
    if (glName_ != 0) {
        GLuint name = glName_;
        glDeleteTextures(1, &name);
        GLState::ForgetTextureBindings();
        glName_ = 0;
    }
    allocatedWidth_ = 0;
    allocatedHeight_ = 0;
    return true;
}

bool Texture2D::Reinitialize(int32_t width, int32_t height) { return Reinitialize(width, height, format_, mipChain_); }

void Texture2D::LoadRawTextureData(const void* data, size_t length) {
    size_t count = std::min(length, pixels_.size());
    if (count > 0 && data != nullptr) std::memcpy(pixels_.data(), data, count);
    pixelsDirty_ = true;
    mipsDirty_ = true;
}

void Texture2D::CreateGLTexture() {
    glName_ = GenTextureName();
    GLState::BindTextureForUpload(GL_TEXTURE_2D, glName_);
    const TexturePixelFormatInfo& info = GetTexturePixelFormatInfo(format_);
    // GL_ZERO is 0, so a format's swizzle is told by any entry, not the first.
    if ((info.swizzle[0] | info.swizzle[1] | info.swizzle[2] | info.swizzle[3]) != 0) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, static_cast<GLint>(info.swizzle[0]));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, static_cast<GLint>(info.swizzle[1]));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, static_cast<GLint>(info.swizzle[2]));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, static_cast<GLint>(info.swizzle[3]));
    }
    samplerDirty_ = true;
    allocatedWidth_ = 0;
    allocatedHeight_ = 0;
    pixelsDirty_ = true;
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable) {
    ++updateCount_;
    bool upload = true;
    if (glName_ == 0) {
        CreateGLTexture();
    } else if (!pixelsDirty_) {
        upload = false;
    }
    if (upload) {
        if (!pixels_.empty()) UploadLevel0(pixels_.data());
        pixelsDirty_ = false;
    }
    if (mipChain_ && (updateMipmaps || mipsDirty_)) {
        GLState::BindTextureForUpload(GL_TEXTURE_2D, glName_);
        glGenerateMipmap(GL_TEXTURE_2D);
        mipsDirty_ = false;
    }
    if (makeNoLongerReadable) {
        readable_ = false;
        std::vector<uint8_t>().swap(pixels_);
    }
}

uint32_t Texture2D::GetNativeTexture() {
    if (glName_ == 0) {
        CreateGLTexture();
        Apply(false, false);
    } else if (pixelsDirty_) {
        Apply(false, false);
    }
    if (samplerDirty_) {
        GLState::BindTextureForUpload(GL_TEXTURE_2D, glName_);
        if (format_ == 4 || format_ == 6) filterMode_ = 0;
        ApplySamplerState(GL_TEXTURE_2D, mipChain_);
    }
    return glName_;
}

void Texture2D::UploadLevel0(const void* pixels) {
    const TexturePixelFormatInfo& info = GetTexturePixelFormatInfo(format_);
    GLState::BindTextureForUpload(GL_TEXTURE_2D, glName_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (allocatedWidth_ == width_ && allocatedHeight_ == height_) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, info.format, info.type, pixels);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(info.internalFormat), width_, height_, 0, info.format,
                     info.type, pixels);
        allocatedWidth_ = width_;
        allocatedHeight_ = height_;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    pixelsDirty_ = false;
}

// Pixels a direct upload needs: full rows at the requested width, the last
// one only as far as the texture reaches.
static size_t Texture2DSourcePixelCount(int32_t requestedWidth, int32_t width, int32_t height) {
    return static_cast<size_t>(requestedWidth) * static_cast<size_t>(height - 1) + static_cast<size_t>(width);
}

void Texture2D::UploadPixels32(const Color32* pixels, size_t count) {
    if (format_ != 2 || pixels == nullptr) return;
    if (count < Texture2DSourcePixelCount(requestedWidth_, width_, height_)) return;
    ++updateCount_;
    if (glName_ == 0) CreateGLTexture();
    if (requestedWidth_ != width_) glPixelStorei(GL_UNPACK_ROW_LENGTH, requestedWidth_);
    UploadLevel0(pixels);
    if (requestedWidth_ != width_) glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (mipChain_) {
        GLState::BindTextureForUpload(GL_TEXTURE_2D, glName_);
        glGenerateMipmap(GL_TEXTURE_2D);
    }
    mipsDirty_ = false;
    std::vector<uint8_t>().swap(pixels_);
    readable_ = false;
}

int32_t Texture2D::GreyAlphaRowsPerStrip(int32_t width, int32_t height) {
    if (width > 262144) return 1;
    return std::max(1, std::min(height, 262144 / std::max(width, 1)));
}

void Texture2D::UploadGreyAlphaPixels32(const Color32* pixels, size_t count) {
    if (format_ != 8 || pixels == nullptr) return;
    if (count < Texture2DSourcePixelCount(requestedWidth_, width_, height_)) return;
    ++updateCount_;
    if (glName_ == 0) CreateGLTexture();
    GLState::BindTextureForUpload(GL_TEXTURE_2D, glName_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (allocatedWidth_ != width_ || allocatedHeight_ != height_) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RG8, width_, height_, 0, GL_RG, GL_UNSIGNED_BYTE, nullptr);
        allocatedWidth_ = width_;
        allocatedHeight_ = height_;
    }
    int32_t rowsPerStrip = GreyAlphaRowsPerStrip(width_, height_);
    std::vector<uint8_t> scratch(static_cast<size_t>(width_) * static_cast<size_t>(rowsPerStrip) * 2);
    for (int32_t y = 0; y < height_; y += rowsPerStrip) {
        int32_t rows = std::min(rowsPerStrip, height_ - y);
        uint8_t* out = scratch.data();
        for (int32_t row = 0; row < rows; ++row) {
            const Color32* in = pixels + static_cast<size_t>(y + row) * static_cast<size_t>(requestedWidth_);
            for (int32_t x = 0; x < width_; ++x) {
                Color32 p = in[x];
                *out++ = static_cast<uint8_t>(p & 0xFF);
                *out++ = static_cast<uint8_t>(p >> 24);
            }
        }
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, width_, rows, GL_RG, GL_UNSIGNED_BYTE, scratch.data());
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    pixelsDirty_ = false;
    if (mipChain_) glGenerateMipmap(GL_TEXTURE_2D);
    mipsDirty_ = false;
    std::vector<uint8_t>().swap(pixels_);
    readable_ = false;
}

std::shared_ptr<Texture2D> Texture2D::MakeBuiltin(const char* name, Color32 color) {
    auto texture = std::make_shared<Texture2D>(4, 4, 2);
    std::vector<Color32> colors(16, color);
    texture->SetPixels32(colors);
    texture->SetName(name);
    return texture;
}

const std::shared_ptr<Texture2D>& Texture2D::WhiteTexture() {
    // Kept for the whole process: destroying it at exit would call GL after the context is gone.
    static const auto* texture =
        new std::shared_ptr<Texture2D>(MakeBuiltin("UnityWhite", MakeColor32(255, 255, 255, 255)));
    return *texture;
}

const std::shared_ptr<Texture2D>& Texture2D::BlackTexture() {
    // Kept for the whole process: destroying it at exit would call GL after the context is gone.
    static const auto* texture = new std::shared_ptr<Texture2D>(MakeBuiltin("UnityBlack", MakeColor32(0, 0, 0, 0)));
    return *texture;
}

const std::shared_ptr<Texture2D>& Texture2D::GreyTexture() {
    // Kept for the whole process: destroying it at exit would call GL after the context is gone.
    static const auto* texture =
        new std::shared_ptr<Texture2D>(MakeBuiltin("UnityGrey", MakeColor32(128, 128, 128, 128)));
    return *texture;
}

const std::shared_ptr<Texture2D>& Texture2D::NormalMapTexture() {
    // Kept for the whole process: destroying it at exit would call GL after the context is gone.
    static const auto* texture =
        new std::shared_ptr<Texture2D>(MakeBuiltin("UnityNormalMap", MakeColor32(128, 128, 255, 128)));
    return *texture;
}

const std::shared_ptr<Texture2D>& Texture2D::RedTexture() {
    // Kept for the whole process: destroying it at exit would call GL after the context is gone.
    static const auto* texture = new std::shared_ptr<Texture2D>(MakeBuiltin("UnityRed", MakeColor32(255, 0, 0, 0)));
    return *texture;
}

}  // namespace Veltrane::Gfx
