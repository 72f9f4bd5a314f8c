#include "avm1/Avm1Error.h"

#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "base/GcHeap.h"

namespace Veltrane::Avm1 {

Avm1ErrorBuiltins::ErrorObject* Avm1ErrorBuiltins::ErrorObject::Create() { return GcNew<ErrorObject>(); }

void Avm1ErrorBuiltins::Install(Avm1Context* context) {
    Avm1Object* prototype = Avm1Builtins::CreatePlainObject(context);
    prototype->SetMember(u"message", Avm1Value::FromText(u"Error"), nullptr);
    prototype->SetMemberFlags(u"message", DontEnum, 0, nullptr);
    prototype->SetMember(u"name", Avm1Value::FromText(u"Error"), nullptr);
    prototype->SetMemberFlags(u"name", DontEnum, 0, nullptr);
    Avm1Builtins::AddNativeMethod(
        prototype, u"toString",
        [](Avm1Context* c, const Avm1Value& self, const std::vector<Avm1Value>&) {
            Avm1Object* object = self.AsObject();
            return object != nullptr ? object->GetMember(u"message", c) : Avm1Value();
        },
        context, 0);
    Avm1NativeMethod call = [](Avm1Context* c, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
        Avm1Object* object = self.AsObject();
        if (object != nullptr && !arguments.empty() && !arguments[0].IsUndefined()) {
            object->PutMember(u"message", c, arguments[0]);
        }
        return Avm1Value();
    };
    Avm1Function* error = Avm1Builtins::CreateNativeFunction(u"Error", call, context);
    error->nativeReferences.push_back(prototype);
    // new Error() always builds on the prototype made here, even after a
    // script replaced Error.prototype.
    error->nativeConstructor = [prototype, call](Avm1Context* c, const Avm1Value&,
                                                 const std::vector<Avm1Value>& arguments) {
        ErrorObject* made = ErrorObject::Create();
        made->SetPrototype(prototype);
        call(c, Avm1Value::Object(made), arguments);
        return Avm1Value::Object(made);
    };
    error->superCallNative = call;
    // A construct prototype no instance has: Construct never moves a new
    // Error onto a replaced Error.prototype.
    error->builtinPrototype = error;
    error->SetMember(u"prototype", Avm1Value::Object(prototype), nullptr);
    error->SetMemberFlags(u"prototype", 0, DontEnum, nullptr);
    prototype->SetMember(u"constructor", Avm1Value::Object(error), nullptr);
    prototype->SetMemberFlags(u"constructor", DontEnum, 0, nullptr);
    Avm1Object* global = context->GetGlobal();
    global->SetMember(u"Error", Avm1Value::Object(error), nullptr);
    global->SetMemberFlags(u"Error", DontEnum, 0, nullptr);
}

}  // namespace Veltrane::Avm1
