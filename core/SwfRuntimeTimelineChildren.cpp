// The bookkeeping of timeline children. ActionScript 3: the children added
// since the frame phases last looked, and the clips a timeline removed,
// whose pending frame scripts still run once. ActionScript 1/2: the clips
// whose class binding waits for their Construct event, and the onLoad calls
// held until a clip's registered constructor has run.
#include <vector>

#include "core/IMovieClipTimelines.h"
#include "core/SwfMovieContext.h"
#include "core/SwfRuntime.h"
#include "display/MovieClip.h"
#include "tags/SwfCharacter.h"
#include "tags/SwfMovie.h"
#include "tags/SwfPlaceCommand.h"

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

// --- Registered classes and onLoad (ActionScript 1/2) ---

void SwfRuntime::BindTimelineClipClass(Display::MovieClip* parent, Display::MovieClip* clip) {
    if (parent == nullptr || clip == nullptr || !scriptMachines) return;
    SwfMovieContext* context = FindMovieContext(parent->movieId);
    const std::uint16_t id = Display::MovieClip::CharacterIdOf(clip);
    scriptMachines->BindRegisteredClass(context, id, *clip);
    if (scriptMachines->ClassStateOf(*clip) != IScriptMachineHost::ClassState::None) return;
    bool named = false;
    if (context != nullptr && context->movie) {
        const std::u16string* name = context->movie->ExportNames.Find(id);
        named = name != nullptr && !name->empty();
    }
    if (!named && clip->character && clip->character->ClassName) named = !clip->character->ClassName->empty();
    if (!named) return;
    awaitingBinding_.Set(clip, AwaitingBinding{context != nullptr ? context->movieId : parent->movieId, id});
}

bool SwfRuntime::IsOnLoadDue(Display::DisplayObject* target) {
    if (target == nullptr) return false;
    // Only a timeline clip without clip actions of its own can be held.
    Display::MovieClip* clip = target->AsMovieClip();
    if (clip == nullptr || clip->createdByTimeline == 0 || clip->parent == nullptr || clip->isMovieRoot != 0)
        return true;
    if (timelines ? !timelines->ClipActions(*clip).empty() : !clip->clipActions.empty()) return true;
    // Content loaded into the clip brings its own load events.
    if (avm1LoadedContent.ContainsKey(clip)) return true;
    const auto state = scriptMachines ? scriptMachines->ClassStateOf(*clip) : IScriptMachineHost::ClassState::None;
    if (state == IScriptMachineHost::ClassState::Constructed) {
        for (const ClipActionRecord& record : constructQueue_) {
            if (record.kind == ClipActionKind::RegisteredConstructor && record.target == clip) {
                onLoadAfterConstructor_.Add(clip);
                return false;
            }
        }
        return true;
    }
    if (awaitingBinding_.ContainsKey(clip)) onLoadAfterBinding_.Add(clip);
    return false;
}

void* SwfRuntime::CompletePendingConstruction(Display::DisplayObject& target) {
    AwaitingBinding awaiting;
    const bool wasAwaiting = awaitingBinding_.Remove(&target, awaiting);
    const bool loadHeld = onLoadAfterBinding_.Remove(&target);
    Display::MovieClip* clip = target.AsMovieClip();
    if (clip == nullptr || !scriptMachines) return nullptr;
    if (wasAwaiting)
        scriptMachines->BindRegisteredClass(FindMovieContext(awaiting.movieId), awaiting.characterId, *clip);
    void* constructor = scriptMachines->TakeRegisteredConstructor(target);
    // The Load record lands in the action queue, behind the constructor's
    // record in the construct queue.
    if (constructor != nullptr && loadHeld) QueueOnLoad(&target);
    return constructor;
}

void SwfRuntime::ReleaseOnLoadHeldForConstructor(Display::DisplayObject& target) {
    if (!onLoadAfterConstructor_.Remove(&target)) return;
    Display::MovieClip* clip = target.AsMovieClip();
    if (clip != nullptr && clip->removedFromList) return;
    QueueOnLoad(&target);
}

void SwfRuntime::QueueOnLoad(Display::DisplayObject* target) {
    ClipActionRecord record;
    record.kind = ClipActionKind::EventMethod;
    record.target = target;
    record.thisObject = target;
    record.flags = Tags::SwfClipEventFlags::Load;
    record.sequence = ++clipActionSequence_;
    EnqueueClipAction(record);
}

void SwfRuntime::ForgetClassBindingState(Display::DisplayObject* target) {
    awaitingBinding_.Remove(target);
    onLoadAfterConstructor_.Remove(target);
    onLoadAfterBinding_.Remove(target);
}

}  // namespace Veltrane::Core
