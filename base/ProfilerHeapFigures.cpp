#include <malloc.h>

#include <typeinfo>

#include "base/GcArena.h"
#include "base/GcHeap.h"
#include "base/Profiler.h"

namespace Veltrane::Profiler {

int64_t GetHeapBytesInUse() {
    // Summed over every malloc arena: small chunks in use plus mmapped blocks.
    const struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd) + GcArena::BytesInUse();
}

int64_t GetMonoHeapSizeLong() {
    uint64_t total = 0;
    GcHeap::Instance().ForEachObject([&total](GcObject* object, bool) { total += GcHeap::TypeSize(typeid(*object)); });
    return static_cast<int64_t>(total);
}

}  // namespace Veltrane::Profiler
