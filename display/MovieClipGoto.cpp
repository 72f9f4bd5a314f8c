// Going to a frame: forwards the skipped frames apply as one net effect,
// backwards the children are rebuilt from the net state of frames 0..N while
// matching children survive with their identity and nested playheads.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/TextEncoding.h"
#include "display/MovieClip.h"
#include "display/MovieClipHost.h"
#include "platform/Log.h"
#include "tags/SwfPlaceCommand.h"
#include "tags/SwfTimeline.h"

namespace Veltrane::Display {

namespace MovieClipGotoDetail {

using Tags::SwfPlaceFlags::HasBlendMode;
using Tags::SwfPlaceFlags::HasCacheAsBitmap;
using Tags::SwfPlaceFlags::HasCharacter;
using Tags::SwfPlaceFlags::HasClassName;
using Tags::SwfPlaceFlags::HasClipActions;
using Tags::SwfPlaceFlags::HasClipDepth;
using Tags::SwfPlaceFlags::HasColorTransform;
using Tags::SwfPlaceFlags::HasFilterList;
using Tags::SwfPlaceFlags::HasImage;
using Tags::SwfPlaceFlags::HasMatrix;
using Tags::SwfPlaceFlags::HasName;
using Tags::SwfPlaceFlags::HasOpaqueBackground;
using Tags::SwfPlaceFlags::HasRatio;
using Tags::SwfPlaceFlags::HasTabIndex;
using Tags::SwfPlaceFlags::HasVisible;
using Tags::SwfPlaceFlags::IsMove;
using Tags::SwfPlaceFlags::IsRemove;

// Spare survivor sets of this thread; more than this are freed on return.
constexpr std::size_t kSurvivorPoolSize = 32;

struct SurvivorPool {
    std::vector<MovieClip::SurvivorSet*> spare;
    ~SurvivorPool() {
        for (MovieClip::SurvivorSet* set : spare) delete set;
    }
};
thread_local SurvivorPool survivorPool;

MovieClip::SurvivorSet* TakeSurvivorSet() {
    if (survivorPool.spare.empty()) return new MovieClip::SurvivorSet();
    MovieClip::SurvivorSet* set = survivorPool.spare.back();
    survivorPool.spare.pop_back();
    return set;
}

// Gives a set back when the scope ends, also on exceptions.
struct SurvivorLease {
    MovieClip::SurvivorSet* set = nullptr;
    ~SurvivorLease() { MovieClip::ReleaseSurvivorSet(set); }
};

bool IsFreshPlacement(const Tags::SwfPlaceCommand& command) {
    return command.Has(HasCharacter) && !command.Has(IsMove);
}

std::uint16_t ExpectedRatio(const Tags::SwfPlaceCommand& command) { return command.Has(HasRatio) ? command.Ratio : 0; }

const std::shared_ptr<MovieClip::AccumulatedFrameState>& SharedEmptyState() {
    static const std::shared_ptr<MovieClip::AccumulatedFrameState> empty =
        std::make_shared<MovieClip::AccumulatedFrameState>();
    return empty;
}

// The net effect of frames first..last, by depth.
struct NetEffect {
    Dictionary<std::int32_t, MovieClip::PlaceCommandPtr> placements;
    Dictionary<std::int32_t, std::uint64_t> placementOrder;
    Dictionary<std::int32_t, std::uint64_t> removed;  // depth -> removal order
};

NetEffect CollectNetEffect(const Tags::SwfTimeline& timeline, std::int32_t first, std::int32_t last) {
    NetEffect net;
    std::uint64_t sequence = 0;
    const auto count = static_cast<std::int32_t>(timeline.Frames.size());
    for (std::int32_t f = std::max(first, 0); f <= last && f < count; ++f) {
        const auto& frame = timeline.Frames[static_cast<std::size_t>(f)];
        if (!frame) continue;
        for (const MovieClip::PlaceCommandPtr& command : frame->PlaceCommands) {
            if (!command) continue;
            ++sequence;
            const std::int32_t depth = command->Depth;
            if (command->Has(IsRemove)) {
                net.placements.Remove(depth);
                net.placementOrder.Remove(depth);
                net.removed.Set(depth, sequence);
                continue;
            }
            MovieClip::PlaceCommandPtr* placed = net.placements.Find(depth);
            if (net.removed.ContainsKey(depth) && placed == nullptr) {
                if (IsFreshPlacement(*command)) {
                    net.placements.Set(depth, command);
                    net.placementOrder.Set(depth, sequence);
                }
                continue;
            }
            if (command->Has(IsMove) && placed != nullptr) {
                *placed = MovieClip::MergePlaceCommands(**placed, *command);
                continue;
            }
            net.placements.Set(depth, command);
            net.placementOrder.Set(depth, sequence);
        }
    }
    return net;
}

std::vector<std::int32_t> SortedBy(const Dictionary<std::int32_t, std::uint64_t>& order) {
    std::vector<std::pair<std::uint64_t, std::int32_t>> pairs;
    pairs.reserve(order.Count());
    for (const auto& [depth, sequence] : order) pairs.emplace_back(sequence, depth);
    std::sort(pairs.begin(), pairs.end());
    std::vector<std::int32_t> depths;
    depths.reserve(pairs.size());
    for (const auto& pair : pairs) depths.push_back(pair.second);
    return depths;
}

std::unique_ptr<Types::ColorTransform> CopyColor(const Tags::SwfPlaceCommand& command) {
    return command.ColorTransform ? std::make_unique<Types::ColorTransform>(*command.ColorTransform) : nullptr;
}

bool IsIdentity(const Types::ColorTransform& t) {
    return t.redMultiplier == 1.0f && t.greenMultiplier == 1.0f && t.blueMultiplier == 1.0f &&
           t.alphaMultiplier == 1.0f && t.redOffset == 0.0f && t.greenOffset == 0.0f && t.blueOffset == 0.0f &&
           t.alphaOffset == 0.0f;
}

}  // namespace MovieClipGotoDetail

// ---------------------------------------------------------------------------
// Place-command merging

MovieClip::PlaceCommandPtr MovieClip::MergePlaceCommands(const Tags::SwfPlaceCommand& earlier,
                                                         const Tags::SwfPlaceCommand& later) {
    namespace D = MovieClipGotoDetail;
    auto merged = std::make_shared<Tags::SwfPlaceCommand>();
    merged->Depth = earlier.Depth;
    merged->PlaceVersion = later.PlaceVersion != 0 ? later.PlaceVersion : earlier.PlaceVersion;
    std::uint32_t flags = earlier.Flags & D::IsMove;
    auto pick = [&](std::uint32_t flag) -> const Tags::SwfPlaceCommand* {
        if (later.Has(flag)) {
            flags |= flag;
            return &later;
        }
        if (earlier.Has(flag)) {
            flags |= flag;
            return &earlier;
        }
        return nullptr;
    };
    if (const auto* from = pick(D::HasCharacter)) merged->CharacterId = from->CharacterId;
    if (const auto* from = pick(D::HasMatrix)) merged->Matrix = from->Matrix;
    if (const auto* from = pick(D::HasColorTransform)) {
        if (from->ColorTransform && !D::IsIdentity(*from->ColorTransform)) merged->ColorTransform = D::CopyColor(*from);
    }
    if (const auto* from = pick(D::HasRatio)) merged->Ratio = from->Ratio;
    if (const auto* from = pick(D::HasName)) {
        if (from->Extension) merged->EnsureExtension().Name = from->Extension->Name;
    }
    if (const auto* from = pick(D::HasClipDepth)) merged->ClipDepth = from->ClipDepth;
    if (const auto* from = pick(D::HasFilterList)) {
        merged->SetFilters(from->Extension ? from->Extension->Filters
                                           : std::vector<std::shared_ptr<Tags::SwfFilter>>{});
    }
    if (const auto* from = pick(D::HasBlendMode)) merged->BlendMode = from->BlendMode;
    if (const auto* from = pick(D::HasCacheAsBitmap)) {
        if (from->Has(Tags::SwfPlaceFlags::CacheAsBitmap)) flags |= Tags::SwfPlaceFlags::CacheAsBitmap;
    }
    if (const auto* from = pick(D::HasVisible)) {
        if (from->Has(Tags::SwfPlaceFlags::Visible)) flags |= Tags::SwfPlaceFlags::Visible;
    } else {
        // Without a visibility property the value bit keeps its default.
        flags |= Tags::SwfPlaceFlags::Visible;
    }
    if (const auto* from = pick(D::HasClipActions)) {
        if (from->Extension) merged->SetClipActions(from->Extension->ClipActions, from->Extension->AllEventFlags);
    }
    if (const auto* from = pick(D::HasTabIndex)) {
        if (from->Extension) merged->SetTabIndex(from->Extension->TabIndex);
    }
    if (const auto* from = pick(D::HasOpaqueBackground)) {
        if (from->Extension) merged->EnsureExtension().OpaqueBackground = from->Extension->OpaqueBackground;
    }
    if (const auto* from = pick(D::HasClassName)) {
        if (from->Extension) merged->EnsureExtension().ClassName = from->Extension->ClassName;
    }
    flags |= (earlier.Flags | later.Flags) & D::HasImage;
    // The PlaceObject4 data of the later command when it has any.
    const Tags::SwfPlaceCommand& amfSource = later.Extension && later.Extension->AmfData ? later : earlier;
    if (amfSource.Extension && amfSource.Extension->AmfData)
        merged->EnsureExtension().AmfData = amfSource.Extension->AmfData;
    merged->Flags = flags;
    return merged;
}

MovieClip::PlaceCommandPtr MovieClip::MakeResetPlacement(const PlaceCommandPtr& command) {
    namespace D = MovieClipGotoDetail;
    if (!command || !D::IsFreshPlacement(*command)) return command;
    if (command->ResetForm) return command->ResetForm;
    Tags::SwfPlaceCommand reset;
    reset.Depth = command->Depth;
    reset.Flags = D::HasMatrix | D::HasColorTransform | D::HasRatio | D::HasFilterList | D::HasBlendMode |
                  D::HasCacheAsBitmap | D::HasOpaqueBackground | Tags::SwfPlaceFlags::Visible;
    reset.EnsureExtension();
    command->ResetForm = MergePlaceCommands(reset, *command);
    return command->ResetForm;
}

// ---------------------------------------------------------------------------
// Caches

MovieClip::RewindStateCache& MovieClip::GetRewindStateCache() {
    auto* cache = static_cast<RewindStateCache*>(timeline->RewindCache.get());
    if (cache == nullptr || cache->frames.size() != timeline->Frames.size()) {
        auto fresh = std::make_shared<RewindStateCache>();
        fresh->frames.resize(timeline->Frames.size());
        cache = fresh.get();
        timeline->RewindCache = std::move(fresh);
    }
    return *cache;
}

std::shared_ptr<MovieClip::FrameRangeState> MovieClip::GetFrameRangeState(std::int32_t first, std::int32_t last) {
    RewindStateCache& cache = GetRewindStateCache();
    const std::uint64_t key =
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(first)) << 32) | static_cast<std::uint32_t>(last);
    if (std::shared_ptr<FrameRangeState>* found = cache.ranges.Find(key)) return *found;
    MovieClipGotoDetail::NetEffect net = MovieClipGotoDetail::CollectNetEffect(*timeline, first, last);
    auto state = std::make_shared<FrameRangeState>();
    state->removedDepths = MovieClipGotoDetail::SortedBy(net.removed);
    for (std::int32_t depth : MovieClipGotoDetail::SortedBy(net.placementOrder))
        state->commands.push_back(*net.placements.Find(depth));
    state->transientPlacements = CollectTransientPlacements(first, last);
    state->transientComputed = true;
    if (static_cast<std::size_t>(cache.ranges.Count()) >= kMaxCachedRanges) cache.ranges.Clear();
    cache.ranges.Set(key, state);
    return state;
}

std::shared_ptr<MovieClip::AccumulatedFrameState> MovieClip::GetAccumulatedFrameState(std::int32_t frame) {
    const std::int32_t count = FrameCount();
    if (frame < 0 || count == 0) return MovieClipGotoDetail::SharedEmptyState();
    frame = std::min(frame, count - 1);
    RewindStateCache& cache = GetRewindStateCache();
    std::shared_ptr<AccumulatedFrameState>& slot = cache.frames[static_cast<std::size_t>(frame)];
    if (slot) return slot;
    MovieClipGotoDetail::NetEffect net = MovieClipGotoDetail::CollectNetEffect(*timeline, 0, frame);
    auto state = std::make_shared<AccumulatedFrameState>();
    state->placements = std::move(net.placements);
    state->depthOrder = MovieClipGotoDetail::SortedBy(net.placementOrder);
    for (std::int32_t depth : state->depthOrder)
        state->resetPlacements.Set(depth, MakeResetPlacement(*state->placements.Find(depth)));
    slot = state;
    return state;
}

std::vector<MovieClip::PlaceCommandPtr> MovieClip::CollectTransientPlacements(std::int32_t first, std::int32_t last) {
    namespace D = MovieClipGotoDetail;
    struct Entry {
        std::uint64_t number;
        PlaceCommandPtr command;
    };
    Dictionary<std::int32_t, Entry> open;
    std::vector<Entry> finished;
    std::uint64_t counter = 0;
    const std::int32_t count = FrameCount();
    for (std::int32_t f = std::max(first, 0); f <= last && f < count; ++f) {
        const auto& frame = timeline->Frames[static_cast<std::size_t>(f)];
        if (!frame) continue;
        for (const PlaceCommandPtr& command : frame->PlaceCommands) {
            if (!command) continue;
            Entry* entry = open.Find(command->Depth);
            if (command->Has(D::IsRemove)) {
                if (entry != nullptr) {
                    finished.push_back(std::move(*entry));
                    open.Remove(command->Depth);
                }
            } else if (command->Has(D::IsMove)) {
                if (entry != nullptr) entry->command = MergePlaceCommands(*entry->command, *command);
            } else if (D::IsFreshPlacement(*command) && entry == nullptr) {
                open.Set(command->Depth, Entry{++counter, MakeResetPlacement(command)});
            }
        }
    }
    std::sort(finished.begin(), finished.end(), [](const Entry& a, const Entry& b) { return a.number < b.number; });
    std::vector<PlaceCommandPtr> result;
    result.reserve(finished.size());
    for (Entry& entry : finished) result.push_back(std::move(entry.command));
    return result;
}

const std::vector<MovieClip::PlaceCommandPtr>& MovieClip::GetTransientPlacements(AccumulatedFrameState& state,
                                                                                 std::int32_t frame) {
    // The shared empty state never computes anything.
    if (&state == MovieClipGotoDetail::SharedEmptyState().get()) return state.transientPlacements;
    if (!state.transientComputed) {
        state.transientPlacements = CollectTransientPlacements(0, frame);
        state.transientComputed = true;
    }
    return state.transientPlacements;
}

void MovieClip::ReleaseSurvivorSet(SurvivorSet* set) {
    if (set == nullptr) return;
    set->clear();
    if (MovieClipGotoDetail::survivorPool.spare.size() < MovieClipGotoDetail::kSurvivorPoolSize)
        MovieClipGotoDetail::survivorPool.spare.push_back(set);
    else
        delete set;
}

bool MovieClip::IsGotoLogEnabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("VELTRANE_GOTO_LOG");
        return value != nullptr && std::string(value) == "1";
    }();
    return enabled;
}

// ---------------------------------------------------------------------------
// Survivors

bool MovieClip::ShouldKeepOnRewind(DisplayObject* child, const AccumulatedFrameState& state) const {
    if (!initialised || child == nullptr) return false;
    const PlaceCommandPtr* entry = state.placements.Find(child->depth);
    if (entry == nullptr || !*entry) return false;
    const Tags::SwfPlaceCommand& command = **entry;
    if (MovieClipGotoDetail::ExpectedRatio(command) != child->ratio) return false;
    if (child->AsMovieClip() != nullptr) return true;
    if (!command.Has(MovieClipGotoDetail::HasCharacter) || CharacterIdOf(child) != command.CharacterId) return false;
    if (command.Has(MovieClipGotoDetail::HasClipDepth) && child->clipDepth != command.ClipDepth) return false;
    return true;
}

MovieClip::SurvivorSet* MovieClip::BuildSurvivorSet(std::int32_t target) {
    const std::shared_ptr<AccumulatedFrameState> state = GetAccumulatedFrameState(target);
    SurvivorSet* set = MovieClipGotoDetail::TakeSurvivorSet();
    IMovieClipExecutionListHost* list = Companions().executionList;
    const bool avm1 = list != nullptr && list->IsExecutionListActive();
    for (DisplayObject* child : children) {
        if (child == nullptr || !child->createdByTimeline) continue;
        if (avm1) {
            if (child->depth < 0 || child->depth > 16383) continue;
            MovieClip* clip = child->AsMovieClip();
            if (clip != nullptr && clip->removalDeferred) continue;
            if (ShouldKeepOnRewind(child, *state)) set->insert(child->depth);
            continue;
        }
        const PlaceCommandPtr* entry = state->placements.Find(child->depth);
        if (entry == nullptr || !*entry || !(*entry)->Has(MovieClipGotoDetail::HasCharacter)) continue;
        if (!child->character && child->characterId == 0) continue;
        if (CharacterIdOf(child) != (*entry)->CharacterId) continue;
        if (child->ratio != MovieClipGotoDetail::ExpectedRatio(**entry) || !initialised) continue;
        set->insert(child->depth);
    }
    return set;
}

// ---------------------------------------------------------------------------
// Rebuilding and skipping

void MovieClip::RemoveAtDepth(std::int32_t atDepth) {
    DisplayObject** slot = depthMap.Find(atDepth);
    if (slot == nullptr || *slot == nullptr) return;
    DisplayObject* object = *slot;
    if (object->scriptReordered)
        UnmapDepth(atDepth);
    else
        RemoveTimelineChild(object);
}

void MovieClip::RebuildToFrame(std::int32_t frame, const SurvivorSet* survivors) {
    const std::shared_ptr<AccumulatedFrameState> state = GetAccumulatedFrameState(frame);
    MovieClipGotoDetail::SurvivorLease keep{MovieClipGotoDetail::TakeSurvivorSet()};
    IMovieClipExecutionListHost* list = Companions().executionList;
    if (list != nullptr && list->IsExecutionListActive()) {
        const FrameAdvanceSnapshot copy(children, children.size());
        for (std::size_t i = 0; i < copy.Count(); ++i) {
            DisplayObject* child = copy.At(i);
            if (child == nullptr || child->parent != this) continue;
            MovieClip* clip = child->AsMovieClip();
            if (clip != nullptr && clip->removalDeferred) continue;
            const std::int32_t d = child->depth;
            if (d < 0 || d > 16383) {
                if (child->createdByTimeline && state->resetPlacements.ContainsKey(d)) keep.set->insert(d);
                continue;
            }
            bool kept = false;
            if (child->createdByTimeline)
                kept = survivors != nullptr ? survivors->count(d) != 0 : ShouldKeepOnRewind(child, *state);
            if (kept)
                keep.set->insert(d);
            else
                RemoveAtDepth(d);
        }
        if (Companions().rewindReplay != nullptr) {
            const std::vector<PlaceCommandPtr> transient = GetTransientPlacements(*state, frame);
            ReplayTransientPlacements(transient);
        }
    } else {
        for (std::size_t i = children.size(); i-- > 0;) {
            if (i >= children.size()) continue;
            DisplayObject* child = children[i];
            if (child == nullptr || !child->createdByTimeline || child->timelineOriginOnSwap) continue;
            const std::int32_t d = child->depth;
            bool kept = false;
            if (survivors != nullptr) {
                kept = survivors->count(d) != 0;
            } else if (const PlaceCommandPtr* entry = state->resetPlacements.Find(d)) {
                kept = *entry && (*entry)->Has(MovieClipGotoDetail::HasCharacter) &&
                       (child->character || child->characterId != 0) && CharacterIdOf(child) == (*entry)->CharacterId &&
                       initialised && child->ratio == MovieClipGotoDetail::ExpectedRatio(**entry);
            }
            if (kept)
                keep.set->insert(d);
            else
                RemoveAtDepth(d);
        }
    }
    for (std::int32_t d : state->depthOrder) {
        const PlaceCommandPtr* reset = state->resetPlacements.Find(d);
        if (reset == nullptr || !*reset) continue;
        if (survivors != nullptr && survivors->count(d) != 0) {
            DisplayObject** occupant = depthMap.Find(d);
            if (occupant == nullptr || *occupant == nullptr || !(*reset)->Has(MovieClipGotoDetail::HasCharacter) ||
                CharacterIdOf(*occupant) != (*reset)->CharacterId)
                continue;
        }
        ApplyPlaceCommand(*reset, keep.set->count(d) != 0);
    }
}

void MovieClip::ReplayTransientPlacements(const std::vector<PlaceCommandPtr>& list) {
    IMovieClipRewindReplayHost* replay = Companions().rewindReplay;
    if (replay == nullptr || host == nullptr) return;
    for (const PlaceCommandPtr& command : list) {
        if (!command) continue;
        if (!replay->NeedsTransientReplay(this, command)) {
            const bool named = command->Has(MovieClipGotoDetail::HasName);
            if (!named && replay->IsReplayableCharacter(this, command->CharacterId))
                replay->CountApproximatedPlacement();
            continue;
        }
        DisplayObject* object = host->InstantiateCharacter(command->CharacterId, this, command);
        if (object == nullptr) continue;
        MovieClip* clip = object->AsMovieClip();
        if (clip == nullptr) {
            object->OnRemoved();
            continue;
        }
        clip->createdByTimeline = 1;
        UpdateFromCommand(clip, *command, true);
        const std::int32_t replayDepth = -command->Depth - 1;
        if (depthMap.ContainsKey(replayDepth))
            InsertChildStacked(clip, replayDepth);
        else
            PlaceChildAtDepth(clip, replayDepth);
        CompleteTimelinePlacement(clip);
        if (!clip->removalDeferred) {
            if (IMovieClipAvm1RemovalHost* removal = Companions().avm1Removal) {
                if (removal->TryDeferRemoval(clip, true)) continue;
            }
        }
        if (clip->parent == this) {
            clip->OnRemoved();
            RemoveChild(clip);
        }
    }
}

void MovieClip::CountReplayApproximation(const PlaceCommandPtr& command) {
    if (!command || !MovieClipGotoDetail::IsFreshPlacement(*command) || command->Has(MovieClipGotoDetail::HasName))
        return;
    IMovieClipRewindReplayHost* replay = Companions().rewindReplay;
    IMovieClipExecutionListHost* list = Companions().executionList;
    if (replay == nullptr || list == nullptr || !list->IsExecutionListActive()) return;
    if (replay->IsReplayableCharacter(this, command->CharacterId)) replay->CountApproximatedPlacement();
}

void MovieClip::SkipFrames(std::int32_t first, std::int32_t last) {
    if (first > last) return;
    const std::int32_t count = FrameCount();
    if (IMovieClipInitActionHost* init = Companions().initAction) {
        for (std::int32_t f = std::max(first, 0); f <= last && f < count; ++f) {
            const std::shared_ptr<Tags::SwfFrame> frame = timeline->Frames[static_cast<std::size_t>(f)];
            if (!frame) continue;
            for (const auto& block : frame->InitActions) init->RunInitActions(this, block);
        }
    }
    if (first == last) {
        RunFrame(first, false, false);
        return;
    }
    const std::shared_ptr<FrameRangeState> range = GetFrameRangeState(first, last);
    for (std::int32_t d : range->removedDepths) RemoveAtDepth(d);
    IMovieClipExecutionListHost* list = Companions().executionList;
    if (list != nullptr && list->IsExecutionListActive() && Companions().rewindReplay != nullptr)
        ReplayTransientPlacements(range->transientPlacements);
    for (const PlaceCommandPtr& command : range->commands) ApplyPlaceCommand(command, false);
}

void MovieClip::ApplyFrameCommands(const Tags::SwfFrame& frame, const SurvivorSet* survivors, bool backwards) {
    for (const PlaceCommandPtr& original : frame.PlaceCommands) {
        if (!original) continue;
        const bool inSurvivors = survivors != nullptr && survivors->count(original->Depth) != 0;
        if (original->Has(MovieClipGotoDetail::IsRemove)) {
            if (backwards && inSurvivors) continue;
            RemoveAtDepth(original->Depth);
            continue;
        }
        PlaceCommandPtr command = original;
        if (inSurvivors && backwards && MovieClipGotoDetail::IsFreshPlacement(*command))
            command = MakeResetPlacement(command);
        ApplyPlaceCommand(command, inSurvivors);
    }
}

void MovieClip::ApplyTargetFrame(std::int32_t target, const SurvivorSet* survivors, bool backwards) {
    if (target < 0 || target >= FrameCount()) return;
    const std::shared_ptr<Tags::SwfFrame> held = timeline->Frames[static_cast<std::size_t>(target)];
    if (!held) return;
    const Tags::SwfFrame& frame = *held;
    if (!frame.CommandOrder.empty()) {
        IMovieClipExecutionListHost* list = Companions().executionList;
        if (list != nullptr && list->IsExecutionListActive()) {
            RunOrderedFrame(frame, target, false, false, true, survivors, backwards, true, false);
            RunOrderedFrame(frame, target, true, true, true, survivors, backwards, false, true);
        } else {
            RunOrderedFrame(frame, target, true, true, false, nullptr, false, false, false);
            RunOrderedFrame(frame, target, false, false, true, survivors, backwards, false, false);
        }
        return;
    }
    if (host != nullptr) {
        for (const auto& sound : frame.StartSounds) host->StartSound(sound);
        if (frame.SoundStreamBlock) host->SoundStreamBlock(this, frame.SoundStreamBlock, target);
        if (!frame.Actions.empty()) host->QueueFrameActions(this, frame.Actions);
    }
    ApplyFrameCommands(frame, survivors, backwards);
}

// ---------------------------------------------------------------------------
// GotoFrame

void MovieClip::GotoFrame(std::int32_t frame, bool stop) {
    removedDuringGoto.clear();
    const std::int32_t frames = FrameCount();
    const std::int32_t count = std::max(frames, 1);
    if (IsGotoLogEnabled()) {
        const std::string clipName = name ? TextEncoding::Utf16ToUtf8(*name) : std::string();
        Log::Info("GOTOFRAME clip=%s cur=%d/%d req=%d stop=%s", clipName.c_str(), currentFrame, count, frame,
                  stop ? "True" : "False");
    }
    const std::int32_t target = std::min(std::max(frame, 0), count - 1);
    IMovieClipAudioHost* audio = Companions().audio;
    if (stop) {
        playing = false;
        if (audio != nullptr) audio->StopStreamSound(this);
    } else if (!heldStopped) {
        playing = true;
    }
    if (initialised && std::max(frame, 0) == currentFrame) return;
    if (frameChanged) frameChanged(target);
    if (isMovieRoot) {
        if (IMovieClipInitActionHost* init = Companions().initAction) init->NoteRootFrameTargeted(target);
    }
    if (!stop && audio != nullptr) audio->StopStreamSound(this);

    if (frame < count && !initialised && target == 0) {
        currentFrame = 0;
        NoteRootFrame(0);
        ++frameChangeCount;
        MarkTreeChangedIfTracked();
        BeginInitialised();
        RunFrame(0, true, true);
        InitializeChildTimelines(this);
        return;
    }

    const bool backwards = target < currentFrame || !initialised;
    if (frame < count) {
        MovieClipGotoDetail::SurvivorLease survivors;
        struct ResetGoto {
            MovieClip* clip;
            ~ResetGoto() {
                clip->previousFrame = -1;
                clip->collectRemoved = false;
            }
        } reset{this};
        if (backwards) {
            survivors.set = BuildSurvivorSet(target);
            currentFrame = target;
            NoteRootFrame(target);
            ++frameChangeCount;
            MarkTreeChangedIfTracked();
            RebuildToFrame(target - 1, survivors.set);
        } else {
            previousFrame = currentFrame;
            collectRemoved = true;
            SkipFrames(currentFrame + 1, target - 1);
        }
        currentFrame = target;
        NoteRootFrame(target);
        ++frameChangeCount;
        MarkTreeChangedIfTracked();
        BeginInitialised();
        ApplyTargetFrame(target, survivors.set, backwards);
        previousFrame = -1;
        collectRemoved = false;
        InitializeChildTimelines(this);
        return;
    }

    if (backwards)
        RebuildToFrame(target, nullptr);
    else
        SkipFrames(currentFrame + 1, target);
    currentFrame = target;
    NoteRootFrame(target);
    ++frameChangeCount;
    MarkTreeChangedIfTracked();
    BeginInitialised();
    InitializeChildTimelines(this);
}

}  // namespace Veltrane::Display
