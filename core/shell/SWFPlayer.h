#pragma once

// The player shell: reads the launch options, opens movie files, owns the
// runtime of the movie that plays and drives it once per tick, and runs
// conformance runs. The frame loop and the presentation are reached through
// hooks, so the shell works (and is tested) without a window.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/Matrix2D.h"
#include "core/SwfContextMenu.h"
#include "core/shell/CursorImage.h"
#include "core/shell/LaunchOptions.h"
#include "core/shell/MemoryGuard.h"
#include "core/shell/SwfFrameStats.h"
#include "core/shell/SeekBar.h"
#include "core/shell/ShortcutKeys.h"
#include "core/shell/SwfSettingsPanelView.h"
#include "gfx/Color.h"

namespace Veltrane::Platform {
struct Event;
class HttpTransfer;
}  // namespace Veltrane::Platform

namespace Veltrane::Gfx {
class Camera;
class CommandBuffer;
class RenderTexture;
class Texture2D;
}  // namespace Veltrane::Gfx

namespace Veltrane::Display {
class Stage;
}

namespace Veltrane::Avm2 {
class Avm2ExecutionOptions;
}

namespace Veltrane::Tags {
class SwfMovie;
}

namespace Veltrane::OS {
class ISwfPrintJob;
}

namespace Veltrane::Input {
struct SwfInputConfiguration;
struct SwfNativeCursor;
}  // namespace Veltrane::Input

namespace Veltrane::Rendering {
class Avm1SwfRenderer;
class SwfMeshCache;
class SwfTextureCache;
}  // namespace Veltrane::Rendering

namespace Veltrane::Core {

class SwfContextMenu;
class SwfContextMenuView;
class SwfDeveloperTools;
class SwfDiagnostics;
class SwfMenuBar;
class SwfNotice;
struct MenuViewInput;
class SwfPresentation;
class SwfRuntime;

// The anti-aliasing choice of the stage: samples, and the squared pixel scale it was made for.
struct StageAntialiasing {
    std::int32_t samples = 1;
    float pixelScaleSquared = 1.0f;
};

// The last logged fit of the stage into the viewport.
struct ViewportFit {
    bool valid = false;
    const Display::Stage* stage = nullptr;
    float stageWidth = 0.0f;
    float stageHeight = 0.0f;
    float sizeWidth = 0.0f;
    float sizeHeight = 0.0f;
    std::int32_t scaleMode = 0;
    std::int32_t align = 0;
    float scaleX = 0.0f;
    float scaleY = 0.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
};

// A filter of the open-file dialog: its name and extensions without dots.
struct MovieFileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

// A picture read back from the presentation: rows bottom first, RGBA bytes
// in one 32-bit word each (R lowest), alpha 255.
struct CapturedPicture {
    std::vector<std::uint32_t> pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Remembered camera and microphone decisions by site, in the privacy file's order: 1 allowed, 2 denied.
using PrivacyDecisions = std::vector<std::pair<std::string, std::int32_t>>;

// The stage size in pixels and the frame rate of the open movie.
struct PresentationSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    float frameRate = 0.0f;
};

class SWFPlayer {
public:
    // Runs the runtime's frame loop for one tick: time step in seconds, single-step
    // mode (exactly one frame). Returns the number of frames that ran.
    using UpdateHook = std::function<std::int32_t(SwfRuntime& runtime, double deltaSeconds, bool singleStep)>;

    explicit SWFPlayer(std::vector<std::string> launchArguments,
                       EnvironmentReader environment = ReadProcessEnvironment);
    ~SWFPlayer();
    SWFPlayer(const SWFPlayer&) = delete;
    SWFPlayer& operator=(const SWFPlayer&) = delete;

    // Reads the launch options (problems are logged as warnings) and sets up a conformance run.
    void Initialize();
    // The player-wide preferences: HDR factor, frame interpolation and the render scale.
    void LoadPlayerPreferences();
    // Opens the command-line movie, when one was given. False without one or when it failed.
    bool OpenStartMovie();
    // Opens a file: one logged message naming the file and the cause on failure;
    // the previous movie keeps playing then.
    bool OpenFile(const std::string& path);
    // Loads bytes into a new runtime that replaces the current one.
    bool OpenBytes(const std::vector<std::uint8_t>& bytes, const std::string& url, const std::string& name);
    void CloseMovie();

    // One tick of the application: runs the movie (conformance: one single-stepped frame).
    void Update(double deltaSeconds);
    // Presents the open movie into the back buffer of |width| x |height|
    // pixels through the shell's camera and presentation (needs a current GL
    // context); nothing without a movie.
    void DrawStage(std::int32_t width, std::int32_t height);
    // The camera's drawing callback: records the stage into the presentation's target.
    void DrawStage(Gfx::CommandBuffer& commands);

    // Presentation (camera, render scale, background, anti-aliasing).
    void SetupCamera();
    void UpdatePresentation();
    void EnsureRenderer();
    void ApplyBackground();
    void InvalidatePresentation();
    StageAntialiasing StageAntialiasSamples() const;
    // 50..400; above 100 steps of 5: direction > 0 rounds up, 0 to nearest, < 0 down.
    static std::int32_t StepRenderScale(std::int32_t percent, std::int32_t direction);
    // A number with at most |decimals| decimals, trailing zeros and a lone point dropped, "-0" as "0".
    static std::string FormatFitNumber(double value, std::int32_t decimals);
    bool IsViewportFitStale(const Display::Stage& stage) const;
    void LogViewportFit(const Display::Stage& stage);
    SwfPresentation* GetPresentation() const { return presentation_.get(); }
    Gfx::Camera* Camera() const { return camera_.get(); }
    bool HasPresentedFrame() const;
    Rendering::Avm1SwfRenderer* Renderer() const { return renderer_.get(); }
    // Prints the root clip onto one page of the job as a bitmap; false without a movie or renderer.
    bool PrintStage(OS::ISwfPrintJob& job);

    // Playback and display controls; those that need a movie do nothing without one.
    void PlayMovie();
    void PauseMovie();
    void StopMovie();
    // 1-based; the movie keeps playing.
    void GotoMovieFrame(std::int32_t frame);
    void SetVolume(float volume);
    void StopAllSounds();
    // 50..400; above 100 rounded to a multiple of 5.
    void SetRenderScalePercent(std::int32_t percent);
    void SetRenderScaleAuto(bool on);
    static std::int32_t ClampRenderScalePercent(std::int32_t percent);
    // 0 low, 1 medium, 2 high, 3 best, 4 automatic.
    void SetQuality(std::int32_t value);
    // 0 show all, 1 no border, 2 exact fit, 3 no scale.
    void SetScaleMode(std::int32_t mode);
    void SetPaused(bool paused);
    // The window was minimised (true) or is back: held input is released and the movie's saves are written.
    void SetSuspended(bool suspended);
    bool suspended = false;
    bool IsPaused() const { return paused_ && runtime_ != nullptr; }

    float volume = 1.0f;
    // The render quality each movie loads at (SetQuality's values).
    std::int32_t quality = 4;
    // The stage quality a movie starts with, by name ("LOW" .. "16X16"); empty leaves the movie's own.
    std::string stageQuality;
    std::int32_t scaleMode = 0;
    bool hostScaleOn = true;
    std::int32_t renderScalePercent = 100;
    bool renderScaleAuto = true;
    std::int32_t autoRenderScalePercent = 100;
    float appliedRenderScale = std::numeric_limits<float>::quiet_NaN();
    const Display::Stage* presentedStage = nullptr;
    std::int32_t presentedWidth = 0;
    std::int32_t presentedHeight = 0;
    bool useMovieBackground = true;
    Gfx::Color backgroundColour{0.0f, 0.0f, 0.0f, 1.0f};
    Gfx::Color secondaryColour{0.0f, 0.0f, 0.0f, 1.0f};
    ViewportFit viewportFit;
    std::string lastViewportFitText;
    double lastPresentStamp = 0.0;
    double averageDrawSeconds = 0.0;
    bool drawIsSlow = false;
    // Leaves |seconds| of drawing in the smoothed time and the slow flag (frame rate |rate|).
    void NoteDrawTime(double seconds, float rate);

    // Speed and screenshots.
    static const std::vector<double>& PlaybackSpeeds();
    void SetPlaybackSpeed(double speed);
    void StepPlaybackSpeed(std::int32_t direction);
    void ApplyPlaybackSpeed();
    void ToolsMessage(const std::string& text);
    // Copies the last presented picture cropped to the stage (limits of 0 mean none).
    bool CapturePicture(std::int32_t maxWidth, std::int32_t maxHeight, CapturedPicture& out, bool full);
    // Writes the bytes into the screenshot folder; the path, or empty on failure.
    std::string SaveCapture(const std::string& extension, const std::vector<std::uint8_t>& bytes,
                            const std::string& kind);
    void TakeScreenshot();
    void ResetTools();
    // The folder screenshots go to: the user's documents folder, "Veltrane/Screenshots".
    std::string ScreenshotFolder() const;
    double playbackSpeed = 1.0;
    std::string gameId = "Game";
    // Replaces the screenshot folder when set (tests).
    std::string screenshotFolder;
    // Shows the tools' reports to the user (the log line is written anyway).
    std::function<void(const std::string&)> toolsMessageShown;
    std::string lastSavedCapture;

    // Keyboard shortcuts and the projector's fscommands.
    void QueueKeyEvent(const Platform::Event& event);
    void PollShortcuts();
    bool TakeShortcutKey(std::string_view name, std::int32_t keyCode);
    void HandleFsCommand(const std::u16string& command, const std::u16string& arguments);
    ShortcutKeys shortcutKeys;
    bool trapAllKeys = false;
    bool quitRequested = false;
    // Keeps a key of a chord the shell took from the movie while it stays held (the input wiring installs it).
    std::function<void(std::int32_t keyCode, bool reserved)> reserveKey;
    // The window's full screen (the application installs it).
    std::function<void(bool)> setFullScreen;
    std::function<bool()> isFullScreen;
    // The projector (no movie) and the menu bar's menus.
    enum class ProjectorCommand : std::int32_t { None = 0, Open = 1, FullScreen = 2, About = 3 };
    static constexpr const char* kWebsiteHome = "https://veltrane.org/";
    static constexpr const char* kWebsiteNews = "https://veltrane.org/news/";
    static constexpr const char* kWebsiteDownload = "https://veltrane.org/download/";
    static const std::vector<std::string>& MenuBarTitles();
    // The HDR preference rounded down to 1, 2, 4 or 8.
    static std::int32_t HdrFactorStep(std::int32_t value);
    void RunProjectorMenuCommand(ProjectorCommand command);
    std::shared_ptr<SwfContextMenu> BuildProjectorMenu();
    void ShowProjectorMenu();
    void AddProjectorMenuItems(SwfContextMenu& menu);
    // The projector step: the queued menu action and command, then the empty projector's keys.
    void UpdateProjector();
    // Makes a file path or an http(s) URL the projector's waiting source (a URL starts its download);
    // the projector step takes it up. A running download is cancelled first.
    void OpenSource(const std::string& source);
    void StartProjectorDownload(const std::string& url);
    // "<movie title> - Veltrane Player".
    void SetWindowTitleForSource(const std::string& source);
    std::function<void(const std::string&)> setWindowTitle;
    // Takes up the waiting source: a file that is there, or a finished download.
    void TakeUpProjectorSource();
    static bool IsHttpUrl(const std::string& source);
    static std::string MovieTitleFromSource(const std::string& source);
    static std::string MovieFileNameFromSource(const std::string& source);
    // A downloaded movie larger than this is refused.
    static constexpr std::uint64_t kMaxDownloadBytes = 536870912;
    // The download of a URL source, shared with the transfer's worker thread.
    struct ProjectorDownload {
        std::mutex guard;
        std::string url;
        std::shared_ptr<Platform::HttpTransfer> transfer;
        std::vector<std::uint8_t> bytes;
        std::int32_t status = 0;
        bool finished = false;
        bool succeeded = false;
        bool tooLarge = false;
        std::string failure;
    };
    std::string projectorSource;
    bool projectorSourceIsUrl = false;
    std::shared_ptr<ProjectorDownload> projectorDownload;
    std::shared_ptr<SwfContextMenu> BuildMenuBarMenu(std::int32_t index);
    void OpenMenuBarMenu(std::int32_t index, bool openedByPress, bool highlightFirst);
    // ArrowLeft (-1) and ArrowRight (+1) in an open menu walk the titles in a ring.
    void StepMenuBar(std::int32_t direction);
    ProjectorCommand pendingProjectorCommand = ProjectorCommand::None;
    bool openDialogShown = false;
    std::string currentSource;
    std::function<void()> pendingMenuAction;
    std::shared_ptr<SwfContextMenu> openMenu;
    std::int32_t openMenuIndex = -1;
    bool smoothMotion = false;
    std::int32_t hdrFactor = 1;
    // The player's context menu is showing (the view reports it).
    bool contextMenuOpen = false;
    // The pointer in window pixels, top-left origin.
    float pointerX = 0.0f;
    float pointerY = 0.0f;
    // The application's dialog, browser and context-menu view; a missing one makes its command do nothing.
    std::function<void(const MovieFileFilter&, std::function<void(const std::string&)>)> showOpenDialog;
    std::function<void(const std::string&)> openUrl;
    std::function<void(std::shared_ptr<SwfContextMenu>, bool openedByPress, bool highlightFirst)> showContextMenu;

    // Clock holds: the movie clock stands while any is set; the sound is muted while any holder took the audio pause.
    bool IsClockHeld() const;
    void ApplyClockHolds();
    void SetDeveloperPause(bool paused);
    // The first step pauses; each later one advances the paused movie by one frame.
    void StepDeveloperFrame();
    bool TakeFrameStep();
    // The developer output panel's height for a screen height and the menu bar's (0: no panel).
    static std::int32_t DeveloperOutputHeight(std::int32_t screenHeight, std::int32_t menuBarHeight);
    void UpdateSeekBar();
    void ResetSeekBar();
    bool touchViewHold = false;
    bool developerPaused = false;
    bool frameStepRequested = false;
    bool seekBarPaused = false;
    bool seekBarShown = false;
    bool seekBarAllowed = false;
    const Tags::SwfMovie* seekBarMovie = nullptr;
    bool audioPausedByShell = false;
    bool developerPauseHoldsAudio = false;
    bool seekBarHoldsAudio = false;
    std::int32_t audioHoldCount = 0;
    bool audioHoldSavedPause = false;
    // The sound mixer's pause (the audio layer installs it).
    std::function<bool()> isAudioPaused;
    std::function<void(bool)> setAudioPaused;
    // Makes the seek bar the first time a movie qualifies; none means no bar.
    std::function<std::unique_ptr<ISeekBar>()> seekBarFactory;
    ISeekBar* SeekBar() const { return seekBar_.get(); }

    // The movie's context menu and its own full screen.
    void AttachContextMenu();
    void DetachContextMenu();
    void SetContextMenuEnabled(bool enabled);
    bool HandleFullScreenEscape();
    bool contextMenuEnabled = true;
    // The one-line notice over the movie (empty text hides it).
    std::function<void(const std::string&)> showNotice;

    // The overlays the shell paints over the movie: the context-menu view, the menu bar and the
    // notice. Without them (tests, no window) menus close at once and notices go nowhere.
    void EnableOverlays();
    bool OverlaysEnabled() const { return overlays_ != nullptr; }
    SwfContextMenuView* ContextMenuView() const;
    SwfMenuBar* MenuBar() const;
    SwfNotice* Notice() const;
    MenuViewInput OverlayInput() const;
    // A menu is shown and not closed; Active also covers the tick in which the view closed one.
    bool IsContextMenuOpen() const;
    bool IsContextMenuActive() const;
    // The menu bar's step at the start of the projector step: visibility, titles, input gates.
    void UpdateMenuBar();
    // Keeps the movie's viewport below the menu bar.
    void LayoutBelowMenuBar();
    void ResetMenuInputGates();
    // The movie's pointer counted from the top-left of the movie's viewport, not of the window.
    void MapMoviePointer();
    // Window point (rows from the bottom) to the movie's viewport (rows from the top).
    Types::Vector2 WindowToMoviePoint(Types::Vector2 point) const;
    // The context-menu view's input step; run at the end of every tick.
    void UpdateOverlayViews();
    // Paints the overlays over the presented movie (needs a current GL context).
    void DrawOverlays(std::int32_t width, std::int32_t height);
    std::int32_t MenuBarHeight() const;

    // The settings panel bound to the running movie (made with the overlays).
    void EnableSettingsPanel();
    void AttachSettings();
    void DetachSettings();
    // "camera", "microphone", "localStorage"; anything else opens the privacy tab.
    void OpenSettingsByName(const std::string& name);
    // |prompted|: the movie asked for camera or microphone access.
    void OpenSettings(SwfSettingsPanelView::Tab tab, bool prompted);
    void OpenDefaultSettings();
    bool IsSettingsPanelOpen() const;
    bool IsSettingsPanelActive() const;
    // The bytes the running movie keeps in its save folder (0 without one).
    std::int64_t GetLocalStorageBytes() const;
    static std::int64_t FolderBytes(const std::string& folder);
    std::unique_ptr<SwfSettingsPanelView> settingsPanel;
    SwfRuntime* settingsRuntime = nullptr;
    bool settingsRequested = false;
    std::int32_t settingsPanelNameSubscription = 0;
    std::int32_t settingsItemSubscription = 0;
    // The running movie's camera and microphone access as the panel sees it
    // (its capture hub; none while no movie is bound).
    ISwfCapturePermission* capturePermission = nullptr;
    std::int32_t captureRequestSubscription = 0;
    // The folder of the running movie's saves (empty until the saves give one).
    std::string movieSaveFolder;
    // The privacy file: "VeltranePrivacy.txt" in the data folder, lines "site=allow" or "site=deny".
    // Without a data folder the path is empty: no decision is read or remembered.
    static std::string GetPrivacyDecisionsPath();
    static PrivacyDecisions LoadPrivacyDecisions();
    static std::optional<std::int32_t> GetPrivacyDecision(const std::string& site);
    static void SetPrivacyDecision(const std::string& site, std::int32_t decision);
    static void RemovePrivacyDecision(const std::string& site);
    // Sorted by key in byte order.
    static PrivacyDecisions ListPrivacyDecisions();
    // 1 or 2 stores the decision; none (or 0) forgets it.
    void ChangePrivacyDecision(const std::string& site, std::optional<std::int32_t> decision);

    // Developer output: the movie's trace lines in a panel below the movie (shown only with the menu bar).
    void SetupDeveloperTools();
    void SetDeveloperOutputShown(bool shown);
    void CopyDeveloperOutput();
    // The panel's height now (0 when hidden or when it would leave the movie too little room).
    std::int32_t CurrentDeveloperOutputHeight() const;
    bool IsPointerOverDeveloperOutput() const;
    // After the movie's update: the redraw regions when frames ran, and the inspector's point.
    void UpdateDeveloperTools(std::int32_t framesRun);
    // The pointer in the movie's viewport (pixels, top-left origin); false without a camera or pointer.
    bool PointerInViewport(float& x, float& y) const;
    std::shared_ptr<SwfDeveloperTools> developerTools;
    // The host's clipboard (the application installs it).
    std::function<void(const std::string&)> setClipboardText;
    // Wheel movement since the last tick (lines, up positive).
    float pendingWheel = 0.0f;
    // The bar's height at UI scale 1, handed to the window fitting with the movie's size.
    static constexpr std::int32_t kMenuBarBaseHeight = 26;
    float screenDpi = 0.0f;
    std::int32_t screenWidth = 0;
    std::int32_t screenHeight = 0;
    bool pointerSeen = false;
    std::int32_t pendingMenuStep = 0;
    std::int32_t lastHoveredTitle = -1;
    bool menuInputBlocked = false;
    bool pointerInputSuspended = false;
    bool pressStartedInMovie = false;

    // Mouse cursor: the shell's own, or the movie's (possibly animated), scaled for the screen.
    void ApplyDefaultCursor();
    // None (or no frames) goes back to the shell's cursor; false when the cursor is refused.
    bool SetMovieCursor(const NativeCursor* cursor);
    // The runtime's cursor event: a frame shorter than its size throws std::invalid_argument
    // ("Source array was not long enough.") back to the movie.
    void TakeMovieCursor(const Input::SwfNativeCursor* cursor);
    void ShowCursorFrame(std::int32_t index);
    void RebuildScaledCursorFrames();
    // The tick's cursor steps: a new screen height rebuilds the images, the movie cursor animates.
    void UpdateCursor(double elapsed, std::int32_t screenHeight);
    // Loads the shell's cursor picture; none keeps the system pointer.
    std::function<std::optional<CursorImage>()> loadDefaultCursor;
    // Hands a cursor picture to the platform (RGBA rows from the top; null for the system pointer).
    std::function<void(const CursorImage*, std::int32_t hotX, std::int32_t hotY)> setPlatformCursor;
    std::optional<CursorImage> defaultCursorImage;
    std::optional<CursorImage> scaledDefaultCursor;
    bool defaultCursorApplied = false;
    std::vector<CursorImage> movieCursorFrames;
    std::vector<std::optional<CursorImage>> scaledMovieCursorFrames;
    float movieCursorHotX = 0.0f;
    float movieCursorHotY = 0.0f;
    float movieCursorFrameRate = 0.0f;
    float movieCursorClock = 0.0f;
    std::int32_t movieCursorFrame = -1;
    std::int32_t cursorScreenHeight = 0;

    // Launch benchmark and soak runs (queued callbacks; each quits the application at its end).
    struct BenchSteadyStats {
        double p99 = 0.0;
        double worst = 0.0;
        std::int32_t late = 0;
        std::int32_t over33 = 0;
        double lateLimitMs = 0.0;
    };
    static BenchSteadyStats SteadyStats(std::vector<double> frameMs, float stageRate);
    static double BenchWarmUpSeconds(float seconds);
    std::function<bool()> RunLaunchBench(float seconds);
    std::function<bool()> RunLaunchSoak();
    // The stopwatch's clock in nanoseconds (steady clock; replaceable in tests).
    std::function<std::int64_t()> benchClock;
    // Opens the command-line movie for a benchmark or soak run and queues the run.
    bool StartTimedRun();

    // Deferred callbacks: one that answers true is called again on the next run.
    void QueueCallback(std::function<bool()> callback);
    void RunQueuedCallbacks();

    // Makes the print job of a "print" command; none means the command prints nothing.
    std::function<std::unique_ptr<OS::ISwfPrintJob>()> printJobFactory;

    // Conformance runs.
    void SetupConform();
    bool FinishConform();
    void CountConformFrames(std::int32_t frames);
    static std::int32_t ReadIntEnvironment(const EnvironmentReader& environment, const char* name);

    // Idle time the application's frame pacing hands over until the
    // steady-clock deadline (nanoseconds): the movie's mesh caches build
    // ahead, without slicing medium shapes. No effect without a movie.
    void RunIdleWork(std::int64_t deadline);

    SwfRuntime* Runtime() const { return runtime_; }
    const std::shared_ptr<SwfDiagnostics>& Diagnostics() const { return diagnostics_; }
    bool HasMovie() const { return runtime_ != nullptr; }
    PresentationSize Presentation() const;
    const LaunchOptions& Options() const { return options_; }
    const std::vector<std::string>& LaunchProblems() const { return launchProblems_; }
    const std::string& LastOpenError() const { return lastOpenError_; }
    bool IsActionScript3() const;
    // The open movie is a long timeline animation: playback controls are offered for it.
    bool IsAnimationMovie() const { return animationMovie_; }

    // The shell asks the application to quit (conformance runs); the exit status goes with it.
    bool QuitRequested() const { return quitRequested_; }
    std::int32_t ExitStatus() const { return exitStatus_; }

    UpdateHook updateHook;
    // Whether the renderer can draw (a GL context was made). Without it the
    // runtime gets no renderer draw, so scripts' BitmapData.draw and
    // applyFilter keep their CPU results. Tests replace it.
    std::function<bool()> graphicsAvailable = &SWFPlayer::GraphicsEntryPointsLoaded;
    // True once the graphics layer's GL entry points are loaded.
    static bool GraphicsEntryPointsLoaded();
    // The window focus as the application last reported it; the memory guard acts only without it.
    bool windowFocused = true;
    // Key bindings and input settings handed to every new runtime (a default one when none).
    std::shared_ptr<Input::SwfInputConfiguration> inputConfiguration;
    // The ActionScript 3 execution switches every new runtime takes (the
    // process's defaults when none).
    std::shared_ptr<Avm2::Avm2ExecutionOptions> executionOptions;
    MemoryGuard memoryGuard;
    // Sampled at the start of every tick, before the runtime's update.
    SwfFrameStats frameStats;
    // Called with the stage size when a movie opens (the window fits it).
    std::function<void(const PresentationSize&)> presentationChanged;

    // Conformance state.
    std::int32_t conformTarget = 0;
    std::int32_t conformFrames = 0;
    bool conformStarted = false;
    bool conformFinished = false;
    std::int32_t conformPostFrames = 0;
    bool conformMode = false;
    std::int32_t playerVersion = 32;

private:
    struct Overlays;
    struct OverlaysDeleter {
        void operator()(Overlays* overlays) const;
    };
    void ApplyMenuInputGates(bool pointerOnChrome);
    void ApplyMovieInputBlock();
    void DrawNotice(float width, float height);
    void DrawDeveloperTools(std::int32_t width, std::int32_t height);
    void UpdateTick(double deltaSeconds);
    // The movie's part of a tick; the number of frames that ran.
    std::int32_t RunMovieFrames(double deltaSeconds);
    std::unique_ptr<Overlays, OverlaysDeleter> overlays_;
    std::shared_ptr<Gfx::Texture2D> noticePanel_;
    std::int32_t overlayFrame_ = 0;
    // The runtime's own menu (or the seek bar) holds the movie's input.
    bool movieUiBlocksInput_ = false;
    // The settings panel holds it while open.
    bool settingsInputBlocked_ = false;

    void RequestQuit(std::int32_t status);
    void ReleaseRuntime();
    void AttachRuntime();
    // One open movie fewer; the last one releases every bitmap surface's GPU objects.
    void CountClosedMovie();
    void TakeAudioHold(bool& flag);
    void GiveAudioHold(bool& flag);
    bool MovieRuns() const;
    void WrapMenuActions(std::vector<std::shared_ptr<SwfContextMenu::Item>>& items);
    std::vector<std::shared_ptr<SwfContextMenu::Item>> BuildResolutionEntries();
    std::vector<std::shared_ptr<SwfContextMenu::Item>> BuildHdrEntries();
    std::vector<std::shared_ptr<SwfContextMenu::Item>> BuildDeveloperEntries();
    void SaveRenderScalePreferences();
    // The caches of one movie of the runtime: its movie context's own.
    Rendering::SwfMeshCache* MeshCacheFor(std::int32_t movieId);
    Rendering::SwfTextureCache* TextureCacheFor(std::int32_t movieId);

    std::vector<std::string> launchArguments_;
    EnvironmentReader environment_;
    LaunchOptions options_;
    std::vector<std::string> launchProblems_;
    std::shared_ptr<SwfDiagnostics> diagnostics_;
    std::unique_ptr<ISwfCapturePermission> hubPermission_;
    std::shared_ptr<std::FILE> conformOutput_;
    SwfRuntime* runtime_ = nullptr;
    // Movies this shell opened and has not closed yet.
    std::int32_t openMovies_ = 0;
    std::unique_ptr<Gfx::Camera> camera_;
    std::unique_ptr<SwfPresentation> presentation_;
    std::shared_ptr<Gfx::RenderTexture> captureTexture_;
    // Made on the first draw of a movie, released with it.
    std::unique_ptr<Rendering::Avm1SwfRenderer> renderer_;
    std::int32_t fsCommandSubscription_ = 0;
    std::int32_t menuOpenedSubscription_ = 0;
    std::int32_t menuClosedSubscription_ = 0;
    std::int32_t fullScreenSubscription_ = 0;
    std::int32_t nativeCursorSubscription_ = 0;
    std::unique_ptr<ISeekBar> seekBar_;
    std::vector<std::function<bool()>> queuedCallbacks_;
    // Load timing (VELTRANE_LOAD_TIMING): the end of the last open, waiting for its first picture.
    std::int64_t timingMark_ = 0;
    bool firstPictureTimed_ = true;
    bool firstFrameRun_ = false;
    std::string lastOpenError_;
    bool quitRequested_ = false;
    std::int32_t exitStatus_ = 0;
    double applicationTime_ = 0.0;
    bool animationMovie_ = false;
    bool paused_ = false;
};

}  // namespace Veltrane::Core
