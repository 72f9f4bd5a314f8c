// Registry of collected objects, their roots and the collection itself.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "base/GcObject.h"

namespace Veltrane {

class GcEphemeronTable;
class GcTracer;
struct GcParallelMark;

// The process-wide collector: object list, pins, root callbacks, weak slots,
// weak tables, mark-and-sweep and the paced step run between frames.
// Everything except pins (and the arena below it) belongs to the thread that
// runs scripts and frames.
class GcHeap {
public:
    // Created on first use, never destroyed.
    static GcHeap& Instance() {
        GcHeap* heap = instancePointer.load(std::memory_order_acquire);
        return heap != nullptr ? *heap : CreateInstance();
    }

    // --- Settable by other subsystems ---
    // While set, the paced step never starts a collection.
    bool pacedCollectionSuspended = false;
    // Asks the next paced step to collect.
    bool collectionRequested = false;
    // Process memory use in bytes, and whether the player is busy.
    std::function<int64_t()> memoryProbe;
    std::function<bool()> busyProbe;

    // Dead objects awaiting destruction by the paced step.
    struct DeferredQueue {
        std::vector<GcObject*> objects;
        std::size_t next = 0;
    };
    DeferredQueue deferredDestruction;

    // --- Objects ---
    // An object registered while a collection marks is marked before the
    // collection decides who dies (it and what it references survive).
    void Register(GcObject* object) {
        object->registeredFlag = 1;
        objects.push_back(object);
        ++liveObjectCount;
        ++allocationsSinceCollection;
        if (collecting) bornDuringCollection.push_back(object);
    }
    void Unregister(GcObject* object);

    // Pins may come from any thread; null does nothing. A pin taken while a
    // collection marks holds for that collection, even when it is released
    // before the collection ends: the first pin of an object is taken under
    // the pinned-list mutex and, while marking, also recorded, and the
    // collection marks every recorded or pinned object before it decides who
    // dies. Further pins only raise the count.
    void Pin(GcObject* object) {
        if (object == nullptr) return;
        int32_t count = object->pinCount.load(std::memory_order_relaxed);
        while (count > 0) {
            if (object->pinCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel,
                                                       std::memory_order_relaxed))
                return;
        }
        PinFirst(object);
    }
    void Unpin(GcObject* object) noexcept;

    // Root callbacks: ids start at 1 and are never reused.
    uint32_t AddRoot(std::function<void(GcTracer&)> callback);
    void RemoveRoot(uint32_t id);

    // Instance sizes by type, for the heap census.
    static bool RegisterTypeSize(const std::type_info& type, uint64_t size);
    static uint64_t TypeSize(const std::type_info& type);

    // Calls the callback with (object, pinned) for every registered object,
    // in list order. The callback must not create or destroy collected objects.
    void ForEachObject(const std::function<void(GcObject*, bool)>& callback);

    // Weak slots (GcWeak) and weak tables (GcWeakTable) register here.
    void AssignWeakSlot(GcObject** slot, GcObject* target);
    void RegisterEphemeronTable(GcEphemeronTable* table);
    void UnregisterEphemeronTable(GcEphemeronTable* table);

    // --- Collection ---
    // One complete collection; returns the number of objects destroyed
    // (0 when incremental: the dead are left to SweepStep and Collect).
    std::size_t CollectNow(bool incremental);
    // Continues an incremental sweep; a budget of 0 or less finishes it.
    void SweepStep(int64_t budgetMicroseconds);
    // The paced step between frames; true when it ran a collection.
    bool Collect(bool immediate);
    void MarkParallel(GcTracer& tracer);

    // Marked in the current (or last) collection.
    static bool IsMarked(const GcObject* object) noexcept;

    // --- Counters ---
    uint64_t CollectionCount() const noexcept { return collectionCount; }
    uint64_t LiveObjectCount() const noexcept { return liveObjectCount; }
    uint64_t AllocationsSinceCollection() const noexcept { return allocationsSinceCollection; }
    uint64_t CollectionThreshold() const noexcept { return collectionThreshold; }
    uint32_t MarkEpoch() const noexcept { return markEpoch; }
    bool IsCollecting() const noexcept { return collecting; }
    bool IsSweeping() const noexcept { return sweepInProgress; }
    // Durations of the last collection, in microseconds.
    int64_t MarkMicroseconds() const noexcept { return markMicroseconds; }
    int64_t PartitionMicroseconds() const noexcept { return partitionMicroseconds; }
    int64_t DestructionMicroseconds() const noexcept { return destructionMicroseconds; }
    std::size_t PinnedListSize();
    std::size_t WeakSlotCount() const noexcept;
    std::size_t EphemeronTableCount() const noexcept { return ephemeronTables.size(); }

private:
    GcHeap();
    static GcHeap& CreateInstance();
    static inline std::atomic<GcHeap*> instancePointer{nullptr};

    void PinFirst(GcObject* object);
    bool MarkLatePinsAndBirths(GcTracer& tracer, bool closeWhenNone);
    void SweepAll(std::vector<GcObject*>& dead);
    std::size_t DestroyQueued(int64_t budgetNanoseconds);
    void ForgetCondemned(GcObject* object) noexcept;
    friend class GcObject;

    std::vector<GcObject*> objects;
    uint64_t liveObjectCount = 0;
    uint64_t allocationsSinceCollection = 0;
    uint64_t collectionThreshold = 100000;

    bool sweepInProgress = false;
    std::size_t sweepCursor = 0;
    std::size_t sweepEnd = 0;
    std::size_t sweepWriteIndex = 0;

    uint32_t nextRootId = 1;
    std::vector<std::pair<uint32_t, std::function<void(GcTracer&)>>> roots;
    // Addresses of weak slots that hold a target (a hash set, so that a slot
    // is dropped in constant time however many exist).
    struct WeakSlotSet;
    WeakSlotSet* weakSlots;
    std::vector<GcEphemeronTable*> ephemeronTables;

    std::mutex pinnedMutex;
    std::vector<GcObject*> pinnedList;
    // While set (under the mutex), first pins are also recorded in
    // pinnedWhileMarking; cleared when the collection's marks are final.
    bool recordingPins = false;
    std::vector<GcObject*> pinnedWhileMarking;
    // Registered while `collecting`; marked before the sweep decides.
    std::vector<GcObject*> bornDuringCollection;

    uint32_t markEpoch = 0;
    uint64_t collectionCount = 0;
    bool collecting = false;
    bool destroying = false;

    double dueSince = -1.0;
    double lastBusyTime = -1.0;
    int64_t memoryBaseline = -1;
    double lastCollectionTime = -1.0;
    int64_t markMicroseconds = 0;
    int64_t partitionMicroseconds = 0;
    int64_t destructionMicroseconds = 0;
};

// Creates a collected object: records the type's size once, takes the memory
// from the arena, constructs it (the memory goes back if that throws) and
// registers it with the heap.
template <class T, class... Args>
T* GcNew(Args&&... args) {
    static const bool typeSizeRegistered = GcHeap::RegisterTypeSize(typeid(T), sizeof(T));
    (void)typeSizeRegistered;
    T* object = new T(std::forward<Args>(args)...);
    GcHeap::Instance().Register(object);
    return object;
}

}  // namespace Veltrane
