#pragma once

// A cursor a movie sets for the pointer (ActionScript 3 Mouse.cursor with a
// registered cursor): its frames, hot spot and animation rate. The runtime
// hands it to its cursor listeners; it lives only during that call.

#include <cstdint>
#include <vector>

namespace Veltrane::Input {

struct SwfNativeCursor {
    // Each frame width x height pixels, rows from the top, red in the lowest byte, then green, blue, alpha.
    std::vector<std::vector<std::uint32_t>> frames;
    std::int32_t width = 0;
    std::int32_t height = 0;
    float hotSpotX = 0.0f;
    float hotSpotY = 0.0f;
    double frameRate = 0.0;
};

}  // namespace Veltrane::Input
