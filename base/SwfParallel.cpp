#include "base/SwfParallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/Exception.h"
#include "base/ParallelHelpers.h"

namespace Veltrane::Core {

namespace SwfParallelDetail {

constexpr int kMaxParticipants = 8;
constexpr long long kMaxPoolThreads = 7;

struct LoopState {
    int count = 0;
    const std::function<void(int)>* body = nullptr;
    std::mutex lock;
    std::condition_variable finished;
    std::atomic<int> nextIndex{-1};
    std::atomic<int> doneCount{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
};

void RunIndices(LoopState& state) {
    for (;;) {
        const int i = state.nextIndex.fetch_add(1) + 1;
        if (i >= state.count) return;
        try {
            (*state.body)(i);
        } catch (...) {
            bool expected = false;
            if (state.failed.compare_exchange_strong(expected, true)) state.failure = std::current_exception();
        }
        const int done = state.doneCount.fetch_add(1) + 1;
        if (done == state.count) {
            std::lock_guard guard(state.lock);
            state.finished.notify_all();
        }
    }
}

// Threads are detached and live until the process ends, so the pool is never
// destroyed (a static destructor would run under waiting threads).
class HelperPool {
public:
    static HelperPool& Instance() {
        static HelperPool* pool = new HelperPool();
        return *pool;
    }

    // Queues a task, starting threads first as needed.
    void Submit(std::function<void()> task) {
        {
            std::lock_guard guard(mutex_);
            if (started_ < kMaxPoolThreads) {
                while (started_ < kMaxPoolThreads) {
                    try {
                        std::thread(&HelperPool::ThreadMain, this).detach();
                        ++started_;
                    } catch (const std::system_error&) {
                        if (started_ == 0) throw NotSupportedException("No helper threads can be started.");
                        break;
                    }
                }
            }
            queue_.push_back(std::move(task));
        }
        wake_.notify_one();
    }

    long long Started() {
        std::lock_guard guard(mutex_);
        return started_;
    }

private:
    void ThreadMain() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock guard(mutex_);
                wake_.wait(guard, [this] { return !queue_.empty(); });
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    long long started_ = 0;
};

}  // namespace SwfParallelDetail

void SwfParallel::For(int count, int maxParallel, const std::function<void(int)>& body) {
    using namespace SwfParallelDetail;
    if (count <= 0 || !body) return;
    const int p = std::min(count, maxParallel);
    if (ParallelHelpersDisabled() || p <= 1) {
        // Same contract as the parallel path: every index runs, the first
        // exception comes out at the end.
        std::exception_ptr first;
        for (int i = 0; i < count; ++i) {
            try {
                body(i);
            } catch (...) {
                if (!first) first = std::current_exception();
            }
        }
        if (first) std::rethrow_exception(first);
        return;
    }
    const int jobs = std::min(p, kMaxParticipants) - 1;
    auto state = std::make_shared<LoopState>();
    state->count = count;
    state->body = &body;
    try {
        HelperPool& pool = HelperPool::Instance();
        for (int j = 0; j < jobs; ++j) pool.Submit([state] { RunIndices(*state); });
    } catch (const NotSupportedException&) {
        // No thread at all: the caller runs every index below.
    }
    RunIndices(*state);
    {
        std::unique_lock guard(state->lock);
        state->finished.wait(guard, [&] { return state->doneCount.load() >= state->count; });
    }
    if (state->failure) std::rethrow_exception(state->failure);
}

int SwfParallel::HelperThreadCountFor(unsigned hardwareThreads) noexcept {
    if (hardwareThreads < 3) return 1;
    if (hardwareThreads <= 9) return static_cast<int>(hardwareThreads) - 1;
    return 8;
}

int SwfParallel::HelperThreadCount() {
    if (ParallelHelpersDisabled()) return 1;
    return HelperThreadCountFor(std::thread::hardware_concurrency());
}

long long SwfParallel::PoolThreadCount() { return SwfParallelDetail::HelperPool::Instance().Started(); }

}  // namespace Veltrane::Core
