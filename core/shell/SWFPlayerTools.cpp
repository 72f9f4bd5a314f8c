// The tools around a running movie: the playback speed steps and screenshots
// of the presented picture.
#include <algorithm>
#include <cmath>
#include <ctime>

#include "base/AppServices.h"
#include "base/Log.h"
#include "core/SwfPresentation.h"
#include "core/SwfRuntime.h"
#include "core/shell/SWFPlayer.h"
#include "core/shell/Screenshot.h"
#include "display/Stage.h"
#include "gfx/Camera.h"
#include "gfx/RenderTexture.h"
#include "media/PngEncoder.h"
#include "os/StoragePaths.h"

namespace Veltrane::Core {

const std::vector<double>& SWFPlayer::PlaybackSpeeds() {
    static const std::vector<double> kSpeeds = {0.25, 0.5, 1.0, 2.0, 4.0};
    return kSpeeds;
}

void SWFPlayer::SetPlaybackSpeed(double speed) {
    if (std::isnan(speed)) return;
    speed = std::clamp(speed, 0.25, 4.0);
    if (speed == playbackSpeed) return;
    playbackSpeed = speed;
    ApplyPlaybackSpeed();
    if (speed == 1.0) {
        ToolsMessage("Normal speed");
    } else if (speed == 0.25) {
        ToolsMessage("Speed 1/4x");
    } else if (speed == 0.5) {
        ToolsMessage("Speed 1/2x");
    } else {
        char text[32];
        std::snprintf(text, sizeof(text), "%gx", speed);
        ToolsMessage(std::string("Speed ") + text);
    }
}

void SWFPlayer::StepPlaybackSpeed(std::int32_t direction) {
    const std::vector<double>& speeds = PlaybackSpeeds();
    std::int32_t index = 0;
    for (std::size_t i = 0; i < speeds.size(); ++i) {
        if (std::fabs(speeds[i] - playbackSpeed) <= 1e-9) {
            index = static_cast<std::int32_t>(i);
            break;
        }
    }
    index = std::clamp(direction > 0 ? index + 1 : index - 1, 0, static_cast<std::int32_t>(speeds.size()) - 1);
    SetPlaybackSpeed(speeds[static_cast<std::size_t>(index)]);
}

void SWFPlayer::ApplyPlaybackSpeed() {
    if (runtime_) runtime_->SetPlaybackSpeed(playbackSpeed);
}

void SWFPlayer::ToolsMessage(const std::string& text) {
    Log::Info("[Veltrane tools] %s", text.c_str());
    if (toolsMessageShown) toolsMessageShown(text);
}

std::string SWFPlayer::ScreenshotFolder() const {
    if (!screenshotFolder.empty()) return screenshotFolder;
    if (AppServices::PersistentDataPath.empty()) return {};
    return Storage::CombinePath(AppServices::PersistentDataPath, "Veltrane/Screenshots");
}

bool SWFPlayer::CapturePicture(std::int32_t maxWidth, std::int32_t maxHeight, CapturedPicture& out, bool full) {
    if (!runtime_ || !presentation_ || !HasPresentedFrame() || !camera_) return false;
    const std::int32_t viewWidth = camera_->GetPixelWidth();
    const std::int32_t viewHeight = camera_->GetPixelHeight();
    if (viewWidth <= 0 || viewHeight <= 0) return false;
    const float w = static_cast<float>(viewWidth);
    const float h = static_cast<float>(viewHeight);

    // The stage's rectangle in viewport pixels (top-left origin); the whole viewport without one.
    float left = 0.0f, top = 0.0f, right = w, bottom = h;
    bool cropped = false;
    if (const Display::Stage* stage = runtime_->stage) {
        const Types::Vector2 a = stage->TwipsToScreen({0.0f, 0.0f});
        const Types::Vector2 b =
            stage->TwipsToScreen({stage->GetStageWidth() * 20.0f, stage->GetStageHeight() * 20.0f});
        const float ax = std::clamp(a.x, 0.0f, w), bx = std::clamp(b.x, 0.0f, w);
        const float ay = std::clamp(a.y, 0.0f, h), by = std::clamp(b.y, 0.0f, h);
        left = std::min(ax, bx);
        right = std::max(ax, bx);
        top = std::min(ay, by);
        bottom = std::max(ay, by);
        cropped = right - left >= 1.0f && bottom - top >= 1.0f;
    }
    if (!cropped) {
        left = 0.0f;
        top = 0.0f;
        right = w;
        bottom = h;
    }
    const float cropWidth = right - left;
    const float cropHeight = bottom - top;

    float k = full ? std::max(1.0f, presentation_->resolutionScale) : 1.0f;
    if (maxWidth > 0) k = std::min(k, static_cast<float>(maxWidth) / cropWidth);
    if (maxHeight > 0) k = std::min(k, static_cast<float>(maxHeight) / cropHeight);
    const std::int32_t textureWidth = std::max(1, static_cast<std::int32_t>(std::lround(k * w)));
    const std::int32_t textureHeight = std::max(1, static_cast<std::int32_t>(std::lround(k * h)));
    if (!captureTexture_ || captureTexture_->GetWidth() != textureWidth ||
        captureTexture_->GetHeight() != textureHeight) {
        if (captureTexture_) captureTexture_->Release();
        captureTexture_ = std::make_shared<Gfx::RenderTexture>(textureWidth, textureHeight, 0, 0);
        captureTexture_->SetName("Veltrane capture");
        captureTexture_->SetFilterMode(1);
        captureTexture_->SetWrapMode(1);
        if (!captureTexture_->Create()) {
            captureTexture_.reset();
            return false;
        }
    }
    if (!presentation_->CaptureSnapshot(captureTexture_, false, false)) return false;

    const std::int32_t x0 = std::clamp(static_cast<std::int32_t>(std::floor(left * k + 0.001f)), 0, textureWidth - 1);
    const std::int32_t y0 = std::clamp(static_cast<std::int32_t>(std::floor(top * k + 0.001f)), 0, textureHeight - 1);
    std::int32_t width = std::clamp(static_cast<std::int32_t>(std::lround(cropWidth * k)), 1, textureWidth - x0);
    std::int32_t height = std::clamp(static_cast<std::int32_t>(std::lround(cropHeight * k)), 1, textureHeight - y0);
    if (maxWidth > 0) width = std::min(width, maxWidth);
    if (maxHeight > 0) height = std::min(height, maxHeight);

    out.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    // The texture's rows count from the bottom; the crop's top is y0 rows below the top.
    if (!captureTexture_->ReadPixels32(x0, textureHeight - y0 - height, width, height, out.pixels.data())) {
        out.pixels.clear();
        return false;
    }
    for (std::uint32_t& pixel : out.pixels) pixel |= 0xFF000000u;
    out.width = width;
    out.height = height;
    return true;
}

std::string SWFPlayer::SaveCapture(const std::string& extension, const std::vector<std::uint8_t>& bytes,
                                   const std::string& kind) {
    const std::string base = Storage::MakeSafeFileName(gameId, "Game");
    const std::string folder = ScreenshotFolder();
    std::string error;
    std::string path;
    if (folder.empty()) {
        error = "there is no documents folder";
    } else {
        path = WriteCaptureFile(folder, base, extension, bytes, std::time(nullptr), error);
    }
    if (path.empty()) {
        Log::Warning("[Veltrane tools] %s not saved at %s: %s", kind.c_str(),
                     Storage::CombinePath(folder, base + "." + extension).c_str(), error.c_str());
        ToolsMessage(kind + " could not be saved");
        return {};
    }
    lastSavedCapture = path;
    ToolsMessage(kind + " saved in Documents/Veltrane/Screenshots");
    return path;
}

void SWFPlayer::TakeScreenshot() {
    CapturedPicture picture;
    if (!CapturePicture(0, 0, picture, false)) {
        ToolsMessage("No picture to save yet");
        return;
    }
    const std::vector<std::uint8_t> png =
        Media::PngEncoder::Encode(picture.pixels, picture.width, picture.height, false);
    if (png.empty()) {
        ToolsMessage("No picture to save yet");
        return;
    }
    SaveCapture("png", png, "Screenshot");
}

void SWFPlayer::ResetTools() {
    if (captureTexture_) captureTexture_->Release();
    captureTexture_.reset();
    if (playbackSpeed != 1.0) {
        playbackSpeed = 1.0;
        ApplyPlaybackSpeed();
    }
}

}  // namespace Veltrane::Core
