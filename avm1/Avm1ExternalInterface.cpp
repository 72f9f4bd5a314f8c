// The ExternalInterface bridge of the context: conversions to and from the
// external value, host and internal calls, and the callback registry.
#include <typeinfo>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1Object.h"

namespace Veltrane::Avm1 {

namespace Avm1ExternalInterfaceDetail {

using Budget = Avm1Context::ExternalBudget;

// Opens a budget for a top-level conversion and closes it again.
struct Scope {
    Budget& budget;
    explicit Scope(Budget& b) : budget(b) {
        if (budget.nesting++ == 0) budget.used = 0;
    }
    ~Scope() { --budget.nesting; }
};

bool Spend(Budget& budget, int64_t limit) { return ++budget.used <= limit; }

}  // namespace Avm1ExternalInterfaceDetail

bool Avm1Context::AddExternalCallback(const std::u16string& name, Avm1Function* method, const Avm1Value& instance) {
    if (!externalCallHandler || method == nullptr || name.empty()) return false;
    Avm1ExternalCallback& entry = externalCallbacks.GetOrAdd(name);
    entry.instance = instance;
    entry.method = method;
    return true;
}

Avm1Value Avm1Context::CallExternal(const std::u16string& name, const std::vector<Avm1Value>& arguments) {
    if (!externalCallHandler) return Avm1Value::Null();
    std::vector<SwfExternalValue> converted;
    converted.reserve(arguments.size());
    for (const Avm1Value& argument : arguments) converted.push_back(ToExternalValue(argument, 0));
    return FromExternalValue(externalCallHandler(name, converted), 0);
}

bool Avm1Context::TryCallInternal(const std::u16string& name, const std::vector<Avm1Value>& arguments,
                                  Avm1Value& result) {
    if (!internalCallHandler || name.empty() || name.compare(0, 9, u"Veltrane.") != 0) return false;
    std::vector<SwfExternalValue> converted;
    converted.reserve(arguments.size());
    for (const Avm1Value& argument : arguments) converted.push_back(ToExternalValue(argument, 0));
    SwfExternalValue answer;
    if (!internalCallHandler(name, converted, answer)) return false;
    result = FromExternalValue(answer, 0);
    return true;
}

SwfExternalValue Avm1Context::ToExternalValue(const Avm1Value& value, int32_t depth) {
    Avm1ExternalInterfaceDetail::Budget& budget = externalBudget;
    Avm1ExternalInterfaceDetail::Scope scope(budget);
    SwfExternalValue result;
    if (!Avm1ExternalInterfaceDetail::Spend(budget, maxExternalValues)) return result;
    switch (value.Type) {
    case Avm1ValueType::Undefined: result.kind = SwfExternalKind::Undefined; return result;
    case Avm1ValueType::Null: return result;
    case Avm1ValueType::Boolean:
        result.kind = SwfExternalKind::Boolean;
        result.boolean = value._number != 0 && value._number == value._number ? 1 : 0;
        return result;
    case Avm1ValueType::Number:
        result.kind = SwfExternalKind::Number;
        result.number = value._number;
        return result;
    case Avm1ValueType::String:
        result.kind = SwfExternalKind::String;
        result.string = std::make_shared<std::u16string>(Avm1Value::AsString(value));
        return result;
    case Avm1ValueType::Object: break;
    default: result.kind = SwfExternalKind::Undefined; return result;
    }
    Avm1Object* object = value.AsObject();
    if (object == nullptr || typeid(*object) == typeid(Avm1Function) || depth >= MaxExternalDepth) return result;
    if (typeid(*object) == typeid(Avm1Array)) {
        auto* array = static_cast<Avm1Array*>(object);
        result.kind = SwfExternalKind::Array;
        result.array = std::make_shared<std::vector<SwfExternalValue>>();
        const int32_t length = array->GetLength(this);
        for (int32_t i = 0; i < length && budget.used < maxExternalValues; ++i) {
            result.array->push_back(ToExternalValue(array->GetElement(i), depth + 1));
        }
        return result;
    }
    result.kind = SwfExternalKind::Object;
    result.object = std::make_shared<Dictionary<std::u16string, SwfExternalValue>>();
    for (const std::u16string& name : object->GetEnumerableNames(this)) {
        if (budget.used >= maxExternalValues) break;
        result.object->Set(name, ToExternalValue(object->GetMember(name, this), depth + 1));
    }
    return result;
}

Avm1Value Avm1Context::FromExternalValue(const SwfExternalValue& value, int32_t depth) {
    Avm1ExternalInterfaceDetail::Budget& budget = externalBudget;
    Avm1ExternalInterfaceDetail::Scope scope(budget);
    if (!Avm1ExternalInterfaceDetail::Spend(budget, maxExternalValues)) return Avm1Value::Null();
    switch (value.kind) {
    case SwfExternalKind::Null: return Avm1Value::Null();
    case SwfExternalKind::Undefined: return Avm1Value();
    case SwfExternalKind::Boolean: return Avm1Value::Boolean(value.boolean != 0);
    case SwfExternalKind::Number: return Avm1Value::Number(value.number);
    case SwfExternalKind::String: return value.string ? Avm1Value::FromString(*value.string) : Avm1Value::EmptyString();
    case SwfExternalKind::Array: {
        if (depth >= MaxExternalDepth || !value.array) return Avm1Value::Null();
        Avm1Array* array = CreateArray(0);
        for (const SwfExternalValue& element : *value.array) {
            if (budget.used >= maxExternalValues) break;
            array->Push(FromExternalValue(element, depth + 1));
        }
        return Avm1Value::Object(array);
    }
    case SwfExternalKind::Object: {
        if (depth >= MaxExternalDepth || !value.object) return Avm1Value::Null();
        Avm1Object* object = Avm1Object::Create();
        object->SetPrototype(GetObjectPrototype());
        for (const auto& [name, member] : *value.object) {
            if (budget.used >= maxExternalValues) break;
            object->PutMember(name, this, FromExternalValue(member, depth + 1));
        }
        return Avm1Value::Object(object);
    }
    }
    return Avm1Value::Null();
}

}  // namespace Veltrane::Avm1
