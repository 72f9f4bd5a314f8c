// Display-host operations the timelines call on the runtime: the deferred
// removal of ActionScript 1/2 clips whose unload handlers still have to run.
#include "base/StackGuard.h"
#include "core/SwfRuntime.h"
#include "display/MovieClip.h"
#include "display/ShapeObject.h"

namespace Veltrane::Core {

namespace {

constexpr std::int32_t kBackgroundShapeDepth = -16384;

}  // namespace

std::int32_t SwfRuntime::UnloadHandlerCount(Display::MovieClip* clip) const {
    return clip != nullptr && scriptMachines ? scriptMachines->CountUnloadHandlers(*clip) : 0;
}

bool SwfRuntime::SubtreeHasUnloadHandlerScripts(Display::DisplayObject* object) const {
    std::vector<Display::DisplayObject*> pending{object};
    while (!pending.empty()) {
        Display::DisplayObject* current = pending.back();
        pending.pop_back();
        if (current == nullptr) continue;
        if (Display::MovieClip* clip = current->AsMovieClip(); clip != nullptr && UnloadHandlerCount(clip) > 0)
            return true;
        if (Display::DisplayObjectContainer* container = current->AsContainer())
            pending.insert(pending.end(), container->children.begin(), container->children.end());
    }
    return false;
}

bool SwfRuntime::TakeAwayChildrenForUnload(Display::MovieClip* clip) {
    // Too deep to look further: keep what is left, which only delays its removal.
    if (!StackGuard::HasHeadroom()) return true;
    std::vector<Display::DisplayObject*> children = clip->children;
    std::size_t keepFrom = children.size();
    for (std::size_t i = 0; i < children.size(); ++i) {
        Display::MovieClip* child = children[i]->AsMovieClip();
        if (child == nullptr) continue;
        const bool keptInside = TakeAwayChildrenForUnload(child);
        if (UnloadHandlerCount(child) > 0 || keptInside) {
            keepFrom = i;
            break;
        }
    }
    for (std::size_t i = 0; i < keepFrom; ++i) {
        Display::DisplayObject* child = children[i];
        if (child->parent != clip) continue;
        if (dynamic_cast<Display::ShapeObject*>(child) != nullptr && child->depth == kBackgroundShapeDepth) continue;
        child->OnRemoved();
        clip->RemoveChild(child);
    }
    return keepFrom < children.size();
}

bool SwfRuntime::DeferAvm1Removal(Display::MovieClip* clip, bool keepDepth) {
    if (clip == nullptr || !scriptMachines || !scriptMachines->HasAvm1() || clip->parent == nullptr ||
        clip->isMovieRoot != 0 || clip->loadedMovieRoot != 0)
        return false;
    if (scriptMachines->HasAvm2()) {
        bool inside = false;
        for (Display::DisplayObject* o = clip; o != nullptr && !inside; o = o->parent) {
            Display::MovieClip* c = o->AsMovieClip();
            inside = c != nullptr && c->isAvm1RootInAvm2;
        }
        if (!inside) return false;
    }
    Display::DisplayObjectContainer* parent = clip->parent;
    Display::MovieClip::RaiseUnloadRecursive(clip);
    if (!SubtreeHasUnloadHandlerScripts(clip) || clip->parent != parent) return false;
    // Out of the way of the depths scripts and timelines use. A clip already
    // at a negative depth stays there: -(depth + 1) would bring it back among
    // them and swap it with whatever lives there.
    if (!keepDepth && clip->depth >= 0) parent->MoveChildToDepth(clip, -(clip->depth + 1));
    clip->unloadPending = true;
    DeferRemoval(clip);
    TakeAwayChildrenForUnload(clip);
    std::vector<Display::DisplayObject*> pending{clip};
    while (!pending.empty()) {
        Display::DisplayObject* current = pending.back();
        pending.pop_back();
        if (Display::MovieClip* c = current->AsMovieClip()) c->pendingUnloadCount = UnloadHandlerCount(c) > 0 ? 1 : 0;
        if (Display::DisplayObjectContainer* container = current->AsContainer())
            pending.insert(pending.end(), container->children.begin(), container->children.end());
    }
    return true;
}

}  // namespace Veltrane::Core
