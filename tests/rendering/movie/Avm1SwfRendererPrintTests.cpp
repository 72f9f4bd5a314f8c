// Bitmap printing through the renderer: pages drawn into white page surfaces
// with the renderer's surface draw and read back, of hand-built display lists
// and of writer-made movies loaded into a runtime.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "base/GcHeap.h"
#include "base/SwfDiagnostics.h"
#include "core/SwfMovieContext.h"
#include "core/SwfRuntime.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "display/SwfTextureCache.h"
#include "display/SwfPrinting.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "os/SwfPrintJob.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "tests/gfx/GfxTestContext.h"
#include "tests/rendering/movie/RendererTestSupport.h"
#include "tests/support/SwfWriter.h"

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

// A job of any printable size and resolution.
class SizedPrintJob : public RecordingPrintJob {
public:
    SizedPrintJob(int32_t w, int32_t h, int32_t dpi) : w_(w), h_(h), dpi_(dpi) {}
    int32_t GetPrintableWidth() const override { return w_; }
    int32_t GetPrintableHeight() const override { return h_; }
    int32_t GetResolution() const override { return dpi_; }

private:
    int32_t w_, h_, dpi_;
};

// A runtime with one writer-made movie and the renderer and caches the shell would give it.
class PrintedMovie {
public:
    explicit PrintedMovie(const Testing::Bytes& bytes) : diagnostics_(std::make_shared<Core::SwfDiagnostics>()) {
        diagnostics_->SetLevel(0);
        runtime_ = Core::SwfRuntime::Create(diagnostics_);
        GcHeap::Instance().Pin(runtime_);
        renderer_ = std::make_unique<Avm1SwfRenderer>(diagnostics_.get());
        renderer_->SetMeshCacheResolver([this](int32_t movieId) { return MeshCacheFor(movieId); });
        runtime_->Load(bytes, Core::SwfQuality::High, false, false);
        runtime_->Update(1.0f / 24.0f);
    }
    ~PrintedMovie() {
        renderer_.reset();
        meshes_.clear();
        textures_.clear();
        runtime_->Unload();
        GcHeap::Instance().Unpin(runtime_);
        GcHeap::Instance().CollectNow(false);
    }
    PrintedMovie(const PrintedMovie&) = delete;
    PrintedMovie& operator=(const PrintedMovie&) = delete;

    Core::SwfRuntime& runtime() { return *runtime_; }
    Avm1SwfRenderer& renderer() { return *renderer_; }

private:
    SwfMeshCache* MeshCacheFor(int32_t movieId) {
        Core::SwfMovieContext* context = runtime_->FindMovieContext(movieId);
        if (context == nullptr || !context->movie) return nullptr;
        auto& meshes = meshes_[context->movieId];
        if (!meshes) {
            auto& textures = textures_[context->movieId];
            textures = std::make_unique<SwfTextureCache>(context->movie, diagnostics_, nullptr);
            meshes = std::make_unique<SwfMeshCache>(context->movie, diagnostics_, 2);
            Avm1SwfRenderer::InstallTextureSources(*meshes, *textures);
        }
        return meshes.get();
    }

    std::shared_ptr<Core::SwfDiagnostics> diagnostics_;
    Core::SwfRuntime* runtime_ = nullptr;
    std::map<int32_t, std::unique_ptr<SwfTextureCache>> textures_;
    std::map<int32_t, std::unique_ptr<SwfMeshCache>> meshes_;
    std::unique_ptr<Avm1SwfRenderer> renderer_;
};

// A 200 x 150 pixel movie on a grey background: a red 100 x 50 rectangle at the
// top left and a blue 50 x 50 square at (100, 50).
Testing::Bytes TwoRectanglePrintMovie() {
    Testing::SwfWriter writer(8, Testing::SwfRect{0, 4000, 0, 3000}, 24.0);
    writer.SetBackgroundColor(Testing::SwfRgba{128, 128, 128, 255});
    writer.DefineShape(1, Testing::SwfRect{0, 2000, 0, 1000}, Testing::SwfRgba{255, 0, 0, 255});
    writer.DefineShape(2, Testing::SwfRect{0, 1000, 0, 1000}, Testing::SwfRgba{0, 0, 255, 255});
    Testing::SwfPlaceObject red;
    red.depth = 1;
    red.characterId = 1;
    writer.PlaceObject2(red);
    Testing::SwfPlaceObject blue;
    blue.depth = 2;
    blue.characterId = 2;
    Testing::SwfMatrix at;
    at.translateX = 2000;
    at.translateY = 1000;
    blue.matrix = at;
    writer.PlaceObject2(blue);
    writer.ShowFrame();
    return writer.Build();
}

constexpr uint32_t kPageRed = 0xFFFF0000u, kPageBlue = 0xFF0000FFu, kPageWhite = 0xFFFFFFFFu;

struct PageSample {
    int32_t x, y;
    uint32_t colour;
};

void ExpectPageSamples(const RecordingPrintJob& job, const std::vector<PageSample>& samples, const char* what) {
    for (const PageSample& s : samples) {
        const uint32_t got = job.At(s.x, s.y);
        // Inside flat areas the colours are exact; allow a step of rounding per channel.
        for (int shift = 0; shift < 32; shift += 8) {
            const int a = static_cast<int>((got >> shift) & 255u), b = static_cast<int>((s.colour >> shift) & 255u);
            EXPECT_NEAR(a, b, 2) << what << " at " << s.x << "," << s.y << ": " << std::hex << got;
        }
    }
}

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
                                                 renderer.MakeSurfaceDraw()));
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
                                                 renderer.MakeSurfaceDraw()));
    EXPECT_EQ(job.At(40, 40), 0xFFFF0000u);
    EXPECT_EQ(job.At(70, 40), 0xFFFFFFFFu);
}

TEST_F(Avm1SwfRendererPrintTest, AWriterMadeMoviePrintsAtTheJobsResolution) {
    PrintedMovie movie(TwoRectanglePrintMovie());
    Core::SwfRuntime& runtime = movie.runtime();
    ASSERT_NE(runtime.rootClip, nullptr);
    ASSERT_EQ(runtime.rootClip->children.size(), 2u);
    // A window of another size and a zoom do not reach the page: it draws the root alone.
    runtime.stage->SetViewportSize(640, 200);
    runtime.stage->SetZoom(3.0f, {0, 0}, {0, 0});

    struct PageCase {
        const char* name;
        int32_t points[2];
        int32_t dpi;
        bool asBitmap;
        std::optional<Types::Rect> clip;
        int32_t size[2];
        std::vector<PageSample> samples;
    };
    const PageCase cases[] = {
        // 200 x 150 points at 144 dpi: scale 2; the movie fills the page; the background is not drawn.
        {"twice the size",
         {200, 150},
         144,
         false,
         std::nullopt,
         {400, 300},
         {{100, 50, kPageRed},
          {195, 95, kPageRed},
          {250, 150, kPageBlue},
          {295, 195, kPageBlue},
          {205, 50, kPageWhite},
          {250, 95, kPageWhite},
          {150, 150, kPageWhite},
          {350, 250, kPageWhite},
          {305, 150, kPageWhite}}},
        {"as a bitmap at 72 dpi",
         {200, 150},
         144,
         true,
         std::nullopt,
         {200, 150},
         {{50, 25, kPageRed}, {125, 75, kPageBlue}, {175, 125, kPageWhite}}},
        // The clip rectangle is in points: the left 50 points of the page stay white.
        {"clipped",
         {200, 150},
         144,
         false,
         Types::Rect{50, 0, 150, 150},
         {400, 300},
         {{50, 50, kPageWhite}, {99, 50, kPageWhite}, {101, 50, kPageRed}, {250, 150, kPageBlue}}},
        // A US letter page at 200 dpi: the stage fitted to the page (scale 3.06) then 200/72.
        {"letter",
         {612, 792},
         200,
         false,
         std::nullopt,
         {1700, 2200},
         {{400, 200, kPageRed},
          {840, 415, kPageRed},
          {1000, 600, kPageBlue},
          {1265, 840, kPageBlue},
          {1500, 200, kPageWhite},
          {400, 1500, kPageWhite},
          {1000, 1000, kPageWhite}}},
    };
    for (const PageCase& c : cases) {
        SizedPrintJob job(c.points[0], c.points[1], c.dpi);
        const Types::Matrix2D fit = Display::SwfPrinting::FitToPage(Types::Rect{0, 0, 200, 150}, job);
        ASSERT_TRUE(Display::SwfPrinting::RenderPage(&job, runtime.rootClip, fit, c.clip, c.asBitmap,
                                                     movie.renderer().MakeSurfaceDraw()))
            << c.name;
        EXPECT_EQ(Gfx::glGetError(), 0u) << c.name;
        ASSERT_EQ(job.pages.size(), 1u) << c.name;
        EXPECT_EQ(job.width, c.size[0]) << c.name;
        EXPECT_EQ(job.height, c.size[1]) << c.name;
        ASSERT_EQ(job.pages[0].size(), static_cast<size_t>(c.size[0]) * static_cast<size_t>(c.size[1])) << c.name;
        ExpectPageSamples(job, c.samples, c.name);
    }
}

TEST_F(Avm1SwfRendererPrintTest, PageSizesStayBoundedWhateverTheJobReports) {
    PrintedMovie movie(TwoRectanglePrintMovie());
    // 600 dpi on A4 steps down to 384 dpi; a page needing more than 16 million
    // pixels even at 72 dpi is refused before anything is drawn.
    SizedPrintJob a4(595, 842, 600);
    ASSERT_TRUE(Display::SwfPrinting::RenderPage(&a4, movie.runtime().rootClip, Types::Matrix2D(), std::nullopt, false,
                                                 movie.renderer().MakeSurfaceDraw()));
    EXPECT_EQ(a4.width, 3174);
    EXPECT_EQ(a4.height, 4491);
    ExpectPageSamples(a4, {{100, 100, kPageRed}, {700, 400, kPageBlue}, {2000, 3000, kPageWhite}}, "A4");
    for (const auto& points : {std::array<int32_t, 2>{100000, 100000}, std::array<int32_t, 2>{9000, 100}}) {
        SizedPrintJob huge(points[0], points[1], 72);
        EXPECT_FALSE(Display::SwfPrinting::RenderPage(&huge, movie.runtime().rootClip, Types::Matrix2D(), std::nullopt,
                                                      false, movie.renderer().MakeSurfaceDraw()));
        EXPECT_TRUE(huge.pages.empty());
    }
}

}  // namespace
}  // namespace Veltrane::Rendering
