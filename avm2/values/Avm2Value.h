// The ActionScript 3 value: a number or a collected reference plus a type code.
//
// The record is plain data and owns nothing: whatever stores a value traces
// its reference for the collector. Strings are flat GcStrings (string kind 1)
// or lazy ropes (kind 2); the empty string is a null reference. Int and UInt
// values are held as exact doubles, only the type code tells them apart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "avm2/values/AbcNamespace.h"
#include "base/GcObject.h"
#include "base/GcTracer.h"

namespace Veltrane {
class GcObject;
class GcString;
namespace DotNet {
class BigInteger;
}
}  // namespace Veltrane

namespace Veltrane::Avm2 {

struct AbcMultiname;
class Avm2Class;
class Avm2Exception;
class Avm2Object;
class Avm2Runtime;

// Type codes; the names are the texts of Avm2Value::TypeName.
enum class Avm2ValueType : std::uint8_t {
    Undefined = 0,
    Null = 1,
    Boolean = 2,
    Int = 3,
    UInt = 4,
    Number = 5,
    String = 6,
    Object = 7,
    Namespace = 8,
};

struct Avm2Value {
    // Read as a double for Boolean, Int, UInt and Number; as a collected
    // reference for String, Object and Namespace. The JIT addresses the
    // fields by these names.
    union {
        double _number;
        GcObject* _reference;
    };
    Avm2ValueType Type;

    constexpr Avm2Value() noexcept : _number(0), Type(Avm2ValueType::Undefined) {}

    static constexpr Avm2Value Undefined() noexcept { return Avm2Value(); }
    static Avm2Value Null() noexcept { return Reference(Avm2ValueType::Null, nullptr); }
    static Avm2Value FromBool(bool value) noexcept { return Numeric(Avm2ValueType::Boolean, value ? 1.0 : 0.0); }
    static Avm2Value FromInt(std::int32_t value) noexcept { return Numeric(Avm2ValueType::Int, value); }
    static Avm2Value FromUInt(std::uint32_t value) noexcept { return Numeric(Avm2ValueType::UInt, value); }
    static Avm2Value FromNumber(double value) noexcept { return Numeric(Avm2ValueType::Number, value); }
    static Avm2Value FromObject(Avm2Object* object) noexcept;
    // A String value of an existing string object (GcString, rope or null).
    static Avm2Value FromStringObject(GcObject* string) noexcept { return Reference(Avm2ValueType::String, string); }

    // --- Strings ---
    static Avm2Value FromString(std::u16string text);
    static Avm2Value FromChars(const char16_t* chars);
    static Avm2Value FromOptionalString(const std::optional<std::u16string>& text);
    static Avm2Value FromNamespace(const AbcNamespace& ns);
    static bool TryGetNamespace(const Avm2Value& value, AbcNamespace& ns);
    static const std::u16string& StringRef(const Avm2Value& value);
    static std::int32_t StringLength(const Avm2Value& value) noexcept;
    static std::int32_t GcStringLength(const GcObject* string) noexcept;
    static const std::u16string& GcStringText(GcObject* string);
    static Avm2Value Concat(const Avm2Value& a, const Avm2Value& b);
    static Avm2Value ConcatText(const Avm2Value& a, const char16_t* text, std::int32_t length);
    static Avm2Value ConcatTextFirst(const char16_t* text, std::int32_t length, const Avm2Value& b);
    static GcString* CharString(std::uint32_t code);
    static const char* TypeName(Avm2ValueType type) noexcept;
    static const std::u16string& EmptyText() noexcept;
    static Avm2Value EmptyString() noexcept { return Reference(Avm2ValueType::String, nullptr); }

    // Strings longer than this many units are refused before anything is
    // allocated (OutOfMemoryException): lengths are signed 32-bit, and a
    // doubling loop would otherwise build a rope whose text asks for 2 GiB+.
    static constexpr std::int64_t kMaxStringLength = std::int64_t{1} << 30;

    // --- Conversions ---
    static bool ToBoolean(const Avm2Value& value);
    static double ToNumber(const Avm2Value& value);
    static double StringToNumber(const std::u16string& text);
    static double ParseFloatPrefix(const std::u16string& text);
    static double ParseIntPrefix(const std::u16string& text, std::int32_t start, std::int32_t radix, std::int32_t& end);
    static double BigIntegerToDouble(const DotNet::BigInteger& value);
    static std::int32_t ToInt32(const Avm2Value& value);
    static std::int32_t DoubleToInt32(double value) noexcept;
    static std::u16string ToString(const Avm2Value& value);
    static Avm2Value CoerceToNamedType(const Avm2Value& value, const std::u16string& typeName);
    // Coercion to a declared type: by its local name alone.
    static Avm2Value CoerceToNamedType(const Avm2Value& value, const AbcMultiname* type);
    // Builtin names convert; a class type must hold the value (TypeError
    // 1034) and must resolve (VerifyError 1014). No runtime: by name alone.
    static Avm2Value CoerceToType(const Avm2Value& value, const AbcMultiname* type, Avm2Runtime* runtime);
    static bool IsInstanceOfType(const Avm2Value& value, Avm2Class* cls, Avm2Runtime* runtime);
    static Avm2Exception MakeCoercionError(const Avm2Value& value, const AbcMultiname* type, Avm2Runtime* runtime);

    // The SWF version the number reader follows. Per thread: each worker's
    // runtime runs on its own thread and sets its own movie's version.
    static void SetParseSwfVersion(int version) noexcept;
    static int ParseSwfVersion() noexcept;

    // --- Number text ---
    static std::u16string IntToString(std::int32_t value);
    static std::u16string NumberToString(double value);
    // The same text as ASCII into buffer (at least kNumberTextCapacity
    // bytes); returns its length. Allocates nothing on the common paths.
    static constexpr int kNumberTextCapacity = 40;
    static int NumberToChars(double value, char* buffer);
    static std::u16string ToFixedLayout(const std::u16string& text);
    static void SplitExponent(const std::u16string& text, std::u16string& mantissa, std::int32_t& exponent);

    // --- Shortest round-trip digits (positive finite doubles) ---
    static std::u16string ShortestDigits(double x);
    static std::u16string FormatSignificant(double x, int digits);
    static bool ParseDecimalCandidate(const std::u16string& text, DotNet::BigInteger& digits, std::int32_t& exponent);
    static int CompareToMidpoint(const DotNet::BigInteger& c, std::int32_t e, std::uint64_t lo, std::uint64_t hi);
    static std::u16string ShortenDigits(const std::u16string& text, std::uint64_t pattern, double x);
    static void NearestCandidate(DotNet::BigInteger& c, std::int32_t e, std::uint64_t pattern, double x);
    static std::u16string DigitsToText(const DotNet::BigInteger& c, std::int32_t e);
    static std::u16string BigIntegerToDecimal(const DotNet::BigInteger& value);
    static std::optional<std::u16string> ExactSubnormalDigits(std::uint64_t pattern);
    static bool ParseExponent(const std::u16string& text, std::int32_t& exponent);

    // --- Equality and type names ---
    static std::u16string TypeOf(const Avm2Value& value);
    static bool StrictEquals(const Avm2Value& a, const Avm2Value& b);
    static bool LooseEquals(const Avm2Value& a, const Avm2Value& b);
    static std::u16string ToDebugString(const Avm2Value& value);

    bool IsUndefined() const noexcept { return Type == Avm2ValueType::Undefined; }
    bool IsNull() const noexcept { return Type == Avm2ValueType::Null; }
    bool IsNullOrUndefined() const noexcept { return Type <= Avm2ValueType::Null; }
    bool IsNumeric() const noexcept { return Type >= Avm2ValueType::Int && Type <= Avm2ValueType::Number; }
    bool IsString() const noexcept { return Type == Avm2ValueType::String; }
    bool IsObject() const noexcept { return Type == Avm2ValueType::Object; }
    // The object of an Object value, null otherwise.
    Avm2Object* AsObject() const noexcept;

    // Marks the collected object a String, Object or Namespace value holds.
    void Mark(GcTracer& tracer) const {
        if (Type >= Avm2ValueType::String) tracer.Mark(_reference);
    }

private:
    static Avm2Value Numeric(Avm2ValueType type, double number) noexcept {
        Avm2Value value;
        value._number = number;
        value.Type = type;
        return value;
    }
    static Avm2Value Reference(Avm2ValueType type, GcObject* reference) noexcept {
        Avm2Value value;
        value._reference = reference;
        value.Type = type;
        return value;
    }
};

static_assert(sizeof(Avm2Value) == 16, "a value is a payload word and a type byte");

// Carries a namespace as a value (type code 8). Marks nothing: the URI is
// an interned string of the name layer.
class Avm2NamespaceBox final : public GcObject {
public:
    explicit Avm2NamespaceBox(const AbcNamespace& ns) : Namespace(ns) {}
    static Avm2NamespaceBox* New(const AbcNamespace& ns);
    AbcNamespace Namespace;
};

}  // namespace Veltrane::Avm2
