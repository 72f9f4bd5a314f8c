// The runtime's side of the host window and of the shell's commands:
// activation and full-screen changes become movie events, queued menu
// actions run, and the named player commands act on the stage and the root.
#include <exception>

#include "base/Exception.h"
#include "base/SwfDiagnostics.h"
#include "base/TextEncoding.h"
#include "net/Uri.h"
#include "core/SwfRuntime.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "media/SwfCaptureHub.h"

namespace Veltrane::Core {

void SwfRuntime::RunHostTick() {
    FocusTracker& t = focusTracker;
    if (t.known && t.current != t.lastDispatched) {
        t.lastDispatched = t.current;
        if (scriptMachines && scriptMachines->HasAvm2()) scriptMachines->DispatchActivation(t.current);
    }
    UpdateFullScreenState();
    captureHub_->Update();
    for (std::size_t i = 0; i < kMenuActionsPerTick && !menuActions_.empty(); ++i) {
        std::function<void()> action = std::move(menuActions_.front());
        menuActions_.pop_front();
        try {
            action();
        } catch (const std::exception& e) {
            if (diagnostics)
                diagnostics->Error(SwfDiagnosticCategories::Input, std::string("Context menu item failed: ") +
                                                                       Exception::TypeNameOf(e) + ": " + e.what());
        }
        NotifyUserInput();
    }
}

void SwfRuntime::QueueContextMenuAction(std::function<void()> action) {
    if (action) menuActions_.push_back(std::move(action));
}

void SwfRuntime::SetHostActive(bool active) {
    if (!focusTracker.known) {
        focusTracker.known = true;
        focusTracker.lastDispatched = active;
    }
    focusTracker.current = active;
}

void SwfRuntime::UpdateFullScreenState() {
    if (stage == nullptr || !hostIsFullScreen) return;
    bool now = hostIsFullScreen();
    if (recordHostState) now = recordHostState(now);
    if (!fullScreen.known) {
        fullScreen.known = true;
        fullScreen.last = now;
        return;
    }
    if (now == fullScreen.last) return;
    fullScreen.last = now;
    if (displayStateRequest.pending && displayStateRequest.fullScreen == now) {
        displayStateRequest.pending = false;
        fullScreen.movieEntered = now;
        if (now) FullScreenEntered.Invoke();
        return;
    }
    displayStateRequest = DisplayStateRequest{};
    fullScreen.movieEntered = false;
    stage->UpdateViewTransform();
    if (!scriptMachines) return;
    try {
        scriptMachines->DispatchFullScreen(now);
    } catch (const std::exception& e) {
        if (diagnostics)
            diagnostics->Error(SwfDiagnosticCategories::Input,
                               std::string("Full screen change failed: ") + Exception::TypeNameOf(e) + ": " + e.what());
    }
}

void SwfRuntime::LeaveMovieFullScreen() {
    if (!fullScreen.movieEntered) return;
    fullScreen.movieEntered = false;
    if (hostSetFullScreen && !recordPlaying) hostSetFullScreen(false);
}

bool SwfRuntime::RunPlayerCommand(const std::string& name) {
    if (rootClip == nullptr || stage == nullptr) return false;
    const Types::TwipsRect& r = stage->frameRect;
    Types::Vector2 anchor{0.0f, 0.0f};
    if (r.xMax > r.xMin && r.yMax > r.yMin)
        anchor = {static_cast<float>((static_cast<double>(r.xMin) + r.xMax) / 2.0),
                  static_cast<float>((static_cast<double>(r.yMin) + r.yMax) / 2.0)};
    if (name == "zoomIn") {
        ZoomStageAt(stage->zoom * 2.0f, anchor);
        return true;
    }
    if (name == "zoomOut") {
        if (!(stage->zoom > 1.0f)) return false;
        ZoomStageAt(stage->zoom * 0.5f, anchor);
        return true;
    }
    if (name == "showAll") {
        ZoomStageAt(1.0f, anchor);
        return true;
    }
    if (name == "rewind") {
        CallRootTimelineMethod(u"gotoAndStop", 1.0);
        return true;
    }
    if (name == "play") {
        CallRootTimelineMethod(rootClip->playing ? u"stop" : u"play", 0.0);
        return true;
    }
    if (name == "print") return printStage ? printStage() : false;
    return false;
}

void SwfRuntime::CallRootTimelineMethod(const std::u16string& name, double number) {
    if (rootClip == nullptr) return;
    const double* argument = number >= 1.0 ? &number : nullptr;
    if (scriptMachines && scriptMachines->CallRootMethod(name, argument)) return;
    if (name == u"play") {
        if (!rootClip->heldStopped) rootClip->playing = true;
    } else if (name == u"stop") {
        rootClip->Stop();
    } else if (name == u"nextFrame") {
        rootClip->NextFrame();
    } else if (name == u"prevFrame") {
        rootClip->PrevFrame();
    } else if (name == u"gotoAndStop") {
        rootClip->GotoFrame(static_cast<std::int32_t>(number) - 1, true);
    }
}

void SwfRuntime::ZoomStageAt(float factor, Types::Vector2 anchor) {
    if (stage == nullptr) return;
    stage->SetZoom(factor, anchor, stage->TwipsToScreen(anchor));
    NotifyUserInput();
}

std::string SwfRuntime::CaptureDomainName() const {
    Uri parsed;
    if (Uri::TryCreate(movieUrl, UriKind::Absolute, parsed)) {
        const std::u16string scheme = parsed.Scheme();
        const std::u16string host = parsed.Host();
        if ((scheme == u"http" || scheme == u"https") && !host.empty()) return TextEncoding::Utf16ToUtf8(host);
    }
    return "localhost";
}

bool SwfRuntime::TakePendingRootLoad(std::shared_ptr<std::vector<std::uint8_t>>& bytes, std::u16string& url) {
    bytes = std::move(pendingRootBytes);
    pendingRootBytes.reset();
    url = std::move(pendingRootUrl);
    pendingRootUrl.clear();
    return bytes != nullptr;
}

}  // namespace Veltrane::Core
