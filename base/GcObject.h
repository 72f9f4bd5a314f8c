// Base class of every garbage-collected object.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Veltrane {

class GcTracer;

// Header of a collected object. Objects are created with GcNew (GcHeap.h),
// which takes their memory from the collector's arena; the deleting
// destructor returns it there.
class GcObject {
public:
    GcObject() noexcept = default;
    GcObject(const GcObject&) = delete;
    GcObject& operator=(const GcObject&) = delete;
    virtual ~GcObject();

    // Marks every collected object this one references (GcTracer::Mark on
    // each) and does nothing else; may run on a marking worker thread.
    virtual void Trace(GcTracer& tracer);
    // Called shortly before Trace so that the object can prefetch what Trace
    // will read.
    virtual void PrefetchForTrace();

    static void* operator new(std::size_t size);
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* memory) noexcept;
    static void operator delete(void*, void*) noexcept {}

    // Outstanding pins; never negative.
    std::atomic<int32_t> pinCount{0};
    // Marked in the current collection; used only for objects outside the
    // arena (or for all objects while the arena has no mark bitmap).
    uint8_t markFlag = 0;
    // 1 while on the heap's object list; 2 once a collection found the object
    // dead and queued it for destruction.
    uint8_t registeredFlag = 0;
    // Set while on the heap's pinned list.
    uint8_t pinnedListFlag = 0;
    // 0 not a string, 1 flat GcString, 2 rope string.
    uint8_t stringKind = 0;
};

}  // namespace Veltrane
