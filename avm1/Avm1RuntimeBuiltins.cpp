#include "avm1/Avm1RuntimeBuiltins.h"

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Object.h"

namespace Veltrane::Avm1 {

namespace Avm1RuntimeBuiltinsDetail {

const char16_t* const BroadcasterMembers[4] = {u"broadcastMessage", u"addListener", u"removeListener", u"_listeners"};

}  // namespace Avm1RuntimeBuiltinsDetail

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
    if (object == nullptr || context == nullptr) return;
    Avm1Value existing;
    if (!force && object->TryGetOwnValue(u"_listeners", context, existing) &&
        dynamic_cast<Avm1Array*>(existing.AsObject()) != nullptr) {
        return;
    }
    auto store = [object, context](const char16_t* name, Avm1Object* value) {
        object->SetMember(name, value != nullptr ? Avm1Value::Object(value) : Avm1Value(), context);
    };
    store(u"broadcastMessage", context->GetBroadcastMessageFunction());
    store(u"addListener", context->GetAddListenerFunction());
    store(u"removeListener", context->GetRemoveListenerFunction());
    store(u"_listeners", context->CreateArray(0));
    for (const char16_t* name : Avm1RuntimeBuiltinsDetail::BroadcasterMembers) {
        object->SetMemberFlags(name, DontEnum | DontDelete, 0, context);
    }
}

void Avm1RuntimeBuiltins::GateBroadcasterMembers(Avm1Object* object, Avm1Context* context) {
    if (object == nullptr) return;
    for (const char16_t* name : Avm1RuntimeBuiltinsDetail::BroadcasterMembers) {
        object->SetMemberMinVersion(name, 6, context);
    }
}

void Avm1RuntimeBuiltins::BroadcastMessage(Avm1Object* broadcaster, const std::u16string& eventName,
                                           Avm1Context* context, const std::vector<Avm1Value>& arguments) {
    if (broadcaster == nullptr || eventName.empty()) return;
    if (context != nullptr && context->broadcastMessageExcept) {
        context->broadcastMessageExcept(broadcaster, eventName, arguments, nullptr);
        return;
    }
    // Until the core builtins install their broadcaster: the same walk over a
    // copy of the list.
    Avm1Object* listeners = broadcaster->GetMember(u"_listeners", context).AsObject();
    if (listeners == nullptr) return;
    const int32_t length = Avm1Array::LengthOf(listeners, context);
    std::vector<Avm1Object*> copy;
    for (int32_t i = 0; i < length && i < (1 << 20); ++i) {
        copy.push_back(listeners->GetMember(Avm1Value::IntegerToString(i), context).AsObject());
    }
    for (Avm1Object* listener : copy) {
        if (listener == nullptr) continue;
        auto* method = dynamic_cast<Avm1Function*>(listener->GetMember(eventName, context).AsObject());
        if (method != nullptr) method->InvokeAsScriptFrame(context, Avm1Value::Object(listener), arguments, 1);
    }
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
