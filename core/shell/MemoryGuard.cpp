#include "core/shell/MemoryGuard.h"

#include <unistd.h>

#include <cstdio>

#include "base/GcHeap.h"

namespace Veltrane::Core {

std::int64_t MemoryGuard::ProcessFootprint() {
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file) return 0;
    long long size = 0;
    long long resident = 0;
    const int read = std::fscanf(file, "%lld %lld", &size, &resident);
    std::fclose(file);
    if (read != 2 || resident < 0) return 0;
    const long page = sysconf(_SC_PAGESIZE);
    return resident * (page > 0 ? page : 4096);
}

MemoryGuard::MemoryGuard()
    : footprint(&MemoryGuard::ProcessFootprint),
      collectionCount([] { return GcHeap::Instance().CollectionCount(); }),
      collect([] { GcHeap::Instance().CollectNow(false); }) {}

bool MemoryGuard::Check(bool windowFocused, float applicationTime) {
    if (windowFocused) {
        memoryBaseline = -1;
        return false;
    }
    if (memoryBaseline >= 0 && applicationTime < nextMemoryCheck) return false;
    nextMemoryCheck = applicationTime + kCheckInterval;
    const std::int64_t now = footprint();
    // Without a footprint there is nothing to compare.
    if (now <= 0) return false;
    const std::uint64_t collections = collectionCount();
    if (memoryBaseline < 0 || now < memoryBaseline || collections != memoryBaselineCollections) {
        memoryBaseline = now;
        memoryBaselineCollections = collections;
        return false;
    }
    if (now - memoryBaseline < kGrowthLimit) return false;
    collect();
    memoryBaseline = footprint();
    memoryBaselineCollections = collectionCount();
    return true;
}

}  // namespace Veltrane::Core
