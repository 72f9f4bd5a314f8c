#include <gtest/gtest.h>

#include "display/SurfaceGpuServices.h"
#include "display/SwfBitmapSurface.h"
#include "gfx/RenderTexture.h"
#include "gfx/Texture2D.h"
#include "tests/gfx/GfxTestContext.h"

namespace Veltrane::Display {
namespace {

TEST(SampleCounts, QualityNamesAndDeviceLimits) {
    EXPECT_EQ(Rendering::QualityMsaaSamples(u"LOW", 3), 1);
    EXPECT_EQ(Rendering::QualityMsaaSamples(u"MEDIUM", 6), 2);
    EXPECT_EQ(Rendering::QualityMsaaSamples(u"16X16", 5), 8);
    EXPECT_EQ(Rendering::QualityMsaaSamples(u"low", 3), 4);
    EXPECT_EQ(Rendering::QualityMsaaSamples(u"BEST", 4), 4);

    int reads = 0;
    Rendering::SetMaxSamplesProviderForTesting([&] {
        ++reads;
        return 8;
    });
    EXPECT_EQ(Rendering::SupportedMsaaSamples(0), 1);
    EXPECT_EQ(Rendering::SupportedMsaaSamples(-3), 1);
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(Rendering::SupportedMsaaSamples(3), 2);
    EXPECT_EQ(Rendering::SupportedMsaaSamples(16), 8);
    EXPECT_EQ(Rendering::SupportedMsaaSamples(9), 8);
    EXPECT_EQ(reads, 2);
    Rendering::SetMaxSamplesProviderForTesting([] { return 4; });
    EXPECT_EQ(Rendering::SupportedMsaaSamples(8), 4);
    EXPECT_EQ(Rendering::SupportedMsaaSamples(5), 4);
    Rendering::SetMaxSamplesProviderForTesting([] { return 1; });
    EXPECT_EQ(Rendering::SupportedMsaaSamples(16), 1);
    Rendering::SetMaxSamplesProviderForTesting(nullptr);
}

class RenderTexturePoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Gfx::Testing::EnsureGLContext()) GTEST_SKIP() << "no GL context";
        RenderTexturePool::SetClockForTesting([this] { return now_; });
    }
    void TearDown() override {
        RenderTexturePool::TrimRenderTexturePool(-1);
        RenderTexturePool::SetClockForTesting(nullptr);
    }
    std::shared_ptr<Gfx::RenderTexture> Made(int w, int h) {
        auto t = std::make_shared<Gfx::RenderTexture>(w, h, 0, 0);
        t->Create();
        return t;
    }
    std::int64_t now_ = 1000000000000;
};

TEST_F(RenderTexturePoolTest, AdmissionReuseAndTrims) {
    EXPECT_FALSE(RenderTexturePool::TryPoolRenderTexture(Made(2048, 2048)));  // 16 MiB
    auto first = Made(256, 256);
    auto second = Made(256, 256);
    ASSERT_TRUE(RenderTexturePool::TryPoolRenderTexture(first));
    ASSERT_TRUE(RenderTexturePool::TryPoolRenderTexture(second));
    EXPECT_EQ(RenderTexturePool::TakePooledRenderTexture(256, 256, 0), second);
    EXPECT_EQ(RenderTexturePool::TakePooledRenderTexture(128, 256, 0), nullptr);

    // Released elsewhere: dropped when found.
    first->Release();
    EXPECT_EQ(RenderTexturePool::TakePooledRenderTexture(256, 256, 0), nullptr);
    EXPECT_EQ(RenderTexturePool::PooledCount(), 0u);

    // Young entries stay; old ones go, eight a step.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(RenderTexturePool::TryPoolRenderTexture(Made(64, 64)));
    RenderTexturePool::TrimRenderTexturePoolStep();
    EXPECT_EQ(RenderTexturePool::PooledCount(), 10u);
    now_ += RenderTexturePool::IdleNanoseconds + 1;
    RenderTexturePool::TrimRenderTexturePoolStep();
    EXPECT_EQ(RenderTexturePool::PooledCount(), 2u);

    // The pool as a whole stays within 48 MiB: a burst of 4 MiB releases stops at twelve.
    RenderTexturePool::TrimRenderTexturePool(-1);
    int taken = 0;
    for (int i = 0; i < 20; ++i) taken += RenderTexturePool::TryPoolRenderTexture(Made(1024, 1024)) ? 1 : 0;
    EXPECT_EQ(taken, 12);
    EXPECT_LE(RenderTexturePool::PooledBytes(), RenderTexturePool::MaxIdleBytes);
}

TEST(LogicalTextureSize, DownscaledSnapshotsReportTheirFullSize) {
    if (!Gfx::Testing::EnsureGLContext()) GTEST_SKIP() << "no GL context";
    EXPECT_EQ(LogicalTextureWidth(nullptr), 0);
    auto plain = std::make_shared<Gfx::Texture2D>(8, 4, 2, false, true);
    EXPECT_EQ(LogicalTextureWidth(plain.get()), 8);
    SwfBitmapSurface::SetMaxTextureSizeForTesting(2048);
    auto surface = std::make_shared<SwfBitmapSurface>(5000, 10, true, 0);
    auto snapshot = surface->CreateSnapshotTexture();
    SwfBitmapSurface::SetMaxTextureSizeForTesting(0);
    EXPECT_EQ(snapshot->GetWidth(), 1667);
    EXPECT_EQ(LogicalTextureWidth(snapshot.get()), 5000);
    EXPECT_EQ(LogicalTextureHeight(snapshot.get()), 10);

    // Housekeeping forgets the sizes of textures that died.
    const std::size_t held = PruneLogicalTextureSizes();
    EXPECT_GE(held, 1u);
    snapshot.reset();
    SwfBitmapSurface::Housekeeping();
    EXPECT_EQ(PruneLogicalTextureSizes(), held - 1);
}

}  // namespace
}  // namespace Veltrane::Display
