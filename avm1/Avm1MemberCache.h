// Per-site inline caches of member reads and stores.
//
// A cache remembers where the last lookup of its site found the member (own
// slot, the prototype, or the prototype's prototype) together with the class
// and shapes it saw; every hit re-checks them, so a stale entry only misses.
// Caches are owned by the interpreter's code objects: made with `new` from
// the collector's arena but never registered with the heap; the owner traces
// them and deletes them with itself.
#pragma once

#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include "avm1/Avm1Object.h"

namespace Veltrane::Avm1 {

class Avm1Object::MemberCache final : public GcObject {
public:
    MemberCache();
    void Trace(GcTracer& tracer) override;

    // The switch read once per process from VELTRANE_AVM1_IC ("0" = off).
    static bool CachesEnabled();

    static bool TryGet(MemberCache* cache, Avm1Object* receiver, const std::u16string& name, Avm1Context* context,
                       Avm1Value& value, bool& ownMember);
    static void FillGet(MemberCache* cache, Avm1Object* receiver, const std::u16string& name, Avm1Context* context,
                        int32_t maximumDepth);
    static bool TrySet(MemberCache* cache, Avm1Object* receiver, const std::u16string& name, const Avm1Value& value,
                       Avm1Context* context);
    static void FillSet(MemberCache* cache, Avm1Object* receiver, const std::u16string& name, Avm1Context* context);
    bool NoteFill();
    void Disable();

    // A member-expression site: the cache first, then the full protocol and a
    // fill (depth 2 for member reads and method calls).
    static Avm1Value GetThrough(MemberCache* cache, Avm1Object* receiver, const std::u16string& name,
                                Avm1Context* context);
    static void PutThrough(MemberCache* cache, Avm1Object* receiver, const std::u16string& name, const Avm1Value& value,
                           Avm1Context* context);

    std::u16string name;
    const std::type_info* getClass = nullptr;
    Avm1Shape* receiverShape = nullptr;
    Avm1Object* firstProto = nullptr;
    Avm1Shape* firstProtoShape = nullptr;
    Avm1Object* holder = nullptr;
    Avm1Shape* holderShape = nullptr;
    const volatile uint8_t* nameGuard = nullptr;
    uint32_t holderVersion = 0;
    int32_t swfVersion = -1;
    uint8_t holderIsComplex = 0;
    int32_t slot = 0;
    int32_t kind = -1;
    // The set entry keeps its own name: with one name for both entries, a set
    // fill for another name made the get entry read the wrong slot.
    std::u16string setName;
    const std::type_info* setClass = nullptr;
    Avm1Shape* setShape = nullptr;
    int32_t setSlot = 0;
    // The string objects last found equal to `name` and `setName`: a site's
    // usual name then matches by address. Traced, so that an address is
    // never reused by another string while remembered; cleared whenever the
    // name changes.
    GcObject* nameString = nullptr;
    GcObject* setNameString = nullptr;
    int32_t scopeIndex = -1;
    Avm1Shape* scopeShape = nullptr;
    uint32_t scopeDepth = 0;
    // Both wrap (defined for unsigned) on a site used billions of times; a fill
    // just after a wrap may switch that site off, which only costs speed.
    uint32_t hits = 0;
    uint32_t fills = 0;
    uint8_t disabled = 0;
    uint8_t registered = 0;
    std::vector<MemberCache*>* registry = nullptr;
};

}  // namespace Veltrane::Avm1
