// BitmapData.draw's renderer path: a display object drawn into a script
// surface's GPU copy and read back through the surface.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "display/BitmapObject.h"
#include "display/MovieClip.h"
#include "display/SwfBitmapSurface.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "tags/SwfPlaceCommand.h"
#include "tests/gfx/GfxTestContext.h"
#include "tests/rendering/movie/RendererTestSupport.h"

namespace Veltrane::Rendering {
namespace {

class Avm1SwfRendererSurfaceDrawTest : public Gfx::Testing::GLContextTest {
protected:
    void TearDown() override {
        Gfx::GLState::SetRenderTarget(nullptr, 0, -1);
        Gfx::GLState::Reset();
    }
};

TEST_F(Avm1SwfRendererSurfaceDrawTest, DrawsUnderTheGivenMatrixIgnoringTheObjectsOwn) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    SwfMeshCache cache(nullptr, nullptr, 2);
    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    Display::MovieClip* clip = pool.Make<Display::MovieClip>();
    clip->matrix.tx = 4000;  // the object's own position plays no part
    RendererTesting::PlaceRect(pool, clip, 1, RendererTesting::RectCharacter(1, 0, 0, 10, 10, 0xFF0000FFu));
    auto surface = std::make_shared<Display::SwfBitmapSurface>(40, 20, false, 0xFFFFFFFFu);
    Types::Matrix2D matrix;
    matrix.tx = 20 * 20;  // 20 pixels right, in twips
    renderer.MakeSurfaceDraw()(clip, surface, matrix, Types::ColorTransform{});
    EXPECT_EQ(Gfx::glGetError(), 0u);
    EXPECT_EQ(surface->GetPixel32(25, 5), 0xFFFF0000u) << "red, as ARGB";
    EXPECT_EQ(surface->GetPixel32(5, 5), 0xFFFFFFFFu) << "left of it untouched";
    EXPECT_EQ(surface->GetPixel32(35, 15), 0xFFFFFFFFu);

    // A colour transform applies; a disposed surface is not drawn.
    Types::ColorTransform blue;
    blue.redMultiplier = 0;
    blue.blueOffset = 1;
    renderer.MakeSurfaceDraw()(clip, surface, Types::Matrix2D{}, blue);
    EXPECT_EQ(surface->GetPixel32(5, 5), 0xFF0000FFu);
    surface->disposed = true;
    renderer.MakeSurfaceDraw()(clip, surface, matrix, blue);
    surface->disposed = false;
    EXPECT_EQ(surface->GetPixel32(25, 5), 0xFFFF0000u);
}

TEST_F(Avm1SwfRendererSurfaceDrawTest, OversizedSurfacesAreDrawnInTilesOnTheirCpuPicture) {
    struct TextureLimit {
        TextureLimit() { Display::SwfBitmapSurface::SetMaxTextureSizeForTesting(64); }
        ~TextureLimit() { Display::SwfBitmapSurface::SetMaxTextureSizeForTesting(0); }
    } limit;
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    SwfMeshCache cache(nullptr, nullptr, 2);
    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    Display::MovieClip* clip = pool.Make<Display::MovieClip>();
    RendererTesting::PlaceRect(pool, clip, 1, RendererTesting::RectCharacter(1, 0, 0, 10, 10, 0xFF0000FFu));
    // 90 x 90 pixels at (5, 5), cut by the surface's bottom: four 64-pixel tiles
    // counted from the object's corner.
    Types::Matrix2D matrix;
    matrix.a = 9;
    matrix.d = 9;
    matrix.tx = 5 * 20;
    matrix.ty = 5 * 20;
    struct Case {
        bool transparent;
        std::uint32_t background;
        float alpha;
        std::uint32_t inside;
    };
    for (const Case& c : {Case{false, 0xFFFFFFFFu, 1.0f, 0xFFFF0000u}, Case{true, 0u, 1.0f, 0xFFFF0000u},
                          Case{true, 0u, 0.5f, 0x80FF0000u}}) {
        SCOPED_TRACE(c.transparent ? (c.alpha < 1 ? "half-transparent draw" : "transparent") : "opaque");
        auto surface = std::make_shared<Display::SwfBitmapSurface>(100, 80, c.transparent, c.background);
        ASSERT_TRUE(surface->oversized);
        Types::ColorTransform cx;
        cx.alphaMultiplier = c.alpha;
        renderer.MakeSurfaceDraw()(clip, surface, matrix, cx);
        EXPECT_EQ(Gfx::glGetError(), 0u);
        // No GPU copy was started: the picture stays on the CPU at full size.
        EXPECT_FALSE(surface->gpuAuthoritative);
        EXPECT_FALSE(surface->gpu->current);
        for (const auto& [x, y] : {std::pair{5, 5}, std::pair{68, 68}, std::pair{69, 69}, std::pair{94, 79},
                                   std::pair{69, 5}, std::pair{5, 69}, std::pair{40, 75}}) {
            const std::uint32_t pixel = surface->GetPixel32(x, y);
            EXPECT_NEAR(double(pixel >> 24), double(c.inside >> 24), 2.0) << x << "," << y;
            EXPECT_EQ(pixel & 0x00FFFFFFu, c.inside & 0x00FFFFFFu) << x << "," << y;
        }
        for (const auto& [x, y] : {std::pair{4, 10}, std::pair{95, 10}, std::pair{10, 4}, std::pair{0, 0},
                                   std::pair{99, 79}, std::pair{4, 79}})
            EXPECT_EQ(surface->GetPixel32(x, y), c.background) << x << "," << y;
    }
}

// Red over a whole 40 x 20 surface, drawn by a clip of one rectangle (written
// on the CPU when untinted) or of two (rendered), limited by a clip rectangle.
TEST_F(Avm1SwfRendererSurfaceDrawTest, ScriptDrawsWithAClipChangeOnlyThePixelsInsideIt) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    SwfMeshCache cache(nullptr, nullptr, 2);
    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    Display::MovieClip* oneRect = pool.Make<Display::MovieClip>();
    const std::shared_ptr<Tags::SwfShapeCharacter> red = RendererTesting::RectCharacter(1, 0, 0, 10, 10, 0xFF0000FFu);
    RendererTesting::PlaceRect(pool, oneRect, 1, red)->shapeData = red->GetShapeData();
    Display::MovieClip* twoRects = pool.Make<Display::MovieClip>();
    RendererTesting::PlaceRect(pool, twoRects, 1, RendererTesting::RectCharacter(1, 0, 0, 10, 10, 0xFF0000FFu));
    // The second lies off the surface: two children take the render path.
    RendererTesting::PlaceRect(pool, twoRects, 2, RendererTesting::RectCharacter(2, 20, 20, 21, 21, 0xFF0000FFu));
    Types::Matrix2D matrix;
    matrix.a = 4;
    matrix.d = 2;
    struct Case {
        const char* name;
        Types::RectInt clip;
        Types::RectInt changed;  // left, top, right, bottom
    };
    const Case cases[] = {
        {"inside", {5, 3, 10, 6}, {5, 3, 15, 9}},
        {"partly outside", {-5, 12, 20, 20}, {0, 12, 15, 20}},
        {"negative sizes", {15, 9, -10, -6}, {5, 3, 15, 9}},
        {"covering", {-1, -1, 100, 100}, {0, 0, 40, 20}},
        {"empty", {5, 3, 0, 6}, {0, 0, 0, 0}},
        {"beside", {40, 0, 10, 10}, {0, 0, 0, 0}},
    };
    struct Look {
        const char* name;
        bool transparent;
        std::uint32_t background;
        float alpha;
        std::uint32_t drawn;
    };
    // Half-transparent red over half-transparent blue: alpha 0.75, red 2/3, blue 1/3.
    const Look looks[] = {{"opaque", false, 0xFF336699u, 1.0f, 0xFFFF0000u},
                          {"transparent", true, 0x800000FFu, 0.5f, 0xBFAA0055u}};
    const auto near = [](std::uint32_t a, std::uint32_t b) {
        for (int shift = 0; shift < 32; shift += 8) {
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 3) return false;
        }
        return true;
    };
    for (const auto& [object, samples] :
         {std::pair{oneRect, 1}, std::pair{twoRects, 1}, std::pair{oneRect, 4}, std::pair{twoRects, 4}}) {
        // Multisampled targets are seeded and resolved without changing the pixels.
        renderer.SetAntiAliasingSamples(samples);
        for (const Look& look : looks) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(object == oneRect ? "one rectangle " : "two rectangles ") +
                             std::to_string(samples) + " " + look.name + " " + c.name);
                auto surface = std::make_shared<Display::SwfBitmapSurface>(40, 20, look.transparent, look.background);
                // A picture on the GPU already: the rest of it must survive.
                surface->FillRect(0, 0, 40, 20, look.background);
                Types::ColorTransform cx;
                cx.alphaMultiplier = look.alpha;
                EXPECT_TRUE(renderer.DrawIntoScriptSurface(object, surface, matrix, cx, c.clip));
                EXPECT_EQ(Gfx::glGetError(), 0u);
                // The CPU writes only untinted rectangles.
                const bool rendered = object == twoRects || look.alpha != 1.0f;
                if (c.changed.width > 0) {
                    EXPECT_EQ(surface->gpuAuthoritative, rendered);
                }
                int wrong = 0;
                for (int32_t y = 0; y < 20; ++y) {
                    for (int32_t x = 0; x < 40; ++x) {
                        const bool inside =
                            x >= c.changed.x && x < c.changed.width && y >= c.changed.y && y < c.changed.height;
                        const std::uint32_t pixel = surface->GetPixel32(x, y);
                        if (!near(pixel, inside ? look.drawn : look.background) && wrong++ < 4) {
                            ADD_FAILURE() << x << "," << y << " " << std::hex << pixel;
                        }
                    }
                }
                EXPECT_EQ(wrong, 0);
            }
        }
    }
}

TEST_F(Avm1SwfRendererSurfaceDrawTest, AClipOnAnOversizedSurfaceIsLeftToTheCaller) {
    struct TextureLimit {
        TextureLimit() { Display::SwfBitmapSurface::SetMaxTextureSizeForTesting(64); }
        ~TextureLimit() { Display::SwfBitmapSurface::SetMaxTextureSizeForTesting(0); }
    } limit;
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    SwfMeshCache cache(nullptr, nullptr, 2);
    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    Display::MovieClip* clip = pool.Make<Display::MovieClip>();
    RendererTesting::PlaceRect(pool, clip, 1, RendererTesting::RectCharacter(1, 0, 0, 10, 10, 0xFF0000FFu));
    RendererTesting::PlaceRect(pool, clip, 2, RendererTesting::RectCharacter(2, 0, 0, 1, 1, 0xFF0000FFu));
    auto surface = std::make_shared<Display::SwfBitmapSurface>(100, 80, false, 0xFFFFFFFFu);
    ASSERT_TRUE(surface->oversized);
    Types::Matrix2D matrix;
    matrix.a = 10;
    matrix.d = 8;
    // Not applied, and nothing drawn: the caller restores around an unclipped draw.
    EXPECT_FALSE(renderer.DrawIntoScriptSurface(clip, surface, matrix, {}, Types::RectInt{10, 10, 20, 20}));
    EXPECT_EQ(surface->GetPixel32(15, 15), 0xFFFFFFFFu);
    EXPECT_FALSE(renderer.DrawIntoScriptSurface(clip, surface, matrix, {}, std::nullopt));
    EXPECT_EQ(Gfx::glGetError(), 0u);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{15, 15}, std::pair{70, 70}, std::pair{99, 79}})
        EXPECT_EQ(surface->GetPixel32(x, y), 0xFFFF0000u) << x << "," << y;
}

// A clip layer inside the drawn object masks its siblings in the bitmap too.
TEST_F(Avm1SwfRendererSurfaceDrawTest, ClipLayersMaskInsideScriptDraws) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    SwfMeshCache cache(nullptr, nullptr, 2);
    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    Display::MovieClip* clip = pool.Make<Display::MovieClip>();
    RendererTesting::PlaceRect(pool, clip, 1, RendererTesting::RectCharacter(1, 0, 0, 10, 20, 0xFFFFFFFFu))->clipDepth =
        3;
    RendererTesting::PlaceRect(pool, clip, 2, RendererTesting::RectCharacter(2, 0, 0, 40, 20, 0xFF0000FFu));
    for (const std::optional<Types::RectInt>& area :
         {std::optional<Types::RectInt>(), std::optional<Types::RectInt>(Types::RectInt{2, 2, 30, 10})}) {
        SCOPED_TRACE(area ? "clipped" : "whole");
        auto surface = std::make_shared<Display::SwfBitmapSurface>(40, 20, false, 0xFF000000u);
        renderer.DrawIntoScriptSurface(clip, surface, Types::Matrix2D{}, Types::ColorTransform{}, area);
        EXPECT_EQ(Gfx::glGetError(), 0u);
        EXPECT_EQ(surface->GetPixel32(5, 5), 0xFFFF0000u) << "inside the mask";
        EXPECT_EQ(surface->GetPixel32(20, 5), 0xFF000000u) << "masked away";
    }
}

// A bitmap drawn into its own surface reads the picture as it was before the draw.
TEST_F(Avm1SwfRendererSurfaceDrawTest, ABitmapDrawnIntoItselfReadsTheUnchangedPicture) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    auto surface = std::make_shared<Display::SwfBitmapSurface>(64, 4, false, 0xFF000000u);
    const auto colour = [](int32_t x) { return 0xFF000000u | std::uint32_t(x * 4) << 16 | 0x80u; };
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 64; ++x) surface->SetPixel32(x, y, colour(x));
    }
    Display::MovieClip* clip = pool.Make<Display::MovieClip>();
    auto* bitmap = pool.Make<Display::BitmapObject>();
    bitmap->surface = surface;
    bitmap->smoothing = 0;
    clip->PlaceChildAtDepth(bitmap, 1);
    Types::Matrix2D shift;
    shift.tx = 3 * 20;
    std::vector<std::uint32_t> expected(64);
    for (int32_t x = 0; x < 64; ++x) expected[x] = colour(x);
    for (int pass = 0; pass < 2; ++pass) {
        // The second pass starts from a picture already on the GPU.
        SCOPED_TRACE(pass);
        for (int32_t x = 63; x >= 3; --x) expected[x] = expected[x - 3];
        renderer.MakeSurfaceDraw()(clip, surface, shift, Types::ColorTransform{});
        EXPECT_EQ(Gfx::glGetError(), 0u);
        EXPECT_TRUE(surface->gpuAuthoritative);
        for (int32_t x = 0; x < 64; ++x) EXPECT_EQ(surface->GetPixel32(x, 1), expected[x]) << x;
    }
}

// With samples asked for, an edge through the middle of a pixel is blended.
TEST_F(Avm1SwfRendererSurfaceDrawTest, ScriptDrawsUseTheRenderersSampleCount) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    SwfMeshCache cache(nullptr, nullptr, 2);
    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    Display::MovieClip* clip = pool.Make<Display::MovieClip>();
    RendererTesting::PlaceRect(pool, clip, 1, RendererTesting::RectCharacter(1, 0, 0, 10.5f, 10, 0xFF0000FFu));
    RendererTesting::PlaceRect(pool, clip, 2, RendererTesting::RectCharacter(2, 40, 40, 41, 41, 0xFF0000FFu));
    for (const int32_t samples : {1, 4}) {
        SCOPED_TRACE(samples);
        renderer.SetAntiAliasingSamples(samples);
        if (renderer.GetAntiAliasingSamples() != samples) GTEST_SKIP() << "the device has fewer samples";
        for (const std::optional<Types::RectInt>& area :
             {std::optional<Types::RectInt>(), std::optional<Types::RectInt>(Types::RectInt{5, 0, 10, 10})}) {
            auto surface = std::make_shared<Display::SwfBitmapSurface>(20, 10, false, 0xFFFFFFFFu);
            renderer.DrawIntoScriptSurface(clip, surface, Types::Matrix2D{}, Types::ColorTransform{}, area);
            EXPECT_EQ(Gfx::glGetError(), 0u);
            EXPECT_EQ(surface->GetPixel32(9, 5), 0xFFFF0000u);
            const std::uint32_t green = (surface->GetPixel32(10, 5) >> 8) & 0xFF;
            if (samples == 1) {
                EXPECT_TRUE(green == 0 || green == 255) << green;
            } else {
                EXPECT_NEAR(double(green), 128.0, 40.0);
            }
        }
    }
}

// The bounds a script draw can change: the object's, its filters' reach and
// four pixels more, cut to the bitmap.
TEST_F(Avm1SwfRendererSurfaceDrawTest, ScriptDrawBoundsCoverTheObjectAndItsFilters) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    SwfMeshCache cache(nullptr, nullptr, 2);
    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    Display::MovieClip* clip = pool.Make<Display::MovieClip>();
    RendererTesting::PlaceRect(pool, clip, 1, RendererTesting::RectCharacter(1, 10, 10, 20, 20, 0xFF0000FFu));
    Types::Matrix2D shift;
    shift.tx = 30 * 20;
    const std::optional<Types::RectInt> plain = renderer.ScriptDrawBounds(clip, 100, 100, shift);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, (Types::RectInt{36, 6, 18, 18}));
    // Cut to the bitmap, and none off it.
    EXPECT_EQ(renderer.ScriptDrawBounds(clip, 45, 12, shift), (Types::RectInt{36, 6, 9, 6}));
    EXPECT_EQ(renderer.ScriptDrawBounds(clip, 30, 100, shift), std::nullopt);
    auto blur = std::make_shared<Tags::SwfFilter>();
    blur->Type = Tags::SwfFilterType::Blur;
    blur->BlurX = 16;
    blur->BlurY = 16;
    blur->Passes = 1;
    clip->filters = {blur};
    const std::optional<Types::RectInt> blurred = renderer.ScriptDrawBounds(clip, 100, 100, shift);
    ASSERT_TRUE(blurred);
    EXPECT_LT(blurred->x, plain->x);
    EXPECT_GT(blurred->x + blurred->width, plain->x + plain->width);
}

// Large surfaces are redrawn only in a power-of-two region around the object.
TEST_F(Avm1SwfRendererSurfaceDrawTest, LargeSurfacesAreRedrawnAroundTheObject) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    SwfMeshCache cache(nullptr, nullptr, 2);
    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    Display::MovieClip* clip = pool.Make<Display::MovieClip>();
    RendererTesting::PlaceRect(pool, clip, 1, RendererTesting::RectCharacter(1, 0, 0, 10, 10, 0xFF0000FFu));
    RendererTesting::PlaceRect(pool, clip, 2, RendererTesting::RectCharacter(2, 2, 2, 3, 3, 0xFF0000FFu));
    const auto at = [](float x, float y, float scale = 1) {
        Types::Matrix2D m;
        m.a = scale;
        m.d = scale;
        m.tx = x * 20;
        m.ty = y * 20;
        return m;
    };
    struct Case {
        const char* name;
        int32_t width, height;
        Types::Matrix2D matrix;
        std::optional<Types::RectInt> region;
    };
    const Case cases[] = {
        {"small object", 1024, 1024, at(500, 500), Types::RectInt{496, 496, 64, 64}},
        {"by the far edges", 1024, 1024, at(1015, 1015), Types::RectInt{960, 960, 64, 64}},
        {"wider", 1024, 1024, at(100, 100, 20), Types::RectInt{96, 96, 256, 256}},
        {"more than half", 1024, 512, at(0, 0, 60), std::nullopt},
        {"small surface", 200, 200, at(50, 50), std::nullopt},
        {"off the surface", 1024, 1024, at(2000, 0), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto surface = std::make_shared<Display::SwfBitmapSurface>(c.width, c.height, false, 0xFFFFFFFFu);
        EXPECT_EQ(renderer.ChooseScriptDrawRegion(clip, *surface, c.matrix), c.region);
    }
    // Drawn in its region, the object lands where it belongs and nothing else changes.
    auto surface = std::make_shared<Display::SwfBitmapSurface>(1024, 1024, false, 0xFF336699u);
    surface->FillRect(0, 0, 1024, 1024, 0xFF336699u);
    renderer.DrawIntoScriptSurface(clip, surface, at(500, 500), Types::ColorTransform{}, std::nullopt);
    EXPECT_EQ(Gfx::glGetError(), 0u);
    for (const auto& [x, y] : {std::pair{500, 500}, std::pair{509, 509}, std::pair{505, 502}})
        EXPECT_EQ(surface->GetPixel32(x, y), 0xFFFF0000u) << x << "," << y;
    for (const auto& [x, y] : {std::pair{499, 505}, std::pair{510, 505}, std::pair{10, 10}, std::pair{600, 600},
                               std::pair{1023, 0}, std::pair{0, 1023}})
        EXPECT_EQ(surface->GetPixel32(x, y), 0xFF336699u) << x << "," << y;
}

// An area too large for one target's memory is drawn in tiles, with the
// same picture.
TEST_F(Avm1SwfRendererSurfaceDrawTest, LargeAreasAreDrawnInTilesWithTheSamePicture) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    SwfMeshCache cache(nullptr, nullptr, 2);
    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    Display::MovieClip* clip = pool.Make<Display::MovieClip>();
    // A masked red square and a half-transparent blue one across it, turned a little.
    RendererTesting::PlaceRect(pool, clip, 1, RendererTesting::RectCharacter(1, 0, 0, 100, 60, 0xFFFFFFFFu))
        ->clipDepth = 2;
    RendererTesting::PlaceRect(pool, clip, 2, RendererTesting::RectCharacter(2, 10, 10, 150, 90, 0xFF0000FFu));
    RendererTesting::PlaceRect(pool, clip, 3, RendererTesting::RectCharacter(3, 40, 20, 130, 110, 0x0000FF80u));
    Types::Matrix2D matrix;
    matrix.a = 1.7f;
    matrix.b = 0.3f;
    matrix.c = -0.2f;
    matrix.d = 1.5f;
    matrix.tx = 30 * 20;
    struct Budget {
        ~Budget() { Avm1SwfRenderer::SetScriptLayerBudgetForTesting(0); }
    } budget;
    for (const int32_t samples : {1, 4}) {
        SCOPED_TRACE(samples);
        renderer.SetAntiAliasingSamples(samples);
        std::vector<std::shared_ptr<Display::SwfBitmapSurface>> drawn;
        for (const int64_t bytes : {int64_t{0}, int64_t{20000}}) {
            Avm1SwfRenderer::SetScriptLayerBudgetForTesting(bytes);
            auto surface = std::make_shared<Display::SwfBitmapSurface>(300, 200, true, 0x4000FF00u);
            renderer.DrawIntoScriptSurface(clip, surface, matrix, Types::ColorTransform{},
                                           Types::RectInt{20, 10, 250, 170});
            EXPECT_EQ(Gfx::glGetError(), 0u);
            drawn.push_back(surface);
        }
        // Tiles are rasterised apart: a pixel whose centre lies on a slanted
        // edge may fall either way, nothing else may differ.
        int differing = 0;
        for (int32_t y = 0; y < 200; ++y) {
            for (int32_t x = 0; x < 300; ++x) {
                const std::uint32_t a = drawn[0]->GetPixel32(x, y), b = drawn[1]->GetPixel32(x, y);
                bool same = true;
                for (int shift = 0; shift < 32; shift += 8)
                    same = same && std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) <= 1;
                differing += same ? 0 : 1;
            }
        }
        EXPECT_LT(differing, 60) << "of 60000";
        EXPECT_EQ(drawn[1]->GetPixel32(100, 40), 0xFFFF0000u) << "inside the mask";
        EXPECT_EQ(drawn[1]->GetPixel32(250, 150), 0x4000FF00u) << "masked away";
        EXPECT_EQ(drawn[1]->GetPixel32(5, 5), 0x4000FF00u) << "outside the clip";
    }
}

}  // namespace
}  // namespace Veltrane::Rendering
