#include "avm1/Avm1Object.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <string_view>
#include <typeinfo>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Date.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1PrimitiveObject.h"
#include "avm1/Avm1Shape.h"
#include "base/Exception.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"
#include "base/SwfCaseMapping.h"

namespace Veltrane::Avm1 {

namespace Avm1ObjectDetail {

std::atomic<int32_t> memberIdCounter{0};

// Lengths first, inline: name searches of SWF 6 and older walk every member.
inline bool EqualsIgnoreCase(const std::u16string& a, const std::u16string& b) {
    return a.size() == b.size() && Types::SwfCaseMapping::EqualsIgnoreCase(a.data(), a.size(), b.data(), b.size());
}

bool IsExactFunction(const Avm1Object* object) { return object != nullptr && typeid(*object) == typeid(Avm1Function); }

bool IsDisplayStop(Avm1Object* object) { return object->isDisplayWrapper != 0 || object->IsDisplayObjectWrapper(); }

Avm1Value CallAccessorGetter(Avm1Accessor* accessor, Avm1Object* receiver) {
    if (!accessor->getter) return Avm1Value();
    return accessor->getter(receiver);
}

// Parses a member name as an array index for the automatic length: digits
// after optional white space and sign; false when nothing should change.
// Accumulates in 64 bits and refuses values past the int32 range instead of
// overflowing.
bool ParseLengthIndex(const std::u16string& name, bool lenient, int64_t& number) {
    std::size_t i = 0;
    while (i < name.size() &&
           (name[i] == u' ' || name[i] == u'\t' || name[i] == u'\n' || name[i] == u'\f' || name[i] == u'\r')) {
        ++i;
    }
    if (i >= name.size()) return false;
    bool negative = false;
    if (name[i] == u'-' || name[i] == u'+') {
        negative = name[i] == u'-';
        ++i;
        if (i >= name.size()) return false;
    }
    int64_t value = 0;
    std::size_t digits = 0;
    for (; i < name.size(); ++i) {
        const char16_t c = name[i];
        if (c < u'0' || c > u'9') {
            if (lenient && digits > 0) break;
            return false;
        }
        value = value * 10 + (c - u'0');
        ++digits;
        if (value > 2147483647) return false;
    }
    if (digits == 0) return false;
    number = negative ? -value : value;
    return true;
}

}  // namespace Avm1ObjectDetail

int32_t NewMemberId() noexcept { return Avm1ObjectDetail::memberIdCounter.fetch_add(1, std::memory_order_relaxed) + 1; }

// --- Accessors and watchers ---

Avm1Accessor* Avm1Accessor::Create(Getter getter, Setter setter, int32_t id) {
    Avm1Accessor* accessor = GcNew<Avm1Accessor>();
    accessor->getter = std::move(getter);
    accessor->setter = std::move(setter);
    accessor->id = id != 0 ? id : NewMemberId();
    return accessor;
}

void Avm1Accessor::Trace(GcTracer& tracer) {
    tracer.Mark(storedValue._ref);
    for (GcObject* object : retained) tracer.Mark(object);
}

Avm1Object::Watcher* Avm1Object::Watcher::Create() { return GcNew<Watcher>(); }

void Avm1Object::Watcher::Trace(GcTracer& tracer) {
    tracer.Mark(callback);
    tracer.Mark(userData._ref);
}

// --- Creation and tracing ---

Avm1Object* Avm1Object::Create() { return GcNew<Avm1Object>(); }

Avm1Object::~Avm1Object() = default;

void Avm1Object::Trace(GcTracer& tracer) {
    if (slots) slots->Trace(tracer);
    if (accessors) {
        for (auto& [name, accessor] : *accessors) tracer.Mark(accessor);
    }
    if (watchers) {
        for (auto& [name, watcher] : *watchers) tracer.Mark(watcher);
    }
    tracer.Mark(prototype);
    tracer.Mark(protoValue._ref);
    for (Avm1Object* object : interfaces) tracer.Mark(object);
    tracer.Mark(retainedObject);
    if (primitiveValue) tracer.Mark(primitiveValue->_ref);
    tracer.Mark(nativeObject);
    tracer.Mark(nativeDelegate);
}

std::u16string Avm1Object::GetClassName() const { return u"Object"; }

bool Avm1Object::GetPrimitiveValue(Avm1Value& value) const {
    if (hasPrimitiveValue != 0 && primitiveValue) {
        value = *primitiveValue;
        return true;
    }
    value = Avm1Value();
    return false;
}

void Avm1Object::OnMemberWrite(const std::u16string&, bool, Avm1Context*) {}

void Avm1Object::OnMemberStored(const std::u16string& name, Avm1Context* context) {
    if (autoLength == 0) return;
    int64_t number = 0;
    if (!Avm1ObjectDetail::ParseLengthIndex(name, context != nullptr && SwfVersionOf(context) < 7, number)) return;
    if (number < 0) return;
    // An index of 2147483647 would make a length past the int32 range.
    if (number >= 2147483647) return;
    if (number >= GetLength(context))
        SetOwnValue(u"length", Avm1Value::Number(static_cast<double>(number + 1)), context);
}

bool Avm1Object::TryGetIndexedMember(const std::u16string&, Avm1Context*, Avm1Value& value) {
    value = Avm1Value();
    return false;
}

void Avm1Object::OnMemberAdded(const std::u16string&, Avm1Context*) {}

bool Avm1Object::UsesPlainMembers() const { return IsPlainObject(); }

// --- Names ---

bool Avm1Object::IsCaseSensitive(const Avm1Context* context) {
    return context == nullptr || context->RunningSwfVersion() >= 7;
}

bool Avm1Object::NamesEqual(const std::u16string& a, const std::u16string& b, const Avm1Context* context) {
    if (IsCaseSensitive(context)) return a == b;
    return Avm1ObjectDetail::EqualsIgnoreCase(a, b);
}

namespace {

// Made once: the name is compared and stored on every prototype link.
const std::u16string& ProtoMemberName() {
    static const std::u16string name = u"__proto__";
    return name;
}

}  // namespace

bool Avm1Object::IsProtoName(const std::u16string& name, const Avm1Context* context) {
    return name.size() == 9 && name[0] == u'_' && NamesEqual(name, ProtoMemberName(), context);
}

bool Avm1Object::FindSlotName(const std::u16string& name, Avm1Context* context, std::u16string& canonical) {
    canonical.clear();
    if (!slots) return false;
    if (IsCaseSensitive(context)) {
        if (!slots->ContainsKey(name)) return false;
        canonical = name;
        return true;
    }
    // Both walks below only find members of the slot map.
    if (!slots->shape->MayHaveNameIgnoringCase(name)) return false;
    for (const std::u16string& entry : dataNames) {
        if (Avm1ObjectDetail::EqualsIgnoreCase(entry, name) && slots->ContainsKey(entry)) {
            canonical = entry;
            return true;
        }
    }
    for (const auto& [key, slot] : *slots->shape->GetSlotIndexes()) {
        if (slot < slots->shape->slotCount && Avm1ObjectDetail::EqualsIgnoreCase(key, name)) {
            canonical = key;
            return true;
        }
    }
    return false;
}

bool Avm1Object::FindAccessorName(const std::u16string& name, Avm1Context* context, std::u16string& canonical) {
    canonical.clear();
    if (!accessors) return false;
    if (IsCaseSensitive(context)) {
        if (!accessors->ContainsKey(name)) return false;
        canonical = name;
        return true;
    }
    for (const std::u16string& entry : accessorNames) {
        if (Avm1ObjectDetail::EqualsIgnoreCase(entry, name) && accessors->ContainsKey(entry)) {
            canonical = entry;
            return true;
        }
    }
    for (const auto& [key, accessor] : *accessors) {
        if (Avm1ObjectDetail::EqualsIgnoreCase(key, name)) {
            canonical = key;
            return true;
        }
    }
    return false;
}

bool Avm1Object::CanonicalMemberName(const std::u16string& name, Avm1Context* context, std::u16string& canonical) {
    if (IsProtoName(name, context) && hasProtoMember != 0) {
        canonical = ProtoMemberName();
        return true;
    }
    if (FindSlotName(name, context, canonical)) return true;
    return FindAccessorName(name, context, canonical);
}

// --- Storage ---

Avm1SlotMap& Avm1Object::EnsureSlots() {
    if (!slots) slots = std::make_unique<Avm1SlotMap>();
    return *slots;
}

void Avm1Object::ReserveSlots(int32_t count) {
    if (count <= 0 || slots) return;
    slots = std::make_unique<Avm1SlotMap>(count);
    dataNames.reserve(static_cast<std::size_t>(count));
    memberOrder.reserve(static_cast<std::size_t>(count));
}

void Avm1Object::SetMember(const std::u16string& name, const Avm1Value& value, Avm1Context* context) {
    OnMemberWrite(name, true, context);
    if (IsProtoName(name, context)) {
        protoValue = value;
        AssignProto(value);
        hasProtoMember = 1;
        ++layoutVersion;
        HideMember(ProtoMemberName(), context);
        AddToAttributeSet(dontDeleteNames, ProtoMemberName(), nullptr);
        return;
    }
    EnsureSlots();
    std::u16string canonical;
    bool created = false;
    if (!FindSlotName(name, context, canonical)) {
        canonical = name;
        dataNames.push_back(canonical);
        std::u16string accessorName;
        if (!FindAccessorName(name, context, accessorName)) memberOrder.push_back(canonical);
        ++layoutVersion;
        created = true;
    }
    StoreExistingMember(name, canonical, value);
    if (created) OnMemberAdded(canonical, context);
}

void Avm1Object::SetOwnValue(const std::u16string& name, const Avm1Value& value, Avm1Context* context) {
    std::u16string canonical;
    if (FindAccessorName(name, context, canonical)) {
        if (!HasAttribute(readOnlyNames, name, context)) accessors->At(canonical)->storedValue = value;
        return;
    }
    if (!FindSlotName(name, context, canonical)) {
        SetMember(name, value, context);
        return;
    }
    if (HasAttribute(readOnlyNames, canonical, context)) return;
    slots->Set(canonical, value);
    if (versionGates && versionGates->Remove(canonical)) ++layoutVersion;
}

void Avm1Object::AddMemberUnchecked(const std::u16string& name, const Avm1Value& value) {
    ++layoutVersion;
    EnsureSlots().Set(name, value);
    dataNames.push_back(name);
    memberOrder.push_back(name);
}

void Avm1Object::ClearAllMembers() {
    ++layoutVersion;
    slots.reset();
    dataNames.clear();
    memberOrder.clear();
    accessors.reset();
    accessorNames.clear();
    watchers.reset();
    watcherNames.clear();
    watcherFolded.reset();
    memberIds.reset();
}

bool Avm1Object::TryGetOwnMember(const std::u16string& name, Avm1Context* context, Avm1Value& value) {
    Avm1Accessor* accessor = FindAccessor(name, context);
    if (accessor != nullptr) {
        value = accessor->storedValue;
        return true;
    }
    return TryGetSlotValue(name, value, context);
}

bool Avm1Object::TryGetSlotValue(const std::u16string& name, Avm1Value& value, Avm1Context* context) {
    std::u16string canonical;
    if (!FindSlotName(name, context, canonical)) {
        value = Avm1Value();
        return false;
    }
    return slots->TryGetValue(canonical, value);
}

bool Avm1Object::HasAccessor(const std::u16string& name, Avm1Context* context) {
    return FindAccessor(name, context) != nullptr;
}

Avm1Accessor* Avm1Object::FindAccessor(const std::u16string& name, Avm1Context* context) {
    if (!accessors) return nullptr;
    if (IsCaseSensitive(context)) {
        Avm1Accessor* const* found = accessors->Find(name);
        return found != nullptr ? *found : nullptr;
    }
    std::u16string canonical;
    if (!FindAccessorName(name, context, canonical)) return nullptr;
    return accessors->At(canonical);
}

Avm1Accessor* Avm1Object::FindAccessorInChain(const std::u16string& name) {
    int32_t budget = PrototypeWalkBudget;
    for (Avm1Object* object = this; object != nullptr && budget-- > 0; object = object->prototype) {
        Avm1Accessor* accessor = object->FindAccessor(name, nullptr);
        if (accessor != nullptr) return accessor;
    }
    return nullptr;
}

bool Avm1Object::LacksOwnMember(const std::u16string& name) {
    if (hasIndexedMembers != 0) return false;
    if (slots && slots->ContainsKey(name)) return false;
    if (accessors && accessors->ContainsKey(name)) return false;
    if (hasProtoMember != 0 && name == u"__proto__") return false;
    return true;
}

std::vector<std::pair<std::u16string, Avm1Value>> Avm1Object::GetEntries() const {
    if (!slots) return {};
    return slots->Entries();
}

int32_t Avm1Object::GetLength(Avm1Context* context) {
    Avm1Value value;
    if (!TryGetOwnMember(u"length", context, value)) return 0;
    return Avm1Value::ToInt32(value, context);
}

// --- Prototype link ---

// The cycle rule, with the walk bounded: a chain too long to check is
// treated like a loop.
void Avm1Object::AssignProto(const Avm1Value& value) {
    Avm1Object* target = value.AsObject();
    prototype = nullptr;
    protoCycle = 0;
    if (target == nullptr) return;
    int32_t budget = PrototypeWalkBudget * 4;
    for (Avm1Object* walk = target; walk != nullptr; walk = walk->prototype) {
        if (walk == this || --budget <= 0) {
            protoCycle = 1;
            return;
        }
    }
    prototype = target;
}

void Avm1Object::SetPrototype(Avm1Object* proto) {
    protoValue = proto != nullptr ? Avm1Value::Object(proto) : Avm1Value();
    AssignProto(protoValue);
    hasProtoMember = 1;
    ++layoutVersion;
    // HideMember of the name, whose canonical form is the name itself now
    // that the member exists, without the search.
    const std::u16string& name = ProtoMemberName();
    OnMemberWrite(name, false, nullptr);
    ++layoutVersion;
    // A fresh object's two sets both become the shared set of the name alone.
    static const Avm1NameSetPtr protoOnly = [&name] {
        Avm1NameSetPtr set;
        AddToAttributeSet(set, name, nullptr);
        return IsSharedAttributeSet(set) ? set : nullptr;
    }();
    if (dontEnumNames == nullptr && dontDeleteNames == nullptr && protoOnly != nullptr) [[likely]] {
        dontEnumNames = dontDeleteNames = protoOnly;
        return;
    }
    AddToAttributeSet(dontEnumNames, name, nullptr);
    AddToAttributeSet(dontDeleteNames, name, nullptr);
}

void Avm1Object::SetPrototypeValue(bool notify, Avm1Context* context, const Avm1Value& value) {
    AssignProto(value);
    protoValue = value;
    hasProtoMember = 1;
    ++layoutVersion;
    if (notify) {
        HideMember(ProtoMemberName(), context);
        AddToAttributeSet(dontDeleteNames, ProtoMemberName(), nullptr);
    }
}

void Avm1Object::ClearPrototype() {
    ++layoutVersion;
    hasProtoMember = 0;
    protoCycle = 0;
    prototype = nullptr;
    protoValue = Avm1Value();
    RemoveFromAttributeSet(dontEnumNames, ProtoMemberName(), nullptr);
    RemoveFromAttributeSet(readOnlyNames, ProtoMemberName(), nullptr);
    RemoveFromAttributeSet(dontDeleteNames, ProtoMemberName(), nullptr);
}

bool Avm1Object::ProtoHidden(Avm1Context* context) {
    return protoGatePossible != 0 && !IsMemberVisible(ProtoMemberName(), context);
}

// --- Native state ---

void Avm1Object::SetPrimitiveValue(const Avm1Value& value) {
    primitiveValue = value;
    hasPrimitiveValue = 1;
}

void Avm1Object::SetNativeDelegate(GcObject* object) {
    nativeDelegate = object;
    hasNativeDelegate = 1;
    hasPrimitiveValue = 1;
}

void Avm1Object::SetNativeObject(GcObject* object) { nativeObject = object; }

uint8_t* Avm1Object::GetNativeBlock() {
    if (!nativeBlock) nativeBlock = std::make_unique<std::array<uint8_t, 64>>();
    return nativeBlock->data();
}

void Avm1Object::ResetNativeKind() {
    if (nativeKind == 3) {
        primitiveValue.reset();
    } else if (nativeKind == 2) {
        if (releaseDateState != nullptr) releaseDateState(this);
    } else if (nativeKind == 1) {
        autoLength = 0;
    }
    nativeKind = 0;
    if (isDisplayWrapper == 0) hasPrimitiveValue = 0;
}

void Avm1Object::SetInterfaces(const std::vector<Avm1Object*>& list) {
    if (interfacesSet) return;
    interfacesSet = true;
    for (Avm1Object* entry : list) {
        if (entry != nullptr) interfaces.push_back(entry);
    }
}

const std::vector<Avm1Object*>& Avm1Object::GetInterfaces() const { return interfaces; }

Avm1Accessor* Avm1Object::GetAccessorOrThrow(const std::u16string& canonical) {
    Avm1Accessor* const* found = accessors ? accessors->Find(canonical) : nullptr;
    if (found == nullptr) throw ArgumentException("The given key was not present in the dictionary.");
    return *found;
}

void Avm1Object::EnableAutoLength(Avm1Context* context) {
    if (autoLength != 0) return;
    autoLength = 1;
    SetOwnValue(u"length", Avm1Value::Number(0), context);
    SetMemberFlags(u"length", DontEnum | DontDelete, 0, context);
}

void Avm1Object::TruncateToLength(const Avm1Value& newLength, Avm1Context* context) {
    const int32_t length = Avm1Value::ToInt32(newLength, context);
    if (length >= GetLength(context)) return;
    const int64_t floor = std::max<int32_t>(length, 0);
    std::vector<std::u16string> doomed;
    for (const std::u16string& name : GetOwnMemberNames(context)) {
        int64_t number = 0;
        if (!Avm1ObjectDetail::ParseLengthIndex(name, false, number) || number < floor) continue;
        if (Avm1Value::IntegerToText(number) != name) continue;
        doomed.push_back(name);
    }
    for (const std::u16string& name : doomed) DeleteMember(name, context);
}

// --- The member protocol ---

void Avm1Object::ReportProtoLoop(Avm1Context* context) {
    if (context != nullptr) context->HaltOnProtoLoop();
}

bool Avm1Object::FindVisibleAccessor(const std::u16string& name, Avm1Context* context, bool& exists,
                                     Avm1Accessor*& accessor) {
    accessor = nullptr;
    if (!accessors) return false;
    std::u16string canonical;
    if (!IsCaseSensitive(context)) {
        if (!FindAccessorName(name, context, canonical)) return false;
        exists = true;
        if (!IsMemberVisible(canonical, context)) return false;
        accessor = accessors->At(canonical);
        return true;
    }
    Avm1Accessor* const* found = accessors->Find(name);
    if (found == nullptr) return false;
    exists = true;
    accessor = *found;
    return IsMemberVisible(name, context);
}

Avm1Value Avm1Object::GetMember(const std::u16string& name, Avm1Context* context) {
    int32_t budget = PrototypeWalkBudget;
    Avm1Object* last = this;
    for (Avm1Object* object = this; object != nullptr;) {
        if (object != this && Avm1ObjectDetail::IsDisplayStop(object)) break;
        if (--budget <= 0) {
            ReportProtoLoop(context);
            return Avm1Value();
        }
        last = object;
        if (object->hasProtoMember != 0 && IsProtoName(name, context)) {
            return object->ProtoHidden(context) ? Avm1Value() : object->protoValue;
        }
        bool exists = false;
        Avm1Accessor* accessor = nullptr;
        if (object->FindVisibleAccessor(name, context, exists, accessor)) {
            return Avm1ObjectDetail::CallAccessorGetter(accessor, this);
        }
        Avm1Value value;
        if (object->hasIndexedMembers != 0 && object->TryGetIndexedMember(name, context, value)) return value;
        bool found = false;
        if (object->TryGetVisibleSlotValue(name, context, found, value)) return value;
        if (object->ProtoHidden(context)) break;
        object = object->prototype;
    }
    if (last->protoCycle != 0) {
        ReportProtoLoop(context);
        return Avm1Value();
    }
    if (context == nullptr || NamesEqual(name, u"__resolve", context)) return Avm1Value();
    Avm1Object* resolver = nullptr;
    int32_t resolveBudget = PrototypeWalkBudget;
    for (Avm1Object* object = this; object != nullptr && resolveBudget-- > 0; object = object->prototype) {
        Avm1Value candidate;
        bool found = false;
        if (object->TryGetVisibleSlotValue(u"__resolve", context, found, candidate)) {
            Avm1Object* target = candidate.AsObject();
            if (target != nullptr && target->isDisplayWrapper == 0 && !target->IsDisplayObjectWrapper()) {
                resolver = target;
                break;
            }
        }
        if (object->ProtoHidden(context)) break;
    }
    if (resolver == nullptr) return Avm1Value();
    if (!resolvingNames) resolvingNames = std::make_shared<Avm1NameSet>();
    if (name.empty() || AttributeSetContains(resolvingNames, name, context)) return Avm1Value();
    AddToAttributeSet(resolvingNames, name, context);
    struct Release {
        Avm1Object* object;
        const std::u16string& name;
        Avm1Context* context;
        ~Release() { RemoveFromAttributeSet(object->resolvingNames, name, context); }
    } release{this, name, context};
    if (!Avm1ObjectDetail::IsExactFunction(resolver)) return Avm1Value();
    return static_cast<Avm1Function*>(resolver)->InvokeAsScriptFrame(context, Avm1Value::Object(this),
                                                                     {Avm1Value::FromString(name)});
}

bool Avm1Object::TryGetMemberOnObject(Avm1Object* receiver, const std::u16string& name, Avm1Context* context,
                                      Avm1Value& value, bool& exists) {
    if (hasProtoMember != 0 && IsProtoName(name, context)) {
        exists = true;
        if (ProtoHidden(context)) return false;
        value = protoValue;
        return true;
    }
    Avm1Accessor* accessor = nullptr;
    if (FindVisibleAccessor(name, context, exists, accessor)) {
        value = Avm1ObjectDetail::CallAccessorGetter(accessor, receiver);
        return true;
    }
    if (hasIndexedMembers != 0 && TryGetIndexedMember(name, context, value)) {
        exists = true;
        return true;
    }
    bool found = false;
    if (TryGetVisibleSlotValue(name, context, found, value)) return true;
    if (found) exists = true;
    return false;
}

bool Avm1Object::TryGetMember(const std::u16string& name, Avm1Context* context, Avm1Value& value) {
    value = Avm1Value();
    bool exists = false;
    Avm1Object* last = this;
    int32_t budget = PrototypeWalkBudget;
    for (Avm1Object* object = this; object != nullptr; object = object->prototype) {
        if (--budget <= 0) {
            ReportProtoLoop(context);
            value = Avm1Value();
            return false;
        }
        last = object;
        if (object->TryGetMemberOnObject(this, name, context, value, exists)) return true;
        if (object->ProtoHidden(context)) break;
    }
    value = Avm1Value();
    if (exists) return true;
    if (context != nullptr && last->protoCycle != 0) ReportProtoLoop(context);
    return false;
}

bool Avm1Object::TryGetInheritedMember(const std::u16string& name, Avm1Context* context, Avm1Value& value) {
    value = Avm1Value();
    if (ProtoHidden(context)) return false;
    bool exists = false;
    int32_t budget = PrototypeWalkBudget;
    for (Avm1Object* object = prototype; object != nullptr; object = object->prototype) {
        if (--budget <= 0) {
            ReportProtoLoop(context);
            return false;
        }
        if (object->TryGetMemberOnObject(this, name, context, value, exists)) return true;
        if (object->ProtoHidden(context)) break;
    }
    value = Avm1Value();
    return exists;
}

bool Avm1Object::TryGetMemberDataFirst(const std::u16string& name, Avm1Context* context, Avm1Value& value) {
    if (hasProtoMember != 0 && IsProtoName(name, context)) {
        value = protoValue;
        return true;
    }
    bool found = false;
    if (TryGetVisibleSlotValue(name, context, found, value)) return true;
    bool exists = found;
    Avm1Accessor* accessor = nullptr;
    if (FindVisibleAccessor(name, context, exists, accessor)) {
        value = Avm1ObjectDetail::CallAccessorGetter(accessor, this);
        return true;
    }
    if (!ProtoHidden(context)) {
        int32_t budget = PrototypeWalkBudget;
        for (Avm1Object* object = prototype; object != nullptr && --budget > 0; object = object->prototype) {
            if (object->TryGetMemberOnObject(this, name, context, value, exists)) return true;
            if (object->ProtoHidden(context)) break;
        }
    }
    value = Avm1Value();
    return exists;
}

void Avm1Object::PutMember(const std::u16string& name, Avm1Context* context, const Avm1Value& value) {
    bool watched = false;
    std::u16string stored;
    if (context != nullptr && watchers && FindWatcherName(name, context, stored)) {
        if (!HasMember(name, context)) StoreMember(name, context, Avm1Value());
        watched = true;
    }
    Avm1Value toStore;
    std::exception_ptr held;
    try {
        toStore = CallWatcher(name, context, false, Avm1Value(), value);
    } catch (const InsufficientExecutionStackException&) {
        throw;
    } catch (...) {
        toStore = Avm1Value();
        held = std::current_exception();
    }
    if (!watched || HasMember(name, context)) StoreMember(name, context, toStore);
    if (held) std::rethrow_exception(held);
}

void Avm1Object::StoreMember(const std::u16string& name, Avm1Context* context, const Avm1Value& value) {
    if (context != nullptr && notifyStores != 0 && context->memberStoreObserver)
        context->memberStoreObserver(this, name, value);
    OnMemberStored(name, context);
    if (HasAttribute(readOnlyNames, name, context)) return;
    if (autoLength != 0 && NamesEqual(name, u"length", context)) TruncateToLength(value, context);
    const bool isProto = IsProtoName(name, context);
    if (isProto && hasProtoMember != 0) {
        if (protoLocked != 0) return;
        protoValue = value;
        AssignProto(value);
        hasProtoMember = 1;
        ++layoutVersion;
        return;
    }
    Avm1Accessor* accessor = FindAccessor(name, context);
    if (accessor != nullptr) {
        if (accessor->setter) accessor->setter(this, value);
        // The setter may have replaced the accessor table.
        accessor = FindAccessor(name, context);
        if (accessor != nullptr) accessor->storedValue = value;
        SetMemberMinVersion(name, 0, context);
        return;
    }
    std::u16string canonical;
    if (FindSlotName(name, context, canonical)) {
        if (isProto) {
            protoValue = value;
            AssignProto(value);
            hasProtoMember = 1;
            ++layoutVersion;
            HideMember(ProtoMemberName(), context);
            AddToAttributeSet(dontDeleteNames, ProtoMemberName(), nullptr);
            return;
        }
        uint16_t keep = 0;
        if (versionGates && SwfVersionOf(context) == 6 && context != nullptr) {
            const uint16_t* gate = versionGates->Find(canonical);
            if (gate != nullptr) keep = static_cast<uint16_t>(*gate & 0x0400);
        }
        StoreExistingMember(name, canonical, value);
        if (keep != 0) {
            if (!versionGates) versionGates = std::make_unique<Dictionary<std::u16string, uint16_t>>();
            versionGates->Set(canonical, keep);
            ++layoutVersion;
        }
        return;
    }
    if (!ProtoHidden(context)) {
        int32_t budget = PrototypeWalkBudget;
        for (Avm1Object* object = prototype; object != nullptr && --budget > 0; object = object->prototype) {
            Avm1Accessor* inherited = nullptr;
            if (object->FindSetterInChain(name, context, inherited)) {
                if (inherited->setter) inherited->setter(this, value);
                return;
            }
            if (object->ProtoHidden(context)) break;
        }
    }
    SetMember(name, value, context);
}

void Avm1Object::StoreExistingMember(const std::u16string& passedName, const std::u16string& canonical,
                                     const Avm1Value& value) {
    Avm1Object* object = value.AsObject();
    if (Avm1ObjectDetail::IsExactFunction(object)) {
        Avm1Function* function = static_cast<Avm1Function*>(object);
        if (function->name.empty()) function->name = passedName;
    }
    EnsureSlots().Set(canonical, value);
    if (versionGates && versionGates->Remove(canonical)) ++layoutVersion;
}

bool Avm1Object::FindSetterInChain(const std::u16string& name, Avm1Context* context, Avm1Accessor*& accessor) {
    accessor = nullptr;
    if (context != nullptr && SwfVersionOf(context) == 6 && versionGates) {
        std::u16string canonical;
        if (!FindAccessorName(name, context, canonical)) return false;
        const uint16_t* gate = versionGates->Find(canonical);
        if (gate != nullptr && (*gate & 0x7000) != 0) return false;
        accessor = accessors->At(canonical);
        return true;
    }
    bool exists = false;
    return FindVisibleAccessor(name, context, exists, accessor);
}

bool Avm1Object::HasMember(const std::u16string& name, Avm1Context* context) {
    int32_t budget = PrototypeWalkBudget;
    std::u16string canonical;
    for (Avm1Object* object = this; object != nullptr && budget-- > 0; object = object->prototype) {
        if (object->hasProtoMember != 0 && IsProtoName(name, context)) return true;
        if (object->FindAccessorName(name, context, canonical)) return true;
        Avm1Value value;
        if (object->hasIndexedMembers != 0 && object->TryGetIndexedMember(name, context, value)) return true;
        if (object->FindSlotName(name, context, canonical)) return true;
    }
    return false;
}

bool Avm1Object::HasOwnMember(const std::u16string& name, Avm1Context* context) {
    if (hasProtoMember != 0 && IsProtoName(name, context)) return true;
    std::u16string canonical;
    return FindSlotName(name, context, canonical) || FindAccessorName(name, context, canonical);
}

bool Avm1Object::DeleteMember(const std::u16string& name, Avm1Context* context) {
    if (HasAttribute(dontDeleteNames, name, context)) return false;
    if (hasProtoMember != 0 && IsProtoName(name, context)) {
        ++layoutVersion;
        hasProtoMember = 0;
        protoCycle = 0;
        prototype = nullptr;
        protoValue = Avm1Value();
        RemoveFromAttributeSet(dontEnumNames, ProtoMemberName(), nullptr);
        RemoveFromAttributeSet(readOnlyNames, ProtoMemberName(), nullptr);
        RemoveFromAttributeSet(dontDeleteNames, ProtoMemberName(), nullptr);
        return true;
    }
    bool result = false;
    std::u16string canonical;
    auto forget = [this](const std::u16string& member) {
        if (versionGates) versionGates->Remove(member);
        RemoveFromAttributeSet(dontEnumNames, member, nullptr);
        RemoveFromAttributeSet(readOnlyNames, member, nullptr);
        RemoveFromAttributeSet(dontDeleteNames, member, nullptr);
    };
    if (FindSlotName(name, context, canonical)) {
        result = slots->Remove(canonical);
        RemoveName(dataNames, canonical);
        RemoveName(memberOrder, canonical);
        if (memberIds) memberIds->Remove(canonical);
        forget(canonical);
    }
    if (FindAccessorName(name, context, canonical)) {
        if (accessors->Remove(canonical)) result = true;
        RemoveName(accessorNames, canonical);
        RemoveName(memberOrder, canonical);
        forget(canonical);
    }
    if (result) ++layoutVersion;
    return result;
}

bool Avm1Object::TryGetOwnFast(const std::u16string& name, Avm1Context* context, Avm1Value& value) {
    value = Avm1Value();
    if (typeid(*this) != typeid(Avm1Object) || !slots || accessors) return false;
    if (!IsCaseSensitive(context) || name == u"__proto__") return false;
    const int32_t slot = slots->IndexOf(name);
    if (slot < 0 || !IsMemberVisible(name, context)) return false;
    value = slots->values[static_cast<std::size_t>(slot)];
    return true;
}

bool Avm1Object::TrySetOwnFast(const std::u16string& name, const Avm1Value& value, Avm1Context* context) {
    if (typeid(*this) != typeid(Avm1Object) || !slots || accessors || watchers || versionGates || autoLength != 0) {
        return false;
    }
    if (!IsCaseSensitive(context) || name == u"__proto__") return false;
    if (readOnlyNames && readOnlyNames->Contains(name)) return false;
    if (!slots->ContainsKey(name)) return false;
    if (context != nullptr && notifyStores != 0 && context->memberStoreObserver)
        context->memberStoreObserver(this, name, value);
    StoreExistingMember(name, name, value);
    return true;
}

bool Avm1Object::TryGetOwnValue(const std::u16string& name, Avm1Context* context, Avm1Value& value) {
    if (hasProtoMember != 0 && IsProtoName(name, context)) {
        value = protoValue;
        return true;
    }
    bool found = false;
    return TryGetVisibleSlotValue(name, context, found, value);
}

Avm1Value Avm1Object::GetOwnValue(const std::u16string& name, Avm1Context* context) {
    Avm1Value value;
    TryGetOwnValue(name, context, value);
    return value;
}

bool Avm1Object::TryGetOwnValueOrAccessor(const std::u16string& name, Avm1Context* context, Avm1Value& value) {
    value = Avm1Value();
    if (Avm1Accessor* accessor = FindAccessor(name, context)) {
        value = accessor->storedValue;
        return true;
    }
    if (slots) {
        const int32_t slot = slots->IndexOf(name);
        if (slot >= 0) {
            if (!IsMemberVisible(name, context)) return false;
            value = slots->values[static_cast<std::size_t>(slot)];
            return true;
        }
    }
    if (hasProtoMember != 0 && IsProtoName(name, context)) {
        value = protoValue;
        return true;
    }
    bool found = false;
    return TryGetVisibleSlotValue(name, context, found, value);
}

bool Avm1Object::HasAttribute(const Avm1NameSetPtr& set, const std::u16string& name, Avm1Context* context) {
    if (set == nullptr) return false;
    std::u16string canonical;
    if (CanonicalMemberName(name, context, canonical)) return set->Contains(canonical);
    return AttributeSetContains(set, name, context);
}

std::vector<std::u16string> Avm1Object::GetOwnMemberNames(Avm1Context* context) {
    std::vector<std::u16string> names;
    const bool exact = IsCaseSensitive(context);
    auto seen = [&](const std::u16string& name) {
        for (const std::u16string& existing : names) {
            if (exact ? existing == name : Avm1ObjectDetail::EqualsIgnoreCase(existing, name)) return true;
        }
        return false;
    };
    // Small lists: a linear seen test; larger ones use a set.
    Avm1NameSet exactSeen;
    auto add = [&](const std::u16string& name) {
        if (exact) {
            if (exactSeen.Add(name)) names.push_back(name);
        } else if (!seen(name)) {
            names.push_back(name);
        }
    };
    if (hasProtoMember != 0) add(u"__proto__");
    for (const std::u16string& name : dataNames) add(name);
    if (accessors) {
        for (const auto& [name, accessor] : *accessors) add(name);
    }
    return names;
}

std::vector<std::u16string> Avm1Object::GetEnumerableNames(Avm1Context* context) {
    std::vector<std::u16string> names;
    AppendEnumerableNames(names, context);
    return names;
}

void Avm1Object::AppendEnumerableNames(std::vector<std::u16string>& names, Avm1Context* context) {
    AppendOwnEnumerableNames(names, context);
}

void Avm1Object::AppendOwnEnumerableNames(std::vector<std::u16string>& names, Avm1Context* context) {
    const bool plain = !HasPrimitiveValue() || Avm1ObjectDetail::IsExactFunction(this) || IsDisplayObjectWrapper() ||
                       isDisplayWrapper != 0;
    const bool skip = plain ? false : (context == nullptr || context->playerVersion > 9);
    const uint32_t key = 4u * layoutVersion + (skip ? 2u : 1u) + (IsCaseSensitive(context) ? 2u : 0u);
    if (key == enumCacheKey) return;
    const std::size_t before = names.size();
    bool pending = false;
    if (!skip && hasProtoMember != 0) pending = !HasAttribute(dontEnumNames, ProtoMemberName(), context);
    // The seen set is per call: shared process-wide sets would race between
    // script threads.
    const bool exact = IsCaseSensitive(context);
    std::vector<std::u16string> seenFolded;
    // Views of the walked names, which stay in place for the whole call.
    HashSet<std::u16string_view> seenExact;
    auto markSeen = [&](const std::u16string& name) {
        if (exact) return seenExact.Add(std::u16string_view(name));
        const std::u16string folded = Types::SwfCaseMapping::ChangeCase(name.data(), name.size(), false);
        if (std::find(seenFolded.begin(), seenFolded.end(), folded) != seenFolded.end()) return false;
        seenFolded.push_back(folded);
        return true;
    };
    const std::vector<std::u16string>* lists[] = {&memberOrder, &dataNames, &accessorNames};
    // Nothing below changes the lists, so they are walked in place.
    for (int walk = 0; walk < 3; ++walk) {
        const std::vector<std::u16string>& list = *lists[walk];
        for (std::size_t i = list.size(); i-- > 0;) {
            const std::u16string& name = list[i];
            if (walk < 2 && skip && name == u"__constructor__") continue;
            if (enumHiddenNames &&
                std::find(enumHiddenNames->begin(), enumHiddenNames->end(), name) != enumHiddenNames->end()) {
                continue;
            }
            const bool dontEnum =
                exact ? (dontEnumNames && dontEnumNames->Contains(name)) : HasAttribute(dontEnumNames, name, context);
            if (dontEnum) continue;
            if (!markSeen(name)) continue;
            if (walk < 2 && pending && name == u"constructor") {
                if (markSeen(ProtoMemberName())) names.push_back(ProtoMemberName());
                pending = false;
            }
            names.push_back(name);
        }
    }
    if (pending && markSeen(ProtoMemberName())) names.push_back(ProtoMemberName());
    if (names.size() == before) enumCacheKey = key;
}

void Avm1Object::ApplyMemberOrder(const std::vector<std::u16string>& names) {
    if (memberOrder.empty()) return;
    std::vector<std::u16string> reordered;
    reordered.reserve(memberOrder.size());
    for (const std::u16string& name : memberOrder) {
        if (std::find(names.begin(), names.end(), name) == names.end()) reordered.push_back(name);
    }
    for (const std::u16string& name : names) {
        if (std::find(memberOrder.begin(), memberOrder.end(), name) != memberOrder.end()) reordered.push_back(name);
    }
    memberOrder = std::move(reordered);
}

Avm1Value Avm1Object::CallMethodByName(Avm1Context* context, const std::u16string& name) {
    if (context == nullptr) return Avm1Value();
    Avm1Value method;
    if (!TryGetMember(name, context, method)) return Avm1Value();
    Avm1Object* function = method.AsObject();
    if (!Avm1ObjectDetail::IsExactFunction(function)) return Avm1Value();
    const auto* super = dynamic_cast<const Avm1SuperObject*>(this);
    const Avm1Value self = super != nullptr ? super->thisValue : Avm1Value::Object(this);
    return static_cast<Avm1Function*>(function)->InvokeAsScriptFrame(context, self, {});
}

std::u16string Avm1Object::ToStringValue(Avm1Context* context) {
    if (context == nullptr) return u"[object " + GetClassName() + u"]";
    const Avm1Value result = CallMethodByName(context, u"toString");
    if (result.IsString()) return Avm1Value::AsString(result);
    return Avm1ObjectDetail::IsExactFunction(this) ? u"[type Function]" : u"[type Object]";
}

Avm1Value Avm1Object::ValueOf(Avm1Context* context) { return CallMethodByName(context, u"valueOf"); }

Avm1Value Avm1Object::ToPrimitive(Avm1Context* context) {
    // A plain object that a Date constructor ran on converts like a Date.
    double time = 0;
    if (context != nullptr && typeid(*this) == typeid(Avm1Object) && SwfVersionOf(context) >= 6 &&
        Avm1DateBuiltins::TryGetDateValue(this, time)) {
        const Avm1Value text = CallMethodByName(context, u"toString");
        return text.IsObject() ? Avm1Value::Object(this) : text;
    }
    const Avm1Value result = CallMethodByName(context, u"valueOf");
    Avm1Object* object = result.AsObject();
    if (!result.IsObject()) return result;
    if (object != nullptr && (object->isDisplayWrapper != 0 || object->IsDisplayObjectWrapper())) return result;
    return Avm1Value::Object(this);
}

std::u16string Avm1Object::DescribeObject() const { return u"[object " + GetClassName() + u"]"; }

void Avm1Object::Reset() {
    ++layoutVersion;
    const bool empty = (!slots || slots->Count() == 0) && dataNames.empty() && !accessors && accessorNames.empty() &&
                       !watchers && watcherNames.empty() && !memberIds && !resolvingNames && memberOrder.empty() &&
                       !dontEnumNames && !readOnlyNames && !dontDeleteNames && !versionGates && !interfacesSet &&
                       prototype == nullptr && protoValue.IsUndefined() && hasProtoMember == 0 &&
                       retainedObject == nullptr;
    if (empty) return;
    if (slots) slots->Clear();
    dataNames.clear();
    accessors.reset();
    accessorNames.clear();
    watchers.reset();
    watcherNames.clear();
    watcherFolded.reset();
    memberIds.reset();
    resolvingNames.reset();
    memberOrder.clear();
    dontEnumNames.reset();
    readOnlyNames.reset();
    dontDeleteNames.reset();
    versionGates.reset();
    interfaces.clear();
    interfacesSet = false;
    hasProtoMember = 0;
    retainedObject = nullptr;
    prototype = nullptr;
    protoValue = Avm1Value();
    protoCycle = 0;
}

void Avm1Object::RemoveName(std::vector<std::u16string>& list, const std::u16string& name) {
    auto found = std::find(list.begin(), list.end(), name);
    if (found != list.end()) list.erase(found);
}

// --- Accessors, watchers, gates ---

Avm1Accessor* Avm1Object::DefineNativeAccessor(const std::u16string& name, Avm1Accessor::Getter getter,
                                               Avm1Accessor::Setter setter, Avm1Context* context) {
    if (name.empty()) return nullptr;
    OnMemberWrite(name, true, context);
    if (!accessors) accessors = std::make_unique<Dictionary<std::u16string, Avm1Accessor*>>();
    std::u16string stored;
    int32_t id = 0;
    Avm1Value value;
    if (FindAccessorName(name, context, stored)) {
        Avm1Accessor* old = accessors->At(stored);
        id = old->id;
        value = old->storedValue;
    } else {
        stored = name;
        accessorNames.push_back(stored);
        std::u16string dataName;
        if (FindSlotName(name, context, dataName)) {
            value = slots->Get(dataName);
            if (memberIds) {
                const int32_t* found = memberIds->Find(dataName);
                if (found != nullptr) id = *found;
            }
        } else {
            memberOrder.push_back(stored);
        }
    }
    Avm1Accessor* accessor = Avm1Accessor::Create(std::move(getter), std::move(setter), id);
    accessor->storedValue = value;
    accessors->Set(stored, accessor);
    ++layoutVersion;
    return accessor;
}

void Avm1Object::DefineScriptAccessor(const std::u16string& name, Avm1Function* getter, Avm1Function* setter,
                                      Avm1Context* context) {
    const bool existed = HasOwnMember(name, context);
    Avm1Accessor* accessor = DefineNativeAccessor(name, {}, {}, context);
    if (accessor == nullptr) return;
    std::u16string stored;
    if (!existed && context != nullptr && FindWatcherName(name, context, stored)) {
        accessor->storedValue = CallWatcher(name, context, true, Avm1Value(), Avm1Value());
    }
    accessor->retained.push_back(getter);
    accessor->retained.push_back(setter);
    accessor->retained.push_back(context);
    accessor->getter = [getter, accessor, context](Avm1Object* receiver) {
        const Avm1Value self = receiver != nullptr ? Avm1Value::Object(receiver) : Avm1Value::Null();
        if (context != nullptr && context->interpreter != nullptr) {
            Avm1Value result;
            if (context->interpreter->InvokeGuarded(getter, accessor->id, self, {}, result)) return result;
            return accessor->storedValue;
        }
        return getter->InvokeAsScriptFrame(context, self, {});
    };
    if (setter != nullptr) {
        accessor->setter = [setter, accessor, context](Avm1Object* receiver, const Avm1Value& value) {
            const Avm1Value self = receiver != nullptr ? Avm1Value::Object(receiver) : Avm1Value::Null();
            if (context != nullptr && context->interpreter != nullptr) {
                Avm1Value ignored;
                context->interpreter->InvokeGuarded(setter, accessor->id, self, {value}, ignored);
                return;
            }
            setter->InvokeAsScriptFrame(context, self, {value});
        };
    }
}

void Avm1Object::RebuildWatcherFolded() {
    watcherFolded = std::make_unique<Dictionary<std::u16string, std::u16string>>();
    for (const std::u16string& entry : watcherNames) {
        if (watchers && watchers->ContainsKey(entry))
            watcherFolded->TryInsert(Types::SwfCaseMapping::ToLowerCase(entry), entry, InsertionBehavior::None);
    }
}

bool Avm1Object::FindWatcherName(const std::u16string& name, Avm1Context* context, std::u16string& stored) {
    stored.clear();
    if (!watchers) return false;
    if (context != nullptr && SwfVersionOf(context) < 7) {
        // By the folded key: scanning every watcher name made each store
        // cost the number of watchers.
        if (!watcherFolded) RebuildWatcherFolded();
        const std::u16string* found = watcherFolded->Find(Types::SwfCaseMapping::ToLowerCase(name));
        if (found == nullptr) return false;
        stored = *found;
        return true;
    }
    if (!watchers->ContainsKey(name)) return false;
    stored = name;
    return true;
}

bool Avm1Object::Watch(const std::u16string& name, Avm1Object* callback, Avm1Context* context,
                       const Avm1Value& userData) {
    if (name.empty() || callback == nullptr) return false;
    OnMemberWrite(name, false, context);
    if (!watchers) watchers = std::make_unique<Dictionary<std::u16string, Watcher*>>();
    std::u16string stored;
    if (!FindWatcherName(name, context, stored)) {
        stored = name;
        watcherNames.push_back(stored);
        if (watcherFolded)
            watcherFolded->TryInsert(Types::SwfCaseMapping::ToLowerCase(stored), stored, InsertionBehavior::None);
    }
    Watcher* watcher = Watcher::Create();
    watcher->callback = callback;
    watcher->userData = userData;
    watchers->Set(stored, watcher);
    return true;
}

bool Avm1Object::Unwatch(const std::u16string& name, Avm1Context* context) {
    std::u16string stored;
    if (name.empty() || !FindWatcherName(name, context, stored)) return false;
    if (FindAccessor(name, context) != nullptr) return false;
    RemoveName(watcherNames, stored);
    watcherFolded.reset();
    return watchers->Remove(stored);
}

Avm1Value Avm1Object::CallWatcher(const std::u16string& name, Avm1Context* context, bool useGivenOld,
                                  const Avm1Value& old, const Avm1Value& value) {
    std::u16string stored;
    if (context == nullptr || !watchers || !FindWatcherName(name, context, stored)) return value;
    Watcher* watcher = watchers->At(stored);
    if (!Avm1ObjectDetail::IsExactFunction(watcher->callback)) return value;
    Avm1Function* callback = static_cast<Avm1Function*>(watcher->callback);
    const std::vector<Avm1Value> arguments = {
        Avm1Value::FromString(name), useGivenOld ? old : GetValueForWatch(name, context), value, watcher->userData};
    if (context->interpreter != nullptr) {
        int32_t id = GetMemberId(name, context);
        if (id == 0) {
            if (watcher->id == 0) watcher->id = NewMemberId();
            id = watcher->id;
        }
        Avm1Value result;
        if (context->interpreter->InvokeGuarded(callback, id, Avm1Value::Object(this), arguments, result)) {
            return result;
        }
        return value;
    }
    return callback->InvokeAsScriptFrame(context, Avm1Value::Object(this), arguments);
}

Avm1Value Avm1Object::GetValueForWatch(const std::u16string& name, Avm1Context* context) {
    int32_t budget = PrototypeWalkBudget;
    for (Avm1Object* object = this; object != nullptr && budget-- > 0; object = object->prototype) {
        if (object->hasProtoMember != 0 && IsProtoName(name, context)) return object->protoValue;
        bool exists = false;
        Avm1Accessor* accessor = nullptr;
        if (object->FindVisibleAccessor(name, context, exists, accessor)) return accessor->storedValue;
        Avm1Value value;
        if (object->hasIndexedMembers != 0 && object->TryGetIndexedMember(name, context, value)) return value;
        bool found = false;
        if (object->TryGetVisibleSlotValue(name, context, found, value)) return value;
    }
    return Avm1Value();
}

int32_t Avm1Object::GetMemberId(const std::u16string& name, Avm1Context* context) {
    Avm1Accessor* accessor = FindAccessor(name, context);
    if (accessor != nullptr) return accessor->id;
    std::u16string canonical;
    if (!FindSlotName(name, context, canonical)) return 0;
    if (!memberIds) memberIds = std::make_unique<Dictionary<std::u16string, int32_t>>();
    int32_t* found = memberIds->Find(canonical);
    if (found != nullptr) return *found;
    const int32_t id = NewMemberId();
    memberIds->Set(canonical, id);
    return id;
}

void Avm1Object::SetMemberMinVersion(const std::u16string& name, int32_t version, Avm1Context* context) {
    std::u16string canonical;
    if (!CanonicalMemberName(name, context, canonical)) return;
    ++layoutVersion;
    if (version >= 5) {
        if (canonical == u"__proto__") {
            protoGatePossible = 1;
            defaultProtoGate = 0;
        }
        uint16_t bits = 0x4000;
        if (version == 5) {
            bits = 0x0008;
        } else if (version == 6) {
            bits = 0x0080;
        } else if (version == 7) {
            bits = 0x0500;
        } else if (version == 8) {
            bits = 0x1000;
        } else if (version == 9) {
            bits = 0x2000;
        }
        if (!versionGates) versionGates = std::make_unique<Dictionary<std::u16string, uint16_t>>();
        versionGates->Set(canonical, bits);
        return;
    }
    if (versionGates) versionGates->Remove(canonical);
    if (canonical == u"__proto__") defaultProtoGate = 0;
}

void Avm1Object::SetMemberForVersion(const std::u16string& name, const Avm1Value& value, int32_t version,
                                     Avm1Context* context) {
    SetMember(name, value, context);
    SetMemberMinVersion(name, version, context);
}

}  // namespace Veltrane::Avm1
