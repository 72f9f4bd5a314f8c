#include "avm2/runtime/Avm2Class.h"

#include <memory>
#include <unordered_set>
#include <utility>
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
    for (Avm2Class* face : interfaceCache_) tracer.Mark(face);
    for (const auto& entry : interfaceAliases) tracer.Mark(entry.value);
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
    instanceSlotTypes_.reset();
    if (trait->slotIndex >= instanceSlotCount) instanceSlotCount = trait->slotIndex + 1;
    if (runtime != nullptr) runtime->NoteTraitChange();
}

void Avm2Class::AddStaticTrait(Avm2Trait* trait) {
    AddTrait(staticTraits, trait, nullptr);
    staticSlotTypes_.reset();
    if (trait->slotIndex >= 0) EnsureSlotCount(trait->slotIndex + 1);
    if (runtime != nullptr) runtime->NoteTraitChange();
}

bool Avm2Class::RemoveTrait(const std::u16string& localName, bool isStatic) {
    TraitTable& table = isStatic ? staticTraits : instanceTraits;
    if (!table.Remove(Avm2QName(localName))) return false;
    InvalidateLookupCaches();
    if (isStatic) staticSlotTypes_.reset();
    return true;
}

void Avm2Class::AddInterfaceAlias(const Avm2QName& qname, Avm2Trait* trait) {
    if (trait == nullptr || instanceTraits.ContainsKey(qname) || interfaceAliases.ContainsKey(qname)) return;
    interfaceAliases.Set(qname, trait);
    InvalidateLookupCaches();
}

Avm2Trait* Avm2Class::FindInterfaceAlias(const Avm2QName& qname) const {
    Avm2Trait* const* found = interfaceAliases.Find(qname);
    return found != nullptr ? *found : nullptr;
}

void Avm2Class::InvalidateLookupCaches() {
    instanceSlotTypes_.reset();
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
            if (Avm2Trait* alias = c->FindInterfaceAlias(qname)) return alias;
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

bool Avm2Class::ImplementsInterface(Avm2Class* cls, Avm2Class* target, Avm2Runtime* runtime, int depth) {
    if (depth > 64 || cls == nullptr || target == nullptr) return false;
    if (cls == target || (cls->abcClass && cls->abcClass == target->abcClass)) return true;
    for (Avm2Class* face : cls->interfaces)
        if (ImplementsInterface(face, target, runtime, depth + 1)) return true;
    if (!cls->abcInstance || runtime == nullptr) return false;
    for (const auto& name : cls->abcInstance->_interfaces)
        if (ImplementsInterface(runtime->ResolveClass(name.get()), target, runtime, depth + 1)) return true;
    return false;
}

Avm2BuiltinKind Avm2Class::BuiltinKind() {
    if (builtinKind_ != Avm2BuiltinKind::Unknown) return builtinKind_;
    static constexpr std::pair<const char16_t*, Avm2BuiltinKind> kNames[] = {
        {u"int", Avm2BuiltinKind::Int},
        {u"uint", Avm2BuiltinKind::UInt},
        {u"Number", Avm2BuiltinKind::Number},
        {u"String", Avm2BuiltinKind::String},
        {u"Boolean", Avm2BuiltinKind::Boolean},
        {u"Object", Avm2BuiltinKind::Object},
        {u"Class", Avm2BuiltinKind::Class},
        {u"Function", Avm2BuiltinKind::Function},
        {u"Namespace", Avm2BuiltinKind::Namespace},
        {u"QName", Avm2BuiltinKind::QName},
        {u"XML", Avm2BuiltinKind::Xml},
        {u"XMLList", Avm2BuiltinKind::XmlList},
    };
    builtinKind_ = Avm2BuiltinKind::None;
    for (const auto& [text, kind] : kNames)
        if (name == text) builtinKind_ = kind;
    return builtinKind_;
}

bool Avm2Class::HasCachedInterface(const Avm2Class* face) const {
    for (const Avm2Class* cached : interfaceCache_)
        if (cached == face) return true;
    return false;
}

void Avm2Class::CacheInterface(Avm2Class* face) {
    if (interfaceCache_.size() < kInterfaceCacheCap && !HasCachedInterface(face)) interfaceCache_.push_back(face);
}

std::shared_ptr<const Avm2Class::SlotTypes> Avm2Class::BuildSlotTypes(const std::vector<Avm2Trait*>& traits) {
    auto counts = [](const Avm2Trait* trait) {
        return trait != nullptr && trait->slotIndex >= 0 && trait->declaredType && trait->declaredType->_localName &&
               *trait->declaredType->_localName != u"*";
    };
    std::int32_t highest = -1;
    for (const Avm2Trait* trait : traits)
        if (counts(trait) && trait->slotIndex > highest) highest = trait->slotIndex;
    auto types = std::make_shared<SlotTypes>(static_cast<std::size_t>(highest + 1));
    for (const Avm2Trait* trait : traits)
        if (counts(trait)) (*types)[static_cast<std::size_t>(trait->slotIndex)] = trait->declaredType;
    return types;
}

const Avm2Class::SlotTypes* Avm2Class::GetInstanceSlotTypes() {
    if (!instanceSlotTypes_) {
        // Base classes first, so that a derived class's declaration wins.
        std::vector<const Avm2Class*> chain;
        for (const Avm2Class* c = this; c != nullptr; c = c->baseClass_) chain.push_back(c);
        std::vector<Avm2Trait*> traits;
        for (auto c = chain.rbegin(); c != chain.rend(); ++c)
            for (const auto& entry : (*c)->instanceTraits) traits.push_back(entry.value);
        instanceSlotTypes_ = BuildSlotTypes(traits);
    }
    return instanceSlotTypes_.get();
}

const Avm2Class::SlotTypes* Avm2Class::GetSlotTypes() {
    if (!staticSlotTypes_) {
        std::vector<Avm2Trait*> traits;
        for (const auto& entry : staticTraits) traits.push_back(entry.value);
        staticSlotTypes_ = BuildSlotTypes(traits);
    }
    return staticSlotTypes_.get();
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
