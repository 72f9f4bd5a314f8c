// Culture lookup by name and long-date formatting. The lookup is compared with
// a plain std::unordered_map of the same names behind the same ASCII
// lower-casing; the formatting with the C library's strftime of the same text.
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/CultureInfo.h"
#include "base/DateTime.h"
#include "base/DateTimeFormat.h"

namespace {

using namespace Veltrane::DotNet;

// Names as callers pass them: mixed case, spread over the table.
std::vector<std::u16string> LookupNames() {
    std::vector<std::u16string> names;
    const auto cultures = CultureInfo::GetCultures();
    for (size_t i = 0; i < cultures.size(); i += 7) {
        std::u16string name = cultures[i]->Name;
        for (size_t k = 0; k < name.size(); k += 2)
            if (name[k] >= u'a' && name[k] <= u'z') name[k] = static_cast<char16_t>(name[k] - 32);
        names.push_back(name);
    }
    return names;
}

void BM_LookupOurs(benchmark::State& state) {
    const auto names = LookupNames();
    for (auto _ : state) {
        for (const auto& name : names) benchmark::DoNotOptimize(CultureInfo::GetCultureInfo(name));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}

void BM_LookupPeer(benchmark::State& state) {
    const auto names = LookupNames();
    std::unordered_map<std::u16string, std::shared_ptr<const CultureInfo>> map;
    for (const auto& c : CultureInfo::GetCultures()) {
        std::u16string lower = c->Name;
        for (char16_t& ch : lower)
            if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch + 32);
        map.emplace(lower, c);
    }
    for (auto _ : state) {
        for (const auto& name : names) {
            std::u16string lower = name;
            for (char16_t& ch : lower)
                if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch + 32);
            // The same result as ours: a shared pointer of its own.
            std::shared_ptr<const CultureInfo> found = map.find(lower)->second;
            benchmark::DoNotOptimize(found);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}

constexpr int DatesPerRound = 1000;

void BM_LongDateOurs(benchmark::State& state) {
    const auto culture = CultureInfo::GetCultureInfo(u"en-US");
    const int64_t start = DateTime(2009, 6, 15, 13, 45, 30).Ticks();
    for (auto _ : state) {
        for (int i = 0; i < DatesPerRound; ++i)
            benchmark::DoNotOptimize(
                DateTimeFormat::Format(start + i * DateTime::TicksPerDay, DateTimeKind::Unspecified, u"D", *culture));
    }
    state.SetItemsProcessed(state.iterations() * DatesPerRound);
}

void BM_LongDatePeer(benchmark::State& state) {
    const std::time_t start = 1245073530;  // 2009-06-15 13:45:30 UTC
    for (auto _ : state) {
        for (int i = 0; i < DatesPerRound; ++i) {
            const std::time_t t = start + i * 86400;
            std::tm parts;
            gmtime_r(&t, &parts);
            char text[64];
            const size_t n = std::strftime(text, sizeof text, "%A, %B %-d, %Y", &parts);
            benchmark::DoNotOptimize(std::string(text, n));
        }
    }
    state.SetItemsProcessed(state.iterations() * DatesPerRound);
}

}  // namespace

BENCHMARK(BM_LookupOurs)->Name("CultureLookup/ours");
BENCHMARK(BM_LookupPeer)->Name("CultureLookup/peer:std::unordered_map");
BENCHMARK(BM_LongDateOurs)->Name("LongDateFormat/ours");
BENCHMARK(BM_LongDatePeer)->Name("LongDateFormat/peer:strftime");
