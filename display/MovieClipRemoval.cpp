// Timeline removal: the notices in their fixed order, AVM1 deferral while
// unload handlers are pending, and the Unload event on removed subtrees.
#include "display/MovieClip.h"
#include "display/MovieClipHost.h"
#include "display/Stage.h"

namespace Veltrane::Display {

namespace MovieClipRemovalDetail {

// Restores a value when the scope ends, also on exceptions.
template <typename T>
struct Restore {
    T& slot;
    T saved;
    explicit Restore(T& s) : slot(s), saved(s) {}
    ~Restore() { slot = saved; }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;
};

void ClearMaskOwner(DisplayObject* child) {
    DisplayObject* owner = child->maskOwner;
    if (owner != nullptr && owner->mask == child) owner->SetMask(nullptr);
}

}  // namespace MovieClipRemovalDetail

bool MovieClip::RemoveTimelineChild(DisplayObject* child) {
    if (child == nullptr || child->parent != this) return false;
    {
        MovieClipRemovalDetail::Restore<std::int32_t> restore(reportedFrameOverride);
        if (previousFrame >= 0) reportedFrameOverride = previousFrame;
        if (IMovieClipTimelineLifecycleHost* lifecycle = Companions().timelineLifecycle)
            lifecycle->TimelineChildRemoved(this, child);
    }
    if (child->parent != this) return true;
    MovieClip* clip = child->AsMovieClip();
    if (clip != nullptr && collectRemoved) removedDuringGoto.push_back(clip);
    if (clip != nullptr && !clip->removalDeferred && clip->host != nullptr) {
        if (IMovieClipAvm1RemovalHost* removal = clip->host->Companions().avm1Removal) {
            if (removal->TryDeferRemoval(clip, false)) {
                if (loopingBack) clip->enterFrameWhileDeferred = true;
                return true;
            }
        }
    }
    MovieClipRemovalDetail::ClearMaskOwner(child);
    {
        MovieClipRemovalDetail::Restore<bool> restore(removalUnderTrackedSubtree);
        IMovieClipRemovedSubtreeHost* subtree = Companions().removedSubtree;
        removalUnderTrackedSubtree = subtree != nullptr && subtree->TracksRemovedSubtree(this);
        child->OnRemoved();
    }
    return RemoveChild(child);
}

bool MovieClip::TryDeferRemoval(bool alreadyMoved) {
    if (removalDeferred || host == nullptr) return false;
    IMovieClipAvm1RemovalHost* removal = Companions().avm1Removal;
    return removal != nullptr && removal->TryDeferRemoval(this, alreadyMoved);
}

void MovieClip::OnRemoved() {
    if (scriptHooks != nullptr) scriptHooks->CaptureRemovedPath();
    RaiseUnloadRecursive(this);
    if (Stage* stage = GetStage()) stage->ClearFocusWithin(this);
    removedFromList = true;
    IMovieClipExecutionListHost* list = Companions().executionList;
    if (list != nullptr && list->IsExecutionListActive()) MovieClipRemovalDetail::ClearMaskOwner(this);
    DisplayObjectContainer::OnRemoved();
    if (pendingUnloadCount <= 0 && scriptHooks != nullptr) scriptHooks->ReleaseRemovedClip();
}

void MovieClip::RaiseUnloadRecursive(DisplayObject* object) {
    if (object == nullptr) return;
    if (MovieClip* clip = object->AsMovieClip(); clip != nullptr && clip->unloadRaised) return;
    // Children before their parent, each clip once; an explicit stack keeps deep
    // trees off the native stack. Each level lists its children on the traced
    // snapshot stack before any handler runs.
    struct Level {
        DisplayObject* object;
        std::unique_ptr<FrameAdvanceSnapshot> snapshot;
        std::size_t next = 0;
    };
    auto open = [](DisplayObject* node) {
        Level level{node, nullptr};
        if (DisplayObjectContainer* container = node->AsContainer())
            level.snapshot = std::make_unique<FrameAdvanceSnapshot>(container->children, container->children.size());
        return level;
    };
    std::vector<Level> stack;
    stack.push_back(open(object));
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.snapshot && level.next < level.snapshot->Count()) {
            DisplayObject* child = level.snapshot->At(level.next++);
            if (child == nullptr) continue;
            if (MovieClip* clip = child->AsMovieClip(); clip != nullptr && clip->unloadRaised) continue;
            stack.push_back(open(child));
            continue;
        }
        DisplayObject* done = level.object;
        stack.pop_back();
        MovieClip* clip = done->AsMovieClip();
        if (clip != nullptr && !clip->unloadRaised) {
            clip->unloadRaised = true;
            if (clip->host != nullptr) clip->host->RaiseClipEvent(clip, static_cast<std::uint32_t>(ClipEvent::Unload));
        }
    }
}

void MovieClip::MarkRemovedRecursive() {
    std::vector<MovieClip*> pending{this};
    while (!pending.empty()) {
        MovieClip* clip = pending.back();
        pending.pop_back();
        clip->unloadRaised = true;
        for (DisplayObject* child : clip->children)
            if (MovieClip* inner = child != nullptr ? child->AsMovieClip() : nullptr) pending.push_back(inner);
    }
}

}  // namespace Veltrane::Display
