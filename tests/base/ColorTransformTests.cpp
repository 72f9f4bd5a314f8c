#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/ColorTransform.h"

namespace Veltrane::ColorTransformTests {

using Types::ColorTransform;
using Types::ConcatenateColorTransforms;

ColorTransform Uniform(float multiplier, float offset) {
    ColorTransform t;
    t.redMultiplier = t.greenMultiplier = t.blueMultiplier = t.alphaMultiplier = multiplier;
    t.redOffset = t.greenOffset = t.blueOffset = t.alphaOffset = offset;
    return t;
}

void ExpectUniform(const ColorTransform& t, float multiplier, float offset) {
    EXPECT_EQ(t.redMultiplier, multiplier);
    EXPECT_EQ(t.greenMultiplier, multiplier);
    EXPECT_EQ(t.blueMultiplier, multiplier);
    EXPECT_EQ(t.alphaMultiplier, multiplier);
    EXPECT_EQ(t.redOffset, offset);
    EXPECT_EQ(t.greenOffset, offset);
    EXPECT_EQ(t.blueOffset, offset);
    EXPECT_EQ(t.alphaOffset, offset);
}

TEST(ColorTransformConcatTest, EmptyListIsIdentity) { ExpectUniform(ConcatenateColorTransforms({}), 1.0f, 0.0f); }

struct ConcatCase {
    const char* name;
    std::vector<ColorTransform> list;  // innermost first
    float multiplier;
    float offset;
};

TEST(ColorTransformConcatTest, FixedPointCases) {
    const ConcatCase cases[] = {
        {"half and 0.2", {Uniform(0.5f, 0.2f)}, 0.5f, 51.0f / 255.0f},
        {"outer multiplier floors the inner offset", {Uniform(0.5f, 0.2f), Uniform(0.5f, 0.0f)}, 0.25f, 25.0f / 255.0f},
        {"257/256 survives", {Uniform(1.00390625f, 0.0f)}, 1.00390625f, 0.0f},
        {"1.001 truncates to 1", {Uniform(1.001f, 0.0f)}, 1.0f, 0.0f},
        {"multiplier 200 wraps", {Uniform(200.0f, 0.0f)}, -56.0f, 0.0f},
        {"offsets add without clamping", {Uniform(1.0f, 1.0f), Uniform(1.0f, 1.0f)}, 1.0f, 2.0f},
        {"negative multiplier floors toward minus infinity",
         {Uniform(1.0f, 0.2f), Uniform(-0.5f, 0.0f)},
         -0.5f,
         -26.0f / 255.0f},
        {"offset wraps to 16 bits", {Uniform(1.0f, 32768.0f / 255.0f)}, 1.0f, -32768.0f / 255.0f},
    };
    for (const ConcatCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectUniform(ConcatenateColorTransforms(c.list), c.multiplier, c.offset);
    }
}

TEST(ColorTransformConcatTest, ChannelsAreIndependent) {
    ColorTransform t;
    t.redMultiplier = 0.5f;
    t.greenMultiplier = 2.0f;
    t.blueOffset = -1.0f;
    t.alphaOffset = 0.2f;
    const ColorTransform r = ConcatenateColorTransforms(std::vector<ColorTransform>{t});
    EXPECT_EQ(r.redMultiplier, 0.5f);
    EXPECT_EQ(r.greenMultiplier, 2.0f);
    EXPECT_EQ(r.blueMultiplier, 1.0f);
    EXPECT_EQ(r.alphaMultiplier, 1.0f);
    EXPECT_EQ(r.redOffset, 0.0f);
    EXPECT_EQ(r.greenOffset, 0.0f);
    EXPECT_EQ(r.blueOffset, -1.0f);
    EXPECT_EQ(r.alphaOffset, 51.0f / 255.0f);
}

TEST(ColorTransformConcatTest, NonFiniteAndHugeValuesStayDefined) {
    // Script-set values reach here unchecked; the result must be defined and finite.
    const float weird[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), 1e30f, -1e30f};
    for (float w : weird) {
        const ColorTransform r =
            ConcatenateColorTransforms(std::vector<ColorTransform>{Uniform(w, w), Uniform(w, w), Uniform(0.5f, 0.1f)});
        EXPECT_TRUE(std::isfinite(r.redMultiplier)) << w;
        EXPECT_TRUE(std::isfinite(r.redOffset)) << w;
        EXPECT_LE(std::abs(r.redMultiplier), 128.0f);
        EXPECT_LE(std::abs(r.redOffset), 32768.0f / 255.0f);
    }
}

}  // namespace Veltrane::ColorTransformTests
