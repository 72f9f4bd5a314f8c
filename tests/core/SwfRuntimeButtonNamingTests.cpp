// Buttons built for ActionScript 3 take instance names: an unnamed
// placement's button first, then each state's children as they are made,
// then the four state containers.
#include <gtest/gtest.h>

#include <string>

#include "core/SwfRuntime.h"
#include "display/ButtonObject.h"
#include "display/MovieClip.h"
#include "tags/SwfPlaceCommand.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/FakeSeams.h"

namespace Veltrane::CoreTesting::ButtonNamingTesting {
namespace {

using Testing::SwfRect;
using Testing::SwfRgba;
using Testing::SwfWriter;

constexpr std::uint16_t kShape = 1;
constexpr std::uint16_t kButton = 2;

// One record: the shape in all four states.
Bytes ButtonMovie() {
    SwfWriter writer(10);
    writer.DefineShape(kShape, SwfRect{0, 200, 0, 200}, SwfRgba{255, 0, 0, 255});
    Testing::SwfByteWriter button;
    button.U16(kButton).U8(0).U16(0);
    button.U8(0x0F).U16(kShape).U16(1).U8(0).U8(0);
    button.U8(0);
    writer.Tag(34, button.Data());
    writer.ShowFrame().End();
    return writer.Build();
}

std::string NameOf(const Display::DisplayObject* object) {
    if (object == nullptr) return "(null)";
    if (!object->name) return "(unset)";
    return std::string(object->name->begin(), object->name->end());
}

TEST(ButtonNaming, ActionScript3ButtonsNameTheirStatesAndUnnamedPlacements) {
    RuntimeHolder runtime;
    runtime->Load(ButtonMovie(), Core::SwfQuality::High, false, false);
    auto* host = new FakeScriptHost();
    host->avm1 = false;
    host->avm2 = true;
    runtime->scriptMachines = std::unique_ptr<Core::IScriptMachineHost>(host);

    auto unnamed = std::make_shared<Tags::SwfPlaceCommand>();
    unnamed->CharacterId = kButton;
    unnamed->Flags = Tags::SwfPlaceFlags::HasCharacter;
    auto* button =
        dynamic_cast<Display::ButtonObject*>(runtime->InstantiateFrom(nullptr, kButton, runtime->rootClip, unnamed));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(NameOf(button), "instance1");
    EXPECT_EQ(button->inactiveStatesDetached, 0);  // all four states are built
    for (std::size_t state = 0; state < 4; ++state) {
        SCOPED_TRACE(state);
        Display::DisplayObjectContainer* container = button->states[state];
        ASSERT_NE(container, nullptr);
        ASSERT_EQ(container->children.size(), 1u);
        EXPECT_EQ(NameOf(container->children[0]), "instance" + std::to_string(2 + state));
        EXPECT_EQ(NameOf(container), "instance" + std::to_string(6 + state));
    }

    // A named placement leaves the button's name to the placement.
    auto named = std::make_shared<Tags::SwfPlaceCommand>();
    named->CharacterId = kButton;
    named->Flags = Tags::SwfPlaceFlags::HasCharacter | Tags::SwfPlaceFlags::HasName;
    host->instances = 0;
    auto* second = runtime->InstantiateFrom(nullptr, kButton, runtime->rootClip, named);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(NameOf(second), "(unset)");
    EXPECT_EQ(host->instances, 8);

    // ActionScript 1/2 buttons take no such names.
    host->avm1 = true;
    host->avm2 = false;
    auto* avm1Button =
        dynamic_cast<Display::ButtonObject*>(runtime->InstantiateFrom(nullptr, kButton, runtime->rootClip, unnamed));
    ASSERT_NE(avm1Button, nullptr);
    EXPECT_EQ(NameOf(avm1Button), "(unset)");
    EXPECT_EQ(NameOf(avm1Button->states[0]), "(unset)");
}

}  // namespace
}  // namespace Veltrane::CoreTesting::ButtonNamingTesting
