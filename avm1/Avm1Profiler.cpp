#include "avm1/Avm1Profiler.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "avm1/Avm1Function.h"
#include "base/GcHeap.h"
#include "base/TextEncoding.h"
#include "platform/Log.h"

namespace Veltrane::Avm1 {

namespace Avm1ProfilerDetail {

struct Counter {
    Dictionary<std::u16string, int64_t> counts;
    int64_t totalCalls = 0;
    std::mutex lock;
};

Counter& TheCounter() {
    static Counter* const counter = new Counter();
    return *counter;
}

// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
std::string CutUtf8(std::string text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

}  // namespace Avm1ProfilerDetail

Avm1Profiler& Avm1Profiler::Instance() {
    static Avm1Profiler* const profiler = new Avm1Profiler();
    return *profiler;
}

void Avm1Profiler::CountCallSlow(Avm1Function* function) {
    Avm1ProfilerDetail::Counter& counter = Avm1ProfilerDetail::TheCounter();
    {
        std::lock_guard<std::mutex> guard(counter.lock);
        if (countState_.load(std::memory_order_relaxed) == 0) {
            const char* setting = std::getenv("VELTRANE_AVM1_PROFILE");
            countState_.store(setting != nullptr && setting[0] == '1' && setting[1] == 0 ? 2 : 1,
                              std::memory_order_release);
        }
        if (countState_.load(std::memory_order_relaxed) != 2) return;
    }
    try {
        const std::u16string key = (function->name.empty() ? std::u16string(u"<anon>") : function->name) + u"@0";
        if (std::optional<std::string> line = CountKey(key)) Log::Warning("%s", line->c_str());
    } catch (...) {}
}

std::optional<std::string> Avm1Profiler::CountKey(const std::u16string& key) {
    Avm1ProfilerDetail::Counter& counter = Avm1ProfilerDetail::TheCounter();
    std::vector<std::pair<std::u16string, int64_t>> pairs;
    int64_t total;
    {
        std::lock_guard<std::mutex> guard(counter.lock);
        counter.counts[key] += 1;
        total = ++counter.totalCalls;
        if (total != 2000 && total % 20000 != 0) return std::nullopt;
        for (const auto& [name, count] : counter.counts) pairs.emplace_back(name, count);
    }
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string line = "AVM1PROFILE calls=" + std::to_string(total);
    for (std::size_t i = 0; i < pairs.size() && i < 8; ++i) {
        line += " " + TextEncoding::Utf16ToUtf8(pairs[i].first) + "=" + std::to_string(pairs[i].second);
    }
    return line;
}

void Avm1Profiler::Enter() {
    if (depth >= 0 && depth <= 1023) {
        childTime[static_cast<std::size_t>(depth)] = 0;
        childAllocations[static_cast<std::size_t>(depth)] = 0;
    }
    ++depth;
}

void Avm1Profiler::Leave(const std::u16string& name, int64_t elapsed, int64_t delta) {
    --depth;
    const int32_t level = depth;
    const bool inside = level >= 0 && level <= 1023;
    const int64_t children = inside ? childTime[static_cast<std::size_t>(level)] : 0;
    const int64_t childAllocated = inside ? childAllocations[static_cast<std::size_t>(level)] : 0;
    if (level - 1 >= 0 && level - 1 <= 1023) {
        childTime[static_cast<std::size_t>(level - 1)] += elapsed;
        if (delta > 0) childAllocations[static_cast<std::size_t>(level - 1)] += delta;
    }
    std::shared_ptr<Entry>& entry = entries[name];
    if (!entry) {
        entry = std::make_shared<Entry>();
        entry->name = name;
    }
    entry->inclusiveTime += elapsed;
    entry->calls += 1;
    if (delta > 0) entry->inclusiveAllocations += delta;
    entry->selfTime += elapsed - children;
    const int64_t self = std::max<int64_t>(delta, 0) - childAllocated;
    if (self > 0) entry->selfAllocations += self;
}

int64_t Avm1Profiler::Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t Avm1Profiler::AllocationCount() {
    return static_cast<int64_t>(GcHeap::Instance().AllocationsSinceCollection());
}

void Avm1Profiler::Reset() {
    entries.Clear();
    depth = 0;
}

std::string Avm1Profiler::TimingReport() const {
    std::vector<std::shared_ptr<Entry>> sorted;
    for (const auto& [name, entry] : entries) sorted.push_back(entry);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a->selfTime > b->selfTime; });
    std::string line = "AVM1_TIMING self ms (calls):";
    for (std::size_t i = 0; i < sorted.size() && i < 14; ++i) {
        char numbers[64];
        std::snprintf(numbers, sizeof numbers, " %.1f (%lld)", static_cast<double>(sorted[i]->selfTime) / 1e6,
                      static_cast<long long>(sorted[i]->calls));
        const std::string suffix = numbers;
        const std::string name = TextEncoding::Utf16ToUtf8(sorted[i]->name);
        line += Avm1ProfilerDetail::CutUtf8(" " + name, 199 > suffix.size() ? 199 - suffix.size() : 0) + suffix;
    }
    return line;
}

}  // namespace Veltrane::Avm1
