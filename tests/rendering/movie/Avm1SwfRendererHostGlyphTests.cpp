// Device text drawn as host-font outlines: one cached mesh per face and glyph,
// placed at the glyph's origin, sized by its run and tinted by its colour.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "display/TextFieldObject.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/Graphics.h"
#include "rendering/fonts/SwfHostFontOutlines.h"
#include "rendering/fonts/SwfOpenTypeFont.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "tests/gfx/GfxTestContext.h"
#include "tests/rendering/fonts/TestFontBuilder.h"
#include "tests/rendering/movie/RendererTestSupport.h"

namespace Veltrane::Rendering {
namespace {

class Avm1SwfRendererHostGlyphTest : public Gfx::Testing::GLContextTest {
protected:
    void TearDown() override {
        Gfx::GLState::SetRenderTarget(nullptr, 0, -1);
        Gfx::GLState::Reset();
    }
};

TEST_F(Avm1SwfRendererHostGlyphTest, OutlineGlyphsAreMeshedOnceAndPlacedByRunSizeAndLayoutScale) {
    // Glyph 1 ('A') is the whole EM square: 1,000 units.
    const std::vector<std::uint8_t> square =
        Tests::SimpleGlyph({{{0, 0, true}, {0, 1000, true}, {1000, 1000, true}, {1000, 0, true}}});
    auto face = std::make_shared<SwfHostFontOutlines::Face>();
    face->font =
        SwfOpenTypeFont::FromMappedFile(std::make_shared<std::vector<std::uint8_t>>(Tests::GlyfFont({{}, square})), 0);
    ASSERT_TRUE(face->font);
    face->id = 77;

    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    SwfMeshCache cache(nullptr, nullptr, 2);
    auto* field = pool.Make<Display::TextFieldObject>();
    auto Draw = [&](const std::vector<SwfDeviceFontProvider::OutlineGlyph>& glyphs, float layoutScale) {
        RendererTesting::RendererTarget target(60, 30);
        Gfx::CommandBuffer commands;
        target.Begin(commands, {255, 255, 255, 255});
        renderer.DrawHostGlyphRuns(&commands, field, glyphs, layoutScale, Types::ColorTransform(), 0,
                                   SwfStencilPass::Content, Gfx::Matrix4x4(), 0);
        Gfx::Graphics::ExecuteCommandBuffer(commands);
        EXPECT_EQ(Gfx::glGetError(), 0u);
        return target;
    };
    // A red glyph of 10 pixels at (10, 20) and a blue one of 5 at (30, 20) (baselines).
    std::vector<SwfDeviceFontProvider::OutlineGlyph> glyphs(2);
    glyphs[0] = {face, 1, 10, 20, 10, 0xFF0000FFu};
    glyphs[1] = {face, 1, 30, 20, 5, 0xFFFF0000u};

    auto none = Draw(glyphs, 1);
    RendererTesting::ExpectRgbaNear(none.At(15, 15), {255, 255, 255, 255}, 0, "no mesh cache: nothing drawn");

    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    auto target = Draw(glyphs, 1);
    EXPECT_EQ(renderer.GetDrawCallCount(), 2u) << "one paint per glyph";
    RendererTesting::ExpectRgbaNear(target.At(11, 11), {255, 0, 0, 255}, 0, "red square from (10, 10)");
    RendererTesting::ExpectRgbaNear(target.At(19, 19), {255, 0, 0, 255}, 0, "to (20, 20)");
    RendererTesting::ExpectRgbaNear(target.At(21, 15), {255, 255, 255, 255}, 0, "right of it");
    RendererTesting::ExpectRgbaNear(target.At(32, 17), {0, 0, 255, 255}, 0, "blue square of 5 pixels");
    RendererTesting::ExpectRgbaNear(target.At(32, 13), {255, 255, 255, 255}, 0, "above the smaller one");
    bool rebuilt = false;
    cache.GetOrBuild(Avm1SwfRenderer::HostGlyphMeshKey(77, 1), [&rebuilt] {
        rebuilt = true;
        return std::shared_ptr<ShapeMesh>();
    });
    EXPECT_FALSE(rebuilt) << "both glyphs share the cached mesh of face 77, glyph 1";

    // A layout scale of 2 stretches the glyphs across.
    auto wide = Draw({glyphs[0]}, 2);
    RendererTesting::ExpectRgbaNear(wide.At(28, 15), {255, 0, 0, 255}, 0, "stretched to x 30");
    RendererTesting::ExpectRgbaNear(wide.At(31, 15), {255, 255, 255, 255}, 0, "past the stretched glyph");
}

}  // namespace
}  // namespace Veltrane::Rendering
