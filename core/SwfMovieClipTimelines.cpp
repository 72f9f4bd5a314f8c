#include "core/SwfMovieClipTimelines.h"

#include "base/SwfDiagnostics.h"
#include "core/SwfMovieContext.h"
#include "core/SwfRuntime.h"
#include "display/MovieClip.h"
#include "display/MovieClipHost.h"
#include "parsing/SwfHeader.h"

namespace Veltrane::Core {

namespace {

class ContextClipHost final : public Display::IMovieClipHost,
                              public Display::IMovieClipInitActionHost,
                              public Display::IMovieClipAvm1RemovalHost,
                              public Display::IMovieClipStackedPlacementHost,
                              public Display::IMovieClipPlayerWarningHost,
                              public Display::IMovieClipFrameOrderHost,
                              public Display::IMovieClipTimelineBindingHost,
                              public Display::IMovieClipCharacterReplacementHost,
                              public Display::IMovieClipExecutionListHost,
                              public Display::IMovieClipImmediateInitializationHost,
                              public Display::IMovieClipTimelineLifecycleHost,
                              public Display::IMovieClipRemovedSubtreeHost,
                              public Display::IMovieClipRewindReplayHost {
public:
    explicit ContextClipHost(SwfMovieContext& context) : context_(context) {}

    Display::DisplayObject* InstantiateCharacter(std::uint16_t characterId, Display::MovieClip* clip,
                                                 const std::shared_ptr<Tags::SwfPlaceCommand>& command) override {
        return context_.InstantiateCharacter(characterId, clip, command);
    }
    // Classes by name exist only with ActionScript 3.
    Display::DisplayObject* InstantiateByClassName(const std::u16string&, Display::MovieClip*,
                                                   const std::shared_ptr<Tags::SwfPlaceCommand>&) override {
        return nullptr;
    }
    void QueueFrameActions(Display::MovieClip* clip, const std::vector<Tags::SwfBuffer>& blocks) override {
        SwfRuntime* runtime = context_.runtime;
        if (runtime == nullptr || !runtime->scriptMachines || !runtime->scriptMachines->HasAvm1()) return;
        if (!runtime->scriptMachines->HasAvm2() && SwfRuntime::IsInsideButtonHitArea(clip)) return;
        for (const Tags::SwfBuffer& block : blocks) {
            if (!block) continue;
            ClipActionRecord record;
            record.kind = ClipActionKind::FrameActions;
            record.target = clip;
            record.actions = block;
            runtime->EnqueueClipAction(record);
        }
    }
    void RaiseClipEvent(Display::DisplayObject* object, std::uint32_t flag) override {
        if (context_.runtime != nullptr) context_.runtime->RaiseClipEvent(object, flag);
    }
    void StartSound(const std::shared_ptr<Tags::SwfStartSoundCommand>& command) override {
        if (context_.runtime != nullptr) context_.runtime->StartSound(&context_, command);
    }
    void SoundStreamBlock(Display::MovieClip*, const Tags::SwfBuffer&, std::int32_t) override {}

    void RunInitActions(Display::MovieClip*, const std::shared_ptr<Tags::SwfInitActionBlock>& block) override {
        if (context_.runtime != nullptr) context_.runtime->QueueInitActionBlock(&context_, block);
    }
    void NoteRootFrameEntered(std::int32_t frame) override { context_.NoteRootFrame(frame); }
    void NoteRootFrameTargeted(std::int32_t frame) override { context_.NoteRootFrame(frame); }

    // Movies before SWF 6 place onto occupied depths the old way.
    bool UsesStackedPlacement() override {
        return context_.movie && context_.movie->Header && context_.movie->Header->Version < 6;
    }
    // Player warnings of ActionScript 3 movies and of movies before SWF 7 are
    // dropped, and so are all of them under a main movie before SWF 7.
    void ReportPlayerWarning(const std::u16string& text) override {
        const auto& movie = context_.movie;
        if (movie && (movie->IsActionScript3 || (movie->Header && movie->Header->Version < 7))) return;
        const SwfRuntime* runtime = context_.runtime;
        if (runtime != nullptr && runtime->movie && runtime->movie->Header && runtime->movie->Header->Version < 7)
            return;
        if (context_.diagnostics) context_.diagnostics->PlayerWarning(text);
    }
    bool AdvanceChildrenFirst() override {
        SwfRuntime* runtime = context_.runtime;
        return runtime != nullptr && runtime->scriptMachines && runtime->scriptMachines->HasAvm2() && context_.movie &&
               context_.movie->IsActionScript3;
    }

    bool TryDeferRemoval(Display::MovieClip* clip, bool alreadyMoved) override {
        return context_.runtime != nullptr && context_.runtime->DeferAvm1Removal(clip, alreadyMoved);
    }

    // A rewind replays the placements it passes over whose clips could run
    // unload script, and keeps the instance numbers of the others in step.
    bool NeedsTransientReplay(Display::MovieClip* clip,
                              const std::shared_ptr<Tags::SwfPlaceCommand>& command) override {
        SwfRuntime* runtime = context_.runtime;
        return runtime != nullptr && runtime->PlacementMayRunUnload(&context_, clip, command);
    }
    bool IsReplayableCharacter(Display::MovieClip*, std::uint16_t characterId) override {
        SwfRuntime* runtime = context_.runtime;
        return runtime != nullptr && runtime->IsStatefulCharacter(&context_, characterId);
    }
    void CountApproximatedPlacement() override {
        if (context_.runtime != nullptr) ++context_.runtime->instanceNameCounter;
    }
    void BindTimelineChild(Display::MovieClip* parent, Display::DisplayObject* child) override {
        if (context_.runtime != nullptr) context_.runtime->BindTimelineChild(parent, child);
    }

    // The holder's movie decides where the id is looked up.
    void ReplaceCharacter(Display::DisplayObject* kept, std::uint16_t characterId, Display::MovieClip* clip,
                          const std::shared_ptr<Tags::SwfPlaceCommand>&) override {
        SwfRuntime* runtime = context_.runtime;
        if (runtime == nullptr) return;
        SwfMovieContext* context = runtime->FindMovieContext(clip != nullptr ? clip->movieId : 0);
        runtime->ReplaceCharacterInContext(context, kept, characterId);
    }

    void EnqueueClip(Display::MovieClip* clip) override {
        if (context_.runtime != nullptr) context_.runtime->AddToExecutionList(clip);
    }
    bool IsExecutionListActive() override {
        return context_.runtime != nullptr && context_.runtime->IsExecutionListActive();
    }

    void InitializePlacedClip(Display::MovieClip* parent, Display::MovieClip* child) override {
        if (context_.runtime != nullptr) context_.runtime->InitializeChildTimeline(parent, child);
    }

    void TimelineChildAdded(Display::MovieClip* parent, Display::DisplayObject* child) override {
        if (context_.runtime != nullptr) context_.runtime->OnTimelineChildAdded(parent, child);
    }
    void TimelineChildRemoved(Display::MovieClip* parent, Display::DisplayObject* child) override {
        if (context_.runtime != nullptr) context_.runtime->OnTimelineChildRemoved(parent, child);
    }
    bool TracksRemovedSubtree(Display::DisplayObject* object) override {
        return context_.runtime != nullptr && context_.runtime->KeepsRemovedSubtree(object);
    }

private:
    SwfMovieContext& context_;
};

}  // namespace

std::unique_ptr<Display::IMovieClipHost> MakeMovieClipHost(SwfMovieContext& context) {
    return std::make_unique<ContextClipHost>(context);
}

void SwfMovieClipTimelines::BindTimeline(Display::MovieClip& clip, SwfMovieContext* host,
                                         std::shared_ptr<Tags::SwfTimeline> timeline) {
    clip.SetTimeline(host != nullptr ? host->clipHost.get() : nullptr, std::move(timeline),
                     host != nullptr ? host->movieId : clip.movieId, false);
}

void SwfMovieClipTimelines::InitializeTimeline(Display::MovieClip& clip) { clip.InitializeTimeline(); }

std::int32_t SwfMovieClipTimelines::FrameCount(Display::MovieClip& clip) { return clip.FrameCount(); }

std::int32_t SwfMovieClipTimelines::CurrentFrameIndex(Display::MovieClip& clip) { return clip.currentFrame; }

void SwfMovieClipTimelines::SetNeverPlays(Display::MovieClip& clip) {
    clip.Stop();
    clip.heldStopped = true;
}

std::vector<std::shared_ptr<Tags::SwfClipActionRecord>> SwfMovieClipTimelines::ClipActions(
    Display::DisplayObject& object) {
    Display::MovieClip* clip = object.AsMovieClip();
    return clip != nullptr ? clip->clipActions : std::vector<std::shared_ptr<Tags::SwfClipActionRecord>>{};
}

std::uint32_t SwfMovieClipTimelines::ClipEventMask(Display::DisplayObject& object) {
    Display::MovieClip* clip = object.AsMovieClip();
    return clip != nullptr ? clip->clipEventMask : 0;
}

void SwfMovieClipTimelines::SetClipActions(Display::DisplayObject& object,
                                           std::vector<std::shared_ptr<Tags::SwfClipActionRecord>> actions,
                                           std::uint32_t mask) {
    if (Display::MovieClip* clip = object.AsMovieClip()) {
        clip->clipActions = std::move(actions);
        clip->clipEventMask = mask;
    }
}

}  // namespace Veltrane::Core
