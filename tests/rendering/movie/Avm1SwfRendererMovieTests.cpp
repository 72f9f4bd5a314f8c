// Writer-made movies loaded into a runtime and drawn as the player draws them:
// the stage through the renderer, each movie with its own mesh and texture
// caches. Also the first frames of the real movies of VELTRANE_REAL_SWF_DIR.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/GcHeap.h"
#include "base/SwfDiagnostics.h"
#include "core/LocalFiles.h"
#include "core/SwfMovieContext.h"
#include "core/SwfRuntime.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "display/SwfTextureCache.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/Graphics.h"
#include "gfx/Material.h"
#include "gfx/Mesh.h"
#include "gfx/RenderTexture.h"
#include "gfx/TextureCensus.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "tests/gfx/GfxTestContext.h"
#include "tests/rendering/movie/RendererTestSupport.h"
#include "tests/support/SwfStyledShapes.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::Rendering {
namespace {

using Testing::BitmapFill;
using Testing::Bytes;
using Testing::DefineSolidBitmap;
using Testing::DefineStyledRect;
using Testing::LinearGradientFill;
using Testing::Placement;
using Testing::PlaceObject3;
using Testing::RectangleRecords;
using Testing::SwfBitWriter;
using Testing::SwfByteWriter;
using Testing::SwfMatrix;
using Testing::SwfRect;
using Testing::SwfRgba;
using Testing::SwfTagStream;
using Testing::SwfWriter;

class Avm1SwfRendererMovieTest : public Gfx::Testing::GLContextTest {
protected:
    void TearDown() override {
        Gfx::GLState::SetRenderTarget(nullptr, 0, -1);
        Gfx::GLState::Reset();
    }
};

// A runtime holding one loaded movie, the per-movie caches and a renderer, as the shell keeps them.
class MoviePlayer {
public:
    MoviePlayer() : diagnostics_(std::make_shared<Core::SwfDiagnostics>()) {
        diagnostics_->SetLevel(0);
        runtime_ = Core::SwfRuntime::Create(diagnostics_);
        GcHeap::Instance().Pin(runtime_);
        renderer_ = std::make_unique<Avm1SwfRenderer>(diagnostics_.get());
        renderer_->SetMeshCacheResolver([this](int32_t movieId) { return MeshCacheFor(movieId); });
    }
    ~MoviePlayer() {
        renderer_.reset();
        caches_.clear();
        runtime_->Unload();
        GcHeap::Instance().Unpin(runtime_);
        GcHeap::Instance().CollectNow(false);
    }
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    void Load(const Bytes& bytes) {
        renderer_->ClearBitmapCaches();
        caches_.clear();
        runtime_->Load(bytes, Core::SwfQuality::Auto, false, false);
        // The shell hands the movie's background to the stage.
        if (runtime_->stage != nullptr) {
            runtime_->stage->movieBackgroundColor = runtime_->stageSettings.backgroundColor;
            runtime_->stage->backgroundColor = runtime_->stageSettings.backgroundColor;
        }
        // One frame period places the first frame.
        runtime_->Update(1.0f / 24.0f);
    }
    // Draws the stage into a fresh target of the given size.
    RendererTesting::RendererTarget Draw(int32_t width, int32_t height) {
        Display::Stage* stage = runtime_->stage;
        stage->SetViewportSize(static_cast<float>(width), static_cast<float>(height));
        RendererTesting::RendererTarget target(width, height);
        Gfx::CommandBuffer commands;
        renderer_->DrawFrame(&commands, stage, Gfx::RenderTargetIdentifier(target.texture.get()), width, height);
        Gfx::Graphics::ExecuteCommandBuffer(commands);
        return target;
    }
    Avm1SwfRenderer& renderer() { return *renderer_; }
    Core::SwfDiagnostics& diagnostics() { return *diagnostics_; }
    Core::SwfRuntime& runtime() { return *runtime_; }

private:
    struct Caches {
        std::unique_ptr<SwfTextureCache> textures;
        std::unique_ptr<SwfMeshCache> meshes;
    };
    SwfMeshCache* MeshCacheFor(int32_t movieId) {
        Core::SwfMovieContext* context = runtime_->FindMovieContext(movieId);
        if (context == nullptr || !context->movie) return nullptr;
        Caches& caches = caches_[context->movieId];
        if (!caches.meshes) {
            caches.textures = std::make_unique<SwfTextureCache>(context->movie, diagnostics_, nullptr);
            caches.meshes = std::make_unique<SwfMeshCache>(context->movie, diagnostics_, 2);
            Avm1SwfRenderer::InstallTextureSources(*caches.meshes, *caches.textures);
        }
        return caches.meshes.get();
    }

    std::shared_ptr<Core::SwfDiagnostics> diagnostics_;
    Core::SwfRuntime* runtime_ = nullptr;
    std::map<int32_t, Caches> caches_;
    std::unique_ptr<Avm1SwfRenderer> renderer_;
};

// DefineFont2 with one square glyph (0, -1024)..(1024, 0) mapped from 'A', with layout.
void DefineSquareFont(SwfTagStream& tags, uint16_t id) {
    SwfBitWriter glyph;
    RectangleRecords(glyph, SwfRect{0, 1024, -1024, 0});
    const Bytes& shape = glyph.Data();
    SwfByteWriter w;
    w.U16(id).U8(0x80).U8(0).U8(1).U8('S');
    w.U16(1);                                        // one glyph
    w.U16(4);                                        // its offset: after the two offsets
    w.U16(static_cast<uint16_t>(4 + shape.size()));  // code table offset
    w.Raw(shape);
    w.U8('A');
    w.U16(1024).U16(0).U16(0);  // ascent, descent, leading
    w.U16(1024);                // advance
    w.Rect(SwfRect{0, 1024, -1024, 0});
    w.U16(0);  // no kerning
    tags.Tag(48, w.Data());
}

// DefineText of one record: |count| glyphs 'A' of the square font at (x, y) twips, 20 px high.
void DefineSquareText(SwfTagStream& tags, uint16_t id, uint16_t fontId, int32_t x, int32_t y, int count,
                      SwfRgba colour) {
    SwfByteWriter w;
    w.U16(id).Rect(SwfRect{0, 4000, 0, 2000});
    w.Matrix(SwfMatrix{});
    w.U8(1).U8(12);                          // glyph bits, advance bits
    w.U8(0x80 | 0x08 | 0x04 | 0x02 | 0x01);  // font, colour, y, x
    w.U16(fontId).Rgb(colour);
    w.U16(static_cast<uint16_t>(x)).U16(static_cast<uint16_t>(y));
    w.U16(400);  // 20 px
    w.U8(static_cast<uint8_t>(count));
    SwfBitWriter b;
    for (int i = 0; i < count; ++i) {
        b.WriteBits(0, 1);
        b.WriteSignedBits(600, 12);  // 30 px apart
    }
    w.Raw(b.Data());
    w.U8(0);
    tags.Tag(11, w.Data());
}

TEST_F(Avm1SwfRendererMovieTest, WriterMadeSceneDrawsShapesGradientBitmapTextMaskFilterAndColourTransform) {
    // A 100 x 100 px stage.
    SwfWriter writer(8, SwfRect{0, 2000, 0, 2000}, 24);
    writer.SetBackgroundColor(SwfRgba{255, 255, 255, 255});
    writer.DefineShape(1, SwfRect{0, 1000, 0, 1000}, SwfRgba{255, 0, 0, 255}, 3);   // red 0..50
    writer.DefineShape(2, SwfRect{600, 1400, 0, 600}, SwfRgba{0, 0, 255, 255}, 3);  // blue 30..70 x 0..30
    DefineStyledRect(writer, 3, SwfRect{0, 2000, 1200, 1600},
                     LinearGradientFill(SwfRect{0, 2000, 1200, 1600}, SwfRgba{0, 0, 0, 255},
                                        SwfRgba{0, 255, 0, 255}));  // black to green, y 60..80
    DefineSolidBitmap(writer, 4, 4, 4, SwfRgba{255, 0, 255, 255});
    DefineStyledRect(writer, 5, SwfRect{1600, 2000, 0, 400}, BitmapFill(4, 100.0, 1600, 0));  // 80..100 x 0..20
    writer.DefineShape(6, SwfRect{0, 2000, 0, 1800}, SwfRgba{0, 0, 0, 255}, 3);               // clip: y 0..90
    writer.DefineShape(7, SwfRect{0, 2000, 1800, 2000}, SwfRgba{255, 255, 0, 255}, 3);        // yellow 90..100
    DefineSquareFont(writer, 8);
    DefineSquareText(writer, 9, 8, 200, 1100, 2, SwfRgba{0, 128, 0, 255});  // glyphs at x 10..30, 40..60, y 35..55
    Placement clip;
    clip.depth = 1;
    clip.id = 6;
    clip.clipDepth = 10;
    PlaceObject3(writer, clip);
    PlaceObject3(writer, Placement{2, 1});
    Placement tinted{3, 2};
    tinted.colourTransform = true;
    tinted.mul = {128, 256, 256, 256};  // half the red
    tinted.add = {128, 0, -255, 0};     // plus 128 red, no blue
    PlaceObject3(writer, tinted);
    PlaceObject3(writer, Placement{4, 3});
    PlaceObject3(writer, Placement{5, 5});
    Placement text{6, 9};
    text.shadow = true;  // a blue shadow 6 px right of each glyph
    PlaceObject3(writer, text);
    PlaceObject3(writer, Placement{11, 7});  // outside the clip's range
    writer.ShowFrame();

    MoviePlayer player;
    player.Load(writer.Build());
    ASSERT_NE(player.runtime().stage, nullptr);
    auto target = player.Draw(100, 100);
    EXPECT_EQ(Gfx::glGetError(), 0u);
    struct Sample {
        int x, y;
        std::array<int, 4> colour;
        int tolerance;
        const char* what;
    };
    const Sample samples[] = {
        {5, 5, {255, 0, 0, 255}, 0, "red shape"},
        {40, 10, {128, 0, 0, 255}, 1, "blue shape tinted: red 0 x 0.5 + 128, blue gone"},
        {60, 10, {128, 0, 0, 255}, 1, "tinted shape over the background"},
        {75, 45, {255, 255, 255, 255}, 0, "background"},
        {90, 10, {255, 0, 255, 255}, 0, "bitmap fill"},
        {97, 18, {255, 0, 255, 255}, 0, "bitmap fill corner"},
        {78, 10, {255, 255, 255, 255}, 0, "left of the bitmap"},
        {20, 45, {0, 128, 0, 255}, 0, "first glyph"},
        {50, 45, {0, 128, 0, 255}, 0, "second glyph"},
        {33, 45, {0, 0, 255, 255}, 0, "the first glyph's shadow over the red shape"},
        {38, 45, {255, 0, 0, 255}, 0, "between the glyphs: the red shape"},
        {63, 45, {0, 0, 255, 255}, 0, "the second glyph's shadow over the background"},
        {67, 45, {255, 255, 255, 255}, 0, "past the second shadow"},
        {35, 57, {255, 255, 255, 255}, 0, "below the glyphs"},
        {95, 95, {255, 255, 0, 255}, 0, "shape past the clip range"},
    };
    for (const Sample& s : samples) RendererTesting::ExpectRgbaNear(target.At(s.x, s.y), s.colour, s.tolerance, s.what);
    // The gradient runs black to green across the stage: column i holds ramp entry 2.56 i.
    for (int x : {5, 50, 95}) {
        const auto p = target.At(x, 70);
        EXPECT_EQ(p[0], 0) << x;
        EXPECT_NEAR(p[1], static_cast<int>((x + 0.5) * 2.56), 4) << x;
    }
    EXPECT_EQ(player.diagnostics().DistinctIssueCount(), 0);
}

TEST_F(Avm1SwfRendererMovieTest, WriterMadeDropShadowAndBlendModeFromPlaceObject3) {
    SwfWriter writer(8, SwfRect{0, 2000, 0, 2000}, 24);
    writer.SetBackgroundColor(SwfRgba{255, 0, 0, 255});
    writer.DefineShape(1, SwfRect{400, 1000, 400, 1000}, SwfRgba{255, 255, 255, 255}, 3);  // 20..50
    writer.DefineShape(2, SwfRect{1200, 1800, 400, 1000}, SwfRgba{0, 255, 0, 255}, 3);     // 60..90
    Placement shadowed{1, 1};
    shadowed.shadow = true;
    PlaceObject3(writer, shadowed);
    Placement lighten{2, 2};
    lighten.blendMode = 5;  // Lighten
    PlaceObject3(writer, lighten);
    writer.ShowFrame();

    MoviePlayer player;
    player.Load(writer.Build());
    auto target = player.Draw(100, 100);
    EXPECT_EQ(Gfx::glGetError(), 0u);
    RendererTesting::ExpectRgbaNear(target.At(30, 30), {255, 255, 255, 255}, 0, "shadowed square");
    RendererTesting::ExpectRgbaNear(target.At(53, 30), {0, 0, 255, 255}, 0, "its blue shadow 6 px right");
    RendererTesting::ExpectRgbaNear(target.At(57, 30), {255, 0, 0, 255}, 0, "past the shadow");
    RendererTesting::ExpectRgbaNear(target.At(75, 30), {255, 255, 0, 255}, 0, "lighten green over red");
    EXPECT_EQ(player.diagnostics().DistinctIssueCount(), 0);
}

// Live textures other than the graphics layer's pool of idle temporaries.
int64_t TexturesOutsideThePool() {
    return static_cast<int64_t>(Gfx::TextureCensus::Count()) -
           static_cast<int64_t>(Gfx::RenderTexture::TemporaryPool().size());
}

// Plays a movie of shapes, a bitmap fill, a filter and a destination-copy blend for two frames.
void PlayAndClose() {
    SwfWriter writer(8, SwfRect{0, 2000, 0, 2000}, 24);
    writer.SetBackgroundColor(SwfRgba{10, 20, 30, 255});
    writer.DefineShape(1, SwfRect{0, 1000, 0, 1000}, SwfRgba{255, 0, 0, 255}, 3);
    PlaceObject3(writer, Placement{1, 1});
    Placement shadowed{2, 1, 600, 600};
    shadowed.shadow = true;
    PlaceObject3(writer, shadowed);
    DefineSolidBitmap(writer, 2, 4, 4, SwfRgba{0, 255, 0, 255});
    DefineStyledRect(writer, 3, SwfRect{0, 400, 0, 400}, BitmapFill(2, 100.0, 0, 0));
    Placement darken{3, 3, 1000, 0};
    darken.blendMode = 6;  // through a destination copy
    PlaceObject3(writer, darken);
    writer.ShowFrame();
    MoviePlayer player;
    player.Load(writer.Build());
    player.Draw(100, 100);
    player.Draw(100, 100);
    EXPECT_EQ(Gfx::glGetError(), 0u);
}

TEST_F(Avm1SwfRendererMovieTest, LoadingAndUnloadingMoviesReturnsMaterialsMeshesAndTextures) {
    // The graphics layer keeps a few objects of its own once used (the blit material and quad, built-in textures).
    PlayAndClose();
    SwfMeshCache::DrainReleasedMeshes();
    const int64_t materials = Gfx::Material::GetLiveCount();
    const int64_t meshes = Gfx::Mesh::GetLiveCount();
    const int64_t textures = TexturesOutsideThePool();
    for (int round = 0; round < 3; ++round) PlayAndClose();
    // Meshes of a closed movie are released by the next frame, on the rendering thread.
    SwfMeshCache::DrainReleasedMeshes();
    EXPECT_EQ(Gfx::Material::GetLiveCount(), materials);
    EXPECT_EQ(Gfx::Mesh::GetLiveCount(), meshes);
    EXPECT_EQ(TexturesOutsideThePool(), textures);
}

TEST_F(Avm1SwfRendererMovieTest, RealMoviesDrawTheirFirstFrameWithoutAGlError) {
    namespace fs = std::filesystem;
    const char* folder = std::getenv("VELTRANE_REAL_SWF_DIR");
    if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "VELTRANE_REAL_SWF_DIR is not set";
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".swf") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty()) << "no .swf below " << folder;
    size_t avm1 = 0;
    for (const fs::path& path : files) {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(Core::ReadLocalFile(path.string(), bytes, error)) << path << ": " << error;
        MoviePlayer player;
        ASSERT_NO_THROW(player.Load(bytes)) << path;
        if (player.runtime().stage == nullptr) continue;
        player.Draw(320, 240);
        EXPECT_EQ(Gfx::glGetError(), 0u) << path;
        std::printf("drew %s: %u draw(s), %u object(s)\n", path.string().c_str(), player.renderer().GetDrawCallCount(),
                    player.renderer().GetVisitedObjectCount());
        ++avm1;
    }
    EXPECT_GT(avm1, 0u);
}

}  // namespace
}  // namespace Veltrane::Rendering
