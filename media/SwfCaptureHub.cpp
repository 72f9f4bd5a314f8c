#include "media/SwfCaptureHub.h"

#include <algorithm>
#include <exception>
#include <new>
#include <utility>

namespace Veltrane::Media {

namespace {

// Runs a callback of the shell or of a capture state; its errors must not
// reach the movie (running out of memory still does).
template <typename Call>
bool RunSwallowing(Call&& call) {
    try {
        call();
        return true;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

SwfCaptureHub::SwfCaptureHub() = default;

SwfCaptureHub::~SwfCaptureHub() = default;

void SwfCaptureHub::LookUpStoredChoice() {
    if (lookupDone_) return;
    lookupDone_ = true;
    if (!lookupChoice) return;
    std::optional<SwfCaptureAccess> stored;
    if (!RunSwallowing([&] { stored = lookupChoice(site_); })) return;
    // Only the two known choices count; anything else is as good as none.
    if (stored == SwfCaptureAccess::Allow)
        decision_ = SwfCaptureDecision::Allowed;
    else if (stored == SwfCaptureAccess::Block)
        decision_ = SwfCaptureDecision::Blocked;
}

bool SwfCaptureHub::IsMuted() {
    LookUpStoredChoice();
    return decision_ != SwfCaptureDecision::Allowed;
}

bool SwfCaptureHub::RequestAccess() {
    LookUpStoredChoice();
    if (decision_ != SwfCaptureDecision::Undecided) return decision_ == SwfCaptureDecision::Allowed;
    if (!accessRequested.HasHandlers()) {
        // Nobody can ask the user: camera and microphone stay off rather than
        // being granted without a choice.
        requestPending_ = false;
        return false;
    }
    if (requestPending_) return false;
    requestPending_ = true;
    accessRequested.Invoke();
    return false;
}

void SwfCaptureHub::SetDecision(bool allow, bool remember) {
    LookUpStoredChoice();
    requestPending_ = false;
    const SwfCaptureDecision next = allow ? SwfCaptureDecision::Allowed : SwfCaptureDecision::Blocked;
    if (remember && storeChoice) {
        const std::string site = site_;
        RunSwallowing([&] { storeChoice(site, allow ? SwfCaptureAccess::Allow : SwfCaptureAccess::Block); });
    }
    if (next != decision_) {
        decision_ = next;
        statusChanged_ = true;
    }
}

void SwfCaptureHub::ClearDecision() {
    LookUpStoredChoice();
    if (decision_ == SwfCaptureDecision::Undecided) return;
    if (decision_ == SwfCaptureDecision::Allowed) statusChanged_ = true;
    decision_ = SwfCaptureDecision::Undecided;
}

void SwfCaptureHub::AddStatusListener(std::function<void(bool)> listener) {
    if (listener) statusListeners_.push_back(std::move(listener));
}

void SwfCaptureHub::AddPump(std::function<bool()> pump) {
    if (pump) pumps_.push_back(std::move(pump));
}

void SwfCaptureHub::Update() {
    if (statusChanged_) {
        statusChanged_ = false;
        const bool allowed = decision_ == SwfCaptureDecision::Allowed;
        // A listener may add listeners or dispose everything while it runs.
        const std::vector<std::function<void(bool)>> listeners = statusListeners_;
        for (const auto& listener : listeners) RunSwallowing([&] { listener(allowed); });
    }
    // Pumps added by a pump run in the same pass; one that answers false,
    // throws or is empty leaves, and the next one takes its place.
    std::size_t i = 0;
    while (i < pumps_.size()) {
        const std::function<bool()> pump = pumps_[i];
        bool keep = false;
        if (pump) RunSwallowing([&] { keep = pump(); });
        if (keep) {
            ++i;
        } else if (i < pumps_.size()) {
            // The pump may have disposed everything; then the list is already empty.
            pumps_.erase(pumps_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

void SwfCaptureHub::RegisterCapture(std::shared_ptr<IDisposable> capture) {
    if (!capture) return;
    if (std::find(captures_.begin(), captures_.end(), capture) != captures_.end()) return;
    captures_.push_back(std::move(capture));
}

void SwfCaptureHub::DisposeAll() {
    // By index: a capture registered by another's Dispose is disposed too.
    for (std::size_t i = 0; i < captures_.size(); ++i) {
        const std::shared_ptr<IDisposable> capture = captures_[i];
        RunSwallowing([&] { capture->Dispose(); });
    }
    captures_.clear();
    pumps_.clear();
    statusListeners_.clear();
    statusChanged_ = false;
    requestPending_ = false;
}

void SwfCaptureHub::Reset(const std::string& site) {
    DisposeAll();
    site_ = site.empty() ? std::string(kDefaultSite) : site;
    decision_ = SwfCaptureDecision::Undecided;
    lookupDone_ = false;
}

}  // namespace Veltrane::Media
