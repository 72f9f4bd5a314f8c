// Everything that can stop the movie clock (the shell's pause, the developer
// pause, the seek bar, the touch view) with the shared audio pause; the seek
// bar's tick; the movie's context menu and full screen; queued callbacks.
#include <cmath>

#include "core/SwfContextMenu.h"
#include "core/SwfRuntime.h"
#include "core/shell/AnimationDetection.h"
#include "core/shell/SWFPlayer.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "tags/SwfMovie.h"

namespace Veltrane::Core {

bool SWFPlayer::IsClockHeld() const { return paused_ || touchViewHold || seekBarPaused || developerPaused; }

void SWFPlayer::ApplyClockHolds() {
    if (runtime_) runtime_->SetClockRunning(IsClockHeld());
}

void SWFPlayer::TakeAudioHold(bool& flag) {
    if (flag) return;
    flag = true;
    if (audioHoldCount == 0) audioHoldSavedPause = isAudioPaused ? isAudioPaused() : false;
    ++audioHoldCount;
    if (setAudioPaused) setAudioPaused(true);
}

void SWFPlayer::GiveAudioHold(bool& flag) {
    if (!flag) return;
    flag = false;
    if (audioHoldCount > 0) --audioHoldCount;
    if (audioHoldCount == 0 && setAudioPaused) setAudioPaused(audioHoldSavedPause);
}

void SWFPlayer::SetPaused(bool paused) {
    // Without a movie there is nothing to hold.
    paused_ = paused && runtime_ != nullptr;
    ApplyClockHolds();
    if (paused_ && seekBar_) {
        seekBar_->ResetInteraction();
        if (seekBarShown) {
            seekBarShown = false;
            if (runtime_ && runtime_->blockMovieInput) runtime_->blockMovieInput(false);
        }
    }
    if (paused_) {
        TakeAudioHold(audioPausedByShell);
    } else {
        GiveAudioHold(audioPausedByShell);
    }
}

void SWFPlayer::SetDeveloperPause(bool paused) {
    if (paused == developerPaused) return;
    developerPaused = paused;
    frameStepRequested = false;
    ApplyClockHolds();
    if (paused) {
        TakeAudioHold(developerPauseHoldsAudio);
    } else {
        GiveAudioHold(developerPauseHoldsAudio);
    }
}

void SWFPlayer::StepDeveloperFrame() {
    if (!runtime_) return;
    if (developerPaused) {
        frameStepRequested = true;
        return;
    }
    // The first step only stops the movie.
    SetDeveloperPause(true);
}

bool SWFPlayer::TakeFrameStep() {
    const bool take = frameStepRequested && developerPaused && !paused_ && !touchViewHold && !seekBarPaused &&
                      runtime_ != nullptr && runtime_->clockPaused;
    frameStepRequested = false;
    return take;
}

std::int32_t SWFPlayer::DeveloperOutputHeight(std::int32_t screenHeight, std::int32_t menuBarHeight) {
    if (menuBarHeight <= 0) return 0;
    const std::int32_t h = std::max(screenHeight, 1);
    const std::int32_t p = std::clamp(static_cast<std::int32_t>(std::lround(0.26 * h)), 72, 360);
    return p < h - menuBarHeight - 120 ? p : 0;
}

void SWFPlayer::UpdateSeekBar() {
    const Tags::SwfMovie* movie = runtime_ ? runtime_->movie.get() : nullptr;
    if (movie != seekBarMovie) {
        seekBarMovie = movie;
        seekBarAllowed = movie != nullptr && IsTimelineAnimation(*movie);
        if (seekBarAllowed && !seekBar_ && seekBarFactory) seekBar_ = seekBarFactory();
    }
    if (!seekBar_) return;
    Display::MovieClip* root = runtime_ ? runtime_->rootClip : nullptr;
    const bool usable = seekBarAllowed && root != nullptr;
    if (!usable && seekBarPaused) {
        seekBarPaused = false;
        ApplyClockHolds();
        GiveAudioHold(seekBarHoldsAudio);
    }
    SeekBarView view;
    view.currentFrame = root ? root->currentFrame + 1 : 1;
    view.frameCount = root ? std::max(root->FrameCount(), 1) : 1;
    view.frameRate = runtime_ && runtime_->frameRate > 0.0f ? runtime_->frameRate : 24.0f;
    view.playing = !seekBarPaused;
    view.speed = playbackSpeed;

    bool enabled = false;
    bool uiHoldsInput = false;
    if (contextMenuOpen) {
        uiHoldsInput = true;
    } else if (!usable || touchViewHold) {
        uiHoldsInput = touchViewHold;
    } else {
        enabled = root->playing || seekBarPaused || seekBarShown;
    }
    const SeekBarRequests requests = seekBar_->Update(view, enabled);
    if (requests.visible != seekBarShown) {
        seekBarShown = requests.visible;
        // A hidden bar leaves the input blocked while other player UI holds it.
        if (runtime_ && runtime_->blockMovieInput && (requests.visible || !uiHoldsInput))
            runtime_->blockMovieInput(requests.visible);
    }
    if (requests.togglePlay) {
        seekBarPaused = !seekBarPaused;
        ApplyClockHolds();
        if (seekBarPaused) {
            TakeAudioHold(seekBarHoldsAudio);
        } else {
            GiveAudioHold(seekBarHoldsAudio);
        }
    }
    if (requests.speed > 0.0) SetPlaybackSpeed(requests.speed);
    if (requests.seekFrame > 0 && root) GotoMovieFrame(requests.seekFrame);
}

void SWFPlayer::ResetSeekBar() {
    if (seekBarPaused) {
        seekBarPaused = false;
        ApplyClockHolds();
        GiveAudioHold(seekBarHoldsAudio);
    }
    if (seekBarShown) {
        seekBarShown = false;
        if (runtime_ && runtime_->blockMovieInput) runtime_->blockMovieInput(false);
    }
    if (seekBar_) seekBar_->ResetInteraction();
    seekBarMovie = nullptr;
    seekBarAllowed = false;
}

void SWFPlayer::AttachContextMenu() {
    if (!runtime_) return;
    runtime_->shellMenuItems = [this](SwfContextMenu& menu) { AddProjectorMenuItems(menu); };
    // A right press opens the movie's menu only where a view can paint it; otherwise the press stays the movie's.
    if (overlays_) {
        runtime_->showContextMenu = [this](Display::DisplayObject* target) {
            return runtime_ != nullptr && !IsContextMenuActive() && runtime_->ShowContextMenu(target);
        };
    }
    menuOpenedSubscription_ = runtime_->ContextMenuOpened.Add([this](const std::shared_ptr<SwfContextMenu>& menu) {
        if (!menu) return;
        // Without a view nobody could close the menu: it is closed at once.
        if (!showContextMenu) {
            menu->Dismiss();
            return;
        }
        contextMenuOpen = true;
        showContextMenu(menu, false, false);
    });
    menuClosedSubscription_ =
        runtime_->ContextMenuClosed.Add([this](const std::shared_ptr<SwfContextMenu>&) { contextMenuOpen = false; });
    fullScreenSubscription_ = runtime_->FullScreenEntered.Add([this] {
        if (showNotice) showNotice("Press Esc to exit full screen mode.");
    });
}

void SWFPlayer::DetachContextMenu() {
    if (!runtime_) return;
    runtime_->ContextMenuOpened.Remove(menuOpenedSubscription_);
    runtime_->ContextMenuClosed.Remove(menuClosedSubscription_);
    runtime_->FullScreenEntered.Remove(fullScreenSubscription_);
    menuOpenedSubscription_ = menuClosedSubscription_ = fullScreenSubscription_ = 0;
    runtime_->shellMenuItems = nullptr;
    runtime_->showContextMenu = nullptr;
    if (runtime_->openMenu && !runtime_->openMenu->done) runtime_->openMenu->Dismiss();
    contextMenuOpen = false;
    if (showNotice) showNotice("");
}

void SWFPlayer::SetContextMenuEnabled(bool enabled) {
    contextMenuEnabled = enabled;
    if (!runtime_) return;
    runtime_->contextMenuSettingsOnly = !enabled;
    // A menu left open would keep the movie's input blocked for good: it is closed too.
    if (!enabled && runtime_->openMenu && !runtime_->openMenu->done) runtime_->openMenu->Dismiss();
}

bool SWFPlayer::HandleFullScreenEscape() {
    if (!runtime_) return false;
    const bool full = runtime_->fullScreen.movieEntered;
    if (reserveKey) reserveKey(27, full);
    if (!full || !shortcutKeys.WentDown("Escape")) return false;
    if (showNotice) showNotice("");
    runtime_->LeaveMovieFullScreen();
    return true;
}

void SWFPlayer::QueueCallback(std::function<bool()> callback) {
    if (!callback) return;
    if (callback()) queuedCallbacks_.push_back(std::move(callback));
}

void SWFPlayer::RunQueuedCallbacks() {
    std::vector<std::function<bool()>> running;
    running.swap(queuedCallbacks_);
    std::vector<std::function<bool()>> kept;
    for (std::function<bool()>& callback : running) {
        if (callback()) kept.push_back(std::move(callback));
    }
    // Callbacks queued meanwhile come after the kept ones.
    kept.insert(kept.end(), std::make_move_iterator(queuedCallbacks_.begin()),
                std::make_move_iterator(queuedCallbacks_.end()));
    queuedCallbacks_.swap(kept);
}

}  // namespace Veltrane::Core
