// One member of a class, a script or an activation.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>
#include <string>

#include "avm2/abc/AbcFile.h"
#include "avm2/values/AbcNamespace.h"
#include "avm2/values/Avm2Multiname.h"
#include "avm2/values/Avm2QName.h"
#include "avm2/values/Avm2Value.h"
#include "base/Dictionary.h"
#include "base/GcObject.h"

namespace Veltrane::Avm2 {

class Avm2Class;
class Avm2Function;

class Avm2Trait final : public GcObject {
public:
    Avm2Trait() = default;
    ~Avm2Trait() override;
    static Avm2Trait* New();

    void Trace(GcTracer& tracer) override;
    Avm2QName GetQName() const { return Avm2QName(ns, name); }
    AbcTraitKind Kind() const noexcept { return static_cast<AbcTraitKind>(kind); }
    bool IsMethod() const noexcept { return Kind() == AbcTraitKind::Method; }
    bool HasAccessor() const noexcept { return getter != nullptr || setter != nullptr; }
    // Declared by a script class that no native base class declares again.
    bool IsPureScriptTrait() const;
    // A second declaration of the same name: its accessors replace these,
    // its method and slot only fill what is missing.
    void MergeFrom(const Avm2Trait& other) noexcept;

    std::u16string name;
    AbcNamespace ns;
    std::uint8_t kind = 0;
    std::int32_t dispatchId = 0;
    std::int32_t slotIndex = -1;
    Avm2Function* method = nullptr;
    bool prototypeFunction = false;
    Avm2Function* prototypeCopy = nullptr;
    Avm2Function* getter = nullptr;
    Avm2Function* setter = nullptr;
    Avm2Value value;
    std::shared_ptr<AbcMultiname> declaredType;
    Avm2Class* declaringClass = nullptr;
    std::uint8_t slotOverride = 0;
};

// Trait tables of scope objects: by QName for a single namespace, else the
// newest trait whose QName the name matches.
Avm2Trait* FindTraitInTables(const Dictionary<Avm2QName, Avm2Trait*>& traits,
                             const std::vector<Avm2Trait*>& newestFirst, const Avm2Multiname& name);

}  // namespace Veltrane::Avm2
