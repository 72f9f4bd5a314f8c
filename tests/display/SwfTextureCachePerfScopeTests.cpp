// Decoding a movie bitmap into a texture counts as bitmap-decode time; a
// texture already made costs none.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "base/SwfDiagnostics.h"
#include "base/SwfPerfScope.h"
#include "display/SwfTextureCache.h"
#include "parsing/SwfParser.h"
#include "tags/SwfMovie.h"
#include "tests/gfx/GfxTestContext.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::Rendering::TextureCachePerfScopeTesting {
namespace {

using Core::SwfPerfCategory;
using Core::SwfPerfScope;

std::int64_t DecodeTime() { return SwfPerfScope::Totals()[static_cast<std::size_t>(SwfPerfCategory::BitmapDecode)]; }

TEST(SwfTextureCachePerfScope, MakingATextureIsTimedAndACachedOneIsNot) {
    if (!Gfx::Testing::EnsureGLContext()) GTEST_SKIP() << "no GL context";
    Testing::SwfWriter writer;
    writer.FileAttributes(true)
        .DefineBitsLossless(1, 5, 4, 4, 0, Testing::ZlibCompress(std::vector<std::uint8_t>(64, 0x80)), true)
        .ShowFrame()
        .End();
    auto diagnostics = std::make_shared<Core::SwfDiagnostics>();
    Parsing::SwfParser parser(diagnostics);
    std::shared_ptr<Tags::SwfMovie> movie = parser.Parse(writer.Build());
    ASSERT_TRUE(movie);
    SwfTextureCache cache(movie, diagnostics, nullptr);

    SwfPerfScope::SetMainThread(std::this_thread::get_id());
    SwfPerfScope::ResetTotals();
    ASSERT_TRUE(cache.GetOrMakeTexture(1));
    EXPECT_GT(DecodeTime(), 0);
    SwfPerfScope::ResetTotals();
    ASSERT_TRUE(cache.GetOrMakeTexture(1));
    EXPECT_EQ(DecodeTime(), 0);
    EXPECT_EQ(SwfPerfScope::Depth(SwfPerfCategory::BitmapDecode), 0);
    SwfPerfScope::SetMainThread(std::thread::id{});
    SwfPerfScope::ResetTotals();
    cache.Dispose();
}

}  // namespace
}  // namespace Veltrane::Rendering::TextureCachePerfScopeTesting
