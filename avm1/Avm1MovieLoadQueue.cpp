#include "avm1/Avm1MovieLoadQueue.h"

#include <algorithm>
#include <exception>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Object.h"
#include "base/GcHeap.h"
#include "base/TextEncoding.h"
#include "display/MovieClip.h"
#include "net/Uri.h"

namespace Veltrane::Avm1 {

namespace {

// The request both kinds of load send: a movie or image, or variables.
Core::SwfDataRequest MakeRequest(const std::u16string& url, bool post, std::shared_ptr<std::vector<std::uint8_t>> body,
                                 const std::u16string& contentType, Display::MovieClip* baseClip) {
    Core::SwfDataRequest request;
    request.url = url;
    request.post = post;
    request.body = body ? std::move(body) : std::make_shared<std::vector<std::uint8_t>>();
    request.contentType = contentType;
    request.baseClip = baseClip;
    return request;
}

}  // namespace

Avm1MovieLoadQueue* Avm1MovieLoadQueue::Create(Avm1Context* context) { return GcNew<Avm1MovieLoadQueue>(context); }

void Avm1MovieLoadQueue::Trace(GcTracer& tracer) {
    tracer.Mark(context_);
    for (const std::shared_ptr<Load>& load : active_) {
        tracer.Mark(load->target);
        if (load->savedVariables) {
            for (const auto& [name, value] : *load->savedVariables) tracer.Mark(value._ref);
        }
    }
    for (const std::shared_ptr<VariablesLoad>& load : variableLoads_) {
        tracer.Mark(load->clip);
        tracer.Mark(load->target);
    }
}

void Avm1MovieLoadQueue::Warn(const std::string& message) {
    if (context_ != nullptr && context_->warn) context_->warn("Network", message);
}

bool Avm1MovieLoadQueue::IsRemoved(Display::MovieClip* clip) const { return clip == nullptr || clip->removedFromList; }

std::shared_ptr<Core::SwfDataTransfer> Avm1MovieLoadQueue::Send(Core::SwfDataRequest request) {
    std::function<void(const Core::SwfDataResult&)> complete = request.onComplete;
    std::shared_ptr<Core::SwfDataTransfer> sent;
    if (transport) {
        try {
            sent = transport(std::move(request));
        } catch (const std::exception& error) {
            Core::SwfDataResult failure;
            failure.error = std::string("AVM1 transport rejected the request: ") + error.what();
            if (complete) complete(failure);
            return nullptr;
        }
    }
    if (!sent && complete) {
        Core::SwfDataResult failure;
        failure.error = "No host data transport accepted the request.";
        complete(failure);
    }
    return sent;
}

void Avm1MovieLoadQueue::Start(Display::MovieClip* target, const std::u16string& url, const std::u16string& requestUrl,
                               bool post, std::shared_ptr<std::vector<std::uint8_t>> body,
                               const std::u16string& contentType) {
    if (target == nullptr) return;
    for (const std::shared_ptr<Load>& other : active_) {
        if (other->target != target) continue;
        other->superseded = true;
        if (other->request) other->request->Cancel();
    }
    auto load = std::make_shared<Load>();
    load->target = target;
    load->url = url;
    load->sequence = ++sequence_;
    load->watch = std::make_shared<Core::SwfStartupWrapperTracker::LoadRequest>();
    load->watch->kind = 1;
    active_.push_back(load);
    target->pendingLoadUrl = url;

    Core::SwfDataRequest request = MakeRequest(requestUrl, post, std::move(body), contentType, target);
    request.kind = 1;
    std::weak_ptr<Load> weak = load;
    request.onComplete = [weak](const Core::SwfDataResult& result) {
        if (std::shared_ptr<Load> l = weak.lock()) {
            l->response = result;
            l->responseArrived = true;
        }
    };
    request.onProgress = [weak](std::int64_t loaded, std::int64_t total) {
        if (std::shared_ptr<Load> l = weak.lock()) {
            l->bytesLoaded = loaded;
            l->bytesTotal = total;
        }
    };
    if (noteMovieLoad) noteMovieLoad(load->watch);
    load->request = Send(std::move(request));
}

void Avm1MovieLoadQueue::EnqueueUnload(Display::MovieClip* target) {
    if (target == nullptr) return;
    CancelLoadsFor(target);
    auto load = std::make_shared<Load>();
    load->target = target;
    load->kind = 1;
    load->sequence = ++sequence_;
    active_.push_back(load);
}

void Avm1MovieLoadQueue::CancelLoadsFor(Display::MovieClip* target) {
    if (target == nullptr) return;
    for (const std::shared_ptr<Load>& load : active_) {
        if (load->target != target) continue;
        load->cancelled = true;
        if (load->request) load->request->Cancel();
    }
}

void Avm1MovieLoadQueue::CancelAll() {
    for (const std::shared_ptr<Load>& load : active_) {
        if (load->request) load->request->Cancel();
    }
    for (const std::shared_ptr<VariablesLoad>& load : variableLoads_) {
        if (load->request) load->request->Cancel();
    }
    active_.clear();
    variableLoads_.clear();
}

void Avm1MovieLoadQueue::ProcessLoads() {
    if (processing_ || active_.empty()) return;
    processing_ = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{processing_};
    std::vector<std::shared_ptr<Load>> snapshot = active_;
    // Old players step the newest load first.
    if (context_ != nullptr && context_->playerVersion < 10) std::reverse(snapshot.begin(), snapshot.end());
    for (const std::shared_ptr<Load>& load : snapshot) {
        bool finished = false;
        try {
            finished = StepLoad(load);
        } catch (const std::exception& error) {
            Warn("AVM1 movie load '" + TextEncoding::Utf16ToUtf8(load->url) + "' failed: " + error.what());
            finished = true;
        } catch (...) {
            // A script exception thrown by a watcher of the stored variables.
            Warn("AVM1 movie load '" + TextEncoding::Utf16ToUtf8(load->url) + "' failed: a script threw.");
            finished = true;
        }
        if (!finished) continue;
        auto it = std::find(active_.begin(), active_.end(), load);
        if (it != active_.end()) active_.erase(it);
        Display::MovieClip* target = load->target;
        if (target != nullptr && load->kind == 0) {
            target->pendingLoadUrl.reset();
            if (!target->failedLoadUrl && context_ != nullptr && context_->setClipUrl)
                context_->setClipUrl(target, std::nullopt);
        }
    }
}

bool Avm1MovieLoadQueue::StepLoad(const std::shared_ptr<Load>& load) {
    Load& l = *load;
    if (l.superseded || IsRemoved(l.target)) {
        if (l.request) l.request->Cancel();
        return true;
    }
    const bool oldPlayer = context_ != nullptr && context_->playerVersion <= 9;
    if (l.kind == 1) {
        if (!l.started && oldPlayer) {
            l.started = true;
            return false;
        }
        if (l.started && context_ != nullptr && l.target != context_->rootClip) {
            if (Avm1Object* object = context_->WrapDisplayObject(l.target)) {
                for (const std::u16string& name : object->GetOwnMemberNames(context_)) {
                    if (name != u"__proto__") object->DeleteMember(name, context_);
                }
            }
        }
        if (context_ != nullptr) context_->ApplyQueuedUnload(l.target);
        return true;
    }
    if (!l.started) {
        l.started = true;
        if (!l.cancelled) {
            BeginLoad(l);
            if (context_ != nullptr && context_->setClipUrl) context_->setClipUrl(l.target, l.url);
        }
    }
    if (l.cancelled) {
        if (l.request) l.request->Cancel();
        RestoreTarget(l);
        if (l.watch) l.watch->state = 2;
        return true;
    }
    if (l.responseArrived) {
        AwaitInit(l);
        return true;
    }
    return false;
}

void Avm1MovieLoadQueue::BeginLoad(Load& load) {
    Display::MovieClip* target = load.target;
    target->contentUnloaded = false;
    target->failedLoadUrl.reset();
    if (context_ != nullptr && target == context_->rootClip) {
        load.targetIsRoot = true;
        load.savedRootName = target->name ? *target->name : std::u16string();
        target->SetNameString(std::u16string());
    } else {
        target->unloadedForLoad = true;
        if (context_ != nullptr && context_->clearClipContent) context_->clearClipContent(target);
    }
    Avm1Object* object = context_ != nullptr ? context_->WrapDisplayObject(target) : nullptr;
    if (object == nullptr) return;
    if (load.targetIsRoot) load.savedVariables = std::make_unique<std::vector<std::pair<std::u16string, Avm1Value>>>();
    for (const std::u16string& name : object->GetOwnMemberNames(context_)) {
        if (name == u"__proto__") continue;
        Avm1Value value;
        const bool read = object->TryGetOwnMember(name, context_, value);
        const bool deleted = object->DeleteMember(name, context_);
        if (load.savedVariables && read && deleted) load.savedVariables->emplace_back(name, value);
    }
}

void Avm1MovieLoadQueue::RestoreTarget(Load& load) {
    Display::MovieClip* target = load.target;
    if (load.savedRootName) {
        if (!IsRemoved(target)) target->SetNameString(*load.savedRootName);
        load.savedRootName.reset();
    }
    if (!IsRemoved(target)) target->unloadedForLoad = false;
    if (!load.savedVariables) return;
    std::unique_ptr<std::vector<std::pair<std::u16string, Avm1Value>>> saved = std::move(load.savedVariables);
    if (IsRemoved(target) || context_ == nullptr) return;
    Avm1Object* object = context_->WrapDisplayObject(target);
    if (object == nullptr) return;
    for (const auto& [name, value] : *saved) {
        if (!object->HasOwnMember(name, context_)) object->SetMember(name, value, context_);
    }
}

void Avm1MovieLoadQueue::RememberFailedUrl(Load& load) {
    if (context_ != nullptr && load.target == context_->rootClip) return;
    if (!IsRemoved(load.target)) load.target->failedLoadUrl = load.url;
}

void Avm1MovieLoadQueue::AwaitInit(Load& load) {
    const Core::SwfDataResult response = load.response;
    load.request.reset();
    const std::string url = TextEncoding::Utf16ToUtf8(load.url);
    if (load.watch) load.watch->state = 1;
    if (!response.success) {
        RestoreTarget(load);
        RememberFailedUrl(load);
        if (load.watch) load.watch->result = 2;
        Warn("AVM1 movie load '" + url + "' failed: " + response.error);
        return;
    }
    if (load.watch) load.watch->result = 1;
    std::shared_ptr<std::vector<std::uint8_t>> body =
        response.data ? response.data : std::make_shared<std::vector<std::uint8_t>>();
    if (context_ != nullptr && context_->isMovieOrImageData && !context_->isMovieOrImageData(body)) {
        RestoreTarget(load);
        RememberFailedUrl(load);
        if (load.watch) load.watch->placement = 2;
        Warn("AVM1 movie load '" + url + "' is not SWF, JPEG, PNG or GIF data.");
        return;
    }
    if (load.superseded || load.cancelled || IsRemoved(load.target)) {
        RestoreTarget(load);
        return;
    }
    const bool installed =
        context_ != nullptr && context_->loadMovieIntoClip && context_->loadMovieIntoClip(load.target, body, load.url);
    if (load.watch) load.watch->placement = installed ? 1 : 2;
    if (installed) {
        // Functions defined on the old root timeline see the new movie's version.
        if (load.target == context_->rootClip) ++context_->rootGeneration;
        load.savedVariables.reset();
        load.savedRootName.reset();
        load.target->unloadedForLoad = false;
        ApplyUrlVariables(load);
        return;
    }
    RestoreTarget(load);
    RememberFailedUrl(load);
    Warn("AVM1 movie load '" + url + "' could not be installed.");
}

void Avm1MovieLoadQueue::ApplyUrlVariables(Load& load) {
    const std::size_t question = load.url.find(u'?');
    if (question == std::u16string::npos || context_ == nullptr) return;
    std::u16string query = load.url.substr(question + 1);
    const std::size_t hash = query.find(u'#');
    if (hash != std::u16string::npos) query.resize(hash);
    if (query.empty()) return;
    DecodeVariables(context_->WrapDisplayObject(load.target), query, context_);
}

void Avm1MovieLoadQueue::DecodeVariables(Avm1Object* target, const std::u16string& text, Avm1Context* context) {
    if (target == nullptr) return;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(u'&', start);
        if (end == std::u16string::npos) end = text.size();
        std::u16string pair = text.substr(start, end - start);
        start = end + 1;
        if (pair.empty()) continue;
        for (char16_t& c : pair) {
            if (c == u'+') c = u' ';
        }
        const std::size_t equals = pair.find(u'=');
        const std::u16string name = Uri::UnescapeDataString(pair.substr(0, equals));
        if (name.empty()) continue;
        const std::u16string value =
            equals == std::u16string::npos ? std::u16string() : Uri::UnescapeDataString(pair.substr(equals + 1));
        target->SetMember(name, Avm1Value::FromString(value), context);
    }
}

void Avm1MovieLoadQueue::LoadVariables(Display::MovieClip* clip, Avm1Object* target, const std::u16string& requestUrl,
                                       bool post, std::shared_ptr<std::vector<std::uint8_t>> body,
                                       const std::u16string& contentType) {
    if (target == nullptr || requestUrl.empty()) return;
    auto load = std::make_shared<VariablesLoad>();
    load->clip = clip;
    load->target = target;
    variableLoads_.push_back(load);
    Core::SwfDataRequest request = MakeRequest(requestUrl, post, std::move(body), contentType, clip);
    std::weak_ptr<VariablesLoad> weak = load;
    request.onComplete = [this, weak](const Core::SwfDataResult& result) {
        std::shared_ptr<VariablesLoad> l = weak.lock();
        if (!l || context_ == nullptr || context_->IsClosed()) return;
        // Stores can run script (watchers): as a callback of the context, whose
        // drain keeps a failure from reaching the frame loop.
        context_->PostAsyncCallback(
            [this, l, result] {
                auto it = std::find(variableLoads_.begin(), variableLoads_.end(), l);
                if (it != variableLoads_.end()) variableLoads_.erase(it);
                // A failed load leaves the variables alone and raises nothing.
                if (!result.success || context_ == nullptr) return;
                const std::u16string text = context_->DecodeLoadedText(result.data);
                DecodeVariables(l->target, text, context_);
                if (l->clip != nullptr && !l->clip->removedFromList &&
                    context_->WrapDisplayObject(l->clip) == l->target && context_->raiseClipDataEvent)
                    context_->raiseClipDataEvent(l->clip);
            },
            this);
    };
    load->request = Send(std::move(request));
}

}  // namespace Veltrane::Avm1
