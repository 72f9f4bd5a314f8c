#include "avm2/runtime/Avm2ActivationObject.h"

#include "avm2/runtime/Avm2Runtime.h"
#include "avm2/runtime/Avm2Trait.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"

namespace Veltrane::Avm2 {

Avm2ActivationObject::Avm2ActivationObject(Avm2Runtime* owner) : runtime_(owner) {}
Avm2ActivationObject::~Avm2ActivationObject() = default;

Avm2ActivationObject* Avm2ActivationObject::New(Avm2Runtime* owner) { return GcNew<Avm2ActivationObject>(owner); }

void Avm2ActivationObject::Trace(GcTracer& tracer) {
    Avm2Object::Trace(tracer);
    for (Avm2Trait* trait : newestFirst_) tracer.Mark(trait);
}

void Avm2ActivationObject::AddTrait(Avm2Trait* trait) {
    if (trait == nullptr || trait->name.empty()) return;
    const Avm2QName qname = trait->GetQName();
    if (Avm2Trait** existing = traits_.Find(qname)) {
        (*existing)->MergeFrom(*trait);
        return;
    }
    traits_.Set(qname, trait);
    newestFirst_.insert(newestFirst_.begin(), trait);
}

Avm2Trait* Avm2ActivationObject::FindTrait(const Avm2Multiname& multiname) const {
    if (!multiname._localName || multiname._isAttribute) return nullptr;
    Avm2QName qname;
    if (multiname.TryGetQName(qname)) {
        Avm2Trait* const* found = traits_.Find(qname);
        return found != nullptr ? *found : nullptr;
    }
    for (Avm2Trait* trait : newestFirst_)
        if (multiname.Matches(trait->GetQName())) return trait;
    return nullptr;
}

Avm2Value Avm2ActivationObject::GetPropertyByName(const std::u16string& local, Avm2Runtime* caller) {
    return GetPropertyByMultiname(Avm2Multiname::FromName(local), caller);
}

Avm2Value Avm2ActivationObject::GetPropertyByMultiname(const Avm2Multiname& multiname, Avm2Runtime* caller) {
    if (Avm2Trait* trait = FindTrait(multiname)) {
        if (trait->Kind() == AbcTraitKind::Function && trait->slotIndex >= 0)
            return trait->slotIndex < SlotCount() ? Slot(trait->slotIndex) : Avm2Value::Undefined();
        return GetTraitValue(trait, caller);
    }
    Avm2Runtime::Raise(caller != nullptr ? caller : runtime_, u"ReferenceError", Avm2ErrorId::PropertyNotFound,
                       {multiname._localName ? *multiname._localName : u"*", name});
}

void Avm2ActivationObject::SetPropertyByName(const std::u16string& local, const Avm2Value& value, Avm2Runtime* caller) {
    SetPropertyByMultiname(Avm2Multiname::FromName(local), value, caller);
}

void Avm2ActivationObject::SetPropertyByMultiname(const Avm2Multiname& multiname, const Avm2Value& value,
                                                  Avm2Runtime* caller) {
    if (Avm2Trait* trait = FindTrait(multiname)) {
        SetTraitValue(trait, value, caller);
        return;
    }
    Avm2Runtime::Raise(caller != nullptr ? caller : runtime_, u"ReferenceError", Avm2ErrorId::CannotCreateProperty,
                       {multiname._localName ? *multiname._localName : u"*", name});
}

bool Avm2ActivationObject::HasPropertyByName(const std::u16string& local) {
    return FindTrait(Avm2Multiname::FromName(local)) != nullptr;
}

bool Avm2ActivationObject::HasPropertyByMultiname(const Avm2Multiname& multiname) {
    return FindTrait(multiname) != nullptr;
}

Avm2Value Avm2ActivationObject::DefaultValue(bool) {
    Avm2Runtime::Raise(runtime_, u"ReferenceError", Avm2ErrorId::PropertyNotFound, {u"toString", name});
}

}  // namespace Veltrane::Avm2
