// AsBroadcaster: the global class, the three functions every broadcaster of
// a builtin set shares, and the broadcast native event sources use.
//
// A broadcaster is a plain object with _listeners and the three functions;
// everything goes through script-visible members (addListener calls the
// broadcaster's removeListener and the list's push), so scripts that replace
// them change the behaviour. Lists are read through a snapshot capped at
// MaxBroadcastListeners entries.
#include <cmath>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1Object.h"

namespace Veltrane::Avm1 {

namespace Avm1AsBroadcasterDetail {

const char16_t* const Members[4] = {u"broadcastMessage", u"addListener", u"removeListener", u"_listeners"};

Avm1Value Arg(const std::vector<Avm1Value>& arguments, std::size_t i) {
    return i < arguments.size() ? arguments[i] : Avm1Value();
}

int32_t CountOf(const Avm1Value& value, Avm1Context* context) {
    const double x = Avm1Builtins::NumberOf(value, context);
    if (!(x > 0)) return 0;
    return static_cast<int32_t>(std::trunc(std::min(x, 2147483647.0)));
}

Avm1Value ElementOf(Avm1Object* list, int32_t index, Avm1Context* context) {
    if (Avm1Array* array = Avm1Array::From(list)) return array->GetElement(index);
    return list->GetOwnValue(Avm1Value::IntegerToString(index), context);
}

Avm1Value AddListener(Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
    Avm1Object* broadcaster = self.AsObject();
    const Avm1Value listener = Arg(arguments, 0);
    if (broadcaster == nullptr) return Avm1Value::Boolean(true);
    if (Avm1Function* remove =
            dynamic_cast<Avm1Function*>(broadcaster->GetMember(u"removeListener", context).AsObject())) {
        remove->InvokeAsScriptFrame(context, self, {listener});
    }
    Avm1Object* list = broadcaster->GetMember(u"_listeners", context).AsObject();
    if (list != nullptr) {
        if (auto* push = dynamic_cast<Avm1Function*>(list->GetMember(u"push", context).AsObject())) {
            push->InvokeAsScriptFrame(context, Avm1Value::Object(list), {listener});
        }
    }
    return Avm1Value::Boolean(true);
}

Avm1Value RemoveListener(Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
    Avm1Object* broadcaster = self.AsObject();
    if (broadcaster == nullptr) return Avm1Value::Boolean(false);
    Avm1Object* list = broadcaster->GetMember(u"_listeners", context).AsObject();
    if (list == nullptr) return Avm1Value::Boolean(false);
    const Avm1Value listener = Arg(arguments, 0);
    Avm1Array* array = Avm1Array::From(list);
    const int32_t length =
        std::min(array != nullptr ? array->GetLength(context) : Avm1Builtins::ArrayLikeLength(list, context),
                 Avm1Builtins::MaxBroadcastListeners);
    for (int32_t i = 0; i < length; ++i) {
        const Avm1Value element =
            array != nullptr ? array->GetElement(i) : list->GetMember(Avm1Value::IntegerToString(i), context);
        if (!Avm1Value::LooseEquals(element, listener, context)) continue;
        if (auto* splice = dynamic_cast<Avm1Function*>(list->GetMember(u"splice", context).AsObject())) {
            splice->InvokeAsScriptFrame(context, Avm1Value::Object(list), {Avm1Value::Number(i), Avm1Value::Number(1)});
        }
        return Avm1Value::Boolean(true);
    }
    return Avm1Value::Boolean(false);
}

Avm1Value BroadcastNative(Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
    if (arguments.empty()) return Avm1Value();
    Avm1Object* broadcaster = self.AsObject();
    if (broadcaster == nullptr) return Avm1Value::Boolean(false);
    const std::u16string name = Avm1Builtins::Text(arguments[0], context);
    const std::vector<Avm1Value> rest(arguments.begin() + 1, arguments.end());
    return Avm1Builtins::BroadcastToListeners(broadcaster, name, context, nullptr, rest) ? Avm1Value::Boolean(true)
                                                                                         : Avm1Value();
}

// The depth a handler found on the listener's chain runs with.
int32_t PrototypeDepth(Avm1Object* listener, const std::u16string& name, Avm1Context* context) {
    if (name.empty()) return 0;
    if (context->RunningSwfVersion() < 7) return 1;
    Avm1Object* current = listener;
    for (int32_t links = 0; current != nullptr && links <= 255; ++links) {
        if (current->HasOwnMember(name, context)) return std::max(links, 1);
        current = current->prototype;
    }
    return 1;
}

// The broadcastMessage a broadcaster owns: a new function around the shared native.
Avm1Function* NewBroadcastFunction(Avm1Context* context) {
    auto* shared = dynamic_cast<Avm1Function*>(context->GetBroadcastMessageFunction());
    Avm1NativeMethod native = shared != nullptr && shared->native ? shared->native : Avm1NativeMethod(&BroadcastNative);
    return Avm1Builtins::CreateNativeFunction(u"broadcastMessage", std::move(native), context);
}

}  // namespace Avm1AsBroadcasterDetail

int32_t Avm1Builtins::ArrayLikeLength(Avm1Object* object, Avm1Context* context) {
    if (object == nullptr) return 0;
    return Avm1AsBroadcasterDetail::CountOf(object->GetMember(u"length", context), context);
}

Avm1Object* Avm1Builtins::PrimitiveToObject(const Avm1Value& value, Avm1Context* context) {
    const char16_t* className = value.IsNumber()                       ? u"Number"
                                : value.IsString()                     ? u"String"
                                : value.Type == Avm1ValueType::Boolean ? u"Boolean"
                                                                       : nullptr;
    Avm1Object* global = context->GetGlobal();
    if (className == nullptr || global == nullptr) return nullptr;
    auto* constructor = dynamic_cast<Avm1Function*>(global->GetMember(className, context).AsObject());
    if (constructor == nullptr) return nullptr;
    return constructor->Construct(context, {value}).AsObject();
}

void Avm1Builtins::EnsureBroadcasterFunctions(Avm1Context* context) {
    using namespace Avm1AsBroadcasterDetail;
    if (context->GetAddListenerFunction() != nullptr) return;
    Avm1Object* objectPrototype = context->GetObjectPrototype();
    Avm1Function* add = CreateNativeFunction(u"addListener", &AddListener, context);
    context->SetAddListenerFunction(add);
    Avm1Function* remove = CreateNativeFunction(u"removeListener", &RemoveListener, context);
    context->SetRemoveListenerFunction(remove);
    AttachPrototype(add, objectPrototype, context);
    AttachPrototype(remove, objectPrototype, context);
    context->SetBroadcastMessageFunction(CreateNativeFunction(u"broadcastMessage", &BroadcastNative, context));
    // Native senders that leave one listener out (text changes) go through here.
    context->broadcastMessageExcept = [context](Avm1Object* target, const std::u16string& event,
                                                const std::vector<Avm1Value>& arguments, Avm1Object* excluded) {
        if (!event.empty()) BroadcastToListeners(target, event, context, excluded, arguments);
    };
}

void Avm1Builtins::InitializeBroadcaster(Avm1Object* object, Avm1Context* context, bool force) {
    using namespace Avm1AsBroadcasterDetail;
    if (object == nullptr || context == nullptr) return;
    if (!force) {
        Avm1Value existing;
        if (object->TryGetOwnValue(u"_listeners", context, existing) &&
            dynamic_cast<Avm1Array*>(existing.AsObject()) != nullptr) {
            return;
        }
    }
    EnsureBroadcasterFunctions(context);
    object->SetMember(u"broadcastMessage", Avm1Value::Object(NewBroadcastFunction(context)), context);
    object->SetMember(u"addListener", Avm1Value::Object(context->GetAddListenerFunction()), context);
    object->SetMember(u"removeListener", Avm1Value::Object(context->GetRemoveListenerFunction()), context);
    object->SetMember(u"_listeners", Avm1Value::Object(context->CreateArray(0)), context);
    for (const char16_t* name : Members) object->SetMemberFlags(name, DontEnum | DontDelete, 0, context);
}

void Avm1Builtins::GateBroadcasterMembers(Avm1Object* object, Avm1Context* context) {
    if (object == nullptr) return;
    for (const char16_t* name : Avm1AsBroadcasterDetail::Members) object->SetMemberMinVersion(name, 6, context);
}

void Avm1Builtins::EnsureSelfListener(Avm1Object* object, Avm1Context* context) {
    if (object == nullptr) return;
    Avm1Value existing;
    auto* list = object->TryGetOwnValue(u"_listeners", context, existing)
                     ? dynamic_cast<Avm1Array*>(existing.AsObject())
                     : nullptr;
    if (list == nullptr) {
        list = context->CreateArray(0);
        object->SetMember(u"_listeners", Avm1Value::Object(list), context);
        object->SetMemberFlags(u"_listeners", DontEnum, 0, context);
    }
    const int32_t length = std::min(list->GetLength(context), MaxBroadcastListeners);
    for (int32_t i = 0; i < length; ++i) {
        if (list->GetElement(i).AsObject() == object) return;
    }
    list->InsertElement(0, Avm1Value::Object(object));
}

bool Avm1Builtins::BroadcastMessage(Avm1Object* broadcaster, const std::u16string& eventName, Avm1Context* context,
                                    const std::vector<Avm1Value>& arguments) {
    if (eventName.empty()) return false;
    return BroadcastToListeners(broadcaster, eventName, context, nullptr, arguments);
}

bool Avm1Builtins::BroadcastToListeners(Avm1Object* broadcaster, const std::u16string& eventName, Avm1Context* context,
                                        Avm1Object* excluded, const std::vector<Avm1Value>& arguments) {
    using namespace Avm1AsBroadcasterDetail;
    if (broadcaster == nullptr || context == nullptr) return false;
    Avm1Object* list = broadcaster->GetMember(u"_listeners", context).AsObject();
    if (list == nullptr) return false;
    int32_t count = 0;
    if (Avm1Array* array = Avm1Array::From(list)) {
        count = array->GetLength(context);
    } else {
        Avm1Value length;
        if (list->TryGetOwnValue(u"length", context, length)) count = CountOf(length, context);
    }
    count = std::min(count, MaxBroadcastListeners);
    if (count == 0) return false;
    std::vector<Avm1Value> snapshot;
    snapshot.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) snapshot.push_back(ElementOf(list, i, context));
    bool counted = false;
    for (const Avm1Value& entry : snapshot) {
        if (entry.IsUndefined() || entry.IsNull()) continue;
        counted = true;
        Avm1Object* listener = entry.IsObject() ? entry.AsObject() : PrimitiveToObject(entry, context);
        if (listener == nullptr || listener == excluded) continue;
        Avm1Value handler = eventName.empty() ? Avm1Value::Object(listener) : listener->GetMember(eventName, context);
        auto* function = dynamic_cast<Avm1Function*>(handler.AsObject());
        if (function == nullptr) continue;
        function->InvokeAsScriptFrame(context, Avm1Value::Object(listener), arguments,
                                      PrototypeDepth(listener, eventName, context));
    }
    return counted;
}

void Avm1Builtins::InstallAsBroadcaster(Avm1Context* context) {
    using namespace Avm1AsBroadcasterDetail;
    Avm1Object* prototype = CreatePlainObject(context);
    Avm1Function* function = CreateNativeFunction(
        u"AsBroadcaster", [](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) { return Avm1Value(); },
        context);
    function->SetMember(u"prototype", Avm1Value::Object(prototype), nullptr);
    prototype->SetMember(u"constructor", Avm1Value::Object(function), nullptr);
    prototype->SetMemberFlags(u"constructor", DontEnum, 0, nullptr);
    AddNativeMethod(
        function, u"initialize",
        [](Avm1Context* c, const Avm1Value&, const std::vector<Avm1Value>& arguments) {
            Avm1Object* object = arguments.empty() ? nullptr : arguments[0].AsObject();
            if (object == nullptr) return Avm1Value();
            if (object->IsMovieClip()) {
                InitializeBroadcaster(object, c, true);
                return Avm1Value();
            }
            EnsureBroadcasterFunctions(c);
            Avm1Object* global = c->GetGlobal();
            const bool hasASnative =
                dynamic_cast<Avm1Function*>(global->GetMember(u"ASnative", c).AsObject()) != nullptr;
            object->PutMember(u"broadcastMessage", c,
                              hasASnative ? Avm1Value::Object(NewBroadcastFunction(c)) : Avm1Value());
            Avm1Object* broadcaster = global->GetMember(u"AsBroadcaster", c).AsObject();
            object->PutMember(u"addListener", c,
                              broadcaster != nullptr ? broadcaster->GetMember(u"addListener", c) : Avm1Value());
            object->PutMember(u"removeListener", c,
                              broadcaster != nullptr ? broadcaster->GetMember(u"removeListener", c) : Avm1Value());
            object->PutMember(u"_listeners", c, Avm1Value::Object(c->CreateArray(0)));
            for (const char16_t* name : Members) object->SetMemberFlags(name, DontEnum | DontDelete, 0, c);
            return Avm1Value();
        },
        context);
    function->SetMemberFlags(u"initialize", DontEnum | DontDelete, 0, context);
    function->SetMemberMinVersion(u"prototype", 6, context);
    function->SetMemberMinVersion(u"initialize", 6, context);
    EnsureBroadcasterFunctions(context);
    const std::pair<const char16_t*, Avm1Object*> shared[] = {
        {u"addListener", context->GetAddListenerFunction()},
        {u"removeListener", context->GetRemoveListenerFunction()},
        {u"broadcastMessage", context->GetBroadcastMessageFunction()}};
    for (const auto& [name, value] : shared) {
        function->SetMember(name, Avm1Value::Object(value), nullptr);
        function->SetMemberFlags(name, DontEnum | DontDelete, 0, context);
    }
    Avm1Object* global = context->GetGlobal();
    global->SetMember(u"AsBroadcaster", Avm1Value::Object(function), nullptr);
    global->SetMemberFlags(u"AsBroadcaster", DontEnum, 0, nullptr);
}

}  // namespace Veltrane::Avm1
