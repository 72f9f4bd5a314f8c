// When a timeline clip's onLoad method runs. A clip with clip actions of its
// own gets it with its Load event; one without waits for its registered
// class: after the constructor (which runs before the placing frame's
// script), so the onLoad comes after that script. Without a class it never
// comes.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "display/MovieClip.h"
#include "tests/avm1/Avm1HostTestMovies.h"
#include "tests/avm1/Avm1RuntimeFixture.h"
#include "tests/support/Avm1Assembler.h"

namespace Veltrane::Avm1::RegisteredClassOnLoadTesting {
namespace {

using Testing::Avm1Assembler;
using Testing::Avm1Int;
using Testing::Avm1Op;
using Testing::Bytes;
using Testing::SwfPlaceObject;
using Testing::SwfRect;
using Testing::SwfTagStream;
using Testing::SwfWriter;
namespace Flags = Tags::SwfClipEventFlags;

constexpr std::uint16_t kSymbol = 11;

Bytes TraceBlock(const std::string& text) {
    Avm1Assembler as;
    as.Trace(text);
    return as.Build();
}

// trace(prefix + this._name)
void TraceWithName(Avm1Assembler& as, const std::string& prefix) {
    as.Push({prefix, std::string("this")}).Op(Avm1Op::GetVariable);
    as.Push({std::string("_name")}).Op(Avm1Op::GetMember).Op(Avm1Op::Add2).Op(Avm1Op::Trace);
}

// function SymClass() { trace("ctor " + this._name); }
// SymClass.prototype.onLoad = function () { trace("onLoad " + this._name); };
// Object.registerClass("Sym", SymClass); trace(text);
Bytes RegisterClassThenTrace(const std::string& text) {
    Avm1Assembler as;
    as.DefineFunction("SymClass", {}, [](Avm1Assembler& f) { TraceWithName(f, "ctor "); });
    as.Push({std::string("SymClass")}).Op(Avm1Op::GetVariable);
    as.Push({std::string("prototype")}).Op(Avm1Op::GetMember).Push({std::string("onLoad")});
    as.DefineFunction("", {}, [](Avm1Assembler& f) { TraceWithName(f, "onLoad "); });
    as.Op(Avm1Op::SetMember);
    as.Push({std::string("SymClass")}).Op(Avm1Op::GetVariable);
    as.Push({std::string("Sym"), Avm1Int{2}, std::string("Object")}).Op(Avm1Op::GetVariable);
    as.Push({std::string("registerClass")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Pop);
    as.Trace(text);
    return as.Build();
}

// SWF 6, sprite 11 exported as "Sym" with one frame.
SwfWriter SymbolMovie() {
    SwfWriter writer(6, SwfRect{0, 4000, 0, 4000}, 12.0);
    SwfTagStream inner;
    inner.ShowFrame().End();
    writer.DefineSprite(kSymbol, 1, inner);
    writer.Tag(56, Avm1HostTesting::ExportAssetsTag(kSymbol, "Sym"));
    return writer;
}

SwfPlaceObject Named(uint16_t depth, const std::string& name) {
    SwfPlaceObject place;
    place.depth = depth;
    place.characterId = kSymbol;
    place.name = name;
    return place;
}

class Avm1RegisteredClassOnLoadTest : public Avm1HostTesting::Avm1RuntimeFixture {
protected:
    std::vector<std::string> TakeTraced() { return std::exchange(traced, {}); }
};

// The class is known when the clip is placed: the clip is bound at once, its
// constructor record is queued with Construct and its onLoad waits for it.
TEST_F(Avm1RegisteredClassOnLoadTest, AClassKnownAtPlacementGetsOnLoadOnceAfterTheConstructor) {
    SwfWriter writer = SymbolMovie();
    writer.DoAction(RegisterClassThenTrace("root f1")).ShowFrame();
    writer.PlaceObject2(Named(1, "x"));
    writer.DoAction(TraceBlock("root f2")).ShowFrame();
    writer.ShowFrame();
    writer.DoAction(Avm1Assembler().Op(Avm1Op::Stop).Build()).ShowFrame();
    Load(writer.Build());

    Frame();
    EXPECT_EQ(TakeTraced(), (std::vector<std::string>{"root f1"}));
    Frame();
    EXPECT_EQ(TakeTraced(), (std::vector<std::string>{"ctor x", "root f2", "onLoad x"}));
    Frame();
    Frame();
    EXPECT_TRUE(TakeTraced().empty());
    Display::DisplayObject* x = runtime->rootClip->GetChildByName(u"x", Display::NameLookupMode::Exact);
    ASSERT_NE(x, nullptr);
    EXPECT_FALSE(runtime->HoldsOnLoadForConstructor(x));
    EXPECT_FALSE(runtime->WaitsForClassBinding(x));
}

// Registered by the sprite's init actions, which run after the placement but
// before the Construct records: the binding waited for them, and so did onLoad.
TEST_F(Avm1RegisteredClassOnLoadTest, AClassRegisteredBeforeTheConstructRecordsBindsThenAndOnLoadFollows) {
    SwfWriter writer = SymbolMovie();
    writer.DoInitAction(kSymbol, RegisterClassThenTrace("initclip"));
    writer.PlaceObject2(Named(1, "x"));
    writer.DoAction(TraceBlock("root f1")).ShowFrame();
    writer.DoAction(Avm1Assembler().Op(Avm1Op::Stop).Build()).ShowFrame();
    Load(writer.Build());

    Frame();
    EXPECT_EQ(TakeTraced(), (std::vector<std::string>{"initclip", "ctor x", "root f1", "onLoad x"}));
    Frame();
    Frame();
    EXPECT_TRUE(TakeTraced().empty());
}

// A class registered only in a later frame does not change a clip placed
// before it: no constructor, no onLoad, and nothing stays waiting.
TEST_F(Avm1RegisteredClassOnLoadTest, AClassRegisteredInALaterFrameLeavesThePlacedClipAlone) {
    SwfWriter writer = SymbolMovie();
    writer.PlaceObject2(Named(1, "x"));
    writer.DoAction(TraceBlock("root f1")).ShowFrame();
    writer.DoAction(RegisterClassThenTrace("root f2")).ShowFrame();
    writer.PlaceObject2(Named(2, "y"));
    writer.DoAction(TraceBlock("root f3")).ShowFrame();
    writer.DoAction(Avm1Assembler().Op(Avm1Op::Stop).Build()).ShowFrame();
    Load(writer.Build());

    Frame();
    Frame();
    Display::DisplayObject* x = runtime->rootClip->GetChildByName(u"x", Display::NameLookupMode::Exact);
    ASSERT_NE(x, nullptr);
    EXPECT_FALSE(runtime->WaitsForClassBinding(x));
    EXPECT_FALSE(runtime->HoldsOnLoadForBinding(x));
    // A clip placed after the registration takes the class.
    Frame();
    Frame();
    EXPECT_EQ(TakeTraced(), (std::vector<std::string>{"root f1", "root f2", "ctor y", "root f3", "onLoad y"}));
}

// Without a class: a timeline clip with clip actions gets its onLoad (here
// from MovieClip.prototype), one without never does.
TEST_F(Avm1RegisteredClassOnLoadTest, WithoutAClassOnlyClipsWithClipActionsGetOnLoad) {
    SwfWriter writer(6, SwfRect{0, 4000, 0, 4000}, 12.0);
    SwfTagStream inner;
    inner.ShowFrame().End();
    writer.DefineSprite(kSymbol, 1, inner);
    Avm1Assembler prototypeOnLoad;
    prototypeOnLoad.Push({std::string("MovieClip")}).Op(Avm1Op::GetVariable);
    prototypeOnLoad.Push({std::string("prototype")}).Op(Avm1Op::GetMember).Push({std::string("onLoad")});
    prototypeOnLoad.DefineFunction("", {}, [](Avm1Assembler& f) { TraceWithName(f, "onLoad "); });
    prototypeOnLoad.Op(Avm1Op::SetMember);
    writer.DoAction(prototypeOnLoad.Build()).ShowFrame();
    writer.PlaceObject2(Named(1, "plain"));
    writer.Tag(26, Avm1HostTesting::PlaceWithClipActions(2, kSymbol, "acting",
                                                         {{Flags::EnterFrame, TraceBlock("acting ef")}}));
    writer.DoAction(TraceBlock("root f2")).ShowFrame();
    writer.DoAction(Avm1Assembler().Op(Avm1Op::Stop).Build()).ShowFrame();
    Load(writer.Build());

    Frame();
    Frame();
    // The root (named "") is never held.
    EXPECT_EQ(TakeTraced(), (std::vector<std::string>{"onLoad ", "onLoad acting", "root f2"}));
    Display::DisplayObject* plain = runtime->rootClip->GetChildByName(u"plain", Display::NameLookupMode::Exact);
    ASSERT_NE(plain, nullptr);
    // Nothing to wait for: no symbol name.
    EXPECT_FALSE(runtime->HoldsOnLoadForBinding(plain));
}

}  // namespace
}  // namespace Veltrane::Avm1::RegisteredClassOnLoadTesting
