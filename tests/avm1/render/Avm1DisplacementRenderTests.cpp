// A script DisplacementMapFilter over a BitmapData, put on a shape through the
// clip filter-list conversion: the map surface reaches the movie renderer.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1BitmapData.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1FilterObject.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1RootInstaller.h"
#include "avm1/Avm1ScriptMachineHost.h"
#include "base/GcHeap.h"
#include "base/SwfDiagnostics.h"
#include "display/SwfBitmapSurface.h"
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

class Avm1DisplacementRenderTest : public RenderTesting::Avm1RenderFixture {
protected:
    void SetUp() override {
        SetUpMovie({128, 128, 128, 255}, true);
        square_ = Rendering::RendererTesting::PlaceRect(
            pool_, stage_, 1, Rendering::RendererTesting::RectCharacter(1, 40, 40, 60, 60, 0xFF0000FFu));
    }

    Display::ShapeObject* square_ = nullptr;
};

TEST_F(Avm1DisplacementRenderTest, AMapOfRed138PushesTheRightEdgeOutIntoTheFillColour) {
    auto surface = std::make_shared<Display::SwfBitmapSurface>(100, 100, false, 0xFF8A8080u);
    surface->FillRect(0, 0, 100, 100, 0xFF8A8080u);
    Avm1BitmapDataObject* bitmap = Avm1BitmapDataObject::Create(surface, context_->GetObjectPrototype());
    GcHeap::Instance().Pin(bitmap);
    Avm1Object* filters =
        context_->GetGlobal()->GetMember(u"flash", context_).AsObject()->GetMember(u"filters", context_).AsObject();
    auto* constructor = dynamic_cast<Avm1Function*>(filters->GetMember(u"DisplacementMapFilter", context_).AsObject());
    ASSERT_NE(constructor, nullptr);
    // (map, point, componentX red, componentY red, scaleX 256, scaleY 0, "color", blue, alpha 1)
    const std::vector<Avm1Value> arguments = {Avm1Value::Object(bitmap),
                                              Avm1Value(),
                                              Avm1Value::Number(1),
                                              Avm1Value::Number(1),
                                              Avm1Value::Number(256),
                                              Avm1Value::Number(0),
                                              Avm1Value::FromString(u"color"),
                                              Avm1Value::Number(0x0000FF),
                                              Avm1Value::Number(1)};
    Avm1Array* list = context_->CreateArray(0);
    list->Push(constructor->Construct(context_, arguments));
    square_->filters = Avm1FilterObjects::ToDisplayFilters(context_, Avm1Value::Object(list));
    GcHeap::Instance().Unpin(bitmap);
    ASSERT_EQ(square_->filters.size(), 1u);
    EXPECT_EQ(square_->filters[0]->MapBitmap, surface);

    Rendering::RendererTesting::RendererTarget target(100, 100);
    Gfx::CommandBuffer commands;
    renderer_.DrawFrame(&commands, stage_, Gfx::RenderTargetIdentifier(target.texture.get()), 100, 100);
    Gfx::Graphics::ExecuteCommandBuffer(commands);
    EXPECT_EQ(Gfx::glGetError(), 0u);
    // Every pixel of the 20-pixel square reads 10 pixels to its right.
    ExpectRgbaNear(target.At(45, 50), {255, 0, 0, 255}, 1, "left half reads the right half");
    ExpectRgbaNear(target.At(55, 50), {0, 0, 255, 255}, 1, "right half reads past the edge");
    ExpectRgbaNear(target.At(35, 50), {128, 128, 128, 255}, 1, "background");
}

}  // namespace
}  // namespace Veltrane::Avm1
