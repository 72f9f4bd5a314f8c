#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "base/SwfDiagnostics.h"
#include "display/Stage.h"
#include "gfx/CommandBuffer.h"
#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/Graphics.h"
#include "gfx/RenderTexture.h"
#include "rendering/movie/Avm1SwfRenderer.h"
#include "tests/gfx/GfxTestContext.h"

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

// A stage of 100 x 100 pixels shown at scale 1.
void RendererStage(Display::Stage& stage, Types::Color32 background) {
    stage.frameRect = {0, 2000, 0, 2000};
    stage.backgroundColor = background;
    stage.SetViewportSize(100, 100);
    stage.UpdateViewTransform();
}

TEST_F(Avm1SwfRendererTest, EmptyStageIsItsBackgroundEverywhere) {
    Core::SwfDiagnostics diagnostics;
    Avm1SwfRenderer renderer(&diagnostics);
    ASSERT_TRUE(renderer.HasVectorShader());
    Display::Stage stage;
    RendererStage(stage, {255, 0, 0, 255});
    auto target = std::make_shared<Gfx::RenderTexture>(100, 100, 24, 0);
    ASSERT_TRUE(target->Create());
    Gfx::CommandBuffer commands;
    renderer.DrawFrame(&commands, &stage, Gfx::RenderTargetIdentifier(target.get()), 100, 100);
    Gfx::Graphics::ExecuteCommandBuffer(commands);
    EXPECT_EQ(Gfx::glGetError(), 0u);
    EXPECT_GE(renderer.GetDrawCallCount(), 1u);
    for (auto [x, y] : {std::pair{0, 0}, {99, 0}, {0, 99}, {99, 99}, {50, 50}}) {
        EXPECT_EQ(RendererPixel(*target, x, y), 0xFF0000FFu) << x << "," << y;
    }
    EXPECT_EQ(diagnostics.DistinctIssueCount(), 0);
}

TEST_F(Avm1SwfRendererTest, TransparentBackgroundDrawsNothingAndNullArgumentsAreIgnored) {
    Avm1SwfRenderer renderer(nullptr);
    Display::Stage stage;
    RendererStage(stage, {0, 255, 0, 0});
    Gfx::CommandBuffer commands;
    renderer.DrawFrame(&commands, &stage, Gfx::RenderTargetIdentifier(), 0, 0);
    EXPECT_EQ(renderer.GetDrawCallCount(), 0u);
    renderer.DrawFrame(nullptr, &stage, Gfx::RenderTargetIdentifier(), 10, 10);
    renderer.DrawFrame(&commands, nullptr, Gfx::RenderTargetIdentifier(), 10, 10);
    renderer.Dispose();
    renderer.Dispose();
    EXPECT_FALSE(renderer.HasVectorShader());
    stage.backgroundColor = {255, 0, 0, 255};
    renderer.DrawFrame(&commands, &stage, Gfx::RenderTargetIdentifier(), 10, 10);
    EXPECT_EQ(renderer.GetDrawCallCount(), 0u);
}

TEST_F(Avm1SwfRendererTest, RenderScaleAndPixelBudget) {
    Avm1SwfRenderer renderer(nullptr);
    Display::Stage stage;
    RendererStage(stage, {0, 0, 0, 0});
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

}  // namespace
}  // namespace Veltrane::Rendering
