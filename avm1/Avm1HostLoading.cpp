// The host callbacks of the ActionScript 1/2 context for loading, the network
// and navigation: byte counts and URLs of clips, the sandbox, the load queue
// and its transport, placing loaded movies and images, unloading, local
// reads, and the interpreter's routing of getURL's load forms.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "avm1/Avm1BuiltinsHost.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Interpreter.h"
#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1MovieLoadQueue.h"
#include "avm1/Avm1MovieClipObject.h"
#include "avm1/Avm1MovieLoading.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1ScriptMachineHost.h"
#include "avm1/Avm1TextFieldBuiltins.h"
#include "base/GcHeap.h"
#include "base/HashSet.h"
#include "base/TextEncoding.h"
#include "core/SwfDataRequest.h"
#include "core/SwfRuntime.h"
#include "core/SwfStartupWrapperTracker.h"
#include "display/MovieClip.h"
#include "input/SwfInputManager.h"
#include "core/SwfMovieContext.h"
#include "tags/SwfMovie.h"
#include "display/Stage.h"
#include "display/SwfBitmapSurface.h"
#include "media/Avm1ImageDecoder.h"
#include "media/ImageConversion.h"
#include "tags/SwfPlaceCommand.h"

namespace Veltrane::Avm1 {

std::shared_ptr<Display::SwfBitmapSurface> Avm1ScriptMachineHost::DecodeLoadedImage(
    const std::vector<std::uint8_t>& bytes) {
    if (!Media::Avm1ImageDecoder::IsImage(bytes)) return nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;
    bool decoded = false;
    bool alpha = true;
    try {
        if (bytes.size() >= 3 && bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F') {
            decoded = Media::Avm1ImageDecoder::DecodeGifPixels(bytes, width, height, pixels);
        } else {
            decoded = Media::DecodeImage(bytes, width, height, pixels);
            alpha = bytes.size() >= 1 && bytes[0] == 0x89;
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    const std::int32_t limit = Display::SwfBitmapSurface::MaxTextureSize();
    if (!decoded || width <= 0 || height <= 0 || width > limit || height > limit ||
        pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return nullptr;
    return Display::SwfBitmapSurface::CreateFromPixels(width, height, pixels, alpha);
}

bool Avm1ScriptMachineHost::PlaceLoadedContent(Display::MovieClip* clip,
                                               const std::shared_ptr<std::vector<std::uint8_t>>& bytes,
                                               const std::u16string& url) {
    if (clip == nullptr || clip->removedFromList || !bytes || bytes->empty() || context_ == nullptr) return false;
    context_->RemoveGraphicsSurface(clip);
    bool placed = false;
    if (Media::Avm1ImageDecoder::IsImage(*bytes)) {
        std::shared_ptr<Display::SwfBitmapSurface> image = DecodeLoadedImage(*bytes);
        if (!image) {
            if (context_->warn)
                context_->warn("Network",
                               "MovieClipLoader could not decode image '" +
                                   TextEncoding::Utf16ToUtf8(runtime_.ResolveUrl(runtime_.GetAvm1MovieUrl(clip), url)) +
                                   "'.");
            return false;
        }
        placed = runtime_.PlaceAvm1LoadedImage(clip, std::move(image), static_cast<std::uint32_t>(bytes->size()), url);
    } else {
        placed = runtime_.PlaceAvm1LoadedBytes(clip, bytes, url);
    }
    if (!placed) return false;
    context_->RebindBuiltinPrototype(clip);
    // A level answers $version like the main movie's root.
    if (clip->parent != nullptr && clip->parent == runtime_.stage) {
        if (Avm1Object* object = context_->WrapDisplayObject(clip))
            object->SetMember(u"$version", Avm1Value::FromString(Avm1Builtins::GetVersionString(context_)), context_);
    }
    BindTextFieldVariablesIn(*clip);
    return true;
}

void Avm1ScriptMachineHost::PrepareLoadedMovie(Core::SwfMovieContext& context, Display::MovieClip& clip) {
    if (context_ != nullptr) {
        // The members the old content's object held are gone with it; scripts
        // still holding that object keep it, detached from the table.
        Avm1Object* old = nullptr;
        if (context_->scriptObjects.Remove(&clip, old)) {
            if (Avm1MovieClipObject* clipObject = Avm1MovieClipObject::From(old)) clipObject->inContextTable = false;
        }
        clip.scriptObject = nullptr;
    }
    if (!interpreter_ || !context.movie || context.movie->IsActionScript3) return;
    HashSet<std::int32_t> visited;
    interpreter_->BeginUpdateExecution();
    try {
        RunMovieInitActions(&context, &clip, visited, true);
    } catch (...) {
        interpreter_->EndUpdateExecution();
        throw;
    }
    interpreter_->EndUpdateExecution();
}

void Avm1ScriptMachineHost::InstallLoadingCallbacks() {
    Core::SwfRuntime& runtime = runtime_;
    Avm1Context& context = *context_;

    // --- Byte counts and URLs of clips ---
    context.clipBytesLoaded = [&runtime](Display::MovieClip* clip) { return runtime.GetAvm1BytesLoaded(clip); };
    context.clipBytesTotal = [&runtime](Display::MovieClip* clip) { return runtime.GetAvm1BytesTotal(clip); };
    context.loaderProgressBytes = [&runtime](Display::MovieClip* clip) { return runtime.GetAvm1ProgressBytes(clip); };
    context.clipUrl = [&runtime](Display::MovieClip* clip) -> std::optional<std::u16string> {
        return runtime.GetAvm1ClipUrl(clip);
    };
    context.clipBaseUrl = [&runtime](Display::MovieClip* clip) -> std::optional<std::u16string> {
        return runtime.GetAvm1MovieUrl(clip);
    };
    context.setClipUrl = [&runtime](Display::MovieClip* clip, const std::optional<std::u16string>& url) {
        runtime.SetAvm1ClipUrl(clip, url);
    };
    context.isMovieOrImageData = [](const std::shared_ptr<std::vector<std::uint8_t>>& bytes) {
        return Core::SwfRuntime::IsAvm1LoadableData(bytes);
    };
    context.readFileBytes = [&runtime](const std::u16string& url, Display::MovieClip* clip) {
        return runtime.ReadAvm1LocalBytes(url, clip);
    };
    // No ActionScript 3 machine runs beside this one: no receivers there.
    context.isLocalConnectionNameConnected = [](const std::u16string&) { return false; };
    context.sendLocalConnectionMessage = [](const std::u16string&, const std::u16string&,
                                            const std::vector<std::vector<std::uint8_t>>&) {};

    // --- Placing, emptying and unloading clips ---
    context.clearClipContent = [this](Display::MovieClip* clip) {
        if (clip == nullptr || context_ == nullptr) return;
        context_->RemoveGraphicsSurface(clip);
        runtime_.PrepareAvm1ClipForLoad(clip);
    };
    context.loadMovieIntoClip = [this](Display::MovieClip* clip,
                                       const std::shared_ptr<std::vector<std::uint8_t>>& bytes,
                                       const std::u16string& url) { return PlaceLoadedContent(clip, bytes, url); };
    context.unloadClipMovie = [this](Display::MovieClip* clip) {
        if (clip == nullptr || context_ == nullptr) return false;
        context_->RemoveGraphicsSurface(clip);
        return runtime_.UnloadAvm1Clip(clip);
    };
    context.raiseClipDataEvent = [&runtime](Display::MovieClip* clip) {
        runtime.RaiseClipEvent(clip, Tags::SwfClipEventFlags::Data);
    };

    // --- The load queue and its transport ---
    loadQueue_ = Avm1MovieLoadQueue::Create(context_);
    GcHeap::Instance().Pin(loadQueue_);
    loadQueue_->transport = [&runtime](Core::SwfDataRequest request) {
        return runtime.QueueAvm1DataRequest(std::move(request));
    };
    // With the host's watch on, movie loads are evidence for the startup wrapper.
    loadQueue_->noteMovieLoad =
        [this](const std::shared_ptr<const Core::SwfStartupWrapperTracker::LoadRequest>& request) {
            if (runtime_.startupWrapperWatch && startupWrapper_)
                startupWrapper_->NoteMovieLoadRequest(request, runtime_.rootClip);
        };
    context.processPendingLoads = [this] {
        if (loadQueue_ != nullptr) loadQueue_->ProcessLoads();
    };
    context.cancelAllLoads = [this] {
        if (loadQueue_ != nullptr) loadQueue_->CancelAll();
    };
    context.cancelClipLoads = [this](Display::MovieClip* clip) {
        if (loadQueue_ != nullptr) loadQueue_->CancelLoadsFor(clip);
    };
    context.enqueueClipUnload = [this](Display::MovieClip* clip) {
        if (loadQueue_ != nullptr) loadQueue_->EnqueueUnload(clip);
    };

    // --- What the core builtins ask (loadMovieNum, the sandbox) ---
    if (!context.builtinsHost) context.builtinsHost = std::make_shared<Avm1BuiltinsHost>();
    Avm1BuiltinsHost& services = *context.builtinsHost;
    if (!services.startMovieLoad) {
        services.startMovieLoad = [this](const Avm1MovieLoadRequest& request) {
            if (loadQueue_ == nullptr) return;
            loadQueue_->Start(request.target, request.url, request.requestUrl, request.post,
                              std::make_shared<std::vector<std::uint8_t>>(request.body), request.contentType);
        };
    }
    if (!services.loadVariables) {
        services.loadVariables = [this](const Avm1VariablesLoadRequest& request) {
            if (loadQueue_ == nullptr) return;
            loadQueue_->LoadVariables(request.clip, request.target, request.requestUrl, request.post,
                                      std::make_shared<std::vector<std::uint8_t>>(request.body), request.contentType);
        };
    }
    if (!services.cancelMovieLoads) {
        services.cancelMovieLoads = [this](Display::MovieClip* clip) {
            if (loadQueue_ != nullptr) loadQueue_->CancelLoadsFor(clip);
        };
    }
    if (!services.createLevelClip) {
        services.createLevelClip = [this](std::int32_t level) {
            return Avm1TextFieldBuiltins::CreateLevelClip(context_, level);
        };
    }
    if (!services.sandboxType) {
        services.sandboxType = [&runtime](Display::DisplayObject* object) -> std::optional<Avm1SandboxType> {
            Display::MovieClip* clip = object != nullptr ? object->AsMovieClip() : nullptr;
            if (object != nullptr && clip == nullptr) {
                for (Display::DisplayObject* at = object->parent; at != nullptr && clip == nullptr; at = at->parent)
                    clip = at->AsMovieClip();
            }
            return static_cast<Avm1SandboxType>(runtime.GetAvm1SandboxType(clip));
        };
    }

    // --- The library symbol of a clip (registered classes at construction) ---
    context.clipExportName = [&runtime](Display::MovieClip* clip) -> std::optional<std::u16string> {
        if (clip == nullptr) return std::nullopt;
        const std::uint16_t id = Display::MovieClip::CharacterIdOf(clip);
        Core::SwfMovieContext* movie = runtime.FindMovieContext(clip->movieId);
        if (id == 0 || movie == nullptr || !movie->movie) return std::nullopt;
        if (const std::u16string* name = movie->movie->ExportNames.Find(id)) return *name;
        return std::nullopt;
    };

    // Answers a clip's construct-pending flag, clearing it when asked.
    context.clipConstructPending = [](Display::MovieClip* clip, bool clear) {
        if (clip == nullptr) return false;
        const bool pending = clip->constructPending;
        if (clear) clip->constructPending = false;
        return pending;
    };

    // --- print: and printasbitmap: URLs ---
    // The shell prints what the stage shows; without a printer nothing happens.
    context.printTarget = [this](const std::u16string& target, Display::DisplayObject* base, bool) {
        if (!interpreter_ || !runtime_.printStage) return;
        Display::DisplayObject* found =
            target.empty() ? base : interpreter_->ResolveTargetValue(base, Avm1Value::FromString(target));
        if (found != nullptr) runtime_.printStage();
    };

    // --- ExternalInterface and the player's own calls ---
    if (runtime.externalCallHandler) context.externalCallHandler = runtime.externalCallHandler;
    // Work a builtin defers runs once the frame's actions are done.
    context.runAfterActions = [&runtime](std::function<void()> work) {
        if (work) runtime.avm1PostActionCallbacks.push_back(std::move(work));
    };
    context.internalCallHandler = [&runtime](const std::u16string& name,
                                             const std::vector<Core::SwfExternalValue>& arguments,
                                             Core::SwfExternalValue& result) {
        if (name != u"Veltrane.stick") return false;
        result = Core::SwfExternalValue{};
        result.kind = Core::SwfExternalKind::Undefined;
        if (runtime.movieInput == nullptr || arguments.empty() || arguments[0].kind != Core::SwfExternalKind::Number)
            return true;
        const double index = arguments[0].number;
        Types::Vector2 stick{};
        if (!(index >= 1 && index < 256) || !runtime.movieInput->GetStrongestStick(static_cast<int32_t>(index), stick))
            return true;
        auto members = std::make_shared<Dictionary<std::u16string, Core::SwfExternalValue>>();
        Core::SwfExternalValue x;
        x.kind = Core::SwfExternalKind::Number;
        x.number = stick.x;
        Core::SwfExternalValue y = x;
        y.number = stick.y;
        members->Set(u"x", x);
        members->Set(u"y", y);
        result.kind = Core::SwfExternalKind::Object;
        result.object = std::move(members);
        return true;
    };

    // --- The interpreter's load forms of getURL ---
    if (interpreter_) {
        interpreter_->loadIntoTarget = [this](const Avm1UrlLoad& load) {
            if (context_ == nullptr || !interpreter_) return false;
            return Avm1MovieLoading::LoadIntoTarget(context_, *interpreter_, load);
        };
    }
}

bool Avm1ScriptMachineHost::LoadText(
    const std::u16string& url, Display::MovieClip* base, Avm1Object* keepAlive,
    std::function<void(bool, const std::shared_ptr<std::vector<std::uint8_t>>&)> completion) {
    if (context_ == nullptr || context_->IsClosed() || url.empty() || !completion) return false;
    auto load = std::make_shared<TextLoad>();
    load->keepAlive = keepAlive;
    if (keepAlive != nullptr) GcHeap::Instance().Pin(keepAlive);
    Core::SwfDataRequest request;
    request.url = url;
    request.baseClip = base;
    std::weak_ptr<TextLoad> weak = load;
    request.onComplete = [this, weak, completion = std::move(completion)](const Core::SwfDataResult& result) {
        std::shared_ptr<TextLoad> done = weak.lock();
        if (!done) return;
        textLoads_.erase(std::remove(textLoads_.begin(), textLoads_.end(), done), textLoads_.end());
        Avm1Object* kept = done->keepAlive;
        // The handlers are script: as a callback of the context, which keeps the object while it waits.
        if (context_ != nullptr && !context_->IsClosed()) {
            const bool success = result.success;
            const std::shared_ptr<std::vector<std::uint8_t>> bytes = result.data;
            context_->PostAsyncCallback([completion, success, bytes] { completion(success, bytes); }, kept);
        }
        if (kept != nullptr) GcHeap::Instance().Unpin(kept);
    };
    textLoads_.push_back(load);
    load->transfer = runtime_.QueueAvm1DataRequest(std::move(request));
    if (!load->transfer) {
        textLoads_.pop_back();
        if (keepAlive != nullptr) GcHeap::Instance().Unpin(keepAlive);
        return false;
    }
    return true;
}

void Avm1ScriptMachineHost::SetExternalCallHandler(const ExternalCallHandler& handler) {
    if (context_ != nullptr) context_->externalCallHandler = handler;
}

void Avm1ScriptMachineHost::CancelTextLoads() {
    std::vector<std::shared_ptr<TextLoad>> loads;
    loads.swap(textLoads_);
    for (const std::shared_ptr<TextLoad>& load : loads) {
        if (load->transfer) load->transfer->Cancel();
        if (load->keepAlive != nullptr) GcHeap::Instance().Unpin(load->keepAlive);
    }
}

}  // namespace Veltrane::Avm1
