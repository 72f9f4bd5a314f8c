// A small pool of worker threads for shape preparation. Work never runs on
// more threads than the pool was given, however many requests arrive; every
// exception of a task is caught on its thread; shutting down waits a bounded
// time for the workers and then leaves any still busy to finish on their own
// (tasks hold only shared state, never the pool's owner).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace Veltrane::Rendering {

class ShapeJobPool {
public:
    explicit ShapeJobPool(std::size_t maxThreads);
    ~ShapeJobPool();  // Shutdown with the default time bound
    ShapeJobPool(const ShapeJobPool&) = delete;
    ShapeJobPool& operator=(const ShapeJobPool&) = delete;

    // False when the pool is shut down or no thread could be started.
    bool Post(std::function<void()> task);
    // Drops queued tasks, waits up to the bound for running ones; true when
    // every worker ended in time.
    bool Shutdown(std::chrono::milliseconds bound = std::chrono::milliseconds(2000));
    std::size_t ThreadCount() const;

    struct State;  // shared with the workers

private:
    std::shared_ptr<State> state_;
};

}  // namespace Veltrane::Rendering
