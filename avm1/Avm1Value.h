// The ActionScript 1/2 script value, its strings and its conversions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/GcObject.h"
#include "base/GcString.h"

namespace Veltrane {
class GcTracer;
}  // namespace Veltrane

namespace Veltrane::Avm2 {

// Lazy concatenation of two strings (flat GcString or rope), string kind 2.
// Flattening happens once, iteratively, and drops both children.
class Avm2Rope final : public GcObject {
public:
    ~Avm2Rope() override = default;
    void Trace(GcTracer& tracer) override;

    static Avm2Rope* Create(GcObject* left, GcObject* right, int32_t length);
    static const std::u16string& Flatten(Avm2Rope* rope);

    int32_t length = 0;
    GcObject* left = nullptr;
    GcObject* right = nullptr;
    std::u16string flatText;
    bool flattened = false;

    // Made by GcNew only.
    Avm2Rope() = default;
};

// Length in UTF-16 units of a flat string or a rope; 0 for null and others.
int32_t GcStringLength(const GcObject* reference) noexcept;
// Text of a flat string or a rope (flattened); empty for null and others.
const std::u16string& GcStringText(GcObject* reference);

}  // namespace Veltrane::Avm2

namespace Veltrane::Avm1 {

class Avm1Context;
class Avm1Object;

enum class Avm1ValueType : uint8_t { Undefined = 0, Null = 1, Boolean = 2, Number = 3, String = 4, Object = 5 };

// A plain copyable value: it owns nothing. Containers that hold values trace
// their references for the collector. All-zero is undefined.
struct Avm1Value {
    double _number = 0.0;
    GcObject* _ref = nullptr;
    Avm1ValueType Type = Avm1ValueType::Undefined;
    uint8_t _isRope = 0;

    static Avm1Value Undefined() { return {}; }
    static Avm1Value Null() { return Make(Avm1ValueType::Null, 0.0, nullptr); }
    static Avm1Value Boolean(bool value) { return Make(Avm1ValueType::Boolean, value ? 1.0 : 0.0, nullptr); }
    static Avm1Value Number(double value) { return Make(Avm1ValueType::Number, value, nullptr); }
    static Avm1Value Object(Avm1Object* object);
    static Avm1Value EmptyString();

    static Avm1Value FromString(std::u16string text);
    static Avm1Value FromText(const char16_t* text);
    static Avm1Value FromGcString(GcString* string);

    bool IsUndefined() const noexcept { return Type == Avm1ValueType::Undefined || static_cast<uint8_t>(Type) > 5; }
    bool IsNull() const noexcept { return Type == Avm1ValueType::Null; }
    bool IsString() const noexcept { return Type == Avm1ValueType::String; }
    bool IsNumber() const noexcept { return Type == Avm1ValueType::Number; }
    bool IsObject() const noexcept { return Type == Avm1ValueType::Object; }
    // The object of an Object value, else null (defined inline with
    // Avm1Object, whose header every caller includes).
    inline Avm1Object* AsObject() const noexcept;

    // Text of a String (ropes flattened); the static empty text otherwise.
    static const std::u16string& AsString(const Avm1Value& value) {
        if (value.Type == Avm1ValueType::String && value._ref != nullptr && value._isRope == 0)
            return static_cast<const GcString*>(value._ref)->Text;
        return AsStringSlow(value);
    }
    static const std::u16string& AsStringRef(const Avm1Value& value) { return AsString(value); }
    // Length of a String without flattening.
    static int32_t StringLength(const Avm1Value& value) noexcept;

    // Longest script string; a longer concatenation throws
    // InvalidOperationException (the interpreter halts on it).
    static constexpr int64_t MaxStringLength = 2147483647;
    static constexpr int32_t RopeThreshold = 1024;
    static Avm1Value ConcatStrings(const Avm1Value& left, const Avm1Value& right);
    static Avm1Value ConcatText(const Avm1Value& value, const char16_t* characters, std::size_t count, bool prepend);

    static GcString* CachedIntegerString(uint32_t n);
    static std::u16string IntegerToString(int32_t n);
    static std::u16string IntegerToText(int64_t n);
    static bool TryGetIndex(double x, int32_t& index) noexcept;
    // A copy whose NaN is quiet (signalling NaN payloads do not leak out).
    static Avm1Value CopyCanonical(const Avm1Value& value) noexcept {
        Avm1Value copy = value;
        if (copy.Type == Avm1ValueType::Number && copy._number != copy._number) {
            uint64_t bits;
            std::memcpy(&bits, &copy._number, sizeof bits);
            bits |= uint64_t{1} << 51;
            std::memcpy(&copy._number, &bits, sizeof bits);
        }
        return copy;
    }

    static std::u16string ToString(const Avm1Value& value, Avm1Context* context);
    static std::u16string NumberToString(double x);
    static double ToNumber(const Avm1Value& value, Avm1Context* context);
    static double ParseNumber(const char16_t* text, int32_t length, int swfVersion);
    static bool StringToBoolean(const Avm1Value& value, int swfVersion);
    static int32_t ToInt32(const Avm1Value& value, Avm1Context* context);
    static int32_t DoubleToInt32(double number) noexcept;
    static std::u16string TypeOf(const Avm1Value& value);
    static bool StrictEquals(const Avm1Value& a, const Avm1Value& b);
    static bool LooseEquals(const Avm1Value& a, const Avm1Value& b, Avm1Context* context);
    static bool AbstractEquals(const Avm1Value& a, const Avm1Value& b, Avm1Context* context);

    // Full conversions used by builtins: strings and numbers included.
    static std::u16string ToText(const Avm1Value& value, Avm1Context* context);
    static double ToDouble(const Avm1Value& value, Avm1Context* context);
    static bool ToBoolean(const Avm1Value& value, Avm1Context* context);

private:
    static const std::u16string& AsStringSlow(const Avm1Value& value);
    static Avm1Value Make(Avm1ValueType type, double number, GcObject* reference) {
        Avm1Value value;
        value.Type = type;
        value._number = number;
        value._ref = reference;
        return value;
    }
};

// The SWF version rules use: the context's current version, 7 without one.
int SwfVersionOf(const Avm1Context* context) noexcept;

}  // namespace Veltrane::Avm1
