// Collected tables of the ActionScript 1/2 host (registered-class bindings
// and text-field variable bindings). Pinned while the host lives; their
// entries keep their clips, fields and objects alive until they are dropped.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "avm1/Avm1ScriptMachineHost.h"
#include "base/Dictionary.h"
#include "base/GcObject.h"
#include "base/GcTracer.h"
#include "base/HashSet.h"
#include "display/TextFieldObject.h"

namespace Veltrane::Display {
class DisplayObject;
class TextFieldObject;
}  // namespace Veltrane::Display

namespace Veltrane::Avm1 {

class Avm1Function;
class Avm1Object;

class Avm1ScriptMachineHost::ClassBindings final : public GcObject {
public:
    void Trace(GcTracer& tracer) override {
        for (auto& [clip, constructor] : pending) {
            tracer.Mark(clip);
            tracer.Mark(constructor);
        }
        for (Display::DisplayObject* clip : constructed) tracer.Mark(clip);
        for (Avm1Function* constructor : inFlight) tracer.Mark(constructor);
        for (auto& [clip, constructor] : deferred) {
            tracer.Mark(clip);
            tracer.Mark(constructor);
        }
    }
    // Clips bound to a class whose constructor has not run yet.
    Dictionary<Display::DisplayObject*, Avm1Function*> pending;
    // Clips whose constructor was taken.
    HashSet<Display::DisplayObject*> constructed;
    // Constructors taken for queue records (the records do not keep them alive).
    HashSet<Avm1Function*> inFlight;
    // Constructors a deferred class binding found, waiting for their
    // deferred-constructor record.
    Dictionary<Display::DisplayObject*, Avm1Function*> deferred;
};

class Avm1ScriptMachineHost::TextBindings final : public GcObject {
public:
    struct Binding {
        Display::TextFieldObject* field = nullptr;
        Avm1Object* owner = nullptr;
        std::u16string name;
    };
    void Trace(GcTracer& tracer) override {
        for (auto& [field, binding] : byField) {
            tracer.Mark(field);
            tracer.Mark(binding->owner);
        }
        for (auto& [field, flag] : waiting) tracer.Mark(field);
    }
    // By value: the caller's reference may point into the tables.
    void Remove(std::shared_ptr<Binding> binding);
    Dictionary<Display::TextFieldObject*, std::shared_ptr<Binding>> byField;
    Dictionary<Avm1Object*, std::vector<std::shared_ptr<Binding>>> byOwner;
    // Fields whose variable does not resolve yet.
    Dictionary<Display::TextFieldObject*, bool> waiting;
};

}  // namespace Veltrane::Avm1
