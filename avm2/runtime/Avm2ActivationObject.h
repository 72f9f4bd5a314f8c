// The scope object of a method whose body declares activation traits: its
// members are those traits and its slots their values. Unlike ordinary
// objects it answers a missing name with ReferenceError 1069 and never gains
// dynamic properties.
//
// Later activations of the same method start from a layout: the frozen trait
// tables and initial slot values of the first one. They share the tables
// until a trait is added to them (copy on write), and copy the values.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/Dictionary.h"
#include "base/GcObject.h"

#include "avm2/runtime/Avm2Object.h"
#include "avm2/values/Avm2QName.h"

namespace Veltrane::Avm2 {

struct AbcMethodBody;
class Avm2ActivationObject;

using Avm2TraitDictionary = Dictionary<Avm2QName, Avm2Trait*>;
using Avm2SlotTypes = std::vector<std::shared_ptr<AbcMultiname>>;

class Avm2ActivationLayout final : public GcObject {
public:
    Avm2ActivationLayout() = default;
    ~Avm2ActivationLayout() override;
    static Avm2ActivationLayout* New();

    void Trace(GcTracer& tracer) override;

    Avm2Runtime* runtime = nullptr;
    // Reused only for the same runtime and this key.
    GcObject* scopeKey = nullptr;
    std::shared_ptr<Avm2TraitDictionary> traits;
    std::shared_ptr<std::vector<Avm2Trait*>> newestFirst;
    std::vector<Avm2Value> slotValues;
    std::u16string name;
    std::shared_ptr<const Avm2SlotTypes> slotTypes;
};

class Avm2ActivationObject final : public Avm2Object {
public:
    explicit Avm2ActivationObject(Avm2Runtime* owner);
    Avm2ActivationObject(Avm2Runtime* owner, Avm2ActivationLayout* layout);
    ~Avm2ActivationObject() override;
    static Avm2ActivationObject* New(Avm2Runtime* owner);
    static Avm2ActivationObject* New(Avm2Runtime* owner, Avm2ActivationLayout* layout);
    // Freezes the activation's traits and current slot values.
    static Avm2ActivationLayout* CreateLayout(Avm2ActivationObject* activation, GcObject* scopeKey);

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
    const Avm2SlotTypes* GetSlotTypes() override;

    Avm2ActivationLayout* Layout() const noexcept { return layout_; }

    std::u16string name = u"activation object";
    // The body whose activation traits these are (set by the interpreter).
    const AbcMethodBody* methodBody = nullptr;

private:
    Avm2Runtime* runtime_;
    std::shared_ptr<Avm2TraitDictionary> traits_;
    std::shared_ptr<std::vector<Avm2Trait*>> newestFirst_;
    Avm2ActivationLayout* layout_ = nullptr;
    std::shared_ptr<const Avm2SlotTypes> slotTypes_;
};

}  // namespace Veltrane::Avm2
