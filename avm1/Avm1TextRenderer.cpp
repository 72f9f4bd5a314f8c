// Device builtins installation, the class and method builders shared by the
// device units, and TextRenderer: a holder of two settings that keeps what a
// movie sets within the allowed values (text renders the same either way).
#include <memory>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1DeviceBuiltins.h"
#include "avm1/Avm1Object.h"

namespace Veltrane::Avm1 {

namespace Avm1TextRendererDetail {

Avm1Value ReturnUndefined(Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) { return Avm1Value(); }

Avm1Object* PlainObject(Avm1Context* context) {
    Avm1Object* object = Avm1Object::Create();
    if (context->GetObjectPrototype() != nullptr) object->SetPrototype(context->GetObjectPrototype());
    return object;
}

}  // namespace Avm1TextRendererDetail

Avm1Function* Avm1DeviceBuiltins::Class(Avm1Context* context, const std::u16string& name, Avm1Object* prototype,
                                        Avm1NativeMethod constructor) {
    if (!constructor) constructor = Avm1TextRendererDetail::ReturnUndefined;
    Avm1Function* function = Avm1Function::CreateNative(true, std::move(constructor));
    function->name = name;
    if (context->GetFunctionPrototype() != nullptr) function->SetPrototype(context->GetFunctionPrototype());
    function->SetMember(u"prototype", prototype != nullptr ? Avm1Value::Object(prototype) : Avm1Value::Null(), context);
    if (prototype != nullptr) {
        prototype->SetMember(u"constructor", Avm1Value::Object(function), context);
        prototype->SetMemberFlags(u"constructor", DontEnum, 0, context);
    }
    return function;
}

void Avm1DeviceBuiltins::AddMethod(Avm1Object* object, const std::u16string& name, Avm1NativeMethod native,
                                   Avm1Context* context, uint16_t flags) {
    Avm1Function* function = Avm1Function::CreateNative(true, std::move(native));
    function->name = name;
    if (context->GetFunctionPrototype() != nullptr) function->SetPrototype(context->GetFunctionPrototype());
    object->SetMember(name, Avm1Value::Object(function), context);
    if (flags != 0) object->SetMemberFlags(name, flags, 0, context);
}

Avm1Object* Avm1DeviceBuiltins::GetOrMakePackage(Avm1Object* parent, const std::u16string& name, Avm1Context* context) {
    Avm1Value existing;
    if (parent->TryGetOwnMember(name, context, existing) && existing.IsObject() && existing.AsObject() != nullptr) {
        return existing.AsObject();
    }
    Avm1Object* package = Avm1TextRendererDetail::PlainObject(context);
    parent->SetMember(name, Avm1Value::Object(package), context);
    return package;
}

void Avm1DeviceBuiltins::Install(Avm1Context* context) {
    if (installCapture != nullptr) installCapture(context);
    if (installPrintJob != nullptr) installPrintJob(context);
    Avm1Object* global = context->GetGlobal();
    Avm1Object* flash = GetOrMakePackage(global, u"flash", context);
    Avm1Object* text = GetOrMakePackage(flash, u"text", context);
    Avm1Object* net = GetOrMakePackage(flash, u"net", context);

    Avm1Function* renderer =
        Class(context, u"TextRenderer", Avm1TextRendererDetail::PlainObject(context), Avm1NativeMethod());
    renderer->native = Avm1TextRendererDetail::ReturnUndefined;
    auto displayMode = std::make_shared<std::u16string>(u"default");
    renderer->DefineNativeAccessor(
        u"displayMode", [displayMode](Avm1Object*) { return Avm1Value::FromString(*displayMode); },
        [displayMode, context](Avm1Object*, const Avm1Value& value) {
            const std::u16string mode = Avm1Value::ToText(value, context);
            if (mode == u"default" || mode == u"crt" || mode == u"lcd") *displayMode = mode;
        },
        context);
    auto maxLevel = std::make_shared<double>(4);
    renderer->DefineNativeAccessor(
        u"maxLevel", [maxLevel](Avm1Object*) { return Avm1Value::Number(*maxLevel); },
        [maxLevel, context](Avm1Object*, const Avm1Value& value) {
            const double level = Avm1Value::ToDouble(value, context);
            if (level == 7 || level == 3 || level == 4) *maxLevel = level;
        },
        context);
    AddMethod(renderer, u"setAdvancedAntialiasingTable", Avm1TextRendererDetail::ReturnUndefined, context, 0);
    text->SetMember(u"TextRenderer", Avm1Value::Object(renderer), context);
    global->SetMember(u"textRenderer", Avm1Value::Object(renderer), context);

    InstallAutomation(context, GetOrMakePackage(flash, u"automation", context));
    InstallPlayerScriptFunctions(context);
    Avm1Function* fileReference = installFileReference != nullptr ? installFileReference(context) : nullptr;
    if (installFileReference != nullptr) {
        net->SetMember(u"FileReference",
                       fileReference != nullptr ? Avm1Value::Object(fileReference) : Avm1Value::Null(), context);
    }
    if (installFileReferenceList != nullptr) {
        Avm1Function* list = installFileReferenceList(context, fileReference);
        net->SetMember(u"FileReferenceList", list != nullptr ? Avm1Value::Object(list) : Avm1Value::Null(), context);
    }
}

}  // namespace Veltrane::Avm1
