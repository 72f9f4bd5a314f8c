#include "avm2/runtime/Avm2Trait.h"

#include "avm2/runtime/Avm2Class.h"
#include "avm2/runtime/Avm2Function.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"

namespace Veltrane::Avm2 {

Avm2Trait::~Avm2Trait() = default;

Avm2Trait* Avm2Trait::New() { return GcNew<Avm2Trait>(); }

void Avm2Trait::Trace(GcTracer& tracer) {
    tracer.Mark(method);
    tracer.Mark(prototypeCopy);
    tracer.Mark(getter);
    tracer.Mark(setter);
    value.Mark(tracer);
    tracer.Mark(declaringClass);
    if (declaredType) declaredType->Trace(tracer);
}

bool Avm2Trait::IsPureScriptTrait() const {
    if (declaringClass == nullptr || declaringClass->IsNative()) return false;
    const Avm2QName qname = GetQName();
    for (const Avm2Class* c = declaringClass->BaseClass(); c != nullptr; c = c->BaseClass())
        if (c->IsNative() && c->instanceTraits.ContainsKey(qname)) return false;
    return true;
}

Avm2Trait* FindTraitInTables(const Dictionary<Avm2QName, Avm2Trait*>& traits,
                             const std::vector<Avm2Trait*>& newestFirst, const Avm2Multiname& name) {
    Avm2QName qname;
    if (name.TryGetQName(qname)) {
        Avm2Trait* const* found = traits.Find(qname);
        return found != nullptr ? *found : nullptr;
    }
    for (Avm2Trait* trait : newestFirst)
        if (name.Matches(trait->GetQName())) return trait;
    return nullptr;
}

void Avm2Trait::MergeFrom(const Avm2Trait& other) noexcept {
    if (other.getter != nullptr) getter = other.getter;
    if (other.setter != nullptr) setter = other.setter;
    if (method == nullptr) method = other.method;
    if (slotIndex < 0 && other.slotIndex >= 0) slotIndex = other.slotIndex;
}

}  // namespace Veltrane::Avm2
