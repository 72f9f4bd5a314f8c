// The Object class: its function (conversion when called, a plain object
// when constructed, the construct filter of older players), registerClass,
// and the methods of Object.prototype.
#include <typeinfo>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1Object.h"

namespace Veltrane::Avm1 {

const char16_t* const Avm1Builtins::ObjectMethodNames[10] = {
    u"toString",    u"valueOf", u"hasOwnProperty", u"isPropertyEnumerable", u"toLocaleString", u"isPrototypeOf",
    u"addProperty", u"watch",   u"unwatch",        u"registerClass"};

namespace Avm1ObjectNativesDetail {

Avm1Value Arg(const std::vector<Avm1Value>& arguments, std::size_t i) {
    return i < arguments.size() ? arguments[i] : Avm1Value();
}

Avm1Value ToStringNative(Avm1Context*, const Avm1Value& self, const std::vector<Avm1Value>&) {
    return Avm1Value::FromText(Avm1Builtins::AsExactFunction(self) != nullptr ? u"[type Function]"
                                                                              : u"[object Object]");
}

Avm1Value HasOwnProperty(Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
    Avm1Object* object = self.AsObject();
    if (arguments.empty() || object == nullptr) return Avm1Value::Boolean(false);
    const std::u16string name = Avm1Builtins::Text(arguments[0], context);
    return Avm1Value::Boolean(!name.empty() && object->HasOwnMember(name, context));
}

Avm1Value IsPropertyEnumerable(Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
    Avm1Object* object = self.AsObject();
    if (arguments.empty() || object == nullptr) return Avm1Value::Boolean(false);
    const std::u16string name = Avm1Builtins::Text(arguments[0], context);
    return Avm1Value::Boolean(object->HasOwnMember(name, context) &&
                              !object->HasAttribute(object->dontEnumNames, name, context));
}

Avm1Value IsPrototypeOf(Avm1Context*, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
    Avm1Object* object = self.AsObject();
    Avm1Object* other = arguments.empty() ? nullptr : arguments[0].AsObject();
    if (object == nullptr || other == nullptr) return Avm1Value::Boolean(false);
    Avm1Object* current = other->prototype;
    for (int32_t steps = 0; current != nullptr && steps < Avm1Object::PrototypeWalkBudget; ++steps) {
        if (current == object) return Avm1Value::Boolean(true);
        current = current->prototype;
    }
    return Avm1Value::Boolean(false);
}

Avm1Value AddProperty(Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
    Avm1Object* object = self.AsObject();
    if (object == nullptr) return Avm1Value::Boolean(false);
    const std::u16string name = Avm1Builtins::Text(Arg(arguments, 0), context);
    Avm1Function* getter = Avm1Builtins::AsExactFunction(Arg(arguments, 1));
    const Avm1Value setterValue = Arg(arguments, 2);
    Avm1Function* setter = Avm1Builtins::AsExactFunction(setterValue);
    if (name.empty() || getter == nullptr || (setter == nullptr && !setterValue.IsNull())) {
        return Avm1Value::Boolean(false);
    }
    object->DefineScriptAccessor(name, getter, setter, context);
    if (auto* array = dynamic_cast<Avm1Array*>(object)) {
        int32_t index = 0;
        if (Avm1Array::IsCanonicalIndexName(name, index) && index >= 0 && index <= 2147483646 &&
            index >= array->GetLength(context)) {
            array->SetLength(index + 1, context);
        }
    }
    return Avm1Value::Boolean(true);
}

Avm1Value Watch(Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
    Avm1Object* object = self.AsObject();
    if (object == nullptr || arguments.empty()) return Avm1Value::Boolean(false);
    Avm1Function* callback = Avm1Builtins::AsExactFunction(Arg(arguments, 1));
    const std::u16string name = Avm1Builtins::Text(arguments[0], context);
    if (callback == nullptr || name.empty()) return Avm1Value::Boolean(false);
    return Avm1Value::Boolean(object->Watch(name, callback, context, Arg(arguments, 2)));
}

Avm1Value Unwatch(Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
    Avm1Object* object = self.AsObject();
    if (object == nullptr || arguments.empty()) return Avm1Value::Boolean(false);
    return Avm1Value::Boolean(object->Unwatch(Avm1Builtins::Text(arguments[0], context), context));
}

Avm1Value RegisterClass(Avm1Context* context, const Avm1Value&, const std::vector<Avm1Value>& arguments) {
    if (arguments.size() < 2) return Avm1Value::Boolean(false);
    const std::u16string name = Avm1Builtins::Text(arguments[0], context);
    Avm1Function* constructor = nullptr;
    if (!arguments[1].IsUndefined() && !arguments[1].IsNull()) {
        constructor = Avm1Builtins::AsExactFunction(arguments[1]);
        if (constructor == nullptr) return Avm1Value::Boolean(false);
    }
    context->RegisterClass(name, constructor);
    return Avm1Value::Boolean(true);
}

}  // namespace Avm1ObjectNativesDetail

bool Avm1Builtins::ObjectConstructFilter(Avm1Context* context, const std::vector<Avm1Value>& arguments) {
    if (context == nullptr) return false;
    if (context->playerVersion >= 18 && context->playerVersion != 19) return false;
    const Avm1Value first = arguments.empty() ? Avm1Value() : arguments[0];
    const char16_t* className = first.IsNumber()                       ? u"Number"
                                : first.IsString()                     ? u"String"
                                : first.Type == Avm1ValueType::Boolean ? u"Boolean"
                                                                       : nullptr;
    Avm1Object* global = context->GetGlobal();
    if (className == nullptr || global == nullptr) return false;
    return AsExactFunction(global->GetMember(className, context)) == nullptr;
}

void Avm1Builtins::InstallObject(Avm1Context* context) {
    using namespace Avm1ObjectNativesDetail;
    Avm1Object* prototype = context->GetObjectPrototype();
    AddNativeMethod(prototype, u"toString", &ToStringNative, context, 0);
    AddNativeMethod(
        prototype, u"valueOf", [](Avm1Context*, const Avm1Value& self, const std::vector<Avm1Value>&) { return self; },
        context, 0);
    AddNativeMethod(prototype, u"hasOwnProperty", &HasOwnProperty, context, 6);
    AddNativeMethod(prototype, u"isPropertyEnumerable", &IsPropertyEnumerable, context, 6);
    Avm1Function* toLocale = AddNativeMethod(
        prototype, u"toLocaleString",
        [](Avm1Context* c, const Avm1Value& self, const std::vector<Avm1Value>&) {
            return Avm1Value::FromString(Text(self, c));
        },
        context, 0);
    AttachPrototype(toLocale, prototype, context);
    AddNativeMethod(prototype, u"isPrototypeOf", &IsPrototypeOf, context, 6);
    AddNativeMethod(prototype, u"addProperty", &AddProperty, context, 6);
    AddNativeMethod(prototype, u"watch", &Watch, context, 6);
    AddNativeMethod(prototype, u"unwatch", &Unwatch, context, 6);

    Avm1Function* object = CreateNativeFunction(
        u"Object", [](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) { return Avm1Value(); }, context);
    // The body recognises the objects `new` made with this very function.
    object->native = [object](Avm1Context* c, const Avm1Value& self,
                              const std::vector<Avm1Value>& arguments) -> Avm1Value {
        const Avm1Value first = arguments.empty() ? Avm1Value() : arguments[0];
        if (!first.IsUndefined() && !first.IsNull()) {
            Avm1Object* converted = ToObject(first, c);
            return Avm1Value::Object(converted != nullptr ? converted : Avm1Object::Create());
        }
        if (Avm1Object* made = self.AsObject()) {
            Avm1Value link;
            if (made->TryGetOwnMember(u"__constructor__", c, link) && link.AsObject() == object) return self;
        }
        return Avm1Value::Object(Avm1Object::Create());
    };
    object->constructFilter = &ObjectConstructFilter;
    object->SetMember(u"prototype", Avm1Value::Object(prototype), nullptr);
    object->SetMemberFlags(u"prototype", DontDelete | ReadOnly, 0, nullptr);
    AddNativeMethod(object, u"registerClass", &RegisterClass, context, 0);
    prototype->SetMember(u"constructor", Avm1Value::Object(object), nullptr);
    prototype->SetMemberFlags(u"constructor", DontEnum, 0, nullptr);
    context->GetGlobal()->SetMember(u"Object", Avm1Value::Object(object), nullptr);
}

}  // namespace Veltrane::Avm1
