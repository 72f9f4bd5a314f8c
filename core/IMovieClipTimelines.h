// Timeline operations of movie clips that the runtime needs while the display
// list does not yet carry timelines on its clips: binding a clip to its
// timeline and host, starting it, its frame count and position, its
// clip-action blocks and its stop-forever flag. The display layer's clip
// timelines implement it; a runtime without one builds clips that only hold
// their place in the tree.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Veltrane::Display {
class DisplayObject;
class MovieClip;
}  // namespace Veltrane::Display

namespace Veltrane::Tags {
struct SwfClipActionRecord;
struct SwfTimeline;
}  // namespace Veltrane::Tags

namespace Veltrane::Core {

class SwfMovieContext;

class IMovieClipTimelines {
public:
    virtual ~IMovieClipTimelines() = default;

    // |host| may be null (script-made clips of the runtime itself).
    virtual void BindTimeline(Display::MovieClip& clip, SwfMovieContext* host,
                              std::shared_ptr<Tags::SwfTimeline> timeline) = 0;
    virtual void InitializeTimeline(Display::MovieClip& clip) = 0;
    virtual std::int32_t FrameCount(Display::MovieClip& clip) = 0;
    virtual std::int32_t CurrentFrameIndex(Display::MovieClip& clip) = 0;
    // Stops the clip and keeps it stopped through later play requests.
    virtual void SetNeverPlays(Display::MovieClip& clip) = 0;
    // The clip-action blocks copied from the object's place command; may be empty.
    virtual std::vector<std::shared_ptr<Tags::SwfClipActionRecord>> ClipActions(Display::DisplayObject& object) = 0;
    // The combined event mask of those blocks.
    virtual std::uint32_t ClipEventMask(Display::DisplayObject& object) = 0;
    virtual void SetClipActions(Display::DisplayObject& object,
                                std::vector<std::shared_ptr<Tags::SwfClipActionRecord>> actions,
                                std::uint32_t mask) = 0;
};

}  // namespace Veltrane::Core
