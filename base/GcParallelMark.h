// Shared state of one parallel mark (internal to the collector).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Veltrane {

class GcObject;

struct GcParallelMark {
    std::mutex mutex;
    std::condition_variable wake;
    // Work packets, each a mark stack; the most recent is taken first.
    std::vector<std::vector<GcObject*>> packets;
    std::atomic<int32_t> idleWorkers{0};
    int32_t expectedWorkers = 0;
    bool done = false;
};

}  // namespace Veltrane
