// The loads of content into ActionScript 1/2 clips and levels (loadMovie,
// loadMovieNum, the load forms of getURL) and their queued unloads, one
// queue per context. Request results only record into their load; what
// scripts can see happens in one processing pass per drain of the context's
// callbacks. loadVariables requests go through the same transport.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "avm1/Avm1Value.h"
#include "base/GcObject.h"
#include "core/SwfDataRequest.h"
#include "core/SwfStartupWrapperTracker.h"

namespace Veltrane::Display {
class MovieClip;
}

namespace Veltrane::Avm1 {

class Avm1Context;
class Avm1Object;

class Avm1MovieLoadQueue final : public GcObject {
public:
    // Sends a request; null when no transport took it (the load then fails).
    using Transport = std::function<std::shared_ptr<Core::SwfDataTransfer>(Core::SwfDataRequest)>;

    struct Load {
        Display::MovieClip* target = nullptr;
        std::u16string url;
        std::int64_t sequence = 0;
        bool started = false;
        bool cancelled = false;
        bool superseded = false;
        std::int32_t kind = 0;  // 0 load, 1 unload
        std::shared_ptr<Core::SwfDataTransfer> request;
        Core::SwfDataResult response;
        bool responseArrived = false;
        std::int64_t bytesLoaded = -1;
        std::int64_t bytesTotal = -1;
        bool targetIsRoot = false;
        std::unique_ptr<std::vector<std::pair<std::u16string, Avm1Value>>> savedVariables;
        std::optional<std::u16string> savedRootName;
        // What the startup-wrapper tracker reads of the load.
        std::shared_ptr<Core::SwfStartupWrapperTracker::LoadRequest> watch;
    };

    struct VariablesLoad {
        Display::MovieClip* clip = nullptr;
        Avm1Object* target = nullptr;
        std::shared_ptr<Core::SwfDataTransfer> request;
    };

    static Avm1MovieLoadQueue* Create(Avm1Context* context);
    explicit Avm1MovieLoadQueue(Avm1Context* context) : context_(context) {}
    void Trace(GcTracer& tracer) override;

    void Start(Display::MovieClip* target, const std::u16string& url, const std::u16string& requestUrl, bool post,
               std::shared_ptr<std::vector<std::uint8_t>> body, const std::u16string& contentType);
    void EnqueueUnload(Display::MovieClip* target);
    void CancelLoadsFor(Display::MovieClip* target);
    void CancelAll();
    void ProcessLoads();
    void LoadVariables(Display::MovieClip* clip, Avm1Object* target, const std::u16string& requestUrl, bool post,
                       std::shared_ptr<std::vector<std::uint8_t>> body, const std::u16string& contentType);
    std::size_t ActiveCount() const { return active_.size(); }
    std::size_t PendingVariableLoads() const { return variableLoads_.size(); }

    // name=value pairs ('+' a space, %XX escapes) stored on the object.
    static void DecodeVariables(Avm1Object* target, const std::u16string& text, Avm1Context* context);

    Transport transport;
    // A movie load was sent (the startup-wrapper watch keeps it).
    std::function<void(const std::shared_ptr<const Core::SwfStartupWrapperTracker::LoadRequest>&)> noteMovieLoad;

private:
    std::shared_ptr<Core::SwfDataTransfer> Send(Core::SwfDataRequest request);
    bool StepLoad(const std::shared_ptr<Load>& load);
    void BeginLoad(Load& load);
    void AwaitInit(Load& load);
    void RestoreTarget(Load& load);
    void RememberFailedUrl(Load& load);
    void ApplyUrlVariables(Load& load);
    void Warn(const std::string& message);
    bool IsRemoved(Display::MovieClip* clip) const;

    Avm1Context* context_;
    std::vector<std::shared_ptr<Load>> active_;
    std::vector<std::shared_ptr<VariablesLoad>> variableLoads_;
    std::int64_t sequence_ = 0;
    bool processing_ = false;
};

}  // namespace Veltrane::Avm1
