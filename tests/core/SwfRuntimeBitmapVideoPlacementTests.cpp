// Bitmap and video characters a timeline places become bitmap and video
// objects: bitmaps smoothed except in ActionScript 3 movies, videos with the
// stream's size, the movie's version and the stage quality of the moment.
#include <gtest/gtest.h>

#include <string>

#include "core/SwfRuntime.h"
#include "display/BitmapObject.h"
#include "display/MovieClip.h"
#include "display/VideoObject.h"
#include "tags/SwfBitmapCharacter.h"
#include "tags/SwfVideoCharacter.h"
#include "tests/core/CoreTestSupport.h"

namespace Veltrane::CoreTesting::BitmapVideoPlacementTesting {
namespace {

using Testing::SwfPlaceObject;
using Testing::SwfWriter;

constexpr std::uint16_t kBitmap = 5;
constexpr std::uint16_t kVideo = 6;

// A 2x2 bitmap at depth 1 and a 320x240 video stream of 3 frames at depth 2.
Bytes BitmapAndVideoMovie(std::uint8_t version, bool actionScript3) {
    SwfWriter writer(version);
    if (actionScript3) writer.FileAttributes(true);
    const Bytes pixels(2 * 2 * 4, 0xFF);
    writer.DefineBitsLossless(kBitmap, 5, 2, 2, 0, Testing::ZlibCompress(pixels), true);
    Testing::SwfByteWriter video;
    video.U16(kVideo).U16(3).U16(320).U16(240).U8(0x01).U8(2);  // smoothing flag, Sorenson Spark
    writer.Tag(60, video.Data());
    SwfPlaceObject place;
    place.depth = 1;
    place.characterId = kBitmap;
    writer.PlaceObject2(place);
    place.depth = 2;
    place.characterId = kVideo;
    writer.PlaceObject2(place);
    writer.ShowFrame().End();
    return writer.Build();
}

Display::DisplayObject* AtDepth(Core::SwfRuntime& runtime, std::int32_t depth) {
    for (Display::DisplayObject* child : runtime.rootClip->children) {
        if (child != nullptr && child->depth == depth) return child;
    }
    return nullptr;
}

TEST(BitmapVideoPlacement, PlacedBitmapsAndVideosGetTheirObjects) {
    struct Case {
        std::uint8_t version;
        bool actionScript3;
        std::uint8_t smoothing;
    };
    for (const Case& c : {Case{8, false, 1}, Case{6, false, 1}, Case{10, true, 0}}) {
        SCOPED_TRACE(std::to_string(c.version));
        RuntimeHolder runtime;
        runtime->Load(BitmapAndVideoMovie(c.version, c.actionScript3), Core::SwfQuality::High, false, false);
        runtime->Update(1.0f / 24.0f);
        ASSERT_NE(runtime->rootClip, nullptr);

        auto* bitmap = dynamic_cast<Display::BitmapObject*>(AtDepth(*runtime, 1));
        ASSERT_NE(bitmap, nullptr);
        ASSERT_TRUE(bitmap->bitmapCharacter);
        EXPECT_EQ(bitmap->bitmapCharacter->Id, kBitmap);
        EXPECT_EQ(bitmap->characterId, kBitmap);
        EXPECT_EQ(bitmap->smoothing, c.smoothing);
        EXPECT_EQ(bitmap->GetLocalBounds().xMax - bitmap->GetLocalBounds().xMin, 40);

        auto* video = dynamic_cast<Display::VideoObject*>(AtDepth(*runtime, 2));
        ASSERT_NE(video, nullptr);
        ASSERT_TRUE(video->stream);
        EXPECT_EQ(video->width, 320);
        EXPECT_EQ(video->height, 240);
        EXPECT_EQ(video->swfVersion, c.version);
        ASSERT_TRUE(video->qualityName);
        EXPECT_EQ(video->qualityName(), u"HIGH");
        runtime->SetStageQualityName(u"low");
        EXPECT_EQ(video->qualityName(), u"LOW");
        EXPECT_FALSE(video->IsSmoothed());
    }
}

}  // namespace
}  // namespace Veltrane::CoreTesting::BitmapVideoPlacementTesting
