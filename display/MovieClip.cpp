#include "display/MovieClip.h"

#include <algorithm>

#include "base/GcTracer.h"
#include "display/ButtonObject.h"
#include "display/MovieClipHost.h"
#include "tags/SwfPlaceCommand.h"
#include "tags/SwfTimeline.h"

namespace Veltrane::Display {

namespace MovieClipDetail {

// Stands in for the host of a clip without one: every companion absent.
const MovieClipHostCompanions noCompanions{};

// Walk of a subtree with an explicit stack, parents before children and
// children in list order. Each level lists its children on the traced
// snapshot stack, so a deep tree needs no native stack.
template <typename Visit>
void WalkContainers(DisplayObjectContainer* root, Visit&& visit) {
    struct Level {
        DisplayObjectContainer* container;
        std::unique_ptr<FrameAdvanceSnapshot> snapshot;
        std::size_t next = 0;
    };
    std::vector<Level> stack;
    stack.push_back({root, std::make_unique<FrameAdvanceSnapshot>(root->children, root->children.size())});
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next >= level.snapshot->Count()) {
            stack.pop_back();
            continue;
        }
        DisplayObject* child = level.snapshot->At(level.next++);
        DisplayObjectContainer* container = level.container;
        if (child == nullptr || child->parent != container) continue;
        DisplayObjectContainer* into = visit(child);
        if (into != nullptr)
            stack.push_back({into, std::make_unique<FrameAdvanceSnapshot>(into->children, into->children.size())});
    }
}

}  // namespace MovieClipDetail

MovieClip::MovieClip() : timeline(std::make_shared<Tags::SwfTimeline>()) {}

MovieClip::MovieClip(IMovieClipHost* clipHost, std::shared_ptr<Tags::SwfTimeline> clipTimeline)
    : host(clipHost), timeline(clipTimeline ? std::move(clipTimeline) : std::make_shared<Tags::SwfTimeline>()) {}

MovieClip::~MovieClip() = default;

void MovieClip::Trace(GcTracer& tracer) {
    DisplayObjectContainer::Trace(tracer);
    tracer.Mark(nextInExecutionList);
    tracer.Mark(hitArea);
    tracer.Mark(dropTarget);
    tracer.Mark(scriptObject);
    for (MovieClip* clip : removedDuringGoto) tracer.Mark(clip);
}

const char* MovieClip::GetClassName() const { return "MovieClip"; }
MovieClip* MovieClip::AsMovieClip() { return this; }
bool MovieClip::HasTimeline() const { return true; }

const MovieClipHostCompanions& MovieClip::Companions() const {
    return host != nullptr ? host->Companions() : MovieClipDetail::noCompanions;
}

void MovieClip::MarkTreeChangedIfTracked() {
    if (DisplayList::treeChangeTrackingCount > 0) MarkTreeChanged(this);
}

void MovieClip::NoteRootFrame(std::int32_t frame) {
    if (!isMovieRoot) return;
    if (IMovieClipInitActionHost* init = Companions().initAction) {
        init->NoteRootFrameTargeted(frame);
        init->NoteRootFrameEntered(frame);
    }
}

void MovieClip::EnqueueUnlessListed() {
    if (inExecutionList) return;
    if (IMovieClipExecutionListHost* list = Companions().executionList) list->EnqueueClip(this);
}

void MovieClip::BeginInitialised() {
    EnqueueUnlessListed();
    initialised = true;
    deferInitialisation = false;
    MarkTreeChangedIfTracked();
}

std::int32_t MovieClip::FrameCount() const { return static_cast<std::int32_t>(timeline->Frames.size()); }

// ---------------------------------------------------------------------------
// Timeline

void MovieClip::SetTimeline(IMovieClipHost* newHost, std::shared_ptr<Tags::SwfTimeline> newTimeline,
                            std::int32_t newMovieId, bool isRoot) {
    if (IMovieClipAudioHost* audio = Companions().audio) audio->StopStreamSound(this);
    {
        // The children present now, last first; what handlers add meanwhile stays.
        const FrameAdvanceSnapshot present(children, children.size());
        for (std::size_t i = present.Count(); i-- > 0;) RemoveTimelineChild(present.At(i));
    }
    host = newHost;
    timeline = newTimeline ? std::move(newTimeline) : std::make_shared<Tags::SwfTimeline>();
    movieId = newMovieId;
    isMovieRoot = isRoot ? 1 : 0;
    currentFrame = 0;
    if (isRoot) NoteRootFrame(0);
    ++frameChangeCount;
    MarkTreeChangedIfTracked();
    playing = true;
    initialised = false;
    deferInitialisation = false;
    ++timelineRebindCount;
    ++DisplayList::displayListVersion;
    MarkTreeChangedIfTracked();
}

void MovieClip::InitializeTimeline() {
    if (initialised) return;
    BeginInitialised();
    RunFrame(currentFrame, true, true);
    InitializeChildTimelines(this);
}

void MovieClip::StepOrInitialize() {
    if (initialised) {
        StepTimeline();
        return;
    }
    if (deferInitialisation && !playing) return;
    InitializeTimeline();
}

void MovieClip::AdvanceFrame() {
    const bool skipOwnStep = skipOwnStepOnce;
    skipOwnStepOnce = false;
    if (initialised && holdNextAdvance) {
        holdNextAdvance = false;
        MovieClipDetail::WalkContainers(this, [](DisplayObject* child) -> DisplayObjectContainer* {
            if (MovieClip* clip = child->AsMovieClip()) {
                clip->skipOwnStepOnce = false;
                clip->holdNextAdvance = false;
            }
            return child->AsContainer();
        });
        return;
    }
    if (!initialised) {
        if (deferInitialisation && !playing) return;
        InitializeTimeline();
        return;
    }
    FrameAdvanceScope scope;
    {
        const FrameAdvanceSnapshot snapshot(frameAdvanceChildren, frameAdvanceChildren.size());
        IMovieClipFrameOrderHost* order = Companions().frameOrder;
        if (order != nullptr && order->AdvanceChildrenFirst()) {
            for (std::size_t i = snapshot.Count(); i-- > 0;) {
                DisplayObject* child = snapshot.At(i);
                if (child != nullptr && child->parent == this) scope.Call(child);
            }
            if (!skipOwnStep) StepTimeline();
        } else {
            if (!skipOwnStep) StepTimeline();
            for (std::size_t i = 0; i < snapshot.Count(); ++i) {
                DisplayObject* child = snapshot.At(i);
                if (child != nullptr && child->parent == this) scope.Call(child);
            }
        }
    }
    scope.Finish();
}

void MovieClip::StepTimeline() {
    if (host != nullptr) host->RaiseClipEvent(this, static_cast<std::uint32_t>(ClipEvent::EnterFrame));
    const std::int32_t count = FrameCount();
    if (!playing || count < 2) return;
    const std::int32_t next = currentFrame + 1;
    if (next < count) {
        if (frameChanged) frameChanged(next);
        struct ResetPrevious {
            MovieClip* clip;
            ~ResetPrevious() { clip->previousFrame = -1; }
        } reset{this};
        previousFrame = currentFrame;
        currentFrame = next;
        NoteRootFrame(next);
        ++frameChangeCount;
        MarkTreeChangedIfTracked();
        RunFrame(next, true, true);
        return;
    }
    if (stopAtEnd) {
        playing = false;
        if (IMovieClipAudioHost* audio = Companions().audio) audio->StopStreamSound(this);
    } else if (!timeline->LastFrameOpen) {
        struct ResetLooping {
            MovieClip* clip;
            ~ResetLooping() { clip->loopingBack = false; }
        } reset{this};
        loopingBack = true;
        GotoFrame(0, false);
    }
}

void MovieClip::RunFrame(std::int32_t frame, bool queueActions, bool startSounds) {
    if (frame < 0 || frame >= FrameCount()) return;
    const std::shared_ptr<Tags::SwfFrame> held = timeline->Frames[static_cast<std::size_t>(frame)];
    if (!held) return;
    const Tags::SwfFrame& data = *held;
    if (!data.CommandOrder.empty()) {
        RunOrderedFrame(data, frame, queueActions, startSounds, true, nullptr, false, false, false);
        return;
    }
    for (const PlaceCommandPtr& command : data.PlaceCommands) {
        if (!command) continue;
        if (command->Has(Tags::SwfPlaceFlags::IsRemove))
            RemoveAtDepth(command->Depth);
        else
            ApplyPlaceCommand(command, false);
    }
    if (startSounds && host != nullptr) {
        for (const auto& sound : data.StartSounds) host->StartSound(sound);
        if (data.SoundStreamBlock) host->SoundStreamBlock(this, data.SoundStreamBlock, frame);
    }
    if (queueActions && host != nullptr && !data.Actions.empty()) host->QueueFrameActions(this, data.Actions);
}

void MovieClip::RunOrderedFrame(const Tags::SwfFrame& frame, std::int32_t frameIndex, bool queueActions,
                                bool startSounds, bool applyCommands, const SurvivorSet* survivors, bool rewinding,
                                bool skipPlaces, bool skipRemoves) {
    for (std::uint64_t entry : frame.CommandOrder) {
        const auto index = static_cast<std::int32_t>(Tags::SwfFrame::OrderIndex(entry));
        if (index < 0) continue;
        const auto at = static_cast<std::size_t>(index);
        switch (Tags::SwfFrame::OrderKind(entry)) {
        case Tags::SwfFrameCommandKind::Place: {
            if (!applyCommands || at >= frame.PlaceCommands.size() || !frame.PlaceCommands[at]) break;
            PlaceCommandPtr command = frame.PlaceCommands[at];
            if (command->Has(Tags::SwfPlaceFlags::IsRemove)) {
                if (skipRemoves) break;
                if (survivors != nullptr && rewinding && survivors->count(command->Depth) != 0) break;
                RemoveAtDepth(command->Depth);
                break;
            }
            if (skipPlaces) break;
            const bool inSurvivors = survivors != nullptr && survivors->count(command->Depth) != 0;
            if (inSurvivors && rewinding && command->Has(Tags::SwfPlaceFlags::HasCharacter) &&
                !command->Has(Tags::SwfPlaceFlags::IsMove))
                command = MakeResetPlacement(command);
            ApplyPlaceCommand(command, inSurvivors);
            break;
        }
        case Tags::SwfFrameCommandKind::Actions:
            if (queueActions && host != nullptr && at < frame.Actions.size())
                host->QueueFrameActions(this, {frame.Actions[at]});
            break;
        case Tags::SwfFrameCommandKind::StartSound:
            if (startSounds && host != nullptr && at < frame.StartSounds.size())
                host->StartSound(frame.StartSounds[at]);
            break;
        case Tags::SwfFrameCommandKind::SoundStreamBlock:
            if (startSounds && host != nullptr && frame.SoundStreamBlock)
                host->SoundStreamBlock(this, frame.SoundStreamBlock, frameIndex);
            break;
        case Tags::SwfFrameCommandKind::InitAction:
            if (queueActions && at < frame.InitActions.size()) {
                if (IMovieClipInitActionHost* init = Companions().initAction)
                    init->RunInitActions(this, frame.InitActions[at]);
            }
            break;
        default: break;
        }
    }
}

void MovieClip::InitializeChildTimelines(DisplayObjectContainer* container) {
    if (container == nullptr) return;
    MovieClipDetail::WalkContainers(container, [](DisplayObject* child) -> DisplayObjectContainer* {
        if (MovieClip* clip = child->AsMovieClip()) {
            if (!clip->deferInitialisation && !clip->initialised) {
                clip->BeginInitialised();
                clip->RunFrame(clip->currentFrame, true, true);
            }
            return clip;
        }
        if (ButtonObject* button = child->AsButton()) {
            InitializeButtonTimelines(button);
            return nullptr;
        }
        return child->AsContainer();
    });
}

void MovieClip::InitializeButtonTimelines(ButtonObject* button) {
    if (button == nullptr) return;
    // Buttons whose containers are all built show every state at once;
    // rebuilding buttons only hold the shown state.
    if (!button->rebuildsStates) {
        for (std::int32_t s = ButtonObject::kUpState; s <= ButtonObject::kDownState; ++s)
            InitializeChildTimelines(button->states[static_cast<std::size_t>(s)]);
    } else {
        InitializeChildTimelines(button->GetCurrentState());
    }
    InitializeChildTimelines(button->states[ButtonObject::kHitState]);
}

void MovieClip::Stop() {
    playing = false;
    if (IMovieClipAudioHost* audio = Companions().audio) audio->StopStreamSound(this);
}

void MovieClip::NextFrame() {
    const std::int32_t count = FrameCount();
    const std::int32_t last = count < 2 ? 0 : count - 1;
    GotoFrame(std::min(currentFrame + 1, last), true);
}

void MovieClip::PrevFrame() { GotoFrame(currentFrame < 2 ? 0 : currentFrame - 1, true); }

bool MovieClip::GotoLabel(const std::u16string& label, bool stop) {
    const std::int32_t index = timeline->FindFrameLabel(label);
    if (index < 0) return false;
    GotoFrame(index, stop);
    return true;
}

std::optional<std::u16string> MovieClip::GetCurrentFrameLabel() const {
    if (currentFrame < 0 || currentFrame >= FrameCount()) return std::nullopt;
    const auto& frame = timeline->Frames[static_cast<std::size_t>(currentFrame)];
    if (!frame || !frame->Label) return std::nullopt;
    return frame->Label;
}

std::int32_t MovieClip::FindCurrentLabel() const {
    for (std::int32_t i = std::min(currentFrame, FrameCount() - 1); i >= 0; --i) {
        const auto& frame = timeline->Frames[static_cast<std::size_t>(i)];
        if (frame && frame->Label && !frame->Label->empty()) return i;
    }
    return -1;
}

std::optional<std::u16string> MovieClip::GetCurrentLabel() const {
    const std::int32_t index = FindCurrentLabel();
    if (index < 0) return std::nullopt;
    return timeline->Frames[static_cast<std::size_t>(index)]->Label;
}

std::vector<MovieClip*> MovieClip::TakeRemovedDuringGoto() { return std::exchange(removedDuringGoto, {}); }

// ---------------------------------------------------------------------------
// Target paths

DisplayObject* MovieClip::ResolvePath(const std::u16string& path, NameLookupMode lookupFlags) {
    if (path.empty()) return this;
    auto movieRootFrom = [](DisplayObject* from) -> DisplayObject* {
        for (DisplayObject* node = from; node != nullptr; node = node->parent) {
            MovieClip* clip = node->AsMovieClip();
            if (clip != nullptr && clip->isMovieRoot) return clip;
        }
        return nullptr;
    };
    DisplayObject* current = this;
    std::size_t position = 0;
    if (path[0] == u'/') {
        DisplayObject* root = parent != nullptr ? movieRootFrom(parent) : nullptr;
        if (root == nullptr && isMovieRoot) root = this;
        current = root != nullptr ? root : this;
        position = 1;
    }
    while (position <= path.size()) {
        std::size_t end = position;
        while (end < path.size() && path[end] != u'.' && path[end] != u'/') ++end;
        const std::u16string_view segment(path.data() + position, end - position);
        // ".." is one segment although it contains the separator.
        if (segment.empty() && end < path.size() && path[end] == u'.' && end + 1 < path.size() &&
            path[end + 1] == u'.' && (end + 2 == path.size() || path[end + 2] == u'/' || path[end + 2] == u'.')) {
            if (current->parent != nullptr) current = current->parent;
            position = end + 3;
            if (end + 2 == path.size()) break;
            continue;
        }
        if (segment.empty() || segment == u"this") {
            // Keeps the current object.
        } else if (segment == u"_parent") {
            if (current->parent != nullptr) current = current->parent;
        } else if (segment == u"_root") {
            DisplayObject* root = movieRootFrom(current);
            if (root != nullptr) current = root;
        } else {
            DisplayObjectContainer* container = current->AsContainer();
            if (container == nullptr) return nullptr;
            DisplayObject* child = container->GetChildByName(std::u16string(segment), lookupFlags);
            if (child == nullptr) return nullptr;
            current = child;
        }
        if (end >= path.size()) break;
        position = end + 1;
    }
    return current;
}

}  // namespace Veltrane::Display
