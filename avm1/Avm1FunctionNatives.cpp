#include <cmath>
#include <typeinfo>

#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1PrimitiveObject.h"
#include "base/Exception.h"

namespace Veltrane::Avm1 {

namespace Avm1FunctionNativesDetail {

// The receiver of call and apply: exactly a function object, nothing else.
Avm1Function* AsFunction(const Avm1Value& self) { return Avm1Function::From(self.AsObject()); }

Avm1Value ChooseThis(Avm1Function* function, const std::vector<Avm1Value>& arguments, Avm1Context* context) {
    const Avm1Value thisArg = arguments.empty() ? Avm1Value() : arguments[0];
    Avm1Object* global = context->GetGlobal();
    const Avm1Value globalValue = global != nullptr ? Avm1Value::Object(global) : Avm1Value::Null();
    if (thisArg.IsUndefined() || thisArg.IsNull()) return globalValue;
    if (function->IsNative()) {
        if (auto* super = dynamic_cast<Avm1SuperObject*>(thisArg.AsObject())) {
            if (super->thisValue.AsObject() != nullptr) return super->thisValue;
        }
    }
    Avm1Object* object = Avm1Builtins::ToObject(thisArg, context);
    return object != nullptr ? Avm1Value::Object(object) : globalValue;
}

}  // namespace Avm1FunctionNativesDetail

Avm1Object* Avm1Builtins::ToObject(const Avm1Value& value, Avm1Context* context) {
    if (value.IsObject()) return value.AsObject();
    const char16_t* className = value.IsNumber()                       ? u"Number"
                                : value.IsString()                     ? u"String"
                                : value.Type == Avm1ValueType::Boolean ? u"Boolean"
                                                                       : nullptr;
    Avm1Object* global = context->GetGlobal();
    if (className == nullptr || global == nullptr) return nullptr;
    Avm1Value classValue;
    if (!global->TryGetMember(className, context, classValue)) return nullptr;
    Avm1Function* constructor = Avm1FunctionNativesDetail::AsFunction(classValue);
    if (constructor == nullptr) return nullptr;
    return constructor->Construct(context, {value}).AsObject();
}

Avm1Value Avm1Builtins::CallNative(Avm1Context* context, const Avm1Value& self,
                                   const std::vector<Avm1Value>& arguments) {
    Avm1Function* function = Avm1FunctionNativesDetail::AsFunction(self);
    if (function == nullptr) return Avm1Value();
    const Avm1Value thisValue = Avm1FunctionNativesDetail::ChooseThis(function, arguments, context);
    const std::vector<Avm1Value> rest(arguments.size() > 1 ? arguments.begin() + 1 : arguments.end(), arguments.end());
    return function->InvokeAsScriptFrame(context, thisValue, rest);
}

Avm1Value Avm1Builtins::ApplyNative(Avm1Context* context, const Avm1Value& self,
                                    const std::vector<Avm1Value>& arguments) {
    Avm1Function* function = Avm1FunctionNativesDetail::AsFunction(self);
    if (function == nullptr) return Avm1Value();
    const Avm1Value thisValue = Avm1FunctionNativesDetail::ChooseThis(function, arguments, context);
    std::vector<Avm1Value> collected;
    Avm1Object* list = arguments.size() >= 2 ? arguments[1].AsObject() : nullptr;
    if (list != nullptr) {
        const Avm1Value lengthValue = list->GetMember(u"length", context);
        const double length = lengthValue.Type == Avm1ValueType::Boolean || lengthValue.IsNumber()
                                  ? lengthValue._number
                                  : Avm1Value::ToNumber(lengthValue, context);
        int64_t n = 0;
        if (std::isnormal(length) && length > 0) n = static_cast<int64_t>(std::trunc(std::min(length, 2147483647.0)));
        if (n > MaxApplyArguments) {
            throw InvalidOperationException("apply was given more than 1048576 arguments.");
        }
        collected.reserve(static_cast<std::size_t>(n));
        for (int64_t i = 0; i < n; ++i) {
            collected.push_back(list->GetMember(Avm1Value::IntegerToString(static_cast<int32_t>(i)), context));
        }
    }
    return function->InvokeAsScriptFrame(context, thisValue, collected);
}

Avm1Function* Avm1Builtins::InstallFunction(Avm1Context* context) {
    Avm1BuiltinSet* set = context->CurrentBuiltinSet();
    Avm1Object* prototype = set->functionPrototype;
    if (prototype == nullptr) {
        prototype = Avm1Object::Create();
        prototype->SetPrototype(context->GetObjectPrototype());
        set->functionPrototype = prototype;
    }
    AddNativeMethod(prototype, u"call", &CallNative, context);
    AddNativeMethod(prototype, u"apply", &ApplyNative, context);
    Avm1Function* function = Avm1Function::CreateNative(
        false, [](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) { return Avm1Value(); });
    // The body needs the class function itself (the constructor-link test).
    function->native = [function](Avm1Context* callContext, const Avm1Value& self,
                                  const std::vector<Avm1Value>& arguments) -> Avm1Value {
        if (!arguments.empty()) return arguments[0];
        if (Avm1Object* object = self.AsObject()) {
            Avm1Value link;
            if (object->TryGetOwnMember(u"__constructor__", callContext, link) && link.AsObject() == function)
                return self;
        }
        return Avm1Value::Object(Avm1Object::Create());
    };
    function->name = u"Function";
    context->InitializeFunctionObject(function);
    function->SetMember(u"prototype", Avm1Value::Object(prototype), context);
    prototype->SetMember(u"constructor", Avm1Value::Object(function), context);
    prototype->SetMemberFlags(u"constructor", DontEnum, 0, context);
    context->GetGlobal()->SetMember(u"Function", Avm1Value::Object(function), context);
    context->GetGlobal()->SetMemberMinVersion(u"Function", 6, context);
    return function;
}

}  // namespace Veltrane::Avm1
