#include <gtest/gtest.h>

#include <chrono>

#include "base/ParallelHelpers.h"
#include "base/SwfDiagnostics.h"
#include "display/SwfTextureCache.h"
#include "gfx/Texture2D.h"
#include "parsing/SwfParser.h"
#include "tags/SwfMovie.h"
#include "tests/gfx/GfxTestContext.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::Rendering {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Only the frame header: planning reads sizes, nothing is decoded.
Bytes JpegHeader(int w, int h) {
    return {0xFF,
            0xD8,
            0xFF,
            0xC0,
            0,
            11,
            8,
            std::uint8_t(h >> 8),
            std::uint8_t(h),
            std::uint8_t(w >> 8),
            std::uint8_t(w),
            1,
            1,
            0x11,
            0,
            0xFF,
            0xD9};
}

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::shared_ptr<Tags::SwfMovie> Parse(const Testing::SwfWriter& writer) {
    Parsing::SwfParser parser(std::make_shared<Core::SwfDiagnostics>());
    return parser.Parse(writer.Build());
}

// These run without VELTRANE_ALL_CORES: the between-frames form of predecoding.
TEST(SwfTexturePredecode, PlansBitmapsBySizeAndEstimate) {
    Testing::SwfWriter writer;
    writer.FileAttributes(true)
        .DefineBitsJpeg2(1, JpegHeader(128, 127))
        .DefineBitsJpeg2(2, JpegHeader(128, 128))
        .DefineBitsJpeg2(3, JpegHeader(700, 700))
        .DefineBitsJpeg2(4, JpegHeader(1000, 600))
        .DefineBitsJpeg2(5, {'G', 'I', 'F', '8', '9', 'a', 0, 4, 0, 4})
        .DefineBits(6, {})
        .ShowFrame()
        .End();
    SwfTextureCache cache(Parse(writer), nullptr, nullptr);
    if (!Core::ParallelHelpersDisabled()) GTEST_SKIP() << "the plan of the between-frames form";
    cache.PlanPredecode();
    EXPECT_EQ(cache.PredecodeIds(), (std::vector<std::uint16_t>{2, 3}));  // 1000 x 600 is too big for one frame
    EXPECT_EQ(cache.DecodeQueueSize(), 2u);
    EXPECT_EQ(cache.TextureQueueSize(), 2u);
    // A second plan changes nothing while entries are pending.
    cache.PlanPredecode();
    EXPECT_EQ(cache.DecodeQueueSize(), 2u);
    cache.Dispose();
    EXPECT_TRUE(cache.PredecodeIds().empty());
    EXPECT_EQ(cache.DecodeQueueSize(), 0u);
}

TEST(SwfTexturePredecode, ThreadedPlanDecodesAheadOfFirstUse) {
    if (!Gfx::Testing::EnsureGLContext() || Core::ParallelHelpersDisabled())
        GTEST_SKIP() << "needs GL and VELTRANE_ALL_CORES=1";
    Testing::SwfWriter writer;
    writer.FileAttributes(true)
        .DefineBitsLossless(1, 5, 1000, 300, 0, Testing::ZlibCompress(Bytes(1000 * 300 * 4, 0xFF)), true)
        .ShowFrame()
        .End();
    SwfTextureCache cache(Parse(writer), nullptr, nullptr);
    cache.PlanPredecode();
    ASSERT_EQ(cache.PredecodeIds(), (std::vector<std::uint16_t>{1}));
    const std::int64_t hits = SwfTextureCache::PredecodeHits();
    // First use waits for the thread's pixels when it has claimed them, else decodes itself.
    auto texture = cache.GetReadableTexture(1);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetPixels32()[0], 0xFFFFFFFFu);
    EXPECT_LE(SwfTextureCache::PredecodeHits(), hits + 1);
}

TEST(SwfTexturePredecode, NoTimeLeftDoesNothing) {
    Testing::SwfWriter writer;
    writer.FileAttributes(true)
        .DefineBitsLossless(1, 5, 200, 100, 0, Testing::ZlibCompress(Bytes(200 * 100 * 4, 0x40)), true)
        .ShowFrame()
        .End();
    if (!Core::ParallelHelpersDisabled()) GTEST_SKIP() << "the between-frames form";
    SwfTextureCache cache(Parse(writer), nullptr, nullptr);
    cache.PlanPredecode();
    ASSERT_EQ(cache.PredecodeIds(), (std::vector<std::uint16_t>{1}));
    const std::int64_t bytes = SwfTextureCache::PredecodedBytes();
    cache.DoIdleWork(Now() + 50000);  // 0.05 ms
    EXPECT_EQ(SwfTextureCache::PredecodedBytes(), bytes);
    EXPECT_EQ(cache.DecodeQueueSize(), 1u);
}

TEST(SwfTexturePredecode, BetweenFramesDecodesAndMakesTheTexture) {
    if (!Gfx::Testing::EnsureGLContext() || !Core::ParallelHelpersDisabled())
        GTEST_SKIP() << "needs GL and the between-frames form";
    Bytes argb(200 * 100 * 4);
    for (std::size_t i = 0; i < argb.size(); i += 4) {
        argb[i] = 255;
        argb[i + 1] = std::uint8_t(i / 4);
    }
    Testing::SwfWriter writer;
    writer.FileAttributes(true)
        .DefineBitsLossless(1, 5, 200, 100, 0, Testing::ZlibCompress(argb), true)
        .DefineBitsLossless(2, 5, 200, 100, 0, Testing::ZlibCompress(argb), true)
        .ShowFrame()
        .End();
    SwfTextureCache cache(Parse(writer), nullptr, nullptr);
    cache.PlanPredecode();
    const std::int64_t made = SwfTextureCache::TexturesMade();
    const std::int64_t hits = SwfTextureCache::PredecodeHits();
    cache.DoIdleWork(Now() + 5000000000LL);
    EXPECT_EQ(SwfTextureCache::TexturesMade(), made + 2);
    EXPECT_EQ(SwfTextureCache::PredecodeHits(), hits + 2);
    EXPECT_EQ(cache.DecodeQueueSize(), 0u);
    EXPECT_EQ(cache.TextureQueueSize(), 0u);
    auto texture = cache.GetOrMakeTexture(1);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetWidth(), 200);
    EXPECT_EQ(SwfTextureCache::TexturesMade(), made + 2);  // already made between frames
}

TEST(SwfTexturePredecode, FirstUseOfAPendingEntryDecodesOnTheSpot) {
    if (!Gfx::Testing::EnsureGLContext() || !Core::ParallelHelpersDisabled())
        GTEST_SKIP() << "needs GL and the between-frames form";
    Testing::SwfWriter writer;
    writer.FileAttributes(true)
        .DefineBitsLossless(1, 5, 200, 100, 0, Testing::ZlibCompress(Bytes(200 * 100 * 4, 0xFF)), true)
        .ShowFrame()
        .End();
    SwfTextureCache cache(Parse(writer), nullptr, nullptr);
    cache.PlanPredecode();
    const std::int64_t hits = SwfTextureCache::PredecodeHits();
    auto texture = cache.GetReadableTexture(1);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetPixels32()[0], 0xFFFFFFFFu);
    EXPECT_EQ(SwfTextureCache::PredecodeHits(), hits);
    cache.DoIdleWork(Now() + 5000000000LL);  // the abandoned entry is skipped
    EXPECT_EQ(cache.DecodeQueueSize(), 0u);
}

}  // namespace
}  // namespace Veltrane::Rendering
