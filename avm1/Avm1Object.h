// The ActionScript 1/2 script object: member storage, the prototype link,
// attribute flags, version gates, accessors, watchers and the virtual member
// protocol every script object class answers.
//
// Invariants: `prototype` never leads back to the object (an assignment that
// would close a loop leaves the link null and sets protoCycle); every walk
// along prototype links is bounded by PrototypeWalkBudget so that links made
// around the cycle rule (super references, native set-up) cannot spin.
// `layoutVersion` changes whenever a cached lookup could change without a
// shape change.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "avm1/Avm1Shape.h"
#include "avm1/Avm1Value.h"
#include "base/Dictionary.h"
#include "base/GcObject.h"
#include "base/HashSet.h"

namespace Veltrane::Avm1 {

class Avm1Context;
class Avm1Function;

using Avm1NameSet = HashSet<std::u16string>;
using Avm1NameSetPtr = std::shared_ptr<Avm1NameSet>;

enum Avm1MemberFlags : uint16_t {
    DontEnum = 0x0001,
    DontDelete = 0x0002,
    ReadOnly = 0x0004,
    VersionGateBits = 0x7FF8,
};

// A getter/setter pair of one member.
class Avm1Accessor final : public GcObject {
public:
    using Getter = std::function<Avm1Value(Avm1Object*)>;
    using Setter = std::function<void(Avm1Object*, const Avm1Value&)>;

    static Avm1Accessor* Create(Getter getter, Setter setter, int32_t id);
    void Trace(GcTracer& tracer) override;

    Getter getter;
    Setter setter;
    int32_t id = 0;
    Avm1Value storedValue;
    std::vector<GcObject*> retained;

    // Made by GcNew only.
    Avm1Accessor() = default;
};

// Process-unique ids of members for the recursion guard of their calls.
int32_t NewMemberId() noexcept;

class Avm1Object : public GcObject {
public:
    class Watcher;
    class MemberCache;

    // Objects examined by one prototype walk at most; the 258th ends it with
    // the loop error.
    static constexpr int32_t PrototypeWalkBudget = 258;

    static Avm1Object* Create();
    ~Avm1Object() override;

    // --- Virtual member protocol, in slot order ---
    void Trace(GcTracer& tracer) override;
    virtual std::u16string GetClassName() const;
    virtual bool HasPrimitiveValue() const { return hasPrimitiveValue != 0; }
    virtual bool GetPrimitiveValue(Avm1Value& value) const;
    virtual bool IsMovieClip() const { return false; }
    virtual bool IsDisplayObjectWrapper() const { return false; }
    virtual void OnMemberWrite(const std::u16string& name, bool store, Avm1Context* context);
    virtual void OnMemberStored(const std::u16string& name, Avm1Context* context);
    virtual bool TryGetIndexedMember(const std::u16string& name, Avm1Context* context, Avm1Value& value);
    virtual Avm1Value GetMember(const std::u16string& name, Avm1Context* context);
    virtual bool TryGetMember(const std::u16string& name, Avm1Context* context, Avm1Value& value);
    virtual void PutMember(const std::u16string& name, Avm1Context* context, const Avm1Value& value);
    virtual void OnMemberAdded(const std::u16string& name, Avm1Context* context);
    virtual bool HasMember(const std::u16string& name, Avm1Context* context);
    virtual bool HasOwnMember(const std::u16string& name, Avm1Context* context);
    virtual bool DeleteMember(const std::u16string& name, Avm1Context* context);
    virtual bool TryGetOwnFast(const std::u16string& name, Avm1Context* context, Avm1Value& value);
    virtual bool TrySetOwnFast(const std::u16string& name, const Avm1Value& value, Avm1Context* context);
    virtual std::vector<std::u16string> GetOwnMemberNames(Avm1Context* context);
    virtual std::vector<std::u16string> GetEnumerableNames(Avm1Context* context);
    virtual void AppendEnumerableNames(std::vector<std::u16string>& names, Avm1Context* context);
    virtual std::u16string ToStringValue(Avm1Context* context);
    virtual Avm1Value ValueOf(Avm1Context* context);
    virtual Avm1Value ToPrimitive(Avm1Context* context);
    virtual std::u16string DescribeObject() const;
    virtual bool UsesPlainMembers() const;
    // Exactly a plain script object (no subclass): a type test without a call.
    bool IsPlainObject() const noexcept { return &typeid(*this) == &typeid(Avm1Object); }
    virtual bool HasSpecialMembers() const { return false; }

    // --- Storage ---
    void SetMember(const std::u16string& name, const Avm1Value& value, Avm1Context* context);
    void SetOwnValue(const std::u16string& name, const Avm1Value& value, Avm1Context* context);
    void AddMemberUnchecked(const std::u16string& name, const Avm1Value& value);
    void ReserveSlots(int32_t count);
    Avm1SlotMap& EnsureSlots();
    void ClearAllMembers();

    bool TryGetOwnMember(const std::u16string& name, Avm1Context* context, Avm1Value& value);
    bool TryGetSlotValue(const std::u16string& name, Avm1Value& value, Avm1Context* context);
    bool HasAccessor(const std::u16string& name, Avm1Context* context);
    Avm1Accessor* FindAccessor(const std::u16string& name, Avm1Context* context);
    Avm1Accessor* FindAccessorInChain(const std::u16string& name);
    bool LacksOwnMember(const std::u16string& name);
    std::vector<std::pair<std::u16string, Avm1Value>> GetEntries() const;
    int32_t GetLength(Avm1Context* context);

    static bool NamesEqual(const std::u16string& a, const std::u16string& b, const Avm1Context* context);
    static bool IsProtoName(const std::u16string& name, const Avm1Context* context);
    static bool IsCaseSensitive(const Avm1Context* context);
    bool FindSlotName(const std::u16string& name, Avm1Context* context, std::u16string& canonical);
    bool FindAccessorName(const std::u16string& name, Avm1Context* context, std::u16string& canonical);
    bool CanonicalMemberName(const std::u16string& name, Avm1Context* context, std::u16string& canonical);

    // --- Prototype link ---
    void SetPrototype(Avm1Object* proto);
    void SetPrototypeValue(bool notify, Avm1Context* context, const Avm1Value& value);
    void ClearPrototype();
    Avm1Object* GetVisiblePrototype(Avm1Context* context);

    // --- Native state ---
    void SetPrimitiveValue(const Avm1Value& value);
    void SetNativeDelegate(GcObject* object);
    void SetNativeObject(GcObject* object);
    // The 64-byte inline block builtins keep native state in.
    uint8_t* GetNativeBlock();
    // Undoes what a native constructor set up (1 length, 2 date state, 3 primitive).
    void ResetNativeKind();
    // Hook of the date builtins: forgets an object's date state.
    static inline void (*releaseDateState)(Avm1Object*) = nullptr;
    void SetInterfaces(const std::vector<Avm1Object*>& list);
    const std::vector<Avm1Object*>& GetInterfaces() const;
    // Throws ArgumentException for a name without an accessor.
    Avm1Accessor* GetAccessorOrThrow(const std::u16string& canonical);
    void EnableAutoLength(Avm1Context* context);
    void TruncateToLength(const Avm1Value& newLength, Avm1Context* context);

    // --- Protocol helpers ---
    bool TryGetInheritedMember(const std::u16string& name, Avm1Context* context, Avm1Value& value);
    bool TryGetMemberOnObject(Avm1Object* receiver, const std::u16string& name, Avm1Context* context, Avm1Value& value,
                              bool& exists);
    bool FindVisibleAccessor(const std::u16string& name, Avm1Context* context, bool& exists, Avm1Accessor*& accessor);
    bool TryGetMemberDataFirst(const std::u16string& name, Avm1Context* context, Avm1Value& value);
    void StoreMember(const std::u16string& name, Avm1Context* context, const Avm1Value& value);
    void StoreExistingMember(const std::u16string& passedName, const std::u16string& canonical, const Avm1Value& value);
    bool FindSetterInChain(const std::u16string& name, Avm1Context* context, Avm1Accessor*& accessor);
    bool TryGetOwnValue(const std::u16string& name, Avm1Context* context, Avm1Value& value);
    Avm1Value GetOwnValue(const std::u16string& name, Avm1Context* context);
    bool TryGetOwnValueOrAccessor(const std::u16string& name, Avm1Context* context, Avm1Value& value);
    bool HasAttribute(const Avm1NameSetPtr& set, const std::u16string& name, Avm1Context* context);
    void AppendOwnEnumerableNames(std::vector<std::u16string>& names, Avm1Context* context);
    void ApplyMemberOrder(const std::vector<std::u16string>& names);
    Avm1Value CallMethodByName(Avm1Context* context, const std::u16string& name);
    void Reset();
    static void RemoveName(std::vector<std::u16string>& list, const std::u16string& name);

    // --- Accessors, watchers, gates ---
    Avm1Accessor* DefineNativeAccessor(const std::u16string& name, Avm1Accessor::Getter getter,
                                       Avm1Accessor::Setter setter, Avm1Context* context);
    void DefineScriptAccessor(const std::u16string& name, Avm1Function* getter, Avm1Function* setter,
                              Avm1Context* context);
    bool Watch(const std::u16string& name, Avm1Object* callback, Avm1Context* context, const Avm1Value& userData);
    bool Unwatch(const std::u16string& name, Avm1Context* context);
    bool FindWatcherName(const std::u16string& name, Avm1Context* context, std::u16string& stored);
    void RebuildWatcherFolded();
    Avm1Value CallWatcher(const std::u16string& name, Avm1Context* context, bool useGivenOld, const Avm1Value& old,
                          const Avm1Value& value);
    Avm1Value GetValueForWatch(const std::u16string& name, Avm1Context* context);
    int32_t GetMemberId(const std::u16string& name, Avm1Context* context);
    void SetMemberMinVersion(const std::u16string& name, int32_t version, Avm1Context* context);
    void SetMemberForVersion(const std::u16string& name, const Avm1Value& value, int32_t version, Avm1Context* context);

    // --- Flags and visibility ---
    void SetMemberFlags(const std::u16string& name, uint16_t set, uint16_t clear, Avm1Context* context);
    void HideMember(const std::u16string& name, Avm1Context* context);
    void SetVersionGateBits(const std::u16string& name, uint16_t set, uint16_t clear);
    void EnableProtoGate();
    bool IsMemberVisible(const std::u16string& name, const Avm1Context* context) const;
    bool TryGetVisibleSlotValue(const std::u16string& name, Avm1Context* context, bool& found, Avm1Value& value);
    static bool AttributeSetContains(const Avm1NameSetPtr& set, const std::u16string& name, const Avm1Context* context);
    static void AddToAttributeSet(Avm1NameSetPtr& set, const std::u16string& name, const Avm1Context* context);
    static void RemoveFromAttributeSet(Avm1NameSetPtr& set, const std::u16string& name, const Avm1Context* context);
    static bool IsSharedAttributeSet(const Avm1NameSetPtr& set);
    // The shared set holding only "length" (arrays start with it).
    static const Avm1NameSetPtr& SharedLengthSet();

    // --- Fields ---
    std::unique_ptr<Avm1SlotMap> slots;
    std::unique_ptr<Dictionary<std::u16string, Avm1Accessor*>> accessors;
    std::vector<std::u16string> accessorNames;
    std::unique_ptr<Dictionary<std::u16string, Watcher*>> watchers;
    std::vector<std::u16string> watcherNames;
    // Case-folded watcher name to the first watcher name (in watcherNames
    // order) with that folding: the lookup of code below SWF 7.
    std::unique_ptr<Dictionary<std::u16string, std::u16string>> watcherFolded;
    std::unique_ptr<Dictionary<std::u16string, int32_t>> memberIds;
    Avm1NameSetPtr resolvingNames;
    std::vector<std::u16string> dataNames;
    std::vector<std::u16string> memberOrder;
    Avm1NameSetPtr dontEnumNames;
    Avm1NameSetPtr readOnlyNames;
    Avm1NameSetPtr dontDeleteNames;
    std::unique_ptr<Dictionary<std::u16string, uint16_t>> versionGates;
    Avm1Object* prototype = nullptr;
    Avm1Value protoValue;
    uint8_t hasProtoMember = 0;
    uint8_t protoCycle = 0;
    uint32_t enumCacheKey = 0;
    std::vector<Avm1Object*> interfaces;
    GcObject* retainedObject = nullptr;
    uint8_t hasPrimitiveValue = 0;
    uint8_t nativeKind = 0;
    std::optional<std::vector<std::u16string>> enumHiddenNames;
    std::optional<Avm1Value> primitiveValue;
    GcObject* nativeObject = nullptr;
    bool interfacesSet = false;
    std::unique_ptr<std::array<uint8_t, 64>> nativeBlock;
    GcObject* nativeDelegate = nullptr;
    uint8_t hasNativeDelegate = 0;
    // Set once the Array super-constructor ran on this object: pop, shift and
    // unshift then write its "length" back.
    uint8_t arrayLike = 0;
    uint8_t protoLocked = 0;
    // Set on prototypes the constructor-link pass leaves alone (XML.prototype).
    uint8_t noConstructorLink = 0;
    uint8_t autoLength = 0;
    uint8_t hasIndexedMembers = 0;
    uint8_t isDisplayWrapper = 0;
    uint32_t layoutVersion = 0;
    uint8_t notifyStores = 0;
    uint8_t protoGatePossible = 0;
    uint8_t defaultProtoGate = 0;

    // Made by GcNew only.
    Avm1Object() = default;

protected:
    // The loop error of a prototype walk: halts the interpreter.
    static void ReportProtoLoop(Avm1Context* context);
    bool ProtoHidden(Avm1Context* context);
    void AssignProto(const Avm1Value& value);
};

class Avm1Object::Watcher final : public GcObject {
public:
    static Watcher* Create();
    void Trace(GcTracer& tracer) override;

    Avm1Object* callback = nullptr;
    Avm1Value userData;
    int32_t id = 0;

    // Made by GcNew only.
    Watcher() = default;
};

inline Avm1Object* Avm1Value::AsObject() const noexcept {
    return Type == Avm1ValueType::Object ? static_cast<Avm1Object*>(_ref) : nullptr;
}

}  // namespace Veltrane::Avm1
