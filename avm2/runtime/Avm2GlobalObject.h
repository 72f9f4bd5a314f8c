// Global objects: the runtime's global object, which also keeps definitions
// stored under non-public names, and the global object of one ABC script,
// which holds the script's definitions as traits.
//
// Both are used as prototypes from the start, so every change to their names
// moves the runtime's prototype-change counter that lookup caches watch.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "avm2/runtime/Avm2Object.h"
#include "avm2/values/Avm2Multiname.h"
#include "avm2/values/Avm2QName.h"
#include "base/Dictionary.h"

namespace Veltrane::Avm2 {

class Avm2GlobalObject : public Avm2Object {
public:
    explicit Avm2GlobalObject(Avm2Runtime* owner);
    ~Avm2GlobalObject() override;
    static Avm2GlobalObject* New(Avm2Runtime* owner);

    // Looks up the non-public namespaces of the name; public names are
    // ordinary dynamic properties and never definitions.
    bool FindDefinition(const Avm2Multiname& name, Avm2Value& value) const;

    void Trace(GcTracer& tracer) override;
    std::u16string GetClassName() const override { return u"global"; }
    Avm2Runtime* GetRuntime() const override { return runtime_; }
    Avm2Value GetPropertyByMultiname(const Avm2Multiname& name, Avm2Runtime* runtime) override;
    void SetPropertyByMultiname(const Avm2Multiname& name, const Avm2Value& value, Avm2Runtime* runtime) override;
    bool HasPropertyByMultiname(const Avm2Multiname& name) override;
    bool DeletePropertyByMultiname(const Avm2Multiname& name) override;

private:
    Avm2Runtime* runtime_;
    Dictionary<Avm2QName, Avm2Value> definitions_;
};

class Avm2ScriptGlobalObject final : public Avm2GlobalObject {
public:
    explicit Avm2ScriptGlobalObject(Avm2Runtime* owner);
    ~Avm2ScriptGlobalObject() override;
    static Avm2ScriptGlobalObject* New(Avm2Runtime* owner);

    // A trait whose QName is already held merges into the held one.
    void AddTrait(Avm2Trait* trait);
    Avm2Trait* FindTrait(const Avm2Multiname& name) const;

    void Trace(GcTracer& tracer) override;
    Avm2Value GetPropertyByName(const std::u16string& name, Avm2Runtime* runtime) override;
    Avm2Value GetPropertyByMultiname(const Avm2Multiname& name, Avm2Runtime* runtime) override;
    void SetPropertyByName(const std::u16string& name, const Avm2Value& value, Avm2Runtime* runtime) override;
    void SetPropertyByMultiname(const Avm2Multiname& name, const Avm2Value& value, Avm2Runtime* runtime) override;
    const std::vector<std::shared_ptr<AbcMultiname>>* GetSlotTypes() override;
    bool HasPropertyByName(const std::u16string& name) override;
    bool HasOwnPropertyByName(const std::u16string& name) override;
    bool HasPropertyByMultiname(const Avm2Multiname& name) override;
    bool HasOwnPropertyByMultiname(const Avm2Multiname& name) override;
    bool DeletePropertyByName(const std::u16string& name) override;
    bool DeletePropertyByMultiname(const Avm2Multiname& name) override;

private:
    struct LocalNameEntry {
        Avm2Trait* trait = nullptr;
        std::int32_t count = 0;
    };

    Dictionary<Avm2QName, Avm2Trait*> traits_;
    std::vector<Avm2Trait*> newestFirst_;
    Dictionary<std::u16string, LocalNameEntry> byLocalName_;
    std::shared_ptr<const std::vector<std::shared_ptr<AbcMultiname>>> slotTypes_;
};

}  // namespace Veltrane::Avm2
