// Host of one running movie: the parsed main movie, the stage and main
// timeline, one movie context per loaded SWF (the main movie first), the
// movie clock, launch options and host hooks. One runtime lives as long as
// the player window and loads one movie after another (Load, Unload); each
// ActionScript 3 worker gets a runtime of its own. A runtime is used on its
// own thread only; nothing about a movie is kept in process-wide state except
// the few published values named below, which are per thread.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/Color32.h"
#include "base/ColorTransform.h"
#include "base/Dictionary.h"
#include "base/GcObject.h"
#include "base/HashSet.h"
#include "base/Matrix2D.h"
#include "base/MulticastEvent.h"
#include "base/TwipsRect.h"
#include "core/SwfStartupWrapperTracker.h"
#include "core/IScriptMachineHost.h"
#include "core/SwfDataRequest.h"
#include "core/SwfExternalValue.h"
#include "core/SwfFrameScheduler.h"
#include "core/SwfMovieContext.h"

namespace Veltrane::Display {
class ButtonObject;
class DisplayObject;
class DisplayObjectContainer;
class IMovieClipHost;
class MovieClip;
class Stage;
class SwfBitmapSurface;
class TextFieldObject;
}  // namespace Veltrane::Display

namespace Veltrane::Avm2 {
class Avm2ExecutionOptions;
}

namespace Veltrane::Rendering {
class SwfDeviceFontProvider;
}

namespace Veltrane::Media {
class SwfCaptureHub;
}

namespace Veltrane::Input {
class SwfInputManager;
class SwfSoftKeyboard;
struct SwfNativeCursor;
struct SwfGestureEventData;
struct SwfInputConfiguration;
struct SwfTouchContactData;
}  // namespace Veltrane::Input

namespace Veltrane::Tags {
class SwfButtonCharacter;
struct SwfButtonRecord;
class SwfCharacter;
class SwfEditTextCharacter;
class SwfFontCharacter;
class SwfMovie;
struct SwfImportBlock;
struct SwfImportedAsset;
struct SwfInitActionBlock;
struct SwfPlaceCommand;
struct SwfStartSoundCommand;
struct SwfTimeline;
}  // namespace Veltrane::Tags

namespace Veltrane::Core {

class IMovieClipTimelines;
class ISwfInputManager;
class SwfContextMenu;
struct SwfInputMethod;
class SwfDiagnostics;

enum class SwfQuality : std::int32_t { Low = 0, Medium = 1, High = 2, Best = 3, Auto = 4 };

// What an import resolution asks for.
struct ImportRequest {
    std::u16string importerUrl;
    std::u16string authoredUrl;
    std::u16string requestedUrl;
};

// Bytes of a library and the URL they came from (may be empty).
struct SwfImportSource {
    std::vector<std::uint8_t> bytes;
    std::u16string url;
};

// The stage values a load takes from the movie header and the launch options.
struct SwfStageSettings {
    Types::TwipsRect frameRect{};
    Types::Color32 backgroundColor{};
    bool hasBackgroundColor = false;
    float headerFrameRate = 0.0f;
    std::int32_t frameCount = 0;
    bool headerValuesPresent = false;
    std::int32_t scaleMode = 0;
    std::int32_t align = 0;
    bool showMenu = false;
    bool center = false;
    std::int32_t hostScaleMode = 0;
    bool hostScaleActive = false;
    // Viewport in pixels.
    float viewportWidth = 0.0f;
    float viewportHeight = 0.0f;
};

// What the clip-event queues hold (the drain runs them after the frame's actions).
enum class ClipActionKind : std::uint8_t {
    FrameActions = 0,
    ClipActions = 1,
    EventMethod = 2,
    ClipEventNotify = 3,
    RegisterPrototype = 4,
    RegisteredConstructor = 5,
    DeferredClassBinding = 6,
    DeferredConstructor = 7,
    ButtonActions = 8,
    ButtonEvent = 9,
};

struct ClipActionRecord {
    ClipActionKind kind = ClipActionKind::FrameActions;
    Display::DisplayObject* target = nullptr;
    Display::DisplayObject* thisObject = nullptr;
    std::shared_ptr<std::vector<std::uint8_t>> actions;
    std::uint32_t flags = 0;
    void* extra = nullptr;
    std::uint64_t sequence = 0;
};

// What the runtime remembers of a clip that ActionScript 1/2 loaded content
// into: what it was before, and what it holds now (a movie or an image).
struct Avm1LoadedContent {
    std::shared_ptr<Tags::SwfTimeline> previousTimeline;
    Display::IMovieClipHost* previousHost = nullptr;
    std::int32_t previousMovieId = 0;
    bool previousRoot = false;
    SwfMovieContext* movieContext = nullptr;
    std::shared_ptr<Display::SwfBitmapSurface> payload;
    std::uint32_t bytesLoaded = 0;
    std::optional<std::u16string> url;
};

// Sandbox kinds of ActionScript 1/2 movies (System.security.sandboxType).
enum class SwfSandboxType : std::int32_t { Remote = 0, LocalWithFile = 1, LocalWithNetwork = 2, LocalTrusted = 3 };

// Whether a library exports a name (exact first, then ignoring case), and the id it exports it under.
bool FindExportedSymbol(const std::shared_ptr<Tags::SwfMovie>& library, const std::u16string& name, std::uint16_t& id);
// "ID 7 ('hero'), ..." for at most eight entries, then " and N more"; "symbol list" for none.
std::string FormatImportSymbolList(const std::vector<std::shared_ptr<Tags::SwfImportedAsset>>& entries);

class SwfRuntime : public GcObject {
public:
    // The door through which background work (network threads) hands results
    // to a runtime. Results are queued under the lock and run later on the
    // runtime's own thread; the lock covers every use of the owner pointer, and
    // once the runtime is destroyed posting fails and queued work is dropped.
    class NetworkOwner {
    public:
        // Any thread. False when the runtime is gone (the work is dropped).
        bool Post(std::function<void(SwfRuntime&)> work);
        bool IsAlive();

    private:
        friend class SwfRuntime;
        std::mutex lock_;
        SwfRuntime* owner_ = nullptr;
        std::vector<std::function<void(SwfRuntime&)>> pending_;
    };

    // A sink is made when none is given.
    static SwfRuntime* Create(std::shared_ptr<SwfDiagnostics> diagnostics);
    // With the ActionScript 3 machine's execution options, which it and the
    // runtimes of its workers take; missing options throw
    // ArgumentNullException naming "avm2ExecutionOptions".
    static SwfRuntime* Create(std::shared_ptr<SwfDiagnostics> diagnostics,
                              std::shared_ptr<Avm2::Avm2ExecutionOptions> executionOptions);
    // The display list's morph blending and device-font measuring, from the
    // rendering library; once per process (Create calls it).
    static void InstallDisplayHooks();
    // A device-font field laid out by the runtime's provider: (0, 0, text width,
    // text height) in pixels, with the field's metrics brought up to date. Zero
    // for a field that embeds its fonts, or without a provider.
    std::array<float, 4> DeviceTextBounds(Display::TextFieldObject* field);
    ~SwfRuntime() override;

    void Trace(GcTracer& tracer) override;

    // --- Loading and teardown ---
    // Throws what the reader, the imports and the script-machine set-up throw;
    // the caller reports it and unloads.
    void Load(const std::vector<std::uint8_t>& bytes, SwfQuality quality, bool enableAudio, bool enableInput);
    // Safe on a runtime without a movie; twice in a row is the same as once.
    void Unload();

    SwfQuality SelectQuality(SwfQuality requested) const;
    // The player's render quality (0 low .. 3 best, 4 automatic, resolved
    // once a movie is loaded): every movie's meshes follow. The stage quality
    // scripts see is theirs and stays.
    void SetQuality(std::int32_t level);
    // The stage quality a script or launch option names; a change reaches
    // every movie's meshes and counts as user input.
    void SetStageQualityName(const std::u16string& name);
    // LOW 0, MEDIUM 1, HIGH 2, BEST 3; the filter qualities (8X8, 16X16) 2.
    static std::int32_t MeshQualityOf(const std::u16string& name);
    static bool BytesMatchParsedMovie(const std::vector<std::uint8_t>& bytes, const Tags::SwfMovie& movie);
    SwfMovieContext* CreateMovieContext(std::shared_ptr<Tags::SwfMovie> movie, std::int32_t movieId,
                                        std::int32_t quality);

    // --- Clock ---
    // Movie time in nanoseconds (0 before the clock starts).
    std::int64_t MovieTimeNanoseconds() const;
    double MovieTimeMilliseconds() const;
    void SetClockRunning(bool paused);
    void SetPlaybackSpeed(double speed);
    // The steady clock the movie clock reads; replaceable for tests.
    std::function<std::int64_t()> clockSource;

    // Volumes: values outside the range are clamped, NaN is ignored (it would
    // poison every mix and spectrum it reaches).
    void SetHostVolume(float volume);
    void SetMixerVolume(float volume);
    void SetMixerPan(float pan);

    // Runs the work background threads posted (runtime thread); returns how many ran.
    std::size_t RunNetworkResults();

    // --- URLs ---
    // Never throws for malformed input.
    static std::u16string ResolveUrl(const std::u16string& base, const std::u16string& url);
    static std::u16string LocalhostFileUrl(const std::u16string& url);
    std::u16string MovieParameterString() const;

    // --- Characters ---
    bool ResolveCharacter(SwfMovieContext* context, std::uint16_t id, SwfMovieContext*& outContext,
                          std::uint16_t& outId, std::shared_ptr<Tags::SwfCharacter>& outCharacter) const;
    bool FindOutlineFont(SwfMovieContext* context, const std::shared_ptr<Tags::SwfFontCharacter>& font,
                         SwfMovieContext*& outContext, std::shared_ptr<Tags::SwfFontCharacter>& outFont) const;
    // The context of a movie id, else the main one; null without contexts.
    SwfMovieContext* FindMovieContext(std::int32_t movieId) const;

    // --- Imported libraries and local files ---
    void ResolveImports(SwfMovieContext* context, std::int32_t depth);
    SwfMovieContext* LoadImportedLibrary(SwfMovieContext* importer, const Tags::SwfImportBlock* block,
                                         const std::u16string& requestedUrl, std::int32_t depth, std::string* error);
    void ReportUnresolvedImport(SwfMovieContext* importer, const Tags::SwfImportBlock& block,
                                const std::u16string& requestedUrl, const std::string* error);
    bool IsExportLoaded(SwfMovieContext* context, const std::u16string& name) const;
    std::shared_ptr<SwfImportSource> ResolveImportData(const ImportRequest& request, const std::u16string* baseUrl,
                                                       std::string* error);

    // The AIR application folders of this runtime's movie; a worker runtime
    // never sets them. Unload clears them when this runtime set them.
    void RegisterAirRoots(const std::string& applicationFolder, const std::string& storageFolder);

    // --- Placing and script-made objects ---
    // A new unparented object for a character, or null (with a diagnostic) when none can be placed.
    Display::DisplayObject* InstantiateFrom(SwfMovieContext* context, std::uint16_t id, Display::MovieClip* parent,
                                            const std::shared_ptr<Tags::SwfPlaceCommand>& place);
    Display::MovieClip* NewMovieClip(SwfMovieContext* host, std::shared_ptr<Tags::SwfTimeline> timeline);
    Display::MovieClip* CreateEmptyMovieClip(Display::MovieClip* parent, const std::u16string& name,
                                             std::int32_t depth);
    Display::TextFieldObject* CreateScriptTextField(Display::MovieClip* parent, const std::u16string& name,
                                                    std::int32_t depth, float x, float y, float width, float height);
    Display::MovieClip* CreateScriptClip();
    // duplicateMovieClip: null for an invalid source, parent or depth.
    Display::DisplayObject* DuplicateDisplayObject(Display::DisplayObject* source, const std::u16string& name,
                                                   std::int32_t depth, GcObject* initObject);
    Display::DisplayObject* DuplicateTextField(Display::DisplayObject* source, const std::u16string& name,
                                               std::int32_t depth);
    Display::DisplayObject* DuplicateDefinedObject(Display::DisplayObject* source, const std::u16string& name,
                                                   std::int32_t depth);
    // A DefineEditText's font id: the field's font, its movie, name and style.
    void ApplyEditTextFont(Display::TextFieldObject& field, const Tags::SwfEditTextCharacter& edit,
                           SwfMovieContext* context);
    // A button with its state containers built from its records. With
    // ActionScript 3 an unnamed placement, the state children (and what they
    // hold) and the containers take instance names.
    Display::ButtonObject* CreateButton(const std::shared_ptr<Tags::SwfButtonCharacter>& character,
                                        SwfMovieContext* context, bool unnamedPlacement = false);
    void BuildButtonStateChild(Display::DisplayObjectContainer* container, const Tags::SwfButtonRecord& record,
                               std::uint8_t bit, SwfMovieContext* context, std::int32_t depthOffset,
                               bool nameForAvm2 = false);
    // The state switch of ActionScript 1/2 buttons: the shown state's container
    // is refilled from the records, keeping objects the old state shares with it.
    void SwitchButtonState(Display::ButtonObject* button, std::int32_t movieId);
    // "Up, HitTest" for bits 1 and 8; "None" for none; the number from 16 on.
    static std::string ButtonStateNames(std::uint32_t bits);
    // Depths script may create objects at: below 0x7EFFFFFD taken as unsigned.
    static bool IsValidScriptDepth(std::int32_t depth);

    // --- Clip events ---
    void EnqueueClipAction(const ClipActionRecord& record);
    void RaiseClipEvent(Display::DisplayObject* target, std::uint32_t flag, bool skipClipActions = false);
    // A timeline reached a DoInitAction block: queued as an Initialize record on
    // the movie's root when it is new to the movie and its sprite is known.
    void QueueInitActionBlock(SwfMovieContext* context, const std::shared_ptr<Tags::SwfInitActionBlock>& block);
    // Next record in queue order (Initialize, Construct, action); false when all are empty.
    bool TakeNextClipAction(ClipActionRecord& record);
    // The sequence number of the last record queued (0 before any).
    std::uint64_t LastClipActionSequence() const { return clipActionSequence_; }
    // Takes the first initialisation record, else the first construction
    // record, queued after |marker|; the rest keep their order. False when
    // neither queue holds one.
    bool TakeClipActionQueuedAfter(std::uint64_t marker, ClipActionRecord& record);
    // While a movie loads into a clip, records whose owner lies under that
    // movie's loaded root are held back for the loader to run once the movie
    // is in: Start opens the root's entry, Take closes it and hands its records
    // out in order. CollectClipAction appends a copy of a record to the entry of
    // the first loaded-movie root above its owner; false when none collects.
    void StartCollectingClipActions(Display::MovieClip* loadedRoot);
    std::vector<ClipActionRecord> TakeCollectedClipActions(Display::MovieClip* loadedRoot);
    bool CollectClipAction(const ClipActionRecord& record);
    // Runs a clip's blocks for |mask| at once (ActionScript 1/2, SWF 6 and later); true when any ran.
    bool RunClipActionsNow(Display::DisplayObject* clip, std::uint32_t mask);
    std::size_t PendingClipActionCount() const;
    // Unload bookkeeping: handlers still owed to an unloaded object, and whether it was unloaded.
    std::int32_t UnloadCount(Display::DisplayObject* target) const;
    bool IsUnloaded(Display::DisplayObject* target) const;

    // --- Registered classes and onLoad (ActionScript 1/2) ---
    // A clip a timeline placed, with a library symbol name but no class bound
    // yet, waits for its Construct event: the class may be registered by then.
    void BindTimelineClipClass(Display::MovieClip* parent, Display::MovieClip* clip);
    bool WaitsForClassBinding(Display::DisplayObject* target) const { return awaitingBinding_.ContainsKey(target); }
    // Whether a clip's onLoad method is called now. A timeline clip without
    // clip actions of its own (and not a loaded movie's target) gets it only
    // once its class is constructed: the call is held for the queued
    // constructor, or for the class binding, and never comes without a class.
    bool IsOnLoadDue(Display::DisplayObject* target);
    bool HoldsOnLoadForConstructor(Display::DisplayObject* target) const {
        return onLoadAfterConstructor_.Contains(target);
    }
    bool HoldsOnLoadForBinding(Display::DisplayObject* target) const { return onLoadAfterBinding_.Contains(target); }
    // The deferred binding of a Construct event: binds the waiting clip and
    // hands out its constructor (null when no class is registered by now);
    // an onLoad held for the binding is queued behind that constructor.
    void* CompletePendingConstruction(Display::DisplayObject& target);
    // After a registered constructor ran: the onLoad held for it is queued.
    void ReleaseOnLoadHeldForConstructor(Display::DisplayObject& target);

    // --- Fonts of text fields ---
    SwfFontResult ResolveRunFont(Display::TextFieldObject* field, const std::u16string& name, bool bold, bool italic);
    SwfFontResult ResolveFontByName(SwfMovieContext* context, const std::u16string& name, bool bold, bool italic);
    SwfFontResult FontById(SwfMovieContext* context, std::uint16_t id);
    std::shared_ptr<Tags::SwfFontCharacter> FontForMovie(std::int32_t movieIndex, std::uint16_t id);
    void RefreshTextFieldFont(Display::TextFieldObject* field);

    // --- Host hooks ---
    // The host's subscriptions to ActionScript 1/2 navigation and fscommand
    // requests. They live in the runtime's events across loads and reach every
    // script machine made later; removing an id twice, or 0, does nothing.
    std::int32_t AddAvm1NavigationHandler(IScriptMachineHost::NavigationHandler handler);
    void RemoveAvm1NavigationHandler(std::int32_t id);
    std::int32_t AddAvm1FsCommandHandler(IScriptMachineHost::FsCommandHandler handler);
    void RemoveAvm1FsCommandHandler(std::int32_t id);

    // --- Web links ---
    // The URL of a getURL into a window (no load into a clip, no variables)
    // when no host handler serves them, and navigateToURL: http and https
    // pages (trimmed) go to OpenWebLink, anything else is ignored.
    void HandleAvm1Navigation(const std::u16string& url);
    void NavigateToUrl(const std::u16string& url);
    // Opens the page in the desktop's browser when the user allowed web links
    // and the run is not automated; every outcome is reported (Network).
    bool OpenWebLink(const std::u16string& url, const char* source);
    static bool AreWebLinksEnabled();
    // The desktop's URL opener (the shell installs the host's); none: no page opens.
    std::function<void(const std::string& url)> openWebPage;
    // Conformance, benchmark and soak runs have no one at a browser.
    bool automatedHost = false;

    // --- Loaded-content sniffing (total: malformed data gives false or the data unchanged) ---
    using Data = std::shared_ptr<std::vector<std::uint8_t>>;
    static Data ExtractEmbeddedSwf(const Data& data);
    static bool IsMovieOrImage(const Data& data);
    static bool ImageHasTransparency(const Data& data);

    // --- ActionScript 1/2 content loaded into clips and levels ---
    // Byte counts of getBytesLoaded, getBytesTotal and the loader's progress.
    std::uint32_t GetAvm1BytesLoaded(Display::MovieClip* clip) const;
    std::uint32_t GetAvm1BytesTotal(Display::MovieClip* clip) const;
    std::uint32_t GetAvm1ProgressBytes(Display::MovieClip* clip) const;
    bool HasAvm1LoadedImage(Display::MovieClip* clip) const;
    // The URL a script sees for a clip (_url), and the URL of the movie it
    // came from (the base of its relative requests); never empty-handed.
    std::u16string GetAvm1ClipUrl(Display::MovieClip* clip) const;
    std::u16string GetAvm1MovieUrl(Display::MovieClip* clip) const;
    // Empty or none removes the clip's URL.
    void SetAvm1ClipUrl(Display::MovieClip* clip, const std::optional<std::u16string>& url);
    SwfSandboxType GetAvm1SandboxType(Display::MovieClip* clip) const;
    static bool IsHttpUrl(const std::u16string& url);
    // PNG, JPEG or GIF, or bytes holding a SWF.
    static bool IsAvm1LoadableData(const Data& data);
    // Empties a clip (not the root) before content arrives for it.
    void PrepareAvm1ClipForLoad(Display::MovieClip* clip);
    std::shared_ptr<Avm1LoadedContent> GetOrCreateLoadedContent(Display::MovieClip* clip);
    void ReleaseLoadedContent(Display::MovieClip* clip, Avm1LoadedContent& entry, bool empty);
    void ForgetQueuedClipActions(Display::MovieClip* clip);
    // Puts a finished load's SWF into the clip; false (with a diagnostic)
    // when the bytes hold none. Images come decoded through PlaceAvm1LoadedImage.
    bool PlaceAvm1LoadedBytes(Display::MovieClip* clip, const Data& bytes, const std::u16string& url);
    bool PlaceAvm1LoadedImage(Display::MovieClip* clip, std::shared_ptr<Display::SwfBitmapSurface> image,
                              std::uint32_t byteCount, const std::u16string& url);
    bool UnloadAvm1Clip(Display::MovieClip* clip);
    // Sound.loadSound's immediate read of a local file; null when not allowed or not found.
    Data ReadAvm1LocalBytes(const std::u16string& url, Display::MovieClip* clip);
    // The runtime's own transport for script data requests. Null only for a
    // request without a completion; every other request completes (or fails)
    // later on this thread unless cancelled.
    std::shared_ptr<SwfDataTransfer> QueueAvm1DataRequest(SwfDataRequest request);
    // The host page's ExternalInterface handler (none: ExternalInterface is
    // unavailable); script machines made later take a copy.
    std::function<SwfExternalValue(const std::u16string&, const std::vector<SwfExternalValue>&)> externalCallHandler;
    // Gives the runtime and its live script machine a new handler.
    void SetExternalHandler(IScriptMachineHost::ExternalCallHandler handler);
    // Work the ActionScript 1/2 builtins defer until the queued actions have run
    // (drained with them, in order; script thread only).
    std::deque<std::function<void()>> avm1PostActionCallbacks;
    // Forgets every loaded-content record (Unload).
    void ClearAvm1LoadedContent();
    Dictionary<Display::MovieClip*, std::shared_ptr<Avm1LoadedContent>> avm1LoadedContent;
    Dictionary<Display::MovieClip*, std::u16string> avm1ClipUrls;
    // Sound.loadSound may read local files at once (the shell sets it with the movie).
    bool avm1LocalReads = true;

    // --- Stage and input queries answered by the runtime (wired at load) ---
    // SWF version of an object's movie; the main movie's, else 10.
    std::int32_t ObjectSwfVersion(Display::DisplayObject* object) const;
    // The object under a stage point, the stage when nothing is; null without a stage.
    Display::DisplayObject* ResolvePointerTargetAtPoint(Types::Vector2 point) const;
    // The window gained or lost focus: the tracker learns it; losing it clears the stage focus.
    void HandleWindowFocus(bool focused);
    // Whether the keyboard focus shows a focus rectangle now (the stage asks
    // when the focus or the focus mode changes).
    bool FocusRectangleShown() const;
    // The soft keyboard opened for a field: caret to the end of its text
    // (through the script machine's selection when it keeps one).
    void PutCaretAtEnd(Display::TextFieldObject* field);
    // Before Tab or an arrow key moves the focus: true when an ActionScript 3
    // listener prevented it.
    bool KeyFocusChangePrevented(Display::DisplayObject* current, Display::DisplayObject* next, bool shift);
    // ActionScript 1/2 pointer targets by their path from the stage (depth,
    // movie, character, class and timeline placement at each level), so that
    // the input manager finds its over and pressed targets again after the
    // timeline re-created them. Null for the stage, a null object or one off
    // the stage; resolving gives null once any level no longer matches.
    class Avm1PointerTargetIdentity;
    GcObject* CreateAvm1PointerTargetIdentity(Display::DisplayObject* object) const;
    Display::DisplayObject* ResolveAvm1PointerTargetIdentity(GcObject* identity) const;
    // Tab or an arrow key moved the focus to |object|: an input field takes it
    // with all its text selected.
    void SelectAllOnKeyboardFocus(Display::DisplayObject* object);
    // Whether an object that is no input field wants the soft keyboard: only an
    // ActionScript 3 object can say so.
    bool NeedsSoftKeyboard(Display::DisplayObject* object);
    // The on-screen keyboard of a device that has one; made by the first load
    // with input through the host's factory (none on the desktop) and kept for
    // the runtime's life. Each load with input installs its hooks; Unload
    // closes it and takes them away.
    Input::SwfSoftKeyboard* softKeyboard = nullptr;
    std::function<Input::SwfSoftKeyboard*()> softKeyboardFactory;

    // --- Touch and gestures (ActionScript 3 only) ---
    // "touchPoint", "gesture" or "none": what a script set, else
    // "touchPoint" when the host has touch input.
    std::u16string MultitouchInputMode() const;
    void OnTouchContact(const Input::SwfTouchContactData& data);
    void OnGestureEvent(const Input::SwfGestureEventData& data);
    // The event a contact gives; none for kinds outside 0..7.
    static std::optional<SwfTouchDelivery> MakeTouchDelivery(const Input::SwfTouchContactData& data);
    // The event a gesture gives (without its target); none for kinds outside 1..6.
    static std::optional<SwfGestureDelivery> MakeGestureDelivery(const Input::SwfGestureEventData& data);
    // Whether the host has touch input; none: no.
    std::function<bool()> touchInputAvailable;

    // Window focus as the frame loop saw it.
    struct FocusTracker {
        bool known = false;
        bool lastDispatched = false;
        bool current = false;
    };
    FocusTracker focusTracker;

    // The ActionScript 1/2 handler names that make a clip act as a button.
    static const std::vector<std::u16string>& ButtonEventNames();

    // --- Frame loop ---
    // One host tick: drains queued work, runs the movie frames the scheduler
    // owes and then idle work. Returns the movie frames run. dt of zero or
    // less means no time passed.
    std::int32_t Update(float dt);

    // When and how the idle pass after a tick runs (steady-clock nanoseconds).
    struct IdlePlan {
        bool run = false;
        std::int64_t deadline = 0;
        bool allowVmIdle = false;
    };
    struct IdleInputs {
        std::int64_t now = 0;
        std::int32_t framesRun = 0;
        bool rootPlays = false;
        double frameRate = 12.0;
        bool slowDisplay = false;
        double accumulator = 0.0;
        std::int64_t lastTickTime = 0;
        std::int64_t previousTickTime = 0;
    };
    static IdlePlan PlanIdleWork(const IdleInputs& in);
    // The idle pass after a tick: each movie's caches and sprite parse-ahead,
    // the host's idle hook (cacheFlag goes to it), then the script machines'
    // idle step, which never runs past now + 4 ms and needs 1 ms left.
    // Nothing for a suspended or worker's runtime or without a movie.
    void RunIdleWork(std::int64_t deadline, bool allowVmIdle, bool cacheFlag);
    static constexpr std::int64_t kVmIdleCap = 4'000'000;
    static constexpr std::int64_t kVmIdleMinimum = 1'000'000;

    // Whether the caret of a text field shows at a caret-clock reading.
    static bool CaretVisible(double caretClock, double caretResetTime);
    // Frame rates outside 0.01..1000 are taken as the nearest bound (NaN as the lower).
    static double ClampFrameRate(double rate);
    // The recorded frames a playback step may run in one tick; more is cut (a
    // damaged record must not hang the player).
    static constexpr std::int32_t kMaxRecordedFramesPerTick = 1000;
    // Rounds of the shell pump per tick.
    static constexpr std::int32_t kMaxPumpRounds = 16;
    // Whether a movie frame is running on this thread.
    static bool InFrame();

    // --- Display-host operations ---
    // Whether an object belongs to ActionScript 3 (never without that machine).
    bool IsAvm2Object(Display::DisplayObject* object) const;
    // A timeline placed |child| into |parent| (ActionScript 1/2): default names.
    void BindTimelineChild(Display::MovieClip* parent, Display::DisplayObject* child);
    // An unnamed clip, button or text field not named by its placement gets
    // "instance" and the next value of the runtime's counter.
    void GiveDefaultInstanceName(Display::DisplayObject* object);
    void NameButtonStateChildren(Display::ButtonObject* button);
    // A moving placement names another character for an object: shapes, morph
    // shapes and static text take it; true when the object shows it now.
    bool ReplaceCharacterInContext(SwfMovieContext* context, Display::DisplayObject* target, std::uint16_t id);
    // Frame actions of clips inside a button's hit area never run (ActionScript 1/2).
    static bool IsInsideButtonHitArea(Display::DisplayObject* object);
    // Rewinding a timeline: a sprite, button or edit-text character takes an
    // instance number when placed; a placement the rewind passes over is
    // replayed when its clip could run script as it unloads.
    bool IsStatefulCharacter(SwfMovieContext* context, std::uint16_t id) const;
    bool PlacementMayRunUnload(SwfMovieContext* context, Display::MovieClip* parent,
                               const std::shared_ptr<Tags::SwfPlaceCommand>& placement);
    std::int32_t instanceNameCounter = 0;

    // The ActionScript 1/2 frame order: clips are listed newest first as
    // their first frame is placed, and each movie frame walks the list once
    // (the root joins at the tail on the first walk). Active only when
    // ActionScript 1/2 runs without ActionScript 3.
    bool IsExecutionListActive() const;
    // Nothing for a listed clip or while the list is not active.
    void AddToExecutionList(Display::MovieClip* clip);
    // One movie frame: removed clips leave the list, the others step (except
    // inside a button state that is not shown); the root gets Load once after
    // its first frame.
    void RunExecutionList();
    // A clip a timeline just placed plays its first frame at once when a
    // script machine may look at it this frame.
    void InitializeChildTimeline(Display::MovieClip* parent, Display::MovieClip* child);
    Display::MovieClip* ExecutionListHead() const { return executionListHead_; }

    // ActionScript 3 timeline children: what the frame phases construct and
    // tell about. A child added and removed before its frame was processed
    // gets no events. Nothing happens for other parents.
    void OnTimelineChildAdded(Display::MovieClip* parent, Display::DisplayObject* child);
    void OnTimelineChildRemoved(Display::MovieClip* parent, Display::DisplayObject* child);
    // A removed ActionScript 3 container keeps its children.
    bool KeepsRemovedSubtree(Display::DisplayObject* parent) const { return IsAvm2Object(parent); }
    // Once a frame: removed clips and parentless objects run their pending frame scripts.
    void RunRemovedClipScripts();
    // Child to the order it was added in (the frame phases take them in that order).
    Dictionary<Display::DisplayObject*, std::uint64_t> addedChildren;
    HashSet<Display::DisplayObject*> pendingConstruct;

    // An ActionScript 1/2 clip whose removal waits for its unload handlers.
    void DeferRemoval(Display::DisplayObject* object);
    bool IsRemovalPending(Display::DisplayObject* object) const;
    // Before a timeline removes an ActionScript 1/2 clip: true when the clip
    // stays (off to a negative depth) until its unload handlers ran.
    bool DeferAvm1Removal(Display::MovieClip* clip, bool keepDepth);
    static bool SubtreeHasUnloadHandlers(Display::DisplayObject* object);

    SwfFrameScheduler scheduler;
    std::int64_t lastTickTime = 0;
    std::int64_t previousTickTime = 0;
    double smoothedTickInterval = 0.0;
    double caretClock = 0.0;
    double caretResetTime = 0.0;
    std::uint64_t networkFrameNumber = 0;
    std::uint64_t housekeepingFrameNumber = 0;
    bool playing = true;
    bool audioFollowsTicks = false;
    bool fixedStepMode = false;
    bool clockAccumulates = false;
    bool suspended = false;
    // Frames run since the runtime was made; frames and ticks of the last update.
    std::uint64_t framesRunTotal = 0;
    // Runs the collector's paced step after each tick.
    bool collectorStep = true;
    // The shell's pump: true when it ran queued work.
    std::function<bool()> shellPump;
    // Session playback: the frames the record ran in this step, or -1.
    std::function<std::int32_t()> recordedFrames;
    // Idle work after the frames (cache work of the contexts and the like).
    std::function<void(std::int64_t deadline, bool allowVmIdle, bool cacheFlag)> idleWork;
    // Runs in the host step of every tick (activation, full screen, menus).
    std::function<void()> hostTick;
    std::shared_ptr<ISwfInputManager> inputManager;
    // The movie-side input manager behind inputManager (made by Load when
    // input is enabled, null otherwise); the host feeds its device layer.
    Input::SwfInputManager* movieInput = nullptr;
    // Runs the input manager's per-tick update (the shell calls it once per tick).
    void UpdateInput();
    // Whether the host's window has the keyboard focus; the input manager
    // reads it at every update (losing it releases held keys and buttons).
    bool hostWindowFocused = true;
    // ActionScript 1/2 pointer targets: a movie clip is a target only when this
    // answers true (it acts as a button); installed by the script machine.
    std::function<bool(Display::MovieClip*)> avm1ButtonLikeClip;
    std::vector<Display::DisplayObject*> pendingRemovals;
    // Something the user sees changed (a caret blink, typed text): the shell redraws.
    void NotifyUserInput();
    std::uint64_t userInputCount = 0;
    std::function<void()> userInputNoticed;

    // --- Surroundings ---
    // Every half second under the player's showAll or noScale override:
    // whether the movie paints the area around the stage (the renderers then
    // show its art there instead of bars).
    void UpdateSurroundings(float dt);
    enum class SurroundingsVerdict { None, NotCovered, Covered };
    SurroundingsVerdict MeasureSurroundingsCoverage();
    struct Surroundings {
        float evaluationTimer = 0.5f;
        double clock = 0.0;
        float share = -1.0f;
        std::int32_t streak = 0;
        std::int32_t damping = 0;
        float stableTime = 0.0f;
        bool decided = false;
        float backdropShare = 0.0f;
        float artShare = 0.0f;
        std::vector<Types::Rect> bands;
        std::vector<Display::DisplayObject*> artObjects;
        std::vector<Types::TwipsRect> artBounds;
        std::vector<float> artAlpha;
    };
    Surroundings surroundings;
    bool paintsSurroundings = false;
    static bool SurroundingsTraceEnabled();

    // --- Pointer ---
    // The object under the current pointer: inside the visible stage the
    // target at that point; outside, the stage under mouse lock, else null.
    Display::DisplayObject* ResolvePointerTarget() const;
    void OnPointerClipEvent(Display::DisplayObject* target, std::uint32_t code);
    void DispatchAvm2PointerEvent(Display::DisplayObject* target, std::uint32_t code);
    // "_down", "_over" or "_up" for a button code; false when the clip has no such label.
    bool GotoButtonStateFrame(Display::MovieClip* clip, std::uint32_t code);
    // button: 1 primary, 2 right, 4 middle.
    void OnMouseButtonEvent(std::int32_t button, bool down, std::int32_t clickCount);
    void OnMouseWheel(float delta);
    void UpdateMouseLeave();
    static std::int32_t WheelStep(float delta);
    // Offers the player's context menu for a target; true when it was shown.
    std::function<bool(Display::DisplayObject*)> showContextMenu;
    Display::DisplayObject* rightPressTarget = nullptr;
    Display::DisplayObject* middlePressTarget = nullptr;
    bool pointerInside = false;

    // --- Text selection by pointer and links ---
    enum class SelectionUnit : std::int32_t { Caret = 0, Word = 1, Line = 2 };
    static std::pair<std::int32_t, std::int32_t> ComputeSelectionUnit(const std::u16string& text, std::int32_t index,
                                                                      SelectionUnit unit);
    static std::int32_t FindWordStart(const std::u16string& text, std::int32_t index);
    static std::int32_t FindWordEnd(const std::u16string& text, std::int32_t index);
    static std::int32_t FindLineStart(const std::u16string& text, std::int32_t index);
    void SelectTextAtPointer(Display::TextFieldObject* field, std::int32_t clickCount);
    void ExtendTextSelectionDrag(Display::DisplayObject* pressedObject);
    void ActivateTextLinkAtPointer(Display::TextFieldObject* field);
    // The index under a point in the field's local pixels, -1 for none: the nearest insertion index, or with
    // |strict| only a character whose box holds the point (links). Set at creation from the selection geometry.
    std::function<std::int32_t(Display::TextFieldObject&, Types::Vector2, bool strict)> charIndexAtPoint;
    // ActionScript 3 links that are no events: the host opens the URL.
    std::function<void(const std::u16string& url, const std::u16string& target)> navigateToUrl;
    Display::TextFieldObject* dragSelectionField = nullptr;
    std::int32_t dragSelectionAnchor = 0;
    SelectionUnit dragSelectionUnit = SelectionUnit::Caret;

    // --- Context menus ---
    static constexpr std::size_t kMaxCustomMenuItems = 15;
    static constexpr std::size_t kMaxMenuCaptionUnits = 100;
    bool ShowContextMenu(Display::DisplayObject* target);
    void OnContextMenuClosed(SwfContextMenu& menu);
    // Trimmed, cut to 100 units (never inside a pair), not reserved and not seen yet.
    static std::optional<std::u16string> AcceptContextMenuCaption(const std::u16string& raw,
                                                                  std::vector<std::u16string>& seen);
    void AddTextMenuItems(SwfContextMenu& menu, Display::TextFieldObject* field, bool separator);
    void AddPlayerItems(SwfContextMenu& menu, bool separator,
                        const std::function<bool(const std::u16string&)>& builtIn);
    void AddSettingsItems(SwfContextMenu& menu);
    void RunContextMenuTextCommand(Display::TextFieldObject* field, const std::string& command);
    void RaiseShowSettings(const std::u16string& panel);
    MulticastEvent<const std::shared_ptr<SwfContextMenu>&> ContextMenuOpened;
    MulticastEvent<const std::shared_ptr<SwfContextMenu>&> ContextMenuClosed;
    MulticastEvent<const std::u16string&> SettingsPanelRequested;
    MulticastEvent<> SettingsRequested;
    // A movie's own pointer (null: the player's); the cursor lives only during the call.
    MulticastEvent<Input::SwfNativeCursor*> NativeCursorChanged;
    void SetNativeCursor(Input::SwfNativeCursor* cursor) { NativeCursorChanged.Invoke(cursor); }
    std::function<void(SwfContextMenu&)> shellMenuItems;
    std::function<void(bool)> blockMovieInput;
    // Opens the maker's page (the host's browser); none without a host.
    std::function<void()> openAboutPage;
    bool contextMenuSettingsOnly = false;
    std::shared_ptr<SwfContextMenu> openMenu;

    // --- Sound control and saves ---
    // A timeline's StartSound or StartSound2; a null context is the main movie's.
    void StartSound(SwfMovieContext* context, const std::shared_ptr<Tags::SwfStartSoundCommand>& command);
    // Clamped to 0..1; NaN is ignored.
    void SetVolume(float volume);
    void SetSoundEnabled(bool on);
    void StopAllSounds();
    // Zeroes both vectors, adds the playing sounds, clamps to -1..1.
    void SampleMixedOutput(std::vector<float>& left, std::vector<float>& right);
    // Flushes the movie's saves through both script machines; each step is
    // guarded and reported, and a failure of one never skips the other.
    void ShutdownVms();
    void ReportSaveFailure(const std::string& message);
    // The audio layer's hooks: a resolved sound to play, the mix to add to the vectors.
    std::function<void(SwfMovieContext*, std::uint16_t, const std::shared_ptr<Tags::SwfStartSoundCommand>&)> playSound;
    std::function<void(std::vector<float>&, std::vector<float>&)> addMixedOutput;
    std::function<void()> stopSounds;

    // --- Host state and player commands ---
    // Once per tick: activation, full screen, the capture hub, queued menu actions.
    void RunHostTick();
    void SetHostActive(bool active);
    void UpdateFullScreenState();
    void LeaveMovieFullScreen();
    bool RunPlayerCommand(const std::string& name);
    void CallRootTimelineMethod(const std::u16string& name, double number);
    void ZoomStageAt(float factor, Types::Vector2 anchor);
    // The site camera and microphone decisions of the movie belong to: the
    // host of an http/https movie URL, else "localhost".
    std::string CaptureDomainName() const;
    // Camera and microphone access of the loaded movie; every runtime has one
    // (made with the runtime, reset by each load, its captures closed by Unload).
    Media::SwfCaptureHub& CaptureHub() const { return *captureHub_; }
    bool TakePendingRootLoad(std::shared_ptr<std::vector<std::uint8_t>>& bytes, std::u16string& url);
    // Context-menu actions chosen by the user, run by the host step (16 a tick).
    void QueueContextMenuAction(std::function<void()> action);
    void QueueMenuAction(std::function<void()> action) { QueueContextMenuAction(std::move(action)); }
    static constexpr std::size_t kMenuActionsPerTick = 16;

    struct FullScreenState {
        bool known = false;
        bool last = false;
        bool movieEntered = false;
    };
    FullScreenState fullScreen;
    // The display state a script asked for and waits to see reached.
    struct DisplayStateRequest {
        bool pending = false;
        bool fullScreen = false;
        std::optional<std::u16string> name;
    };
    DisplayStateRequest displayStateRequest;
    MulticastEvent<> FullScreenEntered;
    std::shared_ptr<std::vector<std::uint8_t>> pendingRootBytes;
    std::u16string pendingRootUrl;
    // Host hooks: whether the window is full screen, leaving it, printing the stage.
    std::function<bool()> hostIsFullScreen;
    std::function<void(bool)> hostSetFullScreen;
    std::function<bool()> printStage;
    // Script drawing the player shell serves with its renderer and texture
    // caches: BitmapData.draw of an object into a surface (matrix translation
    // in twips), and the bitmap id a script surface is drawn under by bitmap
    // fills (0: none). Empty without a shell: draws leave the surface alone.
    std::function<void(Display::DisplayObject*, const std::shared_ptr<Display::SwfBitmapSurface>&,
                       const Types::Matrix2D&, const Types::ColorTransform&)>
        drawToBitmap;
    // The pixels of a width x height bitmap that drawToBitmap of the object
    // under the matrix would change; none when not known.
    std::function<std::optional<Types::RectInt>(Display::DisplayObject*, std::int32_t, std::int32_t,
                                                const Types::Matrix2D&)>
        drawBounds;
    std::function<std::uint16_t(const std::shared_ptr<Display::SwfBitmapSurface>&)> registerScriptBitmap;
    // The host lets an ActionScript 1/2 startup wrapper held on root frame 1
    // play on when what it waits for can never come.
    bool startupWrapperWatch = false;
    // Watches root frame 1 of an ActionScript 1/2 movie (none for ActionScript
    // 3 or without a movie); made by Load, destroyed by Unload.
    std::unique_ptr<SwfStartupWrapperTracker> startupWrapperTracker;
    // Session playback replaces the host's full-screen answers.
    std::function<bool(bool)> recordHostState;
    bool recordPlaying = false;

    // --- Keys and text input ---
    struct TextSelection {
        std::int32_t begin = 0;
        std::int32_t end = 0;
        std::int32_t caret = 0;
    };
    // SWF key-press code of a key (0: none) and the key location of a physical key.
    static std::uint8_t KeyPressCode(std::int32_t keyCode, std::int32_t charCode);
    static std::int32_t KeyLocation(std::int32_t physicalKey);
    // Whether restrict lets |c| in, and as which code point (letters may change case).
    static bool RestrictAllows(const std::optional<std::u16string>& restrict, char32_t c, char32_t& accepted);
    // The index after the code point at |index| (two units over a pair), at most the length.
    static std::int32_t NextCodePointIndex(const std::u16string& text, std::int32_t index);
    static std::int32_t PreviousCodePointIndex(const std::u16string& text, std::int32_t index);
    // The first |units| units of a text, one less when that would split a surrogate pair.
    static std::u16string CutAtCodePoint(const std::u16string& text, std::size_t units);

    void OnKeyEvent(std::int32_t keyCode, std::int32_t charCode, bool down, bool repeat, std::int32_t physicalKey);
    // ActionScript 1/2 KeyDown (64) or KeyUp (128) after the key hook.
    void OnAvm1GlobalKeyEvent(std::uint32_t code);
    // An ActionScript 1/2 movie inside an ActionScript 3 runtime: clips and
    // listeners hear mouse and keys, a key down its key press; nothing more.
    void OnMixedAvm1GlobalInputEvent(std::uint32_t code);
    void ApplyAvm1DefaultKeyAction(std::int32_t keyCode);
    bool ActivateFocusedObjectByKey(std::int32_t keyCode);
    void ApplyTextFieldEditKey(std::int32_t keyCode);
    void CountConsumedKeyPress(std::int32_t charCode);
    void FlushPendingKeyPresses();
    void HandleTypedCharacter(std::uint32_t c);
    void InsertTextIntoField(Display::TextFieldObject* field, const std::u16string& text, bool filter, bool events,
                             const std::optional<std::u16string>& eventText = std::nullopt);
    void ExecuteTextCommand(const std::string& name);
    TextSelection GetTextFieldSelection(Display::TextFieldObject* field);
    void SetTextFieldSelection(Display::TextFieldObject* field, std::int32_t begin, std::int32_t end);
    void UpdateComposition(const std::u16string& text, std::int32_t unused, std::int32_t caretOffset);
    std::int32_t TakeComposition();
    void CommitCompositionOnFocusLoss(Display::DisplayObject* object);
    void CommitText(const std::u16string& text);
    std::int32_t SwfVersionOf(Display::DisplayObject* object) const;
    // The facade, made once with the runtime's operations installed.
    SwfInputMethod& InputMethod();
    // A soft-keyboard event for ActionScript 3; false when a listener prevented it.
    bool OnSoftKeyboardEvent(Display::DisplayObject* target, const std::u16string& type, const std::u16string& trigger);
    // The host clipboard (UTF-8); the shell installs them.
    std::function<void(const std::string&)> setClipboardText;
    std::function<std::string()> getClipboardText;

    struct PendingKeyPress {
        std::uint8_t code = 0;
        std::int32_t keyCode = 0;
        bool deferred = false;
    };
    Dictionary<std::int32_t, std::int32_t> consumedKeyPresses;
    std::vector<PendingKeyPress> pendingKeyPresses;
    // The input method's preview inside a field.
    Display::TextFieldObject* compositionField = nullptr;
    std::optional<std::u16string> compositionText;
    std::int32_t compositionStart = 0;

    // --- Members ---
    std::shared_ptr<SwfDiagnostics> diagnostics;
    // None until the ActionScript 3 machine makes them (see Create).
    std::shared_ptr<Avm2::Avm2ExecutionOptions> avm2ExecutionOptions;
    // Run times of recent frames (ActionScript 3 movies that skip frames).
    FrameTimeRing frameTimes;
    // Lays out and draws the device text of this runtime's text fields; a new
    // one with every Load (its caches belong to one movie), shut down by Unload.
    std::shared_ptr<Rendering::SwfDeviceFontProvider> deviceFontProvider;
    // A host call a session record keeps (kind, sub-kind, payload): while
    // recording the hook stores it; while a record is replayed it answers
    // true and the live call changes nothing.
    std::function<bool(std::int32_t kind, std::int32_t subKind, const std::vector<std::uint8_t>& payload)>
        recordHostEvent;
    static constexpr std::int32_t kHostEventKindPlayer = 8;
    static constexpr std::int32_t kHostEventClockRunning = 6;
    static constexpr std::int32_t kHostEventSoundEnabled = 7;
    std::unique_ptr<IScriptMachineHost> scriptMachines;
    // Installed by the script-machine libraries; makes a runtime's host at load.
    static inline ScriptMachineHostFactory scriptMachineFactory = nullptr;
    std::shared_ptr<IMovieClipTimelines> timelines;

    // Runtime events and the host subscriptions mirrored into the current
    // machine (runtime id to the machine's id).
    MulticastEvent<const Avm1::Avm1NavigationRequest&> navigationRequested;
    MulticastEvent<const Avm1::Avm1FsCommandRequest&> fsCommandRequested;
    Dictionary<std::int32_t, std::int32_t> navigationIdMap;
    Dictionary<std::int32_t, std::int32_t> fsCommandIdMap;
    // Clip events announced to subscribers (queued as notification records).
    MulticastEvent<Display::DisplayObject*, std::uint32_t> clipEventRaised;
    // After every queued frame-action block has run: (target, the block).
    MulticastEvent<Display::DisplayObject*, const std::shared_ptr<std::vector<std::uint8_t>>&> frameActionsRan;

    bool audioEnabled = false;
    float hostVolume = 1.0f;
    float mixerVolume = 1.0f;
    float mixerPan = 0.0f;
    bool soundEnabled = true;
    std::shared_ptr<NetworkOwner> networkOwner;
    std::shared_ptr<Tags::SwfMovie> movie;
    Display::Stage* stage = nullptr;
    Display::MovieClip* rootClip = nullptr;
    SwfStageSettings stageSettings;
    std::vector<SwfMovieContext*> movieContexts;
    Dictionary<std::u16string, SwfMovieContext*> moviesByUrl;
    float frameRate = 12.0f;
    std::shared_ptr<std::vector<std::uint8_t>> keptFileBytes;
    bool rejectedBlock = false;
    SwfQuality quality = SwfQuality::High;
    std::u16string stageQualityName = u"HIGH";
    bool workerMode = false;

    // Clock state.
    std::int64_t clockStartTime = 0;
    std::int64_t clockAccumulated = 0;
    double clockSpeed = 0.0;
    bool clockRunning = false;
    bool clockStarted = false;
    double requestedSpeed = 1.0;
    bool clockManual = false;
    bool clockPaused = false;

    // Launch options, set by the shell before Load.
    std::u16string movieUrl;
    bool debugPlayer = false;
    std::int32_t playerVersion = 32;
    bool airMode = false;
    std::u16string stageQualityOption;
    std::u16string flashVars;
    bool fileImports = false;
    bool explicitLocal = false;
    bool trustLocal = false;
    std::int32_t scaleMode = 0;
    std::int32_t stageAlign = 0;
    // The default menu stays offered unless the embedding turns it off.
    bool showMenu = true;
    bool centerStage = false;
    std::int32_t hostScale = 0;
    bool hostScaleGiven = false;
    float viewportWidth = 0.0f;
    float viewportHeight = 0.0f;
    bool viewportGiven = false;
    bool autoPlay = true;
    // The input manager's key bindings and settings (a default one when none),
    // its first window focus (the host's when none) and the window-to-stage
    // point mapping it applies (none: the view transform only).
    std::shared_ptr<Input::SwfInputConfiguration> inputConfiguration;
    std::optional<bool> initialFocus;
    std::function<Types::Vector2(Types::Vector2)> pointerMapping;

    // Local files: the site folder (UTF-8 path, empty for none) and the host's import resolver.
    std::string siteFolder;
    std::function<std::shared_ptr<SwfImportSource>(const ImportRequest&)> hostImportResolver;
    std::function<void(const ImportRequest&)> importObserver;
    // Maps a URL into the site folder (empty for none); MapUrlIntoSiteFolder when not set.
    std::function<std::string(const std::u16string&)> siteFolderMapper;

    // What this thread's last load published for the RTMP client: the movie URL
    // and the movie. Per thread, so a worker's load never replaces the main movie's.
    static std::u16string CurrentMovieUrl();
    static std::shared_ptr<Tags::SwfMovie> CurrentMovie();

    // Unplaceable ids reported once for the life of the runtime.
    HashSet<std::int32_t> unplaceableIds;

private:
    SwfRuntime();
    // Buttons build their states at once, so a button among its own layers
    // would nest without end, and a chain of buttons each holding the next
    // several times would multiply: both are cut off, those layers stay empty.
    static constexpr std::size_t kMaxButtonNesting = 16;
    static constexpr std::int32_t kNestedButtonLayerBudget = 4096;
    std::vector<const Tags::SwfButtonCharacter*> buttonsBuilding_;
    std::int32_t nestedButtonLayerBudget_ = 0;
    // Marks a button's states as being built until the returned guard ends.
    struct ButtonBuild {
        SwfRuntime* runtime;
        ~ButtonBuild() { runtime->buttonsBuilding_.pop_back(); }
    };
    ButtonBuild BeginButtonBuild(const Tags::SwfButtonCharacter* character);
    SwfMovieContext* MainContext() const { return movieContexts.empty() ? nullptr : movieContexts.front(); }
    SwfFontResult ResolveFontByNameUncached(SwfMovieContext* context, const std::u16string& name, bool bold,
                                            bool italic);
    void StartClock();
    // Gives a new script machine the host's request subscriptions.
    void SubscribeHostHandlers();
    std::int64_t Now() const;
    std::int32_t UpdateCore(float dt);
    Display::TextFieldObject* EligibleFocusedField();
    std::int32_t UnloadHandlerCount(Display::MovieClip* clip) const;
    bool SubtreeHasUnloadHandlerScripts(Display::DisplayObject* object) const;
    bool TakeAwayChildrenForUnload(Display::MovieClip* clip);
    void CollectSurroundingsArt(Display::DisplayObject* object, std::int32_t depth, float alpha);
    std::int32_t CharIndexUnderPointer(Display::TextFieldObject* field, bool strict = false);
    void ApplyPointerSelection(Display::TextFieldObject* field, std::int32_t start, std::int32_t end);
    void ReplaceFieldRange(Display::TextFieldObject* field, std::int32_t begin, std::int32_t end,
                           const std::u16string& text, bool notify);
    void PlaceCaret(Display::TextFieldObject* field, std::int32_t caret);
    void NotifyTextFieldChanged(Display::TextFieldObject* field);
    bool FocusRectangleOn(Display::DisplayObject* object) const;
    // Selection of fields whose movie has no script machine keeping one.
    std::deque<std::function<void()>> menuActions_;
    std::unique_ptr<SwfInputMethod> inputMethod_;
    Display::TextFieldObject* selectionField_ = nullptr;
    TextSelection selection_;
    void DrainQueuedWork();
    void RunMovieFrame(double periodMs);
    // Makes the input manager of a load and joins it to the runtime; Unload undoes it.
    void ConnectInputManager();
    void DisconnectInputManager();
    void ConnectSoftKeyboard();
    void DisconnectSoftKeyboard();
    std::vector<std::int32_t> inputSubscriptions_;
    std::int32_t stageFocusSubscription_ = 0;
    std::int32_t softKeyboardFocusSubscription_ = 0;
    void WorkOffPendingRemovals();

    bool setAirRoots_ = false;
    Media::SwfCaptureHub* captureHub_ = nullptr;
    Dictionary<std::int32_t, IScriptMachineHost::NavigationHandler> navigationHandlers_;
    Dictionary<std::int32_t, IScriptMachineHost::FsCommandHandler> fsCommandHandlers_;
    Dictionary<std::u16string, std::string> importFailures_;
    HashSet<std::u16string> importsInProgress_;
    std::deque<ClipActionRecord> initializeQueue_;
    std::deque<ClipActionRecord> constructQueue_;
    std::deque<ClipActionRecord> actionQueue_;
    std::vector<std::pair<Display::MovieClip*, std::vector<ClipActionRecord>>> collectingClipActions_;
    HashSet<Display::DisplayObject*> unloadedObjects_;
    std::uint64_t clipActionSequence_ = 0;
    Dictionary<Display::DisplayObject*, std::int32_t> pendingUnloads_;
    // A clip waiting for its class binding: the movie that placed it and the character id.
    struct AwaitingBinding {
        std::int32_t movieId = 0;
        std::uint16_t characterId = 0;
    };
    Dictionary<Display::DisplayObject*, AwaitingBinding> awaitingBinding_;
    HashSet<Display::DisplayObject*> onLoadAfterConstructor_;
    HashSet<Display::DisplayObject*> onLoadAfterBinding_;
    void ForgetClassBindingState(Display::DisplayObject* target);
    void QueueOnLoad(Display::DisplayObject* target);
    std::uint64_t addedOrder_ = 0;
    std::vector<Display::MovieClip*> removedClips_;
    std::vector<Display::DisplayObject*> parentlessScratch_;
    Display::MovieClip* executionListHead_ = nullptr;
    // The root that last received Load from the list.
    Display::MovieClip* executionListLoadedRoot_ = nullptr;
    void ClearExecutionList();
};

}  // namespace Veltrane::Core
