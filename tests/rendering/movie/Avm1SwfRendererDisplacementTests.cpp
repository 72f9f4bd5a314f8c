// The displacement map pass: map channels move pixels of the filtered image,
// the edge modes, the map's placement, and maps that cannot be used.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/SwfDiagnostics.h"
#include "display/MovieClip.h"
#include "display/SwfBitmapSurface.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/Graphics.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "tags/SwfPlaceCommand.h"
#include "tests/gfx/GfxTestContext.h"
#include "tests/rendering/movie/RendererTestSupport.h"

namespace Veltrane::Rendering {
namespace {

using RendererTesting::ExpectRgbaNear;
using Rgba = std::array<int, 4>;

constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlack{0, 0, 0, 255};

class Avm1SwfRendererDisplacementTest : public Gfx::Testing::GLContextTest {
protected:
    void TearDown() override {
        Gfx::GLState::SetRenderTarget(nullptr, 0, -1);
        Gfx::GLState::Reset();
    }
};

// A clip over (20, 20)-(80, 80) on black, split in two colours: red then
// green, left and right (or top and bottom) of the middle. The filter region
// is the clip's 60 x 60 pixels, so image pixel i is stage pixel 20 + i.
struct SplitScene {
    DisplayTesting::DisplayObjectPool pool;
    Core::SwfDiagnostics diagnostics;
    Avm1SwfRenderer renderer{&diagnostics};
    SwfMeshCache cache{nullptr, nullptr, 2};
    Display::Stage* stage = nullptr;
    Display::MovieClip* clip = nullptr;

    // The split runs from |low| through |middle| to |high| stage pixels on a
    // stage of |side| pixels shown in the 100 x 100 target.
    explicit SplitScene(bool vertical, float low = 20, float middle = 50, float high = 80, int32_t side = 100) {
        renderer.SetMeshCacheResolver([this](int32_t) { return &cache; });
        stage = pool.Make<Display::Stage>();
        RendererTesting::RendererStage(*stage, {0, 0, 0, 255});
        stage->frameRect = {0, side * 20, 0, side * 20};
        stage->UpdateViewTransform();
        clip = pool.Make<Display::MovieClip>();
        stage->PlaceChildAtDepth(clip, 1);
        using RendererTesting::PlaceRect;
        using RendererTesting::RectCharacter;
        if (vertical) {
            PlaceRect(pool, clip, 1, RectCharacter(1, low, low, high, middle, 0xFF0000FFu));
            PlaceRect(pool, clip, 2, RectCharacter(2, low, middle, high, high, 0xFF00FF00u));
        } else {
            PlaceRect(pool, clip, 1, RectCharacter(1, low, low, middle, high, 0xFF0000FFu));
            PlaceRect(pool, clip, 2, RectCharacter(2, middle, low, high, high, 0xFF00FF00u));
        }
    }
    RendererTesting::RendererTarget Draw() {
        RendererTesting::RendererTarget target(100, 100);
        Gfx::CommandBuffer commands;
        renderer.DrawFrame(&commands, stage, Gfx::RenderTargetIdentifier(target.texture.get()), 100, 100);
        Gfx::Graphics::ExecuteCommandBuffer(commands);
        EXPECT_EQ(Gfx::glGetError(), 0u);
        return target;
    }
};

// An opaque map of one colour (0xAARRGGBB).
std::shared_ptr<Display::SwfBitmapSurface> Map(int32_t width, int32_t height, uint32_t argb) {
    auto surface = std::make_shared<Display::SwfBitmapSurface>(width, height, false, argb);
    surface->FillRect(0, 0, width, height, argb);
    ++surface->version;
    return surface;
}

std::shared_ptr<Tags::SwfFilter> Displacement(std::shared_ptr<Display::SwfBitmapSurface> map, int32_t componentX,
                                              int32_t componentY, float scale, uint8_t mode) {
    auto f = std::make_shared<Tags::SwfFilter>();
    f->Type = Tags::SwfFilterType::DisplacementMap;
    f->MapBitmap = std::move(map);
    f->ComponentX = componentX;
    f->ComponentY = componentY;
    f->ScaleX = scale;
    f->ScaleY = scale;
    f->MapMode = mode;
    return f;
}

TEST_F(Avm1SwfRendererDisplacementTest, RedOf138MovesTenPixelsAndTheModesDecideTheEdge) {
    // Red 138, scale 256: every pixel reads the image 10 pixels to its right.
    // Stage x 75 is image pixel 55, whose source (65) lies past the right edge.
    struct Case {
        const char* name;
        uint8_t mode;
        Types::Color32 colour;
        Rgba past;
        int tolerance;
    };
    const Case cases[] = {
        {"wrap: 5 in from the left edge", 0, {}, kRed, 1},
        // The clamped sample sits on the edge and its wrapping taps mix in the far edge.
        {"clamp: the edge mixed with the far edge", 1, {}, {128, 128, 0, 255}, 2},
        {"ignore: keeps its own colour", 2, {}, kGreen, 1},
        {"colour: the fill colour", 3, {0, 0, 255, 255}, {0, 0, 255, 255}, 1},
        {"colour with alpha 0: transparent", 3, {0, 0, 255, 0}, kBlack, 1},
    };
    SplitScene scene(false);
    for (const Case& c : cases) {
        auto filter = Displacement(Map(100, 100, 0xFF8A8080u), 1, 2, 256, c.mode);
        filter->Color = c.colour;
        scene.clip->filters = {filter};
        auto target = scene.Draw();
        ExpectRgbaNear(target.At(25, 50), kRed, 1, std::string(c.name) + ": red reads red");
        ExpectRgbaNear(target.At(45, 50), kGreen, 1, std::string(c.name) + ": 10 pixels left of green reads green");
        ExpectRgbaNear(target.At(65, 50), kGreen, 1, std::string(c.name) + ": inside");
        ExpectRgbaNear(target.At(75, 50), c.past, c.tolerance, c.name);
        ExpectRgbaNear(target.At(10, 50), kBlack, 0, std::string(c.name) + ": outside the region");
    }
    EXPECT_EQ(scene.diagnostics.DistinctIssueCount(), 0);
}

TEST_F(Avm1SwfRendererDisplacementTest, OnlyTheSelectedChannelMovesItsAxis) {
    // Green 138 moves downwards when componentY selects green; 0, 3 and red do not.
    struct Case {
        int32_t componentY;
        Rgba above;
    };
    const Case cases[] = {{2, kGreen}, {0, kRed}, {3, kRed}, {1, kRed}};
    SplitScene scene(true);
    for (const Case& c : cases) {
        scene.clip->filters = {Displacement(Map(100, 100, 0xFF808A80u), 0, c.componentY, 256, 0)};
        auto target = scene.Draw();
        const std::string name = "componentY " + std::to_string(c.componentY);
        ExpectRgbaNear(target.At(50, 45), c.above, 1, name + ": 5 above the split");
        ExpectRgbaNear(target.At(50, 35), kRed, 1, name + ": 15 above the split");
        ExpectRgbaNear(target.At(50, 55), kGreen, 1, name + ": below the split");
    }
}

TEST_F(Avm1SwfRendererDisplacementTest, NeutralMapsLeaveTheImageAndTheMapCoversOnlyItsPlace) {
    SplitScene scene(false);
    scene.clip->filters = {Displacement(Map(100, 100, 0xFF808080u), 1, 2, 256, 0)};
    auto neutral = scene.Draw();
    for (int x = 20; x < 80; x += 3) {
        ExpectRgbaNear(neutral.At(x, 50), x < 50 ? kRed : kGreen, 1, "neutral at x " + std::to_string(x));
    }

    // A 10 x 10 map at (25, 10) displaces image pixels 25-34 across and 10-19 down only.
    auto placed = Displacement(Map(10, 10, 0xFF8A8080u), 1, 2, 256, 0);
    placed->MapPointX = 25;
    placed->MapPointY = 10;
    scene.clip->filters = {placed};
    auto target = scene.Draw();
    ExpectRgbaNear(target.At(45, 35), kGreen, 1, "image (25, 15): first mapped column");
    ExpectRgbaNear(target.At(44, 35), kRed, 1, "image (24, 15): left of the map");
    ExpectRgbaNear(target.At(45, 45), kRed, 1, "image (25, 25): below the map");
    ExpectRgbaNear(target.At(45, 29), kRed, 1, "image (25, 9): above the map");
    ExpectRgbaNear(target.At(45, 30), kGreen, 1, "image (25, 10): first mapped row");
}

TEST_F(Avm1SwfRendererDisplacementTest, UnusableMapsLeaveTheFilterSilentlyAndARedrawnMapIsSeen) {
    SplitScene scene(false);
    auto disposed = Map(100, 100, 0xFF8A8080u);
    disposed->disposed = true;
    auto nonFinite = Displacement(Map(100, 100, 0xFF8A8080u), 1, 2, 256, 0);
    nonFinite->ScaleX = NAN;
    for (const auto& filter : {Displacement(nullptr, 1, 2, 256, 0), Displacement(disposed, 1, 2, 256, 0), nonFinite}) {
        scene.clip->filters = {filter};
        auto target = scene.Draw();
        ExpectRgbaNear(target.At(45, 50), kRed, 1, "unchanged left of the split");
        ExpectRgbaNear(target.At(55, 50), kGreen, 1, "unchanged right of the split");
    }
    EXPECT_EQ(scene.diagnostics.DistinctIssueCount(), 0);

    // The filtered image is cached; writing the map must redraw it.
    auto map = Map(100, 100, 0xFF808080u);
    scene.clip->filters = {Displacement(map, 1, 2, 256, 0)};
    ExpectRgbaNear(scene.Draw().At(45, 50), kRed, 1, "neutral map");
    ExpectRgbaNear(scene.Draw().At(45, 50), kRed, 1, "from the cache");
    EXPECT_EQ(scene.renderer.GetFilterPassCount(), 0u) << "an unchanged object is drawn from its cached image";
    map->FillRect(0, 0, 100, 100, 0xFF8A8080u);
    ++map->version;
    ExpectRgbaNear(scene.Draw().At(45, 50), kGreen, 1, "map redrawn");
}

TEST_F(Avm1SwfRendererDisplacementTest, TheDisplacementFollowsTheFilterScale) {
    // A 50-pixel stage shown at twice its size: map steps and map pixels are
    // stage pixels, two target pixels each. The split lies at target 20-50-80.
    SplitScene scene(false, 10, 25, 40, 50);
    ASSERT_FLOAT_EQ(scene.stage->viewScale.x, 2.0f);
    auto filter = Displacement(Map(5, 30, 0xFF8A8080u), 1, 2, 256, 2);
    filter->MapPointX = 5;
    scene.clip->filters = {filter};
    auto target = scene.Draw();
    // The map covers image pixels 5-9, target 30-39, each moved by 20 target pixels.
    ExpectRgbaNear(target.At(31, 50), kGreen, 1, "target 31 reads 51");
    ExpectRgbaNear(target.At(39, 50), kGreen, 1, "target 39 reads 59");
    ExpectRgbaNear(target.At(29, 50), kRed, 1, "left of the map");
    ExpectRgbaNear(target.At(41, 50), kRed, 1, "right of the map");
}

}  // namespace
}  // namespace Veltrane::Rendering
