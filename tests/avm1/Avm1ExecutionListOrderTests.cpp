// The ActionScript 1/2 frame order: clips step newest first, each clip's
// enterFrame handlers before the frame it advances to, and the root after
// every clip; a clip's load handlers and first frame come as it is placed,
// before the frame script of the timeline that placed it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "avm1/Avm1ScriptMachineHost.h"
#include "core/SwfMovieContext.h"
#include "core/SwfRuntime.h"
#include "display/MovieClip.h"
#include "tags/SwfPlaceCommand.h"
#include "tests/avm1/Avm1HostTestMovies.h"
#include "tests/avm1/Avm1RuntimeFixture.h"
#include "tests/support/Avm1Assembler.h"

namespace Veltrane::Avm1 {
namespace {

using Testing::Avm1Assembler;
using Testing::Avm1Int;
using Testing::Avm1Op;
using Testing::Bytes;
using Testing::SwfRect;
using Testing::SwfTagStream;
using Testing::SwfWriter;
namespace Flags = Tags::SwfClipEventFlags;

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

// Root frame 2 places "a" (sprite 11, two frames, holding "in", sprite 10,
// two frames) and "b" (sprite 12, one frame); clip actions trace load and enterFrame, every
// frame traces itself, "b" gets an onEnterFrame method from the root's second
// frame, and sprite 11 is bound to a registered class whose constructor traces.
Bytes NestedClipsMovie() {
    SwfWriter writer(6, SwfRect{0, 4000, 0, 4000}, 12.0);

    SwfTagStream inner;
    inner.DoAction(TraceBlock("inner f1")).ShowFrame();
    inner.DoAction(TraceBlock("inner f2")).ShowFrame().End();
    writer.DefineSprite(10, 2, inner);

    SwfTagStream outer;
    outer.Tag(26, Avm1HostTesting::PlaceWithClipActions(
                      1, 10, "in", {{Flags::Load, TraceBlock("in load")}, {Flags::EnterFrame, TraceBlock("in ef")}}));
    outer.DoAction(TraceBlock("outer f1")).ShowFrame();
    outer.DoAction(TraceBlock("outer f2")).ShowFrame().End();
    writer.DefineSprite(11, 2, outer);

    SwfTagStream single;
    single.DoAction(TraceBlock("b f1")).ShowFrame().End();
    writer.DefineSprite(12, 1, single);

    // Frame 1 registers the class of sprite 11; frame 2 places the clips.
    writer.Tag(56, Avm1HostTesting::ExportAssetsTag(11, "Outer"));
    Avm1Assembler registration;
    registration.DefineFunction("OuterClass", {}, [](Avm1Assembler& f) { TraceWithName(f, "ctor "); });
    registration.Push({std::string("OuterClass")}).Op(Avm1Op::GetVariable);
    registration.Push({std::string("Outer"), Avm1Int{2}, std::string("Object")}).Op(Avm1Op::GetVariable);
    registration.Push({std::string("registerClass")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Pop);
    writer.DoInitAction(11, registration.Build());
    writer.DoAction(TraceBlock("root f1")).ShowFrame();

    writer.Tag(26, Avm1HostTesting::PlaceWithClipActions(
                       1, 11, "a", {{Flags::Load, TraceBlock("a load")}, {Flags::EnterFrame, TraceBlock("a ef")}}));
    writer.Tag(26, Avm1HostTesting::PlaceWithClipActions(
                       2, 12, "b", {{Flags::Load, TraceBlock("b load")}, {Flags::EnterFrame, TraceBlock("b ef")}}));
    Avm1Assembler second;
    second.Trace(std::string("root f2"));
    second.Push({std::string("b")}).Op(Avm1Op::GetVariable).Push({std::string("onEnterFrame")});
    second.DefineFunction("", {}, [](Avm1Assembler& f) { f.Trace(std::string("b onEnterFrame")); });
    second.Op(Avm1Op::SetMember);
    writer.DoAction(second.Build()).ShowFrame();
    Avm1Assembler third;
    third.Trace(std::string("root f3"));
    third.Op(Avm1Op::Stop);
    writer.DoAction(third.Build()).ShowFrame();
    return writer.Build();
}

class Avm1ExecutionListOrderTest : public Avm1HostTesting::Avm1RuntimeFixture {
protected:
    std::vector<std::string> TakeTraced() { return std::exchange(traced, {}); }
};

TEST_F(Avm1ExecutionListOrderTest, ClipsStepNewestFirstAndTheRootLast) {
    Load(NestedClipsMovie());
    ASSERT_TRUE(runtime->IsExecutionListActive());

    Frame();
    EXPECT_EQ(TakeTraced(), (std::vector<std::string>{"root f1"}));

    Frame();
    // The root's second frame places "a", which plays its first frame at once
    // (placing "in", which does the same), then "b"; the queued actions run
    // in that order, the class constructor first, before the script below
    // the placements.
    EXPECT_EQ(TakeTraced(), (std::vector<std::string>{"ctor a", "a load", "in load", "inner f1", "outer f1", "b load",
                                                      "b f1", "root f2"}));
    // Newest first, the root at the tail.
    std::vector<std::string> listed;
    for (Display::MovieClip* clip = runtime->ExecutionListHead(); clip != nullptr; clip = clip->nextInExecutionList)
        listed.push_back(clip == runtime->rootClip ? "root" : Avm1Testing::Narrow(clip->name.value_or(u"?")));
    EXPECT_EQ(listed, (std::vector<std::string>{"b", "in", "a", "root"}));

    Frame();
    // Each listed clip: its enterFrame handlers, then the frame it enters.
    EXPECT_EQ(TakeTraced(),
              (std::vector<std::string>{"b ef", "b onEnterFrame", "in ef", "inner f2", "a ef", "outer f2", "root f3"}));

    Frame();
    // The root stopped; the clips loop back to their first frames.
    EXPECT_EQ(TakeTraced(),
              (std::vector<std::string>{"b ef", "b onEnterFrame", "in ef", "inner f1", "a ef", "outer f1"}));
}

// The common #initclip pattern: the class is registered by the sprite's
// DoInitAction in the very frame that places the sprite.
TEST_F(Avm1ExecutionListOrderTest, AClassRegisteredInThePlacingFrameBindsThere) {
    SwfWriter writer(6, SwfRect{0, 4000, 0, 4000}, 12.0);
    SwfTagStream inner;
    inner.DoAction(TraceBlock("inner f1")).ShowFrame().End();
    writer.DefineSprite(11, 1, inner);
    writer.Tag(56, Avm1HostTesting::ExportAssetsTag(11, "Outer"));
    Avm1Assembler registration;
    registration.Trace(std::string("initclip"));
    registration.DefineFunction("OuterClass", {}, [](Avm1Assembler& f) { TraceWithName(f, "ctor "); });
    registration.Push({std::string("OuterClass")}).Op(Avm1Op::GetVariable);
    registration.Push({std::string("prototype")}).Op(Avm1Op::GetMember).Push({std::string("onLoad")});
    registration.DefineFunction("", {}, [](Avm1Assembler& f) { TraceWithName(f, "onLoad "); });
    registration.Op(Avm1Op::SetMember);
    registration.Push({std::string("OuterClass")}).Op(Avm1Op::GetVariable);
    registration.Push({std::string("Outer"), Avm1Int{2}, std::string("Object")}).Op(Avm1Op::GetVariable);
    registration.Push({std::string("registerClass")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Pop);
    writer.DoInitAction(11, registration.Build());
    writer.Tag(26, Avm1HostTesting::PlaceWithClipActions(1, 11, "a", {{Flags::Load, TraceBlock("a load")}}));
    writer.Tag(26, Avm1HostTesting::PlaceWithClipActions(2, 11, "b", {}));
    Avm1Assembler script;
    script.Trace(std::string("root f1"));
    script.Op(Avm1Op::Stop);
    writer.DoAction(script.Build()).ShowFrame();
    Load(writer.Build());

    Frame();
    // The init actions run once, first; the bindings that waited for them
    // and the constructors come with the Construct events, ahead of every
    // load handler and frame script. "b" has no clip actions of its own: its
    // onLoad waited for its binding and comes after the frame's script.
    EXPECT_EQ(TakeTraced(), (std::vector<std::string>{"initclip", "ctor a", "ctor b", "a load", "onLoad a", "inner f1",
                                                      "inner f1", "root f1", "onLoad b"}));
}

// A context without a root of its own (an import library) runs a sprite's
// first-frame init actions when the sprite's first instance is built; they
// run once, and the timeline does not run them again.
TEST_F(Avm1ExecutionListOrderTest, BuildingAnInstanceRunsItsSpritesInitActionsOnce) {
    SwfWriter writer(6, SwfRect{0, 4000, 0, 4000}, 12.0);
    SwfTagStream inner;
    inner.ShowFrame().End();
    writer.DefineSprite(11, 1, inner);
    writer.DefineSprite(12, 1, inner);
    writer.DoInitAction(11, TraceBlock("init 11"));
    writer.DoInitAction(12, TraceBlock("init 12"));
    writer.DoAction(TraceBlock("root f1")).ShowFrame();
    Load(writer.Build());
    Core::SwfMovieContext* context = runtime->FindMovieContext(0);
    ASSERT_NE(context, nullptr);
    ASSERT_NE(runtime->rootClip, nullptr);

    Display::MovieClip* const ownRoot = std::exchange(context->root, nullptr);
    host->RunInitActionsForSprite(*context, 11, *runtime->rootClip);
    host->RunInitActionsForSprite(*context, 11, *runtime->rootClip);
    host->RunInitActionsForSprite(*context, 13, *runtime->rootClip);
    context->root = ownRoot;
    EXPECT_EQ(TakeTraced(), (std::vector<std::string>{"init 11"}));

    Frame();
    EXPECT_EQ(TakeTraced(), (std::vector<std::string>{"init 12", "root f1"}));
}

TEST_F(Avm1ExecutionListOrderTest, RemovedClipsLeaveTheListAndTheRootGetsLoadOnce) {
    SwfWriter writer(6, SwfRect{0, 4000, 0, 4000}, 12.0);
    SwfTagStream looping;
    looping.ShowFrame();
    looping.ShowFrame().End();
    writer.DefineSprite(10, 2, looping);
    writer.Tag(26, Avm1HostTesting::PlaceWithClipActions(1, 10, "gone", {{Flags::EnterFrame, TraceBlock("gone ef")}}));
    writer.Tag(26, Avm1HostTesting::PlaceWithClipActions(2, 10, "kept", {{Flags::EnterFrame, TraceBlock("kept ef")}}));
    Avm1Assembler onLoad;
    onLoad.Push({std::string("this")}).Op(Avm1Op::GetVariable).Push({std::string("onLoad")});
    onLoad.DefineFunction("", {}, [](Avm1Assembler& f) { f.Trace(std::string("root onLoad")); });
    onLoad.Op(Avm1Op::SetMember);
    writer.DoAction(onLoad.Build()).ShowFrame();
    writer.RemoveObject2(1);
    writer.ShowFrame();
    writer.ShowFrame();
    Load(writer.Build());

    Frame();
    // "gone" steps once more, but the root's frame 2 removes it before the
    // queued handler runs.
    Frame();
    EXPECT_EQ(TakeTraced(), (std::vector<std::string>{"root onLoad", "kept ef"}));
    for (int i = 0; i < 4; ++i) Frame();
    const std::vector<std::string> later = TakeTraced();
    EXPECT_EQ(std::count(later.begin(), later.end(), "gone ef"), 0);
    EXPECT_EQ(std::count(later.begin(), later.end(), "kept ef"), 4);
    EXPECT_EQ(std::count(later.begin(), later.end(), "root onLoad"), 0);
    std::size_t length = 0;
    for (Display::MovieClip* clip = runtime->ExecutionListHead(); clip != nullptr; clip = clip->nextInExecutionList) {
        EXPECT_FALSE(clip->removedFromList);
        ++length;
    }
    EXPECT_EQ(length, 2u);  // "kept" and the root

    runtime->Unload();
    EXPECT_EQ(runtime->ExecutionListHead(), nullptr);
}

TEST_F(Avm1ExecutionListOrderTest, AnEmptyClipAScriptMadeStepsWithTheOthers) {
    SwfWriter writer(6, SwfRect{0, 4000, 0, 4000}, 12.0);
    Avm1Assembler script;
    // this.createEmptyMovieClip("e", 5).onEnterFrame = function () { trace("e ef"); }
    script.Push({Avm1Int{5}, std::string("e"), Avm1Int{2}, std::string("this")}).Op(Avm1Op::GetVariable);
    script.Push({std::string("createEmptyMovieClip")}).Op(Avm1Op::CallMethod);
    script.Push({std::string("onEnterFrame")});
    script.DefineFunction("", {}, [](Avm1Assembler& f) { f.Trace(std::string("e ef")); });
    script.Op(Avm1Op::SetMember).Op(Avm1Op::Stop);
    writer.DoAction(script.Build()).ShowFrame();
    Load(writer.Build());

    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(TakeTraced(), (std::vector<std::string>{"e ef", "e ef"}));
}

}  // namespace
}  // namespace Veltrane::Avm1
