#include "display/Scale9Mapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/Exception.h"
#include "gfx/Matrix4x4.h"

using Veltrane::Display::Scale9Mapping;
using Veltrane::Types::Matrix2D;
using Veltrane::Types::Rect;
using Veltrane::Types::TwipsRect;
using Veltrane::Types::Vector2;

namespace {

// 100 x 60 pixel bounds at the origin with 10-pixel margins on every side.
const TwipsRect kScale9Bounds{0, 2000, 0, 1200};
const Rect kScale9Grid{10.0f, 10.0f, 80.0f, 40.0f};

Matrix2D Scale9TestScale(float sx, float sy, float tx = 0.0f, float ty = 0.0f) {
    return Matrix2D{sx, 0.0f, 0.0f, sy, tx, ty};
}

Vector2 Scale9ApplyMatrix4(const Veltrane::Gfx::Matrix4x4& m, Vector2 p) {
    return Vector2{m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3),
                   m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3)};
}

}  // namespace

TEST(Scale9MappingTest, AxisPlacementKeepsMarginsAndSharesShortExtents) {
    struct Case {
        float scale;
        float x[4];
    };
    const Case cases[] = {
        {2.0f, {0, 10, 190, 200}},
        // 10 pixels for 20 pixels of margins: both shrink, the middle collapses.
        {0.1f, {0, 5, 5, 10}},
        {0.5f, {0, 10, 40, 50}},
        // Exactly the margins: the middle is empty but nothing shrinks.
        {0.2f, {0, 10, 10, 20}},
        {10.0f, {0, 10, 990, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        Scale9Mapping m;
        ASSERT_TRUE(Scale9Mapping::TryCompute(kScale9Grid, kScale9Bounds, Scale9TestScale(c.scale, 1.5f), m));
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(m.destX[i], c.x[i], 1e-4f) << i;
        const float sourceX[4] = {0, 10, 90, 100};
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(m.sourceX[i], sourceX[i]);
        // The y axis: 60 pixels scaled by 1.5 keep their 10-pixel margins.
        const float destY[4] = {0, 10, 80, 90};
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(m.destY[i], destY[i], 1e-4f);
    }
}

TEST(Scale9MappingTest, BoundsOffTheOriginScaleFromTheOrigin) {
    Scale9Mapping m;
    const TwipsRect bounds{-1000, 1000, 200, 400};  // x -50..50, y 10..20 px
    ASSERT_TRUE(Scale9Mapping::TryCompute(Rect{-40, 12, 80, 4}, bounds, Scale9TestScale(2, 3, 100, 200), m));
    const float x[4] = {-100, -90, 90, 100};
    const float y[4] = {30, 32, 56, 60};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(m.destX[i], x[i]);
        EXPECT_FLOAT_EQ(m.destY[i], y[i]);
    }
    EXPECT_FLOAT_EQ(m.a, 1.0f);
    EXPECT_FLOAT_EQ(m.d, 1.0f);
    EXPECT_FLOAT_EQ(m.tx, 100.0f);
    EXPECT_FLOAT_EQ(m.ty, 200.0f);
}

TEST(Scale9MappingTest, GridIsIgnoredWhenItCannotApply) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        Rect grid;
        TwipsRect bounds;
        Matrix2D matrix;
    };
    const Case cases[] = {
        {"unscaled", kScale9Grid, kScale9Bounds, Scale9TestScale(1, 1, 50, 50)},
        {"nearly unscaled", kScale9Grid, kScale9Bounds, Scale9TestScale(1.000001f, 0.999999f)},
        {"rotated", kScale9Grid, kScale9Bounds, Matrix2D{0, 2, -2, 0, 0, 0}},
        {"skewed", kScale9Grid, kScale9Bounds, Matrix2D{2, 0, 0.001f, 2, 0, 0}},
        {"zero scale", kScale9Grid, kScale9Bounds, Scale9TestScale(0, 2)},
        {"grid left of bounds", Rect{-1, 10, 80, 40}, kScale9Bounds, Scale9TestScale(2, 2)},
        {"grid right of bounds", Rect{10, 10, 90.5f, 40}, kScale9Bounds, Scale9TestScale(2, 2)},
        {"grid below bounds", Rect{10, 10, 80, 50.5f}, kScale9Bounds, Scale9TestScale(2, 2)},
        {"zero width", Rect{10, 10, 0, 40}, kScale9Bounds, Scale9TestScale(2, 2)},
        {"negative height", Rect{10, 50, 80, -10}, kScale9Bounds, Scale9TestScale(2, 2)},
        {"NaN x", Rect{nan, 10, 80, 40}, kScale9Bounds, Scale9TestScale(2, 2)},
        {"NaN height", Rect{10, 10, 80, nan}, kScale9Bounds, Scale9TestScale(2, 2)},
        {"infinite width", Rect{10, 10, inf, 40}, kScale9Bounds, Scale9TestScale(2, 2)},
        {"infinite y", Rect{10, -inf, 80, 40}, kScale9Bounds, Scale9TestScale(2, 2)},
        {"bottom beyond float range", Rect{10, 3e38f, 80, 3e38f}, kScale9Bounds, Scale9TestScale(2, 2)},
        {"empty bounds", kScale9Grid, TwipsRect::Empty, Scale9TestScale(2, 2)},
        {"NaN matrix", kScale9Grid, kScale9Bounds, Scale9TestScale(nan, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scale9Mapping m;
        m.a = 7.0f;
        m.destX[2] = 3.0f;
        EXPECT_FALSE(Scale9Mapping::TryCompute(c.grid, c.bounds, c.matrix, m));
        EXPECT_EQ(m, Scale9Mapping{});
    }
    Scale9Mapping m;
    EXPECT_TRUE(Scale9Mapping::TryCompute(Rect{0, 0, 100, 60}, kScale9Bounds, Scale9TestScale(2, 2), m))
        << "a grid on the bounds' edges lies inside them";
}

TEST(Scale9MappingTest, MapKeepsCornersAndStretchesTheMiddle) {
    Scale9Mapping m;
    ASSERT_TRUE(Scale9Mapping::TryCompute(kScale9Grid, kScale9Bounds, Scale9TestScale(2, 1.5f, 1000, -400), m));
    struct Case {
        float localPx;
        float mappedPx;
    };
    // x axis: 0..10 -> 0..10, 10..90 -> 10..190, 90..100 -> 190..200, extended outside.
    const Case cases[] = {{0, 0},    {5, 5},     {10, 10},   {50, 100},  {90, 190},
                          {95, 195}, {100, 200}, {-10, -10}, {110, 210}, {-1000, -1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.localPx);
        const Vector2 p = m.Map(Vector2{c.localPx * 20.0f, 100.0f});
        EXPECT_NEAR(p.x, c.mappedPx * 20.0f + 1000.0f, 1e-2f);
        EXPECT_NEAR(p.y, 100.0f - 400.0f, 1e-2f);  // 5 px stays in the top margin
    }
    // y: 30 px sits in the middle (10..50 -> 10..80).
    EXPECT_NEAR(m.Map(Vector2{0, 600}).y, 20.0f * 45.0f - 400.0f, 1e-2f);
}

TEST(Scale9MappingTest, NegativeScaleKeepsItsSign) {
    Scale9Mapping m;
    ASSERT_TRUE(Scale9Mapping::TryCompute(kScale9Grid, kScale9Bounds, Scale9TestScale(-2, 2, 4000, 0), m));
    EXPECT_FLOAT_EQ(m.a, -1.0f);
    EXPECT_FLOAT_EQ(m.d, 1.0f);
    const Vector2 p = m.Map(Vector2{100.0f, 100.0f});  // 5 px, 5 px
    EXPECT_NEAR(p.x, 4000.0f - 100.0f, 1e-3f);
    EXPECT_NEAR(p.y, 100.0f, 1e-3f);
}

TEST(Scale9MappingTest, UnmapUndoesMap) {
    const Matrix2D matrices[] = {Scale9TestScale(2, 1.5f), Scale9TestScale(-3, 0.5f, 123, -456),
                                 Scale9TestScale(0.4f, -2, -20, 40), Scale9TestScale(7, 7, 1e4f, 1e4f)};
    for (const Matrix2D& matrix : matrices) {
        SCOPED_TRACE(matrix.a);
        Scale9Mapping m;
        ASSERT_TRUE(Scale9Mapping::TryCompute(kScale9Grid, kScale9Bounds, matrix, m));
        for (float x = -400.0f; x <= 2400.0f; x += 50.0f) {
            for (float y = -200.0f; y <= 1400.0f; y += 100.0f) {
                const Vector2 back = m.Unmap(m.Map(Vector2{x, y}));
                EXPECT_NEAR(back.x, x, 0.05f) << x << "," << y;
                EXPECT_NEAR(back.y, y, 0.05f) << x << "," << y;
            }
        }
    }
}

TEST(Scale9MappingTest, CollapsedMiddleMapsToOnePlaceAndUnmapsToItsMiddle) {
    Scale9Mapping m;
    ASSERT_TRUE(Scale9Mapping::TryCompute(kScale9Grid, kScale9Bounds, Scale9TestScale(0.1f, 0.1f), m));
    EXPECT_NEAR(m.Map(Vector2{400, 0}).x, 100.0f, 1e-3f);
    EXPECT_NEAR(m.Map(Vector2{1600, 0}).x, 100.0f, 1e-3f);
    // 5 px is the end of the shrunk left margin, which starts the grid.
    EXPECT_NEAR(m.Unmap(Vector2{100, 0}).x, 200.0f, 1e-3f);
    // 2.5 px lies half way into the left margin.
    EXPECT_NEAR(m.Unmap(Vector2{50, 0}).x, 100.0f, 1e-3f);
}

TEST(Scale9MappingTest, SliceScales) {
    Scale9Mapping m;
    ASSERT_TRUE(Scale9Mapping::TryCompute(kScale9Grid, kScale9Bounds, Scale9TestScale(2, 0.1f), m));
    // x: 1, 180/80, 1; y (60 px at 0.1 = 6 px for 20 px of margins): 0.3, 0, 0.3.
    const float xs[3] = {1.0f, 2.25f, 1.0f};
    const float ys[3] = {0.3f, 0.0f, 0.3f};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const Vector2 s = m.GetSliceScale(i, j);
            EXPECT_NEAR(s.x, xs[i], 1e-5f) << i << "," << j;
            EXPECT_NEAR(s.y, ys[j], 1e-5f) << i << "," << j;
        }
    }
    // A grid line on the bounds' edge gives an empty source slice, which scales by 0.
    ASSERT_TRUE(Scale9Mapping::TryCompute(Rect{0, 10, 90, 40}, kScale9Bounds, Scale9TestScale(2, 2), m));
    EXPECT_EQ(m.GetSliceScale(0, 1).x, 0.0f);
    EXPECT_THROW(m.GetSliceScale(3, 0), Veltrane::ArgumentOutOfRangeException);
    EXPECT_THROW(m.GetSliceScale(0, -1), Veltrane::ArgumentOutOfRangeException);
    EXPECT_THROW(m.GetSliceMatrix(-1, 0), Veltrane::ArgumentOutOfRangeException);
    EXPECT_THROW(m.GetSliceRectMatrix(0, 3), Veltrane::ArgumentOutOfRangeException);
}

TEST(Scale9MappingTest, SliceMatricesAgreeWithMap) {
    const Matrix2D matrices[] = {Scale9TestScale(2, 1.5f, 300, -700), Scale9TestScale(-0.5f, 3, 40, 80)};
    const float xs[4] = {0, 200, 1800, 2000};  // slice edges in twips
    const float ys[4] = {0, 200, 1000, 1200};
    for (const Matrix2D& matrix : matrices) {
        Scale9Mapping m;
        ASSERT_TRUE(Scale9Mapping::TryCompute(kScale9Grid, kScale9Bounds, matrix, m));
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                SCOPED_TRACE(testing::Message() << matrix.a << " slice " << i << "," << j);
                const Veltrane::Gfx::Matrix4x4 slice = m.GetSliceMatrix(i, j);
                const Veltrane::Gfx::Matrix4x4 rect = m.GetSliceRectMatrix(i, j);
                for (float fx : {0.0f, 0.3f, 1.0f}) {
                    for (float fy : {0.0f, 0.6f, 1.0f}) {
                        const Vector2 local{xs[i] + (xs[i + 1] - xs[i]) * fx, ys[j] + (ys[j + 1] - ys[j]) * fy};
                        const Vector2 expected = m.Map(local);
                        const Vector2 drawn = Scale9ApplyMatrix4(slice, local);
                        EXPECT_NEAR(drawn.x, expected.x, 0.05f);
                        EXPECT_NEAR(drawn.y, expected.y, 0.05f);
                        const Vector2 square = Scale9ApplyMatrix4(rect, Vector2{fx, fy});
                        EXPECT_NEAR(square.x, expected.x, 0.05f);
                        EXPECT_NEAR(square.y, expected.y, 0.05f);
                    }
                }
                EXPECT_EQ(slice.Get(2, 2), 1.0f);
                EXPECT_EQ(slice.Get(3, 3), 1.0f);
            }
        }
    }
}
