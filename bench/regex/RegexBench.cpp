// Finding every match of a fixed set of patterns in generated texts: ours
// against PCRE2's interpreter (16-bit, no JIT) and std::regex (ECMAScript).
// Each round walks the whole text from match to match, as a global replace or
// a match-all loop of a script does. Our patterns use the options the script
// side passes (ECMAScript rules plus 0x200), so \d \w \s are ASCII for all
// three engines.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Regex.h"

namespace {

using Veltrane::DotNet::Regex;
namespace RegexFlag = Veltrane::DotNet::RegexFlag;

uint64_t RegexBenchNext(uint64_t& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

// About 400 KB of prose-like text with names, doubled words, e-mail
// addresses and a little markup.
std::string MakeProse() {
    static const char* const words[] = {"the",         "river",   "boy",      "raft",    "island",  "night", "was",
                                        "and",         "of",      "running",  "fishing", "singing", "Tom",   "Sawyer",
                                        "Huckleberry", "Finn",    "Twain",    "Jim",     "village", "fence", "painting",
                                        "school",      "cave",    "treasure", "a",       "to",      "in",    "he",
                                        "said",        "nothing", "thinking", "widow",   "Douglas", "aunt",  "Polly"};
    const size_t wordCount = sizeof(words) / sizeof(words[0]);
    std::string text;
    uint64_t state = 0x9E3779B97F4A7C15ull;
    while (text.size() < 400000) {
        const uint64_t r = RegexBenchNext(state);
        const char* word = words[r % wordCount];
        text += word;
        switch ((r >> 8) % 40) {
        case 0:
            text += " ";
            text += word;
            text += " ";
            break;  // a doubled word
        case 1: text += ". "; break;
        case 2: text += ", "; break;
        case 3: text += "\n"; break;
        case 4:
            text += " <em class=\"x\">";
            text += words[(r >> 16) % wordCount];
            text += "</em> ";
            break;
        case 5:
            text += " ";
            text += word;
            text += "@mail";
            text += std::to_string((r >> 20) % 100);
            text += ".org ";
            break;
        default: text += " "; break;
        }
    }
    return text;
}

// About 400 KB of log lines.
std::string MakeLog() {
    static const char* const levels[] = {"INFO", "WARN", "ERROR", "DEBUG"};
    std::string text;
    uint64_t state = 0xD1B54A32D192ED03ull;
    char line[256];
    while (text.size() < 400000) {
        const uint64_t r = RegexBenchNext(state);
        std::snprintf(
            line, sizeof line, "2024-%02d-%02d %02d:%02d:%02d [%s] request %llu took %llu ms from 10.0.%d.%d\n",
            static_cast<int>(r % 12 + 1), static_cast<int>((r >> 4) % 28 + 1), static_cast<int>((r >> 9) % 24),
            static_cast<int>((r >> 14) % 60), static_cast<int>((r >> 20) % 60), levels[(r >> 26) % 4],
            static_cast<unsigned long long>((r >> 28) % 100000), static_cast<unsigned long long>((r >> 40) % 5000),
            static_cast<int>((r >> 50) % 256), static_cast<int>((r >> 56) % 256));
        text += line;
    }
    return text;
}

struct RegexBenchCase {
    const char* name;
    const char* pattern;
    bool foldCase;
    bool multiLine;
    bool logText;
};

const RegexBenchCase regexBenchCases[] = {
    {"LiteralSearch", "Twain", false, false, false},
    {"Alternation", "Tom|Sawyer|Huckleberry|Finn", false, false, false},
    {"CharacterClass", "[a-zA-Z]+ing", false, false, false},
    {"BackReference", "\\b(\\w+)\\s+\\1\\b", false, false, false},
    {"LazyQuantifier", "<.+?>", false, false, false},
    {"GreedyQuantifier", "\\w+@\\w+\\.org", false, false, false},
    {"CaseInsensitive", "huck\\w*|polly", true, false, false},
    {"LogLineExtractor", "^(\\d{4}-\\d{2}-\\d{2}) (\\d{2}:\\d{2}:\\d{2}) \\[(\\w+)\\] (.*)$", false, true, true},
    {"LogErrorLines", "^.*\\[ERROR\\].*$", false, true, true},
};

const std::string& RegexBenchText(const RegexBenchCase& c) {
    static const std::string prose = MakeProse();
    static const std::string log = MakeLog();
    return c.logText ? log : prose;
}

std::u16string RegexBenchWide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

void RegexBenchOurs(benchmark::State& state, const RegexBenchCase& c) {
    const std::u16string text = RegexBenchWide(RegexBenchText(c));
    int options = RegexFlag::EcmaMode | 0x200;
    if (c.foldCase) options |= RegexFlag::FoldCase;
    if (c.multiLine) options |= RegexFlag::LineAnchors;
    const Regex regex(RegexBenchWide(c.pattern), options);
    int64_t matches = 0;
    for (auto _ : state) {
        int32_t at = 0;
        const int32_t end = static_cast<int32_t>(text.size());
        while (at <= end) {
            auto match = regex.Match(text, at);
            if (!match->success) break;
            ++matches;
            at = match->index + (match->length > 0 ? match->length : 1);
        }
    }
    state.counters["matches"] = static_cast<double>(matches) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()) * 2);
}

void RegexBenchPcre2(benchmark::State& state, const RegexBenchCase& c) {
    const std::u16string text = RegexBenchWide(RegexBenchText(c));
    const std::u16string pattern = RegexBenchWide(c.pattern);
    uint32_t options = 0;
    if (c.foldCase) options |= PCRE2_CASELESS;
    if (c.multiLine) options |= PCRE2_MULTILINE;
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error, &offset, nullptr);
    if (code == nullptr) throw std::runtime_error("pcre2_compile failed");
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    const PCRE2_SPTR subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    int64_t matches = 0;
    for (auto _ : state) {
        PCRE2_SIZE at = 0;
        while (at <= text.size()) {
            if (pcre2_match(code, subject, text.size(), at, 0, data, nullptr) < 0) break;
            ++matches;
            const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
            at = ovector[1] > ovector[0] ? ovector[1] : ovector[0] + 1;
        }
    }
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    state.counters["matches"] = static_cast<double>(matches) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()) * 2);
}

void RegexBenchStd(benchmark::State& state, const RegexBenchCase& c) {
    const std::string& text = RegexBenchText(c);
    auto flags = std::regex::ECMAScript;
    if (c.foldCase) flags |= std::regex::icase;
    if (c.multiLine) flags |= std::regex::multiline;
    const std::regex regex(c.pattern, flags);
    int64_t matches = 0;
    for (auto _ : state) {
        for (auto it = std::sregex_iterator(text.begin(), text.end(), regex); it != std::sregex_iterator(); ++it)
            ++matches;
    }
    state.counters["matches"] = static_cast<double>(matches) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

int RegexBenchRegister() {
    for (const RegexBenchCase& c : regexBenchCases) {
        const std::string name = c.name;
        benchmark::RegisterBenchmark((name + "/ours").c_str(), [&c](benchmark::State& s) {
            RegexBenchOurs(s, c);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/peer:PCRE2 interpreter").c_str(), [&c](benchmark::State& s) {
            RegexBenchPcre2(s, c);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/peer:std::regex").c_str(), [&c](benchmark::State& s) {
            RegexBenchStd(s, c);
        })->Unit(benchmark::kMillisecond);
    }
    return 0;
}

const int regexBenchRegistered = RegexBenchRegister();

}  // namespace
