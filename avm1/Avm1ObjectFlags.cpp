// Member attribute flags (shared copy-on-write name sets) and version gates.
#include <array>
#include <mutex>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1Shape.h"
#include "base/SwfCaseMapping.h"

namespace Veltrane::Avm1 {

namespace Avm1ObjectFlagsDetail {

enum SharedSetId : int { L, LP, P, PK, PKC, LPC, LPCE, LPCER, LPE, LPER, C, PC, T, CT, PCT, SharedSetCount };

struct SharedSets {
    std::array<Avm1NameSetPtr, SharedSetCount> sets;
};

const SharedSets& Shared() {
    static const SharedSets* const shared = [] {
        auto* made = new SharedSets();
        const std::array<std::vector<std::u16string>, SharedSetCount> names = {{
            {u"length"},
            {u"length", u"__proto__"},
            {u"__proto__"},
            {u"__proto__", u"__constructor__"},
            {u"__proto__", u"__constructor__", u"constructor"},
            {u"length", u"__proto__", u"constructor"},
            {u"length", u"__proto__", u"constructor", u"callee"},
            {u"length", u"__proto__", u"constructor", u"callee", u"caller"},
            {u"length", u"__proto__", u"callee"},
            {u"length", u"__proto__", u"callee", u"caller"},
            {u"constructor"},
            {u"__proto__", u"constructor"},
            {u"prototype"},
            {u"constructor", u"prototype"},
            {u"__proto__", u"constructor", u"prototype"},
        }};
        for (int i = 0; i < SharedSetCount; ++i) {
            made->sets[static_cast<std::size_t>(i)] = std::make_shared<Avm1NameSet>();
            for (const std::u16string& name : names[static_cast<std::size_t>(i)]) {
                made->sets[static_cast<std::size_t>(i)]->Add(name);
            }
        }
        return made;
    }();
    return *shared;
}

int SharedIndexOf(const Avm1NameSet* set) {
    const SharedSets& shared = Shared();
    for (int i = 0; i < SharedSetCount; ++i) {
        if (shared.sets[static_cast<std::size_t>(i)].get() == set) return i;
    }
    return -1;
}

// Column of a standard name in the transition table, -1 for any other name.
// Lengths first: most names added are none of these.
int SharedColumn(const std::u16string& name) {
    switch (name.size()) {
    case 6:
        if (name == u"callee") return 4;
        return name == u"caller" ? 5 : -1;
    case 9:
        if (name == u"__proto__") return 0;
        return name == u"prototype" ? 3 : -1;
    case 11: return name == u"constructor" ? 2 : -1;
    case 15: return name == u"__constructor__" ? 1 : -1;
    default: return -1;
    }
}

// The transition table: the shared set reached by adding one standard name.
int SharedTransition(int current, const std::u16string& name) {
    const int column = SharedColumn(name);
    if (column < 0) return -1;
    constexpr int N = -1;
    struct Row {
        int from;
        int to[6];
    };
    static constexpr Row rows[] = {
        {-2, {P, N, C, T, N, N}},       {L, {LP, N, N, N, N, N}},     {P, {N, PK, PC, N, N, N}},
        {PK, {N, N, PKC, N, N, N}},     {LP, {N, N, LPC, N, LPE, N}}, {LPC, {N, N, N, N, LPCE, N}},
        {LPCE, {N, N, N, N, N, LPCER}}, {LPE, {N, N, N, N, N, LPER}}, {C, {PC, N, N, CT, N, N}},
        {PC, {N, N, N, PCT, N, N}},     {T, {N, N, CT, N, N, N}},     {CT, {PCT, N, N, N, N, N}},
    };
    for (const Row& row : rows) {
        if (row.from == current) return row.to[column];
    }
    return -1;
}

// Gate-bit mask of one SWF version: a member is hidden when its bits meet it.
uint16_t VisibilityMask(int version) {
    static constexpr uint16_t masks[] = {0x7480, 0x7500, 0x7000, 0x6000, 0x4000};
    if (version < 5) return VersionGateBits;
    if (version >= 10) return 0;
    return masks[version - 5];
}

}  // namespace Avm1ObjectFlagsDetail

bool Avm1Object::IsSharedAttributeSet(const Avm1NameSetPtr& set) {
    return set != nullptr && Avm1ObjectFlagsDetail::SharedIndexOf(set.get()) >= 0;
}

const Avm1NameSetPtr& Avm1Object::SharedLengthSet() {
    return Avm1ObjectFlagsDetail::Shared().sets[Avm1ObjectFlagsDetail::L];
}

bool Avm1Object::AttributeSetContains(const Avm1NameSetPtr& set, const std::u16string& name,
                                      const Avm1Context* context) {
    if (set == nullptr) return false;
    if (IsCaseSensitive(context)) return set->Contains(name);
    for (const std::u16string& entry : *set) {
        if (entry.size() == name.size() &&
            Types::SwfCaseMapping::EqualsIgnoreCase(entry.data(), entry.size(), name.data(), name.size())) {
            return true;
        }
    }
    return false;
}

void Avm1Object::AddToAttributeSet(Avm1NameSetPtr& set, const std::u16string& name, const Avm1Context* context) {
    if (name.empty() || AttributeSetContains(set, name, context)) return;
    const int current = set == nullptr ? -2 : Avm1ObjectFlagsDetail::SharedIndexOf(set.get());
    if (current != -1) {
        const int next = Avm1ObjectFlagsDetail::SharedTransition(current, name);
        if (next >= 0) {
            set = Avm1ObjectFlagsDetail::Shared().sets[static_cast<std::size_t>(next)];
            return;
        }
        set = set == nullptr ? std::make_shared<Avm1NameSet>() : std::make_shared<Avm1NameSet>(*set);
    }
    set->Add(name);
}

void Avm1Object::RemoveFromAttributeSet(Avm1NameSetPtr& set, const std::u16string& name, const Avm1Context* context) {
    if (set == nullptr) return;
    if (IsSharedAttributeSet(set)) {
        if (!AttributeSetContains(set, name, context)) return;
        set = std::make_shared<Avm1NameSet>(*set);
    }
    if (IsCaseSensitive(context)) {
        set->Remove(name);
        return;
    }
    for (const std::u16string& entry : *set) {
        if (Types::SwfCaseMapping::EqualsIgnoreCase(entry.data(), entry.size(), name.data(), name.size())) {
            const std::u16string copy = entry;
            set->Remove(copy);
            return;
        }
    }
}

void Avm1Object::SetMemberFlags(const std::u16string& name, uint16_t set, uint16_t clear, Avm1Context* context) {
    if (name.empty() || !HasOwnMember(name, context)) return;
    OnMemberWrite(name, false, context);
    std::u16string target;
    if (IsProtoName(name, context)) {
        target = name;
    } else if (!FindSlotName(name, context, target) && !FindAccessorName(name, context, target)) {
        target = name;
    }
    auto apply = [&](uint16_t bit, Avm1NameSetPtr& names) {
        if (clear & bit) RemoveFromAttributeSet(names, target, nullptr);
        if (set & bit) AddToAttributeSet(names, target, nullptr);
    };
    apply(DontEnum, dontEnumNames);
    if ((set | clear) & DontEnum) ++layoutVersion;
    apply(DontDelete, dontDeleteNames);
    apply(ReadOnly, readOnlyNames);
    if ((set | clear) & VersionGateBits) SetVersionGateBits(target, set, clear);
}

void Avm1Object::HideMember(const std::u16string& name, Avm1Context* context) {
    OnMemberWrite(name, false, context);
    std::u16string canonical;
    if (CanonicalMemberName(name, context, canonical)) {
        AddToAttributeSet(dontEnumNames, canonical, nullptr);
    } else {
        AddToAttributeSet(dontEnumNames, name, context);
    }
    ++layoutVersion;
}

void Avm1Object::SetVersionGateBits(const std::u16string& name, uint16_t set, uint16_t clear) {
    ++layoutVersion;
    uint16_t old = 0;
    bool hadEntry = false;
    if (versionGates) {
        const uint16_t* found = versionGates->Find(name);
        if (found != nullptr) {
            old = *found;
            hadEntry = true;
        }
    }
    if (name == u"__proto__") {
        const bool remembered = defaultProtoGate != 0;
        protoGatePossible = 1;
        defaultProtoGate = 0;
        if (!hadEntry && remembered) old = 0x0080;
    }
    const uint16_t bits = static_cast<uint16_t>((old & ~clear) | set);
    if ((bits & VersionGateBits) == 0) {
        if (versionGates) versionGates->Remove(name);
        return;
    }
    if (!versionGates) versionGates = std::make_unique<Dictionary<std::u16string, uint16_t>>();
    versionGates->Set(name, static_cast<uint16_t>(bits & VersionGateBits));
}

void Avm1Object::EnableProtoGate() {
    protoGatePossible = 1;
    defaultProtoGate = 1;
    ++layoutVersion;
}

bool Avm1Object::IsMemberVisible(const std::u16string& name, const Avm1Context* context) const {
    if (context == nullptr) return true;
    uint16_t bits = 0;
    const uint16_t* found = versionGates ? versionGates->Find(name) : nullptr;
    if (found != nullptr) {
        bits = *found;
    } else if (defaultProtoGate != 0 && name == u"__proto__") {
        bits = 0x0080;
    } else {
        return true;
    }
    return (bits & Avm1ObjectFlagsDetail::VisibilityMask(SwfVersionOf(context))) == 0;
}

bool Avm1Object::TryGetVisibleSlotValue(const std::u16string& name, Avm1Context* context, bool& found,
                                        Avm1Value& value) {
    found = false;
    value = Avm1Value();
    if (!slots) return false;
    std::u16string canonical;
    const std::u16string* resolved = &name;
    if (IsCaseSensitive(context)) {
        const int32_t slot = slots->IndexOf(name);
        if (slot < 0) return false;
        found = true;
        if (!IsMemberVisible(name, context)) return false;
        value = slots->values[static_cast<std::size_t>(slot)];
        return true;
    }
    if (!FindSlotName(name, context, canonical)) return false;
    resolved = &canonical;
    found = true;
    if (!IsMemberVisible(*resolved, context)) return false;
    value = slots->values[static_cast<std::size_t>(slots->IndexOf(*resolved))];
    return true;
}

Avm1Object* Avm1Object::GetVisiblePrototype(Avm1Context* context) {
    if (protoGatePossible == 0 || IsMemberVisible(u"__proto__", context)) return prototype;
    return nullptr;
}

}  // namespace Veltrane::Avm1
