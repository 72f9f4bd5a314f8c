#include <cmath>
#include <limits>

#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1PrimitiveObject.h"

namespace Veltrane::Avm1 {

namespace Avm1NumberDetail {

double ConvertNumber(const Avm1Value& value, Avm1Context* context) {
    if (value.Type == Avm1ValueType::Boolean || value.IsNumber()) return value._number;
    return Avm1Value::ToNumber(value, context);
}

Avm1Object* EnsurePrototype(Avm1Object* current, Avm1Context* context) {
    if (current != nullptr) return current;
    Avm1Object* made = Avm1Object::Create();
    made->SetPrototype(context->GetObjectPrototype());
    return made;
}

// The class function of a primitive class: conversion when called, a wrapper
// with `new`, the super-constructor store when a subclass builds on it.
Avm1Function* MakePrimitiveClass(Avm1Context* context, const std::u16string& name, Avm1Object* prototype,
                                 Avm1Conversion convert, Avm1Value constructDefault, bool numberClass) {
    Avm1Function* classFunction = Avm1Function::CreateNative(
        true, [convert](Avm1Context* callContext, const Avm1Value&, const std::vector<Avm1Value>& arguments) {
            return convert(callContext, arguments);
        });
    classFunction->name = name;
    context->InitializeFunctionObject(classFunction);
    Avm1NativeMethod super = Avm1Builtins::SuperPrimitive(convert);
    classFunction->superCallNative = super;
    classFunction->nativeConstructor = [convert, super, constructDefault, numberClass](
                                           Avm1Context* callContext, const Avm1Value& self,
                                           const std::vector<Avm1Value>& arguments) -> Avm1Value {
        if (self.IsObject()) return super(callContext, self, arguments);
        const Avm1Value value = arguments.empty() ? constructDefault : convert(callContext, arguments);
        Avm1Object* proto = numberClass ? callContext->GetNumberPrototype() : callContext->GetBooleanPrototype();
        return Avm1Value::Object(Avm1PrimitiveObject::Create(proto, value));
    };
    classFunction->builtinPrototype = prototype;
    classFunction->SetMember(u"prototype", Avm1Value::Object(prototype), context);
    return classFunction;
}

}  // namespace Avm1NumberDetail

Avm1Value Avm1Builtins::NumberConversion(Avm1Context* context, const std::vector<Avm1Value>& arguments) {
    if (arguments.empty()) return Avm1Value::Number(0.0);
    return Avm1Value::Number(Avm1NumberDetail::ConvertNumber(arguments[0], context));
}

bool Avm1Builtins::Truth(const Avm1Value& value, Avm1Context* context) {
    switch (value.Type) {
    case Avm1ValueType::Boolean:
    case Avm1ValueType::Number: return value._number != 0.0 && !std::isnan(value._number);
    case Avm1ValueType::String:
        return Avm1Value::StringToBoolean(value, context != nullptr ? context->CurrentSwfVersion() : 7);
    case Avm1ValueType::Object: return value.AsObject() != nullptr;
    default: return false;
    }
}

Avm1Value Avm1Builtins::BooleanConversion(Avm1Context* context, const std::vector<Avm1Value>& arguments) {
    if (arguments.empty()) return Avm1Value();
    return Avm1Value::Boolean(Truth(arguments[0], context));
}

std::u16string Avm1Builtins::IntegerToRadixText(double number, int32_t radix) {
    int64_t t = -2147483648LL;
    if (number >= -2147483648.0 && number <= 2147483647.0) t = static_cast<int64_t>(number);
    if (t == 0) return u"0";
    uint64_t magnitude = static_cast<uint64_t>(t < 0 ? -t : t);
    std::u16string digits;
    while (magnitude != 0) {
        const auto digit = static_cast<int32_t>(magnitude % static_cast<uint64_t>(radix));
        digits.insert(digits.begin(), static_cast<char16_t>(digit < 10 ? u'0' + digit : u'a' + digit - 10));
        magnitude /= static_cast<uint64_t>(radix);
    }
    if (t < 0) digits.insert(digits.begin(), u'-');
    return digits;
}

std::u16string Avm1Builtins::NumberToText(double number, Avm1Context* context,
                                          const std::vector<Avm1Value>& arguments) {
    if (arguments.empty()) return Avm1Value::NumberToString(number);
    double r = Avm1NumberDetail::ConvertNumber(arguments[0], context);
    if (std::isnan(r) || r >= 2147483647.0) return Avm1Value::NumberToString(number);
    if (r < -2147483648.0) r = -2147483648.0;
    const auto radix = static_cast<int32_t>(std::trunc(r));
    if (radix < 2 || radix > 36 || radix == 10) return Avm1Value::NumberToString(number);
    return IntegerToRadixText(number, radix);
}

Avm1Function* Avm1Builtins::InstallNumber(Avm1Context* context) {
    Avm1BuiltinSet* set = context->CurrentBuiltinSet();
    Avm1Object* prototype = Avm1NumberDetail::EnsurePrototype(set->numberPrototype, context);
    set->numberPrototype = prototype;
    AddNativeMethod(
        prototype, u"toString",
        [](Avm1Context* callContext, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
            Avm1Value primitive;
            if (!TryGetPrimitive(self, Avm1ValueType::Number, primitive)) return Avm1Value();
            return Avm1Value::FromString(NumberToText(primitive._number, callContext, arguments));
        },
        context);
    AddNativeMethod(
        prototype, u"valueOf",
        [](Avm1Context*, const Avm1Value& self, const std::vector<Avm1Value>&) {
            Avm1Value primitive;
            return TryGetPrimitive(self, Avm1ValueType::Number, primitive) ? primitive : Avm1Value();
        },
        context);
    Avm1Function* number = Avm1NumberDetail::MakePrimitiveClass(context, u"Number", prototype, &NumberConversion,
                                                                Avm1Value::Number(0.0), true);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    number->SetMember(u"MAX_VALUE", Avm1Value::Number(std::numeric_limits<double>::max()), context);
    number->SetMember(u"MIN_VALUE", Avm1Value::Number(std::numeric_limits<double>::denorm_min()), context);
    number->SetMember(u"NaN", Avm1Value::Number(nan), context);
    number->SetMember(u"POSITIVE_INFINITY", Avm1Value::Number(std::numeric_limits<double>::infinity()), context);
    number->SetMember(u"NEGATIVE_INFINITY", Avm1Value::Number(-std::numeric_limits<double>::infinity()), context);
    context->GetGlobal()->SetMember(u"Number", Avm1Value::Object(number), context);
    return number;
}

Avm1Function* Avm1Builtins::InstallBoolean(Avm1Context* context) {
    Avm1BuiltinSet* set = context->CurrentBuiltinSet();
    Avm1Object* prototype = Avm1NumberDetail::EnsurePrototype(set->booleanPrototype, context);
    set->booleanPrototype = prototype;
    AddNativeMethod(
        prototype, u"toString",
        [](Avm1Context*, const Avm1Value& self, const std::vector<Avm1Value>&) {
            Avm1Value primitive;
            if (!TryGetPrimitive(self, Avm1ValueType::Boolean, primitive)) return Avm1Value();
            const bool truth = primitive._number != 0.0 && !std::isnan(primitive._number);
            return Avm1Value::FromText(truth ? u"true" : u"false");
        },
        context);
    AddNativeMethod(
        prototype, u"valueOf",
        [](Avm1Context*, const Avm1Value& self, const std::vector<Avm1Value>&) {
            Avm1Value primitive;
            return TryGetPrimitive(self, Avm1ValueType::Boolean, primitive) ? primitive : Avm1Value();
        },
        context);
    Avm1Function* boolean = Avm1NumberDetail::MakePrimitiveClass(context, u"Boolean", prototype, &BooleanConversion,
                                                                 Avm1Value::Boolean(false), false);
    context->GetGlobal()->SetMember(u"Boolean", Avm1Value::Object(boolean), context);
    return boolean;
}

}  // namespace Veltrane::Avm1
