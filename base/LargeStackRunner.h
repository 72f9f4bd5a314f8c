// Continues deep computations on helper threads with large stacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace Veltrane::Core {

// Runs a job on a helper thread with a fresh 8 MiB stack while the caller
// waits, up to four helpers deep. One helper per level, created on first use
// and reused. Every thread that is no helper has helpers of its own (ended
// with it), so threads running scripts at the same time never share one.
class LargeStackRunner {
public:
    static constexpr int32_t MaxDepth = 4;
    static constexpr std::size_t HelperStackBytes = 8388608;

    // True while the current thread's helper depth is below 4.
    static bool CanRunDeeper() noexcept;
    // Runs the job on the next helper and returns when it has finished; an
    // exception thrown by the job is rethrown here. Throws
    // IndexOutOfRangeException at depth 4 and OutOfMemoryException when the
    // helper thread cannot be started.
    static void RunDeeper(std::function<void()> job);
    // Has every existing helper of this thread zero 64 KiB of its stack;
    // does nothing on a helper thread.
    static void ScrubIdleHelpers();
    // 0 on ordinary threads, 1 to 4 on helpers.
    static int32_t CurrentDepth() noexcept;
};

// The current thread's script worker (owned by the movie runtime's worker
// support); a job sees its caller's.
void*& CurrentScriptWorker() noexcept;

}  // namespace Veltrane::Core
