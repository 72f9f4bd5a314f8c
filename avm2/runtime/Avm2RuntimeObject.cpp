#include "avm2/runtime/Avm2RuntimeObject.h"

#include <utility>

#include "avm2/runtime/Avm2CallStackSnapshot.h"
#include "avm2/runtime/Avm2Class.h"
#include "avm2/runtime/Avm2Function.h"
#include "avm2/runtime/Avm2Runtime.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"

namespace Veltrane::Avm2 {

Avm2RuntimeObject::~Avm2RuntimeObject() = default;

Avm2RuntimeObject* Avm2RuntimeObject::New(Avm2Runtime* owner) { return GcNew<Avm2RuntimeObject>(owner); }

Avm2Value Avm2RuntimeObject::DefaultValue(bool stringHint) {
    for (const char16_t* method : {stringHint ? u"toString" : u"valueOf", stringHint ? u"valueOf" : u"toString"}) {
        const Avm2Value member = Avm2Object::GetPropertyByName(method, runtime_);
        Avm2Object* object = member.AsObject();
        if (object == nullptr) Avm2Runtime::Raise(runtime_, u"TypeError", Avm2ErrorId::NotAFunction, {u"value"});
        if (object->IsClassObject()) continue;
        if (!object->IsFunction()) Avm2Runtime::Raise(runtime_, u"TypeError", Avm2ErrorId::NotAFunction, {u"value"});
        const Avm2Value result = static_cast<Avm2Function*>(object)->Call(runtime_, Avm2Value::FromObject(this), {});
        if (result.Type != Avm2ValueType::Object) return result;
    }
    Avm2Runtime::Raise(runtime_, u"TypeError", Avm2ErrorId::CannotConvertToPrimitive, {u"Object"});
}

Avm2ErrorObject::~Avm2ErrorObject() = default;

Avm2ErrorObject* Avm2ErrorObject::New(Avm2Runtime* owner) { return GcNew<Avm2ErrorObject>(owner); }

void Avm2ErrorObject::Trace(GcTracer& tracer) {
    Avm2Object::Trace(tracer);
    tracer.Mark(capturedStack_);
}

const std::u16string& Avm2ErrorObject::GetStackTrace() {
    if (capturedStack_ != nullptr) {
        stackTrace_ = capturedStack_->Format();
        capturedStack_ = nullptr;
    }
    return stackTrace_;
}

void Avm2ErrorObject::SetStackTrace(std::u16string text) {
    capturedStack_ = nullptr;
    stackTrace_ = std::move(text);
}

Avm2Value Avm2ErrorObject::DefaultValue(bool) {
    // A toString of the script's own (on the instance or its class's
    // prototype) decides first; an object result falls back to the text.
    if (runtime_ != nullptr) {
        Avm2Object* member = Avm2Object::GetPropertyByName(u"toString", runtime_).AsObject();
        if (member != nullptr && member->IsFunction()) {
            const Avm2Value result =
                static_cast<Avm2Function*>(member)->Call(runtime_, Avm2Value::FromObject(this), {});
            if (result.Type != Avm2ValueType::Object) return result;
        }
    }
    std::u16string name = GetClass() != nullptr ? GetClass()->name : u"Error";
    std::u16string message;
    if (const Avm2Value* hidden = FindOwnDynamicProperty(u"__name")) name = Avm2Value::ToString(*hidden);
    if (const Avm2Value* hidden = FindOwnDynamicProperty(u"__message")) message = Avm2Value::ToString(*hidden);
    return Avm2Value::FromString(message.empty() ? name : name + u": " + message);
}

}  // namespace Veltrane::Avm2
