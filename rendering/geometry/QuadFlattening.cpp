#include "rendering/geometry/QuadFlattening.h"

#include <algorithm>
#include <cmath>

namespace Veltrane::Rendering {

namespace {

// Approximation of the parabola arc-length integral and its inverse; the
// constants are 1 - 0.67, 0.67^4, 0.39^2 and 1 - 0.39 in single precision.
float ApproxIntegral(float u) { return u / (0.32999998f + std::sqrt(std::sqrt(0.20151122f + 0.25f * u * u))); }

float ApproxInverseIntegral(float v) { return v * (0.61f + std::sqrt(0.15209998f + 0.25f * v * v)); }

}  // namespace

void QuadFlattening::Init(float x0, float y0, float cx, float cy, float x1, float y1, float tolerance) {
    *this = QuadFlattening();
    if (x0 == x1 && y0 == y1) return;
    float dx = x1 - x0;
    float dy = y1 - y0;
    float cross = dx * (cy - y0) - dy * (cx - x0);
    float chord2 = dx * dx + dy * dy;
    // NaN fails the comparison and falls through to the finiteness test below.
    if (4.0f * tolerance * tolerance >= cross * cross / chord2) return;
    float ddx = 2.0f * cx - x0 - x1;
    float ddy = 2.0f * cy - y0 - y1;
    float k = dx * ddy - dy * ddx;
    float u0 = ((cx - x0) * ddx + (cy - y0) * ddy) / k;
    float u1 = ((x1 - cx) * ddx + (y1 - cy) * ddy) / k;
    float ddLength = std::sqrt(ddx * ddx + ddy * ddy);
    float scale = std::fabs(k) / (ddLength * std::fabs(u1 - u0));
    float a0 = ApproxIntegral(u0);
    float a1 = ApproxIntegral(u1);
    float count = std::ceil(0.5f * std::fabs(a1 - a0) * std::sqrt(scale / tolerance));
    if (!std::isfinite(count) || !std::isfinite(a0) || !std::isfinite(a1)) return;
    count = std::min(count, static_cast<float>(MaxCount));
    if (count < 1.0f) return;
    Count = static_cast<std::int32_t>(count);
    IntegralStart = a0;
    IntegralStep = (a1 - a0) / count;
    InverseIntegralStart = ApproxInverseIntegral(a0);
    InverseIntegralScale = 1.0f / (ApproxInverseIntegral(a1) - InverseIntegralStart);
}

float QuadFlattening::ParameterAt(std::int32_t i) const {
    float v = IntegralStart + static_cast<float>(i) * IntegralStep;
    return (ApproxInverseIntegral(v) - InverseIntegralStart) * InverseIntegralScale;
}

}  // namespace Veltrane::Rendering
