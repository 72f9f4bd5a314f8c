#include "rendering/meshes/ShapeJobPool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Log.h"

namespace Veltrane::Rendering {

struct ShapeJobPool::State {
    std::mutex Mutex;
    std::condition_variable Wake;
    std::condition_variable Exited;
    std::deque<std::function<void()>> Tasks;
    std::vector<std::thread> Threads;
    std::size_t MaxThreads = 1;
    std::size_t Idle = 0;
    std::size_t Running = 0;  // worker threads not yet ended
    bool Stopping = false;
};

namespace {

void WorkerLoop(const std::shared_ptr<ShapeJobPool::State>& state);

}  // namespace

ShapeJobPool::ShapeJobPool(std::size_t maxThreads) : state_(std::make_shared<State>()) {
    state_->MaxThreads = maxThreads == 0 ? 1 : maxThreads;
}

ShapeJobPool::~ShapeJobPool() { Shutdown(); }

std::size_t ShapeJobPool::ThreadCount() const {
    std::lock_guard<std::mutex> lock(state_->Mutex);
    return state_->Threads.size();
}

bool ShapeJobPool::Post(std::function<void()> task) {
    std::unique_lock<std::mutex> lock(state_->Mutex);
    if (state_->Stopping) return false;
    state_->Tasks.push_back(std::move(task));
    if (state_->Idle == 0 && state_->Threads.size() < state_->MaxThreads) {
        try {
            state_->Threads.emplace_back([state = state_] { WorkerLoop(state); });
            ++state_->Running;
        } catch (const std::system_error&) {
            if (state_->Threads.empty()) {
                state_->Tasks.pop_back();
                return false;
            }
        }
    }
    state_->Wake.notify_one();
    return true;
}

bool ShapeJobPool::Shutdown(std::chrono::milliseconds bound) {
    std::vector<std::thread> threads;
    bool ended;
    {
        std::unique_lock<std::mutex> lock(state_->Mutex);
        if (state_->Stopping && state_->Threads.empty())
            return state_->Running == 0;  // shut down before: nothing left to wait for
        state_->Stopping = true;
        state_->Tasks.clear();
        state_->Wake.notify_all();
        ended = state_->Exited.wait_for(lock, bound, [this] { return state_->Running == 0; });
        threads.swap(state_->Threads);
    }
    for (std::thread& thread : threads) {
        if (ended)
            thread.join();
        else
            thread.detach();  // it holds the shared state and ends after its task
    }
    if (!ended) Log::Warning("Shape preparation threads did not end in time; they finish in the background.");
    return ended;
}

namespace {

void WorkerLoop(const std::shared_ptr<ShapeJobPool::State>& state) {
    std::unique_lock<std::mutex> lock(state->Mutex);
    for (;;) {
        ++state->Idle;
        state->Wake.wait(lock, [&] { return state->Stopping || !state->Tasks.empty(); });
        --state->Idle;
        if (state->Stopping) break;
        std::function<void()> task = std::move(state->Tasks.front());
        state->Tasks.pop_front();
        lock.unlock();
        try {
            task();
        } catch (...) {
            // A task reports its own failures; nothing may leave the thread.
        }
        task = nullptr;
        lock.lock();
    }
    --state->Running;
    state->Exited.notify_all();
}

}  // namespace

}  // namespace Veltrane::Rendering
