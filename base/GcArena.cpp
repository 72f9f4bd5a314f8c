#include "base/GcArena.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "base/AddressSanitizer.h"

#ifdef VELTRANE_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace Veltrane {

namespace GcArenaDetail {

// Free and never-used blocks are poisoned under AddressSanitizer so that a use
// after free of a collected object is reported like one of the general heap.
inline void Poison(uintptr_t address, std::size_t size) {
#ifdef VELTRANE_ASAN
    ASAN_POISON_MEMORY_REGION(reinterpret_cast<void*>(address), size);
#else
    (void)address;
    (void)size;
#endif
}

inline void Unpoison(uintptr_t address, std::size_t size) {
#ifdef VELTRANE_ASAN
    ASAN_UNPOISON_MEMORY_REGION(reinterpret_cast<void*>(address), size);
#else
    (void)address;
    (void)size;
#endif
}

// Virtual memory: an inaccessible range without backing or swap reservation;
// pages become usable by a protection change the first time. A page given back
// keeps its protection and only drops its memory (it reads as zero when next
// touched): that splits no mapping and taking the page again needs no system
// call. Marking the memory lazily free instead would save the page faults of
// reuse, but the resident size would then not follow the pages in use.
void* ReserveRange(std::size_t size) {
    void* result = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (result == MAP_FAILED || result == nullptr) return nullptr;
    return result;
}

bool Commit(uintptr_t address, std::size_t size) {
    return mprotect(reinterpret_cast<void*>(address), size, PROT_READ | PROT_WRITE) == 0;
}

bool Decommit(uintptr_t address, std::size_t size) {
    return madvise(reinterpret_cast<void*>(address), size, MADV_DONTNEED) == 0;
}

struct PageRecord {
    uintptr_t freeList;  // first free block; the chain runs through each block's first 8 bytes
    uintptr_t bump;      // next never-used block
    uintptr_t bumpLimit;
    uint32_t used;
    uint32_t previous;  // partial-list links, page number + 1, 0 for none
    uint32_t next;
    uint16_t sizeClass;
    uint8_t onPartialList;
};

struct ArenaState {
    std::mutex mutex;
    // Recorded last, once the range is usable; read without the mutex by Free.
    std::atomic<uintptr_t> base{0};
    std::atomic<uintptr_t> size{0};
    bool reservedOnce = false;
    std::vector<PageRecord> pages;
    uint32_t current[GcArena::SizeClassCount] = {};
    uint32_t partialHead[GcArena::SizeClassCount] = {};
    std::vector<uint32_t> emptyPages;
    std::vector<uint32_t> decommittedPages;
    std::atomic<int64_t> bytesInUse{0};
    uint64_t* bitmap = nullptr;
    uint32_t bitmapPages = 0;
};

// Created on first use and never destroyed: objects may be freed while the
// process exits.
ArenaState& Arena() {
    static ArenaState* const state = new ArenaState();
    return *state;
}

std::atomic<uintptr_t> publishedBase{0};
std::atomic<uintptr_t> publishedSize{0};
std::atomic<uint64_t*> publishedBitmap{nullptr};

constexpr uint64_t ReservationSizes[] = {64ull << 30, 16ull << 30, 4ull << 30, 1ull << 30};
constexpr std::size_t BitmapBytesPerPage = GcArena::PageSize / 16 / 8;            // 512
constexpr uint32_t PagesPerBitmapChunk = GcArena::PageSize / BitmapBytesPerPage;  // 128

void Reserve(ArenaState& arena) {
    arena.reservedOnce = true;
    void* range = nullptr;
    uint64_t rangeSize = 0;
    for (uint64_t size : ReservationSizes) {
        range = ReserveRange(size);
        if (range != nullptr) {
            rangeSize = size;
            break;
        }
    }
    if (range == nullptr) return;
    arena.pages.reserve(4096);
    void* bitmap = ReserveRange(rangeSize / 128);
    const uintptr_t base = reinterpret_cast<uintptr_t>(range);
    if (bitmap != nullptr) {
        arena.bitmap = static_cast<uint64_t*>(bitmap);
        publishedBitmap.store(arena.bitmap, std::memory_order_relaxed);
        publishedSize.store(rangeSize, std::memory_order_relaxed);
        publishedBase.store(base, std::memory_order_release);
    }
#ifdef VELTRANE_ASAN
    // Objects in the arena hold the only references to general-heap memory
    // (string texts, vectors); leak checking must see them.
    __lsan_register_root_region(range, rangeSize);
#endif
    arena.size.store(rangeSize, std::memory_order_relaxed);
    arena.base.store(base, std::memory_order_release);
}

inline uintptr_t PageStart(const ArenaState& arena, uint32_t page) {
    return arena.base.load(std::memory_order_relaxed) + static_cast<uintptr_t>(page) * GcArena::PageSize;
}

void UnlinkPartial(ArenaState& arena, uint32_t page) {
    PageRecord& record = arena.pages[page];
    const uint16_t sizeClass = record.sizeClass;
    if (record.previous != 0) {
        arena.pages[record.previous - 1].next = record.next;
    } else {
        arena.partialHead[sizeClass] = record.next;
    }
    if (record.next != 0) arena.pages[record.next - 1].previous = record.previous;
    record.previous = 0;
    record.next = 0;
    record.onPartialList = 0;
}

// A committed page for a size class, or false when none can be had.
bool ObtainPage(ArenaState& arena, uint32_t& page) {
    if (!arena.emptyPages.empty()) {
        page = arena.emptyPages.back();
        arena.emptyPages.pop_back();
        return true;
    }
    if (!arena.decommittedPages.empty()) {
        page = arena.decommittedPages.back();
        arena.decommittedPages.pop_back();
        return true;
    }
    const std::size_t count = arena.pages.size();
    if ((count + 1) * GcArena::PageSize > arena.size.load(std::memory_order_relaxed)) return false;
    const uint32_t candidate = static_cast<uint32_t>(count);
    if (arena.bitmap != nullptr && candidate >= arena.bitmapPages) {
        const uintptr_t chunk =
            reinterpret_cast<uintptr_t>(arena.bitmap) + static_cast<uintptr_t>(arena.bitmapPages) * BitmapBytesPerPage;
        if (!Commit(chunk, GcArena::PageSize)) return false;
        arena.bitmapPages += PagesPerBitmapChunk;
    }
    if (!Commit(PageStart(arena, candidate), GcArena::PageSize)) return false;
    arena.pages.push_back(PageRecord{});
    page = candidate;
    return true;
}

void InitialisePage(ArenaState& arena, uint32_t page, std::size_t sizeClass) {
    const std::size_t blockSize = (sizeClass + 1) * 16;
    const uintptr_t start = PageStart(arena, page);
    PageRecord& record = arena.pages[page];
    record.freeList = 0;
    record.bump = start;
    record.bumpLimit = start + GcArena::PageSize - (GcArena::PageSize % blockSize);
    record.used = 0;
    record.previous = 0;
    record.next = 0;
    record.sizeClass = static_cast<uint16_t>(sizeClass);
    record.onPartialList = 0;
    Poison(start, GcArena::PageSize);
}

}  // namespace GcArenaDetail

void* GcArena::Allocate(std::size_t size) {
    if (size > LargestBlock) return ::operator new(size);
    const std::size_t sizeClass = size == 0 ? 0 : (size - 1) >> 4;
    const std::size_t blockSize = (sizeClass + 1) << 4;
    GcArenaDetail::ArenaState& arena = GcArenaDetail::Arena();
    {
        std::lock_guard<std::mutex> lock(arena.mutex);
        if (!arena.reservedOnce) GcArenaDetail::Reserve(arena);
        if (arena.base.load(std::memory_order_relaxed) != 0) {
            for (;;) {
                const uint32_t current = arena.current[sizeClass];
                if (current != 0) {
                    GcArenaDetail::PageRecord& record = arena.pages[current - 1];
                    uintptr_t block;
                    if (record.freeList != 0) {
                        block = record.freeList;
                        GcArenaDetail::Unpoison(block, sizeof(uintptr_t));
                        record.freeList = *reinterpret_cast<uintptr_t*>(block);
                    } else if (record.bump + blockSize <= record.bumpLimit) {
                        block = record.bump;
                        record.bump += blockSize;
                    } else {
                        arena.current[sizeClass] = 0;
                        continue;
                    }
                    ++record.used;
                    // Writers hold the mutex; the atomic store lets readers skip it.
                    arena.bytesInUse.store(arena.bytesInUse.load(std::memory_order_relaxed) + blockSize,
                                           std::memory_order_relaxed);
                    GcArenaDetail::Unpoison(block, blockSize);
                    return reinterpret_cast<void*>(block);
                }
                const uint32_t head = arena.partialHead[sizeClass];
                if (head != 0) {
                    GcArenaDetail::UnlinkPartial(arena, head - 1);
                    arena.current[sizeClass] = head;
                    continue;
                }
                uint32_t page;
                if (!GcArenaDetail::ObtainPage(arena, page)) break;
                GcArenaDetail::InitialisePage(arena, page, sizeClass);
                arena.current[sizeClass] = page + 1;
            }
        }
    }
    return ::operator new(size);
}

void GcArena::Free(void* memory) noexcept {
    if (memory == nullptr) return;
    GcArenaDetail::ArenaState& arena = GcArenaDetail::Arena();
    const uintptr_t address = reinterpret_cast<uintptr_t>(memory);
    const uintptr_t base = arena.base.load(std::memory_order_acquire);
    if (address - base >= arena.size.load(std::memory_order_relaxed) || base == 0) {
        ::operator delete(memory);
        return;
    }
    std::lock_guard<std::mutex> lock(arena.mutex);
#ifdef VELTRANE_ASAN
    if (__asan_address_is_poisoned(memory)) {
        std::fprintf(stderr, "GcArena: block %p freed twice or never allocated\n", memory);
        std::abort();
    }
#endif
    const uint32_t page = static_cast<uint32_t>((address - base) >> 16);
    GcArenaDetail::PageRecord& record = arena.pages[page];
    const std::size_t blockSize = (static_cast<std::size_t>(record.sizeClass) + 1) << 4;
    GcArenaDetail::Unpoison(address, sizeof(uintptr_t));
    *reinterpret_cast<uintptr_t*>(address) = record.freeList;
    GcArenaDetail::Poison(address, blockSize);
    record.freeList = address;
    --record.used;
    arena.bytesInUse.store(arena.bytesInUse.load(std::memory_order_relaxed) - static_cast<int64_t>(blockSize),
                           std::memory_order_relaxed);
    if (arena.current[record.sizeClass] == page + 1) return;
    if (record.used == 0) {
        if (record.onPartialList) GcArenaDetail::UnlinkPartial(arena, page);
        record.freeList = 0;
        record.bump = 0;
        record.bumpLimit = 0;
        if (arena.emptyPages.size() >= EmptyPagesKept &&
            GcArenaDetail::Decommit(GcArenaDetail::PageStart(arena, page), PageSize)) {
            arena.decommittedPages.push_back(page);
        } else {
            arena.emptyPages.push_back(page);
        }
    } else if (!record.onPartialList) {
        const uint16_t sizeClass = record.sizeClass;
        record.previous = 0;
        record.next = arena.partialHead[sizeClass];
        if (record.next != 0) arena.pages[record.next - 1].previous = page + 1;
        arena.partialHead[sizeClass] = page + 1;
        record.onPartialList = 1;
    }
}

int64_t GcArena::BytesInUse() noexcept { return GcArenaDetail::Arena().bytesInUse.load(std::memory_order_relaxed); }

void GcArena::ClearMarks() noexcept {
    GcArenaDetail::ArenaState& arena = GcArenaDetail::Arena();
    std::lock_guard<std::mutex> lock(arena.mutex);
    if (arena.bitmap == nullptr) return;
    std::size_t pages = arena.pages.size();
    if (pages > arena.bitmapPages) pages = arena.bitmapPages;
    std::memset(arena.bitmap, 0, pages * GcArenaDetail::BitmapBytesPerPage);
}

bool GcArena::Contains(const void* address) noexcept {
    GcArenaDetail::ArenaState& arena = GcArenaDetail::Arena();
    const uintptr_t base = arena.base.load(std::memory_order_acquire);
    return base != 0 && reinterpret_cast<uintptr_t>(address) - base < arena.size.load(std::memory_order_relaxed);
}

GcArena::State GcArena::GetState() {
    GcArenaDetail::ArenaState& arena = GcArenaDetail::Arena();
    std::lock_guard<std::mutex> lock(arena.mutex);
    State state;
    if (arena.base.load(std::memory_order_relaxed) != 0)
        state.reservedBytes = arena.size.load(std::memory_order_relaxed);
    state.hasMarkBitmap = arena.bitmap != nullptr;
    state.pageCount = static_cast<uint32_t>(arena.pages.size());
    state.emptyPages = static_cast<uint32_t>(arena.emptyPages.size());
    state.decommittedPages = static_cast<uint32_t>(arena.decommittedPages.size());
    state.bitmapPages = arena.bitmapPages;
    return state;
}

uint32_t GcArena::CurrentPageOf(std::size_t sizeClass) {
    if (sizeClass >= SizeClassCount) return 0;
    GcArenaDetail::ArenaState& arena = GcArenaDetail::Arena();
    std::lock_guard<std::mutex> lock(arena.mutex);
    return arena.current[sizeClass];
}

uint32_t GcArena::PageOf(const void* address) noexcept {
    if (!Contains(address)) return UINT32_MAX;
    return static_cast<uint32_t>(
        (reinterpret_cast<uintptr_t>(address) - GcArenaDetail::Arena().base.load(std::memory_order_relaxed)) >> 16);
}

bool GcArena::IsOnPartialList(uint32_t page) {
    GcArenaDetail::ArenaState& arena = GcArenaDetail::Arena();
    std::lock_guard<std::mutex> lock(arena.mutex);
    return page < arena.pages.size() && arena.pages[page].onPartialList != 0;
}

GcArenaLayout GcArenaLayout::Published() noexcept {
    GcArenaLayout layout;
    layout.base = GcArenaDetail::publishedBase.load(std::memory_order_acquire);
    if (layout.base == 0) return layout;
    layout.size = GcArenaDetail::publishedSize.load(std::memory_order_relaxed);
    layout.bitmap = GcArenaDetail::publishedBitmap.load(std::memory_order_relaxed);
    return layout;
}

}  // namespace Veltrane
