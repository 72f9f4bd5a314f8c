// Measures how much native stack the current thread has left.
#pragma once

#include <cstdint>

#include "base/AddressSanitizer.h"

namespace Veltrane::Core {

class StackGuard {
public:
    // True when the thread's stack limit is known and less than the given
    // number of bytes remain below the current position. Does not compute
    // the limit: false until RemainingBytes or HasHeadroom ran on this thread.
    static bool RemainingBelow(int64_t bytes) noexcept;
    // Bytes left below the current position; -1 when the limit is unknown.
    static int64_t RemainingBytes() noexcept;
    // True when the limit is unknown or more than 128 KiB remain.
    static bool HasHeadroom() noexcept;

#ifdef VELTRANE_ASAN
    // Instrumented frames are many times larger.
    static constexpr int64_t HeadroomBytes = 1048576;
#else
    static constexpr int64_t HeadroomBytes = 131072;
#endif
};

}  // namespace Veltrane::Core
