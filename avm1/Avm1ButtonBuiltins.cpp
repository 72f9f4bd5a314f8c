#include "avm1/Avm1ButtonBuiltins.h"

#include "avm1/Avm1Context.h"
#include "avm1/Avm1DisplayBuiltins.h"
#include "avm1/Avm1DisplayMembers.h"
#include "avm1/Avm1Object.h"
#include "display/DisplayObject.h"

namespace Veltrane::Avm1 {

void Avm1ButtonBuiltins::Install(Avm1Context* context) {
    using Members = Avm1DisplayMembers;
    Avm1Object* prototype = context->GetButtonPrototype();
    if (prototype == nullptr) return;
    if (!context->runDeferredInstallers) {
        context->runDeferredInstallers = [context](Avm1Object* p) { Members::RunDeferredInstallers(context, p); };
    }
    prototype->StoreMember(u"useHandCursor", context, Avm1Value::Boolean(true));
    prototype->StoreMember(u"enabled", context, Avm1Value::Boolean(true));
    Members::AddMethod(
        prototype, u"getDepth",
        [](Avm1Context*, const Avm1Value& self, const std::vector<Avm1Value>&) -> Avm1Value {
            Display::DisplayObject* object = Members::DisplayObjectOf(self);
            if (object == nullptr || object->AsButton() == nullptr) return Avm1Value();
            return Avm1Value::Number(Avm1DisplayBuiltins::ToScriptDepth(object->depth));
        },
        context, 6);
    prototype->SetMemberFlags(u"getDepth", 0, DontEnum, context);
    Members::AddDeferredInstaller(context, prototype, [context, prototype] {
        if (prototype->HasOwnMember(u"tabIndex", context)) return;
        Members::DefineDisplayProperty(
            prototype, u"tabIndex",
            [](Display::DisplayObject* object) -> Avm1Value {
                return object->tabIndex ? Avm1Value::Number(*object->tabIndex) : Avm1Value();
            },
            [](Display::DisplayObject* object, const Avm1Value& value, Avm1Context* c) {
                if (value.IsUndefined() || value.IsNull()) {
                    object->tabIndex.reset();
                } else if (value.IsNumber() || value.Type == Avm1ValueType::Boolean) {
                    object->tabIndex = Avm1Value::ToInt32(value, c);
                } else {
                    // Texts and objects are not converted by buttons.
                    object->tabIndex = INT32_MIN;
                }
            },
            context, 6);
        prototype->SetMemberFlags(u"tabIndex", 0, DontEnum, context);
    });
    Avm1Function* constructor = Avm1Function::CreateNative(
        true, [](Avm1Context* c, const Avm1Value& self, const std::vector<Avm1Value>&) -> Avm1Value {
            Avm1Object* object = self.IsObject() ? self.AsObject() : nullptr;
            // A script-made button stands for no display object.
            if (object == nullptr) object = Avm1Object::Create();
            if (object->prototype == nullptr) object->SetPrototype(c->GetButtonPrototype());
            Members::RunDeferredInstallers(c, c->GetButtonPrototype());
            return Avm1Value::Object(object);
        });
    constructor->name = u"Button";
    if (context->GetFunctionPrototype() != nullptr) constructor->SetPrototype(context->GetFunctionPrototype());
    constructor->SetMember(u"prototype", Avm1Value::Object(prototype), context);
    prototype->SetMember(u"constructor", Avm1Value::Object(constructor), context);
    prototype->SetMemberFlags(u"constructor", DontEnum, 0, context);
    context->GetGlobal()->SetMember(u"Button", Avm1Value::Object(constructor), context);
}

}  // namespace Veltrane::Avm1
