#include <gtest/gtest.h>

#include "display/SwfBitmapSurface.h"
#include "tests/gfx/GfxTestContext.h"

namespace Veltrane::Display {
namespace {

class SurfaceHousekeeping : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Gfx::Testing::EnsureGLContext()) GTEST_SKIP() << "no GL context";
        SwfBitmapSurface::SetClockForTesting([this] { return now_; });
        SwfBitmapSurface::Housekeeping();
        SwfBitmapSurface::ReleaseAllGpuResources();
    }
    void TearDown() override { SwfBitmapSurface::SetClockForTesting(nullptr); }
    std::int64_t now_ = 5000000000000;
};

TEST_F(SurfaceHousekeeping, DeadSurfacesKeepTheirGpuBytesUntilThePass) {
    EXPECT_EQ(SwfBitmapSurface::FormatStatistics(), "0 tracked, 0 idle:");
    const std::int64_t before = SwfBitmapSurface::GpuBytes();
    auto surface = std::make_shared<SwfBitmapSurface>(64, 64, true, 0xFF112233u);
    surface->GetUploadedTexture();
    EXPECT_TRUE(surface->registered);
    EXPECT_EQ(SwfBitmapSurface::GpuBytes(), before + 64 * 64 * 4);
    EXPECT_EQ(SwfBitmapSurface::FormatStatistics(), "1 tracked, 1 idle: [C ---T] 1");
    surface.reset();
    EXPECT_EQ(SwfBitmapSurface::FormatStatistics(), "1 tracked, 0 idle: [dead ---T] 1");
    EXPECT_EQ(SwfBitmapSurface::GpuBytes(), before + 64 * 64 * 4);
    SwfBitmapSurface::Housekeeping();
    EXPECT_EQ(SwfBitmapSurface::GpuBytes(), before);
    EXPECT_EQ(SwfBitmapSurface::FormatStatistics(), "0 tracked, 0 idle:");
}

TEST_F(SurfaceHousekeeping, IdleUniformPicturesLoseTheirCpuBuffer) {
    auto big = std::make_shared<SwfBitmapSurface>(512, 512, true, 0x80FF0000u);
    auto small = std::make_shared<SwfBitmapSurface>(100, 100, true, 0x80FF0000u);
    for (auto& s : {big, small}) {
        s->CpuPixels();
        s->GetUploadedTexture();
    }
    const std::int64_t cpu = SwfBitmapSurface::CpuBytes();
    SwfBitmapSurface::Housekeeping();  // notes the last CPU use
    now_ += 11000000000;
    SwfBitmapSurface::Housekeeping();
    EXPECT_TRUE(big->pixels.empty());
    EXPECT_FALSE(small->pixels.empty());
    EXPECT_EQ(SwfBitmapSurface::CpuBytes(), cpu - 512 * 512 * 4);
    EXPECT_EQ(big->GetPixel32(3, 3), 0x80FF0000u);  // rebuilt from its colour
}

TEST_F(SurfaceHousekeeping, ClosingTheLastMovieReleasesEverything) {
    auto surface = std::make_shared<SwfBitmapSurface>(8, 8, true, 0);
    surface->GetUploadedTexture();
    SwfBitmapSurface::ReleaseAllGpuResources();
    EXPECT_FALSE(surface->registered);
    EXPECT_TRUE(surface->cpuDirty);
    EXPECT_EQ(SwfBitmapSurface::FormatStatistics(), "0 tracked, 0 idle:");
    EXPECT_FALSE(SwfBitmapSurface::IsOverMemoryBudget());
}

TEST(SurfaceMemoryBudget, TheWebPlayerHasHalfTheBudget) {
    EXPECT_EQ(SwfBitmapSurface::MemoryBudget(), 402653184);
    SwfBitmapSurface::SetWebPlayerPlatform(true);
    EXPECT_EQ(SwfBitmapSurface::MemoryBudget(), 201326592);
    SwfBitmapSurface::SetWebPlayerPlatform(false);
    EXPECT_EQ(SwfBitmapSurface::MemoryBudget(), 402653184);
}

}  // namespace
}  // namespace Veltrane::Display
