// Text-field selections: highlight rectangles under the text, selected glyphs
// in their own colour, and the caret.
#include <gtest/gtest.h>

#include <memory>

#include "display/TextFieldObject.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/Graphics.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "tags/SwfFontCharacter.h"
#include "tags/SwfShapeData.h"
#include "tests/gfx/GfxTestContext.h"
#include "tests/rendering/movie/RendererTestSupport.h"

namespace Veltrane::Rendering {
namespace {

class Avm1SwfRendererSelectionTest : public Gfx::Testing::GLContextTest {
protected:
    void TearDown() override {
        Gfx::GLState::SetRenderTarget(nullptr, 0, -1);
        Gfx::GLState::Reset();
    }
};

TEST_F(Avm1SwfRendererSelectionTest, HighlightCaretAndSelectedGlyphsInTheirOwnColour) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    SwfMeshCache cache(nullptr, nullptr, 2);
    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    auto* field = pool.Make<Display::TextFieldObject>();
    field->textBounds = {0, 2000, 0, 600};
    field->embedFonts = true;
    field->fontCharacter = RendererTesting::SquareFont(9);
    field->fontHeight = 200;  // 10-pixel glyphs from x 2, 12 and 22, rows 2 to 11
    field->textColorRgba = {0, 0, 255, 255};
    field->SetText(u"AAA");
    int asked = 0;
    renderer.SetTextSelectionProvider([&](Display::TextFieldObject* f, TextFieldSelection& s) {
        ++asked;
        EXPECT_EQ(f, field);
        s.highlights = {{12, 0, 10, 14}};
        s.highlightColor = {0, 0, 0, 255};
        s.start = 1;
        s.end = 2;
        s.caretVisible = true;
        s.caret = {32, 2, 1, 10};
        s.caretColor = {255, 0, 0, 255};
        return true;
    });
    auto Draw = [&] {
        RendererTesting::RendererTarget target(60, 20);
        Gfx::CommandBuffer commands;
        target.Begin(commands, {255, 255, 255, 255});
        renderer.DrawObjectToTarget(&commands, field, Gfx::Matrix4x4(), Types::ColorTransform(),
                                    Gfx::RenderTargetIdentifier(target.texture.get()), 60, 20);
        Gfx::Graphics::ExecuteCommandBuffer(commands);
        EXPECT_EQ(Gfx::glGetError(), 0u);
        return target;
    };
    auto target = Draw();
    EXPECT_EQ(asked, 1);
    RendererTesting::ExpectRgbaNear(target.At(6, 6), {0, 0, 255, 255}, 0, "unselected glyph in the text colour");
    RendererTesting::ExpectRgbaNear(target.At(16, 6), {255, 255, 255, 255}, 0, "selected glyph untinted");
    RendererTesting::ExpectRgbaNear(target.At(16, 13), {0, 0, 0, 255}, 0, "highlight below the glyph");
    RendererTesting::ExpectRgbaNear(target.At(26, 6), {0, 0, 255, 255}, 0, "after the selection");
    RendererTesting::ExpectRgbaNear(target.At(32, 6), {255, 0, 0, 255}, 0, "caret");
    RendererTesting::ExpectRgbaNear(target.At(33, 6), {255, 255, 255, 255}, 0, "right of the caret");

    // Without an embedded font the highlight and caret still show.
    field->fontCharacter = nullptr;
    auto bare = Draw();
    RendererTesting::ExpectRgbaNear(bare.At(16, 6), {0, 0, 0, 255}, 0, "highlight, no glyph");
    RendererTesting::ExpectRgbaNear(bare.At(6, 6), {255, 255, 255, 255}, 0, "no text");
    RendererTesting::ExpectRgbaNear(bare.At(32, 6), {255, 0, 0, 255}, 0, "caret without a font");
}

}  // namespace
}  // namespace Veltrane::Rendering
