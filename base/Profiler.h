// Memory figures of the process, the allocator and the collected heap.
#pragma once

#include <cstdint>

namespace Veltrane::Profiler {

// Physical footprint in bytes: private dirty plus swapped-out memory; 0 when
// the system does not say.
int64_t GetProcessFootprint();
// The same figure, read from the system at most once per 100 ms.
int64_t GetProcessFootprintCached();
// Another name for the footprint (the developer overlay shows both).
int64_t GetTotalAllocatedBytes();
// Resident size in bytes; 0 when the system does not say.
int64_t GetTotalReservedBytes();
// Bytes in use by malloc plus bytes in use in the collector's arena.
int64_t GetHeapBytesInUse();
// Sum of the registered instance sizes of every live collected object.
int64_t GetMonoHeapSizeLong();

}  // namespace Veltrane::Profiler
