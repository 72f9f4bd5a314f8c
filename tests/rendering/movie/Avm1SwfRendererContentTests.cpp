// Bitmaps, video, text, scale-9 grids and scroll rectangles drawn offscreen and
// read back at sample points.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/SwfDiagnostics.h"
#include "display/BitmapObject.h"
#include "display/ButtonObject.h"
#include "display/MovieClip.h"
#include "display/StaticTextObject.h"
#include "display/SwfBitmapSurface.h"
#include "display/SwfTextureCache.h"
#include "display/TextFieldObject.h"
#include "display/VideoObject.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/Graphics.h"
#include "gfx/Texture2D.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "tags/SwfFontCharacter.h"
#include "tags/SwfShapeData.h"
#include "tags/SwfTextCharacter.h"
#include "tests/gfx/GfxTestContext.h"
#include "tests/rendering/movie/RendererTestSupport.h"

namespace Veltrane::Rendering {
namespace {

class Avm1SwfRendererContentTest : public Gfx::Testing::GLContextTest {
protected:
    void TearDown() override {
        Gfx::GLState::SetRenderTarget(nullptr, 0, -1);
        Gfx::GLState::Reset();
    }
};

// Draws a stage into a fresh target of its size and runs the commands.
RendererTesting::RendererTarget DrawStage(Avm1SwfRenderer& renderer, Display::Stage* stage, int32_t width = 100,
                                          int32_t height = 100) {
    RendererTesting::RendererTarget target(width, height);
    Gfx::CommandBuffer commands;
    renderer.DrawFrame(&commands, stage, Gfx::RenderTargetIdentifier(target.texture.get()), width, height);
    Gfx::Graphics::ExecuteCommandBuffer(commands);
    EXPECT_EQ(Gfx::glGetError(), 0u);
    return target;
}

TEST_F(Avm1SwfRendererContentTest, UniformSurfaceIsOneTintedTexelDrawAndAutoSnapsToWholePixels) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    Display::Stage* stage = pool.Make<Display::Stage>();
    RendererTesting::RendererStage(*stage, {255, 255, 255, 255});
    auto* bitmap = pool.Make<Display::BitmapObject>();
    bitmap->surface = std::make_shared<Display::SwfBitmapSurface>(4, 4, true, 0xFFFF0000u);
    bitmap->matrix.tx = 208;  // 10.4 px
    bitmap->matrix.ty = 412;  // 20.6 px
    stage->PlaceChildAtDepth(bitmap, 1);
    auto target = DrawStage(renderer, stage);
    EXPECT_EQ(renderer.GetDrawCallCount(), 4u) << "viewport quad twice, background, one bitmap quad";
    RendererTesting::ExpectRgbaNear(target.At(10, 21), {255, 0, 0, 255}, 0, "snapped corner");
    RendererTesting::ExpectRgbaNear(target.At(13, 24), {255, 0, 0, 255}, 0, "snapped far corner");
    RendererTesting::ExpectRgbaNear(target.At(9, 22), {255, 255, 255, 255}, 0, "left of it");
    RendererTesting::ExpectRgbaNear(target.At(14, 22), {255, 255, 255, 255}, 0, "right of it");
    RendererTesting::ExpectRgbaNear(target.At(11, 20), {255, 255, 255, 255}, 0, "above it");
    RendererTesting::ExpectRgbaNear(target.At(11, 25), {255, 255, 255, 255}, 0, "below it");
    EXPECT_FALSE(bitmap->surface->uniform == false) << "drawing needs no pixels";
    EXPECT_TRUE(bitmap->surface->pixels.empty());

    // Auto snapping applies to an unscaled matrix only; always snaps any matrix.
    struct Case {
        Display::PixelSnapping mode;
        float scale;
        float x, y;
    };
    const Case cases[] = {{Display::PixelSnapping::Auto, 1.0f, 10, 21},
                          {Display::PixelSnapping::Auto, 1.5f, 10.4f, 20.6f},
                          {Display::PixelSnapping::Never, 1.0f, 10.4f, 20.6f},
                          {Display::PixelSnapping::Always, 1.5f, 10, 21}};
    for (const Case& c : cases) {
        Gfx::Matrix4x4 m;
        m[0] = c.scale;
        m[5] = c.scale;
        m[12] = 10.4f;
        m[13] = 20.6f;
        const Gfx::Matrix4x4 snapped = Avm1SwfRenderer::SnapBitmapMatrix(static_cast<uint8_t>(c.mode), m);
        EXPECT_FLOAT_EQ(snapped[12], c.x) << static_cast<int>(c.mode) << " at scale " << c.scale;
        EXPECT_FLOAT_EQ(snapped[13], c.y) << static_cast<int>(c.mode) << " at scale " << c.scale;
    }
}

TEST_F(Avm1SwfRendererContentTest, SurfacePixelsKeepTheirPlaceAndTheColourTransform) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    Display::Stage* stage = pool.Make<Display::Stage>();
    RendererTesting::RendererStage(*stage, {255, 255, 255, 255});
    auto* bitmap = pool.Make<Display::BitmapObject>();
    bitmap->surface = std::make_shared<Display::SwfBitmapSurface>(2, 2, true, 0xFFFF0000u);
    bitmap->surface->SetPixel32(0, 0, 0xFF0000FFu);  // top-left blue
    bitmap->surface->SetPixel32(1, 1, 0x00000000u);  // bottom-right transparent
    bitmap->smoothing = 0;
    bitmap->matrix.a = 10;
    bitmap->matrix.d = 10;
    bitmap->colorTransform.alphaOffset = 0.5f;  // transparent texels stay transparent
    stage->PlaceChildAtDepth(bitmap, 1);
    auto target = DrawStage(renderer, stage);
    RendererTesting::ExpectRgbaNear(target.At(5, 5), {0, 0, 255, 255}, 1, "top-left texel");
    RendererTesting::ExpectRgbaNear(target.At(15, 5), {255, 0, 0, 255}, 1, "top-right texel");
    RendererTesting::ExpectRgbaNear(target.At(15, 15), {255, 255, 255, 255}, 1, "transparent texel");
    RendererTesting::ExpectRgbaNear(target.At(25, 5), {255, 255, 255, 255}, 0, "outside");
}

TEST_F(Avm1SwfRendererContentTest, VideoFrameFillsItsSizeAndNothingWithoutOne) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    Display::Stage* stage = pool.Make<Display::Stage>();
    RendererTesting::RendererStage(*stage, {255, 255, 255, 255});
    auto picture = std::make_shared<Gfx::Texture2D>(1, 1, 2, false, true);
    picture->SetPixels32(std::vector<uint32_t>{0xFF00FF00u});
    picture->Apply(false, false);
    auto* video = pool.Make<Display::VideoObject>();
    video->width = 30;
    video->height = 20;
    video->pictureProvider = [picture] { return std::static_pointer_cast<Gfx::Texture>(picture); };
    stage->PlaceChildAtDepth(video, 1);
    auto target = DrawStage(renderer, stage);
    RendererTesting::ExpectRgbaNear(target.At(29, 19), {0, 255, 0, 255}, 0, "frame corner");
    RendererTesting::ExpectRgbaNear(target.At(30, 10), {255, 255, 255, 255}, 0, "beside the frame");
    video->width = 0;
    DrawStage(renderer, stage);
    EXPECT_EQ(renderer.GetDrawCallCount(), 3u) << "a video of width 0 draws nothing";
}

TEST_F(Avm1SwfRendererContentTest, StaticTextGlyphsTakeTheRecordColourAndSelection) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    SwfMeshCache cache(nullptr, nullptr, 2);
    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    Display::Stage* stage = pool.Make<Display::Stage>();
    RendererTesting::RendererStage(*stage, {255, 255, 255, 255});
    auto font = RendererTesting::SquareFont(5);
    auto definition = std::make_shared<Tags::SwfTextCharacter>();
    auto record = std::make_shared<Tags::SwfTextRecord>();
    record->HasFont = true;
    record->FontId = 5;
    record->TextHeight = 400;  // 20 px glyphs
    record->HasXOffset = true;
    record->XOffset = 200;
    record->HasYOffset = true;
    record->YOffset = 600;
    // Two glyphs 30 px apart; the first record carries no colour: opaque black.
    record->Glyphs = {(static_cast<uint64_t>(600) << 32) | 0u, (static_cast<uint64_t>(600) << 32) | 0u};
    definition->Records.push_back(record);
    auto second = std::make_shared<Tags::SwfTextRecord>();
    second->HasColor = true;
    second->Color = {255, 0, 0, 255};
    second->HasYOffset = true;
    second->YOffset = 1400;
    second->Glyphs = {0u};
    definition->Records.push_back(second);
    auto* text = pool.Make<Display::StaticTextObject>();
    text->textCharacter = definition;
    text->fontResolver = [font](int32_t, uint16_t) { return font; };
    stage->PlaceChildAtDepth(text, 1);
    auto target = DrawStage(renderer, stage);
    RendererTesting::ExpectRgbaNear(target.At(20, 20), {0, 0, 0, 255}, 0, "first glyph, black");
    RendererTesting::ExpectRgbaNear(target.At(50, 20), {0, 0, 0, 255}, 0, "second glyph");
    RendererTesting::ExpectRgbaNear(target.At(35, 20), {255, 255, 255, 255}, 0, "between the glyphs");
    RendererTesting::ExpectRgbaNear(target.At(80, 60), {255, 0, 0, 255}, 0, "third glyph in the record colour");
    RendererTesting::ExpectRgbaNear(target.At(5, 20), {255, 255, 255, 255}, 0, "left of the text");

    // A selected glyph gets its highlight behind it, over its advance.
    text->SetSelectionColor(0x00FF00u);
    text->SetGlyphSelected(1, true);
    auto selected = DrawStage(renderer, stage);
    RendererTesting::ExpectRgbaNear(selected.At(61, 20), {0, 255, 0, 255}, 0, "highlight past the glyph");
    RendererTesting::ExpectRgbaNear(selected.At(50, 20), {0, 0, 0, 255}, 0, "glyph over its highlight");
}

TEST(Avm1SwfRendererScaleStepTest, MeshesFollowTheDrawingScaleInHalfOctaves) {
    Avm1SwfRenderer renderer(nullptr);
    Tags::SwfShapeData fills;
    Tags::SwfShapeData stroked;
    stroked.LineStyles.push_back(std::make_shared<Tags::SwfLineStyle>());
    struct Case {
        const Tags::SwfShapeData* shape;
        float a, b, c, d;
        bool scaled;
        int32_t x, y, skew;
    };
    const float h = static_cast<float>(std::sqrt(0.5));
    const Case cases[] = {{&fills, 1.5f, 0, 0, 1.5f, false, 0, 0, 0},     {&fills, 2, 0, 0, 2, true, 2, 2, 0},
                          {&fills, 0.5f, 0, 0, 0.5f, false, 0, 0, 0},     {&stroked, 0.5f, 0, 0, 0.5f, true, -2, -2, 0},
                          {&stroked, 1, 0, h, h, true, 0, 0, 6},          {&stroked, 0, 0, 0, 1, false, 0, 0, 0},
                          {&stroked, 1e6f, 0, 0, 1e-6f, true, 16, -16, 0}};
    for (const Case& c : cases) {
        Gfx::Matrix4x4 m;
        m[0] = c.a;
        m[1] = c.b;
        m[4] = c.c;
        m[5] = c.d;
        Avm1SwfRenderer::ScaleSteps steps;
        const std::string what = std::to_string(c.a) + "," + std::to_string(c.c) + "," + std::to_string(c.d);
        EXPECT_EQ(renderer.ComputeScaleSteps(*c.shape, m, steps), c.scaled) << what;
        EXPECT_EQ(steps.x, c.x) << what;
        EXPECT_EQ(steps.y, c.y) << what;
        EXPECT_EQ(steps.skew, c.skew) << what;
    }
}

TEST_F(Avm1SwfRendererContentTest, GradientColumnsAreExactRampEntries) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    SwfMeshCache cache(nullptr, nullptr, 2);
    SwfTextureCache textures(nullptr, nullptr, nullptr);
    Avm1SwfRenderer::InstallTextureSources(cache, textures);
    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    Display::Stage* stage = pool.Make<Display::Stage>();
    stage->frameRect = {0, 10240, 0, 200};
    stage->backgroundColor = {255, 255, 255, 255};
    stage->SetViewportSize(512, 10);
    stage->UpdateViewTransform();
    // A 512 px gradient from black to red over 256 ramp entries: column i is entry i / 2.
    auto character = RendererTesting::RectCharacter(1, 0, 0, 512, 10, 0);
    auto& fill = *character->GetShapeData()->FillStyles[0];
    fill.Type = 0x10;
    fill.Gradient = std::make_shared<Tags::SwfGradient>();
    fill.Gradient->Records = {{0, 0xFF000000u}, {255, 0xFF0000FFu}};
    fill.Matrix[0] = 10240.0f / 32768.0f;
    fill.Matrix[3] = 200.0f / 32768.0f;
    fill.Matrix[4] = 5120;
    fill.Matrix[5] = 100;
    RendererTesting::PlaceRect(pool, stage, 1, character);
    auto target = DrawStage(renderer, stage, 512, 10);
    int mismatches = 0;
    for (int x = 0; x < 512; ++x) {
        const auto p = target.At(x, 5);
        // Black to red over ratios 0..255: entry k holds red k.
        const int expected = x / 2;
        if (p[0] != expected) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0) << "every column shows exactly its ramp entry, never a blend";
}

// Two solid fills and an outline of one shape go out as one draw; the outline
// still lies over its fill and each fill keeps its colour.
TEST_F(Avm1SwfRendererContentTest, SolidFillsAndOutlinesOfAShapeShareOneDraw) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    SwfMeshCache cache(nullptr, nullptr, 2);
    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    Display::Stage* stage = pool.Make<Display::Stage>();
    stage->frameRect = {0, 2000, 0, 2000};
    stage->backgroundColor = {255, 255, 255, 255};
    stage->SetViewportSize(100, 100);
    stage->UpdateViewTransform();
    auto character = RendererTesting::RectCharacter(1, 10, 10, 40, 40, 0xFF0000FFu);
    auto data = character->GetShapeData();
    auto line = std::make_shared<Tags::SwfLineStyle>();
    line->Width = 40;
    line->Color = 0xFF000000u;
    data->LineStyles.push_back(line);
    for (auto& edge : data->Edges) edge.LineStyle = 0;
    auto blue = std::make_shared<Tags::SwfFillStyle>();
    blue->Color = 0xFFFF0000u;
    data->FillStyles.push_back(blue);
    const float xs[4] = {1200, 1800, 1800, 1200};
    const float ys[4] = {200, 200, 800, 800};
    for (int i = 0; i < 4; ++i) {
        Tags::SwfShapeEdge edge;
        edge.StartX = xs[i];
        edge.StartY = ys[i];
        edge.EndX = xs[(i + 1) % 4];
        edge.EndY = ys[(i + 1) % 4];
        edge.ControlX = (edge.StartX + edge.EndX) / 2;
        edge.ControlY = (edge.StartY + edge.EndY) / 2;
        edge.FillStyle0 = -1;
        edge.FillStyle1 = 1;
        edge.LineStyle = -1;
        data->Edges.push_back(edge);
    }
    data->ShapeBounds = {0, 2000, 0, 2000};
    RendererTesting::PlaceRect(pool, stage, 1, character);
    auto target = DrawStage(renderer, stage);
    EXPECT_EQ(renderer.GetDrawCallCount(), 4u) << "viewport quad twice, background, one draw for the shape";
    const struct {
        int x, y;
        std::array<int, 3> rgb;
        const char* what;
    } kSamples[] = {{25, 25, {255, 0, 0}, "red fill"},
                    {75, 25, {0, 0, 255}, "blue fill"},
                    {10, 25, {0, 0, 0}, "outline over the red fill's edge"},
                    {25, 39, {0, 0, 0}, "outline at the bottom edge"},
                    {50, 50, {255, 255, 255}, "background"},
                    {75, 45, {255, 255, 255}, "no outline around the blue fill"}};
    for (const auto& sample : kSamples) {
        const auto p = target.At(sample.x, sample.y);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], sample.rgb[c], 3) << sample.what << " channel " << c;
    }
}

TEST_F(Avm1SwfRendererContentTest, GlyphGridFittingFollowsModeAndQualitySwitch) {
    Avm1SwfRenderer renderer(nullptr);
    Gfx::Matrix4x4 m;
    m[12] = 10.2f;
    m[13] = 7.6f;
    struct Case {
        uint32_t csm;
        bool highQuality;
        float x, y;
    };
    const Case cases[] = {{1u | (2u << 8), true, 31.0f / 3.0f, 8.0f},
                          {1u | (1u << 8), true, 10.0f, 8.0f},
                          {1u | (2u << 8), false, 10.2f, 7.6f},
                          {0u | (1u << 8), true, 10.2f, 7.6f},
                          {1u, true, 10.2f, 7.6f}};
    for (const Case& c : cases) {
        renderer.SetHighQualityText(c.highQuality);
        const Gfx::Matrix4x4 snapped = renderer.SnapGlyphMatrix(c.csm, m);
        EXPECT_NEAR(snapped[12], c.x, 1e-4) << c.csm;
        EXPECT_NEAR(snapped[13], c.y, 1e-4) << c.csm;
    }
}

TEST_F(Avm1SwfRendererContentTest, TextFieldBoxSnapsToPixelsAndDimsTheBorderCorner) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    auto* field = pool.Make<Display::TextFieldObject>();
    field->textBounds = {206, 1000, 200, 600};  // x from 10.3 px
    field->border = true;
    field->borderColor = {0, 0, 0, 255};
    field->background = true;
    field->backgroundColor = {255, 255, 255, 255};
    field->embedFonts = true;  // with no font: the box only
    RendererTesting::RendererTarget target(64, 40);
    Gfx::CommandBuffer commands;
    target.Begin(commands, {0, 0, 0, 0});
    renderer.DrawObjectToTarget(&commands, field, Gfx::Matrix4x4(), Types::ColorTransform(),
                                Gfx::RenderTargetIdentifier(target.texture.get()), 64, 40);
    Gfx::Graphics::ExecuteCommandBuffer(commands);
    EXPECT_EQ(Gfx::glGetError(), 0u);
    RendererTesting::ExpectRgbaNear(target.At(10, 20), {0, 0, 0, 255}, 0, "left border at pixel 10");
    RendererTesting::ExpectRgbaNear(target.At(11, 20), {255, 255, 255, 255}, 0, "background inside");
    RendererTesting::ExpectRgbaNear(target.At(30, 10), {0, 0, 0, 255}, 0, "top border");
    RendererTesting::ExpectRgbaNear(target.At(9, 20), {0, 0, 0, 0}, 0, "outside on the left");
    RendererTesting::ExpectRgbaNear(target.At(50, 30), {0, 0, 0, 159}, 1, "corner at 5/8 alpha");
    RendererTesting::ExpectRgbaNear(target.At(50, 20), {0, 0, 0, 255}, 0, "right border");
}

TEST_F(Avm1SwfRendererContentTest, PasswordFieldDrawsOneStarGlyphPerCharacterInsideItsClip) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    SwfMeshCache cache(nullptr, nullptr, 2);
    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    auto font = RendererTesting::SquareFont(9);
    auto* field = pool.Make<Display::TextFieldObject>();
    field->textBounds = {0, 2000, 0, 600};
    field->embedFonts = true;
    field->fontCharacter = font;
    field->fontHeight = 200;  // 10 px glyphs
    field->textColorRgba = {0, 0, 255, 255};
    field->password = true;
    field->SetText(u"abc");
    RendererTesting::RendererTarget target(100, 30);
    Gfx::CommandBuffer commands;
    target.Begin(commands, {255, 255, 255, 255});
    renderer.DrawObjectToTarget(&commands, field, Gfx::Matrix4x4(), Types::ColorTransform(),
                                Gfx::RenderTargetIdentifier(target.texture.get()), 100, 30);
    Gfx::Graphics::ExecuteCommandBuffer(commands);
    EXPECT_EQ(Gfx::glGetError(), 0u);
    EXPECT_EQ(renderer.GetDrawCallCount(), 5u) << "clip written, three '*' glyphs, clip cleared";
    // The first glyph starts at the 2 px gutter; its square spans 10 px above the baseline.
    RendererTesting::ExpectRgbaNear(target.At(5, 8), {0, 0, 255, 255}, 0, "first star");
    RendererTesting::ExpectRgbaNear(target.At(1, 8), {255, 255, 255, 255}, 0, "gutter");

    // Underlined text gets a one-pixel line a pixel below the baseline (12 px), in the text colour.
    field->password = false;
    field->underline = true;
    field->SetText(u"AA");
    Gfx::CommandBuffer underlined;
    target.Begin(underlined, {255, 255, 255, 255});
    renderer.DrawObjectToTarget(&underlined, field, Gfx::Matrix4x4(), Types::ColorTransform(),
                                Gfx::RenderTargetIdentifier(target.texture.get()), 100, 30);
    Gfx::Graphics::ExecuteCommandBuffer(underlined);
    ASSERT_TRUE(field->HasUnderline());
    RendererTesting::ExpectRgbaNear(target.At(8, 13), {0, 0, 255, 255}, 0, "underline");
    RendererTesting::ExpectRgbaNear(target.At(8, 15), {255, 255, 255, 255}, 0, "below the underline");

    // A field 3 px wide has no text area: nothing is drawn.
    field->textBounds = {0, 60, 0, 600};
    Gfx::CommandBuffer narrow;
    renderer.DrawObjectToTarget(&narrow, field, Gfx::Matrix4x4(), Types::ColorTransform(),
                                Gfx::RenderTargetIdentifier(target.texture.get()), 100, 30);
    EXPECT_EQ(renderer.GetDrawCallCount(), 0u);
}

TEST_F(Avm1SwfRendererContentTest, DeviceTextIsDrawnInsideItsBoxWithFullAlphaOnScreen) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    Display::Stage* stage = pool.Make<Display::Stage>();
    RendererTesting::RendererStage(*stage, {255, 255, 255, 255});
    auto* field = pool.Make<Display::TextFieldObject>();
    field->textBounds = {200, 1800, 200, 800};  // (10, 10) .. (90, 40)
    field->fontHeight = 400;
    field->fontName = u"_sans";
    field->textColorRgba = {0, 0, 0, 255};
    field->colorTransform.alphaMultiplier = 0.5f;  // device text ignores alpha on screen
    field->SetText(u"HHHHHHHH");
    stage->PlaceChildAtDepth(field, 1);
    auto target = DrawStage(renderer, stage);
    int dark = 0;
    int darkest = 255;
    for (int y = 10; y < 40; ++y) {
        for (int x = 10; x < 90; ++x) {
            const auto p = target.At(x, y);
            if (p[0] < 128) ++dark;
            darkest = std::min(darkest, p[0]);
        }
    }
    if (dark == 0) GTEST_SKIP() << "no host font to lay device text out with";
    EXPECT_GT(dark, 40) << "glyph strokes inside the box";
    EXPECT_LT(darkest, 40) << "full alpha: the strokes are near black";
    for (auto [x, y] : {std::pair{5, 20}, {95, 20}, {50, 5}, {50, 60}}) {
        RendererTesting::ExpectRgbaNear(target.At(x, y), {255, 255, 255, 255}, 0, "outside the box");
    }
}

TEST(Avm1SwfRendererTextCsmTest, AdvancedAntiAliasingValuesAreClampedAndNeedHighQuality) {
    float csm[4];
    Avm1SwfRenderer::TextCsmValues(true, true, 250, -500, csm);
    EXPECT_EQ((std::array<float, 4>{csm[0], csm[1], csm[2], csm[3]}), (std::array<float, 4>{1, 200, -400, 1}));
    Avm1SwfRenderer::TextCsmValues(true, false, 250, -500, csm);
    EXPECT_EQ((std::array<float, 4>{csm[0], csm[1], csm[2], csm[3]}), (std::array<float, 4>{0, 0, 0, 1}));
    Avm1SwfRenderer::TextCsmValues(true, true, NAN, INFINITY, csm);
    EXPECT_EQ((std::array<float, 4>{csm[0], csm[1], csm[2], csm[3]}), (std::array<float, 4>{1, 0, 0, 1}));
}

TEST_F(Avm1SwfRendererContentTest, ScaleNineGridKeepsCornersAndStretchesTheCentre) {
    for (bool grid : {true, false}) {
        DisplayTesting::DisplayObjectPool pool;
        Avm1SwfRenderer renderer(nullptr);
        SwfMeshCache cache(nullptr, nullptr, 2);
        renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
        Display::Stage* stage = pool.Make<Display::Stage>();
        RendererTesting::RendererStage(*stage, {255, 255, 255, 255});
        Display::MovieClip* clip = pool.Make<Display::MovieClip>();
        stage->PlaceChildAtDepth(clip, 1);
        RendererTesting::PlaceRect(pool, clip, 1, RendererTesting::RectCharacter(1, 0, 0, 30, 30, 0xFF0000FFu));
        RendererTesting::PlaceRect(pool, clip, 2, RendererTesting::RectCharacter(2, 10, 10, 20, 20, 0xFFFF0000u));
        if (grid) clip->SetScale9Grid(Types::Rect{10, 10, 10, 10});
        clip->matrix.a = 3;
        auto target = DrawStage(renderer, stage);
        const std::string what = grid ? "with the grid" : "without the grid";
        RendererTesting::ExpectRgbaNear(target.At(5, 15), {255, 0, 0, 255}, 0, what + ": left edge");
        RendererTesting::ExpectRgbaNear(target.At(15, 15),
                                        grid ? std::array<int, 4>{0, 0, 255, 255} : std::array<int, 4>{255, 0, 0, 255},
                                        0, what + ": just inside the grid");
        RendererTesting::ExpectRgbaNear(target.At(85, 15), {255, 0, 0, 255}, 0, what + ": right edge");
        RendererTesting::ExpectRgbaNear(target.At(45, 5), {255, 0, 0, 255}, 0, what + ": top middle");
        RendererTesting::ExpectRgbaNear(target.At(95, 15), {255, 255, 255, 255}, 0, what + ": beyond");
    }
}

TEST_F(Avm1SwfRendererContentTest, ScaleNineMasksCheckTheClearsBudgetForBothPasses) {
    DisplayTesting::DisplayObjectPool pool;
    Core::SwfDiagnostics diagnostics;
    Avm1SwfRenderer renderer(&diagnostics);
    SwfMeshCache cache(nullptr, nullptr, 2);
    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    Display::MovieClip* clip = pool.Make<Display::MovieClip>();
    RendererTesting::PlaceRect(pool, clip, 1, RendererTesting::RectCharacter(1, 0, 0, 30, 30, 0xFF0000FFu));
    clip->SetScale9Grid(Types::Rect{10, 10, 10, 10});
    clip->matrix.a = 3;
    const std::string warning =
        "scale9Grid exceeded the stencil buffer's safe nesting depth and was drawn with ordinary scaling.";
    struct Case {
        int32_t level;
        SwfStencilPass pass;
        bool cells;
    };
    // A mask written in cells at 197 could not be cleared in cells (that needs 200): both use ordinary scaling.
    const Case cases[] = {{198, SwfStencilPass::Content, true},    {199, SwfStencilPass::Content, false},
                          {196, SwfStencilPass::MaskWrite, true},  {196, SwfStencilPass::MaskClear, true},
                          {197, SwfStencilPass::MaskWrite, false}, {197, SwfStencilPass::MaskClear, false}};
    Gfx::CommandBuffer commands;
    for (const Case& c : cases) {
        EXPECT_EQ(
            renderer.DrawScale9(&commands, clip, c.level, c.pass, false, Gfx::Matrix4x4(), Types::ColorTransform()),
            c.cells)
            << c.level << " pass " << static_cast<int>(c.pass);
    }
    EXPECT_EQ(diagnostics.IssueCount(Core::SwfDiagnosticCategory::Rendering, warning), 3);
}

TEST_F(Avm1SwfRendererContentTest, KeyboardFocusDrawsAYellowRectangleOfThreePixelSides) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    SwfMeshCache cache(nullptr, nullptr, 2);
    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    Display::Stage* stage = pool.Make<Display::Stage>();
    RendererTesting::RendererStage(*stage, {255, 255, 255, 255});
    Display::MovieClip* holder = pool.Make<Display::MovieClip>();
    stage->PlaceChildAtDepth(holder, 1);
    Display::ShapeObject* box =
        RendererTesting::PlaceRect(pool, holder, 1, RendererTesting::RectCharacter(1, 10, 10, 50, 30, 0xFF0000FFu));
    stage->focusedObject = box;
    stage->keyboardFocusMode = 1;
    stage->drawFocusRect = 1;
    auto target = DrawStage(renderer, stage);
    RendererTesting::ExpectRgbaNear(target.At(10, 20), {255, 255, 0, 255}, 0, "left side");
    RendererTesting::ExpectRgbaNear(target.At(12, 20), {255, 255, 0, 255}, 0, "left side, third pixel");
    RendererTesting::ExpectRgbaNear(target.At(13, 20), {255, 0, 0, 255}, 0, "inside");
    RendererTesting::ExpectRgbaNear(target.At(30, 29), {255, 255, 0, 255}, 0, "bottom side");
    RendererTesting::ExpectRgbaNear(target.At(30, 31), {255, 255, 255, 255}, 0, "below");
    holder->visible = 0;
    auto hidden = DrawStage(renderer, stage);
    RendererTesting::ExpectRgbaNear(hidden.At(10, 20), {255, 255, 255, 255}, 0, "invisible parent: no rectangle");
    stage->focusedObject = nullptr;
}

TEST_F(Avm1SwfRendererContentTest, ScrollRectangleClipsAndShiftsItsContent) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    SwfMeshCache cache(nullptr, nullptr, 2);
    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    Display::Stage* stage = pool.Make<Display::Stage>();
    RendererTesting::RendererStage(*stage, {255, 255, 255, 255});
    Display::MovieClip* clip = pool.Make<Display::MovieClip>();
    stage->PlaceChildAtDepth(clip, 1);
    clip->matrix.tx = 200;
    RendererTesting::PlaceRect(pool, clip, 1, RendererTesting::RectCharacter(1, 0, 0, 40, 40, 0xFF0000FFu));
    RendererTesting::PlaceRect(pool, clip, 2, RendererTesting::RectCharacter(2, 40, 0, 80, 40, 0xFF00FF00u));
    clip->SetScrollRect(Types::Rect{30, 0, 20, 20});
    auto target = DrawStage(renderer, stage);
    RendererTesting::ExpectRgbaNear(target.At(15, 10), {255, 0, 0, 255}, 0, "red part scrolled in");
    RendererTesting::ExpectRgbaNear(target.At(25, 10), {0, 255, 0, 255}, 0, "green part scrolled in");
    RendererTesting::ExpectRgbaNear(target.At(31, 10), {255, 255, 255, 255}, 0, "clipped on the right");
    RendererTesting::ExpectRgbaNear(target.At(15, 25), {255, 255, 255, 255}, 0, "clipped below");
    RendererTesting::ExpectRgbaNear(target.At(5, 10), {255, 255, 255, 255}, 0, "left of the clip");
}

TEST_F(Avm1SwfRendererContentTest, ButtonDrawsItsCurrentStateAndMasksWithItsHitState) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    SwfMeshCache cache(nullptr, nullptr, 2);
    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    Display::Stage* stage = pool.Make<Display::Stage>();
    RendererTesting::RendererStage(*stage, {255, 255, 255, 255});
    auto* button = pool.Make<Display::ButtonObject>();
    auto* up = pool.Make<Display::MovieClip>();
    auto* over = pool.Make<Display::MovieClip>();
    RendererTesting::PlaceRect(pool, up, 1, RendererTesting::RectCharacter(1, 0, 0, 50, 50, 0xFF0000FFu));
    RendererTesting::PlaceRect(pool, over, 1, RendererTesting::RectCharacter(2, 50, 0, 100, 50, 0xFF00FF00u));
    button->SetStateContainer(Display::ButtonObject::kUpState, up);
    button->SetStateContainer(Display::ButtonObject::kOverState, over);
    stage->PlaceChildAtDepth(button, 1);
    auto target = DrawStage(renderer, stage);
    RendererTesting::ExpectRgbaNear(target.At(25, 25), {255, 0, 0, 255}, 0, "up state");
    RendererTesting::ExpectRgbaNear(target.At(75, 25), {255, 255, 255, 255}, 0, "over state hidden");
    button->SetState(Display::ButtonObject::kOverState);
    auto over2 = DrawStage(renderer, stage);
    RendererTesting::ExpectRgbaNear(over2.At(25, 25), {255, 255, 255, 255}, 0, "up state hidden");
    RendererTesting::ExpectRgbaNear(over2.At(75, 25), {0, 255, 0, 255}, 0, "over state");
}

TEST_F(Avm1SwfRendererContentTest, TwoHundredNestedScriptMasksEndWithTheWarning) {
    DisplayTesting::DisplayObjectPool pool;
    Core::SwfDiagnostics diagnostics;
    Avm1SwfRenderer renderer(&diagnostics);
    SwfMeshCache cache(nullptr, nullptr, 2);
    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    Display::Stage* stage = pool.Make<Display::Stage>();
    RendererTesting::RendererStage(*stage, {255, 255, 255, 255});
    Display::DisplayObjectContainer* parent = stage;
    std::vector<Display::DisplayObject*> masked;
    for (int i = 0; i < 205; ++i) {
        Display::ShapeObject* mask =
            RendererTesting::PlaceRect(pool, parent, 2, RendererTesting::RectCharacter(1, 0, 0, 100, 100, 0xFF00FF00u));
        Display::MovieClip* inner = pool.Make<Display::MovieClip>();
        parent->PlaceChildAtDepth(inner, 1);
        inner->SetMask(mask);
        masked.push_back(inner);
        parent = inner;
    }
    RendererTesting::PlaceRect(pool, parent, 1, RendererTesting::RectCharacter(2, 0, 0, 50, 50, 0xFF0000FFu));
    auto target = DrawStage(renderer, stage);
    RendererTesting::ExpectRgbaNear(target.At(25, 25), {255, 0, 0, 255}, 0, "innermost content still drawn");
    EXPECT_EQ(diagnostics.IssueCount(Core::SwfDiagnosticCategory::Rendering,
                                     "ActionScript mask nesting exceeded the stencil buffer's depth; the innermost "
                                     "mask was ignored."),
              6);
    for (Display::DisplayObject* object : masked) object->SetMask(nullptr);
}

}  // namespace
}  // namespace Veltrane::Rendering
