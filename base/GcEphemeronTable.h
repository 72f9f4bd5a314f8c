// Base class of the collector's weak-keyed tables.
#pragma once

#include <cstdint>

namespace Veltrane {

class GcObject;
class GcTracer;

// A table whose values the collector keeps alive only while their keys are
// reachable. The table registers itself with the heap while it exists.
class GcEphemeronTable {
public:
    GcEphemeronTable();
    GcEphemeronTable(const GcEphemeronTable&) = delete;
    GcEphemeronTable& operator=(const GcEphemeronTable&) = delete;
    virtual ~GcEphemeronTable();

    // Traces the values of entries whose keys are marked and that were not
    // traced yet in this collection; true when any entry was updated.
    virtual bool MarkValues(GcTracer& tracer, uint32_t epoch) = 0;
    // Drops the entries whose keys are not marked.
    virtual void Sweep() = 0;
    // Drops the key's entry, if any.
    virtual void Remove(GcObject* key) = 0;

    // Position in the heap's table list; NotRegistered once taken off it.
    static constexpr uint64_t NotRegistered = UINT64_MAX;
    uint64_t index = 0;

protected:
    // Derived tables call this first in their destructor, so that the heap
    // never reaches a half-destroyed table.
    void UnregisterFromHeap() noexcept;
};

}  // namespace Veltrane
