#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "display/ShapeObject.h"
#include "display/SwfPrinting.h"
#include "os/SwfPrintJob.h"

namespace Veltrane::Display {
namespace {

class FakeJob : public OS::ISwfPrintJob {
public:
    FakeJob(std::int32_t w, std::int32_t h, std::int32_t dpi) : w_(w), h_(h), dpi_(dpi) {}
    std::int32_t GetPrintableWidth() const override { return w_; }
    std::int32_t GetPrintableHeight() const override { return h_; }
    std::int32_t GetResolution() const override { return dpi_; }
    void AddPage(std::vector<std::uint32_t> pixels, std::int32_t width, std::int32_t height) override {
        pages.push_back({std::move(pixels), width, height});
    }
    struct Page {
        std::vector<std::uint32_t> pixels;
        std::int32_t width;
        std::int32_t height;
    };
    std::vector<Page> pages;

private:
    std::int32_t w_, h_, dpi_;
};

TEST(SwfPrintingTest, PageSizesStepDownToTheLimits) {
    struct Case {
        std::int32_t w, h, dpi;
        bool bitmap;
        std::int32_t pageW, pageH;
        double chosenDpi;
    };
    const Case cases[] = {
        {612, 792, 200, false, 1700, 2200, 200},
        {612, 792, 200, true, 612, 792, 72},
        {595, 842, 600, false, 3174, 4491, 384},
        {612, 792, 50, false, 612, 792, 72},
    };
    for (const Case& c : cases) {
        const auto size = SwfPrinting::ChoosePageSize(c.w, c.h, c.dpi, c.bitmap);
        ASSERT_TRUE(size);
        EXPECT_EQ(size->width, c.pageW);
        EXPECT_EQ(size->height, c.pageH);
        EXPECT_NEAR(size->dpi, c.chosenDpi, 1e-9);
    }
    // Pages too large even at 72 dpi are refused instead of allocated.
    EXPECT_FALSE(SwfPrinting::ChoosePageSize(100000, 100000, 72, false));
    EXPECT_FALSE(SwfPrinting::ChoosePageSize(9000, 10, 72, false));
    EXPECT_FALSE(SwfPrinting::ChoosePageSize(0, 10, 72, false));
}

TEST(SwfPrintingTest, ClipWindowsAreCutToThePage) {
    auto window = SwfPrinting::ClipWindow(Types::Rect{-10, 5, 1000, 10}, 2.0, 100, 200);
    EXPECT_EQ(window.x0, 0);
    EXPECT_EQ(window.x1, 100);
    EXPECT_EQ(window.y0, 10);
    EXPECT_EQ(window.y1, 30);
    window = SwfPrinting::ClipWindow(Types::Rect{500, 500, 10, 10}, 1.0, 100, 200);
    EXPECT_EQ(window.x0, window.x1) << "entirely outside: an empty window";
    window = SwfPrinting::ClipWindow(Types::Rect{5, 5, 0, 10}, 1.0, 100, 200);
    EXPECT_EQ(window.x0, window.x1);
}

TEST(SwfPrintingTest, RenderPageDrawsScaledAndWhitensOutsideTheClip) {
    FakeJob job(10, 10, 144);  // 20 x 20 pixels at 2x
    ShapeObject object;
    Types::Matrix2D seen;
    bool disposed = false;
    const PrintPageDraw draw = [&](DisplayObject*, std::int32_t w, std::int32_t h, const Types::Matrix2D& m,
                                   const Types::ColorTransform&) {
        EXPECT_EQ(w, 20);
        EXPECT_EQ(h, 20);
        seen = m;
        return PrintPageRaster{[](std::int32_t, std::int32_t) { return 0xFF000000u; }, [&] { disposed = true; }};
    };
    Types::Matrix2D matrix;
    matrix.tx = 100;
    ASSERT_TRUE(SwfPrinting::RenderPage(&job, &object, matrix, Types::Rect{0, 0, 5, 10}, false, draw));
    EXPECT_TRUE(disposed);
    EXPECT_FLOAT_EQ(seen.a, 2);
    EXPECT_FLOAT_EQ(seen.tx, 200);
    ASSERT_EQ(job.pages.size(), 1u);
    EXPECT_EQ(job.pages[0].pixels[0], 0xFF000000u);
    EXPECT_EQ(job.pages[0].pixels[15], 0xFFFFFFFFu) << "outside the clip stays white";
    EXPECT_FALSE(SwfPrinting::RenderPage(&job, nullptr, matrix, std::nullopt, false, draw));
}

TEST(SwfPrintingTest, PageMatrices) {
    const Types::Rect r = SwfPrinting::TransformedRect(Types::Matrix2D{0, 1, -1, 0, 0, 0}, Types::Rect{0, 0, 100, 50});
    EXPECT_FLOAT_EQ(r.width, 50);
    EXPECT_FLOAT_EQ(r.height, 100);
    FakeJob job(612, 792, 72);
    const Types::Matrix2D fit = SwfPrinting::FitToPage(Types::Rect{0, 0, 0, 0}, job);
    EXPECT_FLOAT_EQ(fit.a, 1);
    const Types::Matrix2D half = SwfPrinting::FitToPage(Types::Rect{10, 0, 1224, 100}, job);
    EXPECT_FLOAT_EQ(half.a, 0.5f);
    EXPECT_FLOAT_EQ(half.tx, -100);
    ShapeObject object;
    object.SetMatrix(Types::Matrix2D{2, 0, 0, 2, 999, 999});
    const Types::Matrix2D page = SwfPrinting::ObjectPageMatrix(object, Types::Rect{10, 20, 5, 5});
    EXPECT_FLOAT_EQ(page.tx, -400);
    EXPECT_FLOAT_EQ(page.ty, -800);
}

}  // namespace
}  // namespace Veltrane::Display
