// Array.sort and Array.sortOn: a snapshot of the elements, one quicksort
// that keeps undefined values last and recurses only into the smaller part,
// then the values written back (or the indexes returned).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "avm2/values/Avm2Value.h"

namespace Veltrane::Avm2 {

class Avm2Array;
class Avm2Runtime;

class Avm2Sort {
public:
    enum Flag : std::uint32_t {
        CaseInsensitive = 1,
        Descending = 2,
        UniqueSort = 4,
        ReturnIndexedArray = 8,
        Numeric = 16,
    };
    using Options = std::uint32_t;

    struct Entry {
        std::int32_t index = 0;
        Avm2Value value;
        std::vector<Avm2Value> fieldValues;
    };

    using ValueComparator = std::function<int(const Avm2Value&, const Avm2Value&)>;
    using EntryComparator = std::function<int(const Entry&, const Entry&)>;

    struct Context {
        bool unique = true;
        EntryComparator compare;
        bool descending = false;
    };

    static Avm2Value Sort(Avm2Runtime* runtime, Avm2Array* array, std::span<const Avm2Value> arguments);
    static Avm2Value SortOn(Avm2Runtime* runtime, Avm2Array* array, std::span<const Avm2Value> arguments);
    static Options ParseOptions(const Avm2Value& value);
    static std::vector<Entry> CollectEntries(Avm2Runtime* runtime, Avm2Array* array);
    static bool SortEntries(std::vector<Entry>& entries, Options options, const ValueComparator& compare);
    static void QuickSort(std::vector<Entry>& entries, std::size_t first, std::size_t count, Context& context);
    static Avm2Value ApplyResult(Avm2Runtime* runtime, Avm2Array* array, Options options, bool succeeded,
                                 const std::vector<Entry>& entries);
    static int CompareStrings(const Avm2Value& a, const Avm2Value& b);
    static int CompareStringsCaseInsensitive(const Avm2Value& a, const Avm2Value& b);
    static int CompareNumbers(const Avm2Value& a, const Avm2Value& b, bool legacyIntegers);
};

}  // namespace Veltrane::Avm2
