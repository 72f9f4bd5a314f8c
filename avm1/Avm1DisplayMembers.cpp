#include "avm1/Avm1DisplayMembers.h"

#include <cmath>
#include <limits>
#include <utility>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1DisplayObjectWrapper.h"
#include "avm1/Avm1Object.h"
#include "display/DisplayObject.h"
#include "display/MovieClip.h"

namespace Veltrane::Avm1 {

// --- Default host: nothing is taken; targets resolve on the display list ---

Display::DisplayObject* Avm1DisplayHost::AttachMovie(Display::MovieClip*, const std::u16string&, const std::u16string&,
                                                     int32_t, Avm1Object*) {
    return nullptr;
}

Display::DisplayObject* Avm1DisplayHost::DuplicateClip(Display::DisplayObject*, const std::u16string&, int32_t,
                                                       Avm1Object*) {
    return nullptr;
}

Display::MovieClip* Avm1DisplayHost::CreateEmptyClip(Display::MovieClip*, const std::u16string&, int32_t) {
    return nullptr;
}

bool Avm1DisplayHost::IsLoadInProgress(Display::MovieClip*) { return false; }

uint32_t Avm1DisplayHost::BytesTotal(Display::MovieClip*) { return 0; }

uint32_t Avm1DisplayHost::BytesLoaded(Display::MovieClip*) { return 0; }

Display::DisplayObject* Avm1DisplayHost::ResolveTarget(Avm1Context* context, const Avm1Value& target,
                                                       Display::DisplayObject* base) {
    if (target.IsObject()) return Avm1DisplayMembers::DisplayObjectOf(target);
    if (target.IsUndefined() || target.IsNull()) return nullptr;
    std::u16string path = Avm1DisplayMembers::ToText(target, context);
    if (path.empty()) return nullptr;
    // The old slash syntax may end a clip path with ":".
    if (path.back() == u':') path.pop_back();
    Display::MovieClip* from = nullptr;
    for (Display::DisplayObject* walk = base; walk != nullptr && from == nullptr; walk = walk->parent)
        from = walk->AsMovieClip();
    if (from == nullptr && context != nullptr) from = context->rootClip;
    if (from == nullptr) return nullptr;
    if (path.rfind(u"_level0", 0) == 0 && context != nullptr && context->rootClip != nullptr) {
        // "_level0" names the root movie; the rest is relative to it.
        if (path.size() == 7) return context->rootClip;
        if (path[7] == u'.' || path[7] == u'/') return context->rootClip->ResolvePath(path.substr(8));
    }
    return from->ResolvePath(path);
}

// --- State ---

Avm1DisplayState& Avm1DisplayMembers::StateOf(Avm1Context* context) {
    if (!context->displayState) context->displayState = std::make_shared<Avm1DisplayState>();
    return *context->displayState;
}

void Avm1DisplayMembers::SetHost(Avm1Context* context, std::shared_ptr<Avm1DisplayHost> host) {
    StateOf(context).host = std::move(host);
}

Avm1DisplayHost& Avm1DisplayMembers::HostOf(Avm1Context* context) {
    static Avm1DisplayHost none;
    if (context == nullptr) return none;
    Avm1DisplayState& state = StateOf(context);
    if (!state.host) state.host = std::make_shared<Avm1DisplayHost>();
    return *state.host;
}

// --- Arguments and conversions ---

const Avm1Value& Avm1DisplayMembers::Argument(const std::vector<Avm1Value>& arguments, std::size_t index) {
    static const Avm1Value undefined;
    return index < arguments.size() ? arguments[index] : undefined;
}

Display::DisplayObject* Avm1DisplayMembers::DisplayObjectOf(const Avm1Value& value) {
    return value.IsObject() ? Avm1DisplayObjectWrapper::DisplayObjectOf(value.AsObject()) : nullptr;
}

Display::MovieClip* Avm1DisplayMembers::ClipOf(const Avm1Value& value) {
    Display::DisplayObject* object = DisplayObjectOf(value);
    return object != nullptr ? object->AsMovieClip() : nullptr;
}

bool Avm1DisplayMembers::ToBooleanArgument(const Avm1Value& value, Avm1Context* context) {
    switch (value.Type) {
    case Avm1ValueType::Boolean:
    case Avm1ValueType::Number: return value._number != 0.0 && !std::isnan(value._number);
    case Avm1ValueType::Object: return true;
    case Avm1ValueType::String:
        return Avm1Value::StringToBoolean(value, context != nullptr ? context->CurrentSwfVersion() : 7);
    default: return false;
    }
}

std::u16string Avm1DisplayMembers::ToText(const Avm1Value& value, Avm1Context* context) {
    if (value.IsString()) return Avm1Value::AsString(value);
    return Avm1Value::ToString(value, context);
}

double Avm1DisplayMembers::ToNumber(const Avm1Value& value, Avm1Context* context) {
    if (value.Type == Avm1ValueType::Number || value.Type == Avm1ValueType::Boolean) return value._number;
    return Avm1Value::ToNumber(value, context);
}

float Avm1DisplayMembers::ToFloat(double value) noexcept {
    constexpr double kLimit = static_cast<double>(std::numeric_limits<float>::max());
    if (value > kLimit) return std::numeric_limits<float>::infinity();
    if (value < -kLimit) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

int32_t Avm1DisplayMembers::ToInternalDepthArgument(const Avm1Value& value, Avm1Context* context) {
    const auto depth = static_cast<uint32_t>(Avm1Value::ToInt32(value, context));
    return static_cast<int32_t>(depth + 16384u);
}

Display::DisplayObject* Avm1DisplayMembers::ResolveTarget(Avm1Context* context, const Avm1Value& target,
                                                          Display::DisplayObject* base) {
    if (target.IsString() && Avm1Value::StringLength(target) == 0) return nullptr;
    if (context != nullptr && context->displayState && context->displayState->resolveTarget)
        return context->displayState->resolveTarget(context, target, base);
    return HostOf(context).ResolveTarget(context, target, base);
}

// --- Members ---

Avm1Function* Avm1DisplayMembers::AddMethod(Avm1Object* prototype, const std::u16string& name, Avm1NativeMethod native,
                                            Avm1Context* context, int32_t minVersion) {
    Avm1Function* function = Avm1Function::CreateNative(true, std::move(native));
    function->name = name;
    if (context != nullptr && context->GetFunctionPrototype() != nullptr)
        function->SetPrototype(context->GetFunctionPrototype());
    prototype->SetMember(name, Avm1Value::Object(function), context);
    if (minVersion > 5) prototype->SetMemberMinVersion(name, minVersion, context);
    prototype->SetMemberFlags(name, DontEnum, 0, context);
    return function;
}

Avm1Function* Avm1DisplayMembers::AddClipMethod(Avm1Object* prototype, const std::u16string& name, ClipMethod method,
                                                Avm1Context* context, int32_t minVersion) {
    auto native = [method = std::move(method)](Avm1Context* calling, const Avm1Value& self,
                                               const std::vector<Avm1Value>& arguments) -> Avm1Value {
        Display::MovieClip* clip = ClipOf(self);
        if (clip == nullptr) return Avm1Value();
        return method(clip, calling, arguments);
    };
    return AddMethod(prototype, name, std::move(native), context, minVersion);
}

void Avm1DisplayMembers::DefineDisplayProperty(Avm1Object* prototype, const std::u16string& name, DisplayGetter getter,
                                               DisplaySetter setter, Avm1Context* context, int32_t minVersion) {
    Avm1Accessor::Setter accessorSetter;
    if (setter) {
        accessorSetter = [setter = std::move(setter), context](Avm1Object* self, const Avm1Value& value) {
            if (Display::DisplayObject* object = DisplayObjectOf(Avm1Value::Object(self)))
                setter(object, value, context);
        };
    }
    Avm1Accessor::Getter accessorGetter = [getter = std::move(getter)](Avm1Object* self) -> Avm1Value {
        Display::DisplayObject* object = DisplayObjectOf(Avm1Value::Object(self));
        return object != nullptr ? getter(object) : Avm1Value();
    };
    prototype->DefineNativeAccessor(name, std::move(accessorGetter), std::move(accessorSetter), context);
    prototype->SetMemberFlags(name, DontEnum, 0, context);
    if (minVersion > 5) prototype->SetMemberMinVersion(name, minVersion, context);
}

void Avm1DisplayMembers::InstallCommonDisplayProperties(Avm1Object* prototype, Avm1Context* context) {
    DefineDisplayProperty(
        prototype, u"opaqueBackground",
        [](Display::DisplayObject* object) -> Avm1Value {
            if (object->hasOpaqueBackground == 0) return Avm1Value();
            const Types::Color32& c = object->opaqueBackground;
            return Avm1Value::Number(static_cast<double>(c.r) * 65536.0 + static_cast<double>(c.g) * 256.0 +
                                     static_cast<double>(c.b));
        },
        [](Display::DisplayObject* object, const Avm1Value& value, Avm1Context* calling) {
            if (value.IsUndefined() || value.IsNull()) {
                object->SetOpaqueBackground(std::nullopt);
                return;
            }
            const auto rgb = static_cast<uint32_t>(Avm1Value::ToInt32(value, calling));
            object->SetOpaqueBackground(Types::Color32{static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                                       static_cast<uint8_t>(rgb), 255});
        },
        context, 8);
}

// --- Deferred installers ---

void Avm1DisplayMembers::AddDeferredInstaller(Avm1Context* context, Avm1Object* prototype,
                                              DeferredInstaller installer) {
    if (context == nullptr || prototype == nullptr || !installer) return;
    auto& deferred = StateOf(context).deferred;
    std::shared_ptr<std::vector<std::function<void()>>>* entry = deferred.Find(prototype);
    if (entry == nullptr) {
        deferred.Set(prototype, std::make_shared<std::vector<std::function<void()>>>());
        entry = deferred.Find(prototype);
    }
    (*entry)->push_back(std::move(installer));
}

void Avm1DisplayMembers::RunDeferredInstallers(Avm1Context* context, Avm1Object* prototype) {
    if (context == nullptr || prototype == nullptr || !context->displayState) return;
    auto& deferred = context->displayState->deferred;
    std::shared_ptr<std::vector<std::function<void()>>>* entry = deferred.Find(prototype);
    if (entry == nullptr) return;
    const std::shared_ptr<std::vector<std::function<void()>>> list = *entry;
    deferred.Remove(prototype);
    const std::size_t count = list->size();
    for (std::size_t i = 0; i < count; ++i) (*list)[i]();
}

}  // namespace Veltrane::Avm1
