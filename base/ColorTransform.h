// Colour transform record and its fixed-point concatenation.
#pragma once

#include <span>

namespace Veltrane::Types {

// Multipliers are fractions (1 leaves a channel unchanged); offsets are
// fractions of full intensity (255 colour steps are stored as 1.0).
struct ColorTransform {
    float redMultiplier = 1.0f;
    float greenMultiplier = 1.0f;
    float blueMultiplier = 1.0f;
    float alphaMultiplier = 1.0f;
    float redOffset = 0.0f;
    float greenOffset = 0.0f;
    float blueOffset = 0.0f;
    float alphaOffset = 0.0f;

    // Float concatenation of a child under its parent, per channel:
    // multiplier = child x parent, offset = child offset x parent multiplier + parent offset.
    static ColorTransform Concat(const ColorTransform& parent, const ColorTransform& child);

    bool operator==(const ColorTransform&) const = default;
};

// Combines transforms from the innermost (the object's own) outward, with the
// SWF format's integer arithmetic: 8.8 multipliers and 16-bit offsets, both
// wrapping to 16 bits. Scripts see these quantised numbers.
ColorTransform ConcatenateColorTransforms(std::span<const ColorTransform> transforms);

}  // namespace Veltrane::Types
