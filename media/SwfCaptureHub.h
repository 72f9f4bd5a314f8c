// The one place of a movie runtime that decides whether the movie may use the
// camera and the microphone, and that owns the movie's capture states.
//
// The decision is per site (the host of an http/https movie, else
// "localhost"). The user's stored choice for the site is read once, lazily;
// without one the movie's request raises accessRequested, whose handler (the
// shell's prompt) answers through SetDecision. Access is never granted without
// a user's choice: with no prompt subscribed, a request of an undecided site is
// refused and the site stays undecided.
//
// Main thread only. The shell's callbacks, listeners, pumps and Dispose calls
// may throw; those errors are swallowed (except out of memory), a prompt
// handler's error reaches the caller of RequestAccess.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/GcObject.h"
#include "base/IDisposable.h"
#include "base/MulticastEvent.h"

namespace Veltrane::Media {

// A site's stored choice; a site without one is left to ask.
enum class SwfCaptureAccess : std::int32_t { Allow = 1, Block = 2 };

// The hub's current answer for its site.
enum class SwfCaptureDecision : std::int32_t { Undecided = 0, Allowed = 1, Blocked = 2 };

class SwfCaptureHub : public GcObject {
public:
    static constexpr const char* kDefaultSite = "localhost";

    SwfCaptureHub();
    ~SwfCaptureHub() override;

    // True unless capture is allowed.
    bool IsMuted();
    // True when capture may be used now; false when blocked or waiting for the user.
    bool RequestAccess();
    // The user's answer; |remember| stores it for the site.
    void SetDecision(bool allow, bool remember);
    // The site's setting went back to asking.
    void ClearDecision();
    // The prompt went away unanswered: the movie's next request asks again.
    void ClearPendingRequest() { requestPending_ = false; }
    // Empty functions are ignored.
    void AddStatusListener(std::function<void(bool allowed)> listener);
    // A pump runs once a frame until it answers false (or throws).
    void AddPump(std::function<bool()> pump);
    // Once a frame: tells listeners about a changed decision, then runs the pumps.
    void Update();
    // Null or an object already registered is ignored.
    void RegisterCapture(std::shared_ptr<IDisposable> capture);
    // Disposes every capture in registration order and forgets pumps and listeners.
    void DisposeAll();
    // For the next movie: everything disposed, the new site (empty: "localhost") undecided.
    void Reset(const std::string& site);

    const std::string& Site() const { return site_; }
    SwfCaptureDecision Decision() const { return decision_; }
    bool RequestPending() const { return requestPending_; }
    std::size_t PumpCount() const { return pumps_.size(); }
    std::size_t CaptureCount() const { return captures_.size(); }

    // Raised when a movie asks for access that is not decided; its handlers show the prompt.
    MulticastEvent<> accessRequested;
    // The user's stored choices (may be empty).
    std::function<std::optional<SwfCaptureAccess>(const std::string& site)> lookupChoice;
    std::function<void(const std::string& site, SwfCaptureAccess access)> storeChoice;

private:
    void LookUpStoredChoice();

    std::string site_ = kDefaultSite;
    SwfCaptureDecision decision_ = SwfCaptureDecision::Undecided;
    bool requestPending_ = false;
    std::vector<std::function<bool()>> pumps_;
    std::vector<std::shared_ptr<IDisposable>> captures_;
    std::vector<std::function<void(bool)>> statusListeners_;
    bool statusChanged_ = false;
    bool lookupDone_ = false;
};

}  // namespace Veltrane::Media
