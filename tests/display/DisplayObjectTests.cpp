#include <gtest/gtest.h>

#include "display/ButtonObject.h"
#include "display/DisplayObjectContainer.h"
#include "display/MovieClip.h"
#include "display/ShapeObject.h"
#include "display/Stage.h"

namespace Veltrane::Display {
namespace {

TEST(DisplayObjectBasics, NewObjectHasDefaults) {
  auto clip = std::make_unique<MovieClip>();
  EXPECT_EQ(clip->parent, nullptr);
  EXPECT_EQ(clip->visible, 1);
  EXPECT_EQ(clip->transformDirty, 1);
  EXPECT_EQ(clip->placementStamp, DisplayList::frameStamp);
  EXPECT_STREQ(clip->GetClassName(), "MovieClip");
  EXPECT_TRUE(clip->TakesFrameAdvance());
}

}  // namespace
}  // namespace Veltrane::Display
