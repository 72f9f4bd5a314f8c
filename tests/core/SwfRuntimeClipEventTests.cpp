#include <gtest/gtest.h>

#include "display/ButtonObject.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "tags/SwfSpriteCharacter.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/FakeSeams.h"

namespace Veltrane::CoreTesting {
namespace {

using Core::ClipActionKind;
using Core::ClipActionRecord;
namespace Flags = Tags::SwfClipEventFlags;

std::shared_ptr<Tags::SwfClipActionRecord> Block(std::uint32_t events) {
    auto block = std::make_shared<Tags::SwfClipActionRecord>();
    block->Events = events;
    block->Actions = std::make_shared<std::vector<std::uint8_t>>(1, 0);
    return block;
}

class ClipEvents : public ::testing::Test {
protected:
    void SetUp() override {
        runtime->timelines = timelines;
        runtime->Load(SimpleMovie(8), Core::SwfQuality::High, false, false);
        runtime->scriptMachines = std::unique_ptr<Core::IScriptMachineHost>(host = new FakeScriptHost());
        clip = runtime->CreateEmptyMovieClip(runtime->rootClip, u"c", 1);
    }

    std::vector<ClipActionRecord> Drain() {
        std::vector<ClipActionRecord> records;
        ClipActionRecord record;
        while (runtime->TakeNextClipAction(record)) records.push_back(record);
        return records;
    }

    static std::vector<ClipActionKind> Kinds(const std::vector<ClipActionRecord>& records) {
        std::vector<ClipActionKind> kinds;
        for (const ClipActionRecord& record : records) kinds.push_back(record.kind);
        return kinds;
    }

    RuntimeHolder runtime;
    std::shared_ptr<FakeTimelines> timelines = std::make_shared<FakeTimelines>();
    FakeScriptHost* host = nullptr;
    Display::MovieClip* clip = nullptr;
};

TEST_F(ClipEvents, ConstructRunsPrototypeBlocksMethodThenConstructor) {
    int constructor = 0;
    host->constructors[clip] = &constructor;
    timelines->clipActions[clip] = {Block(Flags::Construct), Block(Flags::Load), Block(Flags::Construct | Flags::Load)};
    runtime->RaiseClipEvent(clip, Flags::Construct);
    const auto records = Drain();
    EXPECT_EQ(Kinds(records),
              (std::vector<ClipActionKind>{ClipActionKind::RegisterPrototype, ClipActionKind::ClipActions,
                                           ClipActionKind::ClipActions, ClipActionKind::EventMethod,
                                           ClipActionKind::RegisteredConstructor}));
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].target, clip);
        EXPECT_EQ(records[i].thisObject, clip);
        EXPECT_EQ(records[i].flags, Flags::Construct);
        if (i > 0) {
            EXPECT_EQ(records[i].sequence, records[i - 1].sequence + 1);
        }
    }
    EXPECT_EQ(records.front().extra, &constructor);
    EXPECT_EQ(records.back().extra, &constructor);

    // Taken once: a second Construct finds no constructor.
    runtime->RaiseClipEvent(clip, Flags::Construct, true);
    EXPECT_EQ(Kinds(Drain()), (std::vector<ClipActionKind>{ClipActionKind::EventMethod}));
}

TEST_F(ClipEvents, InitializeQueuedWhileDrainingRunsFirst) {
    runtime->RaiseClipEvent(clip, Flags::MouseDown);
    runtime->RaiseClipEvent(clip, Flags::MouseUp);
    ClipActionRecord record;
    ASSERT_TRUE(runtime->TakeNextClipAction(record));
    EXPECT_EQ(record.flags, Flags::MouseDown);
    timelines->clipActions[clip] = {Block(Flags::Initialize)};
    runtime->RaiseClipEvent(clip, Flags::Initialize);
    runtime->RaiseClipEvent(clip, Flags::Construct);
    const auto rest = Drain();
    ASSERT_EQ(rest.size(), 3u);
    EXPECT_EQ(rest[0].flags, Flags::Initialize);
    EXPECT_EQ(rest[0].kind, ClipActionKind::ClipActions);
    EXPECT_EQ(rest[1].flags, Flags::Construct);
    EXPECT_EQ(rest[2].flags, Flags::MouseUp);
}

TEST_F(ClipEvents, KeyMethodsOnlyOnTheFocusedObjectButBlocksEverywhere) {
    timelines->clipActions[clip] = {Block(Flags::KeyDown)};
    runtime->RaiseClipEvent(clip, Flags::KeyDown);
    EXPECT_EQ(Kinds(Drain()), (std::vector<ClipActionKind>{ClipActionKind::ClipActions}));
    runtime->stage->focusedObject = clip;
    runtime->RaiseClipEvent(clip, Flags::KeyDown);
    EXPECT_EQ(Kinds(Drain()), (std::vector<ClipActionKind>{ClipActionKind::ClipActions, ClipActionKind::EventMethod}));
    runtime->stage->focusedObject = nullptr;
}

// Whether Load queues the onLoad call: a timeline clip without clip actions
// of its own gets it only once its class is constructed.
TEST_F(ClipEvents, LoadFollowsTheOnLoadRule) {
    using State = Core::IScriptMachineHost::ClassState;
    struct Case {
        const char* name;
        bool timeline;
        bool clipActions;
        bool loadedContent;
        State state;
        bool due;
    };
    const Case cases[] = {
        {"script-made clip", false, false, false, State::None, true},
        {"timeline clip, no class", true, false, false, State::None, false},
        {"timeline clip, class bound but not constructed", true, false, false, State::Bound, false},
        {"timeline clip with clip actions", true, true, false, State::None, true},
        {"timeline clip holding loaded content", true, false, true, State::None, true},
        {"timeline clip, class constructed", true, false, false, State::Constructed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Display::MovieClip* target = runtime->CreateEmptyMovieClip(runtime->rootClip, u"t", 2);
        target->createdByTimeline = c.timeline ? 1 : 0;
        if (c.clipActions) timelines->clipActions[target] = {Block(Flags::EnterFrame)};
        if (c.loadedContent) runtime->avm1LoadedContent.GetOrAdd(target) = std::make_shared<Core::Avm1LoadedContent>();
        host->classStates[target] = c.state;
        runtime->RaiseClipEvent(target, Flags::Load);
        const auto expected =
            c.due ? std::vector<ClipActionKind>{ClipActionKind::EventMethod} : std::vector<ClipActionKind>{};
        EXPECT_EQ(Kinds(Drain()), expected);
        EXPECT_FALSE(runtime->HoldsOnLoadForConstructor(target));
        EXPECT_FALSE(runtime->HoldsOnLoadForBinding(target));
        runtime->avm1LoadedContent.Remove(target);
    }
    // The root is never held.
    runtime->RaiseClipEvent(runtime->rootClip, Flags::Load);
    EXPECT_EQ(Kinds(Drain()), (std::vector<ClipActionKind>{ClipActionKind::EventMethod}));
}

// Placed with its class bound: Load waits for the queued constructor and
// follows it once.
TEST_F(ClipEvents, OnLoadHeldForAQueuedConstructorFollowsItOnce) {
    int constructor = 0;
    clip->createdByTimeline = 1;
    host->constructors[clip] = &constructor;
    runtime->RaiseClipEvent(clip, Flags::Construct);
    runtime->RaiseClipEvent(clip, Flags::Load);
    EXPECT_TRUE(runtime->HoldsOnLoadForConstructor(clip));
    EXPECT_EQ(Kinds(Drain()),
              (std::vector<ClipActionKind>{ClipActionKind::RegisterPrototype, ClipActionKind::EventMethod,
                                           ClipActionKind::RegisteredConstructor}));
    // The machine ran the constructor.
    runtime->ReleaseOnLoadHeldForConstructor(*clip);
    runtime->ReleaseOnLoadHeldForConstructor(*clip);
    const auto records = Drain();
    ASSERT_EQ(Kinds(records), (std::vector<ClipActionKind>{ClipActionKind::EventMethod}));
    EXPECT_EQ(records[0].flags, Flags::Load);
    EXPECT_EQ(records[0].target, clip);
    EXPECT_FALSE(runtime->HoldsOnLoadForConstructor(clip));

    // A clip removed before its constructor ran gets no onLoad.
    Display::MovieClip* gone = runtime->CreateEmptyMovieClip(runtime->rootClip, u"g", 3);
    gone->createdByTimeline = 1;
    host->constructors[gone] = &constructor;
    runtime->RaiseClipEvent(gone, Flags::Construct);
    runtime->RaiseClipEvent(gone, Flags::Load);
    Drain();
    gone->removedFromList = true;
    runtime->ReleaseOnLoadHeldForConstructor(*gone);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(ClipEvents, NothingForHitAreasNullTargetsOrEnterFrameWithoutScripts) {
    auto* button = GcNew<Display::ButtonObject>();
    auto* hitState = GcNew<Display::MovieClip>();
    auto* inHit = GcNew<Display::MovieClip>();
    runtime->rootClip->PlaceChildAtDepth(button, 9);
    button->PlaceChildAtDepth(hitState, 1);
    button->states[Display::ButtonObject::kHitState] = hitState;
    hitState->PlaceChildAtDepth(inHit, 1);
    runtime->RaiseClipEvent(inHit, Flags::Load);
    runtime->RaiseClipEvent(nullptr, Flags::Load);
    runtime->RaiseClipEvent(clip, 0);
    EXPECT_EQ(runtime->PendingClipActionCount(), 0u);

    host->avm1 = false;
    runtime->RaiseClipEvent(clip, Flags::EnterFrame);
    EXPECT_EQ(runtime->PendingClipActionCount(), 0u);
}

TEST(ClipEventsVersion, Swf5MoviesGetBlocksButNoMethods) {
    RuntimeHolder runtime;
    auto timelines = std::make_shared<FakeTimelines>();
    runtime->timelines = timelines;
    runtime->Load(SimpleMovie(5), Core::SwfQuality::High, false, false);
    runtime->scriptMachines = std::make_unique<FakeScriptHost>();
    Display::MovieClip* clip = runtime->CreateEmptyMovieClip(runtime->rootClip, u"c", 1);
    timelines->clipActions[clip] = {Block(Flags::EnterFrame)};
    runtime->RaiseClipEvent(clip, Flags::EnterFrame);
    ClipActionRecord record;
    ASSERT_TRUE(runtime->TakeNextClipAction(record));
    EXPECT_EQ(record.kind, ClipActionKind::ClipActions);
    EXPECT_FALSE(runtime->TakeNextClipAction(record));
}

}  // namespace
}  // namespace Veltrane::CoreTesting

namespace Veltrane::CoreTesting {
namespace {

TEST_F(ClipEvents, SubscribersGetNotificationRecordsEvenWithoutScripts) {
    const std::int32_t id = runtime->clipEventRaised.Add([](Display::DisplayObject*, std::uint32_t) {});
    runtime->RaiseClipEvent(clip, Flags::MouseMove);
    EXPECT_EQ(Kinds(Drain()),
              (std::vector<ClipActionKind>{ClipActionKind::EventMethod, ClipActionKind::ClipEventNotify}));
    host->avm1 = false;
    runtime->RaiseClipEvent(clip, Flags::EnterFrame);
    EXPECT_EQ(Kinds(Drain()),
              (std::vector<ClipActionKind>{ClipActionKind::EventMethod, ClipActionKind::ClipEventNotify}));
    runtime->clipEventRaised.Remove(id);
}

TEST_F(ClipEvents, UnloadTwiceCountsHandlersEachTimeAndForgetsTheClip) {
    host->unloadHandlers = 2;
    runtime->RaiseClipEvent(clip, Flags::Unload);
    runtime->RaiseClipEvent(clip, Flags::Unload);
    EXPECT_TRUE(runtime->IsUnloaded(clip));
    EXPECT_EQ(runtime->UnloadCount(clip), 4);
    EXPECT_EQ(host->forgotten, (std::vector<Display::DisplayObject*>{clip, clip}));
}

}  // namespace
}  // namespace Veltrane::CoreTesting

namespace Veltrane::CoreTesting {
namespace {

// A timeline clip of a named symbol with no class yet: its binding and its
// constructor wait for the Construct event, its onLoad for the binding.
TEST_F(ClipEvents, ClassBindingWaitingForConstructIsQueuedAroundTheEvent) {
    auto symbol = std::make_shared<Tags::SwfSpriteCharacter>();
    symbol->ClassName = u"Symbol";
    clip->character = symbol;
    clip->createdByTimeline = 1;
    runtime->BindTimelineClipClass(runtime->rootClip, clip);
    EXPECT_TRUE(runtime->WaitsForClassBinding(clip));

    runtime->RaiseClipEvent(clip, Flags::Construct);
    EXPECT_EQ(Kinds(Drain()),
              (std::vector<ClipActionKind>{ClipActionKind::DeferredClassBinding, ClipActionKind::EventMethod,
                                           ClipActionKind::DeferredConstructor}));
    runtime->RaiseClipEvent(clip, Flags::Load);
    EXPECT_TRUE(Drain().empty());
    EXPECT_TRUE(runtime->HoldsOnLoadForBinding(clip));

    // Registered by the time the binding record runs: the constructor is
    // handed out and the onLoad queued behind it.
    int constructor = 0;
    host->classesById[Display::MovieClip::CharacterIdOf(clip)] = &constructor;
    EXPECT_EQ(runtime->CompletePendingConstruction(*clip), &constructor);
    const auto records = Drain();
    ASSERT_EQ(Kinds(records), (std::vector<ClipActionKind>{ClipActionKind::EventMethod}));
    EXPECT_EQ(records[0].flags, Flags::Load);
    EXPECT_FALSE(runtime->WaitsForClassBinding(clip));
    EXPECT_FALSE(runtime->HoldsOnLoadForBinding(clip));
    EXPECT_EQ(runtime->CompletePendingConstruction(*clip), nullptr);
}

TEST_F(ClipEvents, NoClassByTheBindingRecordMeansNoOnLoadAndUnloadForgetsTheClip) {
    auto symbol = std::make_shared<Tags::SwfSpriteCharacter>();
    symbol->ClassName = u"Symbol";
    clip->character = symbol;
    clip->createdByTimeline = 1;
    runtime->BindTimelineClipClass(runtime->rootClip, clip);
    runtime->RaiseClipEvent(clip, Flags::Load);
    EXPECT_EQ(runtime->CompletePendingConstruction(*clip), nullptr);
    EXPECT_TRUE(Drain().empty());
    EXPECT_FALSE(runtime->WaitsForClassBinding(clip));

    // A clip without a symbol name never waits.
    Display::MovieClip* plain = runtime->CreateEmptyMovieClip(runtime->rootClip, u"p", 4);
    runtime->BindTimelineClipClass(runtime->rootClip, plain);
    EXPECT_FALSE(runtime->WaitsForClassBinding(plain));

    // Unloaded while waiting: every table lets go.
    runtime->BindTimelineClipClass(runtime->rootClip, clip);
    runtime->RaiseClipEvent(clip, Flags::Load);
    ASSERT_TRUE(runtime->HoldsOnLoadForBinding(clip));
    runtime->RaiseClipEvent(clip, Flags::Unload);
    EXPECT_FALSE(runtime->WaitsForClassBinding(clip));
    EXPECT_FALSE(runtime->HoldsOnLoadForBinding(clip));
}

}  // namespace
}  // namespace Veltrane::CoreTesting
