// Small-object arena of the garbage collector.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Veltrane {

// One process-wide arena of 64 KiB pages inside a reserved address range,
// with 128 size classes of 16 to 2048 bytes and a mark bitmap (one bit per
// 16 bytes). Larger requests, and every request when no range could be
// reserved, go to the general heap.
class GcArena {
public:
    static constexpr std::size_t PageSize = 65536;
    static constexpr std::size_t SizeClassCount = 128;
    static constexpr std::size_t LargestBlock = 2048;
    static constexpr std::size_t EmptyPagesKept = 32;

    // Never returns null; general-heap failure throws std::bad_alloc.
    static void* Allocate(std::size_t size);
    // Null does nothing.
    static void Free(void* memory) noexcept;
    // Sum of the arena block sizes in use (general-heap blocks not counted).
    static int64_t BytesInUse() noexcept;
    // Zeroes the mark bitmap of the pages in use.
    static void ClearMarks() noexcept;

    // True when the address lies in the reserved range.
    static bool Contains(const void* address) noexcept;

    // Snapshot of the arena's bookkeeping, for diagnostics and tests.
    struct State {
        uint64_t reservedBytes = 0;  // 0 when no range was reserved
        bool hasMarkBitmap = false;
        uint32_t pageCount = 0;   // page records (pages ever used)
        uint32_t emptyPages = 0;  // committed, awaiting reuse
        uint32_t decommittedPages = 0;
        uint32_t bitmapPages = 0;  // pages whose bitmap part is committed
    };
    static State GetState();
    // Page number (plus one) of the current page of a size class, 0 for none.
    static uint32_t CurrentPageOf(std::size_t sizeClass);
    // Page number of an arena address; UINT32_MAX outside the arena.
    static uint32_t PageOf(const void* address) noexcept;
    // Whether the page is on its size class's partial list.
    static bool IsOnPartialList(uint32_t page);
};

// The arena range and mark bitmap as published once the bitmap reservation
// succeeded; all zero before that (every object then counts as outside).
struct GcArenaLayout {
    uintptr_t base = 0;
    uintptr_t size = 0;
    uint64_t* bitmap = nullptr;

    static GcArenaLayout Published() noexcept;

    bool Inside(const void* object) const noexcept { return reinterpret_cast<uintptr_t>(object) - base < size; }
    bool IsMarkedInBitmap(const void* object) const noexcept {
        const uintptr_t offset = reinterpret_cast<uintptr_t>(object) - base;
        return (bitmap[offset >> 10] >> ((offset >> 4) & 63)) & 1;
    }
};

}  // namespace Veltrane
