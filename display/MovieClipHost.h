// Services a movie clip asks of the movie runtime: one main interface and
// narrow companions. A clip holds one host pointer; a companion the host
// object does not implement counts as "not supported" (queries false, notices
// not sent), and a clip without a host skips every service.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tags/SwfCharacter.h"

namespace Veltrane::Tags {
struct SwfPlaceCommand;
struct SwfStartSoundCommand;
struct SwfInitActionBlock;
}  // namespace Veltrane::Tags

namespace Veltrane::Display {

class DisplayObject;
class MovieClip;

// Clip-event flags the timeline raises.
enum class ClipEvent : std::uint32_t {
    Load = 1,
    EnterFrame = 2,
    Unload = 4,
    Initialize = 512,
    Construct = 262144,
};

class IMovieClipCharacterReplacementHost {
public:
    virtual ~IMovieClipCharacterReplacementHost() = default;
    virtual void ReplaceCharacter(DisplayObject* kept, std::uint16_t characterId, MovieClip* clip,
                                  const std::shared_ptr<Tags::SwfPlaceCommand>& command) = 0;
};

class IMovieClipAudioHost {
public:
    virtual ~IMovieClipAudioHost() = default;
    virtual void StopStreamSound(MovieClip* clip) = 0;
};

class IMovieClipTimelineBindingHost {
public:
    virtual ~IMovieClipTimelineBindingHost() = default;
    virtual void BindTimelineChild(MovieClip* parent, DisplayObject* child) = 0;
};

class IMovieClipImmediateInitializationHost {
public:
    virtual ~IMovieClipImmediateInitializationHost() = default;
    virtual void InitializePlacedClip(MovieClip* parent, MovieClip* child) = 0;
};

class IMovieClipExecutionListHost {
public:
    virtual ~IMovieClipExecutionListHost() = default;
    virtual void EnqueueClip(MovieClip* clip) = 0;
    virtual bool IsExecutionListActive() = 0;
};

class IMovieClipPlayerWarningHost {
public:
    virtual ~IMovieClipPlayerWarningHost() = default;
    virtual void ReportPlayerWarning(const std::u16string& text) = 0;
};

class IMovieClipStackedPlacementHost {
public:
    virtual ~IMovieClipStackedPlacementHost() = default;
    // True for movies older than SWF 6.
    virtual bool UsesStackedPlacement() = 0;
};

class IMovieClipTimelineLifecycleHost {
public:
    virtual ~IMovieClipTimelineLifecycleHost() = default;
    virtual void TimelineChildAdded(MovieClip* parent, DisplayObject* child) = 0;
    virtual void TimelineChildRemoved(MovieClip* parent, DisplayObject* child) = 0;
};

class IMovieClipRemovedSubtreeHost {
public:
    virtual ~IMovieClipRemovedSubtreeHost() = default;
    virtual bool TracksRemovedSubtree(DisplayObject* object) = 0;
};

class IMovieClipFrameOrderHost {
public:
    virtual ~IMovieClipFrameOrderHost() = default;
    virtual bool AdvanceChildrenFirst() = 0;
};

class IMovieClipAvm1RemovalHost {
public:
    virtual ~IMovieClipAvm1RemovalHost() = default;
    virtual bool TryDeferRemoval(MovieClip* clip, bool alreadyMoved) = 0;
};

class IMovieClipRewindReplayHost {
public:
    virtual ~IMovieClipRewindReplayHost() = default;
    virtual bool NeedsTransientReplay(MovieClip* clip, const std::shared_ptr<Tags::SwfPlaceCommand>& command) = 0;
    virtual bool IsReplayableCharacter(MovieClip* clip, std::uint16_t characterId) = 0;
    virtual void CountApproximatedPlacement() = 0;
};

class IMovieClipInitActionHost {
public:
    virtual ~IMovieClipInitActionHost() = default;
    virtual void RunInitActions(MovieClip* clip, const std::shared_ptr<Tags::SwfInitActionBlock>& block) = 0;
    virtual void NoteRootFrameEntered(std::int32_t frame) = 0;
    virtual void NoteRootFrameTargeted(std::int32_t frame) = 0;
};

// The companions of one host object, looked up once.
struct MovieClipHostCompanions {
    IMovieClipCharacterReplacementHost* characterReplacement = nullptr;
    IMovieClipAudioHost* audio = nullptr;
    IMovieClipTimelineBindingHost* timelineBinding = nullptr;
    IMovieClipImmediateInitializationHost* immediateInitialization = nullptr;
    IMovieClipExecutionListHost* executionList = nullptr;
    IMovieClipPlayerWarningHost* playerWarning = nullptr;
    IMovieClipStackedPlacementHost* stackedPlacement = nullptr;
    IMovieClipTimelineLifecycleHost* timelineLifecycle = nullptr;
    IMovieClipRemovedSubtreeHost* removedSubtree = nullptr;
    IMovieClipFrameOrderHost* frameOrder = nullptr;
    IMovieClipAvm1RemovalHost* avm1Removal = nullptr;
    IMovieClipRewindReplayHost* rewindReplay = nullptr;
    IMovieClipInitActionHost* initAction = nullptr;
};

class IMovieClipHost {
public:
    virtual ~IMovieClipHost() = default;

    // Null places nothing.
    virtual DisplayObject* InstantiateCharacter(std::uint16_t characterId, MovieClip* clip,
                                                const std::shared_ptr<Tags::SwfPlaceCommand>& command) = 0;
    virtual DisplayObject* InstantiateByClassName(const std::u16string& className, MovieClip* clip,
                                                  const std::shared_ptr<Tags::SwfPlaceCommand>& command) = 0;
    // The blocks run later in the frame, in list order.
    virtual void QueueFrameActions(MovieClip* clip, const std::vector<Tags::SwfBuffer>& blocks) = 0;
    virtual void RaiseClipEvent(DisplayObject* object, std::uint32_t flag) = 0;
    virtual void StartSound(const std::shared_ptr<Tags::SwfStartSoundCommand>& command) = 0;
    virtual void SoundStreamBlock(MovieClip* clip, const Tags::SwfBuffer& block, std::int32_t frame) = 0;

    // The companions this object implements, resolved on first use.
    const MovieClipHostCompanions& Companions() {
        if (!resolved_) ResolveInterfaces();
        return companions_;
    }
    void ResolveInterfaces() {
        companions_.characterReplacement = dynamic_cast<IMovieClipCharacterReplacementHost*>(this);
        companions_.audio = dynamic_cast<IMovieClipAudioHost*>(this);
        companions_.timelineBinding = dynamic_cast<IMovieClipTimelineBindingHost*>(this);
        companions_.immediateInitialization = dynamic_cast<IMovieClipImmediateInitializationHost*>(this);
        companions_.executionList = dynamic_cast<IMovieClipExecutionListHost*>(this);
        companions_.playerWarning = dynamic_cast<IMovieClipPlayerWarningHost*>(this);
        companions_.stackedPlacement = dynamic_cast<IMovieClipStackedPlacementHost*>(this);
        companions_.timelineLifecycle = dynamic_cast<IMovieClipTimelineLifecycleHost*>(this);
        companions_.removedSubtree = dynamic_cast<IMovieClipRemovedSubtreeHost*>(this);
        companions_.frameOrder = dynamic_cast<IMovieClipFrameOrderHost*>(this);
        companions_.avm1Removal = dynamic_cast<IMovieClipAvm1RemovalHost*>(this);
        companions_.rewindReplay = dynamic_cast<IMovieClipRewindReplayHost*>(this);
        companions_.initAction = dynamic_cast<IMovieClipInitActionHost*>(this);
        resolved_ = true;
    }

private:
    MovieClipHostCompanions companions_;
    bool resolved_ = false;
};

// The script side of a clip, as the timeline sees it.
class ITimelineInstanceBinding {
public:
    virtual ~ITimelineInstanceBinding() = default;
    virtual void OnTimelineInstancePlaced(DisplayObject* object) = 0;
};

class IRemovedPathCapture {
public:
    virtual ~IRemovedPathCapture() = default;
    // Remembers the clip's target path so script references find a later clip of that path.
    virtual void CaptureRemovedPath() = 0;
    // Lets the script object drop the removed clip.
    virtual void ReleaseRemovedClip() = 0;
};

class IMovieClipScriptHooks : public ITimelineInstanceBinding, public IRemovedPathCapture {};

}  // namespace Veltrane::Display
