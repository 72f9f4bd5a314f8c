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
#include "core/IMovieClipTimelines.h"
#include "core/SwfRuntime.h"
#include "display/MovieClip.h"
#include "display/MovieClipHost.h"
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
    Display::MovieClip* OffStageClip(int depth) {
        const std::string name = "off" + std::to_string(depth);
        Display::MovieClip* clip =
            runtime->CreateEmptyMovieClip(runtime->rootClip, std::u16string(name.begin(), name.end()), depth);
        if (clip != nullptr) runtime->rootClip->RemoveChild(clip);
        return clip;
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
        // Kept on the stage for its unload handlers under an inactive owner, the
        // clip's frame actions run only while it kept its activity.
        runtime->rootClip->PlaceChildAtDepth(clip, -depth);
        clip->unloadPending = true;
        ClipActionRecord frame = Record(ClipActionKind::FrameActions, clip, 0,
                                        Actions([](Avm1Assembler& as) { as.Trace(std::string("frame")); }));
        frame.thisObject = OffStageClip(depth + 100);
        host->ExecuteClipAction(frame);
        EXPECT_EQ(Traced(), test.lost ? "" : "frame\n") << test.name;
        clip->unloadPending = false;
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

// A record whose owner is inactive runs only for a target that has unload
// handlers of its own and is still on the stage, by the player version's rules.
TEST_F(Avm1ClipActionRecordTest, InactiveOwnerRecordsRunOnlyForTargetsKeptOnTheStageForUnloadHandlers) {
    struct Case {
        const char* name;
        bool handlers;       // unloadPending
        std::int32_t count;  // pendingUnloadCount: not what decides
        bool onStage;
        std::int32_t version;
        ClipActionKind kind;
        std::uint32_t event;
        bool lost;
        bool enterFrameWhileDeferred;
        bool runs;
    };
    const ClipActionKind frame = ClipActionKind::FrameActions, actions = ClipActionKind::ClipActions;
    const Case cases[] = {
        {"frame actions, version 10", true, 0, true, 10, frame, 0, false, false, true},
        {"count without handlers", false, 1, true, 10, frame, 0, false, false, false},
        {"off the stage", true, 1, false, 10, frame, 0, false, false, false},
        {"lost activity", true, 1, true, 10, frame, 0, true, false, false},
        {"frame actions, version 9", true, 1, true, 9, frame, 0, false, false, false},
        {"load, version 9", true, 1, true, 9, actions, Flags::Load, false, false, true},
        {"load, version 8", true, 1, true, 8, actions, Flags::Load, false, false, false},
        {"enterFrame", true, 1, true, 10, actions, Flags::EnterFrame, false, false, false},
        {"enterFrame while deferred", true, 1, true, 10, actions, Flags::EnterFrame, false, true, true},
        {"mouseDown", true, 1, true, 10, actions, Flags::MouseDown, false, false, false},
    };
    LoadEmptyMovie();
    Avm1Context* context = host->Context();
    int depth = 30;
    for (const Case& test : cases) {
        traced.clear();
        context->playerVersion = test.version;
        const std::string name = std::string("t") + std::to_string(depth);
        Display::MovieClip* target =
            runtime->CreateEmptyMovieClip(runtime->rootClip, std::u16string(name.begin(), name.end()), depth++);
        ASSERT_NE(target, nullptr);
        target->unloadPending = test.handlers;
        target->pendingUnloadCount = test.count;
        target->lostActivity = test.lost;
        target->enterFrameWhileDeferred = test.enterFrameWhileDeferred;
        if (!test.onStage) runtime->rootClip->RemoveChild(target);
        ClipActionRecord record =
            Record(test.kind, target, test.event, Actions([](Avm1Assembler& as) { as.Trace(std::string("ran")); }));
        record.thisObject = OffStageClip(depth++ + 100);
        ASSERT_FALSE(host->IsActionOwnerActive(record.thisObject));
        host->ExecuteClipAction(record);
        EXPECT_EQ(Traced(), test.runs ? "ran\n" : "") << test.name;
        target->pendingUnloadCount = 0;
    }
}

// Raising Unload adds one to the count per queued handler; each handler run
// counts it down, and the last one completes the removal of a clip that has
// left the display list: its script object lets go of its members then.
TEST_F(Avm1ClipActionRecordTest, EachUnloadHandlerCountsTheRemovalDownAndTheLastCompletesIt) {
    LoadEmptyMovie();
    Avm1Context* context = host->Context();
    context->playerVersion = 10;
    Display::MovieClip* clip = runtime->CreateEmptyMovieClip(runtime->rootClip, u"u", 40);
    ASSERT_NE(clip, nullptr);
    auto block = std::make_shared<Tags::SwfClipActionRecord>();
    block->Events = Flags::Unload;
    block->Actions = Actions([](Avm1Assembler& as) { as.Trace(std::string("clip action")); });
    runtime->timelines->SetClipActions(*clip, {block}, Flags::Unload);
    Avm1Object* self = context->WrapDisplayObject(clip);
    ASSERT_NE(self, nullptr);
    self->SetMember(u"v", Avm1Value::Number(1), context);
    self->SetMember(
        u"onUnload",
        Avm1Value::Object(Avm1Function::CreateNative(
            true, [](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) { return Avm1Value(); })),
        context);

    // Counts the removal listener's notices on the way to the clip's own hooks.
    struct CountingHooks : Display::IMovieClipScriptHooks {
        Display::IMovieClipScriptHooks* inner = nullptr;
        int releases = 0;
        void OnTimelineInstancePlaced(Display::DisplayObject* object) override {
            inner->OnTimelineInstancePlaced(object);
        }
        void CaptureRemovedPath() override { inner->CaptureRemovedPath(); }
        void ReleaseRemovedClip() override {
            ++releases;
            inner->ReleaseRemovedClip();
        }
    } hooks;
    hooks.inner = clip->scriptHooks;
    ASSERT_NE(hooks.inner, nullptr);
    clip->scriptHooks = &hooks;

    ASSERT_TRUE(runtime->DeferAvm1Removal(clip, false));
    EXPECT_TRUE(clip->unloadPending);
    EXPECT_EQ(clip->pendingUnloadCount, 2) << "one clip action and the onUnload method";
    // The removal goes through while the handlers still wait.
    clip->OnRemoved();
    runtime->rootClip->RemoveChild(clip);
    ASSERT_TRUE(clip->removedFromList);
    EXPECT_TRUE(self->HasMember(u"v", context)) << "kept for its handlers";
    EXPECT_EQ(hooks.releases, 0);

    std::vector<ClipActionRecord> unloads;
    ClipActionRecord record;
    while (runtime->TakeNextClipAction(record)) {
        if (record.target == clip && record.flags == Flags::Unload &&
            (record.kind == ClipActionKind::ClipActions || record.kind == ClipActionKind::EventMethod))
            unloads.push_back(record);
    }
    ASSERT_EQ(unloads.size(), 2u);
    host->ExecuteClipAction(unloads[0]);
    EXPECT_EQ(clip->pendingUnloadCount, 1);
    EXPECT_TRUE(self->HasMember(u"v", context)) << "one handler still to run";
    EXPECT_EQ(hooks.releases, 0);
    host->ExecuteClipAction(unloads[1]);
    EXPECT_EQ(clip->pendingUnloadCount, 0);
    EXPECT_FALSE(self->HasMember(u"v", context)) << "the last handler completed the removal";
    EXPECT_EQ(hooks.releases, 1);
    clip->scriptHooks = hooks.inner;
}

}  // namespace
}  // namespace Veltrane::Avm1
