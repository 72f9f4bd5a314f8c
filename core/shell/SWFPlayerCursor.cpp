// The shell's mouse cursor and a movie's native cursor, scaled to the screen.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/Log.h"
#include "core/shell/SWFPlayer.h"
#include "gfx/GLState.h"
#include "input/SwfNativeCursor.h"

namespace Veltrane::Core {

namespace {

std::int32_t ScreenHeight() { return Gfx::GLState::GetBackbufferHeight(); }

}  // namespace

void SWFPlayer::ApplyDefaultCursor() {
    if (defaultCursorApplied) return;
    if (!defaultCursorImage && loadDefaultCursor) defaultCursorImage = loadDefaultCursor();
    if (!defaultCursorImage) return;
    cursorScreenHeight = ScreenHeight();
    scaledDefaultCursor = ScaleCursorImage(*defaultCursorImage, CursorScreenScale(cursorScreenHeight));
    const CursorImage& shown = scaledDefaultCursor ? *scaledDefaultCursor : *defaultCursorImage;
    const float k = static_cast<float>(shown.width) / static_cast<float>(std::max(defaultCursorImage->width, 1));
    const auto hot = static_cast<std::int32_t>(std::lround(2.0f * k));
    if (setPlatformCursor) setPlatformCursor(&shown, hot, hot);
    defaultCursorApplied = true;
}

bool SWFPlayer::SetMovieCursor(const NativeCursor* cursor) {
    const bool hasFrames = cursor != nullptr && !cursor->frames.empty();
    if (!hasFrames && movieCursorFrames.empty() && defaultCursorApplied) return true;
    std::vector<CursorImage> frames;
    std::string error;
    if (hasFrames && !NativeCursorFrames(*cursor, frames, error)) {
        Log::Warning("The movie's cursor is refused: %s", error.c_str());
        return false;
    }
    scaledMovieCursorFrames.clear();
    movieCursorFrames.clear();
    movieCursorClock = 0.0f;
    movieCursorFrame = -1;
    if (hasFrames) {
        movieCursorFrames = std::move(frames);
        movieCursorHotX = cursor->hotSpotX;
        movieCursorHotY = cursor->hotSpotY;
        movieCursorFrameRate = std::isfinite(cursor->frameRate) ? static_cast<float>(cursor->frameRate) : 0.0f;
        defaultCursorApplied = false;
        cursorScreenHeight = ScreenHeight();
        RebuildScaledCursorFrames();
        ShowCursorFrame(0);
        return true;
    }
    defaultCursorApplied = false;
    if (setPlatformCursor) setPlatformCursor(nullptr, 0, 0);
    if (windowFocused) ApplyDefaultCursor();
    return true;
}

void SWFPlayer::TakeMovieCursor(const Input::SwfNativeCursor* cursor) {
    if (cursor == nullptr) {
        SetMovieCursor(nullptr);
        return;
    }
    const std::uint64_t needed = static_cast<std::uint64_t>(std::max(cursor->width, 0)) *
                                 static_cast<std::uint64_t>(std::max(cursor->height, 0));
    for (const std::vector<std::uint32_t>& frame : cursor->frames) {
        if (frame.size() < needed) throw std::invalid_argument("Source array was not long enough.");
    }
    // Refused before the copy: the frames may be large.
    if (cursor->width > kMaxNativeCursorSide || cursor->height > kMaxNativeCursorSide ||
        cursor->frames.size() > kMaxNativeCursorFrames) {
        Log::Warning("The movie's cursor is refused: The cursor is larger than the player allows.");
        return;
    }
    SetMovieCursor(cursor);
}

void SWFPlayer::RebuildScaledCursorFrames() {
    scaledMovieCursorFrames.clear();
    if (movieCursorFrames.empty()) return;
    const float s = CursorScreenScale(cursorScreenHeight);
    if (s == 1.0f) return;
    for (const CursorImage& frame : movieCursorFrames) scaledMovieCursorFrames.push_back(ScaleCursorImage(frame, s));
}

void SWFPlayer::ShowCursorFrame(std::int32_t index) {
    if (movieCursorFrames.empty() || index == movieCursorFrame) return;
    if (index < 0 || static_cast<std::size_t>(index) >= movieCursorFrames.size()) return;
    movieCursorFrame = index;
    const std::size_t i = static_cast<std::size_t>(index);
    const CursorImage& frame = movieCursorFrames[i];
    const CursorImage& shown =
        i < scaledMovieCursorFrames.size() && scaledMovieCursorFrames[i] ? *scaledMovieCursorFrames[i] : frame;
    const float kx = static_cast<float>(shown.width) / static_cast<float>(std::max(frame.width, 1));
    const float ky = static_cast<float>(shown.height) / static_cast<float>(std::max(frame.height, 1));
    if (setPlatformCursor) {
        setPlatformCursor(&shown, static_cast<std::int32_t>(std::lround(movieCursorHotX * kx)),
                          static_cast<std::int32_t>(std::lround(movieCursorHotY * ky)));
    }
}

void SWFPlayer::UpdateCursor(double elapsed, std::int32_t screenHeight) {
    if (screenHeight > 0 && screenHeight != cursorScreenHeight) {
        if (!movieCursorFrames.empty()) {
            cursorScreenHeight = screenHeight;
            RebuildScaledCursorFrames();
            const std::int32_t current = std::max(movieCursorFrame, 0);
            movieCursorFrame = -1;
            ShowCursorFrame(current);
        } else if (defaultCursorApplied) {
            defaultCursorApplied = false;
            ApplyDefaultCursor();
        }
    }
    if (movieCursorFrames.size() >= 2 && movieCursorFrameRate > 0.0f && elapsed > 0.0) {
        movieCursorClock += static_cast<float>(elapsed);
        const auto frame = static_cast<std::int64_t>(std::floor(movieCursorFrameRate * movieCursorClock));
        ShowCursorFrame(static_cast<std::int32_t>(frame % static_cast<std::int64_t>(movieCursorFrames.size())));
    }
}

}  // namespace Veltrane::Core
