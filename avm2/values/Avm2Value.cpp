#include "avm2/values/Avm2Value.h"

#include <array>
#include <atomic>
#include <utility>

#include "avm2/runtime/Avm2Object.h"
#include "avm2/values/Avm2Rope.h"
#include "base/Exception.h"
#include "base/GcHeap.h"
#include "base/GcString.h"

namespace Veltrane::Avm2 {

namespace {

void CheckLength(std::int64_t total) {
    if (total > Avm2Value::kMaxStringLength) throw OutOfMemoryException();
}

// The one-unit strings below 256, shared by every runtime and never collected.
std::array<std::atomic<GcString*>, 256> charStrings{};

}  // namespace

Avm2Value Avm2Value::FromObject(Avm2Object* object) noexcept {
    return object != nullptr ? Reference(Avm2ValueType::Object, object) : Null();
}

Avm2Object* Avm2Value::AsObject() const noexcept {
    return Type == Avm2ValueType::Object ? static_cast<Avm2Object*>(_reference) : nullptr;
}

const std::u16string& Avm2Value::EmptyText() noexcept {
    static const std::u16string empty;
    return empty;
}

Avm2Value Avm2Value::FromString(std::u16string text) {
    if (text.empty()) return EmptyString();
    CheckLength(static_cast<std::int64_t>(text.size()));
    return FromStringObject(GcString::New(std::move(text)));
}

Avm2Value Avm2Value::FromChars(const char16_t* chars) {
    if (chars == nullptr) return Null();
    return FromString(std::u16string(chars));
}

Avm2Value Avm2Value::FromOptionalString(const std::optional<std::u16string>& text) {
    if (!text) return Null();
    return FromString(*text);
}

Avm2Value Avm2Value::FromNamespace(const AbcNamespace& ns) {
    return Reference(Avm2ValueType::Namespace, Avm2NamespaceBox::New(ns));
}

Avm2NamespaceBox* Avm2NamespaceBox::New(const AbcNamespace& ns) { return GcNew<Avm2NamespaceBox>(ns); }

bool Avm2Value::TryGetNamespace(const Avm2Value& value, AbcNamespace& ns) {
    if (value.Type == Avm2ValueType::Namespace && value._reference != nullptr) {
        if (auto* box = dynamic_cast<Avm2NamespaceBox*>(value._reference)) {
            ns = box->Namespace;
            return true;
        }
    }
    ns = AbcNamespace();
    return false;
}

std::int32_t Avm2Value::GcStringLength(const GcObject* string) noexcept {
    if (string == nullptr) return 0;
    if (string->stringKind == 1) return static_cast<std::int32_t>(static_cast<const GcString*>(string)->Text.size());
    if (string->stringKind == 2) return static_cast<const Avm2Rope*>(string)->length;
    return 0;
}

const std::u16string& Avm2Value::GcStringText(GcObject* string) {
    if (string == nullptr) return EmptyText();
    if (string->stringKind == 1) return static_cast<GcString*>(string)->Text;
    if (string->stringKind == 2) return static_cast<Avm2Rope*>(string)->Flatten();
    return EmptyText();
}

const std::u16string& Avm2Value::StringRef(const Avm2Value& value) {
    if (value.Type != Avm2ValueType::String) return EmptyText();
    return GcStringText(value._reference);
}

std::int32_t Avm2Value::StringLength(const Avm2Value& value) noexcept {
    return value.Type == Avm2ValueType::String ? GcStringLength(value._reference) : 0;
}

namespace {
GcObject* StringReference(const Avm2Value& value) noexcept {
    return value.Type >= Avm2ValueType::String ? value._reference : nullptr;
}
}  // namespace

Avm2Value Avm2Value::Concat(const Avm2Value& a, const Avm2Value& b) {
    GcObject* left = StringReference(a);
    GcObject* right = StringReference(b);
    const std::int64_t leftLength = GcStringLength(left);
    const std::int64_t rightLength = GcStringLength(right);
    if (leftLength == 0) return right != nullptr && rightLength != 0 ? FromStringObject(right) : EmptyString();
    if (rightLength == 0) return FromStringObject(left);
    const std::int64_t total = leftLength + rightLength;
    CheckLength(total);
    if (total >= Avm2Rope::kRopeThreshold)
        return FromStringObject(Avm2Rope::New(left, right, static_cast<std::int32_t>(total)));
    std::u16string text;
    text.reserve(static_cast<std::size_t>(total));
    text += GcStringText(left);
    text += GcStringText(right);
    return FromStringObject(GcString::New(std::move(text)));
}

Avm2Value Avm2Value::ConcatText(const Avm2Value& a, const char16_t* text, std::int32_t length) {
    const std::int32_t valueLength = GcStringLength(StringReference(a));
    if (length > 0 && valueLength > 0 && std::int64_t{valueLength} + length < Avm2Rope::kRopeThreshold) {
        std::u16string joined;
        joined.reserve(static_cast<std::size_t>(valueLength + length));
        joined += GcStringText(StringReference(a));
        joined.append(text, static_cast<std::size_t>(length));
        return FromStringObject(GcString::New(std::move(joined)));
    }
    const Avm2Value right =
        length > 0 ? FromString(std::u16string(text, static_cast<std::size_t>(length))) : EmptyString();
    return Concat(a, right);
}

Avm2Value Avm2Value::ConcatTextFirst(const char16_t* text, std::int32_t length, const Avm2Value& b) {
    const std::int32_t valueLength = GcStringLength(StringReference(b));
    if (length > 0 && valueLength > 0 && std::int64_t{valueLength} + length < Avm2Rope::kRopeThreshold) {
        std::u16string joined;
        joined.reserve(static_cast<std::size_t>(valueLength + length));
        joined.append(text, static_cast<std::size_t>(length));
        joined += GcStringText(StringReference(b));
        return FromStringObject(GcString::New(std::move(joined)));
    }
    const Avm2Value left =
        length > 0 ? FromString(std::u16string(text, static_cast<std::size_t>(length))) : EmptyString();
    return Concat(left, b);
}

GcString* Avm2Value::CharString(std::uint32_t code) {
    const char16_t unit = static_cast<char16_t>(code & 0xFFFF);
    if (code >= 256) return GcString::New(std::u16string(1, unit));
    std::atomic<GcString*>& entry = charStrings[code];
    GcString* existing = entry.load(std::memory_order_acquire);
    if (existing != nullptr) return existing;
    GcString* made = GcString::NewPinned(std::u16string(1, unit));
    if (entry.compare_exchange_strong(existing, made, std::memory_order_acq_rel)) return made;
    // Another thread filled the entry first: ours goes back to the collector.
    GcHeap::Instance().Unpin(made);
    return existing;
}

const char* Avm2Value::TypeName(Avm2ValueType type) noexcept {
    switch (type) {
    case Avm2ValueType::Null: return "Null";
    case Avm2ValueType::Boolean: return "Boolean";
    case Avm2ValueType::Int: return "Int";
    case Avm2ValueType::UInt: return "UInt";
    case Avm2ValueType::Number: return "Number";
    case Avm2ValueType::String: return "String";
    case Avm2ValueType::Object: return "Object";
    case Avm2ValueType::Namespace: return "Namespace";
    default: return "Undefined";
    }
}

}  // namespace Veltrane::Avm2
