#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "base/GcArena.h"
#include "base/GcHeap.h"
#include "base/Profiler.h"

namespace Veltrane::ProfilerHeapTests {

struct CensusSmall : GcObject {
    unsigned char payload[40] = {};
};

struct CensusLarge : GcObject {
    unsigned char payload[5000] = {};
};

// Never registered with a size, so the census counts it as 0.
struct CensusUnregistered : GcObject {
    unsigned char payload[64] = {};
};

TEST(ProfilerHeapTest, CensusSumsRegisteredInstanceSizes) {
    GcHeap& heap = GcHeap::Instance();
    heap.CollectNow(false);
    const int64_t before = Profiler::GetMonoHeapSizeLong();
    std::vector<GcObject*> objects;
    for (int i = 0; i < 10; ++i) objects.push_back(GcNew<CensusSmall>());
    for (int i = 0; i < 3; ++i) objects.push_back(GcNew<CensusLarge>());
    GcObject* unregistered = new CensusUnregistered();
    heap.Register(unregistered);
    const int64_t after = Profiler::GetMonoHeapSizeLong();
    EXPECT_EQ(after - before, static_cast<int64_t>(10 * sizeof(CensusSmall) + 3 * sizeof(CensusLarge)));
    // Nothing references them: the next collection takes them away again.
    heap.CollectNow(false);
    heap.CollectNow(false);
    EXPECT_EQ(Profiler::GetMonoHeapSizeLong(), before);
}

TEST(ProfilerHeapTest, HeapBytesCountMallocAndArena) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own figures";
#endif
    const int64_t before = Profiler::GetHeapBytesInUse();
    EXPECT_GE(before, GcArena::BytesInUse());
    constexpr size_t kBlock = 8u << 20;
    std::unique_ptr<char[]> block(new char[kBlock]);
    // A volatile store keeps the compiler from leaving the allocation out.
    volatile char* keep = block.get();
    keep[kBlock - 1] = 1;
    const int64_t withBlock = Profiler::GetHeapBytesInUse();
    EXPECT_GE(withBlock - before, static_cast<int64_t>(kBlock));
    EXPECT_LE(withBlock - before, static_cast<int64_t>(kBlock) + (1 << 20));
    block.reset();
    EXPECT_LT(Profiler::GetHeapBytesInUse(), withBlock);
}

}  // namespace Veltrane::ProfilerHeapTests
