#include "avm2/runtime/Avm2PrimitiveObject.h"

#include "base/GcHeap.h"
#include "base/GcTracer.h"

namespace Veltrane::Avm2 {

Avm2PrimitiveObject::Avm2PrimitiveObject() { value.Type = Avm2ValueType::String; }
Avm2PrimitiveObject::~Avm2PrimitiveObject() = default;

Avm2PrimitiveObject* Avm2PrimitiveObject::New() { return GcNew<Avm2PrimitiveObject>(); }

void Avm2PrimitiveObject::Trace(GcTracer& tracer) {
    Avm2Object::Trace(tracer);
    value.Mark(tracer);
}

Avm2ErrorPrototype::Avm2ErrorPrototype()
    : nameValue(Avm2Value::FromString(u"Error")), messageValue(Avm2Value::FromString(u"Error")) {}
Avm2ErrorPrototype::~Avm2ErrorPrototype() = default;

Avm2ErrorPrototype* Avm2ErrorPrototype::New() { return GcNew<Avm2ErrorPrototype>(); }

void Avm2ErrorPrototype::Trace(GcTracer& tracer) {
    Avm2Object::Trace(tracer);
    nameValue.Mark(tracer);
    messageValue.Mark(tracer);
}

Avm2Value Avm2ErrorPrototype::GetPropertyByName(const std::u16string& name, Avm2Runtime* runtime) {
    if (name == u"name" && !HasOwnDynamicProperty(name)) return nameValue;
    if (name == u"message" && !HasOwnDynamicProperty(name)) return messageValue;
    return Avm2Object::GetPropertyByName(name, runtime);
}

void Avm2ErrorPrototype::SetPropertyByName(const std::u16string& name, const Avm2Value& value, Avm2Runtime* runtime) {
    if (name == u"name") {
        nameValue = value;
    } else if (name == u"message") {
        messageValue = value;
    } else {
        Avm2Object::SetPropertyByName(name, value, runtime);
    }
}

}  // namespace Veltrane::Avm2
