#include "avm1/Avm1RuntimeBuiltins.h"

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Object.h"

namespace Veltrane::Avm1 {

Avm1Function* Avm1RuntimeBuiltins::AddNativeMethod(Avm1Object* target, const std::u16string& name,
                                                   Avm1NativeMethod native, Avm1Context* context) {
    return Avm1Builtins::AddNativeMethod(target, name, std::move(native), context);
}

Avm1Function* Avm1RuntimeBuiltins::AddNativeMethodWithOwner(GcObject* owner, Avm1Context* context, Avm1Object* target,
                                                            const std::u16string& name, Avm1NativeMethod native) {
    AddNativeMethod(target, name, std::move(native), context);
    auto* function = dynamic_cast<Avm1Function*>(target->GetOwnValue(name, context).AsObject());
    if (function != nullptr && owner != nullptr) function->nativeReferences.push_back(owner);
    return function;
}

void Avm1RuntimeBuiltins::InitializeBroadcaster(Avm1Object* object, Avm1Context* context, bool force) {
    Avm1Builtins::InitializeBroadcaster(object, context, force);
}

void Avm1RuntimeBuiltins::GateBroadcasterMembers(Avm1Object* object, Avm1Context* context) {
    Avm1Builtins::GateBroadcasterMembers(object, context);
}

void Avm1RuntimeBuiltins::BroadcastMessage(Avm1Object* broadcaster, const std::u16string& eventName,
                                           Avm1Context* context, const std::vector<Avm1Value>& arguments) {
    Avm1Builtins::BroadcastMessage(broadcaster, eventName, context, arguments);
}

void Avm1RuntimeBuiltins::BroadcastGlobal(Avm1Context* context, const std::u16string& globalName,
                                          const std::u16string& eventName, const std::vector<Avm1Value>& arguments) {
    if (context == nullptr) return;
    for (Avm1BuiltinSet* set : context->AllBuiltinSets()) {
        if (set->global == nullptr) continue;
        const Avm1Value member = set->global->GetMember(globalName, context);
        BroadcastMessage(member.IsObject() ? member.AsObject() : nullptr, eventName, context, arguments);
    }
}

}  // namespace Veltrane::Avm1
