#include "avm2/runtime/Avm2ActivationObject.h"

#include "avm2/runtime/Avm2Class.h"
#include "avm2/runtime/Avm2Runtime.h"
#include "avm2/runtime/Avm2Trait.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"

namespace Veltrane::Avm2 {

namespace {

void TraceTables(GcTracer& tracer, const Avm2TraitDictionary* traits, const std::vector<Avm2Trait*>* newestFirst) {
    if (traits != nullptr)
        for (const auto& [name, trait] : *traits) tracer.Mark(trait);
    if (newestFirst != nullptr)
        for (Avm2Trait* trait : *newestFirst) tracer.Mark(trait);
}

}  // namespace

Avm2ActivationLayout::~Avm2ActivationLayout() = default;

Avm2ActivationLayout* Avm2ActivationLayout::New() { return GcNew<Avm2ActivationLayout>(); }

void Avm2ActivationLayout::Trace(GcTracer& tracer) {
    tracer.Mark(scopeKey);
    TraceTables(tracer, traits.get(), newestFirst.get());
    for (const Avm2Value& value : slotValues) value.Mark(tracer);
}

Avm2ActivationObject::Avm2ActivationObject(Avm2Runtime* owner)
    : runtime_(owner),
      traits_(std::make_shared<Avm2TraitDictionary>()),
      newestFirst_(std::make_shared<std::vector<Avm2Trait*>>()) {}

Avm2ActivationObject::Avm2ActivationObject(Avm2Runtime* owner, Avm2ActivationLayout* layout)
    : Avm2ActivationObject(owner) {
    if (layout == nullptr) return;
    layout_ = layout;
    traits_ = layout->traits;
    newestFirst_ = layout->newestFirst;
    name = layout->name;
    EnsureSlotCount(static_cast<std::int32_t>(layout->slotValues.size()));
    for (std::size_t i = 0; i < layout->slotValues.size(); ++i)
        Slot(static_cast<std::int32_t>(i)) = layout->slotValues[i];
}

Avm2ActivationObject::~Avm2ActivationObject() = default;

Avm2ActivationObject* Avm2ActivationObject::New(Avm2Runtime* owner) { return GcNew<Avm2ActivationObject>(owner); }

Avm2ActivationObject* Avm2ActivationObject::New(Avm2Runtime* owner, Avm2ActivationLayout* layout) {
    return GcNew<Avm2ActivationObject>(owner, layout);
}

Avm2ActivationLayout* Avm2ActivationObject::CreateLayout(Avm2ActivationObject* activation, GcObject* scopeKey) {
    Avm2ActivationLayout* layout = Avm2ActivationLayout::New();
    layout->runtime = activation->runtime_;
    layout->scopeKey = scopeKey;
    layout->traits = std::make_shared<Avm2TraitDictionary>(*activation->traits_);
    layout->newestFirst = std::make_shared<std::vector<Avm2Trait*>>(*activation->newestFirst_);
    layout->slotValues.reserve(static_cast<std::size_t>(activation->SlotCount()));
    for (std::int32_t i = 0; i < activation->SlotCount(); ++i) layout->slotValues.push_back(activation->Slot(i));
    layout->name = activation->name;
    return layout;
}

void Avm2ActivationObject::Trace(GcTracer& tracer) {
    Avm2Object::Trace(tracer);
    tracer.Mark(layout_);
    TraceTables(tracer, traits_.get(), newestFirst_.get());
}

void Avm2ActivationObject::AddTrait(Avm2Trait* trait) {
    if (trait == nullptr || trait->name.empty()) return;
    if (layout_ != nullptr) {
        // Copy on write: the layout and its other activations keep theirs.
        traits_ = std::make_shared<Avm2TraitDictionary>(*traits_);
        newestFirst_ = std::make_shared<std::vector<Avm2Trait*>>(*newestFirst_);
        layout_ = nullptr;
    }
    const Avm2QName qname = trait->GetQName();
    if (Avm2Trait** existing = traits_->Find(qname)) {
        (*existing)->MergeFrom(*trait);
        return;
    }
    traits_->Set(qname, trait);
    newestFirst_->insert(newestFirst_->begin(), trait);
    slotTypes_.reset();
}

const Avm2SlotTypes* Avm2ActivationObject::GetSlotTypes() {
    if (!slotTypes_) {
        if (layout_ != nullptr) {
            if (!layout_->slotTypes) layout_->slotTypes = Avm2Class::BuildSlotTypes(*newestFirst_);
            slotTypes_ = layout_->slotTypes;
        } else {
            slotTypes_ = Avm2Class::BuildSlotTypes(*newestFirst_);
        }
    }
    return slotTypes_.get();
}

Avm2Trait* Avm2ActivationObject::FindTrait(const Avm2Multiname& multiname) const {
    if (!multiname._localName || multiname._isAttribute) return nullptr;
    return FindTraitInTables(*traits_, *newestFirst_, multiname);
}

Avm2Value Avm2ActivationObject::GetPropertyByName(const std::u16string& local, Avm2Runtime* caller) {
    return GetPropertyByMultiname(Avm2Multiname::FromName(local), caller);
}

Avm2Value Avm2ActivationObject::GetPropertyByMultiname(const Avm2Multiname& multiname, Avm2Runtime* caller) {
    if (Avm2Trait* trait = FindTrait(multiname)) return GetScopeTraitValue(trait, caller);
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
