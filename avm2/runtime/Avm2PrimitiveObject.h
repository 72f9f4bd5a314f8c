// Script objects that hold one value in a fixed field: the wrapper that the
// String class constructs, and the Error class's prototype, whose "name"
// and "message" are fields rather than dynamic properties.
#pragma once

#include <string>

#include "avm2/runtime/Avm2Object.h"

namespace Veltrane::Avm2 {

class Avm2PrimitiveObject final : public Avm2Object {
public:
    Avm2PrimitiveObject();
    ~Avm2PrimitiveObject() override;
    static Avm2PrimitiveObject* New();

    void Trace(GcTracer& tracer) override;
    // The wrapped value, whatever the hint.
    Avm2Value DefaultValue(bool) override { return value; }

    Avm2Value value;
};

class Avm2ErrorPrototype final : public Avm2Object {
public:
    Avm2ErrorPrototype();
    ~Avm2ErrorPrototype() override;
    static Avm2ErrorPrototype* New();

    void Trace(GcTracer& tracer) override;
    std::u16string GetClassName() const override { return u"Error"; }
    Avm2Value GetPropertyByName(const std::u16string& name, Avm2Runtime* runtime) override;
    void SetPropertyByName(const std::u16string& name, const Avm2Value& value, Avm2Runtime* runtime) override;

    Avm2Value nameValue;
    Avm2Value messageValue;
};

}  // namespace Veltrane::Avm2
