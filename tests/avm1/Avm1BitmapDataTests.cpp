// flash.display.BitmapData through the interpreter: construction limits,
// pixel access, fills and copies, noise, comparison, and the hostile cases
// (disposed bitmaps, huge sizes, octaves and offsets).
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "avm1/Avm1BitmapData.h"
#include "avm1/Avm1FilterObject.h"
#include "base/GcHeap.h"
#include "display/MovieClip.h"
#include "display/ShapeObject.h"
#include "display/TextFieldObject.h"
#include "display/SwfBitmapSurface.h"
#include "tags/SwfPlaceCommand.h"
#include "tests/avm1/Avm1DisplayScriptHarness.h"

namespace Veltrane::Avm1 {
namespace Avm1BitmapDataTestsDetail {

using namespace Avm1Script;

E BD(std::vector<E> arguments) { return New("flash.display.BitmapData", std::move(arguments)); }
E BD(double w, double h) { return BD({Num(w), Num(h)}); }
E Rect(double x, double y, double w, double h) {
    return Obj({{"x", Num(x)}, {"y", Num(y)}, {"width", Num(w)}, {"height", Num(h)}});
}
E Pt(double x, double y) { return Obj({{"x", Num(x)}, {"y", Num(y)}}); }
E Hex(E value) { return CallValue("hex", {value}); }
E Px(const std::string& bitmap, double x, double y) { return Call(V(bitmap), "getPixel32", {Num(x), Num(y)}); }

TEST(Avm1BitmapDataTest, ConstructionLimits) {
    RunCases(
        {
            {"MaxBelow10", {Tr(M(BD(2880, 2880), "width"))}, "2880", 8},
            {"TooWideBelow10", {Tr(TypeOf(BD(2881, 1)))}, "undefined", 8},
            {"Swf10Area", {Tr(M(BD(8191, 2048), "height"))}, "2048", 10},
            {"Swf10Side", {Tr(TypeOf(BD(8192, 1)))}, "undefined", 10},
            {"Swf10AreaRefused", {Tr(TypeOf(BD(4096, 4096)))}, "undefined", 10},
            {"Swf10AreaAccepted", {Tr(M(BD(4096, 4095), "width"))}, "4096", 10},
            {"ZeroWidth", {Tr(TypeOf(BD(0, 10)))}, "undefined"},
            {"NegativeHeight", {Tr(TypeOf(BD(10, -1)))}, "undefined"},
            {"NaNWidth", {Tr(TypeOf(BD({Txt("a"), Num(5)})))}, "undefined"},
            {"HugeWidth", {Tr(TypeOf(BD(1e300, 5)))}, "undefined"},
            {"InfiniteWidth", {Tr(TypeOf(BD(INFINITY, 5)))}, "undefined"},
            {"Truncated", {Set("b", BD(2.9, 2.9)), Tr(M(V("b"), "width")), Tr(M(V("b"), "height"))}, "2|2"},
            {"DefaultsTransparentWhite",
             {Set("b", BD(4, 4)), Tr(M(V("b"), "transparent")), Tr(Px("b", 0, 0)),
              Tr(Call(V("b"), "getPixel", {Num(0), Num(0)}))},
             "true|-1|16777215"},
            {"EmptyStringOpaqueSwf8", {Tr(M(BD({Num(2), Num(2), Txt("")}), "transparent"))}, "false"},
            {"FillColour", {Tr(Hex(Px("b", 1, 1)))}, "ff102030"},
            {"TypeOf", {Tr(TypeOf(BD(1, 1)))}, "object"},
            {"Channels", {Tr(M(V("flash.display.BitmapData"), "ALPHA_CHANNEL"))}, "8"},
        },
        [](ScriptRunner& runner) {
            runner.Run({Set("b", BD({Num(2), Num(2), Bool(true), Num(static_cast<double>(0xFF102030u))}))});
        });
}

TEST(Avm1BitmapDataTest, PixelAccess) {
    RunCases({
        {"GetPixelOneArgument", {Set("b", BD(4, 4)), Tr(Call(V("b"), "getPixel", {Num(0)}))}, "-1"},
        {"GetPixelOutside", {Set("b", BD(4, 4)), Tr(Call(V("b"), "getPixel", {Num(-1), Num(0)}))}, "0"},
        {"SetPixelTwoArguments",
         {Set("b", BD(4, 4)), Tr(Call(V("b"), "setPixel", {Num(0), Num(0)})), Tr(Px("b", 0, 0))},
         "-1|-1"},
        {"SetPixelKeepsAlpha",
         {Set("b", BD({Num(4), Num(4), Bool(true), Num(0x80000000)})),
          Tr(Call(V("b"), "setPixel", {Num(1), Num(1), Num(0x123456)})), Tr(Hex(Px("b", 1, 1)))},
         "0|80123456"},
        {"SetPixel32Opaque",
         {Set("b", BD({Num(4), Num(4), Bool(false)})),
          Do(Call(V("b"), "setPixel32", {Num(1), Num(1), Num(static_cast<double>(0x80112233u))})),
          Tr(Hex(Px("b", 1, 1)))},
         "ff112233"},
        {"SetPixel32Transparent",
         {Set("b", BD(4, 4)), Do(Call(V("b"), "setPixel32", {Num(1), Num(1), Num(static_cast<double>(0xFF112233u))})),
          Tr(Hex(Px("b", 1, 1)))},
         "ff112233"},
        {"OutsideWritesIgnored",
         {Set("b", BD(4, 4)), Tr(Call(V("b"), "setPixel32", {Num(1e12), Num(-5), Num(0)})), Tr(Px("b", 3, 3))},
         "0|-1"},
        {"OpaqueBlackNegative", {Set("b", BD({Num(1), Num(1), Bool(false), Num(0)})), Tr(Px("b", 0, 0))}, "-16777216"},
        {"Rectangle", {Tr(Call(M(BD(3, 5), "rectangle"), "toString"))}, "(x=0, y=0, w=3, h=5)"},
        {"CloneIndependent",
         {Set("a", BD(2, 2)), Set("b", Call(V("a"), "clone")), Do(Call(V("b"), "setPixel32", {Num(0), Num(0), Num(0)})),
          Tr(Px("a", 0, 0)), Tr(Px("b", 0, 0))},
         "-1|0"},
    });
}

TEST(Avm1BitmapDataTest, DisposedBitmapIsNeverRead) {
    RunCases({
        {"AfterDispose",
         {Set("b", BD(4, 4)), Tr(TypeOf(Call(V("b"), "dispose"))), Tr(M(V("b"), "width")), Tr(M(V("b"), "transparent")),
          Tr(Call(V("b"), "getPixel", {Num(0), Num(0)})), Tr(Call(V("b"), "dispose"))},
         "undefined|-1|-1|-1|-1"},
        {"DisposedSourceOfCopy",
         {Set("s", BD(4, 4)), Set("d", BD(4, 4)), Do(Call(V("s"), "dispose")),
          Tr(Call(V("d"), "copyPixels", {V("s"), Rect(0, 0, 4, 4), Pt(0, 0)})),
          Tr(Call(V("d"), "copyPixels", {Num(3), Rect(0, 0, 4, 4), Pt(0, 0)})), Tr(Call(V("d"), "draw", {V("s")})),
          Tr(Call(V("d"), "draw", {Num(5)})), Tr(Call(V("d"), "compare", {V("s")}))},
         "-3|-2|-3|-2|-2"},
        // A valueOf run while the arguments are read disposes the source: nothing is copied.
        {"DisposedWhileReadingArguments",
         {Set("s", BD({Num(4), Num(4), Bool(true), Num(0)})), Set("d", BD(4, 4)),
          Set("x", Obj({{"valueOf", Func({}, {Do(Call(V("s"), "dispose")), Return(Num(0))})}})),
          Tr(Call(V("d"), "copyPixels",
                  {V("s"), Obj({{"x", V("x")}, {"y", Num(0)}, {"width", Num(4)}, {"height", Num(4)}}), Pt(0, 0)})),
          Tr(Px("d", 0, 0))},
         "-3|-1"},
        {"ApplyFilterWithDisposedSource",
         {Set("s", BD({Num(4), Num(4), Bool(true), Num(0)})), Set("d", BD(4, 4)), Do(Call(V("s"), "dispose")),
          Tr(TypeOf(Call(V("d"), "applyFilter", {V("s"), Rect(0, 0, 4, 4), Pt(0, 0), Null()}))), Tr(Px("d", 0, 0))},
         "undefined|-1"},
    });
}

TEST(Avm1BitmapDataTest, FillsAndCopies) {
    RunCases({
        {"FillRect",
         {Set("b", BD(4, 4)), Tr(Call(V("b"), "fillRect", {Rect(1, 1, 2, 2), Num(0xFF00FF00)})), Tr(Hex(Px("b", 1, 1))),
          Tr(Hex(Px("b", 3, 3)))},
         "0|ff00ff00|ffffffff"},
        {"FillRectMissingHeight",
         {Set("b", BD(4, 4)),
          Tr(Call(V("b"), "fillRect", {Obj({{"x", Num(0)}, {"y", Num(0)}, {"width", Num(4)}}), Num(0)})),
          Tr(Px("b", 0, 0))},
         "-1|-1"},
        {"FillRectHugeClipped",
         {Set("b", BD(4, 4)),
          Tr(Call(V("b"), "fillRect", {Rect(2147483647, 2147483647, 2147483647, 2147483647), Num(0)})),
          Tr(Call(V("b"), "fillRect", {Rect(-2147483648.0, -2147483648.0, 2147483647, 2147483647), Num(0)})),
          Tr(Px("b", 3, 3))},
         "0|0|-1"},
        {"CopyPixels",
         {Set("s", BD({Num(2), Num(2), Bool(true), Num(0xFF0000FF)})), Set("d", BD(4, 4)),
          Tr(Call(V("d"), "copyPixels", {V("s"), Rect(0, 0, 2, 2), Pt(2, 2)})), Tr(Hex(Px("d", 3, 3))),
          Tr(Hex(Px("d", 1, 1)))},
         "0|ff0000ff|ffffffff"},
        {"CopyPixelsHugePoint",
         {Set("s", BD(2, 2)), Set("d", BD(4, 4)),
          Tr(Call(V("d"), "copyPixels", {V("s"), Rect(0, 0, 2147483647, 2147483647), Pt(1e20, -1e20)})),
          Tr(Call(V("d"), "copyPixels", {V("s"), Rect(-2147483648.0, 0, 2147483647, 2), Pt(2147483647, 0)}))},
         "0|0"},
        {"CopyPixelsBadAlphaIgnored",
         {Set("s", BD({Num(2), Num(2), Bool(true), Num(0xFF0000FF)})), Set("d", BD(2, 2)),
          Tr(Call(V("d"), "copyPixels", {V("s"), Rect(0, 0, 2, 2), Pt(0, 0), Num(4), Pt(0, 0)})),
          Tr(Hex(Px("d", 0, 0)))},
         "0|ff0000ff"},
        {"FloodFill",
         {Set("b", BD(4, 4)), Tr(Call(V("b"), "floodFill", {Num(0), Num(0), Num(0xFF000000)})),
          Tr(Call(V("b"), "floodFill", {Num(0), Num(0), Num(0xFF000000)})),
          Tr(Call(V("b"), "floodFill", {Num(-1), Num(0), Num(0)})), Tr(Px("b", 3, 3))},
         "1|0|0|-16777216"},
        {"ScrollExtremes",
         {Set("b", BD(4, 4)), Tr(Call(V("b"), "scroll", {Num(-2147483648.0), Num(2147483647)})),
          Tr(Call(V("b"), "scroll", {Num(1), Num(0)}))},
         "0|0"},
        {"ColorTransformNeedsClass",
         {Set("b", BD(2, 2)), Tr(Call(V("b"), "colorTransform", {Rect(0, 0, 2, 2), Obj({{"redMultiplier", Num(0)}})})),
          Tr(Call(V("b"), "colorTransform", {Obj({}), New("flash.geom.ColorTransform")}))},
         "-3|-2"},
        {"ColorTransform",
         {Set("b", BD(2, 2)),
          Tr(Call(V("b"), "colorTransform",
                  {Rect(-5, -5, 6, 6), New("flash.geom.ColorTransform",
                                           {Num(0), Num(1), Num(1), Num(1), Num(0), Num(0), Num(0), Num(0)})})),
          Tr(Hex(Px("b", 0, 0))), Tr(Hex(Px("b", 1, 1)))},
         "-1|ff00ffff|ffffffff"},
        {"MergeSixArguments",
         {Set("s", BD({Num(2), Num(2), Bool(true), Num(0xFF000000)})), Set("d", BD(2, 2)),
          Tr(Call(V("d"), "merge", {V("s"), Rect(0, 0, 2, 2), Pt(0, 0), Num(256), Num(256), Num(256)})),
          Tr(Hex(Px("d", 0, 0)))},
         "-1|ff000000"},
        {"ThresholdUnknownOperationIsLess",
         {Set("b", BD({Num(2), Num(2), Bool(true), Num(0xFF000010)})),
          Tr(Call(V("b"), "threshold",
                  {V("b"), Rect(0, 0, 2, 2), Pt(0, 0), Txt("=>"), Num(0xFF000020), Num(0xFFFF0000)}))},
         "4"},
        {"CopyChannel",
         {Set("s", BD({Num(2), Num(2), Bool(true), Num(0xFF110000)})),
          Set("d", BD({Num(2), Num(2), Bool(true), Num(0xFF000000)})),
          Tr(Call(V("d"), "copyChannel", {V("s"), Rect(0, 0, 2, 2), Pt(0, 0), Num(1), Num(4)})),
          Tr(Hex(Px("d", 1, 1)))},
         "-1|ff000011"},
        {"PaletteMap",
         {Set("b", BD({Num(1), Num(1), Bool(true), Num(0xFF010203)})), Set("red", Arr({})),
          SetM(V("red"), "1", Num(0x00AA0000)),
          Tr(Call(V("b"), "paletteMap", {V("b"), Rect(0, 0, 1, 1), Pt(0, 0), V("red")})), Tr(Hex(Px("b", 0, 0)))},
         "-1|ffaa0203"},
        {"PixelDissolveFourArguments",
         {Set("b", BD(2, 2)), Tr(Call(V("b"), "pixelDissolve", {V("b"), Rect(0, 0, 2, 2), Pt(0, 0), Num(1)}))},
         "-1"},
        {"PixelDissolveAll",
         {Set("b", BD(2, 2)),
          Do(Call(V("b"), "pixelDissolve", {V("b"), Rect(0, 0, 2, 2), Pt(0, 0), Num(7), Num(1e9), Num(0)})),
          Tr(Px("b", 0, 0)), Tr(Px("b", 1, 1))},
         "0|0"},
    });
}

TEST(Avm1BitmapDataTest, NoiseAndPerlin) {
    RunCases({
        {"NoNoiseArguments", {Set("b", BD(2, 2)), Tr(Call(V("b"), "noise"))}, "-1"},
        {"SeedZeroEqualsSeedOne",
         {Set("a", BD(3, 3)), Set("b", BD(3, 3)), Do(Call(V("a"), "noise", {Num(0)})),
          Do(Call(V("b"), "noise", {Num(1)})), Tr(Call(V("a"), "compare", {V("b")}))},
         "0"},
        {"HighBelowLow",
         {Set("b", BD({Num(2), Num(2), Bool(false)})), Tr(Call(V("b"), "noise", {Num(5), Num(9), Num(3)})),
          Tr(Hex(Px("b", 1, 0)))},
         "0|ff090909"},
        {"ClampedRange",
         {Set("b", BD({Num(2), Num(2), Bool(false)})),
          Tr(Call(V("b"), "noise", {Num(5), Num(-2147483648.0), Num(2147483647)}))},
         "0"},
        {"PerlinNeedsSix", {Set("b", BD(2, 2)), Tr(Call(V("b"), "perlinNoise", {Num(1), Num(1), Num(1)}))}, "-1"},
        {"PerlinHugeOctavesAndOffsets",
         {Set("b", BD(2, 2)), Set("o", Obj({{"length", Num(2147483647)}})),
          Tr(Call(V("b"), "perlinNoise",
                  {Num(10), Num(10), Num(2147483647), Num(1), Bool(false), Bool(true), Num(7), Bool(false), V("o")}))},
         "0"},
        {"PerlinNegativeOctaves",
         {Set("b", BD(2, 2)),
          Tr(Call(V("b"), "perlinNoise", {Num(10), Num(10), Num(-5), Num(1), Bool(false), Bool(true)}))},
         "0"},
    });
}

TEST(Avm1BitmapDataTest, QueriesAndComparison) {
    RunCases({
        {"CompareSelf", {Set("a", BD(3, 3)), Tr(Call(V("a"), "compare", {V("a")}))}, "0"},
        {"CompareSizes",
         {Set("a", BD(10, 10)), Tr(Call(V("a"), "compare", {BD(10, 11)})), Tr(Call(V("a"), "compare", {BD(11, 10)}))},
         "-4|-3"},
        {"CompareDifference",
         {Set("a", BD(2, 2)), Set("b", BD(2, 2)),
          Do(Call(V("b"), "setPixel32", {Num(0), Num(0), Num(static_cast<double>(0xFF102030u))})),
          Set("d", Call(V("a"), "compare", {V("b")})), Tr(Hex(Px("d", 0, 0))), Tr(Px("d", 1, 1))},
         "ffefdfcf|0"},
        {"ColorBoundsTopLeftOnly",
         {Set("b", BD({Num(4), Num(4), Bool(false), Num(0)})),
          Do(Call(V("b"), "setPixel", {Num(0), Num(0), Num(0xFFFFFF)})),
          Tr(Call(Call(V("b"), "getColorBoundsRect", {Num(0xFFFFFF), Num(0xFFFFFF)}), "toString"))},
         "(x=0, y=0, w=0, h=0)"},
        {"ColorBounds",
         {Set("b", BD({Num(4), Num(4), Bool(false), Num(0)})),
          Do(Call(V("b"), "setPixel", {Num(1), Num(2), Num(0xFFFFFF)})),
          Tr(Call(Call(V("b"), "getColorBoundsRect", {Num(0xFFFFFF), Num(0xFFFFFF)}), "toString"))},
         "(x=1, y=2, w=1, h=1)"},
        {"GenerateFilterRect",
         {Tr(Call(Call(BD(2, 2), "generateFilterRect", {Rect(1, 2, 3, 4), Null()}), "toString"))},
         "(x=1, y=2, w=3, h=4)"},
        {"HitTestInheritedPointIsBad",
         {Set("b", BD(4, 4)),
          Tr(Call(V("b"), "hitTest", {New("flash.geom.Point", {Num(0), Num(0)}), Num(1), Pt(1, 1)})),
          Tr(Call(V("b"), "hitTest", {Pt(0, 0), Num(1), Obj({{"x", Num(0)}, {"y", Num(0)}, {"width", Num(1)}})}))},
         "true|-3"},
        {"HitTestTransparentPixel",
         {Set("b", BD({Num(4), Num(4), Bool(true), Num(0)})), Tr(Call(V("b"), "hitTest", {Pt(0, 0), Num(0), Pt(1, 1)})),
          Do(Call(V("b"), "setPixel32", {Num(1), Num(1), Num(static_cast<double>(0xFF000000u))})),
          Tr(Call(V("b"), "hitTest", {Pt(0, 0), Num(0), Pt(1, 1)})),
          Tr(Call(V("b"), "hitTest", {Pt(0, 0), Num(0), Rect(0, 0, 2, 2)})),
          Tr(Call(V("b"), "hitTest", {Pt(10, 10), Num(0), BD(2, 2), Pt(10, 10)}))},
         "false|true|true|true"},
        {"HitTestPointNotObject", {Set("b", BD(4, 4)), Tr(Call(V("b"), "hitTest", {Num(1), Num(1), Pt(1, 1)}))}, "-2"},
        {"DrawBitmap",
         {Set("s", BD({Num(2), Num(2), Bool(true), Num(0xFF00FF00)})), Set("d", BD(4, 4)),
          Tr(Call(V("d"), "draw",
                  {V("s"), New("flash.geom.Matrix", {Num(1), Num(0), Num(0), Num(1), Num(2), Num(2)})})),
          Tr(Hex(Px("d", 3, 3))), Tr(Hex(Px("d", 0, 0)))},
         "0|ff00ff00|ffffffff"},
    });
}

// Octave counts are cut only where octaves times pixels pass the work budget.
TEST(Avm1BitmapDataTest, PerlinOctavesBoundedByWork) {
    EXPECT_EQ(Avm1BitmapDataBuiltins::PerlinOctaveLimit(256, 256), Display::SwfBitmapSurface::MaxPerlinOctaves);
    EXPECT_EQ(Avm1BitmapDataBuiltins::PerlinOctaveLimit(2880, 2880), 16);
    EXPECT_EQ(Avm1BitmapDataBuiltins::PerlinOctaveLimit(8191, 2048), 8);
    EXPECT_GE(Avm1BitmapDataBuiltins::PerlinOctaveLimit(INT32_MAX, INT32_MAX), 1);
    RunCases({{"LargeBitmapManyOctaves",
               {Set("b", New("flash.display.BitmapData", {Num(2880), Num(2880)})),
                Tr(Call(V("b"), "perlinNoise",
                        {Num(64), Num(64), Num(2147483647), Num(3), Bool(false), Bool(true), Num(1)}))},
               "0"}});
}

TEST(Avm1BitmapDataTest, SubclassDelegatesAndForeignReceivers) {
    struct Runner : ScriptRunner {
        void TestBody() override {}
    } runner;
    Avm1Context* context = runner.Make(8);
    runner.Run({});
    auto* bitmapData =
        dynamic_cast<Avm1Function*>(Avm1GeometryBuiltins::FindFlashClass(context, u"display", u"BitmapData"));
    ASSERT_NE(bitmapData, nullptr);
    Avm1Object* instance = runner.Hold(Avm1Object::Create());
    const Avm1Value result = bitmapData->superCallNative(context, Avm1Value::Object(instance),
                                                         {Avm1Value::Number(20), Avm1Value::Number(20)});
    EXPECT_EQ(result.AsObject(), instance);
    Avm1BitmapDataObject* resolved = Avm1BitmapDataBuiltins::Resolve(Avm1Value::Object(instance));
    ASSERT_NE(resolved, nullptr);
    EXPECT_EQ(resolved->surface->width, 20);

    Avm1Object* empty = runner.Hold(Avm1Object::Create());
    EXPECT_TRUE(bitmapData->superCallNative(context, Avm1Value::Object(empty), {Avm1Value::Number(0)}).IsUndefined());
    EXPECT_EQ(Avm1BitmapDataBuiltins::Resolve(Avm1Value::Object(empty)), nullptr);

    // A BitmapData method moved onto a plain object answers -1 and touches nothing.
    Avm1Object* prototype = bitmapData->GetMember(u"prototype", context).AsObject();
    auto* getPixel = dynamic_cast<Avm1Function*>(prototype->GetMember(u"getPixel", context).AsObject());
    ASSERT_NE(getPixel, nullptr);
    EXPECT_EQ(
        getPixel->InvokeAsScriptFrame(context, Avm1Value::Object(empty), {Avm1Value::Number(0), Avm1Value::Number(0)})
            ._number,
        -1);
    Avm1Value own;
    EXPECT_FALSE(prototype->TryGetOwnValue(u"constructor", context, own));
    runner.TearDown();
}

// A script class extending BitmapData: super(w, h) in its constructor sets up
// the instance the way new BitmapData(w, h) would.
TEST(Avm1BitmapDataTest, ScriptSubclassConstructsThroughSuper) {
    struct Runner : ScriptRunner {
        void TestBody() override {}
    } runner;
    runner.Make(8);
    const Body defineSub = [](Avm1Assembler& as) {
        as.DefineFunction("Sub", {}, [](Avm1Assembler& f) {
            f.Push({Testing::Avm1Int{3}, Testing::Avm1Int{4}, Testing::Avm1Int{2}, std::string("super")})
                .Op(Avm1Op::GetVariable);
            f.Push({Testing::Avm1Undefined{}}).Op(Avm1Op::CallMethod).Op(Avm1Op::Pop);
        });
        as.Push({std::string("Sub")}).Op(Avm1Op::GetVariable);
        V("flash.display.BitmapData")(as);
        as.Op(Avm1Op::Extends);
    };
    EXPECT_EQ(runner.Run({defineSub, Set("b", New("Sub")), Tr(V("b.width")), Tr(V("b.height")),
                          Tr(Call(V("b"), "getPixel", {Num(0), Num(0)}))}),
              "4|3|16777215");
    runner.TearDown();
}

// Filters reach applyFilter through the filter classes' reader; unknown
// kinds and malformed matrices copy the source with one warning.
TEST(Avm1BitmapDataTest, ApplyFilterThroughTheReader) {
    struct Runner : ScriptRunner {
        void TestBody() override {}
    } runner;
    Avm1Context* context = runner.Make(8);
    std::vector<std::string> warnings;
    context->warn = [&](const char*, const std::string& message) { warnings.push_back(message); };
    Avm1BitmapDataBuiltins::readFilter = [](Avm1Object* object, Tags::SwfFilter& filter) {
        const Avm1Value kind = object->GetMember(u"kind", nullptr);
        if (!kind.IsNumber()) return false;
        filter.Type = static_cast<Tags::SwfFilterType>(static_cast<int>(kind._number));
        filter.MatrixX = 3;
        filter.MatrixY = 3;
        filter.Values = {1, 2};  // shorter than 3 x 3
        filter.Passes = 1;
        return true;
    };
    const std::string traced = runner.Run({
        Set("s", BD({Num(2), Num(2), Bool(true), Num(0xFF00FF00)})),
        Set("d", BD(4, 4)),
        Tr(TypeOf(Call(V("d"), "applyFilter", {V("s"), Rect(0, 0, 2, 2), Pt(2, 2), Obj({{"kind", Num(9)}})}))),
        Tr(Hex(Px("d", 3, 3))),
        Set("e", BD(4, 4)),
        Do(Call(V("e"), "applyFilter", {V("s"), Rect(0, 0, 2, 2), Pt(0, 0), Obj({{"kind", Num(5)}})})),
        Tr(Hex(Px("e", 1, 1))),
        Do(Call(V("e"), "applyFilter", {V("s"), Rect(0, 0, 2, 2), Pt(1e20, 0), Obj({{"kind", Num(1)}})})),
        Tr(Hex(Px("e", 3, 3))),
    });
    Avm1BitmapDataBuiltins::readFilter = nullptr;
    EXPECT_EQ(traced, "undefined|ff00ff00|ff00ff00|ffffffff");
    EXPECT_EQ(warnings.size(), 2u);
    runner.TearDown();
}

// loadBitmap hands out the runtime's surface itself, with the caller's prototype.
TEST(Avm1BitmapDataTest, LoadBitmapUsesTheHook) {
    struct Runner : ScriptRunner {
        void TestBody() override {}
    } runner;
    Avm1Context* context = runner.Make(8);
    auto library = std::make_shared<Display::SwfBitmapSurface>(3, 2, false, 0xFF123456u);
    context->loadBitmapSurface = [library](const std::u16string& id) {
        return id == u"logo" ? library : std::shared_ptr<Display::SwfBitmapSurface>();
    };
    EXPECT_EQ(
        runner.Run({Set("b", Call(V("flash.display.BitmapData"), "loadBitmap", {Txt("logo")})), Tr(M(V("b"), "width")),
                    Tr(Hex(Px("b", 0, 0))), Tr(Call(V("flash.display.BitmapData"), "loadBitmap", {Txt("none")}))}),
        "3|ff123456|null");
    runner.TearDown();
}

// Drawing a display object goes through the context's hook; temporary
// layers for blend modes never exceed the receiver.
TEST(Avm1BitmapDataTest, DrawHookAndClip) {
    struct Runner : ScriptRunner {
        void TestBody() override {}
    } runner;
    Avm1Context* context = runner.Make(8);
    int calls = 0;
    int32_t largest = 0;
    context->drawDisplayObject = [&](Display::DisplayObject*, const std::shared_ptr<Display::SwfBitmapSurface>& target,
                                     const Types::Matrix2D&, const Types::ColorTransform&) {
        // A drawing that cannot apply a clip draws nothing when handed one.
        if (Display::SwfBitmapSurface::TakePendingDrawClip()) return;
        ++calls;
        largest = std::max(largest, target->width * target->height);
        target->FillRect(0, 0, target->width, target->height, 0xFF0000FFu);
    };
    auto* clip = runner.Hold(GcNew<Display::MovieClip>());
    context->GetGlobal()->SetMember(u"clip", Avm1Value::Object(context->WrapDisplayObject(clip)), context);
    EXPECT_EQ(runner.Run({Set("b", BD(4, 4)), Tr(Call(V("b"), "draw", {V("clip")})), Tr(Hex(Px("b", 0, 0)))}),
              "0|ff0000ff");
    EXPECT_EQ(calls, 1);
    // Outside the clip rectangle the picture is restored.
    EXPECT_EQ(runner.Run({Set("b", BD(4, 4)),
                          Tr(Call(V("b"), "draw", {V("clip"), Null(), Null(), Txt("normal"), Rect(1, 1, 2, 2)})),
                          Tr(Hex(Px("b", 0, 0))), Tr(Hex(Px("b", 1, 1))), Tr(Hex(Px("b", 3, 3)))}),
              "0|ffffffff|ff0000ff|ffffffff");
    // A clip rectangle with a NaN width draws unclipped.
    EXPECT_EQ(runner.Run({Set("b", BD(4, 4)),
                          Do(Call(V("b"), "draw",
                                  {V("clip"), Null(), Null(), Num(0),
                                   Obj({{"x", Num(0)}, {"y", Num(0)}, {"width", Num(NAN)}, {"height", Num(1)}})})),
                          Tr(Hex(Px("b", 3, 3)))}),
              "ff0000ff");
    // Erase into an opaque bitmap changes nothing; into a transparent one it clears.
    EXPECT_EQ(runner.Run({Set("o", BD({Num(2), Num(2), Bool(false)})), Set("t", BD(2, 2)),
                          Do(Call(V("o"), "draw", {V("clip"), Null(), Null(), Txt("erase")})),
                          Do(Call(V("t"), "draw", {V("clip"), Null(), Null(), Txt("erase")})), Tr(Hex(Px("o", 0, 0))),
                          Tr(Px("t", 0, 0))}),
              "ffffffff|0");
    // Blend modes draw into a layer no larger than the receiver, whatever the scale.
    largest = 0;
    EXPECT_EQ(
        runner.Run({Set("b", BD(4, 4)),
                    Tr(Call(V("b"), "draw",
                            {V("clip"), New("flash.geom.Matrix", {Num(1e6), Num(0), Num(0), Num(1e6), Num(0), Num(0)}),
                             Null(), Txt("multiply")}))}),
        "0");
    EXPECT_LE(largest, 16);
    // A layer covers what the bounds hook says the drawing can change.
    context->drawBounds = [](Display::DisplayObject*, int32_t, int32_t, const Types::Matrix2D&) {
        return std::optional<Types::RectInt>(Types::RectInt{1, 2, 2, 1});
    };
    largest = 0;
    EXPECT_EQ(runner.Run({Set("b", BD(4, 4)), Tr(Call(V("b"), "draw", {V("clip"), Null(), Null(), Txt("multiply")})),
                          Tr(Hex(Px("b", 0, 0))), Tr(Hex(Px("b", 1, 2))), Tr(Hex(Px("b", 2, 2))),
                          Tr(Hex(Px("b", 3, 2))), Tr(Hex(Px("b", 1, 3)))}),
              "0|ffffffff|ff0000ff|ff0000ff|ffffffff|ffffffff");
    EXPECT_EQ(largest, 2);
    context->drawBounds = nullptr;
    // Without the hook nothing is drawn.
    context->drawDisplayObject = nullptr;
    EXPECT_EQ(runner.Run({Set("b", BD(2, 2)), Tr(Call(V("b"), "draw", {V("clip")})), Tr(Px("b", 0, 0))}), "0|-1");
    runner.TearDown();
}

// With a clip rectangle, draw hands the integer clip to the drawing beside its
// arguments. A drawing that applied it is the whole draw; one that did not
// drew nothing, and draw then draws again unclipped and restores outside.
TEST(Avm1BitmapDataTest, DrawHandsItsClipToTheHookAndRestoresOnlyWhenItWasNotApplied) {
    struct Runner : ScriptRunner {
        void TestBody() override {}
    } runner;
    Avm1Context* context = runner.Make(8);
    using Surface = Display::SwfBitmapSurface;
    bool applies = true;
    std::vector<std::optional<Types::RectInt>> seen;
    context->drawDisplayObject = [&](Display::DisplayObject*, const std::shared_ptr<Surface>& target,
                                     const Types::Matrix2D&, const Types::ColorTransform&) {
        const std::optional<Types::RectInt> clip = Surface::TakePendingDrawClip();
        seen.push_back(clip);
        if (clip && !applies) return;
        if (clip) {
            target->FillRect(clip->x, clip->y, clip->width, clip->height, 0xFF00FF00u);
            Surface::MarkDrawClipHonoured();
        } else {
            target->FillRect(0, 0, target->width, target->height, 0xFF0000FFu);
        }
    };
    auto* clip = runner.Hold(GcNew<Display::MovieClip>());
    context->GetGlobal()->SetMember(u"clip", Avm1Value::Object(context->WrapDisplayObject(clip)), context);
    const auto draw = [&](E rect) {
        return runner.Run(
            {Set("b", BD(6, 6)), Tr(Call(V("b"), "draw", {V("clip"), Null(), Null(), Txt("normal"), std::move(rect)})),
             Tr(Hex(Px("b", 0, 0))), Tr(Hex(Px("b", 1, 2))), Tr(Hex(Px("b", 3, 4))), Tr(Hex(Px("b", 4, 5)))});
    };
    // x 0.5 and width 3.2 give columns 0 to 3; y 2 and height 2.5 rows 2 to 4.
    for (const bool applied : {true, false}) {
        SCOPED_TRACE(applied);
        applies = applied;
        seen.clear();
        EXPECT_EQ(draw(Rect(0.5, 2, 3.2, 2.5)),
                  applied ? "0|ffffffff|ff00ff00|ff00ff00|ffffffff" : "0|ffffffff|ff0000ff|ff0000ff|ffffffff");
        ASSERT_EQ(seen.size(), applied ? 1u : 2u);
        EXPECT_EQ(seen[0], (Types::RectInt{0, 2, 4, 3}));
        // The second call never sees a clip, and none is left behind.
        if (!applied) {
            EXPECT_EQ(seen[1], std::nullopt);
        }
        EXPECT_EQ(Surface::TakePendingDrawClip(), std::nullopt);
    }
    applies = true;
    // An applied clip off the bitmap: nothing changes.
    EXPECT_EQ(draw(Rect(10, 10, 2, 2)), "0|ffffffff|ffffffff|ffffffff|ffffffff");
    // Blend modes other than normal and layer always clip by restoring.
    seen.clear();
    EXPECT_EQ(runner.Run({Set("b", BD(6, 6)),
                          Tr(Call(V("b"), "draw", {V("clip"), Null(), Null(), Txt("multiply"), Rect(0, 2, 4, 3)})),
                          Tr(Hex(Px("b", 0, 0))), Tr(Hex(Px("b", 1, 2)))}),
              "0|ffffffff|ff0000ff");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::nullopt);
    context->drawDisplayObject = nullptr;
    runner.TearDown();
}

// draw takes movie clips and text fields, by script object or by target
// path; anything else, and a path that names nothing drawable, gives -2.
TEST(Avm1BitmapDataTest, DrawTakesTextFieldsAndPaths) {
    struct Runner : ScriptRunner {
        void TestBody() override {}
    } runner;
    Avm1Context* context = runner.Make(8);
    std::vector<Display::DisplayObject*> drawn;
    context->drawDisplayObject = [&](Display::DisplayObject* object, const std::shared_ptr<Display::SwfBitmapSurface>&,
                                     const Types::Matrix2D&, const Types::ColorTransform&) { drawn.push_back(object); };
    auto* kid = GcNew<Display::MovieClip>();
    kid->SetNameString(u"kid");
    runner.root->PlaceChildAtDepth(kid, 16385);
    auto* field = GcNew<Display::TextFieldObject>();
    field->SetNameString(u"label");
    runner.root->PlaceChildAtDepth(field, 16386);
    auto* shape = GcNew<Display::ShapeObject>();
    shape->SetNameString(u"art");
    runner.root->PlaceChildAtDepth(shape, 16387);
    context->GetGlobal()->SetMember(u"field", Avm1Value::Object(context->WrapDisplayObject(field)), context);
    EXPECT_EQ(
        runner.Run({Set("b", BD(2, 2)), Tr(Call(V("b"), "draw", {V("field")})), Tr(Call(V("b"), "draw", {Txt("kid")})),
                    Tr(Call(V("b"), "draw", {Txt("label")})), Tr(Call(V("b"), "draw", {Txt("art")})),
                    Tr(Call(V("b"), "draw", {Txt("nowhere")})), Tr(Call(V("b"), "draw", {Txt("")})),
                    Tr(Call(V("b"), "draw", {Num(5)})), Tr(Call(V("b"), "draw", {Obj({})}))}),
        "0|0|0|-2|-2|-2|-2|-2");
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0], field);
    EXPECT_EQ(drawn[1], kid);
    EXPECT_EQ(drawn[2], field);
    context->drawDisplayObject = nullptr;
    runner.TearDown();
}

// Gradient glow, gradient bevel and displacement map filters, applied on the
// CPU to writer-free bitmaps made by the script.
class FilterRunner : public ScriptRunner {
public:
    void TestBody() override {}
    void Prepare() {
        Make(8);
        Avm1FilterBuiltins::Install(context);
    }
    // The pixels of the script variable `name`, straight ARGB.
    uint32_t Pixel(const char* name, int32_t x, int32_t y) {
        Avm1Object* timeline = context->WrapDisplayObject(root);
        const std::shared_ptr<Display::SwfBitmapSurface> surface =
            Avm1BitmapDataBuiltins::SurfaceOf(timeline->GetMember(Avm1Testing::Str(name), context));
        return surface ? surface->GetPixel32(x, y) : 0xDEADBEEFu;
    }
};

// A 10 x 10 transparent bitmap with an opaque blue square from (3, 3) to (6, 6).
std::vector<Body> Square() {
    return {Set("s", BD({Num(10), Num(10), Bool(true), Num(0)})),
            Do(Call(V("s"), "fillRect", {Rect(3, 3, 4, 4), Num(0xFF0000FF)})),
            Set("d", BD({Num(10), Num(10), Bool(true), Num(0)}))};
}

Body Apply(E filter) { return Do(Call(V("d"), "applyFilter", {V("s"), Rect(0, 0, 10, 10), Pt(0, 0), filter})); }

TEST(Avm1BitmapDataTest, GradientFiltersOnTheCpu) {
    auto glow = [](const char* type, bool knockout) {
        return New("flash.filters.GradientGlowFilter",
                   {Num(0), Num(0), Arr({Num(0xFF0000), Num(0xFF0000)}), Arr({Num(0), Num(1)}), Arr({Num(0), Num(255)}),
                    Num(4), Num(4), Num(1), Num(1), Txt(type), Bool(knockout)});
    };
    {
        FilterRunner runner;
        runner.Prepare();
        std::vector<Body> program = Square();
        program.push_back(Apply(glow("outer", false)));
        runner.Run(program);
        EXPECT_EQ(runner.Pixel("d", 4, 4), 0xFF0000FFu);  // the source stays on top
        const uint32_t edge = runner.Pixel("d", 2, 4);
        EXPECT_EQ(edge & 0x00FFFFFFu, 0x00FF0000u);
        EXPECT_GT(edge >> 24, 0u);
        EXPECT_LT(edge >> 24, 255u);
        EXPECT_EQ(runner.Pixel("d", 0, 0), 0u);
        runner.TearDown();
    }
    {
        // Knocked out: only the glow around the square is left.
        FilterRunner runner;
        runner.Prepare();
        std::vector<Body> program = Square();
        program.push_back(Apply(glow("outer", true)));
        runner.Run(program);
        EXPECT_EQ(runner.Pixel("d", 4, 4) >> 24, 0u);
        EXPECT_GT(runner.Pixel("d", 2, 4) >> 24, 0u);
        runner.TearDown();
    }
    {
        // Inner glow stays inside the square.
        FilterRunner runner;
        runner.Prepare();
        std::vector<Body> program = Square();
        program.push_back(Apply(glow("inner", false)));
        runner.Run(program);
        EXPECT_EQ(runner.Pixel("d", 2, 4), 0u);
        const uint32_t inside = runner.Pixel("d", 3, 4);
        EXPECT_EQ(inside >> 24, 255u);
        EXPECT_GT((inside >> 16) & 0xFF, 0u);
        runner.TearDown();
    }
    {
        // Light from the top left: that corner takes the gradient's low end
        // (white), the opposite one its high end (black).
        FilterRunner runner;
        runner.Prepare();
        std::vector<Body> program = Square();
        program.push_back(
            Apply(New("flash.filters.GradientBevelFilter",
                      {Num(3), Num(45), Arr({Num(0xFFFFFF), Num(0), Num(0)}), Arr({Num(1), Num(0), Num(1)}),
                       Arr({Num(0), Num(128), Num(255)}), Num(2), Num(2), Num(1), Num(1), Txt("inner"), Bool(false)})));
        runner.Run(program);
        EXPECT_EQ(runner.Pixel("d", 3, 3), 0xFFFFFFFFu);
        EXPECT_EQ(runner.Pixel("d", 6, 6), 0xFF000000u);
        EXPECT_EQ(runner.Pixel("d", 1, 1), 0u);
        runner.TearDown();
    }
}

TEST(Avm1BitmapDataTest, DisplacementMapOnTheCpu) {
    // Source pixel k is 0xff0000(10 + k); the map's red 192 moves every read
    // 64 * 16 / 256 = 4 pixels to the right.
    struct ModeCase {
        const char* mode;
        const char* traced;
    };
    const ModeCase cases[] = {
        {"wrap", "ff000014|ff000017|ff000010|ff000013"},
        {"clamp", "ff000014|ff000017|ff000017|ff000017"},
        {"ignore", "ff000014|ff000017|ff000014|ff000017"},
        {"color", "ff000014|ff000017|7fff00ff|7fff00ff"},  // alpha 0.5 is 127
    };
    for (const ModeCase& item : cases) {
        SCOPED_TRACE(item.mode);
        FilterRunner runner;
        runner.Prepare();
        std::vector<Body> program = {Set("s", BD({Num(8), Num(1), Bool(true), Num(0)})),
                                     Set("m", BD({Num(8), Num(1), Bool(false), Num(0xFFC00000)})),
                                     Set("d", BD({Num(8), Num(1), Bool(true), Num(0)}))};
        for (int k = 0; k < 8; ++k)
            program.push_back(Do(Call(V("s"), "setPixel32", {Num(k), Num(0), Num(0xFF000010 + k)})));
        program.push_back(Set("f", New("flash.filters.DisplacementMapFilter",
                                       {V("m"), New("flash.geom.Point", {Num(0), Num(0)}), Num(1), Num(1), Num(16),
                                        Num(0), Txt(item.mode), Num(0xFF00FF), Num(0.5)})));
        program.push_back(Tr(M(M(V("f"), "mapBitmap"), "width")));
        program.push_back(Do(Call(V("d"), "applyFilter", {V("s"), Rect(0, 0, 8, 1), Pt(0, 0), V("f")})));
        for (int k : {0, 3, 4, 7}) program.push_back(Tr(Hex(Px("d", k, 0))));
        EXPECT_EQ(runner.Run(program), std::string("8|") + item.traced);
        runner.TearDown();
    }
}

}  // namespace Avm1BitmapDataTestsDetail
}  // namespace Veltrane::Avm1
