#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <array>
#include <memory>
#include <string>

#include "base/SwfDiagnostics.h"
#include "display/MovieClip.h"
#include "display/ShapeObject.h"
#include "display/Stage.h"
#include "display/SwfTextureCache.h"
#include "display/VideoObject.h"
#include "gfx/CommandBuffer.h"
#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/Material.h"
#include "gfx/Mesh.h"
#include "gfx/Shader.h"
#include "gfx/Graphics.h"
#include "gfx/RenderTexture.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "rendering/movie/Avm1SwfRenderer.h"
#include "tags/SwfMorphShapeCharacter.h"
#include "tags/SwfShapeCharacter.h"
#include "tags/SwfShapeData.h"
#include "tests/display/DisplayObjectPool.h"
#include "tests/gfx/GfxTestContext.h"
#include "tests/rendering/movie/RendererTestSupport.h"

namespace Veltrane::Rendering {
namespace {

class Avm1SwfRendererTest : public Gfx::Testing::GLContextTest {
protected:
    void TearDown() override {
        Gfx::GLState::SetRenderTarget(nullptr, 0, -1);
        Gfx::GLState::Reset();
    }
};

uint32_t RendererPixel(Gfx::RenderTexture& target, int32_t x, int32_t y) {
    uint32_t pixel = 0;
    EXPECT_TRUE(target.ReadPixels32(x, y, 1, 1, &pixel));
    return pixel;
}

TEST_F(Avm1SwfRendererTest, EmptyStageIsItsBackgroundEverywhere) {
    Core::SwfDiagnostics diagnostics;
    Avm1SwfRenderer renderer(&diagnostics);
    ASSERT_TRUE(renderer.HasVectorShader());
    Display::Stage stage;
    RendererTesting::RendererStage(stage, {255, 0, 0, 255});
    auto target = std::make_shared<Gfx::RenderTexture>(100, 100, 24, 0);
    ASSERT_TRUE(target->Create());
    Gfx::CommandBuffer commands;
    renderer.DrawFrame(&commands, &stage, Gfx::RenderTargetIdentifier(target.get()), 100, 100);
    Gfx::Graphics::ExecuteCommandBuffer(commands);
    EXPECT_EQ(Gfx::glGetError(), 0u);
    EXPECT_EQ(renderer.GetDrawCallCount(), 3u) << "viewport quad twice and the background";
    for (auto [x, y] : {std::pair{0, 0}, {99, 0}, {0, 99}, {99, 99}, {50, 50}}) {
        EXPECT_EQ(RendererPixel(*target, x, y), 0xFF0000FFu) << x << "," << y;
    }
    EXPECT_EQ(diagnostics.DistinctIssueCount(), 0);
}

TEST_F(Avm1SwfRendererTest, TransparentBackgroundDrawsNothingAndNullArgumentsAreIgnored) {
    Avm1SwfRenderer renderer(nullptr);
    Display::Stage stage;
    RendererTesting::RendererStage(stage, {0, 255, 0, 0});
    Gfx::CommandBuffer commands;
    renderer.DrawFrame(&commands, &stage, Gfx::RenderTargetIdentifier(), 0, 0);
    EXPECT_EQ(renderer.GetDrawCallCount(), 2u) << "only the viewport quad";
    renderer.DrawFrame(nullptr, &stage, Gfx::RenderTargetIdentifier(), 10, 10);
    renderer.DrawFrame(&commands, nullptr, Gfx::RenderTargetIdentifier(), 10, 10);
    renderer.Dispose();
    renderer.Dispose();
    EXPECT_FALSE(renderer.HasVectorShader());
    stage.backgroundColor = {255, 0, 0, 255};
    renderer.DrawFrame(&commands, &stage, Gfx::RenderTargetIdentifier(), 10, 10);
    EXPECT_EQ(renderer.GetDrawCallCount(), 2u) << "a renderer without its shader leaves the counts alone";
    EXPECT_EQ(renderer.GetMaterial(SwfPaintKind::Solid, 0, 0, SwfStencilPass::Content), nullptr);
}

TEST_F(Avm1SwfRendererTest, RenderScaleAndPixelBudget) {
    Avm1SwfRenderer renderer(nullptr);
    Display::Stage stage;
    RendererTesting::RendererStage(stage, {0, 0, 0, 0});
    Gfx::CommandBuffer commands;
    struct Case {
        float scale;
        float stored;
        int32_t width, height;
        double budget;
    };
    const Case cases[] = {{0.5f, 1.0f, 300, 200, 0.0},
                          {2.0f, 2.0f, 300, 200, 0.0},
                          {3.0f, 3.0f, 300, 200, 300.0 * 200.0 * 4.0 / 9.0},
                          {3.0f, 3.0f, 0, 0, 4.0 / 9.0}};
    for (const Case& c : cases) {
        renderer.SetRenderScale(c.scale);
        EXPECT_EQ(renderer.GetRenderScale(), c.stored);
        renderer.DrawFrame(&commands, &stage, Gfx::RenderTargetIdentifier(), c.width, c.height);
        EXPECT_NEAR(renderer.GetPixelBudget(), c.budget, 0.01) << c.scale;
    }
    EXPECT_EQ(renderer.GetAntiAliasingSamples(), 1);
    EXPECT_TRUE(renderer.GetHighQualityText());
}

TEST(Avm1SwfRendererQuadTest, ExtendQuadToViewportMovesEdgesNearTheViewport) {
    Gfx::Matrix4x4 quad;
    quad[0] = 99.5f;
    quad[5] = 50.0f;
    quad[12] = 0.5f;
    quad[13] = 20.0f;
    Gfx::Matrix4x4 out = Avm1SwfRenderer::ExtendQuadToViewport(quad, 100, 100);
    EXPECT_EQ(out[12], -64.0f);
    EXPECT_EQ(out[0], 228.0f);
    EXPECT_EQ(out[13], 20.0f);
    EXPECT_EQ(out[5], 50.0f);
    quad[1] = 0.5f;
    EXPECT_EQ(Avm1SwfRenderer::ExtendQuadToViewport(quad, 100, 100), quad) << "a rotated quad stays";
}

float MaterialFloat(const Gfx::Material& material, const char* name) {
    const Gfx::ShaderPropertyValue* value = material.properties.Find(Gfx::Shader::PropertyToID(name));
    return value != nullptr ? value->vector[0] : -1.0f;
}

TEST_F(Avm1SwfRendererTest, MaterialsAreCachedNamedAndCarryTheirStencilState) {
    Core::SwfDiagnostics diagnostics;
    Avm1SwfRenderer renderer(&diagnostics);
    auto a = renderer.GetMaterial(SwfPaintKind::Solid, 0, 0, SwfStencilPass::Content);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, renderer.GetMaterial(SwfPaintKind::Solid, 0, 0, SwfStencilPass::Content));
    auto b = renderer.GetMaterial(SwfPaintKind::Solid, 0, 1, SwfStencilPass::Content);
    EXPECT_NE(a, b);
    EXPECT_EQ(b->name, "Veltrane_Solid_Normal_Content_1");
    EXPECT_EQ(renderer.GetMaterial(SwfPaintKind::Solid, 0, 3, SwfStencilPass::MaskWrite)->name,
              "Veltrane_Solid_Normal_MaskWrite_3");
    EXPECT_EQ(renderer.GetMaterial(SwfPaintKind::Bitmap, 3, 2, SwfStencilPass::Content)->name,
              "Veltrane_Bitmap_Multiply_Content_2");
    EXPECT_EQ(Avm1SwfRenderer::MaterialKey(SwfPaintKind::Gradient, 4, 5, SwfStencilPass::MaskClear),
              5u | (2ull << 16) | (4ull << 32) | (1ull << 40));

    struct StencilCase {
        int32_t level;
        SwfStencilPass pass;
        float ref, comp, op, colorMask;
    };
    const StencilCase stencils[] = {{0, SwfStencilPass::Content, 0, 8, 0, 15},
                                    {4, SwfStencilPass::Content, 4, 3, 0, 15},
                                    {4, SwfStencilPass::MaskWrite, 4, 3, 3, 0},
                                    {5, SwfStencilPass::MaskClear, 6, 3, 4, 0}};
    for (const StencilCase& c : stencils) {
        auto m = renderer.GetMaterial(SwfPaintKind::Solid, 0, c.level, c.pass);
        EXPECT_EQ(MaterialFloat(*m, "_StencilRef"), c.ref) << m->name;
        EXPECT_EQ(MaterialFloat(*m, "_StencilComp"), c.comp) << m->name;
        EXPECT_EQ(MaterialFloat(*m, "_StencilOp"), c.op) << m->name;
        EXPECT_EQ(MaterialFloat(*m, "_ColorMask"), c.colorMask) << m->name;
    }

    struct BlendCase {
        uint8_t mode;
        float src, dst, op, srcA, dstA, invert, discard;
        const char* warning;
    };
    const BlendCase blends[] = {
        {1, 1, 10, 0, 1, 10, 0, 0, nullptr},
        {2, 1, 10, 0, 1, 10, 0, 0, nullptr},
        {3, 2, 10, 0, 1, 10, 0, 0, nullptr},
        {5, 1, 1, 4, 1, 10, 0, 0, nullptr},
        {9, 1, 1, 2, 1, 10, 0, 0, nullptr},
        {10, 4, 10, 0, 1, 10, 1, 0, nullptr},
        {11, 0, 5, 0, 0, 5, 0, 1, nullptr},
        {12, 0, 10, 0, 0, 10, 0, 0, nullptr},
        {7, 1, 10, 0, 1, 10, 0, 0, "Blend mode Difference needs abs(src-dst) and is drawn as Normal."},
        {13, 1, 10, 0, 1, 10, 0, 0, "Blend mode Overlay needs a destination read and is drawn as Normal."},
        {15, 1, 10, 0, 1, 10, 0, 0, "Blend mode Shader is not mappable and is drawn as Normal."},
        {20, 1, 10, 0, 1, 10, 0, 0, "Blend mode 20 is not mappable and is drawn as Normal."}};
    for (const BlendCase& c : blends) {
        auto m = renderer.GetMaterial(SwfPaintKind::Solid, c.mode, 0, SwfStencilPass::Content);
        const std::string what = "mode " + std::to_string(c.mode);
        EXPECT_EQ(MaterialFloat(*m, "_SrcBlend"), c.src) << what;
        EXPECT_EQ(MaterialFloat(*m, "_DstBlend"), c.dst) << what;
        EXPECT_EQ(MaterialFloat(*m, "_BlendOp"), c.op) << what;
        EXPECT_EQ(MaterialFloat(*m, "_SrcBlendA"), c.srcA) << what;
        EXPECT_EQ(MaterialFloat(*m, "_DstBlendA"), c.dstA) << what;
        EXPECT_EQ(MaterialFloat(*m, "_BlendOpA"), 0) << what;
        EXPECT_EQ(MaterialFloat(*m, "_InvertMode"), c.invert) << what;
        EXPECT_EQ(MaterialFloat(*m, "_DiscardClear"), c.discard) << what;
        if (c.warning != nullptr) {
            EXPECT_EQ(diagnostics.IssueCount(Core::SwfDiagnosticCategory::Rendering, c.warning), 1) << what;
        }
    }
    EXPECT_EQ(renderer.GetMaterial(SwfPaintKind::Solid, 20, 0, SwfStencilPass::Content)->name,
              "Veltrane_Solid_20_Content_0");
    EXPECT_EQ(renderer.EffectiveBlend(1), 0);
    EXPECT_EQ(renderer.EffectiveBlend(4), 4);
}

TEST_F(Avm1SwfRendererTest, MaskWriteAndClearRestoreTheStencilAndContentFollowsIt) {
    Avm1SwfRenderer renderer(nullptr);
    RendererTesting::RendererTarget target(40, 40);
    Gfx::CommandBuffer commands;
    target.Begin(commands, {255, 255, 255, 255});
    const Types::ColorTransform identity;
    Gfx::Matrix4x4 left;
    left[0] = 20;
    left[5] = 40;
    // Level 0 -> 1 on the left half; content at level 1 shows only there.
    renderer.DrawStencilQuad(&commands, left, 0, SwfStencilPass::MaskWrite);
    renderer.FillRect(&commands, {255, 0, 0, 255}, identity, 1, SwfStencilPass::Content, 0, 0, 40, 20, Gfx::Matrix4x4(),
                      0);
    renderer.DrawStencilQuad(&commands, left, 0, SwfStencilPass::MaskClear);
    // Back at 0 everywhere: level 1 content shows nowhere, level 0 everywhere.
    renderer.FillRect(&commands, {0, 255, 0, 255}, identity, 1, SwfStencilPass::Content, 0, 20, 40, 20,
                      Gfx::Matrix4x4(), 0);
    renderer.FillRect(&commands, {0, 0, 255, 255}, identity, 0, SwfStencilPass::Content, 30, 30, 10, 10,
                      Gfx::Matrix4x4(), 0);
    Gfx::Graphics::ExecuteCommandBuffer(commands);
    EXPECT_EQ(Gfx::glGetError(), 0u);
    RendererTesting::ExpectRgbaNear(target.At(5, 5), {255, 0, 0, 255}, 0, "masked red");
    RendererTesting::ExpectRgbaNear(target.At(30, 5), {255, 255, 255, 255}, 0, "outside the mask");
    RendererTesting::ExpectRgbaNear(target.At(5, 25), {255, 255, 255, 255}, 0, "level 1 after the clear");
    RendererTesting::ExpectRgbaNear(target.At(35, 35), {0, 0, 255, 255}, 0, "level 0");
    EXPECT_EQ(renderer.GetDrawCallCount(), 5u) << "outside a frame the count only grows";
}

TEST_F(Avm1SwfRendererTest, BlendModesOverAKnownDestination) {
    struct Case {
        uint8_t mode;
        Types::Color32 destination, source;
        std::array<int, 4> expected;
    };
    const Case cases[] = {
        {5, {255, 0, 0, 255}, {0, 255, 0, 255}, {255, 255, 0, 255}},           // Lighten green over red
        {10, {255, 255, 255, 255}, {10, 200, 30, 255}, {0, 0, 0, 255}},        // Invert over white
        {11, {200, 100, 50, 255}, {0, 0, 0, 128}, {100, 50, 25, 128}},         // Alpha at 0.5 halves
        {12, {200, 100, 50, 255}, {9, 9, 9, 255}, {0, 0, 0, 0}},               // Erase
        {8, {100, 100, 100, 255}, {100, 20, 200, 255}, {200, 120, 255, 255}},  // Add
    };
    for (const Case& c : cases) {
        Avm1SwfRenderer renderer(nullptr);
        RendererTesting::RendererTarget target(8, 8);
        Gfx::CommandBuffer commands;
        target.Begin(commands, c.destination);
        renderer.FillRect(&commands, c.source, Types::ColorTransform(), 0, SwfStencilPass::Content, 0, 0, 8, 8,
                          Gfx::Matrix4x4(), c.mode);
        Gfx::Graphics::ExecuteCommandBuffer(commands);
        RendererTesting::ExpectRgbaNear(target.At(4, 4), c.expected, 1, "mode " + std::to_string(c.mode));
    }
}

TEST_F(Avm1SwfRendererTest, ShowAllLetterboxDrawsOnlyTheSideBars) {
    Avm1SwfRenderer renderer(nullptr);
    renderer.SetLetterboxColor({0, 0, 255, 255});
    Display::Stage stage;
    stage.frameRect = {0, 8000, 0, 8000};
    stage.backgroundColor = {255, 0, 0, 255};
    stage.hostScaleActive = 1;
    stage.hostScaleMode = 0;
    stage.SetViewportSize(800, 400);
    stage.UpdateViewTransform();
    ASSERT_FLOAT_EQ(stage.viewOffset.x, 200.0f);
    RendererTesting::RendererTarget target(800, 400);
    Gfx::CommandBuffer commands;
    renderer.DrawFrame(&commands, &stage, Gfx::RenderTargetIdentifier(target.texture.get()), 800, 400);
    Gfx::Graphics::ExecuteCommandBuffer(commands);
    EXPECT_EQ(Gfx::glGetError(), 0u);
    EXPECT_EQ(renderer.GetDrawCallCount(), 5u) << "viewport quad twice, background, two bars";
    RendererTesting::ExpectRgbaNear(target.At(100, 200), {0, 0, 255, 255}, 0, "left bar");
    RendererTesting::ExpectRgbaNear(target.At(700, 200), {0, 0, 255, 255}, 0, "right bar");
    RendererTesting::ExpectRgbaNear(target.At(400, 10), {255, 0, 0, 255}, 0, "stage");
    RendererTesting::ExpectRgbaNear(target.At(201, 390), {255, 0, 0, 255}, 0, "stage edge");

    renderer.SetSurroundingsCovered(true);
    renderer.DrawFrame(&commands, &stage, Gfx::RenderTargetIdentifier(target.texture.get()), 800, 400);
    EXPECT_EQ(renderer.GetDrawCallCount(), 3u);
}

TEST_F(Avm1SwfRendererTest, OpaqueBackgroundsFollowTheWalkTransformsAndVisibility) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    Display::Stage* stage = pool.Make<Display::Stage>();
    RendererTesting::RendererStage(*stage, {255, 255, 255, 255});
    Display::MovieClip* clip = pool.Make<Display::MovieClip>();
    stage->PlaceChildAtDepth(clip, 1);
    clip->matrix.tx = 200;  // 10 px
    clip->matrix.ty = 400;  // 20 px
    auto* box = pool.Make<Display::VideoObject>();
    box->width = 30;
    box->height = 10;
    box->hasOpaqueBackground = 1;
    box->opaqueBackground = {0, 128, 0, 255};
    box->colorTransform.greenMultiplier = 0;  // an opaque background is not tinted
    clip->PlaceChildAtDepth(box, 1);
    auto* hidden = pool.Make<Display::VideoObject>();
    hidden->width = 100;
    hidden->height = 100;
    hidden->hasOpaqueBackground = 1;
    hidden->opaqueBackground = {0, 0, 0, 255};
    hidden->visible = 0;
    stage->PlaceChildAtDepth(hidden, 2);
    auto* clear = pool.Make<Display::VideoObject>();
    clear->width = 100;
    clear->height = 100;
    clear->hasOpaqueBackground = 1;
    clear->opaqueBackground = {0, 0, 0, 255};
    clear->colorTransform.alphaMultiplier = 0;
    clear->colorTransform.alphaOffset = 0.001f;
    stage->PlaceChildAtDepth(clear, 3);
    RendererTesting::RendererTarget target(100, 100);
    Gfx::CommandBuffer commands;
    renderer.DrawFrame(&commands, stage, Gfx::RenderTargetIdentifier(target.texture.get()), 100, 100);
    Gfx::Graphics::ExecuteCommandBuffer(commands);
    EXPECT_EQ(Gfx::glGetError(), 0u);
    RendererTesting::ExpectRgbaNear(target.At(10, 20), {0, 128, 0, 255}, 0, "box corner");
    RendererTesting::ExpectRgbaNear(target.At(39, 29), {0, 128, 0, 255}, 0, "box far corner");
    RendererTesting::ExpectRgbaNear(target.At(40, 25), {255, 255, 255, 255}, 0, "right of the box");
    RendererTesting::ExpectRgbaNear(target.At(9, 25), {255, 255, 255, 255}, 0, "left of the box");
    EXPECT_EQ(renderer.GetDrawCallCount(), 4u) << "viewport quad twice, background, box";
    EXPECT_EQ(renderer.GetVisitedObjectCount(), 3u) << "clip, box and the transparent object; not the invisible one";
}

TEST_F(Avm1SwfRendererTest, TheTwoHundredthNestedClipLayerIsDroppedWithTheWarning) {
    DisplayTesting::DisplayObjectPool pool;
    Core::SwfDiagnostics diagnostics;
    Avm1SwfRenderer renderer(&diagnostics);
    Display::Stage* stage = pool.Make<Display::Stage>();
    RendererTesting::RendererStage(*stage, {255, 255, 255, 255});
    Display::DisplayObjectContainer* parent = stage;
    // The frame draws the stage's children at level 1: 199 clip layers fit.
    for (int i = 0; i < 205; ++i) {
        Display::MovieClip* mask = pool.Make<Display::MovieClip>();
        mask->clipDepth = 5;
        parent->PlaceChildAtDepth(mask, 1);
        Display::MovieClip* inner = pool.Make<Display::MovieClip>();
        parent->PlaceChildAtDepth(inner, 2);
        parent = inner;
    }
    RendererTesting::RendererTarget target(100, 100);
    Gfx::CommandBuffer commands;
    renderer.DrawFrame(&commands, stage, Gfx::RenderTargetIdentifier(target.texture.get()), 100, 100);
    Gfx::Graphics::ExecuteCommandBuffer(commands);
    EXPECT_EQ(Gfx::glGetError(), 0u);
    const std::string message = "Mask nesting exceeded the stencil buffer's depth; the innermost mask was ignored.";
    EXPECT_EQ(diagnostics.IssueCount(Core::SwfDiagnosticCategory::Rendering, message), 6);
    EXPECT_EQ(renderer.GetVisitedObjectCount(), 2u * 199u + 205u) << "each mask written and cleared";
}

TEST_F(Avm1SwfRendererTest, AVeryDeepTreeIsCutInsteadOfOverflowingTheStack) {
    DisplayTesting::DisplayObjectPool pool;
    Core::SwfDiagnostics diagnostics;
    Avm1SwfRenderer renderer(&diagnostics);
    Display::Stage* stage = pool.Make<Display::Stage>();
    RendererTesting::RendererStage(*stage, {255, 255, 255, 255});
    Display::DisplayObjectContainer* parent = stage;
    for (int i = 0; i < 200000; ++i) {
        Display::MovieClip* inner = pool.Make<Display::MovieClip>();
        parent->PlaceChildAtDepth(inner, 1);
        parent = inner;
    }
    Gfx::CommandBuffer commands;
    renderer.DrawFrame(&commands, stage, Gfx::RenderTargetIdentifier(), 10, 10);
    EXPECT_LT(renderer.GetVisitedObjectCount(), 200000u);
    EXPECT_EQ(
        diagnostics.IssueCount(Core::SwfDiagnosticCategory::Rendering,
                               "The display list is nested too deeply to draw; the innermost objects were skipped."),
        1);
}

TEST_F(Avm1SwfRendererTest, ObjectToTargetUsesTheGivenTransformAndDrawsInvisibleObjects) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    auto* box = pool.Make<Display::VideoObject>();
    box->width = 10;
    box->height = 10;
    box->hasOpaqueBackground = 1;
    box->opaqueBackground = {255, 0, 0, 255};
    box->visible = 0;
    box->matrix.tx = 2000;  // its own transform plays no part
    box->colorTransform.alphaMultiplier = 0;
    RendererTesting::RendererTarget target(20, 20);
    Gfx::CommandBuffer commands;
    target.Begin(commands, {0, 0, 255, 255});
    Gfx::Matrix4x4 matrix;
    matrix[12] = 5;
    matrix[13] = 5;
    renderer.DrawObjectToTarget(&commands, box, matrix, Types::ColorTransform(),
                                Gfx::RenderTargetIdentifier(target.texture.get()), 20, 20);
    Gfx::Graphics::ExecuteCommandBuffer(commands);
    EXPECT_EQ(Gfx::glGetError(), 0u);
    RendererTesting::ExpectRgbaNear(target.At(5, 5), {255, 0, 0, 255}, 0, "object origin");
    RendererTesting::ExpectRgbaNear(target.At(14, 14), {255, 0, 0, 255}, 0, "object corner");
    RendererTesting::ExpectRgbaNear(target.At(15, 15), {0, 0, 255, 255}, 0, "outside");
    EXPECT_FALSE(renderer.IsOffscreenDraw());
    EXPECT_EQ(renderer.GetDrawCallCount(), 1u);
}

TEST_F(Avm1SwfRendererTest, RenderersReturnTheirMaterialsAndMeshes) {
    const int64_t materials = Gfx::Material::GetLiveCount();
    const int64_t meshes = Gfx::Mesh::GetLiveCount();
    for (int round = 0; round < 3; ++round) {
        Avm1SwfRenderer renderer(nullptr);
        Display::Stage stage;
        RendererTesting::RendererStage(stage, {10, 20, 30, 255});
        RendererTesting::RendererTarget target(16, 16);
        Gfx::CommandBuffer commands;
        renderer.DrawFrame(&commands, &stage, Gfx::RenderTargetIdentifier(target.texture.get()), 16, 16);
        Gfx::Graphics::ExecuteCommandBuffer(commands);
        for (int mode = 0; mode < 16; ++mode) {
            renderer.GetMaterial(SwfPaintKind::Solid, static_cast<uint8_t>(mode), 0, SwfStencilPass::Content);
        }
        EXPECT_GT(Gfx::Material::GetLiveCount(), materials);
    }
    EXPECT_EQ(Gfx::Material::GetLiveCount(), materials);
    EXPECT_EQ(Gfx::Mesh::GetLiveCount(), meshes);
    EXPECT_EQ(Gfx::glGetError(), 0u);
}

TEST_F(Avm1SwfRendererTest, ClipLayerMasksItsDepthRange) {
    DisplayTesting::DisplayObjectPool pool;
    Core::SwfDiagnostics diagnostics;
    Avm1SwfRenderer renderer(&diagnostics);
    SwfMeshCache cache(nullptr, nullptr, 2);
    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    Display::Stage* stage = pool.Make<Display::Stage>();
    RendererTesting::RendererStage(*stage, {255, 255, 255, 255});
    Display::ShapeObject* mask =
        RendererTesting::PlaceRect(pool, stage, 1, RendererTesting::RectCharacter(1, 0, 0, 50, 100, 0xFF00FF00u));
    mask->clipDepth = 3;
    RendererTesting::PlaceRect(pool, stage, 2, RendererTesting::RectCharacter(2, 0, 0, 100, 100, 0xFF0000FFu));
    RendererTesting::PlaceRect(pool, stage, 3, RendererTesting::RectCharacter(3, 0, 0, 100, 50, 0xFF00FF00u));
    RendererTesting::PlaceRect(pool, stage, 4, RendererTesting::RectCharacter(4, 0, 80, 100, 100, 0xFFFF0000u));
    RendererTesting::RendererTarget target(100, 100);
    Gfx::CommandBuffer commands;
    renderer.DrawFrame(&commands, stage, Gfx::RenderTargetIdentifier(target.texture.get()), 100, 100);
    Gfx::Graphics::ExecuteCommandBuffer(commands);
    EXPECT_EQ(Gfx::glGetError(), 0u);
    RendererTesting::ExpectRgbaNear(target.At(25, 25), {0, 255, 0, 255}, 0, "green inside the clip");
    RendererTesting::ExpectRgbaNear(target.At(25, 65), {255, 0, 0, 255}, 0, "red inside the clip");
    RendererTesting::ExpectRgbaNear(target.At(75, 25), {255, 255, 255, 255}, 0, "outside the clip");
    RendererTesting::ExpectRgbaNear(target.At(75, 90), {0, 0, 255, 255}, 0, "after the clip range");
    // Stencil back at 0: a second frame draws the same.
    renderer.DrawFrame(&commands, stage, Gfx::RenderTargetIdentifier(target.texture.get()), 100, 100);
    EXPECT_EQ(diagnostics.DistinctIssueCount(), 0);
}

TEST_F(Avm1SwfRendererTest, ColourTransformAndBlendReachTheShape) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    SwfMeshCache cache(nullptr, nullptr, 2);
    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    Display::Stage* stage = pool.Make<Display::Stage>();
    RendererTesting::RendererStage(*stage, {255, 0, 0, 255});
    Display::ShapeObject* half =
        RendererTesting::PlaceRect(pool, stage, 1, RendererTesting::RectCharacter(1, 0, 0, 50, 100, 0xFFFFFFFFu));
    half->colorTransform.greenMultiplier = 0.5f;
    half->colorTransform.blueMultiplier = 0;
    half->colorTransform.blueOffset = 0.25f;
    Display::ShapeObject* lighten =
        RendererTesting::PlaceRect(pool, stage, 2, RendererTesting::RectCharacter(2, 50, 0, 100, 100, 0xFF00FF00u));
    lighten->blendMode = 5;
    lighten->matrix.ty = 1000;  // 50 px down
    RendererTesting::RendererTarget target(100, 100);
    Gfx::CommandBuffer commands;
    renderer.DrawFrame(&commands, stage, Gfx::RenderTargetIdentifier(target.texture.get()), 100, 100);
    Gfx::Graphics::ExecuteCommandBuffer(commands);
    EXPECT_EQ(Gfx::glGetError(), 0u);
    RendererTesting::ExpectRgbaNear(target.At(25, 25), {255, 128, 64, 255}, 1, "colour transform");
    RendererTesting::ExpectRgbaNear(target.At(75, 75), {255, 255, 0, 255}, 0, "lighten green over red");
    RendererTesting::ExpectRgbaNear(target.At(75, 25), {255, 0, 0, 255}, 0, "background above the moved shape");
}

TEST_F(Avm1SwfRendererTest, LinearGradientFillComesFromTheTextureCacheRamp) {
    DisplayTesting::DisplayObjectPool pool;
    Core::SwfDiagnostics diagnostics;
    Avm1SwfRenderer renderer(&diagnostics);
    SwfMeshCache cache(nullptr, nullptr, 2);
    SwfTextureCache textures(nullptr, nullptr, nullptr);
    Avm1SwfRenderer::InstallTextureSources(cache, textures);
    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    Display::Stage* stage = pool.Make<Display::Stage>();
    RendererTesting::RendererStage(*stage, {255, 255, 255, 255});
    auto character = RendererTesting::RectCharacter(1, 0, 0, 100, 100, 0);
    auto shape = character->GetShapeData();
    auto& fill = *shape->FillStyles[0];
    fill.Type = 0x10;
    fill.Gradient = std::make_shared<Tags::SwfGradient>();
    fill.Gradient->Records = {{0, 0xFF000000u}, {255, 0xFFFF0000u}};  // black to blue
    // The gradient square (-16384..16384 twips) over the 100 px (2000 twips) shape.
    const float scale = 2000.0f / 32768.0f;
    fill.Matrix[0] = scale;
    fill.Matrix[3] = scale;
    fill.Matrix[4] = 1000;
    fill.Matrix[5] = 1000;
    RendererTesting::PlaceRect(pool, stage, 1, character);
    RendererTesting::RendererTarget target(100, 100);
    Gfx::CommandBuffer commands;
    renderer.DrawFrame(&commands, stage, Gfx::RenderTargetIdentifier(target.texture.get()), 100, 100);
    Gfx::Graphics::ExecuteCommandBuffer(commands);
    EXPECT_EQ(Gfx::glGetError(), 0u);
    for (int x : {1, 25, 50, 75, 98}) {
        const auto pixel = target.At(x, 50);
        const int expected = static_cast<int>((x + 0.5) * 255.0 / 100.0);
        EXPECT_EQ(pixel[0], 0) << x;
        EXPECT_NEAR(pixel[2], expected, 4) << x;
        EXPECT_EQ(pixel[3], 255) << x;
    }
    EXPECT_EQ(diagnostics.DistinctIssueCount(), 0);
}

TEST_F(Avm1SwfRendererTest, ScriptMaskClipsItsOwnerAndIsNotDrawnItself) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    SwfMeshCache cache(nullptr, nullptr, 2);
    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    Display::Stage* stage = pool.Make<Display::Stage>();
    RendererTesting::RendererStage(*stage, {255, 255, 255, 255});
    Display::MovieClip* holder = pool.Make<Display::MovieClip>();
    stage->PlaceChildAtDepth(holder, 1);
    holder->matrix.tx = 200;  // the masked object's parent is 10 px right
    Display::ShapeObject* red =
        RendererTesting::PlaceRect(pool, holder, 1, RendererTesting::RectCharacter(1, -10, 0, 90, 100, 0xFF0000FFu));
    Display::ShapeObject* mask =
        RendererTesting::PlaceRect(pool, stage, 2, RendererTesting::RectCharacter(2, 0, 0, 50, 100, 0xFF00FF00u));
    red->SetMask(mask);
    RendererTesting::RendererTarget target(100, 100);
    Gfx::CommandBuffer commands;
    renderer.DrawFrame(&commands, stage, Gfx::RenderTargetIdentifier(target.texture.get()), 100, 100);
    Gfx::Graphics::ExecuteCommandBuffer(commands);
    EXPECT_EQ(Gfx::glGetError(), 0u);
    RendererTesting::ExpectRgbaNear(target.At(25, 50), {255, 0, 0, 255}, 0, "inside the mask");
    RendererTesting::ExpectRgbaNear(target.At(49, 50), {255, 0, 0, 255}, 0, "mask edge, in stage space");
    RendererTesting::ExpectRgbaNear(target.At(75, 50), {255, 255, 255, 255}, 0,
                                    "outside the mask, and the mask itself is not drawn");
    red->SetMask(nullptr);
}

TEST_F(Avm1SwfRendererTest, MorphShapeDrawsAtItsRatio) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    SwfMeshCache cache(nullptr, nullptr, 2);
    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    Display::Stage* stage = pool.Make<Display::Stage>();
    RendererTesting::RendererStage(*stage, {255, 255, 255, 255});
    auto morph = std::make_shared<Tags::SwfMorphShapeCharacter>();
    morph->Id = 7;
    morph->StartShape = RendererTesting::RectCharacter(7, 0, 0, 20, 100, 0xFF0000FFu)->GetShapeData();
    morph->EndShape = RendererTesting::RectCharacter(7, 0, 0, 100, 100, 0xFF0000FFu)->GetShapeData();
    auto* shape = pool.Make<Display::ShapeObject>();
    shape->character = morph;
    shape->ratio = 32768;
    stage->PlaceChildAtDepth(shape, 1);
    RendererTesting::RendererTarget target(100, 100);
    Gfx::CommandBuffer commands;
    renderer.DrawFrame(&commands, stage, Gfx::RenderTargetIdentifier(target.texture.get()), 100, 100);
    Gfx::Graphics::ExecuteCommandBuffer(commands);
    EXPECT_EQ(Gfx::glGetError(), 0u);
    RendererTesting::ExpectRgbaNear(target.At(50, 50), {255, 0, 0, 255}, 0, "inside the halfway shape");
    RendererTesting::ExpectRgbaNear(target.At(70, 50), {255, 255, 255, 255}, 0, "beyond the halfway shape");
}

}  // namespace
}  // namespace Veltrane::Rendering
