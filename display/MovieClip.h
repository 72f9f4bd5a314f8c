// Display object with a timeline: sprites, the main timeline and loaded movies.
//
// A clip plays a shared timeline (one per sprite definition): it keeps the
// playhead, applies each frame's place commands to its children, starts the
// frame's sounds and hands the frame's actions to its host. Going to an
// arbitrary frame reproduces the net effect of the frames in between; those
// net effects are computed once per timeline and kept in a cache hung on the
// timeline, so every clip of a sprite shares them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/Dictionary.h"
#include "display/DisplayObjectContainer.h"

namespace Veltrane::Tags {
struct SwfTimeline;
struct SwfFrame;
struct SwfPlaceCommand;
struct SwfClipActionRecord;
}  // namespace Veltrane::Tags

namespace Veltrane::Display {

class IMovieClipHost;
class IMovieClipScriptHooks;
struct MovieClipHostCompanions;

class MovieClip : public DisplayObjectContainer {
public:
    using PlaceCommandPtr = std::shared_ptr<Tags::SwfPlaceCommand>;
    using SurvivorSet = std::unordered_set<std::int32_t>;

    // Net effect of the frames first..last of a timeline.
    struct FrameRangeState {
        std::vector<std::int32_t> removedDepths;
        std::vector<PlaceCommandPtr> commands;
        std::vector<PlaceCommandPtr> transientPlacements;
        bool transientComputed = false;
    };

    // Net state of the frames 0..N of a timeline.
    struct AccumulatedFrameState {
        Dictionary<std::int32_t, PlaceCommandPtr> placements;
        Dictionary<std::int32_t, PlaceCommandPtr> resetPlacements;
        std::vector<std::int32_t> depthOrder;
        std::vector<PlaceCommandPtr> transientPlacements;
        bool transientComputed = false;
    };

    // Kept by the timeline; valid while it has one slot per frame.
    struct RewindStateCache {
        std::vector<std::shared_ptr<AccumulatedFrameState>> frames;
        Dictionary<std::uint64_t, std::shared_ptr<FrameRangeState>> ranges;
    };

    // Most ranges a timeline keeps; one more empties the table.
    static constexpr std::size_t kMaxCachedRanges = 256;

    MovieClip();
    MovieClip(IMovieClipHost* host, std::shared_ptr<Tags::SwfTimeline> timeline);
    ~MovieClip() override;

    void Trace(GcTracer& tracer) override;
    const char* GetClassName() const override;
    MovieClip* AsMovieClip() override;
    bool HasTimeline() const override;
    void AdvanceFrame() override;
    void OnRemoved() override;

    // --- Timeline ---
    void SetTimeline(IMovieClipHost* newHost, std::shared_ptr<Tags::SwfTimeline> newTimeline, std::int32_t newMovieId,
                     bool isRoot);
    void InitializeTimeline();
    void StepOrInitialize();
    void StepTimeline();
    void RunFrame(std::int32_t frame, bool queueActions, bool startSounds);
    void RunOrderedFrame(const Tags::SwfFrame& frame, std::int32_t frameIndex, bool queueActions, bool startSounds,
                         bool applyCommands, const SurvivorSet* survivors, bool rewinding, bool skipPlaces,
                         bool skipRemoves);
    static void InitializeChildTimelines(DisplayObjectContainer* container);
    static void InitializeButtonTimelines(ButtonObject* button);
    void Stop();
    void NextFrame();
    void PrevFrame();
    bool GotoLabel(const std::u16string& label, bool stop);
    std::optional<std::u16string> GetCurrentFrameLabel() const;
    std::optional<std::u16string> GetCurrentLabel() const;
    // Frame index of the nearest labelled frame at or before the current one, or -1.
    std::int32_t FindCurrentLabel() const;
    // ActionScript 1/2 target paths ("/a/b", "_parent.x", "../y").
    DisplayObject* ResolvePath(const std::u16string& path, NameLookupMode lookupFlags = NameLookupMode::Exact);
    std::vector<MovieClip*> TakeRemovedDuringGoto();
    std::int32_t FrameCount() const;
    // The frame scripts see: the override while a removal notice runs.
    std::int32_t ReportedFrame() const { return reportedFrameOverride >= 0 ? reportedFrameOverride : currentFrame; }

    // --- Going to a frame ---
    void GotoFrame(std::int32_t frame, bool stop);
    void SkipFrames(std::int32_t first, std::int32_t last);
    void RebuildToFrame(std::int32_t frame, const SurvivorSet* survivors);
    SurvivorSet* BuildSurvivorSet(std::int32_t target);
    void ApplyTargetFrame(std::int32_t target, const SurvivorSet* survivors, bool backwards);
    void ApplyFrameCommands(const Tags::SwfFrame& frame, const SurvivorSet* survivors, bool backwards);
    std::shared_ptr<FrameRangeState> GetFrameRangeState(std::int32_t first, std::int32_t last);
    std::shared_ptr<AccumulatedFrameState> GetAccumulatedFrameState(std::int32_t frame);
    const std::vector<PlaceCommandPtr>& GetTransientPlacements(AccumulatedFrameState& state, std::int32_t frame);
    std::vector<PlaceCommandPtr> CollectTransientPlacements(std::int32_t first, std::int32_t last);
    void ReplayTransientPlacements(const std::vector<PlaceCommandPtr>& list);
    bool ShouldKeepOnRewind(DisplayObject* child, const AccumulatedFrameState& state) const;
    void CountReplayApproximation(const PlaceCommandPtr& command);
    RewindStateCache& GetRewindStateCache();
    static PlaceCommandPtr MergePlaceCommands(const Tags::SwfPlaceCommand& earlier, const Tags::SwfPlaceCommand& later);
    static PlaceCommandPtr MakeResetPlacement(const PlaceCommandPtr& command);
    static void ReleaseSurvivorSet(SurvivorSet* set);
    static bool IsGotoLogEnabled();

    // --- Placement ---
    void ApplyPlaceCommand(const PlaceCommandPtr& command, bool rewinding);
    void PlaceByClassName(const PlaceCommandPtr& command, DisplayObject* existing, bool rewinding);
    static void UpdateFromCommand(DisplayObject* object, const Tags::SwfPlaceCommand& command, bool initial);
    void CompleteTimelinePlacement(DisplayObject* object);
    // The character an object shows: its override, else its definition's id, else 0.
    static std::uint16_t CharacterIdOf(const DisplayObject* object);

    // --- Removal ---
    bool RemoveTimelineChild(DisplayObject* child);
    bool TryDeferRemoval(bool alreadyMoved);
    static void RaiseUnloadRecursive(DisplayObject* object);
    void MarkRemovedRecursive();
    // Removes what the depth map holds at |depth| as a timeline remove does.
    void RemoveAtDepth(std::int32_t depth);

    // Set around each OnRemoved call of a timeline removal.
    inline static thread_local bool removalUnderTrackedSubtree = false;

    // --- Fields ---
    IMovieClipHost* host = nullptr;
    std::shared_ptr<Tags::SwfTimeline> timeline;
    std::int32_t currentFrame = 0;
    std::int32_t frameChangeCount = 0;
    bool playing = true;
    bool initialised = false;
    bool deferInitialisation = false;
    bool skipOwnStepOnce = false;
    bool holdNextAdvance = false;
    MovieClip* nextInExecutionList = nullptr;
    bool inExecutionList = false;
    std::int32_t pendingUnloadCount = 0;
    std::vector<std::shared_ptr<Tags::SwfClipActionRecord>> clipActions;
    std::uint32_t clipEventMask = 0;
    // The ActionScript 1/2 object standing for the clip (traced) and its hooks.
    GcObject* scriptObject = nullptr;
    IMovieClipScriptHooks* scriptHooks = nullptr;
    std::function<void(std::int32_t)> frameChanged;
    bool stopAtEnd = false;
    bool removalDeferred = false;
    // Has unload handlers of its own while a deferred removal waits for them.
    bool unloadPending = false;
    bool enterFrameWhileDeferred = false;
    // Its owner left the display list while an initialise or construct record
    // ran for it: its frame actions stop running while its removal waits.
    bool lostActivity = false;
    // Set while a timeline clip's construct event waits in the queue; the
    // first script read of its __proto__ then answers Object.prototype.
    bool constructPending = false;
    bool unloadRaised = false;
    bool removedFromList = false;
    // The main timeline of a movie.
    std::uint8_t isMovieRoot = 0;
    bool isAvm1RootInAvm2 = false;
    std::uint32_t timelineRebindCount = 0;
    bool heldStopped = false;
    std::int32_t previousFrame = -1;
    std::int32_t reportedFrameOverride = -1;
    std::vector<MovieClip*> removedDuringGoto;
    bool collectRemoved = false;
    bool loopingBack = false;
    // The clip under this one when its drag ended (ActionScript 1/2 _droptarget).
    MovieClip* dropTarget = nullptr;

    // Movie-load states the script properties read (_currentframe,
    // _totalframes, _framesloaded); the load machinery sets them.
    std::optional<std::u16string> pendingLoadUrl;  // a load is queued into the clip
    bool contentUnloaded = false;                  // a queued unload emptied it
    bool unloadedForLoad = false;                  // a starting load dropped its content
    bool loadedInPlace = false;                    // loaded in place; see firstFrameEntered
    bool firstFrameEntered = false;
    // Roots a movie loaded into it; its target path is "_root".
    std::uint8_t loadedMovieRoot = 0;
    // Script set _lockroot: code below it means this clip by _root.
    std::uint8_t lockRoot = 0;
    // For clips placed on the Stage as levels.
    std::optional<std::u16string> levelName;
    // Replaces the clip's own content in pointer tests.
    DisplayObject* hitArea = nullptr;
    // The URL of the last movie load into the clip when that load failed
    // (the load machinery sets and clears it).
    std::optional<std::u16string> failedLoadUrl;
    // Roots content an ActionScript 3 loader loaded from bytes.
    std::uint8_t contentRoot = 0;
    // ActionScript 1/2 display-surface state that only scripts read.
    std::uint8_t forceSmoothing = 0;
    std::uint8_t forceSmoothingSet = 0;
    std::uint8_t blendModeReadsUndefined = 0;

private:
    const MovieClipHostCompanions& Companions() const;
    void MarkTreeChangedIfTracked();
    void NoteRootFrame(std::int32_t frame);
    void EnqueueUnlessListed();
    void BeginInitialised();
};

}  // namespace Veltrane::Display
