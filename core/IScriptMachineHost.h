// The seam between the movie runtime and its script machines. The runtime
// calls it where loading, teardown, placing and clip events need a script
// machine; the ActionScript 1/2 and 3 libraries implement it and install a
// factory. Without a host (no script machine built, or a movie without
// scripts) a movie loads and plays with no scripts at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Veltrane {
class GcObject;
}

namespace Veltrane::Display {
class DisplayObject;
class MovieClip;
class TextFieldObject;
}  // namespace Veltrane::Display

namespace Veltrane::Tags {
class SwfFontCharacter;
}

namespace Veltrane::Avm1 {
struct Avm1FsCommandRequest;
struct Avm1NavigationRequest;
}  // namespace Veltrane::Avm1

namespace Veltrane::Core {

class SwfMovieContext;
class SwfRuntime;
struct SwfScriptMenuPart;
struct SwfExternalValue;

// A touch contact as ActionScript 3 receives it (positions in stage twips).
struct SwfTouchDelivery {
    Display::DisplayObject* target = nullptr;
    std::u16string type;
    std::int32_t touchPointId = 0;
    bool primary = false;
    Display::DisplayObject* related = nullptr;
    float stageX = 0.0f;
    float stageY = 0.0f;
    float pressure = 0.0f;
    float sizeX = 0.0f;
    float sizeY = 0.0f;
    bool bubbles = true;
};

// A gesture as ActionScript 3 receives it; the tap position only for press-and-tap.
struct SwfGestureDelivery {
    Display::DisplayObject* target = nullptr;
    std::u16string className;
    std::u16string type;
    std::u16string phase;
    bool bubbles = true;
    float stageX = 0.0f;
    float stageY = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float rotation = 0.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    bool hasTapPosition = false;
    float tapX = 0.0f;
    float tapY = 0.0f;
};

class IScriptMachineHost {
public:
    virtual ~IScriptMachineHost() = default;

    // Last step of a load: sets up the machine the movie declares (ActionScript 3
    // or 1/2). Exceptions propagate out of SwfRuntime::Load.
    virtual void SetUp(SwfRuntime& runtime, bool actionScript3) = 0;
    // First step of a teardown; must not throw.
    virtual void ShutDown(SwfRuntime& runtime) noexcept = 0;
    // ShutDown also ends the worker runtimes the machine hosts, before the
    // machine itself goes, so that no worker message reaches a dead machine.

    // Whether a machine of each kind exists now.
    virtual bool HasAvm1() const = 0;
    virtual bool HasAvm2() const = 0;

    // Placing: the pending DoInitAction blocks of a sprite, run with the new clip.
    virtual void RunInitActionsForSprite(SwfMovieContext& context, std::uint16_t id, Display::MovieClip& clip) = 0;
    // A movie loaded into a clip: the clip answers scripts with a fresh object,
    // then the init actions that run before its first frame run (those of the
    // libraries it imports, in import order).
    virtual void PrepareLoadedMovie(SwfMovieContext&, Display::MovieClip&) {}
    // Placing in ActionScript 3: whether a clip's symbol class derives from
    // Sprite but not from MovieClip (such clips never play).
    virtual bool IsSpriteOnlyClass(SwfMovieContext& context, Display::MovieClip& clip) = 0;

    // Clip events (ActionScript 1/2): the registered constructor waiting for the
    // target, taken once (null when none); the unload handlers pending on it.
    virtual void* TakeRegisteredConstructor(Display::DisplayObject& target) = 0;
    virtual std::int32_t CountUnloadHandlers(Display::DisplayObject& target) = 0;
    // Where the target stands with the class registered for its symbol. The
    // runtime keeps the clips still waiting for a binding and the onLoad calls
    // it holds back; only the machine knows its classes.
    enum class ClassState : std::uint8_t { None, Bound, Constructed };
    virtual ClassState ClassStateOf(Display::DisplayObject& /*target*/) { return ClassState::None; }
    // A timeline placed a button, text field or video (ActionScript 1/2, SWF 6
    // and later): its script object takes its class at once, and a class
    // function a script put in place of the builtin one runs on it.
    virtual void AssignClassPrototype(Display::DisplayObject& /*object*/) {}
    // Rewinding a timeline asks whether a clip it would only pass over could
    // run script as it unloads: the MovieClip prototype handles unload, or a
    // class is registered under one of its symbol's names.
    virtual bool ClipPrototypeHandlesUnload() { return false; }
    virtual bool HasRegisteredClasses() { return false; }
    virtual bool IsRegisteredSymbol(const std::u16string& /*name*/) { return false; }
    // An unloaded clip leaves the machine's tables of clips waiting for their
    // class binding, their constructor or their onLoad.
    virtual void ForgetUnloadedClip(Display::DisplayObject& target) = 0;

    // Duplicating a clip (ActionScript 1/2): the source's drawing, the class
    // registered for the copy's symbol, the init object's members, a waiting
    // registered constructor (true when one ran) and one clip-action block
    // run at once with the clip as target.
    virtual void CloneGraphicsSurface(Display::DisplayObject& source, Display::DisplayObject& copy) = 0;
    virtual void BindRegisteredClass(SwfMovieContext* context, std::uint16_t id, Display::MovieClip& clip) = 0;
    virtual void CopyInitObject(Display::MovieClip& clip, GcObject& initObject) = 0;
    virtual bool RunPendingRegisteredConstructor(Display::MovieClip& clip) = 0;
    virtual void RunClipActions(Display::DisplayObject& clip,
                                const std::shared_ptr<std::vector<std::uint8_t>>& actions) = 0;

    // Fonts of text fields in ActionScript 3 movies (fonts registered by
    // scripts and embedded in the movie), by name and style.
    virtual std::shared_ptr<Tags::SwfFontCharacter> ResolveScriptFont(Display::TextFieldObject& field,
                                                                      const std::u16string& name, bool bold,
                                                                      bool italic, std::int32_t& movieIndex) = 0;

    // The host's subscriptions to ActionScript 1/2 navigation and fscommand
    // requests, mirrored into the machine's own events. Ids start at 1; 0
    // means the machine took no subscription.
    using NavigationHandler = std::function<void(const Avm1::Avm1NavigationRequest&)>;
    using FsCommandHandler = std::function<void(const Avm1::Avm1FsCommandRequest&)>;
    virtual std::int32_t AddNavigationHandler(NavigationHandler handler) = 0;
    virtual void RemoveNavigationHandler(std::int32_t id) = 0;
    // The runtime's own handler, subscribed after the host's for the machine's
    // lifetime: the URLs of getURL into a window that the sandbox allows (a
    // refused one is not reported twice).
    using WindowNavigationHandler = std::function<void(const std::u16string& url)>;
    virtual void AddDefaultNavigationHandler(WindowNavigationHandler) {}
    // A new ExternalInterface handler of the host page reaches the live machine.
    using ExternalCallHandler =
        std::function<SwfExternalValue(const std::u16string&, const std::vector<SwfExternalValue>&)>;
    virtual void SetExternalCallHandler(const ExternalCallHandler&) {}
    virtual std::int32_t AddFsCommandHandler(FsCommandHandler handler) = 0;
    virtual void RemoveFsCommandHandler(std::int32_t id) = 0;

    // --- Frame loop ---
    // The defaults are what a machine without the step does, so a machine
    // built before the frame loop keeps working.
    // Work queued for the runtime's thread (main-thread actions, async
    // callbacks); returns how many items ran.
    virtual std::size_t DrainQueuedWork(SwfRuntime&) { return 0; }
    // Runs the script-side post actions of a frame (queued clip actions).
    virtual void RunPostActions(SwfRuntime&) {}
    // Bracket one update's script work (a movie frame, the post actions before
    // the frames): script time-outs count from the outermost begin. They nest.
    virtual void BeginScriptUpdate() {}
    virtual void EndScriptUpdate() {}
    // Start of each movie frame, before its timeline and scripts: the
    // machine drops what the previous frame's scripts left in flight.
    virtual void BeginMovieFrame() {}
    // Advances the timelines the script way; false leaves the plain advance of
    // the root to the runtime.
    virtual bool AdvanceTimelines(SwfRuntime&) { return false; }
    // The script phases after the advance (enter frame, frame scripts, timers
    // by |periodMs|, exit frame).
    virtual void RunFramePhases(SwfRuntime&, double /*periodMs*/) {}
    // Whether slow frames are skipped (the ActionScript 3 execution options):
    // the frame loop then times each frame and caps the frames of a tick.
    virtual bool SkipsSlowFrames() { return false; }
    // Time the scripts held the movie clock back in this update, in milliseconds.
    virtual double HeldTimeMilliseconds() { return 0.0; }
    // Idle work until the steady-clock deadline (nanoseconds).
    virtual void RunIdleWork(SwfRuntime&, std::int64_t /*deadline*/, bool /*allowVmIdle*/) {}

    // --- ActionScript 3 timeline children ---
    // "instance" and the machine's counter; empty without ActionScript 3.
    virtual std::u16string NextInstanceName() { return {}; }
    // "removed" (and "removedFromStage" through the subtree when it was on the stage).
    virtual void DispatchRemoved(Display::DisplayObject&) {}
    // The parent's instance property for a child its timeline still holds.
    virtual void AssignTimelineInstanceName(Display::MovieClip&, Display::DisplayObject&) {}
    // The pending frame scripts of a clip and its subtree.
    virtual void RunFrameScriptsTree(Display::DisplayObject&) {}
    // Parentless objects waiting for their frame scripts, handed over once.
    virtual std::vector<Display::DisplayObject*> TakeParentlessAwaitingScripts() { return {}; }

    // --- Text input and keys ---
    // The selection a machine keeps for a field; false when it keeps none.
    virtual bool GetTextSelection(Display::TextFieldObject&, std::int32_t& /*begin*/, std::int32_t& /*end*/,
                                  std::int32_t& /*caret*/) {
        return false;
    }
    // False when the machine keeps no selection (the runtime keeps it then).
    virtual bool SetTextSelection(Display::TextFieldObject&, std::int32_t /*begin*/, std::int32_t /*end*/) {
        return false;
    }
    // ActionScript 3 "textInput"; false when a listener prevented the default.
    virtual bool DispatchTextInput(Display::TextFieldObject&, const std::u16string&) { return true; }
    // The field's text changed (variable write, onChanged, "change").
    virtual void NotifyTextChanged(Display::TextFieldObject&) {}
    // ActionScript 3 key event; true when a listener prevented the default.
    virtual bool DispatchKeyboardEvent(bool /*down*/, std::int32_t /*keyCode*/, std::int32_t /*charCode*/,
                                       std::int32_t /*location*/, bool /*repeat*/) {
        return false;
    }
    // ActionScript 3 soft-keyboard event; false when a listener prevented its default.
    virtual bool DispatchSoftKeyboardEvent(Display::DisplayObject*, const std::u16string& /*type*/,
                                           const std::u16string& /*trigger*/) {
        return true;
    }
    // ActionScript 1/2: the truth of a member of the object's script object
    // ("tabEnabled", "tabChildren"); none without one or when it is undefined.
    virtual std::optional<bool> GetScriptFlag(Display::DisplayObject&, const std::u16string& /*name*/) {
        return std::nullopt;
    }
    // ActionScript 3 "keyFocusChange" before Tab or an arrow key moves the
    // focus; true when a listener prevented the move.
    virtual bool DispatchKeyFocusChange(Display::DisplayObject* /*current*/, Display::DisplayObject* /*next*/,
                                        bool /*shift*/, std::int32_t /*keyCode*/) {
        return false;
    }
    // ActionScript 3: the truth of the object's needsSoftKeyboard property;
    // false when it has no script object.
    virtual bool NeedsSoftKeyboard(Display::DisplayObject&) { return false; }
    // ActionScript 1/2 keyPress of buttons and clips below the root; true when handled.
    virtual bool DispatchKeyPress(SwfRuntime&, std::uint8_t /*code*/) { return false; }
    // ActionScript 1/2 global input: KeyDown and KeyUp reach the Key listeners
    // (the runtime raised the clip events); MouseMove, MouseDown and MouseUp
    // reach every clip of the tree and the Mouse listeners.
    virtual void DispatchAvm1GlobalEvent(SwfRuntime&, std::uint32_t /*code*/) {}
    // A focused button or clip activated by Space or Enter (press, then release).
    virtual void ActivateByKey(SwfRuntime&, Display::DisplayObject&) {}
    // ActionScript 1/2 button handler event (such as onKeyDown of the focused
    // button) queued for the next post-action run; other objects are ignored.
    virtual void QueueAvm1ButtonEvent(SwfRuntime&, Display::DisplayObject& /*button*/, std::uint32_t /*code*/) {}

    // --- Pointer ---
    // ActionScript 3 mouse event at a target.
    virtual void DispatchMouseEvent(Display::DisplayObject& /*target*/, const std::u16string& /*type*/,
                                    bool /*bubbles*/, std::int32_t /*delta*/, std::int32_t /*clickCount*/,
                                    Display::DisplayObject* /*related*/) {}
    // ActionScript 1/2 pointer event (buttons and clips with button handlers).
    virtual void DeliverAvm1PointerEvent(SwfRuntime&, Display::DisplayObject&, std::uint32_t /*code*/) {}
    // An ActionScript 3 sprite with buttonMode and enabled both true.
    virtual bool InButtonMode(Display::MovieClip&) { return false; }
    // ActionScript 3 "mouseLeave" at the stage.
    virtual void DispatchMouseLeave() {}
    // ActionScript 3 "mouseFocusChange" for a pressed target; the machine
    // moves the focus unless a listener prevents it.
    virtual void DispatchMouseFocusChange(Display::DisplayObject& /*target*/) {}
    // Whether the target (the stage for none) or an ancestor listens for
    // "rightMouseDown", "rightMouseUp" or "rightClick": the movie then handles
    // the right button itself and the player's menu stays closed.
    virtual bool HasRightButtonListener(Display::DisplayObject* /*target*/) { return false; }
    // ActionScript 3 "contextMenu" before the player's menu opens, when the
    // target wants it; the machine swallows what the listeners throw.
    virtual void DispatchContextMenuEvent(Display::DisplayObject& /*target*/) {}
    // The input mode a script gave the Multitouch class; none when no script did.
    virtual std::optional<std::u16string> ScriptMultitouchInputMode() { return std::nullopt; }
    // ActionScript 3 touch and gesture events (ActionScript 1/2 has none:
    // its movies see touch only as the pointer the input manager emulates).
    virtual void DispatchTouchEvent(const SwfTouchDelivery&) {}
    virtual void DispatchGestureEvent(const SwfGestureDelivery&) {}

    // --- Text links ---
    // "asfunction:" links (ActionScript 1/2) with the field's parent clip.
    virtual void ExecuteTextLink(Display::MovieClip&, const std::u16string& /*rest*/) {}
    // "event:" links (ActionScript 3).
    virtual void DispatchLinkEvent(Display::TextFieldObject&, const std::u16string& /*rest*/) {}
    // Other links of ActionScript 1/2 fields: a getURL of the parent clip.
    virtual void GetUrl(Display::MovieClip&, const std::u16string& /*url*/, const std::u16string& /*target*/) {}

    // --- Context menus ---
    // The movie's part of the menu for a target (its custom items and
    // built-in wishes); false when the movie has no script machine for menus.
    virtual bool CollectContextMenu(SwfRuntime&, Display::DisplayObject* /*target*/, SwfScriptMenuPart& /*part*/) {
        return false;
    }

    // ActionScript 3 clipboard event of a menu's text item ("cut", "copy",
    // "paste", "clear", "selectAll") at the focused object, else at the
    // field; true when a listener prevented the player's own command.
    virtual bool DispatchClipboardEvent(const std::u16string& /*type*/, Display::DisplayObject& /*field*/) {
        return false;
    }

    // --- Saves ---
    // ActionScript 1/2: the flush handlers that write the SharedObjects.
    virtual void FlushAvm1Saves() {}
    // ActionScript 3: the shutdown callback, when one is installed.
    virtual void RunAvm2Shutdown() {}

    // --- Host state ---
    virtual void DispatchActivation(bool /*active*/) {}
    // "fullScreen" (ActionScript 3) or the "Stage" listeners' "onFullScreen".
    virtual void DispatchFullScreen(bool /*fullScreen*/) {}
    // Calls a method of the root's script object; false when there is none to call.
    virtual bool CallRootMethod(const std::u16string& /*name*/, const double* /*argument*/) { return false; }
};

// Makes the host of one runtime; installed by the script-machine libraries.
using ScriptMachineHostFactory = std::unique_ptr<IScriptMachineHost> (*)(SwfRuntime& runtime);

}  // namespace Veltrane::Core
