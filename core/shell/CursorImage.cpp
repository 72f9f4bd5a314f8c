#include "core/shell/CursorImage.h"

#include <algorithm>
#include <cmath>

namespace Veltrane::Core {

float CursorScreenScale(std::int32_t screenHeight) {
    if (screenHeight <= 0) return 1.0f;
    const float s = std::clamp(static_cast<float>(screenHeight) / 1080.0f, 0.5f, 3.0f);
    return std::fabs(s - 1.0f) <= 0.03f ? 1.0f : s;
}

std::optional<CursorImage> ScaleCursorImage(const CursorImage& image, float scale) {
    if (image.width <= 0 || image.height <= 0 || std::fabs(scale - 1.0f) <= 0.03f || !(scale > 0.0f)) {
        return std::nullopt;
    }
    if (image.pixels.size() < static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
        return std::nullopt;
    }
    CursorImage out;
    out.width = std::clamp(static_cast<std::int32_t>(std::lround(scale * image.width)), 8, 128);
    out.height = std::clamp(static_cast<std::int32_t>(std::lround(scale * image.height)), 8, 128);
    out.pixels.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0);
    const double fx = static_cast<double>(image.width) / out.width;
    const double fy = static_cast<double>(image.height) / out.height;
    const std::int32_t n = std::max(1, static_cast<std::int32_t>(std::ceil(std::max(fx, fy))));
    auto texel = [&](std::int32_t x, std::int32_t y) {
        x = std::clamp(x, 0, image.width - 1);
        y = std::clamp(y, 0, image.height - 1);
        return image.pixels[static_cast<std::size_t>(y) * image.width + x];
    };
    for (std::int32_t oy = 0; oy < out.height; ++oy) {
        for (std::int32_t ox = 0; ox < out.width; ++ox) {
            double sum[4] = {0, 0, 0, 0};  // premultiplied r, g, b and alpha
            for (std::int32_t sy = 0; sy < n; ++sy) {
                for (std::int32_t sx = 0; sx < n; ++sx) {
                    // Sample points spread over the output pixel's footprint, in source pixel centres.
                    const double px = (ox + (sx + 0.5) / n) * fx - 0.5;
                    const double py = (oy + (sy + 0.5) / n) * fy - 0.5;
                    const std::int32_t x0 = static_cast<std::int32_t>(std::floor(px));
                    const std::int32_t y0 = static_cast<std::int32_t>(std::floor(py));
                    const double ax = px - x0;
                    const double ay = py - y0;
                    const std::uint32_t corners[4] = {texel(x0, y0), texel(x0 + 1, y0), texel(x0, y0 + 1),
                                                      texel(x0 + 1, y0 + 1)};
                    const double weights[4] = {(1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay, ax * ay};
                    for (int c = 0; c < 4; ++c) {
                        const double alpha = static_cast<double>(corners[c] >> 24) * weights[c];
                        sum[0] += static_cast<double>(corners[c] & 0xFF) * alpha;
                        sum[1] += static_cast<double>((corners[c] >> 8) & 0xFF) * alpha;
                        sum[2] += static_cast<double>((corners[c] >> 16) & 0xFF) * alpha;
                        sum[3] += alpha;
                    }
                }
            }
            if (sum[3] <= 0.0) continue;  // transparent black
            auto channel = [](double v) { return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
            const std::uint32_t r = channel(sum[0] / sum[3]);
            const std::uint32_t g = channel(sum[1] / sum[3]);
            const std::uint32_t b = channel(sum[2] / sum[3]);
            const std::uint32_t a = channel(sum[3] / (static_cast<double>(n) * n));
            out.pixels[static_cast<std::size_t>(oy) * out.width + ox] = r | (g << 8) | (b << 16) | (a << 24);
        }
    }
    return out;
}

bool NativeCursorFrames(const NativeCursor& cursor, std::vector<CursorImage>& out, std::string& error) {
    out.clear();
    if (cursor.frames.empty()) return true;
    if (cursor.width <= 0 || cursor.height <= 0 || cursor.width > kMaxNativeCursorSide ||
        cursor.height > kMaxNativeCursorSide || cursor.frames.size() > kMaxNativeCursorFrames) {
        error = "The cursor is larger than the player allows.";
        return false;
    }
    const std::size_t count = static_cast<std::size_t>(cursor.width) * static_cast<std::size_t>(cursor.height);
    for (const std::vector<std::uint32_t>& frame : cursor.frames) {
        if (frame.size() < count) {
            error = "Source array was not long enough.";
            out.clear();
            return false;
        }
        out.push_back(CursorImage{cursor.width, cursor.height, {frame.begin(), frame.begin() + count}});
    }
    return true;
}

CursorImage DefaultArrowCursor() {
    // The arrow's outline in pixels, tip first.
    static constexpr float kPoints[][2] = {{2.0f, 2.0f},   {2.0f, 24.0f},  {7.5f, 19.0f}, {11.5f, 28.0f},
                                           {15.5f, 26.5f}, {11.5f, 17.5f}, {18.5f, 17.5f}};
    constexpr std::size_t kCount = sizeof kPoints / sizeof kPoints[0];
    CursorImage image;
    image.width = 32;
    image.height = 32;
    image.pixels.assign(32 * 32, 0u);
    for (std::int32_t y = 0; y < 32; ++y) {
        for (std::int32_t x = 0; x < 32; ++x) {
            const float px = static_cast<float>(x) + 0.5f;
            const float py = static_cast<float>(y) + 0.5f;
            bool inside = false;
            float distance = 1e9f;
            for (std::size_t i = 0, j = kCount - 1; i < kCount; j = i++) {
                const float ax = kPoints[j][0], ay = kPoints[j][1], bx = kPoints[i][0], by = kPoints[i][1];
                if ((by > py) != (ay > py) && px < (ax - bx) * (py - by) / (ay - by) + bx) inside = !inside;
                const float ex = bx - ax, ey = by - ay;
                const float t = std::clamp(((px - ax) * ex + (py - ay) * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
                const float dx = px - (ax + t * ex), dy = py - (ay + t * ey);
                distance = std::min(distance, std::sqrt(dx * dx + dy * dy));
            }
            // White inside, a dark line along the edge, faded over its last half pixel.
            std::uint32_t grey = 0;
            float alpha = 0.0f;
            if (inside && distance > 1.0f) {
                grey = 255;
                alpha = 1.0f;
            } else if (inside || distance < 1.5f) {
                grey = 20;
                alpha = inside ? 1.0f : std::clamp(1.5f - distance, 0.0f, 1.0f) * 2.0f;
            }
            const auto a = static_cast<std::uint32_t>(std::lround(std::min(alpha, 1.0f) * 255.0f));
            if (a == 0) continue;
            image.pixels[static_cast<std::size_t>(y) * 32 + static_cast<std::size_t>(x)] =
                grey | (grey << 8) | (grey << 16) | (a << 24);
        }
    }
    return image;
}

}  // namespace Veltrane::Core
