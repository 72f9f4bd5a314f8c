// The runtime's timeline operations over the display list's own clip
// timelines, and the clip host through which a clip of a movie context
// places characters and raises clip events.
#pragma once

#include <memory>

#include "core/IMovieClipTimelines.h"

namespace Veltrane::Display {
class IMovieClipHost;
}

namespace Veltrane::Core {

class SwfMovieContext;

class SwfMovieClipTimelines final : public IMovieClipTimelines {
public:
    void BindTimeline(Display::MovieClip& clip, SwfMovieContext* host,
                      std::shared_ptr<Tags::SwfTimeline> timeline) override;
    void InitializeTimeline(Display::MovieClip& clip) override;
    std::int32_t FrameCount(Display::MovieClip& clip) override;
    std::int32_t CurrentFrameIndex(Display::MovieClip& clip) override;
    void SetNeverPlays(Display::MovieClip& clip) override;
    std::vector<std::shared_ptr<Tags::SwfClipActionRecord>> ClipActions(Display::DisplayObject& object) override;
    std::uint32_t ClipEventMask(Display::DisplayObject& object) override;
    void SetClipActions(Display::DisplayObject& object, std::vector<std::shared_ptr<Tags::SwfClipActionRecord>> actions,
                        std::uint32_t mask) override;
};

// The host a context's clips use; one per context, made with it.
std::unique_ptr<Display::IMovieClipHost> MakeMovieClipHost(SwfMovieContext& context);

}  // namespace Veltrane::Core
