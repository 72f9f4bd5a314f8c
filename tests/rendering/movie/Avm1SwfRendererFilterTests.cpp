// Filter chains drawn offscreen (blur, drop shadow, glow, bevel, colour matrix,
// convolution), their regions and render bounds.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/SwfDiagnostics.h"
#include "display/MovieClip.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/Graphics.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "tags/SwfPlaceCommand.h"
#include "tests/gfx/GfxTestContext.h"
#include "tests/rendering/movie/RendererTestSupport.h"

namespace Veltrane::Rendering {
namespace {

class Avm1SwfRendererFilterTest : public Gfx::Testing::GLContextTest {
protected:
    void TearDown() override {
        Gfx::GLState::SetRenderTarget(nullptr, 0, -1);
        Gfx::GLState::Reset();
    }
};

// One renderer, mesh cache and stage per test, with helpers to place
// rectangles and draw frames.
struct FilterScene {
    DisplayTesting::DisplayObjectPool pool;
    Core::SwfDiagnostics diagnostics;
    Avm1SwfRenderer renderer{&diagnostics};
    SwfMeshCache cache{nullptr, nullptr, 2};
    Display::Stage* stage = nullptr;
    uint16_t nextId = 1;

    explicit FilterScene(Types::Color32 background) {
        renderer.SetMeshCacheResolver([this](int32_t) { return &cache; });
        stage = pool.Make<Display::Stage>();
        RendererTesting::RendererStage(*stage, background);
    }
    Display::ShapeObject* Rect(Display::DisplayObjectContainer* parent, int32_t depth, float x0, float y0, float x1,
                               float y1, uint32_t rgba) {
        return RendererTesting::PlaceRect(pool, parent, depth,
                                          RendererTesting::RectCharacter(nextId++, x0, y0, x1, y1, rgba));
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

std::shared_ptr<Tags::SwfFilter> Blur(float x, float y, int32_t passes) {
    auto f = std::make_shared<Tags::SwfFilter>();
    f->Type = Tags::SwfFilterType::Blur;
    f->BlurX = x;
    f->BlurY = y;
    f->Passes = passes;
    return f;
}

std::shared_ptr<Tags::SwfFilter> Shadow(Types::Color32 colour, float distance, float angle, float blur) {
    auto f = std::make_shared<Tags::SwfFilter>();
    f->Type = Tags::SwfFilterType::DropShadow;
    f->Color = colour;
    f->Distance = distance;
    f->Angle = angle;
    f->BlurX = blur;
    f->BlurY = blur;
    f->Strength = 1;
    f->Passes = 1;
    return f;
}

TEST_F(Avm1SwfRendererFilterTest, HorizontalBlurSpreadsAOnePixelLineOverThreeColumns) {
    FilterScene scene({0, 0, 0, 255});
    Display::ShapeObject* line = scene.Rect(scene.stage, 1, 50, 20, 51, 80, 0xFFFFFFFFu);
    line->filters = {Blur(3, 1, 1)};
    auto target = scene.Draw();
    for (int x : {49, 50, 51}) {
        RendererTesting::ExpectRgbaNear(target.At(x, 50), {85, 85, 85, 255}, 1, "column " + std::to_string(x));
    }
    RendererTesting::ExpectRgbaNear(target.At(48, 50), {0, 0, 0, 255}, 0, "two columns left");
    RendererTesting::ExpectRgbaNear(target.At(52, 50), {0, 0, 0, 255}, 0, "two columns right");
    EXPECT_EQ(scene.renderer.GetFilterPassCount(), 1u) << "one horizontal pass; blurY 1 adds none";

    line->filters = {Blur(3, 3, 3)};
    scene.Draw();
    EXPECT_EQ(scene.renderer.GetFilterPassCount(), 6u) << "three iterations of two axes";
    EXPECT_EQ(scene.diagnostics.DistinctIssueCount(), 0);
}

TEST_F(Avm1SwfRendererFilterTest, DropShadowLiesBehindTheObjectAtItsOffset) {
    FilterScene scene({128, 128, 128, 255});
    Display::ShapeObject* square = scene.Rect(scene.stage, 1, 40, 40, 60, 60, 0xFFFFFFFFu);
    square->filters = {Shadow({0, 0, 0, 255}, 10, 0, 1)};
    auto target = scene.Draw();
    RendererTesting::ExpectRgbaNear(target.At(65, 50), {0, 0, 0, 255}, 0, "shadow right of the square");
    RendererTesting::ExpectRgbaNear(target.At(45, 50), {255, 255, 255, 255}, 0, "square over its shadow");
    RendererTesting::ExpectRgbaNear(target.At(35, 50), {128, 128, 128, 255}, 0, "background left");
    RendererTesting::ExpectRgbaNear(target.At(71, 50), {128, 128, 128, 255}, 0, "past the shadow");

    // 45 degrees at distance 4: 2.83 px rounds to 3 on both axes.
    square->filters = {Shadow({0, 0, 0, 255}, 4, static_cast<float>(M_PI / 4), 1)};
    auto diagonal = scene.Draw();
    RendererTesting::ExpectRgbaNear(diagonal.At(62, 62), {0, 0, 0, 255}, 0, "shadow corner at +3,+3");
    RendererTesting::ExpectRgbaNear(diagonal.At(63, 63), {128, 128, 128, 255}, 0, "beyond +3,+3");

    // Offsets round to whole pixels, halves away from zero: 0.5 px moves the shadow, 0.49 px does not.
    for (auto [distance, moved] : {std::pair{0.5f, true}, std::pair{0.49f, false}}) {
        square->filters = {Shadow({0, 0, 0, 255}, distance, 0, 1)};
        auto nudged = scene.Draw();
        RendererTesting::ExpectRgbaNear(
            nudged.At(60, 50), moved ? std::array<int, 4>{0, 0, 0, 255} : std::array<int, 4>{128, 128, 128, 255}, 0,
            "distance " + std::to_string(distance));
    }

    // Knockout cuts the object away and leaves the shadow outside it.
    square->filters = {Shadow({0, 0, 0, 255}, 10, 0, 1)};
    square->filters[0]->Knockout = true;
    auto knocked = scene.Draw();
    RendererTesting::ExpectRgbaNear(knocked.At(45, 50), {128, 128, 128, 255}, 0, "object knocked out");
    RendererTesting::ExpectRgbaNear(knocked.At(65, 50), {0, 0, 0, 255}, 0, "shadow kept");
}

TEST_F(Avm1SwfRendererFilterTest, GlowSurroundsTheObjectAndInnerGlowStaysInside) {
    FilterScene scene({0, 0, 0, 255});
    Display::ShapeObject* square = scene.Rect(scene.stage, 1, 30, 30, 70, 70, 0xFFFFFFFFu);
    auto glow = std::make_shared<Tags::SwfFilter>();
    glow->Type = Tags::SwfFilterType::Glow;
    glow->Color = {255, 0, 0, 255};
    glow->BlurX = 6;
    glow->BlurY = 6;
    glow->Strength = 1;
    glow->Passes = 1;
    square->filters = {glow};
    auto outer = scene.Draw();
    const auto near = outer.At(28, 50);
    EXPECT_GT(near[0], 60) << "red glow next to the edge";
    EXPECT_EQ(near[1], 0);
    RendererTesting::ExpectRgbaNear(outer.At(20, 50), {0, 0, 0, 255}, 0, "beyond the glow");
    RendererTesting::ExpectRgbaNear(outer.At(50, 50), {255, 255, 255, 255}, 0, "object unchanged");

    glow->Inner = true;
    auto inner = scene.Draw();
    RendererTesting::ExpectRgbaNear(inner.At(28, 50), {0, 0, 0, 255}, 0, "nothing outside");
    const auto edge = inner.At(31, 50);
    EXPECT_EQ(edge[0], 255);
    EXPECT_LT(edge[1], 200) << "inner glow tints the edge red";
    RendererTesting::ExpectRgbaNear(inner.At(50, 50), {255, 255, 255, 255}, 0, "centre untouched");
}

TEST_F(Avm1SwfRendererFilterTest, FullBevelWithKnockoutLeavesOnlyTheLights) {
    FilterScene scene({0, 0, 0, 255});
    Display::ShapeObject* square = scene.Rect(scene.stage, 1, 30, 30, 70, 70, 0xFF0000FFu);
    auto bevel = std::make_shared<Tags::SwfFilter>();
    bevel->Type = Tags::SwfFilterType::Bevel;
    bevel->Color = {0, 0, 255, 255};           // shadow
    bevel->HighlightColor = {0, 255, 0, 255};  // highlight
    bevel->BlurX = 4;
    bevel->BlurY = 4;
    bevel->Distance = 4;
    bevel->Angle = static_cast<float>(M_PI / 4);
    bevel->Strength = 1;
    bevel->Passes = 1;
    bevel->OnTop = true;
    bevel->Knockout = true;
    square->filters = {bevel};
    auto target = scene.Draw();
    RendererTesting::ExpectRgbaNear(target.At(50, 50), {0, 0, 0, 255}, 0, "object absent in the middle");
    const auto topLeft = target.At(31, 31);
    const auto bottomRight = target.At(68, 68);
    EXPECT_EQ(topLeft[0], 0);
    EXPECT_GT(topLeft[1], 40) << "highlight on the edges facing away from the angle";
    EXPECT_GT(bottomRight[2], 40) << "shadow on the opposite edges";
}

TEST_F(Avm1SwfRendererFilterTest, ColourMatrixSwapsChannelsAndShortMatricesWarnOnce) {
    FilterScene scene({0, 0, 0, 255});
    Display::ShapeObject* square = scene.Rect(scene.stage, 1, 20, 20, 80, 80, 0xFF0000FFu);
    auto swap = std::make_shared<Tags::SwfFilter>();
    swap->Type = Tags::SwfFilterType::ColorMatrix;
    // Red comes from green, green from red, plus 51 of blue.
    swap->Values = {0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 51, 0, 0, 0, 1, 0};
    square->filters = {swap};
    auto target = scene.Draw();
    RendererTesting::ExpectRgbaNear(target.At(50, 50), {0, 255, 51, 255}, 1, "swapped");
    RendererTesting::ExpectRgbaNear(target.At(10, 10), {0, 0, 0, 255}, 0, "outside stays clear");

    auto shortMatrix = std::make_shared<Tags::SwfFilter>(*swap);
    shortMatrix->Values.resize(19);
    square->filters = {shortMatrix};
    auto unchanged = scene.Draw();
    scene.Draw();
    RendererTesting::ExpectRgbaNear(unchanged.At(50, 50), {255, 0, 0, 255}, 0, "left unchanged");
    EXPECT_EQ(scene.diagnostics.IssueCount(Core::SwfDiagnosticCategory::Rendering,
                                           "ColorMatrixFilter has fewer than 20 coefficients and was left unchanged."),
              1);
}

TEST_F(Avm1SwfRendererFilterTest, UnknownFilterIdWarnsOnceAndTheRestOfTheListRuns) {
    FilterScene scene({0, 0, 0, 255});
    Display::ShapeObject* line = scene.Rect(scene.stage, 1, 50, 20, 51, 80, 0xFFFFFFFFu);
    auto unknown = std::make_shared<Tags::SwfFilter>();
    unknown->Type = static_cast<Tags::SwfFilterType>(12);
    line->filters = {unknown, Blur(3, 1, 1)};
    scene.Draw();
    auto target = scene.Draw();
    RendererTesting::ExpectRgbaNear(target.At(49, 50), {85, 85, 85, 255}, 1, "blur after the unknown id");
    EXPECT_EQ(scene.diagnostics.IssueCount(Core::SwfDiagnosticCategory::Rendering,
                                           "Unsupported FILTERLIST id 12 was left unchanged."),
              1);
}

TEST_F(Avm1SwfRendererFilterTest, ConvolutionAveragesAndRejectsOversizedMatrices) {
    FilterScene scene({0, 0, 0, 255});
    Display::ShapeObject* square = scene.Rect(scene.stage, 1, 20, 20, 80, 80, 0xFF0000FFu);
    auto box = std::make_shared<Tags::SwfFilter>();
    box->Type = Tags::SwfFilterType::Convolution;
    box->MatrixX = 3;
    box->MatrixY = 3;
    box->Values.assign(9, 1.0f);
    box->Divisor = 9;
    box->PreserveAlpha = true;
    square->filters = {box};
    auto target = scene.Draw();
    RendererTesting::ExpectRgbaNear(target.At(50, 50), {255, 0, 0, 255}, 1, "flat interior unchanged");
    const auto edge = target.At(20, 50);
    EXPECT_NEAR(edge[0], 170, 2) << "an edge column averages two red thirds of its box";

    // 33 x 32 taps, and sides whose 32-bit product wraps to 1, are refused.
    for (auto [w, h] : {std::pair{33, 32}, std::pair{641, 6700417}}) {
        auto big = std::make_shared<Tags::SwfFilter>(*box);
        big->MatrixX = w;
        big->MatrixY = h;
        square->filters = {big};
        auto refused = scene.Draw();
        RendererTesting::ExpectRgbaNear(refused.At(20, 50), {255, 0, 0, 255}, 0, "unchanged");
    }
    EXPECT_EQ(
        scene.diagnostics.IssueCount(Core::SwfDiagnosticCategory::Rendering,
                                     "ConvolutionFilter requires a valid non-empty kernel of at most 1024 cells; this "
                                     "malformed filter was left unchanged."),
        1);
}

TEST_F(Avm1SwfRendererFilterTest, FilteredImageTakesTheObjectsColourTransformAndBlend) {
    FilterScene scene({0, 0, 0, 255});
    Display::ShapeObject* square = scene.Rect(scene.stage, 1, 20, 20, 80, 80, 0xFFFFFFFFu);
    square->filters = {Blur(2, 2, 1)};
    square->colorTransform.alphaMultiplier = 0.5f;
    square->colorTransform.greenMultiplier = 0;
    square->colorTransform.alphaOffset = 0.25f;
    auto target = scene.Draw();
    RendererTesting::ExpectRgbaNear(target.At(50, 50), {191, 0, 191, 255}, 2, "tinted at three quarters");
    RendererTesting::ExpectRgbaNear(target.At(5, 5), {0, 0, 0, 255}, 0, "clear pixels stay clear");

    Display::ShapeObject* over = scene.Rect(scene.stage, 2, 40, 40, 60, 60, 0xFF00FF00u);
    over->filters = {Blur(2, 2, 1)};
    over->blendMode = 8;  // Add
    square->colorTransform = Types::ColorTransform();
    auto added = scene.Draw();
    RendererTesting::ExpectRgbaNear(added.At(50, 50), {255, 255, 255, 255}, 1, "green added onto white");
}

TEST_F(Avm1SwfRendererFilterTest, MasksInsideAFilteredObjectUseItsOwnStencil) {
    FilterScene scene({0, 0, 0, 255});
    Display::MovieClip* outer = scene.pool.Make<Display::MovieClip>();
    scene.stage->PlaceChildAtDepth(outer, 1);
    outer->filters = {Blur(2, 2, 1)};
    Display::ShapeObject* mask = scene.Rect(outer, 1, 0, 0, 50, 100, 0xFFFFFFFFu);
    mask->clipDepth = 3;
    scene.Rect(outer, 2, 0, 0, 100, 100, 0xFF0000FFu);
    auto target = scene.Draw();
    RendererTesting::ExpectRgbaNear(target.At(25, 50), {255, 0, 0, 255}, 1, "inside the clip");
    RendererTesting::ExpectRgbaNear(target.At(75, 50), {0, 0, 0, 255}, 0, "clipped away inside the filter level");

    // And a filtered object under a clip layer of the stage is put back through that stencil.
    FilterScene stage({0, 0, 0, 255});
    Display::ShapeObject* stageMask = stage.Rect(stage.stage, 1, 0, 0, 100, 50, 0xFFFFFFFFu);
    stageMask->clipDepth = 3;
    Display::ShapeObject* filtered = stage.Rect(stage.stage, 2, 0, 0, 100, 100, 0xFF00FF00u);
    filtered->filters = {Blur(2, 2, 1)};
    auto clipped = stage.Draw();
    RendererTesting::ExpectRgbaNear(clipped.At(50, 25), {0, 255, 0, 255}, 1, "inside the stage clip");
    RendererTesting::ExpectRgbaNear(clipped.At(50, 75), {0, 0, 0, 255}, 0, "outside the stage clip");
}

TEST_F(Avm1SwfRendererFilterTest, NestedFiltersUseTheirOwnTargetsAndADeepTreeIsCut) {
    FilterScene scene({0, 0, 0, 255});
    Display::MovieClip* outer = scene.pool.Make<Display::MovieClip>();
    scene.stage->PlaceChildAtDepth(outer, 1);
    outer->filters = {Blur(2, 2, 1)};
    Display::ShapeObject* inner = scene.Rect(outer, 1, 30, 30, 70, 70, 0xFF0000FFu);
    inner->filters = {Shadow({0, 0, 255, 255}, 10, 0, 1)};
    auto target = scene.Draw();
    RendererTesting::ExpectRgbaNear(target.At(50, 50), {255, 0, 0, 255}, 1, "object");
    RendererTesting::ExpectRgbaNear(target.At(75, 50), {0, 0, 255, 255}, 1, "its shadow, through both levels");

    Display::DisplayObjectContainer* parent = outer;
    for (int i = 0; i < 200000; ++i) {
        Display::MovieClip* clip = scene.pool.Make<Display::MovieClip>();
        parent->PlaceChildAtDepth(clip, 2);
        parent = clip;
    }
    scene.Rect(parent, 1, 0, 0, 10, 10, 0xFF00FF00u);
    scene.Draw();
}

TEST(Avm1SwfRendererGradientTest, StopsAreSampledWithTruncationAndPassedOverRatios) {
    auto stop = [](uint8_t ratio, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        Tags::SwfGradientEntry e;
        e.Ratio = ratio;
        e.Color = {r, g, b, a};
        return e;
    };
    const std::vector<Tags::SwfGradientEntry> dark = {stop(0, 0, 0, 0, 255), stop(100, 200, 0, 0, 255)};
    struct Case {
        int32_t position;
        uint32_t red;
    };
    for (const Case& c : {Case{0, 0}, Case{25, 50}, Case{50, 100}, Case{100, 200}, Case{255, 200}}) {
        EXPECT_EQ(Avm1SwfRenderer::SampleGradientStops(dark, c.position) & 0xFFu, c.red) << c.position;
    }
    const std::vector<Tags::SwfGradientEntry> redBlue = {stop(0, 255, 0, 0, 255), stop(255, 0, 0, 255, 255)};
    EXPECT_EQ(Avm1SwfRenderer::SampleGradientStops(redBlue, 128), 0xFF800000u | 127u) << "truncated toward zero";
    const std::vector<Tags::SwfGradientEntry> single = {stop(100, 1, 2, 3, 4)};
    EXPECT_EQ(Avm1SwfRenderer::SampleGradientStops(single, 0), 0x04030201u);
    EXPECT_EQ(Avm1SwfRenderer::SampleGradientStops(single, 255), 0x04030201u);
    // The stop at 50 is passed over as a target but starts the interpolation toward 200.
    const std::vector<Tags::SwfGradientEntry> unordered = {stop(0, 0, 0, 0, 0), stop(100, 100, 0, 0, 0),
                                                           stop(50, 50, 0, 0, 0), stop(200, 200, 0, 0, 0)};
    EXPECT_EQ(Avm1SwfRenderer::SampleGradientStops(unordered, 150) & 0xFFu, 150u);
}

TEST_F(Avm1SwfRendererFilterTest, GradientGlowColoursItsEffectAndRampsAreCachedWithALimit) {
    FilterScene scene({0, 0, 0, 255});
    Display::ShapeObject* square = scene.Rect(scene.stage, 1, 30, 30, 70, 70, 0xFFFFFFFFu);
    auto glow = std::make_shared<Tags::SwfFilter>();
    glow->Type = Tags::SwfFilterType::GradientGlow;
    glow->BlurX = 6;
    glow->BlurY = 6;
    glow->Strength = 1;
    glow->Passes = 1;
    Tags::SwfGradientEntry clear;
    clear.Ratio = 0;
    clear.Color = {0, 255, 0, 0};
    Tags::SwfGradientEntry green;
    green.Ratio = 255;
    green.Color = {0, 255, 0, 255};
    glow->GradientEntries = {clear, green};
    square->filters = {glow};
    auto target = scene.Draw();
    const auto near = target.At(28, 50);
    EXPECT_EQ(near[0], 0);
    EXPECT_GT(near[1], 40) << "green glow next to the edge";
    RendererTesting::ExpectRgbaNear(target.At(50, 50), {255, 255, 255, 255}, 0, "object");
    RendererTesting::ExpectRgbaNear(target.At(15, 50), {0, 0, 0, 255}, 0, "beyond the glow");
    EXPECT_EQ(scene.renderer.GradientRampCount(), 1u);
    scene.Draw();
    EXPECT_EQ(scene.renderer.GradientRampCount(), 1u) << "the same stops reuse their ramp";

    for (int i = 0; i < 256; ++i) {
        Tags::SwfFilter other = *glow;
        other.GradientEntries[0].Color.r = static_cast<uint8_t>(i);
        other.GradientEntries[0].Color.b = 7;
        scene.renderer.GetGradientRampTexture(other);
    }
    EXPECT_EQ(scene.renderer.GradientRampCount(), 1u) << "the 257th ramp emptied the cache first";

    auto empty = std::make_shared<Tags::SwfFilter>(*glow);
    empty->GradientEntries.clear();
    square->filters = {empty};
    auto unchanged = scene.Draw();
    RendererTesting::ExpectRgbaNear(unchanged.At(28, 50), {0, 0, 0, 255}, 0, "no glow without stops");
    EXPECT_EQ(scene.diagnostics.IssueCount(Core::SwfDiagnosticCategory::Rendering,
                                           "GradientGlow has no gradient stops and was left unchanged."),
              1);
}

TEST(Avm1SwfRendererRegionTest, RegionsSnapToPixelsWithinAToleranceAndKeepToTheBudget) {
    Avm1SwfRenderer renderer(nullptr);
    FilterRegion region;
    ASSERT_TRUE(renderer.LayoutRegion(region, false, {0.4f, 0, 10.3f, 5}));
    EXPECT_FLOAT_EQ(region.originX, 0);
    EXPECT_EQ(region.pixelWidth, 11);
    EXPECT_EQ(region.pixelHeight, 5);
    ASSERT_TRUE(renderer.LayoutRegion(region, false, {0, 0, 10.01f, 5}));
    EXPECT_EQ(region.pixelWidth, 10) << "1/100 px past a border adds no column";
    ASSERT_TRUE(renderer.LayoutRegion(region, false, {0, 0, 10.1f, 5}));
    EXPECT_EQ(region.pixelWidth, 11) << "1/10 px past a border adds one";
    EXPECT_FALSE(renderer.LayoutRegion(region, false, {0, 0, 20000, 5})) << "unclamped wider than a texture";
    EXPECT_FALSE(renderer.LayoutRegion(region, false, {0, 0, 0, 5}));
    renderer.SetPixelBudgetForTesting(1000000);
    ASSERT_TRUE(renderer.LayoutRegion(region, false, {0, 0, 2000, 1000}));
    EXPECT_NEAR(region.pixelWidth, 1414, 1);
    EXPECT_NEAR(region.pixelHeight, 707, 1);
}

TEST_F(Avm1SwfRendererFilterTest, SnappingMovesTheDrawnCornerOntoAWholePixelAndSamplesFollowTheDevice) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    Display::ShapeObject* shape = RendererTesting::PlaceRect(
        pool, pool.Make<Display::MovieClip>(), 1, RendererTesting::RectCharacter(1, 0, 0, 10, 10, 0xFFFFFFFFu));
    struct Case {
        float x, moved;
    };
    for (const Case& c : {Case{10.26f, -0.25f}, Case{-2.5f, -0.5f}, Case{3.0f, 0.0f}, Case{7.5f, 0.5f}}) {
        Gfx::Matrix4x4 m;
        m[12] = c.x;
        const Gfx::Matrix4x4 snapped = renderer.SnapToPixels(shape, m);
        EXPECT_NEAR(snapped[12] - c.x, c.moved, 1e-5) << c.x;
        EXPECT_EQ(snapped[13], 0.0f);
    }
    renderer.SetAntiAliasingSamples(0);
    EXPECT_EQ(renderer.GetAntiAliasingSamples(), 1);
    renderer.SetAntiAliasingSamples(3);
    EXPECT_EQ(renderer.GetAntiAliasingSamples(), 2);
    renderer.SetAntiAliasingSamples(8);
    const int32_t samples = renderer.GetAntiAliasingSamples();
    EXPECT_TRUE(samples == 8 || samples == 4 || samples == 2 || samples == 1);
    EXPECT_LE(samples, 8);
    // Filters and caches draw through multisampled targets at that count.
    FilterScene scene({0, 0, 0, 255});
    scene.renderer.SetAntiAliasingSamples(8);
    Display::ShapeObject* line = scene.Rect(scene.stage, 1, 50, 20, 51, 80, 0xFFFFFFFFu);
    line->filters = {Blur(3, 1, 1)};
    auto target = scene.Draw();
    RendererTesting::ExpectRgbaNear(target.At(50, 50), {85, 85, 85, 255}, 2, "multisampled filter source");
}

TEST(Avm1SwfRendererRegionTest, FilterMarginsGrowRenderBounds) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    Display::ShapeObject* shape = RendererTesting::PlaceRect(
        pool, pool.Make<Display::MovieClip>(), 1, RendererTesting::RectCharacter(1, 0, 0, 100, 50, 0xFFFFFFFFu));
    auto bevel = std::make_shared<Tags::SwfFilter>();
    bevel->Type = Tags::SwfFilterType::Bevel;
    bevel->Distance = 4;
    bevel->Angle = static_cast<float>(M_PI / 4);
    auto convolution = std::make_shared<Tags::SwfFilter>();
    convolution->Type = Tags::SwfFilterType::Convolution;
    convolution->MatrixX = 4;
    convolution->MatrixY = 2;
    struct Case {
        std::shared_ptr<Tags::SwfFilter> filter;
        float left, top, right, bottom;
    };
    const float d = 4.0f * static_cast<float>(std::cos(M_PI / 4));
    const Case cases[] = {{Blur(10, 10, 1), 10, 10, 10, 10},
                          {Blur(10, 10, 3), 27, 27, 27, 27},
                          {Shadow({0, 0, 0, 255}, 5, 0, 0), 0, 0, 5, 0},
                          {bevel, d, d, d, d},
                          {convolution, 1.5f, 0.5f, 1.5f, 0.5f},
                          {Blur(1, 1, 1), 0, 0, 0, 0}};
    for (const Case& c : cases) {
        shape->filters = {c.filter};
        RenderRect r;
        ASSERT_TRUE(renderer.TryGetRenderBounds(shape, Gfx::Matrix4x4(), r));
        const std::string what = "filter " + std::to_string(static_cast<int>(c.filter->Type));
        EXPECT_NEAR(r.x, -c.left, 1e-3) << what;
        EXPECT_NEAR(r.y, -c.top, 1e-3) << what;
        EXPECT_NEAR(r.width, 100 + c.left + c.right, 1e-3) << what;
        EXPECT_NEAR(r.height, 50 + c.top + c.bottom, 1e-3) << what;
    }
    shape->visible = 0;
    RenderRect r;
    EXPECT_TRUE(renderer.TryGetRenderBounds(shape, Gfx::Matrix4x4(), r)) << "the top object is forced";
    EXPECT_FALSE(renderer.ComputeRenderBounds(shape, r, true, false, Gfx::Matrix4x4()));
    Display::MovieClip* holder = pool.Make<Display::MovieClip>();
    RendererTesting::PlaceRect(pool, holder, 1, RendererTesting::RectCharacter(2, 0, 0, 10, 10, 0xFFFFFFFFu))->visible =
        0;
    EXPECT_FALSE(renderer.TryGetRenderBounds(holder, Gfx::Matrix4x4(), r)) << "only an invisible child";
    holder->SetScrollRect(Types::Rect{0, 0, 5, 5});
    EXPECT_FALSE(renderer.TryGetRenderBounds(holder, Gfx::Matrix4x4(), r)) << "scroll rectangles have none";
    Display::Stage* stage = pool.Make<Display::Stage>();
    EXPECT_FALSE(renderer.TryGetRenderBounds(stage, Gfx::Matrix4x4(), r));
}

TEST(Avm1SwfRendererRegionTest, IdentityMatricesAndNoOpBlursAreNotEffective) {
    std::vector<float> identity = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    EXPECT_TRUE(Avm1SwfRenderer::IsIdentityColorMatrix(identity));
    std::vector<float> offset = identity;
    offset[4] = 1;
    EXPECT_FALSE(Avm1SwfRenderer::IsIdentityColorMatrix(offset));
    std::vector<float> nanOff = identity;
    nanOff[1] = NAN;
    EXPECT_TRUE(Avm1SwfRenderer::IsIdentityColorMatrix(nanOff)) << "a NaN off the diagonal counts as 0";
    std::vector<float> nanDiagonal = identity;
    nanDiagonal[6] = NAN;
    EXPECT_FALSE(Avm1SwfRenderer::IsIdentityColorMatrix(nanDiagonal));
    identity.pop_back();
    EXPECT_FALSE(Avm1SwfRenderer::IsIdentityColorMatrix(identity));
    EXPECT_FALSE(Avm1SwfRenderer::IsEffectiveFilter(Blur(1, 1, 1).get()));
    EXPECT_FALSE(Avm1SwfRenderer::IsEffectiveFilter(Blur(5, 5, 0).get()));
    EXPECT_FALSE(Avm1SwfRenderer::IsEffectiveFilter(Blur(NAN, INFINITY, 1).get()));
    EXPECT_TRUE(Avm1SwfRenderer::IsEffectiveFilter(Blur(1, 1.5f, 1).get()));
    EXPECT_FALSE(Avm1SwfRenderer::IsEffectiveFilter(nullptr));
}

}  // namespace
}  // namespace Veltrane::Rendering
