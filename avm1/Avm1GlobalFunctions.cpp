// The global values and functions of _global (trace, parseInt, escape,
// ASSetPropFlags, fscommand, loadMovieNum ...), the install helpers the core
// installers share, and the constructor links that close a builtin set.
#include <cmath>
#include <cstring>
#include <limits>
#include <typeinfo>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1BuiltinsHost.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1Interpreter.h"
#include "avm1/Avm1Object.h"
#include "base/Char.h"
#include "base/Log.h"
#include "base/SwfCaseMapping.h"
#include "base/TextEncoding.h"
#include "display/MovieClip.h"

namespace Veltrane::Avm1 {

const char16_t* const Avm1Builtins::GlobalHiddenNames[7] = {
    u"undefined", u"getTimer", u"getVersion", u"fscommand", u"set", u"loadMovieNum", u"unloadMovieNum"};
const char16_t* const Avm1Builtins::GlobalFunctionNames[15] = {
    u"trace",      u"getTimer",       u"parseInt", u"parseFloat",   u"isNaN",
    u"isFinite",   u"ASSetPropFlags", u"escape",   u"unescape",     u"updateAfterEvent",
    u"getVersion", u"fscommand",      u"set",      u"loadMovieNum", u"unloadMovieNum"};

namespace Avm1GlobalFunctionsDetail {

Avm1Value Arg(const std::vector<Avm1Value>& arguments, std::size_t i) {
    return i < arguments.size() ? arguments[i] : Avm1Value();
}

void Warn(Avm1Context* context, const std::string& message) {
    if (context->warn) {
        context->warn("Avm1", message);
    } else {
        Log::Warning("%s", message.c_str());
    }
}

// The running frame's target clip, else the root clip.
Display::MovieClip* CurrentTarget(Avm1Context* context) { return context->CurrentTargetClip(); }

Avm1Object* ScriptObjectOf(Avm1Context* context, Display::MovieClip* clip) {
    return clip != nullptr ? context->WrapDisplayObject(clip) : nullptr;
}

int32_t DigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'z') return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
    return 99;
}

// Stage 2 of parseInt: blanks, one sign, then digits below the radix.
double ParseDigits(const std::u16string& text, std::size_t start, int32_t radix, bool allowSign) {
    std::size_t i = start;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r')) ++i;
    if (i >= text.size()) return std::numeric_limits<double>::quiet_NaN();
    bool negative = false;
    if (allowSign && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
        if (i >= text.size()) return std::numeric_limits<double>::quiet_NaN();
    }
    if (DigitValue(text[i]) >= radix) return std::numeric_limits<double>::quiet_NaN();
    double value = 0;
    for (; i < text.size(); ++i) {
        const int32_t digit = DigitValue(text[i]);
        if (digit >= radix) break;
        value = value * radix + digit;
    }
    return negative ? -value : value;
}

bool IsAlphaNumeric(uint8_t byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

int32_t HexValue(uint8_t byte) {
    if (byte >= '0' && byte <= '9') return byte - '0';
    if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
    if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
    return -1;
}

// Variables of a clip as a form body: escaped names and values, "%20" as "+".
std::u16string EncodeVariables(Avm1Object* object, Avm1Context* context) {
    std::u16string text;
    if (object == nullptr) return text;
    for (const std::u16string& name : object->GetEnumerableNames(context)) {
        const Avm1Value value = object->GetMember(name, context);
        if (value.IsObject() && value.AsObject() != nullptr) continue;
        if (!text.empty()) text += u'&';
        text += Avm1Builtins::EscapeText(name) + u'=' + Avm1Builtins::EscapeText(Avm1Builtins::Text(value, context));
    }
    std::u16string plus;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, u"%20") == 0) {
            plus += u'+';
            i += 2;
        } else {
            plus += text[i];
        }
    }
    return plus;
}

Avm1Value Trace(Avm1Context* context, const Avm1Value&, const std::vector<Avm1Value>& arguments) {
    const std::u16string text = Avm1Builtins::Text(Arg(arguments, 0), context);
    if (context->builtinsHost && context->builtinsHost->trace) {
        context->builtinsHost->trace(text);
    } else if (auto* interpreter = dynamic_cast<Avm1Interpreter*>(context->interpreter);
               interpreter != nullptr && interpreter->traceOutput) {
        interpreter->traceOutput(text);
    }
    return Avm1Value();
}

Avm1Value FsCommand(Avm1Context* context, const Avm1Value&, const std::vector<Avm1Value>& arguments) {
    const std::u16string command = Avm1Builtins::Text(Arg(arguments, 0), context);
    const std::u16string args = arguments.size() >= 2 ? Avm1Builtins::Text(arguments[1], context) : u"";
    bool isFsCommand = false;
    const bool handled =
        context->GetUrl(u"fscommand:" + command, args, 0, false, false, false, CurrentTarget(context), isFsCommand);
    if (isFsCommand && !handled) Warn(context, "Unhandled FSCommand '" + TextEncoding::Utf16ToUtf8(command) + "'.");
    return Avm1Value();
}

Avm1Value Set(Avm1Context* context, const Avm1Value&, const std::vector<Avm1Value>& arguments) {
    const std::u16string name = Avm1Builtins::Text(Arg(arguments, 0), context);
    const Avm1Value value = Arg(arguments, 1);
    if (name.empty()) return Avm1Value();
    Display::MovieClip* baseClip = CurrentTarget(context);
    Avm1Object* base = ScriptObjectOf(context, baseClip);
    std::size_t separator = name.rfind(u':');
    if (separator == std::u16string::npos) separator = name.rfind(u'.');
    Avm1Object* holder = base;
    std::u16string member = name;
    if (separator != std::u16string::npos) {
        member = name.substr(separator + 1);
        const std::u16string path = name.substr(0, separator);
        Display::MovieClip* clip = baseClip;
        if (!path.empty()) {
            clip = context->interpreter != nullptr ? context->interpreter->FindTargetClip(path) : nullptr;
        }
        // A path that names no clip with a script object stores on the base.
        if (Avm1Object* resolved = ScriptObjectOf(context, clip)) holder = resolved;
    }
    if (holder == nullptr) holder = context->GetGlobal();
    if (holder != nullptr) holder->PutMember(member, context, value);
    return Avm1Value();
}

Avm1Value LoadMovieNum(Avm1Context* context, const Avm1Value&, const std::vector<Avm1Value>& arguments) {
    const std::u16string url = Avm1Builtins::Text(Arg(arguments, 0), context);
    Display::MovieClip* target = context->rootClip;
    if (arguments.size() >= 2) {
        const int32_t level = Avm1Value::ToInt32(arguments[1], context);
        if (level < 0) {
            Warn(context, "loadMovieNum level " + std::to_string(level) + " is negative; ignored.");
            return Avm1Value();
        }
        if (level > 0) {
            target = context->FindLevel(level);
            if (target == nullptr && context->builtinsHost && context->builtinsHost->createLevelClip) {
                target = context->builtinsHost->createLevelClip(level);
            }
        }
    }
    if (target == nullptr || url.empty()) return Avm1Value();
    Avm1MovieLoadRequest request;
    request.target = target;
    request.url = url;
    request.requestUrl = url;
    request.contentType = u"application/x-www-form-urlencoded";
    const Avm1Value method = Arg(arguments, 2);
    // The clip's variables travel only when the script names a method: a
    // plain load of another movie does not publish them.
    if (!method.IsUndefined() && !method.IsNull()) {
        const std::u16string methodText = Avm1Builtins::Text(method, context);
        request.post = methodText.size() == 4 &&
                       Types::SwfCaseMapping::EqualsIgnoreCase(methodText.data(), methodText.size(), u"POST", 4);
        const std::u16string vars = EncodeVariables(ScriptObjectOf(context, target), context);
        if (request.post) {
            const std::string body = TextEncoding::Utf16ToUtf8(vars);
            request.body.assign(body.begin(), body.end());
        } else if (!vars.empty()) {
            request.requestUrl += (url.find(u'?') == std::u16string::npos ? u"?" : u"&") + vars;
        }
    }
    if (context->builtinsHost && context->builtinsHost->startMovieLoad) context->builtinsHost->startMovieLoad(request);
    return Avm1Value();
}

Avm1Value UnloadMovieNum(Avm1Context* context, const Avm1Value&, const std::vector<Avm1Value>& arguments) {
    const int32_t level = arguments.empty() ? 0 : Avm1Value::ToInt32(arguments[0], context);
    if (level < 0) {
        Warn(context, "unloadMovieNum level " + std::to_string(level) + " is negative; ignored.");
    } else if (level == 0) {
        if (context->builtinsHost && context->builtinsHost->cancelMovieLoads) {
            context->builtinsHost->cancelMovieLoads(context->rootClip);
        }
    } else {
        context->RemoveLevel(level);
    }
    return Avm1Value();
}

}  // namespace Avm1GlobalFunctionsDetail

// --- Install helpers ---

Avm1Function* Avm1Builtins::CreateNativeFunction(const std::u16string& name, Avm1NativeMethod native,
                                                 Avm1Context* context) {
    Avm1Function* function = Avm1Function::CreateNative(true, std::move(native));
    function->name = name;
    if (context != nullptr) function->SetPrototype(context->GetFunctionPrototype());
    return function;
}

Avm1Function* Avm1Builtins::AddNativeMethod(Avm1Object* target, const std::u16string& name, Avm1NativeMethod native,
                                            Avm1Context* context, int32_t minVersion) {
    Avm1Function* function = AddNativeMethod(target, name, std::move(native), context);
    if (minVersion >= 6) target->SetMemberMinVersion(name, minVersion, context);
    return function;
}

Avm1Object* Avm1Builtins::CreatePlainObject(Avm1Context* context) {
    Avm1Object* object = Avm1Object::Create();
    if (context != nullptr) object->SetPrototype(context->GetObjectPrototype());
    return object;
}

Avm1Object* Avm1Builtins::EnsureObjectMember(Avm1Object* owner, const std::u16string& name, Avm1Context* context) {
    Avm1Value existing;
    if (owner->TryGetOwnValue(name, context, existing) && existing.AsObject() != nullptr) return existing.AsObject();
    Avm1Object* object = CreatePlainObject(context);
    owner->SetMember(name, Avm1Value::Object(object), nullptr);
    owner->SetMemberFlags(name, DontEnum, 0, nullptr);
    return object;
}

Avm1Object* Avm1Builtins::AttachPrototype(Avm1Function* function, Avm1Object* parent, Avm1Context* context) {
    if (function == nullptr) return nullptr;
    const std::u16string name = function->name;
    Avm1Object* prototype = Avm1Object::Create();
    prototype->SetPrototype(parent);
    prototype->SetMember(u"constructor", Avm1Value::Object(function), context);
    prototype->SetMemberFlags(u"constructor", DontEnum, 0, context);
    function->SetMember(u"prototype", Avm1Value::Object(prototype), context);
    function->SetMemberFlags(u"prototype", DontEnum, 0, context);
    function->name = name;
    return prototype;
}

Avm1Function* Avm1Builtins::AsExactFunction(const Avm1Value& value) {
    Avm1Object* object = value.AsObject();
    if (object == nullptr || typeid(*object) != typeid(Avm1Function)) return nullptr;
    return static_cast<Avm1Function*>(object);
}

std::u16string Avm1Builtins::Text(const Avm1Value& value, Avm1Context* context) {
    if (value.IsString()) return Avm1Value::AsString(value);
    return Avm1Value::ToString(value, context);
}

double Avm1Builtins::NumberOf(const Avm1Value& value, Avm1Context* context) {
    if (value.IsNumber() || value.Type == Avm1ValueType::Boolean) return value._number;
    return Avm1Value::ToNumber(value, context);
}

bool Avm1Builtins::ToBoolean(const Avm1Value& value, int32_t swfVersion) {
    switch (value.Type) {
    case Avm1ValueType::Null: return false;
    case Avm1ValueType::Boolean:
    case Avm1ValueType::Number: return value._number != 0 && !std::isnan(value._number);
    case Avm1ValueType::Object: return true;
    case Avm1ValueType::String: return Avm1Value::StringToBoolean(value, swfVersion);
    default: return false;
    }
}

// --- Global functions ---

Avm1Value Avm1Builtins::ParseInt(const std::vector<Avm1Value>& arguments, Avm1Context* context) {
    using Avm1GlobalFunctionsDetail::ParseDigits;
    if (arguments.empty()) return Avm1Value();
    const std::u16string text = Text(arguments[0], context);
    const bool radixGiven = arguments.size() >= 2;
    const int32_t radix = radixGiven ? Avm1Value::ToInt32(arguments[1], context) : 10;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (radixGiven && (radix < 2 || radix > 36)) return Avm1Value::Number(nan);
    const std::size_t s = !text.empty() && (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
    const char16_t c = s < text.size() ? text[s] : 0;
    auto octalTest = [&text] {
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (text[i] < u'0' || text[i] > u'7') return false;
        }
        return true;
    };
    if (c == u'0' && s + 1 < text.size()) {
        const char16_t next = text[s + 1];
        if (next == u'x' || next == u'X') {
            if (s == 1) {
                if (radixGiven && radix >= 34) return Avm1Value::Number(ParseDigits(text, 1, radix, false));
                return Avm1Value::Number(nan);
            }
            return Avm1Value::Number(ParseDigits(text, 2, radixGiven ? radix : 16, true));
        }
        if (radixGiven) return Avm1Value::Number(ParseDigits(text, 0, radix, true));
        return Avm1Value::Number(ParseDigits(text, 0, octalTest() ? 8 : 10, true));
    }
    if (radixGiven || c != u'0') return Avm1Value::Number(ParseDigits(text, 0, radixGiven ? radix : 10, true));
    return Avm1Value::Number(ParseDigits(text, 0, octalTest() ? 8 : 10, true));
}

double Avm1Builtins::ParseFloatText(const std::u16string& input) {
    std::size_t begin = 0, end = input.size();
    while (begin < end && Char::IsWhiteSpace(input[begin])) ++begin;
    while (end > begin && Char::IsWhiteSpace(input[end - 1])) --end;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::size_t i = begin;
    while (i < end && (input[i] == 0x20 || (input[i] >= 0x09 && input[i] <= 0x0D))) ++i;
    if (i >= end) return nan;
    bool negative = false;
    if (input[i] == u'+' || input[i] == u'-') {
        negative = input[i] == u'-';
        if (++i >= end) return nan;
    }
    std::vector<int32_t> digits;
    int64_t pointPlace = -1;  // digits before the point
    bool sawPoint = false;
    for (; i < end; ++i) {
        const char16_t c = input[i];
        if (c >= u'0' && c <= u'9') {
            // Digits past a few hundred no longer change a double's value.
            if (digits.size() < 800) digits.push_back(c - u'0');
        } else if (c == u'.' && !sawPoint) {
            sawPoint = true;
            pointPlace = static_cast<int64_t>(digits.size());
        } else {
            break;
        }
    }
    if (digits.empty() && !sawPoint) return nan;
    if (!sawPoint) pointPlace = static_cast<int64_t>(digits.size());
    int64_t exponent = 0;
    if (i < end && (input[i] == u'e' || input[i] == u'E')) {
        std::size_t j = i + 1;
        bool expNegative = false;
        if (j < end && (input[j] == u'+' || input[j] == u'-')) expNegative = input[j++] == u'-';
        // Saturates instead of wrapping: past 10^±400 every result is 0 or infinite.
        for (; j < end && input[j] >= u'0' && input[j] <= u'9'; ++j)
            exponent = std::min<int64_t>(exponent * 10 + (input[j] - u'0'), 100000);
        if (expNegative) exponent = -exponent;
    }
    auto power = [](int64_t k) {
        double result = 1, base = 10;
        for (uint64_t bits = static_cast<uint64_t>(k < 0 ? -k : k); bits != 0; bits >>= 1) {
            if ((bits & 1) != 0) result *= base;
            base *= base;
        }
        return result;
    };
    double value = 0;
    for (std::size_t d = 0; d < digits.size(); ++d) {
        if (digits[d] == 0) continue;
        const int64_t k = pointPlace - 1 - static_cast<int64_t>(d) + exponent;
        value += k >= 0 ? digits[d] * power(k) : digits[d] / power(k);
    }
    return negative ? -value : value;
}

std::u16string Avm1Builtins::EscapeText(const std::u16string& text) {
    const std::size_t cut = text.find(u'\0');
    const std::string bytes = TextEncoding::Utf16ToUtf8(text.data(), cut == std::u16string::npos ? text.size() : cut);
    static const char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string result;
    result.reserve(bytes.size());
    for (char raw : bytes) {
        const auto byte = static_cast<uint8_t>(raw);
        if (Avm1GlobalFunctionsDetail::IsAlphaNumeric(byte)) {
            result += static_cast<char16_t>(byte);
        } else {
            result += u'%';
            result += kHex[byte >> 4];
            result += kHex[byte & 15];
        }
    }
    return result;
}

std::u16string Avm1Builtins::UnescapeText(const std::u16string& text) {
    const std::string bytes = TextEncoding::Utf16ToUtf8(text);
    std::string out;
    out.reserve(bytes.size());
    bool escaping = false;
    int32_t first = -1;
    for (char raw : bytes) {
        const auto byte = static_cast<uint8_t>(raw);
        if (byte == '%') {
            escaping = true;
            first = -1;
            continue;
        }
        if (!escaping) {
            out += byte == '+' ? ' ' : static_cast<char>(byte);
            continue;
        }
        const int32_t digit = Avm1GlobalFunctionsDetail::HexValue(byte);
        if (digit < 0) {
            escaping = false;
        } else if (first < 0) {
            first = digit;
        } else {
            out += static_cast<char>(first * 16 + digit);
            escaping = false;
        }
    }
    return TextEncoding::Utf8ToUtf16(out);
}

void Avm1Builtins::SetPropFlags(const std::vector<Avm1Value>& arguments, Avm1Context* context) {
    Avm1Object* object = arguments.empty() ? nullptr : arguments[0].AsObject();
    if (object == nullptr) return;
    auto clamp = [context](const Avm1Value& value) -> uint16_t {
        const double x = NumberOf(value, context);
        return x > 0 ? static_cast<uint16_t>(std::min(x, 65535.0)) : 0;
    };
    const uint16_t set = clamp(Avm1GlobalFunctionsDetail::Arg(arguments, 2));
    const uint16_t clear = arguments.size() >= 4 ? clamp(arguments[3]) : 0;
    if (arguments.size() < 2) return;
    auto* array = dynamic_cast<Avm1Array*>(object);
    if (array != nullptr) {
        // Newer players leave the flags of an `arguments` array alone.
        if (array->isArguments && (context->playerVersion == 13 || context->playerVersion >= 15)) return;
        array->MaterializeConstructor(context);
    }
    std::vector<std::u16string> names;
    if (arguments[1].IsNull()) {
        names = object->GetOwnMemberNames(context);
        if (array != nullptr && !array->isArguments && context->playerVersion > 9)
            Avm1Object::RemoveName(names, u"length");
    } else {
        const std::u16string text = Text(arguments[1], context);
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = text.find(u',', start);
            if (end == std::u16string::npos) end = text.size();
            if (end > start) {
                std::size_t a = start, b = end;
                while (a < b && Char::IsWhiteSpace(text[a])) ++a;
                while (b > a && Char::IsWhiteSpace(text[b - 1])) --b;
                names.push_back(text.substr(a, b - a));
            }
            start = end + 1;
        }
    }
    for (const std::u16string& name : names) object->SetMemberFlags(name, set, clear, context);
}

void Avm1Builtins::InstallGlobalFunctions(Avm1Context* context) {
    using namespace Avm1GlobalFunctionsDetail;
    Avm1Object* global = context->GetGlobal();
    global->enumHiddenNames = std::vector<std::u16string>(std::begin(GlobalHiddenNames), std::end(GlobalHiddenNames));
    global->SetMember(u"undefined", Avm1Value(), nullptr);
    double nan;
    const uint64_t nanBits = 0x7FF0000000000001ULL;
    std::memcpy(&nan, &nanBits, sizeof nan);
    global->SetMember(u"NaN", Avm1Value::Number(nan), nullptr);
    global->SetMember(u"Infinity", Avm1Value::Number(std::numeric_limits<double>::infinity()), nullptr);
    global->SetMemberMinVersion(u"NaN", 5, nullptr);
    global->SetMemberMinVersion(u"Infinity", 5, nullptr);
    auto add = [global, context](const char16_t* name, Avm1NativeMethod native) {
        AddNativeMethod(global, name, std::move(native), context, 0);
    };
    add(u"trace", &Trace);
    add(u"getTimer", [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>&) {
        return Avm1Value::Number(c->GetTimer());
    });
    add(u"parseInt", [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>& a) { return ParseInt(a, c); });
    add(u"parseFloat", [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>& a) {
        if (a.empty()) return Avm1Value();
        return Avm1Value::Number(ParseFloatText(Text(a[0], c)));
    });
    add(u"isNaN", [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>& a) {
        return Avm1Value::Boolean(a.empty() || std::isnan(NumberOf(a[0], c)));
    });
    add(u"isFinite", [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>& a) {
        return Avm1Value::Boolean(!a.empty() && std::isfinite(NumberOf(a[0], c)));
    });
    add(u"ASSetPropFlags", [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>& a) {
        SetPropFlags(a, c);
        return Avm1Value();
    });
    add(u"escape", [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>& a) {
        if (a.empty()) return Avm1Value();
        return Avm1Value::FromString(EscapeText(Text(a[0], c)));
    });
    add(u"unescape", [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>& a) {
        if (a.empty()) return Avm1Value();
        return Avm1Value::FromString(UnescapeText(Text(a[0], c)));
    });
    add(u"updateAfterEvent", [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>&) {
        if (c->builtinsHost && c->builtinsHost->updateAfterEvent) {
            c->builtinsHost->updateAfterEvent();
        } else if (c->notifyUserInput) {
            c->notifyUserInput();
        }
        return Avm1Value();
    });
    add(u"getVersion", [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>&) {
        return Avm1Value::FromString(GetVersionString(c));
    });
    add(u"fscommand", &FsCommand);
    add(u"set", &Set);
    add(u"loadMovieNum", &LoadMovieNum);
    add(u"unloadMovieNum", &UnloadMovieNum);
}

void Avm1Builtins::LinkConstructors(Avm1Context* context) {
    Avm1Object* global = context->GetGlobal();
    Avm1Object* functionPrototype = context->GetFunctionPrototype();
    if (global == nullptr || functionPrototype == nullptr) return;
    Avm1Value constructorValue;
    if (!functionPrototype->TryGetOwnValue(u"constructor", context, constructorValue)) return;
    auto* functionClass = dynamic_cast<Avm1Function*>(constructorValue.AsObject());
    if (functionClass == nullptr) return;
    const std::u16string savedName = functionClass->name;
    for (const std::u16string& name : global->GetOwnMemberNames(context)) {
        Avm1Value value;
        if (!global->TryGetOwnValue(name, context, value)) continue;
        auto* function = dynamic_cast<Avm1Function*>(value.AsObject());
        if (function == nullptr) continue;
        Avm1Value prototype;
        const bool hasPrototype = function->TryGetOwnValue(u"prototype", context, prototype);
        if (hasPrototype && function->nativeConstructor && function->builtinPrototype == nullptr)
            function->builtinPrototype = prototype.AsObject();
        Avm1Object* prototypeObject = hasPrototype ? prototype.AsObject() : nullptr;
        if (prototypeObject != nullptr && prototypeObject != functionPrototype &&
            !prototypeObject->HasOwnMember(u"constructor", context)) {
            prototypeObject->SetMember(u"constructor", Avm1Value::Object(function), context);
            prototypeObject->SetMemberFlags(u"constructor", DontEnum | DontDelete, 0, context);
        }
        if (hasPrototype && !function->HasOwnMember(u"constructor", context)) {
            function->SetMember(u"constructor", Avm1Value::Object(functionClass), context);
            function->SetMemberFlags(u"constructor", DontEnum, 0, context);
        }
    }
    functionClass->name = savedName;
}

}  // namespace Veltrane::Avm1
