// Display object holding children by depth and by script index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Dictionary.h"
#include "base/SwfCaseMapping.h"
#include "display/DisplayObject.h"

namespace Veltrane::Display {

// Depth of a container's drawing-API shape, hidden from script indexes.
inline constexpr std::int32_t kDrawingShapeDepth = -16384;

// Copies children onto the thread's snapshot stack for the lifetime of the
// scope. Entries are read by index because nested snapshots may move the
// stack's storage. The stack is a collector root, so listed objects stay alive.
class FrameAdvanceSnapshot {
public:
    FrameAdvanceSnapshot(const std::vector<DisplayObject*>& source, std::size_t count);
    ~FrameAdvanceSnapshot();
    FrameAdvanceSnapshot(const FrameAdvanceSnapshot&) = delete;
    FrameAdvanceSnapshot& operator=(const FrameAdvanceSnapshot&) = delete;

    std::size_t Count() const { return count_; }
    DisplayObject* At(std::size_t i) const;

private:
    std::size_t start_;
    std::size_t count_;
};

// Frame advances of children made from an AdvanceFrame override: a call runs
// at once while the native stack has room, else from the outermost advance,
// so a deep tree never overflows the stack.
class FrameAdvanceScope {
public:
    FrameAdvanceScope();
    ~FrameAdvanceScope();
    FrameAdvanceScope(const FrameAdvanceScope&) = delete;
    FrameAdvanceScope& operator=(const FrameAdvanceScope&) = delete;

    void Call(DisplayObject* child);
    // Runs the deferred calls when this is the outermost scope.
    void Finish();
};

class DisplayObjectContainer : public DisplayObject {
public:
    using NameIndex = Dictionary<std::u16string, DisplayObject*>;
    using NameIndexIgnoreCase = Dictionary<std::u16string, DisplayObject*, Types::SwfCaseMapping::IgnoreCaseHash,
                                           Types::SwfCaseMapping::IgnoreCaseEqual>;

    DisplayObjectContainer();
    ~DisplayObjectContainer() override;

    void Trace(GcTracer& tracer) override;
    const char* GetClassName() const override;
    bool IsInteractive() const override;
    DisplayObjectContainer* AsContainer() override;
    void InvalidateTransform() override;
    TwipsRect GetLocalBounds() override;
    TwipsRect GetLocalEdgeBounds() override;
    bool HitTestContent(bool shapeFlag, Vector2 stagePoint) override;
    bool HitTestPointer(bool shapeFlag, Vector2 stagePoint) override;
    bool HitTestMask(bool shapeFlag, Vector2 stagePoint) override;
    void AdvanceFrame() override;
    void OnRemoved() override;

    // True for the drawing-API shape of a container.
    static bool IsDrawingShape(const DisplayObject* object);
    bool HasDrawingShape() const;

    // Script indexes (the drawing shape excluded).
    std::int32_t ScriptChildCount() const;
    DisplayObject* GetScriptChildAt(std::int32_t index) const;
    std::int32_t GetScriptChildIndex(const DisplayObject* child) const;

    // Names, looked up as the mode says.
    DisplayObject* GetChildByName(const std::u16string& childName, NameLookupMode mode);
    DisplayObject* GetChildByNameHashed(const std::u16string& childName, std::uint64_t hash);
    void EnsureNameIndex();
    void EnsureNameIndexIgnoreCase();

    // Depth placement (timeline).
    void PlaceChildAtDepth(DisplayObject* child, std::int32_t newDepth);
    void PlaceChildAtDepthUnmapped(DisplayObject* child, std::int32_t newDepth);
    void AddChild(DisplayObject* child);
    void MoveChildToDepth(DisplayObject* child, std::int32_t newDepth);
    void RemoveFromDepthMap(DisplayObject* child);
    // Drops the depth-map entry of |atDepth|; the object stays in the child list.
    void UnmapDepth(std::int32_t atDepth);
    // Inserts before the first child at |atDepth| or deeper; the depth map keeps its object.
    void InsertChildStacked(DisplayObject* child, std::int32_t atDepth);
    bool RemoveChild(DisplayObject* child);

    // Index placement (ActionScript 3).
    void AddChildAt(DisplayObject* child, std::int32_t index);
    void SetChildIndex(DisplayObject* child, std::int32_t index);
    void SwapChildrenAt(std::int32_t index1, std::int32_t index2);
    void InsertChildAtIndex(DisplayObject* child, std::int32_t rawIndex);
    void InsertChildByDepth(DisplayObject* child);

    // Notifications.
    void OnChildAdded(DisplayObject* child);
    void OnChildrenChanged();

    FrameAdvanceSnapshot SnapshotFrameAdvanceChildren(std::size_t count) const;

    // Set by the timeline while it captures a removed subtree: OnRemoved then
    // only notifies the children and keeps them.
    inline static thread_local bool keepChildrenOnRemove = false;

    // --- Fields, in layout order ---
    Dictionary<std::int32_t, DisplayObject*> depthMap;
    std::unique_ptr<NameIndex> nameIndex;
    std::unique_ptr<NameIndexIgnoreCase> nameIndexIgnoreCase;
    std::uint64_t childrenVersion = 0;
    std::uint64_t nameIndexStamp = ~std::uint64_t{0};
    std::uint64_t nameIndexIgnoreCaseStamp = ~std::uint64_t{0};
    std::vector<DisplayObject*> children;
    std::vector<DisplayObject*> frameAdvanceChildren;
    std::uint8_t scriptOrdered = 0;

private:
    // Sets parent, placement stamp and invalidates (no list change).
    void AttachChild(DisplayObject* child);
    // Erases from children and frameAdvanceChildren.
    void EraseFromLists(DisplayObject* child);
    std::int32_t ScriptToRawIndex(std::int32_t scriptIndex) const;
    void DetachDuringRemoval(DisplayObject* child, Stage* stage);
};

}  // namespace Veltrane::Display
