// Marking visitor of the garbage collector.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/GcArena.h"
#include "base/GcObject.h"

namespace Veltrane {

struct GcParallelMark;

// Handed to every GcObject::Trace and root callback. In visitor mode Mark
// only reports each object to the visitor (nothing is marked); the
// collection's own tracer is pipelined (prefetching drain), and the tracers of
// parallel marking workers are atomic.
class GcTracer {
public:
    GcTracer();
    explicit GcTracer(std::function<void(GcObject*)> visitor);

    void Mark(GcObject* object) {
        if (object == nullptr) return;
        if (pipelinedFastPath) {
            const uintptr_t offset = reinterpret_cast<uintptr_t>(object) - layout.base;
            if (offset < layout.size) {
                uint64_t& word = layout.bitmap[offset >> 10];
                const uint64_t bit = uint64_t{1} << ((offset >> 4) & 63);
                if (word & bit) return;
                word |= bit;
            }
            // Objects outside the arena are tested and flagged by the drain.
            markStack.push_back(object);
            return;
        }
        MarkSlow(object);
    }

    // Traces until the mark stack is empty.
    void Drain();

    bool IsMarked(const GcObject* object) const noexcept {
        if (layout.Inside(object)) return layout.IsMarkedInBitmap(object);
        return object->markFlag != 0;
    }

    void SetPipelined(bool on) noexcept;
    void SetAtomic(bool on) noexcept;
    bool IsPipelined() const noexcept { return pipelinedMode; }
    bool IsAtomic() const noexcept { return atomicMode; }
    bool IsVisitor() const noexcept { return visitorMode; }

    // Marking loop of one parallel worker, sharing packets of work.
    static void RunParallelWorker(GcParallelMark& shared, GcTracer& tracer);

    std::vector<GcObject*> markStack;

private:
    void MarkSlow(GcObject* object);
    void DrainPipelined();

    std::function<void(GcObject*)> visitor;
    GcArenaLayout layout;
    bool visitorMode = false;
    bool pipelinedMode = false;
    bool atomicMode = false;
    bool pipelinedFastPath = false;
};

}  // namespace Veltrane
