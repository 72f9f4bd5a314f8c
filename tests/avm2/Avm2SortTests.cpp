#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "avm2/runtime/Avm2Array.h"
#include "avm2/runtime/Avm2Function.h"
#include "avm2/runtime/Avm2Runtime.h"
#include "avm2/runtime/Avm2Sort.h"
#include "base/Exception.h"
#include "base/GcHeap.h"
#include "base/GcRoot.h"
#include "base/GcWeak.h"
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

TEST(Avm2SortTest, SparseLengthSortsOnlyThePresentElements) {
    // A length near 2^32 set through a far index: the holes are counted, not
    // read one by one, and they stay beyond the dense part after the sort.
    Avm2Array* array = ArrayOf({I(3), I(1)});
    array->SetSparseIndex(4000000000u, I(2), nullptr);
    ASSERT_EQ(array->ScriptLength(), 4000000001u);
    EXPECT_EQ(SortWith(nullptr, array, {I(Avm2Sort::Numeric)}).AsObject(), array);
    EXPECT_EQ(Texts(array), "1,2,3");
    EXPECT_EQ(array->ScriptLength(), 4000000001u);
    EXPECT_FALSE(array->HasOwnPropertyByName(u"4000000000"));
    EXPECT_TRUE(array->GetPropertyByName(u"4000000000", nullptr).IsUndefined());

    // Two far holes compare equal; one hole next to no undefined stays unique.
    Avm2Array* unique = ArrayOf({I(2)});
    unique->SetSparseIndex(3000000u, I(1), nullptr);
    EXPECT_EQ(SortWith(nullptr, unique, {I(Avm2Sort::UniqueSort)}).Type, Avm2ValueType::Int);
    Avm2Array* single = ArrayOf({I(2)});
    single->SetLengthProperty(3000000u);
    EXPECT_EQ(SortWith(nullptr, single, {I(Avm2Sort::UniqueSort)}).Type, Avm2ValueType::Int);

    Avm2Array* huge = ArrayOf({I(1)});
    huge->SetSparseIndex(4000000000u, I(0), nullptr);
    EXPECT_THROW(SortWith(nullptr, huge, {I(Avm2Sort::ReturnIndexedArray)}), OutOfMemoryException);
}

TEST(Avm2SortTest, SparseIndexedResultListsTheFarHolesInOrder) {
    Avm2Array* array = ArrayOf({I(5), I(4)});
    array->SetSparseIndex(3000000u, I(1), nullptr);
    const Avm2Value result = SortWith(nullptr, array, {I(Avm2Sort::Numeric | Avm2Sort::ReturnIndexedArray)});
    Avm2Array* indexes = result.AsObject()->AsArray();
    ASSERT_NE(indexes, nullptr);
    ASSERT_EQ(indexes->Storage().Count(), 3000001);
    const std::int32_t expectedHead[] = {3000000, 1, 0, 2, 3};
    for (std::int32_t i = 0; i < 5; ++i) EXPECT_EQ(indexes->Storage().Get(i)._number, expectedHead[i]) << i;
    EXPECT_EQ(indexes->Storage().Get(3000000)._number, 2999999);
    EXPECT_EQ(array->GetIndex(3000000, nullptr)._number, 1);
}

TEST(Avm2SortTest, ComparatorWritingIntoTheArrayKeepsTheSnapshotAlive) {
    // The comparator overwrites every element and collects: the elements it
    // still compares are held by the snapshot alone. The write-back takes the
    // array's current elements in the sorted order of the snapshot.
    Avm2Runtime runtime;
    runtime.swfVersion = 13;
    Avm2Array* array = Avm2Array::New();
    const GcRoot<Avm2Array> arrayRoot(array);
    auto weak = std::make_shared<std::vector<GcWeak<Avm2Array>>>();
    weak->reserve(3);
    for (std::int32_t key : {30, 10, 20}) {
        Avm2Array* element = ArrayOf({I(key)});
        weak->emplace_back(element);
        array->Storage().Push(Avm2Value::FromObject(element));
    }
    auto allAlive = std::make_shared<bool>(true);
    auto written = std::make_shared<bool>(false);
    Avm2Function* compare = Avm2Function::NewNative(
        [array, weak, allAlive, written](Avm2Runtime*, const Avm2Value&, std::span<const Avm2Value> pair) {
            if (!*written) {
                *written = true;
                for (std::int32_t i = 0; i < 3; ++i) array->SetIndex(i, I(100 + i));
                GcHeap::Instance().CollectNow(false);
                for (const GcWeak<Avm2Array>& element : *weak) *allAlive = *allAlive && element.Get() != nullptr;
            }
            if (!*allAlive) return N(0);
            const double a = pair[0].AsObject()->AsArray()->GetIndex(0, nullptr)._number;
            const double b = pair[1].AsObject()->AsArray()->GetIndex(0, nullptr)._number;
            return N(a - b);
        },
        u"compare");
    const GcRoot<Avm2Function> compareRoot(compare);
    SortWith(&runtime, array, {Avm2Value::FromObject(compare)});
    EXPECT_TRUE(*allAlive);
    // Sorted by key: 10 (was index 1), 20 (index 2), 30 (index 0).
    EXPECT_EQ(Texts(array), "101,102,100");
}

}  // namespace
}  // namespace Veltrane::Avm2
