#include <gtest/gtest.h>

#include "base/Exception.h"
#include "display/BitmapObject.h"
#include "display/DisplayObjectContainer.h"
#include "display/SwfBitmapSurface.h"
#include "tags/SwfPlaceCommand.h"

namespace Veltrane::Display {
namespace {

std::shared_ptr<SwfBitmapSurface> MakeFiltered(int w, int h, bool transparent, std::uint32_t fill = 0) {
    return std::make_shared<SwfBitmapSurface>(w, h, transparent, fill);
}

TEST(SurfaceFilters, BlurWeightsItsWindowEndsAndDividesByTheBlur) {
    auto source = MakeFiltered(10, 3, false, 0xFFFFFFFFu);
    auto dest = MakeFiltered(10, 3, true);
    dest->ApplyBlurFilter(source, 0, 0, 10, 3, 0, 0, 1, 4, 0);
    EXPECT_EQ(dest->GetPixel32(5, 1) >> 24, 254u);
    // Quality 0 is a copy.
    auto copy = MakeFiltered(10, 3, true);
    copy->ApplyBlurFilter(source, 0, 0, 10, 3, 0, 0, 0, 8, 8);
    EXPECT_EQ(copy->GetPixel32(5, 1), 0xFFFFFFFFu);
    // A negative source x shifts the written block right by the clipped amount.
    auto shifted = MakeFiltered(10, 3, true);
    shifted->ApplyBlurFilter(source, -3, 0, 8, 3, 0, 0, 1, 2, 2);
    EXPECT_EQ(shifted->GetPixel32(2, 1), 0u);
    EXPECT_NE(shifted->GetPixel32(3, 1), 0u);
    // Huge script rectangles are clipped before any buffer is made.
    auto big = MakeFiltered(4, 4, true);
    big->ApplyBlurFilter(source, -1000000000, -1000000000, 2000000000, 2000000000, 0, 0, 3, 9, 9);
    EXPECT_EQ(big->GetPixel32(0, 0), 0u);  // shifted far right by the clipped amount
}

TEST(SurfaceFilters, ColorMatrix) {
    auto source = MakeFiltered(2, 1, true);
    source->SetPixel32(0, 0, 0xFF102030u);
    auto dest = MakeFiltered(2, 1, true);
    std::vector<float> swap(20, 0.0f);
    swap[2] = 1;   // red from blue
    swap[6] = 1;   // green
    swap[10] = 1;  // blue from red
    swap[18] = 1;  // alpha
    dest->ApplyColorMatrixFilter(source, 0, 0, 2, 1, 0, 0, swap);
    EXPECT_EQ(dest->GetPixel32(0, 0), 0xFF302010u);
    const std::int32_t version = dest->version;
    dest->ApplyColorMatrixFilter(source, 0, 0, 2, 1, 0, 0, std::vector<float>(19, 1.0f));
    EXPECT_EQ(dest->version, version);
    dest->ApplyColorMatrixFilter(source, 0, 0, 2147483647, 2147483647, 0, 0, swap);
    EXPECT_EQ(dest->GetPixel32(0, 0), 0xFF302010u);
}

TEST(SurfaceFilters, Convolution) {
    auto source = MakeFiltered(3, 3, true, 0xFF0A0A0Au);
    auto dest = MakeFiltered(3, 3, true);
    const std::vector<float> ones(9, 1.0f);
    dest->ApplyConvolutionFilter(source, 0, 0, 3, 3, 0, 0, ones, 0, 0, 3, 3, false, false);
    EXPECT_EQ(dest->GetPixel32(0, 0) & 0xFF, 40u);  // four in-image samples, divisor 0 taken as 1
    EXPECT_EQ(dest->GetPixel32(1, 1) & 0xFF, 90u);
    auto opaque = MakeFiltered(3, 3, false);
    opaque->ApplyConvolutionFilter(source, 0, 0, 3, 3, 0, 0, ones, 9, 0, 3, 3, true, true);
    EXPECT_EQ(opaque->GetPixel32(1, 1), 0xFF0A0A0Au);
    // A short matrix fails before anything is written.
    auto untouched = MakeFiltered(3, 3, true);
    try {
        untouched->ApplyConvolutionFilter(source, 0, 0, 3, 3, 0, 0, std::vector<float>(8, 1.0f), 1, 0, 3, 3, false,
                                          true);
        FAIL();
    } catch (const IndexOutOfRangeException& e) {
        EXPECT_STREQ(e.what(), "Index was outside the bounds of the array.");
    }
    EXPECT_EQ(untouched->version, 1);
    EXPECT_TRUE(untouched->uniform);
}

TEST(SurfaceFilters, LayeredFilters) {
    auto source = MakeFiltered(12, 12, true);
    source->FillRect(4, 4, 4, 4, 0xFFFFFFFFu);
    auto shadow = MakeFiltered(12, 12, true);
    shadow->ApplyDropShadowFilter(source, 0, 0, 12, 12, 0, 0, 0xFF000000u, 0, 0, 4, 45, 1, false, false, true);
    EXPECT_EQ(shadow->GetPixel32(7, 7), 0xFF000000u);
    EXPECT_EQ(shadow->GetPixel32(10, 10), 0xFF000000u);
    EXPECT_EQ(shadow->GetPixel32(11, 11), 0u);
    EXPECT_EQ(shadow->GetPixel32(6, 6), 0u);
    auto inner = MakeFiltered(12, 12, true);
    inner->ApplyDropShadowFilter(source, 0, 0, 12, 12, 0, 0, 0xFF000000u, 0, 0, 4, 45, 1, true, false, true);
    EXPECT_EQ(inner->GetPixel32(4, 4), 0xFF000000u);
    auto glow = MakeFiltered(12, 12, true, 0xFF00FF00u);
    glow->ApplyGlowFilter(source, 0, 0, 12, 12, 0, 0, 0xFFFF0000u & 0xFF0000FFu, 4, 4, 1, false, true);
    EXPECT_EQ(glow->GetPixel32(0, 0), 0xFF00FF00u);  // the knocked-out glow leaves the far corner alone
    EXPECT_NE(glow->GetPixel32(5, 5), 0xFFFFFFFFu);  // no source layer
    EXPECT_EQ(SwfBitmapSurface::OverFloat(0x80000000u, 0u), 0x80000000u);
}

TEST(SurfaceFilters, FilterThroughTheRendererDrawsABitmapOfTheClippedRectangle) {
    auto source = MakeFiltered(6, 4, true);
    source->SetPixel32(1, 1, 0xFF112233u);
    source->SetPixel32(2, 1, 0x80445566u);
    auto dest = MakeFiltered(8, 8, false, 0xFF000000u);
    auto filter = std::make_shared<Tags::SwfFilter>();
    int calls = 0;
    // Stands in for the movie renderer: checks what it is given and draws the
    // bitmap's picture one pixel to the right, as a filter with an offset would.
    const SwfBitmapSurface::DrawIntoSurface draw = [&](DisplayObject* object,
                                                       const std::shared_ptr<SwfBitmapSurface>& target,
                                                       const Types::Matrix2D& matrix, const Types::ColorTransform&) {
        ++calls;
        auto* holder = dynamic_cast<DisplayObjectContainer*>(object);
        ASSERT_NE(holder, nullptr);
        ASSERT_EQ(holder->ScriptChildCount(), 1);
        auto* bitmap = dynamic_cast<BitmapObject*>(holder->GetScriptChildAt(0));
        ASSERT_NE(bitmap, nullptr);
        ASSERT_EQ(bitmap->filters.size(), 1u);
        EXPECT_EQ(bitmap->filters[0], filter);
        EXPECT_EQ(bitmap->smoothing, 0);
        EXPECT_EQ(matrix.a, 1.0f);
        EXPECT_EQ(target->width, 3);  // the rectangle (-1, 0, 4, 3) clipped to the source
        EXPECT_EQ(target->height, 3);
        EXPECT_FALSE(target->transparent);
        EXPECT_EQ(target->GetPixel32(0, 0), 0xFF000000u);
        const auto& picture = bitmap->surface;
        ASSERT_EQ(picture->width, 3);
        EXPECT_EQ(picture->GetPixel32(1, 1), 0xFF112233u);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x + 1 < 3; ++x) target->SetPixel32(x + 1, y, picture->GetPixel32(x, y) | 0xFF000000u);
    };
    dest->ApplyFilterThroughRenderer(source, -1, 0, 4, 3, 2, 2, filter, draw);
    EXPECT_EQ(calls, 1);
    // The clipped block starts one column right of the destination point.
    EXPECT_EQ(dest->GetPixel32(5, 3), 0xFF112233u);
    EXPECT_EQ(dest->GetPixel32(3, 3), 0xFF000000u);
    EXPECT_EQ(dest->GetPixel32(6, 3), 0xFF000000u);  // past the rectangle: lost

    // Nothing is drawn without a source, a filter, a callback or a rectangle.
    dest->ApplyFilterThroughRenderer(nullptr, 0, 0, 2, 2, 0, 0, filter, draw);
    dest->ApplyFilterThroughRenderer(source, 0, 0, 2, 2, 0, 0, nullptr, draw);
    dest->ApplyFilterThroughRenderer(source, 0, 0, 2, 2, 0, 0, filter, {});
    dest->ApplyFilterThroughRenderer(source, 6, 0, 2, 2, 0, 0, filter, draw);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace Veltrane::Display
