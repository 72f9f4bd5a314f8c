// The seam between the movie runtime and its script machines. The runtime
// calls it where loading, teardown, placing and clip events need a script
// machine; the ActionScript 1/2 and 3 libraries implement it and install a
// factory. Without a host (no script machine built, or a movie without
// scripts) a movie loads and plays with no scripts at all.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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
    // Placing in ActionScript 3: whether a clip's symbol class derives from
    // Sprite but not from MovieClip (such clips never play).
    virtual bool IsSpriteOnlyClass(SwfMovieContext& context, Display::MovieClip& clip) = 0;

    // Clip events (ActionScript 1/2): the registered constructor waiting for the
    // target, taken once (null when none); the unload handlers pending on it;
    // whether its onLoad is dispatched now.
    virtual void* TakeRegisteredConstructor(Display::DisplayObject& target) = 0;
    virtual std::int32_t CountUnloadHandlers(Display::DisplayObject& target) = 0;
    virtual bool ShouldDispatchOnLoad(Display::DisplayObject& target) = 0;
    // Whether the target's class binding waits for its Construct event (the
    // binding and its constructor are then queued with that event).
    virtual bool WaitsForClassBinding(Display::DisplayObject& target) = 0;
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
    virtual void RunClipActions(Display::DisplayObject& clip, const std::shared_ptr<std::vector<std::uint8_t>>& actions) = 0;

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
    virtual std::int32_t AddFsCommandHandler(FsCommandHandler handler) = 0;
    virtual void RemoveFsCommandHandler(std::int32_t id) = 0;
};

// Makes the host of one runtime; installed by the script-machine libraries.
using ScriptMachineHostFactory = std::unique_ptr<IScriptMachineHost> (*)(SwfRuntime& runtime);

}  // namespace Veltrane::Core
