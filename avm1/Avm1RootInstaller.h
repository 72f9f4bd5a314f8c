// The root installer: fills a builtin set of a context with every builtin
// in the one fixed order (later installers win where two store the same
// name). The movie runtime's AVM1 set-up calls Attach once: it fills the
// first set at once and makes the context fill every later set the same
// way.
//
// Installers of other units that are not linked in here are reached through
// `slots`; an empty slot skips its step, so a partial build still runs.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Veltrane::Core {
class SwfDiagnostics;
}

namespace Veltrane::Avm1 {

class Avm1Context;
class Avm1KeyInput;

// The runtime services the last installers need, all owned by the runtime.
struct Avm1RuntimeServices {
    // Key and Mouse read it; none: neither object exists.
    Avm1KeyInput* input = nullptr;
    std::shared_ptr<Core::SwfDiagnostics> diagnostics;
    // The game's save directory; empty: the store's own folder.
    std::string storageRoot;
    // Sound over the runtime's audio manager and movie accessor.
    std::function<void(Avm1Context*)> installSound;
};

using Avm1Installer = void (*)(Avm1Context* context);

// Installers of the other builtin groups that the root installer runs, by
// the step they fill; the movie runtime's set-up connects them.
struct Avm1InstallerSlots {
    Avm1Installer installObject = nullptr;
    Avm1Installer installAsBroadcaster = nullptr;
    Avm1Installer installSystem = nullptr;
    Avm1Installer installAccessibility = nullptr;
    Avm1Installer installExternalInterface = nullptr;
    Avm1Installer installMovieClip = nullptr;
    Avm1Installer installButton = nullptr;
    Avm1Installer installTextSnapshot = nullptr;
    Avm1Installer installTextField = nullptr;
    Avm1Installer installSelection = nullptr;
    Avm1Installer installTextFormat = nullptr;
    Avm1Installer installNetwork = nullptr;
    Avm1Installer installGlobalFunctions = nullptr;
    Avm1Installer installDisplay = nullptr;
    Avm1Installer installNetStream = nullptr;
    Avm1Installer installNativeTable = nullptr;
    // Empty: the constructor links are made here.
    Avm1Installer linkConstructors = nullptr;
    Avm1Installer installLateGlobals = nullptr;
};

class Avm1RootInstaller {
public:
    using Installer = Avm1Installer;
    // Installers of the other builtin groups, by the step they fill.
    static inline Avm1InstallerSlots slots;

    // Every builtin that takes no runtime service, into the current set.
    static void InstallAll(Avm1Context* context);
    // Object.prototype and the eight prototypes below it.
    static void InstallBuiltinSet(Avm1Context* context);
    // InstallAll, then Sound, Key, Mouse, SharedObject and the late globals.
    static void InstallRuntimeSet(Avm1Context* context, const Avm1RuntimeServices& services);
    // Fills the context's first set now and every later one when it is made.
    static void Attach(Avm1Context* context, Avm1RuntimeServices services);
    // For every global function: a `constructor` link on its prototype, and
    // on the function itself.
    static void LinkConstructors(Avm1Context* context);
};

}  // namespace Veltrane::Avm1
