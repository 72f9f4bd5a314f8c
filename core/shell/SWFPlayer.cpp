#include "core/shell/SWFPlayer.h"
#include "core/shell/SwfDeveloperTools.h"

#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <typeinfo>

#include "avm2/Avm2ExecutionOptions.h"
#include "base/AppServices.h"
#include "base/GcHeap.h"
#include "base/PlayerPrefs.h"
#include "base/LoadTiming.h"
#include "base/Log.h"
#include "base/SwfDiagnostics.h"
#include "base/SwfPerfScope.h"
#include "base/TextEncoding.h"
#include "avm1/Avm1NavigationRequest.h"
#include "core/SwfMovieContext.h"
#include "core/SwfPresentation.h"
#include "core/SwfRuntime.h"
#include "core/shell/AnimationDetection.h"
#include "core/shell/MovieFile.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "display/SurfaceGpuServices.h"
#include "display/SwfBitmapSurface.h"
#include "display/SwfTextureCache.h"
#include "gfx/Camera.h"
#include "gfx/GLState.h"
#include "gfx/CommandBuffer.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/RenderTexture.h"
#include "input/InputState.h"
#include "input/SwfInputManager.h"
#include "os/StoragePaths.h"
#include "os/SwfPrintJob.h"
#include "parsing/SwfHeader.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "rendering/movie/Avm1SwfRenderer.h"
#include "tags/SwfMovie.h"

namespace Veltrane::Core {

namespace {

// "std::runtime_error" for the exception's dynamic type.
std::string ExceptionTypeName(const std::exception& error) {
    const char* mangled = typeid(error).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : mangled;
    std::free(demangled);
    return name;
}

}  // namespace

SWFPlayer::SWFPlayer(std::vector<std::string> launchArguments, EnvironmentReader environment)
    : launchArguments_(std::move(launchArguments)),
      environment_(std::move(environment)),
      diagnostics_(std::make_shared<SwfDiagnostics>()) {
    // The runtime's frame loop; single-step mode runs exactly one frame and moves the clock by one period.
    updateHook = [](SwfRuntime& runtime, double deltaSeconds, bool singleStep) {
        runtime.fixedStepMode = singleStep;
        runtime.clockAccumulates = singleStep;
        runtime.UpdateInput();
        const std::int32_t frames = runtime.Update(static_cast<float>(deltaSeconds));
        runtime.fixedStepMode = false;
        runtime.clockAccumulates = false;
        return frames;
    };
}

SWFPlayer::~SWFPlayer() {
    // The application's hooks may point at objects already gone; closing reports nothing.
    showNotice = nullptr;
    showContextMenu = nullptr;
    setPlatformCursor = nullptr;
    setAudioPaused = nullptr;
    reserveKey = nullptr;
    toolsMessageShown = nullptr;
    ReleaseRuntime();
}

void SWFPlayer::Initialize() {
    launchProblems_.clear();
    options_ = ReadLaunchOptions(launchArguments_, environment_, launchProblems_);
    for (const std::string& problem : launchProblems_) Log::Warning("%s", problem.c_str());
    LoadPlayerPreferences();
    ApplyDefaultCursor();
    SetupDeveloperTools();
    SetupConform();
}

bool SWFPlayer::OpenStartMovie() {
    if (options_.commandLineMoviePath.empty()) {
        // A URL is downloaded first; the projector step opens it when it is there.
        if (options_.movieUrl.empty()) return false;
        OpenSource(options_.movieUrl);
        return true;
    }
    if (conformTarget <= 0 && (options_.benchmarkSeconds > 0.0f || options_.soakSeconds > 0.0f)) return StartTimedRun();
    SetWindowTitleForSource(options_.commandLineMoviePath);
    bool opened = OpenFile(options_.commandLineMoviePath);
    if (opened) currentSource = options_.commandLineMoviePath;
    if (!opened && conformTarget > 0) RequestQuit(1);  // a conformance run without its movie would wait for good
    return opened;
}

bool SWFPlayer::OpenFile(const std::string& path) {
    std::int64_t mark = LoadTimingEnabled() ? LoadTimingNow() : 0;
    MovieFileResult file = ReadMovieFile(path);
    LogLoadTiming(mark, "shell read file");
    if (!file.ok()) {
        lastOpenError_ = file.message;
        Log::Error("%s", file.message.c_str());
        return false;
    }
    if (file.fromProjector) {
        Log::Info("Opened the movie inside the Flash projector %s (%zu bytes).",
                  std::filesystem::path(path).filename().string().c_str(), file.bytes.size());
    }
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    std::string url = "file://" + (error ? path : absolute.lexically_normal().string());
    return OpenBytes(file.bytes, url, path);
}

bool SWFPlayer::OpenBytes(const std::vector<std::uint8_t>& bytes, const std::string& url, const std::string& name) {
    if (bytes.empty()) {
        lastOpenError_ = "SWF byte array is empty.";
        Log::Error("%s", lastOpenError_.c_str());
        return false;
    }
    std::string cause;
    if (CheckMovieBytes(bytes, cause) != MovieFileError::None) {
        lastOpenError_ = "Could not open '" + name + "': " + cause;
        Log::Error("%s", lastOpenError_.c_str());
        return false;
    }

    // The movie before is closed; the playback speed carries over to the new one.
    ResetSeekBar();
    SetDeveloperPause(false);
    const bool replacing = runtime_ != nullptr;
    ReleaseRuntime();
    if (replacing) CountClosedMovie();
    SetPaused(false);
    std::int64_t mark = LoadTimingEnabled() ? LoadTimingNow() : 0;
    SwfRuntime* runtime = nullptr;
    try {
        if (!executionOptions) executionOptions = Avm2::Avm2ExecutionOptions::Default();
        runtime = SwfRuntime::Create(diagnostics_, executionOptions);
        GcHeap::Instance().Pin(runtime);
        runtime->movieUrl = TextEncoding::Utf8ToUtf16(url);
        runtime->flashVars = TextEncoding::Utf8ToUtf16(options_.flashVars);
        runtime->playerVersion = playerVersion;
        // Opened from a file or URL: Sound.loadSound may read local files at once
        // (a movie from the network still reads none). No ExternalInterface
        // handler is given: the desktop player has no host page.
        runtime->avm1LocalReads = !url.empty();
        // Imported asset libraries of a movie opened from a file are read beside it.
        runtime->fileImports = !url.empty();
        // Input as the launch settings give it; the pointer mapping is in place before the first event.
        if (!inputConfiguration) inputConfiguration = std::make_shared<Input::SwfInputConfiguration>();
        runtime->inputConfiguration = inputConfiguration;
        runtime->initialFocus = windowFocused;
        runtime->pointerMapping = [this](Types::Vector2 p) { return WindowToMoviePoint(p); };
        runtime->touchInputAvailable = [] { return InputSystem::InputState::GetLive().touchSupported; };
        runtime->stageQualityOption = TextEncoding::Utf8ToUtf16(stageQuality);
        // Pages a movie opens go to the desktop's browser, never during a run nobody watches.
        runtime->openWebPage = openUrl;
        runtime->automatedHost = conformTarget > 0 || options_.benchmarkSeconds > 0.0f || options_.soakSeconds > 0.0f;
        runtime->Load(bytes, static_cast<SwfQuality>(std::clamp(quality, 0, 4)), true, true);
    } catch (const std::exception& exception) {
        lastOpenError_ = "Failed to load '" + name + "': " + ExceptionTypeName(exception) + ": " + exception.what();
    } catch (...) {
        lastOpenError_ = "Failed to load '" + name + "': unknown error.";
    }
    if (runtime && (!runtime->movie || !runtime->rootClip) && lastOpenError_.empty())
        lastOpenError_ = "Failed to load '" + name + "': the movie has no content.";
    if (!runtime || !runtime->movie || !runtime->rootClip) {
        if (runtime) {
            runtime->Unload();
            GcHeap::Instance().Unpin(runtime);
        }
        Log::Error("%s", lastOpenError_.c_str());
        return false;
    }
    lastOpenError_.clear();
    runtime_ = runtime;
    ++openMovies_;
    // The stage shows the movie's background colour; without one it stays white.
    if (runtime_->stage && runtime_->stageSettings.hasBackgroundColor) {
        runtime_->stage->movieBackgroundColor = runtime_->stageSettings.backgroundColor;
        runtime_->stage->backgroundColor = runtime_->stageSettings.backgroundColor;
    }
    gameId = Storage::MakeSafeFileName(MovieNameFromPath(name), "Game");
    firstFrameRun_ = false;
    AttachRuntime();
    LogLoadTiming(mark, "shell load");
    timingMark_ = mark;
    firstPictureTimed_ = false;
    animationMovie_ = IsTimelineAnimation(*runtime_->movie);
    if (runtime_->movie->IsActionScript3)
        Log::Info("'%s' is an ActionScript 3 movie: it opens, but its scripts do not run yet.", name.c_str());
    if (presentationChanged) presentationChanged(Presentation());
    return true;
}

void SWFPlayer::LoadPlayerPreferences() {
    // Without a data folder there is no preference file to read.
    if (AppServices::PersistentDataPath.empty()) return;
    hdrFactor = HdrFactorStep(PlayerPrefs::GetInt("Veltrane.Library.HDR", 1));
    smoothMotion = PlayerPrefs::GetInt("Veltrane.Library.SmoothMotion", 0) != 0;
    renderScaleAuto = PlayerPrefs::GetInt("Veltrane.Library.RenderScaleAuto", 1) != 0;
    renderScalePercent = ClampRenderScalePercent(PlayerPrefs::GetInt("Veltrane.Library.RenderScale", 100));
}

void SWFPlayer::CloseMovie() {
    SetMovieCursor(nullptr);
    ResetSeekBar();
    SetDeveloperPause(false);
    if (developerTools) {
        developerTools->ResetRedrawRegions();
        developerTools->ClearLog();
    }
    ResetTools();
    const bool hadMovie = runtime_ != nullptr;
    ReleaseRuntime();
    // The closed movie's surfaces give back their GPU objects now, not at the next movie's frames.
    try {
        Display::SwfBitmapSurface::Housekeeping();
    } catch (const std::exception&) {}
    if (hadMovie) CountClosedMovie();
    SetPaused(false);
}

void SWFPlayer::SetSuspended(bool on) {
    if (on == suspended) return;
    suspended = on;
    if (!on || !runtime_) return;
    if (runtime_->movieInput) runtime_->movieInput->ReleaseHeldInput(true);
    if (!runtime_->scriptMachines || !runtime_->scriptMachines->HasAvm1()) return;
    // A window that is minimised may never come back: the saves go to disk now.
    try {
        runtime_->scriptMachines->FlushAvm1Saves();
    } catch (const std::exception& e) {
        runtime_->ReportSaveFailure(e.what());
    } catch (...) {
        runtime_->ReportSaveFailure("unknown error");
    }
}

void SWFPlayer::CountClosedMovie() {
    if (openMovies_ == 0) return;
    // With no movie left, no surface needs its GPU copies: the next movie starts from an empty pool.
    if (--openMovies_ == 0) Display::SwfBitmapSurface::ReleaseAllGpuResources();
}

void SWFPlayer::AttachRuntime() {
    trapAllKeys = false;
    quitRequested = false;
    fsCommandSubscription_ = runtime_->AddAvm1FsCommandHandler(
        [this](const Avm1::Avm1FsCommandRequest& request) { HandleFsCommand(request.command, request.arguments); });
    runtime_->hostIsFullScreen = [this] { return isFullScreen && isFullScreen(); };
    runtime_->hostSetFullScreen = [this](bool on) {
        if (setFullScreen) setFullScreen(on);
    };
    runtime_->openAboutPage = [this] {
        if (openUrl) openUrl(kWebsiteHome);
    };
    runtime_->contextMenuSettingsOnly = !contextMenuEnabled;
    // The runtime's own menu holds the movie's input together with the menu bar's.
    runtime_->blockMovieInput = [this](bool blocked) {
        movieUiBlocksInput_ = blocked;
        ApplyMovieInputBlock();
    };
    AttachContextMenu();
    AttachSettings();
    nativeCursorSubscription_ =
        runtime_->NativeCursorChanged.Add([this](Input::SwfNativeCursor* cursor) { TakeMovieCursor(cursor); });
    MapMoviePointer();
    runtime_->printStage = [this] {
        if (!printJobFactory) return false;
        std::unique_ptr<OS::ISwfPrintJob> job = printJobFactory();
        return job && PrintStage(*job);
    };
    // Script drawing goes through the renderer and the main movie's texture
    // cache. Without GL the renderer would draw nothing: left out, the scripts
    // take their CPU path.
    runtime_->drawToBitmap = nullptr;
    if (graphicsAvailable && graphicsAvailable()) {
        runtime_->drawToBitmap = [this](Display::DisplayObject* object,
                                        const std::shared_ptr<Display::SwfBitmapSurface>& surface,
                                        const Types::Matrix2D& matrix, const Types::ColorTransform& transform) {
            SwfPerfScope scope(SwfPerfCategory::BitmapDraw);
            // A script's clip rectangle comes beside the arguments; it is taken
            // whatever happens, so none outlives this call.
            const std::optional<Types::RectInt> clip = Display::SwfBitmapSurface::TakePendingDrawClip();
            if (object == nullptr || !surface || surface->disposed) return;
            // The drawing's time is left out of the script's time-out.
            struct DrawingTime {
                std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
                std::int64_t stalls = Display::SwfBitmapSurface::GpuStallNanoseconds();
                ~DrawingTime() {
                    const std::int64_t elapsed =
                        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                            .count();
                    Display::SwfBitmapSurface::AddNativeDrawingNanoseconds(
                        elapsed - (Display::SwfBitmapSurface::GpuStallNanoseconds() - stalls));
                }
            } drawingTime;
            EnsureRenderer();
            if (!renderer_) return;
            // The stage quality's samples, limited by the shell's setting but not
            // by the display scale: the bitmap is drawn at its own size.
            const std::u16string& qualityName = runtime_->stageQualityName;
            const std::int32_t qualitySamples = Rendering::QualityMsaaSamples(qualityName.data(), qualityName.size());
            std::int32_t samples = qualitySamples;
            if (quality == 0) {
                samples = 1;
            } else if (quality == 1) {
                samples = std::min(samples, 2);
            }
            renderer_->SetAntiAliasingSamples(samples);
            renderer_->SetHighQualityText(qualitySamples >= 4);
            if (renderer_->DrawIntoScriptSurface(object, surface, matrix, transform, clip))
                Display::SwfBitmapSurface::MarkDrawClipHonoured();
        };
    }
    runtime_->drawBounds = nullptr;
    if (runtime_->drawToBitmap) {
        runtime_->drawBounds = [this](Display::DisplayObject* object, std::int32_t width, std::int32_t height,
                                      const Types::Matrix2D& matrix) -> std::optional<Types::RectInt> {
            EnsureRenderer();
            if (!renderer_) return std::nullopt;
            return renderer_->ScriptDrawBounds(object, width, height, matrix);
        };
    }
    runtime_->registerScriptBitmap = [this](const std::shared_ptr<Display::SwfBitmapSurface>& surface) {
        Rendering::SwfTextureCache* textures = TextureCacheFor(0);
        if (!surface || textures == nullptr) return std::uint16_t{0};
        return textures->RegisterSurface(surface);
    };
    ApplyPlaybackSpeed();
    ApplyBackground();
    InvalidatePresentation();
}

bool SWFPlayer::GraphicsEntryPointsLoaded() {
    // The loader fills the slots in order, so the last one is set only when all are.
    return Gfx::GLEntryPoints[Gfx::GLEntryPointCount - 1] != nullptr;
}

void SWFPlayer::RunIdleWork(std::int64_t deadline) {
    if (runtime_ == nullptr || runtime_->suspended) return;
    const std::chrono::steady_clock::time_point end{std::chrono::nanoseconds(deadline)};
    for (SwfMovieContext* context : runtime_->movieContexts) {
        if (context != nullptr && context->meshCache) context->meshCache->RunBetweenFrames(end, false);
    }
}

void SWFPlayer::ReleaseRuntime() {
    // The renderer's materials belong to the movie; the meshes and textures
    // of its contexts are released now, while the graphics context surely
    // lives, not whenever the collector frees the contexts.
    if (renderer_) renderer_->Dispose();
    renderer_.reset();
    if (runtime_) {
        for (SwfMovieContext* context : runtime_->movieContexts) {
            if (context != nullptr) context->DisposeCaches();
        }
    }
    // Recorded commands name the targets; the next movie starts with fresh ones.
    if (presentation_) presentation_->ReleaseTargets();
    presentedStage = nullptr;
    presentedWidth = 0;
    presentedHeight = 0;
    appliedRenderScale = std::numeric_limits<float>::quiet_NaN();
    viewportFit = ViewportFit{};
    lastViewportFitText.clear();
    if (!runtime_) return;
    DetachContextMenu();
    DetachSettings();
    if (nativeCursorSubscription_ != 0) runtime_->NativeCursorChanged.Remove(nativeCursorSubscription_);
    nativeCursorSubscription_ = 0;
    ResetMenuInputGates();
    runtime_->blockMovieInput = nullptr;
    if (fsCommandSubscription_ != 0) runtime_->RemoveAvm1FsCommandHandler(fsCommandSubscription_);
    fsCommandSubscription_ = 0;
    runtime_->printStage = nullptr;
    runtime_->drawToBitmap = nullptr;
    runtime_->drawBounds = nullptr;
    runtime_->registerScriptBitmap = nullptr;
    runtime_->Unload();
    GcHeap::Instance().Unpin(runtime_);
    runtime_ = nullptr;
    animationMovie_ = false;
}

bool SWFPlayer::IsActionScript3() const { return runtime_ && runtime_->movie && runtime_->movie->IsActionScript3; }

PresentationSize SWFPlayer::Presentation() const {
    PresentationSize size;
    if (!runtime_ || !runtime_->movie || !runtime_->movie->Header) return size;
    const Parsing::SwfHeader& header = *runtime_->movie->Header;
    // Twips to pixels, at least one pixel each way so a window can always be made.
    double width = std::ceil((static_cast<double>(header.FrameSize.xMax) - header.FrameSize.xMin) / 20.0);
    double height = std::ceil((static_cast<double>(header.FrameSize.yMax) - header.FrameSize.yMin) / 20.0);
    size.width = static_cast<std::int32_t>(std::clamp(width, 1.0, 16384.0));
    size.height = static_cast<std::int32_t>(std::clamp(height, 1.0, 16384.0));
    size.frameRate = runtime_->frameRate > 0.0f ? runtime_->frameRate : 12.0f;
    return size;
}

void SWFPlayer::Update(double deltaSeconds) {
    ++overlayFrame_;
    Display::RenderTexturePool::TrimRenderTexturePoolStep();
    UpdateTick(deltaSeconds);
    UpdateOverlayViews();
}

void SWFPlayer::UpdateTick(double deltaSeconds) {
    frameStats.SampleFrame("Game", static_cast<float>(deltaSeconds));
    if (deltaSeconds > 0.0) applicationTime_ += deltaSeconds;
    shortcutKeys.BeginTick();
    UpdateCursor(paused_ ? 0.0 : deltaSeconds, Gfx::GLState::GetBackbufferHeight());
    UpdateProjector();
    if (runtime_) {
        HandleFullScreenEscape();
        PollShortcuts();
    }
    memoryGuard.Check(windowFocused, static_cast<float>(applicationTime_));
    if (conformTarget > 0) {
        const bool step = FinishConform();
        // Without a frame loop a step counts as its frame, so a run still ends.
        std::int32_t frames = (runtime_ && step && !updateHook) ? 1 : 0;
        if (runtime_ && updateHook) {
            const double period = 1.0 / static_cast<double>(Presentation().frameRate);
            frames = updateHook(*runtime_, step ? period * 1.02 : 0.0, step);
        }
        CountConformFrames(frames);
        if (frames > 0) InvalidatePresentation();
        return;
    }
    if (!runtime_) return;
    const std::int32_t frames = paused_ ? 0 : RunMovieFrames(deltaSeconds);
    if (runtime_) UpdateDeveloperTools(frames);
}

std::int32_t SWFPlayer::RunMovieFrames(double deltaSeconds) {
    UpdateSeekBar();
    if (!runtime_ || !updateHook) return 0;
    std::int32_t frames = 0;
    if (!firstFrameRun_ && !IsClockHeld()) {
        // The first tick of a movie shows its first frame at once rather than a period later.
        firstFrameRun_ = true;
        frames = updateHook(*runtime_, 1.02 / static_cast<double>(Presentation().frameRate), true);
    } else if (TakeFrameStep()) {
        // One developer step: exactly one frame, then the holds stop the clock again.
        runtime_->SetClockRunning(false);
        frames = updateHook(*runtime_, 1.02 / static_cast<double>(Presentation().frameRate), true);
        ApplyClockHolds();
    } else {
        // The frame loop runs frames from the time step: a held clock gives it none.
        frames = updateHook(*runtime_, IsClockHeld() ? 0.0 : deltaSeconds * playbackSpeed, false);
    }
    if (frames > 0) InvalidatePresentation();
    return frames;
}

Rendering::SwfMeshCache* SWFPlayer::MeshCacheFor(std::int32_t movieId) {
    SwfMovieContext* context = runtime_ ? runtime_->FindMovieContext(movieId) : nullptr;
    return context != nullptr && context->movie ? context->meshCache.get() : nullptr;
}

Rendering::SwfTextureCache* SWFPlayer::TextureCacheFor(std::int32_t movieId) {
    SwfMovieContext* context = runtime_ ? runtime_->FindMovieContext(movieId) : nullptr;
    return context != nullptr && context->movie ? context->textureCache.get() : nullptr;
}

void SWFPlayer::PlayMovie() {
    if (!runtime_) return;
    runtime_->playing = true;
    if (runtime_->rootClip) runtime_->rootClip->playing = true;
}

void SWFPlayer::PauseMovie() {
    if (runtime_) runtime_->playing = false;
}

void SWFPlayer::StopMovie() {
    if (!runtime_) return;
    runtime_->playing = false;
    if (runtime_->rootClip) runtime_->rootClip->Stop();
}

void SWFPlayer::GotoMovieFrame(std::int32_t frame) {
    if (!runtime_ || !runtime_->rootClip) return;
    runtime_->rootClip->GotoFrame(frame - 1, false);
    InvalidatePresentation();
}

void SWFPlayer::SetQuality(std::int32_t value) {
    quality = std::clamp(value, 0, 4);
    if (!runtime_) return;
    // Every movie re-meshes at the new level; the stage quality scripts read
    // stays the movie's, and the setting limits anti-aliasing where the
    // presentation is drawn.
    runtime_->SetQuality(quality);
    InvalidatePresentation();
}

void SWFPlayer::SetScaleMode(std::int32_t mode) {
    if (mode < 0 || mode > 3) return;
    scaleMode = mode;
    if (!runtime_ || !runtime_->stage) return;
    Display::Stage& stage = *runtime_->stage;
    if (hostScaleOn) {
        stage.hostScaleMode = mode;
        stage.hostScaleActive = 1;
    } else {
        stage.scaleMode = mode;
    }
    stage.UpdateViewTransform();
    InvalidatePresentation();
}

void SWFPlayer::SetVolume(float value) {
    if (std::isnan(value)) return;
    volume = std::clamp(value, 0.0f, 1.0f);
    if (runtime_) runtime_->SetVolume(volume);
}

void SWFPlayer::StopAllSounds() {
    if (runtime_) runtime_->StopAllSounds();
}

std::int32_t SWFPlayer::ClampRenderScalePercent(std::int32_t percent) {
    std::int32_t clamped = std::clamp(percent, 50, 400);
    if (percent > 100) {
        const std::int32_t remainder = clamped % 5;
        clamped = remainder <= 2 ? clamped - remainder : clamped + (5 - remainder);
        clamped = std::clamp(clamped, 100, 400);
    }
    return clamped;
}

void SWFPlayer::SetRenderScalePercent(std::int32_t percent) {
    renderScalePercent = ClampRenderScalePercent(percent);
    appliedRenderScale = std::numeric_limits<float>::quiet_NaN();
    UpdatePresentation();
}

void SWFPlayer::SetRenderScaleAuto(bool on) {
    renderScaleAuto = on;
    appliedRenderScale = std::numeric_limits<float>::quiet_NaN();
    UpdatePresentation();
}

std::int32_t SWFPlayer::ReadIntEnvironment(const EnvironmentReader& environment, const char* name) {
    if (!environment) return 0;
    std::optional<std::string> value = environment(name);
    if (!value || value->empty()) return 0;
    return std::atoi(value->c_str());
}

void SWFPlayer::SetupConform() {
    const std::int32_t target = ReadIntEnvironment(environment_, "VELTRANE_CONFORM");
    if (target <= 0 || !diagnostics_) return;
    conformTarget = target;
    const std::int32_t version = ReadIntEnvironment(environment_, "VELTRANE_CONFORM_VERSION");
    if (version > 0) playerVersion = version;
    std::optional<std::string> out = environment_ ? environment_("VELTRANE_CONFORM_OUT") : std::nullopt;
    if (out && !out->empty()) {
        if (std::FILE* file = std::fopen(out->c_str(), "wb"))
            conformOutput_ = std::shared_ptr<std::FILE>(file, [](std::FILE* f) { std::fclose(f); });
        else
            Log::Warning("VELTRANE_CONFORM_OUT could not be written: %s", out->c_str());
    }
    conformMode = true;
    diagnostics_->SetTraceLimits(2147483647, 9223372036854775807LL);
    std::shared_ptr<std::FILE> output = conformOutput_;
    diagnostics_->SetTraceCallback([output](const std::u16string& text) {
        std::string line = TextEncoding::Utf16ToUtf8(text);
        line.push_back('\n');
        if (output) {
            std::fwrite(line.data(), 1, line.size(), output.get());
            std::fflush(output.get());
        } else {
            Log::Info("[SWF trace] %s", line.c_str());
        }
    });
}

bool SWFPlayer::FinishConform() {
    if (conformFinished || !runtime_) return false;
    if (!conformStarted) {
        conformStarted = true;
        if (IsActionScript3()) conformFrames = 1;  // its first frame ran during the load
    }
    if (conformFrames < conformTarget) return true;
    // Post-roll: nine steps with a time step of 0 so late work settles.
    if (conformPostFrames == 0 && !IsActionScript3()) {
        conformPostFrames = 1;
        return false;
    }
    const std::int32_t old = conformPostFrames++;
    if (old < 8) return false;
    conformFinished = true;
    if (conformOutput_) std::fflush(conformOutput_.get());
    diagnostics_->SetTraceCallback([](const std::u16string&) {});
    RequestQuit(0);
    return false;
}

void SWFPlayer::CountConformFrames(std::int32_t frames) {
    if (!conformFinished && frames > 0) conformFrames += frames;
}

void SWFPlayer::RequestQuit(std::int32_t status) {
    quitRequested_ = true;
    exitStatus_ = status;
}

}  // namespace Veltrane::Core
