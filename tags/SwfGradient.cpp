// Colour ramps of gradients and the sRGB tables they use in linear mode.
#include <algorithm>
#include <cmath>

#include "base/Exception.h"
#include "tags/SrgbTables.h"
#include "tags/SwfShapeData.h"

namespace Veltrane::Tags {

namespace GradientDetail {

struct SrgbTablePair {
    SrgbTable toLinear{};
    SrgbTable toSrgb{};

    SrgbTablePair() {
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            const double linear = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
            toLinear[static_cast<std::size_t>(i)] = ToByte(std::floor(linear * 255.0 + 0.000001));
            // The encoding constants are the single-precision values of 1.055 and 0.055.
            const double srgb = c <= 0.0031308
                                    ? c * 12.92
                                    : std::pow(c, 0.4166666666666667) * 1.0549999475479126 - 0.054999999701976776;
            toSrgb[static_cast<std::size_t>(i)] = ToByte(std::floor(srgb * 255.0));
        }
    }

    static std::uint8_t ToByte(double value) { return static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0)); }
};

// Built together on first use; a function-local static is initialised once even
// when several threads ask at the same time.
const SrgbTablePair& Tables() {
    static const SrgbTablePair tables;
    return tables;
}

std::uint32_t MapRgb(std::uint32_t color, const SrgbTable& table) {
    const std::uint32_t r = table[color & 0xFF];
    const std::uint32_t g = table[(color >> 8) & 0xFF];
    const std::uint32_t b = table[(color >> 16) & 0xFF];
    return (color & 0xFF000000u) | (b << 16) | (g << 8) | r;
}

std::uint32_t Blend(std::uint32_t c0, std::uint32_t c1, std::int32_t r0, std::int32_t r1, std::int32_t j) {
    const std::uint32_t w0 = static_cast<std::uint32_t>(r1 - j);
    const std::uint32_t w1 = static_cast<std::uint32_t>(j - r0);
    const std::uint32_t span = static_cast<std::uint32_t>(r1 - r0);
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t a = (c0 >> shift) & 0xFF;
        const std::uint32_t b = (c1 >> shift) & 0xFF;
        out |= ((a * w0 + b * w1) / span) << shift;
    }
    return out;
}

}  // namespace GradientDetail

const SrgbTable& SrgbToLinearTable() { return GradientDetail::Tables().toLinear; }

const SrgbTable& LinearToSrgbTable() { return GradientDetail::Tables().toSrgb; }

void SwfGradient::BuildRamp(std::uint32_t* pixels, std::int32_t count) const {
    if (count <= 0) return;
    if (!pixels) throw ArgumentNullException("pixels");
    if (Records.empty()) {
        std::fill(pixels, pixels + count, 0xFF000000u);
        return;
    }

    const bool linear = InterpolationMode == 1;
    const auto colorOf = [this, linear](std::size_t i) {
        const std::uint32_t c = Records[i].Color;
        return linear ? GradientDetail::MapRgb(c, SrgbToLinearTable()) : c;
    };

    std::uint32_t previous = colorOf(0);
    std::int32_t previousRatio = Records[0].Ratio;
    std::int32_t next = std::min<std::int32_t>(previousRatio + 1, count);
    std::fill(pixels, pixels + next, previous);

    for (std::size_t i = 1; i < Records.size() && next < count; ++i) {
        const std::uint32_t color = colorOf(i);
        const std::int32_t ratio = Records[i].Ratio;
        if (ratio < next) {
            // Out of order (or repeated) ratios take one pixel each.
            pixels[next++] = color;
        } else {
            // next > previousRatio here, so ratio - previousRatio is never 0.
            const std::int32_t last = std::min<std::int32_t>(ratio, count - 1);
            for (std::int32_t j = next; j <= last; ++j)
                pixels[j] = GradientDetail::Blend(previous, color, previousRatio, ratio, j);
            next = last + 1;
        }
        previous = color;
        previousRatio = ratio;
    }
    std::fill(pixels + next, pixels + count, previous);

    if (linear) {
        const SrgbTable& toSrgb = LinearToSrgbTable();
        for (std::int32_t j = 0; j < count; ++j) pixels[j] = GradientDetail::MapRgb(pixels[j], toSrgb);
    }
}

}  // namespace Veltrane::Tags
