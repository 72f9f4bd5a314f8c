#include "avm1/Avm1BitmapDataFilters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "avm1/Avm1FilterObject.h"
#include "display/SwfBitmapSurface.h"

namespace Veltrane::Avm1 {

namespace Avm1BitmapDataFiltersDetail {

using Surface = Display::SwfBitmapSurface;
using Words = std::vector<uint32_t>;
using AlphaMap = std::vector<uint8_t>;
using Span = Avm1BitmapDataFilters::Span;

uint32_t Argb(const Types::Color32& color) {
    return (uint32_t(color.a) << 24) | (uint32_t(color.r) << 16) | (uint32_t(color.g) << 8) | uint32_t(color.b);
}

// 256 colours along the gradient: the first stop's colour before it, the
// last one's after it, straight lines between.
std::array<uint32_t, 256> Palette(const std::vector<Tags::SwfGradientEntry>& entries) {
    std::array<uint32_t, 256> palette{};
    if (entries.empty()) return palette;
    std::size_t next = 0;
    for (int32_t i = 0; i < 256; ++i) {
        while (next < entries.size() && entries[next].Ratio < i) ++next;
        if (next == 0) {
            palette[std::size_t(i)] = Argb(entries.front().Color);
        } else if (next == entries.size()) {
            palette[std::size_t(i)] = Argb(entries.back().Color);
        } else {
            const Tags::SwfGradientEntry& a = entries[next - 1];
            const Tags::SwfGradientEntry& b = entries[next];
            const int32_t span = int32_t(b.Ratio) - int32_t(a.Ratio);
            const uint32_t from = Argb(a.Color), to = Argb(b.Color);
            if (span <= 0) {
                palette[std::size_t(i)] = to;
                continue;
            }
            const int32_t t = i - int32_t(a.Ratio);
            uint32_t mixed = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const int32_t x = int32_t((from >> shift) & 0xFF), y = int32_t((to >> shift) & 0xFF);
                mixed |= uint32_t(x + (y - x) * t / span) << shift;
            }
            palette[std::size_t(i)] = mixed;
        }
    }
    return palette;
}

// One box-blur pass along rows or columns; outside the map counts as 0.
void BlurPass(AlphaMap& map, int32_t w, int32_t h, int32_t radius, bool horizontal) {
    if (radius <= 0) return;
    const int32_t length = horizontal ? w : h;
    const int32_t lines = horizontal ? h : w;
    const int64_t window = 2 * int64_t(radius) + 1;
    std::vector<uint8_t> line(static_cast<std::size_t>(length));
    for (int32_t l = 0; l < lines; ++l) {
        auto at = [&](int32_t i) {
            return horizontal ? std::size_t(l) * std::size_t(w) + std::size_t(i)
                              : std::size_t(i) * std::size_t(w) + std::size_t(l);
        };
        for (int32_t i = 0; i < length; ++i) line[std::size_t(i)] = map[at(i)];
        int64_t sum = 0;
        for (int32_t i = 0; i <= std::min(radius, length - 1); ++i) sum += line[std::size_t(i)];
        for (int32_t i = 0; i < length; ++i) {
            map[at(i)] = static_cast<uint8_t>(sum / window);
            const int64_t add = int64_t(i) + radius + 1, drop = int64_t(i) - radius;
            if (add < length) sum += line[std::size_t(add)];
            if (drop >= 0) sum -= line[std::size_t(drop)];
        }
    }
}

int32_t Radius(float blur) {
    if (!(blur > 0)) return 0;
    return static_cast<int32_t>(std::nearbyint(std::min(blur, Avm1BitmapDataFilters::MaxBlur) * 0.5f));
}

AlphaMap BlurredAlpha(const Words& source, int32_t w, int32_t h, const Avm1FilterRecord& filter) {
    AlphaMap map(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) map[i] = static_cast<uint8_t>(source[i] >> 24);
    const int32_t passes = std::clamp(filter.Passes, 0, Avm1BitmapDataFilters::MaxBlurPasses);
    const int32_t rx = Radius(filter.BlurX), ry = Radius(filter.BlurY);
    for (int32_t pass = 0; pass < passes; ++pass) {
        BlurPass(map, w, h, rx, true);
        BlurPass(map, w, h, ry, false);
    }
    return map;
}

// The filter's distance along its angle, in whole pixels.
void Offset(const Avm1FilterRecord& filter, int64_t& ox, int64_t& oy) {
    const double distance = filter.Distance, angle = filter.Angle;
    auto whole = [](double v) {
        return std::isfinite(v) ? static_cast<int64_t>(std::nearbyint(std::clamp(v, -1e9, 1e9))) : 0;
    };
    ox = whole(std::cos(angle) * distance);
    oy = whole(std::sin(angle) * distance);
}

int32_t Sample(const AlphaMap& map, int32_t w, int32_t h, int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    return map[std::size_t(y) * std::size_t(w) + std::size_t(x)];
}

float Strength(const Avm1FilterRecord& filter) {
    return std::isnan(filter.Strength) ? 0.0f : std::clamp(filter.Strength, 0.0f, 255.0f);
}

uint32_t WithAlpha(uint32_t colour, uint32_t alpha) { return (colour & 0x00FFFFFFu) | (alpha << 24); }

// Puts the effect layer and the source over the receiver's pixels in the
// filter's order and writes the span back.
void Compose(Surface& dest, const Span& span, const Words& source, const Words& layer, bool layerUnder, bool knockout) {
    Words out = dest.ReadRectToVector(span.dx, span.dy, span.w, span.h);
    if (out.size() != layer.size()) return;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (knockout) {
            out[i] = Surface::OverFloat(layer[i], out[i]);
        } else if (layerUnder) {
            out[i] = Surface::OverFloat(source[i], Surface::OverFloat(layer[i], out[i]));
        } else {
            out[i] = Surface::OverFloat(layer[i], Surface::OverFloat(source[i], out[i]));
        }
    }
    dest.SetVector(span.dx, span.dy, span.w, span.h, out);
}

// The mask of a filter type: inside the source, outside it, or everywhere.
uint32_t Masked(uint32_t alpha, uint32_t sourceAlpha, const Avm1FilterRecord& filter) {
    if (filter.OnTop) return alpha;
    return filter.Inner ? alpha * sourceAlpha / 255 : alpha * (255 - sourceAlpha) / 255;
}

int32_t Channel(uint32_t argb, int32_t component) {
    if (component & 1) return int32_t((argb >> 16) & 0xFF);
    if (component & 2) return int32_t((argb >> 8) & 0xFF);
    if (component & 4) return int32_t(argb & 0xFF);
    if (component & 8) return int32_t(argb >> 24);
    return 128;
}

}  // namespace Avm1BitmapDataFiltersDetail

namespace F = Avm1BitmapDataFiltersDetail;

void Avm1BitmapDataFilters::GradientGlow(Display::SwfBitmapSurface& dest, Display::SwfBitmapSurface& source,
                                         const Span& span, const Avm1FilterRecord& filter) {
    if (span.w <= 0 || span.h <= 0) return;
    const int32_t w = span.w, h = span.h;
    const F::Words src = source.ReadRectToVector(span.sx, span.sy, w, h);
    const F::AlphaMap blurred = F::BlurredAlpha(src, w, h, filter);
    const std::array<uint32_t, 256> palette = F::Palette(filter.GradientEntries);
    int64_t ox = 0, oy = 0;
    F::Offset(filter, ox, oy);
    const float strength = F::Strength(filter);
    F::Words layer(src.size());
    for (int32_t i = 0; i < h; ++i) {
        for (int32_t k = 0; k < w; ++k) {
            const std::size_t p = std::size_t(i) * std::size_t(w) + std::size_t(k);
            int32_t v = F::Sample(blurred, w, h, int64_t(k) - ox, int64_t(i) - oy);
            if (filter.Inner && !filter.OnTop) v = 255 - v;
            v = static_cast<int32_t>(std::min(255.0f, float(v) * strength));
            const uint32_t colour = palette[std::size_t(v)];
            layer[p] = F::WithAlpha(colour, F::Masked(colour >> 24, src[p] >> 24, filter));
        }
    }
    F::Compose(dest, span, src, layer, !filter.Inner && !filter.OnTop, filter.Knockout);
}

void Avm1BitmapDataFilters::GradientBevel(Display::SwfBitmapSurface& dest, Display::SwfBitmapSurface& source,
                                          const Span& span, const Avm1FilterRecord& filter) {
    if (span.w <= 0 || span.h <= 0) return;
    const int32_t w = span.w, h = span.h;
    const F::Words src = source.ReadRectToVector(span.sx, span.sy, w, h);
    const F::AlphaMap blurred = F::BlurredAlpha(src, w, h, filter);
    const std::array<uint32_t, 256> palette = F::Palette(filter.GradientEntries);
    int64_t ox = 0, oy = 0;
    F::Offset(filter, ox, oy);
    const float strength = F::Strength(filter);
    F::Words layer(src.size());
    for (int32_t i = 0; i < h; ++i) {
        for (int32_t k = 0; k < w; ++k) {
            const std::size_t p = std::size_t(i) * std::size_t(w) + std::size_t(k);
            // Lit where the shape lies beyond the pixel along the offset, shaded before it.
            const int32_t before = F::Sample(blurred, w, h, int64_t(k) - ox, int64_t(i) - oy);
            const int32_t beyond = F::Sample(blurred, w, h, int64_t(k) + ox, int64_t(i) + oy);
            const float shift = float(before - beyond) * strength * 0.5f;
            const auto v = static_cast<int32_t>(std::clamp(128.0f + shift, 0.0f, 255.0f));
            const uint32_t colour = palette[std::size_t(v)];
            layer[p] = F::WithAlpha(colour, F::Masked(colour >> 24, src[p] >> 24, filter));
        }
    }
    F::Compose(dest, span, src, layer, !filter.Inner && !filter.OnTop, filter.Knockout);
}

void Avm1BitmapDataFilters::DisplacementMap(Display::SwfBitmapSurface& dest, Display::SwfBitmapSurface& source,
                                            const Span& span, const Avm1FilterRecord& filter) {
    if (span.w <= 0 || span.h <= 0) return;
    const int32_t w = span.w, h = span.h;
    const F::Words src = source.ReadRectToVector(span.sx, span.sy, w, h);
    Display::SwfBitmapSurface* map = filter.mapBitmap && !filter.mapBitmap->disposed ? filter.mapBitmap.get() : nullptr;
    const uint32_t fill = F::Argb(filter.Color);
    F::Words out(src.size());
    for (int32_t i = 0; i < h; ++i) {
        for (int32_t k = 0; k < w; ++k) {
            const std::size_t p = std::size_t(i) * std::size_t(w) + std::size_t(k);
            int32_t cx = 128, cy = 128;
            const int64_t mx = int64_t(k) - filter.mapPointX, my = int64_t(i) - filter.mapPointY;
            if (map != nullptr && mx >= 0 && my >= 0 && mx < map->width && my < map->height) {
                const uint32_t m = map->GetPixel32(static_cast<int32_t>(mx), static_cast<int32_t>(my));
                cx = F::Channel(m, filter.componentX);
                cy = F::Channel(m, filter.componentY);
            }
            int64_t fx = int64_t(k) + static_cast<int64_t>(std::floor(double(cx - 128) * filter.scaleX / 256.0));
            int64_t fy = int64_t(i) + static_cast<int64_t>(std::floor(double(cy - 128) * filter.scaleY / 256.0));
            if (fx < 0 || fy < 0 || fx >= w || fy >= h) {
                switch (filter.mode) {
                case Avm1DisplacementMode::Wrap:
                    fx = ((fx % w) + w) % w;
                    fy = ((fy % h) + h) % h;
                    break;
                case Avm1DisplacementMode::Clamp:
                    fx = std::clamp<int64_t>(fx, 0, w - 1);
                    fy = std::clamp<int64_t>(fy, 0, h - 1);
                    break;
                case Avm1DisplacementMode::Ignore:
                    fx = k;
                    fy = i;
                    break;
                case Avm1DisplacementMode::Color: out[p] = fill; continue;
                }
            }
            out[p] = src[std::size_t(fy) * std::size_t(w) + std::size_t(fx)];
        }
    }
    dest.SetVector(span.dx, span.dy, w, h, out);
}

}  // namespace Veltrane::Avm1
