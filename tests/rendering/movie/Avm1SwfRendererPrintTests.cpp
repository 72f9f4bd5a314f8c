// Bitmap printing through the renderer: a page drawn over white and read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "display/MovieClip.h"
#include "display/SwfPrinting.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "os/SwfPrintJob.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "tests/gfx/GfxTestContext.h"
#include "tests/rendering/movie/RendererTestSupport.h"

namespace Veltrane::Rendering {
namespace {

class Avm1SwfRendererPrintTest : public Gfx::Testing::GLContextTest {
protected:
    void TearDown() override {
        Gfx::GLState::SetRenderTarget(nullptr, 0, -1);
        Gfx::GLState::Reset();
    }
};

class RecordingPrintJob : public OS::ISwfPrintJob {
public:
    int32_t GetPrintableWidth() const override { return 100; }
    int32_t GetPrintableHeight() const override { return 80; }
    int32_t GetResolution() const override { return 144; }
    void AddPage(std::vector<uint32_t> pixels, int32_t width, int32_t height) override {
        pages.push_back(std::move(pixels));
        this->width = width;
        this->height = height;
    }
    uint32_t At(int32_t x, int32_t y) const { return pages.back()[static_cast<size_t>(y * width + x)]; }

    std::vector<std::vector<uint32_t>> pages;
    int32_t width = 0, height = 0;
};

TEST_F(Avm1SwfRendererPrintTest, PagesAreDrawnOverWhiteAtThePrintResolution) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    SwfMeshCache cache(nullptr, nullptr, 2);
    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    Display::MovieClip* clip = pool.Make<Display::MovieClip>();
    clip->matrix.tx = 4000;  // the object's own position plays no part on the page
    RendererTesting::PlaceRect(pool, clip, 1, RendererTesting::RectCharacter(1, 10, 10, 50, 40, 0xFF0000FFu));
    RecordingPrintJob job;
    ASSERT_TRUE(Display::SwfPrinting::RenderPage(&job, clip, Types::Matrix2D(), std::nullopt, false,
                                                 renderer.MakePrintPageDraw()));
    EXPECT_EQ(Gfx::glGetError(), 0u);
    ASSERT_EQ(job.pages.size(), 1u);
    EXPECT_EQ(job.width, 200) << "144 dpi: twice the points";
    EXPECT_EQ(job.height, 160);
    EXPECT_EQ(job.At(40, 40), 0xFFFF0000u) << "red, as ARGB";
    EXPECT_EQ(job.At(99, 79), 0xFFFF0000u);
    EXPECT_EQ(job.At(19, 40), 0xFFFFFFFFu) << "white around it";
    EXPECT_EQ(job.At(100, 40), 0xFFFFFFFFu);

    // A clip rectangle whites out the rest of the page.
    ASSERT_TRUE(Display::SwfPrinting::RenderPage(&job, clip, Types::Matrix2D(), Types::Rect{0, 0, 30, 80}, false,
                                                 renderer.MakePrintPageDraw()));
    EXPECT_EQ(job.At(40, 40), 0xFFFF0000u);
    EXPECT_EQ(job.At(70, 40), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace Veltrane::Rendering
