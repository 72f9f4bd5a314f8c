// Banded edge index of a shape for exact point tests, cached with its data.
#pragma once

#include <cstdint>
#include <vector>

namespace Veltrane::Tags {

struct SwfShapeHitIndex {
    std::int32_t edgeCount = 0;
    float yMin = 0;
    float yMax = 0;
    float inverseBandHeight = 0;
    std::int32_t bandCount = 1;
    std::vector<std::vector<std::int32_t>> fillBands;
    std::vector<std::vector<std::int32_t>> strokeBands;
    bool hasFills = false;
    float maxStrokeWidth = 0;
};

}  // namespace Veltrane::Tags
