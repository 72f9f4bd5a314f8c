// Continues deep computations on helper threads with large stacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace Veltrane::Core {

// Moves what the waiting thread holds for its jobs (the host's current OpenGL
// context) to the helper for the length of one job and back. The runner calls
// the four steps in order around each job whose LeaveCaller answered true, on
// every road: a job that throws still gets LeaveHelper and EnterCaller. When
// the helper cannot be started no step runs.
class StackHandOver {
public:
    virtual ~StackHandOver() = default;
    // On the waiting thread, before the job goes over. False: nothing to move
    // for this job, and the three steps below are skipped.
    virtual bool LeaveCaller() noexcept = 0;
    // On the helper, before the job runs.
    virtual void EnterHelper() noexcept = 0;
    // On the helper, after the job, before the waiting thread goes on.
    virtual void LeaveHelper() noexcept = 0;
    // On the waiting thread, once the helper has finished.
    virtual void EnterCaller() noexcept = 0;
};

// Runs a job on a helper thread with a fresh 8 MiB stack while the caller
// waits, up to four helpers deep. One helper per level, created on first use
// and reused. Every thread that is no helper has helpers of its own, ended by
// EndHelpers or at the latest with the thread, so threads running scripts at
// the same time never share one.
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
    // Stops and joins the calling thread's helpers: their thread-local
    // destructors have run when it returns. A host calls it before it tears
    // down what helpers may have touched (its OpenGL context, the video
    // library). Later jobs start new helpers. Does nothing on a helper.
    static void EndHelpers();
    // Installs the hand-over for the jobs of the calling thread and its
    // helpers (null removes it); it outlasts EndHelpers. Without one a job
    // costs no more than a null check.
    static void SetHandOver(std::shared_ptr<StackHandOver> handOver);
};

// The current thread's script worker (owned by the movie runtime's worker
// support); a job sees its caller's.
void*& CurrentScriptWorker() noexcept;

}  // namespace Veltrane::Core
