#include "avm1/Avm1PrimitiveObject.h"

#include <algorithm>
#include <typeinfo>

#include "avm1/Avm1Function.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"

namespace Veltrane::Avm1 {

Avm1PrimitiveObject* Avm1PrimitiveObject::Create(Avm1Object* proto, const Avm1Value& value) {
    return GcNew<Avm1PrimitiveObject>(proto, value);
}

Avm1PrimitiveObject::Avm1PrimitiveObject(Avm1Object* proto, const Avm1Value& value) : wrapped(value) {
    SetPrototype(proto);
}

void Avm1PrimitiveObject::Trace(GcTracer& tracer) {
    Avm1Object::Trace(tracer);
    tracer.Mark(wrapped._ref);
}

std::u16string Avm1PrimitiveObject::GetClassName() const {
    switch (wrapped.Type) {
    case Avm1ValueType::Boolean: return u"Boolean";
    case Avm1ValueType::Number: return u"Number";
    case Avm1ValueType::String: return u"String";
    default: return u"Object";
    }
}

bool Avm1PrimitiveObject::GetPrimitiveValue(Avm1Value& value) const {
    value = wrapped;
    return true;
}

std::vector<std::u16string> Avm1PrimitiveObject::GetEnumerableNames(Avm1Context* context) {
    std::vector<std::u16string> names;
    AppendEnumerableNames(names, context);
    return names;
}

void Avm1PrimitiveObject::AppendEnumerableNames(std::vector<std::u16string>& names, Avm1Context* context) {
    const std::size_t before = names.size();
    AppendOwnEnumerableNames(names, context);
    if (!wrapped.IsString()) return;
    names.erase(std::remove(names.begin() + static_cast<std::ptrdiff_t>(before), names.end(), u"length"), names.end());
}

std::u16string Avm1PrimitiveObject::ToStringValue(Avm1Context* context) {
    if (wrapped.IsString()) return Avm1Value::AsString(wrapped);
    return Avm1Object::ToStringValue(context);
}

Avm1SuperObject* Avm1SuperObject::Create(int32_t depth, const Avm1Value& thisValue) {
    return GcNew<Avm1SuperObject>(depth, thisValue);
}

Avm1SuperObject::Avm1SuperObject(int32_t superDepth, const Avm1Value& self) : thisValue(self), depth(superDepth) {
    Refresh();
}

void Avm1SuperObject::Trace(GcTracer& tracer) {
    Avm1Object::Trace(tracer);
    tracer.Mark(thisValue._ref);
    tracer.Mark(level);
}

void Avm1SuperObject::Refresh() {
    Avm1Object* found = thisValue.AsObject();
    // Deeper than any walk may go: no level (the chain may loop through links
    // made around the cycle rule).
    if (depth >= PrototypeWalkBudget) found = nullptr;
    if (found != nullptr && depth > 0) {
        for (int32_t step = 0; step < depth && found != nullptr; ++step) {
            found = found->prototype;
            if (found != nullptr && found->IsMovieClip()) found = nullptr;
        }
    }
    Avm1Object* proto = found != nullptr ? found->prototype : nullptr;
    if (proto != nullptr && proto->IsMovieClip()) proto = nullptr;
    if (found != nullptr && found == level && prototype == proto) return;
    level = found;
    prototype = proto;
    ++layoutVersion;
}

Avm1Value Avm1SuperObject::GetMember(const std::u16string& name, Avm1Context* context) {
    Refresh();
    return Avm1Object::GetMember(name, context);
}

Avm1Function* Avm1SuperObject::GetSuperConstructor(Avm1Context* context) {
    Refresh();
    if (level == nullptr) return nullptr;
    Avm1Value value;
    level->TryGetMember(u"__constructor__", context, value);
    Avm1Object* object = value.AsObject();
    if (object == nullptr || typeid(*object) != typeid(Avm1Function)) return nullptr;
    return static_cast<Avm1Function*>(object);
}

}  // namespace Veltrane::Avm1
