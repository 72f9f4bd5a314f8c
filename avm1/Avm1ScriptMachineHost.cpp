#include "avm1/Avm1ScriptMachineHost.h"

#include <cmath>
#include <deque>
#include <exception>

#include "avm1/Avm1BitmapData.h"
#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1DisplayBuiltins.h"
#include "avm1/Avm1Error.h"
#include "avm1/Avm1FilterObject.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1HostServices.h"
#include "avm1/Avm1HostTables.h"
#include "avm1/Avm1Interpreter.h"
#include "avm1/Avm1Intervals.h"
#include "avm1/Avm1Key.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1RootInstaller.h"
#include "avm1/Avm1RuntimeBuiltins.h"
#include "avm1/Avm1MovieClipDrawing.h"
#include "avm1/Avm1MovieLoadQueue.h"
#include "avm1/Avm1MovieLoading.h"
#include "avm1/Avm1SelectionBuiltins.h"
#include "avm1/Avm1StyleSheet.h"
#include "avm1/Avm1TextFieldBuiltins.h"
#include "avm1/Avm1TextFormat.h"
#include "avm1/Avm1TextSnapshotObject.h"
#include "avm1/Avm1XmlNode.h"
#include "avm1/Avm1RuntimeHost.h"
#include "base/GcHeap.h"
#include "base/GcRoot.h"
#include "base/SwfDiagnostics.h"
#include "base/TextEncoding.h"
#include "core/ISwfInputManager.h"
#include "core/SwfContextMenu.h"
#include "core/SwfRuntime.h"
#include "core/SwfStartupWrapperTracker.h"
#include "display/ButtonObject.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "display/TextFieldObject.h"
#include "net/Uri.h"
#include "os/SharedObjectStore.h"
#include "parsing/SwfHeader.h"
#include "tags/SwfMovie.h"

namespace Veltrane::Avm1 {

Avm1ScriptMachineHost::Avm1ScriptMachineHost(Core::SwfRuntime& runtime) : runtime_(runtime) {}

Avm1ScriptMachineHost::~Avm1ScriptMachineHost() { ShutDown(runtime_); }

void Avm1ScriptMachineHost::Install(std::string saveDirectory) {
    saveDirectory_ = std::move(saveDirectory);
    ConnectBuiltinGroups();
    Core::SwfRuntime::scriptMachineFactory = &Avm1ScriptMachineHost::Create;
}

namespace Avm1ScriptMachineHostDetail {

// The networking step: Error, XML and the MovieClip network methods (the
// other networking classes are not built yet).
void InstallNetworkClasses(Avm1Context* context) {
    Avm1ErrorBuiltins::Install(context);
    Avm1XmlBuiltins::Install(context);
    Avm1MovieClipNetworkBuiltins::Install(context);
}

}  // namespace Avm1ScriptMachineHostDetail

void Avm1ScriptMachineHost::ConnectBuiltinGroups() {
    Avm1InstallerSlots& slots = Avm1RootInstaller::slots;
    slots.installNetwork = &Avm1ScriptMachineHostDetail::InstallNetworkClasses;
    Avm1Builtins::ConnectInstallerSlots();
    Avm1DisplayBuiltins::FillInstallerSlots();
    slots.installTextField = &Avm1TextFieldBuiltins::InstallTextField;
    slots.installSelection = &Avm1SelectionBuiltins::InstallSelection;
    slots.installTextFormat = &Avm1TextFormatBuiltins::Install;
    slots.installTextSnapshot = &Avm1TextSnapshotBuiltins::Install;

    Avm1TextFieldBuiltins::toFormat = [](Avm1Object* object) { return Avm1TextFormatNative::FormatOf(object); };
    Avm1TextFieldBuiltins::fromFormat = [](Avm1Context* context,
                                           const std::shared_ptr<Display::FlashTextFormat>& format) {
        return Avm1TextFormatNative::CreateObject(context, format);
    };
    Avm1TextFieldBuiltins::installStyleSheet = [](Avm1Context* context, Avm1Object* constructor) {
        Avm1StyleSheetBuiltins::Install(context, constructor);
    };
    // StyleSheet.load goes through the runtime's transport, as loadVariables does.
    Avm1StyleSheetBuiltins::sendDataRequest = [](Avm1Context* context, const std::u16string& url,
                                                 Display::MovieClip* base, Avm1Object* keepAlive,
                                                 Avm1StyleSheetBuiltins::LoadCompletion completion) {
        return context != nullptr && context->host != nullptr &&
               context->host->LoadText(url, base, keepAlive, std::move(completion));
    };
    Avm1TextFieldBuiltins::stylesOf = [](Avm1Object* object) -> Avm1TextFieldBuiltins::StyleResolver {
        return Avm1StyleSheetBuiltins::StylesOf(object);
    };
    Avm1TextFieldBuiltins::filtersToArray = [](Avm1Context* context,
                                               const std::vector<std::shared_ptr<Tags::SwfFilter>>& list) {
        return Avm1FilterObjects::ToScriptArray(context, list);
    };
    Avm1TextFieldBuiltins::arrayToFilters = [](Avm1Object* array, Avm1Context* context) {
        return Avm1FilterObjects::ToDisplayFilters(context, Avm1Value::Object(array));
    };
    Avm1FilterObjects::bitmapSurfaceOf = [](Avm1Object* object) {
        return Avm1BitmapDataBuiltins::SurfaceOf(Avm1Value::Object(object));
    };
    Avm1BitmapDataBuiltins::readFilter = [](Avm1Object* object, Tags::SwfFilter& filter) {
        std::shared_ptr<const Avm1FilterRecord> record = Avm1FilterObjects::RecordOf(Avm1Value::Object(object));
        if (!record) return false;
        filter = *record;
        return true;
    };
    // Displacement maps hold BitmapData pixels.
    Avm1FilterObjects::bitmapSurfaceOf = [](Avm1Object* object) -> std::shared_ptr<Display::SwfBitmapSurface> {
        auto* bitmap = dynamic_cast<Avm1BitmapDataObject*>(object);
        return bitmap != nullptr && !bitmap->disposed ? bitmap->surface : nullptr;
    };
    Avm1FilterObjects::makeBitmapObject = [](Avm1Context*, const std::shared_ptr<Display::SwfBitmapSurface>& surface,
                                             Avm1Object* prototype) -> Avm1Object* {
        return Avm1BitmapDataObject::Create(surface, prototype);
    };
}

std::unique_ptr<Core::IScriptMachineHost> Avm1ScriptMachineHost::Create(Core::SwfRuntime& runtime) {
    return std::make_unique<Avm1ScriptMachineHost>(runtime);
}

void Avm1ScriptMachineHost::SetUp(Core::SwfRuntime& runtime, bool actionScript3) {
    if (actionScript3 || interpreter_) return;
    std::int32_t version = 8;
    if (runtime.movie && runtime.movie->Header) version = runtime.movie->Header->Version;
    context_ = Avm1Context::Create(version, runtime.rootClip);
    GcHeap::Instance().Pin(context_);
    context_->playerVersion = runtime.playerVersion;
    if (runtime.movie) {
        context_->maxRecursionDepth = runtime.movie->MaxRecursionDepth;
        context_->scriptTimeoutSeconds = runtime.movie->ScriptTimeoutSeconds;
    }
    InstallHostCallbacks();
    InstallRuntimeCallbacks();
    startupWrapper_ = runtime.startupWrapperTracker.get();
    // Every getURL but variable loads is evidence for the startup-wrapper watch.
    context_->navigationObserver = [this](const Avm1NavigationRequest& request, bool hasHandlers) {
        if (!startupWrapper_ || request.loadVariables) return;
        if (request.loadTarget)
            startupWrapper_->NoteTargetLoad(runtime_.rootClip, hasHandlers);
        else
            startupWrapper_->NoteBrowserNavigation(runtime_.rootClip);
    };

    Avm1RuntimeServices services;
    keyInput_ = std::make_unique<Avm1InputManagerSource>(runtime.movieInput);
    services.input = keyInput_.get();
    services.diagnostics = runtime.diagnostics;
    services.storageRoot = saveDirectory_;
    context_->stage = runtime.stage;
    Avm1RootInstaller::Attach(context_, std::move(services));
    Avm1DisplayBuiltins::ConnectRuntime(context_, runtime);

    interpreter_ = std::make_unique<Avm1Interpreter>(context_);
    Core::SwfRuntime* owner = &runtime;
    interpreter_->duplicateClip = [owner](Display::DisplayObject* source, const std::u16string& name, int32_t depth) {
        return owner->DuplicateDisplayObject(source, name, depth + 16384, nullptr);
    };
    interpreter_->stopAllSounds = [owner] { owner->StopAllSounds(); };
    InstallLoadingCallbacks();
    std::shared_ptr<Core::SwfDiagnostics> diagnostics = runtime.diagnostics;
    interpreter_->traceOutput = [diagnostics](const std::u16string& text) {
        if (diagnostics) diagnostics->Trace(text);
    };
    runtime.avm1ButtonLikeClip = [this](Display::MovieClip* clip) {
        return clip != nullptr && interpreter_ && IsButtonLikeClip(*clip);
    };
    if (runtime.stage != nullptr) {
        runtime.stage->hitAreaResolver = [this](Display::MovieClip* clip) -> Display::DisplayObject* {
            return clip != nullptr ? HitAreaOf(*clip) : nullptr;
        };
    }
    // Selection.setFocus makes the focused button or clip the pointer's over target.
    context_->focusChanging = [this](Display::DisplayObject* object) { SetAvm1OverTarget(object, false); };
    SetRootVariables();
    if (runtime.rootClip != nullptr) BindTextFieldVariablesIn(*runtime.rootClip);
    // Frame 1's init actions of a movie that imports libraries, and the libraries'.
    HashSet<std::int32_t> visited;
    RunMovieInitActions(runtime.FindMovieContext(0), runtime.rootClip, visited, true);
}

void Avm1ScriptMachineHost::CloneGraphicsSurface(Display::DisplayObject& source, Display::DisplayObject& copy) {
    if (context_ == nullptr) return;
    Avm1MovieClipDrawing::CloneGraphicsSurface(context_, source.AsMovieClip(), copy.AsMovieClip());
}

void Avm1ScriptMachineHost::SetRootVariables() {
    if (runtime_.rootClip == nullptr) return;
    const std::u16string parameters = runtime_.MovieParameterString();
    if (parameters.empty()) return;
    Avm1Object* root = context_->WrapDisplayObject(runtime_.rootClip);
    if (root == nullptr) return;
    // name=value pairs; '+' is a space, %XX escapes are decoded.
    std::size_t start = 0;
    while (start <= parameters.size()) {
        std::size_t end = parameters.find(u'&', start);
        if (end == std::u16string::npos) end = parameters.size();
        std::u16string pair = parameters.substr(start, end - start);
        for (char16_t& c : pair) {
            if (c == u'+') c = u' ';
        }
        const std::size_t equals = pair.find(u'=');
        const std::u16string name = Uri::UnescapeDataString(pair.substr(0, equals));
        const std::u16string value =
            equals == std::u16string::npos ? std::u16string() : Uri::UnescapeDataString(pair.substr(equals + 1));
        if (!name.empty()) root->SetMember(name, Avm1Value::FromString(value), context_);
        start = end + 1;
    }
}

void Avm1ScriptMachineHost::ShutDown(Core::SwfRuntime& runtime) noexcept {
    runtime.avm1ButtonLikeClip = nullptr;
    if (runtime.stage != nullptr) runtime.stage->hitAreaResolver = nullptr;
    lastPressedButton_ = nullptr;
    interpreter_.reset();
    if (context_ != nullptr) context_->SetInputMethod(nullptr);
    inputMethod_.reset();
    if (context_ != nullptr) {
        context_->Shutdown();
        GcHeap::Instance().Unpin(context_);
        context_ = nullptr;
    }
    CancelTextLoads();
    if (loadQueue_ != nullptr) {
        loadQueue_->CancelAll();
        GcHeap::Instance().Unpin(loadQueue_);
        loadQueue_ = nullptr;
    }
    // Saves written at close reach the disk before the movie goes.
    try {
        Script::SharedObjectStore::WaitForPendingSaves();
    } catch (...) {}
    keyInput_.reset();
    runtimeHost_.reset();
    startupWrapper_ = nullptr;
    for (GcObject* table : {static_cast<GcObject*>(bindings_), static_cast<GcObject*>(textBindings_)}) {
        if (table != nullptr) GcHeap::Instance().Unpin(table);
    }
    bindings_ = nullptr;
    textBindings_ = nullptr;
}

Avm1Object* Avm1ScriptMachineHost::ScriptObjectOf(Display::DisplayObject* object) {
    if (object == nullptr || context_ == nullptr) return nullptr;
    return context_->WrapDisplayObject(object);
}

std::optional<bool> Avm1ScriptMachineHost::GetScriptFlag(Display::DisplayObject& object, const std::u16string& name) {
    if (context_ == nullptr) return std::nullopt;
    // Asking must not make a script object: an object without one has no script flags.
    Avm1Object* scriptObject = nullptr;
    if (!context_->scriptObjects.TryGetValue(&object, scriptObject) || scriptObject == nullptr) return std::nullopt;
    const GcRoot<Avm1Object> keep(scriptObject);
    try {
        // A getter's script error is the script's own; the Tab order treats it as no flag.
        const Avm1Value value = scriptObject->GetMember(name, context_);
        if (value.IsUndefined()) return std::nullopt;
        return Avm1Value::ToBoolean(value, context_);
    } catch (const Avm1ThrownException&) {
        return std::nullopt;
    }
}

void Avm1ScriptMachineHost::RunBlock(Display::DisplayObject* target,
                                     const std::shared_ptr<std::vector<std::uint8_t>>& actions) {
    if (!interpreter_ || !actions || target == nullptr) return;
    const std::int32_t version = runtime_.ObjectSwfVersion(target);
    interpreter_->ExecuteBlock(actions, version > 0 ? version : context_->rootSwfVersion, ScriptObjectOf(target));
}

void Avm1ScriptMachineHost::RunClipActions(Display::DisplayObject& clip,
                                           const std::shared_ptr<std::vector<std::uint8_t>>& actions) {
    RunBlock(&clip, actions);
}

std::int32_t Avm1ScriptMachineHost::AddNavigationHandler(NavigationHandler handler) {
    if (context_ == nullptr || !handler) return 0;
    // Browser navigations reach the host only when the URL may be opened.
    return context_->navigationRequested.Add(
        [this, handler = std::move(handler)](const Avm1NavigationRequest& request) {
            if (!request.loadTarget && !request.loadVariables) {
                const std::string refusal = NavigationRefusal(runtime_.movieUrl, request.url);
                if (!refusal.empty()) {
                    if (runtime_.diagnostics)
                        runtime_.diagnostics->Warn(Core::SwfDiagnosticCategories::Network, refusal);
                    return;
                }
            }
            handler(request);
        });
}

void Avm1ScriptMachineHost::AddDefaultNavigationHandler(WindowNavigationHandler handler) {
    if (context_ == nullptr || !handler) return;
    context_->navigationRequested.Add([this, handler = std::move(handler)](const Avm1NavigationRequest& request) {
        if (request.loadTarget || request.loadVariables || !NavigationRefusal(runtime_.movieUrl, request.url).empty())
            return;
        handler(request.url);
    });
}

void Avm1ScriptMachineHost::RemoveNavigationHandler(std::int32_t id) {
    if (context_ != nullptr) context_->navigationRequested.Remove(id);
}

std::int32_t Avm1ScriptMachineHost::AddFsCommandHandler(FsCommandHandler handler) {
    if (context_ == nullptr || !handler) return 0;
    return context_->fsCommandRequested.Add(std::move(handler));
}

void Avm1ScriptMachineHost::RemoveFsCommandHandler(std::int32_t id) {
    if (context_ != nullptr) context_->fsCommandRequested.Remove(id);
}

// --- Frame loop ---

std::size_t Avm1ScriptMachineHost::DrainQueuedWork(Core::SwfRuntime&) {
    if (context_ == nullptr) return 0;
    const std::size_t before = context_->PendingAsyncCallbacks();
    context_->DrainAsyncCallbacks();
    const std::size_t after = context_->PendingAsyncCallbacks();
    return before > after ? before - after : 0;
}

void Avm1ScriptMachineHost::RunPostActions(Core::SwfRuntime& runtime) {
    if (!interpreter_ || draining_) return;
    draining_ = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{draining_};
    Core::ClipActionRecord record;
    std::size_t ran = 0;
    // Clip actions, then the work queued to run after them, until neither has more (bounded).
    for (std::size_t round = 0; round < kMaxRecordsPerDrain; ++round) {
        for (; ran < kMaxRecordsPerDrain && runtime.TakeNextClipAction(record); ++ran) {
            try {
                ExecuteClipAction(record);
            } catch (const std::exception& error) {
                if (context_->warn) context_->warn("Avm1", std::string("A queued action failed: ") + error.what());
            }
        }
        if (runtime.avm1PostActionCallbacks.empty()) break;
        std::deque<std::function<void()>> callbacks;
        callbacks.swap(runtime.avm1PostActionCallbacks);
        for (std::function<void()>& callback : callbacks) {
            try {
                callback();
            } catch (const std::exception& error) {
                if (context_->warn)
                    context_->warn("Avm1", std::string("AVM1 post-action callback failed: ") + error.what());
            }
        }
    }
}

void Avm1ScriptMachineHost::BeginScriptUpdate() {
    if (interpreter_) interpreter_->BeginUpdateExecution();
}

void Avm1ScriptMachineHost::EndScriptUpdate() {
    // Called from a scope's end: never unbalanced, never throwing.
    if (interpreter_ && interpreter_->UpdateDepth() > 0) interpreter_->EndUpdateExecution();
}

void Avm1ScriptMachineHost::BeginMovieFrame() {
    if (interpreter_) interpreter_->ResetExecutionState();
}

void Avm1ScriptMachineHost::RunFramePhases(Core::SwfRuntime& runtime, double periodMs) {
    if (!interpreter_) return;
    // Fields the frame placed find their variables.
    if (runtime.rootClip != nullptr && Display::DisplayList::displayListVersion != boundListVersion_) {
        boundListVersion_ = Display::DisplayList::displayListVersion;
        BindTextFieldVariablesIn(*runtime.rootClip);
    }
    UpdateTextFieldBindings();
    Avm1IntervalBuiltins::Tick(
        context_, [this, &runtime] { RunPostActions(runtime); }, periodMs);
    RunPostActions(runtime);
    if (context_->TickNetStreams(periodMs)) {
        runtime.NotifyUserInput();
        RunPostActions(runtime);
    }
    if (startupWrapper_) startupWrapper_->CheckFrame(runtime.rootClip, runtime.startupWrapperWatch);
    // Script objects of clips that left the stage go once a frame.
    context_->PruneScriptObjects();
    if (bindings_ != nullptr && runtime.PendingClipActionCount() == 0) bindings_->inFlight.Clear();
}

bool Avm1ScriptMachineHost::AdvanceTimelines(Core::SwfRuntime&) {
    if (context_ != nullptr) context_->ResetGetTimer();
    UpdateTextFieldBindings();
    return false;
}

// --- Saves and host state ---

void Avm1ScriptMachineHost::FlushAvm1Saves() {
    if (context_ == nullptr) return;
    context_->RunFlushHandlers();
    Script::SharedObjectStore::WaitForPendingSaves();
}

void Avm1ScriptMachineHost::DispatchActivation(bool) {}

void Avm1ScriptMachineHost::DispatchFullScreen(bool fullScreen) {
    if (context_ == nullptr) return;
    try {
        Avm1RuntimeBuiltins::BroadcastGlobal(context_, u"Stage", u"onFullScreen", {Avm1Value::Boolean(fullScreen)});
    } catch (const std::exception&) {}
    RunPostActions(runtime_);
}

bool Avm1ScriptMachineHost::CallRootMethod(const std::u16string& name, const double* argument) {
    Avm1Object* root = ScriptObjectOf(runtime_.rootClip);
    if (root == nullptr) return false;
    Avm1Value method;
    if (!root->TryGetMember(name, context_, method)) return false;
    auto* function = dynamic_cast<Avm1Function*>(method.AsObject());
    if (function == nullptr) return false;
    std::vector<Avm1Value> arguments;
    if (argument != nullptr) arguments.push_back(Avm1Value::Number(*argument));
    const Avm1Interpreter::EventVersionScope event(interpreter_.get(), runtime_.ObjectSwfVersion(runtime_.rootClip));
    try {
        function->InvokeAsScriptFrame(context_, Avm1Value::Object(root), arguments);
    } catch (const Avm1ThrownException&) {
    } catch (const std::exception& error) {
        if (context_->warn) context_->warn("Avm1", error.what());
    }
    RunPostActions(runtime_);
    return true;
}

// --- Text ---

bool Avm1ScriptMachineHost::GetTextSelection(Display::TextFieldObject& field, std::int32_t& begin, std::int32_t& end,
                                             std::int32_t& caret) {
    return context_ != nullptr && context_->GetTextSelection(&field, begin, end, caret);
}

bool Avm1ScriptMachineHost::SetTextSelection(Display::TextFieldObject& field, std::int32_t begin, std::int32_t end) {
    if (context_ == nullptr) return false;
    context_->SetTextSelection(&field, begin, end);
    return true;
}

void Avm1ScriptMachineHost::NotifyTextChanged(Display::TextFieldObject& field) {
    if (context_ == nullptr) return;
    // The user's edit goes to the field's variable first.
    WriteTextFieldVariable(field);
    try {
        context_->DispatchTextChanged(&field);
    } catch (const std::exception& error) {
        if (context_->warn) context_->warn("Avm1", error.what());
    }
}

void Avm1ScriptMachineHost::ExecuteTextLink(Display::MovieClip& clip, const std::u16string& rest) {
    if (context_ == nullptr) return;
    // "asfunction:name,argument": the function of the clip, else of its scope.
    const std::size_t comma = rest.find(u',');
    const std::u16string name = rest.substr(0, comma);
    std::vector<Avm1Value> arguments;
    if (comma != std::u16string::npos) arguments.push_back(Avm1Value::FromString(rest.substr(comma + 1)));
    Avm1Object* self = ScriptObjectOf(&clip);
    if (self == nullptr || name.empty()) return;
    Avm1Value method;
    if (!self->TryGetMember(name, context_, method)) context_->GetGlobal()->TryGetMember(name, context_, method);
    auto* function = dynamic_cast<Avm1Function*>(method.AsObject());
    if (function == nullptr) return;
    const Avm1Interpreter::EventVersionScope event(interpreter_.get(), runtime_.ObjectSwfVersion(&clip));
    try {
        function->InvokeAsScriptFrame(context_, Avm1Value::Object(self), arguments);
    } catch (const Avm1ThrownException&) {
    } catch (const std::exception& error) {
        if (context_->warn) context_->warn("Avm1", error.what());
    }
    RunPostActions(runtime_);
}

void Avm1ScriptMachineHost::GetUrl(Display::MovieClip& clip, const std::u16string& url, const std::u16string& target) {
    if (context_ == nullptr) return;
    bool isFsCommand = false;
    context_->GetUrl(url, target, 0, false, false, false, &clip, isFsCommand);
}

// --- Context menus ---

namespace {

// The ActionScript 1/2 truth of a menu or item flag.
bool MenuFlag(const Avm1Value& value, Avm1Context* context, std::int32_t version) {
    if (value.IsUndefined() || value.IsNull()) return false;
    if (value.IsObject()) return true;
    if (value.IsString()) return Avm1Value::StringToBoolean(value, version);
    const double number = Avm1Value::ToDouble(value, context);
    return number != 0 && !std::isnan(number);
}

// Runs a menu's or an item's onSelect later, when the item is chosen; the
// objects stay pinned while the action waits in the runtime's queue.
struct MenuSelectCall {
    Core::SwfRuntime* runtime;
    GcRoot<Avm1Context> context;
    GcRoot<Avm1Object> self;
    GcRoot<Avm1Object> owner;

    void operator()() const {
        auto* host = dynamic_cast<Avm1ScriptMachineHost*>(runtime->scriptMachines.get());
        // The movie (and its script machine) may have been replaced meanwhile.
        if (host == nullptr || host->Context() != context.Get()) return;
        host->InvokeMenuSelect(self.Get(), owner.Get());
    }
};

}  // namespace

void Avm1ScriptMachineHost::InvokeMenuSelect(Avm1Object* self, Avm1Object* owner) {
    if (context_ == nullptr || self == nullptr) return;
    auto* function = dynamic_cast<Avm1Function*>(self->GetMember(u"onSelect", context_).AsObject());
    if (function == nullptr) return;
    const Avm1Value ownerValue = owner != nullptr ? Avm1Value::Object(owner) : Avm1Value::Null();
    {
        UserGestureScope gesture(*this, true);
        try {
            function->InvokeAsScriptFrame(context_, Avm1Value::Object(self), {ownerValue, Avm1Value::Object(self)});
        } catch (const Avm1ThrownException&) {}
    }
    RunPostActions(runtime_);
}

bool Avm1ScriptMachineHost::CollectContextMenu(Core::SwfRuntime& runtime, Display::DisplayObject* target,
                                               Core::SwfScriptMenuPart& part) {
    if (context_ == nullptr) return false;
    Display::DisplayObject* start = target;
    if (start == nullptr && runtime.stage != nullptr && runtime.inputManager) {
        const std::vector<Display::DisplayObject*> hits =
            runtime.stage->GetTopmostAt(runtime.inputManager->PointerPosition());
        if (!hits.empty()) start = hits.back();
    }
    if (start == nullptr) start = runtime.rootClip;

    Avm1Object* menu = nullptr;
    Avm1Object* owner = nullptr;
    for (Display::DisplayObject* object = start; object != nullptr && object != runtime.stage;
         object = object->parent) {
        if (object->AsMovieClip() == nullptr && dynamic_cast<Display::ButtonObject*>(object) == nullptr &&
            dynamic_cast<Display::TextFieldObject*>(object) == nullptr)
            continue;
        Avm1Object* scriptObject = ScriptObjectOf(object);
        if (scriptObject == nullptr) continue;
        if (Avm1Object* found = scriptObject->GetMember(u"menu", context_).AsObject()) {
            menu = found;
            owner = scriptObject;
            break;
        }
    }
    if (menu == nullptr) return true;

    const std::int32_t movieVersion = runtime.ObjectSwfVersion(runtime.rootClip);
    const std::int32_t version = movieVersion > 0 ? movieVersion : 8;
    const GcRoot<Avm1Object> menuRoot(menu);
    const GcRoot<Avm1Object> ownerRoot(owner);
    part.hasMenuObject = true;
    InvokeMenuSelect(menu, owner);
    if (context_ == nullptr) return true;

    if (Avm1Object* items = menu->GetMember(u"customItems", context_).AsObject()) {
        double length = Avm1Value::ToDouble(items->GetMember(u"length", context_), context_);
        if (length > kMaxMenuItemsRead) length = kMaxMenuItemsRead;
        // The runtime keeps the first 15 whose captions it accepts.
        for (std::int32_t i = 0; i < length; ++i) {
            Avm1Object* item = items->GetMember(Avm1Value::IntegerToString(i), context_).AsObject();
            if (item == nullptr || !MenuFlag(item->GetMember(u"visible", context_), context_, version)) continue;
            const Avm1Value caption = item->GetMember(u"caption", context_);
            Core::SwfScriptMenuPart::CustomItem custom;
            custom.caption = caption.IsString() ? Avm1Value::AsString(caption) : Avm1Value::ToString(caption, context_);
            custom.enabled = MenuFlag(item->GetMember(u"enabled", context_), context_, version);
            custom.separatorBefore = MenuFlag(item->GetMember(u"separatorBefore", context_), context_, version);
            custom.action = MenuSelectCall{&runtime, GcRoot<Avm1Context>(context_), GcRoot<Avm1Object>(item),
                                           GcRoot<Avm1Object>(owner)};
            part.customItems.push_back(std::move(custom));
        }
    }

    Avm1Value builtIns = menu->GetMember(u"builtInItems", context_);
    if (builtIns.IsObject()) {
        Avm1Context* context = context_;
        auto switches = std::make_shared<GcRoot<Avm1Object>>(builtIns.AsObject());
        part.builtIn = [switches, context, version](const std::u16string& name) {
            return MenuFlag((*switches)->GetMember(name, context), context, version);
        };
    }
    return true;
}

}  // namespace Veltrane::Avm1
