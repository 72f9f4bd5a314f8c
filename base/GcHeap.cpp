#include "base/GcHeap.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>

#include "base/GcArena.h"
#include "base/GcEphemeronTable.h"
#include "base/GcParallelMark.h"
#include "base/GcTracer.h"
#include "base/Log.h"
#include "base/ParallelHelpers.h"

namespace Veltrane {

namespace GcHeapDetail {

struct TypeSizeRegistry {
    std::mutex mutex;
    std::unordered_map<std::type_index, uint64_t> sizes;
};

TypeSizeRegistry& TypeSizes() {
    static TypeSizeRegistry* const registry = new TypeSizeRegistry();
    return *registry;
}

int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double SteadySeconds() { return static_cast<double>(SteadyNanoseconds()) / 1e9; }

constexpr uint64_t MinimumThreshold = 100000;
constexpr std::size_t SweepChunk = 1024;
constexpr std::size_t DestroyRound = 256;
constexpr int64_t PacedSliceMicroseconds = 1500;
constexpr int64_t MemoryPressureFloor = 48ll << 20;

uint64_t ThresholdFor(uint64_t live) { return std::max<uint64_t>(2 * live, MinimumThreshold); }

// Survivor test of the sweep: the bitmap for arena objects, the header flag
// (cleared for the next collection) for the others.
inline bool Survives(GcObject* object, const GcArenaLayout& layout) {
    if (layout.Inside(object)) return layout.IsMarkedInBitmap(object);
    if (object->markFlag == 0) return false;
    object->markFlag = 0;
    return true;
}

// Prefetches an object header the sweep is going to touch.
inline void PrefetchForSweep(GcObject* object, const GcArenaLayout& layout) {
    if (!layout.Inside(object) || !layout.IsMarkedInBitmap(object)) __builtin_prefetch(object, 1);
}

// Process-wide time of the paced step's last memory reading.
double lastProbeReading = -1e300;

bool GcLogEnabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("VELTRANE_GC_LOG");
        return value != nullptr && value[0] == '1';
    }();
    return enabled;
}

// Milliseconds as "%f" of microseconds / 1000, cut to five characters.
std::string FormatMilliseconds(int64_t microseconds) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(microseconds) / 1000.0);
    return std::string(buffer).substr(0, 5);
}

}  // namespace GcHeapDetail

struct GcHeap::WeakSlotSet {
    std::unordered_set<GcObject**> slots;
};

GcHeap::GcHeap() : weakSlots(new WeakSlotSet()) {}

std::size_t GcHeap::WeakSlotCount() const noexcept { return weakSlots->slots.size(); }

GcHeap& GcHeap::CreateInstance() {
    static GcHeap* const heap = [] {
        GcHeap* created = new GcHeap();
        instancePointer.store(created, std::memory_order_release);
        return created;
    }();
    return *heap;
}

void GcHeap::Unregister(GcObject* object) {
    SweepStep(0);
    for (std::size_t i = objects.size(); i-- > 0;) {
        if (objects[i] == object) {
            objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(i));
            object->registeredFlag = 0;
            --liveObjectCount;
            break;
        }
    }
    std::erase(bornDuringCollection, object);
    for (GcObject** slot : weakSlots->slots) {
        if (*slot == object) *slot = nullptr;
    }
    std::erase_if(weakSlots->slots, [](GcObject** slot) { return *slot == nullptr; });
    for (std::size_t i = 0; i < ephemeronTables.size(); ++i) ephemeronTables[i]->Remove(object);
}

void GcHeap::Unpin(GcObject* object) noexcept {
    if (object == nullptr) return;
    int32_t count = object->pinCount.load(std::memory_order_relaxed);
    while (count > 0 && !object->pinCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel,
                                                                std::memory_order_relaxed)) {}
}

void GcHeap::PinFirst(GcObject* object) {
    std::lock_guard<std::mutex> lock(pinnedMutex);
    object->pinCount.fetch_add(1, std::memory_order_acq_rel);
    if (recordingPins) pinnedWhileMarking.push_back(object);
    if (object->pinnedListFlag != 0) return;
    object->pinnedListFlag = 1;
    pinnedList.push_back(object);
}

// Marks objects pinned (from any thread) or registered since marking began;
// true when that marked anything new. When it finds nothing new and is asked
// to close, it stops recording pins under the same lock: the marks are then
// final for every object pinned at any time during marking.
bool GcHeap::MarkLatePinsAndBirths(GcTracer& tracer, bool closeWhenNone) {
    bool marked = false;
    for (std::size_t i = 0; i < bornDuringCollection.size(); ++i) {
        GcObject* object = bornDuringCollection[i];
        if (object->registeredFlag == 1 && !tracer.IsMarked(object)) {
            tracer.Mark(object);
            marked = true;
        }
    }
    bornDuringCollection.clear();
    std::lock_guard<std::mutex> lock(pinnedMutex);
    for (GcObject* object : pinnedWhileMarking) {
        if (!tracer.IsMarked(object)) {
            tracer.Mark(object);
            marked = true;
        }
    }
    pinnedWhileMarking.clear();
    for (GcObject* object : pinnedList) {
        if (object->pinCount.load(std::memory_order_acquire) != 0 && !tracer.IsMarked(object)) {
            tracer.Mark(object);
            marked = true;
        }
    }
    if (!marked && closeWhenNone) recordingPins = false;
    return marked;
}

std::size_t GcHeap::PinnedListSize() {
    std::lock_guard<std::mutex> lock(pinnedMutex);
    return pinnedList.size();
}

uint32_t GcHeap::AddRoot(std::function<void(GcTracer&)> callback) {
    const uint32_t id = nextRootId++;
    roots.emplace_back(id, std::move(callback));
    return id;
}

void GcHeap::RemoveRoot(uint32_t id) {
    std::erase_if(roots, [id](const auto& root) { return root.first == id; });
}

bool GcHeap::RegisterTypeSize(const std::type_info& type, uint64_t size) {
    GcHeapDetail::TypeSizeRegistry& registry = GcHeapDetail::TypeSizes();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.sizes[std::type_index(type)] = size;
    return true;
}

uint64_t GcHeap::TypeSize(const std::type_info& type) {
    GcHeapDetail::TypeSizeRegistry& registry = GcHeapDetail::TypeSizes();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto position = registry.sizes.find(std::type_index(type));
    return position == registry.sizes.end() ? 0 : position->second;
}

void GcHeap::ForEachObject(const std::function<void(GcObject*, bool)>& callback) {
    SweepStep(0);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        GcObject* object = objects[i];
        callback(object, object->pinCount.load(std::memory_order_relaxed) != 0);
    }
}

void GcHeap::AssignWeakSlot(GcObject** slot, GcObject* target) {
    GcObject* current = *slot;
    if (current == target) return;
    if (current == nullptr) {
        weakSlots->slots.insert(slot);
    } else if (target == nullptr) {
        weakSlots->slots.erase(slot);
    }
    *slot = target;
}

void GcHeap::RegisterEphemeronTable(GcEphemeronTable* table) {
    table->index = ephemeronTables.size();
    ephemeronTables.push_back(table);
}

void GcHeap::UnregisterEphemeronTable(GcEphemeronTable* table) {
    std::size_t position = static_cast<std::size_t>(table->index);
    if (position >= ephemeronTables.size() || ephemeronTables[position] != table) {
        auto found = std::find(ephemeronTables.begin(), ephemeronTables.end(), table);
        if (found == ephemeronTables.end()) return;
        position = static_cast<std::size_t>(found - ephemeronTables.begin());
    }
    GcEphemeronTable* last = ephemeronTables.back();
    ephemeronTables[position] = last;
    last->index = position;
    ephemeronTables.pop_back();
}

bool GcHeap::IsMarked(const GcObject* object) noexcept {
    const GcArenaLayout layout = GcArenaLayout::Published();
    if (layout.Inside(object)) return layout.IsMarkedInBitmap(object);
    return object->markFlag != 0;
}

void GcHeap::ForgetCondemned(GcObject* object) noexcept {
    std::vector<GcObject*>& queue = deferredDestruction.objects;
    for (std::size_t i = deferredDestruction.next; i < queue.size(); ++i) {
        if (queue[i] == object) {
            queue[i] = nullptr;
            break;
        }
    }
    object->registeredFlag = 0;
}

// Destroys queued dead objects in rounds of 256; with a budget, stops after
// the round in which it ran out. Returns the number destroyed.
std::size_t GcHeap::DestroyQueued(int64_t budgetNanoseconds) {
    if (destroying) return 0;
    DeferredQueue& queue = deferredDestruction;
    if (queue.next >= queue.objects.size()) {
        queue.objects.clear();
        queue.next = 0;
        return 0;
    }
    destroying = true;
    std::size_t destroyed = 0;
    const int64_t start = GcHeapDetail::SteadyNanoseconds();
    while (queue.next < queue.objects.size()) {
        const std::size_t roundEnd = std::min(queue.next + GcHeapDetail::DestroyRound, queue.objects.size());
        while (queue.next < roundEnd) {
            GcObject* object = queue.objects[queue.next];
            queue.objects[queue.next] = nullptr;
            ++queue.next;
            if (object == nullptr) continue;
            object->registeredFlag = 0;
            delete object;
            ++destroyed;
        }
        if (budgetNanoseconds >= 0 && GcHeapDetail::SteadyNanoseconds() - start >= budgetNanoseconds) break;
    }
    if (queue.next >= queue.objects.size()) {
        queue.objects.clear();
        queue.next = 0;
    }
    destroying = false;
    return destroyed;
}

void GcHeap::SweepAll(std::vector<GcObject*>& dead) {
    const GcArenaLayout layout = GcArenaLayout::Published();
    const std::size_t count = objects.size();
    std::size_t write = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (i + 16 < count) GcHeapDetail::PrefetchForSweep(objects[i + 16], layout);
        GcObject* object = objects[i];
        if (GcHeapDetail::Survives(object, layout)) {
            objects[write++] = object;
        } else {
            object->registeredFlag = 2;
            dead.push_back(object);
        }
    }
    objects.resize(write);
}

void GcHeap::SweepStep(int64_t budgetMicroseconds) {
    if (!sweepInProgress) return;
    const int64_t start = GcHeapDetail::SteadyNanoseconds();
    const GcArenaLayout layout = GcArenaLayout::Published();
    uint64_t dead = 0;
    while (sweepCursor < sweepEnd) {
        const std::size_t chunkEnd = std::min(sweepCursor + GcHeapDetail::SweepChunk, sweepEnd);
        for (; sweepCursor < chunkEnd; ++sweepCursor) {
            if (sweepCursor + 16 < sweepEnd) GcHeapDetail::PrefetchForSweep(objects[sweepCursor + 16], layout);
            GcObject* object = objects[sweepCursor];
            if (GcHeapDetail::Survives(object, layout)) {
                objects[sweepWriteIndex++] = object;
            } else {
                object->registeredFlag = 2;
                deferredDestruction.objects.push_back(object);
                ++dead;
            }
        }
        if (budgetMicroseconds > 0 && GcHeapDetail::SteadyNanoseconds() - start >= budgetMicroseconds * 1000) break;
    }
    liveObjectCount -= dead;
    if (sweepCursor >= sweepEnd) {
        // Objects registered since the sweep began move down behind the survivors.
        const std::size_t later = objects.size() - sweepEnd;
        std::move(objects.begin() + static_cast<std::ptrdiff_t>(sweepEnd), objects.end(),
                  objects.begin() + static_cast<std::ptrdiff_t>(sweepWriteIndex));
        objects.resize(sweepWriteIndex + later);
        sweepInProgress = false;
        sweepCursor = 0;
        sweepEnd = 0;
        sweepWriteIndex = 0;
        collectionThreshold = GcHeapDetail::ThresholdFor(liveObjectCount);
    }
}

void GcHeap::MarkParallel(GcTracer& tracer) {
    const unsigned hardwareThreads = std::thread::hardware_concurrency();
    if (Core::ParallelHelpersDisabled() || hardwareThreads < 2 || liveObjectCount < 100000 ||
        tracer.markStack.empty()) {
        tracer.Drain();
        return;
    }
    const int32_t workers = static_cast<int32_t>(std::min(hardwareThreads, 4u));
    if (tracer.IsPipelined()) {
        // Objects outside the arena were pushed untested; test them now.
        tracer.SetPipelined(false);
        std::vector<GcObject*> pending;
        pending.swap(tracer.markStack);
        const GcArenaLayout layout = GcArenaLayout::Published();
        for (GcObject* object : pending) {
            if (layout.Inside(object)) {
                tracer.markStack.push_back(object);
            } else {
                tracer.Mark(object);
            }
        }
        if (tracer.markStack.empty()) return;
    }

    GcParallelMark shared;
    shared.packets.push_back(std::move(tracer.markStack));
    tracer.markStack = std::vector<GcObject*>();
    shared.expectedWorkers = workers;
    std::vector<GcTracer> tracers(static_cast<std::size_t>(workers));
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(workers - 1));
    for (int32_t i = 1; i < workers; ++i) {
        try {
            threads.emplace_back(&GcTracer::RunParallelWorker, std::ref(shared),
                                 std::ref(tracers[static_cast<std::size_t>(i)]));
        } catch (...) {
            std::lock_guard<std::mutex> lock(shared.mutex);
            --shared.expectedWorkers;
            shared.wake.notify_all();
        }
    }
    GcTracer::RunParallelWorker(shared, tracers[0]);
    for (std::thread& thread : threads) thread.join();
}

std::size_t GcHeap::CollectNow(bool incremental) {
    if (collecting) return 0;
    SweepStep(0);
    GcArena::ClearMarks();
    collecting = true;
    collectionRequested = false;
    ++collectionCount;
    const int64_t t0 = GcHeapDetail::SteadyNanoseconds();

    GcTracer tracer;
    tracer.SetPipelined(true);
    tracer.markStack.reserve(65536);

    {
        std::lock_guard<std::mutex> lock(pinnedMutex);
        std::size_t kept = 0;
        for (GcObject* object : pinnedList) {
            if (object->pinCount.load(std::memory_order_acquire) != 0) {
                tracer.Mark(object);
                pinnedList[kept++] = object;
            } else {
                object->pinnedListFlag = 0;
            }
        }
        pinnedList.resize(kept);
        recordingPins = true;
        pinnedWhileMarking.clear();
    }

    const auto rootCallbacks = roots;
    for (const auto& root : rootCallbacks) root.second(tracer);

    ++markEpoch;
    MarkParallel(tracer);

    for (;;) {
        tracer.Drain();
        if (MarkLatePinsAndBirths(tracer, false)) continue;
        bool changed = false;
        for (std::size_t i = 0; i < ephemeronTables.size(); ++i) {
            if (ephemeronTables[i]->MarkValues(tracer, markEpoch)) changed = true;
        }
        if (changed || MarkLatePinsAndBirths(tracer, true)) continue;
        break;
    }
    for (std::size_t i = 0; i < ephemeronTables.size(); ++i) ephemeronTables[i]->Sweep();

    std::erase_if(weakSlots->slots, [&tracer](GcObject** slot) {
        if (*slot != nullptr && !tracer.IsMarked(*slot)) *slot = nullptr;
        return *slot == nullptr;
    });

    const int64_t t1 = GcHeapDetail::SteadyNanoseconds();
    int64_t t2;
    std::size_t destroyed = 0;
    if (incremental) {
        sweepInProgress = true;
        sweepCursor = 0;
        sweepWriteIndex = 0;
        sweepEnd = objects.size();
        t2 = GcHeapDetail::SteadyNanoseconds();
    } else {
        std::vector<GcObject*> dead;
        SweepAll(dead);
        liveObjectCount -= dead.size();
        t2 = GcHeapDetail::SteadyNanoseconds();
        destroyed += DestroyQueued(-1);
        // The dead go through the queue too, so that an owner deleting one of
        // them from another's destructor takes it off the queue.
        deferredDestruction.objects.insert(deferredDestruction.objects.end(), dead.begin(), dead.end());
        destroyed += DestroyQueued(-1);
    }
    const int64_t t3 = GcHeapDetail::SteadyNanoseconds();
    markMicroseconds = (t1 - t0) / 1000;
    partitionMicroseconds = (t2 - t1) / 1000;
    destructionMicroseconds = (t3 - t2) / 1000;

    allocationsSinceCollection = 0;
    collectionThreshold = GcHeapDetail::ThresholdFor(liveObjectCount);
    collecting = false;
    bornDuringCollection.clear();
    return destroyed;
}

bool GcHeap::Collect(bool immediate) {
    SweepStep(GcHeapDetail::PacedSliceMicroseconds);
    DestroyQueued(GcHeapDetail::PacedSliceMicroseconds * 1000);
    if (pacedCollectionSuspended) {
        dueSince = -1.0;
        return false;
    }

    const double now = GcHeapDetail::SteadySeconds();
    bool memoryPressure = false;
    if (memoryProbe && now - GcHeapDetail::lastProbeReading >= 0.25) {
        GcHeapDetail::lastProbeReading = now;
        const int64_t reading = memoryProbe();
        if (memoryBaseline < 0) memoryBaseline = reading;
        memoryPressure =
            reading - memoryBaseline > std::max<int64_t>(memoryBaseline / 4, GcHeapDetail::MemoryPressureFloor);
    }
    if (lastCollectionTime < 0) lastCollectionTime = now;

    const uint64_t minimumAllocations = std::max<uint64_t>(liveObjectCount / 8, 2000);
    const double minimumInterval = std::max(2.0 * static_cast<double>(markMicroseconds) / 1000.0, 10.0);
    const bool tooSoon = allocationsSinceCollection < minimumAllocations || now - lastCollectionTime < minimumInterval;
    if (busyProbe && busyProbe()) lastBusyTime = now;
    const bool holdOff = tooSoon || (now - lastBusyTime < 0.75 && now - lastCollectionTime < 3.0 * minimumInterval);
    const bool due =
        collectionRequested || memoryPressure || allocationsSinceCollection >= collectionThreshold || !holdOff;
    if (!due) {
        dueSince = -1.0;
        return false;
    }
    if (!immediate) {
        if (dueSince < 0) dueSince = now;
        if (now - dueSince < 0.1) return false;
    }

    const uint64_t allocatedBefore = allocationsSinceCollection;
    const uint64_t liveBefore = liveObjectCount;
    dueSince = -1.0;
    lastCollectionTime = now;
    collectionRequested = false;
    const int64_t memoryBefore = memoryProbe ? (memoryProbe() >> 20) : 0;
    const std::size_t freed = CollectNow(true);
    if (memoryProbe) memoryBaseline = memoryProbe();

    if (GcHeapDetail::GcLogEnabled()) {
        const char* reason = memoryPressure ? " (memory)" : (!tooSoon ? " (paced)" : "");
        std::string line = "[Veltrane GC] #" + std::to_string(collectionCount) + reason + " objects " +
                           std::to_string(liveBefore) + " -> " + std::to_string(liveObjectCount) + " (freed " +
                           std::to_string(freed) + ", allocated " + std::to_string(allocatedBefore) + ") memory " +
                           std::to_string(memoryBefore) + " -> " + std::to_string(memoryBaseline >> 20) +
                           " MB; mark/sweep/free " + GcHeapDetail::FormatMilliseconds(markMicroseconds) + "/" +
                           GcHeapDetail::FormatMilliseconds(partitionMicroseconds) + "/" +
                           GcHeapDetail::FormatMilliseconds(destructionMicroseconds) + " ms";
        Log::Write(LogLevel::Info, line);
    }
    return true;
}

}  // namespace Veltrane
