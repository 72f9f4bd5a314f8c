#include <gtest/gtest.h>

#include "display/ButtonObject.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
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

TEST_F(ClipEvents, LoadFollowsTheHostsOnLoadRule) {
    host->dispatchOnLoad = false;
    runtime->RaiseClipEvent(clip, Flags::Load);
    EXPECT_TRUE(Drain().empty());
    host->dispatchOnLoad = true;
    runtime->RaiseClipEvent(clip, Flags::Load);
    EXPECT_EQ(Kinds(Drain()), (std::vector<ClipActionKind>{ClipActionKind::EventMethod}));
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

TEST_F(ClipEvents, ClassBindingWaitingForConstructIsQueuedAroundTheEvent) {
    host->waitingBinding.insert(clip);
    runtime->RaiseClipEvent(clip, Flags::Construct);
    EXPECT_EQ(Kinds(Drain()),
              (std::vector<ClipActionKind>{ClipActionKind::DeferredClassBinding, ClipActionKind::EventMethod,
                                           ClipActionKind::DeferredConstructor}));
}

}  // namespace
}  // namespace Veltrane::CoreTesting
