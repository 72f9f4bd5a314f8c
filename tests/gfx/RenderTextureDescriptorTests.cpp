#include <gtest/gtest.h>

#include "gfx/GLConstants.h"
#include "gfx/RenderTextureDescriptor.h"

namespace Veltrane::Gfx {
namespace {

TEST(RenderTextureDescriptorTest, FormatsSelectColourStorageAndMemoryEstimate) {
    EXPECT_EQ(GetColorGraphicsFormat(7), GetColorGraphicsFormat(3));
    EXPECT_EQ(GetColorGraphicsFormat(3), 48);
    EXPECT_EQ(GetRenderTextureFormatBytesPerPixel(7), 4);
    EXPECT_EQ(GetRenderTextureFormatBytesPerPixel(3), 8);
    EXPECT_EQ(GetRenderTextureFormatBytesPerPixel(4), 16);
    EXPECT_EQ(GetColorGraphicsFormat(99), 8);
    EXPECT_EQ(GetColorGraphicsFormat(0, 2), 4);
    EXPECT_EQ(GetColorGraphicsFormat(5), 0);
    EXPECT_EQ(RenderTextureFormatFromGraphicsFormat(8), 0);
    EXPECT_EQ(RenderTextureFormatFromGraphicsFormat(4), 0);
    EXPECT_EQ(RenderTextureFormatFromGraphicsFormat(47), 0);
    EXPECT_EQ(RenderTextureFormatFromGraphicsFormat(5), 1);
    EXPECT_EQ(RenderTextureFormatFromGraphicsFormat(0), 5);
}

TEST(RenderTextureDescriptorTest, GLStorage) {
    EXPECT_EQ(GetGLFormat(8, true).internalFormat, static_cast<uint32_t>(GL_SRGB8_ALPHA8));
    EXPECT_EQ(GetGLFormat(8, false).internalFormat, static_cast<uint32_t>(GL_RGBA8));
    EXPECT_EQ(GetGLFormat(4, false).internalFormat, static_cast<uint32_t>(GL_SRGB8_ALPHA8));
    EXPECT_EQ(GetGLFormat(1, true).internalFormat, static_cast<uint32_t>(GL_R8));
    EXPECT_EQ(GetGLFormat(7, false).internalFormat, static_cast<uint32_t>(GL_RGB8));
    EXPECT_FALSE(GetGLFormat(52, false).filterable);
    EXPECT_TRUE(GetGLFormat(48, false).filterable);
    EXPECT_EQ(GetGLFormat(45, false).type, static_cast<uint32_t>(GL_HALF_FLOAT));
    EXPECT_EQ(GetGLDepthFormat(92).attachment, static_cast<uint32_t>(GL_DEPTH_STENCIL_ATTACHMENT));
    EXPECT_EQ(GetGLDepthFormat(77).internalFormat, static_cast<uint32_t>(GL_DEPTH24_STENCIL8));
    EXPECT_EQ(GetGLDepthFormat(95).attachment, static_cast<uint32_t>(GL_STENCIL_ATTACHMENT));
}

TEST(RenderTextureDescriptorTest, DepthBits) {
    EXPECT_EQ(GetDepthFormatForBits(0), 0);
    EXPECT_EQ(GetDepthFormatForBits(-4), 0);
    EXPECT_EQ(GetDepthFormatForBits(16), 90);
    EXPECT_EQ(GetDepthFormatForBits(24), 92);
    EXPECT_EQ(GetDepthFormatForBits(32), 94);
    EXPECT_EQ(GetDepthBits(91), 24);
    EXPECT_EQ(GetDepthBits(92), 24);
    EXPECT_EQ(GetDepthBits(95), 0);
    EXPECT_EQ(GetDepthBits(93), 32);
    EXPECT_EQ(GetDepthBits(90), 16);
}

TEST(RenderTextureDescriptorTest, ConstructorKeepsSizesAndSetsDefaults) {
    RenderTextureDescriptor d(0, -5, 3, 24);
    EXPECT_EQ(d.width, 0);
    EXPECT_EQ(d.height, -5);
    EXPECT_EQ(d.msaaSamples, 1);
    EXPECT_EQ(d.volumeDepth, 1);
    EXPECT_EQ(d.mipCount, -1);
    EXPECT_EQ(d.colorFormat, 48);
    EXPECT_EQ(d.depthFormat, 92);
    EXPECT_EQ(d.dimension, 2);
    EXPECT_FALSE(d.useMipMap);
    EXPECT_TRUE(d.autoGenerateMips);
    EXPECT_FALSE(d.sRGB);
    EXPECT_TRUE(RenderTextureDescriptor::FromGraphicsFormat(4, 4, 3, 0).sRGB);
    EXPECT_FALSE(RenderTextureDescriptor::FromGraphicsFormat(4, 4, 8, 0).sRGB);
}

}  // namespace
}  // namespace Veltrane::Gfx
