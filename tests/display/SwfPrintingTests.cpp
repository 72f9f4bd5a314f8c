#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "display/ShapeObject.h"
#include "display/SwfBitmapSurface.h"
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

// A draw that paints the whole surface black and remembers what it was given.
struct BlackDraw {
    Types::Matrix2D seen;
    std::shared_ptr<SwfBitmapSurface> surface;
    int calls = 0;
    PrintPageDraw Make() {
        return [this](DisplayObject*, const std::shared_ptr<SwfBitmapSurface>& s, const Types::Matrix2D& m,
                      const Types::ColorTransform& cx) {
            ++calls;
            seen = m;
            surface = s;
            EXPECT_FLOAT_EQ(cx.redMultiplier, 1);
            EXPECT_FLOAT_EQ(cx.alphaOffset, 0);
            for (std::int32_t y = 0; y < s->height; ++y)
                for (std::int32_t x = 0; x < s->width; ++x) s->SetPixel32(x, y, 0xFF000000u);
        };
    }
};

TEST(SwfPrintingTest, RenderPageDrawsScaledIntoAnOpaqueWhiteSurface) {
    FakeJob job(10, 10, 144);  // 20 x 20 pixels at 2x
    ShapeObject object;
    std::shared_ptr<SwfBitmapSurface> given;
    const PrintPageDraw draw = [&](DisplayObject* o, const std::shared_ptr<SwfBitmapSurface>& s,
                                   const Types::Matrix2D& m, const Types::ColorTransform&) {
        EXPECT_EQ(o, &object);
        given = s;
        EXPECT_EQ(s->width, 20);
        EXPECT_EQ(s->height, 20);
        EXPECT_FALSE(s->transparent);
        EXPECT_EQ(s->GetPixel32(7, 7), 0xFFFFFFFFu) << "the page starts white";
        EXPECT_FLOAT_EQ(m.a, 2);
        EXPECT_FLOAT_EQ(m.d, 2);
        EXPECT_FLOAT_EQ(m.tx, 200);
        EXPECT_FLOAT_EQ(m.ty, -60);
        s->SetPixel32(3, 4, 0xFF112233u);
        s->SetPixel32(19, 19, 0x80FF0000u);  // an opaque page keeps no alpha
    };
    Types::Matrix2D matrix;
    matrix.tx = 100;
    matrix.ty = -30;
    ASSERT_TRUE(SwfPrinting::RenderPage(&job, &object, matrix, std::nullopt, false, draw));
    ASSERT_EQ(job.pages.size(), 1u);
    const auto& page = job.pages[0];
    ASSERT_EQ(page.pixels.size(), 400u);
    EXPECT_EQ(page.pixels[4 * 20 + 3], 0xFF112233u) << "rows from the top";
    EXPECT_EQ(page.pixels[19 * 20 + 19], 0xFFFF0000u);
    EXPECT_EQ(page.pixels[0], 0xFFFFFFFFu);
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(given.use_count(), 1) << "the page surface is not kept";
}

TEST(SwfPrintingTest, ClipRectanglesWhitenEverythingOutside) {
    struct Case {
        const char* name;
        std::optional<Types::Rect> clip;  // points; the page is 10 x 10 points at 2x
        std::int32_t blackFrom, blackTo;  // columns and rows [from, to) left black
    };
    const Case cases[] = {
        {"none", std::nullopt, 0, 20},
        {"inside", Types::Rect{2, 2, 3, 3}, 4, 10},
        {"fractional edges widen", Types::Rect{2.2f, 2.2f, 2.6f, 2.6f}, 4, 10},
        {"reaching outside", Types::Rect{-5, -5, 8, 8}, 0, 6},
        {"entirely outside", Types::Rect{50, 50, 5, 5}, 0, 0},
        {"zero width on a pixel edge", Types::Rect{3, 0, 0, 10}, 0, 0},
        {"negative size", Types::Rect{5, 5, -3, -3}, 0, 0},
        {"NaN", Types::Rect{NAN, 0, 5, 5}, 0, 0},
    };
    for (const Case& c : cases) {
        FakeJob job(10, 10, 144);
        ShapeObject object;
        BlackDraw black;
        ASSERT_TRUE(SwfPrinting::RenderPage(&job, &object, Types::Matrix2D(), c.clip, false, black.Make())) << c.name;
        const auto& page = job.pages.at(0);
        int wrong = 0;
        for (std::int32_t y = 0; y < 20; ++y)
            for (std::int32_t x = 0; x < 20; ++x) {
                const bool inside = x >= c.blackFrom && x < c.blackTo && y >= c.blackFrom && y < c.blackTo;
                const std::uint32_t want = inside ? 0xFF000000u : 0xFFFFFFFFu;
                if (page.pixels[static_cast<std::size_t>(y * 20 + x)] != want) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

TEST(SwfPrintingTest, NothingIsDrawnForRefusedPages) {
    ShapeObject object;
    BlackDraw black;
    FakeJob fine(10, 10, 72);
    EXPECT_FALSE(SwfPrinting::RenderPage(nullptr, &object, Types::Matrix2D(), std::nullopt, false, black.Make()));
    EXPECT_FALSE(SwfPrinting::RenderPage(&fine, nullptr, Types::Matrix2D(), std::nullopt, false, black.Make()));
    EXPECT_FALSE(SwfPrinting::RenderPage(&fine, &object, Types::Matrix2D(), std::nullopt, false, PrintPageDraw()));
    for (const auto& [w, h] : {std::pair{0, 10}, std::pair{10, -1}, std::pair{100000, 100000}, std::pair{9000, 10}}) {
        // The last two would need more than 16 million pixels or 8191 a side even at 72 dpi.
        FakeJob job(w, h, 600);
        EXPECT_FALSE(SwfPrinting::RenderPage(&job, &object, Types::Matrix2D(), std::nullopt, false, black.Make()))
            << w << "x" << h;
        EXPECT_TRUE(job.pages.empty());
    }
    EXPECT_EQ(black.calls, 0);
    // printAsBitmap prints at 72 dpi whatever the job reports.
    FakeJob job(30, 20, 600);
    ASSERT_TRUE(SwfPrinting::RenderPage(&job, &object, Types::Matrix2D(), std::nullopt, true, black.Make()));
    EXPECT_EQ(job.pages.at(0).width, 30);
    EXPECT_EQ(job.pages.at(0).height, 20);
    EXPECT_FLOAT_EQ(black.seen.a, 1);
}

TEST(SwfPrintingTest, AThrowingDrawLeavesNoPageAndPassesTheErrorOn) {
    FakeJob job(10, 10, 72);
    ShapeObject object;
    std::shared_ptr<SwfBitmapSurface> kept;
    const PrintPageDraw draw = [&](DisplayObject*, const std::shared_ptr<SwfBitmapSurface>& s, const Types::Matrix2D&,
                                   const Types::ColorTransform&) {
        kept = s;
        throw std::runtime_error("draw failed");
    };
    EXPECT_THROW(SwfPrinting::RenderPage(&job, &object, Types::Matrix2D(), std::nullopt, false, draw),
                 std::runtime_error);
    EXPECT_TRUE(job.pages.empty());
    EXPECT_NE(kept, nullptr);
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
