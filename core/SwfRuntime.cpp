#include "core/SwfRuntime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "base/Char.h"
#include "base/Exception.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"
#include "base/LoadTiming.h"
#include "base/SwfDiagnostics.h"
#include "base/TextEncoding.h"
#include "core/IMovieClipTimelines.h"
#include "core/SwfContextMenu.h"
#include "core/SwfInputMethod.h"
#include "core/SwfMovieClipTimelines.h"
#include "core/SwfTextSelectionView.h"
#include "core/LocalFiles.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "display/TextFieldObject.h"
#include "input/SwfInputManager.h"
#include "input/SwfSoftKeyboard.h"
#include "media/SwfCaptureHub.h"
#include "net/Uri.h"
#include "parsing/SwfHeader.h"
#include "parsing/SwfParser.h"
#include "rendering/fonts/SwfDeviceFontProvider.h"
#include "tags/SwfShapeCharacter.h"

namespace Veltrane::Core {

namespace {

// What the last load on this thread published for the RTMP client. Per
// thread: a worker's runtime loads on its own thread and must not replace the
// main movie's identity or URL.
thread_local std::u16string publishedMovieUrl;
thread_local std::shared_ptr<Tags::SwfMovie> publishedMovie;

std::int64_t SteadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// elapsed × speed, truncated toward zero and saturated to the int64 range.
std::int64_t ScaleElapsed(std::int64_t elapsed, double speed) {
    if (speed == 1.0) return elapsed;
    const double scaled = static_cast<double>(elapsed) * speed;
    if (!(scaled == scaled)) return 0;
    if (scaled >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (scaled <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(scaled);
}

std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t result = 0;
    if (__builtin_add_overflow(a, b, &result))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return result;
}

// Playback speeds beyond this are treated as this: movie time stays
// representable for centuries of wall time.
constexpr double kMaxPlaybackSpeed = 1.0e6;

}  // namespace

SwfRuntime* SwfRuntime::Create(std::shared_ptr<SwfDiagnostics> diagnostics) {
    static const bool sizeRegistered = GcHeap::RegisterTypeSize(typeid(SwfRuntime), sizeof(SwfRuntime));
    (void)sizeRegistered;
    InstallDisplayHooks();
    auto* runtime = new SwfRuntime();
    runtime->diagnostics = diagnostics ? std::move(diagnostics) : std::make_shared<SwfDiagnostics>();
    runtime->timelines = std::make_shared<SwfMovieClipTimelines>();
    runtime->charIndexAtPoint = [](Display::TextFieldObject& field, Types::Vector2 p, bool strict) {
        return TextFieldCharIndexAtPoint(field, p.x, p.y, strict);
    };
    GcHeap::Instance().Register(runtime);
    return runtime;
}

SwfRuntime* SwfRuntime::Create(std::shared_ptr<SwfDiagnostics> diagnostics,
                               std::shared_ptr<Avm2::Avm2ExecutionOptions> executionOptions) {
    if (!executionOptions) throw ArgumentNullException("avm2ExecutionOptions");
    SwfRuntime* runtime = Create(std::move(diagnostics));
    runtime->avm2ExecutionOptions = std::move(executionOptions);
    return runtime;
}

SwfRuntime::SwfRuntime() : networkOwner(std::make_shared<NetworkOwner>()) {
    networkOwner->owner_ = this;
    captureHub_ = GcNew<Media::SwfCaptureHub>();
}

// Collected objects the runtime held may already be gone when it is
// destroyed: release only what it owns outright. Background work finds the
// owner cleared before anything else goes.
SwfRuntime::~SwfRuntime() {
    std::vector<std::function<void(SwfRuntime&)>> dropped;
    {
        std::lock_guard<std::mutex> guard(networkOwner->lock_);
        networkOwner->owner_ = nullptr;
        dropped.swap(networkOwner->pending_);
    }
}

bool SwfRuntime::NetworkOwner::Post(std::function<void(SwfRuntime&)> work) {
    std::lock_guard<std::mutex> guard(lock_);
    if (owner_ == nullptr) return false;
    pending_.push_back(std::move(work));
    return true;
}

bool SwfRuntime::NetworkOwner::IsAlive() {
    std::lock_guard<std::mutex> guard(lock_);
    return owner_ != nullptr;
}

std::size_t SwfRuntime::RunNetworkResults() {
    std::vector<std::function<void(SwfRuntime&)>> work;
    {
        std::lock_guard<std::mutex> guard(networkOwner->lock_);
        work.swap(networkOwner->pending_);
    }
    for (auto& item : work) item(*this);
    return work.size();
}

void SwfRuntime::SetHostVolume(float volume) {
    if (volume == volume) hostVolume = std::clamp(volume, 0.0f, 1.0f);
}

void SwfRuntime::SetMixerVolume(float volume) {
    if (volume == volume) mixerVolume = std::clamp(volume, 0.0f, 1.0f);
}

void SwfRuntime::SetMixerPan(float pan) {
    if (pan == pan) mixerPan = std::clamp(pan, -1.0f, 1.0f);
}

void SwfRuntime::Trace(GcTracer& tracer) {
    tracer.Mark(stage);
    tracer.Mark(rootClip);
    tracer.Mark(executionListHead_);
    tracer.Mark(executionListLoadedRoot_);
    for (SwfMovieContext* context : movieContexts) tracer.Mark(context);
    for (auto& [url, context] : moviesByUrl) tracer.Mark(context);
    for (const auto* queue : {&initializeQueue_, &constructQueue_, &actionQueue_}) {
        for (const ClipActionRecord& record : *queue) {
            tracer.Mark(record.target);
            tracer.Mark(record.thisObject);
        }
    }
    for (const auto& [root, records] : collectingClipActions_) {
        tracer.Mark(root);
        for (const ClipActionRecord& record : records) {
            tracer.Mark(record.target);
            tracer.Mark(record.thisObject);
        }
    }
    for (Display::DisplayObject* object : unloadedObjects_) tracer.Mark(object);
    for (Display::DisplayObject* object : pendingRemovals) tracer.Mark(object);
    for (auto& [child, order] : addedChildren) tracer.Mark(child);
    for (Display::DisplayObject* object : pendingConstruct) tracer.Mark(object);
    for (auto& [clip, awaiting] : awaitingBinding_) tracer.Mark(clip);
    for (Display::DisplayObject* object : onLoadAfterConstructor_) tracer.Mark(object);
    for (Display::DisplayObject* object : onLoadAfterBinding_) tracer.Mark(object);
    for (Display::MovieClip* clip : removedClips_) tracer.Mark(clip);
    for (Display::DisplayObject* object : parentlessScratch_) tracer.Mark(object);
    tracer.Mark(compositionField);
    tracer.Mark(rightPressTarget);
    tracer.Mark(dragSelectionField);
    tracer.Mark(middlePressTarget);
    tracer.Mark(selectionField_);
    tracer.Mark(movieInput);
    tracer.Mark(softKeyboard);
    tracer.Mark(captureHub_);
    for (auto& [clip, entry] : avm1LoadedContent) {
        tracer.Mark(clip);
        if (entry) tracer.Mark(entry->movieContext);
    }
    for (auto& [clip, url] : avm1ClipUrls) tracer.Mark(clip);
}

std::int64_t SwfRuntime::Now() const { return clockSource ? clockSource() : SteadyNow(); }

// --- Clock ---

std::int64_t SwfRuntime::MovieTimeNanoseconds() const {
    if (!clockStarted) return 0;
    std::int64_t time = clockAccumulated;
    if (clockRunning) time = SaturatingAdd(time, ScaleElapsed(Now() - clockStartTime, clockSpeed));
    return time;
}

double SwfRuntime::MovieTimeMilliseconds() const {
    return static_cast<double>(MovieTimeNanoseconds()) * 1000.0 / 1.0e9;
}

void SwfRuntime::StartClock() {
    clockStartTime = 0;
    clockAccumulated = 0;
    clockStarted = true;
    clockSpeed = 1.0;
    clockRunning = false;
    if (!clockManual) {
        clockStartTime = Now();
        clockRunning = true;
    }
    if (requestedSpeed > 0.0 && requestedSpeed != 1.0) {
        if (clockRunning) {
            const std::int64_t now = Now();
            clockAccumulated = SaturatingAdd(clockAccumulated, now - clockStartTime);
            clockStartTime = now;
        }
        clockSpeed = requestedSpeed;
    }
}

void SwfRuntime::SetClockRunning(bool paused) {
    if (recordHostEvent &&
        recordHostEvent(kHostEventKindPlayer, kHostEventClockRunning, {static_cast<std::uint8_t>(paused ? 1 : 0)}))
        return;
    clockPaused = paused;
    if (!clockStarted) return;
    if (paused) {
        if (clockRunning) {
            clockAccumulated = SaturatingAdd(clockAccumulated, ScaleElapsed(Now() - clockStartTime, clockSpeed));
            clockRunning = false;
            if (clockAccumulated < 0) clockAccumulated = 0;
        }
    } else if (!clockManual && !clockRunning) {
        clockStartTime = Now();
        clockRunning = true;
    }
}

void SwfRuntime::SetPlaybackSpeed(double speed) {
    // Not positive, not a number or infinite counts as 1; huge speeds are capped
    // so that scaled time stays an int64.
    if (!(speed > 0.0) || !std::isfinite(speed)) speed = 1.0;
    if (speed > kMaxPlaybackSpeed) speed = kMaxPlaybackSpeed;
    requestedSpeed = speed;
    if (clockStarted && speed != clockSpeed) {
        if (clockRunning) {
            const std::int64_t now = Now();
            clockAccumulated = SaturatingAdd(clockAccumulated, ScaleElapsed(now - clockStartTime, clockSpeed));
            clockStartTime = now;
        }
        clockSpeed = speed;
    }
}

// --- Quality ---

SwfQuality SwfRuntime::SelectQuality(SwfQuality requested) const {
    if (requested != SwfQuality::Auto) return requested;
    if (!movie) return SwfQuality::High;
    std::int64_t edges = 0;
    for (auto& [id, character] : movie->Characters) {
        if (character && typeid(*character) == typeid(Tags::SwfShapeCharacter))
            edges += static_cast<Tags::SwfShapeCharacter&>(*character).EdgeCount();
    }
    if (edges <= 100000) return SwfQuality::High;
    if (edges <= 500000) return SwfQuality::Medium;
    return SwfQuality::Low;
}

void SwfRuntime::SetQuality(std::int32_t level) {
    SwfQuality selected = static_cast<SwfQuality>(std::clamp(level, 0, 4));
    if (movie) selected = SelectQuality(selected);
    quality = selected;
    for (SwfMovieContext* context : movieContexts) {
        if (context != nullptr) context->SetQuality(static_cast<std::int32_t>(selected));
    }
}

void SwfRuntime::SetStageQualityName(const std::u16string& name) {
    const std::u16string trimmed = TrimWhitespace(name);
    if (trimmed.empty()) return;
    std::u16string upper = trimmed;
    for (char16_t& c : upper) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    }
    std::u16string stored;
    if (upper == u"LOW" || upper == u"MEDIUM" || upper == u"HIGH" || upper == u"BEST")
        stored = upper;
    else if (upper == u"8X8" || upper == u"8X8LINEAR")
        stored = u"8X8";
    else if (upper == u"16X16" || upper == u"16X16LINEAR")
        stored = u"16X16";
    if (stored.empty()) {
        diagnostics->Warn(SwfDiagnosticCategories::Avm1, "Unknown quality setting '" + TextEncoding::Utf16ToUtf8(name) +
                                                             "'; the current quality is kept.");
        return;
    }
    if (stored == stageQualityName) return;
    stageQualityName = stored;
    NotifyUserInput();
    // Shapes are tessellated for the stage quality: every movie's meshes follow.
    const std::int32_t level = MeshQualityOf(stored);
    for (SwfMovieContext* context : movieContexts) {
        if (context != nullptr) context->SetQuality(level);
    }
}

std::int32_t SwfRuntime::MeshQualityOf(const std::u16string& name) {
    if (name == u"LOW") return 0;
    if (name == u"MEDIUM") return 1;
    if (name == u"BEST") return 3;
    // HIGH, and the filter qualities above BEST, which draw shapes as HIGH.
    return 2;
}

bool SwfRuntime::BytesMatchParsedMovie(const std::vector<std::uint8_t>& bytes, const Tags::SwfMovie& parsed) {
    if (bytes.size() < 8 || !parsed.Header || !parsed.Body) return false;
    if (bytes[1] != 'W' || bytes[2] != 'S' || bytes[3] != static_cast<std::uint8_t>(parsed.Header->Version))
        return false;
    if (bytes[0] == 'C' || bytes[0] == 'Z') return true;
    if (bytes[0] != 'F') return false;
    const std::uint64_t declared = static_cast<std::uint64_t>(bytes[4]) | (static_cast<std::uint64_t>(bytes[5]) << 8) |
                                   (static_cast<std::uint64_t>(bytes[6]) << 16) |
                                   (static_cast<std::uint64_t>(bytes[7]) << 24);
    return declared == bytes.size() && bytes.size() == static_cast<std::uint64_t>(parsed.Body->size()) + 8;
}

SwfMovieContext* SwfRuntime::CreateMovieContext(std::shared_ptr<Tags::SwfMovie> contextMovie, std::int32_t movieId,
                                                std::int32_t contextQuality) {
    return GcNew<SwfMovieContext>(this, std::move(contextMovie), movieId, contextQuality, diagnostics);
}

std::u16string SwfRuntime::CurrentMovieUrl() { return publishedMovieUrl; }

std::shared_ptr<Tags::SwfMovie> SwfRuntime::CurrentMovie() { return publishedMovie; }

// --- Load ---

void SwfRuntime::Load(const std::vector<std::uint8_t>& bytes, SwfQuality requestedQuality, bool enableAudio,
                      bool enableInput) {
    Unload();
    rejectedBlock = false;
    captureHub_->Reset(CaptureDomainName());
    deviceFontProvider = std::make_shared<Rendering::SwfDeviceFontProvider>();
    audioEnabled = enableAudio;
    soundEnabled = enableAudio;

    std::int64_t mark = LoadTimingEnabled() ? LoadTimingNow() : 0;

    {
        Parsing::SwfParser parser(diagnostics);
        movie = parser.Parse(bytes);
    }
    LogLoadTiming(mark, "parse");

    keptFileBytes.reset();
    if (movie->IsActionScript3 && !BytesMatchParsedMovie(bytes, *movie))
        keptFileBytes = std::make_shared<std::vector<std::uint8_t>>(bytes);

    if (movie->IsActionScript3 && explicitLocal) movieUrl = LocalhostFileUrl(movieUrl);

    publishedMovieUrl = movieUrl;
    publishedMovie = movie;

    if (movie->Header)
        diagnostics->Info(SwfDiagnosticCategories::Parser, Parsing::SwfParser::DescribeHeader(*movie->Header));

    quality = SelectQuality(requestedQuality);
    stageQualityName = u"HIGH";
    if (!stageQualityOption.empty()) SetStageQualityName(stageQualityOption);

    SwfMovieContext* main = CreateMovieContext(movie, 0, static_cast<std::int32_t>(quality));
    main->url = movieUrl;
    main->trustLocal = trustLocal;
    movieContexts.push_back(main);

    const std::u16string resolved = ResolveUrl(std::u16string(), movieUrl);
    if (!resolved.empty()) {
        Uri parsed;
        if (Uri::TryCreate(resolved, UriKind::Absolute, parsed)) moviesByUrl.Set(resolved, main);
    }

    ResolveImports(main, 0);
    LogLoadTiming(mark, "file bytes + imports");

    // Stage.
    stage = GcNew<Display::Stage>();
    SwfStageSettings settings;
    if (movie->Header) {
        settings.frameRect = movie->Header->FrameSize;
        settings.headerFrameRate = movie->Header->FrameRate;
        settings.frameCount = movie->Header->FrameCount;
        settings.headerValuesPresent = true;
    }
    settings.backgroundColor = movie->BackgroundColor;
    settings.hasBackgroundColor = movie->HasBackgroundColor;
    settings.scaleMode = scaleMode;
    settings.center = centerStage;
    settings.hostScaleMode = hostScaleGiven ? hostScale : 0;
    settings.hostScaleActive = hostScaleGiven;
    settings.align = stageAlign;
    settings.showMenu = showMenu;
    if (viewportGiven) {
        settings.viewportWidth = viewportWidth;
        settings.viewportHeight = viewportHeight;
    } else {
        const Types::TwipsRect& r = settings.frameRect;
        const double width = r.xMax < r.xMin ? 0.0 : (static_cast<double>(r.xMax) - r.xMin) * 0.05;
        const double height = r.yMax < r.yMin ? 0.0 : (static_cast<double>(r.yMax) - r.yMin) * 0.05;
        settings.viewportWidth = static_cast<float>(std::max(width, 1.0));
        settings.viewportHeight = static_cast<float>(std::max(height, 1.0));
    }
    stageSettings = settings;
    stage->frameRect = settings.frameRect;
    // Presentation options before the viewport: setting it computes the view.
    stage->scaleMode = scaleMode;
    stage->center = centerStage ? 1 : 0;
    stage->hostScaleMode = hostScale;
    stage->hostScaleActive = hostScaleGiven ? 1 : 0;
    stage->SetAlign(stageAlign);  // after center, which cancels the alignment
    stage->showMenu = showMenu ? 1 : 0;
    stage->SetViewportSize(settings.viewportWidth, settings.viewportHeight);
    stage->ComputeViewTransform();

    float rate = settings.headerFrameRate;
    if (!(rate >= 0.01f)) rate = 0.01f;
    frameRate = std::min(rate, 1000.0f);
    stage->frameRate = frameRate;
    scheduler.Reset();
    scheduler.frameRate = frameRate;

    // Main timeline.
    rootClip = NewMovieClip(main, movie->MainTimeline);
    rootClip->isMovieRoot = 1;
    if (movie->IsActionScript3)
        rootClip->SetNameString(u"root1");
    else
        rootClip->SetName(std::nullopt);
    main->root = rootClip;
    stage->PlaceChildAtDepth(rootClip, 0);
    // The layout rules of a text field and the bitmap size limit follow the
    // SWF version of the movie that made the object.
    stage->textFieldVersion = [this](Display::TextFieldObject& field) { return SwfVersionOf(&field); };
    stage->objectVersion = [this](Display::DisplayObject& object) { return ObjectSwfVersion(&object); };
    stage->focusRectQuery = [this] { return FocusRectangleShown(); };
    startupWrapperTracker.reset();
    if (!movie->IsActionScript3) startupWrapperTracker = SwfStartupWrapperTracker::Create(diagnostics, movie);

    StartClock();
    if (enableInput) ConnectInputManager();
    LogLoadTiming(mark, "stage + audio + input");

    if (scriptMachineFactory != nullptr) scriptMachines = scriptMachineFactory(*this);
    if (scriptMachines) {
        scriptMachines->SetUp(*this, movie->IsActionScript3);
        SubscribeHostHandlers();
        LogLoadTiming(mark, movie->IsActionScript3 ? "AVM2 setup" : "AVM1 setup");
    }
}

// --- Unload ---

void SwfRuntime::Unload() {
    // Script machines go first (any worker runtimes they host are stopped by
    // their own shutdown before the machine itself), then the tree.
    if (scriptMachines) {
        ShutdownVms();
        scriptMachines->ShutDown(*this);
        scriptMachines.reset();
    }
    DisconnectInputManager();
    if (setAirRoots_) {
        SetAirStorageRoots(std::string(), std::string());
        setAirRoots_ = false;
    }
    // The machine's subscription ids went with it; the host's subscriptions stay.
    navigationIdMap.Clear();
    fsCommandIdMap.Clear();

    // Results of requests of the old movie are dropped.
    {
        std::vector<std::function<void(SwfRuntime&)>> dropped;
        {
            std::lock_guard<std::mutex> guard(networkOwner->lock_);
            dropped.swap(networkOwner->pending_);
        }
    }
    initializeQueue_.clear();
    constructQueue_.clear();
    actionQueue_.clear();
    collectingClipActions_.clear();
    unloadedObjects_.Clear();
    pendingUnloads_.Clear();
    awaitingBinding_.Clear();
    onLoadAfterConstructor_.Clear();
    onLoadAfterBinding_.Clear();
    ClearExecutionList();
    addedChildren.Clear();
    pendingConstruct.Clear();
    removedClips_.clear();
    parentlessScratch_.clear();
    frameTimes.Reset();
    // Its meshes go while the host's graphics context still lives; the
    // fields of the old movie keep a provider that only forgets.
    if (deviceFontProvider) deviceFontProvider->Shutdown();

    if (stage != nullptr) stage->OnRemoved();
    focusTracker.known = false;
    stage = nullptr;
    pendingRemovals.clear();
    compositionField = nullptr;
    compositionText.reset();
    rightPressTarget = nullptr;
    middlePressTarget = nullptr;
    dragSelectionField = nullptr;
    pointerInside = false;
    menuActions_.clear();
    openMenu.reset();
    // Open cameras and microphones close and a pending prompt is forgotten;
    // the site and its decision stay until the next load resets them.
    captureHub_->DisposeAll();
    displayStateRequest = DisplayStateRequest{};
    fullScreen = FullScreenState{};
    selectionField_ = nullptr;
    rootClip = nullptr;
    stageSettings = SwfStageSettings();

    clockStarted = false;

    for (SwfMovieContext* context : movieContexts) {
        if (context != nullptr) context->root = nullptr;
    }
    movieContexts.clear();
    moviesByUrl.Clear();
    ClearAvm1LoadedContent();
    importFailures_.Clear();
    importsInProgress_.Clear();

    audioEnabled = false;
    soundEnabled = true;
    keptFileBytes.reset();
    startupWrapperTracker.reset();
    movie.reset();
}

void SwfRuntime::RegisterAirRoots(const std::string& applicationFolder, const std::string& storageFolder) {
    if (workerMode) return;
    SetAirStorageRoots(applicationFolder, storageFolder);
    setAirRoots_ = true;
}

// --- Stage queries ---

std::int32_t SwfRuntime::ObjectSwfVersion(Display::DisplayObject* object) const {
    if (object != nullptr) {
        for (SwfMovieContext* context : movieContexts) {
            if (context != nullptr && context->movieId == object->movieId) {
                if (context->movie && context->movie->Header) return context->movie->Header->Version;
                break;
            }
        }
    }
    if (movie && movie->Header) return movie->Header->Version;
    return 10;
}

}  // namespace Veltrane::Core
