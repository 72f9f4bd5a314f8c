#pragma once

// Whether a movie is a long timeline animation with little script, for which
// the shell offers playback controls (pause, seek).

namespace Veltrane::Tags {
class SwfMovie;
}

namespace Veltrane::Core {

bool IsTimelineAnimation(const Tags::SwfMovie& movie);

}  // namespace Veltrane::Core
