// Rectangle records: integer bounds in twips, float and integer pixel rectangles.
#pragma once

#include <cstdint>

#include "base/Matrix2D.h"

namespace Veltrane::Types {

// Pixel rectangle (scroll rectangles, scale-9 grids).
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    bool operator==(const Rect&) const = default;
};

// Pixel rectangle of bitmap operations.
struct RectInt {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    bool operator==(const RectInt&) const = default;
};

// Bounds in twips, fields in the order of the SWF RECT record.
struct TwipsRect {
    int32_t xMin = 0;
    int32_t xMax = 0;
    int32_t yMin = 0;
    int32_t yMax = 0;

    static const TwipsRect Empty;

    bool IsEmpty() const { return xMax < xMin || yMax < yMin; }

    // Bounding box of the mapped corners, rounded half up; fields that do not
    // fit 32 bits become INT32_MIN.
    TwipsRect Transform(const Matrix2D& m) const;

    // Smaller minima and larger maxima; an empty side contributes nothing
    // (an empty |acc| gives |r| as it is).
    static TwipsRect Union(const TwipsRect& acc, const TwipsRect& r);

    // Twips to pixels; empty bounds give width and height 0.
    Rect ToPixels() const;

    // Local bounds (0, W, 0, H) of a pixel rectangle such as a scroll rectangle.
    static TwipsRect FromPixelSize(const Rect& pixels);

    // Float to int32 for bounds: values outside the int32 range and NaN give INT32_MIN.
    static int32_t SaturateToInt32(double value);

    bool operator==(const TwipsRect&) const = default;
};

inline constexpr TwipsRect kEmptyTwipsRect{2147483647, -2147483647 - 1, 2147483647, -2147483647 - 1};
inline const TwipsRect TwipsRect::Empty = kEmptyTwipsRect;

}  // namespace Veltrane::Types
