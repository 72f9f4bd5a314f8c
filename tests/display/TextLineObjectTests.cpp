#include <gtest/gtest.h>

#include "display/ShapeObject.h"
#include "display/Stage.h"
#include "display/TextFieldObject.h"
#include "display/TextLineObject.h"
#include "tests/display/DisplayObjectPool.h"

namespace Veltrane::Display {
namespace {

TEST(TextLineObjectTest, BoundsJoinChildrenProxyFieldAndLineRectangle) {
    DisplayTesting::DisplayObjectPool pool;
    TextLineObject* line = pool.Make<TextLineObject>();
    ShapeObject* child = pool.Make<ShapeObject>();
    child->bounds = TwipsRect{100, 200, 100, 200};
    line->PlaceChildAtDepth(child, 1);
    EXPECT_EQ(line->GetLocalBounds(), (TwipsRect{100, 200, 100, 200})) << "a new line reports its children";

    TextFieldObject* field = pool.Make<TextFieldObject>();
    field->textBounds = TwipsRect{0, 1000, 0, 300};
    line->proxyField = field;
    line->proxyOffset = {-2, 1};
    EXPECT_EQ(line->GetLocalBounds(), (TwipsRect{100, 200, 100, 200})) << "an empty proxy text adds nothing";
    field->text = u"x";
    EXPECT_EQ(line->GetLocalBounds(), (TwipsRect{-40, 960, 20, 320}));
    line->lineRect = TwipsRect{0, 5000, -100, 50};
    EXPECT_EQ(line->GetLocalBounds(), (TwipsRect{-40, 5000, -100, 320}));
    line->RemoveChild(child);
}

TEST(TextLineObjectTest, HitTestAndGlyphShape) {
    DisplayTesting::DisplayObjectPool pool;
    Stage* stage = pool.Make<Stage>();
    TextLineObject* line = pool.Make<TextLineObject>();
    stage->PlaceChildAtDepth(line, 1);
    line->lineRect = TwipsRect{0, 1000, 0, 200};
    EXPECT_TRUE(line->HitTestPoint(false, {1000, 200})) << "edges included";
    EXPECT_FALSE(line->HitTestPoint(false, {1001, 200}));
    ShapeObject* outside = pool.Make<ShapeObject>();
    outside->bounds = TwipsRect{2000, 3000, 0, 100};
    line->PlaceChildAtDepth(outside, 1);
    EXPECT_TRUE(line->HitTestPoint(false, {2500, 50})) << "outside the rectangle the children decide";

    ShapeObject* glyphs = line->EnsureGlyphShape();
    EXPECT_EQ(line->EnsureGlyphShape(), glyphs);
    EXPECT_EQ(line->children.front(), glyphs);
    EXPECT_EQ(glyphs->depth, kDrawingShapeDepth);
    line->RemoveChild(glyphs);
    delete glyphs;
    line->RemoveChild(outside);
    stage->RemoveChild(line);
}

}  // namespace
}  // namespace Veltrane::Display
