// BitmapData.draw of a clip with a clip rectangle, through the movie renderer:
// the renderer applies the clip on the GPU; on a surface larger than one
// texture it cannot, and the script restores the pixels outside instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "avm1/Avm1BitmapData.h"
#include "base/GcHeap.h"
#include "display/MovieClip.h"
#include "display/ShapeObject.h"
#include "display/SwfBitmapSurface.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "rendering/movie/Avm1SwfRenderer.h"
#include "tests/avm1/Avm1DisplayScriptHarness.h"
#include "tests/gfx/GfxTestContext.h"
#include "tests/rendering/movie/RendererTestSupport.h"

namespace Veltrane::Avm1 {
namespace Avm1DrawClipRenderTestsDetail {

using namespace Avm1Script;
using Surface = Display::SwfBitmapSurface;

E ClipRect(double x, double y, double w, double h) {
    return Obj({{"x", Num(x)}, {"y", Num(y)}, {"width", Num(w)}, {"height", Num(h)}});
}

// The clip's 10 x 10 square stretched over the whole 40 x 30 bitmap.
E Stretch() { return New("flash.geom.Matrix", {Num(4), Num(0), Num(0), Num(3), Num(0), Num(0)}); }

struct ClipRunner : ScriptRunner {
    void TestBody() override {}
    std::shared_ptr<Surface> SurfaceOf(const char* name) {
        return Avm1BitmapDataBuiltins::SurfaceOf(
            context->WrapDisplayObject(root)->GetMember(Avm1Testing::Str(name), context));
    }
};

class Avm1DrawClipRenderTest : public Gfx::Testing::GLContextTest {
protected:
    void TearDown() override {
        Surface::SetMaxTextureSizeForTesting(0);
        Gfx::GLState::SetRenderTarget(nullptr, 0, -1);
        Gfx::GLState::Reset();
    }
};

TEST_F(Avm1DrawClipRenderTest, OnlyTheClipsPixelsChangeWhetherTheRendererOrTheScriptClips) {
    Rendering::Avm1SwfRenderer renderer(nullptr);
    Rendering::SwfMeshCache cache(nullptr, nullptr, 2);
    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    struct Case {
        const char* name;
        bool oversized;
        double x, y, w, h;
        int left, top, right, bottom;  // the red
        std::size_t calls;             // for the clipped draw
    };
    const Case cases[] = {
        {"partly outside", false, -5, 20, 20, 20, 0, 20, 15, 30, 1},
        {"fractional", false, 3.2, 4.5, 1.9, 2.2, 3, 4, 5, 7, 1},
        {"empty", false, 5, 5, 0, 5, 0, 0, 0, 0, 1},
        {"oversized, partly outside", true, -5, 20, 20, 20, 0, 20, 15, 30, 2},
        {"oversized, empty", true, 5, 5, 0, 5, 0, 0, 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface::SetMaxTextureSizeForTesting(c.oversized ? 16 : 0);
        ClipRunner runner;
        Avm1Context* context = runner.Make(8);
        std::size_t calls = 0;
        // What the player's drawing does with a clip handed beside the arguments.
        context->drawDisplayObject = [&](Display::DisplayObject* object, const std::shared_ptr<Surface>& surface,
                                         const Types::Matrix2D& matrix, const Types::ColorTransform& transform) {
            ++calls;
            if (renderer.DrawIntoScriptSurface(object, surface, matrix, transform, Surface::TakePendingDrawClip()))
                Surface::MarkDrawClipHonoured();
        };
        // Red; the second square lies off the bitmap, so the clip is rendered.
        auto* clip = runner.Hold(GcNew<Display::MovieClip>());
        for (const auto& character : {Rendering::RendererTesting::RectCharacter(1, 0, 0, 10, 10, 0xFF0000FFu),
                                      Rendering::RendererTesting::RectCharacter(2, 20, 20, 21, 21, 0xFF0000FFu)}) {
            auto* shape = runner.Hold(GcNew<Display::ShapeObject>());
            const Tags::SwfShapeRect& b = character->GetShapeData()->ShapeBounds;
            shape->bounds = Types::TwipsRect{b.XMin, b.XMax, b.YMin, b.YMax};
            shape->character = character;
            clip->PlaceChildAtDepth(shape, character->Id);
        }
        context->GetGlobal()->SetMember(u"clip", Avm1Value::Object(context->WrapDisplayObject(clip)), context);
        // First the whole bitmap blue (now on the GPU, or in tiles), then red within the clip.
        runner.Run({Set("b", New("flash.display.BitmapData", {Num(40), Num(30), Bool(false), Num(0xFFFFFFFF)})),
                    Do(Call(V("b"), "draw",
                            {V("clip"), Stretch(),
                             New("flash.geom.ColorTransform",
                                 {Num(0), Num(1), Num(1), Num(1), Num(0), Num(0), Num(255), Num(0)})}))});
        const std::shared_ptr<Surface> surface = runner.SurfaceOf("b");
        ASSERT_TRUE(surface);
        EXPECT_EQ(surface->oversized, c.oversized);
        EXPECT_EQ(surface->gpuAuthoritative, !c.oversized);
        calls = 0;
        runner.Run(
            {Do(Call(V("b"), "draw", {V("clip"), Stretch(), Null(), Txt("normal"), ClipRect(c.x, c.y, c.w, c.h)}))});
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(Gfx::glGetError(), 0u);
        int wrong = 0;
        for (int32_t y = 0; y < 30; ++y) {
            for (int32_t x = 0; x < 40; ++x) {
                const bool red = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                const std::uint32_t expected = red ? 0xFFFF0000u : 0xFF0000FFu;
                const std::uint32_t pixel = surface->GetPixel32(x, y);
                bool near = true;
                for (int shift = 0; shift < 32; shift += 8)
                    near = near && std::abs(int((pixel >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) <= 2;
                if (!near && wrong++ < 4) {
                    ADD_FAILURE() << x << "," << y << " " << std::hex << pixel;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
        context->drawDisplayObject = nullptr;
        runner.TearDown();
    }
}

}  // namespace Avm1DrawClipRenderTestsDetail
}  // namespace Veltrane::Avm1
