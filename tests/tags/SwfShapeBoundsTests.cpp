#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>

#include "tags/SwfShapeData.h"

using namespace Veltrane::Tags;

namespace Veltrane::Tags {
// Readable rectangles in failure messages.
void PrintTo(const SwfShapeRect& r, std::ostream* os) {
    *os << "(" << r.XMin << ", " << r.XMax << ", " << r.YMin << ", " << r.YMax << ")";
}
}  // namespace Veltrane::Tags

namespace ShapeBoundsTesting {

constexpr std::int32_t kMax = 2147483647;
constexpr std::int32_t kMin = -2147483647 - 1;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

SwfShapeEdge Line(float x0, float y0, float x1, float y1, std::int32_t lineStyle = -1) {
    SwfShapeEdge edge;
    edge.StartX = x0;
    edge.StartY = y0;
    edge.EndX = x1;
    edge.EndY = y1;
    edge.LineStyle = lineStyle;
    return edge;
}

SwfShapeEdge Curve(float x0, float y0, float cx, float cy, float x1, float y1, std::int32_t lineStyle = -1) {
    SwfShapeEdge edge = Line(x0, y0, x1, y1, lineStyle);
    edge.ControlX = cx;
    edge.ControlY = cy;
    edge.IsCurve = true;
    return edge;
}

std::shared_ptr<SwfLineStyle> Stroke(std::uint16_t width) {
    auto style = std::make_shared<SwfLineStyle>();
    style->Width = width;
    return style;
}

SwfShapeRect Rect(std::int32_t xMin, std::int32_t xMax, std::int32_t yMin, std::int32_t yMax) {
    return SwfShapeRect{xMin, xMax, yMin, yMax};
}

struct ExtremumCase {
    const char* name;
    float p0, p1, p2;
    float expected;
};

TEST(QuadraticExtremumTest, TableOfCurves) {
    const ExtremumCase cases[] = {
        {"arch peak", 0, 200, 0, 100},
        {"valley", 10, 0, 10, 5},
        {"asymmetric", 0, 100, 50, 200.0f / 3.0f},
        {"overshoot", 0, 300, 100, 180},
        {"three equal", 5, 5, 5, 5},
        {"control midway", 0, 50, 100, 0},
        {"control midway descending", 40, -10, -60, 40},
        {"turning point before start", 0, 10, 100, 0},
        {"turning point at end (t = 1)", 0, 100, 100, 0},
        {"turning point at start (t = 0)", 100, 100, 0, 100},
        {"negative coordinates", -20, -220, -20, -120},
        // In single precision p0 - 2 p1 + p2 overflows and the turning point is lost.
        {"huge alternating", FLT_MAX, -FLT_MAX, FLT_MAX, 0},
        {"huge control", 0, FLT_MAX, 0, FLT_MAX / 2},
        {"huge arch", -FLT_MAX, FLT_MAX, -FLT_MAX, 0},
        {"infinite end", 1, 2, kInf, 1},
        {"infinite control", 3, kInf, 3, 3},
        {"NaN control", 7, kNaN, 9, 7},
        {"NaN end", 1, 2, kNaN, 1},
    };
    for (const ExtremumCase& c : cases) {
        SCOPED_TRACE(c.name);
        const float got = QuadraticExtremum(c.p0, c.p1, c.p2);
        EXPECT_FLOAT_EQ(got, c.expected);
    }
    EXPECT_TRUE(std::isnan(QuadraticExtremum(kNaN, 1, 2)));
}

TEST(QuadraticExtremumTest, StaysWithinTheHullOfItsPoints) {
    // Any interior turning point lies between the smallest and largest of the three values.
    const float values[] = {-1e30f, -65535.5f, -3, -0.25f, 0, 0.75f, 17, 4096.5f, 3e37f};
    for (float a : values)
        for (float b : values)
            for (float c : values) {
                const float got = QuadraticExtremum(a, b, c);
                EXPECT_GE(got, std::fmin(a, std::fmin(b, c))) << a << " " << b << " " << c;
                EXPECT_LE(got, std::fmax(a, std::fmax(b, c))) << a << " " << b << " " << c;
            }
}

TEST(SwfShapeTightBoundsTest, StraightEdgesGiveTheSameRectangleWithEitherFlag) {
    SwfShapeData shape;
    shape.Edges = {Line(-10.4f, 5, 30, 5), Line(30, 5, 30, 80.6f), Line(30, 80.6f, -10.4f, 5)};
    const SwfShapeRect expected = Rect(-10, 30, 5, 81);
    EXPECT_EQ(shape.ComputeTightBounds(false), expected);
    EXPECT_EQ(shape.ComputeTightBounds(true), expected);
    EXPECT_EQ(shape.ComputeBounds(), expected);
}

TEST(SwfShapeTightBoundsTest, CurvesUseExtremePointsOrControlPoints) {
    SwfShapeData shape;
    shape.Edges = {Curve(0, 0, 100, 200, 200, 0)};
    EXPECT_EQ(shape.ComputeTightBounds(false), Rect(0, 200, 0, 100));
    EXPECT_EQ(shape.ComputeTightBounds(true), Rect(0, 200, 0, 200));

    // A curve bulging left and up on both axes at once.
    shape.Edges = {Curve(0, 0, -100, -100, 0, 100)};
    EXPECT_EQ(shape.ComputeTightBounds(false), Rect(-50, 0, -33, 100));
    EXPECT_EQ(shape.ComputeTightBounds(true), Rect(-100, 0, -100, 100));
}

TEST(SwfShapeTightBoundsTest, CollinearAndDegenerateCurvesAddOnlyTheirEnds) {
    SwfShapeData shape;
    shape.Edges = {Curve(0, 0, 50, 25, 100, 50), Curve(100, 50, 100, 50, 100, 50)};
    EXPECT_EQ(shape.ComputeTightBounds(false), Rect(0, 100, 0, 50));
    shape.Edges = {Curve(7, 7, 7, 7, 7, 7)};
    EXPECT_EQ(shape.ComputeTightBounds(false), Rect(7, 7, 7, 7));
}

TEST(SwfShapeTightBoundsTest, RoundsHalvesToEvenAndAddsTriangleBatches) {
    SwfShapeData shape;
    shape.Edges = {Line(0.5f, 1.5f, 2.5f, -0.5f)};
    auto batch = std::make_shared<SwfTriangleBatch>();
    batch->Vertices = {-3.5f, 10, 4, 12.5f, 99};  // the unpaired value is no vertex
    shape.TriangleBatches = {batch, nullptr};
    EXPECT_EQ(shape.ComputeTightBounds(false), Rect(-4, 4, 0, 12));
}

TEST(SwfShapeTightBoundsTest, EmptyShapeKeepsTheInvertedRectangle) {
    SwfShapeData shape;
    EXPECT_EQ(shape.ComputeTightBounds(false), Rect(kMax, kMin, kMax, kMin));
    EXPECT_EQ(shape.ComputeTightBounds(true), Rect(kMax, kMin, kMax, kMin));
}

TEST(SwfShapeTightBoundsTest, HugeAndNaNCoordinatesSaturate) {
    SwfShapeData shape;
    shape.Edges = {Line(1e30f, -1e30f, -kInf, kInf), Curve(0, 0, FLT_MAX, -FLT_MAX, 0, 0)};
    EXPECT_EQ(shape.ComputeTightBounds(false), Rect(kMin, kMax, kMin, kMax));
    EXPECT_EQ(shape.ComputeTightBounds(true), Rect(kMin, kMax, kMin, kMax));

    // NaN rounds to 0, like the plain bounds.
    shape.Edges = {Line(kNaN, 5, 10, kNaN)};
    EXPECT_EQ(shape.ComputeTightBounds(false), Rect(0, 10, 0, 5));
    EXPECT_EQ(shape.ComputeTightBounds(false), shape.ComputeBounds());
}

TEST(SwfShapeStrokeBoundsTest, TableOfStrokes) {
    struct StrokeCase {
        const char* name;
        SwfShapeEdge edge;
        std::uint16_t width;
        bool fullWidth;
        bool useControlPoints;
        SwfShapeRect expected;
    };
    const SwfShapeRect none = Rect(kMax, kMin, kMax, kMin);
    const StrokeCase cases[] = {
        {"width 1, half width adds nothing", Line(0, 0, 100, 0, 0), 1, false, false, none},
        {"width 1, full width adds one twip", Line(0, 0, 100, 0, 0), 1, true, false, Rect(-1, 101, -1, 1)},
        {"width 40, half width", Line(0, 0, 100, 0, 0), 40, false, false, Rect(-20, 120, -20, 20)},
        {"width 40, full width", Line(0, 0, 100, 0, 0), 40, true, false, Rect(-40, 140, -40, 40)},
        {"width 3, half is 1", Line(10, 10, 10, 10, 0), 3, false, false, Rect(9, 11, 9, 11)},
        {"curve by extreme point", Curve(0, 0, 100, 200, 200, 0, 0), 20, false, false, Rect(-10, 210, -10, 110)},
        {"curve by control point", Curve(0, 0, 100, 200, 200, 0, 0), 20, false, true, Rect(-10, 210, -10, 210)},
        {"no line style", Line(0, 0, 100, 0, -1), 40, true, false, none},
        {"line style past the end", Line(0, 0, 100, 0, 2), 40, true, false, none},
        {"moved half point rounds to even", Line(0.5f, 0.5f, 0.5f, 0.5f, 0), 2, false, false, Rect(0, 2, 0, 2)},
    };
    for (const StrokeCase& c : cases) {
        SCOPED_TRACE(c.name);
        SwfShapeData shape;
        shape.LineStyles = {Stroke(c.width), nullptr};
        shape.Edges = {c.edge};
        EXPECT_EQ(shape.AddStrokeBounds(none, c.fullWidth, c.useControlPoints), c.expected);
    }
}

TEST(SwfShapeStrokeBoundsTest, WidensTheGivenRectangleOnlyWhereStrokesReach) {
    SwfShapeData shape;
    shape.LineStyles = {Stroke(0), Stroke(60)};
    const SwfShapeRect given = Rect(-5, 500, -5, 500);
    EXPECT_EQ(shape.AddStrokeBounds(given, true, false), given);  // no edges

    shape.Edges = {Line(0, 0, 1000, 0, 0), Line(0, 0, 0, 40, 1)};
    EXPECT_EQ(shape.AddStrokeBounds(given, false, false), Rect(-30, 500, -30, 500));
    EXPECT_EQ(shape.AddStrokeBounds(given, true, false), Rect(-60, 500, -60, 500));

    // The null style slot is skipped, not dereferenced.
    shape.LineStyles = {nullptr};
    EXPECT_EQ(shape.AddStrokeBounds(given, true, false), given);
}

TEST(SwfShapeStrokeBoundsTest, WidthsPushingPastTheIntegerRangeSaturate) {
    SwfShapeData shape;
    shape.LineStyles = {Stroke(65535)};
    shape.Edges = {Line(2147483520.0f, -2147483520.0f, 2147483520.0f, -2147483520.0f, 0)};
    const SwfShapeRect got = shape.AddStrokeBounds(Rect(kMax, kMin, kMax, kMin), true, false);
    EXPECT_EQ(got.XMax, kMax);
    EXPECT_EQ(got.YMin, kMin);
    EXPECT_GT(got.XMin, 2147483520 - 65536);
    EXPECT_LT(got.YMax, -2147483520 + 65536);

    shape.Edges = {Line(kNaN, kInf, 0, 0, 0)};
    EXPECT_EQ(shape.AddStrokeBounds(Rect(kMax, kMin, kMax, kMin), true, false), Rect(-65535, 65535, -65535, kMax));
}

TEST(SwfFillStyleTest, WindingRuleFromTheFillOrTheShape) {
    struct WindingCase {
        bool hasOwn;
        bool ownNonZero;
        int shapeFlag;  // -1 no shape
        bool expected;
    };
    const WindingCase cases[] = {
        {true, true, 0, true},   {true, false, 1, false},   {true, true, -1, true},  {false, true, 1, true},
        {false, true, 0, false}, {false, false, -1, false}, {false, false, 1, true},
    };
    for (const WindingCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hasOwn << c.ownNonZero << c.shapeFlag);
        SwfFillStyle fill;
        fill.HasOwnWindingRule = c.hasOwn;
        fill.OwnWindingNonZero = c.ownNonZero;
        SwfShapeData shape;
        shape.UsesFillWindingRule = c.shapeFlag == 1;
        EXPECT_EQ(fill.UsesNonZeroWinding(c.shapeFlag < 0 ? nullptr : &shape), c.expected);
    }
}

}  // namespace ShapeBoundsTesting
