// Startup wrappers on root frame 1: the frame-1 scan over hostile and nested
// action bytes, the resume rule over frames, and the frame-time ring.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/SwfDiagnostics.h"
#include "core/SwfRuntime.h"
#include "core/SwfStartupWrapperTracker.h"
#include "display/MovieClip.h"
#include "tags/SwfMovie.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/support/Avm1Assembler.h"

namespace Veltrane::Core {
namespace {

using Testing::Avm1Assembler;
using Testing::Avm1Constant;
using Testing::Avm1Int;
using Testing::Avm1Op;
using Testing::Bytes;
using Tracker = SwfStartupWrapperTracker;

Tracker::FrameOneFlags Scan(const Bytes& actions) {
    Tracker::FrameOneFlags flags;
    Tracker::Pool pool;
    Tracker::ScanActionRange(actions, 0, static_cast<std::int64_t>(actions.size()), pool, flags, 0);
    return flags;
}

Bytes CallNamed(const std::string& name, Avm1Op call) {
    Avm1Assembler as;
    as.Push({Avm1Int{0}, name});
    as.Op(call);
    return as.Build();
}

TEST(SwfStartupWrapperScan, RecognisesLoadsSandboxReadsAndErrorHandlers) {
    struct Case {
        const char* name;
        Bytes actions;
        bool load, sandbox, loadError;
    };
    Avm1Assembler newLoader;
    newLoader.Push({Avm1Int{0}, std::string("MovieClipLoader")}).Op(Avm1Op::NewObject);
    Avm1Assembler numberAfter;
    numberAfter.Push({std::string("MovieClipLoader"), Avm1Int{0}}).Op(Avm1Op::NewObject);
    Avm1Assembler sandbox;
    sandbox.Push({std::string("System")}).Op(Avm1Op::GetVariable);
    sandbox.Push({std::string("sandboxType")}).Op(Avm1Op::GetMember);
    Avm1Assembler pooled;
    pooled.ConstantPool({"x", "loadMovie"}).Push({Avm1Int{0}, Avm1Constant{1}}).Op(Avm1Op::CallFunction);
    Avm1Assembler outsidePool;
    outsidePool.ConstantPool({"loadMovie"}).Push({Avm1Int{0}, Avm1Constant{5}}).Op(Avm1Op::CallFunction);
    Avm1Assembler loadTarget;
    loadTarget.Push({std::string("a.swf"), std::string("_level1")}).GetUrl2(0x40);
    Avm1Assembler errorName;
    errorName.Push({std::string("onLoadError"), Avm1Int{1}});
    Avm1Assembler inFunction;
    inFunction.DefineFunction("f", {"a"}, [](Avm1Assembler& body) {
        body.Push({Avm1Int{0}, std::string("loadClip")}).Op(Avm1Op::CallMethod);
    });
    Avm1Assembler inTry;
    inTry.Try(
        [](Avm1Assembler& body) {
            body.Push({Avm1Int{0}, std::string("loadMovie")}).Op(Avm1Op::CallMethod);
        },
        std::string("e"), Avm1Assembler::Body{}, Avm1Assembler::Body{});
    Bytes truncated = CallNamed("loadMovie", Avm1Op::CallFunction);
    truncated.resize(truncated.size() - 3);  // the push record runs past the end
    const std::vector<Case> cases = {
        {"MovieClipLoader constructed", newLoader.Build(), true, false, false},
        {"a number pushed after the name", numberAfter.Build(), false, false, false},
        {"loadMovie called", CallNamed("loadMovie", Avm1Op::CallFunction), true, false, false},
        {"loadclip in other case", CallNamed("loadclip", Avm1Op::CallMethod), false, false, false},
        {"sandboxType read", sandbox.Build(), false, true, false},
        {"loadMovie from the pool", pooled.Build(), true, false, false},
        {"an index outside the pool", outsidePool.Build(), false, false, false},
        {"GetURL2 into a target", loadTarget.Build(), true, false, false},
        {"onLoadError pushed first", errorName.Build(), false, false, true},
        {"inside a function body", inFunction.Build(), true, false, false},
        {"inside a try block", inTry.Build(), true, false, false},
        {"a truncated record", truncated, false, false, false},
    };
    for (const Case& c : cases) {
        const Tracker::FrameOneFlags flags = Scan(c.actions);
        EXPECT_EQ(flags.load, c.load) << c.name;
        EXPECT_EQ(flags.sandbox, c.sandbox) << c.name;
        EXPECT_EQ(flags.loadError, c.loadError) << c.name;
    }
}

TEST(SwfStartupWrapperScan, NestingPastTheLimitIsNotScannedAndHostileLengthsStop) {
    // loadMovie inside 32 nested functions is seen, inside 33 it is not.
    const auto nested = [](int levels) {
        Avm1Assembler::Body body = [](Avm1Assembler& as) {
            as.Push({Avm1Int{0}, std::string("loadMovie")}).Op(Avm1Op::CallFunction);
        };
        for (int i = 0; i < levels; ++i) body = [body](Avm1Assembler& as) { as.DefineFunction("", {}, body); };
        Avm1Assembler as;
        body(as);
        return as.Build();
    };
    EXPECT_TRUE(Scan(nested(32)).load);
    EXPECT_FALSE(Scan(nested(33)).load);

    // A function whose code size points past the block ends the scan there.
    Bytes bad = {0x9B, 6, 0, 'f', 0, 0, 0, 0xFF, 0x7F};
    const Bytes call = CallNamed("loadMovie", Avm1Op::CallFunction);
    for (std::uint8_t byte : call) bad.push_back(byte);
    EXPECT_FALSE(Scan(bad).load);
    // Every prefix of a real block scans without reading past it.
    const Bytes full = CallNamed("loadMovie", Avm1Op::CallFunction);
    for (std::size_t n = 0; n <= full.size(); ++n) Scan(Bytes(full.begin(), full.begin() + n));
}

TEST(SwfStartupWrapperScan, APoolDefinedByOneBlockHoldsForTheNextOfTheFrame) {
    Testing::SwfWriter writer(6, Testing::SwfRect{0, 2000, 0, 2000}, 12.0);
    Avm1Assembler first;
    first.ConstantPool({"loadMovie"});
    Avm1Assembler second;
    second.Push({Avm1Int{0}, Avm1Constant{0}}).Op(Avm1Op::CallFunction);
    writer.DoAction(first.Build()).DoAction(second.Build()).ShowFrame().ShowFrame();
    CoreTesting::RuntimeHolder runtime;
    runtime->Load(writer.Build(), SwfQuality::High, false, false);
    EXPECT_TRUE(Tracker::ScanFrameOne(*runtime->movie).load);
}

class SwfStartupWrapperRuleTest : public ::testing::Test {
protected:
    // A two-frame root that reads sandboxType and loads on frame 1 (the
    // actions do not run here: the runtime has no script machine).
    void LoadWrapper(int frames = 2) {
        Testing::SwfWriter writer(6, Testing::SwfRect{0, 2000, 0, 2000}, 12.0);
        Avm1Assembler as;
        as.Push({std::string("System")}).Op(Avm1Op::GetVariable);
        as.Push({std::string("sandboxType")}).Op(Avm1Op::GetMember).Op(Avm1Op::Pop);
        as.Push({Avm1Int{0}, std::string("loadMovie")}).Op(Avm1Op::CallFunction);
        writer.DoAction(as.Build()).ShowFrame();
        for (int i = 1; i < frames; ++i) writer.ShowFrame();
        runtime->Load(writer.Build(), SwfQuality::High, false, false);
        root = runtime->rootClip;
        ASSERT_NE(root, nullptr);
        root->initialised = true;
        root->playing = false;
        tracker = Tracker::Create(runtime->diagnostics, runtime->movie);
        runtime->diagnostics->SetLevel(0);
    }
    CoreTesting::RuntimeHolder runtime;
    Display::MovieClip* root = nullptr;
    std::unique_ptr<Tracker> tracker;
};

TEST_F(SwfStartupWrapperRuleTest, ResumesOnTheThirdQualifyingFrameInARow) {
    LoadWrapper();
    EXPECT_TRUE(tracker->Flags().load);
    EXPECT_TRUE(tracker->Flags().sandbox);
    tracker->CheckFrame(root, true);
    tracker->CheckFrame(root, true);
    // A frame that does not qualify starts the count again.
    root->playing = true;
    tracker->CheckFrame(root, true);
    root->playing = false;
    tracker->CheckFrame(root, true);
    tracker->CheckFrame(root, true);
    EXPECT_FALSE(root->playing);
    EXPECT_FALSE(tracker->Finished());
    tracker->CheckFrame(root, true);
    EXPECT_TRUE(root->playing);
    EXPECT_TRUE(tracker->Finished());
}

TEST_F(SwfStartupWrapperRuleTest, EvidenceDecidesWhetherTheWrapperResumes) {
    using Request = Tracker::LoadRequest;
    struct Case {
        const char* name;
        std::function<void(Tracker&, Display::MovieClip*)> evidence;
        bool watch;
        bool resumes;
    };
    const auto request = [](Request r) { return std::make_shared<const Request>(r); };
    const std::vector<Case> cases = {
        {"nothing pending", [](Tracker&, Display::MovieClip*) {}, true, true},
        {"the watch is off", [](Tracker&, Display::MovieClip*) {}, false, false},
        {"a pending load",
         [&](Tracker& t, Display::MovieClip* r) {
             t.NoteMovieLoadRequest(request({1, false, 0, 0, 0}), r);
         },
         true, false},
        {"a placed load",
         [&](Tracker& t, Display::MovieClip* r) {
             t.NoteMovieLoadRequest(request({1, false, 1, 1, 1}), r);
         },
         true, false},
        {"a failed load",
         [&](Tracker& t, Display::MovieClip* r) {
             t.NoteMovieLoadRequest(request({1, false, 1, 2, 0}), r);
         },
         true, true},
        {"a cancelled load",
         [&](Tracker& t, Display::MovieClip* r) {
             t.NoteMovieLoadRequest(request({1, false, 2, 0, 0}), r);
         },
         true, true},
        {"a loader with onLoadError",
         [&](Tracker& t, Display::MovieClip* r) {
             t.NoteMovieLoadRequest(request({1, true, 1, 2, 0}), r);
         },
         true, false},
        {"a browser navigation", [](Tracker& t, Display::MovieClip* r) { t.NoteBrowserNavigation(r); }, true, false},
        {"an answered target load", [](Tracker& t, Display::MovieClip* r) { t.NoteTargetLoad(r, true); }, true, false},
        {"an unanswered target load", [](Tracker& t, Display::MovieClip* r) { t.NoteTargetLoad(r, false); }, true,
         true},
    };
    for (const Case& c : cases) {
        LoadWrapper();
        c.evidence(*tracker, root);
        for (int i = 0; i < 5; ++i) tracker->CheckFrame(root, c.watch);
        EXPECT_EQ(root->playing, c.resumes) << c.name;
    }
}

TEST_F(SwfStartupWrapperRuleTest, OneFrameAndHeldRootsAreNotPlayed) {
    LoadWrapper(1);
    tracker->CheckFrame(root, true);
    EXPECT_TRUE(tracker->Finished());
    EXPECT_FALSE(root->playing);

    LoadWrapper();
    root->heldStopped = true;
    for (int i = 0; i < 3; ++i) tracker->CheckFrame(root, true);
    EXPECT_TRUE(tracker->Finished());
    EXPECT_FALSE(root->playing);
}

// Load makes one tracker per ActionScript 1/2 movie, from that movie's frame
// 1; ActionScript 3 movies get none; Unload destroys it.
TEST(SwfStartupWrapperLoad, EachActionScript1MovieGetsItsOwnTrackerFromLoad) {
    const auto movie = [](bool actionScript3, bool loads) {
        CoreTesting::SwfWriter writer(8, CoreTesting::SwfRect{0, 4000, 0, 4000}, 12.0);
        writer.FileAttributes(actionScript3);
        Avm1Assembler first;
        first.Op(Avm1Op::Stop);
        if (loads) first.Push({std::string("next.swf"), std::string("_root"), Avm1Int{2}, std::string("loadMovie")});
        if (loads) first.Op(Avm1Op::CallFunction);
        writer.DoAction(first.Build()).ShowFrame();
        writer.ShowFrame();
        writer.End();
        return writer.Build();
    };
    CoreTesting::RuntimeHolder runtime;
    EXPECT_EQ(runtime->startupWrapperTracker, nullptr);
    runtime->Load(movie(false, true), SwfQuality::High, false, false);
    ASSERT_NE(runtime->startupWrapperTracker, nullptr);
    EXPECT_TRUE(runtime->startupWrapperTracker->Flags().load);
    EXPECT_FALSE(runtime->startupWrapperTracker->Finished());

    runtime->Load(movie(false, false), SwfQuality::High, false, false);
    ASSERT_NE(runtime->startupWrapperTracker, nullptr);
    EXPECT_FALSE(runtime->startupWrapperTracker->Flags().load);

    runtime->Load(movie(true, true), SwfQuality::High, false, false);
    EXPECT_EQ(runtime->startupWrapperTracker, nullptr);

    runtime->Load(movie(false, true), SwfQuality::High, false, false);
    EXPECT_NE(runtime->startupWrapperTracker, nullptr);
    runtime->Unload();
    EXPECT_EQ(runtime->startupWrapperTracker, nullptr);
}

TEST(FrameTimeRing, KeepsNineUsableSamplesAndCapsTheOwedFrames) {
    FrameTimeRing ring;
    EXPECT_EQ(ring.FramesThisTick(5, 1.0 / 30.0), 5);
    EXPECT_EQ(ring.FramesThisTick(0, 1.0 / 30.0), 1);
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -1.0}) ring.Add(bad);
    EXPECT_EQ(ring.Count(), 0);
    for (int i = 0; i < 10; ++i) ring.Add(0.02);
    EXPECT_EQ(ring.Count(), 9);
    EXPECT_EQ(ring.FramesThisTick(5, 1.0 / 30.0), 1);
    ring.Reset();
    for (int i = 0; i < 9; ++i) ring.Add(0.004);
    EXPECT_EQ(ring.FramesThisTick(20, 1.0 / 30.0), 8);
    EXPECT_EQ(ring.FramesThisTick(3, 1.0 / 30.0), 3);
    ring.Reset();
    ring.Add(0.0);
    EXPECT_EQ(ring.FramesThisTick(7, 1.0 / 30.0), 7);
}

}  // namespace
}  // namespace Veltrane::Core
