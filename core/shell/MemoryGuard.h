#pragma once

// Forces a full collection when the process has grown by 64 MiB since the last
// one while the window is in the background (the collector's pacing slows down
// there, and a movie left open behind other windows must not grow for good).

#include <cstdint>
#include <functional>

namespace Veltrane::Core {

class MemoryGuard {
public:
    static constexpr std::int64_t kGrowthLimit = 67108864;
    static constexpr float kCheckInterval = 2.0f;

    // The process's resident size in bytes; 0 when it cannot be read.
    static std::int64_t ProcessFootprint();

    MemoryGuard();

    // Once per tick. Returns true when it forced a collection.
    bool Check(bool windowFocused, float applicationTime);

    std::function<std::int64_t()> footprint;
    std::function<std::uint64_t()> collectionCount;
    std::function<void()> collect;

    std::int64_t memoryBaseline = -1;
    std::uint64_t memoryBaselineCollections = 0;
    float nextMemoryCheck = 0.0f;
};

}  // namespace Veltrane::Core
