#include "base/ColorTransform.h"

#include <cmath>
#include <cstdint>

namespace Veltrane::Types {

namespace ColorConcatDetail {

// Float to int32 as the x86 conversion does it: out-of-range and NaN give
// INT32_MIN instead of undefined behaviour (script-set values can be anything).
int32_t ToInt32OrIndefinite(float value) {
    if (!(value >= -2147483648.0f && value < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(value);
}

int32_t WrapTo16(int64_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(value) & 0xFFFFu));
}

struct Channel {
    int32_t multiplier = 256;
    int32_t offset = 0;

    void Apply(float recordMultiplier, float recordOffset) {
        const int32_t m = ToInt32OrIndefinite(recordMultiplier * 256.0f);
        // rint rounds ties to even in the default rounding mode.
        const int32_t o = ToInt32OrIndefinite(std::rint(recordOffset * 255.0f));
        // |m * offset| < 2^46, exact in double.
        const double scaled = std::floor(static_cast<double>(m) * static_cast<double>(offset) / 256.0);
        const int32_t newOffset = WrapTo16(static_cast<int64_t>(scaled) + o);
        const int32_t product = static_cast<int32_t>(static_cast<uint32_t>(multiplier) * static_cast<uint32_t>(m));
        multiplier = WrapTo16(product >> 8);
        offset = newOffset;
    }
};

}  // namespace ColorConcatDetail

ColorTransform ConcatenateColorTransforms(std::span<const ColorTransform> transforms) {
    using ColorConcatDetail::Channel;
    Channel red, green, blue, alpha;
    for (const ColorTransform& t : transforms) {
        red.Apply(t.redMultiplier, t.redOffset);
        green.Apply(t.greenMultiplier, t.greenOffset);
        blue.Apply(t.blueMultiplier, t.blueOffset);
        alpha.Apply(t.alphaMultiplier, t.alphaOffset);
    }
    ColorTransform result;
    result.redMultiplier = static_cast<float>(red.multiplier) / 256.0f;
    result.greenMultiplier = static_cast<float>(green.multiplier) / 256.0f;
    result.blueMultiplier = static_cast<float>(blue.multiplier) / 256.0f;
    result.alphaMultiplier = static_cast<float>(alpha.multiplier) / 256.0f;
    result.redOffset = static_cast<float>(red.offset) / 255.0f;
    result.greenOffset = static_cast<float>(green.offset) / 255.0f;
    result.blueOffset = static_cast<float>(blue.offset) / 255.0f;
    result.alphaOffset = static_cast<float>(alpha.offset) / 255.0f;
    return result;
}

ColorTransform ColorTransform::Concat(const ColorTransform& parent, const ColorTransform& child) {
    ColorTransform r;
    r.redMultiplier = child.redMultiplier * parent.redMultiplier;
    r.greenMultiplier = child.greenMultiplier * parent.greenMultiplier;
    r.blueMultiplier = child.blueMultiplier * parent.blueMultiplier;
    r.alphaMultiplier = child.alphaMultiplier * parent.alphaMultiplier;
    r.redOffset = child.redOffset * parent.redMultiplier + parent.redOffset;
    r.greenOffset = child.greenOffset * parent.greenMultiplier + parent.greenOffset;
    r.blueOffset = child.blueOffset * parent.blueMultiplier + parent.blueOffset;
    r.alphaOffset = child.alphaOffset * parent.alphaMultiplier + parent.alphaOffset;
    return r;
}

}  // namespace Veltrane::Types
