// The ActionScript 3 bookkeeping of timeline children: the children added
// since the frame phases last looked, and the clips a timeline removed,
// whose pending frame scripts still run once.
#include <vector>

#include "core/SwfRuntime.h"
#include "display/MovieClip.h"

namespace Veltrane::Core {

namespace {

// The child and its descendants leave both tables, depth first; stops once
// nothing is left among the added children.
void ForgetSubtree(Display::DisplayObject* child, Dictionary<Display::DisplayObject*, std::uint64_t>& added,
                   HashSet<Display::DisplayObject*>& pending) {
    std::vector<Display::DisplayObject*> stack;
    if (Display::DisplayObjectContainer* container = child->AsContainer())
        stack.assign(container->children.rbegin(), container->children.rend());
    while (!stack.empty() && added.Count() > 0) {
        Display::DisplayObject* object = stack.back();
        stack.pop_back();
        if (object == nullptr) continue;
        pending.Remove(object);
        added.Remove(object);
        if (Display::DisplayObjectContainer* container = object->AsContainer())
            stack.insert(stack.end(), container->children.rbegin(), container->children.rend());
    }
}

}  // namespace

void SwfRuntime::OnTimelineChildAdded(Display::MovieClip* parent, Display::DisplayObject* child) {
    if (child == nullptr || child->parent != parent || !IsAvm2Object(parent)) return;
    if (addedChildren.ContainsKey(child)) return;
    if (!child->name) {
        std::u16string name = scriptMachines->NextInstanceName();
        if (!name.empty()) child->SetName(name);
    }
    addedChildren.Set(child, ++addedOrder_);
}

void SwfRuntime::OnTimelineChildRemoved(Display::MovieClip* parent, Display::DisplayObject* child) {
    if (child == nullptr || child->parent != parent || !IsAvm2Object(parent)) return;
    pendingConstruct.Remove(child);
    if (addedChildren.Remove(child)) {
        if (addedChildren.Count() > 0) ForgetSubtree(child, addedChildren, pendingConstruct);
        return;
    }
    scriptMachines->DispatchRemoved(*child);
    if (child->parent == parent) scriptMachines->AssignTimelineInstanceName(*parent, *child);
    if (Display::MovieClip* clip = child->AsMovieClip()) removedClips_.push_back(clip);
}

void SwfRuntime::RunRemovedClipScripts() {
    if (!scriptMachines) return;
    std::vector<Display::MovieClip*> removed;
    removed.swap(removedClips_);
    for (Display::MovieClip* clip : removed) {
        if (clip->parent == nullptr) scriptMachines->RunFrameScriptsTree(*clip);
    }
    // A nested call leaves the hand-over to the outer one.
    if (!parentlessScratch_.empty()) return;
    for (;;) {
        std::vector<Display::DisplayObject*> handed = scriptMachines->TakeParentlessAwaitingScripts();
        for (Display::DisplayObject* object : handed) {
            if (object != nullptr && object->parent == nullptr) parentlessScratch_.push_back(object);
        }
        if (parentlessScratch_.empty()) break;
        for (std::size_t i = 0; i < parentlessScratch_.size(); ++i) {
            Display::DisplayObject* object = parentlessScratch_[i];
            if (object->parent == nullptr) scriptMachines->RunFrameScriptsTree(*object);
        }
        parentlessScratch_.clear();
    }
}

}  // namespace Veltrane::Core
