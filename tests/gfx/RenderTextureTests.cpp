#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/RenderTexture.h"
#include "gfx/SharedDepthBufferPool.h"
#include "gfx/SystemInfo.h"
#include "tests/gfx/GfxTestContext.h"

namespace Veltrane::Gfx {
namespace {

using RenderTextureGLTest = Testing::GLContextTest;

GLint RTRenderbufferParameter(GLuint renderbuffer, GLenum name) {
    auto bind = reinterpret_cast<void (*)(GLenum, GLuint)>(Testing::LookupGLProc("glBindRenderbuffer"));
    auto get =
        reinterpret_cast<void (*)(GLenum, GLenum, GLint*)>(Testing::LookupGLProc("glGetRenderbufferParameteriv"));
    GLint value = 0;
    bind(GL_RENDERBUFFER, renderbuffer);
    get(GL_RENDERBUFFER, name, &value);
    return value;
}

TEST(RenderTextureTest, ConstructionNormalisesSizesAndDepth) {
    RenderTexture t(0, 0, 24, 0, 0);
    EXPECT_EQ(t.GetWidth(), 1);
    EXPECT_EQ(t.GetHeight(), 1);
    EXPECT_EQ(t.GetColorFormat(), 8);
    EXPECT_EQ(t.GetDepthFormat(), 92);
    EXPECT_EQ(t.GetDepthBits(), 24);
    EXPECT_EQ(t.GetWrapModeU(), 1);
    EXPECT_EQ(t.GetWrapModeW(), 1);
    struct Case {
        int32_t bits, format, normalised;
    } cases[] = {{16, 90, 16}, {17, 92, 24}, {25, 94, 32}, {0, 0, 0}, {-2, 0, 0}};
    for (const Case& c : cases) {
        RenderTexture r(4, 4, c.bits, 0);
        EXPECT_EQ(r.GetDepthFormat(), c.format) << c.bits;
        EXPECT_EQ(r.GetDepthBits(), c.normalised) << c.bits;
    }
    RenderTexture srgb(4, 4, 0, 0, 2);
    EXPECT_EQ(srgb.GetColorFormat(), 4);
    EXPECT_TRUE(srgb.IsSRGB());

    RenderTextureDescriptor d(64, 32, 3, 16);
    d.dimension = 4;
    d.msaaSamples = 0;
    d.useMipMap = true;
    RenderTexture cube(d);
    EXPECT_EQ(cube.GetHeight(), 64);
    EXPECT_EQ(cube.GetAntiAliasing(), 1);
    EXPECT_EQ(cube.GetFormat(), 3);
    RenderTextureDescriptor back = cube.GetDescriptor();
    EXPECT_EQ(back.mipCount, 7);
    EXPECT_EQ(back.dimension, 4);
}

TEST(RenderTextureTest, GpuMemoryEstimate) {
    RenderTexture t(256, 256, 24, 0);
    t.SetAntiAliasing(4);
    EXPECT_EQ(t.GetGpuMemorySize(), 2621440);
    RenderTexture half(16, 16, 0, 7);
    EXPECT_EQ(half.GetGpuMemorySize(), 16 * 16 * 4);
    RenderTexture wide(16, 16, 0, 3);
    EXPECT_EQ(wide.GetGpuMemorySize(), 16 * 16 * 8);
    wide.SetStorageSize(64, 64);
    EXPECT_EQ(wide.GetGpuMemorySize(), 64 * 64 * 8);
}

TEST_F(RenderTextureGLTest, CreateOnceAndClearThroughTheStateCache) {
    auto t = std::make_shared<RenderTexture>(8, 8, 24, 0);
    ASSERT_TRUE(t->Create());
    int64_t epoch = RenderTexture::GetBindingEpoch();
    EXPECT_TRUE(t->Create());
    EXPECT_EQ(RenderTexture::GetBindingEpoch(), epoch);
    EXPECT_NE(t->GetDepthRenderbuffer(), 0u);

    GLState::SetRenderTarget(t.get());
    float color[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    GLState::Clear(7, color, 0, 1.0f);
    std::vector<uint32_t> pixels(4);
    ASSERT_TRUE(t->ReadPixels32(6, 6, 2, 2, pixels.data()));
    uint32_t p = pixels[3];
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 51, 1);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 102, 1);
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 153, 1);
    EXPECT_NEAR(static_cast<int>(p >> 24), 204, 1);
    EXPECT_FALSE(t->ReadPixels32(7, 7, 2, 2, pixels.data()));
    EXPECT_FALSE(t->ReadPixels32(-1, 0, 1, 1, pixels.data()));
    GLState::SetRenderTarget(nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderTextureGLTest, DepthOnlyFormatGetsADepthTexture) {
    RenderTexture t(16, 16, 0, 5);
    ASSERT_TRUE(t.Create());
    EXPECT_EQ(t.GetDepthFormat(), 92);
    EXPECT_TRUE(t.IsDepthTexture());
    EXPECT_NE(t.GetColorTextureName(), 0u);
    EXPECT_EQ(t.GetDepthRenderbuffer(), 0u);
    EXPECT_EQ(t.GetFilterMode(), 0);
}

TEST_F(RenderTextureGLTest, MultisamplingFollowsTheDevice) {
    {
        RenderTexture::OverrideDeviceMaxSamples(1);
        RenderTexture t(16, 16, 24, 0);
        t.SetAntiAliasing(4);
        ASSERT_TRUE(t.Create());
        EXPECT_EQ(t.GetAntiAliasing(), 1);
        EXPECT_EQ(t.GetMultisampleFramebuffer(), 0u);
        EXPECT_NE(t.GetDepthRenderbuffer(), 0u);
    }
    RenderTexture::OverrideDeviceMaxSamples(0);
    if (RenderTexture::GetDeviceMaxSamples() < 4) GTEST_SKIP() << "device has fewer than 4 samples";
    RenderTexture::OverrideDeviceMaxSamples(4);
    auto t = std::make_shared<RenderTexture>(16, 16, 24, 0);
    t->SetAntiAliasing(8);
    ASSERT_TRUE(t->Create());
    EXPECT_EQ(t->GetAntiAliasing(), 8);
    ASSERT_NE(t->GetMultisampleFramebuffer(), 0u);
    EXPECT_EQ(RTRenderbufferParameter(t->GetMultisampleDepthRenderbuffer(), GL_RENDERBUFFER_SAMPLES), 4);

    // Draws go to the multisample buffer and reach the texture through the resolve.
    GLState::SetRenderTarget(t.get());
    float color[4] = {1, 0, 1, 1};
    GLState::Clear(1, color, 0, 1.0f);
    EXPECT_TRUE(t->IsResolvePending());
    int64_t blits = GLState::GetFramebufferBlitCount();
    uint32_t pixel = 0;
    ASSERT_TRUE(t->ReadPixels32(3, 3, 1, 1, &pixel));
    EXPECT_EQ(pixel, 0xFFFF00FFu);
    EXPECT_EQ(GLState::GetFramebufferBlitCount(), blits + 1);
    EXPECT_FALSE(t->IsResolvePending());
    GLState::SetRenderTarget(nullptr);
    RenderTexture::OverrideDeviceMaxSamples(0);
}

TEST_F(RenderTextureGLTest, LevelFramebuffers) {
    RenderTexture flat(64, 64, 0, 0);
    EXPECT_EQ(flat.GetFramebufferForLevel(3, 2), flat.GetFramebuffer());

    RenderTextureDescriptor d(64, 64, 0, 0);
    d.useMipMap = true;
    RenderTexture mipped(d);
    uint32_t level2 = mipped.GetFramebufferForLevel(2, 0);
    EXPECT_NE(level2, 0u);
    EXPECT_NE(level2, mipped.GetFramebuffer());
    EXPECT_EQ(mipped.GetFramebufferForLevel(2, 0), level2);
    EXPECT_EQ(mipped.GetFramebufferForLevel(99, 0), mipped.GetFramebufferForLevel(6, 0));

    GLState::SetRenderTarget(&mipped, 2, -1);
    EXPECT_EQ(GLState::GetTargetWidth(), 16);
    EXPECT_EQ(GLState::GetBoundFramebuffer(), level2);
    GLState::SetRenderTarget(nullptr);
}

TEST_F(RenderTextureGLTest, ActiveReferenceNoticesDestroyedOwners) {
    RenderTextureRef ref;
    {
        auto shared = std::make_shared<RenderTexture>(4, 4, 0, 0);
        RenderTexture::SetActivePointer(shared.get());
        ref = RenderTexture::GetActive();
        EXPECT_TRUE(ref.hadOwner);
        RenderTexture::SetActivePointer(nullptr);
    }
    RenderTexture::SetActive(ref);
    EXPECT_EQ(RenderTexture::GetActivePointer(), nullptr);
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);

    RenderTexture plain(4, 4, 0, 0);
    RenderTexture::SetActivePointer(&plain);
    RenderTextureRef raw = RenderTexture::GetActive();
    EXPECT_FALSE(raw.hadOwner);
    RenderTexture::SetActivePointer(nullptr);
    RenderTexture::SetActive(raw);
    EXPECT_EQ(RenderTexture::GetActivePointer(), &plain);
    RenderTexture::SetActivePointer(nullptr);
}

TEST_F(RenderTextureGLTest, DestroyedActiveTextureIsForgotten) {
    {
        RenderTexture t(4, 4, 0, 0);
        RenderTexture::SetActivePointer(&t);
    }
    EXPECT_EQ(RenderTexture::GetActivePointer(), nullptr);
    GLState::SetRenderTarget(nullptr);
}

// Depth-buffer pool and completeness cache.

class DepthPoolTest : public Testing::GLContextTest {
protected:
    void SetUp() override {
        Testing::GLContextTest::SetUp();
        SharedDepthBufferPool::Instance().ResetForTests();
    }
    void TearDown() override { SharedDepthBufferPool::Instance().ResetForTests(); }
};

std::shared_ptr<RenderTexture> DepthPoolTemporary(int32_t w, int32_t h, int32_t depth) {
    auto t = std::make_shared<RenderTexture>(w, h, depth, 0);
    t->SetTemporary(true);
    return t;
}

TEST_F(DepthPoolTest, TemporariesShareRoundedDepthBuffers) {
    SharedDepthBufferPool& pool = SharedDepthBufferPool::Instance();
    uint32_t shared = 0;
    {
        auto a = DepthPoolTemporary(100, 30, 24);
        ASSERT_TRUE(a->Create());
        shared = a->GetDepthRenderbuffer();
        const DepthBufferRecord* record = pool.FindInUse(shared);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->width, 128);
        EXPECT_EQ(record->height, 64);
        EXPECT_EQ(record->internalFormat, static_cast<uint32_t>(GL_DEPTH24_STENCIL8));
        EXPECT_EQ(RTRenderbufferParameter(shared, GL_RENDERBUFFER_WIDTH), 128);
    }
    ASSERT_EQ(pool.FreeList().size(), 1u);
    auto b = DepthPoolTemporary(120, 60, 24);
    ASSERT_TRUE(b->Create());
    EXPECT_EQ(b->GetDepthRenderbuffer(), shared);
    EXPECT_TRUE(pool.FreeList().empty());

    // The shared buffer really serves as depth: a clear of depth works on the target.
    GLState::SetRenderTarget(b.get());
    float color[4] = {0, 0, 0, 1};
    GLState::Clear(7, color, 0, 1.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLState::SetRenderTarget(nullptr);
}

TEST_F(DepthPoolTest, SmallestFittingBufferIsTaken) {
    SharedDepthBufferPool& pool = SharedDepthBufferPool::Instance();
    uint32_t big = pool.Acquire(GL_DEPTH24_STENCIL8, 1, 256, 256);
    uint32_t small = pool.Acquire(GL_DEPTH24_STENCIL8, 1, 128, 128);
    uint32_t other = pool.Acquire(GL_DEPTH_COMPONENT16, 1, 100, 100);
    ReleaseDepthBuffer(big);
    ReleaseDepthBuffer(other);
    uint32_t keep = small;
    ReleaseDepthBuffer(small);
    EXPECT_EQ(big, 0u);
    uint32_t taken = pool.Acquire(GL_DEPTH24_STENCIL8, 1, 100, 100);
    EXPECT_EQ(taken, keep);
    ASSERT_EQ(pool.FreeList().size(), 2u);
    ReleaseDepthBuffer(taken);
}

TEST_F(DepthPoolTest, OversizeRequestsKeepTheirSize) {
    SystemInfo::DeviceRecord saved = SystemInfo::GetDeviceRecord();
    SystemInfo::GetDeviceRecord().maxTextureSize = 4096;
    SharedDepthBufferPool& pool = SharedDepthBufferPool::Instance();
    uint32_t name = pool.Acquire(GL_DEPTH24_STENCIL8, 1, 5000, 10);
    const DepthBufferRecord* record = pool.FindInUse(name);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->width, 5000);
    EXPECT_EQ(record->height, 64);
    ReleaseDepthBuffer(name);
    SystemInfo::GetDeviceRecord() = saved;
}

TEST_F(DepthPoolTest, FreeListKeepsSixteen) {
    SharedDepthBufferPool& pool = SharedDepthBufferPool::Instance();
    std::vector<uint32_t> names;
    for (int i = 0; i < 17; ++i) names.push_back(pool.Acquire(GL_DEPTH24_STENCIL8, 1, 64 * (i + 1), 64));
    uint32_t oldest = names[0];
    for (uint32_t& n : names) ReleaseDepthBuffer(n);
    ASSERT_EQ(pool.FreeList().size(), 16u);
    EXPECT_NE(pool.FreeList().front().renderbuffer, oldest);
    auto isRenderbuffer = reinterpret_cast<GLboolean (*)(GLuint)>(Testing::LookupGLProc("glIsRenderbuffer"));
    EXPECT_FALSE(isRenderbuffer(oldest));
}

TEST_F(DepthPoolTest, OwnBuffersAreDeletedNotPooled) {
    SharedDepthBufferPool& pool = SharedDepthBufferPool::Instance();
    uint32_t own = 0;
    {
        RenderTexture t(40, 40, 24, 0);
        ASSERT_TRUE(t.Create());
        own = t.GetDepthRenderbuffer();
        EXPECT_EQ(pool.FindInUse(own), nullptr);
    }
    EXPECT_TRUE(pool.FreeList().empty());
    auto isRenderbuffer = reinterpret_cast<GLboolean (*)(GLuint)>(Testing::LookupGLProc("glIsRenderbuffer"));
    EXPECT_FALSE(isRenderbuffer(own));
}

TEST_F(DepthPoolTest, KnownConfigurationsSkipTheCompletenessCheck) {
    static int32_t run = 0;  // fresh sizes when the test repeats in one process
    int32_t width = 24 + 2 * run++;
    RenderTexture a(width, 20, 16, 8);
    ASSERT_TRUE(a.Create());
    int64_t checks = GetFramebufferStatusCheckCount();
    RenderTexture b(width, 20, 16, 8);
    ASSERT_TRUE(b.Create());
    EXPECT_EQ(GetFramebufferStatusCheckCount(), checks);
    // Another size is another configuration: GL is asked.
    RenderTexture c(width + 1, 20, 16, 8);
    ASSERT_TRUE(c.Create());
    EXPECT_EQ(GetFramebufferStatusCheckCount(), checks + 1);
}

TEST_F(DepthPoolTest, AFailedTargetIsNeverReportedComplete) {
    // A target of a known-complete configuration whose storage GL refuses (too
    // large for the device) must fail, not hit the cache.
    RenderTexture good(32, 32, 0, 0);
    ASSERT_TRUE(good.Create());
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    RenderTexture tooLarge(maxSize * 2, 32, 0, 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(tooLarge.Create());
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(tooLarge.IsCreated());
    EXPECT_NE(log.find("Render target " + std::to_string(maxSize * 2) + "x32 is incomplete (0x"), std::string::npos)
        << log;

    // The same refusal with the cache warmed for that very size by a config that
    // GL accepted earlier: the allocation error still forces a real check.
    FramebufferConfig config;
    config.colorFormat = 8;
    config.width = 32;
    config.height = 32;
    config.allocationFailed = true;
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    EXPECT_NE(CheckFramebufferStatusCached(config), static_cast<uint32_t>(GL_FRAMEBUFFER_COMPLETE));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fb);
    RenderTexture::IncrementBindingEpoch();
    while (glGetError() != GL_NO_ERROR) {}
}

}  // namespace
}  // namespace Veltrane::Gfx
