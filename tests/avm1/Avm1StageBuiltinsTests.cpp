// The Stage object, the ContextMenu classes and flash.geom.Transform through
// the interpreter.
#include <gtest/gtest.h>

#include <cmath>

#include "avm1/Avm1BuiltinsHost.h"
#include "avm1/Avm1ContextMenu.h"
#include "avm1/Avm1StageBuiltins.h"
#include "base/GcHeap.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "tests/avm1/Avm1DisplayScriptHarness.h"

namespace Veltrane::Avm1 {
namespace {

using namespace Avm1Script;

class Avm1StageTest : public ScriptRunner {
protected:
    void SetUp() override {
        stage = Hold(GcNew<Display::Stage>());
        stage->frameRect = {0, 550 * 20, 0, 400 * 20};
        beforeInstall = [this](Avm1Context* made) {
            made->stage = stage;
            made->isFullScreen = [this] { return hostFullScreen; };
            made->setFullScreen = [this](bool on) {
                ++switches;
                hostFullScreen = on;
            };
            // These scripts run as if the user had clicked.
            if (!made->builtinsHost) made->builtinsHost = std::make_shared<Avm1BuiltinsHost>();
            made->builtinsHost->userGestureActive = [this] { return userGesture; };
        };
        Make(8);
    }
    Display::Stage* stage = nullptr;
    bool hostFullScreen = false;
    bool userGesture = true;
    int switches = 0;
};

TEST_F(Avm1StageTest, SizeScaleModeAndAlign) {
    EXPECT_EQ(
        Run({Tr(V("Stage.width")), Tr(V("Stage.height")), SetM(V("Stage"), "width", Num(5)), Tr(V("Stage.width"))}),
        "550|400|550");
    EXPECT_EQ(Run({SetM(V("Stage"), "scaleMode", Txt("NOSCALE")), Tr(V("Stage.scaleMode")),
                   SetM(V("Stage"), "scaleMode", Txt("bogus")), Tr(V("Stage.scaleMode"))}),
              "noScale|showAll");
    EXPECT_EQ(Run({SetM(V("Stage"), "align", Txt("tl")), Tr(V("Stage.align")), SetM(V("Stage"), "align", Txt("BRx")),
                   Tr(V("Stage.align")), SetM(V("Stage"), "align", Txt("")), Tr(V("Stage.align"))}),
              "LT|RB|");
    EXPECT_EQ(Run({Tr(V("Stage.wmodeGPU")), SetM(V("Stage"), "wmodeGPU", Bool(true)), Tr(V("Stage.wmodeGPU"))}),
              "false|false");
}

TEST_F(Avm1StageTest, ShowMenuAndSourceRect) {
    EXPECT_EQ(Run({Tr(V("Stage.showMenu")), SetM(V("Stage"), "showMenu", Txt("false")), Tr(V("Stage.showMenu")),
                   SetM(V("Stage"), "showMenu", Num(0)), Tr(V("Stage.showMenu"))}),
              "true|true|false");
    EXPECT_EQ(stage->showMenu, 0);
    EXPECT_EQ(Run({Tr(V("Stage.fullScreenSourceRect")), Set("r", Obj({{"x", Num(1)}})),
                   SetM(V("Stage"), "fullScreenSourceRect", V("r")),
                   Tr(Bin(V("Stage.fullScreenSourceRect"), V("r"), Avm1Op::StrictEquals)),
                   SetM(V("Stage"), "fullScreenSourceRect", Num(5)), Tr(V("Stage.fullScreenSourceRect"))}),
              "null|true|null");
}

TEST_F(Avm1StageTest, DisplayStateAndFullScreenEvents) {
    EXPECT_EQ(Run({Set("l", Obj({})),
                   SetM(V("l"), "onFullScreen", Func({"on"}, {Tr(Bin(Txt("event "), V("on"), Avm1Op::Add2))})),
                   Do(Call(V("Stage._listeners"), "push", {V("l")})), Tr(V("Stage.displayState")),
                   SetM(V("Stage"), "displayState", Txt("FULLSCREEN")), Tr(V("Stage.displayState")),
                   SetM(V("Stage"), "displayState", Txt("fullScreen")),
                   SetM(V("Stage"), "displayState", Txt("fullScreenInteractive")), Tr(V("Stage.displayState"))}),
              "normal|event true|fullScreen|fullScreen");
    EXPECT_EQ(switches, 1);
    EXPECT_TRUE(hostFullScreen);
}

// A listener that flips the state back from its own event nests only so deep.
TEST_F(Avm1StageTest, FullScreenListenerCannotRecurseForEver) {
    // Each event writes the opposite state again: "normal" after an odd count, "fullScreen" after an even one.
    E opposite = [](Avm1Assembler& as) {
        V("states")(as);
        Bin(V("n"), Num(2), Avm1Op::Modulo)(as);
        as.Op(Avm1Op::GetMember);
    };
    const std::string traced = Run(
        {Set("n", Num(0)), Set("states", Arr({Txt("fullScreen"), Txt("normal")})), Set("l", Obj({})),
         SetM(V("l"), "onFullScreen",
              Func({"on"}, {Set("n", Bin(V("n"), Num(1), Avm1Op::Add2)), SetM(V("Stage"), "displayState", opposite)})),
         Do(Call(V("Stage._listeners"), "push", {V("l")})), SetM(V("Stage"), "displayState", Txt("fullScreen")),
         Tr(V("n"))});
    EXPECT_EQ(traced, std::to_string(Avm1StageBuiltins::kMaxFullScreenNesting));
}

TEST_F(Avm1StageTest, ResizeBroadcast) {
    Run({Set("l", Obj({})), SetM(V("l"), "onResize", Func({}, {Tr(Txt("resized"))})),
         Do(Call(V("Stage._listeners"), "push", {V("l")}))});
    traces.clear();
    // The set keeps its Stage object (and so the listeners) through a collection.
    GcHeap::Instance().CollectNow(false);
    stage->ViewChanged.Invoke();
    stage->ViewChanged.Invoke();
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[0], "resized");
}

TEST(Avm1StageNoStageTest, FallsBackWithoutStage) {
    RunCases({
        {"Defaults",
         {Tr(V("Stage.width")), Tr(V("Stage.scaleMode")), Tr(V("Stage.align")), Tr(V("Stage.displayState")),
          SetM(V("Stage"), "showMenu", Bool(false)), Tr(V("Stage.showMenu"))},
         "0|showAll||normal|false"},
        {"BroadcasterHiddenFromSwf5", {Tr(TypeOf(V("Stage._listeners"))), Tr(V("Stage.width"))}, "undefined|0", 5},
    });
}

TEST(Avm1ContextMenuTest, Classes) {
    RunCases({
        {"NewMenu",
         {Set("m", New("ContextMenu")), Tr(TypeOf(M(V("m"), "onSelect"))), Tr(M(M(V("m"), "builtInItems"), "print")),
          Tr(M(M(V("m"), "customItems"), "length"))},
         "undefined|true|0"},
        {"HideBuiltInItemsReplaces",
         {Set("m", New("ContextMenu")), Set("old", M(V("m"), "builtInItems")), Do(Call(V("m"), "hideBuiltInItems")),
          Tr(M(M(V("m"), "builtInItems"), "zoom")), Tr(M(V("old"), "zoom"))},
         "false|true"},
        {"CopySharesBuiltInItems",
         {Set("m", New("ContextMenu")), Set("c", Call(V("m"), "copy")),
          SetM(M(V("c"), "builtInItems"), "zoom", Bool(false)), Tr(M(M(V("m"), "builtInItems"), "zoom")),
          Do(Call(V("c"), "hideBuiltInItems")), Tr(M(M(V("m"), "builtInItems"), "save"))},
         "false|true"},
        {"CopyItems",
         {Set("m", New("ContextMenu")),
          Do(Call(M(V("m"), "customItems"), "push", {New("ContextMenuItem", {Txt("a")})})),
          Do(Call(M(V("m"), "customItems"), "push", {Num(3)})), Set("c", Call(V("m"), "copy")),
          Tr(M(M(M(V("c"), "customItems"), "0"), "caption")), Tr(TypeOf(M(M(V("c"), "customItems"), "1"))),
          SetM(M(M(V("c"), "customItems"), "0"), "caption", Txt("b")),
          Tr(M(M(M(V("m"), "customItems"), "0"), "caption"))},
         "a|undefined|a"},
        {"CopyOfHugeLengthIsCapped",
         {Set("m", New("ContextMenu")), SetM(V("m"), "customItems", Obj({{"length", Num(2e9)}})),
          Tr(M(M(Call(V("m"), "copy"), "customItems"), "length"))},
         "4096"},
        {"ItemDefaults",
         {Set("i", New("ContextMenuItem", {Txt("c")})), Tr(M(V("i"), "enabled")), Tr(M(V("i"), "visible")),
          Tr(M(V("i"), "separatorBefore")), Tr(TypeOf(M(V("i"), "onSelect")))},
         "true|true|false|undefined"},
        {"ItemKeepsNull",
         {Set("i", New("ContextMenuItem", {Txt("c"), Null(), Undef(), Null(), Num(0)})), Tr(M(V("i"), "enabled")),
          Tr(M(V("i"), "separatorBefore")), Tr(M(V("i"), "visible"))},
         "null|false|0"},
        {"ItemCopy",
         {Set("i", New("ContextMenuItem", {Txt("c"), Null(), Bool(true)})), Set("j", Call(V("i"), "copy")),
          Tr(M(V("j"), "caption")), Tr(M(V("j"), "separatorBefore")), Tr(Bin(V("i"), V("j"), Avm1Op::StrictEquals))},
         "c|true|false"},
        {"CalledOnObject",
         {Set("o", Obj({})), Do(Call(V("ContextMenuItem"), "call", {V("o"), Txt("x")})), Tr(M(V("o"), "caption"))},
         "x"},
    });
}

TEST(Avm1ContextMenuTest, GlobalsHiddenFromEnumeration) {
    struct Runner : ScriptRunner {
        void TestBody() override {}
    } runner;
    Avm1Context* context = runner.Make(8);
    const auto names = context->GetGlobal()->GetEnumerableNames(context);
    EXPECT_EQ(std::find(names.begin(), names.end(), u"ContextMenu"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), u"ContextMenuItem"), names.end());
    Avm1Object* prototype = context->GetGlobal()
                                ->GetMember(u"ContextMenu", context)
                                .AsObject()
                                ->GetMember(u"prototype", context)
                                .AsObject();
    ASSERT_NE(prototype, nullptr);
    prototype->DeleteMember(u"copy", context);
    prototype->DeleteMember(u"hideBuiltInItems", context);
    EXPECT_NE(dynamic_cast<Avm1Function*>(prototype->GetMember(u"copy", context).AsObject()), nullptr);
    EXPECT_NE(dynamic_cast<Avm1Function*>(prototype->GetMember(u"hideBuiltInItems", context).AsObject()), nullptr);
    runner.TearDown();
}

class Avm1TransformTest : public ScriptRunner {
protected:
    void SetUp() override {
        Make(8);
        clip = Hold(GcNew<Display::MovieClip>());
        context->GetGlobal()->SetMember(u"clip", Avm1Value::Object(context->WrapDisplayObject(clip)), context);
    }
    Display::MovieClip* clip = nullptr;
};

TEST_F(Avm1TransformTest, MatrixRoundTrip) {
    EXPECT_EQ(
        Run({Tr(TypeOf(New("flash.geom.Transform", {Num(5)}))), Tr(TypeOf(New("flash.geom.Transform", {Obj({})}))),
             Tr(TypeOf(CallValue("flash.geom.Transform", {V("clip")})))}),
        "undefined|undefined|undefined");
    EXPECT_EQ(
        Run({Set("t", New("flash.geom.Transform", {V("clip")})),
             SetM(V("t"), "matrix", New("flash.geom.Matrix", {Num(1.00001), Num(0), Num(0), Num(1), Num(10), Num(20)})),
             Tr(M(M(V("t"), "matrix"), "tx")), Tr(M(M(V("t"), "matrix"), "ty"))}),
        "10|20");
    EXPECT_FLOAT_EQ(clip->matrix.a, 1.00001f);
    EXPECT_EQ(clip->matrix.tx, 200.0f);
    // Missing ty, or inherited members: nothing changes.
    EXPECT_EQ(
        Run({Set("t", New("flash.geom.Transform", {V("clip")})),
             SetM(V("t"), "matrix", Obj({{"a", Num(2)}, {"b", Num(0)}, {"c", Num(0)}, {"d", Num(2)}, {"tx", Num(0)}})),
             Tr(M(M(V("t"), "matrix"), "tx"))}),
        "10");
    EXPECT_EQ(Run({Set("t", New("flash.geom.Transform", {V("clip")})),
                   SetM(V("t"), "matrix",
                        Obj({{"a", Num(1)},
                             {"b", Num(0)},
                             {"c", Num(0)},
                             {"d", Num(1)},
                             {"tx", Num(NAN)},
                             {"ty", Num(INFINITY)}})),
                   Tr(M(M(V("t"), "matrix"), "tx")), Tr(M(M(V("t"), "matrix"), "ty"))}),
              "0|0");
}

TEST_F(Avm1TransformTest, ColorTransformAndBounds) {
    EXPECT_EQ(Run({Set("t", New("flash.geom.Transform", {V("clip")})),
                   SetM(V("t"), "colorTransform", Obj({{"redMultiplier", Num(2)}})),
                   Tr(M(M(V("t"), "colorTransform"), "redMultiplier"))}),
              "1");
    EXPECT_EQ(
        Run({Set("t", New("flash.geom.Transform", {V("clip")})),
             SetM(V("t"), "colorTransform",
                  New("flash.geom.ColorTransform",
                      {Num(0.3), Num(200), Num(1), Num(1), Num(300), Num(0), Num(0), Num(0)})),
             Tr(M(M(V("t"), "colorTransform"), "redMultiplier")), Tr(M(M(V("t"), "colorTransform"), "greenMultiplier")),
             Tr(M(M(V("t"), "colorTransform"), "redOffset"))}),
        "0.296875|-56|300");
    EXPECT_FLOAT_EQ(clip->colorTransform.redOffset, 300.0f / 255.0f);
    EXPECT_EQ(Run({Set("t", New("flash.geom.Transform", {V("clip")})), Tr(Call(M(V("t"), "pixelBounds"), "toString"))}),
              "(x=0, y=0, w=0, h=0)");
    EXPECT_EQ(Run({Set("t", New("flash.geom.Transform", {V("clip")})),
                   Tr(TypeOf(M(V("t"), "concatenatedColorTransform"))), Tr(TypeOf(M(V("t"), "concatenatedMatrix")))}),
              "object|object");
}

TEST(Avm1TransformVersionTest, HiddenFromSwf7) { RunCases({{"NoFlash", {Tr(TypeOf(V("flash")))}, "undefined", 7}}); }

}  // namespace
}  // namespace Veltrane::Avm1
