// Two runtime services behind the ActionScript 1/2 context: the bounds of a
// device-font text field laid out by the runtime's device-font provider (what
// a script's textWidth and textHeight read), and the pixel rectangle of a
// BitmapData.draw that the shell's draw-bounds handler answers.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "avm1/Avm1Context.h"
#include "display/MovieClip.h"
#include "display/TextFieldObject.h"
#include "tests/avm1/Avm1RuntimeFixture.h"
#include "tests/support/Avm1Assembler.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::Avm1 {
namespace Avm1DeviceTextAndDrawBoundsTestsDetail {

using Testing::Avm1Assembler;
using Testing::Avm1Int;
using Testing::Avm1Op;
using Testing::SwfRect;
using Testing::SwfWriter;

class Avm1DeviceTextAndDrawBoundsTest : public Avm1HostTesting::Avm1RuntimeFixture {
protected:
    // createTextField("t", 1, 0, 0, 300, 40); t.text = "Hello there"; then
    // |more| and a stop.
    void LoadFieldMovie(const std::function<void(Avm1Assembler&)>& more = {}) {
        SwfWriter writer(8, SwfRect{0, 8000, 0, 8000}, 12.0);
        Avm1Assembler as;
        as.Push({Avm1Int{40}, Avm1Int{300}, Avm1Int{0}, Avm1Int{0}, Avm1Int{1}, std::string("t"), Avm1Int{6},
                 std::string("this")});
        as.Op(Avm1Op::GetVariable).Push({std::string("createTextField")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Pop);
        as.Push({std::string("t")}).Op(Avm1Op::GetVariable);
        as.Push({std::string("text"), std::string("Hello there")}).Op(Avm1Op::SetMember);
        if (more) more(as);
        as.Op(Avm1Op::Stop);
        writer.DoAction(as.Build()).ShowFrame();
        writer.End();
        Load(writer.Build());
        Frame();
    }
    Display::TextFieldObject* Field() {
        Display::DisplayObject* found = runtime->rootClip->ResolvePath(u"t");
        return dynamic_cast<Display::TextFieldObject*>(found);
    }
};

TEST_F(Avm1DeviceTextAndDrawBoundsTest, DeviceTextBoundsComeFromTheProviderForDeviceFontFieldsOnly) {
    LoadFieldMovie();
    Display::TextFieldObject* field = Field();
    ASSERT_NE(field, nullptr);
    Avm1Context* context = host->Context();
    ASSERT_TRUE(context->deviceTextBounds);

    field->InvalidateLayout();
    const std::array<float, 4> bounds = context->deviceTextBounds(field);
    EXPECT_EQ(bounds[0], 0.0f);
    EXPECT_EQ(bounds[1], 0.0f);
    EXPECT_GT(bounds[2], 20.0f);
    EXPECT_GT(bounds[3], 5.0f);
    // The provider's layout is the field's layout now.
    EXPECT_TRUE(field->layoutValid);
    EXPECT_NEAR(field->layoutResults.textWidth, bounds[2], 0.01f);

    // A field that embeds its fonts is laid out by the field itself.
    field->embedFonts = true;
    field->InvalidateLayout();
    EXPECT_EQ(context->deviceTextBounds(field), (std::array<float, 4>{}));
    EXPECT_FALSE(field->layoutValid);

    // Without a provider there is nothing to ask.
    field->embedFonts = false;
    runtime->deviceFontProvider.reset();
    EXPECT_EQ(context->deviceTextBounds(field), (std::array<float, 4>{}));
}

TEST_F(Avm1DeviceTextAndDrawBoundsTest, AScriptMeasuresDeviceTextWithTheProvidersLayout) {
    LoadFieldMovie([](Avm1Assembler& as) {
        as.Push({std::string("t")}).Op(Avm1Op::GetVariable);
        as.Push({std::string("textWidth")}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
    });
    Display::TextFieldObject* field = Field();
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(traced.size(), 1u);
    field->InvalidateLayout();
    const std::array<float, 4> bounds = runtime->DeviceTextBounds(field);
    const double expected =
        std::trunc(std::nearbyint(static_cast<double>(field->layoutResults.textWidth) * 20.0) / 20.0);
    EXPECT_GT(bounds[2], 20.0f);
    EXPECT_EQ(traced[0], std::to_string(static_cast<int>(expected)));
}

TEST_F(Avm1DeviceTextAndDrawBoundsTest, DrawBoundsAskTheRuntimesHandlerWhenThereIsOne) {
    LoadFieldMovie();
    Avm1Context* context = host->Context();
    ASSERT_TRUE(context->drawBounds);
    Display::DisplayObject* object = runtime->rootClip;
    const Types::Matrix2D matrix{};
    EXPECT_FALSE(context->drawBounds(object, 100, 50, matrix).has_value());

    // Installed after set-up, as the shell does: read at each call.
    Display::DisplayObject* asked = nullptr;
    std::int32_t askedWidth = 0;
    std::int32_t askedHeight = 0;
    runtime->drawBounds = [&](Display::DisplayObject* of, std::int32_t width, std::int32_t height,
                              const Types::Matrix2D&) -> std::optional<Types::RectInt> {
        asked = of;
        askedWidth = width;
        askedHeight = height;
        return Types::RectInt{2, 3, 40, 20};
    };
    const std::optional<Types::RectInt> answer = context->drawBounds(object, 100, 50, matrix);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->x, 2);
    EXPECT_EQ(answer->width, 40);
    EXPECT_EQ(asked, object);
    EXPECT_EQ(askedWidth, 100);
    EXPECT_EQ(askedHeight, 50);
}

}  // namespace Avm1DeviceTextAndDrawBoundsTestsDetail
}  // namespace Veltrane::Avm1
