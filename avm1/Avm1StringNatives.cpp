#include <algorithm>
#include <cmath>
#include <limits>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1PrimitiveObject.h"
#include "base/SwfCaseMapping.h"

namespace Veltrane::Avm1 {

const char16_t* const Avm1Builtins::StringMethodNames[13] = {
    u"valueOf", u"toString",    u"toUpperCase", u"toLowerCase", u"charAt", u"charCodeAt", u"concat",
    u"indexOf", u"lastIndexOf", u"slice",       u"substring",   u"split",  u"substr",
};

namespace Avm1StringDetail {

enum Method : int32_t {
    ValueOf,
    ToString,
    ToUpperCase,
    ToLowerCase,
    CharAt,
    CharCodeAt,
    Concat,
    IndexOf,
    LastIndexOf,
    Slice,
    Substring,
    Split,
    Substr,
};

std::u16string Text(const Avm1Value& value, Avm1Context* context) {
    if (value.IsString()) return Avm1Value::AsString(value);
    return Avm1Value::ToString(value, context);
}

int64_t IntegerArgument(const std::vector<Avm1Value>& arguments, std::size_t index, Avm1Context* context) {
    if (index >= arguments.size()) return 0;
    return Avm1Value::ToInt32(arguments[index], context);
}

bool Present(const std::vector<Avm1Value>& arguments, std::size_t index) {
    return index < arguments.size() && !arguments[index].IsUndefined();
}

int64_t Wrap(int64_t i, int64_t length) { return i < 0 ? std::max<int64_t>(length + i, 0) : std::min(i, length); }

int64_t Clamp(int64_t i, int64_t length) { return i < 0 ? 0 : std::min(i, length); }

Avm1Value Units(const std::u16string& text, int64_t from, int64_t to) {
    if (to <= from) return Avm1Value::EmptyString();
    return Avm1Value::FromString(text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
}

// The last p <= last with text[p..p+search) == search, or -1.
int64_t LastMatch(const std::u16string& text, const std::u16string& search, int64_t last) {
    const auto length = static_cast<int64_t>(text.size());
    const auto searchLength = static_cast<int64_t>(search.size());
    int64_t p = std::min(last, length - searchLength);
    for (; p >= 0; --p) {
        if (text.compare(static_cast<std::size_t>(p), search.size(), search) == 0) return p;
    }
    return -1;
}

// Pieces a split of `text` at `separator` makes (for the array's room).
int32_t CountPieces(const std::u16string& text, const std::u16string& separator) {
    if (separator.empty()) return static_cast<int32_t>(std::min<std::size_t>(text.size(), 1 << 20));
    int32_t count = 1;
    for (std::size_t at = text.find(separator); at != std::u16string::npos && count < (1 << 20);
         at = text.find(separator, at + separator.size())) {
        ++count;
    }
    return count;
}

Avm1Value SplitText(const std::u16string& text, Avm1Context* context, const std::vector<Avm1Value>& arguments) {
    // Only a string separator is read ahead: another value's text may come
    // from script, which must run once.
    const int32_t room =
        Present(arguments, 0) && arguments[0].IsString() && context->CurrentSwfVersion() >= 6 && text.size() > 64
            ? CountPieces(text, Avm1Value::AsString(arguments[0]))
            : 0;
    Avm1Array* array = context->CreateArray(room);
    const int32_t version = context->CurrentSwfVersion();
    const auto pushText = [array](std::u16string piece) { array->Push(Avm1Value::FromString(std::move(piece))); };
    if (version >= 6) {
        int64_t limit = 2147483647;
        if (Present(arguments, 1)) limit = std::max<int64_t>(Avm1Value::ToInt32(arguments[1], context), 0);
        if (!Present(arguments, 0)) {
            pushText(text);
            return Avm1Value::Object(array);
        }
        const std::u16string separator = Text(arguments[0], context);
        if (text.empty()) {
            if (!separator.empty()) pushText(std::u16string());
            return Avm1Value::Object(array);
        }
        int64_t count = 0;
        if (separator.empty()) {
            for (std::size_t i = 0; i < text.size() && count < limit; ++i, ++count)
                pushText(std::u16string(1, text[i]));
            return Avm1Value::Object(array);
        }
        std::size_t start = 0;
        while (count < limit) {
            const std::size_t match = text.find(separator, start);
            if (match == std::u16string::npos) {
                pushText(text.substr(start));
                break;
            }
            pushText(text.substr(start, match - start));
            ++count;
            start = match + separator.size();
        }
        return Avm1Value::Object(array);
    }
    const std::u16string separator = Present(arguments, 0) ? Text(arguments[0], context) : std::u16string(u",");
    if (separator.empty()) {
        pushText(text);
        return Avm1Value::Object(array);
    }
    int64_t limit = 2147483647;
    if (Present(arguments, 1)) {
        limit = Avm1Value::ToInt32(arguments[1], context);
        if (limit <= 0) return Avm1Value::Object(array);
    }
    if (separator.size() >= 2) {
        pushText(text);
        return Avm1Value::Object(array);
    }
    std::size_t start = 0;
    int64_t count = 0;
    while (count < limit) {
        const std::size_t match = text.find(separator[0], start);
        pushText(text.substr(start, match == std::u16string::npos ? std::u16string::npos : match - start));
        ++count;
        if (match == std::u16string::npos) break;
        start = match + 1;
    }
    return Avm1Value::Object(array);
}

}  // namespace Avm1StringDetail

Avm1Value Avm1Builtins::StringConversion(Avm1Context* context, const std::vector<Avm1Value>& arguments) {
    if (arguments.empty()) return Avm1Value::EmptyString();
    if (arguments[0].IsString()) return arguments[0];
    return Avm1Value::FromString(Avm1Value::ToString(arguments[0], context));
}

Avm1Value Avm1Builtins::FromCharCode(const std::vector<Avm1Value>& arguments, Avm1Context* context) {
    std::u16string text;
    text.reserve(arguments.size());
    for (const Avm1Value& argument : arguments) {
        const auto unit = static_cast<char16_t>(static_cast<uint32_t>(Avm1Value::ToInt32(argument, context)) & 0xFFFFu);
        if (unit == 0) break;
        text.push_back(unit);
    }
    return Avm1Value::FromString(std::move(text));
}

Avm1Value Avm1Builtins::StringMethod(int32_t index, Avm1Context* context, const Avm1Value& self,
                                     const std::vector<Avm1Value>& arguments) {
    using namespace Avm1StringDetail;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (index == ToString || index == ValueOf) {
        if (self.IsString()) return self;
        if (Avm1Object* object = self.AsObject()) {
            Avm1Value primitive;
            if (object->GetPrimitiveValue(primitive) && primitive.IsString()) return primitive;
            if (index == ToString) return Avm1Value();
        }
        return Avm1Value::FromString(Avm1Value::ToString(self, context));
    }
    const std::u16string text = Text(self, context);
    const auto length = static_cast<int64_t>(text.size());
    switch (index) {
    case ToUpperCase:
    case ToLowerCase:
        return Avm1Value::FromString(Types::SwfCaseMapping::ChangeCase(text.data(), text.size(), index == ToUpperCase));
    case CharAt: {
        const int64_t i = IntegerArgument(arguments, 0, context);
        if (i < 0 || i >= length) return Avm1Value::EmptyString();
        return Avm1Value::FromString(std::u16string(1, text[static_cast<std::size_t>(i)]));
    }
    case CharCodeAt: {
        const int64_t i = IntegerArgument(arguments, 0, context);
        if (i < 0) return Avm1Value::Number(nan);
        if (i >= length) return Avm1Value::Number(context->CurrentSwfVersion() == 5 ? 0.0 : nan);
        return Avm1Value::Number(text[static_cast<std::size_t>(i)]);
    }
    case Concat: {
        if (arguments.empty()) return self.IsString() ? self : Avm1Value::FromString(text);
        Avm1Value result = Avm1Value::FromString(text);
        for (const Avm1Value& argument : arguments) {
            result = Avm1Value::ConcatStrings(
                result, argument.IsString() ? argument : Avm1Value::FromString(Text(argument, context)));
        }
        return result;
    }
    default: break;
    }
    if (index == Split) return SplitText(text, context, arguments);
    if (arguments.empty()) return Avm1Value();
    switch (index) {
    case IndexOf: {
        const std::u16string search = Text(arguments[0], context);
        const int64_t from = Present(arguments, 1) ? std::max<int64_t>(IntegerArgument(arguments, 1, context), 0) : 0;
        if (from > length) return Avm1Value::Number(-1);
        if (search.empty()) return Avm1Value::Number(static_cast<double>(from));
        const std::size_t found = text.find(search, static_cast<std::size_t>(from));
        return Avm1Value::Number(found == std::u16string::npos ? -1.0 : static_cast<double>(found));
    }
    case LastIndexOf: {
        const std::u16string search = Text(arguments[0], context);
        const auto searchLength = static_cast<int64_t>(search.size());
        if (!Present(arguments, 1)) {
            if (search.empty()) return Avm1Value::Number(static_cast<double>(length));
            return Avm1Value::Number(static_cast<double>(LastMatch(text, search, length)));
        }
        const int64_t f = IntegerArgument(arguments, 1, context);
        if (f < 0) return Avm1Value::Number(-1);
        if (search.empty()) return Avm1Value::Number(static_cast<double>(std::min(length, f)));
        // The match must end inside the first min(len, f + search length) units.
        const int64_t window = std::min(length, f + searchLength);
        return Avm1Value::Number(static_cast<double>(LastMatch(text, search, std::min(f, window - searchLength))));
    }
    case Slice: {
        const int64_t a = Wrap(IntegerArgument(arguments, 0, context), length);
        const int64_t b = Present(arguments, 1) ? Wrap(IntegerArgument(arguments, 1, context), length) : length;
        return Units(text, a, b);
    }
    case Substring: {
        const int64_t a = Clamp(IntegerArgument(arguments, 0, context), length);
        const int64_t b = Present(arguments, 1) ? Clamp(IntegerArgument(arguments, 1, context), length) : length;
        if (context->playerVersion <= 9 && a == length) return Avm1Value::EmptyString();
        return Units(text, std::min(a, b), std::max(a, b));
    }
    case Substr: {
        const int64_t a = Wrap(IntegerArgument(arguments, 0, context), length);
        const int64_t n = Present(arguments, 1) ? IntegerArgument(arguments, 1, context) : length;
        int64_t e = a + n;
        e = e < 0 ? std::max<int64_t>(length + e, 0) : std::min(e, length);
        return Units(text, a, e);
    }
    default: return Avm1Value();
    }
}

Avm1Function* Avm1Builtins::InstallString(Avm1Context* context) {
    Avm1BuiltinSet* set = context->CurrentBuiltinSet();
    Avm1Object* prototype = set->stringPrototype;
    if (prototype == nullptr) {
        prototype = Avm1Object::Create();
        prototype->SetPrototype(context->GetObjectPrototype());
        set->stringPrototype = prototype;
    }
    for (int32_t index = 0; index < 13; ++index) {
        AddNativeMethod(
            prototype, StringMethodNames[index],
            [index](Avm1Context* callContext, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
                return StringMethod(index, callContext, self, arguments);
            },
            context);
    }
    Avm1Function* string = Avm1Function::CreateNative(
        true, [](Avm1Context* callContext, const Avm1Value&, const std::vector<Avm1Value>& arguments) {
            return StringConversion(callContext, arguments);
        });
    string->name = u"String";
    context->InitializeFunctionObject(string);
    Avm1NativeMethod super = SuperPrimitive(&StringConversion);
    string->superCallNative = super;
    string->nativeConstructor = [super](Avm1Context* callContext, const Avm1Value& self,
                                        const std::vector<Avm1Value>& arguments) -> Avm1Value {
        if (self.IsObject()) return super(callContext, self, arguments);
        const Avm1Value text = StringConversion(callContext, arguments);
        Avm1Object* wrapper = Avm1PrimitiveObject::Create(callContext->GetStringPrototype(), text);
        wrapper->SetMember(u"length", Avm1Value::Number(Avm1Value::StringLength(text)), callContext);
        wrapper->SetMemberFlags(u"length", DontEnum | DontDelete, 0, callContext);
        return Avm1Value::Object(wrapper);
    };
    string->builtinPrototype = prototype;
    AddNativeMethod(
        string, u"fromCharCode",
        [](Avm1Context* callContext, const Avm1Value&, const std::vector<Avm1Value>& arguments) {
            return FromCharCode(arguments, callContext);
        },
        context);
    string->SetMember(u"prototype", Avm1Value::Object(prototype), context);
    context->GetGlobal()->SetMember(u"String", Avm1Value::Object(string), context);
    set->stringConstructor = string;
    return string;
}

}  // namespace Veltrane::Avm1
