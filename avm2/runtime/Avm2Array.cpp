#include "avm2/runtime/Avm2Array.h"

#include <algorithm>
#include <string>

#include "avm2/runtime/Avm2Class.h"
#include "avm2/runtime/Avm2IndexName.h"
#include "avm2/runtime/Avm2Runtime.h"
#include "avm2/runtime/Avm2Trait.h"
#include "base/Exception.h"
#include "base/GcHeap.h"
#include "base/StackGuard.h"
#include "base/TextEncoding.h"

namespace Veltrane::Avm2 {

namespace {

// A canonical index: at most 2^31 - 1.
bool ParseCanonicalIndex(const std::u16string& name, std::int32_t& index) noexcept {
    std::uint64_t value = 0;
    if (!ParseIndexName(name, 10, INT32_MAX, value)) return false;
    index = static_cast<std::int32_t>(value);
    return true;
}

// A sparse index: at most 2^32 - 2.
bool ParseSparseIndex(const std::u16string& name, std::uint32_t& index) noexcept {
    std::uint64_t value = 0;
    if (!ParseIndexName(name, 10, 0xFFFFFFFEull, value)) return false;
    index = static_cast<std::uint32_t>(value);
    return true;
}

std::u16string IndexText(std::uint64_t value) { return TextEncoding::Utf8ToUtf16(std::to_string(value)); }

}  // namespace

Avm2Array::Avm2Array() = default;
Avm2Array::~Avm2Array() = default;

Avm2Array* Avm2Array::New() { return GcNew<Avm2Array>(); }

std::uint32_t Avm2Array::ScriptLength() const noexcept {
    return std::max(static_cast<std::uint32_t>(storage_.Count()), Length);
}

void Avm2Array::Trace(GcTracer& tracer) {
    Avm2Object::Trace(tracer);
    storage_.Trace(tracer);
}

void Avm2Array::ThrowSealedRead(std::int32_t index, Avm2Runtime* runtime) const {
    Avm2Runtime::Raise(runtime != nullptr ? runtime : GetRuntime(), u"ReferenceError", Avm2ErrorId::PropertyNotFound,
                       {IndexText(static_cast<std::uint32_t>(index)), GetClassDisplayName()});
}

Avm2Value Avm2Array::GetIndex(std::int32_t index, Avm2Runtime* runtime) {
    if (index < 0) return Avm2Value::Undefined();
    if (Sealed) ThrowSealedRead(index, runtime);
    if (index < storage_.Count() && !storage_.IsHole(index)) return storage_.Get(index);
    if (DynamicProperties() == nullptr && GetPrototype() == nullptr) return Avm2Value::Undefined();
    return Avm2Object::GetPropertyByName(IndexText(static_cast<std::uint32_t>(index)), runtime);
}

void Avm2Array::SetIndex(std::int32_t index, const Avm2Value& value) {
    if (Sealed) ThrowCannotCreateProperty(IndexText(static_cast<std::uint32_t>(index)), GetRuntime());
    if (index < 0) return;
    const std::int32_t count = storage_.Count();
    if (static_cast<std::int64_t>(index) >= static_cast<std::int64_t>(count) + kFarIndexGap) {
        SetSparseIndex(static_cast<std::uint32_t>(index), value, nullptr);
    } else if (index == count) {
        storage_.Push(value);
    } else if (index > count) {
        storage_.Resize(index + 1);
        storage_.Set(index, value);
    } else {
        storage_.Set(index, value);
    }
}

void Avm2Array::SetSparseIndex(std::uint32_t index, const Avm2Value& value, Avm2Runtime* runtime) {
    Avm2Object::SetPropertyByName(IndexText(index), value, runtime);
    if (Length < index + 1u) Length = index + 1u;
}

void Avm2Array::SetLengthProperty(std::uint32_t length) {
    if (Sealed) return;
    if (length < Length) {
        for (const std::u16string& name : GetEnumerableNames()) {
            std::uint32_t index = 0;
            if (ParseSparseIndex(name, index) && index >= length) Avm2Object::DeletePropertyByName(name);
        }
        Length = length;
    }
    const auto count = static_cast<std::uint32_t>(storage_.Count());
    if (count < length && static_cast<std::uint64_t>(length) >= static_cast<std::uint64_t>(count) + kFarIndexGap) {
        Length = length;
        return;
    }
    storage_.Resize(static_cast<std::int32_t>(std::min<std::uint32_t>(length, INT32_MAX)));
}

bool Avm2Array::TryGetDenseElement(const std::u16string& name, Avm2Value& value) const {
    std::int32_t index = 0;
    if (!ParseCanonicalIndex(name, index) || index >= storage_.Count() || storage_.IsHole(index)) return false;
    value = storage_.Get(index);
    return true;
}

Avm2Value Avm2Array::GetPropertyByName(const std::u16string& name, Avm2Runtime* runtime) {
    if (name == u"length") return Avm2Value::FromUInt(ScriptLength());
    std::int32_t index = 0;
    if (ParseCanonicalIndex(name, index)) return GetIndex(index, runtime);
    return Avm2Object::GetPropertyByName(name, runtime);
}

void Avm2Array::SetPropertyByName(const std::u16string& name, const Avm2Value& value, Avm2Runtime* runtime) {
    if (name == u"length") {
        SetLengthProperty(static_cast<std::uint32_t>(Avm2Value::ToInt32(value)));
        return;
    }
    std::int32_t index = 0;
    if (ParseCanonicalIndex(name, index)) {
        SetIndex(index, value);
        return;
    }
    std::uint32_t sparse = 0;
    if (!Sealed && ParseSparseIndex(name, sparse)) {
        SetSparseIndex(sparse, value, runtime);
        return;
    }
    Avm2Object::SetPropertyByName(name, value, runtime);
}

bool Avm2Array::HasPropertyByName(const std::u16string& name) {
    if (name == u"length") return true;
    std::int32_t index = 0;
    if (ParseCanonicalIndex(name, index) && !Sealed && index < storage_.Count() && !storage_.IsHole(index)) return true;
    return Avm2Object::HasPropertyByName(name);
}

bool Avm2Array::HasOwnPropertyByName(const std::u16string& name) {
    if (name == u"length") return true;
    std::int32_t index = 0;
    if (ParseCanonicalIndex(name, index)) {
        if (Sealed) return false;
        if (index < storage_.Count() && !storage_.IsHole(index)) return true;
        return Length != 0 && Avm2Object::HasOwnPropertyByName(name);
    }
    return Avm2Object::HasOwnPropertyByName(name);
}

bool Avm2Array::HasOwnPropertyByMultiname(const Avm2Multiname& name) {
    if (name.IsSimplePublicName()) return HasOwnPropertyByName(*name._localName);
    return Avm2Object::HasOwnPropertyByMultiname(name);
}

bool Avm2Array::PropertyIsEnumerable(const std::u16string& name) {
    std::int32_t index = 0;
    if (!ParseCanonicalIndex(name, index)) return Avm2Object::PropertyIsEnumerable(name);
    if (Sealed) return false;
    if (index < storage_.Count() && !storage_.IsHole(index)) return true;
    return Length != 0 && Avm2Object::PropertyIsEnumerable(name);
}

bool Avm2Array::DeletePropertyByName(const std::u16string& name) {
    std::int32_t index = 0;
    if (!ParseCanonicalIndex(name, index)) return Avm2Object::DeletePropertyByName(name);
    if (Sealed) return false;
    storage_.DeleteAt(index);
    if (Length != 0) Avm2Object::DeletePropertyByName(name);
    return true;
}

std::vector<std::u16string> Avm2Array::GetEnumerableNames() {
    std::vector<std::u16string> names;
    for (std::int32_t i = 0; i < storage_.Count(); ++i)
        if (!storage_.IsHole(i)) names.push_back(IndexText(static_cast<std::uint32_t>(i)));
    for (std::u16string& name : Avm2Object::GetEnumerableNames()) names.push_back(std::move(name));
    return names;
}

bool Avm2Array::HasEnumerableNames() const {
    for (std::int32_t i = 0; i < storage_.Count(); ++i)
        if (!storage_.IsHole(i)) return true;
    return Avm2Object::HasEnumerableNames();
}

Avm2Value Avm2Array::NameToKey(const std::u16string& name) {
    std::int32_t index = 0;
    if (ParseCanonicalIndex(name, index) && index < storage_.Count() && !storage_.IsHole(index))
        return Avm2Value::FromInt(index);
    return Avm2Object::NameToKey(name);
}

std::u16string Avm2Array::Join(const std::u16string& separator, Avm2Runtime* runtime) {
    // An array that holds itself (directly or through others) recurses here
    // through the elements' conversions; the native stack guard ends it with
    // the script's stack overflow error before the stack runs out.
    if (!Core::StackGuard::HasHeadroom())
        Avm2Runtime::Raise(runtime != nullptr ? runtime : GetRuntime(), u"StackOverflowError",
                           Avm2ErrorId::StackOverflow, {});
    std::u16string text;
    const std::int32_t count = storage_.Count();
    for (std::int32_t i = 0; i < count; ++i) {
        if (i > 0) text += separator;
        const Avm2Value element = GetIndex(i, nullptr);
        if (!element.IsNullOrUndefined()) text += Avm2Value::ToString(element);
        if (static_cast<std::int64_t>(text.size()) > Avm2Value::kMaxStringLength) throw OutOfMemoryException();
    }
    return text;
}

namespace {

// The checks both copies share: the range lies inside the buffer and the
// dense part, and holds no hole.
bool CopyRangeFits(const Avm2ArrayStorage& storage, std::int64_t bufferLength, std::int64_t at, std::int64_t from,
                   std::int64_t n) {
    if (at < 0 || from < 0 || n < 0 || n > bufferLength - at || n > storage.Count() - from) return false;
    for (std::int64_t i = 0; i < n; ++i)
        if (storage.IsHole(static_cast<std::int32_t>(from + i))) return false;
    return true;
}

}  // namespace

bool Avm2Array::CopyToFloats(float* buffer, std::int64_t bufferLength, std::int64_t at, std::int64_t from,
                             std::int64_t n) {
    if (!CopyRangeFits(storage_, bufferLength, at, from, n)) return false;
    for (std::int64_t i = 0; i < n; ++i) {
        const Avm2Value& element = storage_.Get(static_cast<std::int32_t>(from + i));
        if (!element.IsNumeric()) return false;
        buffer[at + i] = static_cast<float>(element._number);
    }
    return true;
}

bool Avm2Array::CopyToInts(std::int32_t* buffer, std::int64_t bufferLength, std::int64_t at, std::int64_t from,
                           std::int64_t n) {
    if (!CopyRangeFits(storage_, bufferLength, at, from, n)) return false;
    for (std::int64_t i = 0; i < n; ++i) {
        const Avm2Value& element = storage_.Get(static_cast<std::int32_t>(from + i));
        if (element.Type != Avm2ValueType::Int && element.Type != Avm2ValueType::UInt) return false;
        buffer[at + i] =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(element._number)));
    }
    return true;
}

bool Avm2Array::UsesObjectConversion() {
    Avm2Class* cls = GetClass();
    Avm2Runtime* runtime = cls != nullptr ? cls->runtime : nullptr;
    Avm2Class* arrayClass = runtime != nullptr ? runtime->FindClass(u"Array") : nullptr;
    if (arrayClass == nullptr) return false;
    Avm2Value replacement;
    Avm2Trait* toString = cls->FindTrait(u"toString");
    if (toString == nullptr || FindMethodOverride(toString, replacement)) return true;
    const Avm2Trait* arrayToString = arrayClass->FindTrait(u"toString");
    if (arrayToString != nullptr ? toString->method != arrayToString->method : toString->method != nullptr) return true;
    Avm2Trait* valueOf = cls->FindTrait(u"valueOf");
    if (valueOf == nullptr) return false;
    if (FindMethodOverride(valueOf, replacement)) return true;
    return valueOf->declaringClass != nullptr && !valueOf->declaringClass->IsNative();
}

Avm2Value Avm2Array::DefaultValue(bool hint) {
    if (UsesObjectConversion()) return Avm2Object::DefaultValue(hint);
    if (storage_.Count() == 0) return Avm2Value::EmptyString();
    return Avm2Value::FromString(Join(u",", nullptr));
}

}  // namespace Veltrane::Avm2
