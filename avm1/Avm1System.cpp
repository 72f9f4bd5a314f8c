// System with capabilities, security, IME and Product; SoundCodec; $version;
// and the Accessibility object.
//
// Privacy: a movie in the remote sandbox reads no processor brand and 0
// private bytes, and the server string reports the same screen size as
// screenResolutionX/Y (the settings' override when one is set). Clipboard
// writes need a user gesture reported by the runtime.
#include <cmath>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1BuiltinsHost.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1System.h"
#include "base/AppServices.h"
#include "base/Log.h"
#include "base/Profiler.h"
#include "base/TextEncoding.h"
#include "core/SwfCapabilities.h"
#include "display/MovieClip.h"
#include "net/Uri.h"

namespace Veltrane::Avm1 {

const char16_t* const Avm1Builtins::ImeConversionModes[8] = {
    u"UNKNOWN",           u"KOREAN",  u"JAPANESE_KATAKANA_HALF", u"JAPANESE_KATAKANA_FULL",
    u"JAPANESE_HIRAGANA", u"CHINESE", u"ALPHANUMERIC_HALF",      u"ALPHANUMERIC_FULL"};

namespace Avm1SystemDetail {

using Native = Avm1NativeMethod;

Avm1Value Undefined(Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) { return Avm1Value(); }

Avm1BuiltinsHost* Host(Avm1Context* context) { return context->builtinsHost.get(); }

std::u16string Widen(const std::string& text) { return TextEncoding::Utf8ToUtf16(text); }

Display::MovieClip* RequestingClip(Avm1Context* context) { return context->CurrentTargetClip(); }

bool IsRemote(Avm1Context* context) { return Avm1Builtins::GetSandboxTypeName(context) == u"remote"; }

std::pair<int32_t, int32_t> ScreenSize(Avm1Context* context) {
    Avm1BuiltinsHost* host = Host(context);
    if (host == nullptr) return {0, 0};
    if (host->screenSizeOverride) return *host->screenSizeOverride;
    return host->screenSize ? host->screenSize() : std::pair<int32_t, int32_t>{0, 0};
}

void Warn(Avm1Context* context, const char* category, const std::string& message) {
    if (context->warn) {
        context->warn(category, message);
    } else {
        Log::Warning("%s", message.c_str());
    }
}

int32_t SwfVersion(Avm1Context* context) { return context->RunningSwfVersion(); }

Avm1Object* CreateSecurity(Avm1Context* context) {
    Avm1Object* security = Avm1Builtins::CreatePlainObject(context);
    Avm1Builtins::AddNativeMethod(
        security, u"allowDomain",
        [](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>& a) { return Avm1Value::Boolean(!a.empty()); },
        context, 0);
    Avm1Builtins::AddNativeMethod(security, u"allowInsecureDomain", &Undefined, context, 0);
    Avm1Builtins::AddNativeMethod(
        security, u"loadPolicyFile",
        [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>& a) {
            const std::u16string url = Avm1Builtins::Text(a.empty() ? Avm1Value() : a[0], c);
            Avm1BuiltinsHost* host = Host(c);
            bool accepted = false;
            if (host != nullptr && host->loadPolicyFile) {
                try {
                    Avm1PolicyFileRequest request;
                    request.url = url;
                    request.requester = RequestingClip(c);
                    if (host->movieUrl) request.baseUrl = host->movieUrl(request.requester).value_or(u"");
                    accepted = host->loadPolicyFile(request);
                } catch (const std::exception& error) {
                    Warn(c, "Network",
                         std::string("System.security.loadPolicyFile host resolver failed: ") + error.what());
                }
            }
            if (!accepted) {
                Warn(c, "Network",
                     "System.security.loadPolicyFile was not accepted by the host; no policy was fetched or applied.");
            }
            return Avm1Value();
        },
        context, 0);
    for (const char16_t* name : {u"chooseLocalSwfPath", u"escapeDomain"}) {
        security->SetMember(name, Avm1Value::Object(Avm1Builtins::CreateNativeFunction(name, &Undefined, context)),
                            nullptr);
    }
    Avm1Function* resolver = Avm1Builtins::CreateNativeFunction(u"PolicyFileResolver", &Undefined, context);
    Avm1Object* resolverPrototype = Avm1Builtins::AttachPrototype(resolver, context->GetObjectPrototype(), context);
    resolverPrototype->SetMember(
        u"resolve", Avm1Value::Object(Avm1Builtins::CreateNativeFunction(u"resolve", &Undefined, context)), nullptr);
    Avm1Builtins::InitializeBroadcaster(resolverPrototype, context, false);
    security->SetMember(u"PolicyFileResolver", Avm1Value::Object(resolver), nullptr);
    security->DefineNativeAccessor(
        u"sandboxType",
        [context](Avm1Object*) { return Avm1Value::FromString(Avm1Builtins::GetSandboxTypeName(context)); }, {},
        context);
    return security;
}

Avm1Object* CreateCapabilities(Avm1Context* context) {
    Avm1BuiltinsHost* host = Host(context);
    Avm1Object* c = Avm1Builtins::CreatePlainObject(context);
    auto put = [c](const char16_t* name, const Avm1Value& value) { c->SetMember(name, value, nullptr); };
    const std::pair<int32_t, int32_t> screen = ScreenSize(context);
    const bool audio = host == nullptr || host->audioSupported;
    put(u"version", Avm1Value::FromString(Avm1Builtins::GetVersionString(context)));
    put(u"os", Avm1Value::FromString(Widen(Core::SwfCapabilities::OperatingSystem())));
    put(u"cpuArchitecture", Avm1Value::FromString(IsRemote(context) ? u"" : Widen(AppServices::CpuBrand)));
    put(u"language",
        Avm1Value::FromString(Avm1Builtins::LanguageOf(host != nullptr ? host->cultureName : std::string("en-US"))));
    put(u"screenResolutionX", Avm1Value::Number(screen.first));
    put(u"screenResolutionY", Avm1Value::Number(screen.second));
    put(u"screenDPI", Avm1Value::Number(72));
    put(u"pixelAspectRatio", Avm1Value::Number(1));
    put(u"screenColor", Avm1Value::FromText(u"color"));
    put(u"playerType", Avm1Value::FromText(u"StandAlone"));
    put(u"isDebugger", Avm1Value::Boolean(host != nullptr && host->debugger));
    put(u"hasAudio", Avm1Value::Boolean(audio));
    put(u"hasAccessibility", Avm1Value::Boolean(false));
    put(u"hasMP3", Avm1Value::Boolean(audio));
    const std::pair<const char16_t*, bool> fixed[] = {{u"hasTLS", true},
                                                      {u"hasVideoEncoder", true},
                                                      {u"hasAudioEncoder", true},
                                                      {u"hasStreamingAudio", true},
                                                      {u"hasStreamingVideo", true},
                                                      {u"hasEmbeddedVideo", true},
                                                      {u"hasPrinting", true},
                                                      {u"hasScreenPlayback", true},
                                                      {u"hasScreenBroadcast", false},
                                                      {u"avHardwareDisable", false},
                                                      {u"localFileReadDisable", false},
                                                      {u"windowlessDisable", false},
                                                      {u"isEmbeddedInAcrobat", false},
                                                      {u"hasIME", true}};
    for (const auto& [name, value] : fixed) put(name, Avm1Value::Boolean(value));
    put(u"maxLevelIDC", Avm1Value::FromText(u"5.1"));
    put(u"manufacturer", Avm1Value::FromString(Widen(Core::SwfCapabilities::Manufacturer())));
    put(u"serverString", Avm1Value::FromString(Avm1Builtins::BuildServerString(context)));
    c->DefineNativeAccessor(
        u"playerType", [context](Avm1Object*) { return Avm1Value::FromString(Avm1Builtins::GetPlayerType(context)); },
        {}, context);
    const std::u16string built = Avm1Builtins::Text(c->GetMember(u"serverString", context), context);
    c->DefineNativeAccessor(
        u"serverString",
        [context, built](Avm1Object*) {
            std::u16string text = built;
            const std::size_t at = text.find(u"&PT=StandAlone&");
            if (at != std::u16string::npos) text.replace(at + 4, 10, Avm1Builtins::GetPlayerType(context));
            return Avm1Value::FromString(std::move(text));
        },
        {}, context);
    put(u"supports64BitProcesses", Avm1Value::Boolean(true));
    put(u"supports32BitProcesses", Avm1Value::Boolean(true));
    put(u"cpuAddressSize", Avm1Value::Number(64));
    put(u"_internal", Avm1Value::Number(0));
    c->SetMemberFlags(u"_internal", DontEnum | ReadOnly, 0, nullptr);
    return c;
}

// One IME method: the fallback without a supported input method.
// The fallback is made at each call: a string captured here would not be
// traced by the collector.
void AddImeMethod(Avm1Object* ime, const char16_t* name, Avm1Value (*fallback)(),
                  std::function<Avm1Value(Avm1Context*, Avm1ImeMethod*, const std::vector<Avm1Value>&)> operation,
                  Avm1Context* context) {
    Avm1Function* function = Avm1Builtins::CreateNativeFunction(
        name,
        [fallback, operation](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>& a) {
            auto* method = dynamic_cast<Avm1ImeMethod*>(c->inputMethod);
            if (method == nullptr || !method->IsSupported()) return fallback();
            return operation(c, method, a);
        },
        context);
    ime->SetMember(name, Avm1Value::Object(function), nullptr);
    ime->SetMemberFlags(name, DontEnum | DontDelete | ReadOnly, 0, nullptr);
}

}  // namespace Avm1SystemDetail

std::u16string Avm1Builtins::LanguageOf(const std::string& cultureName) {
    std::u16string language;
    for (char c : cultureName) {
        if (c == '-' || c == '_') break;
        language += static_cast<char16_t>(c >= 'A' && c <= 'Z' ? c + 32 : static_cast<unsigned char>(c));
    }
    return language.empty() ? u"iv" : language;
}

std::u16string Avm1Builtins::GetPlayerType(Avm1Context* context) {
    Avm1BuiltinsHost* host = context != nullptr ? context->builtinsHost.get() : nullptr;
    if (host != nullptr && host->externalPlayer) return u"External";
    std::u16string url;
    if (host != nullptr && host->movieUrl && context->rootClip != nullptr) {
        url = host->movieUrl(context->rootClip).value_or(u"");
    }
    return TextEncoding::Utf8ToUtf16(Core::SwfCapabilities::PlayerType(url));
}

std::u16string Avm1Builtins::GetSandboxTypeName(Avm1Context* context) {
    if (context == nullptr) return u"localWithFile";
    Avm1BuiltinsHost* host = context->builtinsHost.get();
    if (host == nullptr) return u"localWithFile";
    Display::MovieClip* clip = Avm1SystemDetail::RequestingClip(context);
    if (host->sandboxType) {
        const std::optional<Avm1SandboxType> kind = host->sandboxType(clip);
        switch (kind.value_or(Avm1SandboxType::LocalWithFile)) {
        case Avm1SandboxType::Remote: return u"remote";
        case Avm1SandboxType::LocalWithNetwork: return u"localWithNetwork";
        case Avm1SandboxType::LocalTrusted: return u"localTrusted";
        default: return u"localWithFile";
        }
    }
    if (host->movieUrl) {
        const std::optional<std::u16string> url = host->movieUrl(clip);
        if (url) {
            const std::size_t colon = url->find(u':');
            if (colon != std::u16string::npos && url->compare(colon, 3, u"://") == 0) {
                std::u16string scheme = url->substr(0, colon);
                for (char16_t& ch : scheme) ch = ch >= u'A' && ch <= u'Z' ? static_cast<char16_t>(ch + 32) : ch;
                if (scheme == u"http" || scheme == u"https") return u"remote";
            }
        }
    }
    return u"localWithFile";
}

std::u16string Avm1Builtins::BuildServerString(Avm1Context* context) {
    Avm1BuiltinsHost* host = context->builtinsHost.get();
    // R= reports what screenResolutionX/Y report, override included.
    const std::pair<int32_t, int32_t> screen = Avm1SystemDetail::ScreenSize(context);
    const std::u16string language = TextEncoding::Utf8ToUtf16(
        Core::SwfCapabilities::LanguageFor(host != nullptr ? host->cultureName : std::string("en-US")));
    std::u16string text = u"A=t&SA=t&SV=t&EV=t&MP3=t&AE=t&VE=t&ACC=f&PR=t&SP=t&SB=f&DEB=f&V=";
    text += Uri::EscapeDataString(GetVersionString(context));
    text += u"&M=" + Uri::EscapeDataString(TextEncoding::Utf8ToUtf16(Core::SwfCapabilities::Manufacturer()));
    text += u"&R=" + Avm1Value::IntegerToString(screen.first) + u"x" + Avm1Value::IntegerToString(screen.second);
    text += u"&DP=72&COL=color&AR=1.0&OS=" +
            Uri::EscapeDataString(TextEncoding::Utf8ToUtf16(Core::SwfCapabilities::OperatingSystem()));
    text += u"&L=" + language + u"&PT=StandAlone&AVD=f&LFD=f&WD=f";
    return text;
}

Avm1Object* Avm1Builtins::CreateIme(Avm1Context* context) {
    using Avm1SystemDetail::AddImeMethod;
    Avm1Object* ime = CreatePlainObject(context);
    InitializeBroadcaster(ime, context, false);
    if (auto* list = dynamic_cast<Avm1Array*>(ime->GetOwnValue(u"_listeners", context).AsObject())) {
        list->DeleteMember(u"__constructor__", context);
    }
    for (const char16_t* mode : ImeConversionModes) {
        ime->SetMember(mode, Avm1Value::FromText(mode), nullptr);
        ime->SetMemberFlags(mode, DontEnum | DontDelete | ReadOnly, 0, nullptr);
    }
    AddImeMethod(
        ime, u"getEnabled", [] { return Avm1Value::Boolean(false); },
        [](Avm1Context*, Avm1ImeMethod* m, const std::vector<Avm1Value>&) {
            return Avm1Value::Boolean(m->GetEnabled());
        },
        context);
    AddImeMethod(
        ime, u"setEnabled", [] { return Avm1Value::Boolean(false); },
        [](Avm1Context* c, Avm1ImeMethod* m, const std::vector<Avm1Value>& a) {
            m->SetEnabled(ToBoolean(a.empty() ? Avm1Value() : a[0], Avm1SystemDetail::SwfVersion(c)));
            return Avm1Value::Boolean(true);
        },
        context);
    AddImeMethod(
        ime, u"getConversionMode", [] { return Avm1Value::FromText(u"KOREAN"); },
        [](Avm1Context*, Avm1ImeMethod* m, const std::vector<Avm1Value>&) {
            return Avm1Value::FromString(m->GetConversionMode());
        },
        context);
    AddImeMethod(
        ime, u"setConversionMode", [] { return Avm1Value::Boolean(false); },
        [](Avm1Context* c, Avm1ImeMethod* m, const std::vector<Avm1Value>& a) {
            const std::u16string mode = Text(a.empty() ? Avm1Value() : a[0], c);
            for (const char16_t* known : ImeConversionModes) {
                if (mode == known) {
                    m->SetConversionMode(mode);
                    return Avm1Value::Boolean(true);
                }
            }
            return Avm1Value::Boolean(false);
        },
        context);
    AddImeMethod(
        ime, u"setCompositionString", [] { return Avm1Value::Boolean(false); },
        [](Avm1Context* c, Avm1ImeMethod* m, const std::vector<Avm1Value>& a) {
            m->SetComposition(Text(a.empty() ? Avm1Value() : a[0], c));
            return Avm1Value::Boolean(true);
        },
        context);
    AddImeMethod(
        ime, u"doConversion", [] { return Avm1Value::Boolean(true); },
        [](Avm1Context*, Avm1ImeMethod* m, const std::vector<Avm1Value>&) {
            m->Convert();
            return Avm1Value::Boolean(true);
        },
        context);
    return ime;
}

Avm1Function* Avm1Builtins::CreateSystemProduct(Avm1Context* context) {
    using Avm1SystemDetail::Undefined;
    Avm1Object* prototype = CreatePlainObject(context);
    for (const char16_t* name : {u"isRunning", u"isInstalled"}) {
        AddNativeMethod(
            prototype, name,
            [](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) { return Avm1Value::Boolean(false); },
            context, 0);
    }
    for (const char16_t* name : {u"launch", u"download", u"validate", u"installedVersion"}) {
        AddNativeMethod(prototype, name, &Undefined, context, 0);
    }
    Avm1Function* product = CreateNativeFunction(
        u"Product",
        [](Avm1Context* c, const Avm1Value& self, const std::vector<Avm1Value>& a) {
            Avm1Object* object = self.AsObject();
            if (object == nullptr) return Avm1Value();
            object->SetMember(u"name", a.empty() ? Avm1Value() : a[0], c);
            object->SetMemberFlags(u"name", DontEnum | DontDelete | ReadOnly, 0, c);
            object->SetMemberFlags(u"__proto__", ReadOnly, 0, c);
            object->SetMemberFlags(u"__constructor__", DontDelete | ReadOnly, 0, c);
            return Avm1Value();
        },
        context);
    product->nativeReferences.push_back(prototype);
    product->SetMember(u"prototype", Avm1Value::Object(prototype), nullptr);
    prototype->SetMember(u"constructor", Avm1Value::Object(product), nullptr);
    prototype->SetMemberFlags(u"constructor", DontEnum, 0, nullptr);
    return product;
}

void Avm1Builtins::InstallSystem(Avm1Context* context) {
    using namespace Avm1SystemDetail;
    Avm1Object* capabilities = CreateCapabilities(context);
    Avm1Object* security = CreateSecurity(context);
    Avm1Object* system = CreatePlainObject(context);
    system->DefineNativeAccessor(
        u"privateBytes",
        [context](Avm1Object*) {
            if (IsRemote(context)) return Avm1Value::Number(0);
            Avm1BuiltinsHost* host = Host(context);
            const int64_t bytes =
                host != nullptr && host->footprint ? host->footprint() : Profiler::GetProcessFootprintCached();
            return Avm1Value::Number(static_cast<double>(bytes));
        },
        {}, context);
    system->DefineNativeAccessor(
        u"exactSettings", [context](Avm1Object*) { return Avm1Value::Boolean(context->exactSettings); },
        [context](Avm1Object*, const Avm1Value& value) {
            context->exactSettings = ToBoolean(value, SwfVersion(context));
        },
        context);
    system->SetMemberMinVersion(u"exactSettings", 6, context);
    system->DefineNativeAccessor(
        u"useCodepage", [context](Avm1Object*) { return Avm1Value::Boolean(context->useCodepage); },
        [context](Avm1Object*, const Avm1Value& value) {
            context->useCodepage = ToBoolean(value, SwfVersion(context));
        },
        context);
    AddNativeMethod(
        system, u"setClipboard",
        [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>& a) {
            const std::u16string text = Text(a.empty() ? Avm1Value() : a[0], c);
            Avm1BuiltinsHost* host = Host(c);
            if (host == nullptr || !host->setClipboard) return Avm1Value();
            // Script may replace the clipboard only while it answers the user.
            if (!host->userGestureActive || !host->userGestureActive()) {
                Warn(c, "Avm1", "System.setClipboard was refused: it needs a click or key press.");
                return Avm1Value();
            }
            host->setClipboard(TextEncoding::Utf16ToUtf8(text));
            return Avm1Value();
        },
        context, 0);
    AddNativeMethod(
        system, u"showSettings",
        [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>& a) {
            const char16_t* panel = u"default";
            if (!a.empty()) {
                const double x = NumberOf(a[0], c);
                panel = x == 0   ? u"privacy"
                        : x == 1 ? u"localStorage"
                        : x == 2 ? u"microphone"
                        : x == 3 ? u"camera"
                                 : u"default";
            }
            Avm1BuiltinsHost* host = Host(c);
            if (host != nullptr && host->showSettings) host->showSettings(panel);
            return Avm1Value();
        },
        context, 0);
    system->SetMember(u"capabilities", Avm1Value::Object(capabilities), nullptr);
    system->SetMember(u"security", Avm1Value::Object(security), nullptr);
    Avm1Object* ime = CreateIme(context);
    system->SetMember(u"IME", Avm1Value::Object(ime), nullptr);
    ime->SetMemberFlags(u"__proto__", ReadOnly, 0, nullptr);
    // Compositions go to the IME object of the root movie's set: a child movie
    // of another version must not take the root's events away.
    if (context->imeObject == nullptr || context->CurrentBuiltinSet()->isSwf7Set == (context->RootSwfVersion() >= 7)) {
        context->imeObject = ime;
    }
    Avm1Function* product = CreateSystemProduct(context);
    system->SetMember(u"Product", product != nullptr ? Avm1Value::Object(product) : Avm1Value::Null(), nullptr);
    Avm1Object* global = context->GetGlobal();
    global->SetMember(u"System", Avm1Value::Object(system), nullptr);
    Avm1Object* codec = CreatePlainObject(context);
    codec->SetMember(u"SPEEX", Avm1Value::FromText(u"Speex"), nullptr);
    codec->SetMember(u"NELLYMOSER", Avm1Value::FromText(u"Nellymoser"), nullptr);
    global->SetMember(u"SoundCodec", Avm1Value::Object(codec), nullptr);
    if (Avm1Object* root = context->rootClip != nullptr ? context->WrapDisplayObject(context->rootClip) : nullptr) {
        root->SetMember(u"$version", Avm1Value::FromString(GetVersionString(context)), nullptr);
    }
}

void Avm1Builtins::InstallAccessibility(Avm1Context* context) {
    Avm1Object* accessibility = CreatePlainObject(context);
    const std::pair<const char16_t*, Avm1NativeMethod> members[] = {
        {u"isActive",
         [](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) { return Avm1Value::Boolean(false); }},
        {u"sendEvent", &Avm1SystemDetail::Undefined},
        {u"updateProperties", &Avm1SystemDetail::Undefined}};
    for (const auto& [name, native] : members) {
        accessibility->SetMemberForVersion(name, Avm1Value::Object(CreateNativeFunction(name, native, context)), 6,
                                           nullptr);
        accessibility->SetMemberFlags(name, DontDelete | ReadOnly, DontEnum, nullptr);
    }
    accessibility->SetMemberFlags(u"__proto__", ReadOnly, 0, nullptr);
    Avm1Object* global = context->GetGlobal();
    global->SetMember(u"Accessibility", Avm1Value::Object(accessibility), nullptr);
    global->SetMemberFlags(u"Accessibility", DontEnum, 0, nullptr);
}

}  // namespace Veltrane::Avm1
