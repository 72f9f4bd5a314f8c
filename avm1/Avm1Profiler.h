// Developer instruments of ActionScript 1/2 calls, both off unless switched
// on: the call counter (VELTRANE_AVM1_PROFILE=1) logs the most-called
// functions after the 2,000th and every 20,000th call; the timing profiler
// (VELTRANE_AVM1_TIMING with the performance log) records inclusive and self
// time and allocations per display name.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/Dictionary.h"

namespace Veltrane::Avm1 {

class Avm1Function;

class Avm1Profiler {
public:
    struct Entry {
        std::u16string name;
        int64_t inclusiveTime = 0;
        int64_t calls = 0;
        int64_t inclusiveAllocations = 0;
        int64_t selfTime = 0;
        int64_t selfAllocations = 0;
    };

    static Avm1Profiler& Instance();

    // The call counter's hook of the call entry: once the setting is read
    // and off, a load and a test at the call site.
    static void CountCall(Avm1Function* function) {
        if (countState_.load(std::memory_order_acquire) != 1) CountCallSlow(function);
    }
    static void CountCallSlow(Avm1Function* function);
    // Counts one call under a key; the report line when this call is the
    // 2,000th or a multiple of 20,000 (the counter is 64-bit: it never wraps).
    static std::optional<std::string> CountKey(const std::u16string& key);

    void Enter();
    void Leave(const std::u16string& name, int64_t elapsedNanoseconds, int64_t allocationDelta);
    static int64_t Now();
    static int64_t AllocationCount();
    void Reset();
    // "AVM1_TIMING self ms (calls):" and the 14 largest self times; names
    // are cut at a character boundary.
    std::string TimingReport() const;

    bool enabled = false;
    Dictionary<std::u16string, std::shared_ptr<Entry>> entries;
    std::array<int64_t, 1024> childTime{};
    std::array<int64_t, 1024> childAllocations{};
    int32_t depth = 0;

private:
    // The call counter's setting: 0 unread, 1 off, 2 on (the environment is the process's).
    static inline std::atomic<int32_t> countState_{0};
};

}  // namespace Veltrane::Avm1
