#include "avm2/runtime/Avm2Class.h"

#include <unordered_set>
#include <vector>

#include "avm2/runtime/Avm2Function.h"
#include "avm2/runtime/Avm2Runtime.h"
#include "avm2/runtime/Avm2RuntimeObject.h"
#include "avm2/runtime/Avm2Trait.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"

namespace Veltrane::Avm2 {

Avm2Class::Avm2Class() { MarkUsedAsPrototype(); }
Avm2Class::~Avm2Class() = default;

Avm2Class* Avm2Class::New() { return GcNew<Avm2Class>(); }

void Avm2Class::Trace(GcTracer& tracer) {
    Avm2Object::Trace(tracer);
    tracer.Mark(baseClass_);
    tracer.Mark(prototypeObject_);
    tracer.Mark(constructor);
    for (Avm2Class* face : interfaces) tracer.Mark(face);
    for (const auto& entry : instanceTraits) tracer.Mark(entry.value);
    for (const auto& entry : staticTraits) tracer.Mark(entry.value);
}

std::u16string Avm2Class::GetDottedName() const { return package.empty() ? name : package + u"." + name; }

bool Avm2Class::SetBaseClass(Avm2Class* base) {
    for (const Avm2Class* c = base; c != nullptr; c = c->baseClass_)
        if (c == this) return false;
    baseClass_ = base;
    if (base != nullptr && base->instanceSlotCount > instanceSlotCount) instanceSlotCount = base->instanceSlotCount;
    if (runtime != nullptr) runtime->NoteTraitChange();
    return true;
}

void Avm2Class::SetPrototypeObject(Avm2Object* prototype) {
    prototypeObject_ = prototype;
    if (prototype == nullptr) return;
    prototype->MarkUsedAsPrototype();
    if (!prototype->HasOwnDynamicProperty(u"constructor"))
        prototype->SetDynamicProperty(u"constructor", Avm2Value::FromObject(this));
}

void Avm2Class::AddTrait(TraitTable& table, Avm2Trait* trait, const Avm2Trait* inherited) {
    const Avm2QName qname = trait->GetQName();
    Avm2Trait** existing = table.Find(qname);
    const Avm2Trait* partner = existing != nullptr ? *existing : inherited;
    const AbcTraitKind kind = trait->Kind();
    if ((kind == AbcTraitKind::Getter || kind == AbcTraitKind::Setter) && partner != nullptr &&
        partner->HasAccessor()) {
        // A getter-only or setter-only member keeps its partner's other half.
        if (trait->getter == nullptr) trait->getter = partner->getter;
        if (trait->setter == nullptr) trait->setter = partner->setter;
    }
    table.Set(qname, trait);
}

void Avm2Class::AddInstanceTrait(Avm2Trait* trait) {
    const Avm2Trait* inherited = baseClass_ != nullptr
                                     ? baseClass_->FindTraitByMultiname(Avm2Multiname(trait->ns, trait->name, false))
                                     : nullptr;
    AddTrait(instanceTraits, trait, inherited);
    if (trait->slotIndex >= instanceSlotCount) instanceSlotCount = trait->slotIndex + 1;
    if (runtime != nullptr) runtime->NoteTraitChange();
}

void Avm2Class::AddStaticTrait(Avm2Trait* trait) {
    AddTrait(staticTraits, trait, nullptr);
    if (trait->slotIndex >= 0) EnsureSlotCount(trait->slotIndex + 1);
    if (runtime != nullptr) runtime->NoteTraitChange();
}

Avm2Trait* Avm2Class::FindTrait(const std::u16string& publicName) const {
    const Avm2QName qname(publicName);
    for (const Avm2Class* c = this; c != nullptr; c = c->baseClass_)
        if (Avm2Trait* const* trait = c->instanceTraits.Find(qname)) return *trait;
    // The builtin namespace of ActionScript 3 reads as public on native classes.
    if (const std::u16string* as3 = AbcNamespace::BuiltinUri(Avm2BuiltinUri::As3)) {
        const Avm2QName builtin(AbcNamespace(AbcNamespaceKind::Namespace, *as3), publicName);
        for (const Avm2Class* c = this; c != nullptr; c = c->baseClass_)
            if (c->IsNative())
                if (Avm2Trait* const* trait = c->instanceTraits.Find(builtin)) return *trait;
    }
    return nullptr;
}

Avm2Trait* Avm2Class::FindTraitByMultiname(const Avm2Multiname& name) const {
    if (!name._localName) return nullptr;
    const std::int32_t count = name.NamespaceCount();
    for (const Avm2Class* c = this; c != nullptr; c = c->baseClass_) {
        for (std::int32_t i = 0; i < count; ++i) {
            const Avm2QName qname(name.GetNamespace(i), *name._localName);
            if (Avm2Trait* const* trait = c->instanceTraits.Find(qname)) return *trait;
        }
    }
    return name.HasPublicNamespace() ? FindTrait(*name._localName) : nullptr;
}

Avm2Trait* Avm2Class::FindStaticTraitByName(const std::u16string& publicName) const {
    Avm2Trait* const* trait = staticTraits.Find(Avm2QName(publicName));
    return trait != nullptr ? *trait : nullptr;
}

bool Avm2Class::IsSubclassOf(const Avm2Class* other) const noexcept {
    if (other == nullptr) return false;
    for (const Avm2Class* c = this; c != nullptr; c = c->baseClass_) {
        if (c == other) return true;
        if (c->abcInstance && c->abcInstance == other->abcInstance) return true;
    }
    return false;
}

bool Avm2Class::ImplementsInterface(const Avm2Class* other) const {
    if (other == nullptr) return false;
    std::unordered_set<const Avm2Class*> visited;
    std::vector<const Avm2Class*> pending;
    for (const Avm2Class* c = this; c != nullptr; c = c->baseClass_) pending.push_back(c);
    while (!pending.empty()) {
        const Avm2Class* current = pending.back();
        pending.pop_back();
        if (!visited.insert(current).second) continue;
        if (current == other) return true;
        for (const Avm2Class* face : current->interfaces)
            if (face != nullptr && !visited.count(face)) pending.push_back(face);
    }
    return false;
}

Avm2Object* Avm2Class::NewInstance(Avm2Runtime* caller) {
    Avm2Runtime* owner = runtime != nullptr ? runtime : caller;
    Avm2Object* instance = nullptr;
    for (Avm2Class* c = this; c != nullptr; c = c->baseClass_) {
        if (c->nativeFactory) {
            Avm2Object::ReserveInlineSlots(instanceSlotCount);
            instance = c->nativeFactory(this, owner);
            break;
        }
    }
    if (instance == nullptr) {
        Avm2Object::ReserveInlineSlots(instanceSlotCount);
        instance = Avm2RuntimeObject::New(owner);
    }
    Avm2Object::ReserveInlineSlots(0);
    instance->SetClass(this);
    instance->SetPrototype(prototypeObject_);
    // Base classes first, so that a derived class's defaults win.
    std::vector<const Avm2Class*> chain;
    for (const Avm2Class* c = this; c != nullptr; c = c->baseClass_) chain.push_back(c);
    for (auto c = chain.rbegin(); c != chain.rend(); ++c)
        for (const auto& entry : (*c)->instanceTraits) {
            const Avm2Trait* trait = entry.value;
            if (trait->slotIndex >= 0 && trait->slotIndex < instance->SlotCount() && !trait->value.IsUndefined())
                instance->Slot(trait->slotIndex) = trait->value;
        }
    return instance;
}

}  // namespace Veltrane::Avm2
