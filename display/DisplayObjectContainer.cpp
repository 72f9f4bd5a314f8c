#include "display/DisplayObjectContainer.h"

#include <algorithm>
#include <limits>

#include "base/Exception.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"
#include "base/StackGuard.h"
#include "display/ShapeObject.h"
#include "display/Stage.h"

namespace Veltrane::Display {

namespace DisplayObjectContainerDetail {

// One thread's stack of child-list snapshots. It is a collector root: a
// script run from a frame advance or an unload notice may drop the last other
// reference to a child that a snapshot still lists.
struct SnapshotStack {
    std::vector<DisplayObject*> entries;
    std::uint32_t rootId = 0;

    SnapshotStack() {
        rootId = GcHeap::Instance().AddRoot([this](GcTracer& tracer) {
            for (DisplayObject* entry : entries) tracer.Mark(entry);
        });
    }
    ~SnapshotStack() { GcHeap::Instance().RemoveRoot(rootId); }
    SnapshotStack(const SnapshotStack&) = delete;
    SnapshotStack& operator=(const SnapshotStack&) = delete;
};
thread_local SnapshotStack frameAdvanceStack;

// Work that deep trees push back to the outermost call instead of recursing
// further once the native stack runs low.
struct DeferredCalls {
    std::int32_t depth = 0;
    std::vector<DisplayObject*> pending;
};
thread_local DeferredCalls deferredAdvances;
thread_local DeferredCalls deferredRemovals;

// Counts the nesting of one kind of call; the outermost one runs the
// deferred calls in Finish.
class DeferredCallScope {
public:
    DeferredCallScope(DeferredCalls& calls, void (*run)(DisplayObject*)) : calls_(calls), run_(run) { ++calls_.depth; }
    ~DeferredCallScope() {
        // Left by an exception: what was deferred is dropped with it.
        if (calls_.depth == 1) calls_.pending.clear();
        --calls_.depth;
    }
    DeferredCallScope(const DeferredCallScope&) = delete;
    DeferredCallScope& operator=(const DeferredCallScope&) = delete;

    // Runs now, or later from the outermost call when the stack is low.
    void Call(DisplayObject* object) {
        if (Core::StackGuard::HasHeadroom())
            run_(object);
        else
            calls_.pending.push_back(object);
    }

    // The outermost call runs the deferred calls; the calls made from here are
    // still nested, so they defer into the same list instead of draining.
    void Finish() {
        if (calls_.depth != 1) return;
        while (!calls_.pending.empty()) {
            DisplayObject* object = calls_.pending.back();
            calls_.pending.pop_back();
            run_(object);
        }
    }

private:
    DeferredCalls& calls_;
    void (*run_)(DisplayObject*);
};

void RunAdvanceFrame(DisplayObject* object) { object->AdvanceFrame(); }
void RunOnRemoved(DisplayObject* object) { object->OnRemoved(); }

// Rounds of unload notifications before children that handlers keep adding
// back are detached without further notification.
constexpr int kMaxRemovalRounds = 8;

template <typename Index>
void RebuildNameIndex(std::unique_ptr<Index>& index, std::uint64_t& stamp, std::uint64_t version,
                      const std::vector<DisplayObject*>& children) {
    if (index && stamp == version) return;
    if (!index)
        index = std::make_unique<Index>();
    else if (index->Count() > 0)
        index->Clear();
    for (DisplayObject* child : children) {
        if (child == nullptr || DisplayObjectContainer::IsDrawingShape(child)) continue;
        if (!child->name || child->name->empty()) continue;
        index->TryAdd(*child->name, child);
    }
    stamp = version;
}

// Keeps a complete index complete after |added| joined the children.
template <typename Index>
void UpdateNameIndexAfterAdd(std::unique_ptr<Index>& index, std::uint64_t& stamp, std::uint64_t oldVersion,
                             std::uint64_t newVersion, DisplayObject* added,
                             const std::vector<DisplayObject*>& children) {
    if (!index) return;
    if (stamp != oldVersion) {
        if (index->Count() > 0) index->Clear();
        return;
    }
    if (DisplayObjectContainer::IsDrawingShape(added) || !added->name || added->name->empty()) {
        stamp = newVersion;
        return;
    }
    DisplayObject** entry = index->Find(*added->name);
    if (entry == nullptr) {
        index->Set(*added->name, added);
        stamp = newVersion;
        return;
    }
    DisplayObject* indexed = *entry;
    for (DisplayObject* child : children) {
        if (child == added) {
            *entry = added;
            stamp = newVersion;
            return;
        }
        if (child == indexed) {
            stamp = newVersion;
            return;
        }
    }
    index->Clear();
}

bool IsSelfOrAncestor(DisplayObject* candidate, const DisplayObject* of) {
    if (candidate == of) return true;
    // Only a container with children can be an ancestor; this spares the walk
    // up a deep tree for the usual placement of a fresh object.
    const DisplayObjectContainer* container = candidate->AsContainer();
    if (container == nullptr || container->children.empty()) return false;
    for (const DisplayObject* node = of->parent; node != nullptr; node = node->parent)
        if (node == candidate) return true;
    return false;
}

}  // namespace DisplayObjectContainerDetail

// ---------------------------------------------------------------------------

FrameAdvanceSnapshot::FrameAdvanceSnapshot(const std::vector<DisplayObject*>& source, std::size_t count)
    : start_(DisplayObjectContainerDetail::frameAdvanceStack.entries.size()), count_(std::min(count, source.size())) {
    std::vector<DisplayObject*>& entries = DisplayObjectContainerDetail::frameAdvanceStack.entries;
    entries.insert(entries.end(), source.begin(), source.begin() + static_cast<std::ptrdiff_t>(count_));
}

FrameAdvanceSnapshot::~FrameAdvanceSnapshot() {
    DisplayObjectContainerDetail::frameAdvanceStack.entries.resize(start_);
}

DisplayObject* FrameAdvanceSnapshot::At(std::size_t i) const {
    return DisplayObjectContainerDetail::frameAdvanceStack.entries[start_ + i];
}

// ---------------------------------------------------------------------------

namespace DisplayObjectContainerDetail {
// The scope FrameAdvanceScope shares with the container's own advance.
thread_local std::vector<std::unique_ptr<DeferredCallScope>> advanceScopes;
}  // namespace DisplayObjectContainerDetail

FrameAdvanceScope::FrameAdvanceScope() {
    DisplayObjectContainerDetail::advanceScopes.push_back(
        std::make_unique<DisplayObjectContainerDetail::DeferredCallScope>(
            DisplayObjectContainerDetail::deferredAdvances, &DisplayObjectContainerDetail::RunAdvanceFrame));
}

FrameAdvanceScope::~FrameAdvanceScope() { DisplayObjectContainerDetail::advanceScopes.pop_back(); }

void FrameAdvanceScope::Call(DisplayObject* child) { DisplayObjectContainerDetail::advanceScopes.back()->Call(child); }

void FrameAdvanceScope::Finish() { DisplayObjectContainerDetail::advanceScopes.back()->Finish(); }

// ---------------------------------------------------------------------------

DisplayObjectContainer::DisplayObjectContainer() = default;

DisplayObjectContainer::~DisplayObjectContainer() = default;

void DisplayObjectContainer::Trace(GcTracer& tracer) {
    DisplayObject::Trace(tracer);
    for (DisplayObject* child : children) tracer.Mark(child);
    for (auto& [key, value] : depthMap) tracer.Mark(value);
}

const char* DisplayObjectContainer::GetClassName() const { return "DisplayObjectContainer"; }
bool DisplayObjectContainer::IsInteractive() const { return true; }
DisplayObjectContainer* DisplayObjectContainer::AsContainer() { return this; }
void DisplayObjectContainer::InvalidateTransform() { DisplayObject::InvalidateTransform(); }

bool DisplayObjectContainer::IsDrawingShape(const DisplayObject* object) {
    return object != nullptr && object->depth == kDrawingShapeDepth &&
           dynamic_cast<const ShapeObject*>(object) != nullptr;
}

bool DisplayObjectContainer::HasDrawingShape() const {
    DisplayObject* const* occupant = depthMap.Find(kDrawingShapeDepth);
    return occupant != nullptr && *occupant != nullptr && dynamic_cast<const ShapeObject*>(*occupant) != nullptr;
}

// ---------------------------------------------------------------------------
// Script indexes

std::int32_t DisplayObjectContainer::ScriptChildCount() const {
    if (!HasDrawingShape()) return static_cast<std::int32_t>(children.size());
    std::int32_t count = 0;
    for (DisplayObject* child : children)
        if (!IsDrawingShape(child)) ++count;
    return count;
}

DisplayObject* DisplayObjectContainer::GetScriptChildAt(std::int32_t index) const {
    if (index < 0) return nullptr;
    if (!HasDrawingShape())
        return static_cast<std::size_t>(index) < children.size() ? children[static_cast<std::size_t>(index)] : nullptr;
    std::int32_t seen = 0;
    for (DisplayObject* child : children) {
        if (IsDrawingShape(child)) continue;
        if (seen == index) return child;
        ++seen;
    }
    return nullptr;
}

std::int32_t DisplayObjectContainer::GetScriptChildIndex(const DisplayObject* child) const {
    if (child == nullptr || IsDrawingShape(child)) return -1;
    const bool skipShapes = HasDrawingShape();
    std::int32_t position = 0;
    for (DisplayObject* entry : children) {
        if (entry == child) return position;
        if (!skipShapes || !IsDrawingShape(entry)) ++position;
    }
    return -1;
}

std::int32_t DisplayObjectContainer::ScriptToRawIndex(std::int32_t scriptIndex) const {
    // Counts like ScriptChildCount, so that every index below the count has a child.
    const bool skipShapes = HasDrawingShape();
    std::int32_t seen = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (skipShapes && IsDrawingShape(children[i])) continue;
        if (seen == scriptIndex) return static_cast<std::int32_t>(i);
        ++seen;
    }
    return static_cast<std::int32_t>(children.size());
}

// ---------------------------------------------------------------------------
// Names

void DisplayObjectContainer::EnsureNameIndex() {
    DisplayObjectContainerDetail::RebuildNameIndex(nameIndex, nameIndexStamp, childrenVersion, children);
}

void DisplayObjectContainer::EnsureNameIndexIgnoreCase() {
    DisplayObjectContainerDetail::RebuildNameIndex(nameIndexIgnoreCase, nameIndexIgnoreCaseStamp, childrenVersion,
                                                   children);
}

DisplayObject* DisplayObjectContainer::GetChildByName(const std::u16string& childName, NameLookupMode mode) {
    if (childName.empty()) return nullptr;
    if (mode == NameLookupMode::Exact) {
        EnsureNameIndex();
        DisplayObject* const* found = nameIndex->Find(childName);
        return found ? *found : nullptr;
    }
    if (mode == NameLookupMode::IgnoreCase) {
        EnsureNameIndexIgnoreCase();
        DisplayObject* const* found = nameIndexIgnoreCase->Find(childName);
        return found ? *found : nullptr;
    }
    for (DisplayObject* child : children) {
        if (child == nullptr || IsDrawingShape(child) || !child->name) continue;
        if (*child->name == childName) return child;
    }
    return nullptr;
}

DisplayObject* DisplayObjectContainer::GetChildByNameHashed(const std::u16string& childName, std::uint64_t) {
    // The index computes the same hash itself; the caller's copy only saves
    // work in the generated code that owns it.
    if (DisplayList::nameLookupMode == NameLookupMode::Exact && !childName.empty()) {
        EnsureNameIndex();
        DisplayObject* const* found = nameIndex->Find(childName);
        return found ? *found : nullptr;
    }
    return GetChildByName(childName, DisplayList::nameLookupMode);
}

// ---------------------------------------------------------------------------
// Notifications

void DisplayObjectContainer::OnChildAdded(DisplayObject* child) {
    const std::uint64_t oldVersion = childrenVersion;
    childrenVersion += 1;
    DisplayList::displayListVersion += 1;
    if (DisplayList::treeChangeTrackingCount > 0) MarkTreeChanged(this);
    DisplayObjectContainerDetail::UpdateNameIndexAfterAdd(nameIndex, nameIndexStamp, oldVersion, childrenVersion, child,
                                                          children);
    DisplayObjectContainerDetail::UpdateNameIndexAfterAdd(nameIndexIgnoreCase, nameIndexIgnoreCaseStamp, oldVersion,
                                                          childrenVersion, child, children);
}

void DisplayObjectContainer::OnChildrenChanged() {
    childrenVersion += 1;
    DisplayList::displayListVersion += 1;
    if (DisplayList::treeChangeTrackingCount > 0) MarkTreeChanged(this);
    if (nameIndex && nameIndex->Count() > 0) nameIndex->Clear();
    if (nameIndexIgnoreCase && nameIndexIgnoreCase->Count() > 0) nameIndexIgnoreCase->Clear();
}

// ---------------------------------------------------------------------------
// List maintenance

void DisplayObjectContainer::InsertChildAtIndex(DisplayObject* child, std::int32_t rawIndex) {
    if (rawIndex < 0 || static_cast<std::size_t>(rawIndex) > children.size())
        throw ArgumentOutOfRangeException("index");
    children.insert(children.begin() + rawIndex, child);
    if (!child->TakesFrameAdvance()) return;
    std::size_t position = 0;
    for (std::int32_t i = 0; i < rawIndex; ++i)
        if (children[static_cast<std::size_t>(i)] != nullptr &&
            children[static_cast<std::size_t>(i)]->TakesFrameAdvance())
            ++position;
    position = std::min(position, frameAdvanceChildren.size());
    frameAdvanceChildren.insert(frameAdvanceChildren.begin() + static_cast<std::ptrdiff_t>(position), child);
}

void DisplayObjectContainer::InsertChildByDepth(DisplayObject* child) {
    if (!scriptOrdered) {
        std::size_t position = children.size();
        while (position > 0 && children[position - 1] != nullptr && child->depth < children[position - 1]->depth)
            --position;
        children.insert(children.begin() + static_cast<std::ptrdiff_t>(position), child);
        if (child->TakesFrameAdvance()) {
            std::size_t slot = frameAdvanceChildren.size();
            while (slot > 0 && child->depth < frameAdvanceChildren[slot - 1]->depth) --slot;
            frameAdvanceChildren.insert(frameAdvanceChildren.begin() + static_cast<std::ptrdiff_t>(slot), child);
        }
        return;
    }
    DisplayObject* next = nullptr;
    for (auto& [key, value] : depthMap) {
        if (value == nullptr || value == child || value->depth <= child->depth) continue;
        if (next == nullptr || value->depth < next->depth) next = value;
    }
    std::int32_t rawIndex = static_cast<std::int32_t>(children.size());
    if (next != nullptr) {
        auto found = std::find(children.begin(), children.end(), next);
        if (found != children.end()) rawIndex = static_cast<std::int32_t>(found - children.begin());
    }
    InsertChildAtIndex(child, rawIndex);
}

void DisplayObjectContainer::EraseFromLists(DisplayObject* child) {
    auto found = std::find(children.begin(), children.end(), child);
    if (found != children.end()) children.erase(found);
    auto advancing = std::find(frameAdvanceChildren.begin(), frameAdvanceChildren.end(), child);
    if (advancing != frameAdvanceChildren.end()) frameAdvanceChildren.erase(advancing);
}

void DisplayObjectContainer::AttachChild(DisplayObject* child) {
    child->parent = this;
    child->placementStamp = DisplayList::frameStamp;
    child->InvalidateTransform();
}

// ---------------------------------------------------------------------------
// Depth placement

void DisplayObjectContainer::PlaceChildAtDepth(DisplayObject* child, std::int32_t newDepth) {
    // An ancestor placed inside its own subtree would make the tree a cycle.
    if (child == nullptr || DisplayObjectContainerDetail::IsSelfOrAncestor(child, this)) return;
    if (DisplayObject** occupantSlot = depthMap.Find(newDepth)) {
        DisplayObject* occupant = *occupantSlot;
        if (occupant != nullptr && occupant != child) {
            occupant->OnRemoved();
            RemoveChild(occupant);
        }
    }
    if (child->parent != nullptr) child->parent->RemoveChild(child);
    AttachChild(child);
    child->depth = newDepth;
    depthMap.Set(newDepth, child);
    InsertChildByDepth(child);
    OnChildAdded(child);
}

void DisplayObjectContainer::PlaceChildAtDepthUnmapped(DisplayObject* child, std::int32_t newDepth) {
    if (child == nullptr || DisplayObjectContainerDetail::IsSelfOrAncestor(child, this)) return;
    if (child->parent != nullptr) child->parent->RemoveChild(child);
    AttachChild(child);
    child->depth = newDepth;
    std::size_t position = 0;
    while (position < children.size() && (children[position] == nullptr || children[position]->depth < newDepth))
        ++position;
    InsertChildAtIndex(child, static_cast<std::int32_t>(position));
    OnChildAdded(child);
}

void DisplayObjectContainer::AddChild(DisplayObject* child) {
    if (child == nullptr) return;
    bool any = false;
    std::int32_t largest = std::numeric_limits<std::int32_t>::min();
    for (auto& [key, value] : depthMap) {
        if (key == kDrawingShapeDepth) continue;
        if (!any || key > largest) largest = key;
        any = true;
    }
    std::int32_t candidate = 1;
    if (any) candidate = largest == std::numeric_limits<std::int32_t>::max() ? largest : largest + 1;
    while (depthMap.ContainsKey(candidate)) {
        if (candidate == std::numeric_limits<std::int32_t>::max())
            throw InvalidOperationException("No free display-list depth is available.");
        ++candidate;
    }
    PlaceChildAtDepth(child, candidate);
}

bool DisplayObjectContainer::RemoveChild(DisplayObject* child) {
    if (child == nullptr || child->parent != this) return false;
    if (Stage* stage = GetStage()) stage->ClearFocusWithin(child);
    EraseFromLists(child);
    RemoveFromDepthMap(child);
    child->parent = nullptr;
    child->placementStamp = DisplayList::frameStamp;
    // Its cached transforms were concatenated with this container's.
    child->InvalidateTransform();
    if (DisplayList::treeChangeTrackingCount > 0) MarkTreeChanged(child);
    OnChildrenChanged();
    return true;
}

void DisplayObjectContainer::RemoveFromDepthMap(DisplayObject* child) {
    if (child == nullptr) return;
    DisplayObject** slot = depthMap.Find(child->depth);
    if (slot != nullptr && *slot == child) depthMap.Remove(child->depth);
}

void DisplayObjectContainer::UnmapDepth(std::int32_t atDepth) {
    if (depthMap.Remove(atDepth)) OnChildrenChanged();
}

void DisplayObjectContainer::InsertChildStacked(DisplayObject* child, std::int32_t atDepth) {
    if (child == nullptr || DisplayObjectContainerDetail::IsSelfOrAncestor(child, this)) return;
    if (child->parent != nullptr) child->parent->RemoveChild(child);
    AttachChild(child);
    child->depth = atDepth;
    std::size_t position = 0;
    while (position < children.size() && (children[position] == nullptr || children[position]->depth < atDepth))
        ++position;
    InsertChildAtIndex(child, static_cast<std::int32_t>(position));
    OnChildAdded(child);
}

void DisplayObjectContainer::MoveChildToDepth(DisplayObject* child, std::int32_t newDepth) {
    if (child == nullptr || child->parent != this || child->depth == newDepth) return;
    const std::int32_t oldDepth = child->depth;
    DisplayObject* occupant = nullptr;
    if (DisplayObject** slot = depthMap.Find(newDepth)) occupant = *slot;
    RemoveFromDepthMap(child);
    EraseFromLists(child);
    if (occupant != nullptr && occupant != child) {
        depthMap.Remove(newDepth);
        EraseFromLists(occupant);
        child->clipDepth = 0;
        occupant->clipDepth = 0;
        occupant->depth = oldDepth;
        occupant->scriptTransformed = 1;
        depthMap.Set(oldDepth, occupant);
        InsertChildByDepth(occupant);
    }
    child->depth = newDepth;
    child->scriptTransformed = 1;
    depthMap.Set(newDepth, child);
    InsertChildByDepth(child);
    OnChildrenChanged();
}

// ---------------------------------------------------------------------------
// Index placement

void DisplayObjectContainer::AddChildAt(DisplayObject* child, std::int32_t index) {
    if (child == nullptr) return;
    if (DisplayObjectContainerDetail::IsSelfOrAncestor(child, this))
        throw ArgumentException("A display object cannot contain itself or an ancestor.");
    if (IsDrawingShape(child)) {
        if (index < 0 || static_cast<std::size_t>(index) > children.size()) throw ArgumentOutOfRangeException("index");
        if (child->parent == this) {
            EraseFromLists(child);
            index = std::min(index, static_cast<std::int32_t>(children.size()));
        } else {
            if (child->parent != nullptr) child->parent->RemoveChild(child);
            AttachChild(child);
        }
        scriptOrdered = 1;
        InsertChildAtIndex(child, index);
        OnChildrenChanged();
        return;
    }
    std::int32_t count = ScriptChildCount();
    if (index < 0 || index > count) throw ArgumentOutOfRangeException("index");
    if (child->parent == this) {
        EraseFromLists(child);
        count = ScriptChildCount();
        index = std::min(index, count);
    } else {
        if (child->parent != nullptr) child->parent->RemoveChild(child);
        AttachChild(child);
    }
    scriptOrdered = 1;
    const std::int32_t rawIndex = children.empty() ? 0 : ScriptToRawIndex(index);
    InsertChildAtIndex(child, rawIndex);
    OnChildrenChanged();
}

void DisplayObjectContainer::SetChildIndex(DisplayObject* child, std::int32_t index) {
    if (child == nullptr || child->parent != this) return;
    if (IsDrawingShape(child)) {
        if (index < 0 || static_cast<std::size_t>(index) >= children.size()) throw ArgumentOutOfRangeException("index");
        if (children[static_cast<std::size_t>(index)] == child) return;
        AddChildAt(child, index);
        return;
    }
    if (index < 0 || index >= ScriptChildCount()) throw ArgumentOutOfRangeException("index");
    if (GetScriptChildAt(index) == child) return;
    AddChildAt(child, index);
}

void DisplayObjectContainer::SwapChildrenAt(std::int32_t index1, std::int32_t index2) {
    if (index1 == index2) return;
    const std::int32_t count = ScriptChildCount();
    if (index1 < 0 || index1 >= count || index2 < 0 || index2 >= count)
        throw ArgumentOutOfRangeException("Specified argument was out of the range of valid values.");
    std::int32_t raw1 = ScriptToRawIndex(index1);
    std::int32_t raw2 = ScriptToRawIndex(index2);
    if (raw1 == raw2) return;
    if (raw1 > raw2) std::swap(raw1, raw2);
    DisplayObject* first = children[static_cast<std::size_t>(raw1)];
    DisplayObject* second = children[static_cast<std::size_t>(raw2)];
    std::swap(children[static_cast<std::size_t>(raw1)], children[static_cast<std::size_t>(raw2)]);
    // Both leave the advance list, then return at their new positions,
    // lower position first so that each count sees the entries before it.
    for (DisplayObject* object : {first, second}) {
        auto found = std::find(frameAdvanceChildren.begin(), frameAdvanceChildren.end(), object);
        if (found != frameAdvanceChildren.end()) frameAdvanceChildren.erase(found);
    }
    for (std::int32_t raw : {raw1, raw2}) {
        DisplayObject* object = children[static_cast<std::size_t>(raw)];
        if (object == nullptr || !object->TakesFrameAdvance()) continue;
        std::size_t position = 0;
        for (std::int32_t i = 0; i < raw; ++i)
            if (children[static_cast<std::size_t>(i)] != nullptr &&
                children[static_cast<std::size_t>(i)]->TakesFrameAdvance())
                ++position;
        position = std::min(position, frameAdvanceChildren.size());
        frameAdvanceChildren.insert(frameAdvanceChildren.begin() + static_cast<std::ptrdiff_t>(position), object);
    }
    scriptOrdered = 1;
    OnChildrenChanged();
}

// ---------------------------------------------------------------------------
// Frame advance and removal

FrameAdvanceSnapshot DisplayObjectContainer::SnapshotFrameAdvanceChildren(std::size_t count) const {
    return FrameAdvanceSnapshot(frameAdvanceChildren, count);
}

void DisplayObjectContainer::AdvanceFrame() {
    DisplayObjectContainerDetail::DeferredCallScope scope(DisplayObjectContainerDetail::deferredAdvances,
                                                          &DisplayObjectContainerDetail::RunAdvanceFrame);
    {
        const FrameAdvanceSnapshot snapshot(frameAdvanceChildren, frameAdvanceChildren.size());
        for (std::size_t i = 0; i < snapshot.Count(); ++i) {
            DisplayObject* child = snapshot.At(i);
            if (child != nullptr && child->parent == this) scope.Call(child);
        }
    }
    scope.Finish();
}

void DisplayObjectContainer::DetachDuringRemoval(DisplayObject* child, Stage* stage) {
    if (stage != nullptr) stage->ClearFocusWithin(child);
    RemoveFromDepthMap(child);
    child->parent = nullptr;
    child->placementStamp = DisplayList::frameStamp;
    child->InvalidateTransform();
    if (DisplayList::treeChangeTrackingCount > 0) MarkTreeChanged(child);
    OnChildrenChanged();
}

void DisplayObjectContainer::OnRemoved() {
    DisplayObjectContainerDetail::DeferredCallScope scope(DisplayObjectContainerDetail::deferredRemovals,
                                                          &DisplayObjectContainerDetail::RunOnRemoved);
    if (Stage* stage = GetStage()) stage->ClearFocusWithin(this);

    if (keepChildrenOnRemove) {
        {
            const FrameAdvanceSnapshot snapshot(children, children.size());
            for (std::size_t i = 0; i < snapshot.Count(); ++i) {
                DisplayObject* child = snapshot.At(i);
                if (child != nullptr && child->parent == this) scope.Call(child);
            }
        }
        scope.Finish();
        return;
    }

    for (int round = 0; !children.empty(); ++round) {
        const FrameAdvanceSnapshot snapshot(children, children.size());
        // Unload handlers that keep adding children back would make this loop
        // endless; past the last round the rest leaves without notification.
        const bool notify = round < DisplayObjectContainerDetail::kMaxRemovalRounds;
        for (std::size_t i = 0; i < snapshot.Count(); ++i) {
            DisplayObject* child = snapshot.At(i);
            if (child == nullptr || child->parent != this) continue;
            if (notify) scope.Call(child);
            if (child->parent == this) DetachDuringRemoval(child, GetStage());
        }
        std::erase_if(children, [this](DisplayObject* c) { return c == nullptr || c->parent != this; });
        std::erase_if(frameAdvanceChildren, [this](DisplayObject* c) { return c == nullptr || c->parent != this; });
    }
    frameAdvanceChildren.clear();
    depthMap.Clear();
    OnChildrenChanged();
    scope.Finish();
}

}  // namespace Veltrane::Display
