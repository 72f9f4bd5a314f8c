#include <cmath>

#include "avm1/Avm1TextFormat.h"
#include "display/FlashTextFormat.h"
#include "tests/avm1/Avm1ClassTestSupport.h"

namespace Veltrane::Avm1 {
namespace {

using namespace Avm1Testing;

class Avm1TextFormatTest : public ClassTest {
protected:
    Avm1Context* Make(int version) { return ClassContext(version, &Avm1TextFormatBuiltins::Install); }
};

TEST_F(Avm1TextFormatTest, FreshFormatReadsNullExceptDisplay) {
    Avm1Context* context = Make(8);
    const Avm1Value format = New(context, "TextFormat");
    for (const char* name :
         {"font", "size", "color", "url", "target", "bold", "italic", "underline", "align", "leftMargin", "rightMargin",
          "indent", "leading", "blockIndent", "tabStops", "bullet", "kerning", "letterSpacing"}) {
        EXPECT_TRUE(Get(format, name, context).IsNull()) << name;
    }
    EXPECT_EQ(Text(Get(format, "display", context), context), "block");
    // The prototype itself has no format: undefined.
    const Avm1Value prototype = Avm1Value::Object(context->GetTextFormatPrototype());
    EXPECT_TRUE(Get(prototype, "size", context).IsUndefined());
}

TEST_F(Avm1TextFormatTest, ConstructorArgumentsIgnoreTheSetterRules) {
    for (int version : {6, 8}) {
        Avm1Context* context = Make(version);
        const Avm1Value format = New(context, "TextFormat", {S("Arial"), N(12.7), N(0xFF0000), B(true)});
        EXPECT_EQ(Get(format, "size", context)._number, 12) << version;
        EXPECT_EQ(Get(format, "color", context)._number, 16711680);
        EXPECT_TRUE(Get(format, "bold", context)._number != 0);
        EXPECT_TRUE(Get(format, "italic", context).IsNull());
        const Avm1Value margins = New(context, "TextFormat",
                                      {Avm1Value::Null(), N(12), Avm1Value(), Avm1Value(), Avm1Value(), Avm1Value(),
                                       Avm1Value(), Avm1Value(), S("CENTER"), N(-5)});
        EXPECT_EQ(Get(margins, "leftMargin", context)._number, -5);
        EXPECT_EQ(Text(Get(margins, "align", context), context), "center");
        EXPECT_TRUE(Get(margins, "font", context).IsNull());
    }
}

struct SetterCase {
    int version;
    const char* property;
    Avm1Value value;
    const char* expected;  // text of the read-back; "null" for null
};

TEST_F(Avm1TextFormatTest, SetterConversionsByVersion) {
    const Avm1Value undefined;
    const SetterCase cases[] = {
        {8, "size", N(12.5), "12"},
        {8, "size", N(13.5), "14"},
        {8, "size", S("x"), "-2147483648"},
        {7, "size", N(12.5), "12"},
        {7, "size", N(13.5), "13"},
        {7, "leftMargin", N(-5), "0"},
        {8, "leftMargin", N(-5), "0"},
        {8, "leftMargin", N(INFINITY), "-2147483648"},
        {7, "indent", N(-5), "0"},
        {8, "indent", N(-5), "-5"},
        {8, "color", N(-1), "4294967295"},
        {8, "color", N(0x1FF0000), "33488896"},
        {8, "color", Avm1Value::Null(), "null"},
        {8, "display", S("Inline"), "block"},
        {8, "display", S("inline"), "inline"},
        {8, "display", Avm1Value::Null(), "block"},
        {8, "bold", S("false"), "true"},
        {6, "bold", S("false"), "false"},
        {6, "bold", S("0"), "false"},
        {7, "bold", S("0"), "true"},
        {8, "letterSpacing", N(1.5), "1.5"},
        {8, "tabStops", N(5), "null"},
        {8, "url", N(3), "3"},
        {8, "url", undefined, "null"},
    };
    for (const SetterCase& test : cases) {
        Avm1Context* context = Make(test.version);
        const Avm1Value format = New(context, "TextFormat");
        Put(format, test.property, test.value, context);
        EXPECT_EQ(Text(Get(format, test.property, context), context), test.expected)
            << "SWF " << test.version << " " << test.property;
    }
}

TEST_F(Avm1TextFormatTest, AlignKeepsItsValueOnUnknownText) {
    Avm1Context* context = Make(8);
    const Avm1Value format = New(context, "TextFormat");
    Put(format, "align", S("CENTER"), context);
    Put(format, "align", S("bad"), context);
    Put(format, "align", Avm1Value::Null(), context);
    EXPECT_EQ(Text(Get(format, "align", context), context), "center");
}

TEST_F(Avm1TextFormatTest, LongFontIsCut) {
    Avm1Context* context = Make(8);
    const Avm1Value format = New(context, "TextFormat");
    Put(format, "font", Avm1Value::FromString(std::u16string(70, u'f')), context);
    EXPECT_EQ(Avm1Value::AsString(Get(format, "font", context)).size(), 64u);
}

TEST_F(Avm1TextFormatTest, TabStops) {
    for (int version : {6, 8}) {
        Avm1Context* context = Make(version);
        const Avm1Value format = New(context, "TextFormat");
        Put(format, "tabStops", Array(context, {N(10.5), S("20"), N(-3)}), context);
        const Avm1Value first = Get(format, "tabStops", context);
        EXPECT_EQ(Elements(first, context), version >= 8 ? "10,20,-3" : "10,20,-3");
        EXPECT_NE(first.AsObject(), Get(format, "tabStops", context).AsObject());
        Avm1Object* like = Keep(Avm1Object::Create());
        like->SetMember(u"length", N(2), context);
        like->SetMember(u"0", N(1), context);
        Put(format, "tabStops", Avm1Value::Object(like), context);
        EXPECT_EQ(Elements(Get(format, "tabStops", context), context), version >= 7 ? "1,-2147483648" : "1,0");
    }
}

TEST_F(Avm1TextFormatTest, HugeTabStopLengthIsCapped) {
    Avm1Context* context = Make(8);
    const Avm1Value format = New(context, "TextFormat");
    Avm1Object* like = Keep(Avm1Object::Create());
    like->SetMember(u"length", N(2e9), context);
    Put(format, "tabStops", Avm1Value::Object(like), context);
    auto* array = dynamic_cast<Avm1Array*>(Get(format, "tabStops", context).AsObject());
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->GetLength(context), Avm1TextFormatNative::MaxTabStops);
}

TEST_F(Avm1TextFormatTest, CreateObjectCopiesAndFormatOfSharesTheObjectsFormat) {
    Avm1Context* context = Make(8);
    auto source = Display::FlashTextFormat::WithDisplayBlock();
    source->size = 20;
    Avm1Object* made = Keep(Avm1TextFormatNative::CreateObject(context, source));
    const Avm1Value value = Avm1Value::Object(made);
    EXPECT_EQ(Get(value, "size", context)._number, 20);
    Put(value, "size", N(30), context);
    EXPECT_EQ(*source->size, 20);  // the source stays
    EXPECT_EQ(*Avm1TextFormatNative::FormatOf(made)->size, 30);
    EXPECT_TRUE(Get(value, "getTextExtent", context).IsObject());
    EXPECT_EQ(Avm1TextFormatNative::FormatOf(nullptr), nullptr);
}

TEST_F(Avm1TextFormatTest, MemberSetBeforeFirstObjectKeepsItsValue) {
    Avm1Context* context = Make(8);
    context->GetTextFormatPrototype()->SetMember(u"size", N(99), context);
    const Avm1Value format = New(context, "TextFormat", {Avm1Value(), N(10)});
    EXPECT_EQ(Get(format, "size", context)._number, 99);
    EXPECT_EQ(Get(format, "font", context).Type, Avm1ValueType::Null);
}

TEST_F(Avm1TextFormatTest, TextExtentShape) {
    Avm1Context* context = Make(8);
    const Avm1Value format = New(context, "TextFormat");
    const Avm1Value empty = Call(format, "getTextExtent", context, {S("")});
    EXPECT_EQ(Get(empty, "height", context)._number, 0);
    EXPECT_EQ(Get(empty, "textFieldHeight", context)._number, 4);
    EXPECT_EQ(Get(empty, "textFieldWidth", context)._number, 4);
    const Avm1Value given = Call(format, "getTextExtent", context, {S("abc"), N(-5)});
    EXPECT_EQ(Get(given, "textFieldWidth", context)._number, 0);
    EXPECT_TRUE(Get(given, "toString", context).IsUndefined());  // no prototype
    const Avm1Value other = New(context, "TextFormat");
    EXPECT_EQ(Get(format, "getTextExtent", context).AsObject(), Get(other, "getTextExtent", context).AsObject());
    EXPECT_TRUE(Get(Avm1Value::Object(context->GetTextFormatPrototype()), "getTextExtent", context).IsUndefined());
}

}  // namespace
}  // namespace Veltrane::Avm1
