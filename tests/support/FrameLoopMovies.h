// Movies for the frame-loop soak and benchmark: heavy placing and removing
// every frame, and a still movie of many objects.
#pragma once

#include <cstdint>

#include "tests/support/SwfWriter.h"

namespace Veltrane::Testing {

// |frames| frames at 24 fps; frame k places |perFrame| shapes at fresh depths
// and removes the ones frame k - 1 placed (frame 0 those of the last frame,
// through the loop back). Depths stay below 65536.
Bytes ChurnMovie(int perFrame = 1000, int frames = 10);
// One frame holding |objects| shapes, or one-frame sprites of one shape each.
Bytes StaticMovie(int objects = 10000, bool sprites = false);

}  // namespace Veltrane::Testing
