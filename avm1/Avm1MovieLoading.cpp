#include "avm1/Avm1MovieLoading.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1BuiltinsHost.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1DisplayMembers.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1Interpreter.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1TextFieldBuiltins.h"
#include "base/Double.h"
#include "base/TextEncoding.h"
#include "display/MovieClip.h"

namespace Veltrane::Avm1 {

namespace Avm1MovieLoading {

namespace {

constexpr char16_t kFormContentType[] = u"application/x-www-form-urlencoded";

// The script's method argument through the clip's `meth`: 1 GET, 2 POST, else none.
std::int32_t ParseSendMethod(Avm1Context* context, const Avm1Value& self, const Avm1Value& argument) {
    Avm1Object* object = self.AsObject();
    if (!self.IsObject() || object == nullptr) return kMethodNone;
    auto* meth = dynamic_cast<Avm1Function*>(object->GetMember(u"meth", context).AsObject());
    if (meth == nullptr) return kMethodNone;
    const Avm1Value result = meth->InvokeAsScriptFrame(context, self, {argument});
    // Numbers and booleans are read directly; the conversion is for the rest.
    const bool direct = result.Type == Avm1ValueType::Number || result.Type == Avm1ValueType::Boolean;
    const double code = direct ? result._number : Avm1Value::ToNumber(result, context);
    if (code == 1) return kMethodGet;
    if (code == 2) return kMethodPost;
    return kMethodNone;
}

Display::MovieClip* ClipOfThis(const Avm1Value& self) { return Avm1DisplayMembers::ClipOf(self); }

}  // namespace

std::u16string BuildLoadRequest(Avm1Context* context, const std::u16string& url, std::int32_t method,
                                Avm1Object* source, std::u16string& requestUrl, bool& post,
                                std::vector<std::uint8_t>& body) {
    requestUrl = url;
    post = method == kMethodPost;
    body.clear();
    if ((method != kMethodGet && method != kMethodPost) || source == nullptr) return {};
    std::u16string vars = EncodeVariablesForSend(source, context);
    if (post) {
        const std::string utf8 = TextEncoding::Utf16ToUtf8(vars);
        body.assign(utf8.begin(), utf8.end());
    } else {
        requestUrl = AppendQuery(url, vars);
    }
    return vars;
}

std::int32_t ParseLevelName(const std::u16string& name) {
    if (name.size() < 6 || name.compare(0, 6, u"_level") != 0) return -1;
    if (name.size() == 6) return 0;
    double value = 0;
    if (!DotNet::Double::TryParse(name.data() + 6, static_cast<std::int32_t>(name.size() - 6), &value)) return -1;
    if (std::isnan(value) || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(std::trunc(value));
}

std::u16string AppendQuery(const std::u16string& url, const std::u16string& query) {
    if (query.empty()) return url;
    return url + (url.find(u'?') != std::u16string::npos ? u"&" : u"?") + query;
}

std::u16string EncodeVariablesForSend(Avm1Object* object, Avm1Context* context) {
    std::u16string text;
    if (object == nullptr) return text;
    for (const std::u16string& name : object->GetEnumerableNames(context)) {
        if (name.size() >= 2 && name[0] == u'_' && name[1] == u'_') continue;
        const Avm1Value value = object->GetMember(name, context);
        if (value.IsObject() && dynamic_cast<Avm1Function*>(value.AsObject()) != nullptr) continue;
        if (!text.empty()) text += u'&';
        text += Avm1Builtins::EscapeText(name) + u'=' + Avm1Builtins::EscapeText(Avm1Builtins::Text(value, context));
    }
    std::u16string sent;
    sent.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, u"%20") == 0) {
            sent += u'+';
            i += 2;
        } else {
            sent += text[i];
        }
    }
    return sent;
}

Display::MovieClip* FindOrCreateLevel(Avm1Context* context, std::int32_t level) {
    if (context == nullptr || level < 0) return nullptr;
    if (Display::MovieClip* clip = context->FindLevel(level)) return clip;
    if (context->builtinsHost && context->builtinsHost->createLevelClip)
        return context->builtinsHost->createLevelClip(level);
    return Avm1TextFieldBuiltins::CreateLevelClip(context, level);
}

void LoadMovieInto(Avm1Context* context, Display::MovieClip* target, const std::optional<std::u16string>& url,
                   std::int32_t method, Avm1Object* source, const std::string& label) {
    if (context == nullptr || target == nullptr || !url) return;
    if (target->isAvm1RootInAvm2) {
        if (!url->empty() && context->warn)
            context->warn("Network", label + "('" + TextEncoding::Utf16ToUtf8(*url) +
                                         "') into the root of an AVM1Movie is ignored.");
        return;
    }
    if (url->empty()) {
        context->EnqueueMovieUnload(target);
        return;
    }
    Avm1MovieLoadRequest request;
    request.target = target;
    request.url = *url;
    BuildLoadRequest(context, *url, method, source, request.requestUrl, request.post, request.body);
    request.contentType = kFormContentType;
    if (context->builtinsHost && context->builtinsHost->startMovieLoad) context->builtinsHost->startMovieLoad(request);
}

void LoadVariables(Avm1Context* context, Display::MovieClip* clip, Avm1Object* target, const std::u16string& url,
                   std::int32_t method, Avm1Object* source) {
    if (context == nullptr || target == nullptr || url.empty()) return;
    Avm1VariablesLoadRequest request;
    request.clip = clip;
    request.target = target;
    BuildLoadRequest(context, url, method, source, request.requestUrl, request.post, request.body);
    request.contentType = kFormContentType;
    if (context->builtinsHost && context->builtinsHost->loadVariables) context->builtinsHost->loadVariables(request);
}

bool LoadIntoTarget(Avm1Context* context, Avm1Interpreter& interpreter, const Avm1UrlLoad& load) {
    const std::u16string& url = load.url;
    const std::u16string& target = load.target;
    const std::int32_t method = load.method;
    const bool loadTarget = load.loadTarget;
    const bool loadVariables = load.loadVariables;
    if (context == nullptr) return false;
    const std::int32_t level = ParseLevelName(target);
    if (!load.fromGetUrl2) {
        // getURL with a "_levelN" window loads into the level.
        if (target.size() < 7 || level < 0) return false;
        if (!url.empty()) {
            if (Display::MovieClip* clip = FindOrCreateLevel(context, level))
                LoadMovieInto(context, clip, url, kMethodNone, nullptr, "getURL");
        } else if (Display::MovieClip* clip = context->FindLevel(level)) {
            if (context->cancelClipLoads) context->cancelClipLoads(clip);
        }
        return true;
    }

    // Paths resolve from the running code's target or its own movie's root;
    // a clip reference stands for itself.
    Display::DisplayObject* base = load.base != nullptr ? load.base : context->rootClip;
    const bool objectTarget = load.targetValue.IsObject();
    Display::MovieClip* clip = nullptr;
    Display::DisplayObject* resolved = nullptr;
    if (level < 0 && (loadTarget || loadVariables)) {
        resolved = objectTarget ? interpreter.ResolveTargetValue(nullptr, load.targetValue)
                                : interpreter.ResolveTargetValue(base, Avm1Value::FromString(target));
        if (resolved != nullptr) clip = resolved->AsMovieClip();
    } else if (level >= 0) {
        clip = context->FindLevel(level);
    }
    Avm1Object* sent = load.variables;
    if (sent == nullptr) sent = context->WrapDisplayObject(base);

    if (loadVariables) {
        // Without the target bit only a reference to the script's own root loads here.
        if (level < 0 && !loadTarget && !(objectTarget && clip != nullptr && clip == load.scriptRoot)) return false;
        Display::MovieClip* receiving = clip;
        if (receiving == nullptr) {
            if (level < 0 && resolved == nullptr) return true;
            receiving = resolved != nullptr && resolved->parent != nullptr
                            ? resolved->parent->AsMovieClip()
                            : (base != nullptr ? base->AsMovieClip() : nullptr);
        }
        if (level >= 0 && clip == nullptr) receiving = FindOrCreateLevel(context, level);
        if (receiving == nullptr) return true;
        Avm1Object* targetObject = context->WrapDisplayObject(clip != nullptr ? clip : resolved);
        if (targetObject == nullptr) targetObject = context->WrapDisplayObject(receiving);
        LoadVariables(context, receiving, targetObject, url, method, sent);
        return true;
    }

    if (level < 0 && !loadTarget) return false;
    if (url.empty()) {
        // unloadMovie and unloadMovieNum compile to an empty URL.
        if (clip != nullptr) context->EnqueueMovieUnload(clip);
        return true;
    }
    if (level >= 0 && clip == nullptr) clip = FindOrCreateLevel(context, level);
    if (clip != nullptr)
        LoadMovieInto(context, clip, url, loadTarget ? method : kMethodNone, sent,
                      level >= 0 ? "loadMovieNum" : "loadMovie");
    return true;
}

}  // namespace Avm1MovieLoading

// --- MovieClip.getURL, loadMovie, loadVariables, unloadMovie ---

namespace {

void AddNetworkMethod(Avm1Object* prototype, const std::u16string& name, Avm1NativeMethod native, Avm1Context* context,
                      bool scriptFrame) {
    Avm1Function* function = Avm1DisplayMembers::AddMethod(prototype, name, std::move(native), context, 0);
    // Relative paths and the current target resolve from the calling timeline.
    if (function != nullptr && scriptFrame) function->runsInScriptFrame = 1;
}

const Avm1Value& ArgumentAt(const std::vector<Avm1Value>& arguments, std::size_t index) {
    return Avm1DisplayMembers::Argument(arguments, index);
}

}  // namespace

void Avm1MovieClipNetworkBuiltins::Install(Avm1Context* context) {
    using namespace Avm1MovieLoading;
    Avm1Object* prototype = context != nullptr ? context->GetMovieClipPrototype() : nullptr;
    if (prototype == nullptr) return;

    AddNetworkMethod(
        prototype, u"getURL",
        [](Avm1Context* c, const Avm1Value& self, const std::vector<Avm1Value>& a) -> Avm1Value {
            Display::MovieClip* clip = ClipOfThis(self);
            if (clip == nullptr) return Avm1Value();
            const std::int32_t method = ParseSendMethod(c, self, ArgumentAt(a, 2));
            if (a.empty()) return Avm1Value();
            const std::u16string given = Avm1Builtins::Text(a[0], c);
            const std::u16string window = a.size() < 2 ? std::u16string() : Avm1Builtins::Text(a[1], c);
            std::u16string url;
            auto body = std::make_shared<std::vector<std::uint8_t>>();
            bool post = false;
            BuildLoadRequest(c, given, method, self.AsObject(), url, post, *body);
            bool isFsCommand = false;
            if (!c->GetUrl(url, window, method, false, false, true, clip, isFsCommand, body,
                           u"application/x-www-form-urlencoded") &&
                c->warn) {
                c->warn("Network", "getURL('" + TextEncoding::Utf16ToUtf8(url) + "', '" +
                                       TextEncoding::Utf16ToUtf8(window) + "') has no host navigation handler.");
            }
            return Avm1Value();
        },
        context, true);
    AddNetworkMethod(
        prototype, u"loadMovie",
        [](Avm1Context* c, const Avm1Value& self, const std::vector<Avm1Value>& a) -> Avm1Value {
            Display::MovieClip* clip = ClipOfThis(self);
            if (clip == nullptr) return Avm1Value();
            const std::u16string url = a.empty() ? std::u16string() : Avm1Builtins::Text(a[0], c);
            const std::int32_t method = ParseSendMethod(c, self, ArgumentAt(a, 1));
            LoadMovieInto(c, clip, url, method, self.AsObject(), "MovieClip.loadMovie");
            return Avm1Value();
        },
        context, true);
    AddNetworkMethod(
        prototype, u"loadVariables",
        [](Avm1Context* c, const Avm1Value& self, const std::vector<Avm1Value>& a) -> Avm1Value {
            Display::MovieClip* clip = ClipOfThis(self);
            if (clip == nullptr) return Avm1Value();
            const std::u16string url = a.empty() ? std::u16string() : Avm1Builtins::Text(a[0], c);
            const std::int32_t method = ParseSendMethod(c, self, ArgumentAt(a, 1));
            LoadVariables(c, clip, self.AsObject(), url, method, self.AsObject());
            return Avm1Value();
        },
        context, true);
    AddNetworkMethod(
        prototype, u"unloadMovie",
        [](Avm1Context* c, const Avm1Value& self, const std::vector<Avm1Value>&) -> Avm1Value {
            if (Display::MovieClip* clip = ClipOfThis(self)) c->EnqueueMovieUnload(clip);
            return Avm1Value();
        },
        context, false);
}

}  // namespace Veltrane::Avm1
