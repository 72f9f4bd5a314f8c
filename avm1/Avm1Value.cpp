#include "avm1/Avm1Value.h"

#include <array>
#include <cmath>
#include <cstring>
#include <typeinfo>
#include <utility>
#include <vector>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1Object.h"
#include "base/Exception.h"
#include "base/GcHeap.h"
#include "base/GcString.h"
#include "base/GcTracer.h"
#include "base/ScriptNumber.h"

namespace Veltrane::Avm2 {

void Avm2Rope::Trace(GcTracer& tracer) {
    tracer.Mark(left);
    tracer.Mark(right);
}

Avm2Rope* Avm2Rope::Create(GcObject* left, GcObject* right, int32_t length) {
    Avm2Rope* rope = GcNew<Avm2Rope>();
    rope->left = left;
    rope->right = right;
    rope->length = length;
    rope->stringKind = 2;
    return rope;
}

// Writes from the end backwards with an explicit stack, so that ropes of any
// depth flatten without native recursion.
const std::u16string& Avm2Rope::Flatten(Avm2Rope* rope) {
    if (rope->flattened) return rope->flatText;
    std::u16string buffer(static_cast<std::size_t>(std::max(rope->length, 0)), u'\0');
    std::size_t position = buffer.size();
    std::vector<GcObject*> stack{rope->left, rope->right};
    while (!stack.empty()) {
        GcObject* part = stack.back();
        stack.pop_back();
        if (part == nullptr) continue;
        const std::u16string* text = nullptr;
        if (part->stringKind == 1) {
            text = &static_cast<GcString*>(part)->Text;
        } else if (part->stringKind == 2) {
            Avm2Rope* inner = static_cast<Avm2Rope*>(part);
            if (inner->flattened) {
                text = &inner->flatText;
            } else {
                stack.push_back(inner->left);
                stack.push_back(inner->right);
                continue;
            }
        } else {
            continue;
        }
        const std::size_t count = std::min(text->size(), position);
        position -= count;
        std::memcpy(buffer.data() + position, text->data() + (text->size() - count), count * sizeof(char16_t));
    }
    rope->flatText = std::move(buffer);
    rope->flattened = true;
    rope->left = nullptr;
    rope->right = nullptr;
    return rope->flatText;
}

int32_t GcStringLength(const GcObject* reference) noexcept {
    if (reference == nullptr) return 0;
    if (reference->stringKind == 2) return static_cast<const Avm2Rope*>(reference)->length;
    if (reference->stringKind == 1) return static_cast<int32_t>(static_cast<const GcString*>(reference)->Text.size());
    return 0;
}

const std::u16string& GcStringText(GcObject* reference) {
    static const std::u16string empty;
    if (reference == nullptr) return empty;
    if (reference->stringKind == 2) return Avm2Rope::Flatten(static_cast<Avm2Rope*>(reference));
    if (reference->stringKind == 1) return static_cast<GcString*>(reference)->Text;
    return empty;
}

}  // namespace Veltrane::Avm2

namespace Veltrane::Avm1 {

namespace Avm1ValueDetail {

const std::u16string& EmptyText() {
    static const std::u16string empty;
    return empty;
}

std::u16string Widen(const char* text) {
    std::u16string result;
    while (*text != 0) result.push_back(static_cast<char16_t>(*text++));
    return result;
}

bool Below(const Avm1Context* context, int version) { return context != nullptr && SwfVersionOf(context) < version; }

// 10^n applied by binary powers, in the order the digit generator expects.
double Scale(double value, int32_t n) {
    double power = 10.0;
    uint32_t bits = static_cast<uint32_t>(n < 0 ? -static_cast<int64_t>(n) : n);
    while (bits != 0) {
        if (bits & 1u) value = n > 0 ? value * power : value / power;
        power *= power;
        bits >>= 1;
    }
    return value;
}

int32_t Trunc32(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return value > 0 ? 2147483647 : -2147483647 - 1;
    return static_cast<int32_t>(value);
}

// Both operands are script-sized; the integer cache is per thread so that
// workers hosting their own movies never share it.
struct IntegerCache {
    std::array<GcString*, 4096> strings{};
};

IntegerCache& Cache() {
    thread_local IntegerCache cache;
    return cache;
}

Avm1Value ValueOfObject(Avm1Object* object, Avm1Context* context) {
    if (object == nullptr) return Avm1Value::Undefined();
    return object->ValueOf(context);
}

bool IsClipObject(const Avm1Value& value) {
    Avm1Object* object = value.AsObject();
    return object != nullptr && object->isDisplayWrapper != 0;
}

}  // namespace Avm1ValueDetail

int SwfVersionOf(const Avm1Context* context) noexcept { return context == nullptr ? 7 : context->RunningSwfVersion(); }

Avm1Value Avm1Value::Object(Avm1Object* object) { return Make(Avm1ValueType::Object, 0.0, object); }

Avm1Value Avm1Value::EmptyString() {
    static const Avm1Value empty = Make(Avm1ValueType::String, 0.0, GcString::Empty());
    return empty;
}

Avm1Value Avm1Value::FromString(std::u16string text) {
    if (text.empty()) return EmptyString();
    return Make(Avm1ValueType::String, 0.0, GcString::New(std::move(text)));
}

Avm1Value Avm1Value::FromText(const char16_t* text) {
    if (text == nullptr) return Null();
    if (*text == 0) return EmptyString();
    return FromString(std::u16string(text));
}

Avm1Value Avm1Value::FromGcString(GcString* string) {
    if (string == nullptr) return Null();
    return Make(Avm1ValueType::String, 0.0, string);
}

const std::u16string& Avm1Value::AsStringSlow(const Avm1Value& value) {
    if (value.Type != Avm1ValueType::String || value._ref == nullptr) return Avm1ValueDetail::EmptyText();
    if (value._isRope != 0) return Avm2::Avm2Rope::Flatten(static_cast<Avm2::Avm2Rope*>(value._ref));
    return static_cast<GcString*>(value._ref)->Text;
}

int32_t Avm1Value::StringLength(const Avm1Value& value) noexcept {
    if (value.Type != Avm1ValueType::String) return 0;
    return Avm2::GcStringLength(value._ref);
}

Avm1Value Avm1Value::ConcatStrings(const Avm1Value& left, const Avm1Value& right) {
    GcObject* leftRef = left._ref != nullptr ? left._ref : GcString::Empty();
    GcObject* rightRef = right._ref != nullptr ? right._ref : GcString::Empty();
    const int64_t total = static_cast<int64_t>(Avm2::GcStringLength(leftRef)) + Avm2::GcStringLength(rightRef);
    // Flat joins past the int32 length would wrap; the script is stopped instead.
    if (total > MaxStringLength) throw InvalidOperationException("A string would grow past 2147483647 characters.");
    if (total >= RopeThreshold) {
        Avm1Value result =
            Make(Avm1ValueType::String, 0.0, Avm2::Avm2Rope::Create(leftRef, rightRef, static_cast<int32_t>(total)));
        result._isRope = 1;
        return result;
    }
    std::u16string joined = AsString(left);
    joined += AsString(right);
    return FromString(std::move(joined));
}

Avm1Value Avm1Value::ConcatText(const Avm1Value& value, const char16_t* characters, std::size_t count, bool prepend) {
    const int64_t total = static_cast<int64_t>(count) + StringLength(value);
    if (total > MaxStringLength) throw InvalidOperationException("A string would grow past 2147483647 characters.");
    if (total < RopeThreshold) {
        std::u16string text(characters, count);
        if (prepend) {
            text += AsString(value);
        } else {
            text.insert(0, AsString(value));
        }
        return FromString(std::move(text));
    }
    const Avm1Value part = count > 0 ? FromGcString(GcString::NewFromChars(characters, count)) : EmptyString();
    return prepend ? ConcatStrings(part, value) : ConcatStrings(value, part);
}

GcString* Avm1Value::CachedIntegerString(uint32_t n) {
    if (n >= 4096) return GcString::New(IntegerToText(n));
    GcString*& entry = Avm1ValueDetail::Cache().strings[n];
    if (entry == nullptr) entry = GcString::NewPinned(IntegerToText(n));
    return entry;
}

std::u16string Avm1Value::IntegerToString(int32_t n) {
    if (n >= 0 && n < 4096) return CachedIntegerString(static_cast<uint32_t>(n))->Text;
    return IntegerToText(n);
}

std::u16string Avm1Value::IntegerToText(int64_t n) {
    char16_t digits[24];
    std::size_t position = sizeof digits / sizeof digits[0];
    uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    do {
        digits[--position] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (n < 0) digits[--position] = u'-';
    return std::u16string(digits + position, sizeof digits / sizeof digits[0] - position);
}

bool Avm1Value::TryGetIndex(double x, int32_t& index) noexcept {
    if (x == std::floor(x) && x >= 0 && x < 2147483647.0) {
        index = static_cast<int32_t>(x);
        return true;
    }
    index = -1;
    return false;
}

std::u16string Avm1Value::ToString(const Avm1Value& value, Avm1Context* context) {
    switch (value.Type) {
    case Avm1ValueType::Undefined: return context == nullptr || SwfVersionOf(context) >= 7 ? u"undefined" : u"";
    case Avm1ValueType::Null: return u"null";
    case Avm1ValueType::Boolean:
        if (context != nullptr && SwfVersionOf(context) <= 4) return value._number != 0 ? u"1" : u"0";
        return value._number != 0 ? u"true" : u"false";
    case Avm1ValueType::Number: return NumberToString(value._number);
    case Avm1ValueType::String: return u"";
    case Avm1ValueType::Object:
        if (value._ref == nullptr) return u"null";
        return value.AsObject()->ToStringValue(context);
    }
    return u"";
}

std::u16string Avm1Value::NumberToString(double x) {
    if (std::isnan(x)) return u"NaN";
    if (std::isinf(x)) return x > 0 ? u"Infinity" : u"-Infinity";
    if (x == 0) return u"0";
    if (x == std::trunc(x) && x >= -2147483648.0 && x <= 2147483647.0) return IntegerToString(static_cast<int32_t>(x));
    if (x < 0) return u"-" + NumberToString(-x);
    const double a = x;
    uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    int32_t biased = static_cast<int32_t>((bits >> 52) & 0x7FF);
    int32_t e2;
    if (biased != 0) {
        e2 = biased - 1023;
    } else {
        const double scaled = a * 18014398509481980.0;
        uint64_t scaledBits;
        std::memcpy(&scaledBits, &scaled, sizeof scaledBits);
        e2 = static_cast<int32_t>((scaledBits >> 52) & 0x7FF) - 1077;
    }
    const double t = e2 * 0.301029995663981;
    int32_t e = static_cast<int32_t>(std::trunc(t + std::copysign(0.49999999999999994, t)));
    double m = Avm1ValueDetail::Scale(a, -e);
    if (Avm1ValueDetail::Trunc32(m) >= 10) {
        m = Avm1ValueDetail::Scale(a, -e - 1);
        e += 1;
    } else if (Avm1ValueDetail::Trunc32(m) == 0) {
        const double shifted = Avm1ValueDetail::Scale(a, 1 - e);
        if (Avm1ValueDetail::Trunc32(shifted) >= 10) {
            m = Avm1ValueDetail::Scale(a, -e);
        } else {
            m = shifted;
            e -= 1;
        }
    }
    double v = m;
    auto nextDigit = [&v]() {
        int32_t digit = Avm1ValueDetail::Trunc32(v);
        if (digit < 0) digit = 0;
        if (digit > 9) digit = 9;
        v = (v - digit) * 10.0;
        return static_cast<char16_t>(u'0' + digit);
    };
    std::u16string text;
    bool exponentForm = false;
    if (e >= 15) {
        exponentForm = true;
        text.push_back(nextDigit());
        text.push_back(u'.');
        for (int i = 0; i < 14; ++i) text.push_back(nextDigit());
    } else if (e >= 0) {
        text.push_back(u'0');
        for (int i = 0; i < e + 1; ++i) text.push_back(nextDigit());
        text.push_back(u'.');
        if (e < 14) {
            for (int i = 0; i < 14 - e; ++i) text.push_back(nextDigit());
        }
    } else if (e >= -5) {
        text += u"00.";
        for (int i = 0; i < -e - 1; ++i) text.push_back(u'0');
        for (int i = 0; i < 15; ++i) text.push_back(nextDigit());
    } else {
        exponentForm = true;
        text.push_back(u'0');
        const char16_t first = nextDigit();
        if (first != u'0') text.push_back(first);
        text.push_back(u'.');
        for (int i = 0; i < 14; ++i) text.push_back(nextDigit());
    }
    if (Avm1ValueDetail::Trunc32(v) >= 5) {
        for (std::size_t i = text.size(); i-- > 0;) {
            if (text[i] == u'.') continue;
            if (text[i] == u'9') {
                text[i] = u'0';
                continue;
            }
            text[i] = static_cast<char16_t>(text[i] + 1);
            break;
        }
    }
    while (!text.empty() && text.back() == u'0') text.pop_back();
    if (!text.empty() && text.back() == u'.') text.pop_back();
    if (exponentForm) {
        std::size_t zeros = 0;
        while (zeros < text.size() && text[zeros] == u'0') ++zeros;
        text.erase(0, zeros);
        if (text.empty()) {
            text = u"1";
            e += 1;
        } else if (text.size() > 1 && text.find_first_not_of(u'0', 1) == std::u16string::npos) {
            e += static_cast<int32_t>(text.size() - 1);
            text.resize(1);
        }
        text += e >= 0 ? u"e+" : u"e-";
        text += IntegerToText(e < 0 ? -static_cast<int64_t>(e) : e);
    }
    if (text.size() >= 2 && text[0] == u'0' && text[1] != u'.') text.erase(0, 1);
    return text;
}

double Avm1Value::ToNumber(const Avm1Value& value, Avm1Context* context) {
    switch (value.Type) {
    case Avm1ValueType::Undefined:
    case Avm1ValueType::Null: return Avm1ValueDetail::Below(context, 7) ? 0.0 : std::nan("");
    case Avm1ValueType::Boolean:
    case Avm1ValueType::Number: return std::nan("");
    case Avm1ValueType::String: {
        const std::u16string& text = AsString(value);
        return ParseNumber(text.data(), static_cast<int32_t>(text.size()), SwfVersionOf(context));
    }
    case Avm1ValueType::Object: {
        Avm1Object* object = value.AsObject();
        if (object == nullptr) return std::nan("");
        const Avm1Value result = object->ValueOf(context);
        if (result.Type == Avm1ValueType::Object) return Avm1ValueDetail::Below(context, 5) ? 0.0 : std::nan("");
        if (result.Type == Avm1ValueType::Boolean || result.Type == Avm1ValueType::Number) return result._number;
        return ToNumber(result, context);
    }
    }
    return std::nan("");
}

double Avm1Value::ParseNumber(const char16_t* text, int32_t length, int swfVersion) {
    if (swfVersion < 6) {
        const double result = DotNet::ParseAvm1Decimal(text, length, swfVersion == 5);
        if (swfVersion <= 4 && std::isnan(result)) return 0.0;
        return result;
    }
    const int32_t s = length > 0 && (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
    if (s < length && text[s] == u'0' && s + 1 < length && (text[s + 1] == u'x' || text[s + 1] == u'X')) {
        int32_t index = 2;
        bool negative = false;
        if (index < length && (text[index] == u'+' || text[index] == u'-')) {
            negative = text[index] == u'-';
            index = 3;
        }
        if (index >= length) return std::nan("");
        uint32_t accumulator = 0;
        for (; index < length; ++index) {
            const char16_t c = text[index];
            uint32_t digit;
            if (c >= u'0' && c <= u'9') {
                digit = c - u'0';
            } else if (c >= u'a' && c <= u'f') {
                digit = c - u'a' + 10;
            } else if (c >= u'A' && c <= u'F') {
                digit = c - u'A' + 10;
            } else {
                return std::nan("");
            }
            accumulator = negative ? accumulator * 16u - digit : accumulator * 16u + digit;
        }
        return static_cast<double>(static_cast<int32_t>(accumulator));
    }
    if (s < length && text[s] == u'0') {
        bool octal = true;
        for (int32_t i = s + 1; i < length; ++i) {
            if (text[i] < u'0' || text[i] > u'7') {
                octal = false;
                break;
            }
        }
        if (octal) {
            const bool negative = text[0] == u'-';
            uint32_t accumulator = 0;
            for (int32_t i = s; i < length; ++i) {
                const uint32_t digit = text[i] - u'0';
                accumulator = negative ? accumulator * 8u - digit : accumulator * 8u + digit;
            }
            return static_cast<double>(static_cast<int32_t>(accumulator));
        }
    }
    return DotNet::ParseAvm1Decimal(text, length, true);
}

bool Avm1Value::StringToBoolean(const Avm1Value& value, int swfVersion) {
    const std::u16string& text = AsString(value);
    if (swfVersion >= 7) return !text.empty();
    const double number = ParseNumber(text.data(), static_cast<int32_t>(text.size()), swfVersion);
    return number != 0 && !std::isnan(number);
}

int32_t Avm1Value::DoubleToInt32(double number) noexcept {
    if (!std::isfinite(number)) return 0;
    const double truncated = std::trunc(number);
    const double reduced = std::fmod(truncated, 4294967296.0);
    const uint32_t bits = static_cast<uint32_t>(static_cast<int64_t>(reduced < 0 ? reduced + 4294967296.0 : reduced));
    return static_cast<int32_t>(bits);
}

int32_t Avm1Value::ToInt32(const Avm1Value& value, Avm1Context* context) {
    const double number = value.Type == Avm1ValueType::Boolean || value.Type == Avm1ValueType::Number
                              ? value._number
                              : ToNumber(value, context);
    return DoubleToInt32(number);
}

std::u16string Avm1Value::TypeOf(const Avm1Value& value) {
    switch (value.Type) {
    case Avm1ValueType::Null: return u"null";
    case Avm1ValueType::Boolean: return u"boolean";
    case Avm1ValueType::Number: return u"number";
    case Avm1ValueType::String: return u"string";
    case Avm1ValueType::Object: {
        Avm1Object* object = value.AsObject();
        if (object == nullptr) return u"object";
        if (typeid(*object) == typeid(Avm1Function)) return u"function";
        if (object->IsMovieClip()) return u"movieclip";
        return u"object";
    }
    default: return u"undefined";
    }
}

bool Avm1Value::StrictEquals(const Avm1Value& a, const Avm1Value& b) {
    if (a.Type != b.Type || static_cast<uint8_t>(a.Type) > 5) return false;
    switch (a.Type) {
    case Avm1ValueType::Undefined:
    case Avm1ValueType::Null: return true;
    case Avm1ValueType::Boolean: return a._number == b._number;
    case Avm1ValueType::Number:
        if (a._number == b._number) return true;
        if (std::isnan(a._number) && std::isnan(b._number)) {
            return std::memcmp(&a._number, &b._number, sizeof(double)) == 0;
        }
        return false;
    case Avm1ValueType::String:
        if (StringLength(a) != StringLength(b)) return false;
        return AsString(a) == AsString(b);
    case Avm1ValueType::Object: return a._ref == b._ref;
    }
    return false;
}

bool Avm1Value::LooseEquals(const Avm1Value& a, const Avm1Value& b, Avm1Context* context) {
    if (context != nullptr && SwfVersionOf(context) <= 5) {
        const Avm1Value right =
            b.Type == Avm1ValueType::Object ? Avm1ValueDetail::ValueOfObject(b.AsObject(), context) : b;
        const Avm1Value left =
            a.Type == Avm1ValueType::Object ? Avm1ValueDetail::ValueOfObject(a.AsObject(), context) : a;
        return AbstractEquals(left, right, context);
    }
    return AbstractEquals(a, b, context);
}

bool Avm1Value::AbstractEquals(const Avm1Value& first, const Avm1Value& second, Avm1Context* context) {
    Avm1Value a = first;
    Avm1Value b = second;
    // Each restart replaces an object or a boolean; a handful of rounds ends it.
    for (int round = 0; round < 8; ++round) {
        if (static_cast<uint8_t>(a.Type) < 2 && static_cast<uint8_t>(b.Type) < 2) return true;
        if (a.Type == Avm1ValueType::Object && b.Type == Avm1ValueType::Object && a._ref != b._ref) {
            const bool aClip = Avm1ValueDetail::IsClipObject(a);
            const bool bClip = Avm1ValueDetail::IsClipObject(b);
            if (aClip != bClip) {
                Avm1Value& other = aClip ? b : a;
                other = Avm1ValueDetail::ValueOfObject(other.AsObject(), context);
                if (other.Type == Avm1ValueType::Object && !Avm1ValueDetail::IsClipObject(other)) return false;
                continue;
            }
        }
        if (a.Type == b.Type) {
            if (a.Type != Avm1ValueType::Object || a._ref == b._ref) return StrictEquals(a, b);
            if (Avm1ValueDetail::IsClipObject(a) && Avm1ValueDetail::IsClipObject(b)) {
                return a.AsObject()->ToStringValue(context) == b.AsObject()->ToStringValue(context);
            }
            return false;
        }
        if (a.Type == Avm1ValueType::Boolean) {
            a.Type = Avm1ValueType::Number;
            continue;
        }
        if (b.Type == Avm1ValueType::Boolean) {
            b.Type = Avm1ValueType::Number;
            continue;
        }
        if (a.Type == Avm1ValueType::Number && b.Type == Avm1ValueType::String)
            return a._number == ToNumber(b, context);
        if (a.Type == Avm1ValueType::String && b.Type == Avm1ValueType::Number)
            return ToNumber(a, context) == b._number;
        if (a.Type == Avm1ValueType::Object) {
            a = Avm1ValueDetail::ValueOfObject(a.AsObject(), context);
            if (a.Type == Avm1ValueType::Object) return false;
            continue;
        }
        if (b.Type == Avm1ValueType::Object) {
            b = Avm1ValueDetail::ValueOfObject(b.AsObject(), context);
            if (b.Type == Avm1ValueType::Object) return false;
            continue;
        }
        return false;
    }
    return false;
}

std::u16string Avm1Value::ToText(const Avm1Value& value, Avm1Context* context) {
    if (value.Type == Avm1ValueType::String) return AsString(value);
    return ToString(value, context);
}

double Avm1Value::ToDouble(const Avm1Value& value, Avm1Context* context) {
    if (value.Type == Avm1ValueType::Number || value.Type == Avm1ValueType::Boolean) return value._number;
    return ToNumber(value, context);
}

bool Avm1Value::ToBoolean(const Avm1Value& value, Avm1Context* context) {
    switch (value.Type) {
    case Avm1ValueType::Boolean: return value._number != 0;
    case Avm1ValueType::Number: return value._number != 0 && !std::isnan(value._number);
    case Avm1ValueType::String: return StringToBoolean(value, SwfVersionOf(context));
    case Avm1ValueType::Object: return value._ref != nullptr;
    default: return false;
    }
}

}  // namespace Veltrane::Avm1
