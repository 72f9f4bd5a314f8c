// The host callbacks of the ActionScript 1/2 context: what the builtins ask of
// the movie runtime (clock, versions, pointer, quality, loading state, URLs,
// navigation, diagnostics), installed when the machine is set up.
#include <chrono>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1RuntimeHost.h"
#include "avm1/Avm1ScriptMachineHost.h"
#include "base/SwfDiagnostics.h"
#include "base/TextEncoding.h"
#include "core/ISwfInputManager.h"
#include "core/SwfMovieContext.h"
#include "core/SwfRuntime.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "platform/Log.h"

namespace Veltrane::Avm1 {

namespace {

std::int64_t SystemMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool IsOnStage(const Core::SwfRuntime& runtime, Display::DisplayObject* object) {
    if (object == nullptr || runtime.stage == nullptr) return false;
    for (Display::DisplayObject* at = object; at != nullptr; at = at->parent) {
        if (at == runtime.stage) return true;
    }
    return false;
}

Core::SwfDiagnosticCategory CategoryOf(const char* name) {
    const std::string text = name != nullptr ? name : "";
    if (text == "Network") return Core::SwfDiagnosticCategories::Network;
    return Core::SwfDiagnosticCategories::Avm1;
}

}  // namespace

// What the context asks of the runtime beyond its callbacks.
class Avm1ScriptMachineHost::RuntimeServices final : public Avm1RuntimeHost {
public:
    RuntimeServices(Core::SwfRuntime& runtime, Avm1ScriptMachineHost& owner) : runtime_(runtime), owner_(owner) {}

    bool LoadText(const std::u16string& url, Display::MovieClip* base, Avm1Object* keepAlive,
                  TextCompletion completion) override {
        return owner_.LoadText(url, base, keepAlive, std::move(completion));
    }

    bool IsOnDisplayList(Display::DisplayObject* object) override { return IsOnStage(runtime_, object); }

    Display::MovieClip* LevelClip(int32_t level) override {
        if (level == 0) return runtime_.rootClip;
        if (runtime_.stage == nullptr) return nullptr;
        for (Display::DisplayObject* child : runtime_.stage->children) {
            if (child != nullptr && child->depth == level) return child->AsMovieClip();
        }
        return nullptr;
    }

    bool Navigate(const std::u16string& url, const std::u16string& target) override {
        const std::string refusal = NavigationRefusal(runtime_.movieUrl, url);
        if (!refusal.empty()) {
            if (runtime_.diagnostics) runtime_.diagnostics->Warn(Core::SwfDiagnosticCategories::Network, refusal);
            return true;
        }
        if (runtime_.navigateToUrl) {
            runtime_.navigateToUrl(url, target);
            return true;
        }
        return false;
    }

private:
    Core::SwfRuntime& runtime_;
    Avm1ScriptMachineHost& owner_;
};

namespace {

std::u16string LowerScheme(const std::u16string& url) {
    std::size_t start = 0;
    while (start < url.size() && (url[start] <= u' ')) ++start;
    const std::size_t colon = url.find(u':', start);
    if (colon == std::u16string::npos) return {};
    std::u16string scheme;
    for (std::size_t i = start; i < colon; ++i) {
        char16_t c = url[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        // Control characters inside a scheme ("java\tscript:") are what browsers drop.
        if (c <= u' ') continue;
        scheme.push_back(c);
    }
    return scheme;
}

}  // namespace

std::string Avm1ScriptMachineHost::NavigationRefusal(const std::u16string& movieUrl, const std::u16string& url) {
    const std::u16string scheme = LowerScheme(url);
    const std::string shown = TextEncoding::Utf16ToUtf8(url.substr(0, 200));
    if (scheme == u"javascript" || scheme == u"vbscript" || scheme == u"data")
        return "getURL('" + shown + "') was refused: script URLs are not opened.";
    const std::u16string movieScheme = LowerScheme(movieUrl);
    const bool remoteMovie = movieScheme == u"http" || movieScheme == u"https";
    if (scheme == u"http" || scheme == u"https" || scheme == u"mailto") return {};
    if (scheme.empty() || scheme == u"file") {
        // Relative URLs stay with the movie: local for a local movie.
        if (remoteMovie && scheme == u"file")
            return "getURL('" + shown + "') was refused: a remote movie cannot open local files.";
        if (!remoteMovie || scheme.empty()) return {};
    }
    return "getURL('" + shown + "') was refused: the URL scheme is not opened for movies.";
}

void Avm1ScriptMachineHost::InstallHostCallbacks() {
    Core::SwfRuntime& runtime = runtime_;
    Avm1Context& context = *context_;
    runtimeHost_ = std::make_unique<RuntimeServices>(runtime, *this);
    context.host = runtimeHost_.get();
    context.stage = runtime.stage;

    // getTimer and the time-out read the movie clock; Date and random the wall clock.
    context.ElapsedMilliseconds = [&runtime] { return runtime.MovieTimeMilliseconds(); };
    context.utcMicroseconds = [] { return SystemMicroseconds(); };
    std::shared_ptr<Core::SwfDiagnostics> diagnostics = runtime.diagnostics;
    context.warn = [diagnostics](const char* category, const std::string& message) {
        if (diagnostics)
            diagnostics->Warn(CategoryOf(category), message);
        else
            Log::Warning("%s", message.c_str());
    };
    context.notifyUserInput = [&runtime] { runtime.NotifyUserInput(); };
    // Callbacks of other threads run when the frame loop drains the context.
    context.postToMainThread = nullptr;

    context.movieSwfVersion = [&runtime](Display::MovieClip* clip) { return runtime.ObjectSwfVersion(clip); };
    context.mousePosition = [&runtime] {
        return runtime.inputManager ? runtime.inputManager->PointerPosition() : Types::Vector2{};
    };
    // Clip URLs come with the loading callbacks (Avm1HostLoading.cpp).
    context.getQuality = [&runtime] { return runtime.stageQualityName; };
    context.setQuality = [&runtime](const std::u16string& name) { runtime.SetStageQualityName(name); };
    // Every member store of a bound owner keeps its text fields in step.
    context.memberStoreObserver = [this](Avm1Object* owner, const std::u16string& name, const Avm1Value& value) {
        OnMemberAssigned(owner, name, value);
    };
}

}  // namespace Veltrane::Avm1
