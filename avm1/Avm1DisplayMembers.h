// How the ActionScript 1/2 display classes attach their members: methods
// that only act on a movie clip, native accessors that act on the display
// object behind `this`, the common "opaqueBackground" property, member
// installers deferred until a class is first used, and the argument and
// target conventions every display native shares.
//
// The display natives reach the movie runtime through Avm1DisplayHost (the
// context's displayHost); a context without one answers every creation
// request with nothing, and target paths are then resolved on the display
// list alone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "avm1/Avm1Function.h"
#include "avm1/Avm1Value.h"
#include "base/Dictionary.h"

namespace Veltrane::Display {
class DisplayObject;
class MovieClip;
class SwfBitmapSurface;
}  // namespace Veltrane::Display

namespace Veltrane::Avm1 {

class Avm1Context;
class Avm1Object;

// What the display natives need of the movie runtime. Every operation has a
// "not taken" default, so a context without a runtime stays usable.
class Avm1DisplayHost {
public:
    virtual ~Avm1DisplayHost() = default;
    // attachMovie: a new object for the linkage name placed at the internal
    // depth, or null when no symbol is exported under that name.
    virtual Display::DisplayObject* AttachMovie(Display::MovieClip* parent, const std::u16string& linkage,
                                                const std::u16string& name, int32_t depth, Avm1Object* initObject);
    virtual Display::DisplayObject* DuplicateClip(Display::DisplayObject* source, const std::u16string& name,
                                                  int32_t depth, Avm1Object* initObject);
    virtual Display::MovieClip* CreateEmptyClip(Display::MovieClip* parent, const std::u16string& name, int32_t depth);
    // True while a movie load into the clip is under way.
    virtual bool IsLoadInProgress(Display::MovieClip* clip);
    // Bytes of the clip's movie; 0 when unknown.
    virtual uint32_t BytesTotal(Display::MovieClip* clip);
    virtual uint32_t BytesLoaded(Display::MovieClip* clip);
    // A target (a path text or a script object of a display object) relative
    // to `base`; the interpreter's rules when it serves them, else the display
    // list's path rules. Null when nothing is found.
    virtual Display::DisplayObject* ResolveTarget(Avm1Context* context, const Avm1Value& target,
                                                  Display::DisplayObject* base);
};

// The side tables behind MovieClip "tabIndex" on level clips (defined with
// the display-surface members).
struct Avm1TabIndexTables;

// The display builtins' state of one context (Avm1Context::displayState).
struct Avm1DisplayState {
    std::shared_ptr<Avm1DisplayHost> host;
    // Deferred member installers by prototype.
    Dictionary<Avm1Object*, std::shared_ptr<std::vector<std::function<void()>>>> deferred;
    // The texture-cache id of a BitmapData value for bitmap fills, 0 for none
    // (installed with the BitmapData class).
    std::function<uint16_t(Avm1Context*, const Avm1Value&)> bitmapIdOf;
    // The pixels of a BitmapData value that is not disposed, else null (attachBitmap).
    std::function<std::shared_ptr<Display::SwfBitmapSurface>(const Avm1Value&)> bitmapSurfaceOf;
    // The interpreter's target resolution (a path or a script object relative
    // to a base object); the display host answers while it is empty.
    std::function<Display::DisplayObject*(Avm1Context*, const Avm1Value&, Display::DisplayObject*)> resolveTarget;
    // Made on the first "tabIndex" store into a level clip.
    std::shared_ptr<Avm1TabIndexTables> tabIndexTables;
};

class Avm1DisplayMembers {
public:
    // A clip method: the clip is never null.
    using ClipMethod = std::function<Avm1Value(Display::MovieClip*, Avm1Context*, const std::vector<Avm1Value>&)>;
    using DisplayGetter = std::function<Avm1Value(Display::DisplayObject*)>;
    using DisplaySetter = std::function<void(Display::DisplayObject*, const Avm1Value&, Avm1Context*)>;
    using DeferredInstaller = std::function<void()>;

    // Argument i, or undefined past the end.
    static const Avm1Value& Argument(const std::vector<Avm1Value>& arguments, std::size_t index);

    // The display object behind a script value: a movie-clip object's clip,
    // another display object's wrapper's object; null for anything else.
    static Display::DisplayObject* DisplayObjectOf(const Avm1Value& value);
    // Only movie-clip objects give a clip.
    static Display::MovieClip* ClipOf(const Avm1Value& value);

    // A native method (not enumerable; gated from `minVersion` when above 5).
    static Avm1Function* AddMethod(Avm1Object* prototype, const std::u16string& name, Avm1NativeMethod native,
                                   Avm1Context* context, int32_t minVersion);
    // A method that runs only with a movie clip as `this` (undefined otherwise).
    static Avm1Function* AddClipMethod(Avm1Object* prototype, const std::u16string& name, ClipMethod method,
                                       Avm1Context* context, int32_t minVersion);
    // A native accessor acting on the display object behind `this`; reads give
    // undefined and writes do nothing when there is none.
    static void DefineDisplayProperty(Avm1Object* prototype, const std::u16string& name, DisplayGetter getter,
                                      DisplaySetter setter, Avm1Context* context, int32_t minVersion);
    // "opaqueBackground" (SWF 8).
    static void InstallCommonDisplayProperties(Avm1Object* prototype, Avm1Context* context);

    // Installers queued per prototype and run once, in queue order, at the
    // first use of the class. The queue lives with the context; an installer
    // queued while its prototype's list runs waits for the next run.
    static void AddDeferredInstaller(Avm1Context* context, Avm1Object* prototype, DeferredInstaller installer);
    static void RunDeferredInstallers(Avm1Context* context, Avm1Object* prototype);

    // The boolean argument rule of the display natives: undefined and null
    // false, numbers true unless 0 or NaN, objects true, strings by version.
    static bool ToBooleanArgument(const Avm1Value& value, Avm1Context* context);
    // Text of a value: strings unchanged, others through ToString.
    static std::u16string ToText(const Avm1Value& value, Avm1Context* context);
    // Numbers and booleans as stored, others through ToNumber.
    static double ToNumber(const Avm1Value& value, Avm1Context* context);
    // A double narrowed to a float as IEEE rounding does it (overflow gives an
    // infinity, NaN stays NaN) without the undefined cast of out-of-range values.
    static float ToFloat(double value) noexcept;
    // A script depth argument as an internal depth, wrapping instead of
    // overflowing (ToInt32 plus 16384 in unsigned arithmetic).
    static int32_t ToInternalDepthArgument(const Avm1Value& value, Avm1Context* context);

    // The target a value names, relative to `base` (the context's display host
    // decides; null without a match). An empty path names nothing.
    static Display::DisplayObject* ResolveTarget(Avm1Context* context, const Avm1Value& target,
                                                 Display::DisplayObject* base);
    // The display host of the context (a default one when none was installed).
    static Avm1DisplayHost& HostOf(Avm1Context* context);
    // The context's display state, made on first use.
    static Avm1DisplayState& StateOf(Avm1Context* context);
    // Installs the runtime's display host on the context.
    static void SetHost(Avm1Context* context, std::shared_ptr<Avm1DisplayHost> host);
};

}  // namespace Veltrane::Avm1
