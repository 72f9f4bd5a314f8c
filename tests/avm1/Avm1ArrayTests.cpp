#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "base/Exception.h"
#include "tests/avm1/Avm1TestSupport.h"

namespace Veltrane::Avm1 {
namespace Avm1ArrayTestsDetail {

using Avm1Testing::Narrow;
using Avm1Testing::ScriptTest;

class Avm1ArrayTest : public ScriptTest {
protected:
    Avm1Array* NewArray() { return Keep(Avm1Array::Create(0)); }
    std::string Names(const std::vector<std::u16string>& names) {
        std::string joined;
        for (const std::u16string& name : names) joined += (joined.empty() ? "" : ",") + Narrow(name);
        return joined;
    }
    Avm1Array* Of(std::initializer_list<double> values) {
        Avm1Array* array = NewArray();
        for (double value : values) array->Push(Avm1Value::Number(value));
        return array;
    }
};

TEST_F(Avm1ArrayTest, StoresBeyondTheEndLeaveHolesUpToTheLimit) {
    Avm1Array* array = NewArray();
    array->SetElement(2, nullptr, Avm1Value::Number(1));
    EXPECT_EQ(array->ElementCount(), 3);
    EXPECT_EQ(array->GetLength(nullptr), 3);
    EXPECT_EQ(array->HoleCount(), 2);
    EXPECT_FALSE(array->HasElement(0));
    EXPECT_TRUE(array->GetElement(0).IsUndefined());

    Avm1Array* wide = NewArray();
    wide->SetElement(65535, nullptr, Avm1Value::Number(1));
    EXPECT_FALSE(wide->isSparse);
    EXPECT_EQ(wide->HoleCount(), 65535);
    EXPECT_EQ(wide->GetLength(nullptr), 65536);
    Avm1Array* far = NewArray();
    far->SetElement(65536, nullptr, Avm1Value::Number(1));
    EXPECT_TRUE(far->isSparse);
    EXPECT_EQ(Names(far->dataNames), "65536");
    EXPECT_EQ(far->GetLength(nullptr), 65537);

    Avm1Array* negative = NewArray();
    negative->SetElement(-1, nullptr, Avm1Value::Number(1));
    EXPECT_TRUE(negative->isSparse);
    EXPECT_EQ(Names(negative->dataNames), "-1");
    EXPECT_EQ(negative->GetLength(nullptr), 0);
}

TEST_F(Avm1ArrayTest, RepeatedFarStoresCannotGrowHolesWithoutElements) {
    // Each store 65535 past the end would keep the array dense with ever more
    // holes; past 65535 holes beyond the present elements it goes sparse.
    Avm1Array* array = NewArray();
    int32_t index = 0;
    for (int i = 0; i < 1000 && !array->isSparse; ++i) {
        index += 65535;
        array->SetElement(index, nullptr, Avm1Value::Number(i));
    }
    EXPECT_TRUE(array->isSparse);
    EXPECT_LT(array->dataNames.size(), 10u);
}

TEST_F(Avm1ArrayTest, FilledHolesEnumerateInCreationOrder) {
    Avm1Context* seven = Context(7);
    Avm1Array* array = NewArray();
    array->PutMember(u"2", seven, Avm1Value::Number(2));
    EXPECT_EQ(Names(array->GetEnumerableNames(seven)), "2");
    EXPECT_FALSE(array->HasOwnMember(u"0", seven));
    array->PutMember(u"0", seven, Avm1Value::Number(0));
    EXPECT_EQ(Names(array->GetEnumerableNames(seven)), "0,2");
    EXPECT_EQ(array->ElementIndicesInOrder().back(), 0);
    array->DeleteMember(u"0", seven);
    array->DeleteMember(u"2", seven);
    EXPECT_EQ(array->ElementCount(), 0);
    EXPECT_EQ(array->orderStamps, nullptr);
    EXPECT_EQ(array->nextStamp, 0u);

    Avm1Array* pushed = Of({1, 2, 3});
    pushed->PutMember(u"named", seven, Avm1Value::Number(1));
    EXPECT_TRUE(pushed->isSparse);
    EXPECT_EQ(Names(pushed->GetEnumerableNames(seven)), "named,2,1,0");
    Avm1Array* namedFirst = NewArray();
    namedFirst->PutMember(u"named", seven, Avm1Value::Number(1));
    namedFirst->Push(Avm1Value::Number(1));
    namedFirst->Push(Avm1Value::Number(2));
    EXPECT_FALSE(namedFirst->isSparse);
    EXPECT_EQ(Names(namedFirst->GetEnumerableNames(seven)), "1,0,named");
}

TEST_F(Avm1ArrayTest, LengthStoresTruncateAndKeepNonIntegers) {
    Avm1Context* seven = Context(7);
    Avm1Array* array = Of({1, 2, 3, 4});
    array->PutMember(u"length", seven, Avm1Value::Number(2.5));
    EXPECT_EQ(array->GetMember(u"length", seven)._number, 2.5);
    EXPECT_EQ(array->GetLength(seven), 2);
    EXPECT_EQ(array->ElementCount(), 2);
    array->PutMember(u"length", seven, Avm1Value::FromString(u"1"));
    EXPECT_EQ(Narrow(Avm1Value::AsString(array->GetMember(u"length", seven))), "1");
    EXPECT_EQ(array->ElementCount(), 1);
    array->PutMember(u"length", seven, Avm1Value::Number(-3));
    EXPECT_EQ(array->GetMember(u"length", seven)._number, -3);
    EXPECT_EQ(array->ElementCount(), 0);
    EXPECT_FALSE(array->DeleteMember(u"length", seven));

    // A length held as a string: Push stores at index 0.
    Avm1Array* text = NewArray();
    text->PutMember(u"length", seven, Avm1Value::FromString(u"abc"));
    text->Push(Avm1Value::Number(9));
    EXPECT_EQ(text->GetElement(0)._number, 9);
    EXPECT_EQ(text->GetMember(u"length", seven)._number, 1);

    // Read-only length: truncation still happens, the value stays.
    Avm1Array* fixed = Of({1, 2, 3});
    fixed->readOnlyNames = std::make_shared<Avm1NameSet>();
    fixed->readOnlyNames->Add(u"length");
    fixed->PutMember(u"length", seven, Avm1Value::Number(0));
    EXPECT_EQ(fixed->ElementCount(), 0);
    EXPECT_EQ(fixed->GetLength(seven), 3);
    fixed->Push(Avm1Value::Number(7));
    EXPECT_EQ(fixed->GetElement(3)._number, 7);
    EXPECT_EQ(fixed->GetLength(seven), 3);

    // Below SWF 7 "LENGTH" answers the length.
    EXPECT_EQ(Of({1, 2})->GetMember(u"LENGTH", Context(6))._number, 2);
    EXPECT_TRUE(Of({1, 2})->GetMember(u"LENGTH", seven).IsUndefined());
}

TEST_F(Avm1ArrayTest, LengthThroughTheBaseClassIsTheArrayLength) {
    Avm1Array* array = Of({1, 2, 3});
    Avm1Object* asObject = array;
    EXPECT_EQ(Avm1Array::LengthOf(asObject, nullptr), 3);
    Avm1Object* plain = Keep(Avm1Object::Create());
    plain->SetMember(u"length", Avm1Value::Number(5), nullptr);
    EXPECT_EQ(Avm1Array::LengthOf(plain, nullptr), 5);
}

TEST_F(Avm1ArrayTest, DeleteInsertAndGrow) {
    Avm1Array* array = Of({1, 2, 3});
    array->DeleteElement(1, nullptr);
    EXPECT_EQ(array->HoleCount(), 1);
    array->DeleteElement(2, nullptr);
    EXPECT_EQ(array->ElementCount(), 1);
    EXPECT_EQ(array->HoleCount(), 0);

    Avm1Array* holey = Of({1, 2, 3});
    holey->DeleteElement(1, nullptr);
    holey->InsertElement(0, Avm1Value::Number(9));
    EXPECT_EQ(holey->GetLength(nullptr), 4);
    EXPECT_EQ(holey->GetElement(0)._number, 9);
    EXPECT_EQ(holey->GetElement(1)._number, 1);
    EXPECT_FALSE(holey->HasElement(2));
    EXPECT_EQ(holey->GetElement(3)._number, 3);

    Avm1Array* grow = Of({1, 2, 3});
    grow->GrowLengthForIndex(u"7", nullptr);
    EXPECT_EQ(grow->GetLength(nullptr), 8);
    grow->GrowLengthForIndex(u"07", nullptr);
    grow->GrowLengthForIndex(u"2147483647", nullptr);
    EXPECT_EQ(grow->GetLength(nullptr), 8);

    // Numeric-looking names convert; below SWF 7 "3abc" grows the length.
    Avm1Array* signed_ = NewArray();
    signed_->PutMember(u"+1", Context(7), Avm1Value::Number(1));
    EXPECT_TRUE(signed_->isSparse);
    EXPECT_EQ(signed_->GetLength(nullptr), 2);
    Avm1Array* lenient = NewArray();
    lenient->PutMember(u"3abc", Context(6), Avm1Value::Number(1));
    EXPECT_FALSE(lenient->isSparse);
    EXPECT_EQ(lenient->GetLength(nullptr), 4);
    Avm1Array* strict = NewArray();
    strict->PutMember(u"3abc", Context(7), Avm1Value::Number(1));
    EXPECT_EQ(strict->GetLength(nullptr), 0);
}

TEST_F(Avm1ArrayTest, InheritedIndexAccessorTakesTheStore) {
    Avm1Context* seven = Context(7);
    Avm1Object* proto = Keep(Avm1Object::Create());
    int sets = 0;
    proto->DefineNativeAccessor(
        u"5", [](Avm1Object*) { return Avm1Value::Number(55); }, [&sets](Avm1Object*, const Avm1Value&) { ++sets; },
        seven);
    Avm1Array* array = NewArray();
    array->SetPrototype(proto);
    array->PutMember(u"5", seven, Avm1Value::Number(1));
    EXPECT_EQ(sets, 1);
    EXPECT_EQ(array->ElementCount(), 0);
    EXPECT_EQ(array->GetLength(seven), 0);
    EXPECT_EQ(array->GetMember(u"5", seven)._number, 55);
}

TEST_F(Avm1ArrayTest, JoinStopsAtSelfReferencesAndHugeLengths) {
    Avm1Context* seven = Context(7);
    Avm1Array* array = Of({1});
    array->Push(Avm1Value::Object(array));
    // No toString builtins here: the element's text comes through Join.
    Avm1Function* toString = Keep(Avm1Function::CreateNative(
        true, [](Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>&) {
            auto* target = dynamic_cast<Avm1Array*>(self.AsObject());
            return target != nullptr ? Avm1Value::FromString(target->Join(u",", context)) : Avm1Value();
        }));
    Avm1Object* proto = Keep(Avm1Object::Create());
    proto->SetMember(u"toString", Avm1Value::Object(toString), nullptr);
    array->SetPrototype(proto);
    EXPECT_EQ(Narrow(array->Join(u",", seven)), "1,");
    EXPECT_EQ(Narrow(NewArray()->Join(u",", seven)), "");

    // A script-set length of 2^31 - 1: a clear error instead of 4 GB of text,
    // and work that follows the elements present, not the length.
    Avm1Array* huge = NewArray();
    huge->PutMember(u"length", seven, Avm1Value::Number(2147483647));
    EXPECT_THROW(huge->Join(u",", seven), InvalidOperationException);
    EXPECT_EQ(Narrow(huge->Join(u"", Context(6))), "");
    huge->InsertElement(5, Avm1Value::Number(1));
    EXPECT_EQ(huge->GetElement(5)._number, 1);

    // Arrays nested a hundred thousand deep: an error, not a native stack overflow.
    Avm1Array* outer = NewArray();
    outer->SetPrototype(proto);
    Avm1Array* current = outer;
    for (int i = 0; i < 100000; ++i) {
        Avm1Array* inner = Avm1Array::Create(1);
        inner->SetPrototype(proto);
        current->Push(Avm1Value::Object(inner));
        current = inner;
    }
    EXPECT_THROW(outer->Join(u",", seven), InsufficientExecutionStackException);
    // The join state is clean afterwards.
    EXPECT_EQ(Narrow(array->Join(u",", seven)), "1,");
}

TEST_F(Avm1ArrayTest, MemberOperationsOnElementsConvertFirst) {
    Avm1Context* seven = Context(7);
    Avm1Array* flagged = Of({1, 2});
    flagged->SetMemberFlags(u"0", ReadOnly, 0, seven);
    EXPECT_TRUE(flagged->isSparse);
    flagged->PutMember(u"0", seven, Avm1Value::Number(5));
    EXPECT_EQ(flagged->GetMember(u"0", seven)._number, 1);

    Avm1Array* watched = Of({1});
    watched->Watch(u"0", Keep(Avm1Testing::Returns(Avm1Value::Number(3))), seven, Avm1Value());
    EXPECT_TRUE(watched->isSparse);
    watched->PutMember(u"0", seven, Avm1Value::Number(5));
    EXPECT_EQ(watched->GetMember(u"0", seven)._number, 3);

    Avm1Array* linked = Of({1});
    Avm1Object* arrayClass = Keep(Avm1Object::Create());
    linked->constructorLink = arrayClass;
    EXPECT_EQ(linked->GetMember(u"constructor", seven).AsObject(), arrayClass);
    EXPECT_EQ(Names(linked->GetEnumerableNames(seven)), "0");
    linked->MaterializeConstructor(seven);
    EXPECT_TRUE(linked->isSparse);
    EXPECT_TRUE(linked->HasAttribute(linked->dontEnumNames, u"constructor", seven));
    EXPECT_EQ(Names(linked->GetOwnMemberNames(seven)), "0,constructor,length");
}

}  // namespace Avm1ArrayTestsDetail
}  // namespace Veltrane::Avm1
