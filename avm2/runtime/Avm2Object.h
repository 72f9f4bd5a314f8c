// Base of every ActionScript 3 object.
//
// Storage: the class, the prototype (__proto__), the typed slots, the
// dynamic-property table (absent until the first dynamic property; its entry
// order, with a new entry taking the place of the last removed one, is the
// for-in order) and a rarely used extras record. A class instance is one
// allocation: ReserveInlineSlots before the allocation puts the instance's
// slots in the object's own memory block; growth beyond it moves them out.
//
// Counters the property-lookup caches compare (prototype changes, shapes)
// live on the object's runtime (GetRuntime), never in the process: every
// ActionScript 3 worker runs its own runtime on its own thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avm2/values/Avm2Multiname.h"
#include "avm2/values/Avm2Value.h"
#include "base/Dictionary.h"
#include "base/GcObject.h"

namespace Veltrane::Avm2 {

struct AbcMultiname;
class Avm2Class;
class Avm2Function;
class Avm2Runtime;
class Avm2Trait;
class Avm2Array;

class Avm2Object : public GcObject {
public:
    using PropertyTable = Dictionary<std::u16string, Avm2Value>;

    struct Extras {
        std::unique_ptr<Dictionary<std::u16string, int>> nonEnumerableNames;
        std::unique_ptr<Dictionary<std::u16string, int>> numericKeyNames;
        std::unique_ptr<Dictionary<Avm2Function*, Avm2Function*>> methodClosures;
    };

    Avm2Object() noexcept;
    ~Avm2Object() override;

    // The next Avm2Object allocated on this thread gets count slots in its
    // own memory block.
    static void ReserveInlineSlots(std::int32_t count) noexcept;
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* memory) noexcept;
    static void operator delete(void*, void*) noexcept {}

    static Avm2Object* New();
    // Objects constructed on this thread so far (allocation since a point).
    static std::uint64_t ConstructedCount() noexcept;

    // --- Storage ---
    Avm2Class* GetClass() const noexcept { return class_; }
    void SetClass(Avm2Class* cls);
    Avm2Object* GetPrototype() const noexcept { return prototype_; }
    void SetPrototype(Avm2Object* prototype);
    bool IsUsedAsPrototype() const noexcept { return usedAsPrototype_; }
    void MarkUsedAsPrototype() noexcept { usedAsPrototype_ = true; }

    std::int32_t SlotCount() const noexcept { return static_cast<std::int32_t>(slotEnd_ - slotBegin_); }
    std::int32_t SlotCapacity() const noexcept { return static_cast<std::int32_t>(slotCapacityEnd_ - slotBegin_); }
    Avm2Value& Slot(std::int32_t index) noexcept { return slotBegin_[index]; }
    bool HasInlineSlots() const noexcept { return inlineSlots_; }
    void EnsureSlotCount(std::int32_t count);

    PropertyTable* DynamicProperties() const noexcept { return properties_.get(); }
    void EnsureDynamicPropertyTable(std::int32_t capacity);
    Extras& EnsureExtras();

    // The GC object holding the native side of a builtin object.
    GcObject* NativeState = nullptr;

    // --- Virtual operations ---
    void Trace(GcTracer& tracer) override;
    virtual bool IsDynamic() const;
    // Declared slot types (an empty element is untyped); null without class.
    virtual const std::vector<std::shared_ptr<AbcMultiname>>* GetSlotTypes();
    // The value coerced to the declared type of the slot, else unchanged.
    Avm2Value CoerceSlotValue(std::int32_t index, const Avm2Value& value, Avm2Runtime* runtime);
    virtual std::u16string GetClassName() const;
    virtual Avm2Value GetPropertyByName(const std::u16string& name, Avm2Runtime* runtime);
    virtual Avm2Value GetPropertyByMultiname(const Avm2Multiname& name, Avm2Runtime* runtime);
    virtual void SetPropertyByName(const std::u16string& name, const Avm2Value& value, Avm2Runtime* runtime);
    virtual void SetPropertyByMultiname(const Avm2Multiname& name, const Avm2Value& value, Avm2Runtime* runtime);
    virtual void SetPropertyByKey(const Avm2Value& key, const Avm2Value& value, Avm2Runtime* runtime);
    virtual bool HasPropertyByName(const std::u16string& name);
    virtual bool HasOwnPropertyByName(const std::u16string& name);
    virtual bool HasPropertyByMultiname(const Avm2Multiname& name);
    virtual bool HasOwnPropertyByMultiname(const Avm2Multiname& name);
    virtual bool PropertyIsEnumerable(const std::u16string& name);
    virtual bool DeletePropertyByName(const std::u16string& name);
    virtual bool DeletePropertyByMultiname(const Avm2Multiname& name);
    virtual std::vector<std::u16string> GetEnumerableNames();
    virtual Avm2Value NameToKey(const std::u16string& name);
    // The primitive value: "valueOf" then "toString" for the number hint,
    // the other order for the string hint; "[object Name]" without a runtime.
    virtual Avm2Value DefaultValue(bool stringHint);
    virtual Avm2Runtime* GetRuntime() const;
    virtual std::u16string ToString() const;
    // The string hint for dates, the number hint for every other object.
    virtual Avm2Value ToPrimitive();
    virtual bool IsFunction() const noexcept { return false; }
    virtual Avm2Array* AsArray() noexcept { return nullptr; }
    virtual bool IsClassObject() const noexcept { return false; }

    // --- Trait access ---
    Avm2Value GetTraitValue(Avm2Trait* trait, Avm2Runtime* runtime);
    // Scope objects (globals, activations) keep a function trait's value in
    // its slot; other traits read as GetTraitValue.
    Avm2Value GetScopeTraitValue(Avm2Trait* trait, Avm2Runtime* runtime);
    bool SetTraitValue(Avm2Trait* trait, const Avm2Value& value, Avm2Runtime* runtime);
    bool FindMethodOverride(Avm2Trait* trait, Avm2Value& value);

    // --- Enumeration ---
    // Whether for-in finds anything; arrays answer for their indexes too.
    virtual bool HasEnumerableNames() const;
    std::vector<std::u16string> GetEnumerableNamesOrdered();
    bool IsHiddenName(const std::u16string& name) const;
    void SetDynamicProperty(const std::u16string& name, const Avm2Value& value);
    void SetPropertyEnumerable(const std::u16string& name, bool enumerable);
    bool HasOwnDynamicProperty(const std::u16string& name) const;
    const Avm2Value* FindOwnDynamicProperty(const std::u16string& name) const;

    // --- Errors ---
    std::u16string GetClassDisplayName() const;
    [[noreturn]] void ThrowCannotCreateProperty(const std::u16string& name, Avm2Runtime* runtime) const;
    [[noreturn]] void ThrowCannotConvertToPrimitive(Avm2Runtime* runtime) const;
    Avm2Runtime* FindConstructorRuntime() const;

protected:
    // Stores an own dynamic property; tells the runtime when a prototype
    // gained a name it did not have.
    void StoreDynamicProperty(const std::u16string& name, const Avm2Value& value);
    void NotePrototypeChange() const;
    void NoteShapeChange() const;
    bool ShadowsNativeMethod(const Avm2Trait* trait) const;
    bool TryCallConversionMethod(Avm2Runtime* runtime, const std::u16string& name, Avm2Value& result, bool& called);

private:
    Avm2Trait* FindClassTrait(const std::u16string& name) const;
    Avm2Trait* FindClassTrait(const Avm2Multiname& name) const;

    std::unique_ptr<PropertyTable> properties_;
    std::unique_ptr<Extras> extras_;
    Avm2Class* class_ = nullptr;
    Avm2Value* slotBegin_ = nullptr;
    Avm2Value* slotEnd_ = nullptr;
    Avm2Value* slotCapacityEnd_ = nullptr;
    bool inlineSlots_ = false;
    bool usedAsPrototype_ = false;
    Avm2Object* prototype_ = nullptr;
};

}  // namespace Veltrane::Avm2
