// Parsing a generated 10 MB JSON document into a document tree, ours against
// RapidJSON's DOM. Both parse the same text and free their tree each round.
//
// Two settings of the C library's heap: as the process starts (freed memory
// goes back to the system, so every round also pays the page faults of its
// whole tree), and kept (the heap stays grown, as in a long-running process
// that has parsed once). The kept cases run last because the setting cannot
// be undone.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include <rapidjson/document.h>

#include "base/JsonValue.h"

namespace {

// A catalogue-like document: an array of game records with strings (some
// with escapes), integers, short decimals, full-precision doubles, booleans,
// nulls, small arrays and nested objects.
std::string MakeDocument(size_t targetBytes) {
    std::string text = "{\"version\": 3, \"games\": [\n";
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    char buffer[512];
    bool first = true;
    for (int id = 0; text.size() < targetBytes; ++id) {
        uint64_t r = next();
        double rating = static_cast<double>(r % 1000000) / 999983.0 * 5.0;
        std::snprintf(buffer, sizeof buffer,
                      "%s  {\"id\": %d, \"title\": \"Game number %d\", \"author\": \"Studio \\\"%c\\\" \\u00e9dition\","
                      " \"year\": %d, \"price\": %d.%02d, \"rating\": %.17g, \"plays\": %llu,"
                      " \"featured\": %s, \"archive\": null,"
                      " \"tags\": [\"arcade\", \"puzzle\", \"tag%d\"],"
                      " \"size\": {\"width\": %d, \"height\": %d, \"scale\": 1.5e0},"
                      " \"description\": \"A long description of the game with several words in it,"
                      " so that strings of some length appear in the document as they do in real catalogues.\\n\"}",
                      first ? "" : ",\n", id, id, static_cast<char>('A' + r % 26), 1996 + static_cast<int>(r % 25),
                      static_cast<int>(r % 100), static_cast<int>((r >> 8) % 100), rating,
                      static_cast<unsigned long long>(r >> 20), (r & 1) ? "true" : "false", static_cast<int>(r % 97),
                      320 + static_cast<int>(r % 1600), 240 + static_cast<int>((r >> 16) % 1200));
        text += buffer;
        first = false;
    }
    text += "\n]}\n";
    return text;
}

const std::string& Document() {
    static const std::string document = MakeDocument(10u << 20);
    return document;
}

void ParseOurs(const std::string& text) {
    Veltrane::JsonValue value = Veltrane::JsonValue::Parse(text);
    benchmark::DoNotOptimize(value.Members().data());
}

void ParseRapidJson(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    if (document.HasParseError()) throw std::runtime_error("RapidJSON rejected the document");
    benchmark::DoNotOptimize(&document);
}

void KeepHeap() {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

template <void (*Parse)(const std::string&), bool keepHeap>
void BM_JsonParse(benchmark::State& state) {
    if (keepHeap) KeepHeap();
    const std::string& text = Document();
    Parse(text);  // untimed first round
    for (auto _ : state) Parse(text);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

}  // namespace

BENCHMARK(BM_JsonParse<ParseOurs, false>)->Name("JsonParse10MB/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParse<ParseRapidJson, false>)->Name("JsonParse10MB/peer:rapidjson")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParse<ParseOurs, true>)->Name("JsonParse10MBKeptHeap/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParse<ParseRapidJson, true>)
    ->Name("JsonParse10MBKeptHeap/peer:rapidjson")
    ->Unit(benchmark::kMillisecond);
