// Coercion of values to declared types: builtin names convert, classes test
// the value's class chain and the interfaces it implements.
#include <cstdint>
#include <span>
#include <string>

#include "avm2/abc/AbcFile.h"
#include "avm2/runtime/Avm2Class.h"
#include "avm2/runtime/Avm2Exception.h"
#include "avm2/runtime/Avm2Function.h"
#include "avm2/runtime/Avm2Object.h"
#include "avm2/runtime/Avm2QNameObject.h"
#include "avm2/runtime/Avm2Runtime.h"
#include "avm2/values/Avm2Value.h"

namespace Veltrane::Avm2 {

namespace {

bool IsConvertingName(const std::u16string& name) noexcept {
    return name == u"int" || name == u"uint" || name == u"Number" || name == u"Boolean" || name == u"String" ||
           name == u"Object" || name == u"*";
}

bool IsNamedObjectOf(const Avm2Value& value, const char16_t* className) {
    const Avm2Object* object = value.AsObject();
    return object != nullptr && object->GetClassName() == className;
}

bool BuiltinTest(Avm2BuiltinKind kind, const Avm2Value& value) {
    switch (kind) {
    case Avm2BuiltinKind::Int: return value.Type == Avm2ValueType::Int;
    case Avm2BuiltinKind::UInt: return value.Type == Avm2ValueType::UInt;
    case Avm2BuiltinKind::Number: return value.IsNumeric();
    case Avm2BuiltinKind::String: return value.Type == Avm2ValueType::String;
    case Avm2BuiltinKind::Boolean: return value.Type == Avm2ValueType::Boolean;
    case Avm2BuiltinKind::Object: return !value.IsNullOrUndefined();
    case Avm2BuiltinKind::Class: return value.AsObject() != nullptr && value.AsObject()->IsClassObject();
    case Avm2BuiltinKind::Function: return value.AsObject() != nullptr && value.AsObject()->IsFunction();
    case Avm2BuiltinKind::Namespace:
        return value.Type == Avm2ValueType::Namespace || IsNamedObjectOf(value, u"Namespace");
    case Avm2BuiltinKind::QName: return dynamic_cast<const Avm2QNameObject*>(value.AsObject()) != nullptr;
    case Avm2BuiltinKind::Xml: return IsNamedObjectOf(value, u"XML");
    case Avm2BuiltinKind::XmlList: return IsNamedObjectOf(value, u"XMLList");
    case Avm2BuiltinKind::None:
    case Avm2BuiltinKind::Unknown: break;
    }
    return false;
}

// The value as coercion messages show it; strings quoted.
std::u16string DescribeValue(const Avm2Value& value) {
    if (value.Type == Avm2ValueType::String) return u"\"" + Avm2Value::ToString(value) + u"\"";
    if (const Avm2Object* object = value.AsObject()) {
        const Avm2Class* cls = object->GetClass();
        return (cls != nullptr ? cls->GetDottedName() : object->GetClassName()) + u"@" +
               Avm2Value::IntToString(static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(object) & 0xFFFFFFF));
    }
    return Avm2Value::ToString(value);
}

}  // namespace

Avm2Value Avm2Value::CoerceToNamedType(const Avm2Value& value, const AbcMultiname* type) {
    if (type == nullptr || !type->_localName) return value;
    return CoerceToNamedType(value, *type->_localName);
}

Avm2Value Avm2Value::CoerceToType(const Avm2Value& value, const AbcMultiname* type, Avm2Runtime* runtime) {
    if (runtime == nullptr) return CoerceToNamedType(value, type);
    if (type == nullptr) return value;
    if (!type->_localName || IsConvertingName(*type->_localName)) return CoerceToNamedType(value, type);
    if (value.IsNullOrUndefined()) return Null();
    Avm2Class* cls = runtime->ResolveClass(type);
    if (cls != nullptr) {
        if (IsInstanceOfType(value, cls, runtime)) return value;
        throw MakeCoercionError(value, type, runtime);
    }
    const std::u16string text =
        u"Error #1014: Class " + type->ToString() + u" could not be found while coercing a slot value.";
    Avm2Object* error = nullptr;
    if (Avm2Class* verifyError = runtime->FindClass(u"VerifyError")) {
        const Avm2Value argument = FromString(text);
        error = runtime->Construct(verifyError, std::span<const Avm2Value>(&argument, 1)).AsObject();
    }
    if (error == nullptr) error = Avm2Object::New();
    error->SetPropertyByName(u"__message", FromString(text), runtime);
    throw Avm2Exception(FromObject(error), text);
}

bool Avm2Value::IsInstanceOfType(const Avm2Value& value, Avm2Class* cls, Avm2Runtime* runtime) {
    if (cls == nullptr) return false;
    const Avm2BuiltinKind kind = cls->BuiltinKind();
    if (kind != Avm2BuiltinKind::None) return BuiltinTest(kind, value);
    Avm2Object* object = value.AsObject();
    Avm2Class* own = object != nullptr ? object->GetClass() : nullptr;
    if (own == nullptr) return false;
    if (own->IsSubclassOf(cls)) return true;
    if (own->HasCachedInterface(cls)) return true;
    for (Avm2Class* c = own; c != nullptr; c = c->BaseClass()) {
        // Native classes list their interfaces as classes.
        for (Avm2Class* face : c->interfaces)
            if (Avm2Class::ImplementsInterface(face, cls, runtime, 0)) {
                own->CacheInterface(cls);
                return true;
            }
        if (!c->abcInstance) continue;
        for (const auto& name : c->abcInstance->_interfaces) {
            Avm2Class* face = runtime != nullptr ? runtime->ResolveClass(name.get()) : nullptr;
            if (face == nullptr) continue;
            if (face == cls || (face->abcClass && face->abcClass == cls->abcClass) ||
                Avm2Class::ImplementsInterface(face, cls, runtime, 0)) {
                own->CacheInterface(cls);
                return true;
            }
        }
    }
    return false;
}

Avm2Exception Avm2Value::MakeCoercionError(const Avm2Value& value, const AbcMultiname* type, Avm2Runtime* runtime) {
    const std::u16string typeText = type != nullptr ? type->ToString() : std::u16string(u"*");
    const std::u16string text =
        u"Error #1034: Type Coercion failed: cannot convert " + DescribeValue(value) + u" to " + typeText + u".";
    return Avm2Exception(Avm2Runtime::MakeErrorObject(runtime, u"TypeError",
                                                      static_cast<std::int32_t>(Avm2ErrorId::TypeCoercionFailed), text),
                         text);
}

}  // namespace Veltrane::Avm2
