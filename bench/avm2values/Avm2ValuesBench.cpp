// ActionScript 3 number text against std::to_chars (the same shortest
// digits, laid out by this player's rules), and a property read by name on
// an object with eight dynamic properties against a bare Dictionary lookup.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "avm2/runtime/Avm2Object.h"
#include "avm2/values/Avm2Value.h"
#include "base/Dictionary.h"
#include "base/GcRoot.h"

namespace {

using Veltrane::Avm2::Avm2Object;
using Veltrane::Avm2::Avm2Value;

std::uint64_t NextRandom(std::uint64_t& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

// Random 53-bit fractions spread over magnitudes from 1e-10 to 1e25, so
// both the plain and the exponent forms occur; mostly 16 and 17 digits.
// (Subnormals take the exact digit search and are left out of this figure.)
const std::vector<double>& RandomDoubles() {
    static const std::vector<double> values = [] {
        std::vector<double> v;
        std::uint64_t state = 0x9E3779B97F4A7C15ull;
        double scale = 1e-10;
        for (int i = 0; i < 4096; ++i) {
            const std::uint64_t r = NextRandom(state);
            v.push_back(static_cast<double>(r >> 11) / 9007199254740992.0 * scale);
            scale = scale >= 1e25 ? 1e-10 : scale * 10;
        }
        return v;
    }();
    return values;
}

// Integers as scripts count: many small, some up to 2^31.
const std::vector<double>& Integers() {
    static const std::vector<double> values = [] {
        std::vector<double> v;
        std::uint64_t state = 0x2545F4914F6CDD1Dull;
        for (int i = 0; i < 4096; ++i) {
            const std::uint64_t r = NextRandom(state);
            v.push_back(static_cast<double>(static_cast<std::int32_t>(r >> ((r & 3) * 8 + 8))));
        }
        return v;
    }();
    return values;
}

void FormatOurs(benchmark::State& state, const std::vector<double>& values) {
    char buffer[Avm2Value::kNumberTextCapacity];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Avm2Value::NumberToChars(values[i++ & 4095], buffer));
        benchmark::ClobberMemory();
    }
}

void FormatPeer(benchmark::State& state, const std::vector<double>& values) {
    char buffer[64];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::to_chars(buffer, buffer + sizeof buffer, values[i++ & 4095]).ptr);
        benchmark::ClobberMemory();
    }
}

void BM_RandomOurs(benchmark::State& state) { FormatOurs(state, RandomDoubles()); }
void BM_RandomPeer(benchmark::State& state) { FormatPeer(state, RandomDoubles()); }
void BM_IntegersOurs(benchmark::State& state) { FormatOurs(state, Integers()); }
void BM_IntegersPeer(benchmark::State& state) { FormatPeer(state, Integers()); }

const std::u16string kNames[8] = {u"x", u"y", u"width", u"height", u"alpha", u"name", u"visible", u"rotation"};

void BM_PropertyReadOurs(benchmark::State& state) {
    Veltrane::GcRoot<Avm2Object> object(Avm2Object::New());
    for (int i = 0; i < 8; ++i) object->SetPropertyByName(kNames[i], Avm2Value::FromInt(i), nullptr);
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(object->GetPropertyByName(kNames[i++ & 7], nullptr));
}

void BM_PropertyReadPeer(benchmark::State& state) {
    Veltrane::Dictionary<std::u16string, Avm2Value> table;
    for (int i = 0; i < 8; ++i) table.Set(kNames[i], Avm2Value::FromInt(i));
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(table.Find(kNames[i++ & 7]));
}

}  // namespace

BENCHMARK(BM_RandomOurs)->Name("Avm2NumberToStringRandom/ours");
BENCHMARK(BM_RandomPeer)->Name("Avm2NumberToStringRandom/peer:std::to_chars");
BENCHMARK(BM_IntegersOurs)->Name("Avm2NumberToStringIntegers/ours");
BENCHMARK(BM_IntegersPeer)->Name("Avm2NumberToStringIntegers/peer:std::to_chars");
BENCHMARK(BM_PropertyReadOurs)->Name("Avm2PropertyReadByName/ours");
BENCHMARK(BM_PropertyReadPeer)->Name("Avm2PropertyReadByName/peer:Dictionary");
