#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/MovieClip.h"
#include "display/MovieClipHost.h"
#include "display/ShapeObject.h"
#include "tests/display/MovieClipTestHost.h"

namespace Veltrane::Display {
namespace {

using DisplayTesting::Parse;
using DisplayTesting::Place;
using DisplayTesting::RecordingHost;
using Testing::SwfRect;
using Testing::SwfRgba;
using Testing::SwfTagStream;
using Testing::SwfWriter;

// An ActionScript 1/2 host whose clips with unload handlers wait for them.
class DeferringHost : public RecordingHost,
                      public IMovieClipAvm1RemovalHost,
                      public IMovieClipTimelineLifecycleHost,
                      public IMovieClipExecutionListHost {
public:
    using RecordingHost::RecordingHost;

    bool TryDeferRemoval(MovieClip* clip, bool alreadyMoved) override {
        MovieClip::RaiseUnloadRecursive(clip);
        if (!clip->clipEventMask || clip->parent == nullptr) return false;
        if (!alreadyMoved) clip->parent->MoveChildToDepth(clip, -clip->depth - 1);
        clip->removalDeferred = true;
        return true;
    }
    void TimelineChildAdded(MovieClip*, DisplayObject*) override {}
    void TimelineChildRemoved(MovieClip* parent, DisplayObject* child) override {
        framesSeen.push_back(parent->ReportedFrame());
        if (removeDuringNotice) parent->RemoveChild(child);
    }
    void EnqueueClip(MovieClip* clip) override { clip->inExecutionList = true; }
    bool IsExecutionListActive() override { return true; }

    std::vector<std::int32_t> framesSeen;
    bool removeDuringNotice = false;
};

// A sprite with a nested sprite, placed at depth 5 on frame 0 and removed on frame 1.
SwfWriter RemovalMovie() {
    SwfTagStream inner;
    inner.PlaceObject2(Place(1, 1)).ShowFrame().End();
    SwfTagStream outer;
    outer.PlaceObject2(Place(1, 2, 0, "inner")).ShowFrame().End();
    SwfWriter w(7);
    w.DefineShape(1, SwfRect{0, 20, 0, 20}, SwfRgba{});
    w.DefineSprite(2, 1, inner);
    w.DefineSprite(3, 1, outer);
    w.PlaceObject2(Place(5, 3, 0, "outer")).ShowFrame();
    w.RemoveObject2(5).ShowFrame();
    w.ShowFrame();
    return w;
}

TEST(MovieClipRemovalTest, PendingUnloadHandlersDeferTheRemoval) {
    auto movie = Parse(RemovalMovie());
    DeferringHost host(movie);
    MovieClip* root = host.Own<MovieClip>(&host, movie->MainTimeline);
    root->AdvanceFrame();
    auto* outer = root->depthMap[5]->AsMovieClip();
    ASSERT_NE(outer, nullptr);
    auto* inner = outer->children.at(0)->AsMovieClip();
    outer->clipEventMask = Tags::SwfClipEventFlags::Unload;
    host.events.clear();

    root->AdvanceFrame();
    EXPECT_EQ(outer->parent, root) << "stays in the list";
    EXPECT_EQ(outer->depth, -6);
    EXPECT_TRUE(outer->removalDeferred);
    std::vector<DisplayObject*> unloaded;
    for (auto& [object, flag] : host.events)
        if (flag == static_cast<std::uint32_t>(ClipEvent::Unload)) unloaded.push_back(object);
    ASSERT_EQ(unloaded.size(), 2u);
    EXPECT_EQ(unloaded[0], inner) << "children first";
    EXPECT_EQ(unloaded[1], outer);
    ASSERT_EQ(host.framesSeen.size(), 1u);
    EXPECT_EQ(host.framesSeen[0], 0) << "the notice shows the frame being left";

    // A second removal of the deferred clip removes it at once, without a second Unload.
    host.events.clear();
    EXPECT_TRUE(root->RemoveTimelineChild(outer));
    EXPECT_EQ(outer->parent, nullptr);
    EXPECT_TRUE(outer->removedFromList);
    for (auto& [object, flag] : host.events) EXPECT_NE(flag, static_cast<std::uint32_t>(ClipEvent::Unload));
}

TEST(MovieClipRemovalTest, NoticeThatRemovesTheChildEndsTheRemoval) {
    auto movie = Parse(RemovalMovie());
    DeferringHost host(movie);
    host.removeDuringNotice = true;
    MovieClip* root = host.Own<MovieClip>(&host, movie->MainTimeline);
    root->AdvanceFrame();
    DisplayObject* outer = root->depthMap[5];
    EXPECT_TRUE(root->RemoveTimelineChild(outer));
    EXPECT_EQ(outer->parent, nullptr);
    EXPECT_FALSE(outer->AsMovieClip()->removedFromList) << "no second removal ran";
}

TEST(MovieClipRemovalTest, MaskIsClearedAndMarkedClipsRaiseNoUnload) {
    auto movie = Parse(RemovalMovie());
    RecordingHost host(movie);
    MovieClip* root = host.Own<MovieClip>(&host, movie->MainTimeline);
    root->AdvanceFrame();
    auto* outer = root->depthMap[5]->AsMovieClip();
    ShapeObject* sibling = host.Own<ShapeObject>();
    root->PlaceChildAtDepth(sibling, 9);
    sibling->SetMask(outer);
    ASSERT_EQ(sibling->mask, outer);
    outer->MarkRemovedRecursive();
    host.events.clear();
    root->AdvanceFrame();
    EXPECT_EQ(sibling->mask, nullptr);
    EXPECT_EQ(outer->parent, nullptr);
    for (auto& [object, flag] : host.events) EXPECT_NE(flag, 4u);
}

TEST(MovieClipRemovalTest, DeepSubtreesUnloadAndInitialiseWithoutRecursion) {
    // A chain of 50000 clips: the walks keep their stacks on the heap.
    constexpr int kDepth = 50000;
    RecordingHost host(nullptr);
    MovieClip* top = host.Own<MovieClip>(&host, nullptr);
    MovieClip* bottom = top;
    for (int i = 1; i < kDepth; ++i) {
        MovieClip* next = host.Own<MovieClip>(&host, nullptr);
        bottom->PlaceChildAtDepth(next, 1);
        bottom = next;
    }
    MovieClip::InitializeChildTimelines(top);
    EXPECT_TRUE(bottom->initialised);
    MovieClip::RaiseUnloadRecursive(top);
    ASSERT_EQ(host.events.size(), static_cast<std::size_t>(kDepth));
    EXPECT_EQ(host.events.front().first, bottom);
    EXPECT_EQ(host.events.back().first, top);
    top->MarkRemovedRecursive();
    EXPECT_TRUE(bottom->unloadRaised);
}

}  // namespace
}  // namespace Veltrane::Display

namespace Veltrane::Display {
namespace {

// An ActionScript 1/2 host that replays clips placed and removed inside skipped frames.
class ReplayHost : public RecordingHost, public IMovieClipExecutionListHost, public IMovieClipRewindReplayHost {
public:
    using RecordingHost::RecordingHost;
    void EnqueueClip(MovieClip* clip) override { clip->inExecutionList = true; }
    bool IsExecutionListActive() override { return true; }
    bool NeedsTransientReplay(MovieClip*, const std::shared_ptr<Tags::SwfPlaceCommand>& command) override {
        return command->CharacterId == 3;
    }
    bool IsReplayableCharacter(MovieClip*, std::uint16_t) override { return true; }
    void CountApproximatedPlacement() override { ++approximated; }
    int approximated = 0;
};

TEST(MovieClipReplayTest, ClipsLivingOnlyInSkippedFramesAreReplayed) {
    SwfTagStream inner;
    inner.ShowFrame().End();
    SwfWriter w(6);
    w.DefineShape(1, SwfRect{0, 20, 0, 20}, SwfRgba{});
    w.DefineSprite(3, 1, inner);
    w.ShowFrame();
    w.PlaceObject2(Place(5, 3)).PlaceObject2(Place(6, 1)).ShowFrame();
    w.ShowFrame();
    w.RemoveObject2(5).RemoveObject2(6).ShowFrame();
    w.ShowFrame();
    auto movie = Parse(w);
    ReplayHost host(movie);
    MovieClip* root = host.Own<MovieClip>(&host, movie->MainTimeline);
    root->AdvanceFrame();
    host.events.clear();
    root->GotoFrame(4, true);
    EXPECT_TRUE(root->children.empty()) << "the replayed clip left again";
    std::vector<std::uint32_t> flags;
    for (auto& [object, flag] : host.events)
        if (object != root) flags.push_back(flag);
    EXPECT_EQ(flags, (std::vector<std::uint32_t>{512, 262144, 1, 4})) << "Initialize, Construct, Load, then Unload";
    EXPECT_EQ(host.approximated, 1) << "the shape is counted, not replayed";
}

}  // namespace
}  // namespace Veltrane::Display
