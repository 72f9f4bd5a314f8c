// The display builtins end to end: writer-made movies whose scripts attach,
// duplicate, swap and remove clips, drive timelines, move, colour and draw
// clips; then the pure helpers and the hostile-input limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "avm1/Avm1ButtonBuiltins.h"
#include "avm1/Avm1DisplayMembers.h"
#include "avm1/Avm1MovieClipDrawing.h"
#include "display/ButtonObject.h"
#include "display/BitmapObject.h"
#include "display/ShapeObject.h"
#include "display/SwfBitmapSurface.h"
#include "display/Stage.h"
#include "tags/SwfShapeData.h"
#include "tests/avm1/Avm1DisplayTestSupport.h"
#include "tests/avm1/Avm1RuntimeFixture.h"

namespace Veltrane::Avm1 {
namespace Avm1DisplayBuiltinsTestsDetail {

using namespace DisplayTesting;

struct ScriptCase {
    const char* name;
    uint8_t version;
    std::vector<Push> statements;
    const char* traced;
};

void RunScriptCases(const std::vector<ScriptCase>& cases) {
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayMovie movie(ClipMovie(c.version));
        EXPECT_EQ(movie.Run(c.statements), c.traced);
    }
}

const Push kThis = P("this");
const Push kA = P("this.a");
const Push kB = P("this.b");

TEST(Avm1DisplayBuiltinsTest, ClipCreationAndDepths) {
    RunScriptCases({
        {"TimelineDepth", 8, {Trace(Call(kA, "getDepth"))}, "-16383"},
        {"CreateEmpty",
         8,
         {Do(Call(kThis, "createEmptyMovieClip", {V("c"), V(Avm1Int{5})})), Trace(Call(P("this.c"), "getDepth")),
          Trace(Call(kThis, "getNextHighestDepth"))},
         "5|6"},
        {"NextHighestOfEmptyClip",
         8,
         {Do(Call(kThis, "createEmptyMovieClip", {V("c"), V(Avm1Int{5})})),
          Trace(Call(P("this.c"), "getNextHighestDepth"))},
         "0"},
        {"NextHighestWithTimelineChildrenOnly", 8, {Trace(Call(kA, "getNextHighestDepth"))}, "0"},
        {"AttachMovie",
         8,
         {Do(Call(kThis, "attachMovie", {V("box"), V("d"), V(Avm1Int{10})})), Trace(Call(P("this.d"), "getDepth")),
          Trace(Get(P("this.d"), "_totalframes"))},
         "10|5"},
        {"AttachMovieInitObject",
         8,
         {Do(Call(kThis, "attachMovie", {V("box"), V("d"), V(Avm1Int{3}), Obj({{"speed", V(Avm1Int{7})}})})),
          Trace(Get(P("this.d"), "speed"))},
         "7"},
        {"AttachMissingSymbol",
         8,
         {Trace(Call(kThis, "attachMovie", {V("missing"), V("x"), V(Avm1Int{1})}))},
         "undefined"},
        {"AttachBelowUsableDepths",
         8,
         {Trace(Call(kThis, "attachMovie", {V("box"), V("x"), V(Avm1Int{-20000})}))},
         "undefined"},
        {"DuplicateSwf5ReturnsNothing",
         5,
         {Trace(TypeOf(Call(kA, "duplicateMovieClip", {V("a2"), V(Avm1Int{4})}))), Trace(Get(P("this.a2"), "_name"))},
         "undefined|a2"},
        {"DuplicateSwf6ReturnsCopy",
         6,
         {Trace(Get(Call(kA, "duplicateMovieClip", {V("a2"), V(Avm1Int{4})}), "_totalframes"))},
         "5"},
        {"DuplicateRootHasNoParent",
         8,
         {Trace(Call(kThis, "duplicateMovieClip", {V("r2"), V(Avm1Int{4})}))},
         "undefined"},
        {"SwapWithSibling",
         8,
         {Do(Call(kA, "swapDepths", {kB})), Trace(Call(kA, "getDepth")), Trace(Call(kB, "getDepth"))},
         "-16382|-16383"},
        {"SwapToNumber", 8, {Do(Call(kA, "swapDepths", {V(Avm1Int{40})})), Trace(Call(kA, "getDepth"))}, "40"},
        {"SwapUndefined", 8, {Do(Call(kA, "swapDepths", {V(Avm1Undefined{})})), Trace(Call(kA, "getDepth"))}, "-16383"},
        {"SwapToHugeDepthWrapsAndIsRefused",
         8,
         {Do(Call(kA, "swapDepths", {V(Avm1Int{2147483647})})), Trace(Call(kA, "getDepth"))},
         "-16383"},
        {"SwapToLowestDepth",
         8,
         {Do(Call(kA, "swapDepths", {V(Avm1Int{-16384})})), Trace(Call(kA, "getDepth"))},
         "-16384"},
        {"SwapBelowLowestDepth",
         8,
         {Do(Call(kA, "swapDepths", {V(Avm1Int{-16385})})), Trace(Call(kA, "getDepth"))},
         "-16383"},
        {"SwapMostNegative",
         8,
         {Do(Call(kA, "swapDepths", {V(-2147483648.0)})), Trace(Call(kA, "getDepth"))},
         "-16383"},
        {"InstanceAtDepth",
         8,
         {Do(Call(kThis, "createEmptyMovieClip", {V("c"), V(Avm1Int{5})})),
          Trace(Get(Call(kThis, "getInstanceAtDepth", {V(Avm1Int{5})}), "_name")),
          Trace(Call(kThis, "getInstanceAtDepth", {V(Avm1Int{2147483647})})), Trace(Call(kThis, "getInstanceAtDepth"))},
         "c|undefined|undefined"},
        {"RemoveScriptClip",
         8,
         {Do(Call(kThis, "createEmptyMovieClip", {V("c"), V(Avm1Int{5})})), Do(Call(P("this.c"), "removeMovieClip")),
          Trace(Call(kThis, "getInstanceAtDepth", {V(Avm1Int{5})}))},
         "undefined"},
        {"TimelineClipIsNotRemovable", 8, {Do(Call(kA, "removeMovieClip")), Trace(Call(kA, "getDepth"))}, "-16383"},
        {"Swf6CannotRemoveAboveItsRange",
         6,
         {Do(Call(kThis, "createEmptyMovieClip", {V("c"), V(Avm1Int{1048576})})),
          Do(Call(P("this.c"), "removeMovieClip")), Trace(Call(P("this.c"), "getDepth"))},
         "1048576"},
        {"Swf7RemovesAboveTheOldRange",
         7,
         {Do(Call(kThis, "createEmptyMovieClip", {V("c"), V(Avm1Int{1048576})})),
          Do(Call(P("this.c"), "removeMovieClip")), Trace(TypeOf(P("this.c")))},
         "undefined"},
        {"VersionGatesSwf5",
         5,
         {Trace(TypeOf(Get(kThis, "createEmptyMovieClip"))), Trace(TypeOf(Get(kThis, "setMask"))),
          Trace(TypeOf(Get(kThis, "attachMovie")))},
         "undefined|undefined|function"},
        {"VersionGatesSwf6",
         6,
         {Trace(TypeOf(Get(kThis, "getNextHighestDepth"))), Trace(TypeOf(Get(kThis, "beginFill"))),
          Trace(TypeOf(Get(kThis, "getRect")))},
         "undefined|function|undefined"},
    });
}

TEST(Avm1DisplayBuiltinsTest, TimelinesAndProperties) {
    RunScriptCases({
        {"GotoAndStopNumber", 8, {Do(Call(kA, "gotoAndStop", {V(Avm1Int{3})})), Trace(Get(kA, "_currentframe"))}, "3"},
        {"GotoWrapsAt65536",
         8,
         {Do(Call(kA, "gotoAndStop", {V(Avm1Int{65539})})), Trace(Get(kA, "_currentframe"))},
         "3"},
        {"GotoZeroAndMultipleOf65536DoNothing",
         8,
         {Do(Call(kA, "gotoAndStop", {V(Avm1Int{2})})), Do(Call(kA, "gotoAndStop", {V(Avm1Int{65536})})),
          Do(Call(kA, "gotoAndStop", {V(Avm1Int{0})})), Trace(Get(kA, "_currentframe"))},
         "2"},
        {"GotoHugeNumber",
         8,
         {Do(Call(kA, "gotoAndStop", {V(Avm1Int{2})})), Do(Call(kA, "gotoAndStop", {V(1e300)})),
          Trace(Get(kA, "_currentframe"))},
         "2"},
        {"GotoLabel", 8, {Do(Call(kA, "gotoAndStop", {V("intro")})), Trace(Get(kA, "_currentframe"))}, "3"},
        {"GotoSignedNumeral", 8, {Do(Call(kA, "gotoAndStop", {V("+4")})), Trace(Get(kA, "_currentframe"))}, "4"},
        {"GotoPathAndLabel",
         8,
         {Do(Call(kA, "gotoAndStop", {V("_parent.b:intro")})), Trace(Get(kB, "_currentframe")),
          Trace(Get(kA, "_currentframe"))},
         "3|1"},
        {"GotoMissingLabel",
         8,
         {Do(Call(kA, "gotoAndStop", {V(Avm1Int{2})})), Do(Call(kA, "gotoAndStop", {V("nowhere")})),
          Trace(Get(kA, "_currentframe"))},
         "2"},
        {"NextPrevAndTotal",
         8,
         {Do(Call(kA, "nextFrame")), Do(Call(kA, "nextFrame")), Do(Call(kA, "prevFrame")),
          Trace(Get(kA, "_currentframe")), Trace(Get(kA, "_totalframes"))},
         "2|5"},
        {"MoveScaleFade",
         8,
         {Set(kA, "_x", V(Avm1Int{50})), Set(kA, "_xscale", V(Avm1Int{200})), Set(kA, "_alpha", V(Avm1Int{30})),
          Trace(Get(kA, "_x")), Trace(Get(kA, "_width"))},
         "50|20"},
        {"HitTestPoints",
         8,
         {Trace(Call(kA, "hitTest", {V(Avm1Int{5}), V(Avm1Int{5})})),
          Trace(Call(kA, "hitTest", {V(Avm1Int{50}), V(Avm1Int{5})})),
          Trace(Call(kA, "hitTest", {V(std::numeric_limits<double>::quiet_NaN()), V(Avm1Int{5})})),
          Trace(Call(kA, "hitTest", {V(1e30), V(1e30), V(true)})), Trace(Call(kA, "hitTest")),
          Trace(Call(kA, "hitTest", {V("")})), Trace(Call(kA, "hitTest", {V(1e300), V(-1e300)}))},
         "true|false|false|false|false|false|false"},
        {"HitTestTarget",
         8,
         {Trace(Call(kA, "hitTest", {kB})), Set(kB, "_x", V(Avm1Int{100})), Trace(Call(kA, "hitTest", {kB}))},
         "true|false"},
        {"HitTestShape", 8, {Trace(Call(kA, "hitTest", {V(Avm1Int{5}), V(Avm1Int{5}), V(true)}))}, "true"},
        {"Bounds",
         8,
         {Var("r", Call(kA, "getBounds")), Trace(Get(P("r"), "xMin")), Trace(Get(P("r"), "xMax")),
          Trace(Get(P("r"), "yMax"))},
         "0|10|10"},
        {"BoundsInParentSpace",
         8,
         {Set(kA, "_x", V(Avm1Int{30})), Var("r", Call(kA, "getBounds", {kThis})), Trace(Get(P("r"), "xMin"))},
         "30"},
        {"EmptyBoundsSwf9",
         9,
         {Do(Call(kThis, "createEmptyMovieClip", {V("c"), V(Avm1Int{1})})),
          Trace(Get(Call(P("this.c"), "getBounds"), "xMin"))},
         "6710886.35"},
        {"EmptyBoundsInRootSpaceSwf8",
         8,
         {Do(Call(kThis, "createEmptyMovieClip", {V("c"), V(Avm1Int{1})})),
          Trace(Get(Call(P("this.c"), "getBounds", {kThis}), "xMin"))},
         "6710886.4"},
        {"RectWithoutStrokes",
         8,
         {Do(Call(kThis, "createEmptyMovieClip", {V("c"), V(Avm1Int{1})})),
          Do(Call(P("this.c"), "lineStyle", {V(Avm1Int{10})})),
          Do(Call(P("this.c"), "lineTo", {V(Avm1Int{20}), V(Avm1Int{0})})),
          Trace(Get(Call(P("this.c"), "getRect"), "xMax")), Trace(Get(Call(P("this.c"), "getBounds"), "xMax"))},
         "20|25"},
        {"MethOfTexts",
         8,
         {Trace(Call(kThis, "meth", {V("POST")})), Trace(Call(kThis, "meth", {V("Get")})),
          Trace(Call(kThis, "meth", {V("put")})), Trace(Call(kThis, "meth"))},
         "2|1|0|undefined"},
        {"SwfVersion", 7, {Trace(Call(kA, "getSWFVersion"))}, "7"},
        {"LocalToGlobal",
         8,
         {Set(kA, "_x", V(Avm1Int{30})), Var("p", Obj({{"x", V(Avm1Int{1})}, {"y", V(Avm1Int{2})}})),
          Do(Call(kA, "localToGlobal", {P("p")})), Trace(Get(P("p"), "x")), Trace(Get(P("p"), "y"))},
         "31|2"},
        {"LocalToGlobalIgnoresTexts",
         8,
         {Set(kA, "_x", V(Avm1Int{30})), Var("p", Obj({{"x", V("1")}, {"y", V(Avm1Int{2})}})),
          Do(Call(kA, "localToGlobal", {P("p")})), Trace(Get(P("p"), "x"))},
         "1"},
        {"PlayOnPlainObjectDoesNothing", 8, {Var("o", Obj({})), Trace(Call(P("o"), "play"))}, "undefined"},
        {"OpaqueBackground",
         8,
         {Trace(Get(kA, "opaqueBackground")), Set(kA, "opaqueBackground", V(double(0x1FF0000))),
          Trace(Get(kA, "opaqueBackground")), Set(kA, "opaqueBackground", V(Avm1Null{})),
          Trace(Get(kA, "opaqueBackground"))},
         "undefined|16711680|undefined"},
        {"OpaqueBackgroundHiddenBelowSwf8", 7, {Trace(Get(kA, "opaqueBackground"))}, "undefined"},
        {"ButtonGetDepthOnClip",
         8,
         {Var("f", Get(P("Button.prototype"), "getDepth")), Set(kA, "bd", P("f")), Trace(Call(kA, "bd"))},
         "undefined"},
        {"ScriptButton", 8, {Var("x", New("Button")), Trace(Call(P("x"), "getDepth"))}, "undefined"},
        {"BlendMode",
         8,
         {Set(kA, "blendMode", V("Add")), Trace(Get(kA, "blendMode")), Set(kA, "blendMode", V(Avm1Int{258})),
          Trace(Get(kA, "blendMode")), Set(kA, "blendMode", V(Avm1Int{0})), Trace(Get(kA, "blendMode")),
          Set(kA, "blendMode", V(Avm1Int{15})), Trace(Get(kA, "blendMode")), Set(kA, "blendMode", V("add")),
          Trace(Get(kA, "blendMode"))},
         "normal|layer|layer||add"},
        {"LockRoot", 8, {Set(kA, "_lockroot", V(Avm1Int{1})), Trace(Get(kA, "_lockroot"))}, "true"},
    });
}

TEST(Avm1DisplayBuiltinsTest, ColorClass) {
    const Push color = P("c");
    RunScriptCases({
        {"SetAndGetRgb",
         8,
         {Var("c", New("Color", {kA})), Do(Call(color, "setRGB", {V(double(0xFF8000))})), Trace(Call(color, "getRGB")),
          Var("t", Call(color, "getTransform")), Trace(Get(P("t"), "ra")), Trace(Get(P("t"), "aa")),
          Trace(Get(P("t"), "rb")), Trace(Get(P("t"), "gb"))},
         "16744448|0|100|255|128"},
        {"TransformPercentages",
         8,
         {Var("c", New("Color", {kA})), Do(Call(color, "setTransform", {Obj({{"ra", V(Avm1Int{50})}})})),
          Trace(Get(Call(color, "getTransform"), "ra")),
          Do(Call(color, "setTransform", {Obj({{"ra", V(Avm1Int{33})}})})),
          Trace(Get(Call(color, "getTransform"), "ra")),
          Do(Call(color, "setTransform", {Obj({{"ra", V(Avm1Int{12800})}})})),
          Trace(Get(Call(color, "getTransform"), "ra"))},
         "50|32.8125|-12800"},
        {"OffsetsSpill",
         8,
         {Var("c", New("Color", {kA})), Do(Call(color, "setTransform", {Obj({{"rb", V(Avm1Int{-1})}})})),
          Trace(Call(color, "getRGB")), Do(Call(color, "setTransform", {Obj({{"rb", V(Avm1Int{300})}})})),
          Trace(Call(color, "getRGB")), Do(Call(color, "setTransform", {Obj({{"rb", V(1e300)}})})),
          Trace(Call(color, "getRGB"))},
         "-65536|19660800|0"},
        {"NonNumericMultiplier",
         8,
         {Var("c", New("Color", {kA})), Do(Call(color, "setTransform", {Obj({{"ra", V("abc")}})})),
          Trace(Get(Call(color, "getTransform"), "ra"))},
         "0"},
        {"PathTarget",
         8,
         {Var("c", New("Color", {V("b")})), Do(Call(color, "setRGB", {V(Avm1Int{255})})),
          Trace(Call(New("Color", {kB}), "getRGB"))},
         "255"},
        {"NoTarget",
         8,
         {Var("c", New("Color")), Trace(Call(color, "getRGB")), Trace(Call(color, "getTransform"))},
         "undefined|undefined"},
        {"TargetIsHiddenAndFixed",
         8,
         {Var("c", New("Color", {kA})), Set(color, "target", V(Avm1Int{3})), Trace(TypeOf(Get(color, "target")))},
         "movieclip"},
    });
}

// The filters property copies a list of script filters to the clip and back.
TEST(Avm1DisplayBuiltinsTest, FiltersReachTheClipAndReadBack) {
    DisplayMovie movie(ClipMovie(8));
    // new flash.filters.BlurFilter(6, 2, 1)
    const Push blur = [](Avm1Assembler& as) {
        as.Push({Avm1Int{1}, Avm1Int{2}, Avm1Int{6}, Avm1Int{3}});
        P("flash.filters")(as);
        as.Push({std::string("BlurFilter")}).Op(Avm1Op::NewMethod);
    };
    EXPECT_EQ(movie.Run({Set(P("a"), "filters", Arr({blur})), Trace(Get(P("a.filters"), "length")),
                         Trace(Get(Get(P("a.filters"), "0"), "blurX")), Trace(Get(P("b.filters"), "length"))}),
              "1|6|0");
    Display::MovieClip* a = movie.Child(u"a");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->filters.size(), 1u);
    ASSERT_NE(a->filters[0], nullptr);
    // An empty list clears them.
    EXPECT_EQ(movie.Run({Set(P("a"), "filters", Arr({})), Trace(Get(P("a.filters"), "length"))}), "0");
    EXPECT_TRUE(a->filters.empty());
}

TEST(Avm1DisplayBuiltinsTest, ColorChangesTheClipTransform) {
    DisplayMovie movie(ClipMovie(8));
    movie.Run({Var("c", New("Color", {kA})), Do(Call(P("c"), "setRGB", {V(double(0x336699))}))});
    Display::MovieClip* a = movie.Child(u"a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->colorTransform.redMultiplier, 0.0f);
    EXPECT_FLOAT_EQ(a->colorTransform.redOffset, 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(a->colorTransform.blueOffset, 0x99 / 255.0f);
    EXPECT_EQ(a->colorTransform.alphaMultiplier, 1.0f);
    EXPECT_EQ(a->scriptTransformed, 1);
    // "target" is hidden from for-in and cannot be deleted.
    // Top-level variables live on the timeline.
    Avm1Object* rootObject = movie.context->WrapDisplayObject(movie.runtime->rootClip);
    Avm1Object* color = rootObject->GetMember(u"c", movie.context).AsObject();
    ASSERT_NE(color, nullptr);
    for (const std::u16string& name : color->GetEnumerableNames(movie.context)) EXPECT_NE(name, u"target");
    EXPECT_FALSE(color->DeleteMember(u"target", movie.context));
    EXPECT_TRUE(color->GetMember(u"target", movie.context).IsObject());
}

TEST(Avm1DisplayBuiltinsTest, StartDragConstrainsToTheOrderedRectangle) {
    DisplayMovie movie(ClipMovie(8));
    ASSERT_NE(movie.context->stage, nullptr);
    movie.Run({Do(Call(kA, "startDrag", {V(true), V(Avm1Int{10}), V(Avm1Int{10}), V(Avm1Int{0}), V(Avm1Int{0})}))});
    Display::SwfDragState* drag = movie.context->stage->dragState;
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(drag->target, movie.Child(u"a"));
    EXPECT_EQ(drag->hasBounds, 1);
    EXPECT_EQ(drag->bounds.xMin, 0);
    EXPECT_EQ(drag->bounds.xMax, 200);
    EXPECT_EQ(drag->bounds.yMax, 200);
    movie.Run({Do(Call(kA, "startDrag", {V(false), V(1e300), V(-1e300), V(std::nan("")), V(Avm1Int{0})}))});
    drag = movie.context->stage->dragState;
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(drag->bounds.xMin, INT32_MIN);
    movie.Run({Do(Call(kB, "stopDrag"))});
    EXPECT_EQ(movie.context->stage->dragState, nullptr);
}

TEST(Avm1DisplayBuiltinsTest, AttachFailureIsReported) {
    DisplayMovie movie(ClipMovie(8));
    movie.Run({Do(Call(kThis, "attachMovie", {V("missing"), V("x"), V(Avm1Int{1})})),
               Do(Call(kThis, "attachMovie", {V("box"), V("x"), V(Avm1Int{-20000})}))});
    ASSERT_EQ(movie.warnings.size(), 1u);
    EXPECT_EQ(movie.warnings[0], "attachMovie('missing') failed: no library symbol is exported under that name.");
}

// attachMovie of a symbol whose class is registered: the clip is built by the
// class, with the init object's members set before the constructor runs (the
// init object's own prototype link is not copied over the class's), all
// before attachMovie returns; onLoad comes after, once.
class Avm1AttachRegisteredClassTest : public Avm1HostTesting::Avm1RuntimeFixture {};

TEST_F(Avm1AttachRegisteredClassTest, AttachMovieRunsTheRegisteredConstructor) {
    using Testing::SwfRect;
    using Testing::SwfTagStream;
    using Testing::SwfWriter;
    SwfWriter writer(6, SwfRect{0, 4000, 0, 4000}, 12.0);
    SwfTagStream inner;
    inner.ShowFrame().End();
    writer.DefineSprite(11, 1, inner);
    CoreTesting::ExportAssets(writer, {{11, "Linkage"}});
    // trace(prefix + this[member])
    auto traceMember = [](Avm1Assembler& as, const std::string& prefix, const std::string& member) {
        as.Push({prefix, std::string("this")}).Op(Avm1Op::GetVariable);
        as.Push({member}).Op(Avm1Op::GetMember).Op(Avm1Op::Add2).Op(Avm1Op::Trace);
    };
    Avm1Assembler script;
    script.DefineFunction("Ctor", {}, [&](Avm1Assembler& f) {
        traceMember(f, "ctor ", "_name");
        traceMember(f, "speed ", "speed");
        f.Push({std::string("this")}).Op(Avm1Op::GetVariable);
        f.Push({std::string("Ctor")}).Op(Avm1Op::GetVariable).Op(Avm1Op::InstanceOf).Op(Avm1Op::Trace);
    });
    script.Push({std::string("Ctor")}).Op(Avm1Op::GetVariable);
    script.Push({std::string("prototype")}).Op(Avm1Op::GetMember).Push({std::string("onLoad")});
    script.DefineFunction("", {}, [&](Avm1Assembler& f) { traceMember(f, "onLoad ", "_name"); });
    script.Op(Avm1Op::SetMember);
    script.Push({std::string("Ctor")}).Op(Avm1Op::GetVariable);
    script.Push({std::string("Linkage"), Avm1Int{2}, std::string("Object")}).Op(Avm1Op::GetVariable);
    script.Push({std::string("registerClass")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Pop);
    Obj({{"speed", V(Avm1Int{7})}})(script);
    script.Push({Avm1Int{5}, std::string("m"), std::string("Linkage"), Avm1Int{4}, std::string("this")});
    script.Op(Avm1Op::GetVariable).Push({std::string("attachMovie")}).Op(Avm1Op::CallMethod);
    script.Push({std::string("speed")}).Op(Avm1Op::GetMember);
    script.Push({std::string("after ")}).Op(Avm1Op::StackSwap).Op(Avm1Op::Add2).Op(Avm1Op::Trace);
    script.Op(Avm1Op::Stop);
    writer.DoAction(script.Build()).ShowFrame();
    writer.End();
    Load(writer.Build());

    Frame();
    Frame();
    EXPECT_EQ(Traced(), "ctor m\nspeed 7\ntrue\nafter 7\nonLoad m\n");
}

TEST(Avm1DisplayBuiltinsTest, MembersAreHiddenFromForIn) {
    DisplayMovie movie(ClipMovie(8));
    Avm1Object* prototype = movie.context->BuiltinSetForVersion(8)->movieClipPrototype;
    ASSERT_NE(prototype, nullptr);
    for (const std::u16string& name : prototype->GetEnumerableNames(movie.context))
        ADD_FAILURE() << Avm1Testing::Narrow(name) << " is enumerable";
}

TEST(Avm1DisplayBuiltinsTest, MasksConstructorsAndVersions) {
    RunScriptCases({
        {"SetMaskAndClear",
         8,
         {Trace(Call(kA, "setMask", {kB})), Trace(Call(kA, "setMask", {V(Avm1Null{})})),
          Trace(Call(kA, "setMask", {V("nowhere")})), Trace(Call(kA, "setMask"))},
         "true|true|false|undefined"},
        {"MovieClipConstructor",
         8,
         {Var("m", New("MovieClip")), Trace(Get(P("m"), "gotoAndStop")),
          Trace(Call(P("m"), "gotoAndStop", {V(Avm1Int{2})}))},
         "[type Function]|undefined"},
        {"SwfVersionOfPlainObject",
         8,
         {Var("o", Obj({})), Set(P("o"), "v", Get(kA, "getSWFVersion")), Trace(Call(P("o"), "v"))},
         "-1"},
    });
}

TEST(Avm1DisplayBuiltinsTest, ButtonDepthAndDeferredTabIndex) {
    DisplayMovie movie(ClipMovie(8));
    auto* button = GcNew<Display::ButtonObject>();
    button->SetNameString(u"btn");
    movie.runtime->rootClip->PlaceChildAtDepth(button, 16385);
    Avm1Object* buttonPrototype = movie.context->BuiltinSetForVersion(8)->buttonPrototype;
    EXPECT_FALSE(buttonPrototype->HasOwnMember(u"tabIndex", movie.context));
    Avm1Object* wrapped = movie.context->WrapDisplayObject(button);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_TRUE(buttonPrototype->HasOwnMember(u"tabIndex", movie.context));
    movie.context->GetGlobal()->SetMember(u"btn", Avm1Value::Object(wrapped), movie.context);
    const Push btn = P("btn");
    EXPECT_EQ(
        movie.Run({Trace(Call(btn, "getDepth")), Trace(Get(btn, "tabIndex")), Set(btn, "tabIndex", V(3.9)),
                   Trace(Get(btn, "tabIndex")), Set(btn, "tabIndex", V(true)), Trace(Get(btn, "tabIndex")),
                   Set(btn, "tabIndex", V("3")), Trace(Get(btn, "tabIndex")), Set(btn, "tabIndex", V(Avm1Null{})),
                   Trace(Get(btn, "tabIndex")), Trace(Get(btn, "useHandCursor")), Set(btn, "blendMode", V(Avm1Int{0})),
                   Trace(Get(btn, "blendMode")), Set(btn, "blendMode", V(Avm1Int{15})), Trace(Get(btn, "blendMode"))}),
        "1|undefined|3|1|-2147483648|undefined|true|normal|");
    std::vector<std::u16string> names = buttonPrototype->GetEnumerableNames(movie.context);
    EXPECT_NE(std::find(names.begin(), names.end(), u"getDepth"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), u"tabIndex"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), u"constructor"), names.end());
}

TEST(Avm1DisplayBuiltinsTest, EachBuiltinSetGetsItsOwnClasses) {
    DisplayMovie movie(ClipMovie(8));
    Avm1BuiltinSet* old = movie.context->BuiltinSetForVersion(6);
    Avm1BuiltinSet* current = movie.context->BuiltinSetForVersion(8);
    const Avm1Value oldColor = old->global->GetOwnValue(u"Color", movie.context);
    const Avm1Value newColor = current->global->GetOwnValue(u"Color", movie.context);
    ASSERT_TRUE(oldColor.IsObject());
    ASSERT_TRUE(newColor.IsObject());
    EXPECT_NE(oldColor.AsObject(), newColor.AsObject());
    EXPECT_TRUE(old->movieClipPrototype->HasOwnMember(u"attachMovie", movie.context));
    EXPECT_TRUE(old->global->HasOwnMember(u"MovieClip", movie.context));
    EXPECT_TRUE(old->global->HasOwnMember(u"Button", movie.context));
}

TEST(Avm1DisplayBuiltinsTest, AttachBitmapTakesLiveSurfacesAtUsableDepths) {
    DisplayMovie movie(ClipMovie(8));
    auto surface = std::make_shared<Display::SwfBitmapSurface>(4, 4, true, 0xFF00FF00u);
    auto disposed = std::make_shared<Display::SwfBitmapSurface>(4, 4, true, 0);
    disposed->disposed = true;
    // Stand-in BitmapData values: the texts "live" and "gone".
    Avm1DisplayMembers::StateOf(movie.context).bitmapSurfaceOf =
        [&](const Avm1Value& value) -> std::shared_ptr<Display::SwfBitmapSurface> {
        const std::u16string& text = Avm1Value::AsString(value);
        return text == u"live" ? surface : text == u"gone" ? disposed : nullptr;
    };
    movie.Run({Do(Call(kA, "attachBitmap", {V("live"), V(Avm1Int{3}), V("always"), V(true)})),
               Do(Call(kA, "attachBitmap", {V("gone"), V(Avm1Int{4})})),
               Do(Call(kA, "attachBitmap", {V("live"), V(Avm1Int{-20000})})),
               Do(Call(kA, "attachBitmap", {V("live"), V(Avm1Int{2147483647})}))});
    Display::MovieClip* a = movie.Child(u"a");
    ASSERT_NE(a, nullptr);
    Display::DisplayObject* const* placed = a->depthMap.Find(16384 + 3);
    ASSERT_NE(placed, nullptr);
    auto* bitmap = dynamic_cast<Display::BitmapObject*>(*placed);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->surface, surface);
    EXPECT_EQ(bitmap->smoothing, 1);
    EXPECT_EQ(bitmap->pixelSnapping, Display::PixelSnapping::Always);
    std::size_t bitmaps = 0;
    for (Display::DisplayObject* child : a->children)
        if (dynamic_cast<Display::BitmapObject*>(child) != nullptr) ++bitmaps;
    EXPECT_EQ(bitmaps, 1u);
    Avm1DisplayMembers::StateOf(movie.context).bitmapSurfaceOf = nullptr;
}

// --- Drawing ---

Display::ShapeObject* DrawingShapeOf(Display::MovieClip* clip) {
    Display::DisplayObject* const* child = clip->depthMap.Find(Display::kDrawingShapeDepth);
    return child != nullptr ? dynamic_cast<Display::ShapeObject*>(*child) : nullptr;
}

TEST(Avm1DisplayBuiltinsTest, DrawingFillsTheShapeTheRendererReads) {
    DisplayMovie movie(ClipMovie(8));
    const Push c = P("this.c");
    movie.Run({Do(Call(kThis, "createEmptyMovieClip", {V("c"), V(Avm1Int{1})})),
               Do(Call(c, "beginFill", {V(double(0xFF0000)), V(Avm1Int{50})})),
               Do(Call(c, "moveTo", {V(Avm1Int{0}), V(Avm1Int{0})})),
               Do(Call(c, "lineTo", {V(Avm1Int{10}), V(Avm1Int{0})})),
               Do(Call(c, "lineTo", {V(Avm1Int{10}), V(Avm1Int{10})}))});
    Display::MovieClip* clip = movie.Child(u"c");
    ASSERT_NE(clip, nullptr);
    Display::ShapeObject* shape = DrawingShapeOf(clip);
    ASSERT_NE(shape, nullptr);
    ASSERT_TRUE(shape->shapeData);
    EXPECT_GT(shape->drawingVersion, 0);
    const Tags::SwfShapeData& data = *shape->shapeData;
    ASSERT_EQ(data.FillStyles.size(), 1u);
    EXPECT_EQ(data.FillStyles[0]->Color, 0x800000FFu);  // red 255, alpha 128
    ASSERT_EQ(data.Edges.size(), 3u);                   // two lines and the closing edge
    EXPECT_EQ(data.Edges[2].StartX, 200.0f);
    EXPECT_EQ(data.Edges[2].StartY, 200.0f);
    EXPECT_EQ(data.Edges[2].EndX, 0.0f);
    EXPECT_EQ(data.Edges[1].FillStyle1, 0);
    // Bounds come from the pending decoder.
    EXPECT_EQ(movie.Run({Trace(Get(Call(c, "getBounds"), "xMax"))}), "10");
    const int32_t version = shape->drawingVersion;
    movie.Run({Do(Call(c, "clear"))});
    EXPECT_GT(shape->drawingVersion, version);
    EXPECT_TRUE(shape->shapeData->Edges.empty());
    EXPECT_EQ(movie.Run({Trace(Get(Call(c, "getBounds"), "xMax"))}), "6710886.35");
}

TEST(Avm1DisplayBuiltinsTest, DrawingArgumentEdgeCases) {
    struct Case {
        const char* name;
        std::vector<Push> calls;  // on this.c
        size_t fills;
        uint32_t color;
        size_t edges;
    };
    auto on = [](const char* method, std::vector<Push> args = {}) { return Do(Call(P("this.c"), method, args)); };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"HighBitsIgnored", {on("beginFill", {V(double(0x1FF0000))})}, 1, 0xFF0000FFu, 0},
        {"NaNIsBlack", {on("beginFill", {V(nan)})}, 1, 0xFF000000u, 0},
        {"OutOfRangeIsBlack", {on("beginFill", {V(4294967295.0)})}, 1, 0xFF000000u, 0},
        {"AlphaRoundsHalfToEven", {on("beginFill", {V(Avm1Int{0}), V(Avm1Int{30})})}, 1, 0x4C000000u, 0},
        {"NoArgumentsEndsFill", {on("beginFill")}, 0, 0, 0},
        {"HugeCoordinatesSaturate",
         {on("lineStyle", {V(Avm1Int{1})}), on("moveTo", {V(1e9), V(-1e9)}), on("lineTo", {V(nan), V(1e300)})},
         0,
         0,
         1},
        {"GradientNeedsFiveArguments",
         {on("beginGradientFill", {V("linear"), Arr({V(Avm1Int{0})}), Arr({V(Avm1Int{100})}), Arr({V(Avm1Int{0})})})},
         0,
         0,
         0},
        {"GradientRatioOutOfRange",
         {on("beginGradientFill",
             {V("linear"), Arr({V(Avm1Int{0})}), Arr({V(Avm1Int{100})}), Arr({V(Avm1Int{256})}), Obj({})})},
         0,
         0,
         0},
        {"GradientNamesAreCaseSensitive",
         {on("beginGradientFill",
             {V("Linear"), Arr({V(Avm1Int{0})}), Arr({V(Avm1Int{100})}), Arr({V(Avm1Int{0})}), Obj({})})},
         0,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayMovie movie(ClipMovie(8));
        std::vector<Push> statements = {Do(Call(kThis, "createEmptyMovieClip", {V("c"), V(Avm1Int{1})}))};
        statements.insert(statements.end(), c.calls.begin(), c.calls.end());
        movie.Run(statements);
        Display::ShapeObject* shape = DrawingShapeOf(movie.Child(u"c"));
        ASSERT_NE(shape, nullptr);
        const Tags::SwfShapeData& data = *shape->shapeData;
        ASSERT_EQ(data.FillStyles.size(), c.fills);
        if (c.fills > 0) {
            EXPECT_EQ(data.FillStyles[0]->Color, c.color);
        }
        EXPECT_EQ(data.Edges.size(), c.edges);
    }
}

TEST(Avm1DisplayBuiltinsTest, LineStylesAndGradientListsByVersion) {
    auto on = [](const char* method, std::vector<Push> args = {}) { return Do(Call(P("this.c"), method, args)); };
    auto gradient = [&](Push colors, Push alphas, Push ratios, std::vector<Push> extra = {}) {
        std::vector<Push> args = {V("linear"), colors, alphas, ratios, Obj({})};
        args.insert(args.end(), extra.begin(), extra.end());
        return on("beginGradientFill", args);
    };
    struct Case {
        const char* name;
        uint8_t version;
        std::vector<Push> calls;
        std::function<void(const Tags::SwfShapeData&)> check;
    };
    const std::vector<Case> cases = {
        {"NoThickness",
         8,
         {on("lineStyle"), on("lineTo", {V(Avm1Int{5}), V(Avm1Int{0})})},
         [](const Tags::SwfShapeData& d) {
             EXPECT_TRUE(d.LineStyles.empty());
             ASSERT_EQ(d.Edges.size(), 1u);
             EXPECT_EQ(d.Edges[0].LineStyle, -1);
         }},
        {"ThicknessTwoIsBlackOpaque",
         8,
         {on("lineStyle", {V(Avm1Int{2})})},
         [](const Tags::SwfShapeData& d) {
             ASSERT_EQ(d.LineStyles.size(), 1u);
             EXPECT_EQ(d.LineStyles[0]->Width, 40);
             EXPECT_EQ(d.LineStyles[0]->Color, 0xFF000000u);
             EXPECT_EQ(d.LineStyles[0]->MiterLimitFactor, 3.0f);
         }},
        {"ScaleCapsJoints",
         8,
         {on("lineStyle", {V(Avm1Int{1}), V(Avm1Int{255}), V(Avm1Int{100}), V(false), V("none"), V("square"),
                           V("miter"), V(std::nan(""))})},
         [](const Tags::SwfShapeData& d) {
             ASSERT_EQ(d.LineStyles.size(), 1u);
             const Tags::SwfLineStyle& line = *d.LineStyles[0];
             EXPECT_TRUE(line.NoHScale);
             EXPECT_TRUE(line.NoVScale);
             EXPECT_EQ(line.StartCap, 2);
             EXPECT_EQ(line.Join, 2);
             EXPECT_EQ(line.MiterLimitFactor, 3.0f);
             EXPECT_EQ(line.Color, 0xFFFF0000u);
         }},
        {"SixArgumentsBelowSwf8DoNothing",
         7,
         {gradient(Arr({V(Avm1Int{0})}), Arr({V(Avm1Int{100})}), Arr({V(Avm1Int{0})}), {V("pad")})},
         [](const Tags::SwfShapeData& d) { EXPECT_TRUE(d.FillStyles.empty()); }},
        {"StringColourIsBlackInSwf7",
         7,
         {gradient(Arr({V("255")}), Arr({V(Avm1Int{100})}), Arr({V(Avm1Int{0})}))},
         [](const Tags::SwfShapeData& d) {
             ASSERT_EQ(d.FillStyles.size(), 1u);
             EXPECT_EQ(d.FillStyles[0]->Gradient->Records[0].Color, 0xFF000000u);
         }},
        {"StringColourConvertsInSwf8",
         8,
         {gradient(Arr({V("255")}), Arr({V(Avm1Int{100})}), Arr({V(Avm1Int{0})}))},
         [](const Tags::SwfShapeData& d) {
             ASSERT_EQ(d.FillStyles.size(), 1u);
             EXPECT_EQ(d.FillStyles[0]->Gradient->Records[0].Color, 0xFFFF0000u);
         }},
        {"ShorterAlphasDoNothing",
         8,
         {gradient(Arr({V(Avm1Int{0}), V(Avm1Int{1})}), Arr({V(Avm1Int{100})}), Arr({V(Avm1Int{0}), V(Avm1Int{9})}))},
         [](const Tags::SwfShapeData& d) { EXPECT_TRUE(d.FillStyles.empty()); }},
        {"EmptyListsBeginAGradientWithoutStops",
         8,
         {gradient(Arr({}), Arr({}), Arr({}))},
         [](const Tags::SwfShapeData& d) {
             ASSERT_EQ(d.FillStyles.size(), 1u);
             EXPECT_TRUE(d.FillStyles[0]->Gradient->Records.empty());
         }},
        {"FocalRatioQuantisesToPlainRadial",
         8,
         {on("beginGradientFill", {V("radial"), Arr({V(Avm1Int{0})}), Arr({V(Avm1Int{100})}), Arr({V(Avm1Int{0})}),
                                   Obj({}), V("pad"), V("RGB"), V(0.001)})},
         [](const Tags::SwfShapeData& d) {
             ASSERT_EQ(d.FillStyles.size(), 1u);
             EXPECT_EQ(d.FillStyles[0]->Type, 0x12);
         }},
        {"NonObjectMatrixDoesNothing",
         8,
         {on("beginFill", {V(Avm1Int{255})}),
          on("beginGradientFill",
             {V("linear"), Arr({V(Avm1Int{0})}), Arr({V(Avm1Int{100})}), Arr({V(Avm1Int{0})}), V(Avm1Int{3})}),
          on("lineTo", {V(Avm1Int{5}), V(Avm1Int{5})})},
         [](const Tags::SwfShapeData& d) {
             ASSERT_EQ(d.FillStyles.size(), 1u);
             EXPECT_EQ(d.Edges[0].FillStyle1, 0);  // the solid fill stays current
         }},
        {"LineGradientNeedsAThickLine",
         8,
         {on("lineGradientStyle",
             {V("linear"), Arr({V(Avm1Int{0})}), Arr({V(Avm1Int{100})}), Arr({V(Avm1Int{0})}), Obj({})}),
          on("lineStyle", {V(Avm1Int{3})}),
          on("lineGradientStyle", {V("radial"), Arr({V(Avm1Int{0})}), Arr({V(Avm1Int{100})}), Arr({V(Avm1Int{0})}),
                                   Obj({}), V("pad"), V("RGB"), V(Avm1Int{3})})},
         [](const Tags::SwfShapeData& d) {
             ASSERT_EQ(d.LineStyles.size(), 2u);
             EXPECT_TRUE(d.LineStyles[1]->HasFill);
             EXPECT_EQ(d.LineStyles[1]->Fill->Type, 0x13);
             EXPECT_EQ(d.LineStyles[1]->Fill->Gradient->FocalPoint, 1.0f);
             EXPECT_EQ(d.LineStyles[1]->Width, 60);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayMovie movie(ClipMovie(c.version));
        std::vector<Push> statements = {Do(Call(kThis, "createEmptyMovieClip", {V("c"), V(Avm1Int{1})})),
                                        on("moveTo", {V(Avm1Int{0}), V(Avm1Int{0})})};
        statements.insert(statements.end(), c.calls.begin(), c.calls.end());
        movie.Run(statements);
        Display::ShapeObject* shape = DrawingShapeOf(movie.Child(u"c"));
        ASSERT_NE(shape, nullptr);
        c.check(*shape->shapeData);
    }
}

TEST(Avm1DisplayBuiltinsTest, SaturatedDrawingHasBoundsAndNoOverflow) {
    DisplayMovie movie(ClipMovie(8));
    const Push c = P("this.c");
    movie.Run({Do(Call(kThis, "createEmptyMovieClip", {V("c"), V(Avm1Int{1})})), Do(Call(c, "lineStyle", {V(1e30)})),
               Do(Call(c, "moveTo", {V(1e9), V(-1e9)})),
               Do(Call(c, "curveTo", {V(-1e300), V(1e300), V(Avm1Int{0}), V(Avm1Int{0})}))});
    Display::ShapeObject* shape = DrawingShapeOf(movie.Child(u"c"));
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->shapeData->Edges.size(), 1u);
    EXPECT_EQ(shape->shapeData->Edges[0].StartX, 2147483648.0f);
    EXPECT_EQ(shape->shapeData->Edges[0].StartY, -2147483648.0f);
    // The width of a line too wide for the record is dropped to 0 instead of wrapping.
    EXPECT_EQ(shape->shapeData->LineStyles[0]->Width, 0);
    const Types::TwipsRect bounds = shape->GetLocalBounds();
    EXPECT_LE(bounds.xMin, bounds.xMax);
}

TEST(Avm1DisplayBuiltinsTest, GradientFillRecordsAndMatrix) {
    DisplayMovie movie(ClipMovie(8));
    const Push c = P("this.c");
    std::vector<Push> colors, alphas, ratios;
    for (int i = 0; i < 20; ++i) {
        colors.push_back(V(Avm1Int{i}));
        alphas.push_back(V(Avm1Int{50}));
        ratios.push_back(V(Avm1Int{i * 10}));
    }
    const Push box = Obj({{"matrixType", V("box")},
                          {"w", V(Avm1Int{100})},
                          {"h", V(Avm1Int{50})},
                          {"r", V(Avm1Int{0})},
                          {"x", V(Avm1Int{10})},
                          {"y", V(Avm1Int{20})}});
    movie.Run(
        {Do(Call(kThis, "createEmptyMovieClip", {V("c"), V(Avm1Int{1})})),
         Do(Call(c, "beginGradientFill",
                 {V("radial"), Arr(colors), Arr(alphas), Arr(ratios), box, V("reflect"), V("linearRGB"), V(0.5)}))});
    Display::ShapeObject* shape = DrawingShapeOf(movie.Child(u"c"));
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->shapeData->FillStyles.size(), 1u);
    const Tags::SwfFillStyle& fill = *shape->shapeData->FillStyles[0];
    EXPECT_EQ(fill.Type, 0x13);
    ASSERT_TRUE(fill.Gradient);
    EXPECT_EQ(fill.Gradient->Records.size(), 15u);  // capped as the renderers expect
    EXPECT_EQ(fill.Gradient->Records[1].Ratio, 10);
    EXPECT_EQ(fill.Gradient->Records[1].Color, 0x7F010000u);  // blue 1, alpha 127
    EXPECT_EQ(fill.Gradient->SpreadMode, 1);
    EXPECT_EQ(fill.Gradient->InterpolationMode, 1);
    EXPECT_FLOAT_EQ(fill.Gradient->FocalPoint, 0.5f);
    EXPECT_FLOAT_EQ(fill.Matrix[0], static_cast<float>(100 / 1638.4));
    EXPECT_FLOAT_EQ(fill.Matrix[3], static_cast<float>(50 / 1638.4));
    EXPECT_FLOAT_EQ(fill.Matrix[4], 1200.0f);
    EXPECT_FLOAT_EQ(fill.Matrix[5], 900.0f);
}

TEST(Avm1DisplayBuiltinsTest, GradientOfSparseHugeArrayIsBounded) {
    DisplayMovie movie(ClipMovie(8));
    const Push c = P("this.c");
    // Arrays whose length was set to 2^31 - 1: no records beyond the cap are made.
    movie.Run({Do(Call(kThis, "createEmptyMovieClip", {V("c"), V(Avm1Int{1})})), Var("k", Arr({})),
               Set(P("k"), "length", V(Avm1Int{2147483647})),
               Do(Call(c, "beginGradientFill", {V("linear"), P("k"), P("k"), P("k"), Obj({})}))});
    Display::ShapeObject* shape = DrawingShapeOf(movie.Child(u"c"));
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->shapeData->FillStyles.size(), 1u);
    EXPECT_EQ(shape->shapeData->FillStyles[0]->Gradient->Records.size(), 15u);
}

TEST(Avm1DisplayBuiltinsTest, DuplicateCopiesTheDrawing) {
    DisplayMovie movie(ClipMovie(8));
    const Push c = P("this.c");
    movie.Run({Do(Call(kThis, "createEmptyMovieClip", {V("c"), V(Avm1Int{1})})),
               Do(Call(c, "beginFill", {V(Avm1Int{255})})), Do(Call(c, "lineTo", {V(Avm1Int{10}), V(Avm1Int{0})})),
               Do(Call(c, "lineTo", {V(Avm1Int{10}), V(Avm1Int{10})})),
               Do(Call(c, "duplicateMovieClip", {V("c2"), V(Avm1Int{2})})),
               Do(Call(P("this.c2"), "lineTo", {V(Avm1Int{0}), V(Avm1Int{20})}))});
    Display::ShapeObject* source = DrawingShapeOf(movie.Child(u"c"));
    Display::ShapeObject* copy = DrawingShapeOf(movie.Child(u"c2"));
    ASSERT_NE(source, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(source->shapeData, copy->shapeData);
    EXPECT_NE(source->shapeData->FillStyles[0], copy->shapeData->FillStyles[0]);
    EXPECT_EQ(source->shapeData->Edges.size(), 3u);
    EXPECT_EQ(copy->shapeData->Edges.size(), 4u);
    EXPECT_GT(copy->drawingVersion, 0);
    // The copy's bounds are its own drawing's, never the undecoded source's.
    EXPECT_EQ(source->GetLocalBounds().xMax, 200);
    EXPECT_EQ(copy->GetLocalBounds().yMax, 400);
    EXPECT_EQ(movie.Run({Trace(Get(Call(P("this.c2"), "getBounds"), "yMax"))}), "20");
    // A copy made while the source's bounds were still pending starts with decoded bounds.
    EXPECT_EQ(movie.Run({Do(Call(c, "lineTo", {V(Avm1Int{30}), V(Avm1Int{0})})),
                         Do(Call(c, "duplicateMovieClip", {V("c3"), V(Avm1Int{3})})),
                         Trace(Get(Call(P("this.c3"), "getBounds"), "xMax"))}),
              "30");
}

// --- Helpers ---

TEST(Avm1DisplayBuiltinsTest, DepthConversionsWrapInsteadOfOverflowing) {
    EXPECT_EQ(Avm1DisplayBuiltins::ToInternalDepth(-16384), 0);
    EXPECT_TRUE(Avm1DisplayBuiltins::IsValidDepth(0));
    EXPECT_FALSE(Avm1DisplayBuiltins::IsValidDepth(2130706429));
    EXPECT_TRUE(Avm1DisplayBuiltins::IsValidDepth(2130706428));
    EXPECT_EQ(Avm1DisplayBuiltins::ToInternalDepth(-16385), -1);
    EXPECT_FALSE(Avm1DisplayBuiltins::IsValidDepth(-1));
    EXPECT_EQ(Avm1DisplayBuiltins::ToInternalDepth(2147483647), INT32_MIN + 16383);
    EXPECT_FALSE(Avm1DisplayBuiltins::IsValidDepth(Avm1DisplayBuiltins::ToInternalDepth(2147483647)));
    EXPECT_EQ(Avm1DisplayBuiltins::ToScriptDepth(INT32_MIN), INT32_MAX - 16383);
}

TEST(Avm1DisplayBuiltinsTest, DrawingReaders) {
    EXPECT_EQ(Avm1MovieClipDrawing::QuantizeFocalPointRatio(2), 1.0f);
    EXPECT_EQ(Avm1MovieClipDrawing::QuantizeFocalPointRatio(-0.999), -255.0f / 256.0f);
    EXPECT_EQ(Avm1MovieClipDrawing::QuantizeFocalPointRatio(0.001), 0.0f);
    EXPECT_EQ(Avm1MovieClipDrawing::QuantizeFocalPointRatio(std::nan("")), 0.0f);
    EXPECT_EQ(Avm1MovieClipDrawing::QuantizeFocalPointRatio(1e300), 1.0f);
    EXPECT_EQ(Avm1MovieClipDrawing::ParseSpreadMethod(u"reflect"), 1);
    EXPECT_EQ(Avm1MovieClipDrawing::ParseSpreadMethod(u"repeat"), 2);
    EXPECT_EQ(Avm1MovieClipDrawing::ParseSpreadMethod(u"Repeat"), 0);
    EXPECT_EQ(Avm1MovieClipDrawing::PackColor(0xFF0000, 50), 0x800000FFu);
    EXPECT_EQ(Avm1MovieClipDrawing::PackColor(0x00FF00, std::nanf("")), 0x0000FF00u);
    EXPECT_EQ(Avm1GraphicsSurface::ToTwips(1e9), 2147483648.0f);
    EXPECT_EQ(Avm1GraphicsSurface::ToTwips(-1e9), -2147483648.0f);
    EXPECT_EQ(Avm1GraphicsSurface::ToTwips(std::nan("")), 0.0f);
    EXPECT_EQ(Avm1GraphicsSurface::ToTwips(0.07), 1.0f);
}

TEST(Avm1DisplayBuiltinsTest, MemberNameLists) {
    EXPECT_EQ(Avm1DisplayBuiltins::RectangleLabels(), (std::vector<std::u16string>{u"x", u"y", u"w", u"h"}));
    EXPECT_EQ(Avm1DisplayBuiltins::ContextMenuBuiltInItems().size(), 8u);
    EXPECT_EQ(Avm1DisplayBuiltins::ContextMenuBuiltInItems().front(), u"print");
    EXPECT_EQ(Avm1DisplayBuiltins::ColorTransformMembers().front(), u"alphaMultiplier");
    EXPECT_EQ(Avm1DisplayBuiltins::MatrixMembers().back(), u"ty");
}

class Avm1DisplayMembersTest : public Avm1Testing::ScriptTest {};

TEST_F(Avm1DisplayMembersTest, DeferredInstallersRunOnceInOrder) {
    Avm1Context* context = Context(8);
    Avm1Object* prototype = Keep(Avm1Object::Create());
    std::string order;
    Avm1DisplayMembers::AddDeferredInstaller(context, prototype, [&] {
        order += "1";
        Avm1DisplayMembers::AddDeferredInstaller(context, prototype, [&] { order += "3"; });
    });
    Avm1DisplayMembers::AddDeferredInstaller(context, prototype, [&] { order += "2"; });
    Avm1DisplayMembers::RunDeferredInstallers(context, prototype);
    EXPECT_EQ(order, "12");
    Avm1DisplayMembers::RunDeferredInstallers(context, prototype);
    EXPECT_EQ(order, "123");
    Avm1DisplayMembers::RunDeferredInstallers(context, prototype);
    EXPECT_EQ(order, "123");
}

TEST_F(Avm1DisplayMembersTest, ConstructorWithAndWithoutNew) {
    Avm1Context* context = Context(8);
    Avm1Object* prototype = Keep(Avm1Object::Create());
    int runs = 0;
    Avm1Function* constructor = Keep(Avm1DisplayBuiltins::Constructor(
        u"Thing", prototype, context, [&](Avm1Context*, Avm1Object*, const std::vector<Avm1Value>&) { ++runs; }));
    const Avm1Value made = constructor->native(context, Avm1Value(), {});
    ASSERT_TRUE(made.IsObject());
    EXPECT_EQ(made.AsObject()->prototype, prototype);
    Avm1Object* existing = Keep(Avm1Object::Create());
    Avm1Object* other = Keep(Avm1Object::Create());
    existing->SetPrototype(other);
    EXPECT_EQ(constructor->native(context, Avm1Value::Object(existing), {}).AsObject(), existing);
    EXPECT_EQ(existing->prototype, other);
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(prototype->GetEnumerableNames(context).empty());
}

}  // namespace Avm1DisplayBuiltinsTestsDetail
}  // namespace Veltrane::Avm1

namespace Veltrane::Avm1 {
namespace Avm1DisplayBuiltinsTestsDetail {

TEST_F(Avm1DisplayMembersTest, NewDrawingsStartAtDistinctPositiveVersions) {
    // A dead shape's cached mesh is found by address and version: two shapes
    // must not start their drawings at the same version.
    auto* first = Keep(Display::ShapeObject::Create());
    auto* second = Keep(Display::ShapeObject::Create());
    Avm1GraphicsSurface* a = Keep(Avm1GraphicsSurface::Create(first));
    Avm1GraphicsSurface* b = Keep(Avm1GraphicsSurface::Create(second));
    a->LineTo(1, 1);
    b->LineTo(1, 1);
    EXPECT_GT(first->drawingVersion, 0);
    EXPECT_GT(second->drawingVersion, 0);
    EXPECT_NE(first->drawingVersion, second->drawingVersion);
    first->drawingVersion = INT32_MAX;
    a->LineTo(2, 2);
    EXPECT_EQ(first->drawingVersion, 1);
}

TEST_F(Avm1DisplayMembersTest, EdgesAreCappedAndTheClosingEdgeFollows) {
    auto* shape = Keep(Display::ShapeObject::Create());
    Avm1GraphicsSurface* surface = Keep(Avm1GraphicsSurface::Create(shape));
    surface->BeginFill(0xFF0000FFu);
    surface->LineTo(0.01, 0);  // within half a twip of the start: no closing edge
    EXPECT_EQ(surface->Data()->Edges.size(), 1u);
    surface->LineTo(10, 0);
    surface->MoveTo(20, 20);  // the closing edge of the first subpath stays
    surface->LineTo(30, 20);
    EXPECT_EQ(surface->Data()->Edges.size(), 5u);
    surface->Clear();
    surface->EndFill();
    for (std::size_t i = 0; i < Avm1GraphicsSurface::kMaxEdges + 10; ++i)
        surface->LineTo(static_cast<double>(i % 7), 0);
    EXPECT_EQ(surface->Data()->Edges.size(), Avm1GraphicsSurface::kMaxEdges);
    surface->LineStyle(0, false, false, u"", u"", 0, 3, u"");
    surface->LineGradientStyle(0x10, std::make_shared<Tags::SwfGradient>(), Types::Matrix2D{});
    EXPECT_TRUE(surface->Data()->LineStyles.empty());  // no line style to extend
}

}  // namespace Avm1DisplayBuiltinsTestsDetail
}  // namespace Veltrane::Avm1
