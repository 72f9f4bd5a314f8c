// What drawing a text field reads and leaves on it: the box of a field made
// with a negative size, the device-text extent and the drawn text height.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "display/TextFieldObject.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/Graphics.h"
#include "rendering/fonts/SwfDeviceFontProvider.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "tags/SwfFontCharacter.h"
#include "tests/gfx/GfxTestContext.h"
#include "tests/rendering/movie/RendererTestSupport.h"

namespace Veltrane::Rendering::TextFieldStateTesting {
namespace {

class Avm1SwfRendererTextFieldStateTest : public Gfx::Testing::GLContextTest {
protected:
    void TearDown() override {
        Gfx::GLState::SetRenderTarget(nullptr, 0, -1);
        Gfx::GLState::Reset();
    }

    void Draw(Avm1SwfRenderer& renderer, Display::TextFieldObject* field, RendererTesting::RendererTarget& target,
              const Gfx::Matrix4x4& matrix, Types::Color32 clear = {0, 0, 0, 0}) {
        Gfx::CommandBuffer commands;
        target.Begin(commands, clear);
        renderer.DrawObjectToTarget(&commands, field, matrix, Types::ColorTransform(),
                                    Gfx::RenderTargetIdentifier(target.texture.get()), target.width, target.height);
        Gfx::Graphics::ExecuteCommandBuffer(commands);
        EXPECT_EQ(Gfx::glGetError(), 0u);
    }
};

TEST_F(Avm1SwfRendererTextFieldStateTest, NegativeSizeFlagsDrawTheBoxOnTheOtherSideOfItsOrigin) {
    // A 40 x 20 pixel box placed at (50, 25) of a 100 x 50 target.
    const struct {
        bool growLeft, growUp;
        std::array<int, 2> inside, outside;
    } cases[] = {
        {false, false, {70, 35}, {30, 15}},
        {true, false, {30, 35}, {70, 35}},
        {false, true, {70, 15}, {70, 35}},
        {true, true, {30, 15}, {70, 35}},
    };
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    for (const auto& c : cases) {
        auto* field = pool.Make<Display::TextFieldObject>();
        field->SetTextBounds({0, 800, 0, 400});
        field->growLeft = c.growLeft;
        field->growUp = c.growUp;
        field->background = true;
        field->backgroundColor = {255, 0, 0, 255};
        field->embedFonts = true;  // no font: the box only
        RendererTesting::RendererTarget target(100, 50);
        Draw(renderer, field, target, Gfx::Matrix4x4::TranslateScale(50, 25, 1, 1));
        const std::string what = std::string(c.growLeft ? "left" : "right") + (c.growUp ? " up" : " down");
        RendererTesting::ExpectRgbaNear(target.At(c.inside[0], c.inside[1]), {255, 0, 0, 255}, 0, what + " inside");
        RendererTesting::ExpectRgbaNear(target.At(c.outside[0], c.outside[1]), {0, 0, 0, 0}, 0, what + " outside");
    }
}

TEST_F(Avm1SwfRendererTextFieldStateTest, GlyphsOfAMirroredFieldStayInsideItsBox) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    SwfMeshCache cache(nullptr, nullptr, 2);
    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    auto* field = pool.Make<Display::TextFieldObject>();
    field->SetTextBounds({0, 1000, 0, 400});  // 50 x 20 px, drawn left of x = 60
    field->growLeft = true;
    field->embedFonts = true;
    field->fontCharacter = RendererTesting::SquareFont(3);
    field->fontHeight = 200;  // 10 px squares, baseline 12 px below the top
    field->textColorRgba = {0, 0, 255, 255};
    field->SetText(u"A");
    RendererTesting::RendererTarget target(100, 30);
    Draw(renderer, field, target, Gfx::Matrix4x4::TranslateScale(60, 0, 1, 1), {255, 255, 255, 255});
    // The box starts at x = 10; the glyph at its 2 px gutter.
    RendererTesting::ExpectRgbaNear(target.At(16, 7), {0, 0, 255, 255}, 0, "glyph at the mirrored box's start");
    RendererTesting::ExpectRgbaNear(target.At(66, 7), {255, 255, 255, 255}, 0, "nothing at the unmirrored start");
}

TEST_F(Avm1SwfRendererTextFieldStateTest, DeviceTextOfAMirroredFieldIsDrawnInItsBox) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    // Dark pixels inside and outside the box (10, 10) .. (50, 40) of a 100 x 80 target.
    auto count = [&](bool mirrored, int originX, int originY) {
        auto* field = pool.Make<Display::TextFieldObject>();
        field->SetTextBounds({0, 800, 0, 600});  // 40 x 30 px
        field->growLeft = mirrored;
        field->growUp = mirrored;
        field->fontHeight = 400;
        field->fontName = u"_sans";
        field->textColorRgba = {0, 0, 0, 255};
        field->SetText(u"HHHH");
        RendererTesting::RendererTarget target(100, 80);
        Draw(renderer, field, target,
             Gfx::Matrix4x4::TranslateScale(static_cast<float>(originX), static_cast<float>(originY), 1, 1),
             {255, 255, 255, 255});
        std::array<int, 2> dark{0, 0};
        for (int y = 0; y < 80; ++y) {
            for (int x = 0; x < 100; ++x) {
                if (target.At(x, y)[0] < 128) ++dark[x >= 10 && x < 50 && y >= 10 && y < 40 ? 0 : 1];
            }
        }
        return dark;
    };
    const std::array<int, 2> plain = count(false, 10, 10);
    if (plain[0] == 0) GTEST_SKIP() << "no host font to lay device text out with";
    // The mirrored field's origin is the box's bottom-right corner.
    const std::array<int, 2> mirrored = count(true, 50, 40);
    EXPECT_EQ(mirrored[1], 0);
    EXPECT_NEAR(mirrored[0], plain[0], plain[0] / 10 + 2) << "the same text in the same place";
}

TEST_F(Avm1SwfRendererTextFieldStateTest, DrawingStoresTheDrawnHeightButNotTheHeightScriptsRead) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    SwfMeshCache cache(nullptr, nullptr, 2);
    renderer.SetMeshCacheResolver([&cache](int32_t) { return &cache; });
    auto* field = pool.Make<Display::TextFieldObject>();
    field->SetTextBounds({0, 2000, 0, 1200});
    field->embedFonts = true;
    field->multiline = true;
    field->fontCharacter = RendererTesting::SquareFont(4);
    field->fontHeight = 200;
    field->leading = 40;
    field->SetText(u"A\rA\rA");
    const float before = field->GetTextHeight();
    RendererTesting::RendererTarget target(100, 60);
    Draw(renderer, field, target, Gfx::Matrix4x4());
    // Three lines of ascent 200 plus leading 40 twips.
    EXPECT_EQ(field->textHeight, 720);
    EXPECT_EQ(field->GetTextHeight(), before) << "the script-visible height does not depend on drawing";
}

TEST_F(Avm1SwfRendererTextFieldStateTest, DeviceTextStoresItsExtentOrTheFallback) {
    DisplayTesting::DisplayObjectPool pool;
    Avm1SwfRenderer renderer(nullptr);
    SwfDeviceFontProvider provider;
    auto* field = pool.Make<Display::TextFieldObject>();
    field->SetTextBounds({0, 1800, 0, 800});
    field->fontHeight = 400;
    field->fontName = u"_sans";
    field->deviceFontProvider = &provider;
    field->fallbackTextExtent = 777;
    field->deviceTextExtent = -5;
    RendererTesting::RendererTarget target(100, 50);

    // An empty text stores 0 whatever the fallback.
    Draw(renderer, field, target, Gfx::Matrix4x4());
    EXPECT_EQ(field->deviceTextExtent, 0);

    field->SetText(u"Hello");
    Draw(renderer, field, target, Gfx::Matrix4x4());
    if (field->deviceTextExtent == 777) GTEST_SKIP() << "no host font to lay device text out with";
    // One line of 20 px type: its height in twips.
    EXPECT_GE(field->deviceTextExtent, 300);
    EXPECT_LE(field->deviceTextExtent, 800);

    // A provider that lays nothing out leaves the fallback for a non-empty text.
    provider.Shutdown();
    Draw(renderer, field, target, Gfx::Matrix4x4());
    EXPECT_EQ(field->deviceTextExtent, 777);
}

}  // namespace
}  // namespace Veltrane::Rendering::TextFieldStateTesting
