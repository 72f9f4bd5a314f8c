#include "avm2/runtime/Avm2GlobalObject.h"

#include "avm2/abc/AbcFile.h"
#include "avm2/runtime/Avm2Class.h"
#include "avm2/runtime/Avm2Trait.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"

namespace Veltrane::Avm2 {

namespace {

bool TryGetNonPublicQName(const Avm2Multiname& name, Avm2QName& qname) {
    return !name._isAttribute && name.TryGetQName(qname) && !qname.Namespace().IsPublic();
}

}  // namespace

Avm2GlobalObject::Avm2GlobalObject(Avm2Runtime* owner) : runtime_(owner) { MarkUsedAsPrototype(); }
Avm2GlobalObject::~Avm2GlobalObject() = default;

Avm2GlobalObject* Avm2GlobalObject::New(Avm2Runtime* owner) { return GcNew<Avm2GlobalObject>(owner); }

bool Avm2GlobalObject::FindDefinition(const Avm2Multiname& name, Avm2Value& value) const {
    if (!name._localName || (name._namespaceSet != nullptr && name._namespaceSet->empty())) return false;
    const std::int32_t count = name.NamespaceCount();
    for (std::int32_t i = 0; i < count; ++i) {
        const AbcNamespace ns = name.GetNamespace(i);
        if (ns.IsPublic()) continue;
        if (const Avm2Value* found = definitions_.Find(Avm2QName(ns, *name._localName))) {
            value = *found;
            return true;
        }
    }
    return false;
}

void Avm2GlobalObject::Trace(GcTracer& tracer) {
    Avm2Object::Trace(tracer);
    for (const auto& [name, value] : definitions_) value.Mark(tracer);
}

Avm2Value Avm2GlobalObject::GetPropertyByMultiname(const Avm2Multiname& name, Avm2Runtime* runtime) {
    Avm2Value value;
    if (!name._isAttribute && FindDefinition(name, value)) return value;
    return Avm2Object::GetPropertyByMultiname(name, runtime);
}

void Avm2GlobalObject::SetPropertyByMultiname(const Avm2Multiname& name, const Avm2Value& value, Avm2Runtime* runtime) {
    Avm2QName qname;
    if (TryGetNonPublicQName(name, qname)) {
        if (!definitions_.ContainsKey(qname)) NotePrototypeChange();
        definitions_.Set(qname, value);
        return;
    }
    Avm2Object::SetPropertyByMultiname(name, value, runtime);
}

bool Avm2GlobalObject::HasPropertyByMultiname(const Avm2Multiname& name) {
    Avm2Value value;
    if (!name._isAttribute && FindDefinition(name, value)) return true;
    return Avm2Object::HasPropertyByMultiname(name);
}

bool Avm2GlobalObject::DeletePropertyByMultiname(const Avm2Multiname& name) {
    Avm2QName qname;
    if (TryGetNonPublicQName(name, qname)) {
        if (!definitions_.Remove(qname)) return false;
        NotePrototypeChange();
        return true;
    }
    if (name.IsPublicNamed() && name._localName) return DeletePropertyByName(*name._localName);
    return false;
}

Avm2ScriptGlobalObject::Avm2ScriptGlobalObject(Avm2Runtime* owner) : Avm2GlobalObject(owner) {}
Avm2ScriptGlobalObject::~Avm2ScriptGlobalObject() = default;

Avm2ScriptGlobalObject* Avm2ScriptGlobalObject::New(Avm2Runtime* owner) { return GcNew<Avm2ScriptGlobalObject>(owner); }

void Avm2ScriptGlobalObject::AddTrait(Avm2Trait* trait) {
    if (trait == nullptr) return;
    const Avm2QName qname = trait->GetQName();
    if (Avm2Trait** existing = traits_.Find(qname)) {
        (*existing)->MergeFrom(*trait);
        return;
    }
    traits_.Set(qname, trait);
    newestFirst_.insert(newestFirst_.begin(), trait);
    slotTypes_.reset();
    LocalNameEntry& entry = byLocalName_.GetOrAdd(trait->name);
    entry.trait = trait;
    ++entry.count;
}

Avm2Trait* Avm2ScriptGlobalObject::FindTrait(const Avm2Multiname& name) const {
    if (!name._localName || name._isAttribute) return nullptr;
    const LocalNameEntry* entry = byLocalName_.Find(*name._localName);
    if (entry == nullptr) return nullptr;
    if (entry->count == 1) {
        const AbcNamespace& own = entry->trait->ns.IsSet() ? entry->trait->ns : AbcNamespace::Public();
        if (name._namespaceSet != nullptr && name._namespaceSet->size() != 1)
            return name.MatchesNamespace(own) ? entry->trait : nullptr;
        return AbcNamespace::Equals(name.GetNamespace(0), own) ? entry->trait : nullptr;
    }
    return FindTraitInTables(traits_, newestFirst_, name);
}

void Avm2ScriptGlobalObject::Trace(GcTracer& tracer) {
    Avm2GlobalObject::Trace(tracer);
    for (const auto& [name, trait] : traits_) tracer.Mark(trait);
    for (Avm2Trait* trait : newestFirst_) tracer.Mark(trait);
}

Avm2Value Avm2ScriptGlobalObject::GetPropertyByName(const std::u16string& name, Avm2Runtime* runtime) {
    return GetPropertyByMultiname(Avm2Multiname::FromName(name), runtime);
}

Avm2Value Avm2ScriptGlobalObject::GetPropertyByMultiname(const Avm2Multiname& name, Avm2Runtime* runtime) {
    if (Avm2Trait* trait = FindTrait(name)) return GetScopeTraitValue(trait, runtime);
    if (name.IsPublicNamed() && name._localName) return Avm2Object::GetPropertyByName(*name._localName, runtime);
    Avm2Value value;
    if (!name._isAttribute && FindDefinition(name, value)) return value;
    return Avm2Object::GetPropertyByMultiname(name, runtime);
}

void Avm2ScriptGlobalObject::SetPropertyByName(const std::u16string& name, const Avm2Value& value,
                                               Avm2Runtime* runtime) {
    SetPropertyByMultiname(Avm2Multiname::FromName(name), value, runtime);
}

void Avm2ScriptGlobalObject::SetPropertyByMultiname(const Avm2Multiname& name, const Avm2Value& value,
                                                    Avm2Runtime* runtime) {
    if (Avm2Trait* trait = FindTrait(name)) {
        SetTraitValue(trait, value, runtime);
        return;
    }
    if (name.IsPublicNamed() && name._localName) {
        Avm2Object::SetPropertyByName(*name._localName, value, runtime);
        return;
    }
    Avm2GlobalObject::SetPropertyByMultiname(name, value, runtime);
}

const std::vector<std::shared_ptr<AbcMultiname>>* Avm2ScriptGlobalObject::GetSlotTypes() {
    if (!slotTypes_) slotTypes_ = Avm2Class::BuildSlotTypes(newestFirst_);
    return slotTypes_.get();
}

bool Avm2ScriptGlobalObject::HasPropertyByName(const std::u16string& name) {
    return HasPropertyByMultiname(Avm2Multiname::FromName(name));
}

bool Avm2ScriptGlobalObject::HasOwnPropertyByName(const std::u16string& name) {
    return HasOwnPropertyByMultiname(Avm2Multiname::FromName(name));
}

bool Avm2ScriptGlobalObject::HasPropertyByMultiname(const Avm2Multiname& name) {
    if (FindTrait(name) != nullptr) return true;
    if (name.IsPublicNamed() && name._localName) return Avm2Object::HasPropertyByName(*name._localName);
    return Avm2GlobalObject::HasPropertyByMultiname(name);
}

bool Avm2ScriptGlobalObject::HasOwnPropertyByMultiname(const Avm2Multiname& name) {
    if (FindTrait(name) != nullptr) return true;
    if (name.IsPublicNamed() && name._localName) return Avm2Object::HasOwnPropertyByName(*name._localName);
    return Avm2Object::HasOwnPropertyByMultiname(name);
}

bool Avm2ScriptGlobalObject::DeletePropertyByName(const std::u16string& name) {
    return DeletePropertyByMultiname(Avm2Multiname::FromName(name));
}

bool Avm2ScriptGlobalObject::DeletePropertyByMultiname(const Avm2Multiname& name) {
    if (FindTrait(name) != nullptr) return false;
    if (name.IsPublicNamed() && name._localName) return Avm2Object::DeletePropertyByName(*name._localName);
    return Avm2GlobalObject::DeletePropertyByMultiname(name);
}

}  // namespace Veltrane::Avm2
