#include "base/LargeStackRunner.h"

#include <pthread.h>

#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include "base/Exception.h"

namespace Veltrane::Core {

namespace LargeStackDetail {

thread_local int32_t helperDepth = 0;
thread_local void* currentScriptWorker = nullptr;

struct HelperChain;

struct Helper {
    std::mutex requestMutex;
    std::condition_variable requestSignal;
    bool requestPending = false;
    std::mutex completionMutex;
    std::condition_variable completionSignal;
    bool completed = false;
    int32_t level = 0;
    std::function<void()> job;
    std::exception_ptr error;
    void* scriptWorker = nullptr;
    // Set by the waiting thread for a job whose hand-over moved something.
    StackHandOver* handOver = nullptr;
    // The chain the helper serves. Retired when the chain ends its helpers:
    // the thread then leaves its loop and is joined.
    HelperChain* chain = nullptr;
    bool retired = false;
    pthread_t thread{};
};

void Retire(Helper& helper) {
    {
        std::lock_guard<std::mutex> lock(helper.requestMutex);
        helper.retired = true;
        helper.requestPending = true;
    }
    helper.requestSignal.notify_one();
}

// The helpers of one chain of callers: a thread that is no helper owns one,
// made on its first deep job, and only it and its own helpers use it. Script
// threads that run at the same time (a worker's runtime beside the main one)
// therefore never hand jobs to the same helper, and a chain is only ever used
// by one thread at a time (the others of it wait), so it needs no lock. The
// helpers end on EndHelpers or with their owner thread, which joins them, so
// their thread-local destructors never run after their owner has gone on.
struct HelperChain {
    Helper* helpers[LargeStackRunner::MaxDepth] = {};
    std::shared_ptr<StackHandOver> handOver;
    HelperChain() = default;
    HelperChain(const HelperChain&) = delete;
    HelperChain& operator=(const HelperChain&) = delete;
    ~HelperChain() { EndHelpers(); }

    void EndHelpers() {
        for (Helper* helper : helpers) {
            if (helper != nullptr) Retire(*helper);
        }
        for (Helper*& helper : helpers) {
            if (helper == nullptr) continue;
            // A helper that cannot be joined may still run: it is left, not freed.
            if (pthread_join(helper->thread, nullptr) == 0) delete helper;
            helper = nullptr;
        }
    }
};

thread_local std::unique_ptr<HelperChain> ownChain;
// On a helper: the chain it serves.
thread_local HelperChain* servedChain = nullptr;

HelperChain& CurrentChain() {
    if (servedChain != nullptr) return *servedChain;
    if (!ownChain) ownChain = std::make_unique<HelperChain>();
    return *ownChain;
}

// Zeroes a block of the stack so that stale references left by a finished
// job do not linger there.
__attribute__((noinline)) void ScrubStack() {
    unsigned char block[65536];
    std::memset(block, 0, sizeof block);
    __asm__ __volatile__("" : : "r"(block) : "memory");
}

void* HelperMain(void* argument) {
    Helper& helper = *static_cast<Helper*>(argument);
    helperDepth = helper.level;
    servedChain = helper.chain;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(helper.requestMutex);
            helper.requestSignal.wait(lock, [&] { return helper.requestPending; });
            helper.requestPending = false;
            if (helper.retired) break;
        }
        currentScriptWorker = helper.scriptWorker;
        StackHandOver* handOver = helper.handOver;
        if (handOver != nullptr) handOver->EnterHelper();
        try {
            helper.job();
        } catch (...) {
            helper.error = std::current_exception();
        }
        if (handOver != nullptr) handOver->LeaveHelper();
        currentScriptWorker = nullptr;
        {
            std::lock_guard<std::mutex> lock(helper.completionMutex);
            helper.completed = true;
        }
        helper.completionSignal.notify_one();
        ScrubStack();
    }
    return nullptr;
}

Helper* CreateHelper(int32_t level, HelperChain& chain) {
    Helper* helper = new Helper();
    helper->level = level;
    helper->chain = &chain;
    pthread_attr_t attributes;
    bool started = false;
    if (pthread_attr_init(&attributes) == 0) {
        started = pthread_attr_setstacksize(&attributes, LargeStackRunner::HelperStackBytes) == 0 &&
                  pthread_create(&helper->thread, &attributes, &HelperMain, helper) == 0;
        pthread_attr_destroy(&attributes);
    }
    if (!started) {
        delete helper;
        throw OutOfMemoryException("The deep script stack thread could not be started.");
    }
    return helper;
}

void RunOnHelper(Helper& helper, std::function<void()> job, const std::shared_ptr<StackHandOver>& installed) {
    helper.job = std::move(job);
    helper.scriptWorker = currentScriptWorker;
    // Held for the job: a job may replace the chain's hand-over meanwhile.
    std::shared_ptr<StackHandOver> handOver;
    if (installed && installed->LeaveCaller()) handOver = installed;
    helper.handOver = handOver.get();
    {
        std::lock_guard<std::mutex> lock(helper.requestMutex);
        helper.requestPending = true;
    }
    helper.requestSignal.notify_one();
    {
        std::unique_lock<std::mutex> lock(helper.completionMutex);
        helper.completionSignal.wait(lock, [&] { return helper.completed; });
        helper.completed = false;
    }
    std::exception_ptr error = std::exchange(helper.error, nullptr);
    helper.job = nullptr;
    helper.scriptWorker = nullptr;
    helper.handOver = nullptr;
    if (handOver) handOver->EnterCaller();
    if (error) std::rethrow_exception(error);
}

void ScrubNested(int32_t count) {
    if (count > 1 && helperDepth <= 3) {
        LargeStackRunner::RunDeeper([count] { ScrubNested(count - 1); });
    }
}

}  // namespace LargeStackDetail

bool LargeStackRunner::CanRunDeeper() noexcept { return LargeStackDetail::helperDepth < MaxDepth; }

int32_t LargeStackRunner::CurrentDepth() noexcept { return LargeStackDetail::helperDepth; }

void LargeStackRunner::RunDeeper(std::function<void()> job) {
    const int32_t depth = LargeStackDetail::helperDepth;
    if (depth >= MaxDepth) throw IndexOutOfRangeException("No deeper script stack helper exists.");
    LargeStackDetail::HelperChain& chain = LargeStackDetail::CurrentChain();
    if (chain.helpers[depth] == nullptr) chain.helpers[depth] = LargeStackDetail::CreateHelper(depth + 1, chain);
    LargeStackDetail::RunOnHelper(*chain.helpers[depth], std::move(job), chain.handOver);
}

void LargeStackRunner::EndHelpers() {
    if (LargeStackDetail::helperDepth != 0 || !LargeStackDetail::ownChain) return;
    LargeStackDetail::ownChain->EndHelpers();
}

void LargeStackRunner::SetHandOver(std::shared_ptr<StackHandOver> handOver) {
    if (!handOver && LargeStackDetail::servedChain == nullptr && !LargeStackDetail::ownChain) return;
    LargeStackDetail::CurrentChain().handOver = std::move(handOver);
}

void LargeStackRunner::ScrubIdleHelpers() {
    if (LargeStackDetail::helperDepth != 0) return;
    if (!LargeStackDetail::ownChain) return;
    int32_t count = 0;
    while (count < MaxDepth && LargeStackDetail::ownChain->helpers[count] != nullptr) ++count;
    if (count == 0) return;
    RunDeeper([count] { LargeStackDetail::ScrubNested(count); });
}

void*& CurrentScriptWorker() noexcept { return LargeStackDetail::currentScriptWorker; }

}  // namespace Veltrane::Core
