// Array.sort and Array.sortOn: a snapshot of the elements, one quicksort
// that keeps undefined values last and recurses only into the smaller part,
// then the values written back (or the indexes returned). The snapshot is a
// collector root while comparators run script. A sparse array's far range
// (a length set by script, up to 2^32 - 1) is not materialised: its present
// elements are entries and its holes are only counted; they sort last.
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

    struct Snapshot {
        std::vector<Entry> entries;
        // Holes of the far range, after the entries: undefined and absent.
        std::uint64_t farHoles = 0;
        std::uint32_t farStart = 0;
        std::uint32_t length = 0;
    };

    // Far ranges up to this size are read one index at a time.
    static constexpr std::uint32_t kMaterialisedFarRange = 1048576;
    // The most indexes a RETURNINDEXEDARRAY result may hold.
    static constexpr std::uint64_t kMaxIndexedResult = std::uint64_t{1} << 24;

    struct Context {
        bool unique = true;
        EntryComparator compare;
        bool descending = false;
    };

    static Avm2Value Sort(Avm2Runtime* runtime, Avm2Array* array, std::span<const Avm2Value> arguments);
    static Avm2Value SortOn(Avm2Runtime* runtime, Avm2Array* array, std::span<const Avm2Value> arguments);
    static Options ParseOptions(const Avm2Value& value);
    static Snapshot CollectEntries(Avm2Runtime* runtime, Avm2Array* array);
    static bool SortEntries(std::vector<Entry>& entries, Options options, const ValueComparator& compare);
    static void QuickSort(std::vector<Entry>& entries, std::size_t first, std::size_t count, Context& context);
    static Avm2Value ApplyResult(Avm2Runtime* runtime, Avm2Array* array, Options options, bool succeeded,
                                 const Snapshot& snapshot);
    static int CompareStrings(const Avm2Value& a, const Avm2Value& b);
    static int CompareStringsCaseInsensitive(const Avm2Value& a, const Avm2Value& b);
    static int CompareNumbers(const Avm2Value& a, const Avm2Value& b, bool legacyIntegers);
};

}  // namespace Veltrane::Avm2
