#include "gfx/RenderTextureDescriptor.h"

#include "gfx/GLConstants.h"

namespace Veltrane::Gfx {

GraphicsFormat GetColorGraphicsFormat(RenderTextureFormat format, int32_t colorSpace) {
    switch (format) {
    case 1: return GraphicsFormats::R8;
    case 2: return GraphicsFormats::R32F;
    case 3: return GraphicsFormats::RGBA16F;
    case 4: return GraphicsFormats::RGBA32F;
    case 5: return GraphicsFormats::None;
    case 7: return GraphicsFormats::RGBA16F;
    case 8: return GraphicsFormats::R16F;
    case 9: return GraphicsFormats::RG16F;
    case 10: return GraphicsFormats::RG32F;
    default: return colorSpace == 2 ? GraphicsFormats::RGBA8_SRGB : GraphicsFormats::RGBA8;
    }
}

int32_t GetRenderTextureFormatBytesPerPixel(RenderTextureFormat format) {
    switch (format) {
    case 3: return 8;
    case 4: return 16;
    default: return 4;
    }
}

RenderTextureFormat RenderTextureFormatFromGraphicsFormat(GraphicsFormat format) {
    switch (format) {
    case 0: return 5;
    case 1:
    case 5: return 1;
    case 45: return 8;
    case 46: return 9;
    case 48: return 3;
    case 49: return 2;
    case 50: return 10;
    case 52: return 4;
    default: return 0;
    }
}

GraphicsFormat GetDepthFormatForBits(int32_t depthBits) {
    if (depthBits <= 0) return GraphicsFormats::None;
    if (depthBits <= 16) return GraphicsFormats::Depth16;
    if (depthBits <= 24) return GraphicsFormats::Depth24Stencil8;
    return GraphicsFormats::Depth32FStencil8;
}

int32_t GetDepthBits(GraphicsFormat depthFormat) {
    switch (depthFormat) {
    case 0:
    case 95: return 0;
    case 90: return 16;
    case 93:
    case 94: return 32;
    default: return 24;
    }
}

bool IsFloatGraphicsFormat(GraphicsFormat format) { return format >= 45 && format <= 52; }

GLFormatInfo GetGLFormat(GraphicsFormat format, bool sRGB) {
    switch (format) {
    case 1:
    case 5: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, true};
    case 2:
    case 6: return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, true};
    case 3: return {GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE, true};
    case 4: return {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, true};
    case 7: return {sRGB ? 0x8C41u : 0x8051u, GL_RGB, GL_UNSIGNED_BYTE, true};
    case 45: return {GL_R16F, GL_RED, GL_HALF_FLOAT, true};
    case 46: return {GL_RG16F, GL_RG, GL_HALF_FLOAT, true};
    case 47: return {GL_RGB16F, GL_RGB, GL_HALF_FLOAT, true};
    case 48: return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, true};
    case 49: return {GL_R32F, GL_RED, GL_FLOAT, false};
    case 50: return {GL_RG32F, GL_RG, GL_FLOAT, false};
    case 51: return {GL_RGB32F, GL_RGB, GL_FLOAT, false};
    case 52: return {GL_RGBA32F, GL_RGBA, GL_FLOAT, false};
    default: return {sRGB ? 0x8C43u : 0x8058u, GL_RGBA, GL_UNSIGNED_BYTE, true};
    }
}

GLDepthFormatInfo GetGLDepthFormat(GraphicsFormat depthFormat) {
    switch (depthFormat) {
    case 90: return {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, GL_DEPTH_ATTACHMENT};
    case 91: return {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, GL_DEPTH_ATTACHMENT};
    case 93: return {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, GL_DEPTH_ATTACHMENT};
    case 94:
        return {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, GL_DEPTH_STENCIL_ATTACHMENT};
    case 95: return {GL_STENCIL_INDEX8, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, GL_STENCIL_ATTACHMENT};
    default: return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GL_DEPTH_STENCIL_ATTACHMENT};
    }
}

RenderTextureDescriptor::RenderTextureDescriptor(int32_t w, int32_t h, RenderTextureFormat format, int32_t depthBits,
                                                 int32_t mips)
    : width(w),
      height(h),
      mipCount(mips),
      colorFormat(GetColorGraphicsFormat(format)),
      depthFormat(GetDepthFormatForBits(depthBits)) {}

RenderTextureDescriptor RenderTextureDescriptor::FromGraphicsFormat(int32_t w, int32_t h, GraphicsFormat colorFormat,
                                                                    int32_t depthBits, int32_t mips) {
    RenderTextureDescriptor d;
    d.width = w;
    d.height = h;
    d.mipCount = mips;
    d.colorFormat = colorFormat;
    d.depthFormat = GetDepthFormatForBits(depthBits);
    d.sRGB = colorFormat >= 1 && colorFormat <= 4;
    return d;
}

}  // namespace Veltrane::Gfx
