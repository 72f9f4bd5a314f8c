// The runtime's answers to a rewinding timeline: which characters take an
// instance number, and which skipped placements are made and unloaded.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/SwfRuntime.h"
#include "tags/SwfPlaceCommand.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/FakeSeams.h"

namespace Veltrane::CoreTesting::RewindTesting {
namespace {

namespace Flags = Tags::SwfClipEventFlags;
using Testing::SwfRect;
using Testing::SwfRgba;
using Testing::SwfTagStream;
using Testing::SwfWriter;

constexpr std::uint16_t kShape = 1;
constexpr std::uint16_t kButton = 2;
constexpr std::uint16_t kField = 3;
constexpr std::uint16_t kSprite = 10;
constexpr std::uint16_t kExportedSprite = 11;

Bytes ExportAssetsTag(std::uint16_t id, const std::string& name) {
    Testing::SwfByteWriter body;
    body.U16(1).U16(id).String(name);
    return body.Data();
}

// A shape, a button, an edit text, a plain sprite and one exported as "Sym".
Bytes CharactersMovie(std::uint8_t version) {
    SwfWriter writer(version);
    writer.DefineShape(kShape, SwfRect{0, 200, 0, 200}, SwfRgba{255, 0, 0, 255});
    Testing::SwfByteWriter button;
    button.U16(kButton).U8(0).U16(0);
    button.U8(0x0F).U16(kShape).U16(1).U8(0).U8(0);
    button.U8(0);
    writer.Tag(34, button.Data());
    Testing::SwfByteWriter edit;
    edit.U16(kField).Rect(SwfRect{0, 2000, 0, 400}).U8(0x80).U8(0x00).String("").String("hello");
    writer.Tag(37, edit.Data());
    SwfTagStream inner;
    inner.ShowFrame().End();
    writer.DefineSprite(kSprite, 1, inner);
    writer.DefineSprite(kExportedSprite, 1, inner);
    writer.Tag(56, ExportAssetsTag(kExportedSprite, "Sym"));
    writer.ShowFrame().End();
    return writer.Build();
}

std::shared_ptr<Tags::SwfPlaceCommand> Placement(std::uint16_t id, std::uint32_t clipActionEvents = 0) {
    auto command = std::make_shared<Tags::SwfPlaceCommand>();
    command->CharacterId = id;
    if (clipActionEvents != 0) {
        auto block = std::make_shared<Tags::SwfClipActionRecord>();
        block->Events = clipActionEvents;
        block->Actions = std::make_shared<std::vector<std::uint8_t>>(1, 0);
        command->SetClipActions({block}, clipActionEvents);
    }
    return command;
}

TEST(SwfRuntimeRewind, SpritesButtonsAndEditTextsTakeInstanceNumbers) {
    RuntimeHolder runtime;
    runtime->Load(CharactersMovie(8), Core::SwfQuality::High, false, false);
    for (const auto& [id, stateful] : {std::pair<std::uint16_t, bool>{kShape, false},
                                       {kButton, true},
                                       {kField, true},
                                       {kSprite, true},
                                       {kExportedSprite, true},
                                       {99, false}}) {
        EXPECT_EQ(runtime->IsStatefulCharacter(nullptr, id), stateful) << id;
    }
}

TEST(SwfRuntimeRewind, APassedOverPlacementIsReplayedWhenItsClipCouldRunUnloadScript) {
    struct Case {
        const char* name;
        std::uint8_t version;
        bool avm1;
        std::uint16_t id;
        std::uint32_t clipActions;
        bool prototypeOnUnload;
        const char16_t* registered;
        bool replayed;
    };
    const Case cases[] = {
        {"unload block", 6, true, kSprite, Flags::Unload, false, nullptr, true},
        {"unload block in SWF 5", 5, true, kSprite, Flags::Unload, false, nullptr, true},
        {"other blocks only", 6, true, kSprite, Flags::Load, false, nullptr, false},
        {"no script machine", 6, false, kSprite, Flags::Unload, false, nullptr, false},
        {"not a sprite", 6, true, kButton, Flags::Unload, false, nullptr, false},
        {"missing character", 6, true, 99, Flags::Unload, false, nullptr, false},
        {"MovieClip.prototype.onUnload", 6, true, kSprite, 0, true, nullptr, true},
        {"prototype handler in SWF 5", 5, true, kSprite, 0, true, nullptr, false},
        {"registered export", 6, true, kExportedSprite, 0, false, u"Sym", true},
        {"class under another name", 6, true, kExportedSprite, 0, false, u"Other", false},
        {"plain sprite with classes around", 6, true, kSprite, 0, false, u"Sym", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RuntimeHolder runtime;
        runtime->Load(CharactersMovie(c.version), Core::SwfQuality::High, false, false);
        auto* host = new FakeScriptHost();
        runtime->scriptMachines = std::unique_ptr<Core::IScriptMachineHost>(host);
        host->avm1 = c.avm1;
        host->prototypeHandlesUnload = c.prototypeOnUnload;
        if (c.registered != nullptr) host->registeredSymbols.insert(c.registered);
        EXPECT_EQ(runtime->PlacementMayRunUnload(nullptr, runtime->rootClip, Placement(c.id, c.clipActions)),
                  c.replayed);
    }
    RuntimeHolder runtime;
    runtime->Load(CharactersMovie(6), Core::SwfQuality::High, false, false);
    runtime->scriptMachines = std::make_unique<FakeScriptHost>();
    EXPECT_FALSE(runtime->PlacementMayRunUnload(nullptr, runtime->rootClip, nullptr));
}

}  // namespace
}  // namespace Veltrane::CoreTesting::RewindTesting
