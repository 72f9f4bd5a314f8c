// Argument readers and rectangle clipping shared by the BitmapData natives.
// Every coordinate sum is worked in 64 bits, so script-sized rectangles and
// points cannot overflow.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "avm1/Avm1Value.h"
#include "base/ColorTransform.h"
#include "base/Matrix2D.h"
#include "base/TwipsRect.h"

namespace Veltrane::Display {
class SwfBitmapSurface;
}

namespace Veltrane::Avm1 {

class Avm1Context;
class Avm1Object;

class Avm1BitmapDataArguments {
public:
    using SurfacePtr = std::shared_ptr<Display::SwfBitmapSurface>;

    // A copy from one surface to another, inside both.
    struct Span {
        int32_t sx = 0, sy = 0, dx = 0, dy = 0, w = 0, h = 0;
    };

    static int32_t Clamp32(int64_t value);
    // True (and the surface) for a live BitmapData argument; -2 not a BitmapData, -3 disposed.
    static int32_t ReadBitmapDataArgument(const std::vector<Avm1Value>& arguments, std::size_t index,
                                          SurfacePtr& surface);
    // "x", "y", "width", "height" by ToInt32, only when all four exist.
    static bool ReadRectangle(Avm1Context* context, const Avm1Value& value, Types::RectInt& rect);
    // "x" and "y" saturated to int32; (0, 0) for a non-object.
    static void ReadPointArgument(Avm1Context* context, const std::vector<Avm1Value>& arguments, std::size_t index,
                                  int32_t& x, int32_t& y);
    // "x" and "y" by ToInt32 (no saturation); (0, 0) for a non-object.
    static void ReadPlainPoint(Avm1Context* context, const Avm1Value& value, int32_t& x, int32_t& y);
    // Own data members "x" and "y" by ToInt32; false unless both exist.
    static bool ReadOwnIntPoint(Avm1Context* context, Avm1Object* object, int32_t& x, int32_t& y);
    static std::vector<uint32_t> ReadPaletteChannel(Avm1Context* context, const Avm1Value& value, int32_t shift);
    // Matrix members as floats, translation in twips (NaN and infinities 0); identity without an object.
    static Types::Matrix2D ReadMatrix(Avm1Context* context, Avm1Object* object);
    // A clip rectangle; empty when a value is NaN or infinite.
    static std::optional<Types::Rect> ReadClipRectangle(Avm1Context* context, Avm1Object* object);
    static int32_t ParseBlendMode(Avm1Context* context, const Avm1Value& value);

    static bool ClipToSurface(const Display::SwfBitmapSurface& surface, const Types::RectInt& rect,
                              Types::RectInt& clipped);
    static bool ClipCopy(const Display::SwfBitmapSurface& source, const Display::SwfBitmapSurface& dest,
                         const Types::RectInt& rect, int32_t dx, int32_t dy, Span& span);
    // Moves (or fills) numPixels pixels of the rectangle in a seeded order; the next seed.
    static int32_t PixelDissolve(const SurfacePtr& dest, const SurfacePtr& source, const Types::RectInt& rect,
                                 int32_t dx, int32_t dy, int32_t seed, int32_t numPixels, uint32_t fill);
    // Straight ARGB as scripts read it, from the surface's pixel words.
    static uint32_t ReadArgb(Display::SwfBitmapSurface& surface, const std::vector<uint32_t>& pixels, int32_t x,
                             int32_t y);
};

}  // namespace Veltrane::Avm1
