#include "avm2/runtime/Avm2Object.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "avm2/runtime/Avm2Array.h"
#include "avm2/abc/AbcFile.h"
#include "avm2/runtime/Avm2Class.h"
#include "avm2/runtime/Avm2Function.h"
#include "avm2/runtime/Avm2IndexName.h"
#include "avm2/runtime/Avm2Runtime.h"
#include "avm2/runtime/Avm2Trait.h"
#include "base/GcArena.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"
#include "base/SwfDiagnostics.h"
#include "base/TextEncoding.h"

namespace Veltrane::Avm2 {

namespace {

// The reservation handed from ReserveInlineSlots through operator new to
// the constructor, on one thread.
struct InlineReservation {
    std::int32_t pending = 0;
    char* blockStart = nullptr;
    Avm2Value* area = nullptr;
    std::int32_t count = 0;
};
thread_local InlineReservation reservation;
thread_local std::uint64_t constructedObjects = 0;

// Prototype chains longer than this are malformed (a script cannot build
// one through __proto__ cycles, which SetPrototype refuses).
constexpr int kMaxPrototypeWalk = 4096;

bool StartsWithDigit(const std::u16string& name) noexcept {
    return !name.empty() && name[0] >= u'0' && name[0] <= u'9';
}

bool IsDoubleUnderscoreName(const std::u16string& name) noexcept {
    return name.size() >= 3 && name[0] == u'_' && name[1] == u'_';
}

// An array-index name: 1 to 9 digits, no leading zero, at most 0x0FFFFFFF.
bool ParseArrayIndexName(const std::u16string& name, std::uint32_t& value) noexcept {
    std::uint64_t index = 0;
    if (!ParseIndexName(name, 9, 0x0FFFFFFFu, index)) return false;
    value = static_cast<std::uint32_t>(index);
    return true;
}

}  // namespace

Avm2Object::Avm2Object() noexcept {
    ++constructedObjects;
    InlineReservation& r = reservation;
    const char* self = reinterpret_cast<const char*>(this);
    if (r.area != nullptr && r.count != 0 && r.blockStart <= self && reinterpret_cast<const char*>(r.area) > self) {
        slotBegin_ = r.area;
        slotEnd_ = r.area;
        slotCapacityEnd_ = r.area + r.count;
        inlineSlots_ = true;
    }
    r.area = nullptr;
    r.count = 0;
    r.blockStart = nullptr;
}

Avm2Object::~Avm2Object() {
    if (!inlineSlots_) std::free(slotBegin_);
}

void Avm2Object::ReserveInlineSlots(std::int32_t count) noexcept { reservation.pending = count; }

void* Avm2Object::operator new(std::size_t size) {
    InlineReservation& r = reservation;
    const std::int32_t count = r.pending;
    r.pending = 0;
    if (count <= 0) return GcArena::Allocate(size);
    const std::size_t rounded = (size + 7) & ~std::size_t{7};
    char* block = static_cast<char*>(GcArena::Allocate(rounded + static_cast<std::size_t>(count) * sizeof(Avm2Value)));
    r.blockStart = block;
    r.area = reinterpret_cast<Avm2Value*>(block + rounded);
    r.count = count;
    return block;
}

void Avm2Object::operator delete(void* memory) noexcept { GcArena::Free(memory); }

Avm2Object* Avm2Object::New() { return GcNew<Avm2Object>(); }

std::uint64_t Avm2Object::ConstructedCount() noexcept { return constructedObjects; }

void Avm2Object::SetClass(Avm2Class* cls) {
    class_ = cls;
    if (cls != nullptr) EnsureSlotCount(cls->instanceSlotCount);
}

void Avm2Object::SetPrototype(Avm2Object* prototype) {
    // A chain that would reach this object again is refused: every walk up
    // the chain must end.
    for (Avm2Object* p = prototype; p != nullptr; p = p->prototype_)
        if (p == this) return;
    if (usedAsPrototype_ && prototype != prototype_) NotePrototypeChange();
    prototype_ = prototype;
    if (prototype != nullptr) prototype->usedAsPrototype_ = true;
}

void Avm2Object::EnsureSlotCount(std::int32_t count) {
    if (count <= SlotCount()) return;
    if (count > SlotCapacity()) {
        const std::int32_t capacity = SlotCapacity();
        const std::int32_t grown = std::max(count, capacity + capacity / 2);
        auto* fresh = static_cast<Avm2Value*>(std::malloc(static_cast<std::size_t>(grown) * sizeof(Avm2Value)));
        if (fresh == nullptr) throw std::bad_alloc();
        const std::int32_t used = SlotCount();
        if (used > 0)
            std::memcpy(static_cast<void*>(fresh), slotBegin_, static_cast<std::size_t>(used) * sizeof(Avm2Value));
        if (!inlineSlots_) std::free(slotBegin_);
        inlineSlots_ = false;
        slotBegin_ = fresh;
        slotEnd_ = fresh + used;
        slotCapacityEnd_ = fresh + grown;
    }
    for (Avm2Value* slot = slotEnd_; slot != slotBegin_ + count; ++slot) new (slot) Avm2Value();
    slotEnd_ = slotBegin_ + count;
}

void Avm2Object::EnsureDynamicPropertyTable(std::int32_t capacity) {
    if (!properties_) properties_ = std::make_unique<PropertyTable>(capacity);
}

Avm2Object::Extras& Avm2Object::EnsureExtras() {
    if (!extras_) extras_ = std::make_unique<Extras>();
    return *extras_;
}

void Avm2Object::Trace(GcTracer& tracer) {
    tracer.Mark(class_);
    tracer.Mark(prototype_);
    tracer.Mark(NativeState);
    for (Avm2Value* slot = slotBegin_; slot != slotEnd_; ++slot) slot->Mark(tracer);
    if (properties_)
        for (const auto& entry : *properties_) entry.value.Mark(tracer);
    if (extras_ && extras_->methodClosures)
        for (const auto& entry : *extras_->methodClosures) {
            tracer.Mark(entry.key);
            tracer.Mark(entry.value);
        }
}

bool Avm2Object::IsDynamic() const { return class_ == nullptr || !class_->isSealed; }

std::u16string Avm2Object::GetClassName() const { return class_ != nullptr ? class_->name : u"Object"; }

std::u16string Avm2Object::ToString() const { return u"[object " + GetClassName() + u"]"; }

Avm2Runtime* Avm2Object::GetRuntime() const {
    if (class_ != nullptr && class_->runtime != nullptr) return class_->runtime;
    return FindConstructorRuntime();
}

Avm2Runtime* Avm2Object::FindConstructorRuntime() const {
    const Avm2Value* constructor = FindOwnDynamicProperty(u"constructor");
    if (constructor == nullptr) return nullptr;
    Avm2Object* object = constructor->AsObject();
    if (object == nullptr || !object->IsClassObject()) return nullptr;
    auto* cls = static_cast<Avm2Class*>(object);
    return cls->PrototypeObject() == this ? cls->runtime : nullptr;
}

void Avm2Object::NotePrototypeChange() const {
    if (Avm2Runtime* runtime = GetRuntime()) runtime->NotePrototypeChange();
}

void Avm2Object::NoteShapeChange() const {
    if (Avm2Runtime* runtime = GetRuntime()) runtime->NoteShapeChange();
}

const Avm2Value* Avm2Object::FindOwnDynamicProperty(const std::u16string& name) const {
    return properties_ ? properties_->Find(name) : nullptr;
}

bool Avm2Object::HasOwnDynamicProperty(const std::u16string& name) const {
    return properties_ && properties_->ContainsKey(name);
}

void Avm2Object::StoreDynamicProperty(const std::u16string& name, const Avm2Value& value) {
    EnsureDynamicPropertyTable(0);
    const bool added = properties_->TryAdd(name, value);
    if (!added) {
        *properties_->Find(name) = value;
    } else if (usedAsPrototype_) {
        NotePrototypeChange();
    }
}

Avm2Trait* Avm2Object::FindClassTrait(const std::u16string& name) const {
    return class_ != nullptr ? class_->FindTrait(name) : nullptr;
}

Avm2Trait* Avm2Object::FindClassTrait(const Avm2Multiname& name) const {
    return class_ != nullptr ? class_->FindTraitByMultiname(name) : nullptr;
}

// A native class's method replaced on its prototype by a function lets
// dynamic instances carry their own replacement under the same name.
bool Avm2Object::ShadowsNativeMethod(const Avm2Trait* trait) const {
    if (!trait->IsMethod() || trait->declaringClass == nullptr || !trait->declaringClass->IsNative() ||
        trait->name.empty())
        return false;
    const Avm2Object* prototype = trait->declaringClass->PrototypeObject();
    if (prototype == nullptr) return false;
    const Avm2Value* value = prototype->FindOwnDynamicProperty(trait->name);
    return value != nullptr && value->AsObject() != nullptr && value->AsObject()->IsFunction();
}

bool Avm2Object::FindMethodOverride(Avm2Trait* trait, Avm2Value& value) {
    value = Avm2Value::Undefined();
    if (IsDynamic() && ShadowsNativeMethod(trait)) {
        if (const Avm2Value* own = FindOwnDynamicProperty(trait->name)) {
            value = *own;
            return true;
        }
    }
    if (!trait->IsMethod() || trait->method == nullptr || trait->declaringClass == nullptr ||
        !trait->declaringClass->IsNative() ||
        (trait->declaringClass->BaseClass() != nullptr && !trait->prototypeFunction))
        return false;
    int walked = 0;
    for (Avm2Object* p = prototype_; p != nullptr && walked < 64; p = p->prototype_, ++walked) {
        const Avm2Value* own = p->FindOwnDynamicProperty(trait->name);
        if (own == nullptr) continue;
        Avm2Object* object = own->AsObject();
        if (object != nullptr &&
            (object == trait->method || (trait->prototypeCopy != nullptr && object == trait->prototypeCopy)))
            return false;
        value = *own;
        return true;
    }
    return false;
}

Avm2Value Avm2Object::GetTraitValue(Avm2Trait* trait, Avm2Runtime* runtime) {
    if (trait->getter != nullptr) return trait->getter->Call(runtime, Avm2Value::FromObject(this), {});
    if (trait->setter != nullptr) return Avm2Value::Undefined();
    if (!trait->IsMethod() || trait->method == nullptr) {
        if (trait->slotIndex < 0 || trait->slotIndex >= SlotCount()) return Avm2Value::Undefined();
        return Slot(trait->slotIndex);
    }
    Avm2Value replaced;
    if (FindMethodOverride(trait, replaced)) return replaced;
    if (trait->prototypeFunction) return Avm2Value::FromObject(trait->method);
    Extras& extras = EnsureExtras();
    if (!extras.methodClosures) extras.methodClosures = std::make_unique<Dictionary<Avm2Function*, Avm2Function*>>();
    if (Avm2Function** cached = extras.methodClosures->Find(trait->method)) return Avm2Value::FromObject(*cached);
    Avm2Function* closure = Avm2Function::CreateMethodClosure(trait->method, Avm2Value::FromObject(this));
    extras.methodClosures->Set(trait->method, closure);
    return Avm2Value::FromObject(closure);
}

bool Avm2Object::SetTraitValue(Avm2Trait* trait, const Avm2Value& value, Avm2Runtime* runtime) {
    if (trait == nullptr) return false;
    if (trait->setter != nullptr) {
        const Avm2Value argument[1] = {value};
        trait->setter->Call(runtime, Avm2Value::FromObject(this), argument);
        return true;
    }
    if (trait->slotIndex < 0) {
        if (trait->IsMethod() && IsDynamic() && ShadowsNativeMethod(trait)) {
            StoreDynamicProperty(trait->name, value);
            return true;
        }
        Avm2Runtime* errors = runtime != nullptr ? runtime : GetRuntime();
        if (trait->IsPureScriptTrait()) {
            if (trait->IsMethod())
                Avm2Runtime::Raise(errors, u"ReferenceError", Avm2ErrorId::CannotAssignToMethod,
                                   {trait->name, GetClassDisplayName()});
            if (trait->getter != nullptr || trait->Kind() == AbcTraitKind::Getter)
                Avm2Runtime::Raise(errors, u"ReferenceError", Avm2ErrorId::IllegalWriteToReadOnly,
                                   {trait->name, GetClassDisplayName()});
        }
        return trait->HasAccessor() || trait->IsMethod() || trait->Kind() == AbcTraitKind::Getter;
    }
    if (trait->slotIndex >= SlotCount()) EnsureSlotCount(trait->slotIndex + 1);
    Slot(trait->slotIndex) = Avm2Value::CoerceToType(value, trait->declaredType.get(), runtime);
    return true;
}

Avm2Value Avm2Object::GetScopeTraitValue(Avm2Trait* trait, Avm2Runtime* runtime) {
    if (trait->Kind() == AbcTraitKind::Function && trait->slotIndex >= 0)
        return trait->slotIndex < SlotCount() ? Slot(trait->slotIndex) : Avm2Value::Undefined();
    return GetTraitValue(trait, runtime);
}

const std::vector<std::shared_ptr<AbcMultiname>>* Avm2Object::GetSlotTypes() {
    return class_ != nullptr ? class_->GetInstanceSlotTypes() : nullptr;
}

Avm2Value Avm2Object::CoerceSlotValue(std::int32_t index, const Avm2Value& value, Avm2Runtime* runtime) {
    const auto* types = GetSlotTypes();
    if (types == nullptr || index < 0 || static_cast<std::size_t>(index) >= types->size()) return value;
    const std::shared_ptr<AbcMultiname>& type = (*types)[static_cast<std::size_t>(index)];
    return type ? Avm2Value::CoerceToType(value, type.get(), runtime) : value;
}

Avm2Value Avm2Object::GetPropertyByName(const std::u16string& name, Avm2Runtime* runtime) {
    if (Avm2Trait* trait = FindClassTrait(name)) {
        if (ShadowsNativeMethod(trait) && IsDynamic())
            if (const Avm2Value* own = FindOwnDynamicProperty(name)) return *own;
        return GetTraitValue(trait, runtime);
    }
    if (const Avm2Value* own = FindOwnDynamicProperty(name)) return *own;
    int walked = 0;
    for (Avm2Object* p = prototype_; p != nullptr && walked < kMaxPrototypeWalk; p = p->prototype_, ++walked) {
        if (const Avm2Value* own = p->FindOwnDynamicProperty(name)) return *own;
        if (StartsWithDigit(name))
            if (Avm2Array* array = p->AsArray()) {
                Avm2Value element;
                if (array->TryGetDenseElement(name, element)) return element;
            }
        if (Avm2Trait* trait = p->FindClassTrait(name)) return p->GetTraitValue(trait, runtime);
    }
    if (prototype_ != nullptr || class_ != nullptr || runtime == nullptr) return Avm2Value::Undefined();
    Avm2Object* fallback = nullptr;
    if (Avm2Class* objectClass = runtime->FindClass(u"Object")) fallback = objectClass->PrototypeObject();
    if (IsClassObject())
        if (Avm2Class* classClass = runtime->FindClass(u"Class"))
            if (classClass->PrototypeObject() != nullptr && classClass->PrototypeObject() != this)
                fallback = classClass->PrototypeObject();
    if (fallback != nullptr && fallback != this) return fallback->GetPropertyByName(name, runtime);
    return Avm2Value::Undefined();
}

Avm2Value Avm2Object::GetPropertyByMultiname(const Avm2Multiname& name, Avm2Runtime* runtime) {
    if (!name._localName) return Avm2Value::Undefined();
    const std::u16string& local = *name._localName;
    if (Avm2Trait* trait = FindClassTrait(name)) {
        if (name.IsPublicNamed() && ShadowsNativeMethod(trait) && IsDynamic())
            if (const Avm2Value* own = FindOwnDynamicProperty(local)) return *own;
        return GetTraitValue(trait, runtime);
    }
    if (name.IsPublicNamed()) return GetPropertyByName(local, runtime);
    const std::u16string* as3 = AbcNamespace::BuiltinUri(Avm2BuiltinUri::As3);
    if (!name._isAttribute && name.NamespaceCount() == 1 && as3 != nullptr && name.GetNamespace(0).UriPointer() == as3)
        return GetPropertyByName(local, runtime);
    int walked = 0;
    for (Avm2Object* p = prototype_; p != nullptr && walked < kMaxPrototypeWalk; p = p->prototype_, ++walked)
        if (Avm2Trait* trait = p->FindClassTrait(name)) return p->GetTraitValue(trait, runtime);
    return Avm2Value::Undefined();
}

void Avm2Object::SetPropertyByName(const std::u16string& name, const Avm2Value& value, Avm2Runtime* runtime) {
    if (Avm2Trait* trait = FindClassTrait(name)) {
        if (!ShadowsNativeMethod(trait) && SetTraitValue(trait, value, runtime)) return;
    }
    if (IsDynamic() || IsDoubleUnderscoreName(name)) {
        StoreDynamicProperty(name, value);
        return;
    }
    Avm2Runtime* owner = runtime != nullptr ? runtime : GetRuntime();
    const std::u16string className = GetClassName();
    if (owner != nullptr && owner->NoteSealedWrite(className, name) && owner->Diagnostics() != nullptr)
        owner->Diagnostics()->Warn(
            Core::SwfDiagnosticCategory::Avm2,
            TextEncoding::Utf16ToUtf8(u"Cannot create property '" + name + u"' on sealed class " + className + u"."));
    ThrowCannotCreateProperty(name, runtime);
}

void Avm2Object::SetPropertyByMultiname(const Avm2Multiname& name, const Avm2Value& value, Avm2Runtime* runtime) {
    if (!name._localName) return;
    const std::u16string& local = *name._localName;
    if (Avm2Trait* trait = FindClassTrait(name)) {
        if (!(name.IsPublicNamed() && ShadowsNativeMethod(trait)) && SetTraitValue(trait, value, runtime)) return;
    }
    if (name.IsPublicNamed()) {
        SetPropertyByName(local, value, runtime);
        return;
    }
    const AbcNamespace ns = name.GetNamespace(0);
    const std::u16string errorName =
        name.NamespaceCount() == 1 && !ns.GetUri().empty() && !ns.IsPrivate() ? ns.GetUri() + u"::" + local : local;
    if (!IsDynamic() && !name._isAttribute) {
        if (!IsDoubleUnderscoreName(local)) ThrowCannotCreateProperty(errorName, runtime);
    } else if (IsDynamic() && !name._isAttribute && !name._anyNamespace &&
               (name._namespaceSet == nullptr || !name._namespaceSet->empty())) {
        if (!IsDoubleUnderscoreName(local)) ThrowCannotCreateProperty(errorName, runtime);
        return;
    }
    Avm2Runtime* owner = runtime != nullptr ? runtime : GetRuntime();
    if (owner != nullptr && owner->Diagnostics() != nullptr)
        owner->Diagnostics()->Warn(Core::SwfDiagnosticCategory::Avm2,
                                   TextEncoding::Utf16ToUtf8(u"Cannot create non-public or attribute property '" +
                                                             name.ToString() + u"' on " + GetClassName() + u"."));
}

void Avm2Object::SetPropertyByKey(const Avm2Value& key, const Avm2Value& value, Avm2Runtime* runtime) {
    const std::u16string name = Avm2Value::ToString(key);
    const bool had = HasOwnDynamicProperty(name);
    SetPropertyByName(name, value, runtime);
    if (had || !HasOwnDynamicProperty(name) || !key.IsNumeric()) return;
    const double number = key._number;
    if (number >= 0 && number <= 268435455.0 && number == static_cast<double>(static_cast<std::int64_t>(number))) {
        Extras& extras = EnsureExtras();
        if (!extras.numericKeyNames) extras.numericKeyNames = std::make_unique<Dictionary<std::u16string, int>>();
        extras.numericKeyNames->Set(name, 1);
    }
}

bool Avm2Object::HasPropertyByName(const std::u16string& name) {
    if (FindClassTrait(name) != nullptr || HasOwnDynamicProperty(name)) return true;
    // One walk, each prototype asked once through its own rule: the cost
    // stays linear in the chain's length whatever kinds of objects it holds.
    int walked = 0;
    for (Avm2Object* p = prototype_; p != nullptr && walked < kMaxPrototypeWalk; p = p->prototype_, ++walked) {
        if (p->FindClassTrait(name) != nullptr || p->HasOwnDynamicProperty(name)) return true;
        if (typeid(*p) != typeid(Avm2Object) && p->HasOwnPropertyByName(name)) return true;
    }
    return false;
}

bool Avm2Object::HasOwnPropertyByName(const std::u16string& name) {
    if (Avm2Trait* trait = FindClassTrait(name))
        if (!ShadowsNativeMethod(trait)) return true;
    return HasOwnDynamicProperty(name);
}

bool Avm2Object::HasPropertyByMultiname(const Avm2Multiname& name) {
    if (!name._localName) return false;
    if (FindClassTrait(name) != nullptr) return true;
    if (name.IsPublicNamed()) return HasPropertyByName(*name._localName);
    int walked = 0;
    for (Avm2Object* p = prototype_; p != nullptr && walked < kMaxPrototypeWalk; p = p->prototype_, ++walked)
        if (p->FindClassTrait(name) != nullptr) return true;
    return false;
}

bool Avm2Object::HasOwnPropertyByMultiname(const Avm2Multiname& name) {
    if (!name._localName) return false;
    if (Avm2Trait* trait = FindClassTrait(name))
        if (!(name.IsPublicNamed() && ShadowsNativeMethod(trait))) return true;
    return name.IsPublicNamed() && HasOwnDynamicProperty(*name._localName);
}

bool Avm2Object::DeletePropertyByName(const std::u16string& name) {
    if (!properties_ || !properties_->Remove(name)) return false;
    NoteShapeChange();
    if (usedAsPrototype_) NotePrototypeChange();
    if (extras_) {
        if (extras_->nonEnumerableNames) extras_->nonEnumerableNames->Remove(name);
        if (extras_->numericKeyNames) extras_->numericKeyNames->Remove(name);
    }
    return true;
}

bool Avm2Object::DeletePropertyByMultiname(const Avm2Multiname& name) {
    return name.IsPublicNamed() && DeletePropertyByName(*name._localName);
}

bool Avm2Object::IsHiddenName(const std::u16string& name) const {
    if (!IsDoubleUnderscoreName(name)) return false;
    if (class_ == nullptr) return true;
    for (const Avm2Class* c = class_; c != nullptr; c = c->BaseClass()) {
        if (!c->IsNative() || c->name == u"Array") continue;
        return c->BaseClass() != nullptr;
    }
    return false;
}

bool Avm2Object::PropertyIsEnumerable(const std::u16string& name) {
    if (!HasOwnDynamicProperty(name) || IsHiddenName(name)) return false;
    return !(extras_ && extras_->nonEnumerableNames && extras_->nonEnumerableNames->ContainsKey(name));
}

std::vector<std::u16string> Avm2Object::GetEnumerableNames() {
    std::vector<std::u16string> names;
    if (!properties_) return names;
    for (const auto& entry : *properties_) {
        if (IsHiddenName(entry.key)) continue;
        if (extras_ && extras_->nonEnumerableNames && extras_->nonEnumerableNames->ContainsKey(entry.key)) continue;
        names.push_back(entry.key);
    }
    return names;
}

bool Avm2Object::HasEnumerableNames() const {
    if (!properties_) return false;
    for (const auto& entry : *properties_) {
        if (IsHiddenName(entry.key)) continue;
        if (extras_ && extras_->nonEnumerableNames && extras_->nonEnumerableNames->ContainsKey(entry.key)) continue;
        return true;
    }
    return false;
}

std::vector<std::u16string> Avm2Object::GetEnumerableNamesOrdered() {
    std::vector<std::u16string> names = GetEnumerableNames();
    std::vector<std::pair<std::uint32_t, std::u16string>> indexes;
    std::vector<std::u16string> others;
    for (std::u16string& name : names) {
        std::uint32_t value = 0;
        if (ParseArrayIndexName(name, value))
            indexes.emplace_back(value, std::move(name));
        else
            others.push_back(std::move(name));
    }
    if (indexes.empty()) return others;
    std::sort(indexes.begin(), indexes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::u16string> ordered;
    for (auto& index : indexes) ordered.push_back(std::move(index.second));
    for (std::u16string& other : others) ordered.push_back(std::move(other));
    return ordered;
}

void Avm2Object::SetDynamicProperty(const std::u16string& name, const Avm2Value& value) {
    NoteShapeChange();
    if (usedAsPrototype_) NotePrototypeChange();
    EnsureDynamicPropertyTable(0);
    properties_->Set(name, value);
    Extras& extras = EnsureExtras();
    if (!extras.nonEnumerableNames) extras.nonEnumerableNames = std::make_unique<Dictionary<std::u16string, int>>();
    extras.nonEnumerableNames->Set(name, 1);
}

void Avm2Object::SetPropertyEnumerable(const std::u16string& name, bool enumerable) {
    NoteShapeChange();
    if (!HasOwnDynamicProperty(name)) return;
    if (enumerable) {
        if (extras_ && extras_->nonEnumerableNames) extras_->nonEnumerableNames->Remove(name);
        return;
    }
    Extras& extras = EnsureExtras();
    if (!extras.nonEnumerableNames) extras.nonEnumerableNames = std::make_unique<Dictionary<std::u16string, int>>();
    extras.nonEnumerableNames->Set(name, 1);
}

Avm2Value Avm2Object::NameToKey(const std::u16string& name) {
    if (extras_ && extras_->numericKeyNames && extras_->numericKeyNames->ContainsKey(name) && !name.empty()) {
        std::int64_t value = 0;
        bool digits = true;
        for (char16_t unit : name) {
            if (unit < u'0' || unit > u'9') {
                digits = false;
                break;
            }
            value = value * 10 + (unit - u'0');
            if (value > INT32_MAX) {
                digits = false;
                break;
            }
        }
        if (digits) return Avm2Value::FromInt(static_cast<std::int32_t>(value));
    }
    std::uint32_t index = 0;
    if (ParseArrayIndexName(name, index)) return Avm2Value::FromInt(static_cast<std::int32_t>(index));
    return Avm2Value::FromString(name);
}

bool Avm2Object::TryCallConversionMethod(Avm2Runtime* runtime, const std::u16string& name, Avm2Value& result,
                                         bool& called) {
    Avm2Function* function = nullptr;
    if (Avm2Trait* trait = FindClassTrait(name)) {
        if (trait->IsMethod() && trait->method != nullptr) {
            Avm2Value replaced;
            if (FindMethodOverride(trait, replaced)) {
                Avm2Object* object = replaced.AsObject();
                function = object != nullptr && object->IsFunction() ? static_cast<Avm2Function*>(object) : nullptr;
            } else {
                function = trait->method;
            }
        } else {
            Avm2Object* object = GetTraitValue(trait, runtime).AsObject();
            function = object != nullptr && object->IsFunction() ? static_cast<Avm2Function*>(object) : nullptr;
        }
    } else {
        Avm2Object* object = GetPropertyByName(name, runtime).AsObject();
        function = object != nullptr && object->IsFunction() ? static_cast<Avm2Function*>(object) : nullptr;
    }
    if (function == nullptr) return false;
    called = true;
    result = function->Call(runtime, Avm2Value::FromObject(this), {});
    if (result.Type == Avm2ValueType::Object) return false;
    if (result.Type == Avm2ValueType::Null && result._reference == nullptr) return false;
    return true;
}

Avm2Value Avm2Object::DefaultValue(bool stringHint) {
    Avm2Runtime* runtime = GetRuntime();
    if (runtime != nullptr) {
        const std::u16string first = stringHint ? u"toString" : u"valueOf";
        const std::u16string second = stringHint ? u"valueOf" : u"toString";
        Avm2Value result;
        bool firstCalled = false;
        bool secondCalled = false;
        if (TryCallConversionMethod(runtime, first, result, firstCalled)) return result;
        if (TryCallConversionMethod(runtime, second, result, secondCalled)) return result;
        if (firstCalled && secondCalled) ThrowCannotConvertToPrimitive(runtime);
    }
    return Avm2Value::FromString(u"[object " + GetClassName() + u"]");
}

Avm2Value Avm2Object::ToPrimitive() { return DefaultValue(false); }

std::u16string Avm2Object::GetClassDisplayName() const {
    if (class_ != nullptr && !IsClassObject()) return class_->GetDottedName();
    return GetClassName();
}

void Avm2Object::ThrowCannotCreateProperty(const std::u16string& name, Avm2Runtime* runtime) const {
    Avm2Runtime::Raise(runtime, u"ReferenceError", Avm2ErrorId::CannotCreateProperty, {name, GetClassDisplayName()});
}

void Avm2Object::ThrowCannotConvertToPrimitive(Avm2Runtime* runtime) const {
    Avm2Runtime::Raise(runtime, u"TypeError", Avm2ErrorId::CannotConvertToPrimitive, {GetClassDisplayName()});
}

}  // namespace Veltrane::Avm2
