#include <gtest/gtest.h>

#include "tags/SwfSpriteCharacter.h"
#include "tests/core/CoreTestSupport.h"

namespace Veltrane::CoreTesting {
namespace {

// Sprites 2 and 3 with bodies of about |smallBytes| and |largeBytes| (one
// unknown tag each, then a frame).
Bytes TwoSpriteMovie(std::size_t smallBytes, std::size_t largeBytes) {
    SwfWriter writer(8);
    for (auto [id, size] : {std::pair<std::uint16_t, std::size_t>{3, largeBytes}, {2, smallBytes}}) {
        SwfTagStream sprite;
        sprite.Tag(12, Bytes(size, 0), true);  // DoAction bodies keep the sprite deferrable
        sprite.ShowFrame();
        sprite.End();
        writer.DefineSprite(id, 1, sprite);
    }
    writer.ShowFrame();
    writer.End();
    return writer.Build();
}

std::shared_ptr<Tags::SwfSpriteCharacter> Sprite(Core::SwfRuntime* rt, std::uint16_t id) {
    return std::dynamic_pointer_cast<Tags::SwfSpriteCharacter>(rt->movie->FindCharacter(id));
}

TEST(SwfParseAhead, PredictedCostDecidesWhatIsParsed) {
    RuntimeHolder holder;
    Core::SwfRuntime* rt = holder.runtime;
    rt->Load(TwoSpriteMovie(100'000, 600'000), Core::SwfQuality::High, false, false);
    auto small = Sprite(rt, 2);
    auto large = Sprite(rt, 3);
    ASSERT_TRUE(small && large);
    if (!small->IsPending() || !large->IsPending()) GTEST_SKIP() << "the reader parsed the sprite bodies at load";
    Core::SwfMovieContext::SetParseCostEstimate(Core::SwfMovieContext::kDefaultParseCost);
    std::int64_t clock = 1'000'000'000;
    auto now = [&] { return clock; };
    Core::SwfMovieContext* context = rt->movieContexts.front();
    // 1.5 ms left: the 2 ms sprite waits.
    context->ParseSpritesAhead(clock + 1'500'000, now);
    EXPECT_TRUE(small->IsPending());
    EXPECT_EQ(context->parseAheadNext, 0u);
    // 3 ms: parsed; the 12 ms one is not.
    context->ParseSpritesAhead(clock + 3'000'000, now);
    EXPECT_FALSE(small->IsPending());
    EXPECT_TRUE(large->IsPending());
    EXPECT_EQ(context->parseAheadCount, 1);
    EXPECT_EQ(context->parseAheadBytes, 100'000 + 10);  // with the tag headers and End
    // With the estimate back at its start value the large one is passed over for good: finished.
    Core::SwfMovieContext::SetParseCostEstimate(Core::SwfMovieContext::kDefaultParseCost);
    context->ParseSpritesAhead(clock + 16'000'000, now);
    EXPECT_TRUE(large->IsPending());
    EXPECT_TRUE(context->parseAheadList.empty());
    EXPECT_TRUE(context->parseAheadBuilt);
}

TEST(SwfParseAhead, OnePreemptedParseCannotStopParseAheadForGood) {
    RuntimeHolder holder;
    Core::SwfRuntime* rt = holder.runtime;
    rt->Load(TwoSpriteMovie(100'000, 20'000), Core::SwfQuality::High, false, false);
    auto small = Sprite(rt, 2);
    if (!small || !small->IsPending()) GTEST_SKIP() << "the reader parsed the sprite bodies at load";
    Core::SwfMovieContext::SetParseCostEstimate(Core::SwfMovieContext::kDefaultParseCost);
    // The thread was preempted: the 100 KB parse "took" 5 s.
    std::int64_t clock = 1'000'000'000;
    bool parsing = false;
    auto now = [&] {
        if (parsing) clock += 5'000'000'000LL;
        parsing = !parsing;
        return clock;
    };
    rt->movieContexts.front()->ParseSpritesAhead(clock + 50'000'000, now);
    EXPECT_LE(Core::SwfMovieContext::ParseCostEstimate(), Core::SwfMovieContext::kMaxParseCost);
    // A 30 KB sprite of a later movie still fits under the 10 ms rule.
    EXPECT_LT(30'000 * Core::SwfMovieContext::ParseCostEstimate(), 10'240'000'000LL);
    Core::SwfMovieContext::SetParseCostEstimate(Core::SwfMovieContext::kDefaultParseCost);
}

}  // namespace
}  // namespace Veltrane::CoreTesting
