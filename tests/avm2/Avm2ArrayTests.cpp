#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "avm2/abc/AbcFile.h"
#include "avm2/runtime/Avm2Array.h"
#include "avm2/runtime/Avm2Class.h"
#include "avm2/runtime/Avm2Function.h"
#include "avm2/runtime/Avm2Runtime.h"
#include "avm2/runtime/Avm2Trait.h"
#include "avm2/values/AbcNamespace.h"
#include "avm2/values/Avm2Value.h"

namespace Veltrane::Avm2 {
namespace {

TEST(Avm2ArrayTest, CopiesNumbersIntoBuffersWithinBounds) {
    Avm2Array* array = Avm2Array::New();
    array->Storage().Push(Avm2Value::FromInt(-1));
    array->Storage().Push(Avm2Value::FromNumber(2.5));
    array->Storage().Push(Avm2Value::FromUInt(4294967295u));
    float floats[4] = {9, 9, 9, 9};
    EXPECT_TRUE(array->CopyToFloats(floats, 4, 1, 0, 3));
    EXPECT_EQ(floats[0], 9);
    EXPECT_EQ(floats[1], -1);
    EXPECT_EQ(floats[2], 2.5f);
    EXPECT_EQ(floats[3], 4294967295.0f);
    // An Int then a Number: the first is written, then the copy stops.
    std::int32_t ints[3] = {7, 7, 7};
    EXPECT_FALSE(array->CopyToInts(ints, 3, 0, 0, 3));
    EXPECT_EQ(ints[0], -1);
    EXPECT_EQ(ints[1], 7);
    EXPECT_TRUE(array->CopyToInts(ints, 3, 2, 2, 1));
    EXPECT_EQ(ints[2], -1);

    // Ranges outside the buffer or the dense part, huge counts included,
    // write nothing.
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    EXPECT_FALSE(array->CopyToFloats(floats, 4, 2, 0, 3));
    EXPECT_FALSE(array->CopyToFloats(floats, 4, 0, 1, 3));
    EXPECT_FALSE(array->CopyToFloats(floats, 4, huge, 0, 1));
    EXPECT_FALSE(array->CopyToFloats(floats, 4, 0, huge, 1));
    EXPECT_FALSE(array->CopyToFloats(floats, 4, -1, 0, 1));
    array->Storage().PushHole();
    floats[0] = 9;
    EXPECT_FALSE(array->CopyToFloats(floats, 4, 0, 0, 4));
    EXPECT_EQ(floats[0], 9);
}

TEST(Avm2ArrayTest, BareArraysConvertByJoining) {
    Avm2Array* array = Avm2Array::New();
    EXPECT_FALSE(array->UsesObjectConversion());
    array->Storage().Push(Avm2Value::FromInt(1));
    array->Storage().Push(Avm2Value::Null());
    array->Storage().Push(Avm2Value::FromString(u"x"));
    EXPECT_EQ(Avm2Value::ToString(array->DefaultValue(false)), u"1,,x");
}

TEST(Avm2ArrayTest, ScriptSubclassesWithValueOfConvertAsObjects) {
    Avm2Runtime runtime;
    auto method = [](Avm2Class* cls, const char16_t* name) {
        Avm2Trait* trait = Avm2Trait::New();
        trait->name = name;
        trait->ns = AbcNamespace::Public();
        trait->kind = static_cast<std::uint8_t>(AbcTraitKind::Method);
        trait->method = Avm2Function::NewNative(
            [](Avm2Runtime*, const Avm2Value&, std::span<const Avm2Value>) { return Avm2Value::FromInt(0); }, name);
        trait->declaringClass = cls;
        cls->AddInstanceTrait(trait);
    };
    Avm2Class* arrayClass = Avm2Class::New();
    arrayClass->name = u"Array";
    runtime.RegisterClass(arrayClass);
    method(arrayClass, u"toString");
    Avm2Array* plain = Avm2Array::New();
    plain->SetClass(arrayClass);
    EXPECT_FALSE(plain->UsesObjectConversion());

    Avm2Class* scripted = Avm2Class::New();
    scripted->name = u"Scripted";
    scripted->abcClass = std::make_shared<AbcClass>();
    scripted->SetBaseClass(arrayClass);
    runtime.RegisterClass(scripted);
    Avm2Array* derived = Avm2Array::New();
    derived->SetClass(scripted);
    EXPECT_FALSE(derived->UsesObjectConversion());
    method(scripted, u"valueOf");
    EXPECT_TRUE(derived->UsesObjectConversion());
}

}  // namespace
}  // namespace Veltrane::Avm2
