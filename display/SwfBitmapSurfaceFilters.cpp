// BitmapData.applyFilter on the CPU: the integer box blur, the colour matrix,
// the convolution, and simplified glow, drop shadow and bevel built from one
// averaging blur and float source-over compositing.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Exception.h"
#include "base/GcHeap.h"
#include "display/BitmapObject.h"
#include "display/DisplayObjectContainer.h"
#include "display/SwfBitmapSurface.h"

namespace Veltrane::Display {

namespace SwfBitmapSurfaceFiltersDetail {

using Buffer = std::vector<std::int32_t>;  // four channels a pixel, premultiplied, rows top first

std::uint32_t Channel(std::uint32_t word, int index) { return (word >> (8 * index)) & 0xFF; }

std::uint32_t Word(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return r | (g << 8) | (b << 16) | (a << 24);
}

bool Inside(std::int64_t x, std::int64_t y, const SwfBitmapSurface& s) {
    return x >= 0 && y >= 0 && x < s.width && y < s.height;
}

std::size_t Index(const SwfBitmapSurface& s, std::int64_t x, std::int64_t y) {
    return std::size_t(x) + std::size_t(s.height - 1 - y) * std::size_t(s.width);
}

std::uint32_t ToByte(float v) {
    if (v >= 255.0f) return 255;
    if (v > 0.0f) return static_cast<std::uint32_t>(v);
    return 0;  // also NaN
}

void BoxBlurPass(const Buffer& in, Buffer& out, std::int32_t width, std::int32_t height, bool horizontal, float blur) {
    const float d = (blur - 1) * 0.5f;
    const std::int32_t f = std::min(static_cast<std::int32_t>(std::ceil(d)), 127);
    float g = 1;
    if (f > 0) {
        const float frac = std::clamp(d - float(f - 1), 0.0f, 1.0f);
        if (frac < 1) g = std::floor(frac * 255) / 255;
    }
    const std::int32_t full = g < 1 ? f - 1 : f;
    const float divisor = std::max(1.0f, blur);
    const std::int32_t n = horizontal ? width : height;
    const std::int32_t lines = horizontal ? height : width;
    out.assign(in.size(), 0);
    for (std::int32_t line = 0; line < lines; ++line) {
        auto at = [&](std::int32_t i, int c) {
            const std::int32_t k = std::clamp(i, 0, n - 1);
            const std::size_t pixel = horizontal ? std::size_t(line) * width + k : std::size_t(k) * width + line;
            return in[pixel * 4 + c];
        };
        for (int c = 0; c < 4; ++c) {
            std::int64_t sum = 0;
            for (std::int32_t i = -full; i <= full; ++i) sum += at(i, c);
            for (std::int32_t i = 0; i < n; ++i) {
                float v = static_cast<float>(sum);
                if (g < 1) v = v + g * float(at(i - f, c)) + g * float(at(i + f, c));
                const std::int32_t result = std::min(255, static_cast<std::int32_t>(v / divisor + 0.0001f));
                const std::size_t pixel = horizontal ? std::size_t(line) * width + i : std::size_t(i) * width + line;
                out[pixel * 4 + c] = result;
                sum += at(i + full + 1, c) - at(i - full, c);
            }
        }
    }
}

// Stored words of a rectangle, rows top first; 0 outside the surface.
std::vector<std::uint32_t> ReadRectStraight(SwfBitmapSurface& s, std::int32_t x, std::int32_t y, std::int32_t w,
                                            std::int32_t h) {
    // Script rectangles can claim 2^31 x 2^31: a layer this size could never be shown.
    if (w <= 0 || h <= 0 || std::int64_t(w) * h > 67108864) return {};
    std::vector<std::uint32_t> out(std::size_t(w) * std::size_t(h), 0u);
    const std::vector<std::uint32_t>& p = s.CpuPixels();
    for (std::int32_t i = 0; i < h; ++i)
        for (std::int32_t k = 0; k < w; ++k)
            if (Inside(std::int64_t(x) + k, std::int64_t(y) + i, s))
                out[std::size_t(i) * w + k] = p[Index(s, std::int64_t(x) + k, std::int64_t(y) + i)];
    return out;
}

std::vector<std::uint32_t> AverageBlur(const std::vector<std::uint32_t>& layer, std::int32_t w, std::int32_t h,
                                       float blurX, float blurY) {
    auto radius = [](float b) {
        const float r = std::nearbyint(b * 0.5f);
        return std::isnan(r) ? 0 : static_cast<std::int32_t>(std::clamp(r, 0.0f, 32.0f));
    };
    const std::int32_t rx = radius(blurX);
    const std::int32_t ry = radius(blurY);
    if (rx == 0 && ry == 0) return layer;
    auto pass = [&](const std::vector<std::uint32_t>& in, bool horizontal, std::int32_t r) {
        std::vector<std::uint32_t> out(in.size());
        for (std::int32_t i = 0; i < h; ++i) {
            for (std::int32_t k = 0; k < w; ++k) {
                std::uint32_t sums[4] = {0, 0, 0, 0};
                std::uint32_t count = 0;
                for (std::int32_t o = -r; o <= r; ++o) {
                    const std::int32_t x = horizontal ? k + o : k;
                    const std::int32_t y = horizontal ? i : i + o;
                    if (x < 0 || y < 0 || x >= w || y >= h) continue;
                    const std::uint32_t p = in[std::size_t(y) * w + x];
                    for (int c = 0; c < 4; ++c) sums[c] += Channel(p, c);
                    ++count;
                }
                out[std::size_t(i) * w + k] = Word(sums[0] / count, sums[1] / count, sums[2] / count, sums[3] / count);
            }
        }
        return out;
    };
    return pass(pass(layer, true, rx), false, ry);
}

void CompositeLayer(SwfBitmapSurface& d, std::int32_t px, std::int32_t py, std::int32_t w, std::int32_t h,
                    const std::vector<std::uint32_t>& layer) {
    std::vector<std::uint32_t>& p = d.CpuPixels();
    for (std::int32_t i = 0; i < h; ++i) {
        for (std::int32_t k = 0; k < w; ++k) {
            const std::int64_t x = std::int64_t(px) + k, y = std::int64_t(py) + i;
            const std::uint32_t s = layer[std::size_t(i) * w + k];
            const std::uint32_t a = s >> 24;
            if (!Inside(x, y, d) || a == 0) continue;
            std::uint32_t& target = p[Index(d, x, y)];
            if (d.transparent && a != 255)
                target = SwfBitmapSurface::OverFloat(s, target);
            else
                target = (s & 0x00FFFFFFu) | ((d.transparent ? a : 255u) << 24);
        }
    }
}

std::vector<std::uint32_t> ColourLayer(const std::vector<std::uint32_t>& blurred, std::uint32_t color, float strength) {
    const float s = std::max(0.0f, strength);
    std::vector<std::uint32_t> out(blurred.size());
    for (std::size_t i = 0; i < blurred.size(); ++i) {
        const float v = (float(blurred[i] >> 24) / 255) * (float(color >> 24) / 255) * s * 255;
        const std::uint32_t a = static_cast<std::uint32_t>(std::min(255.0f, std::isnan(v) ? 0.0f : v));
        out[i] = (color & 0x00FFFFFFu) | (a << 24);
    }
    return out;
}

void ScaleAlpha(std::vector<std::uint32_t>& layer, const std::vector<std::uint32_t>& by) {
    for (std::size_t i = 0; i < layer.size(); ++i) {
        const std::uint32_t a = static_cast<std::uint32_t>(float(layer[i] >> 24) * (float(by[i] >> 24) / 255));
        layer[i] = (layer[i] & 0x00FFFFFFu) | (std::min(a, 255u) << 24);
    }
}

void Offset(float angle, float distance, std::int32_t& dx, std::int32_t& dy) {
    const float theta = angle * 0.017453292f;
    const float x = static_cast<float>(std::cos(double(theta))) * distance;
    const float y = static_cast<float>(std::sin(double(theta))) * distance;
    dx = std::isfinite(x) ? static_cast<std::int32_t>(std::nearbyint(std::clamp(x, -1e9f, 1e9f))) : 0;
    dy = std::isfinite(y) ? static_cast<std::int32_t>(std::nearbyint(std::clamp(y, -1e9f, 1e9f))) : 0;
}

// The part of a w x h rectangle at (x, y) of one image whose pixels also land
// inside another image at (px, py): loops run over it only.
struct Overlap {
    std::int64_t i0, i1, k0, k1;
};

Overlap Intersect(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, const SwfBitmapSurface& a,
                  std::int64_t px, std::int64_t py, const SwfBitmapSurface& b) {
    Overlap o;
    o.k0 = std::max<std::int64_t>({0, -x, -px});
    o.k1 = std::min<std::int64_t>({w, a.width - x, b.width - px});
    o.i0 = std::max<std::int64_t>({0, -y, -py});
    o.i1 = std::min<std::int64_t>({h, a.height - y, b.height - py});
    return o;
}

// The rectangle (x, y, w, h), negative sizes allowed, cut to the source in 64 bits.
struct SourceSpan {
    std::int64_t rx0, ry0;  // the asked rectangle's corner
    std::int32_t x0, x1, y0, y1;
};

inline SourceSpan ClipToSource(const SwfBitmapSurface& source, std::int32_t x, std::int32_t y, std::int32_t w,
                               std::int32_t h) {
    const std::int64_t ax = std::int64_t(x) + w, ay = std::int64_t(y) + h;
    SourceSpan span;
    span.rx0 = std::min<std::int64_t>(x, ax);
    span.ry0 = std::min<std::int64_t>(y, ay);
    span.x0 = static_cast<std::int32_t>(std::max<std::int64_t>(0, span.rx0));
    span.x1 = static_cast<std::int32_t>(std::min<std::int64_t>(source.width, std::max<std::int64_t>(x, ax)));
    span.y0 = static_cast<std::int32_t>(std::max<std::int64_t>(0, span.ry0));
    span.y1 = static_cast<std::int32_t>(std::min<std::int64_t>(source.height, std::max<std::int64_t>(y, ay)));
    return span;
}

}  // namespace SwfBitmapSurfaceFiltersDetail

namespace F = SwfBitmapSurfaceFiltersDetail;

std::uint32_t SwfBitmapSurface::OverFloat(std::uint32_t s, std::uint32_t d) {
    const float as = float(s >> 24) / 255;
    const float ad = float(d >> 24) / 255;
    const float e = (1 - as) * ad;
    const float f = as + e;
    if (f <= 0) return 0;
    std::uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        const float v = (float(F::Channel(d, c)) * e + float(F::Channel(s, c)) * as) / f;
        out |= static_cast<std::uint32_t>(std::clamp(std::nearbyint(v), 0.0f, 255.0f)) << (8 * c);
    }
    return out | (static_cast<std::uint32_t>(std::clamp(std::nearbyint(f * 255), 0.0f, 255.0f)) << 24);
}

void SwfBitmapSurface::ApplyBlurFilter(const std::shared_ptr<SwfBitmapSurface>& source, std::int32_t x, std::int32_t y,
                                       std::int32_t w, std::int32_t h, std::int32_t dx, std::int32_t dy,
                                       std::int32_t quality, float blurX, float blurY) {
    if (!source) return;
    const std::int32_t passes = std::clamp(quality, 0, 15);
    blurX = std::isnan(blurX) ? 0 : std::clamp(blurX, 0.0f, 255.0f);
    blurY = std::isnan(blurY) ? 0 : std::clamp(blurY, 0.0f, 255.0f);
    const bool doX = blurX > 1 && quality > 0;
    const bool doY = blurY > 1 && quality > 0;
    if (!doX && !doY) {
        CopyPixels(source, x, y, w, h, dx, dy, nullptr, 0, 0, false);
        return;
    }
    const F::SourceSpan span = F::ClipToSource(*source, x, y, w, h);
    const std::int64_t rx0 = span.rx0, ry0 = span.ry0;
    const std::int32_t x0 = span.x0, x1 = span.x1, y0 = span.y0, y1 = span.y1;
    if (x1 <= x0 || y1 <= y0) return;
    const std::int32_t margin = doX ? std::min(127, static_cast<std::int32_t>(std::ceil((blurX - 1) * 0.5f))) : 0;
    const std::int32_t wx0 = std::max(0, x0 - margin);
    const std::int32_t wx1 = std::min(source->width, x1 + margin);
    const std::int32_t wideWidth = wx1 - wx0;
    const std::int32_t rows = y1 - y0;
    const std::int32_t width = x1 - x0;
    const std::vector<std::uint32_t>& from = source->CpuPixels();
    F::Buffer wide(std::size_t(wideWidth) * rows * 4);
    for (std::int32_t i = 0; i < rows; ++i) {
        for (std::int32_t k = 0; k < wideWidth; ++k) {
            const std::uint32_t s = from[F::Index(*source, wx0 + k, y0 + i)];
            std::int32_t* o = wide.data() + (std::size_t(i) * wideWidth + k) * 4;
            if (source->transparent) {
                const std::uint32_t a = s >> 24;
                for (int c = 0; c < 3; ++c) o[c] = static_cast<std::int32_t>((F::Channel(s, c) * a + 127) / 255);
                o[3] = static_cast<std::int32_t>(a);
            } else {
                for (int c = 0; c < 3; ++c) o[c] = static_cast<std::int32_t>(F::Channel(s, c));
                o[3] = 255;
            }
        }
    }
    if (doX) {
        F::Buffer blurred;
        F::BoxBlurPass(wide, blurred, wideWidth, rows, true, blurX);
        wide.swap(blurred);
    }
    F::Buffer a(std::size_t(width) * rows * 4);
    const std::int32_t crop = x0 - wx0;
    for (std::int32_t i = 0; i < rows; ++i)
        std::memcpy(a.data() + std::size_t(i) * width * 4, wide.data() + (std::size_t(i) * wideWidth + crop) * 4,
                    std::size_t(width) * 4 * sizeof(std::int32_t));
    F::Buffer b;
    if (doY) {
        F::BoxBlurPass(a, b, width, rows, false, blurY);
        a.swap(b);
    }
    for (std::int32_t round = 1; round < passes; ++round) {
        if (doX) {
            F::BoxBlurPass(a, b, width, rows, true, blurX);
            a.swap(b);
        }
        if (doY) {
            F::BoxBlurPass(a, b, width, rows, false, blurY);
            a.swap(b);
        }
    }
    std::vector<std::uint32_t>& to = CpuPixels();
    for (std::int32_t i = 0; i < rows; ++i) {
        for (std::int32_t k = 0; k < width; ++k) {
            const std::int64_t px = std::int64_t(dx) + (x0 - rx0) + k;
            const std::int64_t py = std::int64_t(dy) + (y0 - ry0) + i;
            if (!F::Inside(px, py, *this)) continue;
            const std::int32_t* v = a.data() + (std::size_t(i) * width + k) * 4;
            const std::uint32_t alpha = static_cast<std::uint32_t>(v[3]);
            std::uint32_t word;
            if (alpha == 0)
                word = 0;
            else if (alpha == 255)
                word = F::Word(v[0], v[1], v[2], 255);
            else
                word = UnpremultiplyExact(std::uint32_t(v[0]), std::uint32_t(v[1]), std::uint32_t(v[2]), alpha);
            if (!transparent) word |= 0xFF000000u;
            to[F::Index(*this, px, py)] = word;
        }
    }
    MarkCpuModified();
    ++version;
}

void SwfBitmapSurface::ApplyColorMatrixFilter(const std::shared_ptr<SwfBitmapSurface>& source, std::int32_t x,
                                              std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t dx,
                                              std::int32_t dy, const std::vector<float>& m) {
    if (!source || m.size() < 20) return;
    const std::vector<std::uint32_t>& from = source->CpuPixels();
    std::vector<std::uint32_t>& to = CpuPixels();
    const F::Overlap o = F::Intersect(x, y, w, h, *source, dx, dy, *this);
    for (std::int64_t i = o.i0; i < o.i1; ++i) {
        for (std::int64_t k = o.k0; k < o.k1; ++k) {
            std::uint32_t s = from[F::Index(*source, x + k, y + i)];
            if (source->transparent && (s >> 24) != 255) s = ArgbToStored(StoredToArgbRoundTrip(s), true);
            const float R = float(F::Channel(s, 0)), G = float(F::Channel(s, 1)), B = float(F::Channel(s, 2)),
                        A = float(F::Channel(s, 3));
            auto row = [&](int r) {
                const float* q = m.data() + r * 5;
                return F::ToByte(q[3] * A + (q[2] * B + (q[1] * G + q[0] * R)) + q[4]);
            };
            const std::uint32_t alpha = transparent ? row(3) : 255;
            // A live read: an overlapping rectangle of the same surface sees rewritten pixels.
            to[F::Index(*this, dx + k, dy + i)] = F::Word(row(0), row(1), row(2), alpha);
        }
    }
    MarkCpuModified();
    ++version;
}

void SwfBitmapSurface::ApplyConvolutionFilter(const std::shared_ptr<SwfBitmapSurface>& source, std::int32_t x,
                                              std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t dx,
                                              std::int32_t dy, const std::vector<float>& matrix, float divisor,
                                              float bias, std::int32_t matrixX, std::int32_t matrixY,
                                              bool preserveAlpha, bool clamp) {
    if (matrixX <= 0 || matrixY <= 0 || !source) return;
    if (divisor == 0) divisor = 1;
    const std::vector<std::uint32_t> copy = source.get() == this ? CpuPixels() : std::vector<std::uint32_t>();
    const std::vector<std::uint32_t>& from = source.get() == this ? copy : source->CpuPixels();
    const std::int64_t cells = std::int64_t(matrixX) * matrixY;
    // Rows the destination holds, only: nothing outside is ever written.
    const std::int64_t k0 = std::max<std::int64_t>(0, -std::int64_t(dx));
    const std::int64_t k1 = std::min<std::int64_t>(w, std::int64_t(width) - dx);
    const std::int64_t i0 = std::max<std::int64_t>(0, -std::int64_t(dy));
    const std::int64_t i1 = std::min<std::int64_t>(h, std::int64_t(height) - dy);
    auto sample = [&](std::int64_t sx, std::int64_t sy, bool& inside) -> std::uint32_t {
        if (clamp) {
            sx = std::clamp<std::int64_t>(sx, 0, source->width - 1);
            sy = std::clamp<std::int64_t>(sy, 0, source->height - 1);
        } else if (!F::Inside(sx, sy, *source)) {
            inside = false;
            return 0;
        }
        inside = true;
        return from[F::Index(*source, sx, sy)];
    };
    if (cells > std::int64_t(matrix.size())) {
        // A short matrix fails before anything is written, so the destination is
        // never left half filtered and unmarked.
        bool needed = clamp && k0 < k1 && i0 < i1;
        for (std::int64_t i = i0; i < i1 && !needed; ++i)
            for (std::int64_t k = k0; k < k1 && !needed; ++k)
                for (std::int64_t r = 0; r < matrixY && !needed; ++r)
                    for (std::int64_t c = 0; c < matrixX && !needed; ++c) {
                        bool inside = false;
                        sample(x + k - matrixX / 2 + c, y + i - matrixY / 2 + r, inside);
                        needed = inside && r * matrixX + c >= std::int64_t(matrix.size());
                    }
        if (needed) throw IndexOutOfRangeException();
    }
    std::vector<std::uint32_t>& to = CpuPixels();
    for (std::int64_t i = i0; i < i1; ++i) {
        for (std::int64_t k = k0; k < k1; ++k) {
            float sums[4] = {0, 0, 0, 0};
            for (std::int64_t r = 0; r < matrixY; ++r) {
                for (std::int64_t c = 0; c < matrixX; ++c) {
                    bool inside = false;
                    const std::uint32_t s = sample(x + k - matrixX / 2 + c, y + i - matrixY / 2 + r, inside);
                    if (!inside) continue;
                    const float weight = matrix[std::size_t(r * matrixX + c)];
                    for (int ch = 0; ch < 4; ++ch) sums[ch] += float(F::Channel(s, ch)) * weight;
                }
            }
            std::uint32_t alpha;
            if (!transparent)
                alpha = 255;
            else if (preserveAlpha)
                alpha = F::Inside(x + k, y + i, *source) ? from[F::Index(*source, x + k, y + i)] >> 24 : 0;
            else
                alpha = F::ToByte(sums[3] / divisor + bias);
            to[F::Index(*this, dx + k, dy + i)] =
                F::Word(F::ToByte(sums[0] / divisor + bias), F::ToByte(sums[1] / divisor + bias),
                        F::ToByte(sums[2] / divisor + bias), alpha);
        }
    }
    MarkCpuModified();
    ++version;
}

void SwfBitmapSurface::ApplyGlowFilter(const std::shared_ptr<SwfBitmapSurface>& source, std::int32_t x, std::int32_t y,
                                       std::int32_t w, std::int32_t h, std::int32_t dx, std::int32_t dy,
                                       std::uint32_t color, float blurX, float blurY, float strength, bool inner,
                                       bool knockout) {
    if (!source) return;
    const std::vector<std::uint32_t> src = F::ReadRectStraight(*source, x, y, w, h);
    if (src.empty()) return;
    std::vector<std::uint32_t> glow = F::ColourLayer(F::AverageBlur(src, w, h, blurX, blurY), color, strength);
    if (inner) F::ScaleAlpha(glow, src);
    if (knockout) {
        F::CompositeLayer(*this, dx, dy, w, h, glow);
    } else if (inner) {
        F::CompositeLayer(*this, dx, dy, w, h, src);
        F::CompositeLayer(*this, dx, dy, w, h, glow);
    } else {
        F::CompositeLayer(*this, dx, dy, w, h, glow);
        F::CompositeLayer(*this, dx, dy, w, h, src);
    }
    MarkCpuModified();
    ++version;
}

void SwfBitmapSurface::ApplyDropShadowFilter(const std::shared_ptr<SwfBitmapSurface>& source, std::int32_t x,
                                             std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t dx,
                                             std::int32_t dy, std::uint32_t color, float blurX, float blurY,
                                             float distance, float angle, float strength, bool inner, bool knockout,
                                             bool hideObject) {
    if (!source) return;
    const std::vector<std::uint32_t> src = F::ReadRectStraight(*source, x, y, w, h);
    if (src.empty()) return;
    std::vector<std::uint32_t> shadow = F::ColourLayer(F::AverageBlur(src, w, h, blurX, blurY), color, strength);
    if (inner) {
        F::ScaleAlpha(shadow, src);
        if (!hideObject && !knockout) F::CompositeLayer(*this, dx, dy, w, h, src);
        F::CompositeLayer(*this, dx, dy, w, h, shadow);
    } else {
        std::int32_t ox = 0, oy = 0;
        F::Offset(angle, distance, ox, oy);
        F::CompositeLayer(*this, static_cast<std::int32_t>(std::int64_t(dx) + ox),
                          static_cast<std::int32_t>(std::int64_t(dy) + oy), w, h, shadow);
        if (!hideObject && !knockout) F::CompositeLayer(*this, dx, dy, w, h, src);
    }
    MarkCpuModified();
    ++version;
}

void SwfBitmapSurface::ApplyBevelFilter(const std::shared_ptr<SwfBitmapSurface>& source, std::int32_t x, std::int32_t y,
                                        std::int32_t w, std::int32_t h, std::int32_t dx, std::int32_t dy,
                                        std::uint32_t highlight, float blurX, float blurY, float distance, float angle,
                                        float strength, std::uint32_t shadow, bool knockout) {
    if (!source) return;
    const std::vector<std::uint32_t> src = F::ReadRectStraight(*source, x, y, w, h);
    if (src.empty()) return;
    const std::vector<std::uint32_t> blurred = F::AverageBlur(src, w, h, blurX, blurY);
    std::vector<std::uint32_t> light(src.size()), dark(src.size());
    const float s = std::max(0.0f, strength);
    for (std::size_t i = 0; i < src.size(); ++i) {
        const float t = (float(blurred[i] >> 24) / 255) * s;
        auto alpha = [&](std::uint32_t colour) {
            const float v = std::min(255.0f, t * (float(colour >> 24) / 255) * 255 * (float(src[i] >> 24) / 255));
            return std::isnan(v) ? 0u : static_cast<std::uint32_t>(v);
        };
        light[i] = (highlight & 0x00FFFFFFu) | (alpha(highlight) << 24);
        dark[i] = (shadow & 0x00FFFFFFu) | (alpha(shadow) << 24);
    }
    std::int32_t ox = 0, oy = 0;
    F::Offset(angle, distance, ox, oy);
    if (!knockout) F::CompositeLayer(*this, dx, dy, w, h, src);
    F::CompositeLayer(*this, static_cast<std::int32_t>(std::int64_t(dx) + ox),
                      static_cast<std::int32_t>(std::int64_t(dy) + oy), w, h, light);
    F::CompositeLayer(*this, static_cast<std::int32_t>(std::int64_t(dx) - ox),
                      static_cast<std::int32_t>(std::int64_t(dy) - oy), w, h, dark);
    MarkCpuModified();
    ++version;
}

void SwfBitmapSurface::ApplyFilterThroughRenderer(const std::shared_ptr<SwfBitmapSurface>& source, std::int32_t x,
                                                  std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t dx,
                                                  std::int32_t dy, const std::shared_ptr<Tags::SwfFilter>& filter,
                                                  const DrawIntoSurface& draw) {
    if (!source || !filter || !draw) return;
    const F::SourceSpan span = F::ClipToSource(*source, x, y, w, h);
    const std::int64_t rx0 = span.rx0, ry0 = span.ry0;
    const std::int32_t x0 = span.x0, x1 = span.x1, y0 = span.y0, y1 = span.y1;
    if (x1 <= x0 || y1 <= y0) return;
    const std::int32_t cw = x1 - x0;
    const std::int32_t ch = y1 - y0;
    auto picture = std::make_shared<SwfBitmapSurface>(cw, ch, source->transparent, 0u);
    picture->CopyPixels(source, x0, y0, cw, ch, 0, 0, nullptr, 0, 0, false);
    auto result = std::make_shared<SwfBitmapSurface>(cw, ch, transparent, transparent ? 0u : 0xFF000000u);

    GcHeap& heap = GcHeap::Instance();
    BitmapObject* bitmap = BitmapObject::Create();
    heap.Pin(bitmap);
    DisplayObjectContainer* holder = GcNew<DisplayObjectContainer>();
    heap.Pin(holder);
    // The pins go on every exit: the callback may throw.
    struct Unpin {
        GcHeap& heap;
        GcObject* first;
        GcObject* second;
        ~Unpin() {
            heap.Unpin(second);
            heap.Unpin(first);
        }
    } unpin{heap, bitmap, holder};
    bitmap->surface = picture;
    bitmap->smoothing = 0;
    bitmap->filters = {filter};
    holder->AddChild(bitmap);
    draw(holder, result, Types::Matrix2D{}, Types::ColorTransform{});
    CopyPixels(result, 0, 0, cw, ch, static_cast<std::int32_t>(std::int64_t(dx) + x0 - rx0),
               static_cast<std::int32_t>(std::int64_t(dy) + y0 - ry0), nullptr, 0, 0, false);
}

}  // namespace Veltrane::Display
