// Cross-thread callbacks, request registries, flush and shutdown handlers of
// the context.
//
// Lock order: asyncMutex is held only around the queue and the registries,
// never while callbacks, handlers, the movie-load queue or request
// cancellation run (those take their own locks, and the collector's marking
// takes asyncMutex from its worker threads).
#include <exception>
#include <utility>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1GraphicsSurface.h"
#include "avm1/Avm1MovieClipObject.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "base/GcHeap.h"
#include "platform/Log.h"

namespace Veltrane::Avm1 {

namespace Avm1AsyncCallbacksDetail {

// Pins an owner for the length of a scope, also when the callback throws.
struct PinScope {
    GcObject* object;
    explicit PinScope(GcObject* o) : object(o) { GcHeap::Instance().Pin(object); }
    ~PinScope() { GcHeap::Instance().Unpin(object); }
};

std::string MessageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "an exception outside the standard family";
    }
}

}  // namespace Avm1AsyncCallbacksDetail

void Avm1Context::PostAsyncCallback(std::function<void()> callback, GcObject* owner) {
    if (!callback) return;
    std::lock_guard<std::recursive_mutex> lock(asyncMutex);
    if (closed) return;
    asyncCallbacks.push_back(Avm1AsyncCallback{std::move(callback), owner});
}

void Avm1Context::PostToMainThread(std::function<void()> callback) {
    if (!callback || IsClosed()) return;
    if (postToMainThread) {
        postToMainThread(std::move(callback));
        return;
    }
    PostAsyncCallback(std::move(callback), nullptr);
}

void Avm1Context::RunAfterActions(std::function<void()> work) {
    if (!work || IsClosed()) return;
    if (runAfterActions) {
        runAfterActions(std::move(work));
        return;
    }
    PostAsyncCallback(std::move(work), nullptr);
}

bool Avm1Context::IsClosed() {
    std::lock_guard<std::recursive_mutex> lock(asyncMutex);
    return closed;
}

std::size_t Avm1Context::PendingAsyncCallbacks() {
    std::lock_guard<std::recursive_mutex> lock(asyncMutex);
    return asyncCallbacks.size();
}

// Every taken callback runs, whatever an earlier one throws (a failure that
// dropped the rest of a batch would lose load completions and leave their
// owners pinned); the movie-load queue runs without the lock.
void Avm1Context::DrainAsyncCallbacks() {
    if (IsClosed()) return;
    const std::function<std::size_t()> queued = [this] { return PendingAsyncCallbacks(); };
    const std::size_t wanted = takeBackgroundWork ? takeBackgroundWork(queued) : queued();
    std::vector<Avm1AsyncCallback> taken;
    {
        std::lock_guard<std::recursive_mutex> lock(asyncMutex);
        if (closed) return;
        const std::size_t count = std::min(wanted, asyncCallbacks.size());
        taken.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            taken.push_back(std::move(asyncCallbacks.front()));
            asyncCallbacks.pop_front();
        }
    }
    if (taken.empty()) {
        if (processPendingLoads) processPendingLoads();
        return;
    }
    for (Avm1AsyncCallback& record : taken) {
        Avm1AsyncCallbacksDetail::PinScope pin(record.owner);
        try {
            record.callback();
        } catch (...) {
            const std::string message =
                "AVM1 asynchronous callback failed: " + Avm1AsyncCallbacksDetail::MessageOf(std::current_exception());
            if (warn) {
                warn("Network", message);
            } else {
                Log::Warning("%s", message.c_str());
            }
        }
    }
    if (processPendingLoads) processPendingLoads();
    if (notifyUserInput) notifyUserInput();
}

void Avm1Context::RegisterDataRequest(Avm1PendingRequest* request) {
    if (request == nullptr) return;
    std::lock_guard<std::recursive_mutex> lock(asyncMutex);
    if (!closed) dataRequests.TryAdd(request, false);
}

void Avm1Context::UnregisterDataRequest(Avm1PendingRequest* request) {
    std::lock_guard<std::recursive_mutex> lock(asyncMutex);
    dataRequests.Remove(request);
}

void Avm1Context::RegisterXmlSocketRequest(Avm1PendingRequest* request) {
    if (request == nullptr) return;
    std::lock_guard<std::recursive_mutex> lock(asyncMutex);
    if (!closed) xmlSocketRequests.TryAdd(request, false);
}

void Avm1Context::UnregisterXmlSocketRequest(Avm1PendingRequest* request) {
    std::lock_guard<std::recursive_mutex> lock(asyncMutex);
    xmlSocketRequests.Remove(request);
}

void Avm1Context::AddShutdownHandler(std::function<void()> handler, GcObject* keepAlive) {
    if (!handler || IsClosed()) return;
    shutdownHandlers.push_back(std::move(handler));
    if (keepAlive != nullptr) shutdownKeepAlive.push_back(keepAlive);
}

void Avm1Context::AddFlushHandler(std::function<void()> handler) {
    if (!handler || IsClosed()) return;
    flushHandlers.push_back(std::move(handler));
}

void Avm1Context::RunFlushHandlers() {
    const std::size_t count = flushHandlers.size();
    for (std::size_t i = 0; i < count && i < flushHandlers.size(); ++i) {
        const std::function<void()> handler = flushHandlers[i];
        handler();
    }
}

void Avm1Context::SetStageViewChangedHandler(const std::function<void()>& handler) {
    Avm1BuiltinSet* set = CurrentBuiltinSet();
    if (stage != nullptr && set->viewChangedSubscription != 0) stage->ViewChanged.Remove(set->viewChangedSubscription);
    set->viewChangedSubscription = 0;
    set->viewChangedHandler = handler;
    if (stage != nullptr && handler) set->viewChangedSubscription = stage->ViewChanged.Add(handler);
}

void Avm1Context::SetFocusChangedHandler(
    const std::function<void(Display::DisplayObject*, Display::DisplayObject*)>& handler) {
    Avm1BuiltinSet* set = CurrentBuiltinSet();
    if (stage != nullptr && set->focusChangedSubscription != 0) {
        stage->FocusChanged.Remove(set->focusChangedSubscription);
    }
    set->focusChangedSubscription = 0;
    set->focusChangedHandler = handler;
    if (stage != nullptr && handler) set->focusChangedSubscription = stage->FocusChanged.Add(handler);
}

void Avm1Context::ResetStageHandlers(Avm1BuiltinSet& set) {
    if (stage != nullptr) {
        if (set.viewChangedSubscription != 0) stage->ViewChanged.Remove(set.viewChangedSubscription);
        if (set.focusChangedSubscription != 0) stage->FocusChanged.Remove(set.focusChangedSubscription);
    }
    set.viewChangedHandler = nullptr;
    set.focusChangedHandler = nullptr;
    set.viewChangedSubscription = 0;
    set.focusChangedSubscription = 0;
}

void Avm1Context::Shutdown() {
    flushHandlers.clear();
    std::vector<std::function<void()>> handlers = std::move(shutdownHandlers);
    shutdownHandlers.clear();
    std::vector<GcObject*> keptAlive = std::move(shutdownKeepAlive);
    shutdownKeepAlive.clear();
    for (GcObject* object : keptAlive) GcHeap::Instance().Pin(object);
    for (std::function<void()>& handler : handlers) {
        try {
            handler();
        } catch (...) {
            const std::string message =
                "AVM1 shutdown handler failed: " + Avm1AsyncCallbacksDetail::MessageOf(std::current_exception());
            if (warn) {
                warn("Avm1", message);
            } else {
                Log::Warning("%s", message.c_str());
            }
        }
    }
    if (closeContextConnections) closeContextConnections();
    std::vector<Avm1PendingRequest*> requests;
    std::vector<Avm1PendingRequest*> sockets;
    {
        std::lock_guard<std::recursive_mutex> lock(asyncMutex);
        closed = true;
        for (auto& [request, unused] : dataRequests) requests.push_back(request);
        dataRequests.Clear();
        for (auto& [request, unused] : xmlSocketRequests) sockets.push_back(request);
        xmlSocketRequests.Clear();
        asyncCallbacks.clear();
    }
    for (Avm1PendingRequest* request : requests) request->Cancel();
    for (Avm1PendingRequest* request : sockets) request->Cancel();
    if (cancelAllLoads) cancelAllLoads();
    for (std::unique_ptr<Avm1BuiltinSet>& set : builtinSets) {
        if (set) ResetStageHandlers(*set);
    }
    memberStoreObserver = nullptr;
    bindTextFieldVariable = nullptr;
    pushTextFieldVariable = nullptr;
    postToMainThread = nullptr;
    runAfterActions = nullptr;
    navigationObserver = nullptr;
    navigationRequested = MulticastEvent<const Avm1NavigationRequest&>();
    fsCommandRequested = MulticastEvent<const Avm1FsCommandRequest&>();
    for (auto& [object, scriptObject] : scriptObjects) {
        if (Avm1MovieClipObject* clipObject = Avm1MovieClipObject::From(scriptObject))
            clipObject->inContextTable = false;
    }
    scriptObjects.Clear();
    registeredClassesBelow7.Clear();
    registrationOrderBelow7.Clear();
    registeredClasses7.Clear();
    registrationOrder7.Clear();
    textSelections.Clear();
    ClearLevels();
    for (std::size_t i = keptAlive.size(); i-- > 0;) GcHeap::Instance().Unpin(keptAlive[i]);
}

}  // namespace Veltrane::Avm1
