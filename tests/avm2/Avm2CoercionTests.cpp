#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avm2/abc/AbcFile.h"
#include "avm2/runtime/Avm2Class.h"
#include "avm2/runtime/Avm2Exception.h"
#include "avm2/runtime/Avm2Object.h"
#include "avm2/runtime/Avm2Runtime.h"
#include "avm2/runtime/Avm2Trait.h"
#include "avm2/values/AbcNamespace.h"
#include "avm2/values/Avm2Value.h"
#include "base/TextEncoding.h"

namespace Veltrane::Avm2 {
namespace {

std::shared_ptr<AbcMultiname> Type(const char16_t* name, const char16_t* package = u"") {
    auto type = std::make_shared<AbcMultiname>();
    type->_kind = static_cast<std::uint8_t>(AbcMultinameKind::QName);
    type->_localName = std::u16string(name);
    type->_namespace = AbcNamespace(AbcNamespaceKind::Package, std::u16string(package));
    return type;
}

Avm2Class* ScriptClass(Avm2Runtime& runtime, const char16_t* name, Avm2Class* base = nullptr) {
    Avm2Class* cls = Avm2Class::New();
    cls->name = name;
    cls->abcClass = std::make_shared<AbcClass>();
    cls->abcInstance = std::make_shared<AbcInstance>();
    if (base != nullptr) cls->SetBaseClass(base);
    runtime.RegisterClass(cls);
    cls->SetPrototypeObject(Avm2Object::New());
    return cls;
}

std::string ErrorText(Avm2Runtime& runtime, const Avm2Value& value, const AbcMultiname& type) {
    try {
        Avm2Value::CoerceToType(value, &type, &runtime);
    } catch (const Avm2Exception& error) {
        return TextEncoding::Utf16ToUtf8(error.Text());
    }
    return "no error";
}

TEST(Avm2CoercionTest, BuiltinNamesConvert) {
    struct Case {
        const char16_t* type;
        Avm2Value value;
        Avm2ValueType expectedType;
        const char16_t* expectedText;
    };
    const Case cases[] = {
        {u"int", Avm2Value::FromNumber(3.7), Avm2ValueType::Int, u"3"},
        {u"int", Avm2Value::FromString(u"abc"), Avm2ValueType::Int, u"0"},
        {u"uint", Avm2Value::FromInt(-1), Avm2ValueType::UInt, u"4294967295"},
        {u"Number", Avm2Value::FromInt(3), Avm2ValueType::Number, u"3"},
        {u"Boolean", Avm2Value::FromString(u"x"), Avm2ValueType::Boolean, u"true"},
        {u"String", Avm2Value::Undefined(), Avm2ValueType::Null, u"null"},
        {u"String", Avm2Value::FromNumber(5), Avm2ValueType::String, u"5"},
        {u"*", Avm2Value::Undefined(), Avm2ValueType::Undefined, u"undefined"},
        {u"Object", Avm2Value::Undefined(), Avm2ValueType::Null, u"null"},
        {u"Missing", Avm2Value::Undefined(), Avm2ValueType::Null, u"null"},
    };
    Avm2Runtime runtime;
    for (const Case& c : cases)
        for (Avm2Runtime* with : {static_cast<Avm2Runtime*>(nullptr), &runtime}) {
            const Avm2Value result = Avm2Value::CoerceToType(c.value, Type(c.type).get(), with);
            EXPECT_EQ(result.Type, c.expectedType) << TextEncoding::Utf16ToUtf8(c.type);
            EXPECT_EQ(Avm2Value::ToString(result), c.expectedText) << TextEncoding::Utf16ToUtf8(c.type);
        }
}

TEST(Avm2CoercionTest, ClassTypesKeepInstancesAndRefuseOthers) {
    Avm2Runtime runtime;
    Avm2Class* base = ScriptClass(runtime, u"Base");
    Avm2Class* derived = ScriptClass(runtime, u"Derived", base);
    Avm2Class* other = ScriptClass(runtime, u"Other");
    const Avm2Value instance = Avm2Value::FromObject(derived->NewInstance(&runtime));
    EXPECT_EQ(Avm2Value::CoerceToType(instance, Type(u"Base").get(), &runtime).AsObject(), instance.AsObject());

    const std::string refused = ErrorText(runtime, Avm2Value::FromObject(other->NewInstance(&runtime)), *Type(u"Base"));
    EXPECT_EQ(refused.rfind("Error #1034: Type Coercion failed: cannot convert Other@", 0), 0u) << refused;
    EXPECT_EQ(refused.substr(refused.size() - 9), " to Base.");
    EXPECT_EQ(ErrorText(runtime, Avm2Value::FromString(u"s"), *Type(u"Base")),
              "Error #1034: Type Coercion failed: cannot convert \"s\" to Base.");
    // A class of another package does not resolve.
    EXPECT_EQ(ErrorText(runtime, instance, *Type(u"Base", u"elsewhere")),
              "Error #1014: Class elsewhere::Base could not be found while coercing a slot value.");
    try {
        Avm2Value::CoerceToType(instance, Type(u"Missing").get(), &runtime);
        ADD_FAILURE() << "no error";
    } catch (const Avm2Exception& error) {
        Avm2Object* object = error.Value().AsObject();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(Avm2Value::ToString(object->GetPropertyByName(u"__message", &runtime)),
                  u"Error #1014: Class Missing could not be found while coercing a slot value.");
        EXPECT_FALSE(object->HasOwnPropertyByName(u"__errorID"));
    }
    // Null never resolves the class.
    EXPECT_EQ(Avm2Value::CoerceToType(Avm2Value::Null(), Type(u"Missing").get(), &runtime).Type, Avm2ValueType::Null);
}

TEST(Avm2CoercionTest, InterfacesThroughBaseClassesAreFoundAndRemembered) {
    Avm2Runtime runtime;
    Avm2Class* face = ScriptClass(runtime, u"IThing");
    Avm2Class* parentFace = ScriptClass(runtime, u"IParent");
    face->abcInstance->_interfaces.push_back(Type(u"IParent"));
    Avm2Class* base = ScriptClass(runtime, u"Base");
    base->abcInstance->_interfaces.push_back(Type(u"IThing"));
    Avm2Class* derived = ScriptClass(runtime, u"Derived", base);
    const Avm2Value instance = Avm2Value::FromObject(derived->NewInstance(&runtime));
    EXPECT_TRUE(Avm2Value::IsInstanceOfType(instance, face, &runtime));
    EXPECT_TRUE(Avm2Value::IsInstanceOfType(instance, parentFace, &runtime));
    // The second answer comes from the class's cache, not the records.
    base->abcInstance->_interfaces.clear();
    EXPECT_TRUE(Avm2Value::IsInstanceOfType(instance, face, &runtime));
    EXPECT_FALSE(Avm2Value::IsInstanceOfType(instance, ScriptClass(runtime, u"IOther"), &runtime));
    // Interface records that name each other end at the depth limit.
    Avm2Class* loopA = ScriptClass(runtime, u"ILoopA");
    Avm2Class* loopB = ScriptClass(runtime, u"ILoopB");
    loopA->abcInstance->_interfaces.push_back(Type(u"ILoopB"));
    loopB->abcInstance->_interfaces.push_back(Type(u"ILoopA"));
    EXPECT_FALSE(Avm2Class::ImplementsInterface(loopA, derived, &runtime, 0));
}

TEST(Avm2CoercionTest, BuiltinKindsComeFromTheClassName) {
    Avm2Runtime runtime;
    Avm2Class* number = ScriptClass(runtime, u"Number");
    EXPECT_TRUE(Avm2Value::IsInstanceOfType(Avm2Value::FromInt(3), number, &runtime));
    EXPECT_FALSE(Avm2Value::IsInstanceOfType(Avm2Value::FromString(u"3"), number, &runtime));
    Avm2Class* xml = ScriptClass(runtime, u"XML");
    xml->package = u"any.package";
    EXPECT_EQ(xml->BuiltinKind(), Avm2BuiltinKind::Xml);
    EXPECT_FALSE(Avm2Value::IsInstanceOfType(Avm2Value::FromObject(Avm2Object::New()), xml, &runtime));
    Avm2Class* object = ScriptClass(runtime, u"Object");
    EXPECT_TRUE(Avm2Value::IsInstanceOfType(Avm2Value::FromInt(0), object, &runtime));
    EXPECT_FALSE(Avm2Value::IsInstanceOfType(Avm2Value::Null(), object, &runtime));
}

TEST(Avm2CoercionTest, SlotTypesByIndexAndSlotWritesCoerce) {
    Avm2Runtime runtime;
    Avm2Class* cls = ScriptClass(runtime, u"Typed");
    auto slot = [cls](const char16_t* name, std::int32_t index, std::shared_ptr<AbcMultiname> type) {
        Avm2Trait* trait = Avm2Trait::New();
        trait->name = name;
        trait->ns = AbcNamespace::Public();
        trait->kind = static_cast<std::uint8_t>(AbcTraitKind::Slot);
        trait->slotIndex = index;
        trait->declaredType = std::move(type);
        trait->declaringClass = cls;
        return trait;
    };
    const std::vector<Avm2Trait*> traits = {slot(u"a", 2, Type(u"int")), slot(u"b", 0, Type(u"*")),
                                            slot(u"c", 1, nullptr), slot(u"d", 2, Type(u"String"))};
    const auto types = Avm2Class::BuildSlotTypes(traits);
    ASSERT_EQ(types->size(), 3u);
    EXPECT_FALSE((*types)[0]);
    EXPECT_FALSE((*types)[1]);
    EXPECT_EQ(*(*types)[2]->_localName, u"String");
    EXPECT_TRUE(Avm2Class::BuildSlotTypes({slot(u"e", 4, Type(u"*"))})->empty());

    cls->AddInstanceTrait(slot(u"count", 0, Type(u"int")));
    Avm2Object* instance = cls->NewInstance(&runtime);
    instance->SetPropertyByName(u"count", Avm2Value::FromNumber(3.7), &runtime);
    EXPECT_EQ(instance->GetPropertyByName(u"count", &runtime).Type, Avm2ValueType::Int);
    EXPECT_EQ(instance->CoerceSlotValue(0, Avm2Value::FromString(u"12"), &runtime)._number, 12);
    EXPECT_EQ(instance->CoerceSlotValue(-1, Avm2Value::FromString(u"12"), &runtime).Type, Avm2ValueType::String);
    EXPECT_EQ(instance->CoerceSlotValue(5, Avm2Value::Undefined(), &runtime).Type, Avm2ValueType::Undefined);
}

}  // namespace
}  // namespace Veltrane::Avm2
