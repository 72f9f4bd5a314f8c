// Two-dimensional textures: a CPU pixel copy in one of nine formats and the
// GL texture it is uploaded to, plus direct uploads of 32-bit bitmaps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/Color.h"
#include "gfx/Texture.h"

namespace Veltrane::Gfx {

// 0 alpha, 1 RGB, 2 RGBA, 3 red, 4 red float, 5 RGBA half, 6 RGBA float,
// 7 ARGB, 8 grey-alpha; values above 8 act as RGBA bytes.
using TextureFormat = int32_t;

struct TexturePixelFormatInfo {
    int32_t bytesPerPixel;
    uint32_t internalFormat;
    uint32_t format;
    uint32_t type;
    // Source channel for red, green, blue, alpha; all 0 when GL's default is kept.
    uint32_t swizzle[4];
};

const TexturePixelFormatInfo& GetTexturePixelFormatInfo(TextureFormat format);

// Stores one pixel of a byte-per-channel format at p. False for the float
// formats (4, 5, 6), which the caller stores itself.
bool StoreBytePixel(TextureFormat format, uint8_t* p, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// True when red, green and blue are equal in every pixel (alpha not looked at).
bool IsGreyscale(const Color32* pixels, size_t count);

class Texture2D : public Texture {
public:
    Texture2D(int32_t width, int32_t height, TextureFormat format, bool mipChain = false, bool linear = false);
    ~Texture2D() override;

    // No CPU copy; fed only through the direct uploads.
    static std::shared_ptr<Texture2D> CreateGpuOnly(int32_t width, int32_t height, TextureFormat format,
                                                    bool mipChain = false, bool linear = false);

    int32_t GetMipmapCount() const override;
    uint32_t GetNativeTexture() override;
    int64_t GetGpuMemorySize() const override;
    void ReleaseNative() override;
    int64_t GetCpuMemorySize() const override;

    TextureFormat GetFormat() const { return format_; }
    bool HasMipChain() const { return mipChain_; }
    bool IsLinear() const { return linear_; }
    bool IsReadable() const { return readable_; }
    bool ArePixelsDirty() const { return pixelsDirty_; }
    bool AreMipsDirty() const { return mipsDirty_; }
    uint32_t GetGLName() const { return glName_; }
    int32_t GetAllocatedWidth() const { return allocatedWidth_; }
    int32_t GetAllocatedHeight() const { return allocatedHeight_; }
    const std::vector<uint8_t>& GetRawTextureData() const { return pixels_; }

    bool Reinitialize(int32_t width, int32_t height, TextureFormat format, bool mipChain);
    bool Reinitialize(int32_t width, int32_t height);
    void LoadRawTextureData(const void* data, size_t length);
    void Apply(bool updateMipmaps = true, bool makeNoLongerReadable = false);
    void UploadLevel0(const void* pixels);
    // Direct uploads read pixels laid out at the requested width; when the
    // device limit clamped the texture, the top-left part of that image is sent.
    void UploadPixels32(const Color32* pixels, size_t count);
    void UploadGreyAlphaPixels32(const Color32* pixels, size_t count);
    // The width the texture was asked for, before the device limit.
    int32_t GetRequestedWidth() const { return requestedWidth_; }

    // Pixel access to the CPU copy.
    Color32 GetPixel32(int32_t x, int32_t y) const;
    Color GetPixel(int32_t x, int32_t y) const;
    void SetPixel32(int32_t x, int32_t y, Color32 color);
    void SetPixel(int32_t x, int32_t y, const Color& color);
    std::vector<Color32> GetPixels32() const;
    void SetPixels32(const std::vector<Color32>& colors);
    void SetPixels(const std::vector<Color>& colors);
    // Reads the current render target into the copy at the destination.
    void ReadPixels(float x, float y, float width, float height, int32_t destX, int32_t destY, bool recalculateMipmaps);

    // The built-in 4 x 4 textures, one each per process.
    static const std::shared_ptr<Texture2D>& WhiteTexture();
    static const std::shared_ptr<Texture2D>& BlackTexture();
    static const std::shared_ptr<Texture2D>& GreyTexture();
    static const std::shared_ptr<Texture2D>& NormalMapTexture();
    static const std::shared_ptr<Texture2D>& RedTexture();
    static std::shared_ptr<Texture2D> MakeBuiltin(const char* name, Color32 color);

    // Rows per strip of the grey-alpha conversion (the scratch holds at most 262144 pixels).
    static int32_t GreyAlphaRowsPerStrip(int32_t width, int32_t height);

private:
    struct GpuOnlyTag {};
    Texture2D(GpuOnlyTag, int32_t width, int32_t height, TextureFormat format, bool mipChain, bool linear);

    void CreateGLTexture();
    // width*height*bytes-per-pixel in 64 bits.
    size_t PixelByteCount() const;
    size_t PixelOffset(int32_t x, int32_t y) const;

    TextureFormat format_ = 2;
    bool mipChain_ = false;
    bool linear_ = false;
    std::vector<uint8_t> pixels_;
    bool pixelsDirty_ = true;
    bool mipsDirty_ = true;
    bool readable_ = true;
    uint32_t glName_ = 0;
    int32_t allocatedWidth_ = 0;
    int32_t requestedWidth_ = 1;
    int32_t allocatedHeight_ = 0;
};

// Half-float conversions used by format 5 (IEEE 754 binary16, ties to even).
uint16_t FloatToHalf(float value);
float HalfToFloat(uint16_t half);

}  // namespace Veltrane::Gfx
