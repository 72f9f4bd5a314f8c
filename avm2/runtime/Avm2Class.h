// A class object: instance and static trait tables, the base class, the
// instances' prototype object and the factory that makes instances.
//
// Invariants: the base chain never loops (SetBaseClass refuses a base that
// has this class in its own chain), so every walk up the chain ends;
// interface walks keep a visited set, so shared or repeated interfaces cost
// one visit each.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "avm2/abc/AbcFile.h"
#include "avm2/runtime/Avm2Object.h"
#include "avm2/values/Avm2QName.h"

namespace Veltrane::Avm2 {

// What an instance test of a class checks, decided by the class's name.
enum class Avm2BuiltinKind : std::uint8_t {
    Unknown,
    None,
    Int,
    UInt,
    Number,
    String,
    Boolean,
    Object,
    Class,
    Function,
    Namespace,
    QName,
    Xml,
    XmlList,
};

class Avm2Class : public Avm2Object {
public:
    // Declared types by slot index; an empty element is untyped.
    using SlotTypes = std::vector<std::shared_ptr<AbcMultiname>>;
    // Interfaces remembered as implemented by a class's instances.
    static constexpr std::size_t kInterfaceCacheCap = 32;

    using TraitTable = Dictionary<Avm2QName, Avm2Trait*>;
    using InstanceFactory = std::function<Avm2Object*(Avm2Class*, Avm2Runtime*)>;

    Avm2Class();
    ~Avm2Class() override;
    static Avm2Class* New();

    void Trace(GcTracer& tracer) override;
    std::u16string GetClassName() const override { return name; }
    bool IsClassObject() const noexcept override { return true; }
    Avm2Runtime* GetRuntime() const override { return runtime; }

    // The package, ".", the name; the bare name in the unnamed package.
    std::u16string GetDottedName() const;
    // False (and nothing changes) when the base's chain holds this class.
    bool SetBaseClass(Avm2Class* base);
    Avm2Class* BaseClass() const noexcept { return baseClass_; }
    // The instances' prototype; it gets a non-enumerable "constructor".
    void SetPrototypeObject(Avm2Object* prototype);
    Avm2Object* PrototypeObject() const noexcept { return prototypeObject_; }

    // Getters and setters merge with an accessor of the same name (own or
    // inherited); other traits replace.
    void AddInstanceTrait(Avm2Trait* trait);
    void AddStaticTrait(Avm2Trait* trait);
    // Removes the public trait of that name from this class alone.
    bool RemoveTrait(const std::u16string& localName, bool isStatic);
    // The class's implementing trait under an interface's namespace; an own
    // instance trait or an existing alias of the name wins.
    void AddInterfaceAlias(const Avm2QName& qname, Avm2Trait* trait);
    Avm2Trait* FindInterfaceAlias(const Avm2QName& qname) const;
    // After a trait table changed: derived lookup data is rebuilt.
    void InvalidateLookupCaches();
    Avm2Trait* FindTrait(const std::u16string& publicName) const;
    Avm2Trait* FindTraitByMultiname(const Avm2Multiname& name) const;
    Avm2Trait* FindStaticTraitByName(const std::u16string& publicName) const;
    bool IsSubclassOf(const Avm2Class* other) const noexcept;
    bool ImplementsInterface(const Avm2Class* other) const;
    // Through the ABC interface names, resolved by the runtime; at most 64
    // levels deep.
    static bool ImplementsInterface(Avm2Class* cls, Avm2Class* target, Avm2Runtime* runtime, int depth);
    Avm2BuiltinKind BuiltinKind();
    bool HasCachedInterface(const Avm2Class* face) const;
    void CacheInterface(Avm2Class* face);

    // Slots with a declared type other than "*"; a later trait wins.
    static std::shared_ptr<const SlotTypes> BuildSlotTypes(const std::vector<Avm2Trait*>& traits);
    // Built once from the instance traits; rebuilt after a trait changes.
    const SlotTypes* GetInstanceSlotTypes();
    const SlotTypes* GetSlotTypes() override;
    bool IsNative() const noexcept { return !abcClass; }

    // A new instance from the nearest native factory up the chain, else a
    // plain object; class, prototype and the slots (in one block) set up.
    Avm2Object* NewInstance(Avm2Runtime* caller);

    std::u16string name;
    std::u16string package;
    AbcNamespace ns;
    Avm2Runtime* runtime = nullptr;
    std::shared_ptr<AbcInstance> abcInstance;
    std::shared_ptr<AbcClass> abcClass;
    std::shared_ptr<AbcFile> abcFile;
    InstanceFactory nativeFactory;
    Avm2Function* constructor = nullptr;
    bool isInterface = false;
    bool isSealed = false;
    std::int32_t instanceSlotCount = 0;
    TraitTable instanceTraits;
    TraitTable staticTraits;
    TraitTable interfaceAliases;
    std::vector<Avm2Class*> interfaces;

private:
    static void AddTrait(TraitTable& table, Avm2Trait* trait, const Avm2Trait* inherited);

    Avm2Class* baseClass_ = nullptr;
    Avm2Object* prototypeObject_ = nullptr;
    Avm2BuiltinKind builtinKind_ = Avm2BuiltinKind::Unknown;
    std::vector<Avm2Class*> interfaceCache_;
    std::shared_ptr<const SlotTypes> instanceSlotTypes_;
    std::shared_ptr<const SlotTypes> staticSlotTypes_;
};

}  // namespace Veltrane::Avm2
