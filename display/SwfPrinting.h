// Bitmap printing: a display object drawn into a white page bitmap at the
// print resolution, handed to the print job.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/ColorTransform.h"
#include "base/Matrix2D.h"
#include "base/TwipsRect.h"

namespace Veltrane::OS {
class ISwfPrintJob;
}

namespace Veltrane::Display {

class DisplayObject;
class SwfBitmapSurface;

// Draws |object| and its children into a page surface with |matrix| (object
// twips to surface twips): the runtime's draw-into-bitmap callback, which the
// movie renderer serves.
using PrintPageDraw = std::function<void(DisplayObject* object, const std::shared_ptr<SwfBitmapSurface>& surface,
                                         const Types::Matrix2D& matrix, const Types::ColorTransform& colorTransform)>;

struct PrintPageSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    double dpi = 72.0;
};

// Clip window of a page in pixels: columns [x0, x1), rows [y0, y1).
struct PrintClipWindow {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
};

class SwfPrinting {
public:
    // Most pixels of a page bitmap, and the side limit; the resolution steps
    // down by 0.8 until the page fits.
    static constexpr std::int64_t kMaxPagePixels = 16000000;
    static constexpr std::int32_t kMaxPageSide = 8192;

    // Draws one page into an opaque white surface at the print resolution and
    // adds it; false when nothing was added. A draw that throws leaves the
    // surface disposed and the exception goes on to the caller.
    static bool RenderPage(OS::ISwfPrintJob* job, DisplayObject* object, const Types::Matrix2D& matrix,
                           const std::optional<Types::Rect>& clip, bool printAsBitmap, const PrintPageDraw& draw);
    // The page bitmap for a printable size in points; nullopt when even 72 dpi exceeds the limits.
    static std::optional<PrintPageSize> ChoosePageSize(std::int32_t printableWidth, std::int32_t printableHeight,
                                                       std::int32_t resolution, bool printAsBitmap);
    static PrintClipWindow ClipWindow(const std::optional<Types::Rect>& clip, double scale, std::int32_t width,
                                      std::int32_t height);
    static Types::Rect TransformedRect(const Types::Matrix2D& matrix, const Types::Rect& rect);
    static Types::Matrix2D FitToPage(const Types::Rect& rect, const OS::ISwfPrintJob& job);
    static Types::Matrix2D ObjectPageMatrix(const DisplayObject& object, const std::optional<Types::Rect>& area);
};

}  // namespace Veltrane::Display
