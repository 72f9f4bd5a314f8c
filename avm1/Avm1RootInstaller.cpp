#include "avm1/Avm1RootInstaller.h"

#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Date.h"
#include "avm1/Avm1DeviceBuiltins.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1Intervals.h"
#include "avm1/Avm1Key.h"
#include "avm1/Avm1Mouse.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1SharedObject.h"

namespace Veltrane::Avm1 {

namespace Avm1RootInstallerDetail {

void Run(Avm1RootInstaller::Installer installer, Avm1Context* context) {
    if (installer != nullptr) installer(context);
}

}  // namespace Avm1RootInstallerDetail

void Avm1RootInstaller::InstallBuiltinSet(Avm1Context* context) {
    Avm1Object* objectPrototype = Avm1Object::Create();
    context->SetObjectPrototype(objectPrototype);
    auto below = [objectPrototype] {
        Avm1Object* prototype = Avm1Object::Create();
        prototype->SetPrototype(objectPrototype);
        return prototype;
    };
    context->SetFunctionPrototype(below());
    context->SetArrayPrototype(below());
    context->SetStringPrototype(below());
    context->SetNumberPrototype(below());
    context->SetBooleanPrototype(below());
    context->SetMovieClipPrototype(below());
    context->SetButtonPrototype(below());
    context->SetTextFieldPrototype(below());
}

void Avm1RootInstaller::InstallAll(Avm1Context* context) {
    using Avm1RootInstallerDetail::Run;
    InstallBuiltinSet(context);
    Run(slots.installObject, context);
    Avm1Builtins::InstallFunction(context);
    Avm1Builtins::InstallArray(context);
    Run(slots.installAsBroadcaster, context);
    Avm1Builtins::InstallString(context);
    Avm1Builtins::InstallNumber(context);
    Avm1Builtins::InstallBoolean(context);
    Avm1Builtins::InstallMath(context);
    Run(slots.installSystem, context);
    Run(slots.installAccessibility, context);
    Run(slots.installExternalInterface, context);
    Run(slots.installMovieClip, context);
    Avm1DateBuiltins::Install(context);
    Run(slots.installButton, context);
    Run(slots.installTextSnapshot, context);
    Run(slots.installTextField, context);
    Run(slots.installSelection, context);
    Run(slots.installTextFormat, context);
    Run(slots.installNetwork, context);
    Run(slots.installGlobalFunctions, context);
    Run(slots.installDisplay, context);
    Avm1IntervalBuiltins::Install(context);
    context->AttachPendingPrototypes();
    Run(slots.installNetStream, context);
    Avm1DeviceBuiltins::Install(context);
    Run(slots.installNativeTable, context);
    context->GetGlobal()->SetMember(u"o", Avm1Value::Null(), nullptr);
    if (slots.linkConstructors != nullptr) {
        slots.linkConstructors(context);
    } else {
        LinkConstructors(context);
    }
}

void Avm1RootInstaller::InstallRuntimeSet(Avm1Context* context, const Avm1RuntimeServices& services) {
    InstallAll(context);
    if (services.installSound) services.installSound(context);
    Avm1RuntimeBuiltins::InstallKey(context, services.input);
    Avm1RuntimeBuiltins::InstallMouse(context, services.input);
    Avm1RuntimeBuiltins::InstallSharedObject(context, services.diagnostics, services.storageRoot);
    Avm1RootInstallerDetail::Run(slots.installLateGlobals, context);
}

void Avm1RootInstaller::Attach(Avm1Context* context, Avm1RuntimeServices services) {
    InstallRuntimeSet(context, services);
    context->installBuiltins = [services = std::move(services)](Avm1Context* made) {
        InstallRuntimeSet(made, services);
    };
}

void Avm1RootInstaller::LinkConstructors(Avm1Context* context) {
    Avm1Object* global = context->GetGlobal();
    Avm1Object* functionPrototype = context->GetFunctionPrototype();
    const Avm1Value functionClass = global->GetOwnValue(u"Function", context);
    for (const auto& [name, value] : global->GetEntries()) {
        auto* function = dynamic_cast<Avm1Function*>(value.AsObject());
        if (function == nullptr) continue;
        Avm1Value prototype;
        if (!function->TryGetOwnValue(u"prototype", context, prototype)) continue;
        Avm1Object* prototypeObject = prototype.AsObject();
        Avm1Value existing;
        if (prototypeObject != nullptr && prototypeObject != functionPrototype &&
            prototypeObject->noConstructorLink == 0 &&
            !prototypeObject->TryGetOwnValue(u"constructor", context, existing)) {
            prototypeObject->SetMember(u"constructor", Avm1Value::Object(function), context);
            prototypeObject->SetMemberFlags(u"constructor", DontEnum, 0, context);
        }
        if (!function->TryGetOwnValue(u"constructor", context, existing) && functionClass.IsObject()) {
            function->SetMember(u"constructor", functionClass, context);
        }
    }
}

}  // namespace Veltrane::Avm1
