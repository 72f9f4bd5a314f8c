// Dictionary against std::unordered_map on the work the player gives it:
// lookups of UTF-16 names in a table of some thousands (trait and member
// tables), building such a table, and integer keys with insert/remove churn.
// Both containers use the same hash functor, so the table design is measured.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Dictionary.h"

namespace {

using namespace Veltrane;

std::vector<std::u16string> MakeNames(int count) {
    std::vector<std::u16string> names;
    std::uint32_t state = 7;
    for (int i = 0; i < count; ++i) {
        std::u16string name = u"member";
        state = state * 1103515245u + 12345u;
        const int length = 2 + static_cast<int>((state >> 16) % 14);
        for (int k = 0; k < length; ++k) {
            state = state * 1103515245u + 12345u;
            name.push_back(static_cast<char16_t>(u'a' + (state >> 16) % 26));
        }
        name += std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) +
                std::u16string(1, static_cast<char16_t>(u'A' + i / 10 % 26));
        names.push_back(std::move(name) + static_cast<char16_t>(0x100 + i));
    }
    return names;
}

const std::vector<std::u16string>& Names() {
    static const std::vector<std::u16string> names = MakeNames(4096);
    return names;
}

std::vector<std::u16string> LookupOrder() {
    std::vector<std::u16string> order;
    std::uint32_t state = 99;
    for (int i = 0; i < 1 << 16; ++i) {
        state = state * 1103515245u + 12345u;
        order.push_back(Names()[(state >> 8) % Names().size()]);
    }
    return order;
}

using StdNameMap = std::unordered_map<std::u16string, int, DefaultHash<std::u16string>>;

void BM_NameLookupOurs(benchmark::State& state) {
    Dictionary<std::u16string, int> table;
    for (int i = 0; i < static_cast<int>(Names().size()); ++i) table.Add(Names()[i], i);
    const auto order = LookupOrder();
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (const auto& name : order) sum += *table.Find(name);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * order.size()));
}

void BM_NameLookupStd(benchmark::State& state) {
    StdNameMap table;
    for (int i = 0; i < static_cast<int>(Names().size()); ++i) table.emplace(Names()[i], i);
    const auto order = LookupOrder();
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (const auto& name : order) sum += table.find(name)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * order.size()));
}

void BM_NameTableBuildOurs(benchmark::State& state) {
    for (auto _ : state) {
        Dictionary<std::u16string, int> table;
        for (int i = 0; i < static_cast<int>(Names().size()); ++i) table.Add(Names()[i], i);
        benchmark::DoNotOptimize(table.Count());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Names().size()));
}

void BM_NameTableBuildStd(benchmark::State& state) {
    for (auto _ : state) {
        StdNameMap table;
        for (int i = 0; i < static_cast<int>(Names().size()); ++i) table.emplace(Names()[i], i);
        benchmark::DoNotOptimize(table.size());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Names().size()));
}

constexpr int kChurnKeys = 1 << 14;

void BM_IntChurnOurs(benchmark::State& state) {
    Dictionary<std::int32_t, std::int32_t> table;
    for (auto _ : state) {
        std::uint32_t x = 1;
        for (int i = 0; i < kChurnKeys * 4; ++i) {
            x = x * 1664525u + 1013904223u;
            const auto key = static_cast<std::int32_t>(x >> 18);
            if (x & 0x100)
                table.Remove(key);
            else
                table.Set(key, i);
        }
        benchmark::DoNotOptimize(table.Count());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kChurnKeys * 4));
}

void BM_IntChurnStd(benchmark::State& state) {
    std::unordered_map<std::int32_t, std::int32_t, DefaultHash<std::int32_t>> table;
    for (auto _ : state) {
        std::uint32_t x = 1;
        for (int i = 0; i < kChurnKeys * 4; ++i) {
            x = x * 1664525u + 1013904223u;
            const auto key = static_cast<std::int32_t>(x >> 18);
            if (x & 0x100)
                table.erase(key);
            else
                table[key] = i;
        }
        benchmark::DoNotOptimize(table.size());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kChurnKeys * 4));
}

}  // namespace

BENCHMARK(BM_NameLookupOurs)->Name("Utf16NameLookup4096/ours");
BENCHMARK(BM_NameLookupStd)->Name("Utf16NameLookup4096/peer:std::unordered_map");
BENCHMARK(BM_NameTableBuildOurs)->Name("Utf16NameTableBuild4096/ours");
BENCHMARK(BM_NameTableBuildStd)->Name("Utf16NameTableBuild4096/peer:std::unordered_map");
BENCHMARK(BM_IntChurnOurs)->Name("IntInsertRemoveChurn/ours");
BENCHMARK(BM_IntChurnStd)->Name("IntInsertRemoveChurn/peer:std::unordered_map");
