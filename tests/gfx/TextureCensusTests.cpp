#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gfx/Cubemap.h"
#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/RenderTexture.h"
#include "gfx/Texture2D.h"
#include "gfx/TextureCensus.h"
#include "tests/gfx/GfxTestContext.h"

namespace Veltrane::Gfx {
namespace {

// Exact summaries need a process without other textures (registered as its own ctest).
bool CensusAlone() { return TextureCensus::Count() == 0; }

TEST(TextureCensusTest, EmptyCensus) {
    if (!CensusAlone()) GTEST_SKIP() << "other textures are alive";
    EXPECT_EQ(TextureCensus::DescribeByName(8), "");
    EXPECT_EQ(TextureCensus::DescribeLargest(8), "");
    int64_t count = 5, bytes = 5, cpu = 5;
    TextureCensus::GetTotals(count, bytes, cpu);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(bytes, 0);
    EXPECT_EQ(cpu, 0);
}

TEST(TextureCensusTest, GroupsAndLargest) {
    if (!CensusAlone()) GTEST_SKIP() << "other textures are alive";
    Texture2D black1(4, 4, 2), black2(4, 4, 2), unnamed(4, 4, 2);
    black1.SetName("UnityBlack");
    black2.SetName("UnityBlack");
    EXPECT_EQ(TextureCensus::DescribeByName(8), "UnityBlack x2 0 MB; (unnamed) x1 0 MB");
    EXPECT_EQ(TextureCensus::DescribeByName(1), "UnityBlack x2 0 MB");
    EXPECT_EQ(TextureCensus::DescribeByName(0), "");
    int64_t count = 0, bytes = 0, cpu = 0;
    TextureCensus::GetTotals(count, bytes, cpu);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(bytes, 3 * 64);
    EXPECT_EQ(cpu, 3 * 64);
}

TEST(TextureCensusTest, LargestUsesRealSizes) {
    if (!CensusAlone()) GTEST_SKIP() << "other textures are alive";
    {
        auto big = Texture2D::CreateGpuOnly(1024, 1024, 6, true);
        EXPECT_EQ(TextureCensus::DescribeLargest(24), "image 1024x1024 21 MB");
        EXPECT_EQ(TextureCensus::DescribeByName(8), "(unnamed) x1 4 MB");
    }
    RenderTexture blur(512, 512, 0, 0);
    blur.SetName("blur");
    EXPECT_EQ(TextureCensus::DescribeLargest(24), "target 512x512 blur 1 MB");
    blur.SetName("");
    EXPECT_EQ(TextureCensus::DescribeLargest(24), "target 512x512 1 MB");
    Cubemap cube(4, 2, false);
    Texture2D a(1, 1, 2), b(1, 1, 2), c(1, 1, 2);
    EXPECT_EQ(TextureCensus::Count(), 5u);
    std::string all = TextureCensus::DescribeLargest(24);
    EXPECT_EQ(std::count(all.begin(), all.end(), ';'), 4);
    EXPECT_NE(all.find("image 4x4 0 MB"), std::string::npos) << all;
    EXPECT_EQ(TextureCensus::DescribeLargest(0), "");
}

// Cube maps.

TEST(CubemapTest, SetPixelBoundsAndFormats) {
    Cubemap cube(2, 2, false);
    cube.SetPixel(6, 0, 0, Color{1, 1, 1, 1});
    cube.SetPixel(-1, 0, 0, Color{1, 1, 1, 1});
    cube.SetPixel(0, 2, 0, Color{1, 1, 1, 1});
    cube.SetPixel(0, 0, -1, Color{1, 1, 1, 1});
    for (int face = 0; face < 6; ++face) {
        for (uint8_t byte : cube.GetFace(face)) EXPECT_EQ(byte, 0);
    }
    cube.SetPixel(5, 1, 1, Color{0.5f, 0.25f, 2.0f, -1.0f});
    const std::vector<uint8_t>& face = cube.GetFace(5);
    EXPECT_EQ(face[12], 128);
    EXPECT_EQ(face[13], 64);
    EXPECT_EQ(face[14], 255);
    EXPECT_EQ(face[15], 0);

    Cubemap grey(1, 8, false);
    grey.SetPixel(0, 0, 0, Color{0.2f, 0.9f, 0.9f, 0.6f});
    EXPECT_EQ(grey.GetFace(0), (std::vector<uint8_t>{51, 153}));
    Cubemap tiny(0, 2, true);
    EXPECT_EQ(tiny.GetWidth(), 1);
    EXPECT_EQ(tiny.GetWrapModeW(), 1);
    EXPECT_EQ(tiny.GetGpuMemorySize(), 24 + 8);
}

TEST(CubemapTest, DefaultGreyIsHalfEverywhere) {
    const auto& grey = Cubemap::DefaultGrey();
    EXPECT_EQ(grey.get(), Cubemap::DefaultGrey().get());
    for (int face = 0; face < 6; ++face) EXPECT_EQ(grey->GetFace(face), (std::vector<uint8_t>{128, 128, 128, 128}));
}

// Counts cube-face uploads, forwarding to the driver.
int gCubeTexImage = 0;
int gCubeSubImage = 0;
void (*gCubeRealImage)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) = nullptr;
void (*gCubeRealSubImage)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*) = nullptr;
void CubeHookImage(GLenum t, GLint l, GLint i, GLsizei w, GLsizei h, GLint b, GLenum f, GLenum ty, const void* p) {
    ++gCubeTexImage;
    gCubeRealImage(t, l, i, w, h, b, f, ty, p);
}
void CubeHookSubImage(GLenum t, GLint l, GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum ty, const void* p) {
    ++gCubeSubImage;
    gCubeRealSubImage(t, l, x, y, w, h, f, ty, p);
}

using CubemapGLTest = Testing::GLContextTest;

TEST_F(CubemapGLTest, UploadsAllFacesAndReuploadsAfterRelease) {
    Testing::GLEntryOverride image("glTexImage2D", &CubeHookImage);
    Testing::GLEntryOverride sub("glTexSubImage2D", &CubeHookSubImage);
    gCubeRealImage = image.Original<decltype(gCubeRealImage)>();
    gCubeRealSubImage = sub.Original<decltype(gCubeRealSubImage)>();
    gCubeTexImage = gCubeSubImage = 0;

    Cubemap cube(4, 2, true);
    cube.SetPixel(2, 0, 0, Color{1, 0, 0, 1});
    GLuint name = cube.GetNativeTexture();
    EXPECT_NE(name, 0u);
    EXPECT_EQ(gCubeTexImage, 6);
    EXPECT_FALSE(cube.ArePixelsDirty());
    cube.SetPixel(2, 1, 0, Color{0, 1, 0, 1});
    cube.GetNativeTexture();
    EXPECT_EQ(gCubeSubImage, 6);
    cube.Apply(true, true);
    EXPECT_EQ(gCubeSubImage + gCubeTexImage, 12);
    EXPECT_FALSE(cube.IsReadable());
    cube.ReleaseNative();
    cube.GetNativeTexture();
    EXPECT_EQ(gCubeTexImage, 12);

    // Face +Y (index 2) texel (0, 0) holds red.
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_Y, cube.GetGLName(), 0);
    uint8_t px[4];
    Testing::ReadPixelRgba(fb, 0, 0, px);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
    Testing::ReadPixelRgba(fb, 1, 0, px);
    EXPECT_EQ(px[1], 255);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fb);
    RenderTexture::IncrementBindingEpoch();
}

}  // namespace
}  // namespace Veltrane::Gfx
