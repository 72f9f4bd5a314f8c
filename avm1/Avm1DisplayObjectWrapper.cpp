#include "avm1/Avm1DisplayObjectWrapper.h"

#include "avm1/Avm1Context.h"
#include "avm1/Avm1DisplayProperties.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"
#include "display/ButtonObject.h"
#include "display/DisplayObject.h"
#include "display/DisplayObjectContainer.h"
#include "display/MovieClip.h"

namespace Veltrane::Avm1 {

Avm1DisplayObjectWrapper* Avm1DisplayObjectWrapper::Create(Display::DisplayObject* object, Avm1Context* context) {
    return GcNew<Avm1DisplayObjectWrapper>(object, context);
}

Avm1DisplayObjectWrapper::Avm1DisplayObjectWrapper(Display::DisplayObject* displayObject, Avm1Context* owner)
    : object(displayObject),
      context(owner),
      isClip(displayObject != nullptr && displayObject->AsMovieClip() != nullptr) {
    isDisplayWrapper = isClip ? 1 : 0;
    hasPrimitiveValue = 1;
    if (context != nullptr) {
        Avm1Object* proto = context->GetDisplayClassPrototype(object);
        if (proto != nullptr) SetPrototype(proto);
    }
}

void Avm1DisplayObjectWrapper::Trace(GcTracer& tracer) {
    Avm1Object::Trace(tracer);
    tracer.Mark(object);
    tracer.Mark(context);
}

std::u16string Avm1DisplayObjectWrapper::GetClassName() const {
    if (isClip) return u"MovieClip";
    if (object != nullptr && object->AsButton() != nullptr) return u"Button";
    return u"TextField";
}

// Own members, then the special target names, the named children and the
// display properties, then the prototype chain.
bool Avm1DisplayObjectWrapper::TryGetDisplayMember(const std::u16string& name, Avm1Context* ctx, Avm1Value& value) {
    bool exists = false;
    if (TryGetMemberOnObject(this, name, ctx, value, exists)) return true;
    if (Avm1DisplayProperties::ResolveSpecialName(object, name, ctx, value)) return true;
    if (ctx != nullptr && object != nullptr && !name.empty()) {
        if (Display::DisplayObjectContainer* container = object->AsContainer()) {
            if (Display::DisplayObject* child = container->GetChildByName(
                    name, Avm1DisplayProperties::IgnoresCase(ctx) ? Display::NameLookupMode::IgnoreCase
                                                                  : Display::NameLookupMode::Exact)) {
                Avm1Object* scriptObject = ctx->ScriptObjectForChild(child);
                value = scriptObject != nullptr ? Avm1Value::Object(scriptObject) : Avm1Value::Null();
                return true;
            }
        }
    }
    return Avm1DisplayProperties::GetByName(object, name, ctx, value);
}

Avm1Value Avm1DisplayObjectWrapper::GetMember(const std::u16string& name, Avm1Context* ctx) {
    Avm1Value value;
    if (TryGetDisplayMember(name, ctx, value)) return value;
    return Avm1Object::GetMember(name, ctx);
}

bool Avm1DisplayObjectWrapper::TryGetMember(const std::u16string& name, Avm1Context* ctx, Avm1Value& value) {
    if (TryGetDisplayMember(name, ctx, value)) return true;
    return Avm1Object::TryGetMember(name, ctx, value);
}

void Avm1DisplayObjectWrapper::PutMember(const std::u16string& name, Avm1Context* ctx, const Avm1Value& value) {
    if (Avm1DisplayProperties::SetByName(object, name, value, ctx)) return;
    Avm1Object::PutMember(name, ctx, value);
}

// The dotted target path ("_level0.menu.item").
std::u16string Avm1DisplayObjectWrapper::ToStringValue(Avm1Context*) {
    if (object == nullptr) return u"_level0";
    return object->GetTargetPath();
}

}  // namespace Veltrane::Avm1
