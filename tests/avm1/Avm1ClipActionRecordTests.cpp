// Queue records as the script host runs them: deferred class bindings, the
// lost-activity mark of building records and the records a loading movie
// collects.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1ScriptMachineHost.h"
#include "core/SwfRuntime.h"
#include "display/MovieClip.h"
#include "tags/SwfPlaceCommand.h"
#include "tests/avm1/Avm1RuntimeFixture.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/support/Avm1Assembler.h"

namespace Veltrane::Avm1 {
namespace {

using Core::ClipActionKind;
using Core::ClipActionRecord;
using Testing::Avm1Assembler;
using Testing::Avm1Int;
using Testing::Avm1Op;
using Testing::Bytes;
using Testing::SwfPlaceObject;
using Testing::SwfRect;
using Testing::SwfWriter;
namespace Flags = Tags::SwfClipEventFlags;

class Avm1ClipActionRecordTest : public Avm1HostTesting::Avm1RuntimeFixture {
protected:
    void LoadEmptyMovie() {
        SwfWriter writer(8, SwfRect{0, 4000, 0, 4000}, 12.0);
        writer.ShowFrame();
        Load(writer.Build());
        Frame();
    }
    static std::shared_ptr<std::vector<std::uint8_t>> Actions(const std::function<void(Avm1Assembler&)>& write) {
        Avm1Assembler as;
        write(as);
        return std::make_shared<std::vector<std::uint8_t>>(as.BuildWithEnd());
    }
    static ClipActionRecord Record(ClipActionKind kind, Display::MovieClip* clip, std::uint32_t event,
                                   std::shared_ptr<std::vector<std::uint8_t>> actions) {
        ClipActionRecord record;
        record.kind = kind;
        record.target = record.thisObject = clip;
        record.flags = event;
        record.actions = std::move(actions);
        return record;
    }
};

// Object.registerClass(name, <variable name>)
void RegisterClass(Avm1Assembler& as, const std::string& name) {
    as.Push({name}).Op(Avm1Op::GetVariable).Push({name, Avm1Int{2}, std::string("Object")}).Op(Avm1Op::GetVariable);
    as.Push({std::string("registerClass")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Pop);
}

TEST_F(Avm1ClipActionRecordTest, AClipPlacedBeforeItsClassIsRegisteredInTheSameFrameIsBuiltByIt) {
    SwfWriter writer(6, SwfRect{0, 4000, 0, 4000}, 12.0);
    Testing::SwfTagStream sprite;
    sprite.ShowFrame();
    writer.DefineSprite(3, 1, sprite);
    CoreTesting::ExportAssets(writer, {{3, "Foo"}});
    SwfPlaceObject place;
    place.characterId = 3;
    place.name = "c";
    writer.PlaceObject2(place);
    // The class comes with the init actions of the same frame, after the placement.
    Avm1Assembler init;
    init.DefineFunction("Foo", {}, [](Avm1Assembler& body) {
        body.Push({std::string("built ")}).Push({std::string("this")}).Op(Avm1Op::GetVariable);
        body.Push({std::string("_name")}).Op(Avm1Op::GetMember).Op(Avm1Op::Add2).Op(Avm1Op::Trace);
    });
    init.Push({std::string("Foo")}).Op(Avm1Op::GetVariable).Push({std::string("prototype")}).Op(Avm1Op::GetMember);
    init.Push({std::string("kind"), std::string("foo")}).Op(Avm1Op::SetMember);
    RegisterClass(init, "Foo");
    writer.DoInitAction(3, init.Build());
    Avm1Assembler frame;
    frame.Push({std::string("frame ")}).Push({std::string("c")}).Op(Avm1Op::GetVariable);
    frame.Push({std::string("kind")}).Op(Avm1Op::GetMember).Op(Avm1Op::Add2).Op(Avm1Op::Trace).Op(Avm1Op::Stop);
    writer.DoAction(frame.Build()).ShowFrame();
    Load(writer.Build());
    Frame();
    Frame();
    EXPECT_EQ(Traced(), "built c\nframe foo\n");
}

TEST_F(Avm1ClipActionRecordTest, ABuildingRecordWhoseOwnerLeavesStopsTheClipsFrameActions) {
    struct Case {
        const char* name;
        std::uint32_t event;
        bool lost;
    };
    LoadEmptyMovie();
    Avm1Context* context = host->Context();
    context->playerVersion = 10;
    Display::MovieClip* leaving = nullptr;
    context->GetGlobal()->SetMember(u"leave",
                                    Avm1Value::Object(Avm1Function::CreateNative(
                                        true,
                                        [&](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) {
                                            runtime->rootClip->RemoveChild(leaving);
                                            return Avm1Value();
                                        })),
                                    context);
    int depth = 10;
    for (const Case& test : {Case{"initialize", Flags::Initialize, true}, Case{"construct", Flags::Construct, true},
                             Case{"enterFrame", Flags::EnterFrame, false}}) {
        traced.clear();
        const std::string name = std::string("c") + std::to_string(depth);
        Display::MovieClip* clip =
            runtime->CreateEmptyMovieClip(runtime->rootClip, std::u16string(name.begin(), name.end()), depth++);
        ASSERT_NE(clip, nullptr);
        leaving = clip;
        // The record's own actions take its clip off the display list.
        host->ExecuteClipAction(Record(ClipActionKind::ClipActions, clip, test.event, Actions([](Avm1Assembler& as) {
                                           as.Push({Avm1Int{0}, std::string("leave")}).Op(Avm1Op::CallFunction);
                                       })));
        ASSERT_FALSE(host->IsActionOwnerActive(clip)) << test.name;
        EXPECT_EQ(clip->lostActivity, test.lost) << test.name;
        // Waiting for its unload handlers, the clip's frame actions run only while it kept its activity.
        clip->pendingUnloadCount = 1;
        host->ExecuteClipAction(Record(ClipActionKind::FrameActions, clip, 0,
                                       Actions([](Avm1Assembler& as) { as.Trace(std::string("frame")); })));
        EXPECT_EQ(Traced(), test.lost ? "" : "frame\n") << test.name;
        clip->pendingUnloadCount = 0;
    }
}

TEST_F(Avm1ClipActionRecordTest, RecordsUnderALoadingMovieAreCollectedUntilTheLoaderTakesThem) {
    LoadEmptyMovie();
    Display::MovieClip* slot = runtime->CreateEmptyMovieClip(runtime->rootClip, u"slot", 20);
    ASSERT_NE(slot, nullptr);
    slot->loadedMovieRoot = 1;
    Display::MovieClip* inner = runtime->CreateEmptyMovieClip(slot, u"inner", 1);
    Display::MovieClip* outside = runtime->CreateEmptyMovieClip(runtime->rootClip, u"outside", 21);
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(outside, nullptr);
    auto trace = [](const char* text) { return Actions([text](Avm1Assembler& as) { as.Trace(std::string(text)); }); };
    runtime->StartCollectingClipActions(slot);
    host->ExecuteClipAction(Record(ClipActionKind::ClipActions, inner, Flags::EnterFrame, trace("inner")));
    host->ExecuteClipAction(Record(ClipActionKind::ClipActions, outside, Flags::EnterFrame, trace("outside")));
    EXPECT_EQ(Traced(), "outside\n");
    const std::vector<ClipActionRecord> collected = runtime->TakeCollectedClipActions(slot);
    ASSERT_EQ(collected.size(), 1u);
    EXPECT_EQ(collected[0].target, inner);
    // Once the entry is gone the records run.
    for (const ClipActionRecord& record : collected) host->ExecuteClipAction(record);
    EXPECT_EQ(Traced(), "outside\ninner\n");
    EXPECT_TRUE(runtime->TakeCollectedClipActions(slot).empty());
}

}  // namespace
}  // namespace Veltrane::Avm1
