// Helpers shared by the builtins that work over runtime services (Key,
// Mouse, SharedObject, and later Sound): adding native methods, listener
// lists, and the broadcasts of input and stage events to the global
// objects of every builtin set of a context.
#pragma once

#include <string>
#include <vector>

#include "avm1/Avm1Function.h"
#include "avm1/Avm1Value.h"

namespace Veltrane {
class GcObject;
}

namespace Veltrane::Avm1 {

class Avm1Context;
class Avm1Object;

namespace Avm1RuntimeBuiltins {

// A native method under `name`, hidden from for-in.
Avm1Function* AddNativeMethod(Avm1Object* target, const std::u16string& name, Avm1NativeMethod native,
                              Avm1Context* context);
// The same, and the function keeps `owner` alive.
Avm1Function* AddNativeMethodWithOwner(GcObject* owner, Avm1Context* context, Avm1Object* target,
                                       const std::u16string& name, Avm1NativeMethod native);

// Gives the object its own empty _listeners and the set's shared
// broadcastMessage, addListener and removeListener (not enumerable, not
// deletable). Without `force` an object that owns _listeners is left alone.
void InitializeBroadcaster(Avm1Object* object, Avm1Context* context, bool force);
// The four broadcaster members are seen only by SWF 6 and later.
void GateBroadcasterMembers(Avm1Object* object, Avm1Context* context);
// Calls `eventName` on every listener in the object's _listeners, in order.
void BroadcastMessage(Avm1Object* broadcaster, const std::u16string& eventName, Avm1Context* context,
                      const std::vector<Avm1Value>& arguments);

// Sends an event to the listeners of the global object `globalName` (Key,
// Mouse, Stage) of every builtin set, the root movie's set first. The object
// is found by name now, so a script that replaces it redirects the events.
// Exceptions of listeners travel to the caller.
void BroadcastGlobal(Avm1Context* context, const std::u16string& globalName, const std::u16string& eventName,
                     const std::vector<Avm1Value>& arguments);

}  // namespace Avm1RuntimeBuiltins

}  // namespace Veltrane::Avm1
