#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "base/SwfCaseMapping.h"
#include "tests/display/DisplayObjectPool.h"
#include "display/DisplayObjectContainer.h"
#include "display/MovieClip.h"
#include "display/ShapeObject.h"
#include "display/Stage.h"

namespace Veltrane::Display {
namespace {

// A movie clip whose removal and frame advance run test code.
class ScriptedClip : public MovieClip {
public:
    void OnRemoved() override {
        ++removedCalls;
        parentAtRemoval = parent;
        if (onRemoved) onRemoved(this);
        MovieClip::OnRemoved();
    }
    void AdvanceFrame() override {
        ++advanceCalls;
        if (onAdvance) onAdvance(this);
        MovieClip::AdvanceFrame();
    }

    int removedCalls = 0;
    int advanceCalls = 0;
    DisplayObjectContainer* parentAtRemoval = nullptr;
    std::function<void(ScriptedClip*)> onRemoved;
    std::function<void(ScriptedClip*)> onAdvance;
};

class ContainerFixture : public ::testing::Test {
protected:
    template <typename T>
    T* Make() {
        return pool_.Make<T>();
    }
    ShapeObject* DrawingShape() {
        ShapeObject* shape = Make<ShapeObject>();
        shape->depth = kDrawingShapeDepth;
        return shape;
    }
    ShapeObject* Named(const char16_t* text) {
        ShapeObject* shape = Make<ShapeObject>();
        shape->SetName(std::u16string(text));
        return shape;
    }

private:
    DisplayTesting::DisplayObjectPool pool_;
};

template <typename Fn>
std::string ThrownMessage(Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

using ContainerDepthTest = ContainerFixture;

TEST_F(ContainerDepthTest, AddChildTakesNextFreeDepth) {
    DisplayObjectContainer* empty = Make<DisplayObjectContainer>();
    ShapeObject* first = Make<ShapeObject>();
    empty->AddChild(first);
    EXPECT_EQ(first->depth, 1);

    DisplayObjectContainer* withShape = Make<DisplayObjectContainer>();
    withShape->PlaceChildAtDepth(DrawingShape(), kDrawingShapeDepth);
    ShapeObject* afterShape = Make<ShapeObject>();
    withShape->AddChild(afterShape);
    EXPECT_EQ(afterShape->depth, 1);
    withShape->PlaceChildAtDepth(Make<ShapeObject>(), 5);
    ShapeObject* six = Make<ShapeObject>();
    withShape->AddChild(six);
    EXPECT_EQ(six->depth, 6);
    ShapeObject* seven = Make<ShapeObject>();
    withShape->AddChild(seven);
    EXPECT_EQ(seven->depth, 7);
    EXPECT_EQ(withShape->ScriptChildCount(), 4);
    EXPECT_EQ(withShape->children.size(), 5u);
    EXPECT_EQ(withShape->GetScriptChildAt(0), afterShape);
    EXPECT_EQ(withShape->GetScriptChildIndex(withShape->children[0]), -1);
}

TEST_F(ContainerDepthTest, AddChildFailsWhenTopDepthIsTaken) {
    DisplayObjectContainer* container = Make<DisplayObjectContainer>();
    container->PlaceChildAtDepth(Make<ShapeObject>(), std::numeric_limits<std::int32_t>::max());
    const std::size_t before = container->children.size();
    EXPECT_EQ(ThrownMessage([&] { container->AddChild(Make<ShapeObject>()); }),
              "No free display-list depth is available.");
    EXPECT_EQ(container->children.size(), before);
    EXPECT_THROW(container->AddChild(Make<ShapeObject>()), InvalidOperationException);
}

TEST_F(ContainerDepthTest, PlacingAtOccupiedDepthUnloadsOccupantFirst) {
    DisplayObjectContainer* container = Make<DisplayObjectContainer>();
    ScriptedClip* occupant = Make<ScriptedClip>();
    ShapeObject* newcomer = Make<ShapeObject>();
    container->PlaceChildAtDepth(occupant, 3);
    container->PlaceChildAtDepth(newcomer, 3);
    EXPECT_EQ(occupant->removedCalls, 1);
    EXPECT_EQ(occupant->parentAtRemoval, container);
    EXPECT_EQ(occupant->parent, nullptr);
    EXPECT_EQ(container->children, std::vector<DisplayObject*>{newcomer});
    EXPECT_EQ(*container->depthMap.Find(3), newcomer);
    EXPECT_TRUE(container->frameAdvanceChildren.empty());
}

TEST_F(ContainerDepthTest, PlacementMovesChildBetweenContainers) {
    DisplayObjectContainer* from = Make<DisplayObjectContainer>();
    DisplayObjectContainer* to = Make<DisplayObjectContainer>();
    MovieClip* clip = Make<MovieClip>();
    from->PlaceChildAtDepth(clip, 2);
    to->PlaceChildAtDepth(clip, 9);
    EXPECT_TRUE(from->children.empty());
    EXPECT_TRUE(from->frameAdvanceChildren.empty());
    EXPECT_EQ(from->depthMap.Find(2), nullptr);
    EXPECT_EQ(clip->parent, to);
    EXPECT_EQ(clip->depth, 9);
    EXPECT_EQ(to->frameAdvanceChildren, std::vector<DisplayObject*>{clip});
}

TEST_F(ContainerDepthTest, PlacingAnAncestorInsideIsIgnored) {
    DisplayObjectContainer* outer = Make<DisplayObjectContainer>();
    DisplayObjectContainer* inner = Make<DisplayObjectContainer>();
    outer->AddChild(inner);
    inner->PlaceChildAtDepth(outer, 1);
    inner->AddChild(inner);
    EXPECT_TRUE(inner->children.empty());
    EXPECT_EQ(outer->parent, nullptr);
}

TEST_F(ContainerDepthTest, EqualDepthsKeepInsertionOrder) {
    DisplayObjectContainer* container = Make<DisplayObjectContainer>();
    ShapeObject* a = Make<ShapeObject>();
    ShapeObject* b = Make<ShapeObject>();
    ShapeObject* c = Make<ShapeObject>();
    container->PlaceChildAtDepth(a, 5);
    container->PlaceChildAtDepthUnmapped(b, 5);
    container->PlaceChildAtDepth(c, 2);
    EXPECT_EQ(container->children, (std::vector<DisplayObject*>{c, b, a}));
    EXPECT_EQ(*container->depthMap.Find(5), a);
}

TEST_F(ContainerDepthTest, DepthSwapExchangesDepthsAndClearsClipDepth) {
    DisplayObjectContainer* container = Make<DisplayObjectContainer>();
    MovieClip* low = Make<MovieClip>();
    MovieClip* high = Make<MovieClip>();
    container->PlaceChildAtDepth(low, 1);
    container->PlaceChildAtDepth(high, 4);
    low->clipDepth = 3;
    high->clipDepth = 6;
    container->MoveChildToDepth(low, 4);
    EXPECT_EQ(low->depth, 4);
    EXPECT_EQ(high->depth, 1);
    EXPECT_EQ(low->clipDepth, 0);
    EXPECT_EQ(high->clipDepth, 0);
    EXPECT_EQ(low->scriptTransformed, 1);
    EXPECT_EQ(high->scriptTransformed, 1);
    EXPECT_EQ(container->children, (std::vector<DisplayObject*>{high, low}));
    EXPECT_EQ(container->frameAdvanceChildren, (std::vector<DisplayObject*>{high, low}));
    EXPECT_EQ(*container->depthMap.Find(1), high);

    high->clipDepth = 2;
    container->MoveChildToDepth(high, 10);
    EXPECT_EQ(high->clipDepth, 2);
    EXPECT_EQ(container->depthMap.Find(1), nullptr);
    EXPECT_EQ(container->children, (std::vector<DisplayObject*>{low, high}));
}

TEST_F(ContainerDepthTest, RemoveChildDetachesAndClearsFocusInside) {
    Stage* stage = Make<Stage>();
    MovieClip* clip = Make<MovieClip>();
    MovieClip* inner = Make<MovieClip>();
    stage->AddChild(clip);
    clip->AddChild(inner);
    stage->SetFocus(inner, 0);
    EXPECT_FALSE(stage->RemoveChild(inner));
    EXPECT_FALSE(stage->RemoveChild(nullptr));
    DisplayList::AdvanceFrameStamp(false);
    EXPECT_TRUE(stage->RemoveChild(clip));
    EXPECT_EQ(stage->focusedObject, nullptr);
    EXPECT_EQ(clip->parent, nullptr);
    EXPECT_EQ(clip->placementStamp, DisplayList::frameStamp);
    EXPECT_TRUE(stage->children.empty());
    EXPECT_TRUE(stage->depthMap.Empty());
}

using ContainerIndexTest = ContainerFixture;

TEST_F(ContainerIndexTest, AddChildAtBounds) {
    DisplayObjectContainer* container = Make<DisplayObjectContainer>();
    container->PlaceChildAtDepth(DrawingShape(), kDrawingShapeDepth);
    ShapeObject* a = Make<ShapeObject>();
    ShapeObject* b = Make<ShapeObject>();
    container->AddChildAt(a, 0);
    container->AddChildAt(b, container->ScriptChildCount());
    EXPECT_EQ(container->GetScriptChildAt(1), b);
    EXPECT_EQ(container->children.back(), b);
    EXPECT_EQ(container->scriptOrdered, 1);
    EXPECT_EQ(ThrownMessage([&] { container->AddChildAt(Make<ShapeObject>(), 3); }), "index");
    EXPECT_EQ(ThrownMessage([&] { container->AddChildAt(Make<ShapeObject>(), -1); }), "index");
    EXPECT_THROW(container->AddChildAt(Make<ShapeObject>(), 3), ArgumentOutOfRangeException);
    EXPECT_EQ(container->ScriptChildCount(), 2);
    // A child moved by index keeps its depth but not its map entry elsewhere.
    EXPECT_EQ(container->GetScriptChildIndex(a), 0);
}

TEST_F(ContainerIndexTest, AddingAnAncestorThrowsAndChangesNothing) {
    DisplayObjectContainer* outer = Make<DisplayObjectContainer>();
    DisplayObjectContainer* inner = Make<DisplayObjectContainer>();
    outer->AddChild(inner);
    const std::vector<DisplayObject*> outerChildren = outer->children;
    const std::uint64_t version = inner->childrenVersion;
    for (DisplayObjectContainer* candidate : {outer, inner}) {
        EXPECT_EQ(ThrownMessage([&] { inner->AddChildAt(candidate, 0); }),
                  "A display object cannot contain itself or an ancestor.");
    }
    EXPECT_THROW(inner->AddChildAt(outer, 0), ArgumentException);
    EXPECT_EQ(outer->children, outerChildren);
    EXPECT_TRUE(inner->children.empty());
    EXPECT_EQ(inner->childrenVersion, version);
    EXPECT_EQ(inner->scriptOrdered, 0);
}

TEST_F(ContainerIndexTest, SwapChildrenAtChecksRange) {
    DisplayObjectContainer* container = Make<DisplayObjectContainer>();
    MovieClip* a = Make<MovieClip>();
    ShapeObject* b = Make<ShapeObject>();
    MovieClip* c = Make<MovieClip>();
    container->AddChild(a);
    container->AddChild(b);
    container->AddChild(c);
    const std::uint64_t version = container->childrenVersion;
    container->SwapChildrenAt(7, 7);
    EXPECT_EQ(container->childrenVersion, version);
    EXPECT_EQ(ThrownMessage([&] { container->SwapChildrenAt(0, 3); }),
              "Specified argument was out of the range of valid values.");
    container->SwapChildrenAt(2, 0);
    EXPECT_EQ(container->children, (std::vector<DisplayObject*>{c, b, a}));
    EXPECT_EQ(container->frameAdvanceChildren, (std::vector<DisplayObject*>{c, a}));
    EXPECT_EQ(container->scriptOrdered, 1);
}

TEST_F(ContainerIndexTest, SetChildIndexMovesWithinScriptOrder) {
    DisplayObjectContainer* container = Make<DisplayObjectContainer>();
    ShapeObject* a = Make<ShapeObject>();
    ShapeObject* b = Make<ShapeObject>();
    ShapeObject* c = Make<ShapeObject>();
    container->AddChild(a);
    container->AddChild(b);
    container->AddChild(c);
    const std::uint64_t version = container->childrenVersion;
    container->SetChildIndex(b, 1);
    EXPECT_EQ(container->childrenVersion, version);
    EXPECT_EQ(container->scriptOrdered, 0);
    EXPECT_EQ(ThrownMessage([&] { container->SetChildIndex(a, 3); }), "index");
    container->SetChildIndex(a, 2);
    EXPECT_EQ(container->children, (std::vector<DisplayObject*>{b, c, a}));
    container->SetChildIndex(Make<ShapeObject>(), 0);  // not a child: nothing
    EXPECT_EQ(container->children.size(), 3u);
}

TEST_F(ContainerIndexTest, PlacementAfterIndexChangeGoesBelowNextMappedDepth) {
    DisplayObjectContainer* container = Make<DisplayObjectContainer>();
    ShapeObject* d10 = Make<ShapeObject>();
    ShapeObject* d20 = Make<ShapeObject>();
    ShapeObject* d30 = Make<ShapeObject>();
    container->PlaceChildAtDepth(d10, 10);
    container->PlaceChildAtDepth(d20, 20);
    container->PlaceChildAtDepth(d30, 30);
    container->SetChildIndex(d10, 2);  // script order: d20 d30 d10
    ShapeObject* d15 = Make<ShapeObject>();
    container->PlaceChildAtDepth(d15, 15);
    EXPECT_EQ(container->children, (std::vector<DisplayObject*>{d15, d20, d30, d10}));
    ShapeObject* d25 = Make<ShapeObject>();
    container->PlaceChildAtDepth(d25, 25);
    EXPECT_EQ(container->children, (std::vector<DisplayObject*>{d15, d20, d25, d30, d10}));
    ShapeObject* d99 = Make<ShapeObject>();
    container->PlaceChildAtDepth(d99, 99);
    EXPECT_EQ(container->children.back(), d99);
}

TEST_F(ContainerIndexTest, DrawingShapeUsesRawIndexes) {
    DisplayObjectContainer* container = Make<DisplayObjectContainer>();
    ShapeObject* a = Make<ShapeObject>();
    container->AddChild(a);
    ShapeObject* drawing = DrawingShape();
    container->PlaceChildAtDepth(drawing, kDrawingShapeDepth);
    EXPECT_EQ(container->children.front(), drawing);
    container->SetChildIndex(drawing, 1);
    EXPECT_EQ(container->children, (std::vector<DisplayObject*>{a, drawing}));
    EXPECT_EQ(ThrownMessage([&] { container->SetChildIndex(drawing, 2); }), "index");
    EXPECT_EQ(container->GetScriptChildAt(0), a);
    EXPECT_EQ(container->GetScriptChildAt(1), nullptr);
    EXPECT_EQ(container->GetScriptChildIndex(drawing), -1);
}

TEST_F(ContainerIndexTest, RawInsertChecksRange) {
    DisplayObjectContainer* container = Make<DisplayObjectContainer>();
    MovieClip* clip = Make<MovieClip>();
    EXPECT_EQ(ThrownMessage([&] { container->InsertChildAtIndex(clip, 1); }), "index");
    EXPECT_EQ(ThrownMessage([&] { container->InsertChildAtIndex(clip, -1); }), "index");
    EXPECT_TRUE(container->children.empty());
    EXPECT_TRUE(container->frameAdvanceChildren.empty());
}

TEST_F(ContainerDepthTest, TrackedTreesAreStampedOnChange) {
    DisplayObjectContainer* root = Make<DisplayObjectContainer>();
    ShapeObject* leaf = Make<ShapeObject>();
    DisplayList::treeChangeTrackingCount += 1;
    root->AddChild(leaf);
    const std::uint64_t afterAdd = root->changeStamp;
    EXPECT_EQ(afterAdd, DisplayList::treeChangeCounter);
    root->RemoveChild(leaf);
    EXPECT_EQ(leaf->changeStamp, DisplayList::treeChangeCounter - 1);
    EXPECT_EQ(root->changeStamp, DisplayList::treeChangeCounter);
    DisplayList::treeChangeTrackingCount -= 1;
    const std::uint64_t counter = DisplayList::treeChangeCounter;
    const std::uint64_t version = DisplayList::displayListVersion;
    root->AddChild(leaf);
    EXPECT_EQ(DisplayList::treeChangeCounter, counter);
    EXPECT_EQ(DisplayList::displayListVersion, version + 1);
}

using ContainerNameTest = ContainerFixture;

TEST_F(ContainerNameTest, FirstChildInOrderWins) {
    DisplayObjectContainer* container = Make<DisplayObjectContainer>();
    ShapeObject* first = Named(u"twin");
    ShapeObject* second = Named(u"twin");
    container->AddChild(first);
    container->AddChild(second);
    EXPECT_EQ(container->GetChildByName(u"twin", NameLookupMode::Exact), first);
    container->RemoveChild(second);
    container->AddChild(second);
    EXPECT_EQ(container->GetChildByName(u"twin", NameLookupMode::Exact), first);
    EXPECT_EQ(container->GetChildByName(u"TWIN", NameLookupMode::IgnoreCase), first);
    EXPECT_EQ(container->GetChildByName(u"twin", NameLookupMode::Scan), first);
    // An index kept complete learns about an earlier child with the same name.
    ShapeObject* earlier = Named(u"Twin");
    container->AddChildAt(earlier, 0);
    EXPECT_EQ(container->GetChildByName(u"TWIN", NameLookupMode::IgnoreCase), earlier);
    EXPECT_EQ(container->GetChildByName(u"twin", NameLookupMode::Exact), first);
    ShapeObject* front = Named(u"twin");
    container->PlaceChildAtDepth(front, -5);
    EXPECT_EQ(container->GetChildByName(u"twin", NameLookupMode::Exact), front);
    EXPECT_EQ(container->GetChildByName(u"", NameLookupMode::Exact), nullptr);
    EXPECT_EQ(container->GetChildByName(u"TWIN", NameLookupMode::Exact), nullptr);
    EXPECT_EQ(container->GetChildByNameHashed(u"twin", 0), front);
}

TEST_F(ContainerNameTest, DrawingShapeIsNeverFoundByName) {
    DisplayObjectContainer* container = Make<DisplayObjectContainer>();
    ShapeObject* drawing = DrawingShape();
    drawing->SetName(std::u16string(u"layer"));
    container->PlaceChildAtDepth(drawing, kDrawingShapeDepth);
    for (NameLookupMode mode : {NameLookupMode::Exact, NameLookupMode::IgnoreCase, NameLookupMode::Scan}) {
        EXPECT_EQ(container->GetChildByName(u"layer", mode), nullptr);
    }
}

TEST_F(ContainerNameTest, AddingKeepsCompleteIndexWithoutRebuild) {
    DisplayObjectContainer* container = Make<DisplayObjectContainer>();
    container->AddChild(Named(u"a"));
    container->GetChildByName(u"a", NameLookupMode::Exact);
    ShapeObject* b = Named(u"b");
    container->AddChild(b);
    EXPECT_EQ(container->nameIndexStamp, container->childrenVersion);
    EXPECT_EQ(*container->nameIndex->Find(u"b"), b);
}

using ContainerLifecycleTest = ContainerFixture;

TEST_F(ContainerLifecycleTest, RemovalEndsWhenUnloadHandlersAddChildrenBack) {
    DisplayObjectContainer* container = Make<DisplayObjectContainer>();
    int added = 0;
    ScriptedClip* stubborn = Make<ScriptedClip>();
    stubborn->onRemoved = [&](ScriptedClip* self) {
        // Puts a fresh stubborn sibling back every time it is unloaded.
        ScriptedClip* again = Make<ScriptedClip>();
        again->onRemoved = self->onRemoved;
        ++added;
        container->AddChild(again);
    };
    container->AddChild(stubborn);
    container->AddChild(Make<ShapeObject>());
    container->OnRemoved();
    EXPECT_TRUE(container->children.empty());
    EXPECT_TRUE(container->frameAdvanceChildren.empty());
    EXPECT_TRUE(container->depthMap.Empty());
    EXPECT_GE(added, 1);
    EXPECT_LT(added, 100);
}

TEST_F(ContainerLifecycleTest, RemovalNotifiesEveryChildOnce) {
    Stage* stage = Make<Stage>();
    MovieClip* clip = Make<MovieClip>();
    stage->AddChild(clip);
    ScriptedClip* a = Make<ScriptedClip>();
    ScriptedClip* b = Make<ScriptedClip>();
    clip->AddChild(a);
    clip->AddChild(b);
    // a's handler removes its sibling first.
    a->onRemoved = [&](ScriptedClip*) { clip->RemoveChild(b); };
    stage->SetFocus(a, 0);
    clip->OnRemoved();
    EXPECT_EQ(a->removedCalls, 1);
    EXPECT_EQ(b->removedCalls, 0);
    EXPECT_EQ(a->parent, nullptr);
    EXPECT_EQ(stage->focusedObject, nullptr);
    EXPECT_TRUE(clip->children.empty());
}

TEST_F(ContainerLifecycleTest, KeepChildrenOnlyNotifies) {
    DisplayObjectContainer* container = Make<DisplayObjectContainer>();
    ScriptedClip* a = Make<ScriptedClip>();
    container->AddChild(a);
    DisplayObjectContainer::keepChildrenOnRemove = true;
    container->OnRemoved();
    DisplayObjectContainer::keepChildrenOnRemove = false;
    EXPECT_EQ(a->removedCalls, 1);
    EXPECT_EQ(a->parent, container);
    EXPECT_EQ(container->children.size(), 1u);
}

TEST_F(ContainerLifecycleTest, AdvanceSkipsChildrenAddedOrRemovedDuringThePass) {
    DisplayObjectContainer* container = Make<DisplayObjectContainer>();
    ScriptedClip* a = Make<ScriptedClip>();
    ScriptedClip* b = Make<ScriptedClip>();
    ScriptedClip* c = Make<ScriptedClip>();
    ScriptedClip* late = Make<ScriptedClip>();
    container->AddChild(a);
    container->AddChild(b);
    container->AddChild(c);
    a->onAdvance = [&](ScriptedClip*) {
        container->RemoveChild(b);
        container->AddChildAt(late, 0);
        container->AddChildAt(b, 0);  // re-added: still advanced once
    };
    container->AdvanceFrame();
    EXPECT_EQ(a->advanceCalls, 1);
    EXPECT_EQ(b->advanceCalls, 1);
    EXPECT_EQ(c->advanceCalls, 1);
    EXPECT_EQ(late->advanceCalls, 0);
}

TEST_F(ContainerLifecycleTest, NestedSnapshotsSurviveStackGrowth) {
    DisplayObjectContainer* container = Make<DisplayObjectContainer>();
    std::vector<ScriptedClip*> clips;
    for (int i = 0; i < 40; ++i) {
        ScriptedClip* clip = Make<ScriptedClip>();
        container->AddChild(clip);
        clips.push_back(clip);
    }
    // Each child pushes a big snapshot of its own, growing the shared stack.
    DisplayObjectContainer* wide = Make<DisplayObjectContainer>();
    for (int i = 0; i < 500; ++i) wide->AddChild(Make<MovieClip>());
    for (ScriptedClip* clip : clips)
        clip->onAdvance = [&](ScriptedClip*) {
            FrameAdvanceSnapshot inner = wide->SnapshotFrameAdvanceChildren(wide->frameAdvanceChildren.size());
            EXPECT_EQ(inner.Count(), 500u);
            EXPECT_EQ(inner.At(499), wide->frameAdvanceChildren[499]);
        };
    container->AdvanceFrame();
    for (ScriptedClip* clip : clips) EXPECT_EQ(clip->advanceCalls, 1);
}

// Runs |job| on a thread with a small native stack.
void RunOnSmallStack(std::function<void()> job) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 512 * 1024);
    pthread_t thread;
    auto trampoline = [](void* argument) -> void* {
        (*static_cast<std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, trampoline, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST_F(ContainerLifecycleTest, DeepTreesAdvanceAndUnloadWithoutOverflow) {
    constexpr int kDepth = 20000;
    std::vector<ScriptedClip*> chain;
    ScriptedClip* top = Make<ScriptedClip>();
    chain.push_back(top);
    for (int i = 1; i < kDepth; ++i) {
        ScriptedClip* above = Make<ScriptedClip>();
        above->AddChild(top);
        top = above;
        chain.push_back(top);
    }
    RunOnSmallStack([&] {
        // The first tick places the clips' first frames; the second advances them all.
        top->AdvanceFrame();
        for (ScriptedClip* clip : chain) EXPECT_TRUE(clip->initialised);
        for (ScriptedClip* clip : chain) clip->advanceCalls = 0;
        top->AdvanceFrame();
        top->OnRemoved();
    });
    int advanced = 0;
    int removed = 0;
    for (ScriptedClip* clip : chain) {
        advanced += clip->advanceCalls;
        removed += clip->removedCalls;
        EXPECT_TRUE(clip->children.empty());
    }
    EXPECT_EQ(advanced, kDepth);
    EXPECT_EQ(removed, kDepth);
}

// --- Random sequences of list changes keep every index consistent ---

class ContainerPropertyTest : public ContainerFixture {
protected:
    static bool SameIgnoringCase(const std::u16string& x, const std::u16string& y) {
        return Types::SwfCaseMapping::IgnoreCaseEqual{}(x, y);
    }

    DisplayObject* ExpectedByName(DisplayObjectContainer* c, const std::u16string& text, bool ignoreCase) {
        if (text.empty()) return nullptr;
        for (DisplayObject* child : c->children) {
            if (DisplayObjectContainer::IsDrawingShape(child) || !child->name) continue;
            if (ignoreCase ? SameIgnoringCase(*child->name, text) : *child->name == text) return child;
        }
        return nullptr;
    }

    void CheckInvariants(DisplayObjectContainer* c, const std::vector<DisplayObject*>& pool,
                         const std::vector<std::u16string>& names, int step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        std::vector<DisplayObject*> sorted = c->children;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) << "child listed twice";
        for (DisplayObject* child : c->children) {
            ASSERT_NE(child, nullptr);
            ASSERT_EQ(child->parent, c);
        }
        for (DisplayObject* object : pool) {
            if (object->parent == c) {
                ASSERT_TRUE(std::binary_search(sorted.begin(), sorted.end(), object));
            }
        }
        for (auto& [key, value] : c->depthMap) {
            ASSERT_NE(value, nullptr);
            ASSERT_EQ(value->parent, c);
            ASSERT_EQ(value->depth, key);
        }
        if (!c->scriptOrdered) {
            for (std::size_t i = 1; i < c->children.size(); ++i) {
                ASSERT_LE(c->children[i - 1]->depth, c->children[i]->depth);
            }
        }
        std::vector<DisplayObject*> advancing;
        for (DisplayObject* child : c->children)
            if (child->TakesFrameAdvance()) advancing.push_back(child);
        ASSERT_EQ(c->frameAdvanceChildren, advancing);

        // Drawing shapes are hidden while one is mapped at its depth.
        const bool hidden = c->HasDrawingShape();
        std::int32_t scriptCount = 0;
        for (DisplayObject* child : c->children)
            if (!hidden || !DisplayObjectContainer::IsDrawingShape(child)) ++scriptCount;
        ASSERT_EQ(c->ScriptChildCount(), scriptCount);
        for (std::int32_t i = 0; i < scriptCount; ++i) {
            DisplayObject* child = c->GetScriptChildAt(i);
            ASSERT_NE(child, nullptr);
            if (DisplayObjectContainer::IsDrawingShape(child)) {
                ASSERT_FALSE(hidden);
                ASSERT_EQ(c->GetScriptChildIndex(child), -1);
            } else {
                ASSERT_EQ(c->GetScriptChildIndex(child), i);
            }
        }
        ASSERT_EQ(c->GetScriptChildAt(scriptCount), nullptr);
        ASSERT_EQ(c->GetScriptChildAt(-1), nullptr);

        // An index that claims to be complete must be right before any lookup rebuilds it.
        if (c->nameIndex && c->nameIndexStamp == c->childrenVersion) {
            for (const std::u16string& text : names) {
                if (text.empty()) continue;
                DisplayObject* const* found = c->nameIndex->Find(text);
                ASSERT_EQ(found ? *found : nullptr, ExpectedByName(c, text, false));
            }
        }
        if (c->nameIndexIgnoreCase && c->nameIndexIgnoreCaseStamp == c->childrenVersion) {
            for (const std::u16string& text : names) {
                if (text.empty()) continue;
                DisplayObject* const* found = c->nameIndexIgnoreCase->Find(text);
                ASSERT_EQ(found ? *found : nullptr, ExpectedByName(c, text, true));
            }
        }
        for (const std::u16string& text : names) {
            ASSERT_EQ(c->GetChildByName(text, NameLookupMode::Exact), ExpectedByName(c, text, false));
            ASSERT_EQ(c->GetChildByName(text, NameLookupMode::IgnoreCase), ExpectedByName(c, text, true));
            ASSERT_EQ(c->GetChildByName(text, NameLookupMode::Scan), ExpectedByName(c, text, false));
        }
    }
};

TEST_F(ContainerPropertyTest, RandomEditsKeepDepthScriptAndNameIndexes) {
    std::mt19937 random(20261216u);
    const std::vector<std::u16string> names = {u"", u"a", u"A", u"b", u"hero", u"Hero", u"instance5"};
    for (int trial = 0; trial < 4; ++trial) {
        DisplayObjectContainer* c = Make<DisplayObjectContainer>();
        DisplayObjectContainer* other = Make<DisplayObjectContainer>();
        std::vector<DisplayObject*> pool;
        for (int i = 0; i < 24; ++i) {
            DisplayObject* object;
            switch (i % 4) {
            case 0: object = Make<MovieClip>(); break;
            case 1: object = Make<DisplayObjectContainer>(); break;
            default: object = Make<ShapeObject>(); break;
            }
            if (i % 3 != 0) object->SetName(names[static_cast<std::size_t>(i) % names.size()]);
            pool.push_back(object);
        }
        ShapeObject* drawing = Make<ShapeObject>();
        pool.push_back(drawing);
        auto pick = [&]() { return pool[random() % pool.size()]; };
        auto anyChild = [&]() -> DisplayObject* {
            return c->children.empty() ? pick() : c->children[random() % c->children.size()];
        };
        auto index = [&](std::int32_t limit) { return static_cast<std::int32_t>(random() % (limit + 3)) - 1; };
        auto depth = [&]() { return static_cast<std::int32_t>(random() % 24) - 4; };

        for (int step = 0; step < 1500; ++step) {
            const int op = static_cast<int>(random() % 13);
            try {
                switch (op) {
                case 0: c->PlaceChildAtDepth(pick(), depth()); break;
                case 1: c->AddChild(pick()); break;
                case 2: c->RemoveChild(anyChild()); break;
                case 3: c->AddChildAt(pick(), index(c->ScriptChildCount())); break;
                case 4: c->SetChildIndex(anyChild(), index(c->ScriptChildCount())); break;
                case 5: c->SwapChildrenAt(index(c->ScriptChildCount()), index(c->ScriptChildCount())); break;
                case 6: c->MoveChildToDepth(anyChild(), depth()); break;
                case 7: c->PlaceChildAtDepthUnmapped(pick(), depth()); break;
                case 8: other->AddChild(anyChild()); break;
                case 9: anyChild()->SetName(names[random() % names.size()]); break;
                case 10: c->PlaceChildAtDepth(drawing, kDrawingShapeDepth); break;
                case 11: c->RemoveFromDepthMap(anyChild()); break;
                default:
                    // Lookups between changes keep the indexes complete, so later
                    // additions take the incremental path.
                    c->GetChildByName(names[random() % names.size()], static_cast<NameLookupMode>(random() % 2));
                    break;
                }
            } catch (const ArgumentException&) {
                // Out-of-range indexes are part of the input; the state must still hold.
            }
            CheckInvariants(c, pool, names, step);
            if (HasFatalFailure()) return;
        }
        c->OnRemoved();
        EXPECT_TRUE(c->children.empty());
        for (DisplayObject* object : pool) EXPECT_NE(object->parent, c);
    }
}

}  // namespace
}  // namespace Veltrane::Display
