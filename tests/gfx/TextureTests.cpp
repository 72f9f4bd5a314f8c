#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/RenderTexture.h"
#include "gfx/SystemInfo.h"
#include "gfx/Texture2D.h"
#include "tests/gfx/GfxTestContext.h"

namespace Veltrane::Gfx {
namespace {

using Testing::GLEntryOverride;

// Records glTexParameterf and glTexSubImage2D calls, forwarding to the driver.
struct TexCallLog {
    std::vector<float> anisotropy;
    std::vector<std::pair<int, int>> subImageRows;
    int subImageCalls = 0;
    int texImageCalls = 0;
};
TexCallLog gTexCalls;
void (*gTexRealParameterf)(GLenum, GLenum, GLfloat) = nullptr;
void (*gTexRealSubImage)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*) = nullptr;
void (*gTexRealImage)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) = nullptr;

void TexHookParameterf(GLenum target, GLenum name, GLfloat value) {
    if (name == GL_TEXTURE_MAX_ANISOTROPY) {
        gTexCalls.anisotropy.push_back(value);
        return;
    }
    gTexRealParameterf(target, name, value);
}

void TexHookSubImage(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum t,
                     const void* p) {
    ++gTexCalls.subImageCalls;
    gTexCalls.subImageRows.push_back({y, h});
    gTexRealSubImage(target, level, x, y, w, h, f, t, p);
}

void TexHookImage(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border, GLenum f, GLenum t,
                  const void* p) {
    ++gTexCalls.texImageCalls;
    gTexRealImage(target, level, internal, w, h, border, f, t, p);
}

class TexHooks {
public:
    TexHooks()
        : parameterf_("glTexParameterf", &TexHookParameterf),
          subImage_("glTexSubImage2D", &TexHookSubImage),
          image_("glTexImage2D", &TexHookImage) {
        gTexCalls = TexCallLog();
        gTexRealParameterf = parameterf_.Original<decltype(gTexRealParameterf)>();
        gTexRealSubImage = subImage_.Original<decltype(gTexRealSubImage)>();
        gTexRealImage = image_.Original<decltype(gTexRealImage)>();
    }

private:
    GLEntryOverride parameterf_;
    GLEntryOverride subImage_;
    GLEntryOverride image_;
};

// Restores the device limits a test changes.
class DeviceLimits {
public:
    DeviceLimits() : saved_(SystemInfo::GetDeviceRecord()) {}
    ~DeviceLimits() { SystemInfo::GetDeviceRecord() = saved_; }

private:
    SystemInfo::DeviceRecord saved_;
};

// Reads texel (x, y) of level 0 of a 2D texture through a scratch framebuffer.
void ReadTexel(uint32_t texture, int x, int y, uint8_t out[4]) {
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    Testing::ReadPixelRgba(fb, x, y, out);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fb);
    RenderTexture::IncrementBindingEpoch();
}

TEST(TextureBaseTest, InstanceIdsAreConsecutive) {
    Texture2D a(2, 2, 2);
    Texture2D b(2, 2, 2);
    EXPECT_EQ(b.GetInstanceId(), a.GetInstanceId() + 1);
    std::lock_guard<std::mutex> lock(Texture::LiveTexturesMutex());
    EXPECT_TRUE(Texture::LiveTextures().count(&a));
    EXPECT_TRUE(Texture::LiveTextures().count(&b));
}

TEST(TextureBaseTest, LiveSetForgetsDestroyedTextures) {
    Texture* raw = nullptr;
    {
        Texture2D t(2, 2, 2);
        raw = &t;
    }
    std::lock_guard<std::mutex> lock(Texture::LiveTexturesMutex());
    EXPECT_FALSE(Texture::LiveTextures().count(raw));
}

// Exposes the dirty flag handling without GL.
class SamplerProbeTexture : public Texture2D {
public:
    SamplerProbeTexture() : Texture2D(1, 1, 2) {}
    void ClearDirty() { samplerDirty_ = false; }
};

TEST(TextureBaseTest, SettersMarkDirtyOnlyOnChange) {
    SamplerProbeTexture t;
    t.ClearDirty();
    t.SetWrapMode(0);
    EXPECT_FALSE(t.IsSamplerDirty());
    t.SetFilterMode(1);
    EXPECT_FALSE(t.IsSamplerDirty());
    t.SetAnisoLevel(1);
    EXPECT_FALSE(t.IsSamplerDirty());
    t.SetWrapModeU(1);
    EXPECT_TRUE(t.IsSamplerDirty());
    t.ClearDirty();
    t.SetWrapMode(1);  // V and W still differ
    EXPECT_TRUE(t.IsSamplerDirty());
    EXPECT_EQ(t.GetWrapModeW(), 1);
}

using TextureGLTest = Testing::GLContextTest;

TEST_F(TextureGLTest, AnisotropyFollowsTheDeviceMaximum) {
    DeviceLimits limits;
    TexHooks hooks;
    struct Case {
        int32_t deviceMax, filter, level;
        bool issued;
        float value;
    } cases[] = {
        {0, 1, 8, false, 0},     {1, 1, 8, false, 0},   {16, 0, 8, true, 1.0f}, {16, 1, 0, true, 1.0f},
        {16, 1, -3, true, 1.0f}, {4, 1, 8, true, 4.0f}, {16, 2, 8, true, 8.0f},
    };
    for (const Case& c : cases) {
        SystemInfo::GetDeviceRecord().maxAnisotropy = c.deviceMax;
        Texture2D t(2, 2, 2);
        t.SetFilterMode(c.filter);
        t.SetAnisoLevel(c.level);
        gTexCalls.anisotropy.clear();
        t.GetNativeTexture();
        if (c.issued) {
            ASSERT_EQ(gTexCalls.anisotropy.size(), 1u) << c.deviceMax << " " << c.filter << " " << c.level;
            EXPECT_EQ(gTexCalls.anisotropy[0], c.value);
        } else {
            EXPECT_TRUE(gTexCalls.anisotropy.empty());
        }
        gTexCalls.anisotropy.clear();
        t.GetNativeTexture();
        EXPECT_TRUE(gTexCalls.anisotropy.empty()) << "sampler state applied twice";
    }
}

TEST_F(TextureGLTest, WrapModesReachGL) {
    struct Case {
        int32_t mode;
        GLint expected;
    } cases[] = {{0, GL_REPEAT},        {-1, GL_REPEAT},         {4, GL_REPEAT},
                 {1, GL_CLAMP_TO_EDGE}, {2, GL_MIRRORED_REPEAT}, {3, GL_MIRRORED_REPEAT}};
    auto getTexParameteriv =
        reinterpret_cast<void (*)(GLenum, GLenum, GLint*)>(Testing::LookupGLProc("glGetTexParameteriv"));
    ASSERT_NE(getTexParameteriv, nullptr);
    for (const Case& c : cases) {
        Texture2D t(2, 2, 2);
        t.SetWrapMode(c.mode);
        GLuint name = t.GetNativeTexture();
        GLState::BindTextureForUpload(GL_TEXTURE_2D, name);
        GLint s = 0, tt = 0;
        getTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
        getTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &tt);
        EXPECT_EQ(s, c.expected) << c.mode;
        EXPECT_EQ(tt, c.expected) << c.mode;
    }
}

TEST_F(TextureGLTest, FormatSwizzlesReachGL) {
    // Format 0 keeps its byte in alpha: its swizzle starts with GL_ZERO, which is 0.
    struct Case {
        int32_t format;
        GLint expected[4];
    } cases[] = {{0, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}},
                 {2, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}},
                 {7, {GL_GREEN, GL_BLUE, GL_ALPHA, GL_RED}},
                 {8, {GL_RED, GL_RED, GL_RED, GL_GREEN}}};
    auto getTexParameteriv =
        reinterpret_cast<void (*)(GLenum, GLenum, GLint*)>(Testing::LookupGLProc("glGetTexParameteriv"));
    ASSERT_NE(getTexParameteriv, nullptr);
    const GLenum names[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B, GL_TEXTURE_SWIZZLE_A};
    for (const Case& c : cases) {
        Texture2D t(2, 2, c.format);
        GLState::BindTextureForUpload(GL_TEXTURE_2D, t.GetNativeTexture());
        for (int i = 0; i < 4; ++i) {
            GLint value = -1;
            getTexParameteriv(GL_TEXTURE_2D, names[i], &value);
            EXPECT_EQ(value, c.expected[i]) << "format " << c.format << " channel " << i;
        }
    }
}

TEST(Texture2DTest, SmallAndNegativeSizesBecomeOnePixel) {
    Texture2D t(0, -7, 2);
    EXPECT_EQ(t.GetWidth(), 1);
    EXPECT_EQ(t.GetHeight(), 1);
    EXPECT_EQ(t.GetRawTextureData().size(), 4u);
    EXPECT_EQ(t.GetPixel32(0, 0), 0u);
}

TEST(Texture2DTest, SidesAreClampedToTheDeviceLimitAndSizesAre64Bit) {
    DeviceLimits limits;
    SystemInfo::GetDeviceRecord().maxTextureSize = 64;
    testing::internal::CaptureStderr();
    Texture2D clamped(100000, 100000, 6);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(clamped.GetWidth(), 64);
    EXPECT_EQ(clamped.GetHeight(), 64);
    EXPECT_EQ(clamped.GetRawTextureData().size(), 64u * 64u * 16u);
    EXPECT_NE(log.find("larger than the device allows"), std::string::npos) << log;

    // A device that allows huge sides: the byte count must not wrap in 32 bits.
    SystemInfo::GetDeviceRecord().maxTextureSize = 1 << 20;
    auto huge = Texture2D::CreateGpuOnly(70000, 70000, 6, true);
    int64_t base = int64_t{70000} * 70000 * 16;
    EXPECT_EQ(huge->GetGpuMemorySize(), base + base / 3);
    EXPECT_EQ(huge->GetCpuMemorySize(), 0);

    Texture2D t(4, 4, 2);
    EXPECT_FALSE(t.Reinitialize(0, 5));
    EXPECT_EQ(t.GetWidth(), 4);
    SystemInfo::GetDeviceRecord().maxTextureSize = 128;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(t.Reinitialize(1 << 30, 3, 6, false));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(t.GetWidth(), 128);
    EXPECT_EQ(t.GetRawTextureData().size(), 128u * 3u * 16u);
}

TEST_F(TextureGLTest, ApplyUploadsAndSkipsUnchangedPixels) {
    Texture2D t(3, 2, 2);
    t.SetPixel32(1, 1, MakeColor32(10, 20, 30, 40));
    TexHooks hooks;
    t.Apply(false, false);
    EXPECT_EQ(gTexCalls.texImageCalls, 1);
    EXPECT_EQ(t.GetUpdateCount(), 1);
    uint8_t px[4];
    ReadTexel(t.GetNativeTexture(), 1, 1, px);
    EXPECT_EQ(px[0], 10);
    EXPECT_EQ(px[1], 20);
    EXPECT_EQ(px[2], 30);
    EXPECT_EQ(px[3], 40);

    gTexCalls = TexCallLog();
    t.Apply(false, false);
    EXPECT_EQ(gTexCalls.texImageCalls + gTexCalls.subImageCalls, 0);
    EXPECT_EQ(t.GetUpdateCount(), 2);

    t.SetPixel32(0, 0, MakeColor32(1, 2, 3, 4));
    t.Apply(false, true);
    EXPECT_EQ(gTexCalls.subImageCalls, 1);  // same size: no reallocation
    EXPECT_FALSE(t.IsReadable());
    EXPECT_TRUE(t.GetRawTextureData().empty());
}

TEST_F(TextureGLTest, ApplyWithoutCopyCreatesANameOnly) {
    auto t = Texture2D::CreateGpuOnly(8, 8, 2);
    TexHooks hooks;
    t->Apply(false, false);
    EXPECT_NE(t->GetGLName(), 0u);
    EXPECT_FALSE(t->ArePixelsDirty());
    EXPECT_EQ(gTexCalls.texImageCalls, 0);
}

TEST_F(TextureGLTest, FloatFormatsSampleNearest) {
    Texture2D r(2, 2, 4);
    Texture2D rgba(2, 2, 6);
    Texture2D bytes(2, 2, 2);
    r.GetNativeTexture();
    rgba.GetNativeTexture();
    bytes.GetNativeTexture();
    EXPECT_EQ(r.GetFilterMode(), 0);
    EXPECT_EQ(rgba.GetFilterMode(), 0);
    EXPECT_EQ(bytes.GetFilterMode(), 1);
}

TEST_F(TextureGLTest, GreyAlphaUploadGoesInStrips) {
    Texture2D t(1000, 1000, 8);
    std::vector<Color32> pixels(1000 * 1000, MakeColor32(77, 77, 77, 200));
    pixels[999 * 1000 + 5] = MakeColor32(9, 9, 9, 11);
    TexHooks hooks;
    t.UploadGreyAlphaPixels32(pixels.data(), pixels.size());
    std::vector<std::pair<int, int>> expected = {{0, 262}, {262, 262}, {524, 262}, {786, 214}};
    EXPECT_EQ(gTexCalls.subImageRows, expected);
    EXPECT_EQ(t.GetUpdateCount(), 1);
    EXPECT_FALSE(t.IsReadable());
    uint8_t px[4];
    ReadTexel(t.GetGLName(), 5, 999, px);
    EXPECT_EQ(px[0], 9);
    EXPECT_EQ(px[1], 11);
    ReadTexel(t.GetGLName(), 0, 0, px);
    EXPECT_EQ(px[0], 77);
    EXPECT_EQ(px[1], 200);
    EXPECT_EQ(Texture2D::GreyAlphaRowsPerStrip(300000, 5), 1);
}

TEST_F(TextureGLTest, DirectUploadsRefuseWrongFormatOrShortBuffers) {
    Texture2D grey(4, 4, 8);
    Texture2D rgba(4, 4, 2);
    std::vector<Color32> pixels(16, 0xFFFFFFFFu);
    TexHooks hooks;
    grey.UploadPixels32(pixels.data(), pixels.size());
    rgba.UploadPixels32(pixels.data(), 15);
    rgba.UploadGreyAlphaPixels32(pixels.data(), 16);
    EXPECT_EQ(gTexCalls.texImageCalls + gTexCalls.subImageCalls, 0);
    EXPECT_EQ(grey.GetUpdateCount(), 0);
    EXPECT_EQ(rgba.GetUpdateCount(), 0);
    EXPECT_EQ(grey.GetGLName(), 0u);

    rgba.UploadPixels32(pixels.data(), 16);
    EXPECT_EQ(rgba.GetUpdateCount(), 1);
    EXPECT_FALSE(rgba.IsReadable());
    uint8_t px[4];
    ReadTexel(rgba.GetGLName(), 3, 3, px);
    EXPECT_EQ(px[3], 255);
}

TEST(Texture2DTest, GreyscaleCheckIgnoresAlpha) {
    Color32 grey[] = {MakeColor32(5, 5, 5, 0), MakeColor32(200, 200, 200, 99)};
    Color32 coloured[] = {MakeColor32(5, 5, 5, 0), MakeColor32(200, 201, 200, 99)};
    EXPECT_TRUE(IsGreyscale(grey, 2));
    EXPECT_FALSE(IsGreyscale(coloured, 2));
    EXPECT_TRUE(IsGreyscale(nullptr, 0));
}

TEST(Texture2DTest, BuiltinTexturesAreSharedAndNamed) {
    EXPECT_EQ(Texture2D::WhiteTexture().get(), Texture2D::WhiteTexture().get());
    struct Case {
        const std::shared_ptr<Texture2D>& texture;
        const char* name;
        Color32 color;
    } cases[] = {
        {Texture2D::WhiteTexture(), "UnityWhite", MakeColor32(255, 255, 255, 255)},
        {Texture2D::BlackTexture(), "UnityBlack", MakeColor32(0, 0, 0, 0)},
        {Texture2D::GreyTexture(), "UnityGrey", MakeColor32(128, 128, 128, 128)},
        {Texture2D::NormalMapTexture(), "UnityNormalMap", MakeColor32(128, 128, 255, 128)},
        {Texture2D::RedTexture(), "UnityRed", MakeColor32(255, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.texture->GetName(), c.name);
        EXPECT_EQ(c.texture->GetWidth(), 4);
        EXPECT_EQ(c.texture->GetFormat(), 2);
        EXPECT_EQ(c.texture->GetPixel32(3, 3), c.color) << c.name;
    }
}

// A picture wider than the device allows is read at its own row length: the
// texture holds its top-left part, not rows sheared into one another.
TEST_F(TextureGLTest, ClampedTextureUploadsTheTopLeftOfTheWiderPicture) {
    DeviceLimits limits;
    SystemInfo::GetDeviceRecord().maxTextureSize = 8;
    testing::internal::CaptureStderr();
    Texture2D rgba(12, 4, 2);
    Texture2D grey(12, 4, 8);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(rgba.GetWidth(), 8);
    EXPECT_EQ(rgba.GetRequestedWidth(), 12);
    std::vector<Color32> picture(12 * 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 12; ++x) picture[y * 12 + x] = MakeColor32(x * 10, y * 50, 7, 255 - x);
    }
    rgba.UploadPixels32(picture.data(), picture.size());
    grey.UploadGreyAlphaPixels32(picture.data(), picture.size());
    for (auto [x, y] : {std::pair{0, 0}, {7, 0}, {0, 3}, {7, 3}, {3, 2}}) {
        uint8_t px[4];
        ReadTexel(rgba.GetGLName(), x, y, px);
        EXPECT_EQ(px[0], x * 10) << x << "," << y;
        EXPECT_EQ(px[1], y * 50) << x << "," << y;
        ReadTexel(grey.GetGLName(), x, y, px);
        EXPECT_EQ(px[1], 255 - x) << x << "," << y;
    }
    GLint rowLength = -1;
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    EXPECT_EQ(rowLength, 0);
    // One row short of the wide picture is refused.
    Texture2D shortOne(12, 4, 2);
    shortOne.UploadPixels32(picture.data(), 12 * 3 + 7);
    EXPECT_EQ(shortOne.GetUpdateCount(), 0);
}

}  // namespace
}  // namespace Veltrane::Gfx
