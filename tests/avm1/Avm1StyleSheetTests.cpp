#include <cmath>

#include "avm1/Avm1StyleSheet.h"
#include "avm1/Avm1TextFormat.h"
#include "display/FlashTextFormat.h"
#include "tests/avm1/Avm1ClassTestSupport.h"

namespace Veltrane::Avm1 {
namespace {

using namespace Avm1Testing;

void InstallForTests(Avm1Context* context) {
    Avm1TextFormatBuiltins::Install(context);
    Avm1Function* textField = Avm1Function::CreateNative(
        true, [](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) { return Avm1Value(); });
    context->InitializeFunctionObject(textField);
    context->GetGlobal()->SetMember(u"TextField", Avm1Value::Object(textField), context);
    Avm1StyleSheetBuiltins::Install(context, textField);
}

class Avm1StyleSheetTest : public ClassTest {
protected:
    Avm1Context* Make(int version = 8) { return ClassContext(version, &InstallForTests); }
    Avm1Value NewSheet(Avm1Context* context) {
        auto* textField = GlobalFunction(context, "TextField");
        auto* sheet = dynamic_cast<Avm1Function*>(textField->GetMember(u"StyleSheet", context).AsObject());
        return sheet != nullptr ? sheet->Construct(context, {}) : Avm1Value();
    }
    static std::shared_ptr<Display::FlashTextFormat> FormatOf(const Avm1Value& value) {
        return Avm1TextFormatNative::FormatOf(value.AsObject());
    }
};

TEST_F(Avm1StyleSheetTest, CssParser) {
    struct Case {
        const char16_t* css;
        bool ok;
        const char* rules;  // "selector{name=value;...}" joined
    };
    const Case cases[] = {
        {u"p { color: #FF0000; font-size: 12px }", true, "p{color=#FF0000;font-size=12px }"},
        {u"p {color:red} p {font-size:2}", true, "p{font-size=2}"},
        {u".a , .b { x: 1; }", true, ".a{x=1}.b{x=1}"},
        {u"a b { x: 1 }", false, ""},
        {u"/* c */ p { x /* y */ : 1; }", true, "p{x /* y */ =1}"},
        {u"p { x: a:b\n y: 2 }", true, "p{x=a:b;y=2 }"},
        {u"p { x: a:b\n; y: 2 }", false, ""},
        {u"p { x: 1", false, ""},
        {u"p { x 1 }", false, ""},
        {u"{ x: 1 }", true, "{x=1 }"},
        {u"p { x: 1; x: 2 }", true, "p{x=2 }"},
        {u"p { x: 1\n2 }", true, "p{x=1}"},
        {u"", true, ""},
        {u"p", false, ""},
        {u"/* open", true, ""},
    };
    for (const Case& test : cases) {
        std::vector<Avm1CssRule> rules;
        const bool ok = Avm1StyleSheetBuiltins::ParseCss(test.css, rules);
        EXPECT_EQ(ok, test.ok) << Narrow(test.css);
        if (!ok) continue;
        std::string text;
        for (const Avm1CssRule& rule : rules) {
            text += Narrow(rule.selector) + "{";
            for (const auto& [name, value] : rule.declarations) text += Narrow(name) + "=" + Narrow(value) + ";";
            text.back() = '}';
            if (rule.declarations.empty()) text += "}";
        }
        EXPECT_EQ(text, test.rules) << Narrow(test.css);
    }
}

// Long selector lists before long blocks would copy the block for every
// selector; repeated selectors and properties are found by hashing.
TEST_F(Avm1StyleSheetTest, CssWorkIsBounded) {
    std::u16string text;
    for (int i = 0; i < 20000; ++i) text += u"s" + Avm1Value::IntegerToString(i) + u",";
    text += u"z{";
    for (int i = 0; i < 20000; ++i) text += u"p" + Avm1Value::IntegerToString(i) + u":1;";
    text += u"}";
    std::vector<Avm1CssRule> rules;
    EXPECT_FALSE(Avm1StyleSheetBuiltins::ParseCss(text, rules));

    std::u16string many;
    for (int i = 0; i < 50000; ++i) many += u"s" + Avm1Value::IntegerToString(i % 1000) + u"{p:1;p:2;q:3}";
    rules.clear();
    ASSERT_TRUE(Avm1StyleSheetBuiltins::ParseCss(many, rules));
    ASSERT_EQ(rules.size(), 1000u);
    EXPECT_EQ(Narrow(rules[0].declarations[0].second), "2");
    EXPECT_EQ(rules[0].declarations.size(), 2u);
}

TEST_F(Avm1StyleSheetTest, Helpers) {
    EXPECT_EQ(Narrow(Avm1StyleSheetBuiltins::CamelCaseProperty(u"font-size")), "fontSize");
    EXPECT_EQ(Narrow(Avm1StyleSheetBuiltins::CamelCaseProperty(u"a--b-")), "a-b");
    EXPECT_EQ(Narrow(Avm1StyleSheetBuiltins::MapFontFamilies(u"Georgia, serif")), "Georgia,_serif");
    EXPECT_EQ(Narrow(Avm1StyleSheetBuiltins::MapFontFamilies(u" mono ,,sans-serif")), "mono ,_sans");
    EXPECT_EQ(Avm1StyleSheetBuiltins::ParseCssNumber(u"12px"), 12);
    EXPECT_EQ(Avm1StyleSheetBuiltins::ParseCssNumber(u"1.5em"), 1);
    EXPECT_EQ(Avm1StyleSheetBuiltins::ParseCssNumber(u" +7 "), 7);
    EXPECT_EQ(Avm1StyleSheetBuiltins::ParseCssNumber(u"-3"), -3);
    EXPECT_TRUE(std::isnan(Avm1StyleSheetBuiltins::ParseCssNumber(u"x1")));
    EXPECT_TRUE(std::isnan(Avm1StyleSheetBuiltins::ParseCssNumber(u"-")));
}

struct TransformCase {
    const char* property;
    Avm1Value value;
    const char* field;
    const char* expected;  // TextFormat property read back; "null" when unset
};

TEST_F(Avm1StyleSheetTest, TransformTable) {
    const TransformCase cases[] = {
        {"fontSize", S("12px"), "size", "12"},
        {"fontSize", S("0"), "size", "null"},
        {"fontSize", S("-4"), "size", "null"},
        {"color", S("#ff0000"), "color", "16711680"},
        {"color", S("#FF0000 "), "color", "null"},
        {"color", S("# FFFF0"), "color", "1048560"},
        {"color", N(0xFF0000), "color", "null"},
        {"marginLeft", S("-5"), "leftMargin", "0"},
        {"textIndent", S("-5"), "indent", "-5"},
        {"leading", S("abc"), "leading", "0"},
        {"leading", S(""), "leading", "null"},
        {"marginRight", N(0), "rightMargin", "null"},
        {"marginRight", S("0"), "rightMargin", "0"},
        {"kerning", S("true"), "kerning", "true"},
        {"kerning", B(true), "kerning", "false"},
        {"kerning", S("1"), "kerning", "true"},
        {"textAlign", S("CENTER"), "align", "center"},
        {"textAlign", S("middle"), "align", "null"},
        {"display", S("INLINE"), "display", "block"},
        {"display", S("none"), "display", "none"},
        {"fontFamily", S("Georgia, serif"), "font", "Georgia,_serif"},
        {"fontFamily", S(""), "font", "null"},
        {"letterSpacing", S("abc"), "letterSpacing", "NaN"},
        {"letterSpacing", S("2"), "letterSpacing", "2"},
        {"fontWeight", S("bold"), "bold", "true"},
        {"fontStyle", S("italic"), "italic", "true"},
        {"textDecoration", S("underline"), "underline", "true"},
        {"textDecoration", S("none"), "underline", "false"},
    };
    Avm1Context* context = Make();
    const Avm1Value sheet = NewSheet(context);
    for (const TransformCase& test : cases) {
        Avm1Object* style = Keep(Avm1Object::Create());
        style->SetMember(Str(test.property), test.value, context);
        const Avm1Value format = Call(sheet, "transform", context, {Avm1Value::Object(style)});
        EXPECT_EQ(Text(Get(format, test.field, context), context), test.expected) << test.property;
    }
    const Avm1Value defaults = Call(sheet, "transform", context, {S("x")});
    EXPECT_EQ(Text(Get(defaults, "kerning", context), context), "false");
    EXPECT_EQ(Text(Get(defaults, "display", context), context), "block");
    EXPECT_TRUE(Get(defaults, "size", context).IsNull());
    EXPECT_TRUE(Call(sheet, "transform", context, {Avm1Value::Null()}).IsNull());
}

TEST_F(Avm1StyleSheetTest, StylesAndTheNativeTable) {
    Avm1Context* context = Make();
    const Avm1Value sheet = NewSheet(context);
    Avm1Object* style = Keep(Avm1Object::Create());
    style->SetMember(u"color", S("#FF0000"), context);
    Call(sheet, "setStyle", context, {S("P"), Avm1Value::Object(style)});
    EXPECT_EQ(Text(Get(Call(sheet, "getStyle", context, {S("P")}), "color", context), context), "#FF0000");
    EXPECT_TRUE(Call(sheet, "getStyle", context, {S("p")}).IsNull());
    auto lookup = Avm1StyleSheetBuiltins::StylesOf(sheet.AsObject());
    ASSERT_TRUE(static_cast<bool>(lookup));
    ASSERT_NE(lookup(u"p"), nullptr);
    EXPECT_EQ(*lookup(u"p")->color, 0xFF0000);
    lookup(u"p")->color = 1;  // a fresh copy each time
    EXPECT_EQ(*lookup(u"p")->color, 0xFF0000);
    // getStyle copies.
    Put(Call(sheet, "getStyle", context, {S("P")}), "color", S("x"), context);
    EXPECT_EQ(Text(Get(Call(sheet, "getStyle", context, {S("P")}), "color", context), context), "#FF0000");
    // null keeps the native entry.
    Call(sheet, "setStyle", context, {S("p"), Avm1Value::Null()});
    EXPECT_NE(lookup(u"p"), nullptr);
    EXPECT_EQ(Elements(Call(sheet, "getStyleNames", context), context), "p,P");
    Call(sheet, "clear", context);
    EXPECT_EQ(Elements(Call(sheet, "getStyleNames", context), context), "");
    EXPECT_EQ(lookup(u"p"), nullptr);
    EXPECT_FALSE(static_cast<bool>(Avm1StyleSheetBuiltins::StylesOf(Keep(Avm1Object::Create()))));
}

TEST_F(Avm1StyleSheetTest, ParseCssIntoStyles) {
    Avm1Context* context = Make();
    const Avm1Value sheet = NewSheet(context);
    EXPECT_TRUE(Call(sheet, "parseCSS", context, {S("p {color:#00FF00} p {font-size: 20} .a , .b {font-weight:bold}")})
                    ._number != 0);
    const Avm1Value p = Call(sheet, "getStyle", context, {S("p")});
    EXPECT_TRUE(Get(p, "color", context).IsUndefined());
    EXPECT_EQ(Text(Get(p, "fontSize", context), context), "20");
    auto lookup = Avm1StyleSheetBuiltins::StylesOf(sheet.AsObject());
    EXPECT_EQ(*lookup(u".b")->bold, true);
    EXPECT_EQ(*lookup(u"p")->size, 20);
    EXPECT_FALSE(Call(sheet, "parse", context, {S("a b {x:1}")})._number != 0);
    EXPECT_TRUE(Call(sheet, "getStyle", context, {S("a")}).IsNull());
}

TEST_F(Avm1StyleSheetTest, ReplacedTransform) {
    Avm1Context* context = Make();
    const Avm1Value sheet = NewSheet(context);
    Put(sheet, "transform", Avm1Value::Object(Keep(Returns(N(5)))), context);
    Call(sheet, "parseCSS", context, {S("p {color:#00FF00}")});
    EXPECT_EQ(Get(Get(Get(sheet, "_styles", context), "p", context), "", context).Type, Avm1ValueType::Undefined);
    EXPECT_EQ(Avm1StyleSheetBuiltins::StylesOf(sheet.AsObject())(u"p"), nullptr);
}

TEST_F(Avm1StyleSheetTest, ColorsFamiliesAndVersions) {
    Avm1Context* context = Make();
    const Avm1Value sheet = NewSheet(context);
    EXPECT_EQ(Call(sheet, "parseColor", context, {S("#00ff80")})._number, 65408);
    EXPECT_TRUE(Call(sheet, "parseColor", context, {S("00ff80")}).IsNull());
    EXPECT_TRUE(Call(sheet, "parseColor", context, {S("#00ff8")}).IsNull());
    EXPECT_TRUE(Call(sheet, "parseColor", context, {S("#00ff8g")}).IsNull());
    EXPECT_TRUE(Call(sheet, "parseColor", context, {S("# 0ff80")}).IsNull());
    EXPECT_EQ(Text(Call(sheet, "parseCSSFontFamily", context, {S("Sans-Serif")}), context), "_sans");
    EXPECT_EQ(Text(Call(sheet, "parseCSSFontFamily", context, {S("a, serif")}), context), "a, serif");
    EXPECT_TRUE(Call(sheet, "parseCSSFontFamily", context, {}).IsUndefined());

    Avm1Context* old = Make(6);
    EXPECT_TRUE(Get(Avm1Value::Object(GlobalFunction(old, "TextField")), "StyleSheet", old).IsUndefined());
}

TEST_F(Avm1StyleSheetTest, LoadThroughTheTransport) {
    Avm1Context* context = Make();
    const Avm1Value sheet = NewSheet(context);
    EXPECT_FALSE(Call(sheet, "load", context, {S("a.css")})._number != 0);
    static Avm1StyleSheetBuiltins::LoadCompletion pending;
    Avm1StyleSheetBuiltins::sendDataRequest = [](Avm1Context*, const std::u16string&, Display::MovieClip*, Avm1Object*,
                                                 Avm1StyleSheetBuiltins::LoadCompletion completion) {
        pending = std::move(completion);
        return true;
    };
    std::vector<Avm1Value> outcomes;
    Avm1Function* onLoad = Keep(Avm1Function::CreateNative(
        true, [&outcomes](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>& args) {
            outcomes.push_back(args.empty() ? Avm1Value() : args[0]);
            return Avm1Value();
        }));
    Put(sheet, "onLoad", Avm1Value::Object(onLoad), context);
    EXPECT_TRUE(Call(sheet, "load", context, {S("a.css")})._number != 0);
    const std::string css = "p {font-size: 9}";
    pending(true, std::make_shared<std::vector<uint8_t>>(css.begin(), css.end()));
    pending(false, nullptr);
    Avm1StyleSheetBuiltins::sendDataRequest = nullptr;
    pending = nullptr;
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0]._number, 1);
    EXPECT_EQ(outcomes[1]._number, 0);
    EXPECT_EQ(*Avm1StyleSheetBuiltins::StylesOf(sheet.AsObject())(u"p")->size, 9);
}

}  // namespace
}  // namespace Veltrane::Avm1
