// BitmapData.applyFilter for the filters the surface has no CPU kernel of:
// gradient glow, gradient bevel and displacement map. Each works on the
// source rectangle cut to both bitmaps (the span), so its layers are never
// larger than the receiver.
#pragma once

#include <cstdint>

#include "avm1/Avm1BitmapDataArguments.h"

namespace Veltrane::Display {
class SwfBitmapSurface;
}

namespace Veltrane::Avm1 {

struct Avm1FilterRecord;

class Avm1BitmapDataFilters {
public:
    using Span = Avm1BitmapDataArguments::Span;

    // Passes of the box blur are capped here; each is a pass over the span.
    static constexpr int32_t MaxBlurPasses = 15;
    // Blur sizes above this many pixels are treated as this many.
    static constexpr float MaxBlur = 255.0f;

    // The blurred source alpha, moved by the filter's distance and angle,
    // picks its colour from the gradient (256 steps); "inner" inverts and
    // masks it by the source, "outer" masks it by the source's outside.
    static void GradientGlow(Display::SwfBitmapSurface& dest, Display::SwfBitmapSurface& source, const Span& span,
                             const Avm1FilterRecord& filter);
    // The difference of the blurred alpha on the lit and the shaded side
    // picks the colour: the gradient's low end lights, its high end shades,
    // its middle leaves the pixel alone.
    static void GradientBevel(Display::SwfBitmapSurface& dest, Display::SwfBitmapSurface& source, const Span& span,
                              const Avm1FilterRecord& filter);
    // Each pixel takes the source pixel displaced by the map's channels
    // ((value - 128) * scale / 256); positions outside the span wrap, clamp,
    // keep the undisplaced pixel or take the filter colour, by mode.
    static void DisplacementMap(Display::SwfBitmapSurface& dest, Display::SwfBitmapSurface& source, const Span& span,
                                const Avm1FilterRecord& filter);
};

}  // namespace Veltrane::Avm1
