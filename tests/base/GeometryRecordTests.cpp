#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/ColorTransform.h"
#include "base/Matrix2D.h"
#include "base/TwipsRect.h"

namespace Veltrane::GeometryRecordTests {

using Types::ColorTransform;
using Types::Matrix2D;
using Types::Rect;
using Types::TwipsRect;
using Types::Vector2;

TEST(Matrix2DTest, ConcatAppliesLocalFirst) {
    Matrix2D parent{2, 0, 0, 3, 100, 200};
    Matrix2D local{1, 0, 0, 1, 10, 20};
    const Matrix2D m = Matrix2D::Concat(parent, local);
    const Vector2 p = m.TransformPoint({1, 1});
    const Vector2 q = parent.TransformPoint(local.TransformPoint({1, 1}));
    EXPECT_FLOAT_EQ(p.x, q.x);
    EXPECT_FLOAT_EQ(p.y, q.y);
    EXPECT_FLOAT_EQ(p.x, 122);
    EXPECT_FLOAT_EQ(p.y, 263);
}

TEST(Matrix2DTest, InvertUndoesTransform) {
    Matrix2D m{0.5f, 0.25f, -0.75f, 2.0f, 40, -60};
    const Vector2 p = m.Invert().TransformPoint(m.TransformPoint({13, -7}));
    EXPECT_NEAR(p.x, 13, 1e-4);
    EXPECT_NEAR(p.y, -7, 1e-4);
}

TEST(Matrix2DTest, SingularMatrixInvertsToIdentity) {
    for (const Matrix2D& m : {Matrix2D{0, 0, 0, 1, 50, 60}, Matrix2D{1e-7f, 0, 0, 1e-6f, 5, 5}}) {
        const Matrix2D inv = m.Invert();
        EXPECT_EQ(inv, Matrix2D::Identity());
        const Vector2 p = inv.TransformPoint({3, 4});
        EXPECT_EQ(p.x, 3);
        EXPECT_EQ(p.y, 4);
    }
}

TEST(ColorTransformTest, ConcatMultipliesAndOffsets) {
    ColorTransform parent;
    parent.alphaMultiplier = 0.5f;
    parent.alphaOffset = 0.1f;
    parent.redMultiplier = 2.0f;
    parent.redOffset = 0.25f;
    ColorTransform child;
    child.alphaMultiplier = 0.5f;
    child.redOffset = 0.5f;
    const ColorTransform r = ColorTransform::Concat(parent, child);
    EXPECT_FLOAT_EQ(r.alphaMultiplier, 0.25f);
    EXPECT_FLOAT_EQ(r.alphaOffset, 0.1f);
    EXPECT_FLOAT_EQ(r.redMultiplier, 2.0f);
    EXPECT_FLOAT_EQ(r.redOffset, 1.25f);
    EXPECT_FLOAT_EQ(r.greenMultiplier, 1.0f);
}

TEST(TwipsRectTest, EmptyConstant) {
    EXPECT_EQ(TwipsRect::Empty.xMin, 2147483647);
    EXPECT_EQ(TwipsRect::Empty.xMax, INT32_MIN);
    EXPECT_EQ(TwipsRect::Empty.yMin, 2147483647);
    EXPECT_EQ(TwipsRect::Empty.yMax, INT32_MIN);
    EXPECT_TRUE(TwipsRect::Empty.IsEmpty());
    EXPECT_EQ(TwipsRect::Empty.Transform(Matrix2D{2, 0, 0, 2, 5, 5}), TwipsRect::Empty);
}

TEST(TwipsRectTest, RotationRoundsHalfUp) {
    const float s = std::sqrt(0.5f);
    const TwipsRect r = TwipsRect{0, 20, 0, 20}.Transform(Matrix2D{s, s, -s, s, 0, 0});
    EXPECT_EQ(r.xMin, -14);
    EXPECT_EQ(r.xMax, 14);
    EXPECT_EQ(r.yMin, 0);
    EXPECT_EQ(r.yMax, 28);
    // -14.5 rounds to -14, 14.5 to 15.
    const TwipsRect h = TwipsRect{-29, 29, 0, 0}.Transform(Matrix2D{0.5f, 0, 0, 1, 0, 0});
    EXPECT_EQ(h.xMin, -14);
    EXPECT_EQ(h.xMax, 15);
}

TEST(TwipsRectTest, OverflowingCornersSaturate) {
    const TwipsRect r = TwipsRect{-2000000000, 2000000000, 0, 10}.Transform(Matrix2D{4, 0, 0, 1, 0, 0});
    EXPECT_EQ(r.xMin, INT32_MIN);
    EXPECT_EQ(r.xMax, INT32_MIN);
    EXPECT_EQ(r.yMin, 0);
    EXPECT_EQ(r.yMax, 10);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const TwipsRect n = TwipsRect{0, 10, 0, 10}.Transform(Matrix2D{nan, 0, 0, 1, 0, 0});
    EXPECT_EQ(n.xMin, INT32_MIN);
    EXPECT_EQ(n.xMax, INT32_MIN);
    EXPECT_EQ(TwipsRect::SaturateToInt32(2147483647.0), 2147483647);
    EXPECT_EQ(TwipsRect::SaturateToInt32(-2147483648.0), INT32_MIN);
    EXPECT_EQ(TwipsRect::SaturateToInt32(1e300), INT32_MIN);
}

TEST(TwipsRectTest, Union) {
    const TwipsRect a{0, 10, 0, 10};
    const TwipsRect b{-5, 5, 5, 20};
    EXPECT_EQ(TwipsRect::Union(a, b), (TwipsRect{-5, 10, 0, 20}));
    EXPECT_EQ(TwipsRect::Union(a, TwipsRect::Empty), a);
    EXPECT_EQ(TwipsRect::Union(TwipsRect::Empty, TwipsRect::Empty), TwipsRect::Empty);
    const TwipsRect otherEmpty{5, 0, 0, 0};
    EXPECT_EQ(TwipsRect::Union(TwipsRect::Empty, otherEmpty), otherEmpty);
}

TEST(TwipsRectTest, PixelConversions) {
    const Rect p = TwipsRect{20, 220, -40, 60}.ToPixels();
    EXPECT_FLOAT_EQ(p.x, 1);
    EXPECT_FLOAT_EQ(p.y, -2);
    EXPECT_FLOAT_EQ(p.width, 10);
    EXPECT_FLOAT_EQ(p.height, 5);
    const Rect e = TwipsRect{20, 10, 0, 40}.ToPixels();
    EXPECT_EQ(e.width, 0);
    EXPECT_EQ(e.height, 0);
    EXPECT_EQ(TwipsRect::FromPixelSize(Rect{5, 5, 10.5f, -3}), (TwipsRect{0, 210, 0, 0}));
    EXPECT_EQ(TwipsRect::FromPixelSize(Rect{0, 0, 1e30f, std::numeric_limits<float>::quiet_NaN()}),
              (TwipsRect{0, INT32_MIN, 0, 0}));
}

}  // namespace Veltrane::GeometryRecordTests
