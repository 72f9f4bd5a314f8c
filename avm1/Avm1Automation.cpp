// The inert objects some players have: the test-automation package and the
// player-script globals. Movies probe for them; each can be constructed and
// called, and answers a fixed value.
#include "avm1/Avm1Context.h"
#include "avm1/Avm1DeviceBuiltins.h"
#include "avm1/Avm1Object.h"

namespace Veltrane::Avm1 {

namespace Avm1AutomationDetail {

Avm1Value Undefined(Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) { return Avm1Value(); }

Avm1Object* Prototype(Avm1Context* context) {
    Avm1Object* prototype = Avm1Object::Create();
    if (context->GetObjectPrototype() != nullptr) prototype->SetPrototype(context->GetObjectPrototype());
    return prototype;
}

void StoreClass(Avm1Object* holder, const std::u16string& name, Avm1Function* made, Avm1Context* context) {
    holder->SetMember(name, made != nullptr ? Avm1Value::Object(made) : Avm1Value::Null(), context);
}

}  // namespace Avm1AutomationDetail

void Avm1DeviceBuiltins::InstallAutomation(Avm1Context* context, Avm1Object* automation) {
    namespace Detail = Avm1AutomationDetail;
    Avm1Object* capture = Detail::Prototype(context);
    for (const char16_t* name : {u"capture", u"cancel", u"getFileNameBase", u"setFileNameBase", u"getClipRect",
                                 u"setClipRect", u"listenForStageCapture", u"valueOf", u"toString"}) {
        AddMethod(capture, name, Detail::Undefined, context, DontEnum | DontDelete);
    }
    Detail::StoreClass(automation, u"StageCapture", Class(context, u"StageCapture", capture, {}), context);

    Avm1Object* generator = Detail::Prototype(context);
    for (const char16_t* name : {u"generateAction", u"generateActions", u"valueOf", u"toString"}) {
        AddMethod(generator, name, Detail::Undefined, context, 0);
    }
    Detail::StoreClass(automation, u"ActionGenerator", Class(context, u"ActionGenerator", generator, {}), context);

    Avm1Object* configuration = Detail::Prototype(context);
    for (const std::u16string name : {u"getTestAutomationConfiguration", u"getDeviceConfiguration",
                                      u"setDeviceConfiguration", u"valueOf", u"toString"}) {
        Avm1NativeMethod native = Detail::Undefined;
        if (name == u"toString") {
            native = [](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) {
                return Avm1Value::FromString(u"[AutomationConfiguration]");
            };
        } else if (name == u"valueOf") {
            native = [](Avm1Context*, const Avm1Value& self, const std::vector<Avm1Value>&) { return self; };
        }
        AddMethod(configuration, name, std::move(native), context, 0);
    }
    Detail::StoreClass(automation, u"Configuration", Class(context, u"Configuration", configuration, {}), context);
}

Avm1Value Avm1DeviceBuiltins::DefineStubClass(Avm1Context* context, const std::u16string& name) {
    Avm1Function* made = Class(context, name, Avm1AutomationDetail::Prototype(context), {});
    const Avm1Value value = made != nullptr ? Avm1Value::Object(made) : Avm1Value::Null();
    context->GetGlobal()->SetMember(name, value, context);
    return value;
}

void Avm1DeviceBuiltins::InstallPlayerScriptFunctions(Avm1Context* context) {
    namespace Detail = Avm1AutomationDetail;
    for (const char16_t* name : {u"clearRequestHeaders", u"addRequestHeader", u"AsSetupError"}) {
        DefineStubClass(context, name);
    }
    if (Avm1Object* usage = DefineStubClass(context, u"RemoteLSOUsage").AsObject()) {
        AddMethod(usage, u"getURLPageSupport", Detail::Undefined, context, DontEnum);
    }
    if (Avm1Object* cache = DefineStubClass(context, u"AssetCache").AsObject()) {
        AddMethod(
            cache, u"getDiskUsage",
            [](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) { return Avm1Value::Number(0); }, context,
            DontEnum);
        AddMethod(cache, u"purge", Detail::Undefined, context, DontEnum);
    }
    Avm1Function* redraw = Avm1Function::CreateNative(true, Detail::Undefined);
    redraw->name = u"showRedrawRegions";
    if (context->GetFunctionPrototype() != nullptr) redraw->SetPrototype(context->GetFunctionPrototype());
    context->GetGlobal()->SetMember(u"showRedrawRegions", Avm1Value::Object(redraw), context);
}

}  // namespace Veltrane::Avm1
