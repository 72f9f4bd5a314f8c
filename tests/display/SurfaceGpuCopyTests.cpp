#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "display/SwfBitmapSurface.h"
#include "gfx/CommandBuffer.h"
#include "gfx/Graphics.h"
#include "gfx/Matrix4x4.h"
#include "gfx/RenderTargetIdentifier.h"
#include "gfx/RenderTexture.h"
#include "gfx/Texture2D.h"
#include "tests/gfx/GfxTestContext.h"

namespace Veltrane::Display {
namespace {

class SurfaceGpuCopy : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Gfx::Testing::EnsureGLContext()) GTEST_SKIP() << "no GL context";
    }
};

TEST_F(SurfaceGpuCopy, PremultipliedRoundTripKeepsThePixelAndLargeTargets) {
    auto surface = std::make_shared<SwfBitmapSurface>(300, 300, true, 0);
    surface->SetPixel32(10, 20, 0x80FFFFFFu);
    surface->SetPixel32(11, 20, 0x40336699u);
    ASSERT_NE(surface->BeginGpuDraw(false, true), nullptr);
    surface->EndGpuDraw();
    EXPECT_TRUE(surface->gpuAuthoritative);
    EXPECT_TRUE(surface->gpuPremultiplied);
    const std::int64_t readbacks = SwfBitmapSurface::ReadbackCount();
    const std::int64_t readPixels = SwfBitmapSurface::ReadbackPixels();
    surface->CpuPixels();  // a whole readback
    EXPECT_EQ(surface->GetPixel32(10, 20), 0x80FFFFFFu);
    EXPECT_EQ(surface->GetPixel32(11, 20), SwfBitmapSurface::Unpremultiply(0x40336699u));
    EXPECT_EQ(surface->GetPixel32(0, 0), 0u);
    EXPECT_EQ(SwfBitmapSurface::ReadbackCount(), readbacks + 1);
    EXPECT_EQ(SwfBitmapSurface::ReadbackPixels(), readPixels + 90000);
    EXPECT_FALSE(surface->gpuAuthoritative);
    EXPECT_TRUE(surface->gpu->current);  // above 65,536 pixels the targets stay

    auto small = std::make_shared<SwfBitmapSurface>(256, 256, true, 0);
    small->SetPixel32(1, 1, 0xFF00FF00u);
    small->BeginGpuDraw(false, true);
    small->EndGpuDraw();
    small->CpuPixels();
    EXPECT_EQ(small->GetPixel32(1, 1), 0xFF00FF00u);
    EXPECT_FALSE(small->gpu->current);
}

TEST_F(SurfaceGpuCopy, FourPixelReadsPerVersionThenOneReadback) {
    auto surface = std::make_shared<SwfBitmapSurface>(64, 64, true, 0);
    surface->SetPixel32(3, 4, 0x80FFFFFFu);
    surface->BeginGpuDraw(false, true);
    surface->EndGpuDraw();
    const std::int64_t readbacks = SwfBitmapSurface::ReadbackCount();
    const std::int64_t pixels = SwfBitmapSurface::ReadbackPixels();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(surface->GetPixel32(3, 4), 0x80FFFFFFu);
    EXPECT_TRUE(surface->gpuAuthoritative);
    EXPECT_EQ(SwfBitmapSurface::ReadbackPixels(), pixels + 4);
    EXPECT_EQ(surface->GetPixel32(3, 4), 0x80FFFFFFu);
    EXPECT_FALSE(surface->gpuAuthoritative);
    EXPECT_EQ(SwfBitmapSurface::ReadbackCount(), readbacks + 5);
    EXPECT_EQ(SwfBitmapSurface::ReadbackPixels(), pixels + 4 + 4096);
}

TEST_F(SurfaceGpuCopy, ColourBoundsReadOnlyTheDirtyRectangle) {
    auto surface = std::make_shared<SwfBitmapSurface>(100, 100, true, 0);
    Gfx::RenderTexture* target = surface->BeginGpuDraw(false, true);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(surface->dirtyRectValid);
    // Draw two pixels by a one-pixel read-modify: upload a small picture into the target.
    auto stamp = std::make_shared<SwfBitmapSurface>(100, 100, true, 0);
    stamp->SetPixel32(12, 15, 0xFF00FF00u);
    stamp->SetPixel32(25, 11, 0x80FF0000u);
    Gfx::Graphics::Blit(stamp->GetUploadedTexture().get(), target);
    surface->ReportOperationRect({10, 10, 20, 20});
    surface->EndGpuDraw();
    const std::int64_t pixels = SwfBitmapSurface::ReadbackPixels();
    Types::RectInt r{};
    ASSERT_TRUE(surface->GetColorBoundsRect(false, 0xFF000000u, 0, false, r));
    EXPECT_EQ(r, (Types::RectInt{12, 11, 14, 5}));
    EXPECT_EQ(SwfBitmapSurface::ReadbackPixels(), pixels + 400);
    EXPECT_TRUE(surface->gpuAuthoritative);
    // A second search of the same version is served from the cached region.
    ASSERT_TRUE(surface->GetColorBoundsRect(false, 0xFF000000u, 0, false, r));
    EXPECT_EQ(SwfBitmapSurface::ReadbackPixels(), pixels + 400);
}

TEST_F(SurfaceGpuCopy, GpuCopyBlitMatchesTheCpuCopy) {
    if (SwfBitmapSurface::GpuBlitDisabled()) GTEST_SKIP() << "VELTRANE_GPU_BLIT=0";
    auto source = std::make_shared<SwfBitmapSurface>(16, 12, true, 0);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            source->SetPixel32(x, y,
                               (std::uint32_t((x * 37 + y * 11) & 255) << 24) | std::uint32_t(x * 16) << 16 |
                                   std::uint32_t(y * 20) << 8 | 0x40u);
    auto gpu = std::make_shared<SwfBitmapSurface>(64, 64, true, 0xFF203040u);
    gpu->BeginGpuDraw(false, false);
    gpu->EndGpuDraw();
    ASSERT_TRUE(gpu->CanBlitOnGpu(source.get(), true));
    EXPECT_FALSE(gpu->CanBlitOnGpu(source.get(), false));  // a transparent destination
    const std::int64_t blits = SwfBitmapSurface::GpuBlitCount();
    gpu->BlitOnGpu(source->GetSamplingTexture(), 16, 12, nullptr, false, 0, 0, 16, 12, 1, 0, 0, 1, 5, 7, true, false,
                   nullptr, false);
    EXPECT_EQ(SwfBitmapSurface::GpuBlitCount(), blits + 1);
    auto cpu = std::make_shared<SwfBitmapSurface>(64, 64, true, 0xFF203040u);
    cpu->CopyRect(source, 0, 0, 16, 12, 5, 7);
    int different = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) different += gpu->GetPixel32(x, y) != cpu->GetPixel32(x, y) ? 1 : 0;
    EXPECT_EQ(different, 0);
}

TEST_F(SurfaceGpuCopy, UniformColoursReachTheGpuByAClear) {
    auto red = std::make_shared<SwfBitmapSurface>(64, 64, false, 0xFFFF0000u);
    red->BeginGpuDraw(false, false);
    EXPECT_TRUE(red->dirtyRectValid);
    EXPECT_EQ(red->dirtyRect, (Types::RectInt{}));
    red->EndGpuDraw();  // no rectangle reported: the whole picture may have changed
    EXPECT_FALSE(red->dirtyRectValid);
    EXPECT_FALSE(red->gpu->texture);  // nothing uploaded
    EXPECT_EQ(red->GetPixel32(5, 5), 0xFFFF0000u);

    auto grey = std::make_shared<SwfBitmapSurface>(64, 64, false, 0xFF808080u);
    grey->BeginGpuDraw(false, false);
    EXPECT_FALSE(grey->dirtyRectValid);
    grey->EndGpuDraw();
    EXPECT_EQ(grey->GetPixel32(5, 5), 0xFF808080u);

    // Reported rectangles after a clear build the dirty rectangle.
    auto clear = std::make_shared<SwfBitmapSurface>(64, 64, true, 0);
    clear->BeginGpuDraw(false, true);
    clear->ReportOperationRect({10, 10, 5, 5});
    clear->EndGpuDraw();
    clear->BeginGpuDraw(false, true);
    clear->ReportOperationRect({30, 0, 2, 2});
    clear->EndGpuDraw();
    EXPECT_TRUE(clear->dirtyRectValid);
    EXPECT_EQ(clear->dirtyRect, (Types::RectInt{10, 0, 22, 15}));
    clear->BeginGpuDraw(false, true);
    clear->EndGpuDraw();
    EXPECT_FALSE(clear->dirtyRectValid);
}

TEST_F(SurfaceGpuCopy, SamplingTextureOfAPremultipliedCopyIsStraight) {
    auto surface = std::make_shared<SwfBitmapSurface>(300, 300, true, 0);
    surface->SetPixel32(0, 0, 0x80FF0000u);
    surface->BeginGpuDraw(false, true);
    surface->EndGpuDraw();
    auto sampled = surface->GetSamplingTexture();
    ASSERT_TRUE(sampled);
    auto* target = dynamic_cast<Gfx::RenderTexture*>(sampled.get());
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target, surface->gpu->straight.get());
    std::vector<std::uint32_t> pixels(300 * 300);
    ASSERT_TRUE(target->ReadPixels32(0, 0, 300, 300, pixels.data()));
    const std::uint32_t p = pixels[std::size_t(299) * 300];  // (0, 0) is the last stored row
    EXPECT_EQ(p >> 24, 0x80u);
    EXPECT_GE(p & 0xFF, 0xFEu);
    EXPECT_EQ(surface->GetSamplingTexture(), sampled);  // cached until the next write
}

TEST_F(SurfaceGpuCopy, DrawTextureIsThePremultipliedCopyItselfAndReadbacksAreTimed) {
    auto surface = std::make_shared<SwfBitmapSurface>(64, 64, true, 0);
    surface->SetPixel32(0, 0, 0x80FF0000u);
    bool premultiplied = true;
    auto uploaded = surface->GetDrawTexture(premultiplied);  // CPU copy newer: the upload texture
    EXPECT_FALSE(premultiplied);
    EXPECT_EQ(uploaded, surface->gpu->texture);
    surface->BeginGpuDraw(false, true);
    surface->EndGpuDraw();
    EXPECT_EQ(surface->GetDrawTexture(premultiplied), surface->gpu->current);
    EXPECT_TRUE(premultiplied);
    EXPECT_FALSE(surface->gpu->straight);  // no conversion pass for the renderers

    auto opaque = std::make_shared<SwfBitmapSurface>(64, 64, false, 0xFF102030u);
    opaque->BeginGpuDraw(false, true);
    opaque->EndGpuDraw();
    EXPECT_EQ(opaque->GetDrawTexture(premultiplied), opaque->gpu->current);
    EXPECT_FALSE(premultiplied);

    const std::int64_t stall = SwfBitmapSurface::GpuStallNanoseconds();
    const std::int64_t timed = SwfBitmapSurface::ReadbackNanoseconds();
    surface->CpuPixels();
    EXPECT_GT(SwfBitmapSurface::GpuStallNanoseconds(), stall);
    EXPECT_GT(SwfBitmapSurface::ReadbackNanoseconds(), timed);
}

// Twin surfaces with the same picture: one moved to the GPU, one kept on the CPU.
std::shared_ptr<SwfBitmapSurface> Patterned(int w, int h, bool transparent, unsigned seed) {
    auto surface = std::make_shared<SwfBitmapSurface>(w, h, transparent, 0u);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            std::uint32_t argb = seed >> 1;
            const std::uint32_t alphas[] = {0, 255, 128, 37};
            argb = (argb & 0xFFFFFFu) | (alphas[(seed >> 27) & 3] << 24);
            surface->SetPixel32(x, y, transparent ? argb : argb | 0xFF000000u);
        }
    }
    return surface;
}

void MoveToGpu(SwfBitmapSurface& surface) {
    ASSERT_NE(surface.BeginGpuDraw(false, true), nullptr);
    surface.EndGpuDraw();
    ASSERT_TRUE(surface.gpuAuthoritative);
}

int MaxDifference(SwfBitmapSurface& a, SwfBitmapSurface& b) {
    int worst = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const std::uint32_t p = a.GetPixel32(x, y), q = b.GetPixel32(x, y);
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)));
        }
    }
    return worst;
}

TEST_F(SurfaceGpuCopy, OnePixelReadsMatchTheCpuPictureAndKeepTheActiveTarget) {
    for (bool transparent : {true, false}) {
        for (bool premultiplied : {true, false}) {
            SCOPED_TRACE(testing::Message() << transparent << premultiplied);
            auto onGpu = Patterned(48, 40, transparent, 21);
            auto onCpu = Patterned(48, 40, transparent, 21);
            ASSERT_NE(onGpu->BeginGpuDraw(false, premultiplied), nullptr);
            onGpu->EndGpuDraw();
            auto other = std::make_shared<Gfx::RenderTexture>(8, 8, 0, 0, 1);
            ASSERT_TRUE(other->Create());
            const Gfx::RenderTextureRef saved = Gfx::RenderTexture::GetActive();
            Gfx::RenderTexture::SetActivePointer(other.get());
            const std::int64_t pixels = SwfBitmapSurface::ReadbackPixels();
            int reads = 0;
            for (int y = 0; y < 40; y += 3) {
                for (int x = 0; x < 48; x += 5) {
                    ++onGpu->version;  // a new content version: the one-pixel read is allowed again
                    EXPECT_EQ(onGpu->GetPixel32(x, y), onCpu->GetPixel32(x, y)) << x << "," << y;
                    EXPECT_EQ(Gfx::RenderTexture::GetActivePointer(), other.get());
                    ++reads;
                }
            }
            Gfx::RenderTexture::SetActive(saved);
            EXPECT_TRUE(onGpu->gpuAuthoritative);
            EXPECT_EQ(SwfBitmapSurface::ReadbackPixels(), pixels + reads);
        }
    }
}

TEST_F(SurfaceGpuCopy, CopiesAndMergesIntoAGpuResidentSurfaceStayOnTheGpu) {
    if (SwfBitmapSurface::GpuBlitDisabled()) GTEST_SKIP() << "VELTRANE_GPU_BLIT=0";
    for (bool transparent : {true, false}) {
        SCOPED_TRACE(transparent);
        auto source = Patterned(24, 20, true, 5);
        auto onGpu = Patterned(40, 32, transparent, 9);
        auto onCpu = Patterned(40, 32, transparent, 9);
        MoveToGpu(*onGpu);
        const std::int64_t blits = SwfBitmapSurface::GpuBlitCount();
        onGpu->CopyRect(source, 2, 3, 10, 8, 5, 6);
        onCpu->CopyRect(source, 2, 3, 10, 8, 5, 6);
        EXPECT_TRUE(onGpu->gpuAuthoritative);
        EXPECT_TRUE(onGpu->MergeCopyAvm2(source, 4, 1, 16, 12, 20, 15));
        EXPECT_TRUE(onCpu->MergeCopyAvm2(source, 4, 1, 16, 12, 20, 15));
        EXPECT_TRUE(onGpu->gpuAuthoritative);
        EXPECT_EQ(SwfBitmapSurface::GpuBlitCount(), blits + 2);
        // The transparent merge composites with the integer rules in the shader;
        // the opaque one goes through the blend material (one level of rounding).
        EXPECT_LE(MaxDifference(*onGpu, *onCpu), transparent ? 0 : 1);
    }
}

TEST_F(SurfaceGpuCopy, PlainDrawsIntoAnOpaqueGpuResidentSurfaceStayOnTheGpu) {
    if (SwfBitmapSurface::GpuBlitDisabled()) GTEST_SKIP() << "VELTRANE_GPU_BLIT=0";
    struct Case {
        const char* name;
        Types::Matrix2D matrix;
        Types::ColorTransform transform;
        std::int32_t mode;
        bool smoothing;
        bool clipped;
        bool onGpu;
    };
    Types::ColorTransform tinted;
    tinted.redMultiplier = 0.5f;
    tinted.greenOffset = 40.0f / 255;
    tinted.alphaMultiplier = 0.75f;
    auto matrix = [](float a, float b, float c, float d, float tx, float ty) {
        Types::Matrix2D m;
        m.a = a, m.b = b, m.c = c, m.d = d, m.tx = tx, m.ty = ty;
        return m;
    };
    // Twips: 30 is 1.5 pixels, so pixel centres land exactly on source edges and texel borders.
    const Case cases[] = {
        {"integer offset", matrix(1, 0, 0, 1, 100, 60), {}, 0, false, false, true},
        {"fraction floored", matrix(1, 0, 0, 1, 20.6f, 31), {}, 0, true, false, true},
        {"tinted layer", matrix(1, 0, 0, 1, 47, 63), tinted, 2, true, false, true},
        {"rotated smoothed", matrix(0.8f, 0.6f, -0.6f, 0.8f, 300, 40), {}, 0, true, false, true},
        {"scaled smoothed", matrix(1.5f, 0, 0, 1.25f, 30, 10), tinted, 1, true, false, true},
        {"flipped smoothed on an edge", matrix(-1, 0, 0, 1, 510, 30), {}, 0, true, false, true},
        {"quarter turn smoothed", matrix(0, 1, -1, 0, 530, 30), {}, 0, true, false, true},
        {"scaled nearest", matrix(1.5f, 0, 0, 1.25f, 30, 10), {}, 1, false, false, false},
        {"half smoothed", matrix(0.5f, 0, 0, 0.5f, 30, 10), {}, 0, true, false, false},
        {"multiply", matrix(1, 0, 0, 1, 100, 60), {}, 3, false, false, false},
        {"clipped", matrix(1, 0, 0, 1, 100, 60), {}, 0, false, true, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto source = Patterned(24, 20, true, 5);
        auto onGpu = Patterned(48, 40, false, 9);
        auto onCpu = Patterned(48, 40, false, 9);
        MoveToGpu(*onGpu);
        const std::optional<Types::Rect> clip =
            test.clipped ? std::optional<Types::Rect>(Types::Rect{2, 3, 30, 20}) : std::nullopt;
        const std::int64_t blits = SwfBitmapSurface::GpuBlitCount();
        const std::int64_t draws = SwfBitmapSurface::DrawCount();
        onGpu->DrawSurfaceAvm2(source, test.matrix, test.transform, test.mode, clip, test.smoothing);
        onCpu->DrawSurfaceAvm2(source, test.matrix, test.transform, test.mode, clip, test.smoothing);
        EXPECT_EQ(SwfBitmapSurface::GpuBlitCount(), blits + (test.onGpu ? 1 : 0));
        EXPECT_EQ(SwfBitmapSurface::DrawCount(), draws + 2);
        EXPECT_EQ(onGpu->gpuAuthoritative, test.onGpu);
        // The GPU composites partial alpha in the fixed-function blend: one rounding
        // step in 8 bits against the CPU's premultiply tables.
        EXPECT_LE(MaxDifference(*onGpu, *onCpu), test.onGpu ? 1 : 0);
    }
}

TEST_F(SurfaceGpuCopy, FillsOfAGpuResidentSurfaceNeverReadItBack) {
    for (bool transparent : {true, false}) {
        SCOPED_TRACE(transparent);
        auto onGpu = Patterned(40, 32, transparent, 13);
        auto onCpu = Patterned(40, 32, transparent, 13);
        MoveToGpu(*onGpu);
        const std::int64_t readbacks = SwfBitmapSurface::ReadbackCount();
        const std::int64_t blits = SwfBitmapSurface::GpuBlitCount();
        // Negative sizes count from the far edge, and the rectangle is clipped.
        for (auto* s : {onGpu.get(), onCpu.get()}) {
            s->FillRect(20, 5, -10, 8, 0x80FF8040u);
            s->FillRect(35, 28, 20, 20, 0x00000000u);
        }
        EXPECT_EQ(SwfBitmapSurface::ReadbackCount(), readbacks);
        EXPECT_EQ(SwfBitmapSurface::GpuBlitCount(), SwfBitmapSurface::GpuBlitDisabled() ? blits : blits + 2);
        EXPECT_EQ(MaxDifference(*onGpu, *onCpu), 0);

        // A whole cover drops the GPU picture: the surface is one colour again.
        MoveToGpu(*onGpu);
        std::uint32_t none = 0;
        EXPECT_FALSE(onGpu->TryGetUniformColor(none));
        const std::int64_t before = SwfBitmapSurface::ReadbackCount();
        onGpu->FillRect(-5, -5, 100, 100, 0xFF336699u);
        EXPECT_FALSE(onGpu->gpuAuthoritative);
        std::uint32_t stored = 0;
        EXPECT_TRUE(onGpu->TryGetUniformColor(stored));
        EXPECT_EQ(stored, 0xFF996633u);
        EXPECT_EQ(onGpu->GetPixel32(39, 31), 0xFF336699u);
        EXPECT_EQ(onGpu->GetPixel32(0, 0), 0xFF336699u);
        EXPECT_EQ(SwfBitmapSurface::ReadbackCount(), before);
    }
}

TEST_F(SurfaceGpuCopy, ACpuCopyOverAWholeGpuResidentSurfaceDoesNotReadItBack) {
    // An oversized source keeps the copy on the CPU.
    SwfBitmapSurface::SetMaxTextureSizeForTesting(2048);
    auto source = Patterned(2049, 40, true, 17);
    SwfBitmapSurface::SetMaxTextureSizeForTesting(0);
    ASSERT_TRUE(source->oversized);
    auto dest = Patterned(40, 32, true, 19);
    MoveToGpu(*dest);
    const std::int64_t pixels = SwfBitmapSurface::ReadbackPixels();
    dest->CopyRect(source, 3, 4, 40, 32, 0, 0);
    EXPECT_EQ(SwfBitmapSurface::ReadbackPixels(), pixels);
    EXPECT_FALSE(dest->gpuAuthoritative);
    EXPECT_EQ(dest->GetPixel32(0, 0), source->GetPixel32(3, 4));
    EXPECT_EQ(dest->GetPixel32(39, 31), source->GetPixel32(42, 35));
}

TEST_F(SurfaceGpuCopy, AnOversizedSurfaceIsNeverABlitDestination) {
    SwfBitmapSurface::SetMaxTextureSizeForTesting(64);
    auto surface = std::make_shared<SwfBitmapSurface>(100, 10, true, 0);
    ASSERT_TRUE(surface->oversized);
    ASSERT_NE(surface->BeginGpuDraw(false, false), nullptr);
    surface->EndGpuDraw();
    SwfBitmapSurface::SetMaxTextureSizeForTesting(0);
    EXPECT_FALSE(surface->CanBlitOnGpu(nullptr, true));
    const std::int64_t blits = SwfBitmapSurface::GpuBlitCount();
    surface->FillRect(90, 2, 5, 5, 0xFF00FF00u);
    EXPECT_EQ(SwfBitmapSurface::GpuBlitCount(), blits);
    EXPECT_EQ(surface->GetPixel32(92, 4), 0xFF00FF00u);
}

TEST_F(SurfaceGpuCopy, WideMergesReadBackOnlyTheRectangle) {
    if (SwfBitmapSurface::GpuBlitDisabled()) GTEST_SKIP() << "VELTRANE_GPU_BLIT=0";
    // Wider than 2048: the shader merge refuses, the rectangle is a quarter of the surface at most.
    auto source = Patterned(2049, 1, true, 3);
    auto onGpu = Patterned(4200, 2, true, 4);
    auto onCpu = Patterned(4200, 2, true, 4);
    MoveToGpu(*onGpu);
    const std::int64_t pixels = SwfBitmapSurface::ReadbackPixels();
    EXPECT_TRUE(onGpu->MergeCopyAvm2(source, 0, 0, 2049, 1, 100, 1));
    EXPECT_TRUE(onCpu->MergeCopyAvm2(source, 0, 0, 2049, 1, 100, 1));
    EXPECT_EQ(SwfBitmapSurface::ReadbackPixels(), pixels + 2049);
    EXPECT_TRUE(onGpu->gpuAuthoritative);
    EXPECT_EQ(MaxDifference(*onGpu, *onCpu), 0);
}

TEST_F(SurfaceGpuCopy, CopyFromAGpuResidentSourceReadsOnlyTheRectangle) {
    auto source = Patterned(64, 64, true, 7);
    auto twin = Patterned(64, 64, true, 7);
    MoveToGpu(*source);
    auto dest = std::make_shared<SwfBitmapSurface>(16, 16, true, 0u);
    auto expected = std::make_shared<SwfBitmapSurface>(16, 16, true, 0u);
    const std::int64_t pixels = SwfBitmapSurface::ReadbackPixels();
    dest->CopyRect(source, 10, 20, 8, 6, 1, 2);
    expected->CopyRect(twin, 10, 20, 8, 6, 1, 2);
    EXPECT_EQ(SwfBitmapSurface::ReadbackPixels(), pixels + 48);
    EXPECT_TRUE(source->gpuAuthoritative);
    EXPECT_EQ(MaxDifference(*dest, *expected), 0);
}

TEST_F(SurfaceGpuCopy, RecordedCopyQuadRunsWithTheBuffer) {
    if (!SwfBitmapSurface::SurfaceBlitAvailable()) GTEST_SKIP() << "no surface blit";
    auto source = Patterned(8, 8, false, 11);
    auto texture = source->GetUploadedTexture();
    ASSERT_TRUE(texture);
    auto dest = std::make_shared<SwfBitmapSurface>(16, 16, true, 0u);
    MoveToGpu(*dest);
    Gfx::RenderTexture* target = dest->gpu->current.get();
    Gfx::Matrix4x4 projection;  // as the blits: x 0..16 to -1..1, y 0..16 to 1..-1
    projection[0] = 2.0f / 16;
    projection[5] = -2.0f / 16;
    projection[10] = -1;
    projection[12] = -1;
    projection[13] = 1;
    Gfx::CommandBuffer buffer;
    buffer.SetRenderTarget(Gfx::RenderTargetIdentifier(target));
    buffer.SetViewport(0, 0, 16, 16);
    buffer.SetViewProjectionMatrices(Gfx::Matrix4x4::Identity(), projection);
    SwfBitmapSurface::RecordSurfaceCopyQuad(buffer, texture.get(), 8, 8, 2, 3, 4, 5, 6, 7, true, 0);
    std::vector<std::uint32_t> before(16 * 16);
    ASSERT_TRUE(target->ReadPixels32(0, 0, 16, 16, before.data()));
    EXPECT_EQ(before[std::size_t(15 - 7) * 16 + 6], 0u);  // nothing runs while recording
    const Gfx::RenderTextureRef saved = Gfx::RenderTexture::GetActive();
    buffer.ExecuteNow();
    Gfx::RenderTexture::SetActive(saved);
    std::vector<std::uint32_t> after(16 * 16);
    ASSERT_TRUE(target->ReadPixels32(0, 0, 16, 16, after.data()));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool inside = x >= 6 && x < 10 && y >= 7 && y < 12;
            const std::uint32_t expected =
                inside ? SwfBitmapSurface::ArgbToStored(source->GetPixel32(x - 4, y - 4), false) : 0u;
            EXPECT_EQ(after[std::size_t(15 - y) * 16 + x], expected) << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace Veltrane::Display
