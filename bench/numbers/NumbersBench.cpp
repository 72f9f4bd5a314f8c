// Number text conversion against the C++ library's own: decimal text to
// double (ours reads UTF-16, std::from_chars the same text as bytes) and
// double to its shortest text (ours goes through printf and strtod in the
// "C" locale by design, std::to_chars uses a dedicated algorithm).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/Double.h"
#include "base/NumberFormat.h"

namespace {

uint64_t NextRandom(uint64_t& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

struct TextSet {
    std::vector<std::string> narrow;
    std::vector<std::u16string> wide;
    size_t bytes = 0;

    void Add(const std::string& text) {
        narrow.push_back(text);
        wide.emplace_back(text.begin(), text.end());
        bytes += text.size();
    }
};

// Coordinates, sizes and counters as movies and settings write them: up to
// a few decimals, mostly short.
const TextSet& ShortDecimals() {
    static const TextSet set = [] {
        TextSet s;
        uint64_t state = 0x2545F4914F6CDD1Dull;
        char buffer[64];
        for (int i = 0; i < 4096; ++i) {
            const uint64_t r = NextRandom(state);
            const double v = static_cast<double>(static_cast<int64_t>(r % 2000000) - 1000000) / 100.0;
            switch (r >> 60 & 3) {
            case 0: std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(r % 4096)); break;
            case 1: std::snprintf(buffer, sizeof buffer, "%.2f", v); break;
            case 2: std::snprintf(buffer, sizeof buffer, "%.5g", v / 7.0); break;
            default: std::snprintf(buffer, sizeof buffer, "%.1f", v); break;
            }
            s.Add(buffer);
        }
        return s;
    }();
    return set;
}

// Full-precision doubles ("%.17g"), the texts JSON writers produce.
const TextSet& FullPrecisionDecimals() {
    static const TextSet set = [] {
        TextSet s;
        uint64_t state = 0x9E3779B97F4A7C15ull;
        char buffer[64];
        for (int i = 0; i < 4096; ++i) {
            const uint64_t r = NextRandom(state);
            const double v = static_cast<double>(r >> 11) / 9007199254740992.0 * 1e6;
            std::snprintf(buffer, sizeof buffer, "%.17g", v);
            s.Add(buffer);
        }
        return s;
    }();
    return set;
}

const std::vector<double>& RandomDoubles() {
    static const std::vector<double> values = [] {
        std::vector<double> v;
        uint64_t state = 0xD1B54A32D192ED03ull;
        for (int i = 0; i < 4096; ++i) {
            const uint64_t r = NextRandom(state);
            v.push_back(static_cast<double>(r >> 11) / 9007199254740992.0 * 1e6);
        }
        return v;
    }();
    return values;
}

const std::vector<double>& IntegerDoubles() {
    static const std::vector<double> values = [] {
        std::vector<double> v;
        uint64_t state = 0x94D049BB133111EBull;
        for (int i = 0; i < 4096; ++i) {
            v.push_back(static_cast<double>(NextRandom(state) % 100000));
        }
        return v;
    }();
    return values;
}

void ParseOurs(benchmark::State& state, const TextSet& set) {
    for (auto _ : state) {
        double sum = 0;
        for (const std::u16string& text : set.wide) {
            double v;
            Veltrane::DotNet::Double::TryParse(text.data(), static_cast<int32_t>(text.size()), &v);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * set.wide.size()));
}

void ParseFromChars(benchmark::State& state, const TextSet& set) {
    for (auto _ : state) {
        double sum = 0;
        for (const std::string& text : set.narrow) {
            double v = 0;
            std::from_chars(text.data(), text.data() + text.size(), v);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * set.narrow.size()));
}

void FormatOurs(benchmark::State& state, const std::vector<double>& values) {
    char buffer[64];
    for (auto _ : state) {
        size_t total = 0;
        for (double v : values) {
            total += static_cast<size_t>(Veltrane::DotNet::FormatDoubleShortest(buffer, buffer + sizeof buffer, v).ptr -
                                         buffer);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}

void FormatToChars(benchmark::State& state, const std::vector<double>& values) {
    char buffer[64];
    for (auto _ : state) {
        size_t total = 0;
        for (double v : values) {
            total += static_cast<size_t>(std::to_chars(buffer, buffer + sizeof buffer, v).ptr - buffer);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}

// One megabyte of digits after the point: linear work for both.
const TextSet& MegabyteDigits() {
    static const TextSet set = [] {
        TextSet s;
        std::string text = "0.";
        uint64_t state = 0xBF58476D1CE4E5B9ull;
        while (text.size() < (1u << 20)) {
            text.push_back(static_cast<char>('0' + NextRandom(state) % 10));
        }
        s.Add(text);
        return s;
    }();
    return set;
}

void BM_ParseShortOurs(benchmark::State& state) { ParseOurs(state, ShortDecimals()); }
void BM_ParseShortPeer(benchmark::State& state) { ParseFromChars(state, ShortDecimals()); }
void BM_ParseFullOurs(benchmark::State& state) { ParseOurs(state, FullPrecisionDecimals()); }
void BM_ParseFullPeer(benchmark::State& state) { ParseFromChars(state, FullPrecisionDecimals()); }
void BM_ParseMegabyteOurs(benchmark::State& state) { ParseOurs(state, MegabyteDigits()); }
void BM_ParseMegabytePeer(benchmark::State& state) { ParseFromChars(state, MegabyteDigits()); }
void BM_FormatRandomOurs(benchmark::State& state) { FormatOurs(state, RandomDoubles()); }
void BM_FormatRandomPeer(benchmark::State& state) { FormatToChars(state, RandomDoubles()); }
void BM_FormatIntegersOurs(benchmark::State& state) { FormatOurs(state, IntegerDoubles()); }
void BM_FormatIntegersPeer(benchmark::State& state) { FormatToChars(state, IntegerDoubles()); }

}  // namespace

BENCHMARK(BM_ParseShortOurs)->Name("ParseShortDecimals/ours");
BENCHMARK(BM_ParseShortPeer)->Name("ParseShortDecimals/peer:std::from_chars");
BENCHMARK(BM_ParseFullOurs)->Name("ParseFullPrecision/ours");
BENCHMARK(BM_ParseFullPeer)->Name("ParseFullPrecision/peer:std::from_chars");
BENCHMARK(BM_ParseMegabyteOurs)->Name("ParseMegabyteDigits/ours");
BENCHMARK(BM_ParseMegabytePeer)->Name("ParseMegabyteDigits/peer:std::from_chars");
BENCHMARK(BM_FormatRandomOurs)->Name("FormatShortestRandom/ours");
BENCHMARK(BM_FormatRandomPeer)->Name("FormatShortestRandom/peer:std::to_chars");
BENCHMARK(BM_FormatIntegersOurs)->Name("FormatShortestIntegers/ours");
BENCHMARK(BM_FormatIntegersPeer)->Name("FormatShortestIntegers/peer:std::to_chars");
