#include <gtest/gtest.h>

#include "display/MovieClip.h"
#include "display/MovieClipHost.h"
#include "gfx/SystemInfo.h"
#include "rendering/meshes/ShapeMesh.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "tests/core/CoreTestSupport.h"

namespace Veltrane::CoreTesting {
namespace {

constexpr std::uint16_t kShape = 1;
constexpr std::uint16_t kBitmap = 3;
constexpr std::uint16_t kSprite = 7;

// Shape 1, a 2 x 1 bitmap 3 and a two-frame sprite 7 placed at depth 1.
Bytes TablesMovie() {
    SwfWriter writer(8);
    writer.DefineShape(kShape, SwfRect{0, 400, 0, 400}, SwfRgba{255, 0, 0, 255});
    writer.DefineBitsLossless(kBitmap, 5, 2, 1, 0, Testing::ZlibCompress({255, 10, 20, 30, 255, 40, 50, 60}), true);
    SwfTagStream sprite;
    Testing::SwfPlaceObject shape;
    shape.characterId = kShape;
    sprite.PlaceObject2(shape).ShowFrame().ShowFrame().End();
    writer.DefineSprite(kSprite, 2, sprite);
    Testing::SwfPlaceObject place;
    place.characterId = kSprite;
    writer.PlaceObject2(place).ShowFrame().End();
    return writer.Build();
}

TEST(SwfMovieLookupTables, TheSpriteTableMakesTheClipsTimelinesPlace) {
    RuntimeHolder runtime;
    runtime->Load(TablesMovie(), Core::SwfQuality::High, false, false);
    Core::SwfMovieContext* context = runtime->movieContexts.front();
    EXPECT_EQ(context->spriteDefinitions.Count(), 1);

    Display::MovieClip* made = context->spriteDefinitions.TryInstantiate(kSprite, context->clipHost.get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->characterId, kSprite);
    EXPECT_EQ(made->FrameCount(), 2);
    EXPECT_EQ(made->host, context->clipHost.get());
    // No sprite under the id, or no host: the caller's own path decides.
    EXPECT_EQ(context->spriteDefinitions.TryInstantiate(kShape, context->clipHost.get()), nullptr);
    EXPECT_EQ(context->spriteDefinitions.TryInstantiate(kSprite, nullptr), nullptr);

    runtime->Update(1.0f / 8.0f);
    ASSERT_EQ(runtime->rootClip->children.size(), 1u);
    Display::MovieClip* placed = runtime->rootClip->children[0]->AsMovieClip();
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->host, context->clipHost.get());
    EXPECT_EQ(placed->movieId, context->movieId);
    EXPECT_EQ(placed->FrameCount(), 2);
    EXPECT_EQ(placed->children.size(), 1u);
}

TEST(SwfMovieLookupTables, LookupsOfOtherKindsOrIdsGiveNothingAndKeepNothing) {
    RuntimeHolder runtime;
    runtime->Load(TablesMovie(), Core::SwfQuality::High, false, false);
    Core::SwfMovieContext* context = runtime->movieContexts.front();
    for (const std::int32_t id : {static_cast<std::int32_t>(kShape), static_cast<std::int32_t>(kSprite), 65536, -1})
        EXPECT_FALSE(context->bitmapTable.GetTexture(id)) << id;
    for (const std::int32_t id : {static_cast<std::int32_t>(kBitmap), static_cast<std::int32_t>(kSprite), 65536, -1})
        EXPECT_FALSE(context->shapeTable.GetMesh(id)) << id;
    EXPECT_EQ(context->shapeTable.AheadMeshCache(65536), nullptr);
    EXPECT_EQ(context->shapeTable.AheadMeshCache(kBitmap), nullptr);
    context->shapeTable.RequestAhead(70000);
    EXPECT_EQ(context->bitmapTable.Count(), 0);
    EXPECT_EQ(context->shapeTable.Count(), 0);
}

TEST(SwfMovieLookupTables, AStageQualityChangeReachesEveryMoviesMeshes) {
    RuntimeHolder runtime;
    runtime->Load(TablesMovie(), Core::SwfQuality::High, false, false);
    Core::SwfMovieContext* context = runtime->movieContexts.front();
    ASSERT_TRUE(context->meshCache);

    const bool drawable = Gfx::SystemInfo::GetGraphicsDeviceType() != Gfx::GraphicsDeviceType::Null;
    std::shared_ptr<Rendering::ShapeMesh> first;
    if (drawable) {
        first = context->shapeTable.GetMesh(kShape);
        ASSERT_TRUE(first);
        EXPECT_EQ(context->shapeTable.GetMesh(kShape), first);
        EXPECT_EQ(context->shapeTable.Count(), 1);
        EXPECT_TRUE(context->bitmapTable.GetTexture(kBitmap));
        EXPECT_EQ(context->bitmapTable.GetTexture(kBitmap), context->bitmapTable.GetTexture(kBitmap));
    }

    const std::uint64_t inputs = runtime->userInputCount;
    runtime->SetStageQualityName(u"high");  // the current one: nothing changes
    EXPECT_EQ(runtime->userInputCount, inputs);
    runtime->SetStageQualityName(u"low");
    EXPECT_EQ(runtime->userInputCount, inputs + 1);
    EXPECT_EQ(context->quality, 0);
    EXPECT_EQ(context->meshCache->Quality(), 0);
    EXPECT_EQ(context->shapeTable.Count(), 0);
    runtime->SetStageQualityName(u"16x16linear");
    EXPECT_EQ(context->meshCache->Quality(), 2);
    runtime->SetStageQualityName(u"BEST");
    EXPECT_EQ(context->meshCache->Quality(), 3);

    if (!drawable) GTEST_SKIP() << "meshes need a graphics device";
    std::shared_ptr<Rendering::ShapeMesh> again = context->shapeTable.GetMesh(kShape);
    ASSERT_TRUE(again);
    EXPECT_NE(again, first);
}

}  // namespace
}  // namespace Veltrane::CoreTesting
