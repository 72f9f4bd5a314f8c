// The ActionScript 1/2 machine as the movie runtime sees it: one context and
// its interpreter per runtime, made when a movie that is not ActionScript 3
// loads. Install() makes the runtime build it.
//
// Besides the set-up it runs the runtime's clip-action queues (frame actions,
// clip events, button conditions, keyPress), the frame's timers and the
// pointer and key deliveries of ActionScript 1/2 content.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "avm1/Avm1Value.h"
#include "base/HashSet.h"

#include "core/IScriptMachineHost.h"

namespace Veltrane::Core {
struct ClipActionRecord;
class SwfStartupWrapperTracker;
class SwfDataTransfer;
}  // namespace Veltrane::Core

namespace Veltrane::Tags {
class SwfButtonCharacter;
class SwfMovie;
}  // namespace Veltrane::Tags

namespace Veltrane::Display {
class ButtonObject;
class DisplayObjectContainer;
class SwfBitmapSurface;
}  // namespace Veltrane::Display

namespace Veltrane::Avm1 {

class Avm1Context;
class Avm1Function;
class Avm1InputMethod;
class Avm1Interpreter;
class Avm1KeyInput;
class Avm1MovieLoadQueue;
class Avm1Object;
class Avm1RuntimeHost;

class Avm1ScriptMachineHost final : public Core::IScriptMachineHost {
public:
    explicit Avm1ScriptMachineHost(Core::SwfRuntime& runtime);
    ~Avm1ScriptMachineHost() override;

    // Installs the factory every runtime uses from now on. SharedObjects are
    // kept below |saveDirectory| (empty: the store's own folder).
    static void Install(std::string saveDirectory = {});
    static std::unique_ptr<Core::IScriptMachineHost> Create(Core::SwfRuntime& runtime);
    // Points the root installer's slots and the builtin groups' hooks at
    // each other (every group is linked into this library).
    static void ConnectBuiltinGroups();

    void SetUp(Core::SwfRuntime& runtime, bool actionScript3) override;
    void ShutDown(Core::SwfRuntime& runtime) noexcept override;
    bool HasAvm1() const override { return interpreter_ != nullptr; }
    bool HasAvm2() const override { return false; }
    void RunInitActionsForSprite(Core::SwfMovieContext& context, std::uint16_t id, Display::MovieClip& clip) override;
    bool IsSpriteOnlyClass(Core::SwfMovieContext&, Display::MovieClip&) override { return false; }
    void* TakeRegisteredConstructor(Display::DisplayObject& target) override;
    std::int32_t CountUnloadHandlers(Display::DisplayObject& target) override;
    ClassState ClassStateOf(Display::DisplayObject& target) override;
    void AssignClassPrototype(Display::DisplayObject& object) override;
    bool ClipPrototypeHandlesUnload() override;
    bool HasRegisteredClasses() override;
    bool IsRegisteredSymbol(const std::u16string& name) override;
    void ForgetUnloadedClip(Display::DisplayObject& target) override;
    void CloneGraphicsSurface(Display::DisplayObject& source, Display::DisplayObject& copy) override;
    void PrepareLoadedMovie(Core::SwfMovieContext& context, Display::MovieClip& clip) override;
    void BindRegisteredClass(Core::SwfMovieContext* context, std::uint16_t id, Display::MovieClip& clip) override;
    // attachMovie binds by the name it was given before any other export of the id.
    void BindRegisteredClass(Core::SwfMovieContext* context, std::uint16_t id, Display::MovieClip& clip,
                             const std::u16string& exportName);
    void CopyInitObject(Display::MovieClip& clip, GcObject& initObject) override;
    bool RunPendingRegisteredConstructor(Display::MovieClip& clip) override;
    // Runs one block with the clip as target and this.
    void RunClipActions(Display::DisplayObject& clip,
                        const std::shared_ptr<std::vector<std::uint8_t>>& actions) override;
    std::shared_ptr<Tags::SwfFontCharacter> ResolveScriptFont(Display::TextFieldObject&, const std::u16string&, bool,
                                                              bool, std::int32_t&) override {
        return nullptr;
    }
    std::int32_t AddNavigationHandler(NavigationHandler handler) override;
    void RemoveNavigationHandler(std::int32_t id) override;
    void AddDefaultNavigationHandler(WindowNavigationHandler handler) override;
    void SetExternalCallHandler(const ExternalCallHandler& handler) override;
    std::int32_t AddFsCommandHandler(FsCommandHandler handler) override;
    void RemoveFsCommandHandler(std::int32_t id) override;

    // --- Frame loop ---
    std::size_t DrainQueuedWork(Core::SwfRuntime& runtime) override;
    void RunPostActions(Core::SwfRuntime& runtime) override;
    void BeginScriptUpdate() override;
    void EndScriptUpdate() override;
    void BeginMovieFrame() override;
    void RunFramePhases(Core::SwfRuntime& runtime, double periodMs) override;
    // Frame start: the frame's getTimer bookkeeping; the runtime advances the timelines.
    bool AdvanceTimelines(Core::SwfRuntime& runtime) override;

    // --- Keys, pointer, text ---
    bool DispatchKeyPress(Core::SwfRuntime& runtime, std::uint8_t code) override;
    void ActivateByKey(Core::SwfRuntime& runtime, Display::DisplayObject& object) override;
    void QueueAvm1ButtonEvent(Core::SwfRuntime& runtime, Display::DisplayObject& button, std::uint32_t code) override;
    // Key listeners (KeyDown, KeyUp), or the clip tree and Mouse listeners (mouse codes).
    void DispatchAvm1GlobalEvent(Core::SwfRuntime& runtime, std::uint32_t code) override;
    void DeliverAvm1PointerEvent(Core::SwfRuntime& runtime, Display::DisplayObject& target,
                                 std::uint32_t code) override;
    bool GetTextSelection(Display::TextFieldObject& field, std::int32_t& begin, std::int32_t& end,
                          std::int32_t& caret) override;
    bool SetTextSelection(Display::TextFieldObject& field, std::int32_t begin, std::int32_t end) override;
    void NotifyTextChanged(Display::TextFieldObject& field) override;
    // Tab order: tabEnabled, tabChildren and the like as the object's script sees them.
    std::optional<bool> GetScriptFlag(Display::DisplayObject& object, const std::u16string& name) override;
    void ExecuteTextLink(Display::MovieClip& clip, const std::u16string& rest) override;
    void GetUrl(Display::MovieClip& clip, const std::u16string& url, const std::u16string& target) override;

    // --- Saves and host state ---
    void FlushAvm1Saves() override;
    void DispatchActivation(bool active) override;
    void DispatchFullScreen(bool fullScreen) override;
    bool CallRootMethod(const std::u16string& name, const double* argument) override;
    // The menu object of the clip, button or text field under the pointer (or
    // of one of its parents): its onSelect runs now, its custom items run
    // their onSelect when chosen.
    bool CollectContextMenu(Core::SwfRuntime& runtime, Display::DisplayObject* target,
                            Core::SwfScriptMenuPart& part) override;
    // Calls the menu's or item's onSelect(owner, itself) as a user's action.
    void InvokeMenuSelect(Avm1Object* self, Avm1Object* owner);
    // A script-set customItems length above this is read as this.
    static constexpr double kMaxMenuItemsRead = 4096;

    Avm1Context* Context() const { return context_; }
    // True while script runs for a click or a key of the user (the clipboard needs one).
    bool UserGestureActive() const { return userGestureDepth_ > 0; }
    // The root's startup-wrapper tracker, owned by the runtime (null before set-up).
    Core::SwfStartupWrapperTracker* StartupWrapper() const { return startupWrapper_; }
    Avm1Interpreter* Interpreter() const { return interpreter_.get(); }
    // Loads of content into clips and levels (null before set-up).
    Avm1MovieLoadQueue* LoadQueue() const { return loadQueue_; }
    // A text file for a script object (StyleSheet.load): see Avm1RuntimeHost::LoadText.
    bool LoadText(const std::u16string& url, Display::MovieClip* base, Avm1Object* keepAlive,
                  std::function<void(bool, const std::shared_ptr<std::vector<std::uint8_t>>&)> completion);
    // A loaded image's bytes as a surface; null when they do not decode.
    static std::shared_ptr<Display::SwfBitmapSurface> DecodeLoadedImage(const std::vector<std::uint8_t>& bytes);

    // --- Clip actions (the queue records and the event methods) ---
    // Runs one queue record: the owner-activity rule, then its kind.
    void ExecuteClipAction(const Core::ClipActionRecord& record);
    // The early DoInitAction blocks of a movie and of the libraries it
    // imports, in import order (each movie once per walk; each block and
    // sprite once per movie context).
    void RunMovieInitActions(Core::SwfMovieContext* context, Display::MovieClip* clip, HashSet<std::int32_t>& visited,
                             bool final, std::int32_t depth = 0);
    void RunInitActionRange(Core::SwfMovieContext* context, Display::MovieClip* clip, std::int32_t first,
                            std::int32_t end, bool skipFirstFrameBlocks);
    static constexpr std::int32_t kMaxInitActionImportDepth = 64;
    // Runs, in queue order, the initialisation and then the construction
    // records queued after |marker| (clips a script made while it ran);
    // nothing when such a run is already going on.
    void RunClipActionsQueuedSince(std::uint64_t marker);
    // Whether the record's owner still counts as being on the stage.
    bool IsActionOwnerActive(Display::DisplayObject* owner) const;
    // The clip's or button's handler ("onPress"...) for an event code, with
    // the object as this; nothing for codes without a handler name.
    void RunClipEventMethod(Display::DisplayObject& target, std::uint32_t code);
    // Why the host does not open a URL a script of the movie at |movieUrl|
    // asked for; empty when it may. Script URLs (javascript: and the like)
    // never open; local files do not open for a remote movie; schemes other
    // than http, https, mailto and file are not opened.
    static std::string NavigationRefusal(const std::u16string& movieUrl, const std::u16string& url);
    // BitmapData.loadBitmap: a new surface over the first bitmap exported
    // under the name by the runtime's movies in load order; null for none.
    static std::shared_ptr<Display::SwfBitmapSurface> LoadExportedBitmap(Core::SwfRuntime& runtime,
                                                                         const std::u16string& name);
    // The handler name of a clip-event code; null for codes without one.
    static const char16_t* EventMethodName(std::uint32_t code);
    // Records above this many in one drain wait for the next one: a script
    // that keeps queueing (a frame that goes to itself) cannot hang a tick.
    static constexpr std::size_t kMaxRecordsPerDrain = 100000;

    // --- Buttons and clip pointer events ---
    // A movie clip that acts as a button: button clip actions or a handler.
    bool IsButtonLikeClip(Display::MovieClip& clip);
    // The clip has clip actions or a handler function for the code.
    bool HasClipHandler(Display::MovieClip& clip, std::uint32_t code);
    // The object's "enabled" read as a flag; undefined counts as true.
    bool IsEnabled(Display::DisplayObject& object);
    // Queues the button's condition actions for a pointer code; the condition
    // bits it selected (button sounds use them).
    std::uint32_t RunButtonConditionActions(Display::ButtonObject& button, std::uint32_t code);
    void QueueButtonEvent(Display::ButtonObject& button, std::uint32_t code);
    // Clip events of the tree under a container; children before the container.
    void BroadcastClipEventToTree(Display::DisplayObjectContainer& container, std::uint32_t code);
    // MouseMove, MouseDown, MouseUp to every clip and the Mouse listeners.
    void OnGlobalMouseEvent(std::uint32_t code);
    // Drag events while the primary button holds a press reach menu buttons
    // and clips, and what holds the pressed object; others are dropped.
    bool PassesDragFilter(Core::SwfRuntime& runtime, Display::DisplayObject& target, std::uint32_t code);
    // The input manager's over target becomes |object|: RollOut to the old
    // one, RollOver to the new (buttons and clips).
    void SetAvm1OverTarget(Display::DisplayObject* object, bool runPostActions);
    // A clip's own "hitArea" member when it names a movie clip.
    Display::DisplayObject* HitAreaOf(Display::MovieClip& clip);
    // The condition bits a pointer code selects of a button (0 for others).
    static std::uint32_t ButtonConditionBits(std::uint32_t code, bool trackAsMenu, bool pressedHere);
    // The DefineButtonSound slot of a transition (1, 2, 4, 8); -1 for others.
    static std::int32_t ButtonSoundSlot(std::uint32_t transition);
    void PlayButtonStateSound(std::int32_t movieId, const Tags::SwfButtonCharacter& character,
                              std::uint32_t transition);
    bool QueueButtonKeyPressActions(Display::ButtonObject& button, std::uint8_t code);
    bool QueueClipKeyPressActions(Display::MovieClip& clip, std::uint8_t code);

    // Text fields whose variable names a member: the member's stores show in
    // the field and the user's edits are written back.
    void OnMemberAssigned(Avm1Object* owner, const std::u16string& name, const Avm1Value& value);
    bool TryBindTextFieldVariable(Display::TextFieldObject& field, bool pushInitial);
    // Binds the variable fields in a subtree (placed clips, new buttons).
    void BindTextFieldVariablesIn(Display::DisplayObject& object);
    // Once per frame: drops bindings that left the stage, retries waiting fields.
    void UpdateTextFieldBindings();
    bool WriteTextFieldVariable(Display::TextFieldObject& field);
    // TextField.variable: the old binding goes, a field of a tag shows its
    // initial text again, and the new variable binds (or waits).
    void SetTextFieldVariable(Display::TextFieldObject& field, const std::optional<std::u16string>& variable);

private:
    // Marks the script a user's click or key runs.
    struct UserGestureScope {
        UserGestureScope(Avm1ScriptMachineHost& host, bool active) : host(host), active(active) {
            if (active) ++host.userGestureDepth_;
        }
        ~UserGestureScope() {
            if (active) --host.userGestureDepth_;
        }
        UserGestureScope(const UserGestureScope&) = delete;
        UserGestureScope& operator=(const UserGestureScope&) = delete;
        Avm1ScriptMachineHost& host;
        bool active;
    };
    class RuntimeServices;
    class RuntimeInputMethod;
    class ClassBindings;
    class TextBindings;
    ClassBindings* Bindings();
    // The symbol name a clip's class is registered under ("" for none).
    std::u16string LinkageName(Core::SwfMovieContext* movieContext, std::uint16_t id, Display::MovieClip& clip,
                               std::shared_ptr<Tags::SwfMovie>& movie, const std::u16string& given = {});
    TextBindings* FieldBindings();
    void CallMethod(Avm1Function* function, Avm1Object* self, const std::vector<Avm1Value>& arguments, bool construct);
    Avm1Object* ResolveVariableOwner(Display::TextFieldObject& field, const std::u16string& path);
    void SetFieldText(Display::TextFieldObject& field, const Avm1Value& value);
    void InstallHostCallbacks();
    // Text, display, stage, bitmap, input-method and core-builtin services.
    void InstallRuntimeCallbacks();
    // Loading, network and navigation: the load queue, the loaded-content
    // slots and the interpreter's load routing.
    void InstallLoadingCallbacks();
    bool PlaceLoadedContent(Display::MovieClip* clip, const std::shared_ptr<std::vector<std::uint8_t>>& bytes,
                            const std::u16string& url);
    void SetRootVariables();
    Avm1Object* ScriptObjectOf(Display::DisplayObject* object);
    void RunBlock(Display::DisplayObject* target, const std::shared_ptr<std::vector<std::uint8_t>>& actions);

    Core::SwfRuntime& runtime_;
    Avm1Context* context_ = nullptr;
    std::unique_ptr<Avm1Interpreter> interpreter_;
    std::unique_ptr<Avm1KeyInput> keyInput_;
    std::unique_ptr<Avm1RuntimeHost> runtimeHost_;
    std::unique_ptr<Avm1InputMethod> inputMethod_;
    Core::SwfStartupWrapperTracker* startupWrapper_ = nullptr;
    ClassBindings* bindings_ = nullptr;
    TextBindings* textBindings_ = nullptr;
    Avm1MovieLoadQueue* loadQueue_ = nullptr;
    // Text loads under way: each pins its script object until it completes or the machine shuts down.
    struct TextLoad {
        std::shared_ptr<Core::SwfDataTransfer> transfer;
        Avm1Object* keepAlive = nullptr;
    };
    std::vector<std::shared_ptr<TextLoad>> textLoads_;
    void CancelTextLoads();
    // The button the last press went to (compared only, never followed).
    const Display::DisplayObject* lastPressedButton_ = nullptr;
    bool draining_ = false;
    bool runningQueuedSince_ = false;
    std::int32_t userGestureDepth_ = 0;
    std::uint64_t boundListVersion_ = 0;
    std::uint64_t sequence_ = 0;
    static inline std::string saveDirectory_;
};

}  // namespace Veltrane::Avm1
