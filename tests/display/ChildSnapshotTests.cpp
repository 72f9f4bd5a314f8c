#include <gtest/gtest.h>

#include <functional>

#include "base/GcHeap.h"
#include "base/GcRoot.h"
#include "display/DisplayObjectContainer.h"
#include "display/MovieClip.h"

namespace Veltrane::Display {
namespace {

// A clip that runs a callback when it advances and records its destruction.
class WatchedClip : public MovieClip {
public:
    ~WatchedClip() override {
        if (destroyed != nullptr) *destroyed = true;
    }
    void AdvanceFrame() override {
        if (onAdvance) onAdvance();
    }
    bool* destroyed = nullptr;
    std::function<void()> onAdvance;
};

// A frame script that removes a sibling and lets the collector run must not
// free the sibling while the parent's snapshot still lists it.
TEST(ChildSnapshotTest, SnapshotsKeepRemovedChildrenAlive) {
    GcHeap& heap = GcHeap::Instance();
    GcRoot<DisplayObjectContainer> parent(GcNew<DisplayObjectContainer>());
    auto* first = GcNew<WatchedClip>();
    auto* second = GcNew<WatchedClip>();
    bool secondDestroyed = false;
    second->destroyed = &secondDestroyed;
    parent->PlaceChildAtDepth(first, 1);
    parent->PlaceChildAtDepth(second, 2);
    bool secondAdvanced = false;
    second->onAdvance = [&] { secondAdvanced = true; };
    first->onAdvance = [&] {
        parent->RemoveChild(second);
        heap.CollectNow(false);
        EXPECT_FALSE(secondDestroyed) << "listed by the running snapshot";
    };
    parent->AdvanceFrame();
    EXPECT_FALSE(secondAdvanced) << "a removed sibling is skipped";
    EXPECT_FALSE(secondDestroyed);
    // Once the snapshot is gone the sibling is garbage.
    heap.CollectNow(false);
    EXPECT_TRUE(secondDestroyed);
    parent->RemoveChild(first);
}

}  // namespace
}  // namespace Veltrane::Display
