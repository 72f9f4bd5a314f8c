// The renderer's share of the performance scopes: a stage draw times itself,
// the shape prefetch, mesh builds, filter chains and text fields.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "base/SwfPerfScope.h"
#include "display/TextFieldObject.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/Graphics.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "tags/SwfPlaceCommand.h"
#include "tests/gfx/GfxTestContext.h"
#include "tests/rendering/movie/RendererTestSupport.h"

namespace Veltrane::Rendering::PerfScopeTesting {
namespace {

using Core::SwfPerfCategory;
using Core::SwfPerfScope;

class Avm1SwfRendererPerfScopeTest : public Gfx::Testing::GLContextTest {
protected:
    void SetUp() override {
        Gfx::Testing::GLContextTest::SetUp();
        SwfPerfScope::SetMainThread(std::this_thread::get_id());
        SwfPerfScope::ResetTotals();
    }
    void TearDown() override {
        SwfPerfScope::SetMainThread(std::thread::id{});
        SwfPerfScope::ResetTotals();
        Gfx::GLState::SetRenderTarget(nullptr, 0, -1);
        Gfx::GLState::Reset();
    }
};

std::int64_t Total(SwfPerfCategory c) { return SwfPerfScope::Totals()[static_cast<std::size_t>(c)]; }

TEST_F(Avm1SwfRendererPerfScopeTest, AStageDrawTimesItsPartsInsideItsOwnTime) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    SwfMeshCache cache(nullptr, nullptr, 2);
    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    Display::Stage* stage = pool.Make<Display::Stage>();
    RendererTesting::RendererStage(*stage, {0, 0, 0, 255});
    RendererTesting::PlaceRect(pool, stage, 1, RendererTesting::RectCharacter(1, 10, 10, 40, 40, 0xFF0000FFu));
    Display::ShapeObject* blurred =
        RendererTesting::PlaceRect(pool, stage, 2, RendererTesting::RectCharacter(2, 50, 10, 80, 40, 0xFFFFFFFFu));
    auto blur = std::make_shared<Tags::SwfFilter>();
    blur->Type = Tags::SwfFilterType::Blur;
    blur->BlurX = 4;
    blur->BlurY = 4;
    blur->Passes = 1;
    blurred->filters = {blur};
    auto* field = pool.Make<Display::TextFieldObject>();
    field->SetTextBounds({200, 1800, 1000, 1600});
    field->border = true;
    field->embedFonts = true;
    stage->PlaceChildAtDepth(field, 3);

    RendererTesting::RendererTarget target(100, 100);
    Gfx::CommandBuffer commands;
    renderer.DrawFrame(&commands, stage, Gfx::RenderTargetIdentifier(target.texture.get()), 100, 100);
    Gfx::Graphics::ExecuteCommandBuffer(commands);
    EXPECT_EQ(Gfx::glGetError(), 0u);

    const std::int64_t stageTime = Total(SwfPerfCategory::StageRender);
    EXPECT_GT(stageTime, 0);
    for (SwfPerfCategory inner : {SwfPerfCategory::ShapePrefetch, SwfPerfCategory::MeshBuild,
                                  SwfPerfCategory::FilterRender, SwfPerfCategory::TextRender}) {
        EXPECT_GT(Total(inner), 0) << SwfPerfScope::MarkerName(inner);
        EXPECT_LE(Total(inner), stageTime) << SwfPerfScope::MarkerName(inner);
    }
    EXPECT_EQ(Total(SwfPerfCategory::RuntimeUpdate), 0);
    EXPECT_EQ(Total(SwfPerfCategory::Avm1Script), 0);
    for (std::int32_t i = 0; i < Core::kSwfPerfCategoryCount; ++i)
        EXPECT_EQ(SwfPerfScope::Depth(static_cast<SwfPerfCategory>(i)), 0) << i;
}

}  // namespace
}  // namespace Veltrane::Rendering::PerfScopeTesting
