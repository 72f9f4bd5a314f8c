#include "base/GcObject.h"

#include <algorithm>
#include <mutex>

#include "base/GcArena.h"
#include "base/GcHeap.h"

namespace Veltrane {

GcObject::~GcObject() {
    if (pinnedListFlag != 0) {
        GcHeap& heap = GcHeap::Instance();
        std::lock_guard<std::mutex> lock(heap.pinnedMutex);
        auto position = std::find(heap.pinnedList.begin(), heap.pinnedList.end(), this);
        if (position != heap.pinnedList.end()) heap.pinnedList.erase(position);
        std::erase(heap.pinnedWhileMarking, this);
        pinnedListFlag = 0;
    }
    if (registeredFlag != 0) {
        GcHeap& heap = GcHeap::Instance();
        // A pending sweep may still find this object dead and queue it.
        heap.SweepStep(0);
        if (registeredFlag == 1) {
            heap.Unregister(this);
        } else if (registeredFlag == 2) {
            // Deleted by an owner after a collection found it dead but before
            // the collector destroyed it: the collector must not do it again.
            heap.ForgetCondemned(this);
        }
    }
}

void GcObject::Trace(GcTracer&) {}

void GcObject::PrefetchForTrace() {}

void* GcObject::operator new(std::size_t size) { return GcArena::Allocate(size); }

void GcObject::operator delete(void* memory) noexcept { GcArena::Free(memory); }

}  // namespace Veltrane
