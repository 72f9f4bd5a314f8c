#include "display/SwfPrinting.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "display/DisplayObject.h"
#include "display/SwfBitmapSurface.h"
#include "os/SwfPrintJob.h"

namespace Veltrane::Display {

namespace SwfPrintingDetail {

std::int32_t PageSide(double points, double dpi) {
    const double v = std::ceil(points * dpi / 72.0);
    if (!(v >= 1.0) || v > 2147483647.0) return 1;
    return static_cast<std::int32_t>(v);
}

std::int32_t FloorClamp(double v, std::int32_t limit) {
    if (std::isnan(v) || v < 0 || v > 2147483647.0) return 0;
    return std::min(static_cast<std::int32_t>(std::floor(v)), limit);
}

std::int32_t CeilClamp(double v, std::int32_t low, std::int32_t limit) {
    double c = std::ceil(v);
    if (std::isnan(c)) c = 0;
    c = std::min<double>(c, limit);
    return std::max(static_cast<std::int32_t>(std::max(c, -2147483648.0)), low);
}

}  // namespace SwfPrintingDetail

std::optional<PrintPageSize> SwfPrinting::ChoosePageSize(std::int32_t printableWidth, std::int32_t printableHeight,
                                                         std::int32_t resolution, bool printAsBitmap) {
    if (printableWidth <= 0 || printableHeight <= 0) return std::nullopt;
    double dpi = printAsBitmap ? 72.0 : std::max(72.0, static_cast<double>(resolution));
    for (;;) {
        PrintPageSize size{SwfPrintingDetail::PageSide(printableWidth, dpi),
                           SwfPrintingDetail::PageSide(printableHeight, dpi), dpi};
        const bool fits = static_cast<std::int64_t>(size.width) * size.height <= kMaxPagePixels &&
                          size.width < kMaxPageSide && size.height < kMaxPageSide;
        if (fits) return size;
        // A page too large even at 72 dpi would ask for an unbounded bitmap
        // (a job may report any size): it is refused rather than allocated.
        if (dpi <= 72.0) return std::nullopt;
        dpi = std::max(72.0, dpi * 0.8);
    }
}

PrintClipWindow SwfPrinting::ClipWindow(const std::optional<Types::Rect>& clip, double scale, std::int32_t width,
                                        std::int32_t height) {
    if (!clip) return {0, 0, width, height};
    PrintClipWindow w;
    w.x0 = SwfPrintingDetail::FloorClamp(clip->x * scale, width);
    w.y0 = SwfPrintingDetail::FloorClamp(clip->y * scale, height);
    w.x1 = SwfPrintingDetail::CeilClamp((static_cast<double>(clip->x) + clip->width) * scale, w.x0, width);
    w.y1 = SwfPrintingDetail::CeilClamp((static_cast<double>(clip->y) + clip->height) * scale, w.y0, height);
    return w;
}

bool SwfPrinting::RenderPage(OS::ISwfPrintJob* job, DisplayObject* object, const Types::Matrix2D& matrix,
                             const std::optional<Types::Rect>& clip, bool printAsBitmap, const PrintPageDraw& draw) {
    if (job == nullptr || object == nullptr || !draw) return false;
    const std::optional<PrintPageSize> size =
        ChoosePageSize(job->GetPrintableWidth(), job->GetPrintableHeight(), job->GetResolution(), printAsBitmap);
    if (!size) return false;
    const double s = size->dpi / 72.0;
    Types::Matrix2D page = matrix;
    page.a = static_cast<float>(page.a * s);
    page.b = static_cast<float>(page.b * s);
    page.c = static_cast<float>(page.c * s);
    page.d = static_cast<float>(page.d * s);
    page.tx = static_cast<float>(page.tx * s);
    page.ty = static_cast<float>(page.ty * s);
    auto surface = std::make_shared<SwfBitmapSurface>(size->width, size->height, false, 0xFFFFFFFFu);
    struct DisposeOnExit {
        SwfBitmapSurface& surface;
        ~DisposeOnExit() { surface.Dispose(); }
    } dispose{*surface};
    draw(object, surface, page, Types::ColorTransform{});
    // One read of a GPU picture, not one per pixel.
    surface->SyncToCpu();
    const PrintClipWindow window = ClipWindow(clip, s, size->width, size->height);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size->width) * static_cast<std::size_t>(size->height),
                                      0xFFFFFFFFu);
    for (std::int32_t r = window.y0; r < window.y1; ++r)
        for (std::int32_t c = window.x0; c < window.x1; ++c)
            pixels[static_cast<std::size_t>(r) * static_cast<std::size_t>(size->width) + static_cast<std::size_t>(c)] =
                surface->GetPixel32(c, r);
    job->AddPage(std::move(pixels), size->width, size->height);
    return true;
}

Types::Rect SwfPrinting::TransformedRect(const Types::Matrix2D& m, const Types::Rect& rect) {
    const double xs[2] = {rect.x * 20.0, (static_cast<double>(rect.x) + rect.width) * 20.0};
    const double ys[2] = {rect.y * 20.0, (static_cast<double>(rect.y) + rect.height) * 20.0};
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    for (double x : xs)
        for (double y : ys) {
            const double px = m.a * x + m.c * y + m.tx;
            const double py = m.b * x + m.d * y + m.ty;
            minX = std::min(minX, px);
            maxX = std::max(maxX, px);
            minY = std::min(minY, py);
            maxY = std::max(maxY, py);
        }
    return Types::Rect{static_cast<float>(minX * 0.05), static_cast<float>(minY * 0.05),
                       static_cast<float>((maxX - minX) * 0.05), static_cast<float>((maxY - minY) * 0.05)};
}

Types::Matrix2D SwfPrinting::FitToPage(const Types::Rect& rect, const OS::ISwfPrintJob& job) {
    double s = std::min(job.GetPrintableWidth() / static_cast<double>(rect.width),
                        job.GetPrintableHeight() / static_cast<double>(rect.height));
    if (!(s > 0) || !std::isfinite(s)) s = 1;
    Types::Matrix2D m;
    m.a = static_cast<float>(s);
    m.d = static_cast<float>(s);
    m.tx = static_cast<float>(-20.0 * rect.x * s);
    m.ty = static_cast<float>(-20.0 * rect.y * s);
    return m;
}

Types::Matrix2D SwfPrinting::ObjectPageMatrix(const DisplayObject& object, const std::optional<Types::Rect>& area) {
    Types::Matrix2D m = object.matrix;
    m.tx = 0;
    m.ty = 0;
    if (area) {
        m.tx = -20.0f * (area->x * m.a + area->y * m.c);
        m.ty = -20.0f * (area->x * m.b + area->y * m.d);
    }
    return m;
}

}  // namespace Veltrane::Display
