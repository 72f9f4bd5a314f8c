// Script objects borrowing their meaning from something else: wrappers of
// primitive values (Boolean, Number and String objects) and the value of
// `super` inside a method.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "avm1/Avm1Object.h"

namespace Veltrane::Avm1 {

class Avm1Function;

class Avm1PrimitiveObject final : public Avm1Object {
public:
    static Avm1PrimitiveObject* Create(Avm1Object* proto, const Avm1Value& value);
    Avm1PrimitiveObject(Avm1Object* proto, const Avm1Value& value);

    void Trace(GcTracer& tracer) override;
    std::u16string GetClassName() const override;
    bool HasPrimitiveValue() const override { return true; }
    bool GetPrimitiveValue(Avm1Value& value) const override;
    std::vector<std::u16string> GetEnumerableNames(Avm1Context* context) override;
    void AppendEnumerableNames(std::vector<std::u16string>& names, Avm1Context* context) override;
    std::u16string ToStringValue(Avm1Context* context) override;

    const Avm1Value wrapped;
};

// The `super` of a method call: member reads look `depth` prototype steps
// above `this` and continue from that level's prototype. The link it sets
// skips the cycle rule; every prototype walk is bounded, so a loop closed
// through it cannot spin.
class Avm1SuperObject final : public Avm1Object {
public:
    static Avm1SuperObject* Create(int32_t depth, const Avm1Value& thisValue);
    Avm1SuperObject(int32_t depth, const Avm1Value& thisValue);

    void Trace(GcTracer& tracer) override;
    std::u16string GetClassName() const override { return u"super"; }
    Avm1Value GetMember(const std::u16string& name, Avm1Context* context) override;
    bool HasSpecialMembers() const override { return true; }

    void Refresh();
    Avm1Function* GetSuperConstructor(Avm1Context* context);

    const Avm1Value thisValue;
    const int32_t depth;
    Avm1Object* level = nullptr;
};

}  // namespace Veltrane::Avm1
