#pragma once

// The seek bar the shell shows over movies that look like linear animations:
// what the shell tells it each tick and what it asks back. The bar's look and
// layout belong to its implementation.

#include <cstdint>

namespace Veltrane::Core {

struct SeekBarView {
    std::int32_t currentFrame = 1;  // 1-based
    std::int32_t frameCount = 1;
    float frameRate = 24.0f;
    bool playing = true;
    double speed = 1.0;
};

struct SeekBarRequests {
    bool togglePlay = false;
    std::int32_t seekFrame = 0;  // 1-based; 0 for none
    double speed = 0.0;          // 0 for none
    bool visible = false;
};

class ISeekBar {
public:
    virtual ~ISeekBar() = default;
    // |enabled|: the bar may react to the pointer this tick.
    virtual SeekBarRequests Update(const SeekBarView& view, bool enabled) = 0;
    // No hover, press or drag; hidden.
    virtual void ResetInteraction() = 0;
};

}  // namespace Veltrane::Core
