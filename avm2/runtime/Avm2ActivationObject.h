// The scope object of a method whose body declares activation traits: its
// members are those traits and its slots their values. Unlike ordinary
// objects it answers a missing name with ReferenceError 1069 and never gains
// dynamic properties. (Layouts shared by later activations of the same
// method join with the interpreter.)
#pragma once

#include <string>
#include <vector>

#include "avm2/runtime/Avm2Object.h"
#include "avm2/values/Avm2QName.h"

namespace Veltrane::Avm2 {

class Avm2ActivationObject final : public Avm2Object {
public:
    explicit Avm2ActivationObject(Avm2Runtime* owner);
    ~Avm2ActivationObject() override;
    static Avm2ActivationObject* New(Avm2Runtime* owner);

    // A second trait of the same name merges its accessors into the first.
    void AddTrait(Avm2Trait* trait);
    Avm2Trait* FindTrait(const Avm2Multiname& name) const;

    void Trace(GcTracer& tracer) override;
    bool IsDynamic() const override { return false; }
    Avm2Runtime* GetRuntime() const override { return runtime_; }
    Avm2Value GetPropertyByName(const std::u16string& name, Avm2Runtime* caller) override;
    Avm2Value GetPropertyByMultiname(const Avm2Multiname& name, Avm2Runtime* caller) override;
    void SetPropertyByName(const std::u16string& name, const Avm2Value& value, Avm2Runtime* caller) override;
    void SetPropertyByMultiname(const Avm2Multiname& name, const Avm2Value& value, Avm2Runtime* caller) override;
    bool HasPropertyByName(const std::u16string& name) override;
    bool HasPropertyByMultiname(const Avm2Multiname& name) override;
    bool DeletePropertyByName(const std::u16string&) override { return false; }
    bool DeletePropertyByMultiname(const Avm2Multiname&) override { return false; }
    Avm2Value DefaultValue(bool stringHint) override;

    std::u16string name = u"activation object";

private:
    Avm2Runtime* runtime_;
    Dictionary<Avm2QName, Avm2Trait*> traits_;
    std::vector<Avm2Trait*> newestFirst_;
};

}  // namespace Veltrane::Avm2
