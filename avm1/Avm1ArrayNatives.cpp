#include <algorithm>
#include <cmath>
#include <utility>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1PrimitiveObject.h"
#include "base/Exception.h"
#include "base/HashSet.h"
#include "base/SwfCaseMapping.h"

namespace Veltrane::Avm1 {

const char16_t* const Avm1Builtins::ArrayMethodNames[12] = {
    u"push",    u"pop",    u"shift", u"unshift", u"join", u"toString",
    u"reverse", u"concat", u"slice", u"splice",  u"sort", u"sortOn",
};

namespace Avm1ArrayNativesDetail {

enum Method : int32_t { Push, Pop, Shift, Unshift, Join, ToString, Reverse, Concat, Slice, Splice, Sort, SortOn };

std::u16string Name(int32_t index) { return Avm1Value::IntegerToString(index); }

bool UpdatesLength(Avm1Object* object) { return Avm1Array::From(object) != nullptr || object->arrayLike != 0; }

int64_t Wrap(int64_t i, int64_t length) { return i < 0 ? std::max<int64_t>(length + i, 0) : std::min(i, length); }

using JoinState = Avm1Context::JoinState;

// The runtime's joins; a join without a runtime has the thread's own.
JoinState& Joins(Avm1Context* context) {
    if (context != nullptr) return context->arrayLikeJoins;
    thread_local JoinState state;
    return state;
}

std::u16string Text(const Avm1Value& value, Avm1Context* context) {
    if (value.IsString()) return Avm1Value::AsString(value);
    return Avm1Value::ToString(value, context);
}

}  // namespace Avm1ArrayNativesDetail

int32_t Avm1Builtins::ArrayLikeGetLength(Avm1Object* object, Avm1Context* context) {
    if (object == nullptr) return 0;
    if (Avm1Array* array = Avm1Array::From(object)) return array->GetLength(context);
    Avm1Value length;
    if (object->TryGetOwnMember(u"length", context, length)) return Avm1Value::ToInt32(length, context);
    if (typeid(*object) == typeid(Avm1PrimitiveObject)) {
        return Avm1Value::ToInt32(object->GetMember(u"length", context), context);
    }
    return 0;
}

void Avm1Builtins::ArrayLikeSetLength(Avm1Object* object, int32_t length, Avm1Context* context) {
    if (object == nullptr) return;
    if (Avm1Array* array = Avm1Array::From(object)) {
        array->SetLength(length, context);
        return;
    }
    object->SetMember(u"length", Avm1Value::Number(length), context);
}

Avm1Value Avm1Builtins::ArrayLikeElement(Avm1Object* object, int32_t index, Avm1Context* context) {
    if (object == nullptr) return Avm1Value();
    if (Avm1Array* array = Avm1Array::From(object)) return array->GetElement(index);
    Avm1Value value;
    if (!object->TryGetOwnMember(Avm1ArrayNativesDetail::Name(index), context, value)) return Avm1Value();
    return value;
}

void Avm1Builtins::ArrayLikeSetElement(Avm1Object* object, int32_t index, const Avm1Value& value,
                                       Avm1Context* context) {
    if (object == nullptr) return;
    if (Avm1Array* array = Avm1Array::From(object)) {
        array->SetElement(index, context, value);
        return;
    }
    object->SetMember(Avm1ArrayNativesDetail::Name(index), value, context);
}

void Avm1Builtins::ArrayLikeDeleteElement(Avm1Object* object, int32_t index, Avm1Context* context) {
    if (object == nullptr) return;
    if (Avm1Array* array = Avm1Array::From(object)) {
        array->DeleteElement(index, context);
        return;
    }
    object->DeleteMember(Avm1ArrayNativesDetail::Name(index), context);
}

void Avm1Builtins::CheckArrayLikeWork(const Avm1Object* object, int64_t count) {
    if (Avm1Array::From(object) != nullptr) {
        if (count > MaxArrayLikeWork) {
            throw InvalidOperationException("An array operation would touch more than 16777216 elements.");
        }
    } else if (count > MaxObjectArrayLikeWork) {
        throw InvalidOperationException("An array operation would touch more than 1048576 members.");
    }
}

std::u16string Avm1Builtins::ArrayLikeJoin(Avm1Object* object, const std::u16string& separator, Avm1Context* context) {
    using namespace Avm1ArrayNativesDetail;
    if (object == nullptr) return std::u16string();
    if (Avm1Array* array = Avm1Array::From(object)) return array->Join(separator, context);
    JoinState& joins = Joins(context);
    if (!joins.active.Add(object)) return std::u16string();
    struct Leave {
        JoinState& joins;
        const Avm1Object* object;
        ~Leave() {
            joins.active.Remove(object);
            --joins.depth;
        }
    } leave{joins, object};
    if (++joins.depth > Avm1Array::MaxJoinDepth) {
        throw InsufficientExecutionStackException("Arrays nest too deeply to be joined.");
    }
    const int32_t length = ArrayLikeGetLength(object, context);
    if (length <= 0) return std::u16string();
    CheckArrayLikeWork(object, length);
    std::u16string text;
    for (int32_t i = 0; i < length; ++i) {
        if (i > 0) text += separator;
        text += Text(ArrayLikeElement(object, i, context), context);
        if (static_cast<int64_t>(text.size()) > Avm1Array::MaxJoinLength) {
            throw InvalidOperationException("An array would join to more than 67108864 characters.");
        }
    }
    return text;
}

namespace Avm1ArrayNativesDetail {

Avm1Value SpliceArrayLike(Avm1Object* object, const std::vector<Avm1Value>& arguments, Avm1Context* context) {
    if (arguments.empty() || arguments[0].IsUndefined()) return Avm1Value();
    const int64_t n = Avm1Builtins::ArrayLikeGetLength(object, context);
    const int64_t s = Wrap(Avm1Value::ToInt32(arguments[0], context), n);
    int64_t k = n - s;
    if (arguments.size() >= 2) {
        if (arguments[1].IsUndefined()) return Avm1Value();
        k = std::min<int64_t>(k, Avm1Value::ToInt32(arguments[1], context));
    }
    if (k < 0) return Avm1Value();
    const int64_t m = arguments.size() > 2 ? static_cast<int64_t>(arguments.size()) - 2 : 0;
    const int64_t newLength = n + m - k;
    if (newLength > 2147483647) throw OverflowException("Arithmetic operation resulted in an overflow.");
    Avm1Builtins::CheckArrayLikeWork(object, std::max(newLength, k));
    Avm1Array* removed = context->CreateArray(0);
    for (int64_t i = s; i < s + k; ++i)
        removed->Push(Avm1Builtins::ArrayLikeElement(object, static_cast<int32_t>(i), context));
    std::vector<Avm1Value> buffer(static_cast<std::size_t>(newLength));
    for (int64_t i = 0; i < s; ++i)
        buffer[static_cast<std::size_t>(i)] = Avm1Builtins::ArrayLikeElement(object, static_cast<int32_t>(i), context);
    for (int64_t i = 0; i < m; ++i)
        buffer[static_cast<std::size_t>(s + i)] = arguments[static_cast<std::size_t>(2 + i)];
    for (int64_t i = s + k; i < n; ++i) {
        buffer[static_cast<std::size_t>(i - k + m)] =
            Avm1Builtins::ArrayLikeElement(object, static_cast<int32_t>(i), context);
    }
    for (int64_t i = 0; i < newLength; ++i) {
        Avm1Builtins::ArrayLikeSetElement(object, static_cast<int32_t>(i), buffer[static_cast<std::size_t>(i)],
                                          context);
    }
    Avm1Builtins::ArrayLikeSetLength(object, static_cast<int32_t>(newLength), context);
    return Avm1Value::Object(removed);
}

// Fills an array made by `new Array(...)` or `Array(...)`.
void FillArray(Avm1Array* array, const std::vector<Avm1Value>& arguments, Avm1Context* context) {
    if (arguments.size() == 1 && arguments[0].IsNumber()) {
        const double x = arguments[0]._number;
        int32_t length = -2147483647 - 1;
        if (x >= -2147483648.0 && x <= 2147483647.0) length = static_cast<int32_t>(std::trunc(x));
        array->SetLength(std::max(length, 0), context);
        return;
    }
    for (const Avm1Value& argument : arguments) array->Push(argument);
}

}  // namespace Avm1ArrayNativesDetail

Avm1Value Avm1Builtins::ArrayMethod(int32_t index, Avm1Context* context, const Avm1Value& self,
                                    const std::vector<Avm1Value>& arguments) {
    using namespace Avm1ArrayNativesDetail;
    Avm1Object* object = self.AsObject();
    switch (index) {
    case Push: {
        if (object == nullptr) return Avm1Value();
        if (Avm1Array* array = Avm1Array::From(object);
            array != nullptr && array->TryAppend(arguments.data(), arguments.size())) {
            return Avm1Value::Number(static_cast<double>(array->intLength));
        }
        const int64_t n = ArrayLikeGetLength(object, context);
        const int64_t end = n + static_cast<int64_t>(arguments.size());
        // Indices are signed 32-bit: a push past the largest one would wrap.
        if (end > 2147483647) throw OverflowException("Arithmetic operation resulted in an overflow.");
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            ArrayLikeSetElement(object, static_cast<int32_t>(n + static_cast<int64_t>(i)), arguments[i], context);
        }
        ArrayLikeSetLength(object, static_cast<int32_t>(end), context);
        return Avm1Value::Number(static_cast<double>(end));
    }
    case Pop: {
        if (object == nullptr) return Avm1Value();
        if (Avm1Array* array = Avm1Array::From(object)) {
            Avm1Value last;
            if (array->TryPopLast(last)) return last;
        }
        const int32_t n = ArrayLikeGetLength(object, context);
        if (n <= 0) return Avm1Value();
        const Avm1Value value = ArrayLikeElement(object, n - 1, context);
        ArrayLikeDeleteElement(object, n - 1, context);
        if (UpdatesLength(object)) ArrayLikeSetLength(object, n - 1, context);
        return value;
    }
    case Shift: {
        if (object == nullptr) return Avm1Value();
        const int32_t n = ArrayLikeGetLength(object, context);
        if (n <= 0) return Avm1Value();
        CheckArrayLikeWork(object, n);
        const Avm1Value value = ArrayLikeElement(object, 0, context);
        for (int32_t i = 1; i < n; ++i) {
            const Avm1Value moved = ArrayLikeElement(object, i, context);
            ArrayLikeDeleteElement(object, i - 1, context);
            ArrayLikeSetElement(object, i - 1, moved, context);
        }
        if (UpdatesLength(object)) ArrayLikeSetLength(object, n - 1, context);
        return value;
    }
    case Unshift: {
        if (object == nullptr) return Avm1Value();
        const int64_t n = std::max(ArrayLikeGetLength(object, context), 0);
        const auto c = static_cast<int64_t>(arguments.size());
        if (n + c > 2147483647) throw OverflowException("Arithmetic operation resulted in an overflow.");
        CheckArrayLikeWork(object, n + c);
        for (int64_t i = n - 1; i >= 0; --i) {
            const Avm1Value moved = ArrayLikeElement(object, static_cast<int32_t>(i), context);
            ArrayLikeDeleteElement(object, static_cast<int32_t>(c + i), context);
            ArrayLikeSetElement(object, static_cast<int32_t>(c + i), moved, context);
        }
        for (int64_t i = 0; i < c; ++i) {
            ArrayLikeDeleteElement(object, static_cast<int32_t>(i), context);
            ArrayLikeSetElement(object, static_cast<int32_t>(i), arguments[static_cast<std::size_t>(i)], context);
        }
        if (UpdatesLength(object)) ArrayLikeSetLength(object, static_cast<int32_t>(n + c), context);
        return Avm1Value::Number(static_cast<double>(n + c));
    }
    case Join:
    case ToString: {
        if (object == nullptr) return Avm1Value::EmptyString();
        std::u16string separator = u",";
        if (index == Join && !arguments.empty()) separator = Text(arguments[0], context);
        return Avm1Value::FromString(ArrayLikeJoin(object, separator, context));
    }
    case Reverse: {
        const int32_t n = ArrayLikeGetLength(object, context);
        if (object == nullptr || n <= 1) return self;
        CheckArrayLikeWork(object, n);
        for (int32_t i = 0; i < n / 2; ++i) {
            const int32_t j = n - 1 - i;
            const Avm1Value low = ArrayLikeElement(object, i, context);
            const Avm1Value high = ArrayLikeElement(object, j, context);
            ArrayLikeDeleteElement(object, i, context);
            ArrayLikeDeleteElement(object, j, context);
            ArrayLikeSetElement(object, i, high, context);
            ArrayLikeSetElement(object, j, low, context);
        }
        return self;
    }
    case Concat: {
        Avm1Array* result = context->CreateArray(0);
        int64_t work = 0;
        if (object != nullptr) {
            if (typeid(*object) == typeid(Avm1Array) || typeid(*object) == typeid(Avm1Object)) {
                const int32_t n = ArrayLikeGetLength(object, context);
                CheckArrayLikeWork(object, work += std::max(n, 0));
                for (int32_t i = 0; i < n; ++i) result->Push(ArrayLikeElement(object, i, context));
            } else {
                result->Push(self);
            }
        }
        for (const Avm1Value& argument : arguments) {
            Avm1Array* array = Avm1Array::From(argument.AsObject());
            if (array == nullptr) {
                result->Push(argument);
                continue;
            }
            const int32_t n = array->GetLength(context);
            CheckArrayLikeWork(array, work += std::max(n, 0));
            for (int32_t i = 0; i < n; ++i) result->Push(array->GetElement(i));
        }
        return Avm1Value::Object(result);
    }
    case Slice: {
        Avm1Array* result = context->CreateArray(0);
        if (object == nullptr) return Avm1Value::Object(result);
        const int64_t n = ArrayLikeGetLength(object, context);
        const int64_t s = Wrap(arguments.empty() ? 0 : Avm1Value::ToInt32(arguments[0], context), n);
        const int64_t e = arguments.size() >= 2 && !arguments[1].IsUndefined()
                              ? Wrap(Avm1Value::ToInt32(arguments[1], context), n)
                              : n;
        if (e > s) CheckArrayLikeWork(object, e - s);
        for (int64_t i = s; i < e; ++i) result->Push(ArrayLikeElement(object, static_cast<int32_t>(i), context));
        return Avm1Value::Object(result);
    }
    case Splice:
        if (object == nullptr) return Avm1Value();
        return SpliceArrayLike(object, arguments, context);
    case Sort:
        if (object == nullptr) return self;
        return SortArrayLike(object, arguments, context);
    case SortOn:
        if (object == nullptr) return self;
        return SortOnArrayLike(object, arguments, context);
    default: return Avm1Value();
    }
}

Avm1Function* Avm1Builtins::InstallArray(Avm1Context* context) {
    using namespace Avm1ArrayNativesDetail;
    Avm1BuiltinSet* set = context->CurrentBuiltinSet();
    Avm1Object* prototype = set->arrayPrototype;
    if (prototype == nullptr) {
        prototype = Avm1Object::Create();
        prototype->SetPrototype(context->GetObjectPrototype());
        set->arrayPrototype = prototype;
    }
    for (int32_t index = 0; index < 12; ++index) {
        AddNativeMethod(
            prototype, ArrayMethodNames[index],
            [index](Avm1Context* callContext, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
                return ArrayMethod(index, callContext, self, arguments);
            },
            context);
    }
    Avm1Function* array = Avm1Function::CreateNative(
        false, [](Avm1Context* callContext, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
            Avm1Array* fresh = Avm1Array::From(self.AsObject());
            if (fresh == nullptr || !fresh->TakePendingConstruction()) {
                fresh = callContext->CreateArray(static_cast<int32_t>(std::min<std::size_t>(arguments.size(), 1024)));
            }
            FillArray(fresh, arguments, callContext);
            return Avm1Value::Object(fresh);
        });
    array->name = u"Array";
    context->InitializeFunctionObject(array);
    array->superCallNative = [](Avm1Context* callContext, const Avm1Value& self,
                                const std::vector<Avm1Value>& arguments) -> Avm1Value {
        Avm1Object* object = self.AsObject();
        if (object == nullptr) return Avm1Value();
        if (object->arrayLike == 0) {
            object->arrayLike = 1;
            object->SetMember(u"length", Avm1Value::Number(0), callContext);
            object->SetMemberFlags(u"length", DontEnum | DontDelete, 0, callContext);
        }
        if (arguments.size() == 1 && arguments[0].IsNumber()) {
            object->SetMember(u"length", arguments[0], callContext);
        } else {
            for (std::size_t i = 0; i < arguments.size(); ++i) {
                object->SetMember(Name(static_cast<int32_t>(i)), arguments[i], callContext);
            }
        }
        return self;
    };
    array->SetMember(u"prototype", Avm1Value::Object(prototype), context);
    context->SetObjectFactory(prototype, []() -> Avm1Object* {
        Avm1Array* made = Avm1Array::Create(0);
        made->pendingConstruction = true;
        return made;
    });
    const std::pair<const char16_t*, int32_t> constants[] = {{u"CASEINSENSITIVE", CaseInsensitive},
                                                             {u"DESCENDING", Descending},
                                                             {u"UNIQUESORT", UniqueSort},
                                                             {u"RETURNINDEXEDARRAY", ReturnIndexedArray},
                                                             {u"NUMERIC", Numeric}};
    for (const auto& [name, value] : constants) {
        array->SetMember(name, Avm1Value::Number(value), context);
        array->SetMemberFlags(name, DontEnum | DontDelete | ReadOnly, 0, context);
    }
    prototype->SetMember(u"constructor", Avm1Value::Object(array), context);
    prototype->SetMemberFlags(u"constructor", DontEnum, 0, context);
    context->GetGlobal()->SetMember(u"Array", Avm1Value::Object(array), context);
    return array;
}

}  // namespace Veltrane::Avm1
