// The ECMAScript conversions of values: to boolean, number, int and text,
// and the readers of numbers in text.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "avm2/runtime/Avm2Object.h"
#include "avm2/values/Avm2Rope.h"
#include "avm2/values/Avm2Value.h"
#include "base/BigInteger.h"
#include "base/Char.h"
#include "base/GcString.h"
#include "base/ScriptNumber.h"

namespace Veltrane::Avm2 {

namespace {

constexpr int kDefaultParseSwfVersion = 30;
thread_local int parseSwfVersion = kDefaultParseSwfVersion;

// Beyond this many bits a value is past the double range whatever follows,
// so the digit reader stops growing it (a megabyte of digits stays linear).
constexpr std::int64_t kInfiniteBits = 1153;

int DigitValue(char16_t unit) noexcept {
    if (unit >= u'0' && unit <= u'9') return unit - u'0';
    if (unit >= u'a' && unit <= u'z') return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'Z') return unit - u'A' + 10;
    return 99;
}

}  // namespace

void Avm2Value::SetParseSwfVersion(int version) noexcept { parseSwfVersion = version; }
int Avm2Value::ParseSwfVersion() noexcept { return parseSwfVersion; }

bool Avm2Value::ToBoolean(const Avm2Value& value) {
    switch (value.Type) {
    case Avm2ValueType::Undefined:
    case Avm2ValueType::Null: return false;
    case Avm2ValueType::Boolean: return value._number != 0.0;
    case Avm2ValueType::Int:
    case Avm2ValueType::UInt:
    case Avm2ValueType::Number: return value._number != 0.0 && !std::isnan(value._number);
    case Avm2ValueType::String: {
        const GcObject* string = value._reference;
        if (string == nullptr) return false;
        if (string->stringKind == 2) return true;
        if (string->stringKind == 1) return !static_cast<const GcString*>(string)->Text.empty();
        return false;
    }
    default: return true;
    }
}

double Avm2Value::ToNumber(const Avm2Value& value) {
    switch (value.Type) {
    case Avm2ValueType::Undefined: return std::numeric_limits<double>::quiet_NaN();
    case Avm2ValueType::Null: return 0.0;
    case Avm2ValueType::Boolean:
    case Avm2ValueType::Int:
    case Avm2ValueType::UInt:
    case Avm2ValueType::Number: return value._number;
    case Avm2ValueType::String: return StringToNumber(GcStringText(value._reference));
    case Avm2ValueType::Object: {
        Avm2Object* object = value.AsObject();
        if (object == nullptr) return std::numeric_limits<double>::quiet_NaN();
        const Avm2Value primitive = object->DefaultValue(false);
        if (primitive.Type == Avm2ValueType::Object) return std::numeric_limits<double>::quiet_NaN();
        if (primitive.Type >= Avm2ValueType::Boolean && primitive.Type <= Avm2ValueType::Number)
            return primitive._number;
        return ToNumber(primitive);
    }
    default: return std::numeric_limits<double>::quiet_NaN();
    }
}

double Avm2Value::StringToNumber(const std::u16string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && Char::IsWhiteSpace(text[begin])) ++begin;
    while (end > begin && Char::IsWhiteSpace(text[end - 1])) --end;
    if (begin == end) return 0.0;
    const char16_t first = text[begin];
    const std::size_t signLength = first == u'+' || first == u'-' ? 1 : 0;
    const std::size_t afterSign = begin + signLength;
    if (end - begin > signLength + 1 && text[afterSign] == u'0' &&
        (text[afterSign + 1] == u'x' || text[afterSign + 1] == u'X')) {
        const std::u16string trimmed = text.substr(0, end);
        std::int32_t digitsEnd = 0;
        const auto start = static_cast<std::int32_t>(afterSign + 2);
        const double value = ParseIntPrefix(trimmed, start, 16, digitsEnd);
        if (digitsEnd == start || static_cast<std::size_t>(digitsEnd) != end)
            return std::numeric_limits<double>::quiet_NaN();
        return first == u'-' ? -value : value;
    }
    double result = 0.0;
    if (!DotNet::ParseAvm2Decimal(text.data() + begin, static_cast<std::int32_t>(end - begin), parseSwfVersion, true,
                                  &result))
        return std::numeric_limits<double>::quiet_NaN();
    if (result == 0.0 && first == u'-') return -0.0;
    return result;
}

double Avm2Value::ParseFloatPrefix(const std::u16string& text) {
    double result = 0.0;
    if (DotNet::ParseAvm2Decimal(text.data(), static_cast<std::int32_t>(text.size()), parseSwfVersion, false, &result))
        return result;
    return std::numeric_limits<double>::quiet_NaN();
}

double Avm2Value::ParseIntPrefix(const std::u16string& text, std::int32_t start, std::int32_t radix,
                                 std::int32_t& end) {
    end = start;
    if (start < 0 || static_cast<std::size_t>(start) >= text.size()) return 0.0;
    constexpr std::uint64_t kExactLimit = std::uint64_t{1} << 53;
    std::uint64_t small = 0;
    DotNet::BigInteger big;
    bool usingBig = false;
    bool infinite = false;
    std::size_t i = static_cast<std::size_t>(start);
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i]);
        if (digit >= radix) break;
        if (infinite) continue;
        if (!usingBig) {
            small = small * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
            if (small >= kExactLimit) {
                big = DotNet::BigInteger(small);
                usingBig = true;
            }
        } else {
            big = DotNet::BigInteger::Add(DotNet::BigInteger::Multiply(big, DotNet::BigInteger(radix)),
                                          DotNet::BigInteger(digit));
            infinite = big.GetBitLength() > kInfiniteBits;
        }
    }
    end = static_cast<std::int32_t>(i);
    if (infinite) return std::numeric_limits<double>::infinity();
    return usingBig ? BigIntegerToDouble(big) : static_cast<double>(small);
}

double Avm2Value::BigIntegerToDouble(const DotNet::BigInteger& value) {
    if (value.IsZero()) return 0.0;
    const std::int64_t bits = value.GetBitLength();
    if (bits > kInfiniteBits) return std::numeric_limits<double>::infinity();
    if (bits <= 53) return static_cast<double>(value.ToUInt64());
    const std::int64_t dropped = bits - 53;
    std::uint64_t kept = DotNet::BigInteger::ShiftRight(value, dropped).ToUInt64();
    const DotNet::BigInteger rest =
        DotNet::BigInteger::Subtract(value, DotNet::BigInteger::ShiftLeft(DotNet::BigInteger(kept), dropped));
    const DotNet::BigInteger half = DotNet::BigInteger::ShiftLeft(DotNet::BigInteger(std::uint64_t{1}), dropped - 1);
    const int order = DotNet::BigInteger::Compare(rest, half);
    if (order > 0 || (order == 0 && (kept & 1) != 0)) ++kept;
    return std::ldexp(static_cast<double>(kept), static_cast<int>(dropped));
}

std::int32_t Avm2Value::DoubleToInt32(double number) noexcept {
    if (!std::isfinite(number)) return 0;
    if (number >= -2147483648.0 && number < 2147483648.0) return static_cast<std::int32_t>(number);
    if (number > -9.2e18 && number < 9.2e18)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(number)));
    double reduced = std::fmod(std::trunc(number), 4294967296.0);
    if (reduced < 0) reduced += 4294967296.0;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(reduced));
}

std::int32_t Avm2Value::ToInt32(const Avm2Value& value) {
    if (value.Type == Avm2ValueType::Int) return static_cast<std::int32_t>(value._number);
    if (value.Type >= Avm2ValueType::Boolean && value.Type <= Avm2ValueType::Number)
        return DoubleToInt32(value._number);
    return DoubleToInt32(ToNumber(value));
}

std::u16string Avm2Value::ToString(const Avm2Value& value) {
    switch (value.Type) {
    case Avm2ValueType::Undefined: return u"undefined";
    case Avm2ValueType::Null: return u"null";
    case Avm2ValueType::Boolean: return value._number != 0.0 ? u"true" : u"false";
    case Avm2ValueType::Int: return IntToString(static_cast<std::int32_t>(value._number));
    case Avm2ValueType::UInt: {
        if (value._number <= 32767) return IntToString(static_cast<std::int32_t>(value._number));
        const std::string digits = std::to_string(static_cast<std::uint32_t>(value._number));
        return std::u16string(digits.begin(), digits.end());
    }
    case Avm2ValueType::Number: return NumberToString(value._number);
    case Avm2ValueType::String: return GcStringText(value._reference);
    case Avm2ValueType::Object: {
        Avm2Object* object = value.AsObject();
        if (object == nullptr) return u"null";
        const Avm2Value primitive = object->DefaultValue(true);
        if (primitive.Type == Avm2ValueType::Object) return u"[object Object]";
        return ToString(primitive);
    }
    case Avm2ValueType::Namespace: {
        AbcNamespace ns;
        if (TryGetNamespace(value, ns)) return ns.GetUri();
        if (value._reference != nullptr && value._reference->stringKind == 1)
            return static_cast<GcString*>(value._reference)->Text;
        return std::u16string();
    }
    default: return std::u16string();
    }
}

Avm2Value Avm2Value::CoerceToNamedType(const Avm2Value& value, const std::u16string& typeName) {
    if (typeName == u"int") return FromInt(ToInt32(value));
    if (typeName == u"uint") return FromUInt(static_cast<std::uint32_t>(ToInt32(value)));
    if (typeName == u"Number") {
        if (value.Type >= Avm2ValueType::Boolean && value.Type <= Avm2ValueType::Number) {
            Avm2Value number = value;
            number.Type = Avm2ValueType::Number;
            return number;
        }
        return FromNumber(ToNumber(value));
    }
    if (typeName == u"Boolean") return FromBool(ToBoolean(value));
    if (typeName == u"String") {
        if (value.IsNullOrUndefined()) return Null();
        if (value.Type == Avm2ValueType::String) return value;
        return FromString(ToString(value));
    }
    if (typeName == u"*") return value;
    return value.IsNullOrUndefined() ? Null() : value;
}

}  // namespace Veltrane::Avm2
