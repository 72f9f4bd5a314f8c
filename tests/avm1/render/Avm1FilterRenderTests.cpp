// Script filter objects put on a display object through the clip filter-list
// conversion and drawn by the movie renderer: one pixel check per family.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1FilterObject.h"
#include "avm1/Avm1RootInstaller.h"
#include "base/GcHeap.h"
#include "base/SwfDiagnostics.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/Graphics.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "tests/gfx/GfxTestContext.h"
#include "tests/avm1/render/Avm1RenderFixture.h"
#include "tests/rendering/movie/RendererTestSupport.h"

namespace Veltrane::Avm1 {
namespace {

using Rendering::RendererTesting::ExpectRgbaNear;

class Avm1FilterRenderTest : public RenderTesting::Avm1RenderFixture {
protected:
    void SetUp() override {
        SetUpMovie({128, 128, 128, 255}, true);
        square_ = Rendering::RendererTesting::PlaceRect(
            pool_, stage_, 1, Rendering::RendererTesting::RectCharacter(1, 40, 40, 60, 60, 0xFF0000FFu));
    }
    // new flash.filters.<name>(arguments), set as the square's only filter.
    void Apply(const char16_t* name, const std::vector<Avm1Value>& arguments) {
        Avm1Object* filters =
            context_->GetGlobal()->GetMember(u"flash", context_).AsObject()->GetMember(u"filters", context_).AsObject();
        auto* function = dynamic_cast<Avm1Function*>(filters->GetMember(name, context_).AsObject());
        ASSERT_NE(function, nullptr);
        Avm1Array* list = context_->CreateArray(0);
        list->Push(function->Construct(context_, arguments));
        square_->filters = Avm1FilterObjects::ToDisplayFilters(context_, Avm1Value::Object(list));
        ASSERT_EQ(square_->filters.size(), 1u);
    }
    Avm1Value List(const std::vector<double>& values) {
        Avm1Array* array = context_->CreateArray(0);
        for (double value : values) array->Push(Avm1Value::Number(value));
        return Avm1Value::Object(array);
    }

    Display::ShapeObject* square_ = nullptr;
};

Avm1Value N(double number) { return Avm1Value::Number(number); }

TEST_F(Avm1FilterRenderTest, ColorMatrixMovesRedIntoGreen) {
    Apply(u"ColorMatrixFilter", {List({0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0})});
    ExpectRgbaNear(DrawFrame().At(50, 50), {0, 255, 0, 255}, 2, "centre");
}

TEST_F(Avm1FilterRenderTest, BlurSoftensTheEdge) {
    Apply(u"BlurFilter", {N(8), N(8), N(1)});
    auto target = DrawFrame();
    const auto edge = target.At(40, 50);
    EXPECT_GT(edge[0], 140);
    EXPECT_LT(edge[0], 250);
    ExpectRgbaNear(target.At(50, 50), {255, 0, 0, 255}, 2, "centre");
}

TEST_F(Avm1FilterRenderTest, DropShadowFallsBelowRight) {
    Apply(u"DropShadowFilter", {N(6), N(45), N(0x000000), N(1), N(1), N(1)});
    auto target = DrawFrame();
    ExpectRgbaNear(target.At(63, 63), {0, 0, 0, 255}, 2, "shadow");
    ExpectRgbaNear(target.At(36, 36), {128, 128, 128, 255}, 2, "background");
}

TEST_F(Avm1FilterRenderTest, GlowSurroundsTheSquare) {
    Apply(u"GlowFilter", {N(0x00FF00), N(1), N(6), N(6), N(10)});
    auto target = DrawFrame();
    const auto outside = target.At(38, 50);
    EXPECT_GT(outside[1], 200) << "green glow";
    EXPECT_LT(outside[0], 60);
    ExpectRgbaNear(target.At(50, 50), {255, 0, 0, 255}, 2, "centre");
}

TEST_F(Avm1FilterRenderTest, BevelLightsOneEdgeAndShadesTheOther) {
    Apply(u"BevelFilter", {N(3), N(45), N(0xFFFFFF), N(1), N(0x000000), N(1), N(2), N(2), N(4)});
    auto target = DrawFrame();
    const auto lit = target.At(41, 41);
    const auto shaded = target.At(58, 58);
    EXPECT_GT(lit[1], shaded[1] + 100) << "highlight top-left, shadow bottom-right";
}

TEST_F(Avm1FilterRenderTest, GradientGlowUsesItsRamp) {
    Apply(u"GradientGlowFilter", {N(0), N(45), List({0x0000FF, 0x0000FF}), List({0, 1}), List({0, 255}), N(6), N(6),
                                  N(10), N(1), Avm1Value::FromString(u"outer")});
    const auto outside = DrawFrame().At(38, 50);
    EXPECT_GT(outside[2], 180) << "blue glow";
}

TEST_F(Avm1FilterRenderTest, ConvolutionInvertsColours) {
    Apply(u"ConvolutionFilter",
          {N(3), N(3), List({0, 0, 0, 0, -1, 0, 0, 0, 0}), N(1), N(255), Avm1Value::Boolean(true)});
    ExpectRgbaNear(DrawFrame().At(50, 50), {0, 255, 255, 255}, 2, "inverted red");
}

}  // namespace
}  // namespace Veltrane::Avm1
