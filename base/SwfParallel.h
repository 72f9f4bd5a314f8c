// Parallel loops over an index range on the caller and a small helper pool.
#pragma once

#include <functional>

namespace Veltrane::Core {

class SwfParallel {
public:
    // Runs body(i) for every i in [0, count) and returns when all have run.
    // Helpers join only when VELTRANE_ALL_CORES is "1"; at most 8 threads
    // take part. The first exception of a body is rethrown at the end.
    static void For(int count, int maxParallel, const std::function<void(int)>& body);

    // The parallelism callers pass to For: 1 when helpers are disabled, else
    // the hardware thread count less one, between 1 and 8.
    static int HelperThreadCount();

    // The rule for a given hardware thread count, with helpers enabled.
    static int HelperThreadCountFor(unsigned hardwareThreads) noexcept;

    // Number of pool threads started so far in this process.
    static long long PoolThreadCount();
};

}  // namespace Veltrane::Core
