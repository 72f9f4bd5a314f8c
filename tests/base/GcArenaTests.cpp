#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "base/GcArena.h"

namespace Veltrane {
namespace GcArenaTestsDetail {

void* ArenaAllocate(std::size_t size) { return GcArena::Allocate(size); }

bool ArenaIsReserved() { return GcArena::GetState().reservedBytes != 0; }

TEST(GcArenaTest, ReservesARangeWithBitmapOnFirstSmallAllocation) {
    void* block = ArenaAllocate(32);
    const GcArena::State state = GcArena::GetState();
    EXPECT_TRUE(state.reservedBytes == (64ull << 30) || state.reservedBytes == (16ull << 30) ||
                state.reservedBytes == (4ull << 30) || state.reservedBytes == (1ull << 30))
        << state.reservedBytes;
    EXPECT_TRUE(state.hasMarkBitmap);
    EXPECT_TRUE(GcArena::Contains(block));
    EXPECT_EQ(GcArenaLayout::Published().base != 0, state.hasMarkBitmap);
    EXPECT_EQ(state.bitmapPages % 128, 0u);
    EXPECT_GE(state.bitmapPages, state.pageCount);
    GcArena::Free(block);
}

TEST(GcArenaTest, RequestSizesRoundUpToSixteenByteClasses) {
    ASSERT_TRUE(ArenaIsReserved() || (GcArena::Free(ArenaAllocate(1)), ArenaIsReserved()));
    const struct {
        std::size_t request;
        int64_t block;
    } cases[] = {{0, 16}, {1, 16}, {16, 16}, {17, 32}, {1000, 1008}, {2047, 2048}, {2048, 2048}};
    for (const auto& c : cases) {
        const int64_t before = GcArena::BytesInUse();
        void* block = ArenaAllocate(c.request);
        EXPECT_EQ(GcArena::BytesInUse() - before, c.block) << "request " << c.request;
        EXPECT_TRUE(GcArena::Contains(block));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        GcArena::Free(block);
        EXPECT_EQ(GcArena::BytesInUse(), before) << "request " << c.request;
    }
}

TEST(GcArenaTest, LargeRequestsComeFromTheGeneralHeap) {
    const int64_t before = GcArena::BytesInUse();
    void* block = ArenaAllocate(2049);
    EXPECT_FALSE(GcArena::Contains(block));
    EXPECT_EQ(GcArena::BytesInUse(), before);
    std::memset(block, 0x5A, 2049);
    GcArena::Free(block);  // must go to operator delete (the sanitizer build checks it)
    GcArena::Free(nullptr);
    EXPECT_EQ(GcArena::BytesInUse(), before);
}

TEST(GcArenaTest, EmptiedCurrentPageStaysCurrentForEveryClass) {
    for (std::size_t sizeClass = 0; sizeClass < GcArena::SizeClassCount; ++sizeClass) {
        void* block = ArenaAllocate((sizeClass + 1) * 16);
        const uint32_t page = GcArena::PageOf(block);
        ASSERT_NE(page, UINT32_MAX);
        EXPECT_EQ(GcArena::CurrentPageOf(sizeClass), page + 1);
        GcArena::Free(block);
        EXPECT_EQ(GcArena::CurrentPageOf(sizeClass), page + 1) << "class " << sizeClass;
        EXPECT_FALSE(GcArena::IsOnPartialList(page));
    }
}

// Blocks of one class grouped by page, allocated until `pages` whole pages
// other than the class's current page are full.
struct PageFill {
    std::map<uint32_t, std::vector<void*>> blocksByPage;
    std::vector<void*> all;
};

PageFill FillPages(std::size_t blockSize, std::size_t pages) {
    PageFill fill;
    const std::size_t perPage = GcArena::PageSize / blockSize;
    while (true) {
        void* block = ArenaAllocate(blockSize);
        fill.all.push_back(block);
        fill.blocksByPage[GcArena::PageOf(block)].push_back(block);
        std::size_t full = 0;
        for (const auto& [page, blocks] : fill.blocksByPage) {
            if (blocks.size() == perPage) ++full;
        }
        if (full >= pages) return fill;
    }
}

TEST(GcArenaTest, PartlyFreedPageJoinsThePartialListOnceAndIsTakenBack) {
    constexpr std::size_t blockSize = 2032;  // class 126, 32 blocks per page
    const std::size_t sizeClass = blockSize / 16 - 1;
    PageFill fill = FillPages(blockSize, 3);
    const uint32_t current = GcArena::CurrentPageOf(sizeClass) - 1;
    uint32_t victim = UINT32_MAX;
    for (const auto& [page, blocks] : fill.blocksByPage) {
        if (page != current && blocks.size() == GcArena::PageSize / blockSize) victim = page;
    }
    ASSERT_NE(victim, UINT32_MAX);
    std::vector<void*>& victimBlocks = fill.blocksByPage[victim];
    GcArena::Free(victimBlocks[3]);
    EXPECT_TRUE(GcArena::IsOnPartialList(victim));
    GcArena::Free(victimBlocks[7]);
    EXPECT_TRUE(GcArena::IsOnPartialList(victim));

    // Fill the current page; the next blocks come from the partial page,
    // which becomes current, and once its two free blocks are used a fresh
    // page follows.
    std::vector<void*> more;
    void* block = nullptr;
    do {
        block = ArenaAllocate(blockSize);
        more.push_back(block);
    } while (GcArena::PageOf(block) != victim && more.size() < 100);
    ASSERT_EQ(GcArena::PageOf(block), victim);
    EXPECT_EQ(GcArena::CurrentPageOf(sizeClass), victim + 1);
    EXPECT_FALSE(GcArena::IsOnPartialList(victim));
    more.push_back(ArenaAllocate(blockSize));
    EXPECT_EQ(GcArena::PageOf(more.back()), victim);
    EXPECT_EQ((std::set<void*>{more[more.size() - 2], more.back()}),
              (std::set<void*>{victimBlocks[3], victimBlocks[7]}));
    more.push_back(ArenaAllocate(blockSize));
    EXPECT_NE(GcArena::PageOf(more.back()), victim);

    for (void* block : more) GcArena::Free(block);
    for (void* block : fill.all) {
        if (block != victimBlocks[3] && block != victimBlocks[7]) GcArena::Free(block);
    }
}

TEST(GcArenaTest, EmptiedPagesAreKeptUpToThirtyTwoThenGivenBack) {
    constexpr std::size_t blockSize = 2048;  // class 127, 32 blocks per page
    const std::size_t sizeClass = 127;
    PageFill fill = FillPages(blockSize, 45);
    for (void* block : fill.all) std::memset(block, 0xAB, blockSize);
    const uint32_t current = GcArena::CurrentPageOf(sizeClass) - 1;
    const GcArena::State before = GcArena::GetState();

    std::size_t emptied = 0;
    std::vector<void*> kept;
    for (const auto& [page, blocks] : fill.blocksByPage) {
        if (page == current) {
            kept = blocks;
            continue;
        }
        for (void* block : blocks) GcArena::Free(block);
        ++emptied;
        EXPECT_EQ(GcArena::CurrentPageOf(sizeClass), current + 1);
    }
    const GcArena::State after = GcArena::GetState();
    const std::size_t keptEmpty = std::min<std::size_t>(GcArena::EmptyPagesKept, before.emptyPages + emptied);
    EXPECT_EQ(after.emptyPages, keptEmpty);
    EXPECT_EQ(after.decommittedPages, before.decommittedPages + before.emptyPages + emptied - keptEmpty);
    ASSERT_GT(after.decommittedPages, before.decommittedPages);

    // Allocating again takes the kept pages first, then recommits given-back
    // pages, whose memory then reads as zero in full and takes writes.
    std::vector<void*> again;
    std::map<uint32_t, std::size_t> zeroBlocksByPage;
    const std::vector<unsigned char> zeroes(blockSize, 0);
    for (std::size_t i = 0; i < emptied * (GcArena::PageSize / blockSize); ++i) {
        unsigned char* block = static_cast<unsigned char*>(ArenaAllocate(blockSize));
        again.push_back(block);
        if (std::memcmp(block, zeroes.data(), blockSize) == 0) ++zeroBlocksByPage[GcArena::PageOf(block)];
        std::memset(block, 0xCD, blockSize);
    }
    const GcArena::State refilled = GcArena::GetState();
    EXPECT_EQ(refilled.pageCount, after.pageCount);  // no fresh page was needed
    std::size_t zeroPages = 0;
    for (const auto& [page, count] : zeroBlocksByPage) {
        if (count == GcArena::PageSize / blockSize) ++zeroPages;
    }
    EXPECT_GE(zeroPages, after.decommittedPages - before.decommittedPages);
    for (void* block : again) {
        const unsigned char* bytes = static_cast<const unsigned char*>(block);
        EXPECT_TRUE(bytes[0] == 0xCD && bytes[blockSize - 1] == 0xCD);
    }
    for (void* block : again) GcArena::Free(block);
    for (void* block : kept) GcArena::Free(block);
}

TEST(GcArenaTest, ClearMarksZeroesTheBitmapOfPagesInUse) {
    void* block = ArenaAllocate(64);
    GcArenaLayout layout = GcArenaLayout::Published();
    ASSERT_NE(layout.base, 0u);
    const uintptr_t offset = reinterpret_cast<uintptr_t>(block) - layout.base;
    layout.bitmap[offset >> 10] |= uint64_t{1} << ((offset >> 4) & 63);
    EXPECT_TRUE(layout.IsMarkedInBitmap(block));
    GcArena::ClearMarks();
    EXPECT_FALSE(layout.IsMarkedInBitmap(block));
    GcArena::Free(block);
}

TEST(GcArenaTest, ThreadsAllocateAndFreeConcurrently) {
    const int64_t before = GcArena::BytesInUse();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            std::vector<unsigned char*> blocks;
            uint32_t seed = 12345u + static_cast<uint32_t>(t);
            for (int round = 0; round < 20; ++round) {
                for (int i = 0; i < 2000; ++i) {
                    seed = seed * 1664525u + 1013904223u;
                    const std::size_t size = 16 + (seed >> 8) % 2033;
                    unsigned char* block = static_cast<unsigned char*>(ArenaAllocate(size));
                    block[0] = static_cast<unsigned char>(t);
                    block[size - 1] = static_cast<unsigned char>(t);
                    blocks.push_back(block);
                }
                for (unsigned char* block : blocks) {
                    ASSERT_EQ(block[0], static_cast<unsigned char>(t));
                    GcArena::Free(block);
                }
                blocks.clear();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(GcArena::BytesInUse(), before);
}

}  // namespace GcArenaTestsDetail
}  // namespace Veltrane
