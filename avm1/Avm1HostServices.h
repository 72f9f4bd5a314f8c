// What the context drives of host services below it that have no library of
// their own yet: the input method's composition event and the video streams
// that advance with the frame clock. The owners implement these and hand
// them to the context.
#pragma once

#include <string>

#include "base/MulticastEvent.h"

namespace Veltrane::Avm1 {

// The host input method: raised on the main thread with the text being composed.
class Avm1InputMethod {
public:
    virtual ~Avm1InputMethod() = default;
    MulticastEvent<const std::u16string&> compositionChanged;
};

// A video stream that advances with the movie's frames.
class Avm1TickableStream {
public:
    virtual ~Avm1TickableStream() = default;
    // Playing, or still holding queued data.
    virtual bool IsPlayingOrQueued() const = 0;
    virtual void Tick(double frameIntervalMilliseconds) = 0;
};

}  // namespace Veltrane::Avm1
