#include "base/StackGuard.h"

#include <pthread.h>

#include <atomic>

namespace Veltrane::Core {

namespace StackGuardDetail {

// Lowest usable stack address of this thread, 0 until computed.
thread_local uintptr_t stackLimit = 0;
// Set once any thread's stack bounds could not be read.
std::atomic<uint8_t> stackLimitUnknown{0};

// The frame address is a stack address even where locals may live elsewhere
// (sanitizers move some locals to a fake stack).
__attribute__((noinline)) uintptr_t CurrentStackPosition() noexcept {
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}

// Computes the limit for this thread; false when it cannot be known.
bool EnsureStackLimit() noexcept {
    if (stackLimitUnknown.load(std::memory_order_relaxed) != 0) return false;
    if (stackLimit != 0) return true;
    pthread_attr_t attributes;
    void* lowest = nullptr;
    size_t size = 0;
    bool read = false;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        read = pthread_attr_getstack(&attributes, &lowest, &size) == 0;
        pthread_attr_destroy(&attributes);
    }
    const uintptr_t top = reinterpret_cast<uintptr_t>(lowest) + size;
    if (!read || size == 0 || top == 0 || size >= top) {
        stackLimitUnknown.exchange(1);
        return false;
    }
    stackLimit = top - size;
    return true;
}

}  // namespace StackGuardDetail

bool StackGuard::RemainingBelow(int64_t bytes) noexcept {
    const uintptr_t limit = StackGuardDetail::stackLimit;
    if (limit == 0 || StackGuardDetail::stackLimitUnknown.load(std::memory_order_relaxed) != 0) return false;
    return static_cast<int64_t>(StackGuardDetail::CurrentStackPosition() - limit) < bytes;
}

int64_t StackGuard::RemainingBytes() noexcept {
    if (!StackGuardDetail::EnsureStackLimit()) return -1;
    return static_cast<int64_t>(StackGuardDetail::CurrentStackPosition() - StackGuardDetail::stackLimit);
}

bool StackGuard::HasHeadroom() noexcept {
    if (!StackGuardDetail::EnsureStackLimit()) return true;
    return static_cast<int64_t>(StackGuardDetail::CurrentStackPosition() - StackGuardDetail::stackLimit) >
           HeadroomBytes;
}

}  // namespace Veltrane::Core
