#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "avm2/runtime/Avm2Array.h"
#include "avm2/runtime/Avm2Function.h"
#include "avm2/runtime/Avm2Runtime.h"
#include "avm2/runtime/Avm2Sort.h"
#include "base/TextEncoding.h"

namespace Veltrane::Avm2 {
namespace {

Avm2Array* ArrayOf(const std::vector<Avm2Value>& values) {
    Avm2Array* array = Avm2Array::New();
    for (const Avm2Value& value : values) array->Storage().Push(value);
    return array;
}

std::string Texts(Avm2Array* array) {
    std::string text;
    for (std::int32_t i = 0; i < array->Storage().Count(); ++i) {
        if (i > 0) text += ",";
        text += array->Storage().IsHole(i) ? "hole"
                                           : TextEncoding::Utf16ToUtf8(Avm2Value::ToString(array->Storage().Get(i)));
    }
    return text;
}

Avm2Value N(double value) { return Avm2Value::FromNumber(value); }
Avm2Value I(std::int32_t value) { return Avm2Value::FromInt(value); }
Avm2Value S(const char16_t* text) { return Avm2Value::FromString(text); }

Avm2Value SortWith(Avm2Runtime* runtime, Avm2Array* array, std::vector<Avm2Value> arguments) {
    return Avm2Sort::Sort(runtime, array, std::span<const Avm2Value>(arguments));
}

TEST(Avm2SortTest, DefaultOrderComparesStrings) {
    Avm2Array* array = ArrayOf({I(10), I(9), I(1)});
    SortWith(nullptr, array, {});
    EXPECT_EQ(Texts(array), "1,10,9");
}

TEST(Avm2SortTest, UndefinedLastAndHolesComeBackAsHoles) {
    Avm2Array* array = ArrayOf({I(3), Avm2Value::Undefined(), I(1)});
    array->Storage().PushHole();
    SortWith(nullptr, array, {I(Avm2Sort::Numeric | Avm2Sort::Descending)});
    EXPECT_EQ(Texts(array), "3,1,undefined,hole");
    Avm2Array* two = ArrayOf({Avm2Value::Undefined(), Avm2Value::Undefined()});
    EXPECT_EQ(SortWith(nullptr, two, {I(Avm2Sort::UniqueSort)}).Type, Avm2ValueType::Int);
}

TEST(Avm2SortTest, CompareFunctionResultsBySwfVersion) {
    // 0.5 counts as equal below version 13, as greater from 13 on.
    Avm2Function* half = Avm2Function::NewNative(
        [](Avm2Runtime*, const Avm2Value&, std::span<const Avm2Value>) { return N(0.5); }, u"half");
    Avm2Runtime runtime;
    for (int version : {12, 13}) {
        runtime.swfVersion = version;
        Avm2Array* array = ArrayOf({S(u"a"), S(u"b")});
        const Avm2Value result = SortWith(&runtime, array, {Avm2Value::FromObject(half), I(Avm2Sort::UniqueSort)});
        if (version == 12) {
            EXPECT_EQ(result.Type, Avm2ValueType::Int);
            EXPECT_EQ(Texts(array), "a,b");
        } else {
            EXPECT_EQ(result.Type, Avm2ValueType::Object);
            EXPECT_EQ(Texts(array), "b,a");
        }
    }
}

TEST(Avm2SortTest, LegacyNumericComparisonWrapsBelowVersion11) {
    EXPECT_EQ(Avm2Sort::CompareNumbers(I(268435455), I(-1), true), -1);
    EXPECT_EQ(Avm2Sort::CompareNumbers(I(268435455), I(-1), false), 1);
    Avm2Runtime runtime;
    runtime.swfVersion = 10;
    Avm2Array* old = ArrayOf({I(268435455), I(-1)});
    SortWith(&runtime, old, {I(Avm2Sort::Numeric)});
    EXPECT_EQ(Texts(old), "268435455,-1");
    runtime.swfVersion = 11;
    Avm2Array* fresh = ArrayOf({I(268435455), I(-1)});
    SortWith(&runtime, fresh, {I(Avm2Sort::Numeric)});
    EXPECT_EQ(Texts(fresh), "-1,268435455");
}

TEST(Avm2SortTest, NumericPutsNaNLastAndWinsOverCaseInsensitive) {
    Avm2Runtime runtime;
    Avm2Array* array = ArrayOf({N(std::nan("")), I(10), I(9)});
    SortWith(&runtime, array, {I(Avm2Sort::Numeric | Avm2Sort::CaseInsensitive)});
    EXPECT_EQ(Texts(array), "9,10,NaN");
}

TEST(Avm2SortTest, IndexedResultLeavesTheArrayAlone) {
    Avm2Array* array = ArrayOf({S(u"b"), S(u"a")});
    const Avm2Value result = SortWith(nullptr, array, {I(Avm2Sort::ReturnIndexedArray)});
    Avm2Array* indexes = result.AsObject()->AsArray();
    ASSERT_NE(indexes, nullptr);
    EXPECT_EQ(Texts(indexes), "1,0");
    EXPECT_EQ(indexes->Storage().Get(0).Type, Avm2ValueType::Int);
    EXPECT_EQ(Texts(array), "b,a");
}

TEST(Avm2SortTest, CaseInsensitive) {
    Avm2Array* array = ArrayOf({S(u"b"), S(u"A"), S(u"a"), S(u"C")});
    SortWith(nullptr, array, {I(Avm2Sort::CaseInsensitive)});
    EXPECT_EQ(Texts(array).substr(4), "b,C");
}

TEST(Avm2SortTest, AllEqualComparatorSwapsTheFirstAndMiddleOfLongArrays) {
    Avm2Function* equal = Avm2Function::NewNative(
        [](Avm2Runtime*, const Avm2Value&, std::span<const Avm2Value>) { return I(0); }, u"equal");
    Avm2Array* three = ArrayOf({I(1), I(2), I(3)});
    SortWith(nullptr, three, {Avm2Value::FromObject(equal)});
    EXPECT_EQ(Texts(three), "1,2,3");
    Avm2Array* five = ArrayOf({I(1), I(2), I(3), I(4), I(5)});
    SortWith(nullptr, five, {Avm2Value::FromObject(equal)});
    EXPECT_EQ(Texts(five), "3,2,1,4,5");
}

TEST(Avm2SortTest, OrganPipeInputStaysShallowAndSorted) {
    std::vector<Avm2Value> values;
    for (int i = 0; i < 5000; ++i) values.push_back(I(i < 2500 ? i : 5000 - i));
    Avm2Array* array = ArrayOf(values);
    SortWith(nullptr, array, {I(Avm2Sort::Numeric)});
    for (std::int32_t i = 1; i < array->Storage().Count(); ++i)
        ASSERT_LE(array->Storage().Get(i - 1)._number, array->Storage().Get(i)._number);
}

Avm2Object* Record(int x, int y) {
    Avm2Object* object = Avm2Object::New();
    object->SetPropertyByName(u"x", I(x), nullptr);
    object->SetPropertyByName(u"y", I(y), nullptr);
    return object;
}

TEST(Avm2SortTest, SortOnFieldsAndPerFieldOptions) {
    auto fields = [](std::vector<Avm2Value> names) {
        Avm2Array* list = Avm2Array::New();
        for (const Avm2Value& name : names) list->Storage().Push(name);
        return Avm2Value::FromObject(list);
    };
    auto xs = [](Avm2Array* array) {
        std::string text;
        for (std::int32_t i = 0; i < array->Storage().Count(); ++i)
            text += TextEncoding::Utf16ToUtf8(
                        Avm2Value::ToString(array->Storage().Get(i).AsObject()->GetPropertyByName(u"x", nullptr))) +
                    TextEncoding::Utf16ToUtf8(
                        Avm2Value::ToString(array->Storage().Get(i).AsObject()->GetPropertyByName(u"y", nullptr))) +
                    " ";
        return text;
    };
    Avm2Array* array = ArrayOf({Avm2Value::FromObject(Record(10, 1)), Avm2Value::FromObject(Record(9, 2)),
                                Avm2Value::FromObject(Record(9, 1))});
    std::vector<Avm2Value> arguments{fields({S(u"x"), S(u"y")}), fields({I(Avm2Sort::Numeric)})};
    Avm2Sort::SortOn(nullptr, array, arguments);
    EXPECT_EQ(xs(array), "91 92 101 ");
    std::vector<Avm2Value> indexed{
        fields({S(u"x"), S(u"y")}),
        fields({I(Avm2Sort::Descending | Avm2Sort::ReturnIndexedArray | Avm2Sort::Numeric), I(0)})};
    const Avm2Value result = Avm2Sort::SortOn(nullptr, array, indexed);
    EXPECT_EQ(Texts(result.AsObject()->AsArray()), "2,0,1");
    std::vector<Avm2Value> one{S(u"y")};
    Avm2Sort::SortOn(nullptr, array, one);
    const std::string byY = xs(array);
    EXPECT_EQ(byY.substr(byY.size() - 3), "92 ");
}

}  // namespace
}  // namespace Veltrane::Avm2
