#include "base/GcTracer.h"

#include <utility>

#include "base/GcParallelMark.h"

namespace Veltrane {

GcTracer::GcTracer() : layout(GcArenaLayout::Published()) {}

GcTracer::GcTracer(std::function<void(GcObject*)> visitorFunction)
    : visitor(std::move(visitorFunction)), layout(GcArenaLayout::Published()), visitorMode(true) {}

void GcTracer::SetPipelined(bool on) noexcept {
    pipelinedMode = on;
    pipelinedFastPath = pipelinedMode && !visitorMode;
}

void GcTracer::SetAtomic(bool on) noexcept { atomicMode = on; }

void GcTracer::MarkSlow(GcObject* object) {
    if (visitorMode) {
        if (visitor) visitor(object);
        return;
    }
    if (layout.Inside(object)) {
        const uintptr_t offset = reinterpret_cast<uintptr_t>(object) - layout.base;
        uint64_t& word = layout.bitmap[offset >> 10];
        const uint64_t bit = uint64_t{1} << ((offset >> 4) & 63);
        if (atomicMode) {
            if (std::atomic_ref<uint64_t>(word).fetch_or(bit, std::memory_order_relaxed) & bit) return;
        } else {
            if (word & bit) return;
            word |= bit;
        }
    } else if (atomicMode) {
        if (std::atomic_ref<uint8_t>(object->markFlag).exchange(1, std::memory_order_relaxed) != 0) return;
    } else {
        if (object->markFlag != 0) return;
        object->markFlag = 1;
    }
    markStack.push_back(object);
}

void GcTracer::Drain() {
    if (pipelinedFastPath) {
        DrainPipelined();
        return;
    }
    while (!markStack.empty()) {
        GcObject* object = markStack.back();
        markStack.pop_back();
        object->Trace(*this);
    }
}

// Each object's first line is prefetched about 16 pops before its prefetch
// hook runs, and it is traced about 8 hooks after that, so that the memory
// latency of a large graph overlaps with useful work.
void GcTracer::DrainPipelined() {
    constexpr unsigned RingA = 16;
    constexpr unsigned RingB = 8;
    GcObject* ringA[RingA];
    GcObject* ringB[RingB];
    unsigned headA = 0, countA = 0;
    unsigned headB = 0, countB = 0;
    for (;;) {
        while (countA < RingA && !markStack.empty()) {
            GcObject* object = markStack.back();
            markStack.pop_back();
            if (!layout.Inside(object)) {
                if (object->markFlag != 0) continue;
                object->markFlag = 1;
            }
            __builtin_prefetch(object);
            ringA[(headA + countA) % RingA] = object;
            ++countA;
        }
        if (countA != 0) {
            GcObject* object = ringA[headA];
            headA = (headA + 1) % RingA;
            --countA;
            object->PrefetchForTrace();
            if (countB == RingB) {
                GcObject* ready = ringB[headB];
                headB = (headB + 1) % RingB;
                --countB;
                ready->Trace(*this);
            }
            ringB[(headB + countB) % RingB] = object;
            ++countB;
            continue;
        }
        if (countB == 0) break;
        GcObject* ready = ringB[headB];
        headB = (headB + 1) % RingB;
        --countB;
        ready->Trace(*this);
    }
}

void GcTracer::RunParallelWorker(GcParallelMark& shared, GcTracer& tracer) {
    tracer.SetPipelined(false);
    tracer.SetAtomic(true);
    if (tracer.markStack.capacity() < 16384) tracer.markStack.reserve(16384);
    std::vector<GcObject*>& stack = tracer.markStack;
    for (;;) {
        while (!stack.empty()) {
            GcObject* object = stack.back();
            stack.pop_back();
            object->Trace(tracer);
            if (stack.size() > 512 && shared.idleWorkers.load(std::memory_order_relaxed) > 0) {
                // Hand the older half to an idle worker.
                const std::size_t half = stack.size() / 2;
                std::vector<GcObject*> packet(stack.begin(), stack.begin() + static_cast<std::ptrdiff_t>(half));
                stack.erase(stack.begin(), stack.begin() + static_cast<std::ptrdiff_t>(half));
                {
                    std::lock_guard<std::mutex> lock(shared.mutex);
                    shared.packets.push_back(std::move(packet));
                }
                shared.wake.notify_one();
            }
        }
        std::unique_lock<std::mutex> lock(shared.mutex);
        shared.idleWorkers.fetch_add(1, std::memory_order_relaxed);
        for (;;) {
            if (!shared.packets.empty()) {
                stack = std::move(shared.packets.back());
                shared.packets.pop_back();
                shared.idleWorkers.fetch_sub(1, std::memory_order_relaxed);
                break;
            }
            if (shared.done) return;
            if (shared.idleWorkers.load(std::memory_order_relaxed) == shared.expectedWorkers) {
                shared.done = true;
                shared.wake.notify_all();
                return;
            }
            shared.wake.wait(lock);
        }
    }
}

}  // namespace Veltrane
