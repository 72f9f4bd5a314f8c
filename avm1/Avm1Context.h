// The per-movie ActionScript 1/2 context: versions and limits, the builtin
// sets, class prototypes, registered classes, native object factories and
// getTimer's clock. One movie runtime keeps one context for all its
// ActionScript 1/2 movies.
//
// The context reaches the movie runtime only through host callbacks the
// runtime installs (std::function members, empty until then; every caller
// tests them and has a fallback) and through Avm1RuntimeHost, the interface
// the runtime library implements once it exists. The interpreter reaches
// back through Avm1InterpreterHooks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "avm1/Avm1ExternalValue.h"
#include "avm1/Avm1NavigationRequest.h"
#include "avm1/Avm1Value.h"
#include "base/ColorTransform.h"
#include "base/Dictionary.h"
#include "base/GcWeakTable.h"
#include "base/HashSet.h"
#include "base/GcObject.h"
#include "base/Matrix2D.h"
#include "base/MulticastEvent.h"
#include "base/TwipsRect.h"
#include "base/SwfCaseMapping.h"
#include "core/SwfFlashRandom.h"

namespace Veltrane::Media {
class SwfCaptureHub;
}  // namespace Veltrane::Media

namespace Veltrane::Display {
class DisplayObject;
class MovieClip;
class SwfBitmapSurface;
class Stage;
class SwfBitmapSurface;
class TextFieldObject;
}  // namespace Veltrane::Display

namespace Veltrane::Tags {
class SwfFontCharacter;
}

namespace Veltrane::Avm1 {

class Avm1Array;
struct Avm1DisplayState;
class Avm1Function;
class Avm1GraphicsSurface;
class Avm1InputMethod;
class Avm1NativeTable;
struct Avm1BuiltinsHost;
class Avm1TickableStream;
class Avm1Object;
class Avm1RuntimeHost;

// A callback posted from any thread to run on the script thread; the owner
// stays alive while it waits (traced) and pinned while it runs.
struct Avm1AsyncCallback {
    std::function<void()> callback;
    GcObject* owner = nullptr;
};

// A network request in flight (data loads, XMLSocket connects): the
// networking builtins derive their request types from it, so that shutdown
// can cancel what is still pending.
class Avm1PendingRequest : public GcObject {
public:
    // True when the request was still pending; its result is never delivered.
    virtual bool Cancel() = 0;
};

// A callback a movie offered with ExternalInterface.addCallback.
struct Avm1ExternalCallback {
    Avm1Value instance;
    Avm1Function* method = nullptr;
};

// What the object model needs of the interpreter: its current frame, halting
// and the call guard that bounds recursion through getters, setters and
// watchers.
class Avm1InterpreterHooks {
public:
    virtual ~Avm1InterpreterHooks() = default;
    // Stops the running script; the message gets " AVM1 was halted." appended.
    virtual void Halt(const std::string& message) = 0;
    // Calls the function unless the per-member-id count is at its limit; true
    // when it ran (result set).
    virtual bool InvokeGuarded(Avm1Function* function, int32_t memberId, const Avm1Value& thisValue,
                               const std::vector<Avm1Value>& arguments, Avm1Value& result) = 0;
    // The next frame the interpreter builds is a constructor call.
    virtual void MarkConstructorCall() {}
    // The current frame's SWF version (0 for none) and target clip; false
    // when no frame runs.
    virtual bool TryGetCurrentFrame(int32_t& swfVersion, Display::MovieClip*& targetClip) {
        swfVersion = 0;
        targetClip = nullptr;
        return false;
    }
    // Runs a script function's body as a new frame; undefined without an
    // interpreter.
    virtual Avm1Value CallScriptFunction(Avm1Function* function, const Avm1Value& thisValue,
                                         const std::vector<Avm1Value>& arguments, int32_t superDepth);
    // Runs a native that must find the script frame that called it.
    virtual Avm1Value RunNativeInFrame(Avm1Context* context, Avm1Function* function, const Avm1Value& thisValue,
                                       const std::vector<Avm1Value>& arguments);
    // True when the innermost frame was entered through a constructor call.
    virtual bool CurrentFrameIsConstructing() { return false; }
    // A movie clip by target path: from the innermost frame's target while a
    // frame runs, else a slash or dot path from the root; null when none.
    virtual Display::MovieClip* FindTargetClip(const std::u16string& path);
};

// The builtins of one version class: SWF 6 and below, or SWF 7 and above.
struct Avm1BuiltinSet {
    bool isSwf7Set = false;
    Avm1Object* global = nullptr;
    Avm1Object* objectPrototype = nullptr;
    Avm1Object* functionPrototype = nullptr;
    Avm1Object* arrayPrototype = nullptr;
    Avm1Object* stringPrototype = nullptr;
    Avm1Object* stringConstructor = nullptr;
    Avm1Object* numberPrototype = nullptr;
    Avm1Object* booleanPrototype = nullptr;
    Avm1Object* movieClipPrototype = nullptr;
    Avm1Object* buttonPrototype = nullptr;
    Avm1Object* textFieldPrototype = nullptr;
    Avm1Object* videoPrototype = nullptr;
    Avm1Object* textFormatPrototype = nullptr;
    Avm1Object* textFormatConstructor = nullptr;
    Avm1Object* addListenerFunction = nullptr;
    Avm1Object* removeListenerFunction = nullptr;
    Avm1Object* broadcastMessageFunction = nullptr;
    // The set's Stage object, which its resize handler broadcasts on.
    Avm1Object* stageObject = nullptr;
    // The set's ASnative table, stored by its installer (core builtins).
    std::shared_ptr<Avm1NativeTable> nativeTable;
    // The set's handlers of the stage's view and focus changes (Stage and
    // Selection builtins) and their subscription ids, 0 when none.
    std::function<void()> viewChangedHandler;
    std::function<void(Display::DisplayObject*, Display::DisplayObject*)> focusChangedHandler;
    int32_t viewChangedSubscription = 0;
    int32_t focusChangedSubscription = 0;

    void Trace(GcTracer& tracer) const;
};

class Avm1Context final : public GcObject {
public:
    static Avm1Context* Create(int32_t rootSwfVersion, Display::MovieClip* rootClip = nullptr);
    Avm1Context(int32_t rootSwfVersion, Display::MovieClip* rootClip);
    ~Avm1Context() override;
    void Trace(GcTracer& tracer) override;

    // --- Versions and limits ---
    int32_t rootSwfVersion = 7;
    int32_t playerVersion = 32;
    int32_t maxRecursionDepth = 256;
    int32_t scriptTimeoutSeconds = 15;
    int32_t cachedSwfVersion = 0;
    int32_t rootGeneration = 0;
    int32_t rootVersionOverride = 0;
    // State of Math.random when the runtime installs no random source of its own.
    uint64_t fallbackRandomState = 0;

    // The version of the code now running: the interpreter's cached frame
    // version when set, else the slow rules.
    int32_t RunningSwfVersion() const { return cachedSwfVersion > 0 ? cachedSwfVersion : CurrentSwfVersion(); }
    int32_t CurrentSwfVersion() const;
    int32_t SwfVersionOf(Display::MovieClip* clip) const;
    int32_t RootSwfVersion() const;
    // The movie's time-out unless VELTRANE_SCRIPT_TIMEOUT_SECONDS overrides it.
    int32_t EffectiveScriptTimeoutSeconds() const;
    // The override parser (exposed for tests): a positive int32 after
    // trimming, else none.
    static std::optional<int32_t> ParseTimeoutOverride(const char* text);
    bool IsPlayerVersion14OrBelow13() const { return playerVersion < 13 || playerVersion == 14; }

    // --- Builtin sets ---
    Avm1BuiltinSet* CurrentBuiltinSet();
    Avm1BuiltinSet* BuiltinSetForVersion(int32_t version);
    Avm1BuiltinSet* BuiltinSetFor(Display::DisplayObject* object);
    Avm1BuiltinSet* CreateBuiltinSet(bool swf7Set);
    std::vector<Avm1BuiltinSet*> AllBuiltinSets();
    Avm1Object* GetGlobal();

    Avm1Object* GetObjectPrototype() { return CurrentBuiltinSet()->objectPrototype; }
    void SetObjectPrototype(Avm1Object* value) { CurrentBuiltinSet()->objectPrototype = value; }
    Avm1Object* GetFunctionPrototype() { return CurrentBuiltinSet()->functionPrototype; }
    void SetFunctionPrototype(Avm1Object* value) { CurrentBuiltinSet()->functionPrototype = value; }
    Avm1Object* GetArrayPrototype() { return CurrentBuiltinSet()->arrayPrototype; }
    void SetArrayPrototype(Avm1Object* value) { CurrentBuiltinSet()->arrayPrototype = value; }
    Avm1Object* GetStringPrototype() { return CurrentBuiltinSet()->stringPrototype; }
    void SetStringPrototype(Avm1Object* value) { CurrentBuiltinSet()->stringPrototype = value; }
    Avm1Object* GetStringConstructor() { return CurrentBuiltinSet()->stringConstructor; }
    void SetStringConstructor(Avm1Object* value) { CurrentBuiltinSet()->stringConstructor = value; }
    Avm1Object* GetNumberPrototype() { return CurrentBuiltinSet()->numberPrototype; }
    void SetNumberPrototype(Avm1Object* value) { CurrentBuiltinSet()->numberPrototype = value; }
    Avm1Object* GetBooleanPrototype() { return CurrentBuiltinSet()->booleanPrototype; }
    void SetBooleanPrototype(Avm1Object* value) { CurrentBuiltinSet()->booleanPrototype = value; }
    Avm1Object* GetMovieClipPrototype() { return CurrentBuiltinSet()->movieClipPrototype; }
    void SetMovieClipPrototype(Avm1Object* value) { CurrentBuiltinSet()->movieClipPrototype = value; }
    Avm1Object* GetButtonPrototype() { return CurrentBuiltinSet()->buttonPrototype; }
    void SetButtonPrototype(Avm1Object* value) { CurrentBuiltinSet()->buttonPrototype = value; }
    Avm1Object* GetTextFieldPrototype() { return CurrentBuiltinSet()->textFieldPrototype; }
    void SetTextFieldPrototype(Avm1Object* value) { CurrentBuiltinSet()->textFieldPrototype = value; }
    void SetVideoPrototype(Avm1Object* value) { CurrentBuiltinSet()->videoPrototype = value; }
    Avm1Object* GetTextFormatPrototype() { return CurrentBuiltinSet()->textFormatPrototype; }
    void SetTextFormatPrototype(Avm1Object* value) { CurrentBuiltinSet()->textFormatPrototype = value; }
    Avm1Object* GetTextFormatConstructor() { return CurrentBuiltinSet()->textFormatConstructor; }
    void SetTextFormatConstructor(Avm1Object* value) { CurrentBuiltinSet()->textFormatConstructor = value; }
    Avm1Object* GetVideoPrototype() { return CurrentBuiltinSet()->videoPrototype; }
    const std::shared_ptr<Avm1NativeTable>& GetNativeTable() { return CurrentBuiltinSet()->nativeTable; }
    void SetNativeTable(std::shared_ptr<Avm1NativeTable>&& table) {
        CurrentBuiltinSet()->nativeTable = std::move(table);
    }
    // Marks what a native table's entries retain; installed with the table's type.
    std::function<void(const Avm1NativeTable&, GcTracer&)> traceNativeTable;
    // Installed by the builtins: the member installers the Button and
    // TextField installers deferred for a prototype (run once), and making a
    // text field's object its own listener (appended once). Without them the
    // context's own deferred list and self-listener rule serve.
    std::function<void(Avm1Object*)> runDeferredInstallers;
    std::function<void(Avm1Object*)> makeSelfListener;
    // Member installers that wait for the first script object of a class
    // (TextField, Button): run once, in the order added, then forgotten.
    void AddDeferredInstaller(Avm1Object* prototype, std::function<void()> installer);
    void RunDeferredInstallers(Avm1Object* prototype);
    // Gives an object a "_listeners" array (when it has none) holding itself once.
    void MakeSelfListener(Avm1Object* object);
    Dictionary<Avm1Object*, std::vector<std::function<void()>>> deferredInstallers;
    // The runtime's services for the core builtins (trace, System, loads);
    // none: each builtin gives its no-host answer.
    std::shared_ptr<Avm1BuiltinsHost> builtinsHost;
    // AsBroadcaster's three shared functions of the current set.
    Avm1Object* GetAddListenerFunction() { return CurrentBuiltinSet()->addListenerFunction; }
    void SetAddListenerFunction(Avm1Object* value) { CurrentBuiltinSet()->addListenerFunction = value; }
    Avm1Object* GetRemoveListenerFunction() { return CurrentBuiltinSet()->removeListenerFunction; }
    void SetRemoveListenerFunction(Avm1Object* value) { CurrentBuiltinSet()->removeListenerFunction = value; }
    Avm1Object* GetBroadcastMessageFunction() { return CurrentBuiltinSet()->broadcastMessageFunction; }
    void SetBroadcastMessageFunction(Avm1Object* value) { CurrentBuiltinSet()->broadcastMessageFunction = value; }

    // --- Class prototypes and linking ---
    Avm1Value GetFunctionPrototypeValue(Avm1Value& functionValue);
    void InitializeFunctionObject(Avm1Function* function);
    void SetPrototypeFromGlobalClass(Avm1Object* object, const std::u16string& className);
    Avm1Array* CreateArray(int32_t capacity);
    Avm1Array* CreateArrayWithConstructor(int32_t capacity);
    Avm1Object* GetDisplayClassPrototype(Display::DisplayObject* object);
    // Runs a script-defined TextField, Button or Video class function on the
    // script object of a newly placed object (exceptions propagate).
    void InvokeDisplayClassConstructor(Display::DisplayObject* object);

    // --- Registered classes (Object.registerClass) ---
    bool RegisterClass(const std::optional<std::u16string>& name, Avm1Function* constructor);
    bool TryGetRegisteredClass(int32_t swfVersion, const std::u16string& name, Avm1Function*& constructor) const;
    bool HasRegisteredClasses() const;
    bool IsRegisteredSymbol(const std::u16string& name) const;
    std::optional<std::u16string> FindRegisteredClassName(int32_t swfVersion, Avm1Function* constructor) const;

    // --- Native object factories ---
    void SetObjectFactory(Avm1Object* prototype, std::function<Avm1Object*()>&& factory);
    Avm1Object* CreateObjectForPrototype(Avm1Object* prototype);

    // --- getTimer ---
    double GetTimer();
    void ResetGetTimer() { getTimerCalls = 0, getTimerNudge = 0; }
    void ResetGetTimerCalls() { getTimerCalls = 0; }

    // --- Random numbers ---
    // The next value of the movie's random source (0..2147483647), for the
    // random action and Math.random; an unseeded source takes the movie clock.
    int32_t NextRandom() { return random.Next(utcMicroseconds); }
    Core::SwfFlashRandom random;
    // The movie clock as microseconds since 1970 (the runtime installs it so a
    // replayed session draws the recorded numbers); the system clock when empty.
    std::function<int64_t()> utcMicroseconds;

    // --- Array joins ---
    // The objects being joined now and how deeply joins nest: the inner
    // occurrence of a self-containing array joins to the empty text. Per
    // runtime, as an element's toString may run on a deep-stack thread.
    struct JoinState {
        HashSet<const Avm1Object*> active;
        int32_t depth = 0;
    };
    // Array.join of arrays, and of other array-like objects.
    JoinState arrayJoins;
    JoinState arrayLikeJoins;

    // --- ExternalInterface ---
    // Conversions nest containers to this depth at most; deeper ones become null.
    static constexpr int32_t MaxExternalDepth = 64;
    // Values one conversion makes at most: self-references and script-set
    // array lengths end there (containers past it become null, arrays end).
    static constexpr int64_t DefaultMaxExternalValues = 250000;
    int64_t maxExternalValues = DefaultMaxExternalValues;
    // The values the outermost conversion made so far and how deeply
    // conversions nest (through getters). Per runtime, as a getter's script
    // may run on a deep-stack thread.
    struct ExternalBudget {
        int64_t used = 0;
        int32_t nesting = 0;
    };
    ExternalBudget externalBudget;
    bool AddExternalCallback(const std::u16string& name, Avm1Function* method, const Avm1Value& instance);
    Avm1Value CallExternal(const std::u16string& name, const std::vector<Avm1Value>& arguments);
    bool TryCallInternal(const std::u16string& name, const std::vector<Avm1Value>& arguments, Avm1Value& result);
    SwfExternalValue ToExternalValue(const Avm1Value& value, int32_t depth);
    Avm1Value FromExternalValue(const SwfExternalValue& value, int32_t depth);
    std::function<SwfExternalValue(const std::u16string&, const std::vector<SwfExternalValue>&)> externalCallHandler;
    std::function<bool(const std::u16string&, const std::vector<SwfExternalValue>&, SwfExternalValue&)>
        internalCallHandler;
    Dictionary<std::u16string, Avm1ExternalCallback> externalCallbacks;

    // --- Cross-thread callbacks, flush and shutdown ---
    void PostAsyncCallback(std::function<void()> callback, GcObject* owner);
    void PostToMainThread(std::function<void()> callback);
    void DrainAsyncCallbacks();
    void RegisterDataRequest(Avm1PendingRequest* request);
    void UnregisterDataRequest(Avm1PendingRequest* request);
    void RegisterXmlSocketRequest(Avm1PendingRequest* request);
    void UnregisterXmlSocketRequest(Avm1PendingRequest* request);
    void AddShutdownHandler(std::function<void()> handler, GcObject* keepAlive);
    // The current set's handlers of the stage's events; an empty handler
    // unsubscribes.
    void SetStageViewChangedHandler(const std::function<void()>& handler);
    void SetFocusChangedHandler(const std::function<void(Display::DisplayObject*, Display::DisplayObject*)>& handler);
    // Unsubscribes and drops a set's stage handlers.
    void ResetStageHandlers(Avm1BuiltinSet& set);
    void AddFlushHandler(std::function<void()> handler);
    void RunFlushHandlers();
    void Shutdown();
    bool IsClosed();
    std::size_t PendingAsyncCallbacks();

    std::recursive_mutex asyncMutex;
    bool closed = false;
    std::deque<Avm1AsyncCallback> asyncCallbacks;
    Dictionary<Avm1PendingRequest*, bool> dataRequests;
    Dictionary<Avm1PendingRequest*, bool> xmlSocketRequests;
    std::vector<std::function<void()>> shutdownHandlers;
    std::vector<GcObject*> shutdownKeepAlive;
    std::vector<std::function<void()>> flushHandlers;
    std::function<void(std::function<void()>)> postToMainThread;
    // Work to run once the frame's actions are done: the runtime's post-action
    // queue when set, else the asynchronous callbacks (RunAfterActions).
    std::function<void(std::function<void()>)> runAfterActions;
    void RunAfterActions(std::function<void()> work);
    std::function<void()> notifyUserInput;
    // How many queued callbacks a drain takes (the session recorder installs
    // its own count); the queue length when empty.
    std::function<std::size_t(const std::function<std::size_t()>&)> takeBackgroundWork;
    // Closes the context's LocalConnections and XMLSockets (networking).
    std::function<void()> closeContextConnections;
    // The movie-load queue's pending work and its cancellation (networking).
    std::function<void()> processPendingLoads;
    std::function<void()> cancelAllLoads;
    // Diagnostics sink: (category, message); the log when empty.
    std::function<void(const char*, const std::string&)> warn;

    // --- Script objects of display objects and levels ---
    Avm1Object* WrapDisplayObject(Display::DisplayObject* object);
    bool TryGetScriptObject(Display::DisplayObject* object, Avm1Object*& scriptObject);
    void EnsureScriptObjectPrototype(Display::DisplayObject* object, Avm1Object* scriptObject);
    void AttachPendingPrototypes();
    // A text field's object gets its class's deferred members and listens to itself.
    void PrepareTextFieldObject(Display::DisplayObject* object, Avm1Object* scriptObject);
    // Forgets the script objects of display objects that left the display
    // list: every object whose ancestors end elsewhere than at the root clip
    // or a stage, so removed subtrees go with their removed top.
    void PruneScriptObjects();
    // The script object standing for a display object: its own for clips
    // (and buttons, text fields from SWF 6), else its parent's.
    Avm1Object* ScriptObjectForChild(Display::DisplayObject* object);
    // The clip `_root` means for code of the object: the root clip.
    Display::MovieClip* RootOf(Display::DisplayObject* object);
    // The nearest enclosing clip holding a loaded movie, else the topmost
    // clip below the stage, else the root clip.
    Display::MovieClip* LoadedMovieRootOf(Display::DisplayObject* object);
    // After a movie was loaded into a clip: moves its script object from one
    // builtin MovieClip prototype to the one now serving it (other
    // prototypes, such as registered classes, stay).
    void RebindBuiltinPrototype(Display::DisplayObject* object);
    Display::MovieClip* FindLevel(int32_t level);
    Display::MovieClip* SetLevel(int32_t level, Display::MovieClip* clip);
    // Removes a recorded level and takes its clip off the display list.
    bool RemoveLevel(int32_t level);
    void ClearLevels();
    Dictionary<Display::DisplayObject*, Avm1Object*> scriptObjects;
    // The display builtins' host link and deferred installers (Avm1DisplayMembers).
    std::shared_ptr<Avm1DisplayState> displayState;
    Dictionary<int32_t, Display::MovieClip*> levels;

    // --- Navigation, FS commands and printing ---
    bool GetUrl(const std::u16string& url, const std::u16string& target, int32_t method, bool loadTarget,
                bool loadVariables, bool fromGetUrl2, Display::DisplayObject* source, bool& isFsCommand,
                const std::shared_ptr<std::vector<uint8_t>>& body = nullptr, const std::u16string& contentType = {},
                const Avm1RequestHeaders* headers = nullptr, const std::optional<std::u16string>& originalUrl = {},
                const std::optional<std::u16string>& variables = {});
    bool TryPrintTarget(const std::u16string& url, const std::u16string& target, Display::DisplayObject* base);
    static bool TryParseFsCommand(const std::u16string& url, std::u16string& command);
    MulticastEvent<const Avm1NavigationRequest&> navigationRequested;
    std::function<void(const Avm1NavigationRequest&, bool)> navigationObserver;
    MulticastEvent<const Avm1FsCommandRequest&> fsCommandRequested;
    // Prints the resolved target of a print URL (the runtime resolves the
    // target, renders the page and talks to the printer): (target, base, bitmap).
    std::function<void(const std::u16string&, Display::DisplayObject*, bool)> printTarget;

    // --- Text selections ---
    struct TextSelectionState {
        int32_t anchor = 0;
        int32_t caret = 0;
        bool active = false;
    };
    TextSelectionState& TextSelectionStateOf(Display::TextFieldObject* field);
    // A focus change: the stored selection collapses to the caret and stops
    // being active (no state is made for a field without one).
    void CollapseTextSelection(Display::TextFieldObject* field);
    void SetTextSelection(Display::TextFieldObject* field, int32_t begin, int32_t end);
    bool GetTextSelection(Display::TextFieldObject* field, int32_t& begin, int32_t& end, int32_t& caret);
    bool HasTextSelection(Display::TextFieldObject* field);
    void ResetTextSelection(Display::TextFieldObject* field);
    // After the user changed a field's text (its own onChanged already ran):
    // "onChanged" to the field's other listeners.
    void DispatchTextChanged(Display::TextFieldObject* field);
    // AsBroadcaster's broadcast to an object's _listeners leaving one out
    // (target, event, arguments, left out); installed by the core builtins.
    std::function<void(Avm1Object*, const std::u16string&, const std::vector<Avm1Value>&, Avm1Object*)>
        broadcastMessageExcept;
    // Selections of fields that left the display list go with the pruning of
    // script objects (readers make entries; kept for ever they would hold
    // every field ever read).
    Dictionary<Display::TextFieldObject*, std::shared_ptr<TextSelectionState>> textSelections;

    // --- Drawing surfaces ---
    // The clip's drawing surface, made on first use over its shape child at
    // depth -16384 (placed there when missing); null for a null clip.
    // The running frame's target clip, else the root clip.
    Display::MovieClip* CurrentTargetClip() const;
    Avm1GraphicsSurface* GetGraphicsSurface(Display::MovieClip* clip);
    // A duplicated clip gets its own shape and a copy of the source's drawing.
    void CloneGraphicsSurface(Display::MovieClip* source, Display::MovieClip* copy);
    // Forgets the clip's surface; its shape keeps the last drawing.
    void RemoveGraphicsSurface(Display::MovieClip* clip);

    // --- Input method ---
    // Queues a broadcast of "onIMEComposition" with the text to the IME object.
    void BroadcastImeComposition(const std::u16string& text);
    Avm1Object* imeObject = nullptr;
    // Attaches (null detaches) the host input method: its compositions are
    // broadcast to the IME object. One subscription at most.
    void SetInputMethod(Avm1InputMethod* method);
    Avm1InputMethod* inputMethod = nullptr;
    int32_t imeSubscription = 0;

    // --- Video streams ---
    // Advances every stream that plays or holds queued data; true when any did.
    bool TickNetStreams(double frameIntervalMilliseconds);
    std::vector<Avm1TickableStream*> netStreams;

    // --- Movie loads ---
    // Queues the unloading of what is loaded into the clip, after the loads
    // queued so far (the clip's pending loads are cancelled first). Without
    // a load queue the unload happens at once.
    void EnqueueMovieUnload(Display::MovieClip* clip);
    // Unloads at once (MovieClipLoader.unloadClip); true when something was.
    bool UnloadClip(Display::MovieClip* clip);
    // Carries out a queued unload; the load queue calls it at its record.
    void ApplyQueuedUnload(Display::MovieClip* clip);
    // The URL a clip answers for: the override, else the runtime's answer.
    std::optional<std::u16string> ClipUrl(Display::MovieClip* clip);
    // The movie-load queue's side, installed by the networking builtins:
    // cancel a clip's queued loads; append an unload record (cancelling first).
    std::function<void(Display::MovieClip*)> cancelClipLoads;
    std::function<void(Display::MovieClip*)> enqueueClipUnload;

    // --- Loaded text ---
    // Text of loadVariables, LoadVars, XML and style-sheet loads by the
    // running version, the byte-order mark and System.useCodepage.
    std::u16string DecodeLoadedText(const std::shared_ptr<std::vector<uint8_t>>& bytes);
    // UTF-8 without validation, as old players read it.
    static std::u16string DecodeLenientUtf8(const uint8_t* bytes, std::size_t length);

    // Halts through the interpreter when there is one, else records it.
    void HaltOnProtoLoop();
    std::string lastHaltMessage;

    // --- State ---
    std::array<std::unique_ptr<Avm1BuiltinSet>, 2> builtinSets;
    Avm1BuiltinSet* installingSet = nullptr;
    std::function<void(Avm1Context*)> installBuiltins;
    Avm1InterpreterHooks* interpreter = nullptr;
    Display::MovieClip* rootClip = nullptr;
    // The runtime's stage: the builtin sets' stage handlers subscribe to it.
    Display::Stage* stage = nullptr;
    Avm1RuntimeHost* host = nullptr;
    std::function<double()> ScriptClockMilliseconds;
    std::function<double()> ElapsedMilliseconds;
    uint32_t getTimerCalls = 0;
    int32_t getTimerNudge = 0;
    bool focusRect = true;
    double soundBufferTime = 5.0;
    bool exactSettings = true;
    bool useCodepage = false;
    bool boundsSwf8Seen = false;
    // Focus-change events running now, nested (handlers that move the focus).
    int32_t focusEventDepth = 0;

    // Host callbacks the object model calls.
    std::function<int32_t(Display::MovieClip*)> movieSwfVersion;
    // True while a movie the runtime loads into the clip is not in place yet.
    std::function<bool(Display::MovieClip*)> isClipLoadPending;
    // The mouse in stage twips; the origin without an input source.
    std::function<Types::Vector2()> mousePosition;
    // The URL of the movie a clip shows; an override answers first.
    std::function<std::optional<std::u16string>(Display::MovieClip*)> clipUrl;
    std::function<std::optional<std::u16string>(Display::MovieClip*)> clipUrlOverride;
    std::function<void(Avm1Object*, const std::u16string&, const Avm1Value&)> memberStoreObserver;
    // --- Host callbacks of the runtime (empty until installed; callers fall back) ---
    std::function<void(const std::u16string&)> showSettingsPanel;
    // The runtime's camera and microphone access (null without a runtime).
    Media::SwfCaptureHub* captureHub = nullptr;
    std::function<std::shared_ptr<std::vector<uint8_t>>(const std::u16string&, Display::MovieClip*)> readFileBytes;
    std::function<uint32_t(Display::MovieClip*)> clipBytesTotal;
    std::function<uint32_t(Display::MovieClip*)> clipBytesLoaded;
    std::function<uint32_t(Display::MovieClip*)> loaderProgressBytes;
    // True when a clip takes the focus by the runtime's own rule (button
    // clip events or handlers).
    std::function<bool(Display::MovieClip*)> clipActsAsButton;
    std::function<void(Display::DisplayObject*)> setFocus;
    // True when focus changes of the object concern ActionScript 1/2.
    std::function<bool(Display::DisplayObject*)> isAvm1Content;
    // Told before script moves the focus (null: removed), so the runtime
    // raises its own focus clip events.
    std::function<void(Display::DisplayObject*)> focusChanging;
    std::function<void(Display::MovieClip*)> clearClipContent;
    std::function<void(Display::MovieClip*)> raiseClipDataEvent;
    std::function<void(Display::MovieClip*, const std::optional<std::u16string>&)> setClipUrl;
    std::function<bool(const std::shared_ptr<std::vector<uint8_t>>&)> isMovieOrImageData;
    std::function<std::optional<std::u16string>(Display::MovieClip*)> clipBaseUrl;
    std::function<bool(const std::u16string&)> isLocalConnectionNameConnected;
    std::function<void(const std::u16string&, const std::u16string&, const std::vector<std::vector<uint8_t>>&)>
        sendLocalConnectionMessage;
    std::function<void()> stopAllSounds;
    std::function<Display::DisplayObject*(Display::MovieClip*, const std::u16string&, const std::u16string&, int32_t,
                                          Avm1Object*)>
        attachMovie;
    std::function<Display::DisplayObject*(Display::DisplayObject*, const std::u16string&, int32_t, Avm1Object*)>
        duplicateMovieClip;
    std::function<Display::MovieClip*(Display::MovieClip*, const std::u16string&, int32_t)> createEmptyMovieClip;
    // Makes a text field in the clip at the internal depth (x, y, width,
    // height in pixels) and returns it; null when none was made.
    std::function<Display::TextFieldObject*(Display::MovieClip*, const std::u16string&, int32_t, float, float, float,
                                            float)>
        createTextField;
    std::function<int64_t()> clipActionSequence;
    std::function<void(int64_t)> runClipActionsAfter;
    // Resolves a field's font again after a change of text, format or fonts.
    std::function<void(Display::TextFieldObject*)> refreshTextFieldFont;
    // Rebinds a field to a variable name (none: unbinds); the runtime resets
    // the field's text and binds it now or when the variable can be reached.
    std::function<void(Display::TextFieldObject*, const std::optional<std::u16string>&)> bindTextFieldVariable;
    // Writes a field's text into its bound variable.
    std::function<void(Display::TextFieldObject*)> pushTextFieldVariable;
    // Lays a device-font field out (x, y, width, height in pixels); zero for
    // embedded fonts. Calling it brings the field's metrics up to date.
    std::function<std::array<float, 4>(Display::TextFieldObject*)> deviceTextBounds;
    std::function<std::shared_ptr<Tags::SwfFontCharacter>(int32_t, uint16_t)> fontCharacter;
    // The pixel rectangle BitmapData.draw places a drawing of the object in,
    // for a bitmap of that width and height under the matrix.
    std::function<std::optional<Types::RectInt>(Display::DisplayObject*, int32_t, int32_t, const Types::Matrix2D&)>
        drawBounds;
    std::function<std::shared_ptr<Display::SwfBitmapSurface>(const std::u16string&)> loadLibraryBitmap;
    // A bitmap id of the main movie for a drawing-API bitmap fill; 0 when none.
    std::function<uint16_t(const std::shared_ptr<Display::SwfBitmapSurface>&)> registerFillBitmap;
    std::function<bool(Display::MovieClip*, const std::shared_ptr<std::vector<uint8_t>>&, const std::u16string&)>
        loadMovieIntoClip;
    std::function<bool(Display::MovieClip*)> unloadClipMovie;
    // A clip's construct-pending flag (set while its construct event is
    // delivered): answers it, and clears it when asked to.
    std::function<bool(Display::MovieClip*, bool clear)> clipConstructPending;
    // The export name of a clip's library symbol, if any.
    std::function<std::optional<std::u16string>(Display::MovieClip*)> clipExportName;
    std::function<std::u16string()> getQuality;
    // BitmapData.draw of a display object into a surface under a matrix
    // (translation in twips) and colour transform; the movie runtime, which
    // owns the renderer, installs it. Without it draw draws nothing.
    std::function<void(Display::DisplayObject*, const std::shared_ptr<Display::SwfBitmapSurface>&,
                       const Types::Matrix2D&, const Types::ColorTransform&)>
        drawDisplayObject;
    // Whether drawDisplayObject reaches a renderer now: BitmapData.applyFilter
    // then draws glows, shadows, bevels and maps through it. Empty means no.
    std::function<bool()> rendererDraws;
    // BitmapData.loadBitmap: the surface of a library bitmap by linkage name.
    std::function<std::shared_ptr<Display::SwfBitmapSurface>(const std::u16string&)> loadBitmapSurface;
    // Stage.displayState: the host window's full-screen state and switch,
    // and its last recorded size in pixels (installed by the runtime).
    std::function<bool()> isFullScreen;
    std::function<void(bool)> setFullScreen;
    std::function<Types::Vector2()> windowSize;
    std::function<void(const std::u16string&)> setQuality;

    using IgnoreCaseNames = Dictionary<std::u16string, Avm1Function*, Types::SwfCaseMapping::IgnoreCaseHash,
                                       Types::SwfCaseMapping::IgnoreCaseEqual>;
    using IgnoreCaseOrder = Dictionary<std::u16string, int64_t, Types::SwfCaseMapping::IgnoreCaseHash,
                                       Types::SwfCaseMapping::IgnoreCaseEqual>;
    IgnoreCaseNames registeredClassesBelow7;
    Dictionary<std::u16string, Avm1Function*> registeredClasses7;
    IgnoreCaseOrder registrationOrderBelow7;
    Dictionary<std::u16string, int64_t> registrationOrder7;
    int64_t registrationCount = 0;
    Dictionary<Avm1Object*, std::function<Avm1Object*()>> objectFactories;
};

// The call guard for contexts without an interpreter yet: one running call
// per member id below SWF 7, 65 from SWF 7.
class Avm1GuardedCalls final : public Avm1InterpreterHooks {
public:
    explicit Avm1GuardedCalls(Avm1Context* context) : context(context) {}
    void Halt(const std::string& message) override;
    bool InvokeGuarded(Avm1Function* function, int32_t memberId, const Avm1Value& thisValue,
                       const std::vector<Avm1Value>& arguments, Avm1Value& result) override;

    std::vector<std::string> halts;

private:
    Avm1Context* context;
    std::unordered_map<int32_t, int32_t> running;
};

}  // namespace Veltrane::Avm1
