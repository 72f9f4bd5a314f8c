// The === and == operators, typeof and the diagnostic text of a value.
#include <string>

#include "avm2/runtime/Avm2Object.h"
#include "avm2/values/Avm2Value.h"
#include "base/GcString.h"
#include "base/TextEncoding.h"

namespace Veltrane::Avm2 {

namespace {

bool IsNumber(Avm2ValueType type) noexcept { return type >= Avm2ValueType::Int && type <= Avm2ValueType::Number; }

bool IsNumberOrBoolean(Avm2ValueType type) noexcept {
    return type >= Avm2ValueType::Boolean && type <= Avm2ValueType::Number;
}

// A namespace value's reference stands for a string only when it is a flat one.
const GcString* FlatString(const GcObject* reference) noexcept {
    return reference != nullptr && reference->stringKind == 1 ? static_cast<const GcString*>(reference) : nullptr;
}

// Conversions to a primitive that keep answering objects (a broken override)
// end after this many rounds as unequal.
constexpr int kPrimitiveRounds = 4;

bool Loose(const Avm2Value& a, const Avm2Value& b, int rounds) {
    if (a.IsNullOrUndefined() || b.IsNullOrUndefined()) return a.IsNullOrUndefined() && b.IsNullOrUndefined();
    if (a.Type == b.Type) return Avm2Value::StrictEquals(a, b);
    if (IsNumber(a.Type) && IsNumber(b.Type)) return Avm2Value::StrictEquals(a, b);
    if (a.Type == Avm2ValueType::Object || b.Type == Avm2ValueType::Object) {
        if (rounds <= 0) return false;
        if (Avm2Object* object = a.AsObject()) return Loose(object->ToPrimitive(), b, rounds - 1);
        if (Avm2Object* object = b.AsObject()) return Loose(a, object->ToPrimitive(), rounds - 1);
        return false;
    }
    if (a.Type == Avm2ValueType::Boolean || b.Type == Avm2ValueType::Boolean) {
        const double left = IsNumberOrBoolean(a.Type) ? a._number : Avm2Value::ToNumber(a);
        const double right = IsNumberOrBoolean(b.Type) ? b._number : Avm2Value::ToNumber(b);
        return left == right;
    }
    if (IsNumber(a.Type) && b.Type == Avm2ValueType::String) return a._number == Avm2Value::ToNumber(b);
    if (IsNumber(b.Type) && a.Type == Avm2ValueType::String) return Avm2Value::ToNumber(a) == b._number;
    return false;
}

}  // namespace

std::u16string Avm2Value::TypeOf(const Avm2Value& value) {
    switch (value.Type) {
    case Avm2ValueType::Undefined: return u"undefined";
    case Avm2ValueType::Null: return u"object";
    case Avm2ValueType::Boolean: return u"boolean";
    case Avm2ValueType::Int:
    case Avm2ValueType::UInt:
    case Avm2ValueType::Number: return u"number";
    case Avm2ValueType::String: return u"string";
    case Avm2ValueType::Object: {
        const Avm2Object* object = value.AsObject();
        return object != nullptr && object->IsFunction() ? u"function" : u"object";
    }
    case Avm2ValueType::Namespace: return u"object";
    default: return u"undefined";
    }
}

bool Avm2Value::StrictEquals(const Avm2Value& a, const Avm2Value& b) {
    if (IsNumber(a.Type) && IsNumber(b.Type)) return a._number == b._number;
    if (a.Type != b.Type) return false;
    switch (a.Type) {
    case Avm2ValueType::Undefined:
    case Avm2ValueType::Null: return true;
    case Avm2ValueType::Boolean: return a._number == b._number;
    case Avm2ValueType::String:
        if (a._reference == b._reference) return true;
        return GcStringText(a._reference) == GcStringText(b._reference);
    case Avm2ValueType::Object: return a._reference == b._reference;
    case Avm2ValueType::Namespace: {
        auto* left = dynamic_cast<Avm2NamespaceBox*>(a._reference);
        auto* right = dynamic_cast<Avm2NamespaceBox*>(b._reference);
        if (left != nullptr && right != nullptr) return AbcNamespace::Equals(left->Namespace, right->Namespace);
        const GcString* leftText = FlatString(a._reference);
        const GcString* rightText = FlatString(b._reference);
        if (leftText != nullptr && rightText != nullptr) return leftText->Text == rightText->Text;
        return leftText == rightText;
    }
    default: return false;
    }
}

bool Avm2Value::LooseEquals(const Avm2Value& a, const Avm2Value& b) { return Loose(a, b, kPrimitiveRounds); }

std::u16string Avm2Value::ToDebugString(const Avm2Value& value) {
    const char* name = TypeName(value.Type);
    return TextEncoding::Utf8ToUtf16(name) + u":" + ToString(value);
}

}  // namespace Veltrane::Avm2
