// flash.geom through the interpreter: Point, Rectangle, Matrix and
// ColorTransform natives as tables of programs and the text they trace,
// then the helpers' value conventions.
#include <gtest/gtest.h>

#include <cmath>

#include "avm1/Avm1GeometryBuiltins.h"
#include "tests/avm1/Avm1DisplayScriptHarness.h"

namespace Veltrane::Avm1 {
namespace Avm1GeometryBuiltinsTestsDetail {

using namespace Avm1Script;
using G = Avm1GeometryBuiltins;

E P(double x, double y) { return New("flash.geom.Point", {Num(x), Num(y)}); }
E R(double x, double y, double w, double h) { return New("flash.geom.Rectangle", {Num(x), Num(y), Num(w), Num(h)}); }
E Text(E value) { return Call(value, "toString"); }

TEST(Avm1GeometryTest, PointNatives) {
    RunCases({
        {"EmptyConstructor", {Tr(Text(New("flash.geom.Point")))}, "(x=0, y=0)"},
        {"OneArgumentKeepsUndefinedY", {Tr(Text(New("flash.geom.Point", {Num(5)})))}, "(x=5, y=undefined)"},
        {"ValuesUnconverted", {Tr(Text(New("flash.geom.Point", {Txt("a"), Null()})))}, "(x=a, y=null)"},
        {"Length", {Tr(M(P(3, 4), "length"))}, "5"},
        {"LengthOfStringMember", {Tr(M(New("flash.geom.Point", {Txt("3"), Num(4)}), "length"))}, "5"},
        {"LengthUndefinedIsNaN", {Tr(M(New("flash.geom.Point", {Undef(), Num(4)}), "length"))}, "NaN"},
        {"Normalize", {Set("p", P(3, 4)), Do(Call(V("p"), "normalize", {Num(10)})), Tr(Text(V("p")))}, "(x=6, y=8)"},
        {"NormalizeZeroLeavesPoint",
         {Set("p", P(0, 0)), Do(Call(V("p"), "normalize", {Num(1)})), Tr(Text(V("p")))},
         "(x=0, y=0)"},
        {"NormalizeWithoutArgumentSwf8",
         {Set("p", P(3, 4)), Do(Call(V("p"), "normalize")), Tr(Text(V("p")))},
         "(x=NaN, y=NaN)"},
        {"AddConcatenatesStrings",
         {Tr(Text(Call(P(1, 2), "add", {New("flash.geom.Point", {Txt("a"), Num(3)})})))},
         "(x=1a, y=5)"},
        {"SubtractNaN",
         {Tr(Text(Call(P(1, 2), "subtract", {New("flash.geom.Point", {Txt("a"), Num(3)})})))},
         "(x=NaN, y=-1)"},
        {"EqualsPoint", {Tr(Call(P(1, 2), "equals", {P(1, 2)}))}, "true"},
        {"EqualsLoose", {Tr(Call(P(1, 2), "equals", {New("flash.geom.Point", {Txt("1"), Num(2)})}))}, "true"},
        {"EqualsPlainObjectIsFalse", {Tr(Call(P(1, 2), "equals", {Obj({{"x", Num(1)}, {"y", Num(2)}})}))}, "false"},
        {"Offset", {Set("p", P(1, 2)), Do(Call(V("p"), "offset", {Num(2), Num(3)})), Tr(Text(V("p")))}, "(x=3, y=5)"},
        {"Clone", {Tr(Text(Call(P(1.5, -2), "clone")))}, "(x=1.5, y=-2)"},
        {"Distance", {Tr(Call(V("flash.geom.Point"), "distance", {P(0, 0), P(3, 4)}))}, "5"},
        {"DistanceOfNonObject", {Tr(Call(V("flash.geom.Point"), "distance", {Num(5), P(1, 1)}))}, "undefined"},
        {"Polar", {Tr(Text(Call(V("flash.geom.Point"), "polar", {Num(2), Num(0)})))}, "(x=2, y=0)"},
        {"Interpolate",
         {Tr(Text(Call(V("flash.geom.Point"), "interpolate", {P(10, 10), P(0, 0), Num(0.25)})))},
         "(x=2.5, y=2.5)"},
        {"InvisibleBelowSwf8", {Tr(TypeOf(V("flash")))}, "undefined", 7},
    });
}

TEST(Avm1GeometryTest, RectangleNatives) {
    RunCases({
        {"Empty", {Tr(Text(New("flash.geom.Rectangle")))}, "(x=0, y=0, w=0, h=0)"},
        {"ToString", {Tr(Text(R(1, 2, 3, 4)))}, "(x=1, y=2, w=3, h=4)"},
        {"PartialIsEmpty", {Tr(Call(New("flash.geom.Rectangle", {Num(1), Num(2)}), "isEmpty"))}, "true"},
        {"NotEmpty", {Tr(Call(R(0, 0, 1, 1), "isEmpty"))}, "false"},
        {"NegativeWidthIsEmpty", {Tr(Call(R(0, 0, -1, 1), "isEmpty"))}, "true"},
        {"LeftKeepsRight",
         {Set("r", R(5, 0, 10, 10)), SetM(V("r"), "left", Num(2)), Tr(Text(V("r")))},
         "(x=2, y=0, w=13, h=10)"},
        {"RightChangesWidth",
         {Set("r", R(5, 0, 10, 10)), SetM(V("r"), "right", Num(20)), Tr(Text(V("r")))},
         "(x=5, y=0, w=15, h=10)"},
        {"LeftStringThenRightConcatenates",
         {Set("r", R(0, 0, 10, 10)), SetM(V("r"), "left", Txt("5")), Tr(M(V("r"), "right"))},
         "55"},
        {"Corners",
         {Set("r", R(1, 2, 3, 4)), Tr(Text(M(V("r"), "topLeft"))), Tr(Text(M(V("r"), "bottomRight"))),
          Tr(Text(M(V("r"), "size")))},
         "(x=1, y=2)|(x=4, y=6)|(x=3, y=4)"},
        {"TopLeftSetter",
         {Set("r", R(0, 0, 10, 10)), SetM(V("r"), "topLeft", P(2, 3)), Tr(Text(V("r")))},
         "(x=2, y=3, w=8, h=7)"},
        {"ContainsEdges",
         {Set("r", R(0, 0, 10, 10)), Tr(Call(V("r"), "contains", {Num(10), Num(5)})),
          Tr(Call(V("r"), "contains", {Num(0), Num(0)})), Tr(Call(V("r"), "contains", {Num(NAN), Num(5)})),
          Tr(Call(V("r"), "contains", {Num(5), Num(NAN)}))},
         "false|true|undefined|undefined"},
        {"ContainsPoint", {Tr(Call(R(0, 0, 10, 10), "containsPoint", {P(9, 9)}))}, "true"},
        {"ContainsRectangle",
         {Set("r", R(0, 0, 10, 10)), Tr(Call(V("r"), "containsRectangle", {R(2, 2, 2, 2)})),
          Tr(Call(V("r"), "containsRectangle", {Obj({})})), Tr(Call(V("r"), "containsRectangle", {V("r")}))},
         "true|undefined|true"},
        {"IntersectsTouching", {Tr(Call(R(0, 0, 10, 10), "intersects", {R(10, 0, 5, 5)}))}, "false"},
        {"Intersection",
         {Tr(Text(Call(R(0, 0, 10, 10), "intersection", {R(5, 5, 10, 10)}))),
          Tr(Text(Call(R(0, 0, 10, 10), "intersection", {R(20, 20, 1, 1)}))),
          Tr(Text(Call(R(0, 0, 10, 10), "intersection", {Num(3)})))},
         "(x=5, y=5, w=5, h=5)|(x=0, y=0, w=0, h=0)|(x=0, y=0, w=0, h=0)"},
        {"Union",
         {Tr(Text(Call(R(0, 0, 10, 10), "union", {R(5, 5, 10, 10)}))),
          Tr(Text(Call(R(0, 0, 10, 10), "union", {Num(1)})))},
         "(x=0, y=0, w=15, h=15)|(x=NaN, y=NaN, w=NaN, h=NaN)"},
        {"EqualsStrict",
         {Tr(Call(R(1, 2, 3, 4), "equals", {R(1, 2, 3, 4)})),
          Tr(Call(R(1, 2, 3, 4), "equals",
                  {Obj({{"x", Num(1)}, {"y", Num(2)}, {"width", Num(3)}, {"height", Num(4)}})})),
          Tr(Call(R(1, 2, 3, 4), "equals", {New("flash.geom.Rectangle", {Txt("1"), Num(2), Num(3), Num(4)})}))},
         "true|false|false"},
        {"InflateOneArgumentSwf8",
         {Set("r", R(0, 0, 10, 10)), Do(Call(V("r"), "inflate", {Num(1)})), Tr(Text(V("r")))},
         "(x=-1, y=NaN, w=12, h=NaN)"},
        {"Offset",
         {Set("r", R(1, 1, 2, 2)), Do(Call(V("r"), "offset", {Num(2), Num(3)})), Tr(Text(V("r")))},
         "(x=3, y=4, w=2, h=2)"},
        {"Clone", {Tr(Text(Call(R(1, 2, 3, 4), "clone")))}, "(x=1, y=2, w=3, h=4)"},
    });
}

TEST(Avm1GeometryTest, MatrixNatives) {
    auto matrix = [](std::vector<double> v) {
        std::vector<E> arguments;
        for (double x : v) arguments.push_back(Num(x));
        return New("flash.geom.Matrix", arguments);
    };
    RunCases({
        {"Fresh", {Tr(Text(New("flash.geom.Matrix")))}, "(a=1, b=0, c=0, d=1, tx=0, ty=0)"},
        {"PartialArguments",
         {Tr(Text(matrix({1, 2})))},
         "(a=1, b=2, c=undefined, d=undefined, tx=undefined, ty=undefined)"},
        {"ScaleXOnly",
         {Set("m", matrix({1, 1, 1, 1, 1, 1})), Do(Call(V("m"), "scale", {Num(2)})), Tr(Text(V("m")))},
         "(a=2, b=1, c=2, d=1, tx=2, ty=1)"},
        {"ScaleYOnly",
         {Set("m", matrix({1, 1, 1, 1, 1, 1})), Do(Call(V("m"), "scale", {Undef(), Num(2)})), Tr(Text(V("m")))},
         "(a=1, b=2, c=1, d=2, tx=1, ty=2)"},
        {"TranslateOnUndefined",
         {Set("m", Obj({})), SetM(V("m"), "translate", M(V("flash.geom.Matrix.prototype"), "translate")),
          Do(Call(V("m"), "translate", {Num(5)})), Tr(M(V("m"), "tx")), Tr(M(V("m"), "ty"))},
         "5|0"},
        {"Concat",
         {Set("m", matrix({1, 0, 0, 1, 10, 20})), Do(Call(V("m"), "concat", {matrix({2, 0, 0, 2, 1, 1})})),
          Tr(Text(V("m")))},
         "(a=2, b=0, c=0, d=2, tx=21, ty=41)"},
        {"InvertSingular",
         {Set("m", matrix({1, 2, 2, 4, 5, 5})), Do(Call(V("m"), "invert")), Tr(Text(V("m")))},
         "(a=1, b=0, c=0, d=1, tx=0, ty=0)"},
        {"Invert",
         {Set("m", matrix({2, 0, 0, 4, 10, 20})), Do(Call(V("m"), "invert")), Tr(Text(V("m")))},
         "(a=0.5, b=0, c=0, d=0.25, tx=-5, ty=-5)"},
        {"InvertNaN",
         {Set("m", matrix({NAN, 0, 0, 1, 0, 0})), Do(Call(V("m"), "invert")), Tr(Text(V("m")))},
         "(a=NaN, b=NaN, c=NaN, d=NaN, tx=NaN, ty=NaN)"},
        {"CreateBoxZeroRotation",
         {Set("m", New("flash.geom.Matrix")), Do(Call(V("m"), "createBox", {Num(2), Num(3), Num(0), Num(10)})),
          Tr(Text(V("m")))},
         "(a=2, b=0, c=0, d=3, tx=10, ty=0)"},
        {"CreateGradientBox",
         {Set("m", New("flash.geom.Matrix")), Do(Call(V("m"), "createGradientBox", {Num(1638.4), Num(1638.4)})),
          Tr(Text(V("m")))},
         "(a=1, b=0, c=0, d=1, tx=819.2, ty=819.2)"},
        {"CreateGradientBoxStringTx",
         {Set("m", New("flash.geom.Matrix")),
          Do(Call(V("m"), "createGradientBox", {Num(100), Num(100), Num(0), Txt("10")})), Tr(M(V("m"), "tx"))},
         "1050"},
        {"TransformPoint",
         {Tr(Text(Call(matrix({2, 0, 0, 2, 5, 5}), "transformPoint", {P(1, 2)}))),
          Tr(Text(Call(matrix({2, 0, 0, 2, 5, 5}), "deltaTransformPoint", {P(1, 2)}))),
          Tr(Text(Call(matrix({2, 0, 0, 2, 5, 5}), "transformPoint", {Num(1)})))},
         "(x=7, y=9)|(x=2, y=4)|(x=NaN, y=NaN)"},
        {"RotateConvertsStrings",
         {Set("m", New("flash.geom.Matrix", {Txt("2"), Num(0), Num(0), Num(1), Num(0), Num(0)})),
          Do(Call(V("m"), "rotate")), Tr(TypeOf(M(V("m"), "a"))), Tr(M(V("m"), "a"))},
         "number|2"},
        {"CloneKeepsStrings", {Tr(TypeOf(M(Call(New("flash.geom.Matrix", {Txt("2")}), "clone"), "a")))}, "string"},
    });
}

TEST(Avm1GeometryTest, ColorTransformNatives) {
    auto ct = [](std::vector<double> v) {
        std::vector<E> arguments;
        for (double x : v) arguments.push_back(Num(x));
        return New("flash.geom.ColorTransform", arguments);
    };
    RunCases({
        {"Fresh",
         {Tr(Text(New("flash.geom.ColorTransform")))},
         "(redMultiplier=1, greenMultiplier=1, blueMultiplier=1, alphaMultiplier=1, redOffset=0, greenOffset=0, "
         "blueOffset=0, alphaOffset=0)"},
        {"FewerThanEightArgumentsIgnored", {Tr(M(ct({2, 1, 1, 1, 0, 0, 0}), "redMultiplier"))}, "1"},
        {"EightArguments",
         {Set("c", New("flash.geom.ColorTransform", {Num(1), Num(1), Num(1), Num(1), Num(0), Num(0), Num(0), Undef()})),
          Tr(M(V("c"), "alphaOffset"))},
         "NaN"},
        {"StringStoredAsNumber",
         {Set("c", ct({})), SetM(V("c"), "redMultiplier", Txt("2")), Tr(TypeOf(M(V("c"), "redMultiplier"))),
          SetM(V("c"), "redOffset", Num(300)), Tr(M(V("c"), "redOffset"))},
         "number|300"},
        {"RgbSetter",
         {Set("c", ct({})), SetM(V("c"), "rgb", Num(0xFF8000)), Tr(M(V("c"), "redMultiplier")),
          Tr(M(V("c"), "redOffset")), Tr(M(V("c"), "greenOffset")), Tr(M(V("c"), "blueOffset")),
          Tr(M(V("c"), "alphaMultiplier"))},
         "0|255|128|0|1"},
        {"RgbNegativeOffset",
         {Set("c", ct({})), SetM(V("c"), "redOffset", Num(-1)), Tr(M(V("c"), "rgb"))},
         "4294901760"},
        {"UninitialisedReadsUndefined",
         {Set("o", Obj({})), SetM(V("o"), "__proto__", V("flash.geom.ColorTransform.prototype")),
          SetM(V("o"), "redMultiplier", Num(3)), Tr(M(V("o"), "redMultiplier")), Tr(M(V("o"), "rgb"))},
         "undefined|undefined"},
        {"Concat",
         {Set("a", ct({2, 1, 1, 1, 10, 0, 0, 0})), Do(Call(V("a"), "concat", {ct({1, 1, 1, 1, 5, 0, 0, 0})})),
          Tr(M(V("a"), "redMultiplier")), Tr(M(V("a"), "redOffset"))},
         "2|20"},
        {"ConcatPlainObjectIgnored",
         {Set("a", ct({})), Do(Call(V("a"), "concat", {Obj({{"redMultiplier", Num(5)}})})),
          Tr(M(V("a"), "redMultiplier"))},
         "1"},
    });
}

TEST(Avm1GeometryTest, EnumerationAndInstallation) {
    struct Runner : ScriptRunner {
        void TestBody() override {}
    } runner;
    Avm1Context* context = runner.Make(8);
    runner.Run({});
    Avm1Object* point = G::FindFlashPrototype(context, u"geom", u"Point");
    ASSERT_NE(point, nullptr);
    const auto names = point->GetEnumerableNames(context);
    auto has = [&](const char16_t* name) { return std::find(names.begin(), names.end(), name) != names.end(); };
    EXPECT_TRUE(has(u"clone"));
    EXPECT_TRUE(has(u"length"));
    EXPECT_FALSE(has(u"constructor"));
    Avm1Object* matrix = G::FindFlashPrototype(context, u"geom", u"Matrix");
    ASSERT_NE(matrix, nullptr);
    EXPECT_TRUE(matrix->GetEnumerableNames(context).empty());
    Avm1Object* colorTransform = G::FindFlashPrototype(context, u"geom", u"ColorTransform");
    const auto ctNames = colorTransform->GetEnumerableNames(context);
    EXPECT_NE(std::find(ctNames.begin(), ctNames.end(), u"rgb"), ctNames.end());
    EXPECT_NE(std::find(ctNames.begin(), ctNames.end(), u"concat"), ctNames.end());
    runner.TearDown();
}

TEST(Avm1GeometryTest, ValueConventions) {
    struct Runner : ScriptRunner {
        void TestBody() override {}
    } runner;
    Avm1Context* context = runner.Make(8);
    context->playerVersion = 32;
    EXPECT_EQ(G::ToInt16ByPlayerVersion(context, 32768), -32768);
    EXPECT_EQ(G::ToInt16ByPlayerVersion(context, 3e9), 0);
    EXPECT_EQ(G::ToInt16ByPlayerVersion(context, 40000), -25536);
    EXPECT_EQ(G::ToInt16ByPlayerVersion(context, NAN), 0);
    EXPECT_EQ(G::ToInt16ByPlayerVersion(context, 1e300), 0);
    context->playerVersion = 9;
    EXPECT_EQ(G::ToInt16ByPlayerVersion(context, 3e9), 24064);
    EXPECT_EQ(G::ToInt16ByPlayerVersion(context, -1e300), 0);

    Types::ColorTransform record;
    record.redMultiplier = 0.5f;
    record.greenMultiplier = 0.3f;
    record.blueMultiplier = -0.3f;
    record.redOffset = 1.0f;
    Avm1Object* made = G::CreateColorTransformObject(nullptr, record);
    const double* store = G::ChannelStore(made, false);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store[0], 0.5);
    EXPECT_EQ(store[1], 0.296875);
    EXPECT_EQ(store[2], -0.296875);
    EXPECT_EQ(store[4], 255);

    const Types::ColorTransform identity = G::ReadColorTransformRecord(Avm1Object::Create(), context);
    EXPECT_EQ(identity, Types::ColorTransform{});

    Avm1Object* lengthy = Avm1Object::Create();
    lengthy->SetMember(u"length", Avm1Value::FromText(u"3.7"), context);
    EXPECT_EQ(G::ArrayLikeCount(lengthy, context), 3);
    lengthy->SetMember(u"length", Avm1Value::Number(-1), context);
    EXPECT_EQ(G::ArrayLikeCount(lengthy, context), 0);
    lengthy->SetMember(u"length", Avm1Value::Number(1e12), context);
    EXPECT_EQ(G::ArrayLikeCount(lengthy, context), 2147483647);

    EXPECT_EQ(G::TruncateToInt32(1e10), INT32_MIN);
    EXPECT_EQ(G::TruncateToInt32(NAN), INT32_MIN);
    EXPECT_EQ(G::TruncateToInt32(-2.9), -2);
    EXPECT_EQ(G::SaturateToInt32(1e10), INT32_MAX);
    EXPECT_EQ(G::SaturateToInt32(-1e10), INT32_MIN);
    EXPECT_EQ(G::SaturateToInt32(NAN), 0);
    runner.TearDown();
}

// A prototype chain longer than the walk limit is not searched to its end.
TEST(Avm1GeometryTest, ClassTestsWalkABoundedChain) {
    struct Runner : ScriptRunner {
        void TestBody() override {}
    } runner;
    runner.Make(8);
    Avm1Object* target = Avm1Object::Create();
    Avm1Object* chain = target;
    for (int i = 0; i < 2000; ++i) {
        Avm1Object* next = Avm1Object::Create();
        next->SetPrototype(chain);
        chain = next;
    }
    Avm1Object* leaf = Avm1Object::Create();
    leaf->SetPrototype(chain);
    GcHeap::Instance().Pin(leaf);
    EXPECT_FALSE(G::InheritsFrom(leaf, target, G::kPrototypeWalkLimit));
    EXPECT_TRUE(G::InheritsFrom(leaf, chain, G::kPrototypeWalkLimit));
    GcHeap::Instance().Unpin(leaf);
    runner.TearDown();
}

}  // namespace Avm1GeometryBuiltinsTestsDetail
}  // namespace Veltrane::Avm1
