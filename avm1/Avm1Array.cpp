#include "avm1/Avm1Array.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Shape.h"
#include "base/Exception.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"
#include "base/HashSet.h"

namespace Veltrane::Avm1 {

namespace Avm1ArrayDetail {

using JoinState = Avm1Context::JoinState;

// The runtime's joins; a join without a runtime has the thread's own.
JoinState& Joins(Avm1Context* context) {
    if (context != nullptr) return context->arrayJoins;
    thread_local JoinState state;
    return state;
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r'; }

}  // namespace Avm1ArrayDetail

Avm1Array* Avm1Array::Create(int32_t capacity) { return GcNew<Avm1Array>(capacity); }

Avm1Array::Avm1Array(int32_t capacity) : elements(std::make_unique<std::vector<Avm1Value>>()) {
    if (capacity > 0) elements->reserve(static_cast<std::size_t>(std::min(capacity, 1 << 20)));
    dontEnumNames = SharedLengthSet();
    dontDeleteNames = SharedLengthSet();
    hasIndexedMembers = 1;
    ++layoutVersion;
}

Avm1Array::~Avm1Array() = default;

void Avm1Array::Trace(GcTracer& tracer) {
    Avm1Object::Trace(tracer);
    if (elements) {
        for (const Avm1Value& value : *elements) tracer.Mark(value._ref);
    }
    tracer.Mark(lengthValue._ref);
    tracer.Mark(constructorLink);
}

bool Avm1Array::IsCanonicalIndexName(const std::u16string& name, int32_t& index) {
    index = -1;
    if (name.empty() || (name[0] == u'0' && name.size() > 1)) return false;
    int64_t value = 0;
    for (char16_t c : name) {
        if (c < u'0' || c > u'9') return false;
        value = value * 10 + (c - u'0');
        if (value > 2147483647) return false;
    }
    index = static_cast<int32_t>(value);
    return true;
}

bool Avm1Array::LooksNumeric(const std::u16string& name) {
    std::size_t i = 0;
    while (i < name.size() && Avm1ArrayDetail::IsSpace(name[i])) ++i;
    if (i < name.size() && (name[i] == u'-' || name[i] == u'+')) ++i;
    if (i >= name.size()) return false;
    for (; i < name.size(); ++i) {
        if (name[i] < u'0' || name[i] > u'9') return false;
    }
    return true;
}

bool Avm1Array::TakePendingConstruction() {
    const bool pending = pendingConstruction;
    pendingConstruction = false;
    return pending;
}

void Avm1Array::MaterializeConstructor(Avm1Context* context) {
    if (constructorLink == nullptr) return;
    bool found = false;
    Avm1Value existing;
    TryGetVisibleSlotValue(u"constructor", context, found, existing);
    if (found && IsMemberVisible(u"constructor", context)) return;
    SetMember(u"constructor", Avm1Value::Object(constructorLink), context);
    SetMemberFlags(u"constructor", DontEnum | DontDelete, 0, context);
}

// --- Length ---

int32_t Avm1Array::GetLength(Avm1Context* context) const {
    if (hasLengthValue) return Avm1Value::ToInt32(lengthValue, context);
    return intLength;
}

int32_t Avm1Array::LengthOf(Avm1Object* object, Avm1Context* context) {
    if (Avm1Array* array = From(object)) return array->GetLength(context);
    return object != nullptr ? object->Avm1Object::GetLength(context) : 0;
}

Avm1Value Avm1Array::GetLengthValue() const { return hasLengthValue ? lengthValue : Avm1Value::Number(intLength); }

bool Avm1Array::LengthIsReadOnly() const { return readOnlyNames && readOnlyNames->Contains(u"length"); }

void Avm1Array::SetLength(int32_t length, Avm1Context* context) {
    Truncate(std::max(length, 0), GetLength(context), context);
    if (LengthIsReadOnly()) return;
    intLength = length;
    lengthValue = Avm1Value();
    hasLengthValue = false;
}

void Avm1Array::SetLengthValue(const Avm1Value& given, Avm1Context* context) {
    const Avm1Value value = CallWatcher(u"length", context, false, Avm1Value(), given);
    if (context != nullptr && notifyStores != 0 && context->memberStoreObserver)
        context->memberStoreObserver(this, u"length", value);
    const int32_t n = Avm1Value::ToInt32(value, context);
    Truncate(std::max(n, 0), GetLength(context), context);
    if (LengthIsReadOnly()) return;
    if (value.IsNumber() && value._number == std::trunc(value._number) && value._number >= -2147483648.0 &&
        value._number <= 2147483647.0) {
        intLength = static_cast<int32_t>(value._number);
        lengthValue = Avm1Value();
        hasLengthValue = false;
        return;
    }
    lengthValue = value;
    hasLengthValue = true;
}

void Avm1Array::GrowLengthForIndex(const std::u16string& name, Avm1Context* context) {
    int32_t index = 0;
    if (!IsCanonicalIndexName(name, index) || index == 2147483647 || index < GetLength(context)) return;
    intLength = index + 1;
    lengthValue = Avm1Value();
    hasLengthValue = false;
}

void Avm1Array::Truncate(int32_t from, int32_t to, Avm1Context* context) {
    if (from >= to) return;
    if (!isSparse) {
        if (from < ElementCount()) DropTail(from);
        return;
    }
    if (static_cast<int64_t>(to) - from > 4096) {
        for (const std::u16string& name : Avm1Object::GetOwnMemberNames(context)) {
            int32_t index = 0;
            if (IsCanonicalIndexName(name, index) && index >= from && index < to)
                Avm1Object::DeleteMember(name, context);
        }
        return;
    }
    for (int32_t i = from; i < to; ++i) Avm1Object::DeleteMember(Avm1Value::IntegerToString(i), context);
}

// --- Dense storage ---

bool Avm1Array::IsHole(int32_t index) const { return holes && holes->ContainsKey(index); }

void Avm1Array::EnsureOrderStamps() {
    if (orderStamps) return;
    orderStamps = std::make_unique<std::vector<int32_t>>(elements->size());
    for (std::size_t k = 0; k < orderStamps->size(); ++k) (*orderStamps)[k] = static_cast<int32_t>(k);
    nextStamp = static_cast<uint32_t>(elements->size());
}

// A dense store may add at most 65535 holes, and never more holes than
// present elements plus 65535: repeated far stores go sparse instead of
// growing memory without elements to show for it.
bool Avm1Array::DenseStoreFits(int32_t index) const {
    if (isSparse || index < 0) return false;
    const int64_t count = ElementCount();
    if (index < count) return true;
    if (index >= count + MaxHolesPerStore + 1) return false;
    const int64_t newHoles = index - count;
    const int64_t present = count - HoleCount();
    return HoleCount() + newHoles <= present + MaxHolesPerStore;
}

void Avm1Array::StoreDense(int32_t index, const Avm1Value& value) {
    const int32_t count = ElementCount();
    if (index < count) {
        if (IsHole(index)) {
            holes->Remove(index);
            if (holes->Count() == 0) holes.reset();
            EnsureOrderStamps();
            (*orderStamps)[static_cast<std::size_t>(index)] = static_cast<int32_t>(nextStamp++);
        }
        (*elements)[static_cast<std::size_t>(index)] = value;
        return;
    }
    if (index > count) {
        if (!holes) holes = std::make_unique<Dictionary<int32_t, uint8_t>>();
        for (int32_t k = count; k < index; ++k) {
            holes->TryAdd(k, 0);
            elements->push_back(Avm1Value());
            if (orderStamps) orderStamps->push_back(0);
        }
    }
    elements->push_back(value);
    if (orderStamps) orderStamps->push_back(static_cast<int32_t>(nextStamp++));
}

bool Avm1Array::DeleteDenseElement(int32_t index) {
    const int32_t count = ElementCount();
    if (index < 0 || index >= count || IsHole(index)) return false;
    if (index == count - 1) {
        elements->pop_back();
        if (orderStamps) orderStamps->pop_back();
        TrimTrailingHoles();
        return true;
    }
    (*elements)[static_cast<std::size_t>(index)] = Avm1Value();
    if (!holes) holes = std::make_unique<Dictionary<int32_t, uint8_t>>();
    holes->TryAdd(index, 0);
    return true;
}

void Avm1Array::TrimTrailingHoles() {
    while (!elements->empty() && IsHole(static_cast<int32_t>(elements->size()) - 1)) {
        holes->Remove(static_cast<int32_t>(elements->size()) - 1);
        elements->pop_back();
        if (orderStamps) orderStamps->pop_back();
    }
    if (holes && holes->Count() == 0) holes.reset();
    if (elements->empty()) {
        orderStamps.reset();
        nextStamp = 0;
    }
}

void Avm1Array::DropTail(int32_t count) {
    elements->resize(static_cast<std::size_t>(count));
    if (orderStamps) orderStamps->resize(static_cast<std::size_t>(count));
    if (holes) {
        std::vector<int32_t> above;
        for (const auto& [index, unused] : *holes) {
            if (index >= count) above.push_back(index);
        }
        for (int32_t index : above) holes->Remove(index);
        if (holes->Count() == 0) holes.reset();
    }
    TrimTrailingHoles();
}

std::vector<int32_t> Avm1Array::ElementIndicesInOrder() const {
    std::vector<int32_t> indices;
    if (!elements) return indices;
    for (int32_t i = 0; i < ElementCount(); ++i) {
        if (!IsHole(i)) indices.push_back(i);
    }
    if (orderStamps) {
        std::sort(indices.begin(), indices.end(), [this](int32_t a, int32_t b) {
            return (*orderStamps)[static_cast<std::size_t>(a)] < (*orderStamps)[static_cast<std::size_t>(b)];
        });
    }
    return indices;
}

void Avm1Array::MakeSparse() {
    if (isSparse) return;
    const std::vector<int32_t> order = ElementIndicesInOrder();
    isSparse = true;
    for (int32_t index : order) {
        AddMemberUnchecked(Avm1Value::IntegerToString(index), (*elements)[static_cast<std::size_t>(index)]);
    }
    elements.reset();
    holes.reset();
    orderStamps.reset();
    ++layoutVersion;
}

// --- Elements ---

bool Avm1Array::HasElement(int32_t index) {
    if (isSparse) return Avm1Object::HasOwnMember(Avm1Value::IntegerToString(index), nullptr);
    return index >= 0 && index < ElementCount() && !IsHole(index);
}

Avm1Value Avm1Array::GetElement(int32_t index) {
    if (isSparse) {
        Avm1Value value;
        TryGetOwnMember(Avm1Value::IntegerToString(index), nullptr, value);
        return value;
    }
    if (index >= 0 && index < ElementCount() && !IsHole(index)) return (*elements)[static_cast<std::size_t>(index)];
    return Avm1Value();
}

bool Avm1Array::TryGetElement(int32_t index, Avm1Value& value) const {
    if (!isSparse && index >= 0 && index < ElementCount() && !IsHole(index)) {
        value = (*elements)[static_cast<std::size_t>(index)];
        return true;
    }
    value = Avm1Value();
    return false;
}

void Avm1Array::SetElement(int32_t index, Avm1Context* context, const Avm1Value& value) {
    // 2147483647 would need a length of 2^31: the length is left as it is.
    if (index >= GetLength(context) && index != 2147483647) SetLength(index + 1, context);
    if (DenseStoreFits(index)) {
        StoreDense(index, value);
        return;
    }
    MakeSparse();
    SetOwnValue(Avm1Value::IntegerToString(index), value, context);
}

bool Avm1Array::DeleteElement(int32_t index, Avm1Context* context) {
    if (isSparse) return Avm1Object::DeleteMember(Avm1Value::IntegerToString(index), context);
    return DeleteDenseElement(index);
}

void Avm1Array::Push(const Avm1Value& value) {
    if (hasLengthValue || isSparse) {
        SetElement(GetLength(nullptr), nullptr, value);
        return;
    }
    if (intLength == ElementCount() && !LengthIsReadOnly() && intLength != 2147483647) {
        elements->push_back(value);
        if (orderStamps) orderStamps->push_back(static_cast<int32_t>(nextStamp++));
        ++intLength;
        return;
    }
    SetElement(intLength, nullptr, value);
}

bool Avm1Array::TryAppend(const Avm1Value* values, std::size_t count) {
    if (isSparse || hasLengthValue || holes || intLength != ElementCount() || LengthIsReadOnly() ||
        static_cast<int64_t>(intLength) + static_cast<int64_t>(count) > 2147483647) {
        return false;
    }
    elements->insert(elements->end(), values, values + count);
    if (orderStamps) {
        for (std::size_t i = 0; i < count; ++i) orderStamps->push_back(static_cast<int32_t>(nextStamp++));
    }
    intLength += static_cast<int32_t>(count);
    return true;
}

bool Avm1Array::TryPopLast(Avm1Value& value) {
    if (isSparse || hasLengthValue || holes || intLength <= 0 || intLength != ElementCount() || LengthIsReadOnly()) {
        return false;
    }
    value = elements->back();
    elements->pop_back();
    if (orderStamps) orderStamps->pop_back();
    if (elements->empty()) {
        orderStamps.reset();
        nextStamp = 0;
    }
    --intLength;
    return true;
}

// Moves the elements at and above index one up, from the top down, as a
// walk over every index from the length down would; only indices next to a
// present element can change, so only those are visited and a script-set
// length of 2^31 costs nothing.
void Avm1Array::InsertElement(int32_t index, const Avm1Value& value) {
    const int32_t length = GetLength(nullptr);
    const int32_t top = std::max(length, 0);
    const int32_t i = std::clamp(index, 0, top);
    if (length > i) {
        std::vector<int32_t> present;
        if (isSparse) {
            for (const std::u16string& name : Avm1Object::GetOwnMemberNames(nullptr)) {
                int32_t k = 0;
                if (IsCanonicalIndexName(name, k) && k >= i && k <= top) present.push_back(k);
            }
        } else {
            for (int32_t k = i; k < ElementCount() && k <= top; ++k) {
                if (!IsHole(k)) present.push_back(k);
            }
        }
        std::vector<int32_t> steps;
        for (int32_t p : present) {
            if (p < top) steps.push_back(p + 1);
            if (p >= i + 1) steps.push_back(p);
        }
        std::sort(steps.begin(), steps.end(), std::greater<int32_t>());
        steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
        for (int32_t k : steps) {
            if (HasElement(k - 1)) {
                SetElement(k, nullptr, GetElement(k - 1));
            } else {
                DeleteElement(k, nullptr);
            }
        }
    }
    SetElement(i, nullptr, value);
}

std::u16string Avm1Array::Join(const std::u16string& separator, Avm1Context* context) {
    const int32_t length = GetLength(context);
    if (length <= 0) return std::u16string();
    Avm1ArrayDetail::JoinState& joins = Avm1ArrayDetail::Joins(context);
    if (!joins.active.Add(this)) return std::u16string();
    struct Leave {
        Avm1ArrayDetail::JoinState& joins;
        const Avm1Object* array;
        ~Leave() {
            joins.active.Remove(array);
            --joins.depth;
        }
    } leave{joins, this};
    if (++joins.depth > MaxJoinDepth) {
        throw InsufficientExecutionStackException("Arrays nest too deeply to be joined.");
    }
    // Indices without an element all read undefined: runs of them are
    // appended at once, so the work follows the elements present, not a
    // script-set length, and the text is capped before it is built.
    std::vector<int32_t> present;
    if (isSparse) {
        for (const std::u16string& name : Avm1Object::GetOwnMemberNames(context)) {
            int32_t k = 0;
            if (IsCanonicalIndexName(name, k) && k < length) present.push_back(k);
        }
        std::sort(present.begin(), present.end());
    } else {
        for (int32_t k = 0; k < std::min(ElementCount(), length); ++k) {
            if (!IsHole(k)) present.push_back(k);
        }
    }
    const std::u16string missing = Avm1Value::ToString(Avm1Value(), context);
    std::u16string text;
    auto reserve = [&text](int64_t more) {
        if (static_cast<int64_t>(text.size()) + more > MaxJoinLength) {
            throw InvalidOperationException("An array would join to more than 67108864 characters.");
        }
    };
    auto appendMissing = [&](int64_t from, int64_t to) {
        if (from >= to || (separator.empty() && missing.empty())) return;
        const int64_t count = to - from;
        const int64_t separators = from == 0 ? count - 1 : count;
        reserve(separators * static_cast<int64_t>(separator.size()) + count * static_cast<int64_t>(missing.size()));
        for (int64_t k = from; k < to; ++k) {
            if (k > 0) text += separator;
            text += missing;
        }
    };
    int64_t cursor = 0;
    for (int32_t index : present) {
        appendMissing(cursor, index);
        if (index > 0) text += separator;
        const Avm1Value element = GetElement(index);
        if (element.IsString()) {
            reserve(Avm1Value::StringLength(element));
            text += Avm1Value::AsString(element);
        } else {
            text += Avm1Value::ToString(element, context);
        }
        reserve(0);
        cursor = static_cast<int64_t>(index) + 1;
    }
    appendMissing(cursor, length);
    return text;
}

// --- Member protocol ---

bool Avm1Array::ChainHasAccessor(const std::u16string& name, Avm1Context* context) {
    int32_t budget = PrototypeWalkBudget;
    for (Avm1Object* object = prototype; object != nullptr && budget-- > 0; object = object->prototype) {
        if (object->FindAccessor(name, context) != nullptr) return true;
    }
    return false;
}

void Avm1Array::OnMemberWrite(const std::u16string& name, bool store, Avm1Context* context) {
    if (isSparse) return;
    if (LooksNumeric(name)) {
        MakeSparse();
        return;
    }
    if (store && ElementCount() > 0 && !NamesEqual(name, u"length", context) &&
        !Avm1Object::HasOwnMember(name, context)) {
        MakeSparse();
    }
}

void Avm1Array::OnMemberStored(const std::u16string& name, Avm1Context* context) {
    std::size_t i = 0;
    while (i < name.size() && Avm1ArrayDetail::IsSpace(name[i])) ++i;
    if (i >= name.size()) return;
    bool negative = false;
    if (name[i] == u'-' || name[i] == u'+') {
        negative = name[i] == u'-';
        ++i;
        if (i >= name.size()) return;
    }
    int64_t number = 0;
    std::size_t digits = 0;
    for (; i < name.size(); ++i) {
        const char16_t c = name[i];
        if (c < u'0' || c > u'9') {
            if (context != nullptr && SwfVersionOf(context) < 7 && digits > 0) break;
            return;
        }
        number = negative ? number * 10 - (c - u'0') : number * 10 + (c - u'0');
        ++digits;
        if (number > 2147483647 || number < -2147483648LL) return;
    }
    if (digits == 0 || number == 2147483647) return;
    if (!HasOwnMember(name, context) && prototype != nullptr && ChainHasAccessor(name, context)) return;
    if (number >= GetLength(context)) SetLength(static_cast<int32_t>(number + 1), context);
}

bool Avm1Array::TryGetIndexedMember(const std::u16string& name, Avm1Context* context, Avm1Value& value) {
    int32_t index = 0;
    if (!isSparse && IsCanonicalIndexName(name, index) && index < ElementCount() && !IsHole(index)) {
        value = (*elements)[static_cast<std::size_t>(index)];
        return true;
    }
    if (constructorLink != nullptr && NamesEqual(name, u"constructor", context)) {
        bool found = false;
        Avm1Value existing;
        if (!TryGetVisibleSlotValue(u"constructor", context, found, existing) && !found) {
            value = Avm1Value::Object(constructorLink);
            return true;
        }
    }
    if (NamesEqual(name, u"length", context) && FindAccessor(u"length", context) == nullptr) {
        value = GetLengthValue();
        return true;
    }
    value = Avm1Value();
    return false;
}

Avm1Value Avm1Array::GetMember(const std::u16string& name, Avm1Context* context) {
    int32_t index = 0;
    if (!isSparse && IsCanonicalIndexName(name, index) && index < ElementCount() && !IsHole(index)) {
        return (*elements)[static_cast<std::size_t>(index)];
    }
    if (NamesEqual(name, u"length", context) && FindAccessor(u"length", context) == nullptr) return GetLengthValue();
    return Avm1Object::GetMember(name, context);
}

bool Avm1Array::TryGetMember(const std::u16string& name, Avm1Context* context, Avm1Value& value) {
    int32_t index = 0;
    if (!isSparse && IsCanonicalIndexName(name, index) && index < ElementCount() && !IsHole(index)) {
        value = (*elements)[static_cast<std::size_t>(index)];
        return true;
    }
    if (NamesEqual(name, u"length", context) && FindAccessor(u"length", context) == nullptr) {
        value = GetLengthValue();
        return true;
    }
    return Avm1Object::TryGetMember(name, context, value);
}

void Avm1Array::PutMember(const std::u16string& name, Avm1Context* context, const Avm1Value& value) {
    int32_t index = 0;
    if (!isSparse && IsCanonicalIndexName(name, index) && DenseStoreFits(index)) {
        if ((index < ElementCount() && !IsHole(index)) || !ChainHasAccessor(name, context)) {
            if (index >= GetLength(context) && index != 2147483647) SetLength(index + 1, context);
            StoreDense(index, value);
            return;
        }
    } else if (NamesEqual(name, u"length", context) && FindAccessor(u"length", context) == nullptr) {
        SetLengthValue(value, context);
        return;
    } else if (!isSparse && LooksNumeric(name) && !ChainHasAccessor(name, context)) {
        MakeSparse();
    }
    Avm1Object::PutMember(name, context, value);
}

bool Avm1Array::HasOwnMember(const std::u16string& name, Avm1Context* context) {
    int32_t index = 0;
    if (!isSparse && IsCanonicalIndexName(name, index)) return index < ElementCount() && !IsHole(index);
    if (NamesEqual(name, u"length", context)) return true;
    if (constructorLink != nullptr && NamesEqual(name, u"constructor", context)) return true;
    return Avm1Object::HasOwnMember(name, context);
}

bool Avm1Array::HasMember(const std::u16string& name, Avm1Context* context) {
    return HasOwnMember(name, context) || Avm1Object::HasMember(name, context);
}

bool Avm1Array::DeleteMember(const std::u16string& name, Avm1Context* context) {
    int32_t index = 0;
    if (!isSparse && IsCanonicalIndexName(name, index)) return DeleteDenseElement(index);
    if (NamesEqual(name, u"length", context)) return false;
    return Avm1Object::DeleteMember(name, context);
}

std::vector<std::u16string> Avm1Array::GetOwnMemberNames(Avm1Context* context) {
    std::vector<std::u16string> names = Avm1Object::GetOwnMemberNames(context);
    if (!isSparse) {
        for (int32_t index : ElementIndicesInOrder()) names.push_back(Avm1Value::IntegerToString(index));
    }
    names.push_back(u"length");
    return names;
}

std::vector<std::u16string> Avm1Array::GetEnumerableNames(Avm1Context* context) {
    std::vector<std::u16string> names;
    AppendEnumerableNames(names, context);
    return names;
}

void Avm1Array::AppendEnumerableNames(std::vector<std::u16string>& names, Avm1Context* context) {
    if (!isSparse) {
        if (orderStamps) {
            const std::vector<int32_t> order = ElementIndicesInOrder();
            for (std::size_t n = order.size(); n-- > 0;) names.push_back(Avm1Value::IntegerToString(order[n]));
        } else {
            for (int32_t i = ElementCount(); i-- > 0;) {
                if (!IsHole(i)) names.push_back(Avm1Value::IntegerToString(i));
            }
        }
    }
    AppendOwnEnumerableNames(names, context);
    if (enumeratesProto && !(dontEnumNames && dontEnumNames->Contains(u"__proto__"))) {
        bool found = false;
        Avm1Value unused;
        const bool hasProto = hasProtoMember != 0 || TryGetVisibleSlotValue(u"__proto__", context, found, unused);
        if (hasProto && std::find(names.begin(), names.end(), u"__proto__") == names.end())
            names.push_back(u"__proto__");
    }
    if (!(dontEnumNames && dontEnumNames->Contains(u"length"))) names.push_back(u"length");
}

}  // namespace Veltrane::Avm1
