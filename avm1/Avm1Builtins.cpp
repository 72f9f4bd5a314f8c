#include "avm1/Avm1Builtins.h"

#include <algorithm>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Error.h"
#include "avm1/Avm1NativeTable.h"
#include "avm1/Avm1RootInstaller.h"
#include "avm1/Avm1SharedObject.h"
#include "avm1/Avm1Object.h"

namespace Veltrane::Avm1 {

Avm1Function* Avm1Builtins::AddNativeMethod(Avm1Object* target, const std::u16string& name, Avm1NativeMethod native,
                                            Avm1Context* context) {
    Avm1Function* function = Avm1Function::CreateNative(true, std::move(native));
    function->name = name;
    if (context != nullptr) context->InitializeFunctionObject(function);
    target->SetMember(name, Avm1Value::Object(function), context);
    target->SetMemberFlags(name, DontEnum, 0, context);
    return function;
}

Avm1NativeMethod Avm1Builtins::SuperPrimitive(Avm1Conversion convert) {
    return [convert = std::move(convert)](Avm1Context* context, const Avm1Value& self,
                                          const std::vector<Avm1Value>& arguments) {
        const Avm1Value result = convert(context, arguments);
        if (Avm1Object* object = self.AsObject()) {
            object->SetPrimitiveValue(result);
            if (result.IsString()) {
                object->SetMember(u"length", Avm1Value::Number(Avm1Value::StringLength(result)), context);
                object->SetMemberFlags(u"length", DontEnum | DontDelete, 0, context);
            }
        }
        return result;
    };
}

bool Avm1Builtins::TryGetPrimitive(const Avm1Value& self, Avm1ValueType type, Avm1Value& primitive) {
    if (self.Type == type) {
        primitive = self;
        return true;
    }
    Avm1Object* object = self.AsObject();
    if (object == nullptr) return false;
    Avm1Value value;
    if (!object->GetPrimitiveValue(value) || value.Type != type) return false;
    primitive = value;
    return true;
}

std::u16string Avm1Builtins::GetVersionString(const Avm1Context* context) {
    const int32_t version = context == nullptr ? 32 : std::max(context->playerVersion, 1);
    std::u16string text = platformCode != nullptr ? platformCode() : u"LNX";
    text += u' ';
    text += Avm1Value::IntegerToString(version);
    text += u",0,0,0";
    return text;
}

void Avm1Builtins::ConnectInstallerSlots() {
    Avm1InstallerSlots& slots = Avm1RootInstaller::slots;
    slots.installObject = &InstallObject;
    slots.installAsBroadcaster = &InstallAsBroadcaster;
    slots.installSystem = &InstallSystem;
    slots.installAccessibility = &InstallAccessibility;
    slots.installExternalInterface = &InstallExternalInterface;
    slots.installGlobalFunctions = &InstallGlobalFunctions;
    slots.installNativeTable = &Avm1NativeTable::Install;
    slots.linkConstructors = &LinkConstructors;
    slots.installLateGlobals = &InstallLateGlobals;
    // Error belongs to the network installer; until one is connected the
    // class is installed on its own.
    if (slots.installNetwork == nullptr) slots.installNetwork = &Avm1ErrorBuiltins::Install;
    Avm1RuntimeBuiltins::sharedObjectNativeEntries = [](Avm1Context* context, Avm1Function* constructor,
                                                        Avm1Object* prototype, Avm1NativeMethod find,
                                                        Avm1NativeMethod attach, GcObject* retain) {
        Avm1NativeTable::AddSharedObjectEntries(context, constructor, prototype, std::move(find), std::move(attach),
                                                retain);
    };
}

}  // namespace Veltrane::Avm1
