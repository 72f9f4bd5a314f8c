#include "avm2/runtime/Avm2Sort.h"

#include <cmath>
#include <string>
#include <utility>

#include "avm2/runtime/Avm2Array.h"
#include "avm2/runtime/Avm2Class.h"
#include "avm2/runtime/Avm2Function.h"
#include "avm2/runtime/Avm2Runtime.h"
#include "base/SwfCaseMapping.h"

namespace Veltrane::Avm2 {

namespace {

std::int32_t RootVersion(const Avm2Runtime* runtime) noexcept { return runtime != nullptr ? runtime->swfVersion : 0; }

Avm2Function* AsFunction(const Avm2Value& value) noexcept {
    Avm2Object* object = value.AsObject();
    return object != nullptr && object->IsFunction() ? static_cast<Avm2Function*>(object) : nullptr;
}

double NumberOf(const Avm2Value& value) {
    return value.Type >= Avm2ValueType::Boolean && value.Type <= Avm2ValueType::Number ? value._number
                                                                                       : Avm2Value::ToNumber(value);
}

char16_t FoldUnit(char16_t unit) {
    if (unit >= u'A' && unit <= u'Z') return static_cast<char16_t>(unit + 32);
    if (unit >= 128) return Types::SwfCaseMapping::ToLower(unit);
    return unit;
}

int CompareTexts(const std::u16string& a, const std::u16string& b, bool fold) {
    const std::size_t count = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < count; ++i) {
        const char16_t x = fold ? FoldUnit(a[i]) : a[i];
        const char16_t y = fold ? FoldUnit(b[i]) : b[i];
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int Sign(double value) noexcept { return value > 0 ? 1 : (value < 0 ? -1 : 0); }

int Cmp(const Avm2Sort::Entry& a, const Avm2Sort::Entry& b, Avm2Sort::Context& context) {
    const bool aUndefined = a.value.IsUndefined();
    const bool bUndefined = b.value.IsUndefined();
    if (aUndefined && bUndefined) {
        context.unique = false;
        return 0;
    }
    if (aUndefined) return 1;
    if (bUndefined) return -1;
    int r = context.compare(a, b);
    if (r == 0) context.unique = false;
    return context.descending ? -r : r;
}

Avm2Value ReadField(Avm2Runtime* runtime, const Avm2Value& value, const std::u16string& name) {
    if (Avm2Object* object = value.AsObject()) return object->GetPropertyByName(name, runtime);
    return Avm2Value::Undefined();
}

}  // namespace

Avm2Sort::Options Avm2Sort::ParseOptions(const Avm2Value& value) {
    return static_cast<Options>(Avm2Value::ToInt32(value)) & 31u;
}

int Avm2Sort::CompareStrings(const Avm2Value& a, const Avm2Value& b) {
    const std::u16string left = Avm2Value::ToString(a);
    return CompareTexts(left, Avm2Value::ToString(b), false);
}

int Avm2Sort::CompareStringsCaseInsensitive(const Avm2Value& a, const Avm2Value& b) {
    const std::u16string left = Avm2Value::ToString(a);
    return CompareTexts(left, Avm2Value::ToString(b), true);
}

int Avm2Sort::CompareNumbers(const Avm2Value& a, const Avm2Value& b, bool legacyIntegers) {
    const double x = NumberOf(a);
    const double y = NumberOf(b);
    if (legacyIntegers && a.IsNumeric() && b.IsNumeric()) {
        auto inRange = [](double v) {
            return v == std::trunc(v) && v >= -268435456.0 && v < 268435456.0 && !(v == 0 && std::signbit(v));
        };
        if (inRange(x) && inRange(y)) {
            // The old comparison scaled the difference by 8 in 32 bits, so
            // differences of 2^28 and more wrap.
            const auto difference =
                static_cast<std::uint32_t>(static_cast<std::int32_t>(x) - static_cast<std::int32_t>(y));
            const auto scaled = static_cast<std::int32_t>(difference * 8u);
            return scaled > 0 ? 1 : (scaled < 0 ? -1 : 0);
        }
    }
    const bool xNaN = std::isnan(x);
    const bool yNaN = std::isnan(y);
    if (xNaN && yNaN) return 0;
    if (xNaN) return 1;
    if (yNaN) return -1;
    return x < y ? -1 : (x > y ? 1 : 0);
}

std::vector<Avm2Sort::Entry> Avm2Sort::CollectEntries(Avm2Runtime* runtime, Avm2Array* array) {
    std::vector<Entry> entries;
    const std::uint32_t length = array->ScriptLength();
    // Far indexes beyond the dense part read one by one; the length is a
    // script's choice, so the snapshot only covers what can exist.
    const std::uint32_t count = length;
    entries.reserve(count < (1u << 20) ? count : (1u << 20));
    for (std::uint32_t i = 0; i < count && i <= INT32_MAX; ++i) {
        Entry entry;
        entry.index = static_cast<std::int32_t>(i);
        entry.value = array->GetIndex(static_cast<std::int32_t>(i), runtime);
        entries.push_back(std::move(entry));
    }
    return entries;
}

void Avm2Sort::QuickSort(std::vector<Entry>& entries, std::size_t first, std::size_t count, Context& context) {
    while (true) {
        auto e = [&](std::size_t p) -> Entry& { return entries[first + p]; };
        if (count < 2) return;
        if (count == 2) {
            if (Cmp(e(0), e(1), context) > 0) std::swap(e(0), e(1));
            return;
        }
        if (count == 3) {
            if (Cmp(e(0), e(1), context) > 0) std::swap(e(0), e(1));
            if (Cmp(e(1), e(2), context) > 0) {
                std::swap(e(1), e(2));
                if (Cmp(e(0), e(1), context) > 0) std::swap(e(0), e(1));
            }
            return;
        }
        std::swap(e(0), e(count / 2));
        std::size_t i = 1;
        std::size_t j = count;
        std::size_t k = 0;
        while (true) {
            while (i < count && Cmp(e(i), e(0), context) <= 0) ++i;
            k = j - 1;
            while (k >= 1 && Cmp(e(k), e(0), context) >= 0) --k;
            if (k >= i) {
                std::swap(e(i), e(k));
                ++i;
                j = k;
            } else {
                break;
            }
        }
        std::swap(e(0), e(k));
        if (k + 1 > count - i) {
            QuickSort(entries, first + i, count - i, context);
            count = k;
        } else {
            QuickSort(entries, first, k, context);
            first += i;
            count -= i;
        }
    }
}

bool Avm2Sort::SortEntries(std::vector<Entry>& entries, Options options, const ValueComparator& compare) {
    Context context;
    context.compare = [&compare](const Entry& a, const Entry& b) { return compare(a.value, b.value); };
    context.descending = (options & Descending) != 0;
    QuickSort(entries, 0, entries.size(), context);
    return context.unique;
}

Avm2Value Avm2Sort::ApplyResult(Avm2Runtime* runtime, Avm2Array* array, Options options, bool succeeded,
                                const std::vector<Entry>& entries) {
    if (!succeeded) return Avm2Value::FromInt(0);
    if ((options & ReturnIndexedArray) != 0) {
        Avm2Array* result = Avm2Array::New();
        if (runtime != nullptr)
            if (Avm2Class* arrayClass = runtime->FindClass(u"Array")) {
                result->SetClass(arrayClass);
                result->SetPrototype(arrayClass->PrototypeObject());
            }
        for (const Entry& entry : entries) result->Storage().Push(Avm2Value::FromInt(entry.index));
        return Avm2Value::FromObject(result);
    }
    std::vector<std::pair<Avm2Value, bool>> values;
    values.reserve(entries.size());
    Avm2ArrayStorage& storage = array->Storage();
    for (const Entry& entry : entries) {
        const bool present = entry.index >= 0 && entry.index < storage.Count() && !storage.IsHole(entry.index);
        values.emplace_back(present ? storage.Get(entry.index) : entry.value, present);
    }
    storage.Clear();
    for (const auto& [value, present] : values) {
        if (present || !value.IsUndefined())
            storage.Push(value);
        else
            storage.PushHole();
    }
    return Avm2Value::FromObject(array);
}

Avm2Value Avm2Sort::Sort(Avm2Runtime* runtime, Avm2Array* array, std::span<const Avm2Value> arguments) {
    Avm2Function* compareFunction = nullptr;
    Options options = 0;
    if (arguments.size() == 1) {
        compareFunction = AsFunction(arguments[0]);
        if (compareFunction == nullptr) options = ParseOptions(arguments[0]);
    } else if (arguments.size() >= 2) {
        compareFunction = AsFunction(arguments[0]);
        options = ParseOptions(arguments[1]);
    }
    const std::int32_t version = RootVersion(runtime);
    ValueComparator compare;
    if (compareFunction != nullptr) {
        compare = [runtime, array, compareFunction, version](const Avm2Value& a, const Avm2Value& b) {
            const Avm2Value pair[2] = {a, b};
            const Avm2Value result = compareFunction->Call(runtime, Avm2Value::FromObject(array), pair);
            if (version >= 13) return Sign(NumberOf(result));
            const std::int32_t truncated = Avm2Value::ToInt32(result);
            return truncated > 0 ? 1 : (truncated < 0 ? -1 : 0);
        };
    } else if ((options & Numeric) != 0) {
        const bool legacy = version < 11;
        compare = [legacy](const Avm2Value& a, const Avm2Value& b) { return CompareNumbers(a, b, legacy); };
    } else if ((options & CaseInsensitive) != 0) {
        compare = CompareStringsCaseInsensitive;
    } else {
        compare = CompareStrings;
    }
    std::vector<Entry> entries = CollectEntries(runtime, array);
    const bool unique = SortEntries(entries, options, compare);
    return ApplyResult(runtime, array, options, (options & UniqueSort) == 0 || unique, entries);
}

Avm2Value Avm2Sort::SortOn(Avm2Runtime* runtime, Avm2Array* array, std::span<const Avm2Value> arguments) {
    const Avm2Value names = arguments.size() > 0 ? arguments[0] : Avm2Value::Undefined();
    const Avm2Value optionValues = arguments.size() > 1 ? arguments[1] : Avm2Value::Undefined();
    std::vector<std::u16string> fields;
    if (Avm2Object* object = names.AsObject()) {
        if (Avm2Array* list = object->AsArray())
            for (std::uint32_t i = 0; i < list->ScriptLength() && i <= INT32_MAX; ++i)
                fields.push_back(Avm2Value::ToString(list->GetIndex(static_cast<std::int32_t>(i), runtime)));
    } else if (names.IsString()) {
        fields.push_back(Avm2Value::StringRef(names));
    }
    std::vector<Options> perField;
    Avm2Array* optionList = optionValues.AsObject() != nullptr ? optionValues.AsObject()->AsArray() : nullptr;
    if (optionList != nullptr) {
        for (std::uint32_t i = 0; i < optionList->ScriptLength() && i <= INT32_MAX; ++i)
            perField.push_back(ParseOptions(optionList->GetIndex(static_cast<std::int32_t>(i), runtime)));
    } else {
        perField.push_back(ParseOptions(optionValues));
    }
    const Options global = perField.empty() ? 0 : perField[0] & (UniqueSort | ReturnIndexedArray);
    const Options last = perField.empty() ? 0 : perField.back();
    perField.resize(fields.size() > perField.size() ? fields.size() : perField.size(), last);

    std::vector<Entry> entries = CollectEntries(runtime, array);
    const bool legacy = RootVersion(runtime) < 11;
    for (Entry& entry : entries)
        if (!entry.value.IsNullOrUndefined())
            for (const std::u16string& field : fields)
                entry.fieldValues.push_back(ReadField(runtime, entry.value, field));
    Context context;
    context.compare = [&](const Entry& a, const Entry& b) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const Avm2Value x = i < a.fieldValues.size() ? a.fieldValues[i] : ReadField(runtime, a.value, fields[i]);
            const Avm2Value y = i < b.fieldValues.size() ? b.fieldValues[i] : ReadField(runtime, b.value, fields[i]);
            const Options flags = perField[i];
            int r = (flags & Numeric) != 0           ? CompareNumbers(x, y, legacy)
                    : (flags & CaseInsensitive) != 0 ? CompareStringsCaseInsensitive(x, y)
                                                     : CompareStrings(x, y);
            if (r != 0) return (flags & Descending) != 0 ? -r : r;
        }
        return 0;
    };
    QuickSort(entries, 0, entries.size(), context);
    return ApplyResult(runtime, array, global, (global & UniqueSort) == 0 || context.unique, entries);
}

}  // namespace Veltrane::Avm2
