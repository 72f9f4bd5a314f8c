#include <gtest/gtest.h>

#include <thread>

#include "tags/SwfSpriteCharacter.h"
#include "tests/parsing/ParserTestSupport.h"

using namespace Veltrane;
using namespace Veltrane::ParserTesting;
using Testing::SwfTagStream;
using Testing::SwfWriter;
namespace Cat = Core::SwfDiagnosticCategories;

namespace {

std::shared_ptr<Tags::SwfSpriteCharacter> SpriteOf(const ParsedMovie& parsed, std::uint16_t id) {
    return std::dynamic_pointer_cast<Tags::SwfSpriteCharacter>(parsed.movie->FindCharacter(id));
}

SwfTagStream TimelineOnlyBody() {
    Testing::SwfPlaceObject place;
    place.characterId = 1;
    SwfTagStream body;
    body.PlaceObject2(place).DoAction({0x07}).ShowFrame().End();
    return body;
}

}  // namespace

TEST(SwfSpriteReaderTest, TimelineOnlyBodyIsDeferredUntilFirstUse) {
    SwfWriter writer(8);
    writer.DefineSprite(7, 1, TimelineOnlyBody()).ShowFrame().End();
    const ParsedMovie parsed = ParseWriter(writer);
    auto sprite = SpriteOf(parsed, 7);
    ASSERT_TRUE(sprite);
    EXPECT_TRUE(sprite->IsPending());
    EXPECT_TRUE(sprite->RawTimeline()->Frames.empty());
    const auto& timeline = sprite->EnsureParsed();
    ASSERT_EQ(timeline->Frames.size(), 1u);
    EXPECT_EQ(timeline->Frames[0]->PlaceCommands.size(), 1u);
    EXPECT_EQ(timeline->Frames[0]->Actions.size(), 1u);
    EXPECT_FALSE(sprite->IsPending());
    EXPECT_FALSE(timeline->LastFrameOpen);
}

TEST(SwfSpriteReaderTest, PrefetchedActionsAreTheBuffersOfTheTimeline) {
    SwfWriter writer(8);
    writer.DefineSprite(7, 2, SwfTagStream().DoAction({0x07}).ShowFrame().DoAction({0x06}).ShowFrame().End());
    writer.ShowFrame().End();
    const ParsedMovie parsed = ParseWriter(writer);
    auto sprite = SpriteOf(parsed, 7);
    ASSERT_TRUE(sprite);
    std::vector<Tags::SwfBuffer> first, again;
    ASSERT_TRUE(sprite->CollectPrefetchedActions(first));
    ASSERT_TRUE(sprite->CollectPrefetchedActions(again));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first, again);
    EXPECT_TRUE(sprite->RawTimeline()->Frames.empty());
    const auto& timeline = sprite->EnsureParsed();
    ASSERT_EQ(timeline->Frames.size(), 2u);
    EXPECT_EQ(timeline->Frames[0]->Actions[0], first[0]);
    EXPECT_EQ(timeline->Frames[1]->Actions[0], first[1]);
    std::vector<Tags::SwfBuffer> late;
    EXPECT_FALSE(sprite->CollectPrefetchedActions(late));
    EXPECT_TRUE(late.empty());
}

TEST(SwfSpriteReaderTest, BodiesWithOtherTagsAreParsedAtOnce) {
    SwfWriter writer(8);
    writer.DefineSprite(3, 1, SwfTagStream().DefineSprite(4, 1, SwfTagStream().ShowFrame().End()).ShowFrame().End());
    writer.DefineSprite(5, 1, SwfTagStream().Tag(200, {}).ShowFrame().End());
    writer.DefineSprite(6, 0, SwfTagStream().ShowFrame().ShowFrame());
    writer.ShowFrame().End();
    const ParsedMovie parsed = ParseWriter(writer);
    for (std::uint16_t id : {3, 5, 6}) {
        auto sprite = SpriteOf(parsed, id);
        ASSERT_TRUE(sprite) << id;
        EXPECT_FALSE(sprite->IsPending()) << id;
        EXPECT_FALSE(sprite->RawTimeline()->Frames.empty()) << id;
    }
    EXPECT_TRUE(SpriteOf(parsed, 6)->RawTimeline()->LastFrameOpen);
    EXPECT_FALSE(SpriteOf(parsed, 3)->RawTimeline()->LastFrameOpen);
}

TEST(SwfSpriteReaderTest, DeclaredFrameCountMismatchIsAnInfoNote) {
    SwfWriter writer(8);
    writer.DefineSprite(7, 3, SwfTagStream().ShowFrame().ShowFrame().End());
    writer.DefineSprite(8, 0, SwfTagStream().End());
    writer.ShowFrame().End();
    const ParsedMovie parsed = ParseWriter(writer, 2);
    EXPECT_EQ(SpriteOf(parsed, 7)->EnsureParsed()->Frames.size(), 2u);
    EXPECT_TRUE(SinkHas(parsed, Cat::Parser, "Sprite 7 declares 3 frames but contains 2.")) << SinkLines(parsed);
    EXPECT_EQ(SpriteOf(parsed, 8)->EnsureParsed()->Frames.size(), 1u);
    EXPECT_EQ(parsed.sink->DistinctIssueCount(), 1) << SinkLines(parsed);
}

TEST(SwfSpriteReaderTest, NestingLimit) {
    SwfTagStream inner;
    inner.ShowFrame().End();
    for (int level = 17; level >= 2; --level) {
        SwfTagStream outer;
        outer.DefineSprite(static_cast<std::uint16_t>(level), 1, inner).ShowFrame().End();
        inner = outer;
    }
    SwfWriter writer(8);
    writer.DefineSprite(1, 1, inner).ShowFrame().End();
    const ParsedMovie parsed = ParseWriter(writer);
    EXPECT_TRUE(SinkHas(parsed, Cat::Parser, "DefineSprite 17 exceeds the nesting limit of 16; body skipped."))
        << SinkLines(parsed);
    auto deepest = SpriteOf(parsed, 17);
    ASSERT_TRUE(deepest);
    EXPECT_TRUE(deepest->RawTimeline()->Frames.empty());
    EXPECT_TRUE(SpriteOf(parsed, 16));
}

TEST(SwfSpriteReaderTest, ConcurrentFirstUseParsesOnce) {
    SwfWriter writer(8);
    writer.DefineSprite(7, 1, TimelineOnlyBody()).ShowFrame().End();
    const ParsedMovie parsed = ParseWriter(writer);
    auto sprite = SpriteOf(parsed, 7);
    std::shared_ptr<Tags::SwfTimeline> a, b;
    std::thread t1([&] { a = sprite->EnsureParsed(); });
    std::thread t2([&] { b = sprite->EnsureParsed(); });
    t1.join();
    t2.join();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->Frames.size(), 1u);
}

TEST(SwfSpriteReaderTest, DeferredBodyOutlivesItsMovie) {
    SwfWriter writer(8);
    writer.DefineSprite(7, 1, TimelineOnlyBody()).ShowFrame().End();
    ParsedMovie parsed = ParseWriter(writer);
    auto sprite = SpriteOf(parsed, 7);
    parsed.movie.reset();
    EXPECT_EQ(sprite->EnsureParsed()->Frames.size(), 1u);
}
