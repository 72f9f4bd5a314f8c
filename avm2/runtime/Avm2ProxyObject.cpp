#include "avm2/runtime/Avm2ProxyObject.h"

#include <vector>

#include "avm2/runtime/Avm2Class.h"
#include "avm2/runtime/Avm2Function.h"
#include "avm2/runtime/Avm2QNameObject.h"
#include "avm2/runtime/Avm2Runtime.h"
#include "avm2/runtime/Avm2Trait.h"
#include "base/GcHeap.h"

namespace Veltrane::Avm2 {

namespace {

bool IsWildcard(const Avm2Multiname& name) noexcept {
    return name._localName && (*name._localName == u"*" || (name._localName->empty() && name._anyNamespace));
}

bool DeclaredByObject(const Avm2Trait* trait) noexcept {
    return trait->declaringClass != nullptr && trait->declaringClass->name == u"Object";
}

bool IsPrimitive(const Avm2Value& value) noexcept {
    return value.Type != Avm2ValueType::Object && !(value.Type == Avm2ValueType::Null && value._reference == nullptr);
}

}  // namespace

Avm2ProxyObject::Avm2ProxyObject() = default;
Avm2ProxyObject::~Avm2ProxyObject() = default;

Avm2ProxyObject* Avm2ProxyObject::New(Avm2Runtime* owner) {
    Avm2ProxyObject* proxy = GcNew<Avm2ProxyObject>();
    proxy->runtime = owner;
    return proxy;
}

std::u16string Avm2ProxyObject::GetClassName() const {
    return GetClass() != nullptr ? Avm2Object::GetClassName() : u"Proxy";
}

bool Avm2ProxyObject::IsProxyableName(const std::u16string& name) noexcept {
    if (name.empty() || name == u"constructor" || name == u"prototype") return false;
    return !(name.size() >= 2 && name[0] == u'_' && name[1] == u'_');
}

bool Avm2ProxyObject::HasNonObjectTrait(const std::u16string& name) const {
    if (GetClass() == nullptr) return false;
    const Avm2Trait* trait = GetClass()->FindTraitByMultiname(Avm2Multiname::FromName(name));
    return trait != nullptr && !DeclaredByObject(trait);
}

Avm2Value Avm2ProxyObject::MultinameToQName(Avm2Runtime* owner, const Avm2Multiname& name) {
    if (!name._localName || IsWildcard(name))
        return Avm2Value::FromObject(Avm2QNameObject::New(owner, std::nullopt, u"*", name._isAttribute));
    std::optional<std::u16string> uri;
    if (!name._anyNamespace) {
        bool anyPublic = name.NamespaceCount() == 0;
        for (std::int32_t i = 0; i < name.NamespaceCount() && !anyPublic; ++i)
            anyPublic = name.GetNamespace(i).IsPublic();
        uri = anyPublic ? std::u16string() : name.GetNamespace(0).GetUri();
    }
    return Avm2Value::FromObject(Avm2QNameObject::New(owner, uri, *name._localName, name._isAttribute));
}

bool Avm2ProxyObject::InvokeFlashProxyMethod(const std::u16string& method, std::span<const Avm2Value> arguments,
                                             Avm2Value& out) {
    out = Avm2Value::Undefined();
    const std::u16string* uri = AbcNamespace::BuiltinUri(Avm2BuiltinUri::FlashProxy);
    if (runtime == nullptr || GetClass() == nullptr || method.empty() || uri == nullptr) return false;
    const Avm2Multiname name(AbcNamespace(AbcNamespaceKind::Namespace, *uri), method, false);
    Avm2Trait* trait = GetClass()->FindTraitByMultiname(name);
    if (trait == nullptr) return false;
    Avm2Function* callee = trait->method;
    if (callee == nullptr) {
        if (trait->slotIndex < 0 && trait->getter == nullptr) return false;
        Avm2Object* value = GetTraitValue(trait, runtime).AsObject();
        if (value == nullptr || !value->IsFunction()) return false;
        callee = static_cast<Avm2Function*>(value);
    }
    out = callee->Call(runtime, Avm2Value::FromObject(this), arguments);
    return true;
}

bool Avm2ProxyObject::RoutesMultiname(const Avm2Multiname& name) const {
    if (name._localName && !IsWildcard(name) && !IsProxyableName(*name._localName)) return false;
    if (GetClass() != nullptr)
        if (const Avm2Trait* trait = GetClass()->FindTraitByMultiname(name)) return DeclaredByObject(trait);
    return true;
}

Avm2Value Avm2ProxyObject::GetPropertyByName(const std::u16string& name, Avm2Runtime* caller) {
    if (IsProxyableName(name) && !HasNonObjectTrait(name)) {
        const Avm2Value qname[1] = {
            Avm2Value::FromObject(Avm2QNameObject::New(runtime, std::u16string(), name, false))};
        Avm2Value result;
        if (InvokeFlashProxyMethod(u"getProperty", qname, result)) return result;
    }
    return Avm2Object::GetPropertyByName(name, caller);
}

Avm2Value Avm2ProxyObject::GetPropertyByMultiname(const Avm2Multiname& name, Avm2Runtime* caller) {
    if (RoutesMultiname(name)) {
        const Avm2Value qname[1] = {MultinameToQName(runtime, name)};
        Avm2Value result;
        if (InvokeFlashProxyMethod(u"getProperty", qname, result)) return result;
    }
    return Avm2Object::GetPropertyByMultiname(name, caller);
}

void Avm2ProxyObject::SetPropertyByName(const std::u16string& name, const Avm2Value& value, Avm2Runtime* caller) {
    if (IsProxyableName(name) && !HasNonObjectTrait(name)) {
        const Avm2Value arguments[2] = {
            Avm2Value::FromObject(Avm2QNameObject::New(runtime, std::u16string(), name, false)), value};
        Avm2Value ignored;
        if (InvokeFlashProxyMethod(u"setProperty", arguments, ignored)) return;
    }
    Avm2Object::SetPropertyByName(name, value, caller);
}

void Avm2ProxyObject::SetPropertyByMultiname(const Avm2Multiname& name, const Avm2Value& value, Avm2Runtime* caller) {
    if (RoutesMultiname(name)) {
        const Avm2Value arguments[2] = {MultinameToQName(runtime, name), value};
        Avm2Value ignored;
        if (InvokeFlashProxyMethod(u"setProperty", arguments, ignored)) return;
    }
    Avm2Object::SetPropertyByMultiname(name, value, caller);
}

bool Avm2ProxyObject::CallProperty(const Avm2Multiname& name, std::span<const Avm2Value> arguments, Avm2Value& out) {
    out = Avm2Value::Undefined();
    if (!name._localName || !IsProxyableName(*name._localName)) return false;
    if (GetClass() != nullptr)
        if (const Avm2Trait* trait = GetClass()->FindTraitByMultiname(name))
            if (!DeclaredByObject(trait)) return false;
    std::vector<Avm2Value> all;
    all.reserve(arguments.size() + 1);
    all.push_back(MultinameToQName(runtime, name));
    all.insert(all.end(), arguments.begin(), arguments.end());
    return InvokeFlashProxyMethod(u"callProperty", all, out);
}

bool Avm2ProxyObject::DeleteProperty(const Avm2Multiname& name) {
    if (RoutesMultiname(name)) {
        const Avm2Value qname[1] = {MultinameToQName(runtime, name)};
        Avm2Value result;
        if (InvokeFlashProxyMethod(u"deleteProperty", qname, result)) return Avm2Value::ToBoolean(result);
    }
    return Avm2Object::DeletePropertyByMultiname(name);
}

bool Avm2ProxyObject::HasProperty(const Avm2Value& key) {
    const std::u16string text = Avm2Value::ToString(key);
    const Avm2Value argument[1] = {Avm2Value::FromString(text)};
    Avm2Value result;
    if (InvokeFlashProxyMethod(u"hasProperty", argument, result)) return Avm2Value::ToBoolean(result);
    return Avm2Object::HasPropertyByName(text);
}

Avm2Value Avm2ProxyObject::GetDescendants(const Avm2Multiname& name) {
    const Avm2Value qname[1] = {MultinameToQName(runtime, name)};
    Avm2Value result;
    InvokeFlashProxyMethod(u"getDescendants", qname, result);
    return result;
}

std::int32_t Avm2ProxyObject::NextNameIndex(std::int32_t index) {
    const Avm2Value argument[1] = {Avm2Value::FromInt(index)};
    Avm2Value result;
    return InvokeFlashProxyMethod(u"nextNameIndex", argument, result) ? Avm2Value::ToInt32(result) : 0;
}

Avm2Value Avm2ProxyObject::NextName(std::int32_t index) {
    const Avm2Value argument[1] = {Avm2Value::FromInt(index)};
    Avm2Value result;
    InvokeFlashProxyMethod(u"nextName", argument, result);
    return result;
}

Avm2Value Avm2ProxyObject::NextValue(std::int32_t index) {
    const Avm2Value argument[1] = {Avm2Value::FromInt(index)};
    Avm2Value result;
    InvokeFlashProxyMethod(u"nextValue", argument, result);
    return result;
}

Avm2Value Avm2ProxyObject::DefaultValue(bool stringHint) {
    if (runtime == nullptr) return Avm2Object::DefaultValue(stringHint);
    const Avm2Multiname first = Avm2Multiname::FromName(stringHint ? u"toString" : u"valueOf");
    const Avm2Multiname second = Avm2Multiname::FromName(stringHint ? u"valueOf" : u"toString");
    Avm2Value result;
    const bool firstHandled = CallProperty(first, {}, result);
    if (firstHandled && IsPrimitive(result)) return result;
    if (!CallProperty(second, {}, result)) return Avm2Object::DefaultValue(stringHint);
    if (IsPrimitive(result)) return result;
    if (firstHandled) ThrowCannotConvertToPrimitive(runtime);
    return Avm2Object::DefaultValue(stringHint);
}

}  // namespace Veltrane::Avm2
