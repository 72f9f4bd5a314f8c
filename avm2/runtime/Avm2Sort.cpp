#include "avm2/runtime/Avm2Sort.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "avm2/runtime/Avm2Array.h"
#include "avm2/runtime/Avm2Class.h"
#include "avm2/runtime/Avm2Function.h"
#include "avm2/runtime/Avm2IndexName.h"
#include "avm2/runtime/Avm2Runtime.h"
#include "base/Exception.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"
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

// Keeps the snapshot's values alive while comparators run script: an element
// overwritten by a comparator may be held by the snapshot alone.
class SnapshotRoot {
public:
    explicit SnapshotRoot(const std::vector<Avm2Sort::Entry>& entries)
        : id_(GcHeap::Instance().AddRoot([&entries](GcTracer& tracer) {
              for (const Avm2Sort::Entry& entry : entries) {
                  entry.value.Mark(tracer);
                  for (const Avm2Value& field : entry.fieldValues) field.Mark(tracer);
              }
          })) {}
    ~SnapshotRoot() { GcHeap::Instance().RemoveRoot(id_); }
    SnapshotRoot(const SnapshotRoot&) = delete;
    SnapshotRoot& operator=(const SnapshotRoot&) = delete;

private:
    std::uint32_t id_;
};

// Far holes sort after every entry; two undefined values compare equal.
bool FarHolesKeepUnique(const Avm2Sort::Snapshot& snapshot) {
    if (snapshot.farHoles == 0) return true;
    if (snapshot.farHoles >= 2) return false;
    for (const Avm2Sort::Entry& entry : snapshot.entries)
        if (entry.value.IsUndefined()) return false;
    return true;
}

Avm2Value IndexValue(std::uint32_t index) {
    return index <= INT32_MAX ? Avm2Value::FromInt(static_cast<std::int32_t>(index)) : Avm2Value::FromUInt(index);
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

Avm2Sort::Snapshot Avm2Sort::CollectEntries(Avm2Runtime* runtime, Avm2Array* array) {
    Snapshot snapshot;
    snapshot.length = array->ScriptLength();
    const auto dense = static_cast<std::uint32_t>(array->Storage().Count());
    const std::uint32_t farRange = snapshot.length - dense;
    const std::uint32_t readOneByOne = farRange <= kMaterialisedFarRange ? snapshot.length : dense;
    std::vector<Entry>& entries = snapshot.entries;
    entries.reserve(readOneByOne);
    for (std::uint32_t i = 0; i < readOneByOne && i <= INT32_MAX; ++i) {
        Entry entry;
        entry.index = static_cast<std::int32_t>(i);
        entry.value = array->GetIndex(static_cast<std::int32_t>(i), runtime);
        entries.push_back(std::move(entry));
    }
    if (readOneByOne == snapshot.length) return snapshot;
    // The far range: only the elements stored there, in index order.
    std::vector<std::pair<std::uint32_t, const std::u16string*>> present;
    if (const Avm2Object::PropertyTable* table = array->DynamicProperties())
        for (const auto& [name, value] : *table) {
            std::uint64_t index = 0;
            if (ParseIndexName(name, 10, 0xFFFFFFFEull, index) && index >= dense && index < snapshot.length)
                present.emplace_back(static_cast<std::uint32_t>(index), &name);
        }
    std::sort(present.begin(), present.end());
    std::vector<std::u16string> names;
    names.reserve(present.size());
    for (const auto& item : present) names.push_back(*item.second);
    for (std::size_t i = 0; i < present.size(); ++i) {
        Entry entry;
        entry.index = static_cast<std::int32_t>(present[i].first);
        entry.value = array->GetPropertyByName(names[i], runtime);
        entries.push_back(std::move(entry));
    }
    snapshot.farHoles = farRange - present.size();
    snapshot.farStart = dense;
    return snapshot;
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
                                const Snapshot& snapshot) {
    if (!succeeded) return Avm2Value::FromInt(0);
    const std::vector<Entry>& entries = snapshot.entries;
    if ((options & ReturnIndexedArray) != 0) {
        if (entries.size() + snapshot.farHoles > kMaxIndexedResult) throw OutOfMemoryException();
        Avm2Array* result = Avm2Array::New();
        if (runtime != nullptr)
            if (Avm2Class* arrayClass = runtime->FindClass(u"Array")) {
                result->SetClass(arrayClass);
                result->SetPrototype(arrayClass->PrototypeObject());
            }
        for (const Entry& entry : entries) result->Storage().Push(IndexValue(static_cast<std::uint32_t>(entry.index)));
        if (snapshot.farHoles != 0) {
            // The far range's holes, in index order, after the entries.
            std::uint64_t emitted = 0;
            std::vector<std::uint32_t> presentFar;
            for (const Entry& entry : entries)
                if (static_cast<std::uint32_t>(entry.index) >= snapshot.farStart)
                    presentFar.push_back(static_cast<std::uint32_t>(entry.index));
            std::sort(presentFar.begin(), presentFar.end());
            std::size_t next = 0;
            for (std::uint64_t index = snapshot.farStart; emitted < snapshot.farHoles && index < snapshot.length;
                 ++index) {
                if (next < presentFar.size() && presentFar[next] == index) {
                    ++next;
                    continue;
                }
                result->Storage().Push(IndexValue(static_cast<std::uint32_t>(index)));
                ++emitted;
            }
        }
        return Avm2Value::FromObject(result);
    }
    std::vector<std::pair<Avm2Value, bool>> values;
    values.reserve(entries.size());
    Avm2ArrayStorage& storage = array->Storage();
    for (const Entry& entry : entries) {
        const bool present = entry.index >= 0 && entry.index < storage.Count() && !storage.IsHole(entry.index);
        values.emplace_back(present ? storage.Get(entry.index) : entry.value, present);
    }
    // Every element now lives in the dense part; far elements stored by
    // name would shadow its holes.
    if (const Avm2Object::PropertyTable* table = array->DynamicProperties()) {
        std::vector<std::u16string> indexNames;
        for (const auto& [name, value] : *table) {
            std::uint64_t index = 0;
            if (ParseIndexName(name, 10, 0xFFFFFFFEull, index)) indexNames.push_back(name);
        }
        for (const std::u16string& name : indexNames) array->Avm2Object::DeletePropertyByName(name);
    }
    storage.Clear();
    for (const auto& [value, present] : values) {
        if (present || !value.IsUndefined())
            storage.Push(value);
        else
            storage.PushHole();
    }
    // Far holes stay beyond the dense part, under the recorded length.
    if (snapshot.farHoles != 0) array->Length = snapshot.length;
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
    Snapshot snapshot = CollectEntries(runtime, array);
    const SnapshotRoot root(snapshot.entries);
    const bool unique = SortEntries(snapshot.entries, options, compare) && FarHolesKeepUnique(snapshot);
    return ApplyResult(runtime, array, options, (options & UniqueSort) == 0 || unique, snapshot);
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

    Snapshot snapshot = CollectEntries(runtime, array);
    const SnapshotRoot root(snapshot.entries);
    std::vector<Entry>& entries = snapshot.entries;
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
    const bool unique = context.unique && FarHolesKeepUnique(snapshot);
    return ApplyResult(runtime, array, global, (global & UniqueSort) == 0 || unique, snapshot);
}

}  // namespace Veltrane::Avm2
