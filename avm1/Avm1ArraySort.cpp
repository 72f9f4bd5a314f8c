#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>
#include <vector>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Object.h"
#include "base/Exception.h"
#include "base/SwfCaseMapping.h"

namespace Veltrane::Avm1 {

namespace Avm1ArraySortDetail {

struct Entry {
    int32_t index;
    Avm1Value value;
    // What the comparison sees: the value, or its text read once up front.
    Avm1Value key;
    // The key's units when a sort compares plain texts only.
    std::u16string_view units;
};

// Plain UTF-16 unit order, a proper prefix first.
inline int32_t CompareUnits(std::u16string_view a, std::u16string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    const char16_t* x = a.data();
    const char16_t* y = b.data();
    for (std::size_t i = 0; i < common; ++i) {
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

std::u16string Text(const Avm1Value& value, Avm1Context* context) {
    if (value.IsString()) return Avm1Value::AsString(value);
    return Avm1Value::ToString(value, context);
}

int32_t Sign(int64_t difference) { return difference < 0 ? -1 : difference > 0 ? 1 : 0; }

using Compare = std::function<int32_t(const Avm1Value&, const Avm1Value&)>;

// Bottom-up merge sort of entries[lo..hi]: bounded work and memory whatever
// the comparison answers.
template <class EntryCompare>
void MergeSortRange(std::vector<Entry>& entries, std::vector<uint8_t>& touched, int64_t lo, int64_t hi,
                    const EntryCompare& compare) {
    const int64_t count = hi - lo + 1;
    if (count < 2) return;
    std::vector<Entry> scratch(static_cast<std::size_t>(count));
    for (int64_t width = 1; width < count; width *= 2) {
        for (int64_t left = 0; left < count; left += 2 * width) {
            const int64_t middle = std::min(left + width, count);
            const int64_t right = std::min(left + 2 * width, count);
            int64_t a = left, b = middle, out = left;
            while (a < middle && b < right) {
                const bool takeRight =
                    compare(entries[static_cast<std::size_t>(lo + a)], entries[static_cast<std::size_t>(lo + b)]) > 0;
                scratch[static_cast<std::size_t>(out++)] =
                    entries[static_cast<std::size_t>(lo + (takeRight ? b++ : a++))];
            }
            while (a < middle) scratch[static_cast<std::size_t>(out++)] = entries[static_cast<std::size_t>(lo + a++)];
            while (b < right) scratch[static_cast<std::size_t>(out++)] = entries[static_cast<std::size_t>(lo + b++)];
        }
        for (int64_t i = 0; i < count; ++i)
            entries[static_cast<std::size_t>(lo + i)] = scratch[static_cast<std::size_t>(i)];
    }
    for (int64_t i = lo; i <= hi; ++i) touched[static_cast<std::size_t>(i)] = 1;
}

// The player's quicksort: first entry as pivot, comparisons always made as
// (pivot, element), lower part first. With a script comparator the exact
// sequence of calls is kept. Without one the comparison has no side effects
// (keys are read up front), so the quadratic cases are cut short: when the
// comparison is a total preorder, a range already in order (sorted or
// all-equal input) is left as the quicksort would leave it; and whatever it
// answers, past a comparison budget the remaining ranges are finished by a
// merge sort.
template <class EntryCompare>
void QuickSortEntries(std::vector<Entry>& entries, std::vector<uint8_t>& touched, const EntryCompare& compare,
                      bool orderedShortcut, bool bounded) {
    const auto n = static_cast<int64_t>(entries.size());
    if (n < 2) return;
    auto at = [&entries](int64_t i) -> Entry& { return entries[static_cast<std::size_t>(i)]; };
    int64_t budget = std::max<int64_t>(Avm1Builtins::MinSortComparisonBudget,
                                       64 * n * static_cast<int64_t>(std::log2(static_cast<double>(n)) + 1));
    auto counted = [&](const Entry& a, const Entry& b) {
        --budget;
        return compare(a, b);
    };
    std::vector<std::pair<int64_t, int64_t>> stack{{0, n - 1}};
    while (!stack.empty()) {
        const auto [lo, hi] = stack.back();
        if (lo >= hi) {
            stack.pop_back();
            continue;
        }
        if (orderedShortcut) {
            // A range whose every element is at least its first one partitions
            // to nothing and the quicksort moves on to (lo+1, hi); a range in
            // order does so at every step, with no swap.
            bool ordered = true;
            for (int64_t k = lo; k < hi && ordered; ++k) ordered = counted(at(k), at(k + 1)) <= 0;
            if (ordered) {
                stack.pop_back();
                continue;
            }
        }
        if (bounded) {
            if (budget <= 0) {
                stack.pop_back();
                MergeSortRange(entries, touched, lo, hi, compare);
                continue;
            }
        }
        const Entry pivot = at(lo);
        int64_t i = lo + 1;
        int64_t j = hi;
        for (;;) {
            if (i < j) {
                while (i < j && counted(pivot, at(i)) > 0) ++i;
            }
            if (j > lo) {
                int64_t k = j;
                while (k > lo && counted(pivot, at(k)) <= 0) --k;
                j = k;
            }
            if (i < j) {
                std::swap(at(i), at(j));
                touched[static_cast<std::size_t>(i)] = 1;
                touched[static_cast<std::size_t>(j)] = 1;
                continue;
            }
            break;
        }
        std::swap(at(lo), at(j));
        if (j != lo) {
            touched[static_cast<std::size_t>(lo)] = 1;
            touched[static_cast<std::size_t>(j)] = 1;
        }
        stack.back() = {j + 1, hi};
        if (j > 0) stack.emplace_back(lo, j - 1);
    }
}

}  // namespace Avm1ArraySortDetail

int32_t Avm1Builtins::CompareSortValues(const Avm1Value& a, const Avm1Value& b, int32_t options, Avm1Context* context) {
    int32_t result = 0;
    if ((options & Numeric) != 0 && a.IsNumber() && b.IsNumber()) {
        result = a._number < b._number ? -1 : a._number > b._number ? 1 : 0;
    } else {
        // Strings compare in place; other values through their text.
        std::u16string leftText, rightText;
        if (!a.IsString()) leftText = Avm1ArraySortDetail::Text(a, context);
        if (!b.IsString()) rightText = Avm1ArraySortDetail::Text(b, context);
        const std::u16string& left = a.IsString() ? Avm1Value::AsString(a) : leftText;
        const std::u16string& right = b.IsString() ? Avm1Value::AsString(b) : rightText;
        if ((options & CaseInsensitive) != 0) {
            const std::size_t common = std::min(left.size(), right.size());
            std::size_t i = 0;
            for (; i < common; ++i) {
                const char16_t x = Types::SwfCaseMapping::LowerCaseUnit(left[i]);
                const char16_t y = Types::SwfCaseMapping::LowerCaseUnit(right[i]);
                if (x != y) {
                    result = Avm1ArraySortDetail::Sign(int64_t{x} - int64_t{y});
                    break;
                }
            }
            if (i == common)
                result =
                    Avm1ArraySortDetail::Sign(static_cast<int64_t>(left.size()) - static_cast<int64_t>(right.size()));
        } else {
            result = Avm1ArraySortDetail::Sign(left.compare(right));
        }
    }
    return (options & Descending) != 0 ? -result : result;
}

namespace Avm1ArraySortDetail {

// Steps shared by sort and sortOn once the comparison is chosen: read the
// elements, sort, (for sort) reverse on DESCENDING, the UNIQUESORT check,
// then the index array or the write-back.
// How a sort may cut its quadratic cases short, from the values read.
struct Shortcuts {
    bool ordered = false;
    bool bounded = false;
};

Avm1Value SortWith(Avm1Object* object, Avm1Context* context, int32_t options, const Compare& compare,
                   const Compare& unique, bool reverseDescending, bool runSort, bool textKeys, bool plainTexts,
                   bool plainNumbers, const std::function<Shortcuts(const std::vector<Entry>&)>& shortcutsFor) {
    const int32_t n = Avm1Builtins::ArrayLikeGetLength(object, context);
    if (n < 0) throw ArgumentOutOfRangeException("Non-negative number required. (Parameter 'capacity')");
    Avm1Builtins::CheckArrayLikeWork(object, n);
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(n));
    std::vector<Avm1Value> originals;
    originals.reserve(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const Avm1Value value = Avm1Builtins::ArrayLikeElement(object, i, context);
        entries.push_back({i, value, value, {}});
        originals.push_back(value);
    }
    std::vector<uint8_t> touched(static_cast<std::size_t>(n), 0);
    if (textKeys) {
        // Objects compare by their text: read it once each, in index order,
        // so the comparison itself runs no script.
        for (Entry& entry : entries) {
            if (entry.value.IsObject()) entry.key = Avm1Value::FromString(Text(entry.value, context));
        }
    }
    if (runSort) {
        const Shortcuts shortcuts = shortcutsFor(entries);
        bool allTexts = plainTexts;
        for (std::size_t i = 0; i < entries.size() && allTexts; ++i) allTexts = entries[i].key.IsString();
        bool allNumbers = plainNumbers;
        for (std::size_t i = 0; i < entries.size() && allNumbers; ++i) allNumbers = entries[i].key.IsNumber();
        if (allNumbers) {
            QuickSortEntries(
                entries, touched,
                [](const Entry& a, const Entry& b) {
                    const double x = a.key._number, y = b.key._number;
                    return x < y ? -1 : x > y ? 1 : 0;
                },
                shortcuts.ordered, shortcuts.bounded);
        } else if (allTexts) {
            // Texts in plain unit order: compared in place, without a call per pair.
            for (Entry& entry : entries) entry.units = Avm1Value::AsString(entry.key);
            QuickSortEntries(
                entries, touched, [](const Entry& a, const Entry& b) { return CompareUnits(a.units, b.units); },
                shortcuts.ordered, shortcuts.bounded);
        } else {
            QuickSortEntries(
                entries, touched, [&compare](const Entry& a, const Entry& b) { return compare(a.key, b.key); },
                shortcuts.ordered, shortcuts.bounded);
        }
    }
    if (reverseDescending && (options & Avm1Builtins::Descending) != 0) {
        std::reverse(entries.begin(), entries.end());
        std::reverse(touched.begin(), touched.end());
    }
    if ((options & Avm1Builtins::UniqueSort) != 0 && n >= 2) {
        for (int32_t k = 0; k + 1 < n; ++k) {
            if (unique(entries[static_cast<std::size_t>(k)].key, entries[static_cast<std::size_t>(k + 1)].key) == 0) {
                return Avm1Value::Number(0);
            }
        }
    }
    if ((options & Avm1Builtins::ReturnIndexedArray) != 0) {
        Avm1Array* indices = context->CreateArray(0);
        for (int32_t k = 0; k < n; ++k) {
            indices->SetElement(k, context, Avm1Value::Number(entries[static_cast<std::size_t>(k)].index));
        }
        return Avm1Value::Object(indices);
    }
    for (int32_t k = 0; k < n; ++k) {
        const auto slot = static_cast<std::size_t>(k);
        // An entry still at its own place holds the value read there (only
        // NaN is unequal to itself).
        const Avm1Value& value = entries[slot].value;
        const bool unchanged = entries[slot].index == k ? !(value.IsNumber() && std::isnan(value._number))
                                                        : Avm1Value::StrictEquals(value, originals[slot]);
        if (!unchanged || touched[slot] != 0) {
            Avm1Builtins::ArrayLikeDeleteElement(object, k, context);
            Avm1Builtins::ArrayLikeSetElement(object, k, entries[slot].value, context);
        }
    }
    return Avm1Value::Object(object);
}

// The shortcuts need a comparison without script calls that is a total
// preorder: primitives only, and NUMERIC either comparing texts only or
// numbers only (a NaN, or numbers mixed with texts, break transitivity).
bool PlainValuesAllowShortcuts(const std::vector<Avm1Value>& values, int32_t plainOptions) {
    bool anyNumber = false, anyOther = false;
    for (const Avm1Value& value : values) {
        if (value.IsObject()) return false;
        if (value.IsNumber()) {
            anyNumber = true;
            if (std::isnan(value._number)) anyOther = anyOther || (plainOptions & Avm1Builtins::Numeric) != 0;
        } else {
            anyOther = true;
        }
    }
    return !((plainOptions & Avm1Builtins::Numeric) != 0 && anyNumber && anyOther);
}

}  // namespace Avm1ArraySortDetail

Avm1Value Avm1Builtins::SortArrayLike(Avm1Object* object, const std::vector<Avm1Value>& arguments,
                                      Avm1Context* context) {
    using namespace Avm1ArraySortDetail;
    int32_t options = 0;
    Avm1Object* comparatorObject = nullptr;
    Avm1Function* comparator = nullptr;
    if (!arguments.empty()) {
        const Avm1Value& first = arguments[0];
        if (first.IsNumber()) {
            options = arguments.size() >= 2 && arguments[1].IsNumber() ? Avm1Value::ToInt32(arguments[1], context)
                                                                       : Avm1Value::ToInt32(first, context);
        } else if (first.IsObject() && first.AsObject() != nullptr) {
            comparatorObject = first.AsObject();
            if (typeid(*comparatorObject) == typeid(Avm1Function))
                comparator = static_cast<Avm1Function*>(comparatorObject);
            if (arguments.size() >= 2 && arguments[1].IsNumber()) options = Avm1Value::ToInt32(arguments[1], context);
        } else {
            return Avm1Value();
        }
    }
    const int32_t plainOptions = options & 29;
    Compare compare;
    if (comparator != nullptr) {
        compare = [comparator, context](const Avm1Value& a, const Avm1Value& b) {
            const Avm1Value r = comparator->InvokeAsScriptFrame(context, Avm1Value(), {a, b});
            const double x =
                r.Type == Avm1ValueType::Boolean || r.IsNumber() ? r._number : Avm1Value::ToNumber(r, context);
            return std::isnan(x) ? 0 : x < 0 ? -1 : x > 0 ? 1 : 0;
        };
    } else if (comparatorObject != nullptr) {
        compare = [](const Avm1Value&, const Avm1Value&) { return 0; };
    } else {
        compare = [plainOptions, context](const Avm1Value& a, const Avm1Value& b) {
            return CompareSortValues(a, b, plainOptions, context);
        };
    }
    const Compare unique = [plainOptions, context](const Avm1Value& a, const Avm1Value& b) {
        return CompareSortValues(a, b, plainOptions, context);
    };
    // A comparator object that is no function answers 0 to every pair: the
    // quicksort then swaps nothing, so its quadratic scan is skipped.
    const bool runSort = comparator != nullptr || comparatorObject == nullptr;
    const bool plainTexts = comparatorObject == nullptr && (plainOptions & CaseInsensitive) == 0;
    const bool plainNumbers = comparatorObject == nullptr && (plainOptions & Numeric) != 0;
    return SortWith(object, context, options, compare, unique, true, runSort, comparatorObject == nullptr, plainTexts,
                    plainNumbers, [comparatorObject, plainOptions](const std::vector<Entry>& entries) {
                        Shortcuts shortcuts;
                        if (comparatorObject != nullptr) return shortcuts;
                        std::vector<Avm1Value> keys;
                        keys.reserve(entries.size());
                        for (const Entry& entry : entries) keys.push_back(entry.key);
                        shortcuts.bounded = true;
                        shortcuts.ordered = PlainValuesAllowShortcuts(keys, plainOptions);
                        return shortcuts;
                    });
}

Avm1Value Avm1Builtins::SortOnArrayLike(Avm1Object* object, const std::vector<Avm1Value>& arguments,
                                        Avm1Context* context) {
    using namespace Avm1ArraySortDetail;
    if (arguments.empty()) return Avm1Value();
    struct Field {
        std::u16string name;
        int32_t options;
    };
    std::vector<Field> fields;
    const Avm1Value& first = arguments[0];
    const Avm1Value second = arguments.size() >= 2 ? arguments[1] : Avm1Value();
    auto* names = dynamic_cast<Avm1Array*>(first.AsObject());
    if (!first.IsObject() || first.AsObject() == nullptr) {
        const int32_t options = arguments.size() >= 2 && second.IsNumber() ? Avm1Value::ToInt32(second, context) : 0;
        fields.push_back({Text(first, context), options});
    } else if (names != nullptr && names->GetLength(context) > 0) {
        const int32_t count = names->GetLength(context);
        CheckArrayLikeWork(names, count);
        auto* optionArray = dynamic_cast<Avm1Array*>(second.AsObject());
        for (int32_t i = 0; i < count; ++i) {
            int32_t options = 0;
            if (optionArray != nullptr) {
                if (optionArray->GetLength(context) == count)
                    options = Avm1Value::ToInt32(optionArray->GetElement(i), context);
            } else if (!second.IsObject()) {
                options = Avm1Value::ToInt32(second, context);
            }
            fields.push_back({Text(names->GetElement(i), context), options});
        }
    }
    if (fields.empty()) {
        if (names != nullptr) return Avm1Value::Object(object);
        return SortArrayLike(object, {}, context);
    }
    const Compare compare = [fields, context](const Avm1Value& a, const Avm1Value& b) {
        Avm1Object* left = a.AsObject();
        Avm1Object* right = b.AsObject();
        if (left == nullptr || right == nullptr) return CompareSortValues(a, b, fields[0].options, context);
        for (const Field& field : fields) {
            const int32_t r = CompareSortValues(left->GetOwnValue(field.name, context),
                                                right->GetOwnValue(field.name, context), field.options, context);
            if (r != 0) return r;
        }
        return 0;
    };
    // Field reads are own data values (no getters run): with objects whose
    // fields hold primitives the comparison runs no script, and when each
    // field holds one kind of primitive it is a total preorder.
    return SortWith(object, context, fields[0].options, compare, compare, false, true, false, false, false,
                    [fields, context](const std::vector<Entry>& entries) {
                        Shortcuts shortcuts;
                        bool ordered = true;
                        for (const Field& field : fields) {
                            std::vector<Avm1Value> column;
                            column.reserve(entries.size());
                            for (const Entry& entry : entries) {
                                Avm1Object* row = entry.value.AsObject();
                                if (row == nullptr) return shortcuts;
                                column.push_back(row->GetOwnValue(field.name, context));
                                if (column.back().IsObject()) return shortcuts;
                            }
                            ordered = ordered && PlainValuesAllowShortcuts(column, field.options & 29);
                        }
                        shortcuts.bounded = true;
                        shortcuts.ordered = ordered;
                        return shortcuts;
                    });
}

}  // namespace Veltrane::Avm1
