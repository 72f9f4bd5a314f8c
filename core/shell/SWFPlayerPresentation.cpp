// The shell's side of the picture: the camera and presentation, the render
// scale, the background colour, the anti-aliasing rule, the stage drawing and
// the log line of the stage's fit into the viewport.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>

#include "base/LoadTiming.h"
#include "base/Log.h"
#include "base/SwfDiagnostics.h"
#include "core/SwfPresentation.h"
#include "core/SwfRuntime.h"
#include "core/SwfTextSelectionView.h"
#include "core/shell/SWFPlayer.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "display/SurfaceGpuServices.h"
#include "display/SwfPrinting.h"
#include "display/SwfTextureCache.h"
#include "gfx/Camera.h"
#include "gfx/CommandBuffer.h"
#include "gfx/GLState.h"
#include "os/SwfPrintJob.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "rendering/movie/Avm1SwfRenderer.h"

namespace Veltrane::Core {

namespace {

std::uint8_t ColourByte(float c) {
    if (!(c > 0.0f)) return 0;
    return static_cast<std::uint8_t>(std::nearbyint(std::min(c, 1.0f) * 255.0f));
}

bool FloatsClose(float a, float b) {
    return std::fabs(a - b) < std::max(std::max(std::fabs(a), std::fabs(b)) * 1e-6f, 1.1e-44f);
}

bool PairsClose(float ax, float ay, float bx, float by) {
    const double dx = static_cast<double>(ax) - bx;
    const double dy = static_cast<double>(ay) - by;
    return dx * dx + dy * dy < 1e-10;
}

const char* ScaleModeName(std::int32_t mode) {
    static const char* const kNames[] = {"ShowAll", "NoBorder", "ExactFit", "NoScale"};
    return mode >= 0 && mode < 4 ? kNames[mode] : "";
}

const char* AlignName(std::int32_t align) {
    static const char* const kNames[] = {"Center",  "Top",      "Bottom",     "Left",       "Right",
                                         "TopLeft", "TopRight", "BottomLeft", "BottomRight"};
    return align >= 0 && align < 9 ? kNames[align] : "";
}

std::int32_t QualityTextSamples(const SwfRuntime* runtime) {
    if (!runtime) return 4;
    const std::u16string& text = runtime->stageQualityName;
    return Rendering::QualityMsaaSamples(text.data(), text.size());
}

}  // namespace

std::int32_t SWFPlayer::StepRenderScale(std::int32_t percent, std::int32_t direction) {
    const std::int32_t r = std::clamp(percent, 50, 400);
    if (percent <= 100) return r;
    const std::int32_t m = r % 5;
    std::int32_t d = r - m;
    if (direction > 0) {
        d = m == 0 ? r : d + 5;
    } else if (direction == 0 && m >= 3) {
        d += 5;
    }
    return std::clamp(d, 100, 400);
}

std::string SWFPlayer::FormatFitNumber(double value, std::int32_t decimals) {
    const double power = std::pow(10.0, decimals);
    double scaled = value * power;
    scaled += scaled < 0 ? -0.49999999999999994 : 0.49999999999999994;
    const double rounded = std::trunc(scaled) / power;
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.setf(std::ios::fixed);
    out.precision(decimals);
    out << rounded;
    std::string text = out.str();
    if (decimals > 0 && text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
    return text;
}

void SWFPlayer::SetupCamera() {
    if (camera_) return;
    camera_ = std::make_unique<Gfx::Camera>();
    camera_->name = "VeltraneCamera";
    camera_->enabled = false;
    camera_->clearFlags = 2;
    camera_->backgroundColor = backgroundColour;
    camera_->orthographicSize = 5.0f;
    camera_->fieldOfView = 60.0f;
    camera_->nearClipPlane = 0.1f;
    camera_->farClipPlane = 100.0f;
    presentation_ = std::make_unique<SwfPresentation>(camera_.get());
    SwfPresentation* presentation = presentation_.get();
    camera_->onPreRender = [presentation] { presentation->ApplyProjection(); };
    camera_->onPostRender = [presentation] { presentation->Render(); };
    presentation_->antiAliasing = [this] { return StageAntialiasSamples().samples; };
    // The HDR setting draws the stage at 2, 4 or 8 times the window's size and scales it down.
    presentation_->supersampling = [this] { return HdrFactorStep(hdrFactor); };
    presentation_->draw = [this](Gfx::CommandBuffer& commands) { DrawStage(commands); };
}

bool SWFPlayer::HasPresentedFrame() const { return presentation_ && presentation_->drawnOnce; }

void SWFPlayer::InvalidatePresentation() {
    if (presentation_) presentation_->redraw = true;
}

void SWFPlayer::UpdatePresentation() {
    if (!runtime_ || !runtime_->stage || !camera_ || !presentation_) return;
    Display::Stage& stage = *runtime_->stage;
    const std::int32_t width = std::max(camera_->GetPixelWidth(), 1);
    const std::int32_t height = std::max(camera_->GetPixelHeight(), 1);
    const bool sizeChanged = &stage != presentedStage || width != presentedWidth || height != presentedHeight;
    if (sizeChanged) {
        stage.SetViewportSize(static_cast<float>(width), static_cast<float>(height));
        camera_->position[0] = 0.0f;
        camera_->position[1] = 0.0f;
        camera_->position[2] = -10.0f;
        presentation_->SetViewportSize(width, height);
        presentedStage = &stage;
        presentedWidth = width;
        presentedHeight = height;
    } else if (viewportFit.valid && viewportFit.stage == &stage) {
        const Types::TwipsRect& frame = stage.frameRect;
        const bool inverted = frame.xMax < frame.xMin || frame.yMax < frame.yMin;
        const float w = inverted ? 0.0f : static_cast<float>((static_cast<double>(frame.xMax) - frame.xMin) / 20.0);
        const float h = inverted ? 0.0f : static_cast<float>((static_cast<double>(frame.yMax) - frame.yMin) / 20.0);
        if (!FloatsClose(w, viewportFit.stageWidth) || !FloatsClose(h, viewportFit.stageHeight) ||
            !PairsClose(stage.viewScale.x, stage.viewScale.y, viewportFit.scaleX, viewportFit.scaleY)) {
            stage.UpdateViewTransform();
        }
    }

    float factor;
    if (renderScaleAuto) {
        factor = static_cast<float>(autoRenderScalePercent) / 100.0f;
    } else {
        const float g =
            std::min(std::fabs(stage.viewScale.x), std::fabs(stage.viewScale.y)) / std::max(1.0f, stage.zoom);
        factor = (std::isfinite(g) && g > 0.0f) ? (static_cast<float>(renderScalePercent) / 100.0f) / g : 1.0f;
    }
    const bool refit = IsViewportFitStale(stage);
    if (!sizeChanged && !refit && factor == appliedRenderScale) return;
    if (!(factor == appliedRenderScale)) {
        presentation_->SetResolutionScale(factor);
        appliedRenderScale = factor;
        if (diagnostics_) {
            std::string text;
            if (renderScaleAuto) {
                text = autoRenderScalePercent == 100
                           ? std::string("Resolution auto: drawn at the screen's size")
                           : "Resolution auto: drawn at " + std::to_string(autoRenderScalePercent) +
                                 "% of the screen's size";
            } else {
                text = "Resolution " + std::to_string(renderScalePercent) + "% of the game: drawn at " +
                       FormatFitNumber(factor, 3) + " of the screen's size";
            }
            diagnostics_->Info(SwfDiagnosticCategory::Rendering, text);
        }
    }
    if (refit) {
        LogViewportFit(stage);
        InvalidatePresentation();
    }
}

bool SWFPlayer::IsViewportFitStale(const Display::Stage& stage) const {
    if (!viewportFit.valid || viewportFit.stage != &stage) return true;
    const Types::TwipsRect& frame = stage.frameRect;
    const bool inverted = frame.xMax < frame.xMin || frame.yMax < frame.yMin;
    const float w = inverted ? 0.0f : static_cast<float>((static_cast<double>(frame.xMax) - frame.xMin) * 0.05);
    const float h = inverted ? 0.0f : static_cast<float>((static_cast<double>(frame.yMax) - frame.yMin) * 0.05);
    const Types::Vector2 size = stage.GetStageSize();
    return !(FloatsClose(w, viewportFit.stageWidth) && FloatsClose(h, viewportFit.stageHeight) &&
             PairsClose(size.x, size.y, viewportFit.sizeWidth, viewportFit.sizeHeight) &&
             stage.scaleMode == viewportFit.scaleMode && stage.effectiveAlign == viewportFit.align &&
             PairsClose(stage.viewScale.x, stage.viewScale.y, viewportFit.scaleX, viewportFit.scaleY) &&
             PairsClose(stage.viewOffset.x, stage.viewOffset.y, viewportFit.offsetX, viewportFit.offsetY));
}

void SWFPlayer::LogViewportFit(const Display::Stage& stage) {
    const Types::TwipsRect& frame = stage.frameRect;
    const bool inverted = frame.xMax < frame.xMin || frame.yMax < frame.yMin;
    const Types::Vector2 size = stage.GetStageSize();
    viewportFit.valid = true;
    viewportFit.stage = &stage;
    viewportFit.stageWidth =
        inverted ? 0.0f : static_cast<float>((static_cast<double>(frame.xMax) - frame.xMin) * 0.05);
    viewportFit.stageHeight =
        inverted ? 0.0f : static_cast<float>((static_cast<double>(frame.yMax) - frame.yMin) * 0.05);
    viewportFit.sizeWidth = size.x;
    viewportFit.sizeHeight = size.y;
    viewportFit.scaleMode = stage.scaleMode;
    viewportFit.align = stage.effectiveAlign;
    viewportFit.scaleX = stage.viewScale.x;
    viewportFit.scaleY = stage.viewScale.y;
    viewportFit.offsetX = stage.viewOffset.x;
    viewportFit.offsetY = stage.viewOffset.y;
    const std::string line =
        "Stage " + FormatFitNumber(viewportFit.stageWidth, 1) + "x" + FormatFitNumber(viewportFit.stageHeight, 1) +
        " in viewport " + FormatFitNumber(size.x, 0) + "x" + FormatFitNumber(size.y, 0) + " [" +
        ScaleModeName(stage.scaleMode) + "/" + AlignName(stage.effectiveAlign) + "] -> scale (" +
        FormatFitNumber(stage.viewScale.x, 3) + "," + FormatFitNumber(stage.viewScale.y, 3) + ") offset (" +
        FormatFitNumber(stage.viewOffset.x, 1) + "," + FormatFitNumber(stage.viewOffset.y, 1) + ")";
    if (line == lastViewportFitText) return;
    lastViewportFitText = line;
    if (diagnostics_) diagnostics_->Info(SwfDiagnosticCategory::Rendering, line);
}

StageAntialiasing SWFPlayer::StageAntialiasSamples() const {
    std::int32_t n = QualityTextSamples(runtime_);
    if (quality == 0) {
        n = 1;
    } else if (quality == 1) {
        n = std::min(n, 2);
    }
    const float s = presentation_ ? presentation_->effectiveScale : 1.0f;
    const float squared = s * s;
    while (n > 1 && static_cast<float>(n) * squared > 16.0f) n /= 2;
    return StageAntialiasing{n, squared};
}

void SWFPlayer::EnsureRenderer() {
    if (renderer_ || !runtime_ || !runtime_->movie) return;
    // Movies of every kind draw through the ActionScript 1/2 renderer until the ActionScript 3 one exists.
    renderer_ = std::make_unique<Rendering::Avm1SwfRenderer>(diagnostics_.get());
    // Device text is drawn with the runtime's provider (a new one per load), so the fields' layout and the
    // drawn glyphs agree.
    renderer_->SetDeviceFontProvider(runtime_->deviceFontProvider.get());
    renderer_->SetMeshCacheResolver([this](std::int32_t movieId) { return MeshCacheFor(movieId); });
    renderer_->SetTextureCacheResolver([this](std::int32_t movieId) { return TextureCacheFor(movieId); });
    renderer_->SetBitmapSurfaceQuery(
        [this](std::int32_t movieId, std::uint16_t bitmapId, const Display::SwfBitmapSurface* surface) {
            Rendering::SwfTextureCache* textures = TextureCacheFor(movieId);
            return textures != nullptr && textures->IsRegisteredSurface(bitmapId, surface);
        });
    renderer_->SetTextSelectionProvider([this, views = std::make_shared<Core::SwfTextSelectionView>()](
                                            Display::TextFieldObject* field, Rendering::TextFieldSelection& out) {
        const Core::TextFieldSelectionView* view = runtime_ ? views->Build(*runtime_, field) : nullptr;
        if (view == nullptr) return false;
        out.highlights.clear();
        for (const Core::TextSelectionRect& r : view->rects) out.highlights.push_back({r.x, r.y, r.width, r.height});
        out.highlightColor = view->highlightColor;
        out.start = view->begin;
        out.end = view->end;
        out.caretVisible = view->caretPresent;
        out.caret = {view->caret.x, view->caret.y, view->caret.width, view->caret.height};
        out.caretColor = view->caretColor;
        return true;
    });
}

void SWFPlayer::ApplyBackground() {
    if (!camera_) return;
    Gfx::Color colour = backgroundColour;
    if (runtime_ && runtime_->stage && runtime_->movie) {
        Display::Stage& stage = *runtime_->stage;
        Types::Color32 bytes{255, 255, 255, 255};
        if (stage.scriptBackgroundColor) {
            bytes = *stage.scriptBackgroundColor;
        } else if (useMovieBackground) {
            if (runtime_->stageSettings.hasBackgroundColor) bytes = runtime_->stageSettings.backgroundColor;
        } else {
            bytes = {ColourByte(secondaryColour.r), ColourByte(secondaryColour.g), ColourByte(secondaryColour.b),
                     ColourByte(secondaryColour.a)};
        }
        stage.backgroundColor = bytes;
        colour = {bytes.r / 255.0f, bytes.g / 255.0f, bytes.b / 255.0f, bytes.a / 255.0f};
    }
    camera_->backgroundColor = colour;
    InvalidatePresentation();
}

void SWFPlayer::NoteDrawTime(double seconds, float rate) {
    lastPresentStamp = applicationTime_;
    averageDrawSeconds =
        averageDrawSeconds == 0.0 ? seconds : averageDrawSeconds + (seconds - averageDrawSeconds) * 0.1;
    const double period = 1.0 / static_cast<double>(rate > 0.0f ? rate : 30.0f);
    if (averageDrawSeconds > 0.25 * period) {
        drawIsSlow = true;
    } else if (averageDrawSeconds < period / 6.0) {
        drawIsSlow = false;
    }
}

void SWFPlayer::DrawStage(std::int32_t width, std::int32_t height) {
    if (!runtime_ || !runtime_->stage || width < 1 || height < 1) return;
    const bool firstCamera = !camera_;
    SetupCamera();
    if (firstCamera) ApplyBackground();
    const bool newRenderer = !renderer_;
    EnsureRenderer();
    if (newRenderer && !firstPictureTimed_) LogLoadTiming(timingMark_, "shell first tick + renderer");
    Gfx::GLState::SetBackbufferSize(width, height);
    UpdatePresentation();
    camera_->Render();
    if (!firstPictureTimed_ && HasPresentedFrame()) {
        firstPictureTimed_ = true;
        LogLoadTiming(timingMark_, "shell first picture");
        if (LoadTimingEnabled()) {
            Log::Info("[Veltrane load] programs built %lld in %.1f ms",
                      static_cast<long long>(Gfx::GLState::GetProgramBuildCount()),
                      Gfx::GLState::GetProgramBuildSeconds() * 1000.0);
        }
    }
}

void SWFPlayer::DrawStage(Gfx::CommandBuffer& commands) {
    if (!renderer_ || !runtime_ || !runtime_->stage) return;
    std::int32_t width = presentation_ ? presentation_->scaledWidth : 0;
    std::int32_t height = presentation_ ? presentation_->scaledHeight : 0;
    if (width < 1) width = camera_ ? camera_->GetPixelWidth() : 0;
    if (height < 1) height = camera_ ? camera_->GetPixelHeight() : 0;
    const Types::Vector2 stageSize = runtime_->stage->GetStageSize();
    if (width < 1) width = static_cast<std::int32_t>(std::lround(stageSize.x));
    if (height < 1) height = static_cast<std::int32_t>(std::lround(stageSize.y));
    width = std::max(width, 1);
    height = std::max(height, 1);
    const Gfx::RenderTargetIdentifier target =
        presentation_ ? presentation_->CurrentTarget()
                      : Gfx::RenderTargetIdentifier(Gfx::BuiltinRenderTextureType::CameraTarget);
    const StageAntialiasing antialiasing = StageAntialiasSamples();
    renderer_->SetAntiAliasingSamples(antialiasing.samples);
    renderer_->SetRenderScale(presentation_ ? presentation_->effectiveScale : 1.0f);
    renderer_->SetHighQualityText(QualityTextSamples(runtime_) >= 4);
    renderer_->SetLetterboxColor(
        {ColourByte(backgroundColour.r), ColourByte(backgroundColour.g), ColourByte(backgroundColour.b), 255});
    const auto start = std::chrono::steady_clock::now();
    renderer_->DrawFrame(&commands, runtime_->stage, target, width, height);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    NoteDrawTime(seconds, runtime_->stage->frameRate);
}

bool SWFPlayer::PrintStage(OS::ISwfPrintJob& job) {
    if (!runtime_ || !runtime_->rootClip || !runtime_->stage) return false;
    EnsureRenderer();
    if (!renderer_) return false;
    const Types::TwipsRect& frame = runtime_->stage->frameRect;
    // The stage's rectangle in pixels.
    const Types::Rect area{static_cast<float>(frame.xMin / 20.0), static_cast<float>(frame.yMin / 20.0),
                           static_cast<float>((static_cast<double>(frame.xMax) - frame.xMin) / 20.0),
                           static_cast<float>((static_cast<double>(frame.yMax) - frame.yMin) / 20.0)};
    const Types::Matrix2D matrix = Display::SwfPrinting::FitToPage(area, job);
    return Display::SwfPrinting::RenderPage(&job, runtime_->rootClip, matrix, std::nullopt, true,
                                            renderer_->MakeSurfaceDraw());
}

}  // namespace Veltrane::Core
