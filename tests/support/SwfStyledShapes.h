// Shape and placement tags of writer-made movies beyond SwfWriter's plain
// ones: rectangles with any fill style, gradient and bitmap fills, solid
// bitmaps and PlaceObject3 with a colour transform, a drop shadow or a blend.
#pragma once

#include <array>
#include <cstdint>

#include "tests/support/SwfWriter.h"

namespace Veltrane::Testing {

// SHAPE records of an axis-aligned rectangle filled with fill style 1 (twips).
void RectangleRecords(SwfBitWriter& b, const SwfRect& rect);

// DefineShape3 of a rectangle with one fill style given as its raw bytes.
void DefineStyledRect(SwfTagStream& tags, uint16_t id, const SwfRect& rect, const Bytes& fillStyle);

// A linear gradient square's fill: the gradient square (-16384 .. 16384) scaled onto |rect|.
Bytes LinearGradientFill(const SwfRect& rect, SwfRgba from, SwfRgba to);

// A clipped, unsmoothed bitmap fill whose texels are |scale| twips wide.
Bytes BitmapFill(uint16_t bitmapId, double scale, int32_t x, int32_t y);

// DefineBitsLossless2 (format 5) of |width| x |height| pixels of one ARGB colour.
void DefineSolidBitmap(SwfTagStream& tags, uint16_t id, uint16_t width, uint16_t height, SwfRgba colour);

// PlaceObject3 with a character, a matrix translation, an optional colour
// transform (multipliers and offsets in 8.8 and 0..255) and an optional drop shadow.
struct Placement {
    uint16_t depth = 1;
    uint16_t id = 0;
    int32_t x = 0, y = 0;
    uint16_t clipDepth = 0;
    bool colourTransform = false;
    std::array<int32_t, 4> mul{256, 256, 256, 256};
    std::array<int32_t, 4> add{0, 0, 0, 0};
    bool shadow = false;
    uint8_t blendMode = 0;
};

void PlaceObject3(SwfTagStream& tags, const Placement& p);

}  // namespace Veltrane::Testing
