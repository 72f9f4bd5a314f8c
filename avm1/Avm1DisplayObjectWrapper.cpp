#include "avm1/Avm1DisplayObjectWrapper.h"

#include <typeinfo>

#include "avm1/Avm1ButtonObject.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1DisplayProperties.h"
#include "avm1/Avm1MovieClipObject.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"
#include "base/HashSet.h"
#include "base/SwfCaseMapping.h"
#include "display/ButtonObject.h"
#include "display/DisplayObject.h"
#include "display/DisplayObjectContainer.h"
#include "display/MovieClip.h"
#include "display/TextFieldObject.h"
#include "display/VideoObject.h"

namespace Veltrane::Avm1 {

namespace Avm1DisplayObjectWrapperDetail {

bool IsTextField(const Display::DisplayObject* object) {
    return object != nullptr && typeid(*object) == typeid(Display::TextFieldObject);
}

bool NameMatches(const std::optional<std::u16string>& name, const std::u16string& wanted, bool ignoreCase) {
    return name && Avm1DisplayProperties::NamesEqual(*name, wanted, ignoreCase);
}

}  // namespace Avm1DisplayObjectWrapperDetail

// --- Avm1DisplayObjectWrapper ---

Avm1DisplayObjectWrapper* Avm1DisplayObjectWrapper::Create(Display::DisplayObject* object, Avm1Context* context) {
    return GcNew<Avm1DisplayObjectWrapper>(object, context);
}

Avm1DisplayObjectWrapper::Avm1DisplayObjectWrapper(Display::DisplayObject* object, Avm1Context* owner)
    : displayObject(object), context(owner) {
    hasPrimitiveValue = 1;
    if (context != nullptr) {
        if (Avm1Object* proto = context->GetDisplayClassPrototype(object)) SetPrototype(proto);
    }
    if (object != nullptr && typeid(*object) == typeid(Display::VideoObject) && attachVideoPrototypeProperties) {
        Avm1Object* videoPrototype = context != nullptr ? context->BuiltinSetFor(object)->videoPrototype : nullptr;
        attachVideoPrototypeProperties(videoPrototype != nullptr ? videoPrototype : this, context);
    }
    if (Avm1DisplayObjectWrapperDetail::IsTextField(object)) {
        savedParent = object->parent;
        savedName = object->name;
    }
}

Avm1DisplayObjectWrapper::~Avm1DisplayObjectWrapper() = default;

Display::DisplayObject* Avm1DisplayObjectWrapper::DisplayObjectOf(Avm1Object* object) {
    if (object == nullptr) return nullptr;
    if (Avm1MovieClipObject* clipObject = Avm1MovieClipObject::From(object)) return clipObject->ResolveTarget();
    // Most objects are no wrapper: a virtual test before the cast.
    if (!object->IsDisplayObjectWrapper()) return nullptr;
    if (auto* wrapper = dynamic_cast<Avm1DisplayObjectWrapper*>(object)) return wrapper->displayObject;
    return nullptr;
}

void Avm1DisplayObjectWrapper::Trace(GcTracer& tracer) {
    Avm1Object::Trace(tracer);
    tracer.Mark(displayObject);
    tracer.Mark(context);
    tracer.Mark(savedParent);
}

std::u16string Avm1DisplayObjectWrapper::GetClassName() const {
    return Avm1DisplayObjectWrapperDetail::IsTextField(displayObject) ? u"TextField" : u"Object";
}

Display::ButtonObject* Avm1DisplayObjectWrapper::GetButton() const {
    return displayObject != nullptr ? displayObject->AsButton() : nullptr;
}

bool Avm1DisplayObjectWrapper::ResolveRemovedTextField(Avm1Object*& target) {
    target = nullptr;
    if (!Avm1DisplayObjectWrapperDetail::IsTextField(displayObject)) return false;
    if (displayObject->parent != nullptr) {
        savedParent = displayObject->parent;
        savedName = displayObject->name;
        return false;
    }
    if (savedParent == nullptr || !savedName || savedName->empty()) return false;
    if (Display::DisplayObjectContainer* container = savedParent->AsContainer()) {
        const Display::NameLookupMode mode = Avm1DisplayProperties::IgnoresCase(context)
                                                 ? Display::NameLookupMode::IgnoreCase
                                                 : Display::NameLookupMode::Exact;
        Display::DisplayObject* child = container->GetChildByName(*savedName, mode);
        if (child != nullptr && child != displayObject && context != nullptr) {
            target = context->ScriptObjectForChild(child);
            // A stand-in that is this wrapper again would only loop.
            if (target == this) target = nullptr;
        }
    }
    return true;
}

bool Avm1DisplayObjectWrapper::IsMovieClip() const {
    Avm1Object* target = nullptr;
    if (!const_cast<Avm1DisplayObjectWrapper*>(this)->ResolveRemovedTextField(target)) return false;
    return target == nullptr || target->IsMovieClip();
}

bool Avm1DisplayObjectWrapper::TryGetDisplayMember(const std::u16string& name, Avm1Context* ctx, Avm1Value& value) {
    if (Avm1DisplayProperties::ResolveSpecialName(displayObject, name, ctx, value)) return true;
    return Avm1DisplayProperties::GetByName(displayObject, name, ctx, value);
}

Avm1Value Avm1DisplayObjectWrapper::GetMember(const std::u16string& name, Avm1Context* ctx) {
    ctx = ContextOr(ctx);
    Avm1Object* target = nullptr;
    if (ResolveRemovedTextField(target)) return target != nullptr ? target->GetMember(name, ctx) : Avm1Value();
    Avm1Value value;
    if (!HasOwnMember(name, ctx) && TryGetDisplayMember(name, ctx, value)) return value;
    return Avm1Object::GetMember(name, ctx);
}

bool Avm1DisplayObjectWrapper::TryGetMember(const std::u16string& name, Avm1Context* ctx, Avm1Value& value) {
    value = Avm1Value();
    ctx = ContextOr(ctx);
    Avm1Object* target = nullptr;
    if (ResolveRemovedTextField(target)) {
        if (target != nullptr) value = target->GetMember(name, ctx);
        return true;
    }
    bool exists = false;
    if (TryGetMemberOnObject(this, name, ctx, value, exists)) return true;
    if (exists) {
        TryGetInheritedMember(name, ctx, value);
        return true;
    }
    if (TryGetDisplayMember(name, ctx, value)) return true;
    return TryGetInheritedMember(name, ctx, value);
}

void Avm1DisplayObjectWrapper::PutMember(const std::u16string& name, Avm1Context* ctx, const Avm1Value& value) {
    ctx = ContextOr(ctx);
    Avm1Object* target = nullptr;
    if (ResolveRemovedTextField(target)) {
        if (target != nullptr) target->PutMember(name, ctx, value);
        return;
    }
    Avm1Value old;
    if (!HasOwnMember(name, ctx) && Avm1DisplayProperties::GetByName(displayObject, name, ctx, old)) {
        const Avm1Value stored = CallWatcher(name, ctx, true, old, value);
        if (notifyStores != 0 && ctx != nullptr && ctx->memberStoreObserver)
            ctx->memberStoreObserver(this, name, stored);
        Avm1DisplayProperties::SetByName(displayObject, name, stored, ctx);
        return;
    }
    Avm1Object::PutMember(name, ctx, value);
}

bool Avm1DisplayObjectWrapper::HasMember(const std::u16string& name, Avm1Context* ctx) {
    ctx = ContextOr(ctx);
    Avm1Object* target = nullptr;
    if (ResolveRemovedTextField(target)) return target != nullptr && target->HasMember(name, ctx);
    if (HasOwnMember(name, ctx)) return true;
    Avm1Value unused;
    if (Avm1DisplayProperties::ResolveSpecialName(displayObject, name, ctx, unused)) return true;
    int32_t index = 0;
    if (Avm1DisplayProperties::IsTarget(displayObject) && Avm1DisplayProperties::FindIndex(name, index)) return true;
    return Avm1Object::HasMember(name, ctx);
}

// The dotted target path; no redirect, so a detached field still names itself.
std::u16string Avm1DisplayObjectWrapper::ToStringValue(Avm1Context*) {
    return displayObject != nullptr ? displayObject->GetTargetPath() : std::u16string();
}

// --- Avm1ButtonObject ---

Avm1ButtonObject* Avm1ButtonObject::Create(Display::DisplayObject* object, Avm1Context* context) {
    return GcNew<Avm1ButtonObject>(object, context);
}

Avm1ButtonObject::Avm1ButtonObject(Display::DisplayObject* object, Avm1Context* owner)
    : Avm1DisplayObjectWrapper(object, owner) {
    if (context != nullptr) {
        if (Avm1Object* proto = context->GetDisplayClassPrototype(object)) SetPrototype(proto);
    }
}

bool Avm1ButtonObject::FindStateChild(const std::u16string& name, Avm1Context* ctx, Avm1Value& value) {
    value = Avm1Value();
    ctx = ContextOr(ctx);
    Display::ButtonObject* button = GetButton();
    if (button == nullptr || name.empty() || name[0] == u'_' || ctx == nullptr) return false;
    Display::DisplayObjectContainer* state = button->GetCurrentState();
    if (state == nullptr) return false;
    const bool ignoreCase = Avm1DisplayProperties::IgnoresCase(ctx);
    for (Display::DisplayObject* child : state->children) {
        if (child == nullptr || !Avm1DisplayObjectWrapperDetail::NameMatches(child->name, name, ignoreCase)) continue;
        Avm1Object* scriptObject = ctx->ScriptObjectForChild(child);
        value = scriptObject != nullptr ? Avm1Value::Object(scriptObject) : Avm1Value::Null();
        return true;
    }
    return false;
}

Avm1Value Avm1ButtonObject::GetMember(const std::u16string& name, Avm1Context* ctx) {
    Avm1Value value;
    if (FindStateChild(name, ctx, value) && !HasOwnMember(name, ContextOr(ctx))) return value;
    return Avm1DisplayObjectWrapper::GetMember(name, ctx);
}

bool Avm1ButtonObject::TryGetMember(const std::u16string& name, Avm1Context* ctx, Avm1Value& value) {
    if (FindStateChild(name, ctx, value) && !HasOwnMember(name, ContextOr(ctx))) return true;
    return Avm1DisplayObjectWrapper::TryGetMember(name, ctx, value);
}

std::vector<std::u16string> Avm1ButtonObject::GetEnumerableNames(Avm1Context* ctx) {
    ctx = ContextOr(ctx);
    const bool ignoreCase = Avm1DisplayProperties::IgnoresCase(ctx);
    HashSet<std::u16string> seen;
    std::vector<std::u16string> names;
    auto add = [&](const std::u16string& name) {
        std::u16string key = ignoreCase ? Types::SwfCaseMapping::ChangeCase(name.data(), name.size(), false) : name;
        if (seen.Add(std::move(key))) names.push_back(name);
    };
    std::vector<std::u16string> own;
    Avm1Object::AppendEnumerableNames(own, ctx);
    for (const std::u16string& name : own) add(name);
    Display::ButtonObject* button = GetButton();
    Display::DisplayObjectContainer* state = button != nullptr ? button->GetCurrentState() : nullptr;
    if (state != nullptr) {
        for (std::size_t i = state->children.size(); i-- > 0;) {
            Display::DisplayObject* child = state->children[i];
            if (child != nullptr && child->name && !child->name->empty()) add(*child->name);
        }
    }
    return names;
}

void Avm1ButtonObject::AppendEnumerableNames(std::vector<std::u16string>& names, Avm1Context* ctx) {
    std::vector<std::u16string> own = GetEnumerableNames(ctx);
    names.insert(names.end(), own.begin(), own.end());
}

}  // namespace Veltrane::Avm1
