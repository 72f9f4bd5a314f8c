// Render-texture formats in the two vocabularies (caller-facing format and
// internal graphics format), their GL storage and the descriptor a render
// texture is made from.
#pragma once

#include <cstdint>

namespace Veltrane::Gfx {

// The caller-facing format number; values outside the named ones act as RGBA bytes.
using RenderTextureFormat = int32_t;
// Colour (0-52) and depth (90-95) storage formats.
using GraphicsFormat = int32_t;

namespace GraphicsFormats {
inline constexpr GraphicsFormat None = 0;
inline constexpr GraphicsFormat R8_SRGB = 1;
inline constexpr GraphicsFormat RG8_SRGB = 2;
inline constexpr GraphicsFormat RGB8_SRGB = 3;
inline constexpr GraphicsFormat RGBA8_SRGB = 4;
inline constexpr GraphicsFormat R8 = 5;
inline constexpr GraphicsFormat RG8 = 6;
inline constexpr GraphicsFormat RGB8 = 7;
inline constexpr GraphicsFormat RGBA8 = 8;
inline constexpr GraphicsFormat R16F = 45;
inline constexpr GraphicsFormat RG16F = 46;
inline constexpr GraphicsFormat RGB16F = 47;
inline constexpr GraphicsFormat RGBA16F = 48;
inline constexpr GraphicsFormat R32F = 49;
inline constexpr GraphicsFormat RG32F = 50;
inline constexpr GraphicsFormat RGB32F = 51;
inline constexpr GraphicsFormat RGBA32F = 52;
inline constexpr GraphicsFormat Depth16 = 90;
inline constexpr GraphicsFormat Depth24 = 91;
inline constexpr GraphicsFormat Depth24Stencil8 = 92;
inline constexpr GraphicsFormat Depth32F = 93;
inline constexpr GraphicsFormat Depth32FStencil8 = 94;
inline constexpr GraphicsFormat Stencil8 = 95;
}  // namespace GraphicsFormats

struct GLFormatInfo {
    uint32_t internalFormat = 0;
    uint32_t format = 0;
    uint32_t type = 0;
    bool filterable = true;
};

struct GLDepthFormatInfo {
    uint32_t internalFormat = 0;
    uint32_t format = 0;
    uint32_t type = 0;
    uint32_t attachment = 0;
};

struct RenderTextureDescriptor {
    int32_t width = 0;
    int32_t height = 0;
    int32_t msaaSamples = 1;
    int32_t volumeDepth = 1;
    int32_t mipCount = -1;
    GraphicsFormat colorFormat = GraphicsFormats::RGBA8;
    GraphicsFormat depthFormat = GraphicsFormats::None;
    int32_t dimension = 2;
    bool useMipMap = false;
    bool autoGenerateMips = true;
    bool sRGB = false;

    RenderTextureDescriptor() = default;
    RenderTextureDescriptor(int32_t width, int32_t height, RenderTextureFormat format, int32_t depthBits,
                            int32_t mipCount = -1);
    // Takes the colour storage directly; the sRGB byte formats (1-4) set sRGB.
    static RenderTextureDescriptor FromGraphicsFormat(int32_t width, int32_t height, GraphicsFormat colorFormat,
                                                      int32_t depthBits, int32_t mipCount = -1);

    bool operator==(const RenderTextureDescriptor&) const = default;
};

// The colour format a caller-facing format selects (colour space 2 asks for sRGB bytes).
GraphicsFormat GetColorGraphicsFormat(RenderTextureFormat format, int32_t colorSpace = 0);
// Bytes a pixel that memory estimates count for a caller-facing format.
int32_t GetRenderTextureFormatBytesPerPixel(RenderTextureFormat format);
RenderTextureFormat RenderTextureFormatFromGraphicsFormat(GraphicsFormat format);
// 0 or less -> none; 1-16 -> 90; 17-24 -> 92; 25 and more -> 94.
GraphicsFormat GetDepthFormatForBits(int32_t depthBits);
int32_t GetDepthBits(GraphicsFormat depthFormat);
bool IsFloatGraphicsFormat(GraphicsFormat format);
GLFormatInfo GetGLFormat(GraphicsFormat format, bool sRGB);
// Storage of a depth format; unknown non-zero values act as 92.
GLDepthFormatInfo GetGLDepthFormat(GraphicsFormat depthFormat);

}  // namespace Veltrane::Gfx
