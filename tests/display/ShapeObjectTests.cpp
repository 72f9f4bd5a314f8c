#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "display/BitmapObject.h"
#include "display/ShapeObject.h"
#include "display/SwfBitmapSurface.h"
#include "display/Stage.h"
#include "tags/SwfBitmapCharacter.h"
#include "tags/SwfMorphShapeCharacter.h"
#include "tags/SwfShapeData.h"
#include "tags/SwfShapeHitIndex.h"
#include "tests/display/DisplayObjectPool.h"

namespace Veltrane::Display {
namespace {

void Line(Tags::SwfShapeData& d, float x0, float y0, float x1, float y1, std::int32_t fill1, std::int32_t line = -1) {
    Tags::SwfShapeEdge e;
    e.StartX = x0;
    e.StartY = y0;
    e.EndX = x1;
    e.EndY = y1;
    e.FillStyle1 = fill1;
    e.LineStyle = line;
    d.Edges.push_back(e);
}

// A square contour, clockwise or not.
void Square(Tags::SwfShapeData& d, float x, float y, float s, bool clockwise, std::int32_t fill) {
    if (clockwise) {
        Line(d, x, y, x + s, y, fill);
        Line(d, x + s, y, x + s, y + s, fill);
        Line(d, x + s, y + s, x, y + s, fill);
        Line(d, x, y + s, x, y, fill);
    } else {
        Line(d, x, y, x, y + s, fill);
        Line(d, x, y + s, x + s, y + s, fill);
        Line(d, x + s, y + s, x + s, y, fill);
        Line(d, x + s, y, x, y, fill);
    }
}

std::shared_ptr<Tags::SwfShapeData> Ring(bool nonZero, bool sameDirection) {
    auto d = std::make_shared<Tags::SwfShapeData>();
    d->CharacterId = 1;
    d->UsesFillWindingRule = nonZero;
    d->FillStyles.push_back(std::make_shared<Tags::SwfFillStyle>());
    Square(*d, 0, 0, 1000, true, 0);
    Square(*d, 250, 250, 500, sameDirection, 0);
    d->ShapeBounds = Tags::SwfShapeRect{0, 1000, 0, 1000};
    return d;
}

TEST(ShapeHitTest, WindingRulesOfARing) {
    struct Case {
        bool nonZero;
        bool sameDirection;
        bool holeHit;
    };
    const Case cases[] = {{false, true, false}, {true, false, false}, {true, true, true}};
    for (const Case& c : cases) {
        auto data = Ring(c.nonZero, c.sameDirection);
        EXPECT_TRUE(ShapeObject::HitTestShapeData(*data, {100, 500}, 20)) << "the ring itself";
        EXPECT_EQ(ShapeObject::HitTestShapeData(*data, {500, 500}, 20), c.holeHit) << c.nonZero << c.sameDirection;
        EXPECT_FALSE(ShapeObject::HitTestShapeData(*data, {1500, 500}, 20));
    }
}

TEST(ShapeHitTest, BandedIndexFromFortyEightEdges) {
    auto data = std::make_shared<Tags::SwfShapeData>();
    data->CharacterId = 7;
    data->FillStyles.push_back(std::make_shared<Tags::SwfFillStyle>());
    for (int i = 0; i < 12; ++i) Square(*data, 0, i * 200.0f, 100, true, 0);  // 48 edges
    auto index = ShapeObject::BuildHitIndex(*data);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->bandCount, 6);
    EXPECT_EQ(ShapeObject::BuildHitIndex(*data), index) << "cached while the edge count holds";
    for (int i = 0; i < 12; ++i) {
        EXPECT_TRUE(ShapeObject::HitTestShapeData(*data, {50, i * 200.0f + 50}, 20)) << i;
        EXPECT_FALSE(ShapeObject::HitTestShapeData(*data, {50, i * 200.0f + 150}, 20)) << i;
    }
    data->Edges.pop_back();
    EXPECT_FALSE(ShapeObject::BuildHitIndex(*data)) << "47 edges are tested linearly";
    data->Edges.push_back(data->Edges.back());
    data->CharacterId = 0;
    EXPECT_FALSE(ShapeObject::BuildHitIndex(*data)) << "script-drawn shapes are tested linearly";
}

TEST(ShapeHitTest, StrokesCurvesAndTriangles) {
    Tags::SwfShapeData data;
    data.LineStyles.push_back(std::make_shared<Tags::SwfLineStyle>());  // hairline
    Line(data, 0, 0, 1000, 0, -1, 0);
    EXPECT_TRUE(ShapeObject::HitTestShapeData(data, {500, 90}, 200)) << "within half the tolerance";
    EXPECT_FALSE(ShapeObject::HitTestShapeData(data, {500, 110}, 200));

    Tags::SwfShapeEdge curve;
    curve.IsCurve = true;
    curve.StartX = 0;
    curve.StartY = 0;
    curve.ControlX = 500;
    curve.ControlY = 1000;
    curve.EndX = 1000;
    curve.EndY = 0;
    curve.LineStyle = 0;
    data.Edges = {curve};
    EXPECT_TRUE(ShapeObject::HitTestShapeData(data, {500, 500}, 20)) << "the curve's apex";
    EXPECT_FALSE(ShapeObject::HitTestShapeData(data, {500, 800}, 20));
    EXPECT_EQ(ShapeObject::CurveCrossing({2000, 200}, {0, 0}, {500, 1000}, {1000, 0}), 0)
        << "a ray crossing both halves counts +1 and -1";
    EXPECT_EQ(ShapeObject::CurveCrossing({2000, 200}, {0, 0}, {500, 1000}, {1000, 1000}), 1);

    auto batch = std::make_shared<Tags::SwfTriangleBatch>();
    batch->Vertices = {0, 0, 1000, 0, 0, 1000};
    data.TriangleBatches.push_back(batch);
    EXPECT_TRUE(ShapeObject::HitTestShapeData(data, {100, 100}, 20)) << "triangles count while no edge has a fill";
    Line(data, 5000, 5000, 6000, 5000, 0);
    EXPECT_FALSE(ShapeObject::HitTestShapeData(data, {100, 100}, 20));
}

TEST(ShapeObjectTest, ExactTestThroughTheDisplayList) {
    DisplayTesting::DisplayObjectPool pool;
    Stage* stage = pool.Make<Stage>();
    ShapeObject* shape = pool.Make<ShapeObject>();
    shape->shapeData = Ring(false, true);
    stage->PlaceChildAtDepth(shape, 1);
    EXPECT_TRUE(shape->HitTestPoint(false, {500, 500})) << "bounds only";
    EXPECT_FALSE(shape->HitTestPoint(true, {500, 500})) << "the hole";
    EXPECT_TRUE(shape->HitTestPoint(true, {1000, 500})) << "the right edge of the bounds";
    EXPECT_FALSE(shape->HitTestPoint(false, {1001, 500}));
    stage->RemoveChild(shape);
}

TEST(ShapeObjectTest, MorphRatioInterpolation) {
    ShapeObject shape;
    shape.morph = std::make_shared<Tags::SwfMorphShapeCharacter>();
    shape.placementStamp = 0;  // not snapped
    const std::uint8_t smooth = DisplayList::smoothMotion;
    const float alpha = DisplayList::interpolationFraction;
    const std::uint64_t stamp = DisplayList::frameStamp;
    const std::uint64_t previousStamp = DisplayList::previousFrameStamp;
    DisplayList::smoothMotion = 1;
    shape.ratio = 10000;
    shape.SetRatio(20000);  // recorded at this stamp
    shape.ratio = 20000;
    DisplayList::previousFrameStamp = DisplayList::frameStamp;
    DisplayList::frameStamp += 1;
    DisplayList::interpolationFraction = 0.6f;
    EXPECT_EQ(shape.GetRenderRatio(), 15000) << "0.6 moves two quarters";
    DisplayList::interpolationFraction = 0.875f;
    EXPECT_EQ(shape.GetRenderRatio(), 20000);
    shape.placementStamp = DisplayList::frameStamp;
    DisplayList::interpolationFraction = 0.6f;
    EXPECT_EQ(shape.GetRenderRatio(), 20000) << "a snapped shape draws its logical ratio";
    shape.placementStamp = 0;
    shape.SetRatio(65535);  // a jump of more than half the range
    shape.ratio = 65535;
    DisplayList::previousFrameStamp = DisplayList::frameStamp;
    DisplayList::frameStamp += 1;
    shape.ratio = 65535;
    shape.ratioHistory->ratio = 0;
    EXPECT_EQ(shape.GetRenderRatio(), 65535);
    DisplayList::smoothMotion = smooth;
    DisplayList::interpolationFraction = alpha;
    DisplayList::frameStamp = stamp;
    DisplayList::previousFrameStamp = previousStamp;
}

TEST(BitmapObjectTest, BoundsAndSnapping) {
    BitmapObject bitmap;
    EXPECT_EQ(bitmap.GetLocalBounds(), TwipsRect::Empty);
    bitmap.bitmapCharacter = std::make_shared<Tags::SwfBitmapCharacter>();
    bitmap.bitmapCharacter->Width = 100;
    bitmap.bitmapCharacter->Height = 50;
    EXPECT_EQ(bitmap.GetLocalBounds(), (TwipsRect{0, 2000, 0, 1000}));
    bitmap.bitmapCharacter->Width = 0;
    EXPECT_EQ(bitmap.GetLocalBounds(), TwipsRect::Empty) << "a present source of no size hides later ones";

    std::array<float, 16> m{};
    m[0] = 1.0005f;
    m[5] = 1.0f;
    m[10] = m[15] = 1;
    m[12] = 10.5f;
    EXPECT_EQ(bitmap.SnapRenderMatrix(m)[12], 11);
    m[0] = 1.002f;
    EXPECT_EQ(bitmap.SnapRenderMatrix(m)[12], 10.5f);
    bitmap.pixelSnapping = BitmapObject::SnappingFromName(u"always");
    EXPECT_EQ(bitmap.SnapRenderMatrix(m)[12], 11);
    bitmap.pixelSnapping = BitmapObject::SnappingFromName(u"never");
    m[0] = 1;
    EXPECT_EQ(bitmap.SnapRenderMatrix(m)[12], 10.5f);
}

TEST(BitmapObjectTest, AScriptSurfaceGivesItsOwnSize) {
    BitmapObject bitmap;
    bitmap.surface = std::make_shared<SwfBitmapSurface>(30, 7, true, 0u);
    EXPECT_EQ(bitmap.GetLocalBounds(), (TwipsRect{0, 600, 0, 140}));
}

}  // namespace
}  // namespace Veltrane::Display
