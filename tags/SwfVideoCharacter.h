// Video embedded in the timeline: stream properties and compressed frames.
#pragma once

#include <cstdint>

#include "base/Dictionary.h"
#include "tags/SwfCharacter.h"

namespace Veltrane::Tags {

class SwfVideoCharacter : public SwfCharacter {
public:
    ~SwfVideoCharacter() override;

    std::uint32_t FrameCount = 0;
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::uint8_t Deblocking = 0;
    bool Smoothing = false;
    std::uint8_t CodecId = 0;
    Dictionary<std::int32_t, SwfBuffer> Frames;
};

}  // namespace Veltrane::Tags
