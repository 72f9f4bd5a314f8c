#include <cmath>

#include "avm1/Avm1FilterObject.h"
#include "tests/avm1/Avm1ClassTestSupport.h"

namespace Veltrane::Avm1 {
namespace {

using namespace Avm1Testing;

class Avm1FilterTest : public ClassTest {
protected:
    Avm1Context* Make(int version = 8) { return ClassContext(version, &Avm1FilterBuiltins::Install); }
    static Avm1Function* Class(Avm1Context* context, const char* name) {
        Avm1Value flash = context->GetGlobal()->GetMember(u"flash", context);
        return dynamic_cast<Avm1Function*>(Get(Get(flash, "filters", context), name, context).AsObject());
    }
    static Avm1Value NewFilter(Avm1Context* context, const char* name, const std::vector<Avm1Value>& args = {}) {
        Avm1Function* function = Class(context, name);
        return function != nullptr ? function->Construct(context, args) : Avm1Value();
    }
    static const Avm1FilterRecord& Rec(const Avm1Value& value) {
        static const Avm1FilterRecord none;
        auto record = Avm1FilterObjects::RecordOf(value);
        return record ? *record : none;
    }
};

TEST_F(Avm1FilterTest, PackageHiddenBelowSwf8) {
    Avm1Context* old = Make(7);
    EXPECT_TRUE(old->GetGlobal()->GetMember(u"flash", old).IsUndefined());
    Avm1Context* context = Make(8);
    for (const char* name :
         {"BitmapFilter", "BlurFilter", "GlowFilter", "DropShadowFilter", "BevelFilter", "GradientGlowFilter",
          "GradientBevelFilter", "ColorMatrixFilter", "ConvolutionFilter", "DisplacementMapFilter"}) {
        EXPECT_NE(Class(context, name), nullptr) << name;
    }
}

struct ReadCase {
    const char* className;
    std::vector<Avm1Value> arguments;
    const char* property;
    const char* expected;
};

TEST_F(Avm1FilterTest, ConstructorDefaultsAndConversions) {
    const Avm1Value u;
    const ReadCase cases[] = {
        {"BlurFilter", {}, "blurX", "4"},
        {"BlurFilter", {}, "quality", "1"},
        {"BlurFilter", {u, N(8)}, "blurY", "8"},
        {"BlurFilter", {u, N(8)}, "blurX", "4"},
        {"BlurFilter", {N(1000)}, "blurX", "1000"},
        {"BlurFilter", {N(-5)}, "blurX", "-5"},
        {"BlurFilter", {N(4), N(4), N(99)}, "quality", "15"},
        {"BlurFilter", {N(4), N(4), N(NAN)}, "quality", "1"},
        {"GlowFilter", {}, "color", "16711680"},
        {"GlowFilter", {}, "strength", "2"},
        {"GlowFilter", {}, "blurX", "6"},
        {"GlowFilter", {N(-1)}, "color", "16777215"},
        {"GlowFilter", {N(4294967295.0)}, "color", "0"},
        {"GlowFilter", {N(0xFF0000), N(0.5)}, "alpha", "0.501960784313725"},
        {"GlowFilter", {Avm1Value::Null()}, "color", "0"},
        {"DropShadowFilter", {}, "angle", "45"},
        {"DropShadowFilter", {}, "distance", "4"},
        {"DropShadowFilter", {N(4), N(405)}, "angle", "45"},
        {"DropShadowFilter", {N(4), N(-90)}, "angle", "-90"},
        {"DropShadowFilter", {N(-4)}, "distance", "-4"},
        {"DropShadowFilter", {}, "hideObject", "false"},
        {"BevelFilter", {}, "highlightColor", "16777215"},
        {"BevelFilter", {}, "shadowColor", "0"},
        {"BevelFilter", {}, "type", "inner"},
        {"BevelFilter", {N(4), N(45), u, u, u, u, u, u, u, u, S("full")}, "type", "full"},
        {"BevelFilter", {N(4), N(45), u, u, u, u, u, u, u, u, S("outer")}, "type", "outer"},
        {"BevelFilter", {N(4), N(45), u, u, u, u, u, u, u, u, S("INNER")}, "type", "outer"},
        {"BevelFilter", {N(4), N(45), u, u, u, u, u, u, u, u, N(7)}, "type", "outer"},
        {"ColorMatrixFilter", {}, "matrix", "1,0,0,0,0,0,1,0,0,0,0,0,1,0,0,0,0,0,1,0"},
        {"ColorMatrixFilter", {Avm1Value::Null()}, "matrix", "1,0,0,0,0,0,1,0,0,0,0,0,1,0,0,0,0,0,1,0"},
        {"ColorMatrixFilter",
         {S("x")},
         "matrix",
         "NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN"},
        {"ConvolutionFilter", {N(20), N(20)}, "matrixX", "15"},
        {"ConvolutionFilter", {N(3), N(3), Avm1Value::Null(), N(0)}, "divisor", "0"},
        {"ConvolutionFilter", {}, "preserveAlpha", "true"},
        {"ConvolutionFilter", {}, "clamp", "true"},
        {"ConvolutionFilter", {N(1), N(1), u, u, u, u, u}, "alpha", "0"},
        {"ConvolutionFilter", {N(1), N(1), u, u, u, u, u, N(0xFF)}, "alpha", "1"},
        {"DisplacementMapFilter", {u, u, u, u, N(NAN)}, "scaleX", "-65535"},
        {"DisplacementMapFilter", {u, u, u, u, N(1e6)}, "scaleX", "65535"},
        {"DisplacementMapFilter", {u, u, u, u, u, u, S("CLAMP")}, "mode", "wrap"},
        {"DisplacementMapFilter", {u, u, u, u, u, u, S("clamp")}, "mode", "clamp"},
        {"DisplacementMapFilter", {}, "alpha", "0"},
    };
    Avm1Context* context = Make();
    for (const ReadCase& test : cases) {
        const Avm1Value filter = NewFilter(context, test.className, test.arguments);
        const Avm1Value value = Get(filter, test.property, context);
        std::string text = value.IsObject() ? Elements(value, context) : Text(value, context);
        EXPECT_EQ(text, test.expected) << test.className << "." << test.property;
    }
}

TEST_F(Avm1FilterTest, ConstructorListsAndPoints) {
    Avm1Context* context = Make();
    const Avm1Value matrix3 = NewFilter(context, "ConvolutionFilter", {N(3), N(3), Array(context, {N(1)})});
    EXPECT_EQ(Elements(Get(matrix3, "matrix", context), context), "1,0,0,0,0,0,0,0,0");
    const Avm1Value five =
        NewFilter(context, "ConvolutionFilter", {N(2), N(2), Array(context, {N(1), N(2), N(3), N(4), N(5)})});
    EXPECT_EQ(Elements(Get(five, "matrix", context), context), "1,2,3,4,5");
    EXPECT_EQ(Rec(NewFilter(context, "ConvolutionFilter", {N(20), N(20)})).Values.size(), 225u);
    const Avm1Value partial = NewFilter(context, "ColorMatrixFilter", {Array(context, {N(1), N(2), N(3)})});
    EXPECT_EQ(Elements(Get(partial, "matrix", context), context).substr(0, 10), "1,2,3,NaN,");

    const Avm1Value glow = NewFilter(context, "GradientGlowFilter",
                                     {N(4), N(45), Array(context, {N(1), N(2), N(3)}), Array(context, {N(1), N(1)}),
                                      Array(context, {N(0), N(1), N(2), N(3)})});
    EXPECT_EQ(Rec(glow).GradientEntries.size(), 2u);
    EXPECT_EQ(Rec(NewFilter(context, "GradientGlowFilter", {N(4), N(45), N(1)})).GradientEntries.size(), 0u);
    const Avm1Value bevel =
        NewFilter(context, "GradientBevelFilter",
                  {N(4), N(45), Array(context, {N(0xFF0000)}), Array(context, {N(2)}), Array(context, {N(300)})});
    ASSERT_EQ(Rec(bevel).GradientEntries.size(), 1u);
    EXPECT_EQ(Rec(bevel).GradientEntries[0].Ratio, 255);
    EXPECT_EQ(Rec(bevel).GradientEntries[0].Color.a, 255);
    EXPECT_EQ(Rec(bevel).GradientEntries[0].Color.r, 255);

    Avm1Object* point = Keep(Avm1Object::Create());
    point->SetMember(u"x", N(1.9), context);
    point->SetMember(u"y", N(-2.5), context);
    const Avm1Value map = NewFilter(context, "DisplacementMapFilter", {Avm1Value(), Avm1Value::Object(point)});
    EXPECT_EQ(Rec(map).mapPointX, 1);
    EXPECT_EQ(Rec(map).mapPointY, -2);
    Avm1Object* half = Keep(Avm1Object::Create());
    half->SetMember(u"x", N(3), context);
    const Avm1Value noY = NewFilter(context, "DisplacementMapFilter", {Avm1Value(), Avm1Value::Object(half)});
    EXPECT_EQ(Rec(noY).mapPointX, 0);
}

TEST_F(Avm1FilterTest, AlphaByteFromConstructorAndSetterDiffer) {
    Avm1Context* context = Make();
    const Avm1Value glow = NewFilter(context, "GlowFilter", {N(0xFF0000), N(0.5)});
    EXPECT_EQ(Rec(glow).Color.a, 128);
    Put(glow, "alpha", N(0.5), context);
    EXPECT_EQ(Rec(glow).Color.a, 127);
    Put(glow, "alpha", N(INFINITY), context);
    EXPECT_EQ(Rec(glow).Color.a, 0);
    const Avm1Value map = NewFilter(context, "DisplacementMapFilter");
    Put(map, "alpha", N(INFINITY), context);
    EXPECT_EQ(Rec(map).Color.a, 255);
}

struct WriteCase {
    const char* className;
    const char* property;
    Avm1Value value;
    const char* expected;
};

TEST_F(Avm1FilterTest, PropertySettersClampAndConvert) {
    const WriteCase cases[] = {
        {"BlurFilter", "blurX", N(-3), "0"},
        {"BlurFilter", "blurX", N(300), "255"},
        {"BlurFilter", "blurX", N(NAN), "0"},
        {"BlurFilter", "blurX", N(INFINITY), "0"},
        {"BlurFilter", "blurX", S("7"), "7"},
        {"BlurFilter", "blurX", B(true), "1"},
        {"BlurFilter", "blurX", Avm1Value(), "0"},
        {"BlurFilter", "blurX", N(0.1), "0.100000001490116"},
        {"BlurFilter", "quality", N(3.9), "3"},
        {"BlurFilter", "quality", N(-1), "0"},
        {"BlurFilter", "quality", N(1e10), "0"},
        {"GlowFilter", "color", N(0x12345678), "3430008"},
        {"GlowFilter", "color", N(-1), "16777215"},
        {"GlowFilter", "color", N(NAN), "0"},
        {"GlowFilter", "alpha", N(2), "1"},
        {"DropShadowFilter", "angle", N(405), "45"},
        {"DropShadowFilter", "angle", N(-30), "-30"},
        {"DropShadowFilter", "angle", N(-370), "-10"},
        {"DropShadowFilter", "hideObject", B(true), "true"},
        {"BevelFilter", "type", S("full"), "full"},
        {"BevelFilter", "type", S("Inner"), "full"},
        {"BevelFilter", "type", S("outer"), "outer"},
        {"DisplacementMapFilter", "scaleX", N(NAN), "-65535"},
        {"DisplacementMapFilter", "scaleX", N(1e6), "65535"},
        {"DisplacementMapFilter", "mode", S("CLAMP"), "wrap"},
        {"DisplacementMapFilter", "mode", S("ignore"), "ignore"},
        {"DisplacementMapFilter", "componentX", N(4.7), "4"},
        {"ColorMatrixFilter", "matrix", Avm1Value::Null(), "1,0,0,0,0,0,1,0,0,0,0,0,1,0,0,0,0,0,1,0"},
    };
    Avm1Context* context = Make();
    for (const WriteCase& test : cases) {
        const Avm1Value filter = NewFilter(context, test.className);
        Put(filter, test.property, test.value, context);
        const Avm1Value value = Get(filter, test.property, context);
        std::string text = value.IsObject() ? Elements(value, context) : Text(value, context);
        EXPECT_EQ(text, test.expected) << test.className << "." << test.property;
    }
}

TEST_F(Avm1FilterTest, ColorKeepsAlphaAndAnglesAreExactRadians) {
    Avm1Context* context = Make();
    const Avm1Value glow = NewFilter(context, "GlowFilter", {N(0), N(0.5)});
    Put(glow, "color", N(0x12345678), context);
    EXPECT_EQ(Rec(glow).Color.a, 128);
    const Avm1Value shadow = NewFilter(context, "DropShadowFilter");
    Put(shadow, "angle", N(45), context);
    EXPECT_EQ(Rec(shadow).Angle, static_cast<float>(0.7853981633974483));
}

TEST_F(Avm1FilterTest, GradientStaging) {
    Avm1Context* context = Make();
    const Avm1Value glow = NewFilter(context, "GradientGlowFilter",
                                     {N(4), N(45), Array(context, {N(0xFF0000), N(0xFF00), N(0xFF)}),
                                      Array(context, {N(1), N(1), N(0.2)}), Array(context, {N(0), N(128), N(255)})});
    Put(glow, "colors", Array(context, {N(1), N(2)}), context);
    EXPECT_EQ(Elements(Get(glow, "ratios", context), context), "0,128");
    Put(glow, "colors", Array(context, {N(1), N(2), N(3)}), context);
    EXPECT_EQ(Elements(Get(glow, "ratios", context), context), "0,128,255");
    EXPECT_EQ(Rec(glow).GradientEntries[2].Color.a, 51);
    Put(glow, "alphas", Array(context, {N(0.5)}), context);
    ASSERT_EQ(Rec(glow).GradientEntries.size(), 3u);
    EXPECT_EQ(Rec(glow).GradientEntries[0].Color.a, 128);
    EXPECT_EQ(Rec(glow).GradientEntries[1].Color.a, 255);
    Put(glow, "colors", Avm1Value::Null(), context);
    EXPECT_EQ(Rec(glow).GradientEntries.size(), 3u);
    Put(glow, "ratios", Array(context, {}), context);
    EXPECT_EQ(Rec(glow).GradientEntries.size(), 0u);
    std::vector<Avm1Value> twenty(20, N(5));
    Put(glow, "colors", Array(context, twenty), context);
    EXPECT_EQ(Rec(glow).GradientEntries.size(), 16u);
}

TEST_F(Avm1FilterTest, ConvolutionMatrixGrowsNeverShrinksAndIsCapped) {
    Avm1Context* context = Make();
    const Avm1Value filter = NewFilter(context, "ConvolutionFilter");
    Put(filter, "matrixX", N(3), context);
    Put(filter, "matrixY", N(3), context);
    EXPECT_EQ(Elements(Get(filter, "matrix", context), context), "0,0,0,0,0,0,0,0,0");
    Put(filter, "matrixX", N(1), context);
    EXPECT_EQ(Rec(filter).Values.size(), 9u);
    Put(filter, "matrixX", N(3), context);
    Put(filter, "matrix", Array(context, {N(1), N(2)}), context);
    EXPECT_EQ(Elements(Get(filter, "matrix", context), context), "1,2,0,0,0,0,0,0,0");
    Avm1Array* huge = context->CreateArray(0);
    huge->SetLength(1000000000, context);
    Put(filter, "matrix", Avm1Value::Object(huge), context);
    EXPECT_EQ(Rec(filter).Values.size(), static_cast<std::size_t>(Avm1FilterObjects::MaxConvolutionEntries));
}

TEST_F(Avm1FilterTest, CallsCloneAndReceivers) {
    Avm1Context* context = Make();
    const Avm1Value base = NewFilter(context, "BitmapFilter");
    EXPECT_TRUE(Call(base, "clone", context).IsUndefined());
    Avm1Function* blur = Class(context, "BlurFilter");
    const Avm1Value called = blur->InvokeAsScriptFrame(context, Avm1Value(), {N(2), N(2)});
    EXPECT_EQ(Rec(called).BlurX, 2);
    EXPECT_EQ(Text(Avm1Value::FromString(called.AsObject()->GetClassName()), context), "BlurFilter");
    const Avm1Value again = blur->InvokeAsScriptFrame(context, called, {N(9), N(9)});
    EXPECT_TRUE(again.IsUndefined());
    EXPECT_EQ(Rec(called).BlurX, 2);
    const Avm1Value copy = Call(called, "clone", context);
    EXPECT_NE(copy.AsObject(), called.AsObject());
    EXPECT_EQ(Rec(copy).BlurX, 2);
    EXPECT_NE(&Rec(copy), &Rec(called));
    EXPECT_TRUE(
        Get(Avm1Value::Object(blur->GetMember(u"prototype", context).AsObject()), "blurX", context).IsUndefined());
}

TEST_F(Avm1FilterTest, SubclassThroughObjectFactoryAndSuper) {
    Avm1Context* context = Make();
    Avm1Function* blur = Class(context, "BlurFilter");
    Avm1Object* subPrototype = Keep(Avm1Object::Create());
    subPrototype->SetPrototype(blur->GetMember(u"prototype", context).AsObject());
    Avm1Object* made = context->CreateObjectForPrototype(subPrototype);
    ASSERT_NE(Avm1FilterObjects::FilterObjectOf(Avm1Value::Object(made)), nullptr);
    made->SetPrototype(subPrototype);
    blur->superCallNative(context, Avm1Value::Object(made), {N(10), N(10), N(2)});
    EXPECT_EQ(Rec(Avm1Value::Object(made)).BlurX, 10);
    const Avm1Value copy = Call(Avm1Value::Object(made), "clone", context);
    EXPECT_EQ(copy.AsObject()->prototype, subPrototype);
    // A plain object gets a native delegate.
    Avm1Object* plain = Keep(Avm1Object::Create());
    blur->superCallNative(context, Avm1Value::Object(plain), {N(3)});
    EXPECT_EQ(Rec(Avm1Value::Object(plain)).BlurX, 3);
}

TEST_F(Avm1FilterTest, DisplayListsCopyAndSkip) {
    Avm1Context* context = Make();
    const Avm1Value blur = NewFilter(context, "BlurFilter", {N(5), N(5)});
    const Avm1Value glow = NewFilter(context, "GlowFilter");
    const Avm1Value list = Array(context, {blur, S("x"), Avm1Value::Null(), NewFilter(context, "BitmapFilter")});
    auto filters = Avm1FilterObjects::ToDisplayFilters(context, list);
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0]->Type, Tags::SwfFilterType::Blur);
    Put(blur, "blurX", N(9), context);
    EXPECT_EQ(filters[0]->BlurX, 5);
    Avm1Object* map = Keep(Avm1Object::Create());
    map->SetMember(u"a", glow, context);
    map->SetMember(u"b", blur, context);
    EXPECT_EQ(Avm1FilterObjects::ToDisplayFilters(context, Avm1Value::Object(map)).size(), 2u);
    EXPECT_TRUE(Avm1FilterObjects::ToDisplayFilters(context, Avm1Value::Null()).empty());

    const Avm1Value back = Avm1FilterObjects::ToScriptArray(context, filters);
    const Avm1Value first = Get(back, "0", context);
    EXPECT_EQ(Get(first, "blurX", context)._number, 5);
    EXPECT_EQ(Avm1FilterObjects::ToScriptArray(context, filters).AsObject() == back.AsObject(), false);
    EXPECT_NE(Get(Avm1FilterObjects::ToScriptArray(context, filters), "0", context).AsObject(), first.AsObject());
    EXPECT_NE(first.AsObject()->prototype, context->GetObjectPrototype());
}

TEST_F(Avm1FilterTest, AngleSurvivesAClipUnchanged) {
    Avm1Context* context = Make();
    const Avm1Value shadow = NewFilter(context, "DropShadowFilter");
    Put(shadow, "angle", N(45), context);
    auto filters = Avm1FilterObjects::ToDisplayFilters(context, Array(context, {shadow}));
    for (int round = 0; round < 3; ++round) {
        filters = Avm1FilterObjects::ToDisplayFilters(context, Avm1FilterObjects::ToScriptArray(context, filters));
    }
    const Avm1Value back = Get(Avm1FilterObjects::ToScriptArray(context, filters), "0", context);
    EXPECT_EQ(Get(back, "angle", context)._number, 45);
    // Records of the SWF reader have radians only.
    auto read = std::make_shared<Tags::SwfFilter>();
    read->Type = Tags::SwfFilterType::DropShadow;
    read->Angle = 0.5f;
    const Avm1Value fromFile = Get(Avm1FilterObjects::ToScriptArray(context, {read}), "0", context);
    EXPECT_NEAR(Get(fromFile, "angle", context)._number, 0.5 * 57.29577951308232, 1e-5);
}

// The renderer's record keeps the bevel shadow in Color and the highlight in
// HighlightColor, as the tag does; scripts see them by their names.
TEST_F(Avm1FilterTest, SwfBevelRecordReadsByName) {
    Avm1Context* context = Make();
    auto read = std::make_shared<Tags::SwfFilter>();
    read->Type = Tags::SwfFilterType::Bevel;
    read->Color = Types::Color32{0, 0, 255, 255};
    read->HighlightColor = Types::Color32{255, 0, 0, 128};
    read->Passes = 3;
    const Avm1Value bevel = Get(Avm1FilterObjects::ToScriptArray(context, {read}), "0", context);
    EXPECT_EQ(Get(bevel, "highlightColor", context)._number, 0xFF0000);
    EXPECT_EQ(Get(bevel, "shadowColor", context)._number, 0x0000FF);
    EXPECT_NEAR(Get(bevel, "highlightAlpha", context)._number, 128 / 255.0, 1e-12);
    EXPECT_EQ(Get(bevel, "quality", context)._number, 3);
    const Avm1Value made = NewFilter(context, "BevelFilter", {N(4), N(45), N(0x00FF00), N(1), N(0x0000FF)});
    auto back = Avm1FilterObjects::ToDisplayFilters(context, Array(context, {made}));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->HighlightColor.g, 255);
    EXPECT_EQ(back[0]->Color.b, 255);
}

TEST_F(Avm1FilterTest, DisplacementMapSurvivesAClip) {
    Avm1Context* context = Make();
    const Avm1Value map = NewFilter(context, "DisplacementMapFilter", {Avm1Value(), Avm1Value(), N(1), N(2), N(3)});
    auto filters = Avm1FilterObjects::ToDisplayFilters(context, Array(context, {map}));
    ASSERT_EQ(filters.size(), 1u);
    const Avm1Value back = Get(Avm1FilterObjects::ToScriptArray(context, filters), "0", context);
    EXPECT_EQ(Get(back, "componentY", context)._number, 2);
    EXPECT_EQ(Get(back, "scaleX", context)._number, 3);
}

TEST_F(Avm1FilterTest, LongListsAreCut) {
    Avm1Context* context = Make();
    std::vector<Avm1Value> many(100, NewFilter(context, "BlurFilter"));
    EXPECT_EQ(Avm1FilterObjects::ToDisplayFilters(context, Array(context, many)).size(),
              Avm1FilterObjects::MaxFiltersPerList);
    Avm1Array* sparse = context->CreateArray(0);
    sparse->SetElement(0, context, NewFilter(context, "BlurFilter"));
    sparse->SetLength(2147483647, context);
    EXPECT_EQ(Avm1FilterObjects::ToDisplayFilters(context, Avm1Value::Object(sparse)).size(), 1u);
}

}  // namespace
}  // namespace Veltrane::Avm1
