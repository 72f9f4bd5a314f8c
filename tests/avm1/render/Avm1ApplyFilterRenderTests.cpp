// BitmapData.applyFilter of a glow through the movie renderer (the movie has
// one) and on the CPU (it has none): both leave the glow around the shape.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "avm1/Avm1BitmapData.h"
#include "avm1/Avm1FilterObject.h"
#include "display/SwfBitmapSurface.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "rendering/movie/Avm1SwfRenderer.h"
#include "tests/avm1/Avm1DisplayScriptHarness.h"
#include "tests/gfx/GfxTestContext.h"

namespace Veltrane::Avm1 {
namespace {

using namespace Avm1Script;

E Rect(double x, double y, double w, double h) {
    return Obj({{"x", Num(x)}, {"y", Num(y)}, {"width", Num(w)}, {"height", Num(h)}});
}

struct Runner : ScriptRunner {
    void TestBody() override {}
    uint32_t Pixel(const char* name, int32_t x, int32_t y) {
        const std::shared_ptr<Display::SwfBitmapSurface> surface = Avm1BitmapDataBuiltins::SurfaceOf(
            context->WrapDisplayObject(root)->GetMember(Avm1Testing::Str(name), context));
        return surface ? surface->GetPixel32(x, y) : 0xDEADBEEFu;
    }
};

class Avm1ApplyFilterRenderTest : public Gfx::Testing::GLContextTest {
protected:
    void TearDown() override {
        Gfx::GLState::SetRenderTarget(nullptr, 0, -1);
        Gfx::GLState::Reset();
    }
};

TEST_F(Avm1ApplyFilterRenderTest, GlowGoesThroughTheRendererOnlyWhenTheMovieHasOne) {
    Rendering::Avm1SwfRenderer renderer(nullptr);
    Rendering::SwfMeshCache cache(nullptr, nullptr, 2);
    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    const Display::SwfBitmapSurface::DrawIntoSurface draw = renderer.MakeSurfaceDraw();

    for (const bool hasRenderer : {true, false}) {
        SCOPED_TRACE(hasRenderer ? "renderer" : "cpu");
        Runner runner;
        Avm1Context* context = runner.Make(8);
        Avm1FilterBuiltins::Install(context);
        int calls = 0;
        context->drawDisplayObject = [&](Display::DisplayObject* object,
                                         const std::shared_ptr<Display::SwfBitmapSurface>& surface,
                                         const Types::Matrix2D& matrix, const Types::ColorTransform& transform) {
            ++calls;
            draw(object, surface, matrix, transform);
        };
        context->rendererDraws = [hasRenderer] { return hasRenderer; };
        // A 40 x 40 transparent bitmap with an opaque blue square from (10, 10)
        // to (29, 29), glowing green into another.
        runner.Run({Set("s", New("flash.display.BitmapData", {Num(40), Num(40), Bool(true), Num(0)})),
                    Do(Call(V("s"), "fillRect", {Rect(10, 10, 20, 20), Num(0xFF0000FF)})),
                    Set("d", New("flash.display.BitmapData", {Num(40), Num(40), Bool(true), Num(0)})),
                    Do(Call(V("d"), "applyFilter",
                            {V("s"), Rect(0, 0, 40, 40), Obj({{"x", Num(0)}, {"y", Num(0)}}),
                             New("flash.filters.GlowFilter", {Num(0x00FF00), Num(1), Num(8), Num(8), Num(4)})}))});
        EXPECT_EQ(Gfx::glGetError(), 0u);
        EXPECT_EQ(calls, hasRenderer ? 1 : 0);
        const uint32_t inside = runner.Pixel("d", 20, 20);
        EXPECT_EQ(inside >> 24, 255u);
        EXPECT_GT(inside & 0xFFu, 200u) << std::hex << inside;  // the square stays on top
        const uint32_t edge = runner.Pixel("d", 8, 20);
        EXPECT_GT(edge >> 24, 40u) << std::hex << edge;
        EXPECT_GT((edge >> 8) & 0xFFu, 100u) << std::hex << edge;  // green
        EXPECT_LT((edge >> 16) & 0xFFu, 40u) << std::hex << edge;
        EXPECT_EQ(runner.Pixel("d", 0, 0) >> 24, 0u);  // far from the square
        runner.TearDown();
    }
}

}  // namespace
}  // namespace Veltrane::Avm1
