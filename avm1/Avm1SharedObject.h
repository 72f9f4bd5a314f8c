// Local SharedObjects: the class of one builtin set, the registry that
// caches one script object per key, the key and legacy-name rules, the
// conversion of `data` to and from the store's value tree, and persistence
// (flush, clear, and the save-all handler that runs when the runtime asks
// the script machines for their local data and at shutdown).
//
// The store is handed the whole key (host, local path, name), which maps
// injectively to folders and a file below the save directory, so two
// objects never write one file. Converting `data` stops as soon as the tree
// could no longer fit the per-object quota, so shared sub-objects and huge
// script-set array lengths cannot make unbounded work.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "avm1/Avm1Function.h"
#include "avm1/Avm1Value.h"
#include "base/Dictionary.h"
#include "base/GcObject.h"
#include "os/PersistedValue.h"

namespace Veltrane {
class Uri;
}

namespace Veltrane::Core {
class SwfDiagnostics;
}

namespace Veltrane::Avm1 {

class Avm1Context;
class Avm1Object;

namespace Avm1RuntimeBuiltins {

struct Avm1SharedObjectState {
    // The key the store loads, saves and clears the object under.
    std::u16string name;
    std::string legacyFileName;
    // The first getLocal argument as text (getSize's short name).
    std::u16string nameText;
    // The store holds a save of this object (loaded or written in this run):
    // an emptied `data` must then be written too, or the old save would come
    // back next session.
    bool stored = false;
};

class Avm1SharedObjectRegistry final : public GcObject {
public:
    void Trace(GcTracer& tracer) override;

    Dictionary<std::u16string, Avm1Object*> localObjects;
    Dictionary<Avm1Object*, std::shared_ptr<Avm1SharedObjectState>> states;
    Dictionary<std::u16string, Avm1Object*> remoteObjects;
};

// Remote shared objects belong to the networking builtins, which install
// these; empty members answer "no remote state".
struct RemoteSharedObjectHooks {
    std::function<void(Avm1Object*, const std::u16string&, bool)> create;
    std::function<bool(Avm1Object*)> has;
    std::function<bool(Avm1Context*, Avm1Object*, const Avm1Value&)> connect;
    std::function<void(Avm1Context*, Avm1Object*, const std::vector<Avm1Value>&)> send;
    std::function<void(Avm1Object*)> close;
};
inline RemoteSharedObjectHooks remoteSharedObjects;

// The classic AMF0 size of a save (22 + short name + members); installed by
// the networking builtins' AMF0 writer, else measured here.
inline std::function<int32_t(const std::u16string&, Avm1Object*, Avm1Context*)> measureSolFile;

// Registers the ASnative 2106 entries of a set (the core builtins' native
// table installs it): constructor, prototype, the find (202) and attach
// (204) natives, and the object the table keeps alive.
inline std::function<void(Avm1Context*, Avm1Function*, Avm1Object*, Avm1NativeMethod, Avm1NativeMethod, GcObject*)>
    sharedObjectNativeEntries;

// Deepest level of `data` that is converted (data itself is 0).
constexpr int32_t MaxDataDepth = 32;

void InstallSharedObject(Avm1Context* context, std::shared_ptr<Core::SwfDiagnostics> diagnostics,
                         const std::string& storageRoot);

bool ResolveLocalSharedObject(Avm1Context* context, const std::vector<Avm1Value>& arguments, std::u16string& key,
                              std::string& legacyFileName, std::u16string& name);
bool ParseMovieUri(const std::u16string& text, Uri& uri);
// "avm1_" and the SHA-256 of the key's UTF-8 in lower-case hex: 69 characters.
std::string MakeLegacyStorageName(const std::u16string& key);

// The tree of `data`; null when it would exceed the per-object quota.
Script::PersistedValuePtr DataToPersistedValue(Avm1Object* data, Avm1Context* context);
Avm1Value PersistedValueToAvm1(const Script::PersistedValuePtr& value, Avm1Context* context, int32_t depth = 0);
int32_t MeasureSolFileFallback(const std::u16string& shortName, Avm1Object* data, Avm1Context* context);
// Total size of the regular files below the storage root; 0 on any error.
double StorageDiskUsage(const std::string& storageRoot);

}  // namespace Avm1RuntimeBuiltins

}  // namespace Veltrane::Avm1
