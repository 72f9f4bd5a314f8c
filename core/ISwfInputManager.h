// What the frame loop asks of the movie-side input manager. The manager lives
// above the runtime (it reads the devices); the runtime sees it only through
// this interface and works without one.
#pragma once

#include <cstdint>

#include "base/Matrix2D.h"

namespace Veltrane::Core {

class ISwfInputManager {
public:
    virtual ~ISwfInputManager() = default;

    // The pointer in stage coordinates (pixels).
    virtual Types::Vector2 PointerPosition() const = 0;
    // Told after every update with the movie frames it ran.
    virtual void NoteUpdateFrames(std::int32_t frames) = 0;
};

}  // namespace Veltrane::Core
