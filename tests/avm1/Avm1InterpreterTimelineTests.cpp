// The interpreter inside a loaded movie: target paths, timeline actions,
// frame calls, display properties and clip actions against real clips.
//
// The movie: root has three frames (label "end" on the third, a trace on the
// second, a self-call on the third) and a clip "a" at depth 1, a sprite of
// three frames (label "intro" on the second) holding a clip "b".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Interpreter.h"
#include "avm1/Avm1ScriptMachineHost.h"
#include "core/SwfRuntime.h"
#include "display/DisplayObjectContainer.h"
#include "display/MovieClip.h"
#include "tests/avm1/Avm1TestSupport.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/support/Avm1Assembler.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::Avm1 {
namespace {

using Testing::Avm1Assembler;
using Testing::Avm1Int;
using Testing::Avm1Op;
using Testing::Bytes;

Bytes TimelineMovie(uint8_t version) {
    Testing::SwfWriter writer(version);
    Testing::SwfTagStream inner;
    inner.ShowFrame();
    writer.DefineSprite(3, 1, inner);
    Testing::SwfTagStream sprite;
    Testing::SwfPlaceObject placeB;
    placeB.depth = 1;
    placeB.characterId = 3;
    placeB.name = "b";
    sprite.PlaceObject2(placeB);
    sprite.ShowFrame();
    sprite.FrameLabel("intro");
    sprite.ShowFrame();
    sprite.ShowFrame();
    writer.DefineSprite(2, 3, sprite);
    Testing::SwfPlaceObject placeA;
    placeA.depth = 1;
    placeA.characterId = 2;
    placeA.name = "a";
    writer.PlaceObject2(placeA);
    writer.ShowFrame();
    writer.DoAction(Avm1Assembler().Trace(std::string("frame two")).Build());
    writer.ShowFrame();
    writer.FrameLabel("end");
    writer.DoAction(Avm1Assembler().Push({std::string("end")}).Op(Avm1Op::Call).Build());
    writer.ShowFrame();
    writer.End();
    return writer.Build();
}

class Avm1InterpreterTimelineTest : public ::testing::Test {
public:
    void Load(uint8_t version = 8) {
        Avm1ScriptMachineHost::Install();
        runtime = std::make_unique<CoreTesting::RuntimeHolder>();
        (*runtime)->Load(TimelineMovie(version), Core::SwfQuality::High, false, false);
        (*runtime)->rootClip->InitializeTimeline();
        Display::MovieClip::InitializeChildTimelines((*runtime)->rootClip);
        Core::ClipActionRecord record;
        while ((*runtime)->TakeNextClipAction(record)) {}
        auto* host = dynamic_cast<Avm1ScriptMachineHost*>((*runtime)->scriptMachines.get());
        ASSERT_NE(host, nullptr);
        context = host->Context();
        interpreter = host->Interpreter();
        interpreter->traceOutput = [this](const std::u16string& text) { traces.push_back(Avm1Testing::Narrow(text)); };
        interpreter->duplicateClip = [this](Display::DisplayObject* source, const std::u16string& name, int32_t depth) {
            return (*runtime)->DuplicateDisplayObject(source, name, depth + 16384, nullptr);
        };
        root = (*runtime)->rootClip;
        this->version = version;
    }
    void TearDown() override {
        runtime.reset();
        Core::SwfRuntime::scriptMachineFactory = nullptr;
    }
    // Runs a block on the root timeline; the traces joined by '|'.
    std::string Run(const Avm1Assembler& as, Display::DisplayObject* clip = nullptr) {
        traces.clear();
        interpreter->ExecuteBlock(std::make_shared<const std::vector<uint8_t>>(as.BuildWithEnd()), version, nullptr,
                                  clip != nullptr ? clip : root);
        std::string all;
        for (const std::string& line : traces) all += (all.empty() ? "" : "|") + line;
        return all;
    }
    bool Reported(const std::string& part) {
        for (const std::string& report : interpreter->reports) {
            if (report.find(part) != std::string::npos) return true;
        }
        return false;
    }
    Display::MovieClip* Child(Display::DisplayObject* parent, const char* name) {
        Display::DisplayObject* child =
            parent->AsContainer()->GetChildByName(Avm1Testing::Str(name), Display::NameLookupMode::Exact);
        return child != nullptr ? child->AsMovieClip() : nullptr;
    }

    std::unique_ptr<CoreTesting::RuntimeHolder> runtime;
    Avm1Context* context = nullptr;
    Avm1Interpreter* interpreter = nullptr;
    Display::MovieClip* root = nullptr;
    std::vector<std::string> traces;
    int version = 8;
};

Avm1Assembler& GetVariable(Avm1Assembler& as, const std::string& name) {
    return as.Push({name}).Op(Avm1Op::GetVariable);
}

TEST_F(Avm1InterpreterTimelineTest, PathsReachClipsAndTheirVariables) {
    Load();
    ASSERT_NE(Child(root, "a"), nullptr);
    struct PathCase {
        const char* name;
        std::function<void(Avm1Assembler&)> program;
        const char* traced;
    };
    const std::vector<PathCase> cases = {
        {"SlashPath", [](Avm1Assembler& as) { GetVariable(as, "/a/b").Op(Avm1Op::TargetPath).Op(Avm1Op::Trace); },
         "_level0.a.b"},
        {"DotPath", [](Avm1Assembler& as) { GetVariable(as, "_root.a.b").Op(Avm1Op::TargetPath).Op(Avm1Op::Trace); },
         "_level0.a.b"},
        {"RootSlash", [](Avm1Assembler& as) { GetVariable(as, "/").Op(Avm1Op::TargetPath).Op(Avm1Op::Trace); },
         "_level0"},
        {"LevelName", [](Avm1Assembler& as) { GetVariable(as, "_level0").Op(Avm1Op::TargetPath).Op(Avm1Op::Trace); },
         "_level0"},
        {"PathVariable",
         [](Avm1Assembler& as) {
             as.SetVariable("/a:v", std::string("on a"));
             GetVariable(as, "a.v").Op(Avm1Op::Trace);
             GetVariable(as, "_root.a:v").Op(Avm1Op::Trace);
         },
         "on a|on a"},
        {"TimelineVariablesLandOnTheClip",
         [](Avm1Assembler& as) {
             as.SetVariable("t", Avm1Int{3});
             GetVariable(as, "_root").Push({std::string("t")}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
         },
         "3"},
        {"ParentFromInsideATellTarget",
         [](Avm1Assembler& as) {
             as.SetVariable("up", std::string("root var"));
             as.SetTarget("a/b");
             GetVariable(as, "../../:up").Op(Avm1Op::Trace);
             GetVariable(as, "_parent").Op(Avm1Op::TargetPath).Op(Avm1Op::Trace);
             as.SetTarget("");
             GetVariable(as, "up").Op(Avm1Op::Trace);
         },
         "root var|_level0.a|root var"},
        {"EmptyPathReadsNothing", [](Avm1Assembler& as) { GetVariable(as, ":up").Op(Avm1Op::Trace); }, "undefined"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        Avm1Assembler as;
        c.program(as);
        EXPECT_EQ(Run(as), c.traced);
    }
}

TEST_F(Avm1InterpreterTimelineTest, SetTargetToNothingWarnsAndLeavesNoTarget) {
    Load();
    Avm1Assembler as;
    as.SetTarget("nowhere").SetVariable("x", Avm1Int{1});
    Run(as);
    EXPECT_TRUE(Reported("setTarget('nowhere') did not resolve to a clip."));
    // Without a target, scope 1 is the root's object.
    EXPECT_EQ(Run(Avm1Assembler().Push({std::string("x")}).Op(Avm1Op::GetVariable).Op(Avm1Op::Trace)), "1");
}

TEST_F(Avm1InterpreterTimelineTest, PlayStopAndFrameActionsDriveTheTarget) {
    Load();
    Display::MovieClip* a = Child(root, "a");
    ASSERT_NE(a, nullptr);
    struct TimelineCase {
        const char* name;
        std::function<void(Avm1Assembler&)> program;
        int32_t frame;
        bool playing;
    };
    const std::vector<TimelineCase> cases = {
        {"Stop", [](Avm1Assembler& as) { as.SetTarget("a").Op(Avm1Op::Stop); }, 0, false},
        {"Play", [](Avm1Assembler& as) { as.SetTarget("a").Op(Avm1Op::Stop).Op(Avm1Op::Play); }, 0, true},
        {"GotoFrame", [](Avm1Assembler& as) { as.SetTarget("a").GotoFrame(2); }, 2, false},
        {"NextFrame", [](Avm1Assembler& as) { as.SetTarget("a").GotoFrame(0).Op(Avm1Op::NextFrame); }, 1, false},
        {"PreviousFrame", [](Avm1Assembler& as) { as.SetTarget("a").GotoFrame(2).Op(Avm1Op::PreviousFrame); }, 1,
         false},
        {"GotoLabel", [](Avm1Assembler& as) { as.SetTarget("a").GotoLabel("intro"); }, 1, false},
        {"GotoFrame2Number", [](Avm1Assembler& as) { as.SetTarget("a").Push({Avm1Int{3}}).GotoFrame2(false); }, 2,
         false},
        {"GotoFrame2Text", [](Avm1Assembler& as) { as.SetTarget("a").Push({std::string("+2")}).GotoFrame2(false); }, 1,
         false},
        {"GotoFrame2LabelThroughAPath", [](Avm1Assembler& as) { as.Push({std::string("/a:intro")}).GotoFrame2(false); },
         1, false},
        {"GotoFrame2BiasAndPlay",
         [](Avm1Assembler& as) { as.SetTarget("a").Push({Avm1Int{1}}).GotoFrame2(true, uint16_t{2}); }, 2, true},
    };
    for (const TimelineCase& c : cases) {
        SCOPED_TRACE(c.name);
        a->GotoFrame(0, false);
        Avm1Assembler as;
        c.program(as);
        Run(as);
        EXPECT_EQ(a->currentFrame, c.frame);
        EXPECT_EQ(a->playing, c.playing);
    }
    Run(Avm1Assembler().SetTarget("a").GotoLabel("missing"));
    EXPECT_TRUE(Reported("gotoAndStop referenced unknown frame label 'missing'."));
    Run(Avm1Assembler().SetTarget("a").Push({std::string("gone")}).GotoFrame2(false));
    EXPECT_TRUE(Reported("gotoAndPlay/Stop referenced unknown frame label 'gone'."));
}

TEST_F(Avm1InterpreterTimelineTest, OwnClipIsLeftAloneWhenTheBlockHasItsOwnThis) {
    Load();
    Display::MovieClip* a = Child(root, "a");
    a->GotoFrame(0, true);
    Avm1Object* other = Avm1Object::Create();
    interpreter->ExecuteBlock(
        std::make_shared<const std::vector<uint8_t>>(Avm1Assembler().Op(Avm1Op::Play).BuildWithEnd()), 8, other, a);
    EXPECT_FALSE(a->playing);
}

TEST_F(Avm1InterpreterTimelineTest, WaitForFrameSkipsOnlyFramesThatNeverLoad) {
    Load();
    Avm1Assembler loaded;
    loaded.WaitForFrame(16000, 2).Trace(std::string("one")).Trace(std::string("two"));
    EXPECT_EQ(Run(loaded), "one|two");
    Avm1Assembler never;
    never.WaitForFrame(16001, 2).Trace(std::string("one")).Trace(std::string("two"));
    EXPECT_EQ(Run(never), "two");
    Avm1Assembler second;
    second.Push({Avm1Int{16002}}).WaitForFrame2(2).Trace(std::string("one")).Trace(std::string("two"));
    EXPECT_EQ(Run(second), "two");
}

TEST_F(Avm1InterpreterTimelineTest, CallRunsAnotherFramesActionsAndStopsAtTheLimit) {
    Load();
    EXPECT_EQ(Run(Avm1Assembler().Push({Avm1Int{2}}).Op(Avm1Op::Call)), "frame two");
    EXPECT_EQ(Run(Avm1Assembler().Push({std::string("_root:2")}).Op(Avm1Op::Call)), "frame two");
    // Frame 3 calls itself.
    Run(Avm1Assembler().Push({std::string("end")}).Op(Avm1Op::Call));
    EXPECT_TRUE(Reported("Frame-call recursion limit (256) reached at frame 3."));
    EXPECT_FALSE(interpreter->IsHalted());
    Run(Avm1Assembler().Push({Avm1Int{0}}).Op(Avm1Op::Call));
    EXPECT_TRUE(Reported("Call could not resolve its number frame operand."));
}

TEST_F(Avm1InterpreterTimelineTest, DisplayPropertiesByIndex) {
    Load();
    Display::MovieClip* a = Child(root, "a");
    Avm1Assembler as;
    as.Push({std::string("a"), Avm1Int{0}, Avm1Int{25}}).Op(Avm1Op::SetProperty);
    as.Push({std::string("a"), Avm1Int{10}, Avm1Int{30}}).Op(Avm1Op::SetProperty);
    as.Push({std::string("a"), Avm1Int{0}}).Op(Avm1Op::GetProperty).Op(Avm1Op::Trace);
    as.Push({std::string("a"), 10.7}).Op(Avm1Op::GetProperty).Op(Avm1Op::Trace);
    as.Push({std::string("a"), -0.5}).Op(Avm1Op::GetProperty).Op(Avm1Op::Trace);
    as.Push({std::string("a"), Avm1Int{5}}).Op(Avm1Op::GetProperty).Op(Avm1Op::Trace);
    as.Push({std::string("nothing"), Avm1Int{0}}).Op(Avm1Op::GetProperty).Op(Avm1Op::Trace);
    as.Push({std::string("a"), std::numeric_limits<double>::quiet_NaN()}).Op(Avm1Op::GetProperty).Op(Avm1Op::Trace);
    EXPECT_EQ(Run(as), "25|30|25|3|undefined|undefined");
    EXPECT_TRUE(Reported("Display property -1 is not readable in this build."));
    EXPECT_NEAR(a->matrix.tx, 500, 1);
    Run(Avm1Assembler().Push({std::string("a"), Avm1Int{30}, Avm1Int{1}}).Op(Avm1Op::SetProperty));
    EXPECT_TRUE(Reported("Display property 30 is not writable in this build."));
}

TEST_F(Avm1InterpreterTimelineTest, Swf4ScaleWritesTakeTheMagnitude) {
    Load(4);
    Avm1Assembler as;
    as.Push({std::string("a"), Avm1Int{2}, Avm1Int{-50}}).Op(Avm1Op::SetProperty);
    as.Push({std::string("a"), Avm1Int{2}}).Op(Avm1Op::GetProperty).Op(Avm1Op::Trace);
    as.Push({std::string("a"), Avm1Int{2}, std::string("abc")}).Op(Avm1Op::SetProperty);
    as.Push({std::string("a"), Avm1Int{2}}).Op(Avm1Op::GetProperty).Op(Avm1Op::Trace);
    EXPECT_EQ(Run(as), "50|50");
}

TEST_F(Avm1InterpreterTimelineTest, CloneAndRemoveSprites) {
    Load();
    Avm1Assembler as;
    as.Push({std::string("a"), std::string("copy"), Avm1Int{5}}).Op(Avm1Op::CloneSprite);
    GetVariable(as, "copy").Op(Avm1Op::TargetPath).Op(Avm1Op::Trace);
    as.Push({std::string("copy")}).Op(Avm1Op::RemoveSprite);
    GetVariable(as, "copy").Op(Avm1Op::TypeOf).Op(Avm1Op::Trace);
    // Timeline clips stay.
    as.Push({std::string("a")}).Op(Avm1Op::RemoveSprite);
    GetVariable(as, "a").Op(Avm1Op::TargetPath).Op(Avm1Op::Trace);
    EXPECT_EQ(Run(as), "_level0.copy|undefined|_level0.a");
    Run(Avm1Assembler().Push({std::string("nowhere"), std::string("x"), Avm1Int{1}}).Op(Avm1Op::CloneSprite));
    EXPECT_TRUE(Reported("duplicateMovieClip had no valid source clip."));
    // A negative depth does nothing.
    EXPECT_EQ(Run(Avm1Assembler()
                      .Push({std::string("a"), std::string("neg"), Avm1Int{-1}})
                      .Op(Avm1Op::CloneSprite)
                      .Push({std::string("neg")})
                      .Op(Avm1Op::GetVariable)
                      .Op(Avm1Op::TypeOf)
                      .Op(Avm1Op::Trace)),
              "undefined");
}

TEST_F(Avm1InterpreterTimelineTest, RemovingTheTargetGoesBackToTheOwnClip) {
    Load();
    Avm1Assembler as;
    as.Push({std::string("a"), std::string("copy"), Avm1Int{6}}).Op(Avm1Op::CloneSprite);
    as.SetTarget("copy");
    as.Push({std::string("")}).Op(Avm1Op::RemoveSprite);
    // Scope 1 is the root's object again.
    as.SetVariable("z", Avm1Int{4});
    GetVariable(as, "_root.z").Op(Avm1Op::Trace);
    GetVariable(as, "copy").Op(Avm1Op::TypeOf).Op(Avm1Op::Trace);
    EXPECT_EQ(Run(as), "4|undefined");
}

TEST_F(Avm1InterpreterTimelineTest, QualityToggleAndRandomNumbers) {
    Load();
    std::u16string quality = u"16x16";
    context->getQuality = [&] { return quality; };
    context->setQuality = [&](const std::u16string& value) { quality = value; };
    Run(Avm1Assembler().Op(Avm1Op::ToggleQuality));
    EXPECT_EQ(Avm1Testing::Narrow(quality), "LOW");
    Run(Avm1Assembler().Op(Avm1Op::ToggleQuality));
    EXPECT_EQ(Avm1Testing::Narrow(quality), "BEST");
    Avm1Assembler random;
    random.Push({Avm1Int{1}}).Op(Avm1Op::RandomNumber).Op(Avm1Op::Trace);
    random.Push({0.5}).Op(Avm1Op::RandomNumber).Op(Avm1Op::Trace);
    random.Push({Avm1Int{-3}}).Op(Avm1Op::RandomNumber).Op(Avm1Op::Trace);
    EXPECT_EQ(Run(random), "0|0|0");
}

TEST_F(Avm1InterpreterTimelineTest, FunctionsKeepTheirDefiningTimeline) {
    Load(7);
    Avm1Assembler as;
    // Defined on a's timeline, stored on the root, called from the root.
    as.SetTarget("a");
    as.SetVariable("where", std::string("on a"));
    as.DefineFunction2("", 1, 0, {}, [](Avm1Assembler& f) {
        f.Push({std::string("where")}).Op(Avm1Op::GetVariable).Op(Avm1Op::Return);
    });
    as.Push({std::string("/:f")}).Op(Avm1Op::StackSwap).Op(Avm1Op::SetVariable);
    as.SetTarget("");
    as.SetVariable("where", std::string("on root"));
    as.Push({Avm1Int{0}, std::string("f")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Trace);
    // A variable set without var inside a function lands on the timeline.
    as.DefineFunction("g", {}, [](Avm1Assembler& f) { f.SetVariable("fromG", Avm1Int{9}); });
    as.Push({Avm1Int{0}, std::string("g")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Pop);
    GetVariable(as, "_root.fromG").Op(Avm1Op::Trace);
    EXPECT_EQ(Run(as), "on root|9");
}

}  // namespace
}  // namespace Veltrane::Avm1
