#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/display/MovieClipTestHost.h"

namespace Veltrane::Display {
namespace {

using DisplayTesting::At;
using DisplayTesting::Move;
using DisplayTesting::Parse;
using DisplayTesting::Place;
using DisplayTesting::RecordingHost;
using DisplayTesting::VersionedHost;
using Testing::SwfRect;
using Testing::SwfRgba;
using Testing::SwfTagStream;
using Testing::SwfWriter;

// "depth:character@x[,name][,r=ratio]" for each child in list order.
std::string Describe(const DisplayObjectContainer& container) {
    std::string out;
    for (DisplayObject* child : container.children) {
        if (!out.empty()) out += ' ';
        out += std::to_string(child->depth) + ":" + std::to_string(MovieClip::CharacterIdOf(child)) + "@" +
               std::to_string(static_cast<int>(child->matrix.tx));
        if (child->name && !child->name->empty()) out += "," + std::string(child->name->begin(), child->name->end());
        if (child->ratio != 0) out += ",r=" + std::to_string(child->ratio);
    }
    return out;
}

// Seven frames: moves, a removal, a replacement by another character, a
// nested sprite removed and placed again under another name, labels and an
// action on the last frame.
SwfWriter SevenFrameMovie() {
    SwfTagStream sprite;
    sprite.PlaceObject2(Place(1, 1)).ShowFrame();
    sprite.PlaceObject2(Move(1, 10)).ShowFrame();
    sprite.ShowFrame().End();

    SwfWriter w(10);
    w.DefineShape(1, SwfRect{0, 200, 0, 200}, SwfRgba{255, 0, 0});
    w.DefineShape(2, SwfRect{0, 100, 0, 100}, SwfRgba{0, 255, 0});
    w.DefineSprite(3, 3, sprite);
    w.FrameLabel("start").PlaceObject2(Place(1, 1));
    w.PlaceObject2(Place(2, 3, 0, "kid")).ShowFrame();
    w.PlaceObject2(Move(1, 100));
    w.PlaceObject2(Place(3, 2)).ShowFrame();
    w.RemoveObject2(3).PlaceObject2(Move(1, 200)).ShowFrame();
    w.FrameLabel("swap").RemoveObject2(1).PlaceObject2(Place(1, 2, 50)).ShowFrame();
    w.PlaceObject2(Place(3, 1, 0, nullptr, 5)).RemoveObject2(2).ShowFrame();
    w.PlaceObject2(Place(2, 3, 0, "kid2")).ShowFrame();
    w.DoAction({}).ShowFrame();
    return w;
}

const char* const kFrameLists[] = {
    "1:1@0 2:3@0,kid",  "1:1@100 2:3@0,kid 3:2@0",     "1:1@200 2:3@0,kid",           "1:2@50 2:3@0,kid",
    "1:2@50 3:1@0,r=5", "1:2@50 2:3@0,kid2 3:1@0,r=5", "1:2@50 2:3@0,kid2 3:1@0,r=5",
};

class MovieClipTimelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        movie = Parse(SevenFrameMovie());
        ASSERT_TRUE(movie);
        ASSERT_EQ(movie->MainTimeline->Frames.size(), 7u);
        host = std::make_unique<RecordingHost>(movie);
        root = host->Own<MovieClip>(host.get(), movie->MainTimeline);
        root->isMovieRoot = 1;
    }

    std::shared_ptr<Tags::SwfMovie> movie;
    std::unique_ptr<RecordingHost> host;
    MovieClip* root = nullptr;
};

TEST_F(MovieClipTimelineTest, PlayingForwardShowsEachFrameAndLoops) {
    root->AdvanceFrame();  // first tick places frame 0
    EXPECT_EQ(root->currentFrame, 0);
    EXPECT_EQ(Describe(*root), kFrameLists[0]);
    for (int frame = 1; frame < 7; ++frame) {
        root->AdvanceFrame();
        ASSERT_EQ(root->currentFrame, frame);
        EXPECT_EQ(Describe(*root), kFrameLists[frame]) << "frame " << frame;
    }
    root->AdvanceFrame();  // loops through GotoFrame(0)
    EXPECT_EQ(root->currentFrame, 0);
    EXPECT_TRUE(root->playing);
    EXPECT_EQ(Describe(*root), "1:1@0 2:3@0,kid2");
}

struct GotoStep {
    const char* what;
    int frame;          // -1 with a label
    const char* label;  // used when frame is -1
    int expectFrame;
    const char* expectList;  // null: the frame's list
};

struct GotoSequence {
    const char* name;
    std::vector<GotoStep> steps;
};

TEST_F(MovieClipTimelineTest, GotoSequencesGiveTheFrameDisplayList) {
    const std::vector<GotoSequence> sequences = {
        {"forward one at a time",
         {{"f1", 1, nullptr, 1, nullptr}, {"f2", 2, nullptr, 2, nullptr}, {"f3", 3, nullptr, 3, nullptr}}},
        {"forward jumps", {{"to 4", 4, nullptr, 4, nullptr}, {"to 6", 6, nullptr, 6, nullptr}}},
        // Frame 6's sprite at depth 2 matches every earlier entry of that depth
        // (same character, ratio 0): it survives under its own name.
        {"backward",
         {{"to 6", 6, nullptr, 6, nullptr},
          {"to 2", 2, nullptr, 2, "1:1@200 2:3@0,kid2"},
          {"to 0", 0, nullptr, 0, "1:1@0 2:3@0,kid2"},
          {"to 1", 1, nullptr, 1, "1:1@100 2:3@0,kid2 3:2@0"}}},
        {"same frame", {{"to 2", 2, nullptr, 2, nullptr}, {"again", 2, nullptr, 2, nullptr}}},
        {"past the end", {{"to 1000", 1000, nullptr, 6, nullptr}, {"to 1", 1, nullptr, 1, "1:1@100 2:3@0,kid2 3:2@0"}}},
        {"backward without survivors of the sprite",
         {{"to 3", 3, nullptr, 3, nullptr}, {"to 1", 1, nullptr, 1, nullptr}, {"to 0", 0, nullptr, 0, nullptr}}},
        {"negative", {{"to 3", 3, nullptr, 3, nullptr}, {"to -5", -5, nullptr, 0, nullptr}}},
        {"labels", {{"swap", -1, "swap", 3, nullptr}, {"START", -1, "START", 0, nullptr}}},
        {"into a removed range",
         {{"to 1", 1, nullptr, 1, nullptr}, {"to 4", 4, nullptr, 4, nullptr}, {"to 2", 2, nullptr, 2, nullptr}}},
        // The sprite placed again on frame 5 at depth 2 matches frame 3's entry
        // (same character, ratio 0), so it survives the rewind with its new name.
        {"survivor keeps its name", {{"to 5", 5, nullptr, 5, nullptr}, {"to 3", 3, nullptr, 3, "1:2@50 2:3@0,kid2"}}},
    };
    for (const GotoSequence& sequence : sequences) {
        SetUp();
        root->AdvanceFrame();
        for (const GotoStep& step : sequence.steps) {
            if (step.frame >= 0 || step.label == nullptr)
                root->GotoFrame(step.frame, true);
            else
                ASSERT_TRUE(root->GotoLabel(
                    std::u16string(step.label, step.label + std::char_traits<char>::length(step.label)), true));
            EXPECT_EQ(root->currentFrame, step.expectFrame) << sequence.name << ": " << step.what;
            const char* expected = step.expectList ? step.expectList : kFrameLists[step.expectFrame];
            EXPECT_EQ(Describe(*root), expected) << sequence.name << ": " << step.what;
            EXPECT_FALSE(root->playing);
        }
    }
}

TEST_F(MovieClipTimelineTest, RewindKeepsMatchingChildrenAndTheirPlayheads) {
    root->AdvanceFrame();
    root->GotoFrame(2, true);
    DisplayObject* shape = root->depthMap[1];
    auto* kid = dynamic_cast<MovieClip*>(root->depthMap[2]);
    ASSERT_NE(kid, nullptr);
    kid->GotoFrame(1, true);
    ASSERT_EQ(Describe(*kid), "1:1@10");

    root->GotoFrame(1, true);
    EXPECT_EQ(root->depthMap[1], shape) << "same character and ratio: the shape survives";
    EXPECT_EQ(root->depthMap[1]->matrix.tx, 100) << "its placement is reset to the frame's";
    EXPECT_EQ(root->depthMap[2], kid);
    EXPECT_EQ(kid->currentFrame, 1) << "the survivor's own playhead continues";

    root->GotoFrame(4, true);  // replaced by character 2, kid removed
    root->GotoFrame(3, true);  // depth 1 keeps character 2; the sprite is new
    EXPECT_NE(root->depthMap[2], kid);
    root->GotoFrame(0, true);  // character 2 at depth 1 does not match frame 0
    EXPECT_NE(root->depthMap[1], shape);
    EXPECT_EQ(MovieClip::CharacterIdOf(root->depthMap[1]), 1);
}

TEST_F(MovieClipTimelineTest, ForwardSkipCollectsRemovedClipsAndQueuesOnlyTargetActions) {
    root->AdvanceFrame();
    root->GotoFrame(5, true);
    // The sprite removed on frame 4 is gone; the goto collected it.
    EXPECT_EQ(root->removedDuringGoto.size(), 1u);
    host->actions.clear();
    root->GotoFrame(1000, true);
    EXPECT_EQ(root->currentFrame, 6);
    EXPECT_TRUE(host->actions.empty()) << "past the end queues no actions of the last frame";
    root->GotoFrame(0, true);
    host->actions.clear();
    root->GotoFrame(6, true);
    ASSERT_EQ(host->actions.size(), 1u);
    EXPECT_EQ(host->actions[0].clip, root);
    EXPECT_EQ(host->actions[0].frame, 6);
}

TEST_F(MovieClipTimelineTest, RangeAndPrefixStatesAreSharedByTheTimeline) {
    root->AdvanceFrame();
    root->GotoFrame(6, true);
    root->GotoFrame(0, true);
    const int made = host->instantiated;
    MovieClip* other = host->Own<MovieClip>(host.get(), movie->MainTimeline);
    other->AdvanceFrame();
    other->GotoFrame(6, true);
    auto* cache = static_cast<MovieClip::RewindStateCache*>(movie->MainTimeline->RewindCache.get());
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->ranges.Count(), 1) << "frames 1..5 computed once for both clips";
    EXPECT_GT(host->instantiated, made);
}

TEST_F(MovieClipTimelineTest, RangeTableIsEmptiedPastItsLimit) {
    // A long timeline of empty frames gives many distinct ranges.
    auto timeline = std::make_shared<Tags::SwfTimeline>();
    for (int i = 0; i < 600; ++i) timeline->ShowFrame();
    MovieClip* clip = host->Own<MovieClip>(host.get(), timeline);
    for (int first = 0; first < 257; ++first) clip->GetFrameRangeState(first, first + 2);
    auto* cache = static_cast<MovieClip::RewindStateCache*>(timeline->RewindCache.get());
    EXPECT_EQ(cache->ranges.Count(), 1) << "the 257th range empties the table before it is stored";
    timeline->ShowFrame();
    clip->GetAccumulatedFrameState(3);
    EXPECT_NE(timeline->RewindCache.get(), cache) << "a grown timeline gets a fresh cache";
}

TEST_F(MovieClipTimelineTest, OneFrameTimelineNeverMovesAndNoLoopFlagHolds) {
    SwfWriter w(10);
    w.DefineShape(1, SwfRect{0, 20, 0, 20}, SwfRgba{});
    w.PlaceObject2(Place(1, 1)).ShowFrame();
    auto single = Parse(w);
    RecordingHost singleHost(single);
    MovieClip* clip = singleHost.Own<MovieClip>(&singleHost, single->MainTimeline);
    clip->AdvanceFrame();
    clip->AdvanceFrame();
    clip->AdvanceFrame();
    EXPECT_EQ(clip->currentFrame, 0);
    int enterFrames = 0;
    for (auto& [object, flag] : singleHost.events)
        if (object == clip && flag == static_cast<std::uint32_t>(ClipEvent::EnterFrame)) ++enterFrames;
    EXPECT_EQ(enterFrames, 2);
    clip->NextFrame();
    EXPECT_EQ(clip->currentFrame, 0);

    root->AdvanceFrame();
    root->GotoFrame(6, false);
    movie->MainTimeline->LastFrameOpen = true;
    root->AdvanceFrame();
    EXPECT_EQ(root->currentFrame, 6);
    EXPECT_TRUE(root->playing);
    root->stopAtEnd = true;
    root->AdvanceFrame();
    EXPECT_FALSE(root->playing);
    movie->MainTimeline->LastFrameOpen = false;
}

TEST_F(MovieClipTimelineTest, NewClipGetsInitializeConstructLoadInOrder) {
    root->AdvanceFrame();
    DisplayObject* kid = root->depthMap[2];
    std::vector<std::uint32_t> flags;
    for (auto& [object, flag] : host->events)
        if (object == kid) flags.push_back(flag);
    ASSERT_GE(flags.size(), 3u);
    EXPECT_EQ(flags[0], 512u);
    EXPECT_EQ(flags[1], 262144u);
    EXPECT_EQ(flags[2], 1u);
    // Its first frame was placed by the parent's initialisation.
    EXPECT_EQ(Describe(*root->depthMap[2]->AsContainer()), "1:1@0");
}

TEST_F(MovieClipTimelineTest, HoldSkipsOneTickForTheWholeSubtree) {
    root->AdvanceFrame();
    root->holdNextAdvance = true;
    auto* kid = root->depthMap[2]->AsMovieClip();
    kid->holdNextAdvance = true;
    root->AdvanceFrame();
    EXPECT_EQ(root->currentFrame, 0);
    EXPECT_EQ(kid->currentFrame, 0);
    EXPECT_FALSE(kid->holdNextAdvance);
    root->AdvanceFrame();
    EXPECT_EQ(root->currentFrame, 1);
    EXPECT_EQ(kid->currentFrame, 1);
}

TEST(MovieClipPlacementTest, OccupiedDepthStacksInOldMoviesAndWarnsInNewOnes) {
    for (bool stacked : {true, false}) {
        SwfWriter w(stacked ? 5 : 7);
        w.DefineShape(1, SwfRect{0, 20, 0, 20}, SwfRgba{});
        w.DefineShape(2, SwfRect{0, 20, 0, 20}, SwfRgba{});
        w.PlaceObject2(Place(3, 1)).ShowFrame();
        w.PlaceObject2(Place(3, 2)).ShowFrame();
        auto movie = Parse(w);
        VersionedHost host(movie, stacked);
        MovieClip* clip = host.Own<MovieClip>(&host, movie->MainTimeline);
        clip->AdvanceFrame();
        DisplayObject* first = clip->depthMap[3];
        clip->AdvanceFrame();
        if (stacked) {
            ASSERT_EQ(clip->children.size(), 2u);
            EXPECT_EQ(MovieClip::CharacterIdOf(clip->children[0]), 2) << "the new object goes first";
            EXPECT_EQ(clip->depthMap[3], first) << "the depth map keeps the old one";
            EXPECT_TRUE(host.warnings.empty());
        } else {
            ASSERT_EQ(clip->children.size(), 1u);
            EXPECT_EQ(clip->children[0], first);
            ASSERT_EQ(host.warnings.size(), 1u);
            EXPECT_EQ(host.warnings[0], u"Warning: Failed to place object at depth 3.");
        }
    }
}

TEST(MovieClipPlacementTest, ScriptOwnedObjectsResistTheTimeline) {
    auto place = std::make_shared<Tags::SwfPlaceCommand>();
    place->Depth = 4;
    place->Flags = Tags::SwfPlaceFlags::HasCharacter | Tags::SwfPlaceFlags::HasMatrix | Tags::SwfPlaceFlags::Visible;
    place->CharacterId = 1;
    SwfWriter w(10);
    w.DefineShape(1, SwfRect{0, 20, 0, 20}, SwfRgba{});
    w.ShowFrame();
    auto movie = Parse(w);
    RecordingHost host(movie);
    MovieClip* clip = host.Own<MovieClip>(&host, movie->MainTimeline);
    clip->ApplyPlaceCommand(place, false);
    DisplayObject* object = clip->depthMap[4];
    ASSERT_NE(object, nullptr);

    auto moveCommand = std::make_shared<Tags::SwfPlaceCommand>();
    moveCommand->Depth = 4;
    moveCommand->Flags = Tags::SwfPlaceFlags::IsMove | Tags::SwfPlaceFlags::HasMatrix | Tags::SwfPlaceFlags::HasRatio |
                         Tags::SwfPlaceFlags::HasVisible;
    moveCommand->Matrix.tx = 300;
    moveCommand->Ratio = 9;
    object->SetX(1.0);  // a script owns it now
    clip->ApplyPlaceCommand(moveCommand, false);
    EXPECT_EQ(object->matrix.tx, 20);
    EXPECT_EQ(object->ratio, 0);
    EXPECT_TRUE(object->visible);

    // A replacement on an empty depth does nothing.
    auto replace = std::make_shared<Tags::SwfPlaceCommand>();
    replace->Depth = 9;
    replace->Flags = Tags::SwfPlaceFlags::IsMove | Tags::SwfPlaceFlags::HasCharacter;
    replace->CharacterId = 1;
    clip->ApplyPlaceCommand(replace, false);
    EXPECT_FALSE(clip->depthMap.ContainsKey(9));

    // Zero alpha in the background colour clears the background.
    auto background = std::make_shared<Tags::SwfPlaceCommand>();
    background->Depth = 5;
    background->Flags = Tags::SwfPlaceFlags::HasCharacter | Tags::SwfPlaceFlags::HasOpaqueBackground;
    background->CharacterId = 1;
    background->EnsureExtension().OpaqueBackground = Types::Color32{1, 2, 3, 0};
    clip->ApplyPlaceCommand(background, false);
    EXPECT_FALSE(clip->depthMap[5]->hasOpaqueBackground);
}

TEST(MovieClipPlacementTest, NullHostPlacesNothingAndStillSteps) {
    SwfWriter w = SevenFrameMovie();
    auto movie = Parse(w);
    MovieClip clip(nullptr, movie->MainTimeline);
    clip.AdvanceFrame();
    clip.AdvanceFrame();
    clip.GotoFrame(5, true);
    clip.GotoFrame(1, true);
    EXPECT_EQ(clip.currentFrame, 1);
    EXPECT_TRUE(clip.children.empty());
}

TEST(MovieClipPathTest, ResolvesSlashAndDotPaths) {
    MovieClip root;
    root.isMovieRoot = 1;
    MovieClip a;
    MovieClip b;
    a.SetName(std::u16string(u"a"));
    b.SetName(std::u16string(u"b"));
    root.PlaceChildAtDepth(&a, 1);
    a.PlaceChildAtDepth(&b, 1);
    EXPECT_EQ(b.ResolvePath(u"/"), &root);
    EXPECT_EQ(b.ResolvePath(u""), &b);
    EXPECT_EQ(root.ResolvePath(u"_parent"), &root);
    EXPECT_EQ(root.ResolvePath(u"a.b"), &b);
    EXPECT_EQ(root.ResolvePath(u"a..b"), &b) << "an empty segment keeps the current object";
    EXPECT_EQ(root.ResolvePath(u"/a/b"), &b);
    EXPECT_EQ(b.ResolvePath(u"../.."), &root);
    EXPECT_EQ(b.ResolvePath(u"_root.a"), &a);
    EXPECT_EQ(b.ResolvePath(u"_parent._parent.a.b"), &b);
    EXPECT_EQ(root.ResolvePath(u"a.B"), nullptr) << "names are exact";
    EXPECT_EQ(root.ResolvePath(u"a.b.c"), nullptr);
    a.RemoveChild(&b);
    root.RemoveChild(&a);
}

}  // namespace
}  // namespace Veltrane::Display

namespace Veltrane::Display {
namespace {

// Child list without names: names of survivors legitimately differ.
std::string DescribeGeometry(const DisplayObjectContainer& container) {
    std::string out;
    for (DisplayObject* child : container.children)
        out += std::to_string(child->depth) + ":" + std::to_string(MovieClip::CharacterIdOf(child)) + "@" +
               std::to_string(static_cast<int>(child->matrix.tx)) + "/" + std::to_string(child->ratio) + " ";
    return out;
}

// Random timelines of 10-50 frames: the list after any goto equals the list
// reached by playing a fresh clip from frame 0.
TEST(MovieClipGotoPropertyTest, GotoMatchesPlayingFromTheStart) {
    std::mt19937 random(20261217);
    for (int round = 0; round < 30; ++round) {
        const int frames = 10 + static_cast<int>(random() % 41);
        SwfWriter w(10);
        for (uint16_t id = 1; id <= 3; ++id) w.DefineShape(id, SwfRect{0, 20, 0, 20}, SwfRgba{});
        std::vector<bool> occupied(8, false);
        for (int f = 0; f < frames; ++f) {
            const int commands = static_cast<int>(random() % 4);
            for (int c = 0; c < commands; ++c) {
                const auto depth = static_cast<uint16_t>(1 + random() % 7);
                const int x = static_cast<int>(random() % 50) * 20;
                if (!occupied[depth]) {
                    const auto ratio = static_cast<uint16_t>(random() % 3 == 0 ? random() % 4 : 0);
                    w.PlaceObject2(Place(depth, static_cast<uint16_t>(1 + random() % 3), x, nullptr, ratio));
                    occupied[depth] = true;
                } else if (random() % 3 == 0) {
                    w.RemoveObject2(depth);
                    occupied[depth] = false;
                } else {
                    Testing::SwfPlaceObject move = Move(depth, x);
                    if (random() % 2 == 0) move.ratio = static_cast<uint16_t>(random() % 4);
                    w.PlaceObject2(move);
                }
            }
            w.ShowFrame();
        }
        auto movie = Parse(w);
        ASSERT_EQ(movie->MainTimeline->Frames.size(), static_cast<std::size_t>(frames));
        RecordingHost host(movie);
        std::vector<std::string> expected;
        MovieClip* player = host.Own<MovieClip>(&host, movie->MainTimeline);
        for (int f = 0; f < frames; ++f) {
            player->AdvanceFrame();
            ASSERT_EQ(player->currentFrame, f);
            expected.push_back(DescribeGeometry(*player));
        }
        MovieClip* clip = host.Own<MovieClip>(&host, movie->MainTimeline);
        clip->AdvanceFrame();
        for (int step = 0; step < 40; ++step) {
            const int target = static_cast<int>(random() % static_cast<unsigned>(frames + 3));
            clip->GotoFrame(target, true);
            const int shown = std::min(target, frames - 1);
            ASSERT_EQ(clip->currentFrame, shown);
            ASSERT_EQ(DescribeGeometry(*clip), expected[static_cast<std::size_t>(shown)])
                << "round " << round << " step " << step << " to " << target;
        }
    }
}

}  // namespace
}  // namespace Veltrane::Display

namespace Veltrane::Display {
namespace {

TEST(MovieClipLabelTest, LabelsAndRebinding) {
    SwfWriter w(10);
    w.DefineShape(1, SwfRect{0, 20, 0, 20}, SwfRgba{});
    w.FrameLabel("one").PlaceObject2(Place(1, 1)).ShowFrame();
    w.ShowFrame();
    w.FrameLabel("three").ShowFrame();
    auto movie = Parse(w);
    RecordingHost host(movie);
    MovieClip* clip = host.Own<MovieClip>(&host, movie->MainTimeline);
    clip->AdvanceFrame();
    clip->GotoFrame(1, true);
    EXPECT_FALSE(clip->GetCurrentFrameLabel());
    EXPECT_EQ(clip->GetCurrentLabel(), u"one");
    EXPECT_FALSE(clip->GotoLabel(u"missing", true));
    EXPECT_EQ(clip->currentFrame, 1);
    clip->PrevFrame();
    EXPECT_EQ(clip->currentFrame, 0);
    ASSERT_EQ(clip->children.size(), 1u);

    const std::uint32_t rebinds = clip->timelineRebindCount;
    clip->SetTimeline(&host, nullptr, 7, true);
    EXPECT_TRUE(clip->children.empty()) << "timeline children are removed";
    EXPECT_FALSE(clip->initialised);
    EXPECT_TRUE(clip->playing);
    EXPECT_EQ(clip->movieId, 7);
    EXPECT_EQ(clip->FrameCount(), 0);
    EXPECT_EQ(clip->timelineRebindCount, rebinds + 1);
}

}  // namespace
}  // namespace Veltrane::Display

#include <cstdlib>

namespace Veltrane::Display {
namespace {

// Runs in its own process with VELTRANE_GOTO_LOG=1 (the switch is read once).
TEST(MovieClipGotoLogTest, SwitchIsExactlyOne) {
    if (std::getenv("VELTRANE_SEPARATE_PROCESS") == nullptr) GTEST_SKIP() << "needs its own process";
    const char* value = std::getenv("VELTRANE_GOTO_LOG");
    EXPECT_EQ(MovieClip::IsGotoLogEnabled(), value != nullptr && std::string(value) == "1");
    MovieClip clip;
    clip.SetName(std::u16string(u"logged"));
    clip.GotoFrame(3, true);  // writes the line; must not disturb the goto
    EXPECT_EQ(clip.currentFrame, 0);
}

}  // namespace
}  // namespace Veltrane::Display
