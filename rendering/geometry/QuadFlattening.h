// Subdivision of a quadratic Bezier curve into line segments that stay within
// a tolerance of the curve, spaced by an approximation of the curve's
// parabola integral so that strongly bent parts get more points.
#pragma once

#include <cstdint>

namespace Veltrane::Rendering {

struct QuadFlattening {
    // No curve yields more segments than this, however large or bent.
    static constexpr std::int32_t MaxCount = 512;

    std::int32_t Count = 0;
    float IntegralStart = 0;
    float IntegralStep = 0;
    float InverseIntegralStart = 0;
    float InverseIntegralScale = 0;

    // Count stays 0 when the curve lies within 2 * tolerance of its chord, when
    // its ends coincide, or when the figures are not finite.
    void Init(float x0, float y0, float cx, float cy, float x1, float y1, float tolerance);
    // Curve parameter of subdivision point i, 1 <= i < Count.
    float ParameterAt(std::int32_t i) const;
};

}  // namespace Veltrane::Rendering
