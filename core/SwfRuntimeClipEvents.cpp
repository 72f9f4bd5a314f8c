// Clip events of ActionScript 1/2 movies turned into queued records. Three
// queues (Initialize, Construct, everything else); the drain always takes
// from the first non-empty one, so a record queued while draining runs before
// waiting records of later queues.
#include <algorithm>
#include "core/IMovieClipTimelines.h"
#include "core/SwfRuntime.h"
#include "display/ButtonObject.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "parsing/SwfHeader.h"
#include "tags/SwfMovie.h"
#include "tags/SwfPlaceCommand.h"

namespace Veltrane::Core {

namespace {

namespace Flags = Tags::SwfClipEventFlags;

bool HasEventMethod(std::uint32_t flag) {
    return flag != 0 && flag <= Flags::Construct && flag != Flags::Initialize && flag != Flags::KeyPress;
}

}  // namespace

void SwfRuntime::EnqueueClipAction(const ClipActionRecord& record) {
    if (record.flags == Flags::Initialize)
        initializeQueue_.push_back(record);
    else if (record.flags == Flags::Construct)
        constructQueue_.push_back(record);
    else
        actionQueue_.push_back(record);
}

bool SwfRuntime::TakeNextClipAction(ClipActionRecord& record) {
    for (auto* queue : {&initializeQueue_, &constructQueue_, &actionQueue_}) {
        if (!queue->empty()) {
            record = queue->front();
            queue->pop_front();
            return true;
        }
    }
    return false;
}

std::size_t SwfRuntime::PendingClipActionCount() const {
    return initializeQueue_.size() + constructQueue_.size() + actionQueue_.size();
}

void SwfRuntime::RaiseClipEvent(Display::DisplayObject* target, std::uint32_t flag, bool skipClipActions) {
    if (target == nullptr || flag == 0) return;
    const bool avm1 = scriptMachines && scriptMachines->HasAvm1();
    const bool avm2 = scriptMachines && scriptMachines->HasAvm2();
    // Without an ActionScript 1/2 machine only the notification records act.
    if (flag == Flags::EnterFrame && !avm1 && !clipEventRaised.HasHandlers()) return;
    if (avm1 && !avm2) {
        // Objects inside a button's hit area get no clip events.
        Display::DisplayObject* below = target;
        for (Display::DisplayObject* up = target->parent; up != nullptr; below = up, up = up->parent) {
            Display::ButtonObject* button = up->AsButton();
            if (button != nullptr && button->states[Display::ButtonObject::kHitState] == below) return;
        }
    }

    // Unload records that count a deferred removal down as they run.
    std::int32_t unloadRecords = 0;
    auto queue = [this, target, flag, &unloadRecords](ClipActionKind kind,
                                                      std::shared_ptr<std::vector<std::uint8_t>> actions, void* extra) {
        if (flag == Flags::Unload && (kind == ClipActionKind::ClipActions || kind == ClipActionKind::EventMethod))
            ++unloadRecords;
        ClipActionRecord record;
        record.kind = kind;
        record.target = target;
        record.thisObject = target;
        record.actions = std::move(actions);
        record.flags = flag;
        record.extra = extra;
        record.sequence = ++clipActionSequence_;
        EnqueueClipAction(record);
    };

    std::int32_t unloadHandlers = 0;
    if (flag == Flags::Unload) {
        const std::int32_t handlers = scriptMachines ? scriptMachines->CountUnloadHandlers(*target) : 0;
        unloadHandlers = handlers;
        pendingUnloads_.GetOrAdd(target) += handlers;
        unloadedObjects_.Add(target);
        ForgetClassBindingState(target);
        if (scriptMachines) scriptMachines->ForgetUnloadedClip(*target);
    }

    void* constructor = nullptr;
    bool deferredBinding = false;
    if (flag == Flags::Construct) {
        Display::MovieClip* clip = target->AsMovieClip();
        Display::MovieClip* parentClip = target->parent != nullptr ? target->parent->AsMovieClip() : nullptr;
        if (clip != nullptr && target->createdByTimeline != 0 && parentClip != nullptr && timelines &&
            timelines->CurrentFrameIndex(*parentClip) > 0 && timelines->ClipActions(*target).empty() &&
            ObjectSwfVersion(target) >= 6)
            clip->constructPending = true;
    }
    if (flag == Flags::Construct && scriptMachines) {
        constructor = scriptMachines->TakeRegisteredConstructor(*target);
        if (constructor != nullptr) {
            queue(ClipActionKind::RegisterPrototype, nullptr, constructor);
        } else if (WaitsForClassBinding(target)) {
            deferredBinding = true;
            queue(ClipActionKind::DeferredClassBinding, nullptr, nullptr);
        }
    }

    if (!skipClipActions && timelines) {
        for (const auto& block : timelines->ClipActions(*target)) {
            if (block && (block->Events & flag) != 0 && block->Actions)
                queue(ClipActionKind::ClipActions, block->Actions, nullptr);
        }
    }

    if (HasEventMethod(flag) && ObjectSwfVersion(target) >= 6) {
        bool dispatch = true;
        if (flag == Flags::Load)
            dispatch = scriptMachines && IsOnLoadDue(target);
        else if (flag == Flags::KeyDown || flag == Flags::KeyUp)
            dispatch = stage != nullptr && stage->focusedObject == target;
        if (dispatch) queue(ClipActionKind::EventMethod, nullptr, nullptr);
    }

    if (clipEventRaised.HasHandlers()) queue(ClipActionKind::ClipEventNotify, nullptr, nullptr);

    if (constructor != nullptr) queue(ClipActionKind::RegisteredConstructor, nullptr, constructor);
    if (deferredBinding) queue(ClipActionKind::DeferredConstructor, nullptr, nullptr);

    // The clip stays alive for each queued handler. Handlers counted but not
    // queued (clip actions skipped) would never count down: the removal would
    // wait for ever, so only queued ones count.
    if (Display::MovieClip* clip = target->AsMovieClip(); clip != nullptr && unloadHandlers > 0)
        clip->pendingUnloadCount += std::min(unloadHandlers, unloadRecords);
}

void SwfRuntime::QueueInitActionBlock(SwfMovieContext* context,
                                      const std::shared_ptr<Tags::SwfInitActionBlock>& block) {
    if (context == nullptr || !block || !block->Actions || block->Actions->empty() || !context->movie) return;
    if (!scriptMachines || !scriptMachines->HasAvm1()) return;
    // A block read before its sprite was defined waits until the sprite exists.
    if (!block->TargetKnown && !context->movie->FindCharacter(block->SpriteId)) return;
    if (!context->ranInitBlocks.Add(block.get())) return;
    if (!context->ranInitSprites.Add(block->SpriteId)) return;
    Display::DisplayObject* target = context->root != nullptr ? context->root : rootClip;
    if (target == nullptr) return;
    ClipActionRecord record;
    record.kind = ClipActionKind::ClipActions;
    record.target = target;
    record.thisObject = target;
    record.actions = block->Actions;
    record.flags = Flags::Initialize;
    record.sequence = ++clipActionSequence_;
    EnqueueClipAction(record);
}

std::int32_t SwfRuntime::UnloadCount(Display::DisplayObject* target) const {
    const std::int32_t* count = pendingUnloads_.Find(target);
    return count != nullptr ? *count : 0;
}

bool SwfRuntime::IsUnloaded(Display::DisplayObject* target) const { return unloadedObjects_.Contains(target); }

}  // namespace Veltrane::Core

namespace Veltrane::Core {

bool SwfRuntime::RunClipActionsNow(Display::DisplayObject* clip, std::uint32_t mask) {
    if (clip == nullptr || !scriptMachines || !scriptMachines->HasAvm1() || !timelines || ObjectSwfVersion(clip) < 6)
        return false;
    bool ran = false;
    for (const auto& block : timelines->ClipActions(*clip)) {
        if (block && (block->Events & mask) != 0 && block->Actions) {
            scriptMachines->RunClipActions(*clip, block->Actions);
            ran = true;
        }
    }
    return ran;
}

const std::vector<std::u16string>& SwfRuntime::ButtonEventNames() {
    static const std::vector<std::u16string> names = {u"onDragOver",       u"onDragOut", u"onPress",   u"onRelease",
                                                      u"onReleaseOutside", u"onRollOut", u"onRollOver"};
    return names;
}

}  // namespace Veltrane::Core
